// Texture and sampler objects of the GL layer: storage and mip chains, uploads (with the
// conversions and CPU decompression the device needs), parameters, swizzles, samplers,
// sparse textures, mipmap generation and deletion.
#include "Runtime/GfxDevice/GLES/TextureGLES.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Image/TextureDecompression.h"

#ifndef GL_TEXTURE_LOD_BIAS
// Headers that lack this token still have to compile SetTextureParams; whether the value ever
// reaches GL is decided at run time by caps.hasMipLodBias.
#define GL_TEXTURE_LOD_BIAS 0x8501
#endif

namespace
{
// The m_Level value at which glTexImage takes the unsized format as internal format and no base
// level parameter is set.
constexpr int32_t kTextureLevelES2 = 1;

// Zero is GL's default texture or sampler, and all ones is what DeleteTexture and DeleteSampler
// write back into the caller's variable. Testing for both turns a second delete of the same
// variable into a no-op.
bool IsNoTextureName(uint32_t name)
{
    return name == 0 || name == 0xFFFFFFFFu;
}

bool IsTextureDesktopLevel(int32_t level)
{
    return level >= 6 && level <= 13;
}

// The smallest edge a mip level of the record may have.
int32_t MinimumMipSize(uint32_t formatIndex, const GLFormatDesc& desc, int32_t dimension)
{
    // The order of the tests matters: 43 and 44 also lie in the 41 to 46 range, so they have to be
    // caught by the test for 16 first. Index 42 thus gives 8 for a 2D texture and 16 for other
    // dimensions, while index 43 gives 16 for both.
    const bool etc = (desc.flags & kGLFormatETCFamily) != 0;
    if (formatIndex > 46)
        return etc ? 4 : 1;
    if (formatIndex == 39 || formatIndex == 40 || formatIndex == 43 || formatIndex == 44)
        return 16; // PVRTC 2 bits per texel
    if (formatIndex >= 41 && formatIndex <= 46)
        return dimension == kTexDim2D ? 8 : 16; // PVRTC 4 bits per texel
    return etc ? 4 : 1;
}

// Remembers what the active unit holds and binds it again when done, so callers find the
// state cache as they left it.
class TextureRebindScope
{
public:
    // Reads the binding from the function table's own record, so no GL query is made. With a unit
    // number out of range the members keep their defaults and the destructor does nothing.
    explicit TextureRebindScope(FunctionTableGLES& gl) : m_GL(gl), m_Unit(gl.GetActiveTextureUnit())
    {
        if (m_Unit >= 0 && m_Unit < FunctionTableGLES::kMaxTextureUnits)
        {
            m_Texture = gl.GetBoundTexture(m_Unit);
            m_Dimension = gl.GetBoundTextureDimension(m_Unit);
        }
    }
    ~TextureRebindScope()
    {
        if (m_Unit < 0 || m_Unit >= FunctionTableGLES::kMaxTextureUnits)
            return;
        // The unit has to be made active before the bind, because the guarded code may have
        // switched units and BindTextureCurrentUnit acts on whichever is active. If the earlier
        // binding was unknown, the unit is still restored but its texture is left as it now is.
        m_GL.ActivateTextureUnit(m_Unit);
        if (m_Texture == FunctionTableGLES::kUnknownBinding || m_Dimension < kTexDim2D)
            return;
        m_GL.BindTextureCurrentUnit(m_Texture, m_Dimension);
    }
    // A copy would restore the binding a second time, at the end of its own lifetime.
    TextureRebindScope(const TextureRebindScope&) = delete;
    TextureRebindScope& operator=(const TextureRebindScope&) = delete;

private:
    FunctionTableGLES& m_GL;
    int32_t m_Unit;
    uint32_t m_Texture = FunctionTableGLES::kUnknownBinding;
    int32_t m_Dimension = 0;
};

// ES 2 requires the internal format given to glTexImage to equal the pixel format, so sized
// formats are used at the other levels only. The glTexStorage calls take desc.internalFormat
// directly and don't come through here.
uint32_t PlainInternalFormat(const GLFormatDesc& desc, int32_t level)
{
    return level == kTextureLevelES2 ? desc.format : desc.internalFormat;
}
} // namespace

