// The update session on real sockets, inside the test's own network
// namespace: mixers are plain sockets here, or the mixer emulator where the
// announcements matter.

#include "MixerEmulator.h"
#include "SocketTestHelpers.h"
#include "TestImages.h"
#include "net/Initializer.h"
#include "net/UpdateSession.h"

#include "../support/netns/PrivateNetwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using nettest::lengthFieldSize;
using nettest::lengthThen;

// An initializer with the given adapters (address, netmask), in this order.
std::unique_ptr<Initializer> adapters (std::vector<std::pair<const char*, const char*>> interfaces)
{
    // Builds an Initializer whose query appends the given pairs, each parsed with
    // platform::parseIpv4, in the order listed. The lambda holds its own copy of the vector, so
    // the list outlives this call. Tests that index status.adapters rely on that order.
    return std::make_unique<Initializer> (
        [interfaces] (std::vector<platform::InterfaceAddress>& out)
        {
            for (const auto& [address, netmask] : interfaces)
                out.push_back ({ platform::parseIpv4 (address), platform::parseIpv4 (netmask) });
            // The query reports ok every time, so a test picks its adapters only through this list
            // and never through a failing query.
            return platform::InterfaceQuery::ok;
        });
}

bool allEnded (const UpdateSession::Status& status)
{
    return std::all_of (status.mixers.begin(), status.mixers.end(),
                        [] (const auto& mixer) { return mixer.result != NetResult::pending; });
}

class UpdateSessionTest : public ::testing::Test
{
protected:
    // Starts a session for an image of the given size (none: -1), with no
    // adapter to announce on unless given.
    std::unique_ptr<UpdateSession> startSession (int imageSize, UpdateSession::Options options)
    {
        // Stays null for a negative size, which starts a session with no image at all.
        std::shared_ptr<const juce::MemoryBlock> toSend;
        if (imageSize >= 0)
        {
            // The fixture keeps the image so the test can compare the bytes read; the session gets
            // its own const copy, made by make_shared from it.
            image = nettest::imageOfSize ((size_t) imageSize, "ZRV417KLV");
            toSend = std::make_shared<const juce::MemoryBlock> (image);
        }

        // The session is handed *initializer by reference, so the fixture member must outlive it;
        // test-body locals are destroyed before the fixture.
        auto session = std::make_unique<UpdateSession> (toSend, *initializer, options);
        // Once started, the session is observed only through poll() and isListening().
        session->start();
        return session;
    }

    UpdateSession::Options forMixers (int count) const
    {
        // Only mixersWanted is set; the stall notice and stall limit keep their defaults unless a
        // test sets them.
        UpdateSession::Options options;
        options.mixersWanted = count;
        return options;
    }

    // Connects the given number of mixers that read nothing.
    static std::vector<std::unique_ptr<juce::StreamingSocket>> connectMixers (int count)
    {
        // An entry is null when a connect fails, so callers assert on it before use.
        std::vector<std::unique_ptr<juce::StreamingSocket>> connected;
        for (int i = 0; i < count; ++i)
            connected.push_back (nettest::connectWithRetry ("127.0.0.1", UpdateSession::listenPort));
        return connected;
    }

    // Loopback, which the test's mixers connect from, is the one network announced on.
    std::unique_ptr<Initializer> initializer = adapters ({ { "127.0.0.2", "255.0.0.0" } });
    // Empty until startSession fills it.
    juce::MemoryBlock image;
};
} // namespace

