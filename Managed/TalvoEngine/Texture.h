#pragma once

// Textures as scripts see them: the sizes of any texture, textures made and filled from
// scripts (pixels, encoded images, screen read-back) and render textures. The pixels live
// in the engine; the managed side adds default arguments, the mip-level size arithmetic
// of SetPixels and the colour-space choice of a new render texture.

#include "Managed/TalvoEngine/Color.h"
#include "Managed/TalvoEngine/Geometry.h"
#include "Managed/TalvoEngine/Object.h"

namespace TalvoEngine
{
// Pixel layouts, passed to the engine unchanged (values without a name are valid too).
enum class TextureFormat : int32_t
{
    Alpha8 = 1,
    ARGB16 = 2,
    RGB24 = 3,
    RGBA32 = 4,
    ARGB32 = 5,
    ARGBFloat = 6,
    RGB16 = 7,
    BGR24 = 8,
    R16 = 9,
    DXT1 = 10,
    DXT3 = 11,
    DXT5 = 12,
    RGBA16 = 13,
    BGRA32 = 14,
    RHalf = 15,
    RGHalf = 16,
    RGBAHalf = 17,
    RFloat = 18,
    RGFloat = 19,
    RGBAFloat = 20,
    Packed16 = 21,
    PVRTC2_RGB = 30,
    PVRTC2_RGBA = 31,
    PVRTC4_RGB = 32,
    PVRTC4_RGBA = 33,
    ETC1_RGB = 34,
    ATC_RGB = 35,
    ATC_RGBA = 36,
    ETC2_RGB = 45,
    ETC2_RGB_A1 = 46,
    ETC2_RGBA = 47,
};
AOT_ENUM(TextureFormat)

// Colour formats of render textures, passed unchanged; 7 and 9 stand for the device's
// default and default high-range formats.
enum class RenderTextureFormat : int32_t
{
    ARGB32 = 0,
    Depth = 1,
    ARGBHalf = 2,
    Shadowmap = 3,
    Default = 7,
    DefaultHDR = 9,
};
AOT_ENUM(RenderTextureFormat)

class Texture : public Object
{
    AOT_CLASS(Texture, Object)
    Texture() {}

    // The size of the texture's data.
    virtual int32_t get_width() { return Internal_GetWidth(this); }
    virtual int32_t get_height() { return Internal_GetHeight(this); }
    // Only a render texture can be resized: these raise System.NotSupportedException.
    virtual void set_width(int32_t value);
    virtual void set_height(int32_t value);

    static int32_t Internal_GetWidth(Texture* texture);
    static int32_t Internal_GetHeight(Texture* texture);
};

class Texture2D final : public Texture
{
    AOT_CLASS(Texture2D, Texture)
    // Mipmapped, in the 4-byte ARGB layout.
    Texture2D(int32_t width, int32_t height)
    {
        Internal_Create(this, width, height, TextureFormat::ARGB32, true, false, nullptr);
    }
    Texture2D(int32_t width, int32_t height, TextureFormat format, bool mipmap)
    {
        Internal_Create(this, width, height, format, mipmap, false, nullptr);
    }

    // Binds the new wrapper to a new native texture; refused parameters raise the
    // engine's exception.
    static void Internal_Create(Texture2D* self, int32_t width, int32_t height, TextureFormat format, bool mipmap,
                                bool linear, void* nativeTexture);
    static Texture2D* get_whiteTexture();

    Color GetPixelBilinear(float u, float v);
    // The whole of the mip level: its size is the texture's shifted by the level (taken
    // modulo 32, as a shift count is), at least 1 pixel each way.
    void SetPixels(aot::Array<Color>* colors) { SetPixels(colors, 0); }
    void SetPixels(aot::Array<Color>* colors, int32_t miplevel);
    void SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, aot::Array<Color>* colors,
                   int32_t miplevel);
    // PNG or JPEG bytes; true when they were decoded into the texture.
    bool LoadImage(aot::Array<uint8_t>* data) { return LoadImage(data, false); }
    bool LoadImage(aot::Array<uint8_t>* data, bool markNonReadable);
    void Apply() { Apply(true, false); }
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // From the active render target, in its pixels, to (destX, destY) of this texture.
    void ReadPixels(Rect source, int32_t destX, int32_t destY) { ReadPixels(source, destX, destY, true); }
    void ReadPixels(Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps);
    // The PNG file, or null.
    aot::Array<uint8_t>* EncodeToPNG();
};

class RenderTexture final : public Texture
{
    AOT_CLASS(RenderTexture, Texture)
    // Sets up the texture without creating its surfaces (Create, or the first use, does).
    RenderTexture(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format);

    int32_t get_width() override { return Internal_GetWidth(this); }
    void set_width(int32_t value) override { Internal_SetWidth(this, value); }
    int32_t get_height() override { return Internal_GetHeight(this); }
    void set_height(int32_t value) override { Internal_SetHeight(this, value); }
    // Bits of the depth buffer: 0 none, up to 16 a 16-bit buffer, above that 24 bits.
    void set_depth(int32_t value);
    void set_format(RenderTextureFormat value);
    void set_antiAliasing(int32_t value);
    // Creates the surfaces; true on success.
    bool Create();

    static void Internal_CreateRenderTexture(RenderTexture* self);
    static int32_t Internal_GetWidth(RenderTexture* texture);
    static void Internal_SetWidth(RenderTexture* texture, int32_t width);
    static int32_t Internal_GetHeight(RenderTexture* texture);
    static void Internal_SetHeight(RenderTexture* texture, int32_t height);
    static void Internal_SetSRGBReadWrite(RenderTexture* texture, bool sRGB);
};
} // namespace TalvoEngine
