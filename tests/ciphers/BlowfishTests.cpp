#include "CipherTestSupport.h"

#include <gtest/gtest.h>
#include <nettle/blowfish.h>

#include <algorithm>

namespace
{
Bytes nettleEncrypt (const Bytes& key, const Bytes& plaintext)
{
    blowfish_ctx context;
    blowfish_set_key (&context, key.size(), key.data());
    Bytes ciphertext (plaintext.size());
    blowfish_encrypt (&context, plaintext.size(), ciphertext.data(), plaintext.data());
    return ciphertext;
}

// Key lengths from 1 byte (shorter than nettle's documented minimum, which
// still takes the key cyclically) to beyond the 72 bytes that can matter;
// random bytes include values of 80 to FF, which must count as unsigned.
TEST (Blowfish, MatchesNettleOnRandomKeysOfEveryLength)
{
    std::mt19937 random (4242);

    for (size_t keyLength = 1; keyLength <= 90; ++keyLength)
    {
        SCOPED_TRACE (keyLength);
        const auto key = randomBytes (random, keyLength);
        const auto plaintext = randomBytes (random, 64);
        const auto ciphertext = swapWordBytes (nettleEncrypt (key, swapWordBytes (plaintext)));

        auto cipher = keyedBlowfish (key);

        auto inPlace = ciphertext;
        cipher.DecryptBuffer (asChars (inPlace), asChars (inPlace), (uint32_t) inPlace.size());
        EXPECT_EQ (inPlace, plaintext);

        Bytes separate (ciphertext.size());
        cipher.DecryptBuffer (asChars (separate), asChars (ciphertext), (uint32_t) ciphertext.size());
        EXPECT_EQ (separate, plaintext);
    }
}

TEST (Blowfish, ReKeyingReplacesTheWholeSchedule)
{
    std::mt19937 random (99);
    const auto firstKey = randomBytes (random, 56);
    const auto secondKey = randomBytes (random, 21);
    const auto plaintext = randomBytes (random, 32);
    const auto ciphertext = swapWordBytes (nettleEncrypt (secondKey, swapWordBytes (plaintext)));

    auto cipher = keyedBlowfish (firstKey);
    cipher.SetKey (asChars (secondKey), (int) secondKey.size());

    auto block = ciphertext;
    cipher.DecryptBuffer (asChars (block), asChars (block), (uint32_t) block.size());
    EXPECT_EQ (block, plaintext);
}

// Whole blocks are decrypted each by itself; a tail shorter than a block is
// copied from the source and left as it is.
TEST (Blowfish, DecryptBufferLeavesThePartialTailAsCopied)
{
    std::mt19937 random (5);
    const auto key = randomBytes (random, 24);
    const auto plaintext = randomBytes (random, 24);
    const auto ciphertext = swapWordBytes (nettleEncrypt (key, swapWordBytes (plaintext)));
    auto cipher = keyedBlowfish (key);

    const uint32_t lengths[] = { 0, 1, 5, 7, 8, 9, 15, 16, 20, 23, 24 };

    for (auto length : lengths)
    {
        SCOPED_TRACE (length);
        const auto wholeBlocks = length / 8 * 8;
        Bytes expected (ciphertext.begin(), ciphertext.begin() + length);
        std::copy (plaintext.begin(), plaintext.begin() + wholeBlocks, expected.begin());

        Bytes inPlace (ciphertext.begin(), ciphertext.begin() + length);
        inPlace.push_back (0xA5); // must stay untouched: it lies beyond length
        cipher.DecryptBuffer (asChars (inPlace), asChars (inPlace), length);
        EXPECT_EQ (inPlace.back(), 0xA5);
        inPlace.pop_back();
        EXPECT_EQ (inPlace, expected);

        Bytes destination (length + 1, 0x5A);
        cipher.DecryptBuffer (asChars (destination), asChars (ciphertext), length);
        EXPECT_EQ (destination.back(), 0x5A);
        destination.pop_back();
        EXPECT_EQ (destination, expected);
    }
}
} // namespace
