#pragma once

#include <cstddef>
#include <cstdint>

// Austin Appleby's MurmurHash2 family, as published, on little-endian machines.

// 64-bit MurmurHash64A: the key hash of the hash containers.
uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed);

// 32-bit MurmurHash2A (multiplier 0x5bd1e995, length mixed in at the end): byte strings.
uint32_t MurmurHash2A(const void* key, size_t length, uint32_t seed);