// Three mixers, each on its own connection, read the length field and then all 20000 bytes; the
// session must then report each of them as ok.
TEST_F (UpdateSessionTest, EveryMixerGetsTheWholeImageOnItsOwnConnection)
{
    auto session = startSession (20000, forMixers (3));

    std::vector<std::unique_ptr<juce::StreamingSocket>> mixers;
    for (int i = 0; i < 3; ++i)
        mixers.push_back (nettest::connectWithRetry ("127.0.0.1", UpdateSession::listenPort));

    for (auto& mixer : mixers)
    {
        ASSERT_NE (mixer, nullptr);
        // lengthThen(image) is the expected stream, the length field followed by the image, so the
        // read asks for image.getSize() + lengthFieldSize bytes.
        EXPECT_EQ (nettest::readExactly (*mixer, image.getSize() + lengthFieldSize, nettest::mustHappenMs),
                   lengthThen (image));
    }

    // Having the bytes does not mean the session has recorded the ends yet, so the status is
    // polled until all three mixers are in it and none is pending.
    ASSERT_TRUE (nettest::waitUntil (
        [&]
        {
            const auto status = session->poll();
            return status.mixers.size() == 3 && allEnded (status);
        },
        nettest::mustHappenMs));

    const auto status = session->poll();
    // The wait for mixers ends ok because the wanted count of three was reached.
    EXPECT_EQ (status.waiting, NetResult::ok);
    for (const auto& mixer : status.mixers)
    {
        EXPECT_EQ (mixer.result, NetResult::ok);
        // bytesSent counts the image only, not the length field in front of it.
        EXPECT_EQ (mixer.bytesSent, (juce::int64) image.getSize());
        // The address is the peer's, and the test's mixers connect from 127.0.0.1.
        EXPECT_EQ (mixer.address, "127.0.0.1");
        EXPECT_GE (mixer.endedMs, mixer.acceptedMs);
        EXPECT_FALSE (mixer.stalled);
    }
}

// Once the one wanted mixer is in, the session stops listening, so a later connect finds nothing
// on the port and the mixer count stays at one.
TEST_F (UpdateSessionTest, AMixerBeyondTheNumberWantedIsNotServed)
{
    auto session = startSession (1000, forMixers (1));
    auto first = nettest::connectWithRetry ("127.0.0.1", UpdateSession::listenPort);
    ASSERT_NE (first, nullptr);
    // waiting turns ok when the wanted count is reached; only after that does the test wait for
    // the listener to close.
    ASSERT_TRUE (nettest::waitUntil ([&] { return session->poll().waiting == NetResult::ok; }, nettest::mustHappenMs));
    ASSERT_TRUE (nettest::waitUntil ([&] { return ! session->isListening(); }, nettest::mustHappenMs));

    juce::StreamingSocket second;
    // The 500 ms connect fails because nothing listens on the port any more.
    EXPECT_FALSE (second.connect ("127.0.0.1", UpdateSession::listenPort, 500));
    EXPECT_EQ (session->poll().mixers.size(), 1u);
}

// A connection that closes before taking anything is recorded only in leftAddresses: waiting stays
// pending, and the one wanted place is still free for the real mixer that follows.
TEST_F (UpdateSessionTest, AConnectionThatLeavesAtOnceTakesNoMixersPlace)
{
    auto session = startSession (30000, forMixers (1));

    {
        // Leaving the inner block destroys the socket, which closes the connection at once.
        auto scan = nettest::connectWithRetry ("127.0.0.1", UpdateSession::listenPort);
        ASSERT_NE (scan, nullptr);
    }
    // leftAddresses gets one entry per connection that left, here the loopback address.
    ASSERT_TRUE (nettest::waitUntil ([&] { return session->poll().leftAddresses.size() == 1; }, nettest::mustHappenMs));
    EXPECT_EQ (session->poll().waiting, NetResult::pending);
    EXPECT_TRUE (session->poll().mixers.empty());

    auto mixer = nettest::connectWithRetry ("127.0.0.1", UpdateSession::listenPort);
    ASSERT_NE (mixer, nullptr);
    EXPECT_EQ (nettest::readExactly (*mixer, image.getSize() + lengthFieldSize, nettest::mustHappenMs), lengthThen (image));
    ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (session->poll()); }, nettest::mustHappenMs));

    const auto status = session->poll();
    ASSERT_EQ (status.mixers.size(), 1u);
    EXPECT_EQ (status.mixers.front().result, NetResult::ok);
    // The entry for the connection that left stays in the status after the real mixer has been
    // served.
    EXPECT_EQ (status.leftAddresses, juce::StringArray ("127.0.0.1"));
}

