#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

// Reads a file on a thread of its own, a bounded number of chunks ahead of
// the one who takes them. The taker can give up at any moment: a read that
// blocks (a stalled disk, a hung network share) then holds up only the reader
// thread, which ends by itself once that read returns. The reader owns a share
// of this object, so whoever started it may let go of it at once.
class FileReadAhead
{
public:
    // Opens the file and starts reading it in chunks of chunkSize, at most
    // chunksAhead of them waiting to be taken.
    static std::shared_ptr<FileReadAhead> start (const juce::File& file, int chunkSize, int chunksAhead);

    enum class Opening
    {
        opened,
        failed,
        cancelled
    };

    // Waits until the file is open, or could not be opened, or cancel() was called.
    Opening waitUntilOpened();

    // Copies the next chunk into the destination (chunkSize bytes of room) and
    // returns its length: chunkSize, or less for the last one, which may be
    // empty (also where reading failed). -1 once cancelled.
    int takeChunk (char* destination);

    // Ends every wait at once, now and later; the reader stops after the read
    // in progress, if any, and closes the file.
    void cancel();

    // True once the reader has closed the file, after the last chunk or a
    // cancel; waits at most timeoutMs for it.
    bool waitUntilClosed (int timeoutMs);

    FileReadAhead (const juce::File& file, int chunkSize, int chunksAhead);

    // Called on every reader's thread before each read; a test sets it to
    // stall the reader as a hung disk would. Null: none.
    using ReadHook = void (*)();
    static void setReadHookForTests (ReadHook hook) noexcept;

private:
    void readAll();
    void readChunks (juce::InputStream& stream);
    // False once cancelled; else the slot to read the next chunk into.
    bool waitForRoom (int& freeSlot);
    void publishOpening (Opening outcome);
    void publishClosed();

    const juce::File file;
    const int chunkSize;
    const int chunksAhead;

    // Everything below is guarded by the lock; the condition wakes both sides.
    // closed also means that no further chunk will come.
    std::mutex lock;
    std::condition_variable changed;
    bool cancelled = false;
    bool opened = false;
    bool openFailed = false;
    bool closed = false;
    // A ring of chunksAhead slots; a slot's length says how much of it holds data.
    std::vector<char> slots;
    std::vector<int> lengths;
    int first = 0;
    int waiting = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileReadAhead)
};
