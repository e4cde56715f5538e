/*
 * Exercises the Update sender, which serves many mixers from one sending thread, over loopback
 * sockets. Mixers opens a listener on a free port, connects one client per mixer and hands each
 * accepted end to the sender with add, so status index i belongs to the i-th end in Mixers::ends
 * as long as none is removed. A test starts the sender, connects mixers, reads on the client ends
 * and, once allEnded holds, checks each transfer's status through poll or getStatus. ScriptedSend
 * replaces the sender's send through Options::send, wrapping the real non-blocking send to take
 * fewer bytes, report no room, fail, throw or cancel on chosen calls, and records what was handed
 * over and when.
 */
#include "SocketTestHelpers.h"
#include "TestImages.h"

#include "net/Update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
using nettest::lengthFieldSize;
using nettest::lengthThen;
using nettest::randomImage;

// Mixers on loopback: each connects, and its accepted end goes to the sender.
class Mixers
{
public:
    // Port 0 lets the system pick a free port, read back with getBoundPort; the listener stays
    // open for the life of the object.
    Mixers() { listener.createListener (0, "127.0.0.1"); }

    // Connects one more mixer and hands the accepted end to the sender; the
    // mixer's end, or null.
    juce::StreamingSocket* connect (Update& sender)
    {
        // The connect completes on the listener's backlog, so it can come before the accept below
        // without either blocking the other.
        auto mixer = nettest::connectWithRetry ("127.0.0.1", listener.getBoundPort());
        if (mixer == nullptr)
            return nullptr;

        // Null when the accept fails; the mixer's socket is then destroyed with this scope.
        std::unique_ptr<juce::StreamingSocket> accepted (listener.waitForNextConnection());
        if (accepted == nullptr)
            return nullptr;

        // The sender takes ownership of the accepted end; its index in the sender is the number of
        // adds made before it.
        sender.add (std::move (accepted));
        ends.push_back (std::move (mixer));
        // The pointer stays valid while ends holds the socket, even when the vector grows, because
        // only the unique_ptr moves.
        return ends.back().get();
    }

    std::vector<std::unique_ptr<juce::StreamingSocket>> ends;

private:
    // This is the one descriptor the cancel test allows to remain after cleanup.
    juce::StreamingSocket listener;
};

// What has arrived, once something has (a read that does not wait returns at
// once, arrived or not): -1 once the connection has ended, 0 while stopped.
int readSome (juce::StreamingSocket& mixer, char* buffer, int size, const std::atomic<bool>& keepReading)
{
    // Waits in 50 ms steps so a cleared keepReading is seen within one step; a negative wait is an
    // error and gives -1.
    while (keepReading)
    {
        const auto ready = mixer.waitUntilReady (true, 50);
        if (ready < 0)
            return -1;
        if (ready == 1)
        {
            const auto got = mixer.read (buffer, size, false);
            // A ready socket whose read gives 0 or less has been closed, so that also gives -1.
            return got > 0 ? got : -1;
        }
    }
    return 0;
}

// True when no transfer is pending, and also when there are no transfers at all.
bool allEnded (const Update& sender)
{
    const auto statuses = sender.poll();
    return std::all_of (statuses.begin(), statuses.end(), [] (const auto& s) { return s.result != NetResult::pending; });
}
} // namespace

