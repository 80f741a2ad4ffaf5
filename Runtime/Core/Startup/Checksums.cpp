/*
 * Computes CRC-32 checksums over byte ranges with a lookup table built at compile time, and hashes
 * zero-terminated names. Neither keeps state between calls.
 */
#include "Runtime/Core/Startup/Checksums.h"

#include <array>

namespace
{
constexpr std::array<uint32_t, 256> MakeCRC32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        // Entry i is byte i after eight shift steps, so UpdateCRC32 needs one lookup per byte.
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCRC32Table = MakeCRC32Table();
} // namespace

uint32_t UpdateCRC32(uint32_t crc, const void* bytes, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i)
        crc = kCRC32Table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

uint32_t HashNameFNV(const char* name)
{
    uint32_t h = 2166136261u;
    // Characters are XORed as signed values: bytes above 0x7F widen with their sign.
    for (const signed char* p = reinterpret_cast<const signed char*>(name); *p != 0; ++p)
        h = (h ^ uint32_t(int32_t(*p))) * 16777619u;
    // Multiplying by 8193, 9 and 33 equals adding h shifted left by 13, 3 and 5.
    h *= 8193u;
    h ^= h >> 7;
    h *= 9u;
    h ^= h >> 17;
    h *= 33u;
    return h;
}