TEST_F (UpdateSessionTest, AStallIsNamedWhileTheMixerTakesNothingAndGoneWhenItReadsAgain)
{
    // With stallNoticeMs 1000 and an 8 MiB image, a mixer that reads nothing is flagged stalled
    // once the sends have taken nothing for a second. No stall limit is set, so the transfer stays
    // pending, and the flag clears when the mixer reads again.
    auto options = forMixers (1);
    options.stallNoticeMs = 1000;
    auto session = startSession (8 * 1024 * 1024, options);
    auto mixer = nettest::connectWithRetry ("127.0.0.1", UpdateSession::listenPort);
    ASSERT_NE (mixer, nullptr);

    // Reading nothing, the mixer fills the buffers and the sends block.
    ASSERT_TRUE (nettest::waitUntil ([&] { return session->poll().mixers.size() == 1; }, nettest::mustHappenMs));
    ASSERT_TRUE (nettest::waitUntil ([&] { return session->poll().mixers.front().stalled; }, nettest::mustHappenMs));
    const auto stalled = session->poll().mixers.front();
    // quietMs is how long the sends have taken nothing, so it is at least the notice time once the
    // flag is set.
    EXPECT_GE (stalled.quietMs, 1000.0);
    EXPECT_GT (stalled.bytesSent, 0);
    EXPECT_EQ (stalled.result, NetResult::pending) << "a stall only ends the transfer where a limit asks for it";

    // Reading 512 KiB makes room, so the session can hand over more and bytesSent grows past the
    // stalled snapshot.
    nettest::readExactly (*mixer, 512 * 1024, nettest::mustHappenMs);
    ASSERT_TRUE (nettest::waitUntil ([&] { return ! session->poll().mixers.front().stalled; }, nettest::mustHappenMs));
    EXPECT_GT (session->poll().mixers.front().bytesSent, stalled.bytesSent);
}

TEST_F (UpdateSessionTest, TheStallLimitEndsOnlyTheStalledMixer)
{
    // Two mixers with a 500 ms notice and a 1000 ms limit: the one that reads gets the whole 1 MiB
    // image, while the one that reads nothing is ended as stalled after a second of taking
    // nothing.
    auto options = forMixers (2);
    options.stallNoticeMs = 500;
    options.stallLimitMs = 1000;
    auto session = startSession (1024 * 1024, options);

    auto reading = nettest::connectWithRetry ("127.0.0.1", UpdateSession::listenPort);
    // The second mixer connects only once the first is in the status, so index 0 is the reading
    // mixer and index 1 the stalling one in the checks below.
    ASSERT_TRUE (nettest::waitUntil ([&] { return session->poll().mixers.size() == 1; }, nettest::mustHappenMs));
    auto stalling = nettest::connectWithRetry ("127.0.0.1", UpdateSession::listenPort);
    ASSERT_NE (reading, nullptr);
    ASSERT_NE (stalling, nullptr);

    // The reading runs on another thread so this thread can poll meanwhile; 30000 ms leaves room
    // for the paced transfer of the whole image.
    auto received = std::async (std::launch::async, [&] {
        return nettest::readExactly (*reading, image.getSize() + lengthFieldSize, 30000); });
    ASSERT_TRUE (nettest::waitUntil ([&] { const auto s = session->poll(); return s.mixers.size() == 2 && allEnded (s); },
                                     30000));
    EXPECT_EQ (received.get(), lengthThen (image));

    const auto status = session->poll();
    EXPECT_EQ (status.mixers[0].result, NetResult::ok);
    // The stalling mixer ends as stalled with only part of the image sent, while the other still
    // got all of it.
    EXPECT_EQ (status.mixers[1].result, NetResult::stalled);
    EXPECT_LT (status.mixers[1].bytesSent, (juce::int64) image.getSize());
    // Its connection is closed: reading on, the mixer comes to its end.
    EXPECT_TRUE (nettest::seesConnectionEnd (*stalling, nettest::mustHappenMs));
}

