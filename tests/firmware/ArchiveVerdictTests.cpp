// One table of archives, read by the three programs that read them: the
// window's locator, atc-tool and mixer-update. Each reads the archive through
// the same door, so damage, a wrong password or data beyond the entries get
// the same answer everywhere, and both tools end with the same exit code
// (the README's tables: 3 unreadable, 4 wrong password, 5 damaged); what differs is only each one's rule of what
// it wants from an intact archive (the window: every entry named after it;
// mixer-update: the one firmware entry, checked for the identification;
// atc-tool: every entry, whatever it holds).

#include "firmware/ArchiveError.h"
#include "firmware/UpdateFileLocator.h"
#include "firmware/UpdateFiles.h"
#include "tests/firmware/ArchiveEntries.h"
#include "tests/support/TestArchiveWriter.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// mixer-update's exit code once it has an image and looks for an adapter
// that is not there: the archive was accepted.
constexpr int mixerUpdateAccepted = 7;

std::string quote (const std::string& text)
{
    std::string quoted = "'";
    for (auto c : text)
        quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return quoted + "'";
}

int exitCodeOf (const std::string& command)
{
    const auto status = std::system (command.c_str());
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

const char firmwareName[] = "ZRV417KLV_UPDATE.upd";

struct Case
{
    const char* what;
    testarchive::Options options;
    bool windowAccepts;
    int atcToolExit; // list and extract alike
    int mixerUpdateExit;
    size_t cutBy = 0; // bytes taken off the archive's end
};

testarchive::Options archiveOf (std::vector<testarchive::Entry> entries, int32_t version = testarchive::versionCurrent)
{
    testarchive::Options options;
    options.version = version;
    options.entries = std::move (entries);
    return options;
}

template <typename Change>
testarchive::Options firmwareArchive (Change change, int32_t version = testarchive::versionCurrent)
{
    auto options = archiveOf ({ makeEntry (firmwareName, 3000) }, version);
    change (options);
    return options;
}

size_t compressedLength (const testarchive::Options& options)
{
    return testarchive::compress (options.entries[0].content).size();
}

std::vector<Case> cases()
{
    const auto unchanged = [] (testarchive::Options&) {};
    auto notFirmware = makeEntry (firmwareName, 3000);
    notFirmware.content[0] = 'X';

    auto wholeWindows = archiveOf ({ makeEntry (firmwareName, 4096) }, testarchive::versionOld);
    wholeWindows.damageCompressed = { compressedLength (wholeWindows) - 2 };

    return {
        { "valid, current format", firmwareArchive (unchanged), true, 0, mixerUpdateAccepted },
        { "valid, older format", firmwareArchive (unchanged, testarchive::versionOld), true, 0, mixerUpdateAccepted },
        { "valid, appended to another file",
          firmwareArchive (
              [] (auto& o)
              {
                  o.appended = true;
                  o.prefix = testarchive::Bytes (1000, 0x4D);
              }),
          true, 0, mixerUpdateAccepted },
        { "damaged header", firmwareArchive ([] (auto& o) { o.entries[0].fields = "1\t2\t3\t4"; }), false, 5, 5 },
        { "damaged data", firmwareArchive ([] (auto& o) { o.damageCompressed = { 50 }; }), false, 5, 5 },
        { "damaged checksum", firmwareArchive ([] (auto& o) { o.damageCompressed = { compressedLength (o) - 1 }; }),
          false, 5, 5 },
        { "damaged checksum behind whole windows, older format", wholeWindows, false, 5, 5 },
        { "wrong password", firmwareArchive ([] (auto& o) { o.password = "another"; }), false, 4, 4 },
        { "marked broken", firmwareArchive ([] (auto& o) { o.brokenToken = true; }), false, 5, 5 },
        { "refused version", firmwareArchive ([] (auto& o) { o.version = 0x6A; }), false, 3, 3 },
        { "data beyond the entry", firmwareArchive ([] (auto& o) { o.entries[0].sizeField = "2999"; }), false, 5, 5 },
        { "size beyond the data", firmwareArchive ([] (auto& o) { o.entries[0].sizeField = "3001"; }), false, 5, 5 },
        { "size beyond 32 bits", firmwareArchive ([] (auto& o) { o.entries[0].sizeField = "4294967296"; }), false, 5,
          5 },
        // Intact, but not what the window asks for: it wants every entry
        // named after it.
        { "two entries", archiveOf ({ makeEntry (firmwareName, 3000), makeEntry ("notes.txt", 500, 2) }), false, 0,
          mixerUpdateAccepted },
        { "two entries, data beyond the second",
          [] (auto o)
          {
              o.entries[1].sizeField = "499";
              return o;
          }(archiveOf ({ makeEntry (firmwareName, 3000), makeEntry ("notes.txt", 500, 2) })),
          false, 5, 5 },
        { "cut short", firmwareArchive (unchanged), false, 5, 5, 100 },
        { "cut by one byte", firmwareArchive (unchanged), false, 5, 5, 1 },
        // Intact, but not firmware: atc-tool extracts what any archive holds.
        { "not firmware", archiveOf ({ notFirmware }), false, 0, 5 },
    };
}

class ArchiveVerdict : public testing::Test
{
protected:
    void SetUp() override
    {
        folder = juce::File::createTempFile ("verdict");
        ASSERT_TRUE (folder.createDirectory());
        ASSERT_TRUE (temporary().createDirectory());
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File temporary() const { return folder.getChildFile ("tmp"); }
    std::string path (const juce::File& file) const { return quote (file.getFullPathName().toStdString()); }

    bool windowAccepts (const juce::File& archive) const
    {
        const UpdateFiles files (folder.getChildFile ("program").getChildFile ("ZRV417KLV_UPDATE"), archive);
        return checkUpdateFile (files) == ArchiveError::none;
    }

    int atcToolListExit (const juce::File& archive) const
    {
        return exitCodeOf (quote (ATC_TOOL_PATH) + " list " + path (archive) + " >/dev/null 2>&1");
    }

    int atcToolExit (const juce::File& archive) const
    {
        const auto out = folder.getChildFile ("out");
        const auto code =
            exitCodeOf (quote (ATC_TOOL_PATH) + " extract " + path (archive) + " " + path (out) + " >/dev/null 2>&1");
        out.deleteRecursively();
        return code;
    }

    // In a network namespace of its own, and told to announce only on an
    // address that no adapter has: it never reaches a network.
    int mixerUpdateExit (const juce::File& archive) const
    {
        return exitCodeOf ("unshare -n env TMPDIR=" + path (temporary()) + " " + quote (MIXER_UPDATE_PATH) + " "
                           + path (archive) + " --interface 192.0.2.1 --timeout 1 --json >/dev/null 2>&1");
    }

    juce::File folder;
};
} // namespace

TEST_F (ArchiveVerdict, EveryReaderGivesTheSameVerdict)
{
    const auto archive = folder.getChildFile ("firmware.atc");

    for (const auto& c : cases())
    {
        SCOPED_TRACE (c.what);
        auto bytes = testarchive::writeArchive (c.options);
        bytes.resize (bytes.size() - c.cutBy);
        ASSERT_TRUE (testarchive::writeFile (archive.getFullPathName().toStdString(), bytes));

        EXPECT_EQ (windowAccepts (archive), c.windowAccepts);
        EXPECT_EQ (atcToolExit (archive), c.atcToolExit);
        EXPECT_EQ (atcToolListExit (archive), c.atcToolExit);
        EXPECT_EQ (mixerUpdateExit (archive), c.mixerUpdateExit);
        EXPECT_EQ (temporary().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
            << "mixer-update leaves nothing behind";
    }
}

// The data holds 3 MB while the size field claims 4 GiB: mixer-update reads
// it in slices as the others do, and finds it short with a code. Damaged
// data gives the same code, and memory for the whole 4 GiB, not to be had
// in the limited address space, would fail as damaged data: only the
// reason tells the two apart.
TEST_F (ArchiveVerdict, MixerUpdateFindsASizeFarBeyondTheDataShort)
{
    const auto archive = folder.getChildFile ("firmware.atc");
    ASSERT_TRUE (testarchive::writeFile (
        archive.getFullPathName().toStdString(),
        testarchive::writeArchive (archiveOf ({ makeEntryClaimingFarMoreThanItHolds (firmwareName) }))));
    const auto said = folder.getChildFile ("said.txt");

    const auto limit =
        addressSpaceCanBeLimited ? "ulimit -v " + std::to_string (limitedAddressSpace / 1024) + " && " : std::string();
    EXPECT_EQ (exitCodeOf (limit + "unshare -n env TMPDIR=" + path (temporary()) + " " + quote (MIXER_UPDATE_PATH) + " "
                           + path (archive) + " --interface 192.0.2.1 --timeout 1 --json >" + path (said) + " 2>&1"),
               5);
    const auto output = said.loadFileAsString();
    EXPECT_TRUE (output.contains (describe (ArchiveError::shortEntry))) << output;
    EXPECT_FALSE (output.contains (describe (ArchiveError::damagedData))) << output;
    EXPECT_EQ (temporary().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

// An archive that does not open: both tools give the same reason, and one
// that cannot be read at all is named by its path.
TEST_F (ArchiveVerdict, BothToolsSayWhyAnArchiveDidNotOpen)
{
    const auto missing = folder.getChildFile ("missing.atc");
    const auto aFolder = folder.getChildFile ("folder.atc");
    ASSERT_TRUE (aFolder.createDirectory());
    const auto locked = folder.getChildFile ("another-password.atc");
    ASSERT_TRUE (testarchive::writeFile (
        locked.getFullPathName().toStdString(),
        testarchive::writeArchive (firmwareArchive ([] (auto& o) { o.password = "another"; }))));
    const auto said = folder.getChildFile ("said.txt");

    const struct
    {
        juce::File archive;
        juce::String reason;
    } cases[] = {
        { missing, "cannot read " + missing.getFullPathName() },
        { aFolder, "cannot read " + aFolder.getFullPathName() },
        { locked, "wrong password" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reason);

        exitCodeOf (quote (ATC_TOOL_PATH) + " list " + path (c.archive) + " >" + path (said) + " 2>&1");
        EXPECT_EQ (said.loadFileAsString(), "atc-tool: " + c.reason + "\n");

        exitCodeOf ("unshare -n env TMPDIR=" + path (temporary()) + " " + quote (MIXER_UPDATE_PATH) + " "
                    + path (c.archive) + " --interface 192.0.2.1 --timeout 1 >" + path (said) + " 2>&1");
        const auto output = said.loadFileAsString();
        EXPECT_TRUE (output.contains ("; " + c.reason + " (exit ")) << output;
    }
}

// Runs the command in a shell of its own and gives its peak memory in
// bytes (-1 on failure). The shell is forked from this process, whose own
// memory counts for it until the exec: keep this process small before.
long long peakMemoryOf (const std::string& command, int& exitCode)
{
    const auto child = fork();
    if (child == 0)
    {
        execl ("/bin/sh", "sh", "-c", command.c_str(), (char*) nullptr);
        _exit (127);
    }

    int status = 0;
    rusage usage {};
    if (child < 0 || wait4 (child, &status, 0, &usage) != child)
        return -1;

    exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return (long long) usage.ru_maxrss * 1024;
}

// Peak memory of mixer-update reading an archive that holds one image of
// this size; no mixer connects, so the image is only unlocked and checked.
// The archive is written by a child, so that this process stays small. The
// sanitizers' quarantine would keep every freed slice, so it is turned off.
long long mixerUpdatePeakFor (const juce::File& folder, const juce::File& temporary, size_t imageSize)
{
    const auto archive = folder.getChildFile ("firmware-" + juce::String ((juce::int64) imageSize) + ".atc");
    const auto writer = fork();
    if (writer == 0)
        _exit (testarchive::writeFile (archive.getFullPathName().toStdString(),
                                       testarchive::writeArchive (archiveOf ({ makeEntry (firmwareName, imageSize) })))
                   ? 0
                   : 1);
    int status = 0;
    if (waitpid (writer, &status, 0) != writer || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return -1;

    int exitCode = -1;
    const auto peak = peakMemoryOf (
        "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:quarantine_size_mb=0\" unshare -n env TMPDIR="
            + quote (temporary.getFullPathName().toStdString()) + " " + quote (MIXER_UPDATE_PATH) + " "
            + quote (archive.getFullPathName().toStdString()) + " --interface 192.0.2.1 --timeout 1 >/dev/null 2>&1",
        exitCode);
    EXPECT_EQ (exitCode, mixerUpdateAccepted) << "image of " << imageSize << " bytes";
    return peak;
}

// A large image comes out in slices: what mixer-update holds does not grow
// with the entry. Against a small image, 60 MiB more of image add far less
// than half of that to the peak (a whole copy would add all of it).
TEST_F (ArchiveVerdict, MixerUpdateHoldsNoWholeEntryInMemory)
{
    const size_t smallImage = 4u << 20;
    const size_t largeImage = 64u << 20;

    const auto smallPeak = mixerUpdatePeakFor (folder, temporary(), smallImage);
    const auto largePeak = mixerUpdatePeakFor (folder, temporary(), largeImage);
    ASSERT_GT (smallPeak, 0);
    ASSERT_GT (largePeak, 0);
    EXPECT_LT (largePeak - smallPeak, (long long) (largeImage - smallImage) / 2)
        << "peaks: " << smallPeak / 1024 << " KiB and " << largePeak / 1024 << " KiB";
}
