/*
 * Tests FleetSender, which sends one in-memory image to many mixer connections from a single
 * sending thread. Each accepted socket handed to add() becomes a numbered transfer that receives a
 * length field and then the image in chunks, with a pause after each chunk; poll() and getStatus()
 * report its result, byte counts, address, times and idle time. The mixers are played on loopback
 * by the Mixers helper and read on threads of their own. The tests check pacing, that a stalled or
 * vanished mixer affects only its own transfer, that cancel and cancelAll end transfers promptly,
 * and that no thread or descriptor is left behind. Without start() or without an image, each
 * transfer fails as soon as it is added.
 */
#include "SocketTestHelpers.h"
#include "TestImages.h"

#include "net/FleetSender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using nettest::lengthFieldSize;
using nettest::lengthThen;
using nettest::randomImage;
using Result = FleetSender::Result;

// Mixers on loopback: each connects, and its accepted end goes to the sender.
class Mixers
{
public:
    // Port 0 lets the system choose a free port, which connect reads back through getBoundPort.
    Mixers() { listener.createListener (0, "127.0.0.1"); }

    // Connects one more mixer and hands the accepted end to the sender; the
    // mixer's end, or null.
    juce::StreamingSocket* connect (FleetSender& sender)
    {
        // The mixer end connects first, and waitForNextConnection then picks up the matching
        // accepted end. Because each add is followed by a push onto ends, a transfer's index in
        // the sender equals its position in ends, and the tests rely on that when they call
        // getStatus(i) beside ends[i].
        auto mixer = nettest::connectWithRetry ("127.0.0.1", listener.getBoundPort());
        if (mixer == nullptr)
            return nullptr;

        std::unique_ptr<juce::StreamingSocket> accepted (listener.waitForNextConnection());
        if (accepted == nullptr)
            return nullptr;

        sender.add (std::move (accepted));
        ends.push_back (std::move (mixer));
        return ends.back().get();
    }

    // The raw pointers handed out stay valid until an entry is removed, because the vector moves
    // only the unique_ptrs and never the sockets.
    std::vector<std::unique_ptr<juce::StreamingSocket>> ends;

private:
    juce::StreamingSocket listener;
};

// What has arrived, once something has (a read that does not wait returns at
// once, arrived or not): -1 once the connection has ended, 0 while stopped.
int readSome (juce::StreamingSocket& mixer, char* buffer, int size, const std::atomic<bool>& keepReading)
{
    // Waits in 50 ms steps, so clearing keepReading stops a reader within about 50 ms even when
    // nothing arrives. A negative wait result means an error. A read that returns nothing after
    // the socket was reported ready means the peer closed, and both cases return -1.
    while (keepReading)
    {
        const auto ready = mixer.waitUntilReady (true, 50);
        if (ready < 0)
            return -1;
        if (ready == 1)
        {
            const auto got = mixer.read (buffer, size, false);
            return got > 0 ? got : -1;
        }
    }
    return 0;
}

bool allEnded (const FleetSender& sender)
{
    // A transfer counts as ended once its result has left sending. An empty status list also
    // counts as all ended.
    const auto statuses = sender.poll();
    return std::all_of (statuses.begin(), statuses.end(), [] (const auto& s) { return s.result != Result::sending; });
}
} // namespace

