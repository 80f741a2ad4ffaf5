/*
 * Carries calls from managed code over to native Texture, Texture2D and RenderTexture objects. A
 * call first resolves its managed wrapper to the native object, which raises if there is none; the
 * two creating functions go the other way and bind a new native object to the wrapper. Pixel
 * access passes through ReadableTexture, whereas image loading and size queries do not. ReadPixels
 * also depends on a process-wide flag. Managed booleans travel as int32_t and are converted at
 * this boundary with ScriptingBoolIn and ScriptingBoolOut.
 */
#include "Runtime/Graphics/Bindings/TextureBindings.h"

#include <atomic>
#include <cstring>

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureImageLoading.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// Atomic so that it can be read and written from different threads. Relaxed order is enough
// because the flag stands alone and publishes no other data.
std::atomic<bool> s_ScreenReadAllowed{true};

// Resolves the wrapper and raises a script exception naming the texture if its pixels are not
// readable. Call it before touching any other argument, so that an unreadable texture is reported
// first whatever else was passed.
Texture2D& ReadableTexture(ScriptingObjectRef self)
{
    Texture2D& texture = *GetNativeObjectOrThrow<Texture2D>(self);
    if (!texture.IsReadable())
    {
        RaiseTalvoException("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You "
                            "can make the texture readable in the Texture Import Settings.",
                            texture.GetName());
    }
    return texture;
}

// The formats whose loaded images are compressed again.
bool IsCompressedLoadFormat(TextureFormat format)
{
    return format == 10 || format == 11 || format == 12;
}
} // namespace

bool IsScreenReadAllowed()
{
    return s_ScreenReadAllowed.load(std::memory_order_relaxed);
}

void SetScreenReadAllowed(bool allowed)
{
    s_ScreenReadAllowed.store(allowed, std::memory_order_relaxed);
}

int32_t Texture_CUSTOM_Internal_GetWidth(ScriptingObjectRef texture)
{
    return GetNativeObjectOrThrow<Texture>(texture)->GetDataWidth();
}

int32_t Texture_CUSTOM_Internal_GetHeight(ScriptingObjectRef texture)
{
    return GetNativeObjectOrThrow<Texture>(texture)->GetDataHeight();
}

// Builds the native texture for a managed object under construction. The wrapper is bound only
// after InitTexture has accepted the parameters, so a refused size or format never leaves it
// pointing at a destroyed texture.
void Texture2D_CUSTOM_Internal_Create(ScriptingObjectRef self, int32_t width, int32_t height, int32_t format,
                                      int32_t mipmap, int32_t linear, intptr_t nativeTexture)
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        RaiseTalvoException("Failed to create texture because of invalid parameters.");
    texture->Reset();
    const uint32_t flags = ScriptingBoolIn(mipmap) ? kTextureCreateMipMaps : 0;
    if (!texture->InitTexture(width, height, static_cast<TextureFormat>(format), flags, 1, -1, nativeTexture))
    {
        // Nothing of a refused texture stays behind.
        DestroyObject(texture);
        // Raising leaves the function, so the texture has to be destroyed before this line.
        RaiseTalvoException("Failed to create texture because of invalid parameters.");
    }
    // The stored value is the reverse of the argument: linear gives 0, otherwise 1.
    texture->SetStoredColorSpace(ScriptingBoolIn(linear) ? 0 : 1);
    BindScriptingWrapper(self, *texture);
    // Comes last, when size, colour space and wrapper are all in place.
    texture->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
}

ScriptingObjectRef Texture2D_CUSTOM_get_whiteTexture()
{
    return GetOrCreateScriptingObject(GetWhiteTexture());
}

void Texture2D_CUSTOM_INTERNAL_CALL_GetPixelBilinear(ScriptingObjectRef self, float u, float v, ColorRGBAf* result)
{
    *result = ReadableTexture(self).GetPixelBilinear(0, u, v);
}

// The number of colours passed on comes from the array itself, so SetPixels can compare it with
// the block. An empty array is passed as count 0 with a null pointer, since it has no first
// element.
void Texture2D_CUSTOM_SetPixels(ScriptingObjectRef self, int32_t x, int32_t y, int32_t blockWidth, int32_t blockHeight,
                                ScriptingArrayRef colors, int32_t mipLevel)
{
    Texture2D& texture = ReadableTexture(self);
    const int32_t count = ScriptingArrayRecordCapacity(colors, sizeof(ColorRGBAf));
    const ColorRGBAf* first =
        count != 0 ? static_cast<const ColorRGBAf*>(ScriptingArrayElementPtr(colors, 0, sizeof(ColorRGBAf))) : nullptr;
    texture.SetPixels(x, y, blockWidth, blockHeight, count, first, mipLevel, 0);
}

// Works on unreadable textures too, because it replaces the pixels instead of reading them. A null
// array is treated like an empty one: null bytes and length 0 go to the loader, and its success is
// returned as a managed boolean.
int32_t Texture2D_CUSTOM_LoadImage(ScriptingObjectRef self, ScriptingArrayRef data, int32_t markNonReadable)
{
    Texture2D& texture = *GetNativeObjectOrThrow<Texture2D>(self);
    const int32_t length = data != nullptr ? ScriptingArrayLength(data) : 0;
    const uint8_t* bytes = length != 0 ? static_cast<const uint8_t*>(ScriptingArrayElementPtr(data, 0, 1)) : nullptr;
    // The format is read before loading starts, so it is the texture's old format that decides
    // whether the new image is compressed again.
    return ScriptingBoolOut(LoadImageIntoTexture(texture, bytes, static_cast<size_t>(length),
                                                 IsCompressedLoadFormat(texture.GetTextureFormat()),
                                                 ScriptingBoolIn(markNonReadable)));
}