// For each size, three mixers get the length field and the whole image, the connection then ends,
// and every status reports ok with bytesSent and bytesTotal equal to the image size.
TEST (Update, EveryConnectionGetsTheLengthThenTheWholeImage)
{
    // Empty, shorter than a chunk, whole chunks, a chunk and a byte.
    for (const auto size : { 0, 1, 1023, 1024, 3 * 1024, 3 * 1024 + 1, 20000 })
    {
        SCOPED_TRACE (size);
        const auto image = randomImage (size);
        Update sender (image);
        // start runs the sending thread; without it an add fails at once, as the table in
        // WithoutAnImageOrItsThreadEveryTransferFailsAtOnce shows.
        ASSERT_TRUE (sender.start());

        Mixers mixers;
        for (int i = 0; i < 3; ++i)
            ASSERT_NE (mixers.connect (sender), nullptr);

        for (auto& mixer : mixers.ends)
        {
            EXPECT_EQ (nettest::readExactly (*mixer, (size_t) size + lengthFieldSize, nettest::mustHappenMs),
                       lengthThen (*image));
            EXPECT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs)) << "nothing follows the image";
        }

        ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));
        for (const auto& status : sender.poll())
        {
            EXPECT_EQ (status.result, NetResult::ok);
            // bytesSent and bytesTotal count the image only; a size-0 image still gets its length
            // field and ends ok.
            EXPECT_EQ (status.bytesSent, size);
            EXPECT_EQ (status.bytesTotal, size);
            EXPECT_EQ (status.address, "127.0.0.1");
            EXPECT_GE (status.endedMs, status.startedMs);
        }
    }
}

TEST (Update, NoChunkComesBeforeOneMillisecondPerChunkHasPassed)
{
    // However the reads are delayed, by the time a mixer has read past k
    // chunks at least k ms have passed since it connected: every chunk is
    // followed by its pause, for each mixer on its own.
    constexpr int chunks = 150;
    const auto image = randomImage (chunks * Update::chunkSize);
    Update sender (image);
    ASSERT_TRUE (sender.start());

    Mixers mixers;
    std::vector<std::thread> readers;
    std::atomic<int> violations { 0 }, complete { 0 };
    // Never cleared: a reader stops only when its stream is complete or its connection ends.
    const std::atomic<bool> keepReading { true };

    for (int i = 0; i < 4; ++i)
    {
        // Taken before the connect, so the elapsed time includes the connect and the allowance
        // below is, if anything, larger.
        const auto connectedMs = juce::Time::getMillisecondCounterHiRes();
        auto* mixer = mixers.connect (sender);
        ASSERT_NE (mixer, nullptr);

        readers.emplace_back (
            [=, &violations, &complete, &keepReading]
            {
                char buffer[4096];
                juce::int64 received = 0;
                // Reads until the length field and all 150 chunks have arrived.
                while (received < lengthFieldSize + chunks * Update::chunkSize)
                {
                    const auto got = readSome (*mixer, buffer, (int) sizeof (buffer), keepReading);
                    // An ended connection returns without counting complete, which the final count
                    // catches.
                    if (got <= 0)
                        return;
                    received += got;

                    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - connectedMs;
                    // The allowance is the length field plus one chunk per whole millisecond
                    // elapsed, plus the chunk that may go out at once: 10.4 ms after connecting it
                    // is the length field and 11 chunks, and receiving more counts as a violation.
                    const auto allowed = lengthFieldSize + ((juce::int64) elapsedMs + 1) * Update::chunkSize;
                    if (received > allowed)
                        ++violations;
                }
                ++complete;
            });
    }

    for (auto& reader : readers)
        reader.join();

    // Every reader got the whole stream, so none skipped its checks by returning early.
    EXPECT_EQ (complete.load(), 4);
    EXPECT_EQ (violations.load(), 0);
}

