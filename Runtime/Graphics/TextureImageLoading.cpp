/*
 * Turns encoded image bytes into texture pixels, with a placeholder when decoding does not
 * succeed. Both entry points share one path: the texture's data is unshared, the first byte
 * selects a decoder, and the decoder writes straight into mip level 0. A three-way result travels
 * back, because a placeholder must still be marked and uploaded although the caller is told false.
 */
#include "Runtime/Graphics/TextureImageLoading.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
enum class ImageLoadResult
{
    // The texture holds the image's pixels, possibly scaled down.
    kDecoded,
    kPlaceholder,
    // Not even the placeholder could be stored, so the texture is neither marked nor uploaded.
    kFailed,
};

// The largest texture the device takes (what it reports); without a device the decoders'
// own bound.
int32_t LargestTextureSide()
{
    if (!HasGfxDevice())
        return kMaxDecodedImageSide;
    // Keeps the bound usable whatever the device reports: 0 becomes 1, and a value above the
    // decoders' own bound is cut to it.
    return std::clamp(GetGraphicsCaps().maxTextureSize, 1, kMaxDecodedImageSide);
}

std::string SidesText(int32_t width, int32_t height)
{
    return std::to_string(width) + " x " + std::to_string(height);
}

// One decoder's attempt: the texture keeps its shape when it already has the image's size,
// format and pixels; otherwise it is initialised anew without filling. An image larger than
// the device's largest texture is decoded scaled down to fit, or refused when the decoder
// cannot scale it: either way nothing is allocated by the file's size.
bool TryDecodeInto(Texture2D& texture, ImageDecoder& decoder, const uint8_t* bytes, size_t size, TextureFormat format)
{
    const int32_t largest = LargestTextureSide();
    // The bound must be set before the bytes are handed over, since the decoder settles its scaled
    // size from it.
    decoder.SetMaxSide(largest);
    decoder.InitFromMemory(bytes, size);
    // Tested ahead of the general error so that an oversized image is reported with its sizes.
    if (decoder.IsTooLarge())
    {
        ErrorString("LoadImage: the image is " + SidesText(decoder.GetStoredWidth(), decoder.GetStoredHeight()) +
                    " pixels, larger than this device's largest texture (" + std::to_string(largest) +
                    "), and cannot be scaled down to it; it is not loaded.");
        return false;
    }
    if (decoder.HasError())
        return false;
    if (decoder.IsScaled())
        WarningString("LoadImage: the image is " + SidesText(decoder.GetStoredWidth(), decoder.GetStoredHeight()) +
                      " pixels, larger than this device's largest texture (" + std::to_string(largest) +
                      "); it is loaded scaled down to " + SidesText(decoder.GetWidth(), decoder.GetHeight()) + ".");
    const SharedTextureData* data = texture.GetSharedTextureData();
    // A matching texture keeps its storage and just has its pixels overwritten. A 64 x 64 RGB24
    // texture given a 64 x 64 PNG does not match, because PNG needs ARGB32.
    const bool keepsShape = data != nullptr && data->HasData() && texture.GetDataWidth() == decoder.GetWidth() &&
                            texture.GetDataHeight() == decoder.GetHeight() && texture.GetTextureFormat() == format;
    if (!keepsShape)
    {
        // The mip setting carries over from the texture's previous shape. Filling is skipped
        // because the decoder writes level 0 next.
        const uint32_t flags = (texture.HasMipMap() ? kTextureCreateMipMaps : 0u) | kTextureCreateUninitialized;
        if (!texture.InitTexture(decoder.GetWidth(), decoder.GetHeight(), format, flags, 1, -1, 0))
            return false;
    }
    ImageReference level;
    if (!texture.GetWriteImageReference(level, 0, 0))
        return false;
    decoder.Decode(level.GetImageData(), level.GetRowBytes(), true, format);
    // Errors can also appear while pixels are being decoded, when level 0 may be partly written;
    // the false result makes the caller replace it with the placeholder.
    return !decoder.HasError();
}

ImageLoadResult LoadImageData(Texture2D& texture, const uint8_t* bytes, size_t size)
{
    // Done before any write, so that other textures sharing the same data keep their pixels.
    texture.UnshareTextureData();
    bool decoded = false;
    if (bytes != nullptr && size != 0)
    {
        if (bytes[0] == 0xFF)
        {
            JpegDecoder jpeg;
            decoded = TryDecodeInto(texture, jpeg, bytes, size, kTexFormatRGB24);
        }
        if (!decoded && bytes[0] == 0x89)
        {
            PngDecoder png;
            decoded = TryDecodeInto(texture, png, bytes, size, kTexFormatARGB32);
        }
    }
    if (decoded)
        return ImageLoadResult::kDecoded;
    // Reached for empty input, an unknown first byte and failed decoding alike. The flags are 0,
    // so the placeholder is created without asking for mips.
    if (!texture.InitTexture(kImagePlaceholderSide, kImagePlaceholderSide, kTexFormatRGB24, 0, 1, -1, 0))
        return ImageLoadResult::kFailed;
    ImageReference level;
    if (!texture.GetWriteImageReference(level, 0, 0))
        return ImageLoadResult::kFailed;
    // One copy of 8 x 8 x 3 = 192 bytes, the whole RGB24 placeholder.
    std::memcpy(level.GetImageData(), GetImagePlaceholderRGB24(),
                static_cast<size_t>(kImagePlaceholderSide * kImagePlaceholderSide * 3));
    return ImageLoadResult::kPlaceholder;
}

ImageLoadResult LoadImageAndMark(Texture2D& texture, const uint8_t* bytes, size_t size, bool markNonReadable)
{
    const ImageLoadResult result = LoadImageData(texture, bytes, size);
    // The placeholder is marked too, so a caller's request holds whether or not the image decoded.
    if (result != ImageLoadResult::kFailed && markNonReadable)
        texture.MarkNoLongerReadable();
    return result;
}
} // namespace

bool LoadImage(Texture2D& texture, const uint8_t* bytes, size_t size, bool compress, bool markNonReadable)
{
    (void)compress; // no DXT compressor on this platform: the pixels stay uncompressed
    return LoadImageAndMark(texture, bytes, size, markNonReadable) == ImageLoadResult::kDecoded;
}

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t size, bool compress, bool markNonReadable)
{
    (void)compress;
    const ImageLoadResult result = LoadImageAndMark(texture, bytes, size, markNonReadable);
    // Runs after the marking, because the CPU copy is dropped by the upload that follows it. The
    // placeholder is uploaded as well, yet the answer below stays false for it.
    if (result != ImageLoadResult::kFailed)
        texture.UpdateImageData();
    return result == ImageLoadResult::kDecoded;
}
