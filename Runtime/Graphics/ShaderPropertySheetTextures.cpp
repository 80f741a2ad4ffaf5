// The texture properties of a shader property sheet: the TexEnv value and its "_ST",
// "_TexelSize" and "_HDR" vectors.
#include <cmath>
#include <string>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/Texture.h"

namespace
{
// Inclusive tolerance for SetTexEnvScaleOffset. Scale and offset are each tested as a pair, so a
// scale of (1.0000005, 2) is stored unchanged because its second component is too far from 1.
constexpr float kScaleOffsetSnap = 1e-6f;
const Vector4f kNeutralScaleOffset(1.0f, 1.0f, 0.0f, 0.0f);
const Vector4f kNeutralTexelSize(1.0f, 1.0f, 1.0f, 1.0f);

// The decode vector of a texture without HDR encoding, in gamma space: (1, 0.01, 0, 0).
Vector4f NeutralHDRDecode()
{
    return GetTextureHDRDecodeValues(0, false);
}
} // namespace

// Joins the name and suffix, so "_MainTex" with "_ST" becomes the property "_MainTex_ST". The
// result is the vector's value offset, taken from m_Offsets, not the property index that FindOrAdd
// returns.
int32_t ShaderPropertySheet::GetOrAddAuxiliaryVector(FastPropertyName name, const char* suffix)
{
    const std::string text = std::string(FastPropertyName::GetName(name)) + suffix;
    const FastPropertyName auxiliary = GetPropertyNameID(text.c_str());
    // A vector the shader declares under that name is reused and only marked.
    return m_Offsets[FindOrAdd(kShaderPropVector, auxiliary, kShaderPropFlagAuxiliary)];
}

// The member pointer selects which cached offset of the TexEnv to use. A field of -1 means that
// the slot has no such vector yet; it is then added and its offset kept, so later writes skip the
// name lookup.
int32_t ShaderPropertySheet::WriteAuxiliaryVector(int32_t texEnvOffset, int32_t TexEnv::*field, FastPropertyName name,
                                                  const char* suffix, const Vector4f& value)
{
    int32_t offset = GetTexEnvAtOffset(texEnvOffset).*field;
    if (offset == -1)
    {
        offset = GetOrAddAuxiliaryVector(name, suffix);
        // Adding may have moved the values: address the TexEnv again.
        GetTexEnvAtOffset(texEnvOffset).*field = offset;
    }
    SetVectorValue(offset, value);
    return offset;
}

// Goes straight to AddNewProperty without looking for an existing texture slot, so the name must
// not have one yet; GetOrCreateTexEnv searches first for that reason.
int32_t ShaderPropertySheet::AddTextureProperty(FastPropertyName name, TextureDimension requiredDimension,
                                                const char* defaultTextureName)
{
    // Built as a local because each add below may move the sheet's values, which would leave a
    // reference into the buffer dangling.
    TexEnv env;
    env.requiredDimension = requiredDimension;
    if (defaultTextureName != nullptr)
        env.defaultTextureName = GetPropertyNameID(defaultTextureName).index;

    env.scaleOffsetOffset = GetOrAddAuxiliaryVector(name, "_ST");
    // Runs for a reused vector too, so a value the shader declared under the "_ST" name is
    // replaced by the neutral one. The same holds for the two vectors below.
    SetVectorValue(env.scaleOffsetOffset, kNeutralScaleOffset);
    env.texelSizeOffset = GetOrAddAuxiliaryVector(name, "_TexelSize");
    SetVectorValue(env.texelSizeOffset, kNeutralTexelSize);
    env.hdrOffset = GetOrAddAuxiliaryVector(name, "_HDR");
    SetVectorValue(env.hdrOffset, NeutralHDRDecode());

    const int32_t offset = AddNewProperty(name, kShaderPropTexture, sizeof(TexEnv), kShaderPropFlagNone);
    // The TexEnv is addressed only after the last add, once the buffer has stopped moving.
    GetTexEnvAtOffset(offset) = env;
    return offset;
}

