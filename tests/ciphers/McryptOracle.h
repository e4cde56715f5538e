#pragma once

#include <string>
#include <vector>

// Encryption by libmcrypt, an independent implementation used to produce the
// ciphertexts that our decryption must undo.
namespace McryptOracle
{
// Encrypts data (a whole number of blocks) with the named algorithm
// ("rijndael-256", "blowfish", ...) in mode "ecb" or "cbc". The key length
// must be one the algorithm supports as is: libmcrypt would otherwise pad
// the key with zeros silently, and the test would compare different keys.
std::vector<unsigned char> encrypt (const std::string& algorithm, const std::string& mode,
                                    const std::vector<unsigned char>& key, const std::vector<unsigned char>& iv,
                                    std::vector<unsigned char> data);
} // namespace McryptOracle
