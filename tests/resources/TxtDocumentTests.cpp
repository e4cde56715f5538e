// The three text documents as compiled in: their exact sizes, the trailing
// NUL, and the byte layout that the loader relies on.

#include "resources/EmbeddedData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// size is what EmbeddedData reports, and expectedSize is the size the test holds the document to;
// data[size] is read too, to find the NUL after the document.
struct Document
{
    const char* fileName;
    const unsigned char* data;
    size_t size;
    size_t expectedSize;
};

const Document documents[] = {
    { "text/english.txt", EmbeddedData::englishText, EmbeddedData::englishTextSize, 1287 },
    { "text/japanese.txt", EmbeddedData::japaneseText, EmbeddedData::japaneseTextSize, 2917 },
    { "text/common.txt", EmbeddedData::commonText, EmbeddedData::commonTextSize, 124 },
};

std::string bytesOf (const Document& document)
{
    // Takes exactly size bytes, so the trailing NUL is not part of the string.
    return std::string (reinterpret_cast<const char*> (document.data), document.size);
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    // A file that cannot be opened reads as an empty string, which then fails the comparison with
    // the embedded bytes.
    return std::string (std::istreambuf_iterator<char> (in), {});
}

std::vector<std::string> splitCrLfLines (const std::string& text)
{
    std::vector<std::string> lines;

    // Splits on CRLF only. "a\r\n\r\nb" gives "a", "", "b", and a text ending in CRLF gives no
    // empty last line because start then equals the size.
    for (size_t start = 0; start < text.size();)
    {
        const auto end = text.find ("\r\n", start);
        lines.push_back (text.substr (start, end - start));
        start = end == std::string::npos ? text.size() : end + 2;
    }

    return lines;
}

std::string japaneseLineOfEntry (int index)
{
    Document japanese = documents[1];
    int entry = -1;

    for (const auto& line : splitCrLfLines (bytesOf (japanese)))
        if (! line.empty() && line[0] == '"' && ++entry == index)
            return line;

    return {};
}
} // namespace

TEST (TxtDocuments, HaveTheirExactSizesAndMatchTheCommittedFiles)
{
    for (const auto& document : documents)
    {
        SCOPED_TRACE (document.fileName);
        EXPECT_EQ (document.size, document.expectedSize);
        // Compares with the committed copy under ZRV_RESOURCES_DIR, byte for byte.
        EXPECT_EQ (bytesOf (document), readFile (std::string (ZRV_RESOURCES_DIR) + "/" + document.fileName));
        EXPECT_EQ (document.data[document.size], 0) << "a NUL must follow the document in memory";
    }
}

TEST (TxtDocuments, StartWithTheOrderMarkLineAndUseOnlyCrLfLineEnds)
{
    for (const auto& document : documents)
    {
        SCOPED_TRACE (document.fileName);
        const auto text = bytesOf (document);

        // The order mark line is 3 bytes plus CRLF, 5 in all; the last line ":EOF" with its CRLF
        // makes 6.
        EXPECT_EQ (text.substr (0, 5), "\xEF\xBB\xBF\r\n");
        EXPECT_EQ (text.substr (text.size() - 6), ":EOF\r\n");

        for (size_t i = 0; i < text.size(); ++i)
        {
            // At the last byte, text[i + 1] reads the string's terminating null, which is not a
            // line feed.
            const bool crWithoutLf = text[i] == '\r' && text[i + 1] != '\n';
            const bool lfWithoutCr = text[i] == '\n' && text[i - 1] != '\r';
            EXPECT_FALSE (crWithoutLf || lfWithoutCr) << "lone line end at " << i;
        }
    }
}

TEST (TxtDocuments, CommonTextHoldsItsSectionsLineByLine)
{
    // Lines as splitCrLfLines yields them: the first holds only the order mark, and a blank line
    // sits on each side of every section's quoted entries.
    const std::vector<std::string> expected { "\xEF\xBB\xBF",
                                              ":FONT_WIN",
                                              "",
                                              "\"Arial\"",
                                              "\"MS UI Gothic\"",
                                              "",
                                              ":FONT_MAC",
                                              "",
                                              "\"Arial\"",
                                              "\"Osaka-Mono\"",
                                              "",
                                              ":LANG",
                                              "",
                                              "\"English\"",
                                              "\"日本語\"",
                                              "",
                                              ":EOF" };
    EXPECT_EQ (splitCrLfLines (bytesOf (documents[2])), expected);
}

TEST (TxtDocuments, JapaneseCommentsFollowEntries14To40)
{
    struct Case
    {
        int entry;
        std::string line;
    };

    // Indices count from zero. Entry 13 carries no comment, while 14, 23, 27 and 40 have tabs and
    // a // comment after the quoted text, some ending in a tab.
    const Case cases[] = {
        { 13, "\"送信を中断しました。\"" },
        { 14, "\"起動された場所を特定できません_I1\"\t\t//\t初期化失敗 \xEF\xBC\x91\tGetModuleFileNameエラー" },
        { 23, "\"ミキサーと接続できません_C1\"\t\t//\t接続失敗 １\tcreateListener／socketエラー" },
        { 27, "\"接続失敗_C5\"\t\t//\t接続失敗 ５\t" },
        { 40, "\"送信失敗_S9\"\t\t//\t送信失敗 ９\t" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (japaneseLineOfEntry (c.entry), c.line) << "entry " << c.entry;
}

TEST (TxtDocuments, Entry10HasNoClosingQuote)
{
    for (const auto* document : { &documents[0], &documents[1] })
    {
        const auto text = bytesOf (*document);
        const auto lines = splitCrLfLines (text);
        int entry = -1;

        for (const auto& line : lines)
        {
            // Only entry 10 is checked; every other quoted line just advances the count.
            if (line.empty() || line[0] != '"' || ++entry != 10)
                continue;

            // The line ends with a backslash and an n, two characters, and holds no quote after
            // its opening one.
            EXPECT_EQ (line.substr (line.size() - 2), "\\n");
            EXPECT_EQ (line.find ('"', 1), std::string::npos);
        }

        // Counting ends at 40, so each document must have exactly 41 quoted lines.
        EXPECT_EQ (entry, 40) << document->fileName;
    }
}
