// Script access to a Texture2D's CPU pixels: texels, rectangles, whole levels, read-back
// of the render target, encoding, and Apply.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/Image/PixelAccess.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
// Returned by GetPixelBilinear when there is no pixel to sample, so a failed read gives opaque
// white rather than an undefined colour.
const ColorRGBAf kReadableFallbackColor(1.0f, 1.0f, 1.0f, 1.0f);

// CheckReadable reports through this, with the instance ID passed along. The argument errors in
// the methods below go through ErrorStringObject instead.
void LogTextureErrorOnce(const EngineString& message, int32_t instanceID)
{
    LogStringOnce(message.c_str(), kLogFlagErrorWithLocation, instanceID);
}

// The formats ReadPixels accepts as a destination. Alpha8 is the one whose answer depends on the
// renderer: it is accepted on OpenGL ES and Metal and refused elsewhere.
bool IsReadPixelsFormat(TextureFormat format, GfxDeviceRenderer renderer)
{
    switch (format)
    {
    case kTexFormatRGB24:
    case kTexFormatARGB32:
    case kTexFormatARGBFloat:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
        return true;
    case kTexFormatAlpha8:
        return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
               renderer == kGfxRendererMetal;
    default:
        return false;
    }
}
} // namespace

// Access is decided by the data alone: there must be pixels and neither side may be 0.
// m_IsReadable only chooses the message when the data is missing. Zero sides are tested before
// that, so a 0x4 texture is reported as degenerate and not as having no data.
bool Texture2D::CheckReadable() const
{
    if (m_TexData != nullptr && m_TexData->HasData() && m_TexData->GetWidth() != 0 && m_TexData->GetHeight() != 0)
        return true;
    if (m_TexData != nullptr && (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0))
    {
        LogTextureErrorOnce(FormatString("Texture '%s' is degenerate (dimensions %dx%d)", GetName(),
                                         m_TexData->GetWidth(), m_TexData->GetHeight()),
                            GetInstanceID());
    }
    else if (m_IsReadable)
    {
        LogTextureErrorOnce(FormatString("Texture '%s' has no data", GetName()), GetInstanceID());
    }
    else
    {
        LogTextureErrorOnce(FormatString("Texture '%s' is not readable, the texture memory can not be accessed from "
                                         "scripts. You can make the texture readable in the Texture Import Settings.",
                                         GetName()),
                            GetInstanceID());
    }
    return false;
}

// Writes a rectangle of one level of one image in CPU memory; nothing reaches the device until
// Apply. An empty rectangle returns before CheckReadable, so it logs nothing even on a texture
// without data.
void Texture2D::SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t colorCount,
                          const ColorRGBAf* colors, int32_t mipLevel, int32_t image)
{
    if (width == 0 || height == 0 || !CheckReadable())
        return;
    if (mipLevel < 0 || mipLevel >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return;
    }
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        ErrorStringObject(FormatString("SetPixels called on an undefined image (valid values are 0 - %d",
                                       m_TexData->GetImageCount() - 1),
                          GetInstanceID());
        return;
    }
    // This must come before GetView. The view holds pointers into the current data, so a view
    // taken earlier would point at the block another holder still uses, and the write would change
    // that holder's pixels.
    UnshareTextureData();
    // The const_cast is sound only because the data is now private. Level sides halve per level
    // and stop at 1: level 7 of a 256x64 image is 2x1. The leading :: selects the free function,
    // which the member of the same name would otherwise hide.
    const TextureImagesView view = m_TexData->GetView();
    ::SetPixels(const_cast<uint8_t*>(view.GetLevelData(image, mipLevel)), std::max(1, view.width >> mipLevel),
                std::max(1, view.height >> mipLevel), view.format, x, y, width, height, colorCount, colors);
}

