#include "firmware/ATCUnlocker.h"

#include "firmware/ArchiveCipher.h"
#include "firmware/ArchiveLocator.h"
#include "firmware/InflateWindow.h"
#include "firmware/PaddedCbcSource.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <new>
#include <string>
#include <vector>

// How an archive flows through the parts:
//
//   locateArchive (ArchiveLocator)   finds the token at the start, or the archive
//        |                           appended to a longer file
//   version gate, key                refuses 0x6A..0xC7; keys ArchiveCipher with
//        |                           Blowfish (older) or Rijndael-256 CBC (current)
//   header                           decrypted chunk by chunk; the first chunk must
//        |                           hold "Passcode"; ATCHeader parses the entries
//   PaddedCbcSource                  the data part, read in batches, decrypted,
//        |                           one chunk at a time, the last unpadded
//   InflateWindow                    zlib into 1024-byte windows, the damage policy,
//                                    the counts handed out and the stream's end

namespace
{
using Result = ATCUnlocker::Result;

const char passcode[] = "Passcode";
constexpr int chunkSize = ArchiveCipher::chunkSize;

// Versions from firstRefusedVersion to lastRefusedVersion are refused; up to
// lastOlderVersion the older format is read (Blowfish, no chaining value,
// the header's length in the leading word), above it the current one.
constexpr int32_t firstRefusedVersion = 0x6A;
constexpr int32_t lastRefusedVersion = 0xC7;
constexpr int32_t lastOlderVersion = 0x67;

// What getVersion says before an archive was opened.
constexpr int32_t currentFormatVersion = 0x69;

static_assert (ATCUnlocker::sliceSize == InflateWindow::sliceSize, "a slice is what the window holds at most");

bool isOlderVersion (int32_t version) { return version <= lastOlderVersion; }

bool readInt32 (std::istream& input, int32_t& value)
{
    char bytes[4];
    if (! readExactly (input, bytes, sizeof (bytes)))
        return false;
    value = readLittleEndian32 (bytes);
    return true;
}

bool containsPasscode (const char* chunk)
{
    const auto* end = chunk + chunkSize;
    return std::search (chunk, end, passcode, passcode + sizeof (passcode) - 1) != end;
}
} // namespace

//==============================================================================
class ATCUnlocker_impl
{
public:
    Result open (std::istream& input, const char* password)
    {
        window.finish();
        entries.clear();

        const auto location = locateArchive (input);
        if (location.found != ArchiveLocation::Found::archive || password == nullptr)
        {
            input.clear();
            return location.found == ArchiveLocation::Found::archive  ? ATCUnlocker::ok
                   : location.found == ArchiveLocation::Found::markedBroken ? ATCUnlocker::markedBroken
                                                                           : ATCUnlocker::notAnArchive;
        }

        int32_t headerLength = 0;
        if (const auto keyed = readVersionAndKey (input, password, location.leadingWord, headerLength);
            keyed != ATCUnlocker::ok)
        {
            input.clear();
            return keyed;
        }

        std::string headerText;
        if (const auto read = readHeader (input, headerLength, headerText); read != ATCUnlocker::ok)
            return read;

        if (! ATCHeader::parse (headerText, entries))
            return ATCUnlocker::damagedHeader;

        startDataPart (input);

        if (! window.start (damagedOlderDataAllowed && isOlderVersion (version)))
            return ATCUnlocker::decompressionFailed;

        return ATCUnlocker::ok;
    }

    int getEntryCount() const { return (int) entries.size(); }

    Result getEntry (ATCEntry& entry, uint32_t index) const
    {
        if (index >= entries.size())
            return ATCUnlocker::noSuchEntry;
        entry = entries[index];
        return ATCUnlocker::ok;
    }

    Result extract (std::ostream& output, std::istream& input, uint32_t count)
    {
        return window.extract (output, source, input, count) ? ATCUnlocker::ok : ATCUnlocker::decompressionFailed;
    }

    Result extractEntry (std::ostream& output, std::istream& input, int64_t size)
    {
        for (auto remaining = size; remaining > 0;)
        {
            const auto slice = (uint32_t) std::min<int64_t> (remaining, ATCUnlocker::sliceSize);

            if (! window.extract (output, source, input, slice))
                return ATCUnlocker::decompressionFailed;

            if (window.lastHandedOut() < slice)
                break;

            remaining -= slice;
        }

        return ATCUnlocker::ok;
    }

    Result verifyStreamEnd (std::istream& input, bool mustEndHere)
    {
        return window.verifyEnd (source, input, mustEndHere) ? ATCUnlocker::ok : ATCUnlocker::decompressionFailed;
    }

    Result close() { return window.finish() ? ATCUnlocker::ok : ATCUnlocker::decompressionFailed; }

    int32_t getVersion() const { return version; }

