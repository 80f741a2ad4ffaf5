#include "Runtime/Graphics/TextureImageLoading.h"

#include <cstring>

#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
enum class ImageLoadResult
{
    kDecoded,
    kPlaceholder,
    kFailed,
};

// One decoder's attempt: the texture keeps its shape when it already has the image's size,
// format and pixels; otherwise it is initialised anew without filling.
bool TryDecodeInto(Texture2D& texture, ImageDecoder& decoder, const uint8_t* bytes, size_t size, TextureFormat format)
{
    decoder.InitFromMemory(bytes, size);
    if (decoder.HasError())
        return false;
    const SharedTextureData* data = texture.GetSharedTextureData();
    const bool keepsShape = data != nullptr && data->HasData() && texture.GetDataWidth() == decoder.GetWidth() &&
                            texture.GetDataHeight() == decoder.GetHeight() && texture.GetTextureFormat() == format;
    if (!keepsShape)
    {
        const uint32_t flags = (texture.HasMipMap() ? kTextureCreateMipMaps : 0u) | kTextureCreateUninitialized;
        if (!texture.InitTexture(decoder.GetWidth(), decoder.GetHeight(), format, flags, 1, -1, 0))
            return false;
    }
    ImageReference level;
    if (!texture.GetWriteImageReference(level, 0, 0))
        return false;
    decoder.Decode(level.GetImageData(), level.GetRowBytes(), true, format);
    return !decoder.HasError();
}

ImageLoadResult LoadImageData(Texture2D& texture, const uint8_t* bytes, size_t size)
{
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
    if (!texture.InitTexture(kImagePlaceholderSide, kImagePlaceholderSide, kTexFormatRGB24, 0, 1, -1, 0))
        return ImageLoadResult::kFailed;
    ImageReference level;
    if (!texture.GetWriteImageReference(level, 0, 0))
        return ImageLoadResult::kFailed;
    std::memcpy(level.GetImageData(), GetImagePlaceholderRGB24(),
                static_cast<size_t>(kImagePlaceholderSide * kImagePlaceholderSide * 3));
    return ImageLoadResult::kPlaceholder;
}

ImageLoadResult LoadImageAndMark(Texture2D& texture, const uint8_t* bytes, size_t size, bool markNonReadable)
{
    const ImageLoadResult result = LoadImageData(texture, bytes, size);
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
    if (result != ImageLoadResult::kFailed)
        texture.UpdateImageData();
    return result == ImageLoadResult::kDecoded;
}
