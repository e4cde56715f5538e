/*
 * Tests that drive ATCUnlocker through a Session, which holds an istringstream over an archive
 * from the test writer together with the unlocker that reads it. Each test opens first, with a
 * 32-byte password, and only then calls getEntry, extract, verifyStreamEnd or close; those calls
 * share the stream's position, so each step reads where the last one stopped. The cases cover
 * which versions are accepted, where the archive is found, how the password is keyed, how header
 * lines parse into entries, and extraction in pieces. They also cover damaged and truncated data,
 * padding of the last chunk, and the result codes before open and after close.
 */
#include "firmware/ATCUnlocker.h"
#include "tests/firmware/ArchiveEntries.h"
#include "tests/firmware/CraftedStreams.h"
#include "tests/support/TestArchiveWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>
#include <type_traits>

using testarchive::Bytes;

namespace
{
using Password = std::array<char, 32>;

// At most 32 bytes are copied and the rest stays zero, so "short" becomes "short" followed by 27
// zeros and longer text is cut at 32 bytes.
Password makePassword (const std::string& text = testarchive::programPassword)
{
    Password password {};
    std::memcpy (password.data(), text.data(), std::min (text.size(), password.size()));
    return password;
}

testarchive::Options oneEntry (size_t size, int32_t version = testarchive::versionCurrent)
{
    testarchive::Options options;
    options.version = version;
    options.entries.push_back (makeEntry ("Tool.upd", size));
    return options;
}

std::string asString (const Bytes& bytes) { return std::string (bytes.begin(), bytes.end()); }

// An archive in memory together with the unlocker that reads it.
struct Session
{
    // The archive bytes become the stream's contents; every later call reads from this one stream,
    // so its position carries over between calls.
    explicit Session (const Bytes& archive) : input (asString (archive)) {}

    int open (const std::string& password = testarchive::programPassword)
    {
        auto key = makePassword (password);
        return unlocker.open (input, key.data());
    }

    // A fresh output stream is used for each call, so written holds only this call's bytes, and it
    // is set even when extract fails.
    int extract (uint32_t count, std::string& written)
    {
        std::ostringstream output;
        auto result = unlocker.extract (output, input, count);
        written = output.str();
        return result;
    }

    // A failing getEntry fails the test but still returns the default record.
    ATCEntry entry (uint32_t index)
    {
        ATCEntry record;
        EXPECT_EQ (unlocker.getEntry (record, index), 0);
        return record;
    }

    // Declared before the unlocker, the stream is built first and destroyed last.
    std::istringstream input;
    ATCUnlocker unlocker;
};

const int32_t stamp735000 = 1368360000; // 12 May 2013, 12:00:00 UTC

// The -1 defaults mark steps never reached: if open fails, all three stay -1.
struct Extracted
{
    int result = -1;
    std::string written;
    int streamEnd = -1;
};

// One entry of the given content, with the data part (before encryption)
// given as is.
Extracted extractFromDataPart (const Bytes& content, const Bytes& dataPart, int32_t version)
{
    // The entry is created empty and its content replaced; plainDataPart supplies the bytes the
    // writer encrypts instead of the data part it would build itself.
    auto options = oneEntry (0, version);
    options.entries[0].content = content;
    options.plainDataPart = dataPart;

    Session session (testarchive::writeArchive (options));
    Extracted extracted;
    if (session.open() != 0)
        return extracted;
    extracted.result = session.extract ((uint32_t) content.size(), extracted.written);
    // The stream's end is checked even when extract failed, so both results can be compared.
    extracted.streamEnd = session.unlocker.verifyStreamEnd (session.input);
    return extracted;
}
} // namespace

//==============================================================================
TEST (Unlocker, OpensAcceptedVersionsAndHandsOutTheirEntries)
{
    struct Case
    {
        int32_t version;
        bool appended;
    };
    // Accepted versions include 0x67 to 0x69, 0xC8 and above, and small or negative values such as
    // 0x10 and -3; the appended cases repeat three of them.
    const Case cases[] = { { 0x69, false }, { 0x68, false }, { 0xC8, false }, { 0x7FFFFFFF, false }, { 0x67, false },
                           { 0x10, false }, { -3, false },   { 0x69, true },  { 0xC8, true },        { 0x67, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "version " << c.version << (c.appended ? " appended" : ""));
        auto options = oneEntry (5000, c.version);
        options.appended = c.appended;
        options.prefix = Bytes (777, 0xA5);

        Session session (testarchive::writeArchive (options));
        ASSERT_EQ (session.open(), 0);
        // getVersion reports the version read from the file, even an unusual one such as
        // 0x7FFFFFFF or -3.
        EXPECT_EQ (session.unlocker.getVersion(), c.version);
        ASSERT_EQ (session.unlocker.getEntryCount(), 1);
        EXPECT_EQ (session.entry (0).name, "Tool.upd");
        EXPECT_EQ (session.entry (0).size, 5000);

        std::string written;
        ASSERT_EQ (session.extract (5000, written), 0);
        EXPECT_EQ (written, asString (options.entries[0].content));
        EXPECT_EQ (session.unlocker.verifyStreamEnd (session.input), 0);
        EXPECT_EQ (session.unlocker.close(), 0);
    }
}

