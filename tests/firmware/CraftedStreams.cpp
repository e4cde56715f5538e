#include "tests/firmware/CraftedStreams.h"

#include <zlib.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace crafted
{
namespace
{
constexpr int64_t adlerModulus = 65521;
constexpr size_t storedOverhead = 2 + 5 + 4; // zlib header, block header, checksum
} // namespace

testarchive::Bytes storedStream (const testarchive::Bytes& content)
{
    auto length = (uint16_t) content.size();
    const uint8_t head[] = {
        0x78, 0x01, 0x01, (uint8_t) length, (uint8_t) (length >> 8), (uint8_t) ~length, (uint8_t) (~length >> 8)
    };
    testarchive::Bytes stream (sizeof (head) + content.size());
    std::copy (std::begin (head), std::end (head), stream.begin());
    std::copy (content.begin(), content.end(), stream.begin() + sizeof (head));

    auto adler = adler32 (adler32 (0, nullptr, 0), content.data(), (uInt) content.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back ((uint8_t) (adler >> shift));
    return stream;
}

StoredStream endingInRun (uint8_t value, size_t streamLength)
{
    // Adler-32 = B << 16 | A with A = 1 + sum of the bytes and B = sum of
    // the running values of A. With all four checksum bytes equal to value,
    // A = B = value * 0x101. Byte i (of n) adds (n - i) times to B, so moving
    // one unit of content from byte i to byte j lowers B by j - i while A
    // stays.
    const auto n = streamLength - storedOverhead;
    const int64_t wanted = value * 0x101;

    testarchive::Bytes content (n, 0);
    content[n - 1] = value;

    int64_t remaining = wanted - 1 - value;
    for (size_t i = 0; remaining > 0; ++i)
    {
        content[i] = (uint8_t) std::min<int64_t> (255, remaining);
        remaining -= content[i];
    }

    int64_t b = 0;
    for (size_t i = 0; i < n; ++i)
        b += (int64_t) (n - i) * content[i];
    b += (int64_t) n;

    // The smallest B' >= wanted with B' = wanted (mod 65521) that the
    // content can still reach from above.
    int64_t target = wanted;
    while (target + adlerModulus <= b)
        target += adlerModulus;
    // Keep the minimum reachable: all mass just before the last two bytes.
    while (b > target)
    {
        size_t from = 0;
        while (content[from] == 0)
            ++from;
        auto to = std::min<size_t> (from + (size_t) (b - target), n - 3);
        while (content[to] == 255)
            --to;
        if (to <= from)
            throw std::runtime_error ("cannot solve the checksum");
        --content[from];
        ++content[to];
        b -= (int64_t) (to - from);
    }

    if (content[n - 2] == value)
        throw std::runtime_error ("run longer than intended");

    return { content, storedStream (content) };
}
} // namespace crafted
