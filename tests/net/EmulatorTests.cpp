// The mixer emulator against the real PC side, both in this test's own
// network namespace, joined by a veth pair.

#include "MixerEmulator.h"
#include "Sha256.h"
#include "SocketTestHelpers.h"
#include "TestImages.h"
#include "net/Initializer.h"
#include "net/Update.h"

#include "../support/netns/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <future>

namespace
{
class EmulatorSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (nettest::addVethPair ("ze0", "10.65.0.1/24", "ze1", "10.65.0.2/24"));
        options.timeoutSeconds = 10;
        options.output = scratch.getFolder().getChildFile ("received.bin");
    }

    // Deleting ze0 also removes its peer ze1, so the next test can create the pair again.
    void TearDown() override { netns::run ("ip link del ze0"); }

    juce::File writeImage (const juce::MemoryBlock& content) { return scratch.writeUpdateFile (content); }

    static juce::MemoryBlock imageOfSize (size_t size, const char* head = "ZRV417KLV")
    {
        return nettest::imageOfSize (size, head);
    }

    // Runs the emulator and the PC side at the same time.
    std::pair<MixerEmulator::Summary, nettest::PcSessionResult> runBoth (const juce::File& updateFile,
                                                                         int pcTimeoutMs = 10000)
    {
        // The emulator runs on its own thread, while the pc session runs on the test thread. get()
        // waits for the emulator's summary only after the pc side has returned, so the emulator's
        // own timeout decides how long that wait lasts.
        auto emulatorRun = std::async (std::launch::async, [this] { return MixerEmulator (options).run(); });
        const auto pc = nettest::runPcSession (*initializer, updateFile, pcTimeoutMs);
        return { emulatorRun.get(), pc };
    }

    nettest::ScratchFolder scratch;
    EmulatorOptions options;
    std::unique_ptr<Initializer> initializer = std::make_unique<Initializer> (
        [] (std::vector<platform::InterfaceAddress>& out)
        {
            out = { { platform::parseIpv4 ("10.65.0.1"), platform::parseIpv4 ("255.255.255.0") } };
            return platform::InterfaceQuery::ok;
        });
};
} // namespace

TEST_F (EmulatorSession, ReceivesTheImageByteExactAndReportsOk)
{
    const auto image = imageOfSize (5000);
    const auto updateFile = writeImage (image);
    // The digest of the exact image is given to the emulator, so an ok verdict also means the
    // contents matched. With three announcements required before connecting, a mean interval above
    // 50 ms shows the announcements were spaced out rather than sent in a burst.
    Sha256 sha;
    sha.update (image.getData(), image.getSize());
    options.expectedSha256 = Sha256::toHex (sha.finish());
    options.announcementsBeforeConnect = 3;

    const auto [summary, pc] = runBoth (updateFile);

    EXPECT_EQ (summary.verdict, "ok");
    EXPECT_EQ (pc.waiting, NetResult::ok);
    EXPECT_EQ (pc.update, NetResult::ok);
    EXPECT_EQ (summary.announcements, 3);
    EXPECT_EQ (summary.announcedAddress, "10.65.0.1");
    EXPECT_EQ (summary.announcedPort, 54000);
    ASSERT_TRUE (summary.meanIntervalMs.has_value());
    EXPECT_GT (*summary.meanIntervalMs, 50.0);
    EXPECT_EQ (summary.declaredLength, 5000);
    EXPECT_EQ (summary.bytesReceived, 5000);
    EXPECT_EQ (summary.sha256, options.expectedSha256);

    juce::MemoryBlock received;
    ASSERT_TRUE (options.output.loadFileAsData (received));
    EXPECT_EQ (received, image);

    const auto json = juce::JSON::parse (summary.toJson());
    EXPECT_EQ (json["verdict"].toString(), "ok");
    EXPECT_EQ ((int) json["declared_length"], 5000);
    EXPECT_EQ (json["sha256"].toString(), options.expectedSha256);
}

TEST_F (EmulatorSession, JudgesIdentificationAndDigest)
{
    struct Case
    {
        const char* head;
        size_t size;
        bool expectDigest;
        const char* verdict;
    };
    // The cases are a head with a wrong last character, a head cut to six characters in a six-byte
    // image, and a correct head checked against a digest of 64 zeros. When expectDigest is false,
    // expectedSha256 is cleared so that only the identification is judged.
    const Case cases[] = {
        { "ZRV417KLX", 3000, false, "bad-identification" },
        { "ZRV417", 6, false, "bad-identification" },
        { "ZRV417KLV", 3000, true, "sha256-mismatch" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.verdict);
        options.expectedSha256 = c.expectDigest ? juce::String::repeatedString ("0", 64) : juce::String();
        const auto [summary, pc] = runBoth (writeImage (imageOfSize (c.size, c.head)));
        EXPECT_EQ (summary.verdict, c.verdict);
        // Every byte still arrives in each case: the verdict is formed from what was received.
        EXPECT_EQ (summary.bytesReceived, (juce::int64) c.size);
        EXPECT_EQ (pc.update, NetResult::ok); // the PC hears nothing back
    }
}