TEST (Update, AStalledMixerHoldsUpNobodyAndShowsHowLongItHasTakenNothing)
{
    // The mixer at index 0 reads nothing while the one at index 1 reads all 2 MiB; the sender
    // still finishes index 1, leaves index 0 pending with part of its image sent, and ends it
    // cancelled on cancel(0).
    const auto image = randomImage (2 * 1024 * 1024);
    Update sender (image);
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
        nettest::waitUntil ([&] { return sender.getStatus (1).result == NetResult::ok; }, nettest::mustHappenMs));

    const auto status = sender.getStatus (0);
    EXPECT_EQ (status.result, NetResult::pending);
    EXPECT_GT (status.bytesSent, 0);
    EXPECT_LT (status.bytesSent, (juce::int64) image->getSize());
    // idleMs is the time since the transfer last took bytes; here it grows from when the stalled
    // mixer's buffers filled.
    EXPECT_GT (status.idleMs, 100.0) << "it has taken nothing since its buffers filled up";

    // cancel takes the index in the order the transfers were added.
    sender.cancel (0);
    ASSERT_TRUE (
        nettest::waitUntil ([&] { return sender.getStatus (0).result != NetResult::pending; }, nettest::mustHappenMs));
    EXPECT_EQ (sender.getStatus (0).result, NetResult::cancelled);
    EXPECT_TRUE (nettest::seesConnectionEnd (*stalled, nettest::mustHappenMs));
}

TEST (Update, ATransferThatTakesDataAgainShowsItHasJustTakenSome)
{
    // The mixer reads nothing until idleMs passes 300 ms, then reads everything; having taken data
    // again, the transfer shows idleMs back below 300.
    const auto image = randomImage (1024 * 1024);
    Update sender (image);
    ASSERT_TRUE (sender.start());

    Mixers mixers;
    auto* mixer = mixers.connect (sender);
    ASSERT_NE (mixer, nullptr);

    ASSERT_TRUE (nettest::waitUntil ([&] { return sender.getStatus (0).idleMs > 300.0; }, nettest::mustHappenMs));
    EXPECT_EQ (nettest::readExactly (*mixer, image->getSize() + lengthFieldSize, 60000), lengthThen (*image));
    ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));
    EXPECT_EQ (sender.getStatus (0).result, NetResult::ok);
    EXPECT_LT (sender.getStatus (0).idleMs, 300.0);
}

TEST (Update, CancellingOneEndsOnlyThatOne)
{
    // The cancel comes as soon as the second mixer is in, often before the
    // sending thread has taken that transfer over; a second's worth of paced
    // chunks keeps the transfer from ending by itself first.
    const auto image = randomImage (1024 * 1024);
    Update sender (image);
    ASSERT_TRUE (sender.start());

    Mixers mixers;
    ASSERT_NE (mixers.connect (sender), nullptr);
    ASSERT_NE (mixers.connect (sender), nullptr);
    // Index 1 is cancelled after two adds and before the third, so the third must still be added
    // and served in full.
    sender.cancel (1);
    ASSERT_NE (mixers.connect (sender), nullptr);

    EXPECT_TRUE (nettest::seesConnectionEnd (*mixers.ends[1], nettest::mustHappenMs));

    for (const int i : { 0, 2 })
        EXPECT_EQ (
            nettest::readExactly (*mixers.ends[(size_t) i], image->getSize() + lengthFieldSize, nettest::mustHappenMs),
            lengthThen (*image));

    ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));
    const auto statuses = sender.poll();
    EXPECT_EQ (statuses[0].result, NetResult::ok);
    EXPECT_EQ (statuses[1].result, NetResult::cancelled);
    // The cancel came before the last byte, so less than the image was sent.
    EXPECT_LT (statuses[1].bytesSent, (juce::int64) image->getSize());
    EXPECT_EQ (statuses[2].result, NetResult::ok);
}

TEST (Update, AMixerThatGoesAwayFailsItsOwnTransferOnly)
{
    // Mixer 0 reads 1000 bytes and closes; only its transfer fails, as cannotSendData, while mixer
    // 1 receives the whole 300 KiB.
    const auto image = randomImage (300 * 1024);
    Update sender (image);
    ASSERT_TRUE (sender.start());

    Mixers mixers;
    for (int i = 0; i < 2; ++i)
        ASSERT_NE (mixers.connect (sender), nullptr);

    ASSERT_EQ (nettest::readExactly (*mixers.ends[0], 1000, nettest::mustHappenMs).getSize(), 1000u);
    // The close leaves the rest of its stream unread; only this transfer may fail from it.
    mixers.ends[0]->close();

    EXPECT_EQ (nettest::readExactly (*mixers.ends[1], image->getSize() + lengthFieldSize, nettest::mustHappenMs),
               lengthThen (*image));
    ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));
    EXPECT_EQ (sender.getStatus (0).result, NetResult::cannotSendData);
    EXPECT_EQ (sender.getStatus (1).result, NetResult::ok);
}

