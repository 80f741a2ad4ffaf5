/*
 * Passes script calls on textures to the engine, which holds the pixels and settings. Engine
 * functions are named by their managed signature, booleans cross as icall::Bool through ToNative
 * and FromNative, and structs cross by address through icall::Call and CallForValue. A Texture2D
 * constructor goes straight to Internal_Create, while a render texture is created first and then
 * configured one setting at a time. The tables at the end register enum names and methods with the
 * runtime and have to stay in step with the header.
 */
#include "Managed/TalvoEngine/Texture.h"

#include "Managed/TalvoEngine/QualitySettings.h"

namespace TalvoEngine
{
// ---- Texture ----------------------------------------------------------------------------------

void Texture::set_width(int32_t)
{
    // Texture2D does not override the setter, so setting its width raises here; RenderTexture
    // overrides it and sets the size in the engine instead.
    aot::RaiseNotSupported("The width of a texture can only be changed on a render texture.");
}

void Texture::set_height(int32_t)
{
    aot::RaiseNotSupported("The height of a texture can only be changed on a render texture.");
}

int32_t Texture::Internal_GetWidth(Texture* texture)
{
    // RenderTexture has static functions of the same names that hide these and use engine entries
    // of their own, so its get_width does not come through here.
    return AOT_ICALL(int32_t(*)(Texture*), "TalvoEngine.Texture::Internal_GetWidth(TalvoEngine.Texture)")(texture);
}

int32_t Texture::Internal_GetHeight(Texture* texture)
{
    return AOT_ICALL(int32_t(*)(Texture*), "TalvoEngine.Texture::Internal_GetHeight(TalvoEngine.Texture)")(texture);
}

// ---- Texture2D --------------------------------------------------------------------------------

void Texture2D::Internal_Create(Texture2D* self, int32_t width, int32_t height, TextureFormat format, bool mipmap,
                                bool linear, void* nativeTexture)
{
    // System.IntPtr is a pointer-sized integer on both sides.
    using Create = void (*)(Texture2D*, int32_t, int32_t, TextureFormat, icall::Bool, icall::Bool, intptr_t);
    // The signature text and the Create type describe one function and have to change together,
    // parameter by parameter. The format crosses as its plain 32-bit number. Both constructors
    // come here with linear false and a null nativeTexture.
    AOT_ICALL(Create, "TalvoEngine.Texture2D::Internal_Create(TalvoEngine.Texture2D,System.Int32,System.Int32,"
                      "TalvoEngine.TextureFormat,"
                      "System.Boolean,System.Boolean,System.IntPtr)")
    (self, width, height, format, icall::ToNative(mipmap), icall::ToNative(linear),
     reinterpret_cast<intptr_t>(nativeTexture));
}

Texture2D* Texture2D::get_whiteTexture()
{
    return AOT_ICALL(Texture2D * (*)(), "TalvoEngine.Texture2D::get_whiteTexture()")();
}

Color Texture2D::GetPixelBilinear(float u, float v)
{
    using Sample = void (*)(Texture2D*, float, float, Color*);
    // The engine writes its answer through the trailing Color pointer; CallForValue returns it by
    // value, which is why Sample itself returns void.
    return icall::CallForValue<Color>(
        AOT_ICALL(Sample, "TalvoEngine.Texture2D::INTERNAL_CALL_GetPixelBilinear(TalvoEngine.Texture2D,System.Single,"
                          "System.Single,TalvoEngine.Color&)"),
        this, u, v);
}

void Texture2D::SetPixels(aot::Array<Color>* colors, int32_t miplevel)
{
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined in C++, so only
    // the low five bits count, as in managed code: level 33 shifts by 1 and level -1 by 31.
    int32_t shift = miplevel & 31;
    int32_t width = get_width() >> shift;
    // Small levels of an oblong texture would shift down to 0. At level 7 a 256 by 64 texture
    // gives 256 >> 7 = 2 and 64 >> 7 = 0, so the block becomes 2 by 1.
    if (width < 1)
        width = 1;
    int32_t height = get_height() >> shift;
    if (height < 1)
        height = 1;
    // The engine gets the level as the caller gave it; the masked value serves only the size
    // arithmetic above.
    SetPixels(0, 0, width, height, colors, miplevel);
}

void Texture2D::SetPixels(int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight, aot::Array<Color>* colors,
                          int32_t miplevel)
{
    using Write = void (*)(Texture2D*, int32_t, int32_t, int32_t, int32_t, aot::Array<Color>*, int32_t);
    // An instance method: its signature text lists no Texture2D, yet the function pointer takes
    // the instance first. The INTERNAL_CALL_ entries list the object in the text as well, so the
    // two forms must not be mixed up when a signature is edited.
    AOT_ICALL(Write, "TalvoEngine.Texture2D::SetPixels(System.Int32,System.Int32,System.Int32,System.Int32,TalvoEngine."
                     "Color[],System.Int32)")
    (this, x, y, blockWidth, blockHeight, colors, miplevel);
}

bool Texture2D::LoadImage(aot::Array<uint8_t>* data, bool markNonReadable)
{
    // Both the flag and the answer need converting, since the engine side uses icall::Bool and not
    // the C++ bool. The one-argument overload arrives here with markNonReadable false.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(Texture2D*, aot::Array<uint8_t>*, icall::Bool),
                                       "TalvoEngine.Texture2D::LoadImage(System.Byte[],System.Boolean)")(
        this, data, icall::ToNative(markNonReadable)));
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    // The form without arguments arrives here with updateMipmaps true and makeNoLongerReadable
    // false, so the pixels stay readable unless a caller asks otherwise.
    AOT_ICALL(void (*)(Texture2D*, icall::Bool, icall::Bool),
              "TalvoEngine.Texture2D::Apply(System.Boolean,System.Boolean)")
    (this, icall::ToNative(updateMipmaps), icall::ToNative(makeNoLongerReadable));
}

