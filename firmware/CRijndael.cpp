/*
 * Decrypts single Rijndael blocks of 16, 24 or 32 bytes. SetKey checks the lengths and expands the
 * key into round keys stored last round first. It then converts the inner rounds' keys for the
 * equivalent inverse cipher. DecryptBlock XORs row 0, runs rounds - 1 inner rounds through table
 * lookups, and ends with an inverse-S-box round. 16-byte blocks take a path with four named state
 * words; 24- and 32-byte blocks share a template over the column count.
 */
#include "CRijndael.h"

#include "RijndaelTables.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace
{
using namespace RijndaelTables;

uint32_t loadBigEndian (const char* bytes)
{
    auto b = reinterpret_cast<const uint8_t*> (bytes);
    return (uint32_t (b[0]) << 24) | (uint32_t (b[1]) << 16) | (uint32_t (b[2]) << 8) | uint32_t (b[3]);
}

void storeBigEndian (char* bytes, uint32_t word)
{
    bytes[0] = char (word >> 24);
    bytes[1] = char (word >> 16);
    bytes[2] = char (word >> 8);
    bytes[3] = char (word);
}

bool isValidLength (int length) { return length == 16 || length == 24 || length == 32; }

uint32_t subWord (uint32_t w)
{
    return (uint32_t (sBox[w >> 24]) << 24) | (uint32_t (sBox[(w >> 16) & 255]) << 16)
           | (uint32_t (sBox[(w >> 8) & 255]) << 8) | uint32_t (sBox[w & 255]);
}

// Rotates left by one byte, so the first byte moves to the end.
uint32_t rotWord (uint32_t w) { return (w << 8) | (w >> 24); }

uint32_t invMixColumn (uint32_t w) { return U1[w >> 24] ^ U2[(w >> 16) & 255] ^ U3[(w >> 8) & 255] ^ U4[w & 255]; }

// One column of an inner round: each lookup takes its row byte from a different column, as the
// inverse row shifts require, and the round key is XORed in last.
uint32_t invRoundColumn (uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t roundKey)
{
    return T5[a >> 24] ^ T6[(b >> 16) & 255] ^ T7[(c >> 8) & 255] ^ T8[d & 255] ^ roundKey;
}

// The last round has no column mixing, so the bytes pass through the inverse S-box alone before
// the round key is added.
void storeLastRoundColumn (char* out, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t roundKey)
{
    const auto column = (uint32_t (inverseSBox[a >> 24]) << 24) | (uint32_t (inverseSBox[(b >> 16) & 255]) << 16)
                        | (uint32_t (inverseSBox[(c >> 8) & 255]) << 8) | uint32_t (inverseSBox[d & 255]);
    storeBigEndian (out, column ^ roundKey);
}

// Inverse row shifts: column i of the next state takes row 1, 2, 3 from the
// columns i + s1, i + s2, i + s3 (mod Nb).
template <int Nb>
struct InverseShift;

// For 24-byte blocks rows 1 to 3 shift by 1, 2 and 3 columns, so the inverse reads from columns i
// + 5, i + 4 and i + 3.
template <>
struct InverseShift<6>
{
    static constexpr int s1 = 5, s2 = 4, s3 = 3;
};

// For 32-byte blocks the rows shift by 1, 3 and 4 columns, hence offsets 7, 5 and 4 modulo 8.
template <>
struct InverseShift<8>
{
    static constexpr int s1 = 7, s2 = 5, s3 = 4;
};

// One inner round for all columns, written out by the compiler: with the
// state in local arrays and constant column offsets it stays in registers.
template <int Nb, size_t... I>
void invRound (const uint32_t* s, uint32_t* next, const uint32_t* roundKey, std::index_sequence<I...>)
{
    using Shift = InverseShift<Nb>;
    ((next[I] = invRoundColumn (s[I], s[(I + Shift::s1) % Nb], s[(I + Shift::s2) % Nb], s[(I + Shift::s3) % Nb],
                                roundKey[I])),
     ...);
}

// Writes each column at out + 4 * I; the input already sits in s, so out may be the input buffer.
template <int Nb, size_t... I>
void invLastRound (const uint32_t* s, char* out, const uint32_t* roundKey, std::index_sequence<I...>)
{
    using Shift = InverseShift<Nb>;
    (storeLastRoundColumn (out + 4 * I, s[I], s[(I + Shift::s1) % Nb], s[(I + Shift::s2) % Nb], s[(I + Shift::s3) % Nb],
                           roundKey[I]),
     ...);
}

// Example, 32-byte key and block: 14 rounds, so row 0 is XORed first, rows 1 to 13 serve the inner
// rounds and row 14 the last.
template <int Nb>
void decryptWithBlockWords (const uint32_t (&keys)[15][8], int rounds, const char* in, char* out)
{
    constexpr auto columns = std::make_index_sequence<Nb>();
    uint32_t s[Nb], next[Nb];

    for (int i = 0; i < Nb; ++i)
        s[i] = loadBigEndian (in + 4 * i) ^ keys[0][i];

    for (int r = 1; r < rounds; ++r)
    {
        invRound<Nb> (s, next, keys[r], columns);
        // A separate next array is needed because every new column reads four old ones; updating s
        // in place would mix two rounds.
        std::copy (next, next + Nb, s);
    }

    invLastRound<Nb> (s, out, keys[rounds], columns);
}
} // namespace