// The check sees the state before the call, so making a texture unreadable works once; a later
// Apply on it raises.
void Texture2D_CUSTOM_Apply(ScriptingObjectRef self, int32_t updateMipmaps, int32_t makeNoLongerReadable)
{
    ReadableTexture(self).Apply(ScriptingBoolIn(updateMipmaps), ScriptingBoolIn(makeNoLongerReadable));
}

void Texture2D_CUSTOM_INTERNAL_CALL_ReadPixels(ScriptingObjectRef self, const Rectf* source, int32_t destX, int32_t destY,
                                               int32_t recalculateMipMaps)
{
    // Readability comes before the permission: an unreadable texture gets the readability message
    // even when screen reads are refused as well.
    Texture2D& texture = ReadableTexture(self);
    if (!IsScreenReadAllowed())
    {
        RaiseSecurityException("Reading from the screen is not allowed when you have used a downloaded texture without "
                               "proper crossdomain.xml authorization");
    }
    const bool invert = GetGfxDevice().GetInvertProjectionMatrix();
    // Bit 1 reports the device's inverted projection and bit 256 asks for new mipmaps; with both
    // set, flags is 257.
    const int32_t flags = (invert ? 1 : 0) | (ScriptingBoolIn(recalculateMipMaps) ? 256 : 0);
    // The casts cut off fractions, so a source x of 3.9 reads from column 3.
    texture.ReadPixels(0, static_cast<int32_t>(source->x), static_cast<int32_t>(source->y),
                       static_cast<int32_t>(source->width), static_cast<int32_t>(source->height), destX, destY, flags);
}

// Encodes into a temporary native buffer first, because the size of the managed array is not known
// until encoding is done. A failed encode returns null to the script and raises nothing.
ScriptingArrayRef Texture2D_CUSTOM_EncodeToPNG(ScriptingObjectRef self)
{
    Texture2D& texture = ReadableTexture(self);
    dynamic_array<uint8_t> encoded(kMemTempAlloc);
    if (!texture.EncodeToPNG(encoded))
        return nullptr;
    ScriptingArrayRef array = ScriptingArrayNew(ScriptingByteClass(), 1, static_cast<int>(encoded.size()));
    if (!encoded.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, 1), encoded.data(), encoded.size());
    return array;
}

// Render textures -----------------------------------------------------------------------------------

void RenderTexture_CUSTOM_Internal_CreateRenderTexture(ScriptingObjectRef self)
{
    auto* texture = static_cast<RenderTexture*>(
        CreateObjectOfClass(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (texture == nullptr)
        return;
    // As the pool's textures: surfaces are made by Create or on first use.
    texture->SetCreatedFromScript(true);
    texture->Reset();
    BindScriptingWrapper(self, *texture);
    texture->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
}

int32_t RenderTexture_CUSTOM_Internal_GetWidth(ScriptingObjectRef self)
{
    return GetNativeObjectOrThrow<RenderTexture>(self)->GetWidth();
}

void RenderTexture_CUSTOM_Internal_SetWidth(ScriptingObjectRef self, int32_t width)
{
    GetNativeObjectOrThrow<RenderTexture>(self)->SetWidth(width);
}

int32_t RenderTexture_CUSTOM_Internal_GetHeight(ScriptingObjectRef self)
{
    return GetNativeObjectOrThrow<RenderTexture>(self)->GetHeight();
}

void RenderTexture_CUSTOM_Internal_SetHeight(ScriptingObjectRef self, int32_t height)
{
    GetNativeObjectOrThrow<RenderTexture>(self)->SetHeight(height);
}

void RenderTexture_CUSTOM_Internal_SetSRGBReadWrite(ScriptingObjectRef self, int32_t sRGB)
{
    GetNativeObjectOrThrow<RenderTexture>(self)->SetSRGBReadWrite(ScriptingBoolIn(sRGB));
}

// Takes a bit count, not a format. The render texture maps it to one: 16 selects depth format 1,
// for example, and 24 selects format 2.
void RenderTexture_CUSTOM_set_depth(ScriptingObjectRef self, int32_t bits)
{
    GetNativeObjectOrThrow<RenderTexture>(self)->SetDepthBits(bits);
}

void RenderTexture_CUSTOM_set_format(ScriptingObjectRef self, int32_t format)
{
    GetNativeObjectOrThrow<RenderTexture>(self)->SetColorFormat(format);
}

void RenderTexture_CUSTOM_set_antiAliasing(ScriptingObjectRef self, int32_t samples)
{
    GetNativeObjectOrThrow<RenderTexture>(self)->SetAntiAliasing(samples);
}

// Makes the surfaces now and reports success as a managed boolean, so the size, depth and format
// setters belong before it.
int32_t RenderTexture_CUSTOM_INTERNAL_CALL_Create(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GetNativeObjectOrThrow<RenderTexture>(self)->Create());
}