void Texture2D::ReadPixels(Rect source, int32_t destX, int32_t destY, bool recalculateMipMaps)
{
    using Read = void (*)(Texture2D*, Rect*, int32_t, int32_t, icall::Bool);
    // The rectangle crosses by address, matching Rect& in the signature, while the integers and
    // the flag cross by value. Callers that leave out the last argument get the mipmaps
    // recalculated.
    icall::Call(AOT_ICALL(Read, "TalvoEngine.Texture2D::INTERNAL_CALL_ReadPixels(TalvoEngine.Texture2D,TalvoEngine."
                                "Rect&,System.Int32,System.Int32,"
                                "System.Boolean)"),
                this, source, destX, destY, icall::ToNative(recalculateMipMaps));
}

aot::Array<uint8_t>* Texture2D::EncodeToPNG()
{
    return AOT_ICALL(aot::Array<uint8_t> * (*)(Texture2D*), "TalvoEngine.Texture2D::EncodeToPNG()")(this);
}

// ---- RenderTexture ----------------------------------------------------------------------------

RenderTexture::RenderTexture(int32_t width, int32_t height, int32_t depth, RenderTextureFormat format)
{
    // Has to come first: the calls below configure the native texture that this one creates for
    // the wrapper. None of them creates the surfaces, so size, depth and format are all in place
    // before Create or the first use does.
    Internal_CreateRenderTexture(this);
    Internal_SetWidth(this, width);
    Internal_SetHeight(this, height);
    set_depth(depth);
    set_format(format);
    // The flag depends on the project's colour space at construction: true when the active space
    // is linear, false for any other. A later change of colour space does not come back to this
    // texture through this code.
    Internal_SetSRGBReadWrite(this, QualitySettings::get_activeColorSpace() == QualitySettings::kLinearColorSpace);
}

void RenderTexture::set_depth(int32_t value)
{
    AOT_ICALL(void (*)(RenderTexture*, int32_t), "TalvoEngine.RenderTexture::set_depth(System.Int32)")(this, value);
}

void RenderTexture::set_format(RenderTextureFormat value)
{
    AOT_ICALL(void (*)(RenderTexture*, RenderTextureFormat),
              "TalvoEngine.RenderTexture::set_format(TalvoEngine.RenderTextureFormat)")
    (this, value);
}

void RenderTexture::set_antiAliasing(int32_t value)
{
    // The constructor does not call this, so a new render texture keeps the engine's own setting
    // until a script changes it.
    AOT_ICALL(void (*)(RenderTexture*, int32_t), "TalvoEngine.RenderTexture::set_antiAliasing(System.Int32)")
    (this, value);
}

bool RenderTexture::Create()
{
    // A false answer is the only sign of failure that this wrapper passes on; it raises nothing
    // itself, so callers have to look at the result.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(RenderTexture*),
                                       "TalvoEngine.RenderTexture::INTERNAL_CALL_Create(TalvoEngine.RenderTexture)")(this));
}

void RenderTexture::Internal_CreateRenderTexture(RenderTexture* self)
{
    AOT_ICALL(void (*)(RenderTexture*),
              "TalvoEngine.RenderTexture::Internal_CreateRenderTexture(TalvoEngine.RenderTexture)")
    (self);
}

int32_t RenderTexture::Internal_GetWidth(RenderTexture* texture)
{
    // Hides the function of the same name in Texture. The get_width override calls this one
    // because name lookup inside RenderTexture finds it first.
    return AOT_ICALL(int32_t(*)(RenderTexture*),
                     "TalvoEngine.RenderTexture::Internal_GetWidth(TalvoEngine.RenderTexture)")(texture);
}

void RenderTexture::Internal_SetWidth(RenderTexture* texture, int32_t width)
{
    // Shared by the constructor and the set_width override, so a resize from a script takes the
    // same path as the first sizing.
    AOT_ICALL(void (*)(RenderTexture*, int32_t),
              "TalvoEngine.RenderTexture::Internal_SetWidth(TalvoEngine.RenderTexture,System.Int32)")
    (texture, width);
}