CRijndael::CRijndael() = default;
CRijndael::~CRijndael() = default;

void CRijndael::SetKey (const char* key, int newKeyLength, int newBlockSize)
{
    // All three checks come before any member changes, so a failed call keeps the previous key.
    if (key == nullptr)
        throw std::runtime_error ("Empty key");

    if (! isValidLength (newKeyLength))
        throw std::runtime_error ("Incorrect key length");

    if (! isValidLength (newBlockSize))
        throw std::runtime_error ("Incorrect block length");

    keyLength = newKeyLength;
    blockSize = newBlockSize;
    // 16-byte key and block give 4 + 6 = 10 rounds; any 32-byte length gives 14.
    rounds = std::max (keyLength, blockSize) / 4 + 6;

    for (int i = 0; i < keyLength / 4; ++i)
        keyWords[i] = loadBigEndian (key + 4 * i);

    expandKey();
    invertMixColumnsOfInnerRounds();
    keySet = true;
}

void CRijndael::expandKey()
{
    const int nk = keyLength / 4;
    const int nb = blockSize / 4;
    // One row of nb words per round plus the initial one: 15 × 8 = 120 words for a 32-byte key and
    // block.
    const int total = (rounds + 1) * nb;
    int t = 0;

    // The decryption rows hold the forward schedule in reverse row order.
    auto appendKeyWords = [&]
    {
        // t < total cuts the last group short: a 32-byte key with 16-byte blocks needs 60 words,
        // so after 8 + 6 × 8 = 56 the seventh group adds only 4.
        for (int j = 0; j < nk && t < total; ++j, ++t)
            decryptionKeys[rounds - t / nb][t % nb] = keyWords[j];
    };

    appendKeyWords();

    // appendKeyWords advances t, so the end test sits inside the loop.
    for (int group = 0;; ++group)
    {
        if (t >= total)
            break;

        // keyWords holds the previous group and is updated in place. Word 0 takes the rotated,
        // substituted last word and this group's round constant; each later word XORs in its
        // already updated predecessor.
        keyWords[0] ^= subWord (rotWord (keyWords[nk - 1])) ^ (uint32_t (roundConstants[group]) << 24);

        if (nk != 8)
        {
            for (int j = 1; j < nk; ++j)
                keyWords[j] ^= keyWords[j - 1];
        }
        else
        {
            for (int j = 1; j < 4; ++j)
                keyWords[j] ^= keyWords[j - 1];

            // With 8-word keys the fifth word is also substituted, without rotation.
            keyWords[4] ^= subWord (keyWords[3]);

            for (int j = 5; j < 8; ++j)
                keyWords[j] ^= keyWords[j - 1];
        }

        appendKeyWords();
    }
}

// Turns the inner round keys into those of the equivalent inverse cipher, so
// that decryption rounds have the same shape as encryption rounds.
void CRijndael::invertMixColumnsOfInnerRounds()
{
    const int nb = blockSize / 4;

    // Rows 0 and rounds stay as they are: those steps add their keys without any column mixing.
    for (int r = 1; r < rounds; ++r)
        for (int i = 0; i < nb; ++i)
            decryptionKeys[r][i] = invMixColumn (decryptionKeys[r][i]);
}

void CRijndael::DecryptBlock (const char* in, char* result) const
{
    if (! keySet)
        throw std::runtime_error ("Object not Initialized");

    if (blockSize == 16)
        decryptBlock16 (in, result);
    else
        decryptBlockGeneral (in, result);
}

void CRijndael::decryptBlock16 (const char* in, char* result) const
{
    auto s0 = loadBigEndian (in) ^ decryptionKeys[0][0];
    auto s1 = loadBigEndian (in + 4) ^ decryptionKeys[0][1];
    auto s2 = loadBigEndian (in + 8) ^ decryptionKeys[0][2];
    auto s3 = loadBigEndian (in + 12) ^ decryptionKeys[0][3];

    for (int r = 1; r < rounds; ++r)
    {
        const auto* k = decryptionKeys[r];
        // Column 0 takes rows 1 to 3 from s3, s2 and s1, undoing shifts of 1, 2 and 3 columns.
        const auto t0 = invRoundColumn (s0, s3, s2, s1, k[0]);
        const auto t1 = invRoundColumn (s1, s0, s3, s2, k[1]);
        const auto t2 = invRoundColumn (s2, s1, s0, s3, k[2]);
        const auto t3 = invRoundColumn (s3, s2, s1, s0, k[3]);
        // Assigned only once all four are computed, since each reads the old state.
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }

    const auto* k = decryptionKeys[rounds];
    storeLastRoundColumn (result, s0, s3, s2, s1, k[0]);
    storeLastRoundColumn (result + 4, s1, s0, s3, s2, k[1]);
    storeLastRoundColumn (result + 8, s2, s1, s0, s3, k[2]);
    storeLastRoundColumn (result + 12, s3, s2, s1, s0, k[3]);
}

void CRijndael::decryptBlockGeneral (const char* in, char* result) const
{
    if (blockSize == 24)
        decryptWithBlockWords<6> (decryptionKeys, rounds, in, result);
    else
        decryptWithBlockWords<8> (decryptionKeys, rounds, in, result);
}