TEST (FleetSender, EveryConnectionGetsTheLengthThenTheWholeImage)
{
    // Empty, shorter than a chunk, whole chunks, a chunk and a byte.
    for (const auto size : { 0, 1, 1023, 1024, 3 * 1024, 3 * 1024 + 1, 20000 })
    {
        SCOPED_TRACE (size);
        const auto image = randomImage (size);
        FleetSender sender (image);
        ASSERT_TRUE (sender.start());

        Mixers mixers;
        for (int i = 0; i < 3; ++i)
            ASSERT_NE (mixers.connect (sender), nullptr);

        for (auto& mixer : mixers.ends)
        {
            // readExactly must see the length field followed by the image, and nothing more:
            // seesConnectionEnd then checks that the sender closes right after the last byte.
            EXPECT_EQ (nettest::readExactly (*mixer, (size_t) size + lengthFieldSize, nettest::mustHappenMs),
                       lengthThen (*image));
            EXPECT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs)) << "nothing follows the image";
        }

        // The statuses are read only once every transfer has left sending, so sent, full byte
        // counts and an end time no earlier than the start time are final.
        ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));
        for (const auto& status : sender.poll())
        {
            EXPECT_EQ (status.result, Result::sent);
            EXPECT_EQ (status.bytesSent, size);
            EXPECT_EQ (status.bytesTotal, size);
            EXPECT_EQ (status.address, "127.0.0.1");
            EXPECT_GE (status.endedMs, status.startedMs);
        }
    }
}

TEST (FleetSender, NoChunkComesBeforeOneMillisecondPerChunkHasPassed)
{
    // However the reads are delayed, by the time a mixer has read past k
    // chunks at least k ms have passed since it connected: every chunk is
    // followed by its pause, for each mixer on its own.
    constexpr int chunks = 150;
    // 150 chunks at one millisecond each mean a transfer cannot finish in under about 150 ms.
    const auto image = randomImage (chunks * FleetSender::chunkSize);
    FleetSender sender (image);
    ASSERT_TRUE (sender.start());

    Mixers mixers;
    std::vector<std::thread> readers;
    std::atomic<int> violations { 0 }, complete { 0 };
    // keepReading is never cleared here. A reader stops only when its whole image has arrived or
    // its connection ends.
    const std::atomic<bool> keepReading { true };

    for (int i = 0; i < 4; ++i)
    {
        // The clock is read before connecting, so elapsed time counts from no later than the
        // moment the sender gets the socket. This makes the bound generous rather than strict.
        const auto connectedMs = juce::Time::getMillisecondCounterHiRes();
        auto* mixer = mixers.connect (sender);
        ASSERT_NE (mixer, nullptr);

        readers.emplace_back (
            [=, &violations, &complete, &keepReading]
            {
                char buffer[4096];
                juce::int64 received = 0;
                while (received < lengthFieldSize + chunks * FleetSender::chunkSize)
                {
                    const auto got = readSome (*mixer, buffer, (int) sizeof (buffer), keepReading);
                    if (got <= 0)
                        return;
                    received += got;

                    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - connectedMs;
                    // After 10.4 ms, for example, the cast gives 10 and the +1 allows 11 chunks
                    // beyond the length field. The +1 covers a first chunk sent at once, before
                    // any pause.
                    const auto allowed = lengthFieldSize + ((juce::int64) elapsedMs + 1) * FleetSender::chunkSize;
                    // Violations are counted in an atomic and checked on the test thread after
                    // join, instead of asserting inside the reader thread.
                    if (received > allowed)
                        ++violations;
                }
                ++complete;
            });
    }

    for (auto& reader : readers)
        reader.join();

    // complete counts only readers that received everything. A reader that saw its connection end
    // early returns without adding to it.
    EXPECT_EQ (complete.load(), 4);
    EXPECT_EQ (violations.load(), 0);
}