int32_t RenderTexture::Internal_GetHeight(RenderTexture* texture)
{
    return AOT_ICALL(int32_t(*)(RenderTexture*),
                     "TalvoEngine.RenderTexture::Internal_GetHeight(TalvoEngine.RenderTexture)")(texture);
}

void RenderTexture::Internal_SetHeight(RenderTexture* texture, int32_t height)
{
    AOT_ICALL(void (*)(RenderTexture*, int32_t),
              "TalvoEngine.RenderTexture::Internal_SetHeight(TalvoEngine.RenderTexture,System.Int32)")
    (texture, height);
}

void RenderTexture::Internal_SetSRGBReadWrite(RenderTexture* texture, bool sRGB)
{
    AOT_ICALL(void (*)(RenderTexture*, icall::Bool),
              "TalvoEngine.RenderTexture::Internal_SetSRGBReadWrite(TalvoEngine.RenderTexture,System.Boolean)")
    (texture, icall::ToNative(sRGB));
}
} // namespace TalvoEngine

namespace TalvoEngine
{
// The numbers repeat those of the header by hand, so a format added there needs its pair here too.
// The gaps, such as 22 to 29 and 37 to 44, are values without a name; they can still be passed to
// the engine.
AOT_DEFINE_ENUM(TextureFormat, "TalvoEngine", "TextureFormat", {"Alpha8", 1}, {"ARGB16", 2}, {"RGB24", 3},
                {"RGBA32", 4}, {"ARGB32", 5}, {"ARGBFloat", 6}, {"RGB16", 7}, {"BGR24", 8}, {"R16", 9}, {"DXT1", 10},
                {"DXT3", 11}, {"DXT5", 12}, {"RGBA16", 13}, {"BGRA32", 14}, {"RHalf", 15}, {"RGHalf", 16},
                {"RGBAHalf", 17}, {"RFloat", 18}, {"RGFloat", 19}, {"RGBAFloat", 20}, {"Packed16", 21},
                {"PVRTC2_RGB", 30}, {"PVRTC2_RGBA", 31}, {"PVRTC4_RGB", 32}, {"PVRTC4_RGBA", 33}, {"ETC1_RGB", 34},
                {"ATC_RGB", 35}, {"ATC_RGBA", 36}, {"ETC2_RGB", 45}, {"ETC2_RGB_A1", 46}, {"ETC2_RGBA", 47})
AOT_DEFINE_ENUM(RenderTextureFormat, "TalvoEngine", "RenderTextureFormat", {"ARGB32", 0}, {"Depth", 1}, {"ARGBHalf", 2},
                {"Shadowmap", 3}, {"Default", 7}, {"DefaultHDR", 9})
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::Texture, "TalvoEngine", "Texture")
{
    // All four accessors are registered as virtual to match the C++ declarations, since
    // RenderTexture replaces them. The Internal_ functions are not registered.
    AOT_METHOD(get_width).Virtual();
    AOT_METHOD(set_width).Virtual();
    AOT_METHOD(get_height).Virtual();
    AOT_METHOD(set_height).Virtual();
}

AOT_DEFINE_CLASS(TalvoEngine::Texture2D, "TalvoEngine", "Texture2D")
{
    using TalvoEngine::Color;
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_whiteTexture);
    AOT_METHOD(GetPixelBilinear);
    // An overloaded name does not say which function is meant, so each form is picked by its full
    // signature. The short forms with default values are functions of their own in the header and
    // need their own entries here.
    AOT_METHOD_SIG(SetPixels, void(Self::*)(aot::Array<Color>*));
    AOT_METHOD_SIG(SetPixels, void(Self::*)(aot::Array<Color>*, int32_t));
    AOT_METHOD_SIG(SetPixels, void(Self::*)(int32_t, int32_t, int32_t, int32_t, aot::Array<Color>*, int32_t));
    AOT_METHOD_SIG(LoadImage, bool(Self::*)(aot::Array<uint8_t>*));
    AOT_METHOD_SIG(LoadImage, bool(Self::*)(aot::Array<uint8_t>*, bool));
    AOT_METHOD_SIG(Apply, void(Self::*)());
    AOT_METHOD_SIG(Apply, void(Self::*)(bool, bool));
    AOT_METHOD_SIG(ReadPixels, void(Self::*)(TalvoEngine::Rect, int32_t, int32_t));
    AOT_METHOD_SIG(ReadPixels, void(Self::*)(TalvoEngine::Rect, int32_t, int32_t, bool));
    AOT_METHOD(EncodeToPNG);
}

AOT_DEFINE_CLASS(TalvoEngine::RenderTexture, "TalvoEngine", "RenderTexture")
{
    d.Flags(aot::kTypeAttrSealed);
    // The four size accessors are registered again because this class overrides them; the entries
    // of Texture refer to the base versions, whose setters raise.
    AOT_METHOD(get_width).Virtual();
    AOT_METHOD(set_width).Virtual();
    AOT_METHOD(get_height).Virtual();
    AOT_METHOD(set_height).Virtual();
    AOT_METHOD(set_depth);
    AOT_METHOD(set_format);
    AOT_METHOD(set_antiAliasing);
    AOT_METHOD(Create);
}
