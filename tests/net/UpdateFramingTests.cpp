// The transfer's framing and failure codes, watched through its send seam:
// every send the Update makes is recorded with the size it offered.

#include "SocketTestHelpers.h"
#include "TestImages.h"
#include "net/Update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <mutex>
#include <new>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Acts as the Update's send function. It records the size offered to each send and the bytes
// taken, and it lets a test choose what each send returns. The transfer thread and the test thread
// share the records under one mutex.
class SendRecorder
{
public:
    // Decides what send number `call` does with `offered` bytes: how many it
    // takes (the default: all), 0 or -1.
    std::function<int (int call, int offered)> behaviour = [] (int, int offered) { return offered; };

    Update::SendFunction function()
    {
        return [this] (const void* data, int numBytes)
        {
            const std::lock_guard<std::mutex> guard (lock);
            // The call number is the count of earlier offers. So call 0 is the length field and
            // call 1 is the first chunk.
            const auto taken = behaviour ((int) offers.size(), numBytes);
            offers.push_back (numBytes);
            // Only a positive result takes bytes; 0 and -1 are recorded as offers and take
            // nothing. If behaviour throws, the offer is not recorded.
            if (taken > 0)
                bytes.append (data, (size_t) taken);
            return taken;
        };
    }

    // These getters return copies, so the test can inspect them while the transfer thread is still
    // sending.
    std::vector<int> getOffers()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return offers;
    }

    juce::MemoryBlock getBytes()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return bytes;
    }

private:
    std::mutex lock;
    std::vector<int> offers;
    juce::MemoryBlock bytes;
};

// Polls for up to 2000 × 5 ms = 10 s while the result is -1 (still running), then waits up to 5 s
// for the thread to exit. It returns the result at that point, which is -1 if the transfer never
// finished.
int32_t runToEnd (Update& update)
{
    update.startThread();
    for (int i = 0; i < 2000 && update.getResult() == -1; ++i)
        juce::Thread::sleep (5);
    update.waitForThreadToExit (5000);
    return update.getResult();
}

class UpdateFraming : public ::testing::Test
{
protected:
    juce::File writeUpdateFile (const juce::MemoryBlock& content) { return scratch.writeUpdateFile (content); }

    // A send behaviour that asks the transfer to stop at the given send.
    std::function<int (int, int)> stopAtSend (int stoppingCall)
    {
        // Reads running at the time of the send, so the test must set running before the thread
        // starts. The stopping send still takes every byte it was offered.
        return [this, stoppingCall] (int call, int offered)
        {
            if (call == stoppingCall)
                running->signalThreadShouldExit();
            return offered;
        };
    }

    nettest::ScratchFolder scratch;
    const juce::File& folder = scratch.getFolder();
    SendRecorder recorder;
    // Set only by tests whose send behaviour needs the running Update; the send behaviour
    // dereferences it.
    Update* running = nullptr;
};
} // namespace

