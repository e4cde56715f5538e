/*
 * Drives a FleetServer end to end over loopback: each test writes a random image file, starts the
 * server thread and connects plain sockets as mixers on Listener::listenPort. A mixer must receive
 * a four-byte length followed by the image. poll() returns one row per accepted mixer, and a row's
 * result stays -1 until its transfer ends. getResult() also stays -1 while the server still
 * accepts, and becomes 0 once it has the mixers it wanted or stopAccepting() was called. The tests
 * also cover cancelling blocked sends, a port already in use, and descriptor leaks over repeated
 * stops.
 */
#include "SocketTestHelpers.h"

#include "net/FleetServer.h"
#include "net/Listener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Size of the big-endian length prefix sent before the image; reads ask for the image size plus
// this.
constexpr int lengthFieldSize = 4;

// Seeding the generator with the size gives the same bytes on every run for a given size. The
// returned block is exactly what went to disk, so tests compare the received bytes against it.
juce::MemoryBlock writeImage (const juce::File& file, int size)
{
    juce::MemoryBlock content ((size_t) size);
    juce::Random random (size);
    for (size_t i = 0; i < content.getSize(); ++i)
        content[i] = (char) random.nextInt (256);
    file.replaceWithData (content.getData(), content.getSize());
    return content;
}

// Builds what a mixer should receive: the image size as four bytes, most significant first, then
// the image. For 20000 bytes the field is 0x00 0x00 0x4E 0x20.
juce::MemoryBlock lengthThen (const juce::MemoryBlock& image)
{
    const auto size = (uint32_t) image.getSize();
    const uint8_t field[] = { (uint8_t) (size >> 24), (uint8_t) (size >> 16), (uint8_t) (size >> 8), (uint8_t) size };
    juce::MemoryBlock expected (field, sizeof (field));
    expected.append (image.getData(), image.getSize());
    return expected;
}

class FleetServerTest : public ::testing::Test
{
protected:
    // createTempFile only yields an unused path, so the folder is created here and removed with
    // its contents after each test.
    void SetUp() override { folder.createDirectory(); }
    void TearDown() override { folder.deleteRecursively(); }

    // Writes an image of the given size and starts a server for it.
    std::unique_ptr<FleetServer> startFleet (int imageSize, int mixersWanted)
    {
        // The expected bytes are stored before the server thread starts, so they are ready by the
        // time any mixer reads.
        image = writeImage (file, imageSize);
        auto fleet = std::make_unique<FleetServer> (file, mixersWanted);
        fleet->startThread();
        return fleet;
    }

    juce::File folder = juce::File::createTempFile ("fleet-server-tests");
    juce::File file = folder.getChildFile ("image.upd");
    juce::MemoryBlock image;
};
} // namespace

