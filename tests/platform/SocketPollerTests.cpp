/*
 * Exercises platform::SocketPoller (timed waits, wait without a deadline, wake, watch, unwatch)
 * together with stopBlockingOnSocket and sendWithoutWaiting, on a loopback pair from
 * connectOnLoopback. A sender is made non-blocking and filled until a send takes nothing. Its key
 * must then show up in the ready keys only once the peer reads or goes away. The last test checks
 * that processCpuSeconds and residentBytes grow with busy work and with touched memory.
 */
#include "platform/Platform.h"
#include "tests/platform/LoopbackConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

// The poller on loopback connections with ports that the system chooses: no
// fixed port, no broadcast, nothing beyond this machine.

namespace
{
using Clock = std::chrono::steady_clock;

long long microsecondsSince (Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - start).count();
}

// "At once" against "after the whole wait", with room for a busy machine.
constexpr long long promptlyUs = 2000000;
// A wait not ended early would take 15 times promptlyUs, so the two outcomes cannot be confused.
constexpr juce::int64 longWaitUs = 30000000;

// Sends until the connection takes nothing more; the bytes it took.
juce::int64 fillUp (juce::StreamingSocket& socket)
{
    std::vector<char> block (65536, 'x');
    juce::int64 total = 0;

    for (;;)
    {
        const auto taken = platform::sendWithoutWaiting (socket.getRawSocketHandle(), block.data(), (int) block.size());
        // A send that takes 0 means the connection is full and gives the total so far; a negative
        // result gives -1, which callers assert against.
        if (taken <= 0)
            return taken == 0 ? total : -1;
        total += taken;
    }
}

void drain (juce::StreamingSocket& socket, juce::int64 bytes)
{
    std::vector<char> block (65536);
    while (bytes > 0)
    {
        // A non-blocking read returns what has arrived, at most 64 KiB or what is still owed; 0 or
        // an error stops the loop, so a closed peer cannot make it spin.
        const auto got = socket.read (block.data(), (int) std::min<juce::int64> (bytes, (juce::int64) block.size()), false);
        if (got <= 0)
            return;
        bytes -= got;
    }
}
} // namespace

TEST (SocketPoller, ADeadlineNeverEndsTheWaitEarly)
{
    platform::SocketPoller poller;
    ASSERT_TRUE (poller.isUsable());
    platform::SocketPoller::Keys ready;

    for (const auto microseconds : { 1, 300, 1000, 2500, 20000 })
    {
        for (int round = 0; round < 20; ++round)
        {
            const auto start = Clock::now();
            poller.wait (microseconds, ready);
            // The deadline is a minimum: the wait may run late, but never short.
            EXPECT_GE (microsecondsSince (start), microseconds);
            EXPECT_TRUE (ready.empty());
        }
    }
}

TEST (SocketPoller, AWakeFromAnotherThreadEndsAWaitWithoutDeadline)
{
    platform::SocketPoller poller;
    platform::SocketPoller::Keys ready;

    std::thread waker ([&poller] { std::this_thread::sleep_for (std::chrono::milliseconds (50)); poller.wake(); });
    const auto start = Clock::now();
    // -1 means no deadline, so only wake() can end this wait within promptlyUs.
    poller.wait (-1, ready);
    waker.join();

    EXPECT_LT (microsecondsSince (start), promptlyUs);
    EXPECT_TRUE (ready.empty());
}

TEST (SocketPoller, AWakeBeforeTheWaitEndsTheNextWait)
{
    platform::SocketPoller poller;
    platform::SocketPoller::Keys ready;

    // A wake with no wait in progress must be kept and then end the next wait.
    poller.wake();
    const auto start = Clock::now();
    poller.wait (longWaitUs, ready);
    EXPECT_LT (microsecondsSince (start), promptlyUs);
}

