// Compares the throughput of our Rijndael (32-byte key, 32-byte block) CBC
// decryption with libmcrypt's "rijndael-256" on the same buffer, measured
// side by side in one run. Prints "cipher_vs_libmcrypt: <ratio>", where a
// ratio above 1 means ours is faster.

#include "firmware/CRijndael.h"

#include <mcrypt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 32;
// A block is 32 bytes, as rijndael-256 uses. The buffer is 1 << 18 = 262144 bytes, which is
// exactly 8192 blocks, so the CBC loop never meets a partial block.
constexpr size_t bufferSize = 1 << 18;
constexpr int rounds = 41;

using Clock = std::chrono::steady_clock;

// Holds the key, IV and ciphertext. Both runs read them and never change them, so every round of
// both decrypts identical input.
struct Fixture
{
    std::vector<unsigned char> key = std::vector<unsigned char> (32);
    std::vector<unsigned char> iv = std::vector<unsigned char> (blockSize);
    std::vector<unsigned char> ciphertext = std::vector<unsigned char> (bufferSize);
};

Fixture makeFixture()
{
    Fixture f;
    // The fixed seed gives the same bytes on every run of the benchmark. The ciphertext is random,
    // but decrypting it is still deterministic, so the two outputs can be compared.
    std::mt19937 random (1);

    // Fills the key, then the IV, then the ciphertext from one stream of draws, keeping the low
    // byte of each.
    for (auto* bytes : { &f.key, &f.iv, &f.ciphertext })
        for (auto& b : *bytes)
            b = (unsigned char) random();

    return f;
}

// Chunk by chunk in place, the way the archive unlocker chains its blocks.
void decryptCbcWithOurs (CRijndael& cipher, const unsigned char* ivIn, unsigned char* data, size_t size)
{
    unsigned char iv[blockSize];
    // In CBC each plaintext block is the decrypted block XOR the previous ciphertext block, with
    // the IV used for the first block. Decryption happens in place, so each ciphertext block is
    // saved before it is overwritten and then becomes the next IV.
    unsigned char kept[blockSize];
    std::memcpy (iv, ivIn, blockSize);

    for (size_t offset = 0; offset < size; offset += blockSize)
    {
        auto* block = data + offset;
        std::memcpy (kept, block, blockSize);
        cipher.DecryptBlock (reinterpret_cast<const char*> (block), reinterpret_cast<char*> (block));

        for (int i = 0; i < blockSize; ++i)
            block[i] ^= iv[i];

        std::memcpy (iv, kept, blockSize);
    }
}

double secondsFor (void (*work) (const Fixture&, std::vector<unsigned char>&), const Fixture& f,
                   std::vector<unsigned char>& buffer)
{
    // Copies the ciphertext in before the clock starts, so the copy is not timed. The decrypted
    // result stays in the buffer for the comparison in main.
    buffer = f.ciphertext;
    const auto start = Clock::now();
    work (f, buffer);
    return std::chrono::duration<double> (Clock::now() - start).count();
}

void runOurs (const Fixture& f, std::vector<unsigned char>& buffer)
{
    CRijndael cipher;
    // Key setup is inside the timed work, just as the module open and init are for libmcrypt.
    cipher.SetKey (reinterpret_cast<const char*> (f.key.data()), 32, blockSize);
    decryptCbcWithOurs (cipher, f.iv.data(), buffer.data(), buffer.size());
}

void runMcrypt (const Fixture& f, std::vector<unsigned char>& buffer)
{
    auto td = mcrypt_module_open (const_cast<char*> ("rijndael-256"), nullptr, const_cast<char*> ("cbc"), nullptr);
    // The key and IV are copied because libmcrypt takes non-const pointers and the fixture is
    // const.
    auto key = f.key;
    auto iv = f.iv;
    mcrypt_generic_init (td, key.data(), (int) key.size(), iv.data());
    mdecrypt_generic (td, buffer.data(), (int) buffer.size());
    mcrypt_generic_deinit (td);
    mcrypt_module_close (td);
}
} // namespace

int main()
{
    const auto fixture = makeFixture();
    std::vector<unsigned char> ours, theirs;
    std::vector<double> oursSeconds, theirsSeconds;

    // Alternate the two so that both see the same machine load.
    for (int i = 0; i < rounds; ++i)
    {
        oursSeconds.push_back (secondsFor (runOurs, fixture, ours));
        theirsSeconds.push_back (secondsFor (runMcrypt, fixture, theirs));
    }

    // Both buffers hold the last round's output. If they differ, the two timings measured
    // different work.
    if (ours != theirs)
    {
        std::printf ("error: the two decryptions differ\n");
        return 1;
    }

    // The fastest of the 41 rounds is the one least disturbed by other load.
    const auto bestOurs = *std::min_element (oursSeconds.begin(), oursSeconds.end());
    const auto bestTheirs = *std::min_element (theirsSeconds.begin(), theirsSeconds.end());
    // 262144 / 1048576 gives 0.25 MiB per round.
    const auto megabytes = double (bufferSize) / (1 << 20);

    std::printf ("ours: %.1f MiB/s, libmcrypt: %.1f MiB/s\n", megabytes / bestOurs, megabytes / bestTheirs);
    // For example, 0.010 s for libmcrypt and 0.008 s for ours gives 1.25.
    std::printf ("cipher_vs_libmcrypt: %.2f\n", bestTheirs / bestOurs);
    return 0;
}