TEST (Update, CancellingAllEndsEveryTransferAtOnceStalledOrNotAndLeavesNothing)
{
    const auto descriptorsBefore = nettest::countDescriptors();
    const auto threadsBefore = nettest::countThreads();
    // Twenty-four mixers, half reading and half stalled, on an 8 MiB image: cancelAll must end all
    // of them within the bound, close every connection, cancel a mixer added afterwards, and after
    // cleanup leave no thread and no descriptor but the listener.
    const auto image = randomImage (8 * 1024 * 1024);

    auto sender = std::make_unique<Update> (image);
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
        // Even indices get a reader thread, so 12 mixers read and 12 stall.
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

    // One sending thread serves all 24 connections, so the count grows by one plus the 12 reader
    // threads.
    EXPECT_EQ (nettest::countThreads(), threadsBefore + 1 + (int) readers.size()) << "one thread sends to them all";
    // Half a second lets the stalled connections fill their buffers.
    juce::Thread::sleep (500);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    sender->cancelAll();
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_LT (tookMs, nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);

    for (const auto& status : sender->poll())
    {
        EXPECT_EQ (status.result, NetResult::cancelled);
        EXPECT_LT (status.bytesSent, (juce::int64) image->getSize());
    }

    for (auto& mixer : mixers.ends)
        EXPECT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs));

    // A mixer that comes after the cancel is not served either.
    ASSERT_NE (mixers.connect (*sender), nullptr);
    // The mixer added after the cancel is index 24 and must be cancelled without being served.
    EXPECT_TRUE (nettest::waitUntil ([&] { return sender->getStatus (count).result == NetResult::cancelled; },
                                     nettest::mustHappenMs));

    // Clearing the flag and closing the mixer ends makes every readSome return within 50 ms, so
    // the joins end.
    reading = false;
    for (auto& mixer : mixers.ends)
        mixer->close();
    for (auto& reader : readers)
        reader.join();
    sender.reset();
    mixers.ends.clear();

    EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
    // mixers still exists here, so its listener is the one descriptor allowed above the starting
    // count.
    EXPECT_TRUE (nettest::waitUntil ([&] { return nettest::countDescriptors() <= descriptorsBefore + 1; },
                                     nettest::mustHappenMs))
        << "only the test's own listener may be left";
}

TEST (Update, AFinishedTransferHoldsNoDescriptor)
{
    // Twenty mixers one after another, each served in full and closed: the descriptor count after
    // the first round must hold, so a finished transfer keeps no socket, while getCount still
    // counts every transfer added.
    const auto image = randomImage (10000);
    Update sender (image);
    ASSERT_TRUE (sender.start());
    Mixers mixers;

    // Mixer after mixer: the descriptors stay as they were after the first.
    int afterFirst = 0;
    for (int round = 0; round < 20; ++round)
    {
        auto* mixer = mixers.connect (sender);
        ASSERT_NE (mixer, nullptr);
        ASSERT_EQ (nettest::readExactly (*mixer, image->getSize() + lengthFieldSize, nettest::mustHappenMs).getSize(),
                   image->getSize() + lengthFieldSize);
        ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));
        // Closing and dropping the mixer's end keeps the test's own sockets out of the count.
        mixers.ends.back()->close();
        mixers.ends.pop_back();

        // The baseline is taken after a complete round, so only growth over the later rounds
        // counts.
        if (round == 0)
            afterFirst = nettest::countDescriptors();
    }

    EXPECT_EQ (nettest::countDescriptors(), afterFirst);
    EXPECT_EQ (sender.getCount(), 20);
}

