#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Fuzz entry of image conversion and resampling (see cmake/TalvoFuzz.cmake), for images
// whose sizes and formats come from a file.
//
// Input: a 12-byte header, then the source pixels.
//   source format (u8), destination format (u8), blit mode (u8), options (u8: bit 0
//   sRGB filtered resize, bit 1 flip, bit 2 mip chain of the source),
//   source width, source height, destination width, destination height (u16 each,
//   little-endian).
// The source keeps the rows the pixel bytes really hold; the destination is bounded by
// a multiple of what the input holds, as a texture loader bounds it by its file.
struct ImageFuzzHeader
{
    uint8_t sourceFormat = 0;
    uint8_t destinationFormat = 0;
    uint8_t mode = 0;
    uint8_t options = 0;
    uint16_t sourceWidth = 0;
    uint16_t sourceHeight = 0;
    uint16_t destinationWidth = 0;
    uint16_t destinationHeight = 0;
};
constexpr size_t kImageFuzzHeaderSize = 12;

// The input for a header and its pixels (for seeds).
inline std::vector<uint8_t> MakeImageFuzzInput(const ImageFuzzHeader& header, const std::vector<uint8_t>& pixels)
{
    std::vector<uint8_t> out = {header.sourceFormat, header.destinationFormat, header.mode, header.options};
    for (uint16_t value : {header.sourceWidth, header.sourceHeight, header.destinationWidth, header.destinationHeight})
    {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

void ImageFuzzInitialize();
int ImageFuzzOneInput(const uint8_t* data, size_t size);
