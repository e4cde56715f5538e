/*
 * Tests the Sha256 class against the FIPS 180-4 example digests and against nettle's SHA-256 for
 * every message length from 0 to 300 bytes. Each digest is turned into hex through Sha256::toHex,
 * so the two sides compare as strings. The nettle comparison feeds each message in uneven pieces
 * before finish, which exercises the padding and the carrying of partial blocks between updates.
 */
#include "Sha256.h"

#include <gtest/gtest.h>
#include <nettle/sha2.h>

#include <random>
#include <string>
#include <vector>

namespace
{
std::string digestOf (const std::string& message)
{
    Sha256 sha;
    sha.update (message.data(), message.size());
    return Sha256::toHex (sha.finish());
}

// Hashes the whole message in one nettle call and formats it with the same toHex, so a mismatch
// can only come from the digest bytes.
std::string nettleDigestOf (const std::vector<uint8_t>& message)
{
    sha256_ctx context;
    sha256_init (&context);
    sha256_update (&context, message.size(), message.data());
    Sha256::Digest digest {};
    sha256_digest (&context, digest.size(), digest.data());
    return Sha256::toHex (digest);
}
} // namespace

TEST (Sha256, MatchesTheFips180ExampleDigests)
{
    // FIPS 180-4 examples (NIST CSRC "SHA256.pdf", "SHA2_Additional.pdf").
    struct Case
    {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string (1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (digestOf (c.message), c.digest) << "message of " << c.message.size() << " bytes";
}

TEST (Sha256, AgreesWithNettleAcrossPaddingBoundariesAndPieceSizes)
{
    // A fixed seed gives the same 300 bytes in every run, so a failing length reproduces.
    std::mt19937 random (417);
    std::vector<uint8_t> message (300);
    for (auto& byte : message)
        byte = (uint8_t) random();

    for (size_t length = 0; length <= message.size(); ++length)
    {
        const std::vector<uint8_t> prefix (message.begin(), message.begin() + (long) length);

        // Fed in uneven pieces, so that block edges fall inside updates.
        Sha256 sha;
        // Piece sizes go 1, 14, 27, 40, 53, 66, 79, then wrap through piece % 70 + 13 to 22, 35,
        // and so on. The pieces therefore straddle the 64-byte block edges at changing offsets.
        // The last piece is clipped to the bytes that remain.
        for (size_t offset = 0, piece = 1; offset < length; offset += piece, piece = piece % 70 + 13)
            sha.update (prefix.data() + offset, std::min (piece, length - offset));

        ASSERT_EQ (Sha256::toHex (sha.finish()), nettleDigestOf (prefix)) << "length " << length;
    }
}