TEST_F (FleetServerTest, EveryMixerGetsTheWholeImageOnItsOwnConnectionAndTheFileStays)
{
    auto fleet = startFleet (20000, 3);

    std::vector<std::unique_ptr<juce::StreamingSocket>> mixers;
    for (int i = 0; i < 3; ++i)
        mixers.push_back (nettest::connectWithRetry ("127.0.0.1", Listener::listenPort));

    for (auto& mixer : mixers)
    {
        ASSERT_NE (mixer, nullptr);
        // Each mixer reads exactly one prefix plus image; a short or late stream fails the
        // comparison.
        EXPECT_EQ (nettest::readExactly (*mixer, image.getSize() + lengthFieldSize, nettest::mustHappenMs), lengthThen (image));
    }

    // Rows appear as mixers are accepted, and -1 marks a transfer that has not ended, so this
    // waits for all three to finish before checking them.
    ASSERT_TRUE (nettest::waitUntil (
        [&]
        {
            const auto rows = fleet->poll();
            return rows.size() == 3
                   && std::all_of (rows.begin(), rows.end(), [] (const auto& row) { return row.result != -1; });
        },
        10000));

    for (const auto& row : fleet->poll())
    {
        EXPECT_EQ (row.result, 0);
        // The byte count covers the image only, without the length field.
        EXPECT_EQ (row.imageBytesSent, (juce::int64) image.getSize());
        EXPECT_EQ (row.address, "127.0.0.1");
        EXPECT_GE (row.endedMs, row.acceptedMs);
    }

    EXPECT_EQ (fleet->getResult(), 0) << "it stops accepting once it has the mixers it wanted";
    // Serving must leave the image file in place.
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (FleetServerTest, AMixerBeyondTheNumberWantedIsNotServed)
{
    auto fleet = startFleet (1000, 1);
    auto first = nettest::connectWithRetry ("127.0.0.1", Listener::listenPort);
    ASSERT_NE (first, nullptr);
    // getResult() becoming 0 means the server has stopped accepting after its one mixer.
    ASSERT_TRUE (nettest::waitUntil ([&] { return fleet->getResult() == 0; }, nettest::mustHappenMs));

    juce::StreamingSocket second;
    // Nothing listens any more, so the connect fails within its 500 ms timeout and no second row
    // is added.
    EXPECT_FALSE (second.connect ("127.0.0.1", Listener::listenPort, 500));
    EXPECT_EQ (fleet->poll().size(), 1u);
}

TEST_F (FleetServerTest, CancelEndsStalledAndPacedTransfersTogether)
{
    // An 8 MiB image is far larger than the socket buffers, so no transfer can complete while the
    // mixers read nothing.
    auto fleet = startFleet (8 * 1024 * 1024, 4);

    // The mixers read nothing: the socket buffers fill and the sends block.
    std::vector<std::unique_ptr<juce::StreamingSocket>> mixers;
    for (int i = 0; i < 4; ++i)
        mixers.push_back (nettest::connectWithRetry ("127.0.0.1", Listener::listenPort));
    ASSERT_TRUE (nettest::waitUntil ([&] { return fleet->poll().size() == 4; }, nettest::mustHappenMs));
    // Gives every transfer time to fill its buffers and block in a send.
    juce::Thread::sleep (800);

    fleet->cancelTransfers();

    // poll() is read straight after cancelTransfers(), so the test relies on cancelTransfers()
    // returning only after every transfer has stored a final result and a partial byte count.
    for (const auto& row : fleet->poll())
    {
        EXPECT_NE (row.result, -1);
        EXPECT_LT (row.imageBytesSent, 8 * 1024 * 1024);
    }
}

TEST_F (FleetServerTest, ASecondServerFindsThePortTaken)
{
    auto first = startFleet (1000, 1);
    ASSERT_TRUE (nettest::waitUntil ([&] { return first->isListening(); }, nettest::mustHappenMs));

    // The first server still holds the port, so this one must give up with cannotListen instead of
    // waiting.
    FleetServer second (file, 1);
    second.startThread();
    ASSERT_TRUE (nettest::waitUntil ([&] { return second.getResult() != -1; }, nettest::mustHappenMs));
    EXPECT_EQ (second.getResult(), FleetServer::cannotListen);
    EXPECT_FALSE (second.isListening());
}

TEST_F (FleetServerTest, StoppingBeforeAnyMixerEndsTheWaitAndServesNobody)
{
    auto fleet = startFleet (1000, 5);
    ASSERT_TRUE (nettest::waitUntil ([&] { return fleet->isListening(); }, nettest::mustHappenMs));

    // stopAccepting() has to end the wait even though no mixer will ever connect, and the result
    // is 0, not an error.
    fleet->stopAccepting();
    ASSERT_TRUE (nettest::waitUntil ([&] { return fleet->getResult() != -1; }, nettest::mustHappenMs));
    EXPECT_EQ (fleet->getResult(), 0);
    EXPECT_TRUE (fleet->poll().empty()) << "the connection that ends the wait is no mixer";
}

TEST_F (FleetServerTest, StopsLeaveNoDescriptorAndNoHalfOpenMixer)
{
    // Every other round a mixer connects just as the server is stopped: it
    // was either served or still queued, and either way its connection ends.
    image = writeImage (file, 1000);
    // Counted after the image file is written, so the total changes only for descriptors the
    // servers leave behind.
    const auto descriptorsBefore = nettest::countDescriptors();

    for (int round = 0; round < 100; ++round)
    {
        // A fresh server each round on the same file; each one must bind the port the previous one
        // released.
        auto fleet = std::make_unique<FleetServer> (file, 5);
        fleet->startThread();
        ASSERT_TRUE (nettest::waitUntil ([&] { return fleet->isListening(); }, nettest::mustHappenMs)) << "round " << round;

        std::unique_ptr<juce::StreamingSocket> mixer;
        if (round % 2 == 1)
        {
            mixer = nettest::connectWithRetry ("127.0.0.1", Listener::listenPort);
            ASSERT_NE (mixer, nullptr) << "round " << round;
        }

        fleet->stopAccepting();
        ASSERT_TRUE (nettest::waitUntil ([&] { return fleet->getResult() != -1; }, nettest::mustHappenMs)) << "round " << round;
        EXPECT_EQ (fleet->getResult(), 0);
        // Destroying the server must close any connection it still holds, whether it was served or
        // still queued.
        fleet.reset();

        if (mixer != nullptr)
        {
            ASSERT_TRUE (nettest::seesConnectionEnd (*mixer, nettest::mustHappenMs)) << "round " << round;
        }
    }

    EXPECT_EQ (nettest::countDescriptors(), descriptorsBefore);
    juce::StreamingSocket probe;
    // Opening one more listener on the port shows the last server released it.
    EXPECT_TRUE (probe.createListener (Listener::listenPort)) << "the port is free again";
}
