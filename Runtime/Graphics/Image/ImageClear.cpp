/*
 * Overwrites the color channels, the alpha channel or both in an image, leaving the other bits of
 * each pixel as they were. The color is packed once into a value and a mask, using the shifts and
 * masks of the format's descriptor, and the pixel loop then merges the two into what is stored.
 */
#include "Runtime/Graphics/Image/ImageReference.h"

#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
    // The 8-bit component placed so that its top bit lands on the channel's top bit.
    uint32_t PlaceComponent(uint8_t component, const TextureFormatChannel& channel)
    {
        if (channel.bits == 0)
            return 0;
        // A 5-bit channel at shift 11 gives 11 + 5 - 8 = 8, so 255 becomes 0xFF00 before masking;
        // at shift 0 it gives -3, a right shift that drops the low three bits.
        const int32_t shift = channel.shift + channel.bits - 8;
        const uint32_t value = shift >= 0 ? static_cast<uint32_t>(component) << shift
                                          : static_cast<uint32_t>(component) >> -shift;
        return value & static_cast<uint32_t>(channel.mask);
    }
}

void ImageReference::ClearImage(const ColorRGBA32& color, int32_t flags)
{
    if (m_Image == nullptr)
        return;
    if (IsHalfTextureFormat(m_Format) || IsFloatTextureFormat(m_Format))
    {
        ErrorString("Clearing float images not supported in player");
        return;
    }
    if (m_Format == kTexFormatPacked16)
        return;
    const TextureFormatDescriptor& d = GetTextureFormatDescriptor(m_Format);
    uint32_t mask = 0;
    uint32_t value = 0;
    if (flags & kClearImageColor)
    {
        mask |= static_cast<uint32_t>(d.red.mask) | static_cast<uint32_t>(d.green.mask) |
                static_cast<uint32_t>(d.blue.mask);
        value |= PlaceComponent(color.r, d.red) | PlaceComponent(color.g, d.green) | PlaceComponent(color.b, d.blue);
    }
    if (flags & kClearImageAlpha)
    {
        mask |= static_cast<uint32_t>(d.alpha.mask);
        value |= PlaceComponent(color.a, d.alpha);
    }
    // With no bit to replace, the loop would only rewrite each pixel unchanged.
    if (mask == 0)
        return;
    const int32_t bpp = d.bytesPerPixel;
    for (int32_t y = 0; y < m_Height; ++y)
    {
        uint8_t* p = GetRowPtr(y);
        for (int32_t x = 0; x < m_Width; ++x, p += bpp)
        {
            // Assembling the pixel lowest byte first keeps the descriptor's shifts valid on any
            // byte order and touches exactly bpp bytes.
            uint32_t old = 0;
            for (int32_t b = 0; b < bpp; ++b)
                old |= static_cast<uint32_t>(p[b]) << (8 * b);
            const uint32_t pixel = (value & mask) | (old & ~mask);
            for (int32_t b = 0; b < bpp; ++b)
                p[b] = static_cast<uint8_t>(pixel >> (8 * b));
        }
    }
}