TEST (FleetSender, AStalledMixerHoldsUpNobodyAndShowsHowLongItHasTakenNothing)
{
    // 2 MiB is enough for the stalled mixer's socket buffers to fill well before the image is
    // through.
    const auto image = randomImage (2 * 1024 * 1024);
    FleetSender sender (image);
    ASSERT_TRUE (sender.start());

    Mixers mixers;
    auto* stalled = mixers.connect (sender);
    ASSERT_NE (stalled, nullptr);
    auto* reading = mixers.connect (sender);
    ASSERT_NE (reading, nullptr);

    // The stalled mixer reads nothing: its buffers fill up long before the
    // reading one has its image.
    EXPECT_EQ (nettest::readExactly (*reading, image->getSize() + lengthFieldSize, 60000), lengthThen (*image));
    ASSERT_TRUE (
        nettest::waitUntil ([&] { return sender.getStatus (1).result == Result::sent; }, nettest::mustHappenMs));

    // The stalled transfer is still sending, has sent part of the image, and has taken nothing for
    // more than 100 ms.
    const auto status = sender.getStatus (0);
    EXPECT_EQ (status.result, Result::sending);
    EXPECT_GT (status.bytesSent, 0);
    EXPECT_LT (status.bytesSent, (juce::int64) image->getSize());
    EXPECT_GT (status.idleMs, 100.0) << "it has taken nothing since its buffers filled up";

    // Cancelling the stalled transfer must end it as cancelled and close its connection, even
    // though its buffers are full.
    sender.cancel (0);
    ASSERT_TRUE (
        nettest::waitUntil ([&] { return sender.getStatus (0).result != Result::sending; }, nettest::mustHappenMs));
    EXPECT_EQ (sender.getStatus (0).result, Result::cancelled);
    EXPECT_TRUE (nettest::seesConnectionEnd (*stalled, nettest::mustHappenMs));
}

TEST (FleetSender, ATransferThatTakesDataAgainShowsItHasJustTakenSome)
{
    const auto image = randomImage (1024 * 1024);
    FleetSender sender (image);
    ASSERT_TRUE (sender.start());

    Mixers mixers;
    auto* mixer = mixers.connect (sender);
    ASSERT_NE (mixer, nullptr);

    // Nothing is read until idleMs passes 300. After the whole image has been read it falls back
    // below 300, which shows that idleMs measures the time since data was last taken rather than
    // since the transfer began.
    ASSERT_TRUE (nettest::waitUntil ([&] { return sender.getStatus (0).idleMs > 300.0; }, nettest::mustHappenMs));
    EXPECT_EQ (nettest::readExactly (*mixer, image->getSize() + lengthFieldSize, 60000), lengthThen (*image));
    ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));
    EXPECT_EQ (sender.getStatus (0).result, Result::sent);
    EXPECT_LT (sender.getStatus (0).idleMs, 300.0);
}

TEST (FleetSender, CancellingOneEndsOnlyThatOne)
{
    // The cancel comes as soon as the second mixer is in, often before the
    // sending thread has taken that transfer over; a second's worth of paced
    // chunks keeps the transfer from ending by itself first.
    const auto image = randomImage (1024 * 1024);
    FleetSender sender (image);
    ASSERT_TRUE (sender.start());

    Mixers mixers;
    ASSERT_NE (mixers.connect (sender), nullptr);
    ASSERT_NE (mixers.connect (sender), nullptr);
    // The cancel goes to transfer 1 before the third mixer joins. Only ends[1] sees its connection
    // end, while 0 and 2 get the full image.
    sender.cancel (1);
    ASSERT_NE (mixers.connect (sender), nullptr);

    EXPECT_TRUE (nettest::seesConnectionEnd (*mixers.ends[1], nettest::mustHappenMs));

    for (const int i : { 0, 2 })
        EXPECT_EQ (
            nettest::readExactly (*mixers.ends[(size_t) i], image->getSize() + lengthFieldSize, nettest::mustHappenMs),
            lengthThen (*image));

    ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));
    const auto statuses = sender.poll();
    EXPECT_EQ (statuses[0].result, Result::sent);
    EXPECT_EQ (statuses[1].result, Result::cancelled);
    EXPECT_LT (statuses[1].bytesSent, (juce::int64) image->getSize());
    EXPECT_EQ (statuses[2].result, Result::sent);
}

TEST (FleetSender, AMixerThatGoesAwayFailsItsOwnTransferOnly)
{
    const auto image = randomImage (300 * 1024);
    FleetSender sender (image);
    ASSERT_TRUE (sender.start());

    Mixers mixers;
    for (int i = 0; i < 2; ++i)
        ASSERT_NE (mixers.connect (sender), nullptr);

    // The first mixer closes after 1000 bytes. Its transfer fails with dataNotSent, while the
    // second still gets everything and ends as sent.
    ASSERT_EQ (nettest::readExactly (*mixers.ends[0], 1000, nettest::mustHappenMs).getSize(), 1000u);
    mixers.ends[0]->close();

    EXPECT_EQ (nettest::readExactly (*mixers.ends[1], image->getSize() + lengthFieldSize, nettest::mustHappenMs),
               lengthThen (*image));
    ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));
    EXPECT_EQ (sender.getStatus (0).result, Result::dataNotSent);
    EXPECT_EQ (sender.getStatus (1).result, Result::sent);
}