// Reserves a name only. The object gets its type from its first bind and its storage from
// TextureStorage or UploadTexture.
uint32_t FunctionTableGLES::GenTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    return name;
}

// The level count answered by TextureStorage is not passed on. A caller that uploads a mip chain
// has to know that count, as UploadTextureImage does by calling TextureStorage itself.
uint32_t FunctionTableGLES::CreateTexture(int32_t dimension, uint32_t formatIndex, int32_t mipCount, int32_t samples,
                                          int32_t width, int32_t height, int32_t depth)
{
    const uint32_t name = GenTexture();
    TextureStorage(name, dimension, formatIndex, mipCount, samples, width, height, depth);
    return name;
}

// Answers how many levels are usable, which can be fewer than mipCount; callers must limit their
// uploads to that number. The storage is either allocated at once for formats flagged immutable or
// specified level by level for the others.
int32_t FunctionTableGLES::TextureStorage(uint32_t name, int32_t dimension, uint32_t formatIndex, int32_t mipCount,
                                          int32_t samples, int32_t width, int32_t height, int32_t depth)
{
    const GraphicsCaps& caps = Caps();
    const GLFormatDesc& desc = m_EnumTables->GetFormatDesc(formatIndex);
    int32_t effective = std::max(mipCount, 1);
    if (mipCount >= 2)
    {
        // Block formats can't use levels smaller than their minimum edge, so the tail below it is
        // cut. Take a 256x256 ETC texture with 9 levels and depth 1: the minimum is 4, the levels
        // 4, 2 and 1 count as 3, and 9 - 3 + 1 = 7 levels remain, the last being 4x4. A chain
        // shorter than the dropped part falls back to one level.
        const int32_t minimum = MinimumMipSize(formatIndex, desc, dimension);
        const int32_t dropped = CalculateMipMapCount(minimum, minimum, depth);
        effective = mipCount < dropped ? 1 : mipCount - dropped + 1;
    }

    // Being a scope object, it puts the caller's binding back on each of the return paths below.
    TextureRebindScope rebind(*this);
    BindTextureCurrentUnit(name, dimension);
    const GLenum target = m_EnumTables->GetTextureTarget(dimension);
    if (caps.gles.hasTextureStorage)
    {
        // Immutable storage can be specified once per texture; a second glTexStorage call raises
        // GL_INVALID_OPERATION. A texture that already has it keeps its storage and parameters,
        // and the caller just gets the level count.
        GLint immutable = 0;
        glGetTexParameteriv(target, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
        if (immutable != 0)
            return effective;
    }

    // GL's default minification filter expects mipmaps, and a texture with a single level would be
    // incomplete under it. The filter is therefore matched to the level count before anything is
    // sampled.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, effective > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (m_Level != kTextureLevelES2)
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // Tells GL where the chain ends, so the texture is complete without the cut tail.
    if (caps.hasMipMaxLevel)
        glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, effective - 1);

    const bool cube = dimension == kTexDimCube;
    if ((desc.flags & kGLFormatImmutable) != 0)
    {
        // Where GL_TEXTURE_MAX_LEVEL can hide the tail, the storage covers each requested level;
        // otherwise the allocation itself stops at the usable count. In the 9-level ETC case above
        // that is 9 levels with the maximum set to 6, against 7 levels. For a cube map,
        // glTexStorage2D allocates all six faces in one call.
        const GLsizei levels = caps.hasMipMaxLevel ? std::max(mipCount, 1) : effective;
        if (dimension == kTexDim3D)
            glTexStorage3D(target, levels, desc.internalFormat, width, height, depth);
        else
            glTexStorage2D(target, levels, desc.internalFormat, width, height);
        return effective;
    }

    // Unlike glTexStorage, glTexImage works on one face at a time, and the face targets are
    // consecutive enum values starting at positive X.
    const int32_t faces = cube ? 6 : 1;
    for (int32_t face = 0; face < faces; ++face)
    {
        const GLenum faceTarget = cube ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
        if ((desc.flags & kGLFormatCompressed) != 0)
            glCompressedTexImage2D(faceTarget, 0, desc.internalFormat, width, height, 0, 0, nullptr);
        else if (dimension == kTexDim3D)
            glTexImage3D(target, 0, static_cast<GLint>(PlainInternalFormat(desc, m_Level)), width, height, depth, 0,
                         desc.format, desc.type, nullptr);
        else
            glTexImage2D(faceTarget, 0, static_cast<GLint>(PlainInternalFormat(desc, m_Level)), width, height, 0,
                         desc.format, desc.type, nullptr);
    }
    // The loop specified level 0 alone; this makes GL define the levels after it.
    if (effective > 1)
        glGenerateMipmap(target);
    (void)samples; // texture storage is single-sampled; multisampling is set up on attachment
    return effective;
}

