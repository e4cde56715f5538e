// The update file of a transfer that was stopped while its reader was stuck
// in a read: whoever lets go of it last removes it and its private folder.
// Windows deletes no open file, so there the reader itself must do it once
// the read returns. Portable: runs on Linux and under Wine.

#include "SocketTestHelpers.h"
#include "firmware/FileRemoval.h"
#include "firmware/UnlockedImage.h"
#include "net/FileReadAhead.h"
#include "net/Update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace
{
// Holds the reader in its third read, as a hung disk or share would, until
// the test lets it go. Never destroyed: a reader that a failed check leaves
// behind may still reach it after the test.
struct ReadGate
{
    std::mutex lock;
    std::condition_variable changed;
    int reads = 0;
    bool stalled = false;
    bool released = false;
};

ReadGate& gate()
{
    static auto* instance = new ReadGate();
    return *instance;
}

void stallTheThirdRead()
{
    auto& readGate = gate();
    std::unique_lock<std::mutex> guard (readGate.lock);
    if (++readGate.reads != 3)
        return;

    readGate.stalled = true;
    readGate.changed.notify_all();
    readGate.changed.wait (guard, [&] { return readGate.released; });
}

void closeTheGate()
{
    const std::lock_guard<std::mutex> guard (gate().lock);
    gate().reads = 0;
    gate().stalled = false;
    gate().released = false;
}

bool waitForTheStall()
{
    auto& readGate = gate();
    std::unique_lock<std::mutex> guard (readGate.lock);
    return readGate.changed.wait_for (guard, std::chrono::milliseconds (nettest::mustHappenMs),
                                      [&] { return readGate.stalled; });
}

void releaseTheRead()
{
    const std::lock_guard<std::mutex> guard (gate().lock);
    gate().released = true;
    gate().changed.notify_all();
}

class StalledReader : public ::testing::Test
{
protected:
    void SetUp() override { FileReadAhead::setReadHookForTests (stallTheThirdRead); }

    void TearDown() override
    {
        releaseTheRead();
        FileReadAhead::setReadHookForTests (nullptr);
    }
};
} // namespace

TEST_F (StalledReader, WhoeverLetsGoLastRemovesTheFileAndItsFolder)
{
    // The image lets go first when the run ends while the read still hangs;
    // it lets go last when the read returns before the run ends.
    for (const auto readReturnsFirst : { false, true })
    {
        SCOPED_TRACE (readReturnsFirst ? "the read returns before the run ends" : "the run ends first");
        closeTheGate();

        auto image = UnlockedImage::inPrivateFolder ("zrv-stalled-reader", "image.upd");
        ASSERT_NE (image, nullptr);
        const auto file = image->getFile();
        const auto folder = file.getParentDirectory();
        juce::MemoryBlock bytes ((size_t) 40 * Update::chunkSize, true);
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        auto update = std::make_unique<Update> (nullptr, file, [] (const void*, int size) { return size; });
        update->startThread();
        ASSERT_TRUE (waitForTheStall());

        // Cancel: the transfer stops within its bound and tries to delete
        // the file that the stuck reader still holds open.
        const auto before = juce::Time::getMillisecondCounterHiRes();
        update.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before,
                   nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);
        EXPECT_TRUE (FileRemoval::isBeingRead (file)) << "the reader holds the file";

        if (readReturnsFirst)
        {
            releaseTheRead();
            EXPECT_TRUE (nettest::waitUntil ([&] { return ! file.exists(); }, nettest::mustHappenMs))
                << "the reader, last to hold the file, did not delete it";
            EXPECT_TRUE (folder.isDirectory()) << "the folder is the run's to remove";
            image.reset();
        }
        else
        {
            image.reset();
            releaseTheRead();
        }

        EXPECT_TRUE (nettest::waitUntil ([&] { return ! folder.exists(); }, nettest::mustHappenMs))
            << "the private folder was left behind";
        EXPECT_FALSE (file.exists());
        EXPECT_FALSE (FileRemoval::isBeingRead (file));
    }
}