TEST (FleetSender, CancellingAllEndsEveryTransferAtOnceStalledOrNotAndLeavesNothing)
{
    // The counts are taken before the sender exists. The +1 allowed at the end is the Mixers
    // listener, which is still open.
    const auto descriptorsBefore = nettest::countDescriptors();
    const auto threadsBefore = nettest::countThreads();
    const auto image = randomImage (8 * 1024 * 1024);

    auto sender = std::make_unique<FleetSender> (image);
    ASSERT_TRUE (sender->start());

    Mixers mixers;
    constexpr int count = 24;
    std::atomic<bool> reading { true };
    std::vector<std::thread> readers;

    // Every other mixer reads; the rest stall.
    for (int i = 0; i < count; ++i)
    {
        auto* mixer = mixers.connect (*sender);
        ASSERT_NE (mixer, nullptr);
        if (i % 2 == 0)
            readers.emplace_back (
                [mixer, &reading]
                {
                    char buffer[4096];
                    while (readSome (*mixer, buffer, (int) sizeof (buffer), reading) > 0)
                    {
                    }
                });
    }

    // start() adds one thread for all 24 transfers. Each of the 12 readers adds one more.
    EXPECT_EQ (nettest::countThreads(), threadsBefore + 1 + (int) readers.size()) << "one thread sends to them all";
    juce::Thread::sleep (500);

    // cancelAll must return within the teardown bound while half the transfers are stalled behind
    // full buffers.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    sender->cancelAll();
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (tookMs, nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);

    for (const auto& status : sender->poll())
    {
        EXPECT_EQ (status.result, Result::cancelled);
        EXPECT_LT (status.bytesSent, (juce::int64) image->getSize());
    }

    for (auto& mixer : mixers.ends)
        EXPECT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs));

    // A mixer that comes after the cancel is not served either.
    ASSERT_NE (mixers.connect (*sender), nullptr);
    EXPECT_TRUE (nettest::waitUntil ([&] { return sender->getStatus (count).result == Result::cancelled; },
                                     nettest::mustHappenMs));

    // Shutdown order: readers are told to stop, the mixer ends are closed so readSome returns at
    // once, the readers are joined, and only then are the sender and the ends destroyed, before
    // threads and descriptors are counted again.
    reading = false;
    for (auto& mixer : mixers.ends)
        mixer->close();
    for (auto& reader : readers)
        reader.join();
    sender.reset();
    mixers.ends.clear();

    EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
    EXPECT_TRUE (nettest::waitUntil ([&] { return nettest::countDescriptors() <= descriptorsBefore + 1; },
                                     nettest::mustHappenMs))
        << "only the test's own listener may be left";
}

TEST (FleetSender, AFinishedTransferHoldsNoDescriptor)
{
    const auto image = randomImage (10000);
    FleetSender sender (image);
    ASSERT_TRUE (sender.start());
    Mixers mixers;

    // Mixer after mixer: the descriptors stay as they were after the first.
    int afterFirst = 0;
    // The count after the first round is the reference. Each round waits until the transfer has
    // ended and then closes the mixer end, so any descriptor the sender still kept would raise the
    // final count.
    for (int round = 0; round < 20; ++round)
    {
        auto* mixer = mixers.connect (sender);
        ASSERT_NE (mixer, nullptr);
        ASSERT_EQ (nettest::readExactly (*mixer, image->getSize() + lengthFieldSize, nettest::mustHappenMs).getSize(),
                   image->getSize() + lengthFieldSize);
        ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));
        mixers.ends.back()->close();
        mixers.ends.pop_back();

        if (round == 0)
            afterFirst = nettest::countDescriptors();
    }

    EXPECT_EQ (nettest::countDescriptors(), afterFirst);
    // Finished transfers are still counted after they end: all 20 remain.
    EXPECT_EQ (sender.getCount(), 20);
}

