/*
 * Builds Blowfish's P-array and S-boxes from a key and decrypts buffers of 8-byte blocks. SetKey
 * XORs the key into the initial P-array. It then refills both tables pairwise from chained
 * EncipherBlock calls, each using the entries changed so far. DecryptBuffer runs decipherBlock,
 * the P-array walked in reverse, over every whole block.
 */
#include "CBlowfish.h"

#include "BlowfishTables.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace
{
uint32_t loadLittleEndian (const char* bytes)
{
    auto b = reinterpret_cast<const uint8_t*> (bytes);
    return uint32_t (b[0]) | (uint32_t (b[1]) << 8) | (uint32_t (b[2]) << 16) | (uint32_t (b[3]) << 24);
}

void storeLittleEndian (char* bytes, uint32_t word)
{
    bytes[0] = char (word);
    bytes[1] = char (word >> 8);
    bytes[2] = char (word >> 16);
    bytes[3] = char (word >> 24);
}

// The key taken cyclically as big-endian words repeats after L / gcd (4, L)
// words, so only those distinct words are formed.
std::vector<uint32_t> cyclicKeyWords (const char* key, int keyLength)
{
    auto bytes = reinterpret_cast<const uint8_t*> (key);
    // Example: a 6-byte key has gcd 2, so 3 words cover 12 bytes, the key twice over, after which
    // the words repeat; a 72-byte key gives exactly 18 words.
    std::vector<uint32_t> words ((size_t) (keyLength / std::gcd (4, keyLength)));
    int position = 0;

    for (auto& word : words)
    {
        word = 0;

        for (int b = 0; b < 4; ++b, position = (position + 1) % keyLength)
            word = (word << 8) | bytes[position];
    }

    return words;
}
} // namespace

void CBlowfish::SetKey (const char* key, int keyLength)
{
    std::copy (std::begin (BlowfishTables::initialPArray), std::end (BlowfishTables::initialPArray), pArray);
    std::copy (std::begin (BlowfishTables::initialSBoxes), std::end (BlowfishTables::initialSBoxes), sBoxes);

    {
        const auto keyWords = cyclicKeyWords (key, keyLength);

        for (size_t i = 0; i < pArraySize; ++i)
            pArray[i] ^= keyWords[i % keyWords.size()];
    }

    // The block starts at zero and each output feeds the next call: 9 calls replace the P-array,
    // then 512 replace the S-boxes.
    uint32_t left = 0, right = 0;

    for (int i = 0; i < pArraySize; i += 2)
    {
        EncipherBlock (left, right);
        pArray[i] = left;
        pArray[i + 1] = right;
    }

    for (int i = 0; i < sBoxWords; i += 2)
    {
        EncipherBlock (left, right);
        sBoxes[i] = left;
        sBoxes[i + 1] = right;
    }
}

uint32_t CBlowfish::feistel (uint32_t x) const
{
    const auto* s0 = sBoxes;
    const auto* s1 = sBoxes + 256;
    const auto* s2 = sBoxes + 512;
    const auto* s3 = sBoxes + 768;
    // Unsigned arithmetic wraps, so the additions are modulo 2^32.
    return ((s0[x >> 24] + s1[(x >> 16) & 255]) ^ s2[(x >> 8) & 255]) + s3[x & 255];
}

void CBlowfish::EncipherBlock (uint32_t& left, uint32_t& right) const
{
    auto l = left, r = right;

    for (int i = 0; i < 16; ++i)
    {
        l ^= pArray[i];
        r ^= feistel (l);
        std::swap (l, r);
    }

    // Undoes the sixteenth round's swap before the last two P entries are applied.
    std::swap (l, r);
    r ^= pArray[16];
    l ^= pArray[17];
    left = l;
    right = r;
}

void CBlowfish::decipherBlock (uint32_t& left, uint32_t& right) const
{
    auto l = left, r = right;

    // Uses entries 17 down to 2, encryption's order reversed, and finishes with entries 1 and 0.
    for (int i = 17; i >= 2; --i)
    {
        l ^= pArray[i];
        r ^= feistel (l);
        std::swap (l, r);
    }

    std::swap (l, r);
    r ^= pArray[1];
    l ^= pArray[0];
    left = l;
    right = r;
}

void CBlowfish::DecryptBuffer (char* destination, const char* source, uint32_t length)
{
    if (destination != source)
        std::memmove (destination, source, length);

    // offset advances only while 8 or more bytes remain, so it never passes length: a 13-byte
    // buffer decrypts bytes 0 to 7 and leaves the last 5 as copied.
    for (uint32_t offset = 0; length - offset >= 8; offset += 8)
    {
        auto* block = destination + offset;
        auto left = loadLittleEndian (block);
        auto right = loadLittleEndian (block + 4);
        decipherBlock (left, right);
        storeLittleEndian (block, left);
        storeLittleEndian (block + 4, right);
    }
}
