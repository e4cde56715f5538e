#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// SHA-256 as FIPS 180-4 defines it, fed in pieces of any size.
class Sha256
{
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();

    void update (const void* data, size_t size);

    // Pads, finishes and returns the digest; the object is then spent.
    Digest finish();

    static std::string toHex (const Digest& digest);

private:
    void processBlock (const uint8_t* block);

    std::array<uint32_t, 8> state;
    std::array<uint8_t, 64> pending {};
    size_t pendingSize = 0;
    uint64_t totalBytes = 0;
};
