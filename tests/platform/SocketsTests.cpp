// What the socket calls of the platform layer answer, the same on every
// system: built into the native platform tests and into the Windows ones
// that run under Wine. Loopback connections on ports the system chooses.

#include "platform/Platform.h"
#include "tests/platform/LoopbackConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// The byte at a position of the test stream: a pattern that does not repeat
// within a block, so that a part sent twice or left out shows.
char patternAt (juce::int64 position) { return (char) ((position * 7 + position / 251) & 0xFF); }

// Asks peerHasLeft until it says yes or a few seconds have passed: the news
// of a close travels through the system's loopback, not at once.
bool peerLeavesWithinSeconds (int handle)
{
    for (int attempt = 0; attempt < 300; ++attempt)
    {
        if (platform::peerHasLeft (handle))
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return false;
}

constexpr int noSocket = -1;
} // namespace

TEST (Sockets, ACallOnNoSocketFailsWithoutHarm)
{
    char byte = 'x';
    EXPECT_EQ (platform::sendWithoutWaiting (noSocket, &byte, 1), -1);
    EXPECT_TRUE (platform::peerHasLeft (noSocket));
    EXPECT_FALSE (platform::stopBlockingOnSocket (noSocket));
    platform::shutdownSocket (noSocket);
}

// Sends whatever part the connection takes, moves on by exactly that part,
// and finds on the other side every byte once and in order.
TEST (Sockets, PartialSendsMoveOnByExactlyWhatWasTaken)
{
    auto pair = connectOnLoopback();
    ASSERT_NE (pair.sender, nullptr);
    ASSERT_TRUE (platform::stopBlockingOnSocket (pair.sender->getRawSocketHandle()));

    constexpr int blockSize = 1 << 20; // beyond what a socket buffers
    std::vector<char> block (blockSize);
    juce::int64 sent = 0;
    int partialSends = 0;

    for (;;)
    {
        for (int i = 0; i < blockSize; ++i)
            block[(size_t) i] = patternAt (sent + i);

        const auto taken = platform::sendWithoutWaiting (pair.sender->getRawSocketHandle(), block.data(), blockSize);
        ASSERT_GE (taken, 0);
        ASSERT_LE (taken, blockSize);
        if (taken == 0)
            break;

        partialSends += taken < blockSize ? 1 : 0;
        sent += taken;
    }

    EXPECT_GT (partialSends, 0) << "the connection never took a part of a block";
    ASSERT_GT (sent, 0);
    pair.sender->close();

    std::vector<char> received (65536);
    juce::int64 position = 0, mismatches = 0;
    for (;;)
    {
        const auto got = pair.receiver->read (received.data(), (int) received.size(), false);
        if (got <= 0)
            break;
        for (int i = 0; i < got; ++i)
            mismatches += received[(size_t) i] != patternAt (position + i) ? 1 : 0;
        position += got;
    }

    EXPECT_EQ (position, sent);
    EXPECT_EQ (mismatches, 0);
}

TEST (Sockets, NothingOfferedIsNothingTaken)
{
    auto pair = connectOnLoopback();
    ASSERT_NE (pair.sender, nullptr);
    ASSERT_TRUE (platform::stopBlockingOnSocket (pair.sender->getRawSocketHandle()));

    char byte = 'x';
    EXPECT_EQ (platform::sendWithoutWaiting (pair.sender->getRawSocketHandle(), &byte, 0), 0);
}

// peerHasLeft is true once the peer closed or reset the connection without
// sending anything first, and false while it is there or has sent data.
TEST (Sockets, APeerHasLeftOnlyWhenItClosedWithNothingUnread)
{
    enum class Peer { staysConnected, sendsAndStays, sendsAndCloses, closes, shutsDownItsSending };

    struct Case
    {
        Peer peer;
        bool left;
    };
    const Case cases[] = { { Peer::staysConnected, false }, { Peer::sendsAndStays, false },
                           { Peer::sendsAndCloses, false }, { Peer::closes, true },
                           { Peer::shutsDownItsSending, true } };

    for (const auto& c : cases)
    {
        auto pair = connectOnLoopback();
        ASSERT_NE (pair.sender, nullptr);
        const auto handle = pair.sender->getRawSocketHandle();

        if (c.peer == Peer::sendsAndStays || c.peer == Peer::sendsAndCloses)
        {
            ASSERT_EQ (pair.receiver->write ("x", 1), 1);
        }

        if (c.peer == Peer::sendsAndCloses || c.peer == Peer::closes)
            pair.receiver->close();

        if (c.peer == Peer::shutsDownItsSending)
            platform::shutdownSocket (pair.receiver->getRawSocketHandle());

        if (c.left)
        {
            EXPECT_TRUE (peerLeavesWithinSeconds (handle)) << (int) c.peer;
        }
        else
        {
            // Long enough for a close to travel, as in the cases above.
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
            EXPECT_FALSE (platform::peerHasLeft (handle)) << (int) c.peer;
        }
    }
}

// A send on a socket whose peer has gone fails with -1 and never ends the
// process (a broken pipe raises no signal).
TEST (Sockets, SendingToAPeerThatHasGoneFails)
{
    auto pair = connectOnLoopback();
    ASSERT_NE (pair.sender, nullptr);
    ASSERT_TRUE (platform::stopBlockingOnSocket (pair.sender->getRawSocketHandle()));
    pair.receiver->close();

    char byte = 'x';
    int result = 0;
    for (int attempt = 0; attempt < 300; ++attempt)
    {
        result = platform::sendWithoutWaiting (pair.sender->getRawSocketHandle(), &byte, 1);
        if (result < 0)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    EXPECT_EQ (result, -1);
}

// After shutdownSocket a call blocked on the socket ends at once.
TEST (Sockets, AShutdownEndsAReadBlockedOnAnotherThread)
{
    auto pair = connectOnLoopback();
    ASSERT_NE (pair.sender, nullptr);

    int readResult = 1;
    std::thread reader (
        [&]
        {
            char byte = 0;
            readResult = pair.receiver->read (&byte, 1, true);
        });

    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    platform::shutdownSocket (pair.receiver->getRawSocketHandle());
    reader.join();

    EXPECT_LE (readResult, 0);
}