TEST_F (UpdateSessionTest, CancelEndsManyStalledAndPacedTransfersTogetherWithoutHoldingUpAPoll)
{
    // Sixty-four mixers: most read nothing, so their sends block (or, with
    // one sender, wait for room); a few read all and are being paced.
    // Freeing the stalled ones one after another, each with its own grace
    // period, would take far longer than the bound.
    constexpr int stalledCount = 56, pacedCount = 8;
    // Counted before the session exists, so anything the session leaves behind shows up once it is
    // destroyed.
    const auto threadsBefore = nettest::countThreads();
    const auto descriptorsBefore = nettest::countDescriptors();
    auto session = startSession (8 * 1024 * 1024, forMixers (stalledCount + pacedCount));

    auto stalled = connectMixers (stalledCount);

    // stopReading releases the paced readers at the end; pacedEnded counts the readers that saw
    // their connection end.
    std::atomic<bool> stopReading { false };
    std::atomic<int> pacedEnded { 0 };
    std::vector<std::thread> paced;
    for (int i = 0; i < pacedCount; ++i)
        paced.emplace_back ([&stopReading, &pacedEnded]
        {
            auto mixer = nettest::connectWithRetry ("127.0.0.1", UpdateSession::listenPort);
            char buffer[65536];
            // The 50 ms wait lets the loop see stopReading. A negative result ends the loop
            // without counting; a ready socket whose read returns 0 or less is a closed connection
            // and is counted.
            while (mixer != nullptr && ! stopReading && mixer->waitUntilReady (true, 50) >= 0)
                if (mixer->waitUntilReady (true, 0) == 1 && mixer->read (buffer, (int) sizeof (buffer), false) <= 0)
                {
                    ++pacedEnded;
                    break;
                }
        });

    // True once all 64 mixers are in the status and each has been sent at least one byte, so every
    // transfer has begun before the cancel.
    const auto everyoneSending = [&]
    {
        const auto status = session->poll();
        return status.mixers.size() == (size_t) (stalledCount + pacedCount)
               && std::all_of (status.mixers.begin(), status.mixers.end(),
                               [] (const auto& mixer) { return mixer.bytesSent > 0; });
    };
    ASSERT_TRUE (nettest::waitUntil (everyoneSending, nettest::mustHappenMs));
    // Gives the mixers that read nothing time to fill their buffers, so their sends are held up
    // when the cancel comes.
    juce::Thread::sleep (800);

    // Polls from another thread go on while the cancel runs.
    std::atomic<bool> cancelling { true };
    std::atomic<int> pollsDuringCancel { 0 };
    // Written only by the poller thread, so its compare-then-store needs no exchange; the test
    // thread reads it after the join.
    std::atomic<double> longestPoll { 0 };
    std::thread poller ([&]
    {
        // Runs until cancelTransfers has returned, timing each poll.
        while (cancelling)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            session->poll();
            const auto pollTook = juce::Time::getMillisecondCounterHiRes() - start;
            if (pollTook > longestPoll)
                longestPoll = pollTook;
            // A poll that finishes after the cancel returned is not counted.
            if (cancelling)
                ++pollsDuringCancel;
        }
    });

    const auto before = juce::Time::getMillisecondCounterHiRes();
    session->cancelTransfers();
    const auto took = juce::Time::getMillisecondCounterHiRes() - before;
    // Cleared only after the cancel returns; the poller finishes its current poll and exits, and
    // the join waits for that.
    cancelling = false;
    poller.join();

    EXPECT_LT (took, nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);
    // At least one poll per 30 ms of cancel: a 600 ms cancel needs 20 polls to have finished while
    // it ran.
    EXPECT_GE (pollsDuringCancel, (int) (took / 30)) << "the cancel held up the polls for " << took << " ms";
    // Cheap polls can bunch before and after a cancel that holds them up, so
    // the count alone does not show it: no single poll may wait out most of
    // the cancel.
    EXPECT_LT (longestPoll, took / 2 + 10) << "a poll waited " << longestPoll << " ms of a " << took << " ms cancel";

    // Every one of the 64 mixers ends cancelled, each short of the 8 MiB image.
    const auto status = session->poll();
    ASSERT_EQ (status.mixers.size(), (size_t) (stalledCount + pacedCount));
    for (const auto& mixer : status.mixers)
    {
        EXPECT_EQ (mixer.result, NetResult::cancelled);
        EXPECT_LT (mixer.bytesSent, 8 * 1024 * 1024);
    }

    // Every connection is closed: the mixers, reading on, come to its end.
    for (auto& mixer : stalled)
        EXPECT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs));
    // Each paced reader counts the connection end it sees.
    EXPECT_TRUE (nettest::waitUntil ([&] { return pacedEnded == pacedCount; }, nettest::mustHappenMs));

    // Also ends any reader still in its loop, then joins them all; each reader's socket is
    // destroyed as its thread ends.
    stopReading = true;
    for (auto& thread : paced)
        thread.join();

    // Nothing is left behind once the session and the mixers are gone.
    stalled.clear();
    // The session is destroyed after the stalled mixers' sockets are gone, and both counts must
    // then be back where they were before it.
    session.reset();
    EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
    EXPECT_EQ (nettest::countDescriptors(), descriptorsBefore);
}