int32_t ShaderPropertySheet::GetOrCreateTexEnv(FastPropertyName name)
{
    // Offset 0 is a valid hit; only a negative result means that the slot is missing.
    const int32_t offset = FindTexture(name);
    return offset >= 0 ? offset : AddTextureProperty(name);
}

// Writes the slot's ID and dimension, then its "_TexelSize" and "_HDR" vectors, and leaves "_ST"
// alone. With a null texture the ID is 0, the dimension none and both vectors neutral, so nothing
// of an earlier texture remains.
void ShaderPropertySheet::UpdateTextureInfo(int32_t texEnvOffset, FastPropertyName name, const Texture* texture,
                                            TextureInfoSource source)
{
    Vector4f texelSize = kNeutralTexelSize;
    Vector4f hdr = NeutralHDRDecode();
    if (texture == nullptr)
    {
        GetTexEnvAtOffset(texEnvOffset).SetTextureInfo(TextureID(0), kTexDimNone, name);
    }
    else
    {
        // The source picks a matching ID and size: the stored ID goes with the GL size, the
        // rendering ID with the data size. Mixing them would give shaders a size that belongs to
        // another ID.
        const bool stored = source == kTextureInfoStored;
        const TextureID id = stored ? texture->GetTextureID() : texture->GetTextureIDForRendering();
        GetTexEnvAtOffset(texEnvOffset).SetTextureInfo(id, texture->GetDimension(), name);
        const int32_t width = stored ? texture->GetGLWidth() : texture->GetDataWidth();
        const int32_t height = stored ? texture->GetGLHeight() : texture->GetDataHeight();
        // x and y hold the texel size, z and w the side lengths: a 256 x 128 texture puts 256 in z
        // and 128 in w.
        texelSize = Vector4f(texture->GetTexelSizeX(), texture->GetTexelSizeY(), static_cast<float>(width),
                             static_cast<float>(height));
        // Both conditions must hold for the linear decode; a texture whose stored colour space is
        // 0 keeps the gamma decode even when the active space is 1.
        const bool linearDecode = GetActiveColorSpace() == 1 && texture->GetStoredColorSpace() != 0;
        hdr = GetTextureHDRDecodeValues(texture->GetLightmapFormat(), linearDecode);
    }
    WriteAuxiliaryVector(texEnvOffset, &TexEnv::texelSizeOffset, name, "_TexelSize", texelSize);
    WriteAuxiliaryVector(texEnvOffset, &TexEnv::hdrOffset, name, "_HDR", hdr);
}

// Snaps scale and offset independently, then writes all four numbers as one vector. Scale
// (1.0000005, 1) with offset (0, 0.25) is stored as (1, 1, 0, 0.25). A NaN fails the comparison,
// so its pair is stored as given.
void ShaderPropertySheet::SetTexEnvScaleOffset(int32_t texEnvOffset, FastPropertyName name, float scaleX, float scaleY,
                                               float offsetX, float offsetY)
{
    // Near-identity values come from float round-trips; exact ones let shaders and
    // batching see an untouched transform.
    if (std::fabs(scaleX - 1.0f) <= kScaleOffsetSnap && std::fabs(scaleY - 1.0f) <= kScaleOffsetSnap)
    {
        scaleX = 1.0f;
        scaleY = 1.0f;
    }
    if (std::fabs(offsetX) <= kScaleOffsetSnap && std::fabs(offsetY) <= kScaleOffsetSnap)
    {
        offsetX = 0.0f;
        offsetY = 0.0f;
    }
    WriteAuxiliaryVector(texEnvOffset, &TexEnv::scaleOffsetOffset, name, "_ST",
                         Vector4f(scaleX, scaleY, offsetX, offsetY));
}

// Scale and offset of an existing slot survive a texture change; a new slot starts with the
// neutral ones.
void ShaderPropertySheet::SetTexture(FastPropertyName name, const Texture* texture)
{
    UpdateTextureInfo(GetOrCreateTexEnv(name), name, texture, kTextureInfoStored);
}

