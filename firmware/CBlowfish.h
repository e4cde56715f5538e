#pragma once

#include <cstdint>

// Blowfish decryption (64-bit block, 16 rounds), each 8-byte block by itself.
//
// Blocks are read as two little-endian 32-bit words, unlike the big-endian
// byte order of the published test vectors. The tables are defined only after
// SetKey; calling DecryptBuffer before it is outside the contract.
class CBlowfish
{
public:
    // Replaces the whole P-array and S-boxes. keyLength must be at least 1;
    // bytes beyond the 72nd have no effect.
    void SetKey (const char* key, int keyLength);

    // Copies length bytes from source to destination if they differ, then
    // decrypts every whole 8-byte block of destination in place. The last
    // length % 8 bytes stay as copied.
    void DecryptBuffer (char* destination, const char* source, uint32_t length);

    // Encrypts one block given as its left and right word; the key schedule
    // is built from it.
    void EncipherBlock (uint32_t& left, uint32_t& right) const;

private:
    static constexpr int pArraySize = 18;
    static constexpr int sBoxWords = 4 * 256;

    uint32_t feistel (uint32_t x) const;
    void decipherBlock (uint32_t& left, uint32_t& right) const;

    uint32_t pArray[pArraySize];
    uint32_t sBoxes[sBoxWords];
};