TEST (Update, WithoutAnImageOrItsThreadEveryTransferFailsAtOnce)
{
    struct Case
    {
        bool withImage;
        bool started;
        NetResult expected;
    };
    // The result is set during add itself, so getStatus is read straight after connect with no
    // wait: an image without start gives cannotSendLength, and no image gives noUpdateFile whether
    // started or not.
    const Case cases[] = { { true, false, NetResult::cannotSendLength },
                           { false, true, NetResult::noUpdateFile },
                           { false, false, NetResult::noUpdateFile } };

    for (const auto& c : cases)
    {
        Update sender (c.withImage ? randomImage (1000) : nullptr);
        // In the started cases start must return false, as neither has an image; in the others &&
        // skips start, so it is never called.
        EXPECT_FALSE (c.started && sender.start());

        Mixers mixers;
        auto* mixer = mixers.connect (sender);
        ASSERT_NE (mixer, nullptr);
        EXPECT_EQ (sender.getStatus (0).result, c.expected);
        // Either way the sender closes the connection.
        EXPECT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs));
    }
}

TEST (Update, MoreMixersThanOnePauseCanServeStillEndAtOnceWhenCancelled)
{
    // So many mixers that serving each of them once takes the sender longer
    // than a pause: by the end of a round every one is due again. Cancels,
    // new mixers and room must still be seen to between rounds.
    constexpr int count = 1000;
    // 1000 mixers on a 512-chunk image; cancelAll must still return within the bound and leave
    // every transfer cancelled.
    const auto image = randomImage (512 * Update::chunkSize);
    Update sender (image);
    ASSERT_TRUE (sender.start());

    Mixers mixers;
    for (int i = 0; i < count; ++i)
        ASSERT_NE (mixers.connect (sender), nullptr);

    // Two readers drain every mixer, so that no send finds its connection full.
    std::atomic<bool> reading { true };
    std::vector<std::thread> readers;
    // Reader 0 drains the even indices and reader 1 the odd ones.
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

    // Gives the sender time to be serving rounds before the cancel.
    juce::Thread::sleep (100);
    const auto start = juce::Time::getMillisecondCounterHiRes();
    sender.cancelAll();
    const auto tookMs = juce::Time::getMillisecondCounterHiRes() - start;
    // The readers stop only after the cancel returns, so no send found a full connection while it
    // ran.
    reading = false;
    for (auto& reader : readers)
        reader.join();

    EXPECT_LT (tookMs, nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);
    for (const auto& status : sender.poll())
        ASSERT_EQ (status.result, NetResult::cancelled);
}

namespace
{
// Everything the mixer receives until the connection ends.
juce::MemoryBlock readUntilEnd (juce::StreamingSocket& mixer, int timeoutMs)
{
    // Stops on a wait error, on a read of 0 or less once ready, or at the timeout, and returns
    // whatever arrived; a timeout is caught by the caller's comparison, not here.
    juce::MemoryBlock received;
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    char buffer[8192];

    while (juce::Time::getMillisecondCounterHiRes() < giveUpAt)
    {
        const auto ready = mixer.waitUntilReady (true, 50);
        if (ready < 0)
            break;
        // A 50 ms wait with nothing ready just checks the clock again.
        if (ready == 0)
            continue;

        const auto got = mixer.read (buffer, (int) sizeof (buffer), false);
        if (got <= 0)
            break;
        received.append (buffer, (size_t) got);
    }

    return received;
}

// What a scripted send does on its n-th call (counted from 1, over the
// length field and the chunks alike).
struct SendScript
{
    int failOnCall = 0; // returns -1 from this call on; 0: never
    int throwOnCall = 0; // throws on this call; 0: never
    int largestTake = 0; // takes at most this many bytes a call, the rest later; 0: all
    int noRoomEvery = 0; // every this many calls, says there is no room; 0: never
    int cancelOnCall = 0; // asks for a cancel during this call; -1: during the call that hands the last byte
};

// A send through the real non-blocking one, as the script says; it records
// what it handed over.
class ScriptedSend
{
public:
    // streamSize is the length field plus the image, used only when cancelOnCall is -1.
    ScriptedSend (SendScript scriptToUse, juce::int64 streamSizeToUse)
        : script (scriptToUse), streamSize (streamSizeToUse)
    {
    }