// Works on the texture currently bound to the target of dimension, so the caller must bind it
// first. On failure no storage has been made, but tileWidth and tileHeight may already hold the
// page size that was found.
bool FunctionTableGLES::CreateSparseTexture(int32_t dimension, uint32_t formatIndex, int32_t levels, int32_t width,
                                            int32_t height, int32_t& tileWidth, int32_t& tileHeight,
                                            int32_t& nonSparseLevels)
{
    const GLenum target = m_EnumTables->GetTextureTarget(dimension);
    const GLFormatDesc& desc = m_EnumTables->GetFormatDesc(formatIndex);
    tileWidth = tileHeight = 0;
    nonSparseLevels = 0;
    // Without the entry points (ES 3.0, no sparse extension) there is nothing to call.
    if (glGetInternalformativ == nullptr || glTexPageCommitment == nullptr || glTexStorage2D == nullptr)
        return false;
    glGetInternalformativ(target, desc.internalFormat, GL_VIRTUAL_PAGE_SIZE_X_EXT, 1, &tileWidth);
    glGetInternalformativ(target, desc.internalFormat, GL_VIRTUAL_PAGE_SIZE_Y_EXT, 1, &tileHeight);
    // A tile size of 0 has to be handled before the modulo, which would divide by zero; it lets no
    // real size through. With a tile of 128, a width of 512 passes and 500 is refused, while -1
    // accepts any size.
    const auto fitsTiles = [](int32_t size, int32_t tile) {
        if (tile == 0)
            return size == 0;
        return tile == -1 || size % tile == 0;
    };
    if (!fitsTiles(width, tileWidth) || !fitsTiles(height, tileHeight))
    {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; "
                      "trying to create texture of size %ix%i",
                      tileWidth, tileHeight, width, height);
        ErrorString(message);
        return false;
    }
    // The sparse flag is read when storage is allocated and can't be changed afterwards, so it
    // must be set before glTexStorage2D. From then on the levels have address space but no memory
    // until pages are committed.
    glTexParameteri(target, GL_TEXTURE_SPARSE_EXT, 1);
    glTexStorage2D(target, levels, desc.internalFormat, width, height);
    nonSparseLevels = 0;
    // The value GL answers is the number of levels whose pages can be committed one by one, which
    // is also the index of the first level in the mip tail. The test below relies on that: if it
    // equals levels, there is no tail.
    glGetTexParameteriv(target, GL_NUM_SPARSE_LEVELS_EXT, &nonSparseLevels);
    if (nonSparseLevels < levels)
    {
        // The mip tail cannot be committed page by page: commit it whole now.
        const int32_t n = std::clamp(nonSparseLevels, 0, 31);
        glTexPageCommitment(target, nonSparseLevels, 0, 0, 0, std::max(width >> n, 1), std::max(height >> n, 1), 1,
                            GL_TRUE);
    }
    return true;
}

// Also acts on the bound texture. Offsets and sizes are in texels and have to follow the page size
// reported by CreateSparseTexture, except where the region ends at the edge of the level.
void FunctionTableGLES::CommitTexturePages(int32_t dimension, int32_t level, int32_t x, int32_t y, int32_t z,
                                           int32_t width, int32_t height, int32_t depth, bool commit)
{
    glTexPageCommitment(m_EnumTables->GetTextureTarget(dimension), level, x, y, z, width, height, depth,
                        commit ? GL_TRUE : GL_FALSE);
}

