/*
 * Feeds one input to the orientation reader and then to the pixel turner, and aborts the process
 * when a result breaks its promise: an orientation outside 1 to 8, sides not swapped for 5 and up,
 * or a pixel lost or doubled.
 */
#include "Platform/NativeUtilities/Tests/Fuzz/PictureOrientationFuzzTarget.h"

#include <cstdlib>
#include <vector>

#include "Platform/NativeUtilities/PictureOrientation.h"

void PictureOrientationFuzzInitialize() {}

int PictureOrientationFuzzOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that a read past the file is caught.
    const std::vector<uint8_t> file(data, data + size);
    const int32_t orientation = nativeutils::ReadJpegOrientation(file.data(), file.size());
    if (orientation < 1 || orientation > 8)
        std::abort();

    nativeutils::PickedPixels stored;
    // The remainders keep the picture within 9 x 7, so a pixel's number fits its first two bytes;
    // a last byte of 20 gives a width of 3.
    stored.width = size > 0 ? 1 + data[size - 1] % 9 : 1;
    stored.height = size > 1 ? 1 + data[size - 2] % 7 : 1;
    // Every pixel numbered, so that each must appear once in the result.
    const size_t count = static_cast<size_t>(stored.width) * static_cast<size_t>(stored.height);
    for (size_t i = 0; i < count; ++i)
        stored.rgb.insert(stored.rgb.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0});
    const nativeutils::PickedPixels upright = nativeutils::OrientUpright(stored, orientation);
    const bool swaps = orientation >= 5;
    if (upright.width != (swaps ? stored.height : stored.width) || upright.height != (swaps ? stored.width : stored.height) ||
        upright.rgb.size() != stored.rgb.size())
        std::abort();
    std::vector<bool> seen(count, false);
    for (size_t i = 0; i < upright.rgb.size(); i += 3)
    {
        const size_t number = upright.rgb[i] | static_cast<size_t>(upright.rgb[i + 1]) << 8;
        // The sizes already match, so no number out of range and none twice also means none
        // missing.
        if (number >= count || seen[number])
            std::abort();
        seen[number] = true;
    }
    return 0;
}
