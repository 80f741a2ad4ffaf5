#pragma once

#include <cstddef>
#include <cstdint>

// A 128-bit content hash: two 64-bit words, all zero by default. SpookyHash reads
// its two seeds from these words and writes its result back into them, so a
// running hash over several values is one Hash128 fed call after call.
struct Hash128
{
    uint64_t u64[2] = {0, 0};

    Hash128() = default;
    Hash128(uint64_t word0, uint64_t word1) : u64{word0, word1} {}

    // The 16 bytes in memory order (the serialized form stores them one by one).
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(u64); }
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(u64); }

    bool IsValid() const { return (u64[0] | u64[1]) != 0; }

    friend bool operator==(const Hash128& a, const Hash128& b) { return a.u64[0] == b.u64[0] && a.u64[1] == b.u64[1]; }
    friend bool operator!=(const Hash128& a, const Hash128& b) { return !(a == b); }
    // First word first, then the second: the order sorted tables of hashes use.
    friend bool operator<(const Hash128& a, const Hash128& b)
    {
        return a.u64[0] != b.u64[0] ? a.u64[0] < b.u64[0] : a.u64[1] < b.u64[1];
    }
};

static_assert(sizeof(Hash128) == 16, "Hash128 is stored as 16 bytes");