    // The lambda captures this, so the ScriptedSend must outlive the Update that calls it; the
    // tests declare it first, so it is destroyed last.
    Update::SendFunction function()
    {
        return [this] (int handle, const void* data, int numBytes) { return send (handle, data, numBytes); };
    }

    // Set after the Update is built, since its options need function() first; atomic because the
    // sending thread reads it.
    std::atomic<Update*> sender { nullptr };
    // Counts the length-field bytes too, so a transfer's bytesSent is expected to be this less
    // lengthFieldSize.
    std::atomic<juce::int64> handedOver { 0 };
    // Time at which the last send that took bytes returned; the stall-limit test measures the
    // quiet from here.
    std::atomic<double> lastTakenMs { 0 };

private:
    int send (int handle, const void* data, int numBytes)
    {
        // calls is touched only by the sending thread, so it needs no atomic; the first call is 1.
        const auto call = ++calls;

        // The throw comes before anything is sent, so that call hands over nothing.
        if (script.throwOnCall == call)
            throw std::runtime_error ("send failed in a way nobody expected");

        // Every call from failOnCall on fails: in the table, 1 is expected to fail on the length
        // field and 3 on the data.
        if (script.failOnCall > 0 && call >= script.failOnCall)
            return -1;

        // With 2, calls 2, 4, 6 and so on report no room and hand over nothing.
        if (script.noRoomEvery > 0 && call % script.noRoomEvery == 0)
            return 0;

        // A cap of 100 offers at most 100 bytes of what the sender passes, and the sender must
        // offer the rest again later.
        const auto offered = script.largestTake > 0 ? juce::jmin (numBytes, script.largestTake) : numBytes;
        // The real non-blocking send may take fewer bytes than offered, or none.
        const auto taken = platform::sendWithoutWaiting (handle, data, offered);

        if (taken > 0)
        {
            handedOver += taken;
            lastTakenMs = juce::Time::getMillisecondCounterHiRes();
        }

        // The cancel is asked after the bytes were taken; with -1 it comes on the call where
        // handedOver reaches streamSize, so nothing is left to cancel and that case expects ok.
        const auto cancelNow = script.cancelOnCall == call || (script.cancelOnCall == -1 && handedOver == streamSize);
        // Only one mixer is connected, so index 0 is always its transfer.
        if (cancelNow && sender != nullptr)
            sender.load()->cancel (0);

        return taken;
    }

    const SendScript script;
    const juce::int64 streamSize;
    int calls = 0;
};
} // namespace

