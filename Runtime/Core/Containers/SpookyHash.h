#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/Hash128.h"

// Bob Jenkins' SpookyHash, version 2, 128-bit result. Messages shorter than
// 192 bytes take the short form; longer ones the block form. Results are the
// published ones on little-endian machines (all targets of this engine).
class SpookyHash
{
public:
    // The two seeds are read from *hash1 and *hash2 and the result written back,
    // so feeding values one after another chains them.
    static void Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);

    // Running-hash form: the Hash128's words are the seeds and receive the result.
    static void Hash128(const void* message, size_t length, ::Hash128& hash)
    {
        Hash128(message, length, &hash.u64[0], &hash.u64[1]);
    }

    static uint64_t Hash64(const void* message, size_t length, uint64_t seed)
    {
        uint64_t hash1 = seed;
        uint64_t hash2 = seed;
        Hash128(message, length, &hash1, &hash2);
        return hash1;
    }

    static uint32_t Hash32(const void* message, size_t length, uint32_t seed)
    {
        uint64_t hash1 = seed;
        uint64_t hash2 = seed;
        Hash128(message, length, &hash1, &hash2);
        return static_cast<uint32_t>(hash1);
    }

    // Messages of this many bytes and more take the block form.
    static constexpr size_t kBufferSize = 192;

private:
    static void Short(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
};

// Convenience: a fresh running hash (seeds 0, 0) over one message.
inline Hash128 ComputeSpookyHash128(const void* message, size_t length)
{
    Hash128 hash;
    SpookyHash::Hash128(message, length, hash);
    return hash;
}
