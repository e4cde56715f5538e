/*
 * Keys one of two ciphers, then decrypts 32-byte chunks with it; the olderFormat flag, set by
 * whichever key method ran last, picks the path in decryptChunk. In the current format each
 * chunk's ciphertext chains into the next, so chunks must come in stream order, and restartChain
 * starts a new chain.
 */
#include "firmware/ArchiveCipher.h"

#include <cstring>

namespace
{
const char olderKeySuffix[] = "_GranitePeak-T.Vomiru";
constexpr int maxOlderPasswordLength = 31;
} // namespace

void ArchiveCipher::keyOlderFormat (const char* password)
{
    char key[maxOlderPasswordLength + sizeof (olderKeySuffix)];
    int length = 0;
    // Stops at 31 bytes or the first zero byte: a 5-byte password gives a key of those 5 bytes,
    // then the suffix without its terminating zero.
    while (length < maxOlderPasswordLength && password[length] != '\0')
    {
        key[length] = password[length];
        ++length;
    }
    std::memcpy (key + length, olderKeySuffix, sizeof (olderKeySuffix) - 1);
    blowfish.SetKey (key, length + (int) sizeof (olderKeySuffix) - 1);
    olderFormat = true;
}

void ArchiveCipher::keyCurrentFormat (const char* password, const char* chainingValue)
{
    rijndael.SetKey (password, chunkSize, chunkSize);
    restartChain (chainingValue);
    olderFormat = false;
}

void ArchiveCipher::restartChain (const char* chainingValue) { std::memcpy (chain, chainingValue, chunkSize); }

// In place: keep the ciphertext, decrypt, XOR the chaining value, then the
// kept ciphertext chains the next chunk.
void ArchiveCipher::decryptChunk (char* chunk)
{
    if (olderFormat)
    {
        blowfish.DecryptBuffer (chunk, chunk, chunkSize);
        return;
    }

    char cipherText[chunkSize];
    std::memcpy (cipherText, chunk, chunkSize);
    rijndael.DecryptBlock (chunk, chunk);
    for (int i = 0; i < chunkSize; ++i)
        chunk[i] = (char) (chunk[i] ^ chain[i]);
    std::memcpy (chain, cipherText, chunkSize);
}
