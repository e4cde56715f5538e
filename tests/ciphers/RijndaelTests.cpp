#include "CipherTestSupport.h"
#include "McryptOracle.h"

#include <gtest/gtest.h>

#include <algorithm>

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
