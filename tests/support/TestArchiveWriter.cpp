/*
 * Builds archive bytes from an Options description. headerText turns the entries into CRLF lines,
 * headerChunks cuts them to 32-byte chunks, and dataPart compresses all entry contents as one zlib
 * stream and pads it. writeBareArchive then encrypts both parts and lays out the fields for the
 * chosen version: Blowfish ECB for old versions, rijndael-256 CBC with a fixed IV per part for
 * later ones. writeArchive can wrap the result in the appended form, and the other helpers make
 * test images and move bytes to and from files.
 */
#include "tests/support/TestArchiveWriter.h"

#include <mcrypt.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace testarchive
{
namespace
{
const std::string token = "_AttacheCaseData";
const std::string brokenToken = "_Atc_Broken_Data";
const std::string oldKeySuffix = "_GranitePeak-T.Vomiru";

// Only versions at or below versionOld take the Blowfish layout; versionCurrent and
// versionCurrentHigh take the rijndael one.
bool isOldFormat (int32_t version) { return version <= 0x67; }

void appendLe32 (Bytes& out, uint32_t value)
{
    // Least significant byte first: 0x12345678 appends 78 56 34 12.
    for (int i = 0; i < 4; ++i)
        out.push_back ((uint8_t) (value >> (8 * i)));
}

void appendLe64 (Bytes& out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out.push_back ((uint8_t) (value >> (8 * i)));
}

void append (Bytes& out, const Bytes& data) { out.insert (out.end(), data.begin(), data.end()); }
void append (Bytes& out, const std::string& text) { out.insert (out.end(), text.begin(), text.end()); }

// Encrypts in place with libmcrypt; data.size() must be a multiple of the
// block size.
void encrypt (const char* algorithm, const char* mode, const Bytes& key, const Bytes* iv, Bytes& data)
{
    // With nothing to encrypt, this returns before any libmcrypt module is opened.
    if (data.empty())
        return;

    MCRYPT td = mcrypt_module_open (const_cast<char*> (algorithm), nullptr, const_cast<char*> (mode), nullptr);
    if (td == MCRYPT_FAILED)
        throw std::runtime_error ("libmcrypt has no " + std::string (algorithm));

    // mcrypt_generic_init takes non-const pointers, so the key and IV are copied rather than cast.
    Bytes keyCopy = key;
    Bytes ivCopy = iv != nullptr ? *iv : Bytes();
    if (mcrypt_generic_init (td, keyCopy.data(), (int) keyCopy.size(), iv != nullptr ? ivCopy.data() : nullptr) < 0)
        throw std::runtime_error ("libmcrypt refused the key");
    mcrypt_generic (td, data.data(), (int) data.size());
    mcrypt_generic_deinit (td);
    mcrypt_module_close (td);
}

Bytes currentKey (const std::string& password)
{
    // Password bytes fill the front of a 32-byte key and zeros fill the rest; characters beyond 32
    // are dropped.
    Bytes key (32, 0);
    for (size_t i = 0; i < password.size() && i < key.size(); ++i)
        key[i] = (uint8_t) password[i];
    return key;
}

Bytes oldKey (const std::string& password)
{
    Bytes key;
    // At most 31 characters, stopping early at an embedded NUL, then the suffix, so the key length
    // varies with the password.
    for (size_t i = 0; i < password.size() && i < 31 && password[i] != '\0'; ++i)
        key.push_back ((uint8_t) password[i]);
    append (key, oldKeySuffix);
    return key;
}

// The "blowfish-compat" variant reads each half-block little-endian, as the
// archive format does.
void encryptOld (const std::string& password, Bytes& data)
{
    encrypt ("blowfish-compat", "ecb", oldKey (password), nullptr, data);
}

void encryptCurrent (const std::string& password, const Bytes& iv, Bytes& data)
{
    encrypt ("rijndael-256", "cbc", currentKey (password), &iv, data);
}

Bytes makeIv (uint8_t seed)
{
    // The IV is deterministic, so repeated runs give identical archives: seed 1 gives 42, 53, 64
    // and so on, wrapping mod 256. Its 32 bytes match the rijndael-256 block.
    Bytes iv (32);
    for (size_t i = 0; i < iv.size(); ++i)
        iv[i] = (uint8_t) (seed * 37 + i * 11 + 5);
    return iv;
}

std::string entryFields (const Entry& entry)
{
    // A set fields string replaces all six fields. Otherwise, for 5 bytes of content with the
    // defaults, the result is 5, 32, 735000, 43200000, 735000, 43200000 joined by TABs.
    if (entry.fields)
        return *entry.fields;

    auto size = entry.sizeField.empty() ? std::to_string (entry.content.size()) : entry.sizeField;
    return size + "\t" + std::to_string (entry.attributes) + "\t" + std::to_string (entry.date1) + "\t"
           + std::to_string (entry.time1) + "\t" + std::to_string (entry.date2) + "\t" + std::to_string (entry.time2);
}

std::string headerText (const Options& options)
{
    if (options.headerText)
        return *options.headerText;

    std::string text = "Passcode:TestArchive\r\n";
    for (size_t i = 0; i < options.entries.size(); ++i)
    {
        const auto& entry = options.entries[i];
        text += "Fn_" + std::to_string (i + 1) + ":" + entry.name + "\t" + entryFields (entry) + "\r\n";
    }

    if (options.writeULines)
    {
        for (size_t i = 0; i < options.entries.size(); ++i)
        {
            const auto& entry = options.entries[i];
            auto uName = entry.uName.empty() ? entry.name : entry.uName;
            // The U_ lines repeat every entry after all Fn_ lines, with the same fields but
            // possibly another name.
            text += "U_" + std::to_string (i + 1) + ":" + uName + "\t" + entryFields (entry) + "\r\n";
        }
    }

    for (const auto& line : options.extraHeaderLines)
        text += line + "\r\n";

    return text;
}

// The header chunks: the text cut or padded to whole 32-byte chunks, as
// many as the header length calls for but no more than the text fills.
Bytes headerChunks (const std::string& text, int32_t headerLength)
{
    // A header length of 0 or below yields no chunks. A 70-byte text with length 70 gives 3
    // chunks, padded to 96 bytes with 26 bytes of value 26. Length 40 gives 2 chunks and cuts the
    // text to 64 bytes. Length 200 is capped at the text's 3.
    size_t chunks = headerLength > 0 ? ((size_t) headerLength + 31) / 32 : 0;
    chunks = std::min (chunks, (text.size() + 31) / 32);
    Bytes plain (text.begin(), text.end());
    // The pad value counts the bytes the text lacks to a whole chunk; it only appears when resize
    // extends the text, not when it cuts it.
    auto padByte = (uint8_t) ((32 - plain.size() % 32) % 32);
    plain.resize (chunks * 32, padByte);
    return plain;
}

Bytes dataPart (const Options& options)
{
    // Returned without padding: its length must already be a whole number of cipher blocks, since
    // encrypt works in place.
    if (options.plainDataPart)
        return *options.plainDataPart;

    Bytes contents;
    for (const auto& entry : options.entries)
        append (contents, entry.content);

    auto stream = compress (contents, options.compressionLevel);
    // Damage lands after compression and before padding; an offset past the stream makes at()
    // throw std::out_of_range.
    for (auto offset : options.damageCompressed)
        stream.at (offset) ^= 0xFF;

    return pad32 (stream);
}

Bytes writeBareArchive (const Options& options)
{
    auto text = headerText (options);
    // By default the length field holds the unpadded text size, which headerChunks rounds up to
    // whole chunks.
    auto headerLength = options.headerLength ? *options.headerLength : (int32_t) text.size();
    auto header = headerChunks (text, headerLength);
    auto data = dataPart (options);
    const auto& theToken = options.brokenToken ? brokenToken : token;

    Bytes archive;
    if (isOldFormat (options.version))
    {
        // Both parts are encrypted separately in ECB with no IV; 32-byte multiples are whole
        // Blowfish blocks.
        encryptOld (options.password, header);
        encryptOld (options.password, data);
        appendLe32 (archive, (uint32_t) headerLength);
        append (archive, theToken);
        appendLe32 (archive, (uint32_t) options.version);
        append (archive, header);
        append (archive, data);
        return archive;
    }

    // Each part gets its own IV, written in clear directly before the part it belongs to.
    auto headerIv = makeIv (1);
    auto dataIv = makeIv (2);
    encryptCurrent (options.password, headerIv, header);
    encryptCurrent (options.password, dataIv, data);
    appendLe32 (archive, 0x12345678); // not read by the unlocker
    append (archive, theToken);
    appendLe32 (archive, (uint32_t) options.version);
    appendLe32 (archive, 0x9abcdef0); // not read by the unlocker
    appendLe32 (archive, (uint32_t) headerLength);
    append (archive, headerIv);
    append (archive, header);
    append (archive, dataIv);
    append (archive, data);
    return archive;
}
} // namespace

Bytes writeArchive (const Options& options)
{
    auto archive = writeBareArchive (options);
    if (! options.appended)
        return archive;

    // The trailing 64-bit length counts only the archive, not the prefix, so the archive starts
    // that many bytes before the last eight.
    Bytes file = options.prefix;
    append (file, archive);
    appendLe64 (file, archive.size());
    return file;
}

Bytes compress (const Bytes& data, int level)
{
    // compressBound sizes the buffer for the worst case; compress2 reports the real length, and
    // the buffer shrinks to it.
    uLongf length = compressBound ((uLong) data.size());
    Bytes out (length);
    if (compress2 (out.data(), &length, data.data(), (uLong) data.size(), level) != Z_OK)
        throw std::runtime_error ("zlib compress2 failed");
    out.resize (length);
    return out;
}

Bytes pad32 (Bytes data)
{
    // Data already on a multiple still gets a full block: 64 bytes become 96, each pad byte 32. 70
    // bytes get 26 bytes of value 26.
    auto padLength = 32 - data.size() % 32;
    data.insert (data.end(), padLength, (uint8_t) padLength);
    return data;
}

Bytes makeImage (size_t size, uint32_t seed)
{
    // Bytes from a 6-letter alphabet, five in eight repeating their
    // predecessor: about 2 bits of entropy per byte.
    static const char alphabet[] = "ZRV417";
    Bytes image;
    image.reserve (size);

    // The seed is scrambled by an odd multiplier, then stepped by xorshift (13, 17, 5), so the
    // same seed always gives the same image.
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };

    const std::string identification = "ZRV417KLV";
    for (size_t i = 0; i < size && i < identification.size(); ++i)
        image.push_back ((uint8_t) identification[i]);

    // The empty check keeps image.back() from running on an empty image when size is 0.
    while (image.size() < size && ! image.empty())
    {
        auto bits = next();
        // Each 32-bit draw yields eight 4-bit nibbles, low first. The 6 values 0 to 5 pick a
        // letter; the other 10 repeat the last byte.
        for (int i = 0; i < 8 && image.size() < size; ++i, bits >>= 4)
        {
            auto nibble = bits & 15;
            if (nibble >= 6)
                image.push_back (image.back());
            else
                image.push_back ((uint8_t) alphabet[nibble]);
        }
    }
    return image;
}

bool writeFile (const std::string& path, const Bytes& data)
{
    // Truncates any existing file. The result reflects a failed open, write or close, because the
    // stream's fail state stays set.
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (data.data()), (std::streamsize) data.size());
    out.close();
    return ! out.fail();
}

bool readFile (const std::string& path, Bytes& data)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;
    data.assign (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>());
    return ! in.bad();
}
} // namespace testarchive
