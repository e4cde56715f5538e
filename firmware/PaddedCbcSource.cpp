/*
 * Reads an archive's data part in batches of up to 256 chunks, decrypts each chunk in place, and
 * hands them out one per call to next. start resets the counters before each data part. Once
 * consumed reaches dataLength, the chunk's trailing padding is left out of what is offered.
 */
#include "firmware/PaddedCbcSource.h"

#include <algorithm>
#include <cstring>
#include <istream>

void PaddedCbcSource::start (int64_t dataLength)
{
    dataEnd = dataLength;
    consumed = 0;
    batchLength = batchOffset = 0;
    ended = false;
}

PaddedCbcSource::Chunk PaddedCbcSource::next (std::istream& input)
{
    if (batchOffset >= batchLength)
        readBatch (input);

    auto* chunk = batch + batchOffset;
    const auto bytesRead = std::min (chunkSize, batchLength - batchOffset);
    ended = bytesRead == 0;
    batchOffset += bytesRead;
    consumed += bytesRead;

    auto offered = bytesRead;
    if (bytesRead > 0 && consumed >= dataEnd)
        offered = std::min (bytesRead, chunkSize - paddingLength (chunk));

    return { chunk, offered };
}

// A short last chunk is decrypted whole, from a cleared tail; only the bytes
// read are handed out.
void PaddedCbcSource::readBatch (std::istream& input)
{
    input.read (batch, batchSize);
    batchLength = (int) input.gcount();
    batchOffset = 0;
    // A short read sets eof and fail. Clearing them keeps later reads possible.
    if (batchLength < batchSize)
        input.clear();

    // An empty read decrypts nothing.
    const auto chunks = (batchLength + chunkSize - 1) / chunkSize;
    std::memset (batch + batchLength, 0, (size_t) (chunks * chunkSize - batchLength));
    for (int i = 0; i < chunks; ++i)
        cipher.decryptChunk (batch + i * chunkSize);
}

int PaddedCbcSource::paddingLength (const char* chunk)
{
    const auto last = (signed char) chunk[chunkSize - 1];
    if (last <= 0)
        return 0;

    int run = 1;
    while (run < chunkSize && chunk[chunkSize - 1 - run] == last)
        ++run;
    // The run must match the value exactly. A last byte 3 preceded by two more 3s gives 3, but
    // four 3s in a row give 0.
    return run == last ? last : 0;
}