TEST (Unlocker, RefusesVersions0x6ATo0xC7)
{
    // Both ends and the middle of the refused range: open returns 8, and close then returns 12, so
    // a refused open leaves the unlocker closed.
    for (int32_t version : { 0x6A, 0x80, 0xC7 })
    {
        SCOPED_TRACE (version);
        Session session (testarchive::writeArchive (oneEntry (100, version)));
        EXPECT_EQ (session.open(), 8);
        EXPECT_EQ (session.unlocker.getEntryCount(), 0);
        EXPECT_EQ (session.unlocker.close(), 12);
    }
}

TEST (Unlocker, RefusesWhatIsNoArchive)
{
    auto valid = testarchive::writeArchive (oneEntry (100));
    // The length goes through uint64_t, so a negative value is written as its two's-complement
    // bytes; INT64_MIN ends in 0x80 after seven zero bytes.
    auto withLength = [] (Bytes file, int64_t length)
    {
        for (int i = 0; i < 8; ++i)
            file.push_back ((uint8_t) ((uint64_t) length >> (8 * i)));
        return file;
    };

    struct Case
    {
        const char* what;
        Bytes file;
        int expected;
    };
    // The codes seen here are 3 when no token is found, 6 for the broken token and 7 when a token
    // is found but no header can be read. Nineteen bytes give 3 and twenty give 7, so the token
    // takes 20 bytes.
    const Case cases[] = {
        { "empty file", {}, 3 },
        { "shorter than a token", Bytes (valid.begin(), valid.begin() + 19), 3 },
        { "other bytes, no length field", Bytes (200, 'x'), 3 },
        { "appended length beyond the file", withLength (Bytes (100, 'x'), 1000), 3 },
        { "negative appended length", withLength (Bytes (100, 'x'), -50), 3 },
        { "most negative appended length", withLength (Bytes (100, 'x'), INT64_MIN), 3 },
        { "appended length not leading to a token", withLength (Bytes (100, 'x'), 60), 3 },
        { "broken token",
          testarchive::writeArchive (
              []
              {
                  auto o = oneEntry (100);
                  o.brokenToken = true;
                  return o;
              }()),
          6 },
        { "token only", Bytes (valid.begin(), valid.begin() + 20), 7 },
        { "header cut short", Bytes (valid.begin(), valid.begin() + 80), 7 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session session (c.file);
        EXPECT_EQ (session.open(), c.expected);
        EXPECT_EQ (session.unlocker.getEntryCount(), 0);
        // Even a failed open clears the stream's error state before it returns.
        EXPECT_TRUE (session.input.good()) << "the stream's error state is cleared";
    }
}

// Placed after 64 zero bytes as an appended archive, the broken token is not recognised at all,
// and open returns 3 rather than 6.
TEST (Unlocker, BrokenTokenIsRecognisedOnlyAtTheFileStart)
{
    auto options = oneEntry (100);
    options.brokenToken = true;
    options.appended = true;
    options.prefix = Bytes (64, 0);
    Session session (testarchive::writeArchive (options));
    EXPECT_EQ (session.open(), 3);
}

// For both formats a wrong password gives 4 and rewinds the stream to offset 0 in a good state.
TEST (Unlocker, WrongPasswordLeavesTheStreamAtItsStart)
{
    for (int32_t version : { 0x69, 0x67 })
    {
        SCOPED_TRACE (version);
        auto options = oneEntry (100, version);
        options.password = "another password";
        Session session (testarchive::writeArchive (options));
        EXPECT_EQ (session.open(), 4);
        EXPECT_EQ (session.unlocker.getEntryCount(), 0);
        EXPECT_TRUE (session.input.good());
        EXPECT_EQ (session.input.tellg(), 0);
    }
}

TEST (Unlocker, CurrentFormatKeysWithAll32PasswordBytes)
{
    auto options = oneEntry (100);
    // 5 + 26 + 1 makes exactly 32 bytes, so "short" padded with zeros differs only in the last
    // byte, yet it is refused.
    options.password = std::string ("short") + std::string (26, '\0') + "Z";
    Session session (testarchive::writeArchive (options));
    EXPECT_EQ (session.open ("short"), 4);

    Session withAll32 (testarchive::writeArchive (options));
    EXPECT_EQ (withAll32.open (options.password), 0);
}

TEST (Unlocker, OlderFormatKeysWithAtMost31PasswordBytesUpToTheFirstZero)
{
    // With 31 'p's as the key, 32 'p's match because the 32nd byte is ignored, 30 do not, and
    // "abc" followed by a zero and more text matches "abc".
    auto options = oneEntry (100, 0x67);
    options.password = std::string (31, 'p');
    auto archive = testarchive::writeArchive (options);

    Session longer (archive);
    EXPECT_EQ (longer.open (std::string (32, 'p')), 0) << "the 32nd byte is not part of the key";

    Session shorter (archive);
    EXPECT_EQ (shorter.open (std::string (30, 'p')), 4);

    options.password = "abc";
    Session zeroEnded (testarchive::writeArchive (options));
    EXPECT_EQ (zeroEnded.open (std::string ("abc") + '\0' + "ignored"), 0);
}

TEST (Unlocker, NullPasswordOnlyLocatesTheArchive)
{
    Session session (testarchive::writeArchive (oneEntry (100)));
    // Open without a password finds the archive and returns 0, but reads no header, so no entries
    // are listed and extract returns 12 and writes nothing.
    EXPECT_EQ (session.unlocker.open (session.input, nullptr), 0);
    EXPECT_EQ (session.unlocker.getEntryCount(), 0);
    std::string written;
    EXPECT_EQ (session.extract (10, written), 12);
    EXPECT_EQ (written, "");
}

//==============================================================================
TEST (Unlocker, ListsEntriesInHeaderOrderWithTheirFields)
{
    testarchive::Options options;
    auto first = makeEntry ("first.bin", 10);
    first.attributes = 33;
    first.uName = "first-unicode.bin";
    auto second = makeEntry ("dir\\second.bin", 20);
    // Stamps are date * 86400 - 62135683200 + time / 1000 (time in milliseconds): 719163 with 0
    // gives 0, and 735000 with 43200000 gives 63504000000 - 62135683200 + 43200 = 1368360000.
    second.date1 = 719163, second.time1 = 0, second.date2 = 735000, second.time2 = 43200000;
    options.entries = { first, second };
    Session session (testarchive::writeArchive (options));

    ASSERT_EQ (session.open(), 0);
    ASSERT_EQ (session.unlocker.getEntryCount(), 2);
    auto a = session.entry (0), b = session.entry (1);
    EXPECT_EQ (a.name, "first.bin");
    EXPECT_EQ (a.uName, "first-unicode.bin");
    EXPECT_EQ (a.size, 10);
    EXPECT_EQ (a.attributes, 33);
    EXPECT_EQ (a.stamp1, stamp735000);
    EXPECT_EQ (a.stamp2, stamp735000);
    EXPECT_EQ (b.name, "dir\\second.bin");
    // The uName of second is not set here, yet it reads back as its name.
    EXPECT_EQ (b.uName, "dir\\second.bin");
    EXPECT_EQ (b.stamp1, 0);
    EXPECT_EQ (b.stamp2, stamp735000);
}

TEST (Unlocker, GetEntryBeyondTheCountLeavesTheRecordUnchanged)
{
    Session session (testarchive::writeArchive (oneEntry (10)));
    ASSERT_EQ (session.open(), 0);
    ATCEntry record;
    record.name = "untouched";
    // Neither index 1 nor 0xFFFFFFFF wraps to an existing entry; both return 11 and leave the
    // record alone.
    EXPECT_EQ (session.unlocker.getEntry (record, 1), 11);
    EXPECT_EQ (session.unlocker.getEntry (record, 0xFFFFFFFF), 11);
    EXPECT_EQ (record.name, "untouched");
}

TEST (Unlocker, UNamesPairOnlyWhenTheCountsMatch)
{
    testarchive::Options options;
    options.entries = { makeEntry ("a", 1), makeEntry ("b", 1) };
    options.writeULines = false;
    // With two entries and one U_ line, neither entry gets a uName: the lines are paired only when
    // their count matches the entries'.
    options.extraHeaderLines = { "U_1:only-one\t1" };
    Session session (testarchive::writeArchive (options));
    ASSERT_EQ (session.open(), 0);
    ASSERT_EQ (session.unlocker.getEntryCount(), 2);
    EXPECT_EQ (session.entry (0).uName, "");
    EXPECT_EQ (session.entry (1).uName, "");
}

TEST (Unlocker, ReadsFieldsLikeAStreamExtraction)
{
    struct Case
    {
        std::string fields;
        int64_t size;
        int32_t attributes;
    };
    // The fields are size, attributes and date. They read like operator>>: leading spaces and '+'
    // are accepted and text after the digits is ignored, so "12abc" gives 12. No digits, or a
    // value outside int64_t or int32_t, gives -1. A trailing \r is tolerated, and 4294967296 shows
    // the size keeps 64 bits.
    const Case cases[] = {
        { "1234\t32\t735000", 1234, 32 },
        { "  +77\t-5\t735000", 77, -5 },
        { "12abc\t7x\t735000", 12, 7 },
        { "abc\t\t735000", -1, -1 },
        { "\t-\t735000", -1, -1 },
        { "9223372036854775807\t2147483647\t735000", INT64_MAX, INT32_MAX },
        { "-9223372036854775808\t-2147483648\t735000", INT64_MIN, INT32_MIN },
        { "9223372036854775808\t2147483648\t735000", -1, -1 },
        { "99999999999999999999\t-2147483649\t735000", -1, -1 },
        { "4294967296\t0\t735000\r", 4294967296LL, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fields);
        testarchive::Options options;
        options.entries = { makeEntry ("x", 0) };
        options.entries[0].fields = c.fields;
        Session session (testarchive::writeArchive (options));
        ASSERT_EQ (session.open(), 0);
        auto entry = session.entry (0);
        EXPECT_EQ (entry.size, c.size);
        EXPECT_EQ (entry.attributes, c.attributes);
    }
}

TEST (Unlocker, StampsWrapIn32Bits)
{
    struct Case
    {
        std::string fields;
        int64_t stamp1, stamp2;
    };
    // Fields run size, attributes, date1, time1, date2, time2. Times are divided toward zero, so
    // -1500 ms gives -1 and 1999 ms gives 1. In the last case date1 reads as -1, and 2006141056 is
    // 62135683200 modulo 2^32, so the expected value is -86400 - 62135683200 wrapped to 32 bits.
    const Case cases[] = {
        { "1\t0\t735000\t43200000\t719163\t0", stamp735000, 0 },
        { "1\t0\t719163\t-1500\t719163\t1999", -1, 1 },
        // 800000 * 86400 - 62135683200 = 6984316800, beyond 32 bits.
        { "1\t0\t800000\t0\t800000\t0", 6984316800LL - 4294967296LL - 4294967296LL, 6984316800LL - 8589934592LL },
        // Three fields: the third gives both dates and both times.
        { "1\t0\t735000", 735000LL * 86400 - 62135683200LL + 735, 735000LL * 86400 - 62135683200LL + 735 },
        // A date or time without a number reads as -1.
        { "1\t0\tnone\t0\t719163\tnone", (int32_t) (uint32_t) (-86400 - 2006141056u), 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.fields);
        testarchive::Options options;
        options.entries = { makeEntry ("x", 0) };
        options.entries[0].fields = c.fields;
        Session session (testarchive::writeArchive (options));
        ASSERT_EQ (session.open(), 0);
        EXPECT_EQ (session.entry (0).stamp1, c.stamp1);
        EXPECT_EQ (session.entry (0).stamp2, c.stamp2);
    }
}

TEST (Unlocker, RefusesMalformedHeaders)
{
    struct Case
    {
        const char* what;
        std::string text;
        int expectedEntries;
    };
    // The passcode line passes the password test; the all-zero text lacks it and fails there with
    // 4.
    const std::string passcode = "Passcode:TestArchive\r\n";
    // Only three or six fields make an entry; four, five, seven or none, a missing colon, or a
    // line of 2048 bytes fails with 7. An entry read before the bad line stays listed, so the
    // count is 1 after the failed open.
    const Case cases[] = {
        { "four fields", passcode + "Fn_1:a\t1\t0\t735000\t0\r\n", 0 },
        { "five fields", passcode + "Fn_1:a\t1\t0\t735000\t0\t735000\r\n", 0 },
        { "seven fields", passcode + "Fn_1:a\t1\t0\t1\t2\t3\t4\t5\r\n", 0 },
        { "no fields", passcode + "Fn_1:a\r\n", 0 },
        { "no colon", passcode + "Fn_1 a\t1\t0\t735000\r\n", 0 },
        { "good line, then a bad one", passcode + "Fn_1:a\t1\t0\t735000\r\nFn_2:b\t1\t0\r\n", 1 },
        { "line over 2047 bytes", passcode + std::string (2048, 'L') + "\r\n", 0 },
        { "only zero bytes", std::string (32, '\0'), 0 }, // fails the password test first
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        testarchive::Options options;
        options.entries = { makeEntry ("a", 1) };
        options.headerText = c.text;
        Session session (testarchive::writeArchive (options));
        auto expectedResult = std::string (c.what) == "only zero bytes" ? 4 : 7;
        EXPECT_EQ (session.open(), expectedResult);
        EXPECT_EQ (session.unlocker.getEntryCount(), c.expectedEntries);
    }
}

TEST (Unlocker, AcceptsHeaderLinesUpTo2047BytesAndIgnoresOtherLines)
{
    testarchive::Options options;
    options.entries = { makeEntry ("a", 3) };
    // A 2047-byte line is accepted; bare \n endings, an empty line and a line starting "XFn_"
    // instead of "Fn_" are passed over.
    options.headerText =
        "Passcode:TestArchive\r\n" + std::string (2047, 'L') + "\n\r\nXFn_9:no\n" + "Fn_1:a\t3\t0\t735000\r\n\r\n";
    Session session (testarchive::writeArchive (options));
    ASSERT_EQ (session.open(), 0);
    ASSERT_EQ (session.unlocker.getEntryCount(), 1);
    EXPECT_EQ (session.entry (0).name, "a");
    // Only three fields are given, so 735000 serves as date and as a time of 735000 ms, which adds
    // 735 seconds.
    EXPECT_EQ (session.entry (0).stamp1, 735000LL * 86400 - 62135683200LL + 735);
}

TEST (Unlocker, PasswordTestLooksAtTheFirst32BytesOnly)
{
    testarchive::Options options;
    options.entries = { makeEntry ("a", 3) };
    // The word must lie within the first 32 bytes. After 30 dashes and a newline it starts at
    // offset 31 and runs past byte 31; after 24 dashes it fills offsets 24 to 31 exactly.
    options.headerText = std::string (30, '-') + "\nPasscode\nFn_1:a\t3\t0\t735000\n";
    Session session (testarchive::writeArchive (options));
    EXPECT_EQ (session.open(), 4);

    options.headerText = std::string (24, '-') + "Passcode\nFn_1:a\t3\t0\t735000\n";
    Session inside (testarchive::writeArchive (options));
    EXPECT_EQ (inside.open(), 0);
}

TEST (Unlocker, HeaderLengthOfZeroOrLessFails)
{
    // A header length of zero, minus one or INT32_MIN fails with 7 in both formats before any
    // entry is listed.
    for (int32_t headerLength : { 0, -1, INT32_MIN })
    {
        for (int32_t version : { 0x69, 0x67 })
        {
            SCOPED_TRACE (testing::Message() << "length " << headerLength << " version " << version);
            auto options = oneEntry (100, version);
            options.headerLength = headerLength;
            Session session (testarchive::writeArchive (options));
            EXPECT_EQ (session.open(), 7);
            EXPECT_EQ (session.unlocker.getEntryCount(), 0);
        }
    }
}

TEST (Unlocker, HeaderLengthBeyondTheFileEndsWhenTheReadsDo)
{
    auto options = oneEntry (100);
    // A header length of INT32_MAX is more than the stream holds; open gives 7 once the reads run
    // out.
    options.headerLength = INT32_MAX;
    options.headerText = "Passcode:TestArchive\r\nFn_1:Tool.upd\t100\t0\t735000\r\n";
    auto archive = testarchive::writeArchive (options);
    Session session (archive);
    EXPECT_EQ (session.open(), 7);
}

//==============================================================================
TEST (Unlocker, ConsecutiveExtractsHandOutConsecutiveEntries)
{
    for (int32_t version : { 0x69, 0x67 })
    {
        SCOPED_TRACE (version);
        testarchive::Options options;
        options.version = version;
        options.entries = { makeEntry ("a", 1000, 1), makeEntry ("b", 3000, 2) };
        Session session (testarchive::writeArchive (options));
        ASSERT_EQ (session.open(), 0);

        std::string first, second, third;
        // Each call hands out one entry in header order; after the last entry a further call
        // returns 0 and writes nothing.
        EXPECT_EQ (session.extract (1000, first), 0);
        EXPECT_EQ (session.extract (3000, second), 0);
        EXPECT_EQ (session.extract (3000, third), 0);
        EXPECT_EQ (first, asString (options.entries[0].content));
        EXPECT_EQ (second, asString (options.entries[1].content));
        EXPECT_EQ (third, "");
    }
}

TEST (Unlocker, ExtractsLargeEntriesAcrossManyWindowsAndBatches)
{
    // Sizes around 1024 cross window boundaries; level 0 makes the 300000-byte entry stored
    // blocks, whose input is larger than a batch.
    for (size_t size : { (size_t) 0, (size_t) 1, (size_t) 1023, (size_t) 1024, (size_t) 1025, (size_t) 300000 })
    {
        SCOPED_TRACE (size);
        auto options = oneEntry (size);
        options.compressionLevel = size == 300000 ? 0 : 6; // stored blocks: input larger than a batch
        Session session (testarchive::writeArchive (options));
        ASSERT_EQ (session.open(), 0);
        std::string written;
        ASSERT_EQ (session.extract ((uint32_t) size, written), 0);
        // EXPECT_TRUE keeps a failure from printing 300000-byte strings.
        EXPECT_TRUE (written == asString (options.entries[0].content));
        EXPECT_EQ (session.unlocker.verifyStreamEnd (session.input), 0);
    }
}

TEST (Unlocker, ExtractsInPiecesOfAnySize)
{
    auto options = oneEntry (10000);
    Session session (testarchive::writeArchive (options));
    ASSERT_EQ (session.open(), 0);
    std::string all;
    // The pieces add up to 18073 bytes, more than the entry's 10000, so the later calls stop at
    // the entry's end; a piece of 0 writes nothing and still returns 0.
    for (uint32_t piece : { 0u, 1u, 1023u, 1u, 2048u, 5000u, 10000u })
    {
        std::string written;
        ASSERT_EQ (session.extract (piece, written), 0);
        all += written;
    }
    EXPECT_EQ (all, asString (options.entries[0].content));
}

TEST (Unlocker, DamagedDataFailsBeforeAnythingIsWritten)
{
    // Damage inside the deflate data, and damage to the checksum alone.
    auto image = testarchive::makeImage (4000);
    auto streamLength = testarchive::compress (image).size();
    // Offset 40 lies inside the deflate data and the last offset lies in its checksum. In both
    // cases extract returns 12 with nothing written, so no output is released before the stream is
    // verified.
    for (size_t offset : { (size_t) 40, streamLength - 1 })
    {
        SCOPED_TRACE (offset);
        auto options = oneEntry (4000);
        options.damageCompressed = { offset };
        Session session (testarchive::writeArchive (options));
        ASSERT_EQ (session.open(), 0);
        std::string written;
        EXPECT_EQ (session.extract (4000, written), 12);
        EXPECT_EQ (written, "");
        EXPECT_EQ (session.unlocker.verifyStreamEnd (session.input), 12);
    }
}

TEST (Unlocker, DamagedChecksumBehindAMultipleOf1024IsFoundAtTheStreamEnd)
{
    auto options = oneEntry (4096);
    // 4096 bytes fill exactly four windows of 1024, so extract finishes without reading the
    // damaged checksum that follows them.
    options.damageCompressed = { testarchive::compress (options.entries[0].content).size() - 1 };
    Session session (testarchive::writeArchive (options));
    ASSERT_EQ (session.open(), 0);

    // The extraction stops with the last full window, before the checksum.
    std::string written;
    EXPECT_EQ (session.extract (4096, written), 0);
    EXPECT_EQ (written, asString (options.entries[0].content));
    EXPECT_EQ (session.unlocker.verifyStreamEnd (session.input), 12);
}

TEST (Unlocker, TruncatedDataPartFails)
{
    auto options = oneEntry (20000);
    auto archive = testarchive::writeArchive (options);
    // Cutting 50, 32 or 7 bytes off the end leaves the header readable, so open succeeds, but
    // extract fails with 12 and writes nothing.
    for (size_t cut : { (size_t) 50, (size_t) 32, (size_t) 7 })
    {
        SCOPED_TRACE (cut);
        Session session (Bytes (archive.begin(), archive.end() - (long) cut));
        ASSERT_EQ (session.open(), 0);
        std::string written;
        EXPECT_EQ (session.extract (20000, written), 12);
        EXPECT_EQ (written, "");
    }
}

// The entries' sizes must account for the whole compressed stream: bytes
// beyond them are an entry that the header does not list. verifyStreamEnd
// passes them over, verifyStreamEndsHere refuses them.
TEST (Unlocker, StreamEndsHereOnlyWhenTheEntriesAccountForAllOfIt)
{
    struct Case
    {
        size_t content;
        const char* sizeField;
        size_t extracted;
        ATCUnlocker::Result streamEnd;
        ATCUnlocker::Result endsHere;
    };
    // Listed sizes smaller than the content leave compressed data behind the entry.
    // verifyStreamEnd accepts that leftover, while verifyStreamEndsHere refuses it, even when the
    // listed size is 0.
    const Case cases[] = {
        { 3000, "3000", 3000, ATCUnlocker::ok, ATCUnlocker::ok },
        { 3000, "2999", 2999, ATCUnlocker::ok, ATCUnlocker::decompressionFailed }, // one byte beyond
        { 3000, "1024", 1024, ATCUnlocker::ok, ATCUnlocker::decompressionFailed }, // beyond a whole window
        { 4096, "2048", 2048, ATCUnlocker::ok, ATCUnlocker::decompressionFailed },
        { 3000, "0", 0, ATCUnlocker::ok, ATCUnlocker::decompressionFailed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.content << " bytes, " << c.sizeField << " listed");

        // Each check runs on a fresh session, because either one reads the stream to its end.
        for (const bool endsHere : { false, true })
        {
            auto options = oneEntry (c.content);
            options.entries[0].sizeField = c.sizeField;
            Session session (testarchive::writeArchive (options));
            ASSERT_EQ (session.open(), ATCUnlocker::ok);

            std::string written;
            ASSERT_EQ (session.extract ((uint32_t) c.extracted, written), ATCUnlocker::ok);
            EXPECT_EQ (written, asString (options.entries[0].content).substr (0, c.extracted));

            EXPECT_EQ (endsHere ? session.unlocker.verifyStreamEndsHere (session.input)
                                : session.unlocker.verifyStreamEnd (session.input),
                       endsHere ? c.endsHere : c.streamEnd);
        }
    }
}

// Damage at the start, in the middle and in the checksum of an older-format
// stream fails like the current format's; allowed, the damage is passed over
// to a wrong image of full size, which the stream's end then refuses.
TEST (Unlocker, OlderFormatDataErrorsFailUnlessAllowed)
{
    const size_t size = 300000;
    const auto streamLength = testarchive::compress (testarchive::makeImage (size)).size();

    // Damage at offset 64, at the middle and in the last byte (the checksum).
    for (size_t offset : { (size_t) 64, streamLength / 2, streamLength - 1 })
    {
        SCOPED_TRACE (offset);
        auto options = oneEntry (size, testarchive::versionOld);
        options.damageCompressed = { offset };
        const auto archive = testarchive::writeArchive (options);

        Session strict (archive);
        ASSERT_EQ (strict.open(), 0);
        std::string written;
        EXPECT_EQ (strict.extract ((uint32_t) size, written), 12);
        EXPECT_EQ (written, "");
        EXPECT_EQ (strict.unlocker.verifyStreamEnd (strict.input), 12);

        Session lenient (archive);
        // With damage allowed, the older format still yields exactly size bytes. They match the
        // content only when the checksum alone was hit, and verifyStreamEnd still returns 12.
        lenient.unlocker.allowDamagedOlderData (true);
        ASSERT_EQ (lenient.open(), 0);
        EXPECT_EQ (lenient.extract ((uint32_t) size, written), 0);
        EXPECT_EQ (written.size(), size);
        const auto checksumOnly = offset == streamLength - 1;
        EXPECT_EQ (written == asString (options.entries[0].content), checksumOnly);
        EXPECT_EQ (lenient.unlocker.verifyStreamEnd (lenient.input), 12);

        // Passing damage over stops where the data part does, whatever the
        // count asks for: at most a window for every chunk of data.
        Session greedy (archive);
        greedy.unlocker.allowDamagedOlderData (true);
        ASSERT_EQ (greedy.open(), 0);
        EXPECT_EQ (greedy.extract (0x80000000u, written), 0);
        // The bound is one window of 1024 bytes for every 32-byte chunk of the stream, plus one,
        // beyond the entry's size.
        EXPECT_LE (written.size(), size + 1024 * (streamLength / 32 + 1));
    }
}

TEST (Unlocker, AllowingDamagedOlderDataChangesNothingForTheCurrentFormat)
{
    auto options = oneEntry (4000);
    options.damageCompressed = { 40 };
    Session session (testarchive::writeArchive (options));
    // The allowance is set but ignored: damaged current-format data still fails with 12 and writes
    // nothing.
    session.unlocker.allowDamagedOlderData (true);
    ASSERT_EQ (session.open(), 0);
    std::string written;
    EXPECT_EQ (session.extract (4000, written), 12);
    EXPECT_EQ (written, "");
}

//==============================================================================
TEST (Unlocker, StripsARunOfPBytesOfValuePFromTheLastChunk)
{
    struct Case
    {
        uint8_t value;
        bool stripped;
    };
    // The chunk ends in five bytes of the value (the last content byte and the
    // checksum): five fives are padding, five fours are not.
    const Case cases[] = { { 5, true }, { 4, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.value);
        auto crafted = crafted::endingInRun (c.value, 256);
        // The crafted stream is passed on as the data part unchanged, so its last chunk ends in
        // the run itself and not in padding added by the writer.
        ASSERT_EQ (crafted.stream.size() % 32, 0u);
        auto end = crafted.stream.end();
        ASSERT_EQ (Bytes (end - 5, end), Bytes (5, c.value));
        // The byte before the run differs from the value, so the run is exactly five long.
        ASSERT_NE (*(end - 6), c.value);

        auto extracted = extractFromDataPart (crafted.content, crafted.stream, testarchive::versionCurrent);
        if (c.stripped)
        {
            EXPECT_EQ (extracted.result, 12);
        }
        else
        {
            EXPECT_EQ (extracted.result, 0);
            EXPECT_EQ (extracted.written, asString (crafted.content));
            EXPECT_EQ (extracted.streamEnd, 0);
        }
    }
}

TEST (Unlocker, FullChunkOfPaddingIsNeverOffered)
{
    // A stream that breaks off exactly at a chunk's end, inside a stored
    // block that still wants 32 bytes: the whole chunk of 0x20 padding that
    // follows would complete it with spaces. Five empty stored blocks after
    // the zlib header bring the data to 1024 bytes.
    testarchive::Bytes content (992);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = (uint8_t) (i * 7 + 1);

    testarchive::Bytes stream { 0x78, 0x01 };
    // Each 00 00 00 FF FF is an empty stored block that is not final (LEN 0, NLEN 0xFFFF): 2 + 5 *
    // 5 + 5 + 992 = 1024 bytes.
    for (int block = 0; block < 5; ++block)
        stream.insert (stream.end(), { 0x00, 0x00, 0x00, 0xFF, 0xFF });
    stream.insert (stream.end(), { 0x01, 0x00, 0x04, 0xFF, 0xFB }); // the last block holds 1024 bytes
    stream.insert (stream.end(), content.begin(), content.end());
    ASSERT_EQ (stream.size(), 1024u);
    // 1024 bytes fill 32 chunks, so padding adds one whole chunk of 0x20; if offered as data, it
    // would supply the 32 bytes the last block still lacks.
    const auto dataPart = testarchive::pad32 (stream);
    ASSERT_EQ (dataPart.size(), 1056u);

    auto extracted = extractFromDataPart (content, dataPart, testarchive::versionCurrent);
    EXPECT_EQ (extracted.result, 12) << "the padding was offered as data";
    EXPECT_EQ (extracted.written, "");
}

TEST (Unlocker, OlderFormatLooksForPaddingInTheLastChunkOnly)
{
    // The chunk before the last ends in 02 01, which looks like one byte of
    // padding but is content.
    testarchive::Bytes content (70, 0x33);
    content[55] = 0x02;
    content[56] = 0x01;
    // Content starts at stream offset 7, so content bytes 55 and 56 sit at offsets 62 and 63, the
    // end of the second chunk; the data part has three chunks.
    auto stream = crafted::storedStream (content); // content starts at offset 7
    ASSERT_EQ (stream[63], 0x01);
    auto dataPart = testarchive::pad32 (stream);
    ASSERT_EQ (dataPart.size(), 96u);

    // Only the third chunk is checked for padding, so the 02 01 ending the second stays content
    // and the whole entry is written.
    auto extracted = extractFromDataPart (content, dataPart, testarchive::versionOld);
    EXPECT_EQ (extracted.result, 0);
    EXPECT_EQ (extracted.written, asString (content));
}

//==============================================================================
TEST (Unlocker, OperationsBeforeOpenOrAfterCloseFailQuietly)
{
    ATCUnlocker unlocker;
    std::istringstream input ("whatever");
    std::ostringstream output;
    // Before open, getEntryCount returns 0, getVersion returns 105 (0x69), and extract,
    // verifyStreamEnd and close return 12 without writing anything.
    EXPECT_EQ (unlocker.getEntryCount(), 0);
    EXPECT_EQ (unlocker.getVersion(), 105);
    EXPECT_EQ (unlocker.extract (output, input, 10), 12);
    EXPECT_EQ (unlocker.verifyStreamEnd (input), 12);
    EXPECT_EQ (unlocker.close(), 12);
    EXPECT_EQ (output.str(), "");

    Session session (testarchive::writeArchive (oneEntry (10)));
    ASSERT_EQ (session.open(), 0);
    EXPECT_EQ (session.unlocker.close(), 0);
    // A second close, and any extract after close, return 12.
    EXPECT_EQ (session.unlocker.close(), 12);
    std::string written;
    EXPECT_EQ (session.extract (10, written), 12);
}

// A copy would share one decompressor between two readers of one stream.
TEST (Unlocker, CannotBeCopied)
{
    EXPECT_FALSE (std::is_copy_constructible_v<ATCUnlocker>);
    EXPECT_FALSE (std::is_copy_assignable_v<ATCUnlocker>);
}
