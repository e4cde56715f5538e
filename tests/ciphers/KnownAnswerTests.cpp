// The block ciphers against published known-answer vectors and their misuse
// checks: everything that needs no outside oracle. The Windows build runs
// this file too; the libmcrypt and nettle comparisons stay in the Linux-only
// files.

#include "CipherTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

namespace
{
// FIPS-197, Appendix C (Example Vectors): C.1 AES-128, C.2 AES-192, C.3 AES-256.
TEST (Rijndael, DecryptsFips197AppendixCVectors)
{
    // One entry per key length of FIPS-197 Appendix C. All three share the plaintext below and use
    // 16-byte blocks.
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
        // Block size 16 is the AES block; the key length, 16, 24 or 32 bytes, selects the AES
        // variant.
        cipher.SetKey (asChars (key), (int) key.size(), 16);

        Bytes out (16);
        // Decrypts into a separate buffer first, then into the same buffer, so both the aliased
        // path and the non-aliased path are checked.
        cipher.DecryptBlock (asChars (ciphertext), asChars (out));
        EXPECT_EQ (out, plaintext);

        auto inPlace = ciphertext;
        cipher.DecryptBlock (asChars (inPlace), asChars (inPlace));
        EXPECT_EQ (inPlace, plaintext);
    }
}

// No reference vectors are used here: the separate-buffer result serves as the oracle for the
// in-place call.
TEST (Rijndael, InPlaceDecryptionEqualsSeparateBuffers)
{
    std::mt19937 random (7);
    // Rijndael also takes the 24- and 32-byte block sizes that AES leaves out.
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
        // Catches a DecryptBlock that returns without writing, which would make the comparison
        // above pass trivially.
        EXPECT_NE (inPlace, ciphertext);
    }
}

TEST (Rijndael, SetKeyRejectsMisuseWithTheFirstFailedCheck)
{
    // The zeroed buffer is long enough for any key length in the table; only its pointer and the
    // stated length matter.
    const char key[64] = {};

    for (const auto& c : badKeyCases)
    {
        SCOPED_TRACE (std::to_string (c.keyLength) + "/" + std::to_string (c.blockSize));
        CRijndael cipher;
        EXPECT_EQ (setKeyError (cipher, c.nullKey ? nullptr : key, c.keyLength, c.blockSize), c.message);
        // Each case uses a fresh object, so a throwing SetKey must leave it as unkeyed as before.
        EXPECT_EQ (decryptError (cipher), "Object not Initialized") << "a failed SetKey left a fresh object keyed";
    }
}

TEST (Rijndael, DecryptBeforeSetKeyThrowsAndWritesNothing)
{
    CRijndael cipher;
    char in[32] = {};
    char out[32];
    // Filling with a marker shows afterwards whether the throwing call wrote to the output.
    std::fill (std::begin (out), std::end (out), 'x');

    EXPECT_THROW (cipher.DecryptBlock (in, out), std::runtime_error);
    EXPECT_EQ (decryptError (cipher), "Object not Initialized");
    EXPECT_TRUE (std::all_of (std::begin (out), std::end (out), [] (char c) { return c == 'x'; }));
}

// Eric Young's Blowfish ECB test set (key, plaintext, ciphertext; big-endian
// blocks as published with the designer's reference vectors).
TEST (Blowfish, DecryptsEricYoungEcbVectorsWithLittleEndianWords)
{
    // Each row holds a key, a plaintext and a ciphertext, all as big-endian hex strings.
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
        auto cipher = keyedBlowfish (fromHex (c.key));

        // The vectors use big-endian words, and swapWordBytes converts them to this cipher's
        // little-endian words and back.
        auto block = swapWordBytes (fromHex (c.ciphertext));
        Bytes separate (block.size());
        // The length of 8 covers exactly one block, so no tail is left.
        cipher.DecryptBuffer (asChars (separate), asChars (block), 8);
        EXPECT_EQ (swapWordBytes (separate), fromHex (c.plaintext));

        cipher.DecryptBuffer (asChars (block), asChars (block), 8);
        EXPECT_EQ (swapWordBytes (block), fromHex (c.plaintext));

        // EncipherBlock works on the words themselves: no byte order at all.
        const auto plain = fromHex (c.plaintext);
        const auto cipherText = fromHex (c.ciphertext);
        // Builds a 32-bit word from four bytes, most significant first: bytes 01 23 45 67 give
        // 0x01234567.
        auto word = [] (const Bytes& b, int at)
        { return (uint32_t (b[at]) << 24) | (uint32_t (b[at + 1]) << 16) | (uint32_t (b[at + 2]) << 8) | b[at + 3]; };
        uint32_t left = word (plain, 0), right = word (plain, 4);
        // The call encrypts in the encrypting direction on the two halves in place, so this checks
        // the key schedule apart from DecryptBuffer.
        cipher.EncipherBlock (left, right);
        EXPECT_EQ (left, word (cipherText, 0));
        EXPECT_EQ (right, word (cipherText, 4));
    }
}

// A 24-byte key from the set's variable-key part: longer keys than one
// block reach every round key.
TEST (Blowfish, DecryptsEricYoungVectorWithA24ByteKey)
{
    // The key is 24 bytes long, three times the block size.
    auto cipher = keyedBlowfish (fromHex ("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677"));

    const auto ciphertext = swapWordBytes (fromHex ("05044B62FA52D080"));
    Bytes out (8);
    // Decrypts into a separate buffer only; the in-place path is already covered by the 8-byte key
    // vectors.
    cipher.DecryptBuffer (asChars (out), asChars (ciphertext), 8);
    EXPECT_EQ (swapWordBytes (out), fromHex ("FEDCBA9876543210"));
}
} // namespace
