/*
 * Tests the header text parser. ATCHeader::parse fills a vector of ATCEntry from the Fn_ lines,
 * takes second names from the U_ lines, and returns whether it accepted the text. The tests check
 * how a line splits into its name and fields, how dates and times become stamps, how numbers are
 * read, which texts are refused, and the limits set by line length and zero bytes.
 */
#include "firmware/ATCHeader.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{
using namespace std::string_literals;

// Fails the current test, printing the text, when parse's verdict differs from expectOk; the
// entries come back either way, holding whatever parse left in them.
std::vector<ATCEntry> parsed (const std::string& text, bool expectOk = true)
{
    std::vector<ATCEntry> entries;
    EXPECT_EQ (ATCHeader::parse (text, entries), expectOk) << text;
    return entries;
}

// 1 January 1970 counted as the format does: day 1 is 1 January of the
// year 1, so 1970 begins on day 719163.
constexpr int32_t day1970 = 719163;
} // namespace

TEST (Header, ReadsEachEntryLineWithItsSecondName)
{
    const auto entries = parsed ("Passcode:x\r\n"
                                 "Fn_1:a.upd\t1000\t33\t719164\t1000\t719163\t0\r\n"
                                 "Fn_2:C:b.bin\t7\t0\t719163\t0\t719163\t0\r\n"
                                 "U_1:a-wide.upd\t1000\r\n"
                                 "U_2:b-wide.bin\t7\r\n");
    // Only the Fn_ lines become entries; the Passcode line is skipped and the U_ lines only add
    // second names.
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].name, "a.upd");
    EXPECT_EQ (entries[0].uName, "a-wide.upd");
    EXPECT_EQ (entries[0].size, 1000);
    EXPECT_EQ (entries[0].attributes, 33);
    // The expected stamps fit seconds since 1970 from the date field plus the time field divided
    // by 1000: (719164 - 719163) * 86400 + 1000 / 1000 = 86401, and the second pair, day 719163 at
    // time 0, gives 0.
    EXPECT_EQ (entries[0].stamp1, 86401);
    EXPECT_EQ (entries[0].stamp2, 0);
    EXPECT_EQ (entries[1].name, "C:b.bin") << "the name begins after the first colon";
    EXPECT_EQ (entries[1].uName, "b-wide.bin");
}

// With three fields the one date also stands for both times, as the format's
// own reader takes it; days before 1970 wrap in 32 bits.
TEST (Header, ThreeFieldsGiveBothStampsFromTheDate)
{
    auto entries = parsed ("Fn_1:a\t5\t0\t" + std::to_string (day1970) + "\n");
    ASSERT_EQ (entries.size(), 1u);
    // Day 719163 is the first day of 1970, and the same value read as the time gives 719163 / 1000
    // = 719 seconds.
    EXPECT_EQ (entries[0].stamp1, 719);
    EXPECT_EQ (entries[0].stamp2, 719);

    entries = parsed ("Fn_1:a\t5\t0\t1\t0\t1\t0\n");
    ASSERT_EQ (entries.size(), 1u);
    // Day 1 lies 719162 days before 1970: -719162 * 86400 = -62135596800 seconds, which taken
    // modulo 2^32 as a signed value is -2006054656.
    EXPECT_EQ (entries[0].stamp1, -2006054656);
}

TEST (Header, SecondNamesCountOnlyWhenEveryEntryHasOne)
{
    // There are two Fn_ entries but only U_1, so neither entry gets a second name.
    const auto entries = parsed ("Fn_1:a\t1\t0\t0\nFn_2:b\t1\t0\t0\nU_1:wide\t1\n");
    ASSERT_EQ (entries.size(), 2u);
    EXPECT_EQ (entries[0].uName, "");
    EXPECT_EQ (entries[1].uName, "");
}

TEST (Header, NumbersReadAsAStreamExtractionReadsThem)
{
    struct Case
    {
        std::string sizeField, attributesField;
        int64_t size;
        int32_t attributes;
    };
    // A field that yields no number is expected as -1; this includes an empty field and one past
    // its type's range. Leading blanks and a plus sign are accepted and reading stops at the first
    // non-digit, so "12abc" gives 12.
    const Case cases[] = {
        { " +12", "", 12, -1 },
        { "12abc", "33x", 12, 33 },
        { "abc", "", -1, -1 },
        { "-1", "-2147483648", -1, std::numeric_limits<int32_t>::min() },
        { "9223372036854775807", "2147483647", std::numeric_limits<int64_t>::max(), 2147483647 },
        { "9223372036854775808", "2147483648", -1, -1 },
        { "-9223372036854775808", "+0", std::numeric_limits<int64_t>::min(), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sizeField);
        const auto entries = parsed ("Fn_1:a\t" + c.sizeField + "\t" + c.attributesField + "\t0\n");
        ASSERT_EQ (entries.size(), 1u);
        EXPECT_EQ (entries[0].size, c.size);
        EXPECT_EQ (entries[0].attributes, c.attributes);
    }
}

TEST (Header, MalformedTextIsRefused)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    // Three or six fields after the name are accepted, so four and seven are refused. The zero
    // byte leaves "Fn_1:a" with no fields, and the long line is 5 + 2037 + 6 = 2048 bytes before
    // its newline, one past the limit.
    const Case cases[] = {
        { "no text", "" },
        { "a lone CR", "\r\n" },
        { "no colon", "Fn_1 a\t1\t0\t0\n" },
        { "no fields", "Fn_1:a\n" },
        { "four fields", "Fn_1:a\t1\t0\t0\t0\n" },
        { "seven fields", "Fn_1:a\t1\t0\t0\t0\t0\t0\t0\n" },
        { "a name cut by a zero byte", "Fn_1:a\0b\t1\t0\t0\n"s },
        { "a line over 2047 bytes", "Fn_1:" + std::string (2037, 'a') + "\t1\t0\t0\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        parsed (c.text, false);
    }
}

TEST (Header, LinesEndAtTheirFirstZeroByteAndMayBeAsLongAsTheFormatAllows)
{
    // The zero byte ends the line after three fields, so the junk after it never counts as a
    // fourth or fifth field.
    auto entries = parsed ("Fn_1:a\t1\t0\t0\0\tjunk\tmore\n"s);
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].size, 1);

    // 2047 bytes without the newline.
    entries = parsed ("Fn_1:" + std::string (2036, 'n') + "\t1\t0\t0\n");
    ASSERT_EQ (entries.size(), 1u);
    EXPECT_EQ (entries[0].name.size(), 2036u);
}

TEST (Header, TextWithoutEntryLinesHoldsNoEntries)
{
    // Lines without the Fn_ prefix are passed over, and the text is still accepted with no
    // entries.
    EXPECT_TRUE (parsed ("Passcode:x\r\nSomething:else\r\n").empty());
}