TEST_F (UpdateSessionTest, WithoutAnImageEveryMixerFailsAsNoUpdateFile)
{
    // Without an image each mixer ends noUpdateFile with nothing sent, and its connection ends
    // without even the length field.
    auto session = startSession (-1, forMixers (2));

    auto mixers = connectMixers (2);
    ASSERT_TRUE (nettest::waitUntil ([&] { const auto s = session->poll(); return s.mixers.size() == 2 && allEnded (s); },
                                     nettest::mustHappenMs));

    for (const auto& mixer : session->poll().mixers)
    {
        EXPECT_EQ (mixer.result, NetResult::noUpdateFile);
        EXPECT_EQ (mixer.bytesSent, 0);
    }
    for (auto& mixer : mixers)
    {
        ASSERT_NE (mixer, nullptr);
        // A one-byte read that returns nothing shows the connection ended before any byte, the
        // length field included.
        EXPECT_EQ (nettest::readExactly (*mixer, 1, nettest::mustHappenMs).getSize(), 0u) << "no length without a file";
    }
}

TEST_F (UpdateSessionTest, AMixerThatLeavesMidwayFailsAsCannotSendDataAndTheOtherGoesOn)
{
    // The first mixer takes 20000 bytes and leaves, failing as cannotSendData; the second still
    // reads all 300000 bytes and ends ok.
    auto session = startSession (300000, forMixers (2));
    auto leaving = connectMixers (1);
    // Waiting for the first to be in the status makes it index 0 in the checks below.
    ASSERT_TRUE (nettest::waitUntil ([&] { return session->poll().mixers.size() == 1; }, nettest::mustHappenMs));
    auto reading = connectMixers (1);
    ASSERT_NE (leaving[0], nullptr);
    ASSERT_NE (reading[0], nullptr);

    // The first takes part of the image and leaves; the second reads it all.
    EXPECT_EQ (nettest::readExactly (*leaving[0], 20000, nettest::mustHappenMs).getSize(), 20000u);
    // Destroying the socket closes the connection with the rest of the stream unread.
    leaving.clear();
    EXPECT_EQ (nettest::readExactly (*reading[0], image.getSize() + lengthFieldSize, nettest::mustHappenMs),
               lengthThen (image));

    ASSERT_TRUE (nettest::waitUntil ([&] { const auto s = session->poll(); return s.mixers.size() == 2 && allEnded (s); },
                                     nettest::mustHappenMs));
    const auto status = session->poll();
    EXPECT_EQ (status.mixers[0].result, NetResult::cannotSendData);
    EXPECT_LT (status.mixers[0].bytesSent, (juce::int64) image.getSize());
    EXPECT_EQ (status.mixers[1].result, NetResult::ok);
}

TEST_F (UpdateSessionTest, ASecondSessionFindsThePortTaken)
{
    // While the first session listens on listenPort, a second one cannot take the port: its wait
    // ends cannotListen and it never listens.
    auto first = startSession (1000, forMixers (1));
    ASSERT_TRUE (nettest::waitUntil ([&] { return first->isListening(); }, nettest::mustHappenMs));

    // image is the one the first startSession filled; the second session gets its own copy of it.
    UpdateSession second (std::make_shared<const juce::MemoryBlock> (image), *initializer, forMixers (1));
    second.start();
    ASSERT_TRUE (nettest::waitUntil ([&] { return second.poll().waiting != NetResult::pending; }, nettest::mustHappenMs));
    EXPECT_EQ (second.poll().waiting, NetResult::cannotListen);
    EXPECT_FALSE (second.isListening());
}