// Replaces one whole level. A cubeFace from 0 to 5 picks a face target and anything else, such as
// the -1 passed for other textures, the plain target. depth matters to uncompressed 3D uploads
// alone, and imageSize to compressed ones alone.
void FunctionTableGLES::UploadTexture(uint32_t name, int32_t dimension, int32_t cubeFace, uint32_t formatIndex,
                                      int32_t level, int32_t width, int32_t height, int32_t depth, int32_t imageSize,
                                      const void* data)
{
    const GLFormatDesc& desc = m_EnumTables->GetFormatDesc(formatIndex);
    TextureRebindScope rebind(*this);
    BindTextureCurrentUnit(name, dimension);
    const GLenum target = cubeFace >= 0 && cubeFace < 6 ? static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + cubeFace)
                                                        : m_EnumTables->GetTextureTarget(dimension);
    const bool compressed = (desc.flags & kGLFormatCompressed) != 0;
    // Immutable storage rejects glTexImage calls, so the level is filled through the sub-image
    // calls. They need the level to exist already, which means TextureStorage must have run first.
    if ((desc.flags & kGLFormatImmutable) != 0)
    {
        if (compressed)
            glCompressedTexSubImage2D(target, level, 0, 0, width, height, desc.internalFormat, imageSize, data);
        else if (dimension == kTexDim3D)
            glTexSubImage3D(target, level, 0, 0, 0, width, height, depth, desc.format, desc.type, data);
        else
            glTexSubImage2D(target, level, 0, 0, width, height, desc.format, desc.type, data);
        return;
    }
    // Here the call defines the level and fills it in one step, so no storage has to exist
    // beforehand.
    if (compressed)
        glCompressedTexImage2D(target, level, desc.internalFormat, width, height, 0, imageSize, data);
    else if (dimension == kTexDim3D)
        glTexImage3D(target, level, static_cast<GLint>(PlainInternalFormat(desc, m_Level)), width, height, depth, 0,
                     desc.format, desc.type, data);
    else
        glTexImage2D(target, level, static_cast<GLint>(PlainInternalFormat(desc, m_Level)), width, height, 0,
                     desc.format, desc.type, data);
}

// The level must already have been specified, by TextureStorage or UploadTexture, with the same
// format index. For a compressed format the offsets have to lie on block boundaries, as GL
// requires.
void FunctionTableGLES::UploadTextureSubData(uint32_t name, int32_t dimension, uint32_t formatIndex, int32_t level,
                                             int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
                                             int32_t depth, int32_t imageSize, const void* data)
{
    const GLFormatDesc& desc = m_EnumTables->GetFormatDesc(formatIndex);
    TextureRebindScope rebind(*this);
    BindTextureCurrentUnit(name, dimension);
    const GLenum target = m_EnumTables->GetTextureTarget(dimension);
    if ((desc.flags & kGLFormatCompressed) != 0)
        glCompressedTexSubImage2D(target, level, x, y, width, height, desc.internalFormat, imageSize, data);
    else if (dimension == kTexDim3D)
        glTexSubImage3D(target, level, x, y, z, width, height, depth, desc.format, desc.type, data);
    else
        glTexSubImage2D(target, level, x, y, width, height, desc.format, desc.type, data);
}

// Reads the base level, so call it after that level has been uploaded; the levels after it are
// overwritten.
void FunctionTableGLES::GenerateMipmap(uint32_t name, int32_t dimension)
{
    TextureRebindScope rebind(*this);
    BindTextureCurrentUnit(name, dimension);
    glGenerateMipmap(m_EnumTables->GetTextureTarget(dimension));
}

// Takes the texture off each unit that holds it before deleting it. GL may hand the same name out
// again, and a shadow entry left behind would then mistake the new texture for the old one.
void FunctionTableGLES::DeleteTexture(uint32_t& name)
{
    if (IsNoTextureName(name))
        return;
    const int32_t previousUnit = m_ActiveTextureUnit;
    const int32_t units = std::min(Caps().maxTextureUnits, static_cast<int32_t>(kMaxTextureUnits));
    bool changedUnit = false;
    for (int32_t unit = 0; unit < units; ++unit)
    {
        if (m_TextureUnits[unit].texture != name)
            continue;
        ActivateTextureUnit(unit);
        BindTextureCurrentUnit(0, m_TextureUnits[unit].dimension);
        changedUnit = true;
    }
    // Unbinding may have moved the active unit. With unit 2 active and the texture on units 0 and
    // 5, the loop ends on unit 5 and unit 2 is made active again. When the cache is invalid the
    // call is made regardless, since the shadow can't be relied on to match GL; a negative unit
    // means there is none to return to.
    if (previousUnit >= 0 && (changedUnit || !m_StateCacheValid))
    {
        if (!m_StateCacheValid || m_ActiveTextureUnit != previousUnit)
        {
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + previousUnit));
            m_ActiveTextureUnit = previousUnit;
        }
    }
    const GLuint doomed = name;
    glDeleteTextures(1, &doomed);
    // The parameter is a reference, so this marks the caller's own variable as deleted.
    name = 0xFFFFFFFFu;
}

