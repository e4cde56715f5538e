#include "MixerEmulator.h"

#include "Sha256.h"

#include "json/JsonLine.h"

#include <cmath>

namespace
{
// A high-resolution millisecond counter; only differences and comparisons with the deadline are
// used.
double now() { return juce::Time::getMillisecondCounterHiRes(); }

constexpr uint8_t magicHigh = 0x20, magicLow = 0x00;
const char identification[] = "ZRV417KLV";
// The length of "ZRV417KLV" without its terminating NUL.
constexpr int identificationSize = 9;

// Milliseconds to a tenth, as a number.
double tenths (double milliseconds) { return std::round (milliseconds * 10.0) / 10.0; }
} // namespace

MixerEmulator::MixerEmulator (const EmulatorOptions& optionsToUse) : options (optionsToUse) {}

// Clamped at 0 once the deadline has passed. Because the timeout is at most 1000000 s, or 1e9 ms,
// the remaining time fits in an int.
int MixerEmulator::millisecondsLeft() const { return juce::jmax (0, (int) (deadline - now())); }

MixerEmulator::Summary MixerEmulator::run()
{
    deadline = now() + options.timeoutSeconds * 1000.0;

    // The true argument enables broadcasting, so broadcast announcements reach the socket.
    juce::DatagramSocket udp (true);
    if (! udp.bindToPort (announcementPort))
    {
        summary.verdict = "cannot-listen";
        return summary;
    }

    if (! options.connect)
    {
        // Asks for INT_MAX announcements, so listening stops only at the deadline; the verdict is
        // then ok if at least announcementsBeforeConnect valid ones arrived.
        hearAnnouncements (udp, std::numeric_limits<int>::max());
        summary.verdict = summary.announcements >= options.announcementsBeforeConnect ? "ok" : "timeout";
        return summary;
    }

    if (! hearAnnouncements (udp, options.announcementsBeforeConnect))
    {
        summary.verdict = "timeout";
        return summary;
    }

    juce::StreamingSocket connection;
    if (! connectToAnnouncedAddress (connection))
    {
        // Separates a connection that failed while time remained from one that ran out of time.
        summary.verdict = millisecondsLeft() > 0 ? "connect-failed" : "timeout";
        return summary;
    }

    // durationMs covers only the transfer, not listening or connecting.
    const auto started = now();
    summary.verdict = receiveImage (connection);
    summary.durationMs = now() - started;
    return summary;
}

bool MixerEmulator::connectToAnnouncedAddress (juce::StreamingSocket& connection)
{
    // The PC may announce a moment before it listens: keep trying for a while,
    // but only ever the address and port that it announced.
    const auto giveUpAt = juce::jmin (deadline, now() + connectPatienceMs);

    while (now() < giveUpAt)
    {
        // Each attempt may use all the remaining time, but never less than 1 ms.
        if (connection.connect (summary.announcedAddress, summary.announcedPort, juce::jmax (1, millisecondsLeft())))
            return true;

        // Waits 20 ms between failed attempts.
        juce::Thread::sleep (20);
    }

    return false;
}

bool MixerEmulator::hearAnnouncements (juce::DatagramSocket& socket, int wanted)
{
    // wanted is a total count of valid announcements, so ones heard in earlier calls count toward
    // it.
    while (summary.announcements < wanted)
    {
        const auto left = millisecondsLeft();
        // waitUntilReady returns 1 when data can be read; a time-out or error ends listening with
        // false.
        if (left <= 0 || socket.waitUntilReady (true, left) != 1)
            return false;

        uint8_t datagram[1500];
        juce::String sender;
        int senderPort = 0;
        const auto size = socket.read (datagram, (int) sizeof (datagram), false, sender, senderPort);

        // A negative size means the read failed and nothing is counted. A datagram of any other
        // length than 8 is counted as invalid by parseAnnouncement.
        if (size >= 0)
            noteAnnouncement (datagram, size, sender);
    }

    return true;
}

