/*
 * Converts between picture files and tightly packed RGB rows by way of the engine's image buffers.
 * Decoding and encoding both flip the rows, because picked pixels start with the top row and
 * engine images with the bottom one. The functions keep no state and are handed out together as
 * plain function pointers.
 */
#include "Classes/PickedPictureCodec.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

namespace
{
// The file into pixels (scaled down to fit maxSide), the top row first.
bool DecodePickedPicture(const std::vector<uint8_t>& file, int32_t maxSide, nativeutils::PickedPixels& pixels)
{
    ImageBuffer image;
    // A maxSide of 0 or less means no wish of the caller's, so the engine's own limit applies.
    if (!DecodeImageFromMemory(file.data(), file.size(), image, maxSide > 0 ? maxSide : kMaxDecodedImageSide))
        return false;
    // Whatever format the decoder chose, the blit brings it to three bytes a pixel, which rowBytes
    // below relies on.
    ImageBuffer rgb(image.GetWidth(), image.GetHeight(), kTexFormatRGB24);
    rgb.BlitImage(image);
    pixels.width = rgb.GetWidth();
    pixels.height = rgb.GetHeight();
    const size_t rowBytes = static_cast<size_t>(pixels.width) * 3;
    pixels.rgb.resize(rowBytes * static_cast<size_t>(pixels.height));
    // Engine images keep their bottom row first.
    for (int32_t y = 0; y < pixels.height; ++y)
        std::memcpy(&pixels.rgb[rowBytes * static_cast<size_t>(y)], rgb.GetRowPtr(pixels.height - 1 - y), rowBytes);
    return true;
}

bool EncodePickedPicture(const nativeutils::PickedPixels& pixels, std::vector<uint8_t>& file)
{
    ImageBuffer rgb(pixels.width, pixels.height, kTexFormatRGB24);
    const size_t rowBytes = static_cast<size_t>(pixels.width) * 3;
    // The size must match exactly, or the copy below would read past the vector.
    if (!rgb.IsValid() || pixels.rgb.size() != rowBytes * static_cast<size_t>(pixels.height))
        return false;
    for (int32_t y = 0; y < pixels.height; ++y)
        std::memcpy(rgb.GetRowPtr(pixels.height - 1 - y), &pixels.rgb[rowBytes * static_cast<size_t>(y)], rowBytes);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImageToPNG(rgb, bytes))
        return false;
    // Reached only on success, so a failed encode leaves file as it was.
    file.assign(bytes.begin(), bytes.end());
    return true;
}

bool MeasurePickedPicture(const std::vector<uint8_t>& file, int32_t& width, int32_t& height)
{
    return ReadImageFileSize(file.data(), file.size(), width, height);
}
} // namespace

nativeutils::PictureCodec MakePickedPictureCodec(int32_t (*usableSide)())
{
    return {&DecodePickedPicture, &EncodePickedPicture, &MeasurePickedPicture, usableSide};
}
