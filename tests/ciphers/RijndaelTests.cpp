#include "McryptOracle.h"
#include "TestBytes.h"

#include "firmware/CRijndael.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace
{
// Cipher-block chaining as the archive unlocker does it, in place: keep the
// ciphertext block, decrypt, XOR the chaining value, keep the ciphertext as
// the next chaining value.
void decryptCbcInPlace (CRijndael& cipher, int blockSize, Bytes iv, Bytes& data)
{
    Bytes kept ((size_t) blockSize);

    for (size_t offset = 0; offset < data.size(); offset += (size_t) blockSize)
    {
        auto* block = data.data() + offset;
        std::copy (block, block + blockSize, kept.begin());
        cipher.DecryptBlock (reinterpret_cast<const char*> (block), reinterpret_cast<char*> (block));

        for (int i = 0; i < blockSize; ++i)
            block[i] ^= iv[(size_t) i];

        iv = kept;
    }
}

Bytes decryptEcb (CRijndael& cipher, int blockSize, const Bytes& data)
{
    Bytes out (data.size());

    for (size_t offset = 0; offset < data.size(); offset += (size_t) blockSize)
        cipher.DecryptBlock (asChars (data) + offset, asChars (out) + offset);

    return out;
}

std::string mcryptName (int blockSize) { return "rijndael-" + std::to_string (blockSize * 8); }

// FIPS-197, Appendix C (Example Vectors): C.1 AES-128, C.2 AES-192, C.3 AES-256.
TEST (Rijndael, DecryptsFips197AppendixCVectors)
{
    struct Case
    {
        const char* key;
        const char* ciphertext;
    };

    const Case cases[] = {
        { "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a" },
        { "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191" },
        { "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089" },
    };

    const auto plaintext = fromHex ("00112233445566778899aabbccddeeff");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        const auto key = fromHex (c.key);
        const auto ciphertext = fromHex (c.ciphertext);

        CRijndael cipher;
        cipher.SetKey (asChars (key), (int) key.size(), 16);

        Bytes out (16);
        cipher.DecryptBlock (asChars (ciphertext), asChars (out));
        EXPECT_EQ (out, plaintext);

        auto inPlace = ciphertext;
        cipher.DecryptBlock (asChars (inPlace), asChars (inPlace));
        EXPECT_EQ (inPlace, plaintext);
    }
}

// One object is re-keyed through all nine key/block combinations, in an order
// that shrinks and grows the block, so stale round keys or state would show.
TEST (Rijndael, MatchesLibmcryptForEveryKeyAndBlockSizeInEcbAndCbc)
{
    std::mt19937 random (20260417);
    CRijndael cipher;
    const int sizes[] = { 32, 16, 24 };

    for (int blockSize : sizes)
    {
        for (int keySize : sizes)
        {
            for (int trial = 0; trial < 8; ++trial)
            {
                SCOPED_TRACE ("block " + std::to_string (blockSize) + " key " + std::to_string (keySize) + " trial "
                              + std::to_string (trial));
                const auto key = randomBytes (random, (size_t) keySize);
                const auto iv = randomBytes (random, (size_t) blockSize);
                const auto plaintext = randomBytes (random, (size_t) blockSize * 5);

                cipher.SetKey (asChars (key), keySize, blockSize);

                const auto ecb = McryptOracle::encrypt (mcryptName (blockSize), "ecb", key, {}, plaintext);
                EXPECT_EQ (decryptEcb (cipher, blockSize, ecb), plaintext);

                auto cbc = McryptOracle::encrypt (mcryptName (blockSize), "cbc", key, iv, plaintext);
                decryptCbcInPlace (cipher, blockSize, iv, cbc);
                EXPECT_EQ (cbc, plaintext);
            }
        }
    }
}

TEST (Rijndael, InPlaceDecryptionEqualsSeparateBuffers)
{
    std::mt19937 random (7);
    const int sizes[] = { 16, 24, 32 };

    for (int blockSize : sizes)
    {
        SCOPED_TRACE (blockSize);
        const auto key = randomBytes (random, 32);
        const auto ciphertext = randomBytes (random, (size_t) blockSize);

        CRijndael cipher;
        cipher.SetKey (asChars (key), 32, blockSize);

        Bytes separate ((size_t) blockSize);
        cipher.DecryptBlock (asChars (ciphertext), asChars (separate));

        auto inPlace = ciphertext;
        cipher.DecryptBlock (asChars (inPlace), asChars (inPlace));
        EXPECT_EQ (inPlace, separate);
        EXPECT_NE (inPlace, ciphertext);
    }
}

std::string setKeyError (CRijndael& cipher, const char* key, int keyLength, int blockSize)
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

std::string decryptError (CRijndael& cipher)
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
const BadKeyCase badKeyCases[] = {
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

TEST (Rijndael, SetKeyRejectsMisuseWithTheFirstFailedCheck)
{
    const char key[64] = {};

    for (const auto& c : badKeyCases)
    {
        SCOPED_TRACE (std::to_string (c.keyLength) + "/" + std::to_string (c.blockSize));
        CRijndael cipher;
        EXPECT_EQ (setKeyError (cipher, c.nullKey ? nullptr : key, c.keyLength, c.blockSize), c.message);
        EXPECT_EQ (decryptError (cipher), "Object not Initialized") << "a failed SetKey left a fresh object keyed";
    }
}

TEST (Rijndael, DecryptBeforeSetKeyThrowsAndWritesNothing)
{
    CRijndael cipher;
    char in[32] = {};
    char out[32];
    std::fill (std::begin (out), std::end (out), 'x');

    EXPECT_THROW (cipher.DecryptBlock (in, out), std::runtime_error);
    EXPECT_EQ (decryptError (cipher), "Object not Initialized");
    EXPECT_TRUE (std::all_of (std::begin (out), std::end (out), [] (char c) { return c == 'x'; }));
}

// A failed re-key must keep key, block size and rounds. The previous keys
// differ from every bad call in key length, block size and rounds.
TEST (Rijndael, FailedReKeyKeepsThePreviousKey)
{
    struct PreviousKey
    {
        Bytes key;
        int blockSize;
        Bytes ciphertext;
        Bytes plaintext;
    };

    std::mt19937 random (11);
    const auto oracleKey = randomBytes (random, 24);
    const auto oraclePlaintext = randomBytes (random, 32);

    const PreviousKey previousKeys[] = {
        // FIPS-197 C.3: 32-byte key, 16-byte block, 14 rounds.
        { fromHex ("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"), 16,
          fromHex ("8ea2b7ca516745bfeafc49904b496089"), fromHex ("00112233445566778899aabbccddeeff") },
        { oracleKey, 32, McryptOracle::encrypt ("rijndael-256", "ecb", oracleKey, {}, oraclePlaintext),
          oraclePlaintext },
    };

    const char otherKey[64] = { 1, 2, 3 };

    for (const auto& previous : previousKeys)
    {
        for (const auto& c : badKeyCases)
        {
            SCOPED_TRACE (std::to_string (previous.blockSize) + ": " + c.message);
            CRijndael cipher;
            cipher.SetKey (asChars (previous.key), (int) previous.key.size(), previous.blockSize);
            EXPECT_EQ (setKeyError (cipher, c.nullKey ? nullptr : otherKey, c.keyLength, c.blockSize), c.message);

            Bytes out (previous.ciphertext.size());
            cipher.DecryptBlock (asChars (previous.ciphertext), asChars (out));
            EXPECT_EQ (out, previous.plaintext);
        }
    }
}
} // namespace