// Samples level 0 only. An unreadable texture or an image index out of range gives the white
// fallback, so a caller can't tell failure from a white texel by the result.
ColorRGBAf Texture2D::GetPixelBilinear(int32_t image, float u, float v) const
{
    if (!CheckReadable())
        return kReadableFallbackColor;
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        ErrorStringObject(FormatString("GetPixelBilinear called on an undefined image (valid values are 0 - %d",
                                       m_TexData->GetImageCount() - 1),
                          GetInstanceID());
        return kReadableFallbackColor;
    }
    const TextureImagesView view = m_TexData->GetView();
    return ::GetPixelBilinear(view.GetLevelData(image, 0), view.width, view.height, view.format,
                              m_TextureSettings.m_WrapMode == 1, u, v);
}

// Returns true for an empty rectangle without touching the output or checking the data. The failed
// checks below also leave the output as it was, so the caller must test the result before using
// it.
bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mipLevel, ColorRGBAf* out,
                          int32_t image) const
{
    if (width == 0 || height == 0)
        return true;
    if (!CheckReadable())
        return false;
    if (mipLevel < 0 || mipLevel >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    if (image < 0 || image >= m_TexData->GetImageCount())
    {
        ErrorStringObject(FormatString("GetPixels called on an undefined image (valid values are 0 - %d",
                                       m_TexData->GetImageCount() - 1),
                          GetInstanceID());
        return false;
    }
    const TextureImagesView view = m_TexData->GetView();
    return ::GetPixels(view.GetLevelData(image, mipLevel), std::max(1, view.width >> mipLevel),
                       std::max(1, view.height >> mipLevel), view.format, x, y, width, height, out);
}

// Converts a whole level of image 0 to RGBA32. Plain formats are blitted straight into the
// caller's buffer, compressed ones are decoded, through a scratch image where the size needs it.
// Unlike GetPixels it doesn't go through CheckReadable, so a texture without data returns false
// with no message. bufferSize counts pixels, not bytes.
bool Texture2D::GetPixels32(int32_t mipLevel, ColorRGBA32* out, int32_t bufferSize) const
{
    if (m_TexData == nullptr || !m_TexData->HasData())
        return false;
    const TextureImagesView view = m_TexData->GetView();
    if (view.width == 0 || view.height == 0)
    {
        ErrorStringObject(
            FormatString("GetPixels32 called on a degenerate image (dimensions %dx%d)", view.width, view.height),
            GetInstanceID());
        return false;
    }
    // The level is read from the data: it must be one the images hold.
    if (mipLevel < 0 || mipLevel >= view.mipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    auto reportShortBuffer = [bufferSize](int32_t width, int32_t height)
    {
        ErrorString(FormatString("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                                 bufferSize, width, height));
    };
    ImageReference level;
    if (m_TexData->GetImageReference(level, 0, mipLevel))
    {
        // A 64x32 level needs a bufferSize of 2048. The product is taken in 64 bits so that it
        // can't wrap and let a short buffer pass.
        if (static_cast<int64_t>(bufferSize) < static_cast<int64_t>(level.GetWidth()) * level.GetHeight())
        {
            reportShortBuffer(level.GetWidth(), level.GetHeight());
            return false;
        }
        // Wraps the caller's buffer as an image with tightly packed rows of 4 bytes per pixel; the
        // blit then does the format conversion.
        ImageReference destination(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32, out);
        destination.BlitImage(level, kImageBlitCopy);
        return true;
    }
    if (!IsCompressedTextureFormat(view.format))
        return false;

    // Small compressed levels are returned at the decoder's minimum size. With a minimum of 4, a
    // 2x1 level becomes a 4x4 result and needs room for 16 pixels, not 2. Callers must size their
    // buffer by this rule.
    const int32_t minimum = GetMinimumDecodeSize(view.format);
    const int32_t levelWidth = std::max(1, view.width >> mipLevel);
    const int32_t levelHeight = std::max(1, view.height >> mipLevel);
    const int32_t width = std::max(levelWidth, minimum);
    const int32_t height = std::max(levelHeight, minimum);
    if (static_cast<int64_t>(bufferSize) < static_cast<int64_t>(width) * height)
    {
        reportShortBuffer(width, height);
        return false;
    }
    const uint8_t* source = view.GetLevelData(0, mipLevel);
    uint8_t* destination = reinterpret_cast<uint8_t*>(out);
    // A level below the decode minimum may hold fewer bytes than a minimum-sized decode
    // reads (PVRTC): it is decoded at its own size and the rest of the area left zero.
    const bool holdsWholeArea =
        CalculateImageSize64(width, height, view.format) <= CalculateImageSize64(levelWidth, levelHeight, view.format);
    // When the level's bytes cover the enlarged area, that whole area is decoded. With 4x4 blocks,
    // a 2x2 level takes one block, just as a 4x4 one does.
    const int32_t decodeWidth = holdsWholeArea ? width : levelWidth;
    const int32_t decodeHeight = holdsWholeArea ? height : levelHeight;
    // Decoding straight into the caller's buffer needs both sides to be multiples of the minimum.
    // With a minimum of 4, 8x4 goes this way, while 6x4 takes the scratch image below.
    if (holdsWholeArea && width % minimum == 0 && height % minimum == 0)
        return DecompressNativeTextureFormat(view.format, width, height, source, width, height, destination);
    // Rounds up to a multiple of the minimum: for 6 and a minimum of 4, (6 + 3) / 4 * 4 gives 8.
    const int32_t paddedWidth = (width + minimum - 1) / minimum * minimum;
    const int32_t paddedHeight = (height + minimum - 1) / minimum * minimum;
    ImageBuffer decoded(paddedWidth, paddedHeight, kTexFormatRGBA32);
    if (!decoded.IsValid())
        return false;
    // The decode may cover only the level's own size, and the copy below takes the larger area, so
    // without this fill uninitialised memory would reach the caller. Row bytes are used so that
    // the fill spans full rows of the scratch image.
    std::memset(decoded.GetImageData(), 0, static_cast<size_t>(decoded.GetRowBytes()) * paddedHeight);
    if (!DecompressNativeTextureFormat(view.format, decodeWidth, decodeHeight, source, paddedWidth, paddedHeight,
                                       decoded.GetImageData()))
        return false;
    // The scratch rows can be longer than the caller's. Clipping drops the padding on the right
    // and at the end, and the blit repacks the rows to width * 4 bytes.
    ImageReference(width, height, width * 4, kTexFormatRGBA32, destination)
        .BlitImage(decoded.ClipImage(0, 0, width, height), kImageBlitCopy);
    return true;
}

// Replaces a whole level of image 0. Null colours, missing data, a level that can't be referenced
// or a count other than exactly width * height leave the pixels unchanged, without a message from
// here. The count is compared only after the write reference is taken, so shared data may already
// have become a private copy.
void Texture2D::SetPixels32(int32_t mipLevel, const ColorRGBA32* colors, int32_t count)
{
    ImageReference level;
    if (colors == nullptr || !GetWriteImageReference(level, 0, mipLevel))
        return;
    if (static_cast<int64_t>(count) != static_cast<int64_t>(level.GetWidth()) * level.GetHeight())
        return;
    // The const_cast is there because the image wrapper takes a writable pointer; the array serves
    // only as the source of the blit.
    ImageReference source(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32,
                          const_cast<ColorRGBA32*>(colors));
    level.BlitImage(source, kImageBlitCopy);
}

// Reads a rectangle of the render target into level 0 of one image. All checks run before the
// write reference is taken, so a refused call doesn't copy shared data. The rectangle is then
// clipped, read, flipped if asked, and the smaller levels rebuilt last, so that they are made from
// the final pixels. Flags of 257 ask for both the flip and the rebuild.
void Texture2D::ReadPixels(int32_t image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t destX,
                           int32_t destY, int32_t flags)
{
    if (destX < 0 || destY < 0 || destX >= GetDataWidth() || destY >= GetDataHeight())
    {
        ErrorStringObject("Trying to read pixels out of bounds", GetInstanceID());
        return;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringObject("Negative read pixels rectangle width|height", GetInstanceID());
        return;
    }
    GfxDevice* device = GetTextureDevice();
    if (device == nullptr)
        return;
    RenderSurfaceBase* active = device->GetActiveRenderColorSurface(0);
    if (!device->IsInsideFrame() && active != nullptr && active->backBuffer != 0)
    {
        ErrorStringObject("ReadPixels was called to read pixels from system frame buffer, while not inside drawing "
                          "frame.",
                          GetInstanceID());
    }
    // GetImageCount is 0 for a texture without data, so this check also refuses that case,
    // whatever the index.
    const int32_t imageCount = GetImageCount();
    if (image < 0 || image >= imageCount)
    {
        ErrorStringObject(
            FormatString("ReadPixels called on undefined image %d (valid values are 0 - %d", image, imageCount - 1),
            GetInstanceID());
        return;
    }
    if (!IsReadPixelsFormat(GetTextureFormat(), device->GetRenderer()))
    {
        ErrorStringObject("Unsupported texture format for ReadPixels - needs to be ARGB32, RGB24, RGBAFloat or "
                          "RGBAHalf",
                          GetInstanceID());
        return;
    }
    ImageReference level;
    if (!GetWriteImageReference(level, image, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return;
    }
    // Cuts off the part of the source left of the target: x = -3 with width 10 becomes x = 0 with
    // width 7. The width can end up negative, which the test after the clipping catches.
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    // Keeps the write inside level 0: with destX 60 in a texture 64 wide, a width of 10 is cut to
    // 4.
    if (destX + width > GetDataWidth())
        width = GetDataWidth() - destX;
    if (destY + height > GetDataHeight())
        height = GetDataHeight() - destY;
    // A source rectangle wholly left of or below the target has nothing to read.
    if (width <= 0 || height <= 0)
        return;
    device->ReadbackImage(level, x, y, width, height, destX, destY);
    // Only the rectangle just read is flipped. Flipping the unclipped level would also turn over
    // the pixels around it.
    if ((flags & 0xFF) != 0)
        level.ClipImage(destX, destY, width, height).FlipImageY();
    if (flags >= 256 && HasMipMap())
        RebuildMipMap();
}

// Encodes level 0 of image 0. Compressed formats are refused up front. Asking for a write
// reference means that shared data is first replaced by a private copy, although the pixels are
// only read. Quality matters for JPEG alone, and any kind other than 0 or 1 returns false.
bool Texture2D::EncodeTo(dynamic_array<uint8_t>& output, int32_t kind, int32_t quality)
{
    if (IsCompressedTextureFormat(GetTextureFormat()))
    {
        ErrorStringObject("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float "
                          "formats",
                          GetInstanceID());
        return false;
    }
    ImageReference level;
    if (!GetWriteImageReference(level, 0, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return false;
    }
    bool encoded = false;
    if (kind == 0)
        encoded = EncodeImageToPNG(level, output);
    else if (kind == 1)
        encoded = EncodeImageToJPG(level, output, quality);
    if (!encoded)
        ErrorString(FormatString("Failed to encode to %s", kind == 0 ? "PNG" : "JPG"));
    return encoded;
}

// Sends the CPU pixels to the device. The readable flags change first, so the update already sees
// the texture as no longer readable. Compressed textures keep their stored levels even when
// updateMipmaps is true, because their smaller levels aren't regenerated here.
void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (makeNoLongerReadable)
        MarkNoLongerReadable();
    if (IsCompressedTextureFormat(GetTextureFormat()) || !updateMipmaps)
        UpdateImageDataKeepMipmaps();
    else
        UpdateImageData();
}
