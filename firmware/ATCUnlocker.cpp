#include "firmware/ATCUnlocker.h"

#include "firmware/CBlowfish.h"
#include "firmware/CRijndael.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <new>
#include <ostream>
#include <vector>

namespace
{
constexpr int chunkSize = 32;
constexpr int windowSize = 1024;

// Reading and decrypting in batches of whole chunks saves a call into the
// stream for every 32 bytes.
constexpr int batchSize = 256 * chunkSize;


const char dataToken[] = "_AttacheCaseData";
const char brokenToken[] = "_Atc_Broken_Data";
const char passcode[] = "Passcode";
const char oldKeySuffix[] = "_GranitePeak-T.Vomiru";
constexpr int tokenLength = 16;
constexpr int maxOldPasswordLength = 31;

constexpr int32_t firstRefusedVersion = 0x6A;
constexpr int32_t lastRefusedVersion = 0xC7;
constexpr int32_t lastOldVersion = 0x67;

bool isOldVersion (int32_t version) { return version <= lastOldVersion; }

int32_t readLe32 (const char* bytes)
{
    auto b = reinterpret_cast<const uint8_t*> (bytes);
    return (int32_t) ((uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24));
}

int64_t readLe64 (const char* bytes)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | (uint8_t) bytes[i];
    return (int64_t) value;
}

// True if exactly size bytes were read.
bool readExactly (std::istream& input, char* buffer, std::streamsize size)
{
    input.read (buffer, size);
    return input.gcount() == size;
}

bool readInt32 (std::istream& input, int32_t& value)
{
    char bytes[4];
    if (! readExactly (input, bytes, sizeof (bytes)))
        return false;
    value = readLe32 (bytes);
    return true;
}

