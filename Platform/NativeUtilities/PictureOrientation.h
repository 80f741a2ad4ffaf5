#pragma once

// A photo as a camera stores it: sensor rows as they came, with an EXIF orientation tag
// saying how to turn them for viewing. The device's picker hands an app the photo upright;
// the album here does the same with these two pieces. The file is untrusted: the reader
// looks only inside the segments the file really holds.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nativeutils
{
// EXIF orientations: 1 upright, 2 mirrored left to right, 3 turned half round, 4 mirrored
// top to bottom, 5 mirrored along the top-left diagonal, 6 to be turned a quarter clockwise,
// 7 mirrored along the other diagonal, 8 to be turned a quarter anticlockwise.
constexpr int32_t kOrientationUpright = 1;

// The orientation a JPEG file's EXIF segment (APP1 "Exif") names, 1 when the file is no
// JPEG, has no such segment before its image data, or names no orientation from 1 to 8.
int32_t ReadJpegOrientation(const uint8_t* data, size_t size);

// RGB pixels, three bytes each, the top row first.
struct PickedPixels
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;
};

// The pixels as they are viewed: turned and mirrored as the orientation says (the sides swap
// for 5 to 8). Pixels whose size does not match their sides, or orientation 1 or an unknown
// one, come back unchanged.
PickedPixels OrientUpright(const PickedPixels& stored, int32_t orientation);
} // namespace nativeutils
