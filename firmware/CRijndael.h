#pragma once

#include <cstdint>

// Rijndael decryption with keys of 16, 24 or 32 bytes and blocks of 16, 24 or
// 32 bytes. With a 16-byte block this is AES decryption; the archive format
// uses a 32-byte block, which is Rijndael proper and not AES-256.
//
// The class neither chains nor pads: callers do their own chaining.
// Words are formed from four bytes with the first byte most significant.
// Decryption keeps its round state in locals; the key setup works in the
// object, so one object must not be re-keyed by two threads at once.
class CRijndael
{
public:
    CRijndael();
    virtual ~CRijndael();

    // Throws std::runtime_error ("Empty key", "Incorrect key length",
    // "Incorrect block length", checked in that order) before changing
    // anything, so a failed re-key keeps the previous key.
    void SetKey (const char* key, int keyLength, int blockSize);

    // Decrypts one block of the block size set by SetKey. in and result may
    // be the same buffer. Throws std::runtime_error ("Object not Initialized")
    // if no key has been set.
    void DecryptBlock (const char* in, char* result) const;

private:
    static constexpr int maxRounds = 14;
    static constexpr int maxBlockWords = 8;
    static constexpr int maxKeyWords = 8;

    void expandKey();
    void invertMixColumnsOfInnerRounds();
    void decryptBlock16 (const char* in, char* result) const;
    void decryptBlockGeneral (const char* in, char* result) const;

    bool keySet = false;
    uint32_t decryptionKeys[maxRounds + 1][maxBlockWords];
    int32_t keyLength;
    int32_t blockSize;
    int32_t rounds;
    uint32_t keyWords[maxKeyWords];
};