TEST (SocketPoller, AFullConnectionIsReportedOnceItsPeerReads)
{
    auto pair = connectOnLoopback();
    ASSERT_NE (pair.sender, nullptr);
    ASSERT_TRUE (platform::stopBlockingOnSocket (pair.sender->getRawSocketHandle()));

    // A busy system may still grow the connection's buffers for a moment
    // after it first says they are full: fill until a later look finds no
    // room either.
    auto filled = fillUp (*pair.sender);
    ASSERT_GT (filled, 0);
    for (int look = 0; look < 20; ++look)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        const auto more = fillUp (*pair.sender);
        // A negative result means the send failed rather than finding the connection full.
        ASSERT_GE (more, 0);
        if (more == 0)
            break;
        filled += more;
    }

    platform::SocketPoller poller;
    constexpr uint64_t key = 42;
    // An arbitrary value; wait must hand back exactly this key for the socket.
    ASSERT_TRUE (poller.watch (pair.sender->getRawSocketHandle(), key));

    platform::SocketPoller::Keys ready;
    poller.wait (20000, ready);
    EXPECT_TRUE (ready.empty()) << "a connection whose peer reads nothing has no room";

    // Draining exactly the bytes sent frees the buffers, which makes the socket writable.
    std::thread reader ([&] { drain (*pair.receiver, filled); });
    const auto start = Clock::now();
    poller.wait (longWaitUs, ready);
    reader.join();

    EXPECT_LT (microsecondsSince (start), promptlyUs);
    ASSERT_EQ (ready, platform::SocketPoller::Keys { key });
    // The report is borne out: a send now takes a byte.
    EXPECT_GT (platform::sendWithoutWaiting (pair.sender->getRawSocketHandle(), "x", 1), 0);

    // Once it is no longer watched, its room wakes nobody.
    poller.unwatch (pair.sender->getRawSocketHandle());
    poller.wait (20000, ready);
    EXPECT_TRUE (ready.empty());
}

TEST (SocketPoller, AFullConnectionWhosePeerGoesAwayIsReportedAndItsSendFails)
{
    auto pair = connectOnLoopback();
    ASSERT_NE (pair.sender, nullptr);
    ASSERT_TRUE (platform::stopBlockingOnSocket (pair.sender->getRawSocketHandle()));
    ASSERT_GT (fillUp (*pair.sender), 0);

    platform::SocketPoller poller;
    ASSERT_TRUE (poller.watch (pair.sender->getRawSocketHandle(), 7));

    // Closing with unread data resets the connection.
    pair.receiver->close();
    platform::SocketPoller::Keys ready;
    const auto start = Clock::now();
    poller.wait (longWaitUs, ready);

    EXPECT_LT (microsecondsSince (start), promptlyUs);
    ASSERT_EQ (ready, platform::SocketPoller::Keys { 7 });

    char byte = 0;
    int result = 0;
    // Up to 100 tries 10 ms apart; sends that still return 0 or more are allowed until the reset
    // reaches the sender.
    for (int attempt = 0; attempt < 100 && (result = platform::sendWithoutWaiting (pair.sender->getRawSocketHandle(), &byte, 1)) >= 0; ++attempt)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (result, -1);
}

TEST (SocketPoller, SendWithoutWaitingTakesWhatARoomyConnectionHasRoomFor)
{
    auto pair = connectOnLoopback();
    ASSERT_NE (pair.sender, nullptr);
    ASSERT_TRUE (platform::stopBlockingOnSocket (pair.sender->getRawSocketHandle()));

    const char message[] = "length then chunks";
    // sizeof counts the closing NUL, so the received buffer is a C string that STREQ can compare.
    EXPECT_EQ (platform::sendWithoutWaiting (pair.sender->getRawSocketHandle(), message, (int) sizeof (message)),
               (int) sizeof (message));

    char received[sizeof (message)] {};
    EXPECT_EQ (pair.receiver->read (received, (int) sizeof (received), true), (int) sizeof (received));
    EXPECT_STREQ (received, message);
}

TEST (Measurements, CpuTimeGrowsWithWorkAndResidentMemoryWithUse)
{
    const auto cpuBefore = platform::processCpuSeconds();
    // volatile keeps the busy loop from being optimised away.
    volatile double sink = 0;
    const auto start = Clock::now();
    while (microsecondsSince (start) < 200000)
        sink = sink + 1.0;
    EXPECT_GT (platform::processCpuSeconds(), cpuBefore);

    const auto residentBefore = platform::residentBytes();
    ASSERT_GT (residentBefore, 0);
    constexpr size_t touched = 64 * 1024 * 1024;
    std::vector<char> memory (touched, 1);
    // Filling the vector writes every byte, so its pages must be resident; half of 64 MiB, 32 MiB,
    // is the least growth accepted.
    EXPECT_GE (platform::residentBytes(), residentBefore + (juce::int64) touched / 2);
}