TEST_F (UpdateSessionTest, StoppingBeforeAnyMixerEndsTheWaitAndServesNobody)
{
    const auto threadsBefore = nettest::countThreads();
    const auto descriptorsBefore = nettest::countDescriptors();
    // stopAccepting ends the wait as cancelled before any mixer connects; destroying the session
    // must then stay within the teardown bound and leave threads and descriptors as they were.
    auto session = startSession (1000, forMixers (5));
    ASSERT_TRUE (nettest::waitUntil ([&] { return session->isListening(); }, nettest::mustHappenMs));

    session->stopAccepting();
    ASSERT_TRUE (nettest::waitUntil ([&] { return ! session->isListening(); }, nettest::mustHappenMs));
    EXPECT_EQ (session->poll().waiting, NetResult::cancelled);
    EXPECT_TRUE (session->poll().mixers.empty()) << "the connection that ends the wait is no mixer";

    // Times the destructor alone.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    session.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before,
               nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);
    EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
    EXPECT_EQ (nettest::countDescriptors(), descriptorsBefore);
}

TEST_F (UpdateSessionTest, DestroyingItWithAStalledMixerEndsWithinTheBound)
{
    const auto threadsBefore = nettest::countThreads();
    // An 8 MiB transfer to a mixer that reads nothing holds up the session's send; destroying the
    // session must still end within the bound and close the mixer's connection.
    auto session = startSession (8 * 1024 * 1024, forMixers (1));
    auto mixer = nettest::connectWithRetry ("127.0.0.1", UpdateSession::listenPort);
    ASSERT_NE (mixer, nullptr);

    // Samples bytesSent, sleeps 300 ms, and is true when bytes were sent and the count has not
    // moved since, which shows the send is held up; waitUntil repeats it until then.
    auto sendBlocks = [&session]
    {
        // The empty check keeps front() from being called before the mixer is in the status.
        const auto sent = session->poll().mixers.empty() ? 0 : session->poll().mixers.front().bytesSent;
        juce::Thread::sleep (300);
        return sent > 0 && session->poll().mixers.front().bytesSent == sent;
    };
    ASSERT_TRUE (nettest::waitUntil (sendBlocks, nettest::mustHappenMs)) << "the send never blocked";

    // The destructor runs on another thread so the test can give up on it after two seconds.
    auto teardown = std::async (std::launch::async, [&session]
    {
        const auto before = juce::Time::getMillisecondCounterHiRes();
        session.reset();
        return juce::Time::getMillisecondCounterHiRes() - before;
    });
    ASSERT_EQ (teardown.wait_for (std::chrono::seconds (2)), std::future_status::ready)
        << "the teardown waited for the stalled mixer";
    EXPECT_LT (teardown.get(), nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);
    EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
    // The teardown closed the connection, so the mixer sees its end.
    EXPECT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs));
}

//==============================================================================
// Adapters: veth pairs in this test's namespace. A pair whose ends are down
// is a switched-off adapter that keeps its address.
namespace
{
// Each test gets two veth pairs: zoff0 is only given an address and is never brought up here,
// while addVethPair gives zon0 and zon1 an address each.
class SessionAdapters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test when a command fails, so no test runs on half-built
        // adapters.
        ASSERT_TRUE (netns::run ("ip link add zoff0 type veth peer name zoff1"));
        ASSERT_TRUE (netns::run ("ip addr add 10.213.8.1/24 dev zoff0"));
        ASSERT_TRUE (nettest::addVethPair ("zon0", "10.213.9.1/24", "zon1", "10.213.9.2/24"));
        // The emulator gives up after 15 seconds and writes what it receives to received.bin in
        // the scratch folder.
        options.timeoutSeconds = 15;
        options.output = scratch.getFolder().getChildFile ("received.bin");
    }

    // Deleting one end of a veth pair removes its peer as well; the results are ignored so
    // teardown goes on when SetUp stopped halfway.
    void TearDown() override
    {
        netns::run ("ip link del zoff0");
        netns::run ("ip link del zon0");
    }

    nettest::ScratchFolder scratch;
    EmulatorOptions options;
};
} // namespace

