#include "TestBytes.h"

#include "firmware/CBlowfish.h"

#include <gtest/gtest.h>
#include <nettle/blowfish.h>

#include <algorithm>

namespace
{
// Our blocks are two little-endian words; the published vectors and nettle
// use big-endian words. Reversing the bytes of each 4-byte half maps one
// order onto the other (it is its own inverse).
Bytes swapWordBytes (Bytes bytes)
{
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        std::reverse (bytes.begin() + (long) i, bytes.begin() + (long) i + 4);

    return bytes;
}

Bytes nettleEncrypt (const Bytes& key, const Bytes& plaintext)
{
    blowfish_ctx context;
    blowfish_set_key (&context, key.size(), key.data());
    Bytes ciphertext (plaintext.size());
    blowfish_encrypt (&context, plaintext.size(), ciphertext.data(), plaintext.data());
    return ciphertext;
}

CBlowfish keyed (const Bytes& key)
{
    CBlowfish cipher;
    cipher.SetKey (asChars (key), (int) key.size());
    return cipher;
}

// Eric Young's Blowfish ECB test set (key, plaintext, ciphertext; big-endian
// blocks as published with the designer's reference vectors).
TEST (Blowfish, DecryptsEricYoungEcbVectorsWithLittleEndianWords)
{
    struct Case
    {
        const char* key;
        const char* plaintext;
        const char* ciphertext;
    };

    const Case cases[] = {
        { "0000000000000000", "0000000000000000", "4EF997456198DD78" },
        { "FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A" },
        { "3000000000000000", "1000000000000001", "7D856F9A613063F2" },
        { "1111111111111111", "1111111111111111", "2466DD878B963C9D" },
        { "0123456789ABCDEF", "1111111111111111", "61F9C3802281B096" },
        { "1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7" },
        { "FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D" },
        { "7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B" },
        { "0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0" },
        { "07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4" },
        { "3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB" },
        { "04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A" },
        { "0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918" },
        { "0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98" },
        { "43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5" },
        { "07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79" },
        { "04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3" },
        { "37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969" },
        { "1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B" },
        { "584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E" },
        { "025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD" },
        { "49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019" },
        { "4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3" },
        { "49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5" },
        { "018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778" },
        { "1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201" },
        { "0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2" },
        { "1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE" },
        { "E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D" },
        { "0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4" },
        { "FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC" },
        { "0123456789ABCDEF", "0000000000000000", "245946885754369A" },
        { "FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key + std::string (" ") + c.ciphertext);
        auto cipher = keyed (fromHex (c.key));

        auto block = swapWordBytes (fromHex (c.ciphertext));
        cipher.DecryptBuffer (asChars (block), asChars (block), 8);
        EXPECT_EQ (swapWordBytes (block), fromHex (c.plaintext));

        // EncipherBlock works on the words themselves: no byte order at all.
        const auto plain = fromHex (c.plaintext);
        const auto cipherText = fromHex (c.ciphertext);
        auto word = [] (const Bytes& b, int at)
        { return (uint32_t (b[at]) << 24) | (uint32_t (b[at + 1]) << 16) | (uint32_t (b[at + 2]) << 8) | b[at + 3]; };
        uint32_t left = word (plain, 0), right = word (plain, 4);
        cipher.EncipherBlock (left, right);
        EXPECT_EQ (left, word (cipherText, 0));
        EXPECT_EQ (right, word (cipherText, 4));
    }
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

        auto cipher = keyed (key);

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

    auto cipher = keyed (firstKey);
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
    auto cipher = keyed (key);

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
