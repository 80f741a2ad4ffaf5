/*
 * Computes a 64-bit and a 32-bit hash by folding whole words into a running state, then the
 * leftover bytes, then a final scramble. Neither function keeps state between calls, and the
 * memcpy loads let a key start at any address. The length enters at different points: the 64-bit
 * hash puts it into the starting state, the 32-bit one mixes it in as a last word.
 */
#include "Runtime/Core/Containers/MurmurHash.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the hash values assume little-endian word loads");

uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed)
{
    constexpr uint64_t m = 0xc6a4a7935bd1e995ULL;
    constexpr int r = 47;

    const uint8_t* data = static_cast<const uint8_t*>(key);
    uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);

    const uint8_t* end = data + (length / 8) * 8;
    for (; data != end; data += 8)
    {
        uint64_t k;
        std::memcpy(&k, data, sizeof(k));
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    // The one to seven leftover bytes are xored in as a little-endian word, highest byte first.
    // With length 11, case 3 takes data[2], data[1] and data[0] and then multiplies once; a
    // multiple of 8 skips that multiply.
    switch (length & 7)
    {
    case 7:
        h ^= static_cast<uint64_t>(data[6]) << 48;
        [[fallthrough]];
    case 6:
        h ^= static_cast<uint64_t>(data[5]) << 40;
        [[fallthrough]];
    case 5:
        h ^= static_cast<uint64_t>(data[4]) << 32;
        [[fallthrough]];
    case 4:
        h ^= static_cast<uint64_t>(data[3]) << 24;
        [[fallthrough]];
    case 3:
        h ^= static_cast<uint64_t>(data[2]) << 16;
        [[fallthrough]];
    case 2:
        h ^= static_cast<uint64_t>(data[1]) << 8;
        [[fallthrough]];
    case 1:
        h ^= static_cast<uint64_t>(data[0]);
        h *= m;
        break;
    default:
        break;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

namespace
{
constexpr uint32_t kMurmur2M = 0x5bd1e995u;
constexpr int kMurmur2R = 24;

inline void Mmix(uint32_t& h, uint32_t k)
{
    k *= kMurmur2M;
    k ^= k >> kMurmur2R;
    k *= kMurmur2M;
    h *= kMurmur2M;
    h ^= k;
}
} // namespace

uint32_t MurmurHash2A(const void* key, size_t length, uint32_t seed)
{
    const uint8_t* data = static_cast<const uint8_t*>(key);
    // The published function takes an int length; the length word mixed in is its low 32 bits.
    const uint32_t l = static_cast<uint32_t>(length);
    uint32_t h = seed;

    size_t left = length;
    while (left >= 4)
    {
        uint32_t k;
        std::memcpy(&k, data, sizeof(k));
        Mmix(h, k);
        data += 4;
        left -= 4;
    }

    uint32_t t = 0;
    switch (left)
    {
    case 3:
        t ^= static_cast<uint32_t>(data[2]) << 16;
        [[fallthrough]];
    case 2:
        t ^= static_cast<uint32_t>(data[1]) << 8;
        [[fallthrough]];
    case 1:
        t ^= static_cast<uint32_t>(data[0]);
        break;
    default:
        break;
    }

    // Runs even when no bytes are left: t is then 0, but h is still multiplied once, so skipping
    // the call would change the hash of such lengths.
    Mmix(h, t);
    Mmix(h, l);

    h ^= h >> 13;
    h *= kMurmur2M;
    h ^= h >> 15;
    return h;
}
