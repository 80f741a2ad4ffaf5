// The one translation unit that compiles the resize library, with its scratch
// memory taken from the engine's temporary allocator.
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/ImageResampleInternal.h"

// The comma expression discards the unused context and yields the allocation. A null result makes
// stbir_resize return 0, which ResizeWithFilters reports as false.
#define STBIR_MALLOC(size, context) \
    ((void)(context), AllocateLabelled((size), 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__))
#define STBIR_FREE(ptr, context) ((void)(context), FreeLabelled((ptr), kMemTempAlloc))
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace
{
    // How the library should read one texel: the sample type, the channel count and the index of
    // the alpha channel, if there is one.
    struct ResizeLayout
    {
        stbir_datatype type;
        int channels;
        int alpha;
    };

    bool GetResizeLayout(TextureFormat format, ResizeLayout& layout)
    {
        switch (format)
        {
            // The only channel is alpha, so it is filtered as linear even when sRGB is asked for.
            case kTexFormatAlpha8: layout = {STBIR_TYPE_UINT8, 1, 0}; return true;
            // Colour channels are all filtered alike, so RGB and BGR order can share a layout;
            // only the position of alpha matters.
            case kTexFormatRGB24:
            case kTexFormatBGR24: layout = {STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE}; return true;
            case kTexFormatRGBA32:
            case kTexFormatBGRA32: layout = {STBIR_TYPE_UINT8, 4, 3}; return true;
            case kTexFormatARGB32: layout = {STBIR_TYPE_UINT8, 4, 0}; return true;
            case kTexFormatRGBFloat: layout = {STBIR_TYPE_FLOAT, 3, STBIR_ALPHA_CHANNEL_NONE}; return true;
            case kTexFormatARGBFloat: layout = {STBIR_TYPE_FLOAT, 4, 0}; return true;
            case kTexFormatRGBAFloat: layout = {STBIR_TYPE_FLOAT, 4, 3}; return true;
            default: return false;
        }
    }
}

// Resizes between two images of the same format, returning false before any write when an image is
// invalid, the formats differ or there is no layout for them.
bool ResizeWithFilters(const ImageReference& source, const ImageReference& destination, bool srgb)
{
    ResizeLayout layout;
    if (!source.IsValid() || !destination.IsValid() || source.GetFormat() != destination.GetFormat() ||
        !GetResizeLayout(source.GetFormat(), layout))
        return false;
    // Each axis picks its own filter: 256 x 64 to 128 x 128 uses Mitchell across and the cubic
    // B-spline down. An unchanged side counts as not shrinking.
    const stbir_filter horizontal =
        destination.GetWidth() < source.GetWidth() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    const stbir_filter vertical =
        destination.GetHeight() < source.GetHeight() ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    // With flags at 0 the library weights colour by alpha while filtering, so transparent texels
    // do not bleed into their neighbours. Clamped edges repeat the border texels.
    return stbir_resize(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(),
                        destination.GetImageData(), destination.GetWidth(), destination.GetHeight(),
                        destination.GetRowBytes(), layout.type, layout.channels, layout.alpha, 0, STBIR_EDGE_CLAMP,
                        STBIR_EDGE_CLAMP, horizontal, vertical, srgb ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR,
                        nullptr) != 0;
}