// Sets the parameters on the texture bound to the active unit, so the caller must bind it first.
// Features the device lacks are skipped without an error.
void FunctionTableGLES::SetTextureParams(int32_t dimension, int32_t filter, int32_t wrap, int32_t anisoLevel,
                                         bool hasMips, int32_t shadowMode, float mipBias, int32_t sRGBMode)
{
    const GraphicsCaps& caps = Caps();
    const GLenum target = m_EnumTables->GetTextureTarget(dimension);
    const GLint glWrap = static_cast<GLint>(ConstantEnumTablesGLES::GetWrap(wrap));
    glTexParameteri(target, GL_TEXTURE_WRAP_S, glWrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, glWrap);
    if (caps.has3DTextures)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, glWrap);
    // hasMips goes to the minification filter because a filter that reads mipmaps would make a
    // texture without them incomplete. Magnification reads the base level alone and needs no such
    // choice.
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(ConstantEnumTablesGLES::GetMagFilter(filter)));
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER,
                    static_cast<GLint>(ConstantEnumTablesGLES::GetMinFilter(filter, hasMips)));
    // The level is capped at the device maximum: a request for 16 on a device that allows 8 sets
    // 8. Zero or less leaves the texture's present value alone.
    if (anisoLevel > 0 && caps.hasAnisoFilter)
        glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisoLevel, caps.maxAnisotropy));
    if (caps.hasMipLodBias)
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, mipBias);
    if (caps.hasShadowSamplers)
    {
        // Mode 0 turns depth comparison on, passing where the reference is at most the stored
        // depth. Mode 1 turns it off, and other values leave the texture as it was.
        if (shadowMode == 0)
        {
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        else if (shadowMode == 1)
        {
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        }
    }
    if (caps.gles.hasSRGBDecode)
    {
        // Mode 1 makes sampling return the stored sRGB values undecoded and mode 0 converts them
        // to linear; other values change nothing.
        if (sRGBMode == 1)
            glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
        else if (sRGBMode == 0)
            glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, GL_DECODE_EXT);
    }
}

// Each of the four entries names the source that one output channel reads, in the order R, G, B,
// A. The setting belongs to the bound texture and stays through later uploads, which is why
// UploadTextureSubImage doesn't repeat it.
void FunctionTableGLES::SetTextureSwizzle(int32_t dimension, uint32_t swizzle)
{
    const GLenum target = m_EnumTables->GetTextureTarget(dimension);
    const uint32_t* sources = GetGLSwizzle(swizzle);
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_R, static_cast<GLint>(sources[0]));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, static_cast<GLint>(sources[1]));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, static_cast<GLint>(sources[2]));
    glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, static_cast<GLint>(sources[3]));
}

// While a sampler is bound to a unit, its state replaces the parameters set on the texture by
// SetTextureParams. Comparison mode and LOD bias are not set here, so they keep GL's defaults.
uint32_t FunctionTableGLES::CreateSampler(int32_t filter, int32_t wrap, int32_t anisoLevel)
{
    const GraphicsCaps& caps = Caps();
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    const GLint glWrap = static_cast<GLint>(ConstantEnumTablesGLES::GetWrap(wrap));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, glWrap);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, glWrap);
    if (caps.has3DTextures)
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, glWrap);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                        static_cast<GLint>(ConstantEnumTablesGLES::GetMagFilter(filter)));
    // Passing false picks a filter for textures without mips, which is also complete for textures
    // that have them.
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER,
                        static_cast<GLint>(ConstantEnumTablesGLES::GetMinFilter(filter, false)));
    if (anisoLevel > 0 && caps.hasAnisoFilter)
        glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisoLevel, caps.maxAnisotropy));
    return sampler;
}