// Each way a transfer ends, over the one sender both the window and
// mixer-update use, with what the mixer must have received by then.
TEST (Update, EachWayATransferEndsHasOneResult)
{
    enum class Mixer
    {
        reads,
        leavesAfter2000Bytes,
        readsNothing
    };

    struct Case
    {
        // stallLimitMs is 0 in every case but the one expecting stalled, which uses 300.
        const char* name;
        int imageSize;
        SendScript script;
        Mixer mixer;
        int stallLimitMs;
        NetResult expected;
        bool receivesWholeStream;
    };

    constexpr int chunk = Update::chunkSize;
    const Case cases[] = {
        { "sent whole", 20 * chunk + 5, {}, Mixer::reads, 0, NetResult::ok, true },
        { "an empty image", 0, {}, Mixer::reads, 0, NetResult::ok, true },
        // The part a send took is never offered again.
        { "sends that take a few bytes at a time", 6 * chunk + 3, { 0, 0, 100, 0, 0 }, Mixer::reads, 0, NetResult::ok,
          true },
        { "sends that take 3 bytes, and no room every other call", 2 * chunk, { 0, 0, 3, 2, 0 }, Mixer::reads, 0,
          NetResult::ok, true },
        { "a cancel before the last byte", 40 * chunk, { 0, 0, 0, 0, 5 }, Mixer::reads, 0, NetResult::cancelled,
          false },
        { "a cancel with the last byte handed over", 3 * chunk, { 0, 0, 0, 0, -1 }, Mixer::reads, 0, NetResult::ok,
          true },
        { "a send failing on the length", 3 * chunk, { 1, 0, 0, 0, 0 }, Mixer::reads, 0, NetResult::cannotSendLength,
          false },
        { "a send failing on the data", 3 * chunk, { 3, 0, 0, 0, 0 }, Mixer::reads, 0, NetResult::cannotSendData,
          false },
        { "a send that throws", 3 * chunk, { 0, 3, 0, 0, 0 }, Mixer::reads, 0, NetResult::cannotSendData, false },
        { "a mixer that leaves", 300 * chunk, {}, Mixer::leavesAfter2000Bytes, 0, NetResult::cannotSendData, false },
        { "a mixer that takes nothing", 16 * 1024 * 1024, {}, Mixer::readsNothing, 300, NetResult::stalled, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = randomImage (c.imageSize);
        // The stream a mixer reads: the length field, then the image.
        const auto streamSize = (juce::int64) image->getSize() + lengthFieldSize;
        ScriptedSend send (c.script, streamSize);

        Update::Options options;
        options.stallLimitMs = c.stallLimitMs;
        options.send = send.function();
        // Built after send, so destroyed before it.
        Update sender (image, options);
        send.sender = &sender;
        ASSERT_TRUE (sender.start());

        Mixers mixers;
        auto* mixer = mixers.connect (sender);
        ASSERT_NE (mixer, nullptr);

        juce::MemoryBlock received;
        // A mixer that reads nothing is never read from; its transfer can end only by the stall
        // limit.
        if (c.mixer == Mixer::reads)
            received = readUntilEnd (*mixer, nettest::mustHappenMs);
        else if (c.mixer == Mixer::leavesAfter2000Bytes)
        {
            received = nettest::readExactly (*mixer, 2000, nettest::mustHappenMs);
            // Closes after 2000 bytes with the rest unread.
            mixer->close();
        }

        ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));
        const auto status = sender.getStatus (0);
        EXPECT_EQ (status.result, c.expected);
        // jmax keeps the figure at 0 when not even the whole length field was handed over, as when
        // the send fails on call 1.
        EXPECT_EQ (status.bytesSent, juce::jmax ((juce::int64) 0, send.handedOver - lengthFieldSize));

        if (c.receivesWholeStream)
        {
            EXPECT_EQ (received, lengthThen (*image));
        }
        else if (c.mixer == Mixer::reads)
        {
            // A reading mixer in a case that ends early must see its connection end short of the
            // whole stream.
            EXPECT_LT ((juce::int64) received.getSize(), streamSize);
        }
    }
}

TEST (Update, TheStallLimitEndsATransferOnlyOnceItHasTakenNothingForThatLong)
{
    // Mixers that never read: each takes what its buffers hold and then
    // nothing. Ended neither before the limit since the last byte taken, nor
    // much after it.
    for (const int limitMs : { 250, 700 })
    {
        // Runs with a 16 MiB image for limits of 250 and 700 ms.
        SCOPED_TRACE (limitMs);
        // An empty script passes every call straight through and only records; streamSize 0 is
        // unused, as no cancel is scripted.
        ScriptedSend send ({}, 0);
        Update::Options options;
        options.stallLimitMs = limitMs;
        options.send = send.function();
        Update sender (randomImage (16 * 1024 * 1024), options);
        ASSERT_TRUE (sender.start());

        Mixers mixers;
        ASSERT_NE (mixers.connect (sender), nullptr);
        ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));

        // The quiet begins when the last send that took bytes returned.
        const auto status = sender.getStatus (0);
        // The quiet runs from the last take to the transfer's end.
        const auto quietMs = status.endedMs - send.lastTakenMs;
        EXPECT_EQ (status.result, NetResult::stalled);
        EXPECT_GT (send.handedOver, 0);
        // 1 ms of slack below the limit.
        EXPECT_GE (quietMs, limitMs - 1.0) << "ended before the limit";
        EXPECT_LT (quietMs, limitMs + nettest::loadedMachineMarginMs) << "ended long after it";
    }
}