TEST (FleetSender, WithoutAnImageOrItsThreadEveryTransferFailsAtOnce)
{
    struct Case
    {
        bool withImage;
        bool started;
        Result expected;
    };
    // With an image but no start, the length is never sent. Without an image, start() returns
    // false, and every transfer reports noImage whether or not start was tried; when started is
    // false, the && skips the call.
    const Case cases[] = { { true, false, Result::lengthNotSent },
                           { false, true, Result::noImage },
                           { false, false, Result::noImage } };

    for (const auto& c : cases)
    {
        FleetSender sender (c.withImage ? randomImage (1000) : nullptr);
        EXPECT_FALSE (c.started && sender.start());

        Mixers mixers;
        auto* mixer = mixers.connect (sender);
        ASSERT_NE (mixer, nullptr);
        // The status is read at once, with no waiting, so the failure is already set by the time
        // add has returned.
        EXPECT_EQ (sender.getStatus (0).result, c.expected);
        EXPECT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs));
    }
}

TEST (FleetSender, ReadsTheImageOnceAndRefusesAMissingFile)
{
    const auto folder = juce::File::createTempFile ("fleet-sender-tests");
    folder.createDirectory();
    const auto file = folder.getChildFile ("image.upd");
    const auto image = randomImage (5000);
    file.replaceWithData (image->getData(), image->getSize());

    // readImage returns the file's bytes, and null for a missing path and for a directory.
    const auto read = FleetSender::readImage (file);
    ASSERT_NE (read, nullptr);
    EXPECT_EQ (*read, *image);
    EXPECT_EQ (FleetSender::readImage (folder.getChildFile ("missing.upd")), nullptr);
    EXPECT_EQ (FleetSender::readImage (folder), nullptr);
    folder.deleteRecursively();
}

TEST (FleetSender, MoreMixersThanOnePauseCanServeStillEndAtOnceWhenCancelled)
{
    // So many mixers that serving each of them once takes the sender longer
    // than a pause: by the end of a round every one is due again. Cancels,
    // new mixers and room must still be seen to between rounds.
    constexpr int count = 1000;
    // 512 chunks per mixer keep all 1000 transfers running well past the 100 ms before the cancel.
    const auto image = randomImage (512 * FleetSender::chunkSize);
    FleetSender sender (image);
    ASSERT_TRUE (sender.start());

    Mixers mixers;
    for (int i = 0; i < count; ++i)
        ASSERT_NE (mixers.connect (sender), nullptr);

    // Two readers drain every mixer, so that no send finds its connection full.
    std::atomic<bool> reading { true };
    std::vector<std::thread> readers;
    // The two readers split the ends by even and odd index. They check each end without waiting
    // and read only what is ready, so neither blocks on one mixer.
    for (size_t first = 0; first < 2; ++first)
        readers.emplace_back (
            [&mixers, &reading, first]
            {
                char buffer[8192];
                while (reading)
                    for (auto i = first; i < mixers.ends.size(); i += 2)
                        if (mixers.ends[i]->waitUntilReady (true, 0) == 1)
                            mixers.ends[i]->read (buffer, (int) sizeof (buffer), false);
            });

    juce::Thread::sleep (100);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // cancelAll is timed while the readers are still draining, so the sender is busy with all 1000
    // transfers when the cancel comes.
    sender.cancelAll();
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - start;
    reading = false;
    for (auto& reader : readers)
        reader.join();

    EXPECT_LT (tookMs, nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);
    // ASSERT_EQ stops at the first transfer that is not cancelled, which keeps a failure from
    // flooding the output with up to 1000 messages.
    for (const auto& status : sender.poll())
        ASSERT_EQ (status.result, Result::cancelled);
}
