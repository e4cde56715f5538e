/*
 * Byte helpers for the cipher tests: hex decoding for fixed vectors, seeded random bytes, and
 * char-pointer views for a cipher interface that takes char buffers.
 */
#pragma once

#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

inline Bytes fromHex (const std::string& hex)
{
    Bytes bytes;

    /* Reads two digits per byte; a trailing odd digit is dropped. */
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back ((unsigned char) std::stoi (hex.substr (i, 2), nullptr, 16));

    return bytes;
}

inline Bytes randomBytes (std::mt19937& random, size_t count)
{
    Bytes bytes (count);

    for (auto& b : bytes)
        b = (unsigned char) (random() & 0xFF);

    return bytes;
}

inline const char* asChars (const Bytes& bytes) { return reinterpret_cast<const char*> (bytes.data()); }

inline char* asChars (Bytes& bytes) { return reinterpret_cast<char*> (bytes.data()); }