TEST (Update, EveryChunkIsFollowedByItsPauseTheLastOneToo)
{
    // The sends' own times: a chunk begins at least 1 ms after the one before
    // was handed over whole, and the transfer counts as done at least 1 ms
    // after the last byte.
    struct Handed
    {
        double atMs;
        juce::int64 from, to;
    };
    std::vector<Handed> handed;
    // The sending thread appends under this lock, and the test thread reads handed under it after
    // the transfer.
    std::mutex handedLock;
    // Stream offset of the next take, length field included; only the sending thread moves it
    // during a transfer.
    juce::int64 position = 0;

    Update::Options options;
    // Records the time of each take and its byte range in the stream.
    options.send = [&] (int handle, const void* data, int numBytes)
    {
        const auto taken = platform::sendWithoutWaiting (handle, data, numBytes);
        if (taken > 0)
        {
            const std::lock_guard<std::mutex> guard (handedLock);
            handed.push_back ({ juce::Time::getMillisecondCounterHiRes(), position, position + taken });
            position += taken;
        }
        return taken;
    };

    // One byte, exactly five chunks, and five chunks and a byte.
    for (const auto size : { 1, 5 * Update::chunkSize, 5 * Update::chunkSize + 1 })
    {
        SCOPED_TRACE (size);
        // options.send captures handed and position by reference, so they are reset here for each
        // size.
        handed.clear();
        position = 0;
        const auto image = randomImage (size);
        Update sender (image, options);
        ASSERT_TRUE (sender.start());

        Mixers mixers;
        auto* mixer = mixers.connect (sender);
        ASSERT_NE (mixer, nullptr);
        EXPECT_EQ (readUntilEnd (*mixer, nettest::mustHappenMs), lengthThen (*image));
        ASSERT_TRUE (nettest::waitUntil ([&] { return allEnded (sender); }, nettest::mustHappenMs));

        const std::lock_guard<std::mutex> guard (handedLock);
        const auto streamSize = (juce::int64) size + lengthFieldSize;
        int chunksSeen = 0;
        for (size_t i = 1; i < handed.size(); ++i)
        {
            // A take starts a chunk when it begins past the length field on a chunk boundary of
            // the image; the first chunk, at offset lengthFieldSize itself, is left out.
            const auto startsChunk = handed[i].from > lengthFieldSize && (handed[i].from - lengthFieldSize) % Update::chunkSize == 0;
            if (! startsChunk)
                continue;
            ++chunksSeen;
            // The take before it finished the previous chunk, so this is the pause between the
            // two.
            EXPECT_GE (handed[i].atMs - handed[i - 1].atMs, 1.0) << "chunk at " << handed[i].from;
        }
        // One boundary per chunk after the first: five chunks give 4, five chunks and a byte give
        // 5, and one byte gives 0.
        EXPECT_EQ (chunksSeen, (size - 1) / Update::chunkSize) << "every chunk after the first was looked at";

        ASSERT_FALSE (handed.empty());
        // The last take ends at the end of the stream.
        EXPECT_EQ (handed.back().to, streamSize);
        // endedMs must come at least 1 ms after the last take, so the last chunk gets its pause
        // too.
        EXPECT_GE (sender.getStatus (0).endedMs - handed.back().atMs, 1.0) << "no pause after the last chunk";
    }
}
