// The whole mixer link across the two-namespace test bed: a real archive is
// unlocked, the real interface list is read on the pc side, and the
// mixer-emulator on the other side must receive the image byte-exact.

#include "SocketTestHelpers.h"
#include "firmware/UpdateFileLocator.h"
#include "firmware/UpdateFiles.h"
#include "net/Initializer.h"

#include "../support/netns/PrivateNetwork.h"

#include <gtest/gtest.h>

namespace
{
// Helper programs are looked up in the folder of the running test executable, so the
// make-test-archive and mixer-emulator targets must be built into that same output folder.
juce::File toolBesideTests (const char* name)
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
}

// Runs a helper to completion and reports whether it exited with 0. readAllProcessOutput also
// waits for the child to end, so the exit code read afterwards is final. A nonzero code is
// recorded as a failure together with the command line and everything the helper printed, while
// the boolean lets the caller stop at once with ASSERT_TRUE.
bool runTool (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return false;
    const auto output = process.readAllProcessOutput();
    if (process.getExitCode() != 0)
        ADD_FAILURE() << command.joinIntoString (" ") << ":\n" << output;
    return process.getExitCode() == 0;
}
} // namespace

TEST (Chain, ArchiveToMixerAcrossTwoNamespacesArrivesByteExact)
{
    const auto makeArchive = toolBesideTests ("make-test-archive");
    const auto emulator = toolBesideTests ("mixer-emulator");
    ASSERT_TRUE (makeArchive.existsAsFile()) << "build the make-test-archive target: " << makeArchive.getFullPathName();
    ASSERT_TRUE (emulator.existsAsFile()) << "build the mixer-emulator target: " << emulator.getFullPathName();

    // createTempFile only yields an unused name. createDirectory turns it into the one folder that
    // holds the executable, the image, the archive and what the emulator writes.
    const auto folder = juce::File::createTempFile ("net-chain");
    ASSERT_TRUE (folder.createDirectory());
    const auto executable = folder.getChildFile ("ZRV417KLV_UPDATE");
    const auto image = folder.getChildFile ("image.bin");
    const auto received = folder.getChildFile ("received.bin");
    // The empty file only gives the archive a name to sit beside. The first call writes a
    // 300000-byte image, and the second packs it into the .atc archive under the .upd name that is
    // checked for after unlocking.
    ASSERT_TRUE (executable.create());
    ASSERT_TRUE (runTool ({ makeArchive.getFullPathName(), "--image", image.getFullPathName(), "300000" }));
    ASSERT_TRUE (runTool ({ makeArchive.getFullPathName(), executable.withFileExtension (".atc").getFullPathName(),
                            "ZRV417KLV_UPDATE.upd", image.getFullPathName() }));

    // Both namespaces must be up before the emulator starts. It runs inside the mixer namespace
    // through ip netns exec, waits for two announcements and gives up after 30 seconds.
    const netns::TestBed bed ("chain");
    ASSERT_TRUE (bed.isUp());

    juce::ChildProcess mixer;
    ASSERT_TRUE (mixer.start (juce::StringArray { "ip", "netns", "exec", bed.getMixerNamespace(),
                                                  emulator.getFullPathName(), "--output", received.getFullPathName(),
                                                  "--announcements", "2", "--timeout", "30" },
                              juce::ChildProcess::wantStdOut));

    // Declared outside the block so the result outlives the ScopedNamespace. Leaving the block
    // puts the thread back in its own namespace before the emulator's output is read.
    nettest::PcSessionResult pc;
    {
        const netns::ScopedNamespace pcSide (bed.getPcNamespace());
        ASSERT_TRUE (pcSide.isEntered());

        const UpdateFiles files { executable };
        // The .upd file must exist only after checkUpdateFile has succeeded. runPcSession sends
        // it, and once it has been sent it is expected to be gone.
        ASSERT_EQ (checkUpdateFile (files), ArchiveError::none);
        Initializer initializer;
        ASSERT_EQ (initializer.getResult(), NetResult::ok);
        ASSERT_EQ (initializer.getAddressCount(), 1);
        EXPECT_EQ (initializer.getAddress (0), netns::TestBed::pcAddress);
        EXPECT_EQ (initializer.getBroadcastAddress (0), "10.77.0.255");
        ASSERT_TRUE (executable.withFileExtension (".upd").existsAsFile());

        pc = nettest::runPcSession (initializer, executable.withFileExtension (".upd"));
    }

    // Reading all of the emulator's stdout also waits for it to exit. It prints one JSON summary,
    // whose verdict, announced address and declared length are then compared with what the pc side
    // used.
    const auto summary = juce::JSON::parse (mixer.readAllProcessOutput());
    EXPECT_EQ (mixer.getExitCode(), 0u);
    EXPECT_EQ (pc.waiting, NetResult::ok);
    EXPECT_EQ (pc.update, NetResult::ok);
    EXPECT_EQ (summary["verdict"].toString(), "ok");
    EXPECT_EQ (summary["announced_address"].toString(), netns::TestBed::pcAddress);
    EXPECT_EQ ((int) summary["declared_length"], 300000);

    juce::MemoryBlock sent, arrived;
    // The image as written and the file the emulator saved must match byte for byte.
    ASSERT_TRUE (image.loadFileAsData (sent));
    ASSERT_TRUE (received.loadFileAsData (arrived));
    EXPECT_EQ (arrived, sent);
    EXPECT_FALSE (executable.withFileExtension (".upd").exists());

    folder.deleteRecursively();
}
