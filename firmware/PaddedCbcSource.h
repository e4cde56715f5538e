#pragma once

#include "firmware/ArchiveCipher.h"

#include <cstdint>
#include <iosfwd>

// The data part of an archive as the decompressor takes it: read from the
// stream in batches of whole chunks (one call into the stream for many
// chunks), decrypted, and handed out one chunk at a time, the last chunk
// without its padding.
class PaddedCbcSource
{
public:
    explicit PaddedCbcSource (ArchiveCipher& cipherToUse) : cipher (cipherToUse) {}

    // Starts a data part of dataLength bytes: the padding is looked for in
    // the chunk that reaches that length.
    void start (int64_t dataLength);

    struct Chunk
    {
        const char* data = nullptr;
        int size = 0; // 0 also for a chunk of padding alone: hasEnded() tells
    };

    // The next chunk. One chunk per call, as the format's own reader offers
    // them: how far the decompressor gets before it returns (and so whether
    // a call already meets the checksum) depends on it.
    Chunk next (std::istream& input);

    // True once a call found no data left.
    bool hasEnded() const noexcept { return ended; }

    // The padding is a run of p bytes of value p at the chunk's end; a last
    // byte of 0 or of 0x80 to 0xFF is never padding.
    static int paddingLength (const char* chunk);

private:
    static constexpr int chunkSize = ArchiveCipher::chunkSize;
    static constexpr int chunksPerBatch = 256;
    static constexpr int batchSize = chunksPerBatch * chunkSize;

    void readBatch (std::istream& input);

    ArchiveCipher& cipher;
    int64_t dataEnd = 0;
    int64_t consumed = 0; // bytes of the data part handed out
    char batch[batchSize];
    int batchLength = 0; // bytes read into batch
    int batchOffset = 0; // of them, bytes handed out
    bool ended = false;
};