// Needs no unbinding calls of its own, unlike DeleteTexture; correcting the shadow entries is
// enough.
void FunctionTableGLES::DeleteSampler(uint32_t& name)
{
    if (IsNoTextureName(name))
        return;
    // GL unbinds a deleted sampler from every unit; the shadow must follow, or a new
    // sampler given the same name would never be bound.
    for (TextureUnitShadow& unit : m_TextureUnits)
    {
        if (unit.sampler == name)
            unit.sampler = 0;
    }
    const GLuint doomed = name;
    glDeleteSamplers(1, &doomed);
    name = 0xFFFFFFFFu;
}

// ---- Device-level uploads ----------------------------------------------------------------

TextureFormat GetUploadFormat(TextureFormat format)
{
    // The answer decides both how the pixels are prepared and which GL format is used, so
    // UploadTextureImage and UploadTextureSubImage must both take it from here. Compressed formats
    // are settled before the switch; formats with no case go up unchanged.
    const GraphicsCaps& caps = GetGraphicsCaps();
    const auto supported = [&](TextureFormat f) {
        // The range test comes first so that a value outside the table is answered with false
        // instead of being used as an index.
        return f >= 0 && f < GraphicsCaps::kTextureFormatCount && caps.supportsTextureFormat[f] != 0;
    };
    if (IsCompressedFormatUnsupported(format))
        return kTexFormatRGBA32;
    switch (format)
    {
        case kTexFormatAlpha8:
            // When bgraSupport is 2, UploadTextureImage sets a swizzle for this format and the
            // single channel can stay as it is. Other desktop levels get the data widened to four
            // channels.
            return IsTextureDesktopLevel(caps.gles.level) && caps.gles.bgraSupport != 2 ? kTexFormatRGBA32 : format;
        case kTexFormatARGB16:
            return kTexFormatRGBA16;
        case kTexFormatARGB32:
            return kTexFormatRGBA32;
        case kTexFormatARGBFloat:
            if (supported(format))
                return format;
            // Falls back in steps: first the same floats in another channel order, and 8 bits per
            // channel only if that is missing too.
            return supported(kTexFormatRGBAFloat) ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        case kTexFormatBGR24:
            return kTexFormatRGB24;
        case kTexFormatBGRA32:
            return supported(format) ? format : kTexFormatRGBA32;
        default:
            return format;
    }
}

// Images lie directly one after another in both buffers, so dst must have room for count times the
// destination image size. The slices of a 3D level are converted this way in one call.
void ConvertImages(TextureFormat srcFormat, TextureFormat dstFormat, int32_t width, int32_t height, int32_t count,
                   const uint8_t* src, uint8_t* dst)
{
    const int32_t srcRowBytes = GetRowBytesFromWidthAndFormat(width, srcFormat);
    const int32_t dstRowBytes = GetRowBytesFromWidthAndFormat(width, dstFormat);
    const int32_t srcSize = CalculateImageSize(width, height, srcFormat);
    const int32_t dstSize = CalculateImageSize(width, height, dstFormat);
    for (int32_t i = 0; i < count; ++i)
    {
        // ImageReference takes a non-const pointer, hence the cast; this image serves as the
        // source of the blit. Both sides have the same size, so nothing is scaled.
        const ImageReference source(width, height, srcRowBytes, srcFormat, const_cast<uint8_t*>(src));
        ImageReference destination(width, height, dstRowBytes, dstFormat, dst);
        destination.BlitImage(source, kImageBlitCopy);
        src += srcSize;
        dst += dstSize;
    }
}

