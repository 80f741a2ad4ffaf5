#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryLabel.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/TexEnv.h"
#include "Runtime/Graphics/TextureID.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Texture;

// The section a property lives in; the comment gives its value's size in bytes.
enum ShaderPropertyKind : int32_t
{
    kShaderPropFloat = 0,   // 4
    kShaderPropVector = 1,  // 16: x, y, z, w
    kShaderPropMatrix = 2,  // 64: column-major Matrix4x4f
    kShaderPropTexture = 3, // 28: TexEnv
    kShaderPropBuffer = 4,  // 4: buffer handle, 0 none
    kShaderPropKindCount = 5,
};

// One byte per property.
enum ShaderPropertyFlags : uint8_t
{
    kShaderPropFlagNone = 0,
    // A colour (component) given in gamma space: stored linear while rendering is linear.
    kShaderPropFlagGamma = 1,
    // One of a texture property's "_ST", "_TexelSize" and "_HDR" vectors.
    kShaderPropFlagAuxiliary = 2,
};

// The value size of each kind.
int32_t GetShaderPropertyValueSize(ShaderPropertyKind kind);

// The sRGB curves the sheet converts colours with (powf, single precision): gamma to
// linear has a power-2.2 branch above 1, linear to gamma its inverse.
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);

// Where a texture property's texture comes from: the texture's own ID and GL size, or the
// ID and data size it renders with.
enum TextureInfoSource : int32_t
{
    kTextureInfoStored = 0,
    kTextureInfoForRendering = 1,
};

// The named values shaders read: floats, vectors, matrices, textures and buffers. Names,
// value offsets and flags sit in three parallel arrays grouped by kind (float, vector,
// matrix, texture, buffer); values sit back to back in one 4-byte-aligned buffer and are
// only ever appended, so a property's offset stays valid while its index moves when an
// earlier section grows. Look-ups scan one section. Written by one thread; handed to the
// render thread as a reference or in the flat form below.
class ShaderPropertySheet : public ThreadSharedObject
{
public:
    explicit ShaderPropertySheet(MemoryLabel label);
    ShaderPropertySheet(MemoryLabel label, const ShaderPropertySheet& other);
    ~ShaderPropertySheet() override;

    // Takes the other's bounds, arrays and hash; this sheet's labels stay.
    void CopyFrom(const ShaderPropertySheet& other);
    // Empties the sheet; without keepMemory the arrays' storage is freed too.
    void Clear(bool keepMemory);
    // Capacity of the three index arrays (not of the values).
    void ReserveProperties(size_t count);
    // Inserts a property at the end of its kind's section; its value (byteSize zero
    // bytes) is appended. Answers the value offset. The name must not already be in that
    // section: the setters look it up first.
    int32_t AddNewProperty(FastPropertyName name, ShaderPropertyKind kind, int32_t byteSize, uint8_t flags);

    // MurmurHash2A over names, offsets, flags and values, chained; 0 for an empty sheet.
    void ComputeHash();
    uint32_t GetHash() const { return m_Hash; }

    // Value offset of the property of that kind, or -1.
    int32_t FindFloat(FastPropertyName name) const { return Find(kShaderPropFloat, name); }
    int32_t FindVector(FastPropertyName name) const { return Find(kShaderPropVector, name); }
    int32_t FindMatrix(FastPropertyName name) const { return Find(kShaderPropMatrix, name); }
    int32_t FindTexture(FastPropertyName name) const { return Find(kShaderPropTexture, name); }
    int32_t FindBuffer(FastPropertyName name) const { return Find(kShaderPropBuffer, name); }
    int32_t Find(ShaderPropertyKind kind, FastPropertyName name) const
    {
        const int32_t index = FindIndex(kind, name);
        return index < 0 ? -1 : m_Offsets[index];
    }
    // The index of the property of that kind, or -1. Inline: draws look names up by the
    // dozen, and the scan of one section is shorter than a call.
    int32_t FindIndex(ShaderPropertyKind kind, FastPropertyName name) const
    {
        const FastPropertyName* names = m_Names.data();
        const int32_t end = m_Bounds[kind + 1];
        for (int32_t i = m_Bounds[kind]; i < end; ++i)
        {
            if (names[i].index == name.index)
                return i;
        }
        return -1;
    }
    bool HasProperty(FastPropertyName name) const;

    // The property count, each section's [begin, end) index range, and per index its
    // name, offset and flags.
    int32_t GetPropertyCount() const { return m_Bounds[kShaderPropKindCount]; }
    int32_t GetSectionBegin(ShaderPropertyKind kind) const { return m_Bounds[kind]; }
    int32_t GetSectionEnd(ShaderPropertyKind kind) const { return m_Bounds[kind + 1]; }
    FastPropertyName GetName(int32_t index) const { return m_Names[index]; }
    int32_t GetOffset(int32_t index) const { return m_Offsets[index]; }
    uint8_t GetFlags(int32_t index) const { return m_Flags[index]; }
    size_t GetValueBufferSize() const { return m_Values.size(); }