std::optional<MixerEmulator::Announcement> MixerEmulator::parseAnnouncement (const uint8_t* bytes, int size)
{
    // Example: 20 00 1F 90 C0 A8 01 05 gives port 8080 (0x1F90) and address 192.168.1.5.
    if (size != 8 || bytes[0] != magicHigh || bytes[1] != magicLow)
        return std::nullopt;

    Announcement announcement;
    announcement.port = (bytes[2] << 8) | bytes[3];
    announcement.address = juce::String (bytes[4]) + "." + juce::String (bytes[5]) + "." + juce::String (bytes[6])
                           + "." + juce::String (bytes[7]);

    if (announcement.port == 0)
        return std::nullopt;

    return announcement;
}

juce::int64 MixerEmulator::parseLength (const uint8_t* field)
{
    // Each byte is cast to uint32_t before shifting, so 0x80 << 24 stays unsigned; the result runs
    // from 0 to 4294967295 and is never negative.
    return (juce::int64) (((uint32_t) field[0] << 24) | ((uint32_t) field[1] << 16) | ((uint32_t) field[2] << 8)
                          | field[3]);
}

void MixerEmulator::noteAnnouncement (const uint8_t* bytes, int size, const juce::String& sender)
{
    const auto announcement = parseAnnouncement (bytes, size);

    if (! announcement)
    {
        ++summary.invalidAnnouncements;
        return;
    }

    // The mixer connects to the address in the payload, whatever address
    // the datagram came from.
    if (summary.announcements == 0)
    {
        summary.announcedAddress = announcement->address;
        summary.announcedPort = announcement->port;
    }

    // The comparison is between dotted-address strings.
    if (announcement->address != sender)
        summary.addressDiffersFromSource = true;

    ++summary.announcements;
    summary.sources.addIfNotAlreadyThere (sender);

    // Only arrivals that name the target address feed the mean, computed as (last - first) / (n -
    // 1). Arrivals at 0, 1000 and 2100 ms give 1050 ms.
    if (announcement->address == summary.announcedAddress)
    {
        arrivals.add (now());
        if (arrivals.size() > 1)
            summary.meanIntervalMs = (arrivals.getLast() - arrivals.getFirst()) / (arrivals.size() - 1);
    }
}

// Loops because a non-blocking read may return fewer bytes than asked for. Returns false on a
// time-out, an error or a closed connection.
bool MixerEmulator::readFully (juce::StreamingSocket& connection, void* destination, int size)
{
    auto* next = static_cast<char*> (destination);

    while (size > 0)
    {
        const auto left = millisecondsLeft();
        if (left <= 0 || connection.waitUntilReady (true, left) != 1)
            return false;

        const auto got = connection.read (next, size, false);
        if (got <= 0)
            return false;

        next += got;
        size -= got;
    }

    return true;
}

