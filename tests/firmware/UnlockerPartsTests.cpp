// The unlocker's parts on their own: where the locator finds an archive, and
// which bytes the data source takes for padding. The archives come from the
// independent test writer.

#include "firmware/ArchiveLocator.h"
#include "firmware/PaddedCbcSource.h"
#include "tests/firmware/ArchiveEntries.h"
#include "tests/support/TestArchiveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace
{
std::string asString (const testarchive::Bytes& bytes) { return std::string (bytes.begin(), bytes.end()); }

testarchive::Options archiveOptions (int32_t version)
{
    testarchive::Options options;
    options.version = version;
    options.entries.push_back (makeEntry ("Tool.upd", 2000));
    return options;
}

// Eight bytes of a little-endian length, as an appended archive ends.
std::string lengthField (uint64_t length)
{
    std::string field;
    for (int i = 0; i < 8; ++i)
        field += (char) (length >> (8 * i));
    return field;
}
} // namespace

// For each case, the writer builds the archive and the locator's verdict is compared; when an
// archive is found, the stream must be left just past its token, so the next four bytes are the
// version.
TEST (ArchiveLocator, FindsTheArchiveAtTheStartOrAppendedAndStopsAfterItsToken)
{
    using Found = ArchiveLocation::Found;

    struct Case
    {
        const char* what;
        int32_t version;
        bool appended;
        bool broken;
        Found found;
    };
    const Case cases[] = {
        { "current format at the start", testarchive::versionCurrent, false, false, Found::archive },
        { "older format at the start", testarchive::versionOld, false, false, Found::archive },
        { "current format appended", testarchive::versionCurrent, true, false, Found::archive },
        { "older format appended", testarchive::versionOld, true, false, Found::archive },
        { "marked broken at the start", testarchive::versionCurrent, false, true, Found::markedBroken },
        // The broken token counts only at the file's start.
        { "marked broken appended", testarchive::versionCurrent, true, true, Found::nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto options = archiveOptions (c.version);
        options.appended = c.appended;
        options.brokenToken = c.broken;
        // Every case gets the same 333 bytes of 0x5A as its prefix, whether or not the archive is
        // appended.
        options.prefix = testarchive::Bytes (333, 0x5A);
        std::istringstream input (asString (testarchive::writeArchive (options)));

        const auto location = locateArchive (input);
        EXPECT_EQ (location.found, c.found);
        // Only a found archive leaves the stream at the version field, so the other verdicts stop
        // here.
        if (c.found != Found::archive)
            continue;

        // The version follows the token.
        char version[4] {};
        // readExactly fails if fewer than four bytes remain, which would mean the locator stopped
        // in the wrong place.
        ASSERT_TRUE (readExactly (input, version, 4));
        EXPECT_EQ (readLittleEndian32 (version), c.version);

        // The older format keeps its header's length in the leading word.
        if (c.version == testarchive::versionOld)
        {
            EXPECT_GT (location.leadingWord, 0);
        }
    }
}

TEST (ArchiveLocator, FindsNothingInWhatIsNoArchive)
{
    const auto archive = asString (testarchive::writeArchive (archiveOptions (testarchive::versionCurrent)));
    const auto prefix = std::string (100, 'x');

    // The last three cases break a valid archive. They place it after 100 bytes of 'x' with a
    // length field that points 200 bytes before the file's start, or one byte short so that
    // counting back lands past the token's first byte. The third puts one 'y' before it, so the
    // token is not at offset 0 and no length field follows.
    const struct
    {
        const char* what;
        std::string bytes;
    } cases[] = {
        { "empty", "" },
        { "seven bytes", "1234567" },
        { "text", "this is not an archive, and it has no length field either" },
        { "an appended length beyond the file", prefix + archive + lengthField (archive.size() + 200) },
        { "an appended length one short", prefix + archive + lengthField (archive.size() - 1) },
        { "the token one byte late", std::string (1, 'y') + archive },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::istringstream input (c.bytes);
        // Every case, the empty stream included, must give nothing rather than an error or a
        // broken verdict.
        EXPECT_EQ (locateArchive (input).found, ArchiveLocation::Found::nothing);
    }
}

// Padding counts only when the chunk's last byte p is between 1 and the chunk size and the last p
// bytes, exactly p of them, all equal p. Five 5s give 5, while four 5s after a 0x41 give 0, and so
// do six 5s, because the run is longer than its value.
TEST (PaddedCbcSource, PaddingIsARunOfPBytesOfValuePAtTheChunksEnd)
{
    struct Case
    {
        const char* what;
        int runLength;
        int runValue;
        int padding;
    };
    const Case cases[] = {
        { "one byte of 1", 1, 1, 1 },
        { "five bytes of 5", 5, 5, 5 },
        { "a whole chunk of 32", 32, 32, 32 },
        { "four bytes of 5", 4, 5, 0 },
        { "six bytes of 5", 6, 5, 0 },
        { "a last byte of 0", 3, 0, 0 },
        { "a last byte of 0x80", 1, 0x80, 0 },
        { "a last byte beyond the chunk", 1, 33, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each chunk starts as 0x41 bytes and only its tail is overwritten; the whole-chunk case
        // of 32 needs chunkSize to be at least 32.
        char chunk[ArchiveCipher::chunkSize];
        std::fill (chunk, chunk + ArchiveCipher::chunkSize, (char) 0x41);
        std::fill (chunk + ArchiveCipher::chunkSize - c.runLength, chunk + ArchiveCipher::chunkSize, (char) c.runValue);
        EXPECT_EQ (PaddedCbcSource::paddingLength (chunk), c.padding);
    }
}