    void allowDamagedOlderData (bool allow) { damagedOlderDataAllowed = allow; }

private:
    Result readVersionAndKey (std::istream& input, const char* password, int32_t leadingWord, int32_t& headerLength)
    {
        if (! readInt32 (input, version))
            return ATCUnlocker::damagedHeader;

        if (version >= firstRefusedVersion && version <= lastRefusedVersion)
            return ATCUnlocker::unsupportedVersion;

        if (isOlderVersion (version))
        {
            headerLength = leadingWord;
            cipher.keyOlderFormat (password);
            return ATCUnlocker::ok;
        }

        int32_t unused = 0;
        char chainingValue[chunkSize];
        if (! readInt32 (input, unused) || ! readInt32 (input, headerLength)
            || ! readExactly (input, chainingValue, chunkSize))
            return ATCUnlocker::damagedHeader;

        cipher.keyCurrentFormat (password, chainingValue);
        return ATCUnlocker::ok;
    }

    // The first chunk tells whether the password is right: it holds the
    // passcode. A wrong password leaves the stream at its start.
    Result readHeader (std::istream& input, int32_t headerLength, std::string& text)
    {
        int64_t total = 0;
        while (total < headerLength)
        {
            char chunk[chunkSize] = {};
            input.read (chunk, chunkSize);
            const auto bytesRead = input.gcount();
            total += bytesRead;

            // The archive ends inside its header.
            if (bytesRead < chunkSize)
            {
                input.clear();
                return ATCUnlocker::damagedHeader;
            }

            cipher.decryptChunk (chunk);
            if (total == chunkSize && ! containsPasscode (chunk))
            {
                input.clear();
                input.seekg (0);
                return ATCUnlocker::wrongPassword;
            }
            text.append (chunk, chunkSize);
        }
        return ATCUnlocker::ok;
    }

    // The data part runs to the stream's end; the current format starts it
    // with a chaining value of its own and pads its last chunk, the older
    // one pads the chunk after the data's length.
    void startDataPart (std::istream& input)
    {
        const auto dataStart = (int64_t) input.tellg();
        const auto dataSize = streamLength (input) - dataStart - chunkSize;

        // A missing chaining value shows up as a truncated data part later.
        if (! isOlderVersion (version))
        {
            char chainingValue[chunkSize] {};
            if (! readExactly (input, chainingValue, chunkSize))
                input.clear();
            cipher.restartChain (chainingValue);
        }

        source.start (isOlderVersion (version) ? dataSize + chunkSize : dataSize);
    }

    int32_t version = currentFormatVersion;
    bool damagedOlderDataAllowed = false;
    std::vector<ATCEntry> entries;
    ArchiveCipher cipher;
    PaddedCbcSource source { cipher };
    InflateWindow window;
};

//==============================================================================
namespace
{
// Memory that runs out (a stream that decompresses beyond what the machine
// holds) fails the operation instead of throwing.
template <typename Operation>
Result withoutThrowing (Result failure, Operation&& operation)
{
    try
    {
        return operation();
    }
    catch (const std::bad_alloc&)
    {
        return failure;
    }
}
} // namespace

ATCUnlocker::ATCUnlocker() : impl (std::make_unique<ATCUnlocker_impl>()) {}

ATCUnlocker::~ATCUnlocker() = default;

ATCUnlocker::Result ATCUnlocker::open (std::istream& input, const char* password)
{
    return withoutThrowing (damagedHeader, [&] { return impl->open (input, password); });
}

int ATCUnlocker::getEntryCount() const { return impl->getEntryCount(); }

ATCUnlocker::Result ATCUnlocker::getEntry (ATCEntry& entry, uint32_t index) const
{
    return withoutThrowing (noSuchEntry, [&] { return impl->getEntry (entry, index); });
}

ATCUnlocker::Result ATCUnlocker::extract (std::ostream& output, std::istream& input, uint32_t count)
{
    return withoutThrowing (decompressionFailed, [&] { return impl->extract (output, input, count); });
}

ATCUnlocker::Result ATCUnlocker::extractEntry (std::ostream& output, std::istream& input, int64_t size)
{
    return withoutThrowing (decompressionFailed, [&] { return impl->extractEntry (output, input, size); });
}

ATCUnlocker::Result ATCUnlocker::verifyStreamEnd (std::istream& input)
{
    return withoutThrowing (decompressionFailed, [&] { return impl->verifyStreamEnd (input, false); });
}

ATCUnlocker::Result ATCUnlocker::verifyStreamEndsHere (std::istream& input)
{
    return withoutThrowing (decompressionFailed, [&] { return impl->verifyStreamEnd (input, true); });
}

void ATCUnlocker::allowDamagedOlderData (bool allow) { impl->allowDamagedOlderData (allow); }
ATCUnlocker::Result ATCUnlocker::close() { return impl->close(); }
int32_t ATCUnlocker::getVersion() const { return impl->getVersion(); }