juce::String MixerEmulator::receiveImage (juce::StreamingSocket& connection)
{
    uint8_t lengthField[4];
    // Fewer than 4 bytes is "short" while time remains and "timeout" once it has run out.
    if (! readFully (connection, lengthField, 4))
        return millisecondsLeft() > 0 ? "short" : "timeout";

    const auto length = parseLength (lengthField);
    summary.declaredLength = length;

    std::unique_ptr<juce::FileOutputStream> output;
    // A default File means no --output was given.
    if (options.output != juce::File())
    {
        // Deleted first because FileOutputStream appends to a file that already exists.
        options.output.deleteFile();
        output = std::make_unique<juce::FileOutputStream> (options.output);
        if (output->failedToOpen())
            return "output-failed";
    }

    Sha256 digest;
    juce::MemoryBlock head;
    // A slow mixer reads the chunks the PC writes; a fast one takes what is there.
    const int chunk = options.readDelayMs > 0 ? 1024 : 65536;
    juce::HeapBlock<char> buffer ((size_t) chunk);
    bool stalled = false;

    // A declared length of 0 skips the loop entirely, and judge then returns bad-identification.
    while (summary.bytesReceived < length)
    {
        // Checked before each read. wanted is capped just below, so exactly dropAfter bytes are
        // read: with dropAfter 100 and a length of 1000, the first read asks for at most 100.
        if (options.dropAfter >= 0 && summary.bytesReceived >= options.dropAfter)
        {
            connection.close();
            return "dropped";
        }

        auto wanted = (int) juce::jmin ((juce::int64) chunk, length - summary.bytesReceived);
        if (options.dropAfter >= 0)
            wanted = (int) juce::jmin ((juce::int64) wanted, options.dropAfter - summary.bytesReceived);
        // The stall happens only once. Until then, wanted is capped so that the stall starts
        // exactly at stallAfter bytes.
        if (! stalled && options.stallAfter >= 0)
        {
            if (summary.bytesReceived >= options.stallAfter)
            {
                // Reads nothing meanwhile: the PC's sends fill the buffers and block.
                const auto left = millisecondsLeft();
                // When stallMs is 0 it sleeps out the remaining time, so the next wait returns
                // timeout.
                juce::Thread::sleep (options.stallMs > 0 ? juce::jmin (options.stallMs, left) : left);
                stalled = true;
                continue;
            }
            wanted = (int) juce::jmin ((juce::int64) wanted, options.stallAfter - summary.bytesReceived);
        }

        const auto left = millisecondsLeft();
        if (left <= 0 || connection.waitUntilReady (true, left) != 1)
            return "timeout";

        const auto got = connection.read (buffer.get(), wanted, false);
        if (got <= 0)
            return "short";

        digest.update (buffer.get(), (size_t) got);
        // head keeps only the first 9 bytes, even when they arrive spread over several reads.
        if (head.getSize() < identificationSize)
            head.append (buffer.get(), (size_t) juce::jmin (got, identificationSize - (int) head.getSize()));
        if (output != nullptr && ! output->write (buffer.get(), (size_t) got))
            return "output-failed";

        summary.bytesReceived += got;

        if (options.readDelayMs > 0)
            juce::Thread::sleep (options.readDelayMs);
    }

    if (output != nullptr)
        output->flush();

    summary.sha256 = Sha256::toHex (digest.finish());
    return judge (head, summary.sha256);
}

juce::String MixerEmulator::judge (const juce::MemoryBlock& head, const juce::String& sha256) const
{
    // The identification is checked before the digest, so an image that fails both reports
    // bad-identification.
    if (head.getSize() < identificationSize || ! head.matches (identification, identificationSize))
        return "bad-identification";

    if (options.expectedSha256.isNotEmpty() && options.expectedSha256 != sha256)
        return "sha256-mismatch";

    return "ok";
}

juce::String MixerEmulator::Summary::toJson() const
{
    juce::Array<juce::var> sourceList;
    for (const auto& source : sources)
        sourceList.add (source);

    // Writes JSON null for any field that was never learned, such as the port or length after an
    // early failure.
    const auto orNull = [] (bool known, const juce::var& value) { return known ? value : juce::var(); };

    return JsonLine()
        .set ("verdict", verdict)
        .set ("announcements", announcements)
        .set ("invalid_announcements", invalidAnnouncements)
        .set ("sources", sourceList)
        .set ("announced_address", orNull (announcedAddress.isNotEmpty(), announcedAddress))
        .set ("announced_port", orNull (announcedPort != 0, announcedPort))
        .set ("address_differs_from_source", addressDiffersFromSource)
        .set ("mean_interval_ms", orNull (meanIntervalMs.has_value(), tenths (meanIntervalMs.value_or (0))))
        .set ("declared_length", orNull (declaredLength.has_value(), declaredLength.value_or (0)))
        .set ("bytes_received", bytesReceived)
        .set ("duration_ms", tenths (durationMs))
        .set ("sha256", orNull (sha256.isNotEmpty(), sha256))
        .toString();
}