TEST_F (SessionAdapters, ASwitchedOffAdapterFirstStillLetsTheMixerOnTheSecondBeUpdated)
{
    // The switched-off adapter comes first in the list; the emulator must still be updated and
    // must report the second adapter's address as the one announced.
    const auto image = nettest::imageOfSize (200000, "ZRV417KLV");
    const auto file = scratch.writeUpdateFile (image);
    auto initializer = adapters ({ { "10.213.8.1", "255.255.255.0" }, { "10.213.9.1", "255.255.255.0" } });

    // The emulator runs on its own thread while runPcSession serves it on this one; get() then
    // waits for the emulator's summary.
    auto emulatorRun = std::async (std::launch::async, [this] { return MixerEmulator (options).run(); });
    const auto pc = nettest::runPcSession (*initializer, file);
    const auto summary = emulatorRun.get();

    EXPECT_EQ (pc.waiting, NetResult::ok);
    EXPECT_EQ (pc.update, NetResult::ok);
    EXPECT_EQ (summary.verdict, "ok");
    EXPECT_EQ (summary.announcedAddress, "10.213.9.1");
    juce::MemoryBlock arrived;
    // The file the emulator wrote must match the image byte for byte.
    ASSERT_TRUE (options.output.loadFileAsData (arrived));
    EXPECT_EQ (arrived, image);
}

TEST_F (SessionAdapters, EachAdapterSaysWhetherItAnnounces)
{
    // With default options and no mixer, each adapter reports its own state: the switched-off one
    // cannotSend and the other announcing, while the wait stays pending.
    const auto image = std::make_shared<const juce::MemoryBlock> (nettest::imageOfSize (1000, "ZRV417KLV"));
    auto initializer = adapters ({ { "10.213.8.1", "255.255.255.0" }, { "10.213.9.1", "255.255.255.0" } });
    UpdateSession session (image, *initializer, {});
    session.start();

    // Settled once both adapters are listed and neither is still starting.
    const auto settled = [&]
    {
        const auto status = session.poll();
        return status.adapters.size() == 2 && status.adapters[0].state != Broadcast::AdapterState::starting
               && status.adapters[1].state != Broadcast::AdapterState::starting;
    };
    ASSERT_TRUE (nettest::waitUntil (settled, nettest::mustHappenMs));
    const auto status = session.poll();
    EXPECT_EQ (status.adapters[0].address, "10.213.8.1");
    EXPECT_EQ (status.adapters[0].state, Broadcast::AdapterState::cannotSend);
    EXPECT_EQ (status.adapters[1].address, "10.213.9.1");
    EXPECT_EQ (status.adapters[1].state, Broadcast::AdapterState::announcing);
    EXPECT_EQ (status.waiting, NetResult::pending);
}

TEST_F (SessionAdapters, WithOnlyASwitchedOffAdapterTheWaitFailsAtOnceAndLeavesNothing)
{
    // With only the switched-off adapter there is nothing to announce on: the wait fails as
    // cannotAnnounce within a second, and the session's threads, descriptors and port are all
    // released.
    const auto threadsBefore = nettest::countThreads();
    const auto descriptorsBefore = nettest::countDescriptors();
    const auto image = std::make_shared<const juce::MemoryBlock> (nettest::imageOfSize (1000, "ZRV417KLV"));
    auto initializer = adapters ({ { "10.213.8.1", "255.255.255.0" } });

    {
        UpdateSession session (image, *initializer, {});
        const auto before = juce::Time::getMillisecondCounterHiRes();
        session.start();
        ASSERT_TRUE (nettest::waitUntil ([&] { return session.poll().waiting != NetResult::pending; }, 5000));
        // waitUntil allows five seconds, but the failure must come within one.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1000.0);
        EXPECT_EQ (session.poll().waiting, NetResult::cannotAnnounce);
    }

    EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
    EXPECT_EQ (nettest::countDescriptors(), descriptorsBefore);
    juce::StreamingSocket probe;
    // createListener succeeds only when no socket holds the port, so this shows the session let go
    // of it.
    EXPECT_TRUE (probe.createListener (UpdateSession::listenPort)) << "the port is free again";
}