namespace
{
// Decodes one level of a format the device lacks into RGBA32 (zeros when there is no
// decoder for it).
void DecodeLevelForUpload(TextureFormat format, int32_t width, int32_t height, int32_t depth, int32_t level,
                          const uint8_t* source, uint8_t* destination)
{
    // Source and output advance by different steps, as the slices are compressed on one side and
    // RGBA32 on the other. A 4x4 output slice takes 64 bytes.
    const int32_t sourceSize = CalculateImageSize(width, height, format);
    const int32_t destinationSize = CalculateImageSize(width, height, kTexFormatRGBA32);
    for (int32_t slice = 0; slice < depth; ++slice)
    {
        uint8_t* out = destination + static_cast<size_t>(slice) * static_cast<size_t>(destinationSize);
        if (!DecompressNativeTextureFormatWithMipLevel(format, width, height, level,
                                                       source + static_cast<size_t>(slice) * static_cast<size_t>(sourceSize),
                                                       width, height, out))
        {
            // The scratch buffer is reused between levels, so without this a failed slice would
            // show leftovers of an earlier one. The remaining slices are still tried.
            std::memset(out, 0, static_cast<size_t>(destinationSize));
            continue;
        }
        if (format == kTexFormatDXT3 || format == kTexFormatDXT5)
        {
            // Turns the four bytes of each texel around, so 10 20 30 40 becomes 40 30 20 10. Other
            // formats go out in the order the decoder wrote them.
            for (int32_t i = 0; i < destinationSize; i += 4)
                std::reverse(out + i, out + i + 4);
        }
    }
}
} // namespace

// Prepares the format, storage and one scratch buffer once, then walks faces and levels,
// converting or decoding each level before handing it to UploadTexture. It answers 0 when the
// arguments or the first level are unusable, and it leaves the texture bound on unit 0.
int64_t UploadTextureImage(FunctionTableGLES& gl, uint32_t name, int32_t dimension, TextureFormat format,
                           const uint8_t* data, int64_t dataSize, int64_t faceStride, int32_t width, int32_t height,
                           int32_t depth, int32_t mipCount, bool sRGB)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EnumTablesGLES& tables = gl.GetEnumTables();
    if (data == nullptr || width <= 0 || height <= 0 || depth <= 0 || mipCount <= 0)
        return 0;
    // The first level must be there; anything sized from the image (the decode buffer)
    // is then bounded by what the caller really holds.
    const int64_t sliceSize = CalculateImageSize(width, height, format);
    // Dividing avoids the overflow that depth times sliceSize could cause. With slices of 4096
    // bytes and 10000 bytes of data the quotient is 2, so a depth of 3 is refused.
    if (sliceSize <= 0 || depth > dataSize / sliceSize)
        return 0;
    // SetTextureSwizzle acts on the bound texture, so the bind has to come before it.
    gl.BindTexture(0, name, dimension);
    if (caps.gles.bgraSupport == 2 && (format == kTexFormatAlpha8 || format == kTexFormatBGR24 ||
                                       format == kTexFormatR16 || format == kTexFormatBGRA32))
        gl.SetTextureSwizzle(dimension, tables.GetFormatDesc(format, sRGB).swizzle);

    const bool decompress = IsCompressedFormatUnsupported(format);
    if (decompress)
        PrintDecompressionWarning(format);
    const TextureFormat uploadFormat = GetUploadFormat(format);
    // The two preparations exclude each other: unsupported compressed data is decoded, and other
    // formats that change are blitted. If neither applies, the caller's bytes go to GL directly.
    const bool convert = !decompress && uploadFormat != format;
    const uint32_t uploadIndex = tables.GetFormatIndex(uploadFormat, sRGB);
    // Immutable storage must exist before the first upload, and the level count it answers
    // replaces mipCount so that no level beyond the usable chain is sent. For other formats
    // UploadTexture defines each level itself.
    if ((tables.GetFormatDesc(uploadIndex).flags & kGLFormatImmutable) != 0)
        mipCount = gl.TextureStorage(name, dimension, uploadIndex, mipCount, 1, width, height, depth);

    uint8_t* temp = nullptr;
    if (decompress || convert)
    {
        const int32_t m = GetMinimumDecodeSize(uploadFormat);
        // Sized for all slices of level 0, the largest level, so one allocation serves the whole
        // loop. The product is formed in 64 bits because many slices can exceed 32.
        const int64_t size =
            static_cast<int64_t>(depth) * CalculateImageSize64(std::max(width, m), std::max(height, m), uploadFormat);
        temp = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemTempAlloc, static_cast<size_t>(size), 16));
    }

    const bool cube = dimension == kTexDimCube;
    const int32_t faces = cube ? 6 : 1;
    int64_t total = 0;
    for (int32_t face = 0; face < faces; ++face)
    {
        // The first face starts at offset 0 and needs no stride. For the others, a stride no
        // larger than dataSize also keeps the multiplication below from overflowing.
        if (face > 0 && (faceStride <= 0 || faceStride > dataSize))
            break;
        int64_t offset = faceStride * face;
        for (int32_t j = 0; j < mipCount; ++j)
        {
            // Each edge halves per level and stops at 1: a 256x64 texture has a level 7 of 2x1,
            // since 64 >> 7 would be 0.
            const int32_t w = std::max(width >> j, 1);
            const int32_t h = std::max(height >> j, 1);
            const int32_t d = std::max(depth >> j, 1);
            const int64_t levelSize = static_cast<int64_t>(CalculateImageSize(w, h, format)) * d;
            // Never read past the data the caller holds.
            if (offset < 0 || levelSize <= 0 || levelSize > INT32_MAX || offset > dataSize - levelSize)
                break;
            const uint8_t* source = data + offset;
            const uint8_t* pixels = source;
            if (convert)
            {
                ConvertImages(format, uploadFormat, w, h, d, source, temp);
                pixels = temp;
            }
            else if (decompress)
            {
                DecodeLevelForUpload(format, w, h, d, j, source, temp);
                pixels = temp;
            }
            // levelSize is measured in the source format. That is right for compressed data sent
            // as it is, and UploadTexture ignores the size for the uncompressed formats that
            // conversion and decoding produce.
            gl.UploadTexture(name, dimension, cube ? face : -1, uploadIndex, j, w, h, d,
                             static_cast<int32_t>(levelSize), pixels);
            total += CalculateImageSize64(w, h, uploadFormat) * d;
            // The offset moves through the caller's data in source bytes, while total counts bytes
            // in the upload format, so the two differ after a conversion.
            offset += levelSize;
        }
    }
    if (temp != nullptr)
        TALVO_FREE(kMemTempAlloc, temp);
    return total;
}