void ShaderPropertySheet::SetTextureAndScaleOffset(FastPropertyName name, const Texture* texture,
                                                   TextureInfoSource source, const Vector2f& scale,
                                                   const Vector2f& offset)
{
    // One offset serves both calls although either may add vectors: adding can move the buffer,
    // but offsets into it stay usable.
    const int32_t env = GetOrCreateTexEnv(name);
    UpdateTextureInfo(env, name, texture, source);
    SetTexEnvScaleOffset(env, name, scale.x, scale.y, offset.x, offset.y);
}

void ShaderPropertySheet::SetTextureWithScaleOffset(FastPropertyName name, const Texture* texture,
                                                    const Vector2f& scale, const Vector2f& offset)
{
    SetTextureAndScaleOffset(name, texture, kTextureInfoStored, scale, offset);
}

void ShaderPropertySheet::SetTextureForRenderingWithScaleOffset(FastPropertyName name, const Texture* texture,
                                                                const Vector2f& scale, const Vector2f& offset)
{
    SetTextureAndScaleOffset(name, texture, kTextureInfoForRendering, scale, offset);
}

// Changes only "_ST". A name without a slot gets one here, with its default TexEnv values and
// neutral vectors.
void ShaderPropertySheet::SetTextureScaleOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset)
{
    SetTexEnvScaleOffset(GetOrCreateTexEnv(name), name, scale.x, scale.y, offset.x, offset.y);
}

// Components 0 and 1 are the scale's x and y, 2 and 3 the offset's. Starting from (2, 2, 0, 0),
// component 3 with value 0.5 gives (2, 2, 0, 0.5). An index outside 0 to 3 returns before a slot
// could be created.
void ShaderPropertySheet::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    if (component < 0 || component > 3)
        return;
    const int32_t env = GetOrCreateTexEnv(name);
    Vector4f current = GetVectorAtOffset(GetTexEnvAtOffset(env).scaleOffsetOffset);
    current[component] = value;
    // The whole vector goes through the snapping again, not just the changed component.
    SetTexEnvScaleOffset(env, name, current.x, current.y, current.z, current.w);
}

// Serves a bare texture ID, where no Texture object can supply the sizes, so the caller's numbers
// are stored as they are. With ID 0 they are ignored and the neutral texel size is written.
void ShaderPropertySheet::SetTextureWithExplicitSize(FastPropertyName name, TextureID texture, int32_t width,
                                                     int32_t height, float texelWidth, float texelHeight)
{
    const int32_t env = GetOrCreateTexEnv(name);
    Vector4f texelSize = kNeutralTexelSize;
    if (texture.m_ID != 0)
    {
        GetTexEnvAtOffset(env).SetTextureInfo(texture, kTexDim2D, name);
        texelSize = Vector4f(texelWidth, texelHeight, static_cast<float>(width), static_cast<float>(height));
    }
    else
    {
        GetTexEnvAtOffset(env).SetTextureInfo(TextureID(0), kTexDimNone, name);
    }
    WriteAuxiliaryVector(env, &TexEnv::texelSizeOffset, name, "_TexelSize", texelSize);
    // Written on both paths, so the decode vector of a previously set HDR texture does not carry
    // over.
    WriteAuxiliaryVector(env, &TexEnv::hdrOffset, name, "_HDR", NeutralHDRDecode());
}

// Touches only the ID and dimension: an existing slot keeps the "_TexelSize", "_HDR" and "_ST"
// values it had before.
void ShaderPropertySheet::SetTextureID(FastPropertyName name, TextureID texture, TextureDimension dimension)
{
    int32_t env = FindTexture(name);
    if (env < 0)
    {
        // The texture alone: render loops set IDs of targets that need no vectors.
        env = AddNewProperty(name, kShaderPropTexture, sizeof(TexEnv), kShaderPropFlagNone);
        GetTexEnvAtOffset(env) = TexEnv();
    }
    GetTexEnvAtOffset(env).SetTextureInfo(texture, dimension, name);
}

void ShaderPropertySheet::SetTexEnv(FastPropertyName name, const TexEnv& value)
{
    // Copy first: value may live in this sheet's buffer, which adding can move.
    const TexEnv copy = value;
    // Replaces the entire TexEnv, its cached vector offsets included, so those offsets must be
    // valid in this sheet.
    GetTexEnvAtOffset(GetOrCreateTexEnv(name)) = copy;
}
