#pragma once

#include "firmware/CBlowfish.h"
#include "firmware/CRijndael.h"

#include <cstdint>

// Decrypts an archive's header and data, one 32-byte chunk after another.
// The older format decrypts each 8-byte block of a chunk alone with
// Blowfish; the current one runs Rijndael with 32-byte keys and blocks in
// CBC mode.
class ArchiveCipher
{
public:
    static constexpr int chunkSize = 32;

    // Up to the first 31 bytes of the password (fewer at a zero byte), then a
    // fixed suffix, key Blowfish.
    void keyOlderFormat (const char* password);

    // All 32 bytes of the password key Rijndael; the chain starts from
    // chainingValue.
    void keyCurrentFormat (const char* password, const char* chainingValue);

    // The current format starts the data part's chain anew.
    void restartChain (const char* chainingValue);

    void decryptChunk (char* chunk);

private:
    bool olderFormat = false;
    CBlowfish blowfish;
    CRijndael rijndael;
    char chain[chunkSize] {};
};