// Position of the stream's end, leaving the stream where it was; -1 if the
// stream cannot tell.
int64_t streamLength (std::istream& input)
{
    input.clear();
    auto here = input.tellg();
    input.seekg (0, std::ios::end);
    auto end = input.tellg();
    input.clear();
    input.seekg (here);
    return (int64_t) end;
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
    ATCUnlocker_impl() { std::memset (&zstream, 0, sizeof (zstream)); }

    ~ATCUnlocker_impl()
    {
        if (inflateReady)
            inflateEnd (&zstream);
    }

    int open (std::istream& input, const char* password)
    {
        forgetPreviousArchive();
        auto result = locateArchive (input);
        if (result != ATCUnlocker::ok || password == nullptr)
        {
            input.clear();
            return result;
        }

        int32_t headerLength = 0;
        result = readVersionAndKey (input, password, headerLength);
        if (result != ATCUnlocker::ok)
        {
            input.clear();
            return result;
        }

        std::string headerText;
        result = readHeader (input, headerLength, headerText);
        if (result != ATCUnlocker::ok)
            return result;

        if (! ATCHeader::parse (headerText, entries))
            return ATCUnlocker::damagedHeader;

        auto dataStart = (int64_t) input.tellg();
        dataSize = streamLength (input) - dataStart - chunkSize;
        dataEnd = isOldVersion (version) ? dataSize + chunkSize : dataSize;

        // A missing chaining value shows up as a truncated data part later.
        if (! isOldVersion (version) && ! readExactly (input, reinterpret_cast<char*> (iv), chunkSize))
            input.clear();

        if (inflateInit (&zstream) != Z_OK)
            return ATCUnlocker::decompressionFailed;

        inflateReady = true;
        zstream.next_in = reinterpret_cast<Bytef*> (inBatch);
        zstream.avail_in = 0;
        resetWindow();
        lastResult = Z_OK;
        return ATCUnlocker::ok;
    }

    int getEntryCount() const { return (int) entries.size(); }

    int getEntry (ATCEntry& entry, uint32_t index) const
    {
        if (index >= entries.size())
            return ATCUnlocker::noSuchEntry;
        entry = entries[index];
        return ATCUnlocker::ok;
    }

    int extract (std::ostream& output, std::istream& input, uint32_t count)
    {
        if (! inflateReady)
            return ATCUnlocker::decompressionFailed;

        if (lastResult != Z_STREAM_END)
        {
            reserveHeld (count);
            for (;;)
            {
                if (zstream.avail_in == 0)
                    offerNextInput (input);

                lastResult = inflate (&zstream, Z_NO_FLUSH);
                if (lastResult == Z_STREAM_END)
                    break;

                if (! isWindowFullAfterInflate())
                {
                    // Passing damage over ends with the data part: what
                    // came out so far is all there is.
                    if (! passesDamageOver() || ! inputEnded)
                        return ATCUnlocker::decompressionFailed;

                    moveWindowToHeld();
                    break;
                }

                if (zstream.avail_out == 0)
                {
                    moveWindowToHeld();
                    if (held.size() >= count)
                        break;
                }
            }
        }

        if (lastResult == Z_STREAM_END)
            moveWindowToHeld();

        lastHandedOut = handOut (output, count);
        return ATCUnlocker::ok;
    }

    int extractEntry (std::ostream& output, std::istream& input, int64_t size)
    {
        for (auto remaining = size; remaining > 0;)
        {
            const auto slice = (uint32_t) std::min<int64_t> (remaining, ATCUnlocker::sliceSize);

            if (const auto result = extract (output, input, slice); result != ATCUnlocker::ok)
                return result;

            if (lastHandedOut < slice)
                break;

            remaining -= slice;
        }

        return ATCUnlocker::ok;
    }

    int verifyStreamEnd (std::istream& input, bool mustEndHere)
    {
        if (! inflateReady)
            return ATCUnlocker::decompressionFailed;

        bool moreData = ! held.empty();

        while (lastResult != Z_STREAM_END)
        {
            if (zstream.avail_in == 0)
                offerNextInput (input);

            auto freeBefore = zstream.avail_out;
            lastResult = inflate (&zstream, Z_NO_FLUSH);
            if (lastResult != Z_OK && lastResult != Z_STREAM_END)
                return ATCUnlocker::decompressionFailed;

            // What lies beyond the extracted bytes is not kept.
            if (zstream.avail_out != freeBefore)
            {
                moreData = true;
                resetWindow();
            }
        }
        return mustEndHere && moreData ? ATCUnlocker::decompressionFailed : ATCUnlocker::ok;
    }

    int close()
    {
        if (! inflateReady)
            return ATCUnlocker::decompressionFailed;
        inflateReady = false;
        return inflateEnd (&zstream) == Z_OK ? ATCUnlocker::ok : ATCUnlocker::decompressionFailed;
    }

    int32_t getVersion() const { return version; }

    void allowDamagedOlderData (bool allow) { damagedOlderDataAllowed = allow; }

private:
    // An unlocker serves one archive; this only keeps a second open from
    // leaking the decompressor or mixing two archives' entries.
    void forgetPreviousArchive()
    {
        if (inflateReady)
            inflateEnd (&zstream);
        inflateReady = false;
        std::memset (&zstream, 0, sizeof (zstream));
        entries.clear();
        held.clear();
        consumed = 0;
        batchLength = batchOffset = 0;
        inputEnded = false;
        lastResult = Z_OK;
    }

    int locateArchive (std::istream& input)
    {
        char firstWordBytes[4];
        char token[tokenLength];
        input.clear();
        input.seekg (0);
        bool haveToken = readExactly (input, firstWordBytes, 4) && readExactly (input, token, tokenLength);

        if (haveToken && std::memcmp (token, dataToken, tokenLength) == 0)
        {
            firstWord = readLe32 (firstWordBytes);
            return ATCUnlocker::ok;
        }

        if (haveToken && std::memcmp (token, brokenToken, tokenLength) == 0)
            return ATCUnlocker::markedBroken;

        return locateAppendedArchive (input);
    }

    // An archive at the end of a longer file, followed by its own length.
    int locateAppendedArchive (std::istream& input)
    {
        auto length = streamLength (input);
        char lengthBytes[8];
        if (length < 8)
            return ATCUnlocker::notAnArchive;

        input.seekg (length - 8);
        if (! readExactly (input, lengthBytes, 8))
            return ATCUnlocker::notAnArchive;

        dataSize = readLe64 (lengthBytes);
        if (dataSize < 0 || dataSize > length - 8)
            return ATCUnlocker::notAnArchive;

        char firstWordBytes[4];
        char token[tokenLength];
        input.clear();
        input.seekg (length - 8 - dataSize);
        if (! readExactly (input, firstWordBytes, 4) || ! readExactly (input, token, tokenLength)
            || std::memcmp (token, dataToken, tokenLength) != 0)
            return ATCUnlocker::notAnArchive;

        firstWord = readLe32 (firstWordBytes);
        return ATCUnlocker::ok;
    }

    int readVersionAndKey (std::istream& input, const char* password, int32_t& headerLength)
    {
        if (! readInt32 (input, version))
            return ATCUnlocker::damagedHeader;

        if (version >= firstRefusedVersion && version <= lastRefusedVersion)
            return ATCUnlocker::unsupportedVersion;

        if (isOldVersion (version))
        {
            headerLength = firstWord;
            setOldKey (password);
            return ATCUnlocker::ok;
        }

        int32_t unused = 0;
        if (! readInt32 (input, unused) || ! readInt32 (input, headerLength)
            || ! readExactly (input, reinterpret_cast<char*> (iv), chunkSize))
            return ATCUnlocker::damagedHeader;

        rijndael.SetKey (password, chunkSize, chunkSize);
        return ATCUnlocker::ok;
    }

    // Up to 31 bytes of the password, then a fixed suffix.
    void setOldKey (const char* password)
    {
        char key[maxOldPasswordLength + sizeof (oldKeySuffix)];
        int length = 0;
        while (length < maxOldPasswordLength && password[length] != '\0')
        {
            key[length] = password[length];
            ++length;
        }
        std::memcpy (key + length, oldKeySuffix, sizeof (oldKeySuffix) - 1);
        blowfish.SetKey (key, length + (int) sizeof (oldKeySuffix) - 1);
    }

    int readHeader (std::istream& input, int32_t headerLength, std::string& text)
    {
        int64_t total = 0;
        while (total < headerLength)
        {
            char chunk[chunkSize] = {};
            input.read (chunk, chunkSize);
            auto bytesRead = input.gcount();
            total += bytesRead;

            // The archive ends inside its header.
            if (bytesRead < chunkSize)
            {
                input.clear();
                return ATCUnlocker::damagedHeader;
            }

            decryptChunk (chunk);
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

    //==============================================================================
    void decryptChunk (char* chunk)
    {
        if (isOldVersion (version))
        {
            blowfish.DecryptBuffer (chunk, chunk, chunkSize);
            return;
        }

        char cipherText[chunkSize];
        std::memcpy (cipherText, chunk, chunkSize);
        rijndael.DecryptBlock (chunk, chunk);
        for (int i = 0; i < chunkSize; ++i)
            chunk[i] = (char) (chunk[i] ^ iv[i]);
        std::memcpy (iv, cipherText, chunkSize);
    }

    // Offers the next chunk to the decompressor, one chunk per call as the
    // format's own reader does: how far inflate gets before it returns (and
    // so whether a call already meets the checksum) depends on it. The data
    // part's last chunk loses its padding.
    void offerNextInput (std::istream& input)
    {
        if (batchOffset >= batchLength)
            readBatch (input);

        auto* chunk = inBatch + batchOffset;
        auto bytesRead = std::min (chunkSize, batchLength - batchOffset);
        inputEnded = bytesRead == 0;
        batchOffset += bytesRead;
        consumed += bytesRead;

        auto offered = bytesRead;
        if (bytesRead > 0 && consumed >= dataEnd)
            offered = std::min (bytesRead, chunkSize - paddingLength (chunk));

        zstream.next_in = reinterpret_cast<Bytef*> (chunk);
        zstream.avail_in = (uInt) offered;
    }

    // Reads and decrypts the next chunks in one go. A short last chunk is
    // decrypted whole, from a cleared tail; only the bytes read are offered.
    void readBatch (std::istream& input)
    {
        input.read (inBatch, batchSize);
        batchLength = (int) input.gcount();
        batchOffset = 0;
        if (batchLength < batchSize)
            input.clear();

        auto chunks = (batchLength + chunkSize - 1) / chunkSize;
        std::memset (inBatch + batchLength, 0, (size_t) (chunks * chunkSize - batchLength));
        for (int i = 0; i < chunks; ++i)
            decryptChunk (inBatch + i * chunkSize);
    }

    // The padding is a run of p bytes of value p at the chunk's end; a
    // last byte of 0 or of 80 to FF is never padding.
    static int paddingLength (const char* chunk)
    {
        auto last = (signed char) chunk[chunkSize - 1];
        if (last <= 0)
            return 0;

        int run = 1;
        while (run < chunkSize && chunk[chunkSize - 1 - run] == last)
            ++run;
        return run == last ? last : 0;
    }

    // True if the inflate result lets extraction go on. A data error, or a
    // data part that ended before the compressed stream did, stops it,
    // unless damaged older data is allowed: the window then counts as full,
    // its unfilled rest zeroed so that no earlier window's bytes come out
    // again as data.
    bool isWindowFullAfterInflate()
    {
        if (lastResult == Z_OK)
            return true;

        bool passedOver =
            passesDamageOver() && ! inputEnded && (lastResult == Z_BUF_ERROR || lastResult == Z_DATA_ERROR);
        if (! passedOver)
            return false;

        // The rest of the chunk is given up too, so that every filled window
        // uses up data and the filling ends with the data part.
        std::memset (zstream.next_out, 0, zstream.avail_out);
        zstream.avail_out = 0;
        zstream.avail_in = 0;
        return true;
    }

    bool passesDamageOver() const { return damagedOlderDataAllowed && isOldVersion (version); }

    void resetWindow()
    {
        zstream.next_out = reinterpret_cast<Bytef*> (outBuffer);
        zstream.avail_out = windowSize;
    }

    void moveWindowToHeld()
    {
        held.append (outBuffer, windowSize - zstream.avail_out);
        resetWindow();
    }

    // Room for what this call hands out, so that a slice is held once and
    // not copied as it grows. The count may come from a size field far
    // beyond the data: beyond a slice, held grows only as data arrives.
    void reserveHeld (uint32_t count)
    {
        auto target = held.size() + std::min (count, ATCUnlocker::sliceSize) + 2 * windowSize;
        if (target > held.capacity())
            held.reserve (target);
    }

    size_t handOut (std::ostream& output, uint32_t count)
    {
        auto size = std::min ((size_t) count, held.size());
        output.write (held.data(), (std::streamsize) size);
        held.erase (0, size);

        if (held.capacity() > 16 * windowSize && held.size() < held.capacity() / 4)
            std::string (held).swap (held);

        return size;
    }

    int32_t version = 105;
    int64_t dataSize = 0;
    int64_t consumed = 0;
    CRijndael rijndael;
    uint8_t iv[chunkSize] = {};
    CBlowfish blowfish;
    z_stream zstream;
    int lastResult = Z_OK;
    char inBatch[batchSize];
    int batchLength = 0; // bytes read into inBatch
    int batchOffset = 0; // of them, bytes offered
    char outBuffer[windowSize];
    std::string held;
    size_t lastHandedOut = 0; // by the last extract
    std::vector<ATCEntry> entries;

    int32_t firstWord = 0;
    int64_t dataEnd = 0; // data part length: where its padding is looked for
    bool inflateReady = false;
    bool damagedOlderDataAllowed = false;
    bool inputEnded = false; // the last offer found no data left
};

//==============================================================================
namespace
{
// Memory that runs out (a stream that decompresses beyond what the machine
// holds) fails the operation instead of throwing.
template <typename Operation>
int withoutThrowing (int failure, Operation&& operation)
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

int ATCUnlocker::open (std::istream& input, const char* password)
{
    return withoutThrowing (damagedHeader, [&] { return impl->open (input, password); });
}

int ATCUnlocker::getEntryCount() const { return impl->getEntryCount(); }

int ATCUnlocker::getEntry (ATCEntry& entry, uint32_t index) const
{
    return withoutThrowing (noSuchEntry, [&] { return impl->getEntry (entry, index); });
}

int ATCUnlocker::extract (std::ostream& output, std::istream& input, uint32_t count)
{
    return withoutThrowing (decompressionFailed, [&] { return impl->extract (output, input, count); });
}

int ATCUnlocker::extractEntry (std::ostream& output, std::istream& input, int64_t size)
{
    return withoutThrowing (decompressionFailed, [&] { return impl->extractEntry (output, input, size); });
}

int ATCUnlocker::verifyStreamEnd (std::istream& input)
{
    return withoutThrowing (decompressionFailed, [&] { return impl->verifyStreamEnd (input, false); });
}

int ATCUnlocker::verifyStreamEndsHere (std::istream& input)
{
    return withoutThrowing (decompressionFailed, [&] { return impl->verifyStreamEnd (input, true); });
}

void ATCUnlocker::allowDamagedOlderData (bool allow) { impl->allowDamagedOlderData (allow); }
int ATCUnlocker::close() { return impl->close(); }
int32_t ATCUnlocker::getVersion() const { return impl->getVersion(); }
