#pragma once

#include "TestBytes.h"

#include "firmware/CBlowfish.h"
#include "firmware/CRijndael.h"

#include <algorithm>
#include <stdexcept>
#include <string>

// Helpers of the cipher suites, shared by the known-answer tests (which the
// Windows build runs too) and the Linux-only oracle tests.

// Our Blowfish blocks are two little-endian words; the published vectors and
// nettle use big-endian words. Reversing the bytes of each 4-byte half maps
// one order onto the other (it is its own inverse).
inline Bytes swapWordBytes (Bytes bytes)
{
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        std::reverse (bytes.begin() + (long) i, bytes.begin() + (long) i + 4);

    return bytes;
}

inline CBlowfish keyedBlowfish (const Bytes& key)
{
    CBlowfish cipher;
    cipher.SetKey (asChars (key), (int) key.size());
    return cipher;
}

// The message SetKey throws, or "no exception".
inline std::string setKeyError (CRijndael& cipher, const char* key, int keyLength, int blockSize)
{
    try
    {
        cipher.SetKey (key, keyLength, blockSize);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }

    return "no exception";
}

// The message an in-place DecryptBlock throws, or "no exception".
inline std::string decryptError (CRijndael& cipher)
{
    char block[32] = {};

    try
    {
        cipher.DecryptBlock (block, block);
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }

    return "no exception";
}

struct BadKeyCase
{
    bool nullKey;
    int keyLength;
    int blockSize;
    const char* message;
};

// The checks run key, key length, block size: the first broken one is named.
inline const BadKeyCase badKeyCases[] = {
    { true, 20, 8, "Empty key" },
    { true, 32, 32, "Empty key" },
    { false, 20, 8, "Incorrect key length" },
    { false, 0, 32, "Incorrect key length" },
    { false, -16, 16, "Incorrect key length" },
    { false, 33, 32, "Incorrect key length" },
    { false, 16, 8, "Incorrect block length" },
    { false, 32, 0, "Incorrect block length" },
    { false, 24, 64, "Incorrect block length" },
};
