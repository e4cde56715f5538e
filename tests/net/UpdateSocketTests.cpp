// The firmware transfer on a real TCP connection, inside the test's own
// network namespace.

#include "SocketTestHelpers.h"
#include "TestImages.h"
#include "net/Listener.h"
#include "net/Update.h"

#include <gtest/gtest.h>

namespace
{
// A connected pair on 127.0.0.1:54000: the side the PC sends on (accepted by
// the Listener) and the mixer's side.
struct Connection
{
    std::unique_ptr<juce::StreamingSocket> pc;
    std::unique_ptr<juce::StreamingSocket> mixer;
};

Connection connectMixer()
{
    Listener listener (nettest::loopbackNetwork());
    listener.startThread();
    Connection pair;
    pair.mixer = nettest::connectWithRetry ("127.0.0.1", Listener::listenPort);
    nettest::waitUntil ([&] { return listener.getResult() != -1; }, nettest::mustHappenMs);
    if (listener.getResult() == 0)
        pair.pc.reset (listener.getConnection());
    return pair;
}

// True once the transfer has sent part of its file and then nothing more for
// a while: its send is blocked.
bool sendStaysBlocked (const Update& update)
{
    auto lastSent = update.getBytesSent();
    auto lastChange = juce::Time::getMillisecondCounterHiRes();

    return nettest::waitUntil (
        [&]
        {
            const auto sent = update.getBytesSent();
            const auto now = juce::Time::getMillisecondCounterHiRes();
            if (sent != lastSent)
            {
                lastSent = sent;
                lastChange = now;
            }
            return sent > 0 && sent < update.getBytesTotal() && now - lastChange > 300.0;
        },
        nettest::mustHappenMs);
}

class UpdateOnSocket : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pair = connectMixer();
        ASSERT_NE (pair.pc, nullptr);
        ASSERT_NE (pair.mixer, nullptr);
    }

    juce::File writeUpdateFile (const juce::MemoryBlock& content) { return scratch.writeUpdateFile (content); }

    nettest::ScratchFolder scratch;
    Connection pair;
};
} // namespace

TEST_F (UpdateOnSocket, MixerReceivesLengthAndFileByteExact)
{
    const auto content = nettest::imageOfSize (2500);
    const auto file = writeUpdateFile (content);

    Update update (pair.pc.get(), file);
    update.startThread();
    const auto received = nettest::readExactly (*pair.mixer, 4 + content.getSize(), nettest::mustHappenMs);

    ASSERT_TRUE (nettest::waitUntil ([&] { return update.getResult() != -1; }, nettest::mustHappenMs));
    EXPECT_EQ (update.getResult(), 0);
    ASSERT_EQ (received.getSize(), 4 + content.getSize());
    EXPECT_EQ (juce::MemoryBlock (received.getData(), 4), juce::MemoryBlock ("\x00\x00\x09\xC4", 4));
    EXPECT_EQ (juce::MemoryBlock (static_cast<const char*> (received.getData()) + 4, content.getSize()), content);
    EXPECT_FALSE (file.exists());
    // The connection stays open after the last byte.
    EXPECT_TRUE (pair.pc->isConnected());
}

TEST_F (UpdateOnSocket, MixerVanishingMidTransferGivesCode3AndTheProgramLives)
{
    const auto file = writeUpdateFile (nettest::imageOfSize (512 * 1024));

    Update update (pair.pc.get(), file);
    update.startThread();
    ASSERT_EQ (nettest::readExactly (*pair.mixer, 3000, nettest::mustHappenMs).getSize(), 3000u);
    pair.mixer.reset(); // unread data pending: the close resets the connection

    ASSERT_TRUE (nettest::waitUntil ([&] { return update.getResult() != -1; }, nettest::mustHappenMs));
    EXPECT_EQ (update.getResult(), Update::cannotSendData);
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (UpdateOnSocket, StalledMixerIsCancelledWithin200ms)
{
    const auto file = writeUpdateFile (nettest::imageOfSize (8 * 1024 * 1024));

    const auto threadsBefore = nettest::countThreads();
    auto update = std::make_unique<Update> (pair.pc.get(), file);
    update->startThread();
    // The mixer reads nothing: the socket buffers fill and the send blocks,
    // which shows as a count of sent bytes that stops growing short of the end.
    ASSERT_TRUE (sendStaysBlocked (*update));
    ASSERT_EQ (update->getResult(), -1);

    const auto before = juce::Time::getMillisecondCounterHiRes();
    update.reset();
    const auto took = juce::Time::getMillisecondCounterHiRes() - before;

    EXPECT_LE (took, nettest::teardownPromiseMs + nettest::loadedMachineMarginMs);
    EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
    EXPECT_TRUE (file.existsAsFile());

    // The transfer shut the connection down but left closing it to its
    // owner, so its number cannot have gone to another socket meanwhile.
    EXPECT_GE (pair.pc->getRawSocketHandle(), 0);
    EXPECT_TRUE (nettest::seesConnectionEnd (*pair.mixer, nettest::mustHappenMs));
}

TEST_F (UpdateOnSocket, CancelWhileDataFlowsStopsAtAChunkBoundary)
{
    const auto file = writeUpdateFile (nettest::imageOfSize (1024 * 1024));

    const auto threadsBefore = nettest::countThreads();
    auto update = std::make_unique<Update> (pair.pc.get(), file);
    update->startThread();
    ASSERT_EQ (nettest::readExactly (*pair.mixer, 20 * 1024, nettest::mustHappenMs).getSize(), 20u * 1024);

    update.reset();
    EXPECT_TRUE (nettest::threadCountSettlesAt (threadsBefore));
    EXPECT_TRUE (pair.pc->isConnected()); // stopped between chunks: nothing closed
    EXPECT_FALSE (file.existsAsFile()) << "a stopped transfer left the update file";

    const auto rest = nettest::readExactly (*pair.mixer, 1024 * 1024, 500);
    EXPECT_EQ ((20 * 1024 + rest.getSize() - 4) % 1024, 0u);
    EXPECT_LT (rest.getSize(), 1024u * 1024 - 20 * 1024);
}
