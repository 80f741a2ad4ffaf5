/*
 * Saves and loads RGBA8 frames through libpng's simplified API and compares a frame with its
 * stored image. CompareWithGolden either writes the golden file or loads it with ReadPNG, then
 * looks for the largest channel difference. Its result is a message, and an empty one means
 * success.
 */
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"

#include <png.h>

#include <cstdlib>

namespace golden_image
{
bool WritePNG(const std::string& path, int32_t width, int32_t height, const std::vector<uint8_t>& bottomUp)
{
    // Keeps libpng from reading past the vector: a 2x2 frame must have 16 bytes. Widening before
    // multiplying avoids 32-bit overflow.
    if (width <= 0 || height <= 0 || bottomUp.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        return false;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // A negative stride writes the bottom-up rows top row first.
    return png_image_write_to_file(&image, path.c_str(), 0, bottomUp.data(), -width * 4, nullptr) != 0;
}

bool ReadPNG(const std::string& path, int32_t width, int32_t height, std::vector<uint8_t>& bottomUp)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    // Set after the header is read, because that step fills in the file's own format; libpng then
    // converts to RGBA.
    image.format = PNG_FORMAT_RGBA;
    if (image.width != static_cast<png_uint_32>(width) || image.height != static_cast<png_uint_32>(height))
    {
        // The read is abandoned here, so libpng's state must be freed by hand.
        png_image_free(&image);
        return false;
    }
    bottomUp.assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, bottomUp.data(), -width * 4, nullptr) != 0;
}

std::string CompareWithGolden(const std::string& folder, const std::string& name, int32_t width, int32_t height,
                              const std::vector<uint8_t>& pixels, int tolerance)
{
    const std::string path = folder + "/" + name + ".png";
    // Only the variable's presence counts, so a value of 0 also turns writing on.
    if (std::getenv("TALVO_WRITE_GOLDEN_IMAGES") != nullptr)
        return WritePNG(path, width, height, pixels) ? std::string() : "could not write " + path;
    std::vector<uint8_t> golden;
    if (!ReadPNG(path, width, height, golden))
        return "no golden image of " + std::to_string(width) + "x" + std::to_string(height) + " at " + path;
    if (golden.size() != pixels.size())
        return "the frame has " + std::to_string(pixels.size()) + " bytes, the golden image " +
               std::to_string(golden.size());
    std::vector<uint8_t> diff(pixels.size(), 0);
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        const int delta = std::abs(static_cast<int>(pixels[i]) - static_cast<int>(golden[i]));
        if (delta > worst)
        {
            worst = delta;
            worstAt = i;
        }
        // Alpha is forced opaque to keep the diff visible; alpha differences still count towards
        // worst.
        diff[i] = (i % 4 == 3) ? 255 : static_cast<uint8_t>(delta);
    }
    if (worst <= tolerance)
        return std::string();
    WritePNG(name + ".actual.png", width, height, pixels);
    WritePNG(name + ".diff.png", width, height, diff);
    // With width 4, worstAt 22 is channel 2 of pixel 5, reported as (1, 1), with y counted from
    // the bottom row.
    const size_t pixel = worstAt / 4;
    return name + ": channel " + std::to_string(worstAt % 4) + " of pixel (" +
           std::to_string(pixel % static_cast<size_t>(width)) + ", " + std::to_string(pixel / static_cast<size_t>(width)) +
           ") is off by " + std::to_string(worst) + " (tolerance " + std::to_string(tolerance) + ")";
}
} // namespace golden_image
