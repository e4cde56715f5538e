// The block ciphers as the Windows build compiles them, against the
// published known-answer vectors (the Linux suites add the libmcrypt and
// nettle oracles, which have no Windows build).

#include "firmware/CBlowfish.h"
#include "firmware/CRijndael.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Bytes = std::vector<unsigned char>;

Bytes fromHex (const std::string& hex)
{
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back ((unsigned char) std::stoi (hex.substr (i, 2), nullptr, 16));

    return bytes;
}

const char* asChars (const Bytes& bytes) { return reinterpret_cast<const char*> (bytes.data()); }
char* asChars (Bytes& bytes) { return reinterpret_cast<char*> (bytes.data()); }

// The archive's Blowfish blocks are two little-endian words; the published
// vectors are big-endian. Reversing each 4-byte half maps one onto the other.
Bytes swapWordBytes (Bytes bytes)
{
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4)
        std::reverse (bytes.begin() + (long) i, bytes.begin() + (long) i + 4);

    return bytes;
}
} // namespace

// FIPS-197, Appendix C: AES-128, AES-192 and AES-256 (16-byte blocks).
TEST (WindowsCiphers, RijndaelDecryptsFips197AppendixC)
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
        const auto key = fromHex (c.key);
        CRijndael cipher;
        cipher.SetKey (asChars (key), (int) key.size(), 16);

        auto block = fromHex (c.ciphertext);
        cipher.DecryptBlock (asChars (block), asChars (block));
        EXPECT_EQ (block, plaintext) << "key of " << key.size() << " bytes";
    }
}

TEST (WindowsCiphers, RijndaelRefusesUseBeforeSetKey)
{
    CRijndael cipher;
    char block[16] = {};
    EXPECT_THROW (cipher.DecryptBlock (block, block), std::runtime_error);
}

// Eric Young's Blowfish ECB set, a selection (key, plaintext, ciphertext).
TEST (WindowsCiphers, BlowfishDecryptsEricYoungVectors)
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
        { "0123456789ABCDEF", "1111111111111111", "61F9C3802281B096" },
        { "FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D" },
        { "7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B" },
        { "0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4" },
        { "FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC" },
    };

    for (const auto& c : cases)
    {
        const auto key = fromHex (c.key);
        CBlowfish cipher;
        cipher.SetKey (asChars (key), (int) key.size());

        const auto ciphertext = swapWordBytes (fromHex (c.ciphertext));
        Bytes out (ciphertext.size());
        cipher.DecryptBuffer (asChars (out), asChars (ciphertext), (uint32_t) ciphertext.size());
        EXPECT_EQ (swapWordBytes (out), fromHex (c.plaintext)) << c.key;
    }
}

// A 24-byte key from the set's variable-key part: longer keys than one
// block reach every round key.
TEST (WindowsCiphers, BlowfishTakesLongKeys)
{
    const auto key = fromHex ("F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677");
    CBlowfish cipher;
    cipher.SetKey (asChars (key), (int) key.size());

    const auto ciphertext = swapWordBytes (fromHex ("05044B62FA52D080"));
    Bytes out (8);
    cipher.DecryptBuffer (asChars (out), asChars (ciphertext), 8);
    EXPECT_EQ (swapWordBytes (out), fromHex ("FEDCBA9876543210"));
}
