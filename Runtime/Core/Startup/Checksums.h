#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 (IEEE 802.3, reflected): crc = CRC32End(UpdateCRC32(CRC32Begin(), data, length)).
// Update may be called any number of times in between to checksum data piece by piece.
inline uint32_t CRC32Begin()
{
    return 0xFFFFFFFFu;
}
uint32_t UpdateCRC32(uint32_t crc, const void* bytes, size_t length);
inline uint32_t CRC32End(uint32_t crc)
{
    return ~crc;
}

// 32-bit FNV-1a of a zero-terminated name followed by an avalanche; the input manager
// keys its axis names with it, so the values are stable across versions.
uint32_t HashNameFNV(const char* name);
