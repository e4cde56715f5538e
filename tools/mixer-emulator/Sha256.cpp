/*
 * Computes SHA-256 incrementally. update copies input into a 64-byte pending block and compresses
 * each full block into the eight-word state. finish appends the padding and the bit length through
 * update, then writes the state out big-endian. totalBytes counts every byte passed to update,
 * including the padding, which is why finish reads it before padding starts.
 */
#include "Sha256.h"

#include <cstring>

namespace
{
// The standard's round constants, one for each of the 64 rounds.
constexpr uint32_t roundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

constexpr std::array<uint32_t, 8> initialState = {
    0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19,
};

// n is always between 2 and 25 here, so neither shift reaches 32.
uint32_t rotateRight (uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

uint32_t readBigEndian32 (const uint8_t* bytes)
{
    return ((uint32_t) bytes[0] << 24) | ((uint32_t) bytes[1] << 16) | ((uint32_t) bytes[2] << 8) | bytes[3];
}

void writeBigEndian32 (uint32_t value, uint8_t* bytes)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = (uint8_t) (value >> (24 - 8 * i));
}
} // namespace

Sha256::Sha256() : state (initialState) {}

void Sha256::update (const void* data, size_t size)
{
    auto* bytes = static_cast<const uint8_t*> (data);
    totalBytes += size;

    while (size > 0)
    {
        // Takes no more than the space left in the 64-byte pending block.
        const auto taken = std::min (size, pending.size() - pendingSize);
        std::memcpy (pending.data() + pendingSize, bytes, taken);
        pendingSize += taken;
        bytes += taken;
        size -= taken;

        if (pendingSize == pending.size())
        {
            processBlock (pending.data());
            pendingSize = 0;
        }
    }
}

Sha256::Digest Sha256::finish()
{
    const auto messageBits = totalBytes * 8;

    // A 1 bit, zeros up to 56 bytes into a block, then the length in bits.
    const uint8_t one = 0x80;
    update (&one, 1);
    const uint8_t zero = 0;
    // A 3-byte message reaches 4 bytes after the 0x80, gets 52 zeros, and the 8 length bytes then
    // fill and process the block. A 60-byte message passes 56, so the zeros first finish that
    // block and then run to 56 in a new one.
    while (pendingSize != 56)
        update (&zero, 1);

    uint8_t length[8];
    // The message length in bits as a 64-bit big-endian number.
    for (int i = 0; i < 8; ++i)
        length[i] = (uint8_t) (messageBits >> (56 - 8 * i));
    update (length, 8);

    Digest digest {};
    for (size_t i = 0; i < state.size(); ++i)
        writeBigEndian32 (state[i], digest.data() + 4 * i);
    return digest;
}

std::string Sha256::toHex (const Digest& digest)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (auto byte : digest)
    {
        // High nibble first, giving 64 lower-case hex characters for the 32 bytes.
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

void Sha256::processBlock (const uint8_t* block)
{
    uint32_t schedule[64];

    // The first 16 words come straight from the block as big-endian words; words 16 to 63 are
    // expanded from earlier ones.
    for (int t = 0; t < 16; ++t)
        schedule[t] = readBigEndian32 (block + 4 * t);

    for (int t = 16; t < 64; ++t)
    {
        const auto s0 =
            rotateRight (schedule[t - 15], 7) ^ rotateRight (schedule[t - 15], 18) ^ (schedule[t - 15] >> 3);
        const auto s1 = rotateRight (schedule[t - 2], 17) ^ rotateRight (schedule[t - 2], 19) ^ (schedule[t - 2] >> 10);
        schedule[t] = schedule[t - 16] + s0 + schedule[t - 7] + s1;
    }

    // Works on copies and adds them back into state after the 64 rounds.
    auto [a, b, c, d, e, f, g, h] = state;

    for (int t = 0; t < 64; ++t)
    {
        const auto sum1 = rotateRight (e, 6) ^ rotateRight (e, 11) ^ rotateRight (e, 25);
        const auto choose = (e & f) ^ (~e & g);
        const auto temp1 = h + sum1 + choose + roundConstants[t] + schedule[t];
        const auto sum0 = rotateRight (a, 2) ^ rotateRight (a, 13) ^ rotateRight (a, 22);
        const auto majority = (a & b) ^ (a & c) ^ (b & c);
        const auto temp2 = sum0 + majority;

        h = g;
        g = f;
        f = e;
        e = d + temp1;
        d = c;
        c = b;
        b = a;
        a = temp1 + temp2;
    }

    const uint32_t working[8] = { a, b, c, d, e, f, g, h };
    for (size_t i = 0; i < state.size(); ++i)
        state[i] += working[i];
}