// Takes the same format path as UploadTextureImage, for a single rectangle. The level must have
// been specified before, through the same GetUploadFormat choice, or the data won't match the
// texture's storage.
void UploadTextureSubImage(FunctionTableGLES& gl, uint32_t name, TextureFormat format, const uint8_t* data,
                           int64_t dataSize, int32_t level, int32_t x, int32_t y, int32_t width, int32_t height,
                           bool sRGB)
{
    if (data == nullptr || width <= 0 || height <= 0)
        return;
    const int32_t rectangleSize = CalculateImageSize(width, height, format);
    if (rectangleSize <= 0 || rectangleSize > dataSize)
        return; // the rectangle is not all there
    EnumTablesGLES& tables = gl.GetEnumTables();
    gl.BindTexture(0, name, kTexDim2D);
    const TextureFormat uploadFormat = GetUploadFormat(format);
    if (uploadFormat == format)
    {
        gl.UploadTextureSubData(name, kTexDim2D, tables.GetFormatIndex(format, sRGB), level, x, y, 0, width, height, 1,
                                CalculateImageSize(width, height, format), data);
        return;
    }
    // Raising both edges to the minimum gives the decoder room for a whole block: a 1x1 rectangle
    // with a minimum of 4 gets 4x4 RGBA32 texels, or 64 bytes.
    const int32_t m = GetMinimumDecodeSize(format);
    const int32_t size = CalculateImageSize(std::max(width, m), std::max(height, m), uploadFormat);
    uint8_t* temp = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemTempAlloc, static_cast<size_t>(size), 16));
    if (IsCompressedFormatUnsupported(format))
        DecodeLevelForUpload(format, width, height, 1, level, data, temp); // blocks cannot be blit-converted
    else
        ConvertImages(format, uploadFormat, width, height, 1, data, temp);
    gl.UploadTextureSubData(name, kTexDim2D, tables.GetFormatIndex(uploadFormat, sRGB), level, x, y, 0, width, height,
                            1, CalculateImageSize(width, height, uploadFormat), temp);
    TALVO_FREE(kMemTempAlloc, temp);
}
