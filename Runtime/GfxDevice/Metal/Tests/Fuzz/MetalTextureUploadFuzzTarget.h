#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Fuzz entry of the Metal device's texture upload (see cmake/TalvoFuzz.cmake): a whole mip
// chain whose format, sizes and level count come from a texture file, uploaded into the
// Metal layer's texture (conversions and CPU decompression run for real), then level 0
// read back through the native texture pointer and a sub-image written.
//
// Input: a 14-byte header, then the pixel data.
//   format (u8), dimension (u8: 0 2D, 1 3D, 2 cube), mip count (u8), flags (u8: bit 0 sRGB,
//   bit 1 the device lacks the format), width, height, depth (u16 each, little-endian),
//   face stride (u32, little-endian).
struct MetalTextureUploadFuzzHeader
{
    uint8_t format = 4;
    uint8_t dimension = 0;
    uint8_t mipCount = 1;
    uint8_t flags = 0;
    uint16_t width = 1;
    uint16_t height = 1;
    uint16_t depth = 1;
    uint32_t faceStride = 0;
};
constexpr size_t kMetalTextureUploadFuzzHeaderSize = 14;

inline std::vector<uint8_t> MakeMetalTextureUploadFuzzInput(const MetalTextureUploadFuzzHeader& header,
                                                            const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> out = {header.format, header.dimension, header.mipCount, header.flags};
    for (uint16_t value : {header.width, header.height, header.depth})
    {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(header.faceStride >> shift));
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

void MetalTextureUploadFuzzInitialize();
int MetalTextureUploadFuzzOneInput(const uint8_t* data, size_t size);