TEST_F (EmulatorSession, DroppingTheConnectionMidTransferGivesTheUpdateCode3)
{
    // The emulator hangs up after 3000 bytes of a 300 KiB image. The pc side reports
    // cannotSendData, and its update file stays in place, unlike after a completed send.
    options.dropAfter = 3000;
    const auto updateFile = writeImage (imageOfSize (300 * 1024));
    const auto [summary, pc] = runBoth (updateFile);

    EXPECT_EQ (summary.verdict, "dropped");
    EXPECT_EQ (summary.bytesReceived, 3000);
    EXPECT_EQ (pc.update, NetResult::cannotSendData);
    EXPECT_TRUE (updateFile.existsAsFile());
}

TEST_F (EmulatorSession, NoConnectOnlyCountsAnnouncements)
{
    // With connect off, the emulator only counts announcements until its 0.6 s timeout and then
    // reports ok. The pc side's 1000 ms limit ends its session while both of its results are still
    // pending.
    options.connect = false;
    options.timeoutSeconds = 0.6;
    options.announcementsBeforeConnect = 3;
    const auto [summary, pc] = runBoth (writeImage (imageOfSize (100)), 1000);

    EXPECT_EQ (summary.verdict, "ok");
    EXPECT_GE (summary.announcements, 3);
    EXPECT_EQ (pc.waiting, NetResult::pending); // nobody connected
    EXPECT_EQ (pc.update, NetResult::pending);
}

TEST_F (EmulatorSession, IgnoresMalformedAnnouncementsAndTimesOutWithoutAValidOne)
{
    options.timeoutSeconds = 0.8;
    // The emulator is started directly here because there is no pc session. Its datagrams are
    // built by hand and broadcast from 10.65.0.1.
    auto emulatorRun = std::async (std::launch::async, [this] { return MixerEmulator (options).run(); });

    const std::vector<juce::MemoryBlock> malformed = {
        juce::MemoryBlock ("\x20\x00\xD2\xF0\x0A\x41\x00\x01", 7), // short
        juce::MemoryBlock ("\x21\x00\xD2\xF0\x0A\x41\x00\x01", 8), // wrong magic
        juce::MemoryBlock ("\x20\x00\x00\x00\x0A\x41\x00\x01", 8), // port 0
        juce::MemoryBlock ("\x20\x00\xD2\xF0\x0A\x41\x00\x01\x00", 9), // too long
    };
    // Passing true enables broadcast on the socket. The 200 ms sleep gives the emulator thread
    // time to start listening, since a datagram sent before that would not be counted as invalid.
    juce::DatagramSocket sender (true);
    ASSERT_TRUE (sender.bindToPort (0, "10.65.0.1"));
    juce::Thread::sleep (200);
    for (const auto& datagram : malformed)
        ASSERT_EQ (sender.write ("10.65.0.255", 56000, datagram.getData(), (int) datagram.getSize()),
                   (int) datagram.getSize());

    const auto summary = emulatorRun.get();
    EXPECT_EQ (summary.verdict, "timeout");
    EXPECT_EQ (summary.announcements, 0);
    // Every malformed datagram is counted as invalid and none as an announcement, so the run ends
    // with a timeout after 0.8 s.
    EXPECT_EQ (summary.invalidAnnouncements, (int) malformed.size());
}

// A PC with two addresses on one adapter announces the second while its
// datagrams leave from the first: the emulator, like the mixer, connects to
// the address named in the announcement and says that the two differed.
TEST_F (EmulatorSession, FollowsThePayloadAddressWhenItDiffersFromTheSource)
{
    ASSERT_TRUE (netns::run ("ip addr add 10.65.0.3/24 dev ze0"));
    initializer = std::make_unique<Initializer> (
        [] (std::vector<platform::InterfaceAddress>& out)
        {
            out = { { platform::parseIpv4 ("10.65.0.3"), platform::parseIpv4 ("255.255.255.0") } };
            return platform::InterfaceQuery::ok;
        });

    const auto [summary, pc] = runBoth (writeImage (imageOfSize (3000)));

    EXPECT_EQ (summary.verdict, "ok");
    EXPECT_EQ (summary.announcedAddress, "10.65.0.3");
    EXPECT_EQ (summary.sources, juce::StringArray ({ "10.65.0.1" }));
    EXPECT_TRUE (summary.addressDiffersFromSource);
    // toJson must write the flag as a JSON boolean, not as a number or a string.
    const auto differs = juce::JSON::parse (summary.toJson())["address_differs_from_source"];
    EXPECT_TRUE (differs.isBool() && (bool) differs) << summary.toJson();
    EXPECT_EQ (pc.update, NetResult::ok);
}

TEST_F (EmulatorSession, SlowMixerStillGetsEverything)
{
    // A 2 ms pause before each read of a 40 KiB image. A full count and an ok result on both sides
    // show that the pc side waits for a slow reader instead of failing.
    options.readDelayMs = 2;
    const auto image = imageOfSize (40 * 1024);
    const auto [summary, pc] = runBoth (writeImage (image));

    EXPECT_EQ (summary.verdict, "ok");
    EXPECT_EQ (summary.bytesReceived, (juce::int64) image.getSize());
    EXPECT_EQ (pc.update, NetResult::ok);
}