TEST_F (UpdateFraming, SendsLengthThenChunksOfUpTo1024AndDeletesTheFile)
{
    struct Case
    {
        size_t size;
        std::vector<int> offers;
    };
    // Every run begins with the 4-byte length, and then chunks of at most 1024 follow; for
    // example, 2500 = 1024 + 1024 + 452. In these cases an offer of 0 ends the run when the file
    // is empty or its last chunk was a full 1024, as for 0, 1024 and 2048, but not for 1, 1023 or
    // 1025.
    const Case cases[] = {
        { 2500, { 4, 1024, 1024, 452 } },
        { 2048, { 4, 1024, 1024, 0 } },
        { 0, { 4, 0 } },
        { 1, { 4, 1 } },
        { 1023, { 4, 1023 } },
        { 1024, { 4, 1024, 0 } },
        { 1025, { 4, 1024, 1 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        // Each case has its own recorder, so offers do not carry over from one case to the next.
        SendRecorder caseRecorder;
        const auto content = nettest::imageOfSize (c.size);
        const auto file = writeUpdateFile (content);

        Update update (nullptr, file, caseRecorder.function());
        EXPECT_EQ (runToEnd (update), 0);
        EXPECT_EQ (caseRecorder.getOffers(), c.offers);
        // The bytes taken must be exactly the length field followed by the content.
        EXPECT_EQ (caseRecorder.getBytes(), nettest::lengthThen (content));
        EXPECT_FALSE (file.exists());
    }
}

TEST_F (UpdateFraming, LengthIsBigEndian)
{
    const auto file = writeUpdateFile (nettest::imageOfSize (2500));
    Update update (nullptr, file, recorder.function());
    ASSERT_EQ (runToEnd (update), 0);

    const auto bytes = recorder.getBytes();
    ASSERT_GE (bytes.getSize(), 4u);
    // 2500 is 0x000009C4, written with the most significant byte first.
    EXPECT_EQ ((uint8_t) bytes[0], 0x00);
    EXPECT_EQ ((uint8_t) bytes[1], 0x00);
    EXPECT_EQ ((uint8_t) bytes[2], 0x09);
    EXPECT_EQ ((uint8_t) bytes[3], 0xC4);
}

TEST_F (UpdateFraming, ShortSendsAreResumedUntilEveryByteIsTaken)
{
    const auto content = nettest::imageOfSize (2500);
    const auto file = writeUpdateFile (content);
    // Each send takes at most 3 bytes, so the transfer must offer the rest again.
    recorder.behaviour = [] (int, int offered) { return juce::jmin (offered, 3); };

    Update update (nullptr, file, recorder.function());
    EXPECT_EQ (runToEnd (update), 0);
    EXPECT_EQ (recorder.getBytes(), nettest::lengthThen (content));
    // 2504 bytes taken 3 at a time need at least 835 sends.
    EXPECT_GT (recorder.getOffers().size(), 800u);
    EXPECT_FALSE (file.exists());
}

TEST_F (UpdateFraming, SendFailuresGiveCode2OnTheLengthAnd3OnDataAndKeepTheFile)
{
    struct Case
    {
        const char* name;
        int failingCall;
        int failure; // what that send returns: -1, or 0 for no progress
        int32_t expected;
        std::vector<int> offers;
    };
    // Failing call 0 hits the length field, and calls 1 to 3 hit the chunks. The expected offers
    // end at the failing send, so a 0 is not retried.
    const Case cases[] = {
        { "length refused", 0, -1, Update::cannotSendLength, { 4 } },
        { "length makes no progress", 0, 0, Update::cannotSendLength, { 4 } },
        { "first chunk refused", 1, -1, Update::cannotSendData, { 4, 1024 } },
        { "second chunk refused", 2, -1, Update::cannotSendData, { 4, 1024, 1024 } },
        { "last chunk makes no progress", 3, 0, Update::cannotSendData, { 4, 1024, 1024, 452 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SendRecorder caseRecorder;
        caseRecorder.behaviour = [&c] (int call, int offered) { return call == c.failingCall ? c.failure : offered; };
        const auto file = writeUpdateFile (nettest::imageOfSize (2500));

        Update update (nullptr, file, caseRecorder.function());
        EXPECT_EQ (runToEnd (update), c.expected);
        EXPECT_EQ (caseRecorder.getOffers(), c.offers);
        EXPECT_TRUE (file.existsAsFile());
    }
}

TEST_F (UpdateFraming, ExceptionDuringTheTransferGivesCode3AndKeepsTheFile)
{
    SendRecorder throwing;
    // The third send (the second chunk) throws. The test expects the thread to end with
    // cannotSendData rather than let the exception escape.
    throwing.behaviour = [] (int call, int offered)
    {
        if (call == 2)
            throw std::bad_alloc();
        return offered;
    };
    const auto file = writeUpdateFile (nettest::imageOfSize (2500));

    Update update (nullptr, file, throwing.function());
    EXPECT_EQ (runToEnd (update), Update::cannotSendData);
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (UpdateFraming, NoUsableUpdateFileGivesCode1BeforeAnythingIsSent)
{
    const auto missing = folder.getChildFile ("missing.upd");
    const auto directory = folder.getChildFile ("directory.upd");
    ASSERT_TRUE (directory.createDirectory());

    // Neither a path that does not exist nor a directory can be sent.
    for (const auto& file : { missing, directory })
    {
        SCOPED_TRACE (file.getFileName());
        SendRecorder caseRecorder;
        Update update (nullptr, file, caseRecorder.function());
        EXPECT_EQ (runToEnd (update), Update::noUpdateFile);
        // Not even the length field goes out.
        EXPECT_TRUE (caseRecorder.getOffers().empty());
    }
}

TEST_F (UpdateFraming, UnreadableUpdateFileGivesCode1BeforeAnythingIsSent)
{
    const auto file = writeUpdateFile (nettest::imageOfSize (2500));
    ASSERT_TRUE (file.setReadOnly (true));
    // Mode 0 leaves the file with no permissions at all; the folder gets 0755 so an ordinary user
    // can still reach the file.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

    // Root reads anything; the transfer runs as an ordinary user in a child.
    const auto sendAsOrdinaryUser = [&file]
    {
        // If dropping privileges fails, the child exits with 100, which does not match the
        // expected code.
        if (::setgid (65534) != 0 || ::setuid (65534) != 0)
            std::_Exit (100);
        SendRecorder childRecorder;
        Update update (nullptr, file, childRecorder.function());
        const auto code = runToEnd (update);
        // The exit code packs the result and the number of sends as code * 10 + sends, so the
        // expected value means noUpdateFile with zero sends.
        std::_Exit (code * 10 + (int) childRecorder.getOffers().size());
    };

    // EXPECT_EXIT runs the lambda in a separate death-test process, so setuid does not affect the
    // rest of the tests.
    EXPECT_EXIT (sendAsOrdinaryUser(), ::testing::ExitedWithCode (Update::noUpdateFile * 10), "");
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (UpdateFraming, FileOf4GiBOrMoreIsRefusedBeforeAnythingIsSent)
{
    const auto file = folder.getChildFile ("ZRV417KLV_UPDATE.upd");
    ASSERT_TRUE (file.create());
    // A file of exactly 2^32 bytes, one more than the 4-byte length field can hold.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), 0x100000000ULL); // sparse

    Update update (nullptr, file, recorder.function());
    EXPECT_EQ (runToEnd (update), Update::noUpdateFile);
    EXPECT_TRUE (recorder.getOffers().empty());
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (UpdateFraming, LargestSendableFileAnnouncesFFFFFFFF)
{
    const auto file = folder.getChildFile ("ZRV417KLV_UPDATE.upd");
    ASSERT_TRUE (file.create());
    // 0xFFFFFFFF bytes, the largest size the 4-byte field can hold.
    std::filesystem::resize_file (file.getFullPathName().toStdString(), 0xFFFFFFFFULL); // sparse

    // Stops during the first chunk, so only the length and one chunk are sent, not 4 GiB.
    recorder.behaviour = stopAtSend (1);

    Update update (nullptr, file, recorder.function());
    running = &update;
    EXPECT_EQ (runToEnd (update), 0);
    EXPECT_EQ (recorder.getOffers(), (std::vector<int> { 4, 1024 }));

    const auto bytes = recorder.getBytes();
    ASSERT_GE (bytes.getSize(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ ((uint8_t) bytes[(size_t) i], 0xFF);
}

TEST_F (UpdateFraming, StopRequestEndsTheTransferBetweenTwoChunks)
{
    const auto content = nettest::imageOfSize (10 * 1024);
    const auto file = writeUpdateFile (content);

    // Asks for the stop during the second chunk's send. That chunk is taken whole, and no third
    // chunk follows.
    recorder.behaviour = stopAtSend (2);

    Update update (nullptr, file, recorder.function());
    running = &update;
    EXPECT_EQ (runToEnd (update), 0);
    // Leaves time for any further send to appear if the stop request was ignored.
    juce::Thread::sleep (20);

    EXPECT_EQ (recorder.getOffers(), (std::vector<int> { 4, 1024, 1024 }));
    // The first 4 + 2048 bytes of the framed stream: the length field and two chunks.
    juce::MemoryBlock expected (nettest::lengthThen (content).getData(), 4 + 2048);
    EXPECT_EQ (recorder.getBytes(), expected);
    // A stopped transfer ends as a finished one does: the file is deleted.
    EXPECT_FALSE (file.existsAsFile());
}

TEST_F (UpdateFraming, TeardownIsBoundedWhileAReadOfTheFileStalls)
{
    // A named pipe stands in for a file on a stalled disk or share: opening it
    // waits for a writer, reading it waits for data. The transfer stalls in
    // the opening, or after one whole chunk has gone out.
    for (const auto stallAfterFirstChunk : { false, true })
    {
        SCOPED_TRACE (stallAfterFirstChunk ? "stalled in a read" : "stalled in the opening");
        const auto pipe = folder.getChildFile ("stalled.upd");
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
        // A stopped transfer deletes its file; the test ends the stall through
        // a second name.
        const auto secondName = folder.getChildFile ("stalled.pipe");
        // A hard link to the same pipe, so the test can still open it for writing after the
        // transfer deletes the first name.
        ASSERT_EQ (::link (pipe.getFullPathName().toRawUTF8(), secondName.getFullPathName().toRawUTF8()), 0);
        // The baseline count, taken before the Update starts its thread.
        const auto threadsBefore = nettest::countThreads();
        SendRecorder sends;

        auto update = std::make_unique<Update> (nullptr, pipe, sends.function());
        update->startThread();

        int writer = -1;
        if (stallAfterFirstChunk)
        {
            // Opening for writing releases the reader's blocked open. One full chunk lets the
            // first chunk go out, and the next read then waits for more data.
            writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY);
            ASSERT_GE (writer, 0);
            const auto chunk = nettest::imageOfSize (Update::chunkSize);
            ASSERT_EQ (::write (writer, chunk.getData(), chunk.getSize()), (ssize_t) chunk.getSize());
            // Two offers means the length and the first chunk have gone out.
            ASSERT_TRUE (nettest::waitUntil ([&] { return sends.getOffers().size() == 2; }, 5000));
        }
        else
        {
            // With no writer, the transfer's open of the pipe blocks; 100 ms gives the thread time
            // to get there.
            juce::Thread::sleep (100);
        }
        // -1 means the transfer has not finished yet.
        EXPECT_EQ (update->getResult(), -1);

        // Timed on the thread that tears down, so that starting that thread
        // does not count.
        std::atomic<double> took { -1.0 };
        // The teardown runs on its own thread, so a teardown that waits for the stall is caught by
        // the 2 s wait instead of hanging the test.
        auto teardown = std::async (std::launch::async, [&update, &took]
        {
            const auto before = juce::Time::getMillisecondCounterHiRes();
            update.reset();
            took = juce::Time::getMillisecondCounterHiRes() - before;
        });
        // 2 s is well above the allowed teardown time but short enough to catch a teardown that
        // waits for the stall.
        const auto ended = teardown.wait_for (std::chrono::seconds (2)) == std::future_status::ready;

        // Ends the stall: the reader's open or read returns, and it ends.
        if (writer < 0)
            writer = ::open (secondName.getFullPathName().toRawUTF8(), O_WRONLY);
        // In the stall-in-opening case the reader is blocked in open for reading, so this
        // write-open succeeds. Closing the writer then gives the reader end of stream.
        ASSERT_GE (writer, 0);
        ::close (writer);
        // Replacing a future from std::async blocks until its task has finished.
        teardown = {}; // joins the thread that tore down

        EXPECT_TRUE (ended) << "the teardown waited for the stalled read";
        EXPECT_GE (took.load(), 0.0);
        EXPECT_LT (took.load(), nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);
        // The thread count must settle back at the baseline, which shows the update's threads
        // ended.
        EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
        // The stopped transfer deleted the first name; the test removes the second name itself.
        EXPECT_FALSE (pipe.exists()) << "a stopped transfer deletes its file";
        secondName.deleteFile();
    }
}

TEST_F (UpdateFraming, FileThatShrinksWhileSentGivesCode3)
{
    // Longer than what is read ahead of the sends, so that the shrinking
    // reaches bytes that were not read yet when the first chunk goes out.
    const auto size = (Update::chunksAhead + 10) * Update::chunkSize + 500;
    const auto file = writeUpdateFile (nettest::imageOfSize (size));
    recorder.behaviour = [&file] (int call, int offered)
    {
        // During the first chunk's send, the file is cut to 1500 bytes, below what the read-ahead
        // has already taken.
        if (call == 1)
            std::filesystem::resize_file (file.getFullPathName().toStdString(), 1500);
        return offered;
    };

    Update update (nullptr, file, recorder.function());
    EXPECT_EQ (runToEnd (update), Update::cannotSendData);

    const auto offers = recorder.getOffers();
    ASSERT_GE (offers.size(), 2u);
    EXPECT_EQ (offers.front(), 4);
    // Adds up the image bytes offered, leaving out the length field at the front.
    const auto imageBytes = std::accumulate (offers.begin() + 1, offers.end(), 0);
    EXPECT_LT (imageBytes, size);
    // At most the read-ahead plus the chunk in flight could have gone out before the shrink was
    // noticed.
    EXPECT_LE (imageBytes, (Update::chunksAhead + 1) * Update::chunkSize);
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (UpdateFraming, WithoutAConnectionTheLengthFailsWithCode2)
{
    const auto file = writeUpdateFile (nettest::imageOfSize (100));
    // Built with no send function, and the test expects the length send to fail with
    // cannotSendLength.
    Update update (nullptr, file);
    EXPECT_EQ (runToEnd (update), Update::cannotSendLength);
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (UpdateFraming, BytesSentCountsTheFileBytesTakenBeforeEachSend)
{
    const auto content = nettest::imageOfSize (2500);
    const auto file = writeUpdateFile (content);

    std::vector<juce::int64> sentSeen, totalSeen;
    recorder.behaviour = [this, &sentSeen, &totalSeen] (int, int offered)
    {
        // Each value is read on the transfer thread at the moment of the send.
        sentSeen.push_back (running->getBytesSent());
        totalSeen.push_back (running->getBytesTotal());
        return offered;
    };

    Update update (nullptr, file, recorder.function());
    running = &update;
    // The total is still 0 before the thread starts.
    EXPECT_EQ (update.getBytesTotal(), 0);
    EXPECT_EQ (runToEnd (update), 0);

    // The length field is not file content; each chunk counts once it is taken.
    EXPECT_EQ (sentSeen, (std::vector<juce::int64> { 0, 0, 1024, 2048 }));
    EXPECT_EQ (totalSeen, (std::vector<juce::int64> { 2500, 2500, 2500, 2500 }));
    // After a successful run, every byte of the file counts as sent.
    EXPECT_EQ (update.getBytesSent(), 2500);
}
