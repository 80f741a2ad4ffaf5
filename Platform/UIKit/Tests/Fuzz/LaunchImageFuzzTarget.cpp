/*
 * Feeds the bytes to the PNG decoder and aborts unless a refusal leaves the image empty or a
 * success gives sides within the limit and four bytes per pixel, multiplied as size_t.
 */
#include "Platform/UIKit/Tests/Fuzz/LaunchImageFuzzTarget.h"

#include <cstdlib>

#include "Platform/UIKit/Images.h"

void LaunchImageFuzzInitialize() {}

int LaunchImageFuzzOneInput(const uint8_t* data, size_t size)
{
    uikit::Image image;
    if (!uikit::DecodePNG(data, size, image))
    {
        if (image.width != 0 || !image.rgba.empty())
            std::abort();
        return 0;
    }
    // A decoded image is whole and within the limits.
    if (image.width == 0 || image.height == 0 || image.width > uikit::kMaxImageSide ||
        image.height > uikit::kMaxImageSide || image.rgba.size() != size_t(image.width) * image.height * 4)
        std::abort();
    return 0;
}
