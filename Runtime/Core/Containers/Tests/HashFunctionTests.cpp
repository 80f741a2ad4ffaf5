#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Containers/MurmurHash.h"
#include "Runtime/Core/Containers/SHA1Hex.h"
#include "Runtime/Core/Containers/SpookyHash.h"

namespace
{
// The published "verification value" procedure for hash functions: hash the keys
// {}, {0}, {0,1}, ... {0..254} with seed 256 - length, hash the concatenated
// results with seed 0 and read the first four bytes as a little-endian number.
template <class HashToBytes>
uint32_t VerificationValue(int hashBytes, HashToBytes hash)
{
    uint8_t key[256] = {};
    std::vector<uint8_t> hashes(static_cast<size_t>(hashBytes) * 256);
    std::vector<uint8_t> final(static_cast<size_t>(hashBytes));
    for (int i = 0; i < 256; ++i)
    {
        key[i] = static_cast<uint8_t>(i);
        hash(key, static_cast<size_t>(i), static_cast<uint32_t>(256 - i), &hashes[static_cast<size_t>(i) * hashBytes]);
    }
    hash(hashes.data(), hashes.size(), 0u, final.data());
    return static_cast<uint32_t>(final[0]) | (static_cast<uint32_t>(final[1]) << 8) |
           (static_cast<uint32_t>(final[2]) << 16) | (static_cast<uint32_t>(final[3]) << 24);
}

void Murmur64AToBytes(const void* key, size_t length, uint32_t seed, uint8_t* out)
{
    const uint64_t h = MurmurHash64A(key, length, seed);
    std::memcpy(out, &h, sizeof(h));
}

void Murmur2AToBytes(const void* key, size_t length, uint32_t seed, uint8_t* out)
{
    const uint32_t h = MurmurHash2A(key, length, seed);
    std::memcpy(out, &h, sizeof(h));
}

void Spooky128ToBytes(const void* key, size_t length, uint32_t seed, uint8_t* out)
{
    uint64_t h1 = seed;
    uint64_t h2 = seed;
    SpookyHash::Hash128(key, length, &h1, &h2);
    std::memcpy(out, &h1, sizeof(h1));
    std::memcpy(out + 8, &h2, sizeof(h2));
}

void Spooky64ToBytes(const void* key, size_t length, uint32_t seed, uint8_t* out)
{
    const uint64_t h = SpookyHash::Hash64(key, length, seed);
    std::memcpy(out, &h, sizeof(h));
}

void Spooky32ToBytes(const void* key, size_t length, uint32_t seed, uint8_t* out)
{
    const uint32_t h = SpookyHash::Hash32(key, length, seed);
    std::memcpy(out, &h, sizeof(h));
}
} // namespace

TEST(HashFunctions, PublishedVerificationValues)
{
    // The hashed array is 256 results long (1024 to 4096 bytes), so the SpookyHash
    // rows cover both its short form (keys below 192 bytes) and its block form.
    struct Case
    {
        const char* name;
        int bytes;
        void (*hash)(const void*, size_t, uint32_t, uint8_t*);
        uint32_t expected;
    };
    const Case cases[] = {
        {"MurmurHash64A", 8, &Murmur64AToBytes, 0x1F0D3804u},
        {"MurmurHash2A", 4, &Murmur2AToBytes, 0x7FBD4396u},
        {"SpookyHash V2 128", 16, &Spooky128ToBytes, 0x893CFCBEu},
        {"SpookyHash V2 64", 8, &Spooky64ToBytes, 0x972C4BDCu},
        {"SpookyHash V2 32", 4, &Spooky32ToBytes, 0xA48BE265u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerificationValue(c.bytes, c.hash), c.expected) << c.name;
}

TEST(HashFunctions, SpookyShortFormMatchesPublishedVectors)
{
    // The published test program hashes buf[i] = i + 128 with seed 0 and compares
    // the low 32 bits of the first word, for every length.
    const uint32_t expected[] = {0x6bf50919, 0x70de1d26, 0xa2b37298, 0x35bc5fbf, 0x8223b279, 0x5bcb315e,
                                 0x53fe88a1, 0xf9f1a233, 0xee193982, 0x54f86f29, 0xc8772d36, 0x9ed60886,
                                 0x5f23d1da, 0x1ed9f474, 0xf2ef0c89, 0x83ec01f9};
    uint8_t buffer[512];
    for (int i = 0; i < 512; ++i)
        buffer[i] = static_cast<uint8_t>(i + 128);
    for (size_t length = 0; length < sizeof(expected) / sizeof(expected[0]); ++length)
        EXPECT_EQ(SpookyHash::Hash32(buffer, length, 0), expected[length]) << "length " << length;
}

TEST(HashFunctions, ResultsDoNotDependOnAlignment)
{
    // Messages may start anywhere; every length class of each hash (tails, the
    // 32-byte rounds, the 192-byte boundary of SpookyHash) at every offset.
    std::vector<uint8_t> source(600);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 7 + 3);
    std::vector<uint8_t> shifted(source.size() + 8);
    for (size_t length : {0u, 1u, 7u, 8u, 15u, 16u, 31u, 33u, 191u, 192u, 193u, 287u, 288u, 500u})
    {
        const uint64_t murmur64 = MurmurHash64A(source.data(), length, 99);
        const uint32_t murmur32 = MurmurHash2A(source.data(), length, 99);
        Hash128 spooky(5, 6);
        SpookyHash::Hash128(source.data(), length, spooky);
        for (size_t offset = 1; offset < 8; ++offset)
        {
            std::memcpy(shifted.data() + offset, source.data(), length);
            EXPECT_EQ(MurmurHash64A(shifted.data() + offset, length, 99), murmur64) << length << "/" << offset;
            EXPECT_EQ(MurmurHash2A(shifted.data() + offset, length, 99), murmur32) << length << "/" << offset;
            Hash128 moved(5, 6);
            SpookyHash::Hash128(shifted.data() + offset, length, moved);
            EXPECT_EQ(moved, spooky) << length << "/" << offset;
        }
    }
}

TEST(HashFunctions, RunningHashChainsThroughItsSeeds)
{
    const char first[] = "first value";
    const char second[] = "second";
    Hash128 running;
    EXPECT_FALSE(running.IsValid());
    SpookyHash::Hash128(first, sizeof(first), running);
    const Hash128 afterFirst = running;
    SpookyHash::Hash128(second, sizeof(second), running);

    uint64_t h1 = afterFirst.u64[0];
    uint64_t h2 = afterFirst.u64[1];
    SpookyHash::Hash128(second, sizeof(second), &h1, &h2);
    EXPECT_EQ(running, Hash128(h1, h2));
    EXPECT_EQ(afterFirst, ComputeSpookyHash128(first, sizeof(first)));
    // Seeds matter: the same value from another running state hashes differently.
    EXPECT_NE(running, ComputeSpookyHash128(second, sizeof(second)));
}

// SHA1Hex against the published SHA-1 example vectors (the empty message included) and
// one million 'a's: 40 lower-case hex digits each.
TEST(SHA1HexTest, MatchesThePublishedVectors)
{
    struct Case
    {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases)
    {
        const EngineString digest = SHA1Hex(c.input.data(), c.input.size());
        EXPECT_STREQ(c.digest, digest.c_str()) << c.input.size() << " bytes";
    }
    EXPECT_STREQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", SHA1Hex(nullptr, 0).c_str());
}