    // Values by index, converted back to gamma space when gamma-flagged in linear space.
    float GetFloatAt(int32_t index) const;
    Vector4f GetVectorAt(int32_t index) const;
    // Raw values by offset. A negative vector offset reads (1, 1, 0, 0), the neutral
    // scale and offset of a texture without its "_ST" vector.
    float GetFloatAtOffset(int32_t offset) const;
    Vector4f GetVectorAtOffset(int32_t offset) const;
    Matrix4x4f GetMatrixAtOffset(int32_t offset) const;
    uint32_t GetBufferAtOffset(int32_t offset) const;
    // A value read in place, as stored (the buffer is 4-byte aligned and holds 4-byte
    // fields only). Valid until the next property is added.
    template <class T>
    const T* GetValueAtOffset(int32_t offset) const
    {
        return reinterpret_cast<const T*>(m_Values.data() + offset);
    }
    // A texture property's value. The reference is valid until the next property is
    // added (which may move the values); keep the offset instead.
    TexEnv& GetTexEnvAtOffset(int32_t offset);
    const TexEnv& GetTexEnvAtOffset(int32_t offset) const;

    // Setters add the property when it is missing. The gamma flag marks the property as a
    // colour; once set it stays.
    void SetFloat(FastPropertyName name, float value, bool gamma = false);
    void SetVector(FastPropertyName name, const Vector4f& value, bool gamma = false);
    // Sets one component (0-3); defaultValue fills a vector that did not exist.
    void SetVectorComponent(FastPropertyName name, int component, const Vector4f& defaultValue, bool gamma,
                            float value);
    int32_t SetMatrix(FastPropertyName name, const Matrix4x4f& value);

    // Texture properties. Each adds the property with its "_ST", "_TexelSize" and "_HDR"
    // vectors when missing (SetTextureID adds the texture alone).
    void SetTexture(FastPropertyName name, const Texture* texture);
    void SetTextureWithScaleOffset(FastPropertyName name, const Texture* texture, const Vector2f& scale,
                                   const Vector2f& offset);
    void SetTextureForRenderingWithScaleOffset(FastPropertyName name, const Texture* texture, const Vector2f& scale,
                                               const Vector2f& offset);
    void SetTextureScaleOffset(FastPropertyName name, const Vector2f& scale, const Vector2f& offset);
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);
    void SetTextureWithExplicitSize(FastPropertyName name, TextureID texture, int32_t width, int32_t height,
                                    float texelWidth, float texelHeight);
    void SetTextureID(FastPropertyName name, TextureID texture, TextureDimension dimension);
    void SetTexEnv(FastPropertyName name, const TexEnv& value);
    // The value offset of the property's TexEnv (added with its vectors when missing).
    int32_t GetOrCreateTexEnv(FastPropertyName name);
    // Adds a texture property and its three vectors; answers the TexEnv's offset. The
    // shader's declaration gives the required dimension and default texture name.
    int32_t AddTextureProperty(FastPropertyName name, TextureDimension requiredDimension = kTexDimAny,
                               const char* defaultTextureName = nullptr);
    // The offset of the vector named name + suffix, marked auxiliary (added zero when
    // missing).
    int32_t GetOrAddAuxiliaryVector(FastPropertyName name, const char* suffix);
    void UpdateTextureInfo(int32_t texEnvOffset, FastPropertyName name, const Texture* texture,
                           TextureInfoSource source);
    // Snaps a near-identity scale to exactly (1, 1) and a near-zero offset to (0, 0).
    void SetTexEnvScaleOffset(int32_t texEnvOffset, FastPropertyName name, float scaleX, float scaleY, float offsetX,
                              float offsetY);

    // The flat form handed through the threaded command stream (native byte order):
    // six int32 bounds, n names, n offsets, n flags padded to 4, the values, the hash.
    size_t GetFlatSize() const;
    void WriteFlat(void* destination) const;
    // Makes the sheet a view of a flat form in place: it owns nothing, and the buffer
    // must stay alive and unchanged while the sheet is used. The form is checked first:
    // a 4-byte-aligned buffer, ordered bounds, a count the bytes can hold, each value
    // 4-aligned inside the values and overlapping no other, each texture vector offset
    // that of a vector property. A form that fails leaves the sheet empty and answers false.
    bool ReadFlat(void* data, size_t size);

private:
    // The index of name in kind's section with flags raised, or of a new property of that
    // kind with those flags.
    int32_t FindOrAdd(ShaderPropertyKind kind, FastPropertyName name, uint8_t flags);
    void SetVectorValue(int32_t offset, const Vector4f& value);
    int32_t WriteAuxiliaryVector(int32_t texEnvOffset, int32_t TexEnv::*field, FastPropertyName name,
                                 const char* suffix, const Vector4f& value);
    void SetTextureAndScaleOffset(FastPropertyName name, const Texture* texture, TextureInfoSource source,
                                  const Vector2f& scale, const Vector2f& offset);

    // Start of the float section (always 0), then the end of each section in kind order.
    int32_t m_Bounds[kShaderPropKindCount + 1];
    dynamic_array<FastPropertyName> m_Names;
    dynamic_array<int32_t> m_Offsets;
    dynamic_array<uint8_t> m_Flags;
    dynamic_array<uint8_t> m_Values;
    uint32_t m_Hash;
};
