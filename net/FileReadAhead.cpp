#include "net/FileReadAhead.h"

#include "firmware/FileRemoval.h"
#include "net/WorkerThreadName.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <thread>

namespace
{
std::atomic<FileReadAhead::ReadHook> readHook { nullptr };
} // namespace

void FileReadAhead::setReadHookForTests (ReadHook hook) noexcept { readHook.store (hook); }

std::shared_ptr<FileReadAhead> FileReadAhead::start (const juce::File& file, int chunkSize, int chunksAhead)
{
    auto reader = std::make_shared<FileReadAhead> (file, chunkSize, chunksAhead);

    // Detached: nobody waits for a read that may never return. The thread's
    // share keeps the object alive until it ends.
    std::thread ([reader] { reader->readAll(); }).detach();
    return reader;
}

FileReadAhead::FileReadAhead (const juce::File& fileToRead, int bytesPerChunk, int chunksToHold)
    : file (fileToRead)
    , chunkSize (juce::jmax (1, bytesPerChunk))
    , chunksAhead (juce::jmax (1, chunksToHold))
    , slots ((size_t) chunkSize * (size_t) chunksAhead)
    , lengths ((size_t) chunksAhead, 0)
{
}

void FileReadAhead::readAll()
{
    juce::Thread::setCurrentThreadName (workerThreadName);

    // Held until the stream has closed the file: a removal asked for
    // meanwhile is left to this thread.
    {
        const FileRemoval::Reading reading (file);

        // An exception must not end the thread with the taker waiting in vain:
        // to the taker it is a file that could not be opened or that ended early.
        try
        {
            auto stream = std::make_unique<juce::FileInputStream> (file);

            if (stream->failedToOpen())
            {
                stream.reset();
                publishOpening (Opening::failed);
            }
            else
            {
                publishOpening (Opening::opened);
                readChunks (*stream);
            }
        }
        catch (const std::exception&)
        {
            publishOpening (Opening::failed);
        }
    }

    publishClosed();
}

void FileReadAhead::readChunks (juce::InputStream& stream)
{
    for (;;)
    {
        int slot = 0;
        if (! waitForRoom (slot))
            return;

        if (const auto hook = readHook.load())
            hook();

        // The free slot is read into without the lock: the taker does not
        // look at it before it is counted as waiting, and taking a chunk
        // moves the first slot and the count together, so its index stays.
        const auto length = juce::jmax (0, stream.read (slots.data() + (size_t) slot * (size_t) chunkSize, chunkSize));

        const std::lock_guard<std::mutex> guard (lock);
        lengths[(size_t) slot] = length;
        ++waiting;
        changed.notify_all();

        // A short read is the end of the file, as the taker sees it too.
        if (length < chunkSize)
            return;
    }
}

bool FileReadAhead::waitForRoom (int& freeSlot)
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return cancelled || waiting < chunksAhead; });
    freeSlot = (first + waiting) % chunksAhead;
    return ! cancelled;
}

void FileReadAhead::publishOpening (Opening outcome)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (outcome == Opening::opened)
        opened = true;
    else
        openFailed = true;
    changed.notify_all();
}

void FileReadAhead::publishClosed()
{
    const std::lock_guard<std::mutex> guard (lock);
    closed = true;
    changed.notify_all();
}

FileReadAhead::Opening FileReadAhead::waitUntilOpened()
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return cancelled || opened || openFailed; });

    if (cancelled)
        return Opening::cancelled;

    return opened ? Opening::opened : Opening::failed;
}

int FileReadAhead::takeChunk (char* destination)
{
    std::unique_lock<std::mutex> guard (lock);
    changed.wait (guard, [this] { return cancelled || waiting > 0 || closed; });

    if (cancelled)
        return -1;

    // Closed without a short chunk: the reading failed, and the file ends here.
    if (waiting == 0)
        return 0;

    const auto length = lengths[(size_t) first];
    std::memcpy (destination, slots.data() + (size_t) first * (size_t) chunkSize, (size_t) length);
    first = (first + 1) % chunksAhead;
    --waiting;
    changed.notify_all();
    return length;
}

void FileReadAhead::cancel()
{
    const std::lock_guard<std::mutex> guard (lock);
    cancelled = true;
    changed.notify_all();
}

bool FileReadAhead::waitUntilClosed (int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [this] { return closed; });
}
