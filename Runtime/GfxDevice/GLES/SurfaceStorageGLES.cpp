/*
 * Gives render surfaces their GL storage and keeps the records that tie a TextureID to a GL
 * texture name. Colour and depth surfaces share one path: store the format, cap the samples, make
 * a texture record if the surface has a TextureID, then allocate a texture when that record has a
 * name and a renderbuffer otherwise. Other entry points wrap existing GL objects as surfaces, or
 * create sparse textures and fill them tile by tile. Records are reached through TextureIdMap,
 * while function-local statics hold the record identifiers, the sparse entries and the cache
 * directory, with no locking around them here. A record has to outlive the GL delete that reads
 * its name.
 */
#include "Runtime/GfxDevice/GLES/SurfaceStorageGLES.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TextureIdMap.h"

namespace
{
constexpr uint32_t kStencilOnlyFormat = 31;

void BindOnUnit0(FramebufferDeviceGLES& device, TextureID texture)
{
    const GfxTextureBinding binding{0, 4, texture.m_ID};
    device.GetGfxDevice().SetTextures(kShaderFragment, 1, &binding);
}

// Keyed by TextureID::m_ID. An entry exists only after the GL layer accepted the sparse
// allocation, so finding one is the test for "this texture is sparse".
std::map<int32_t, SparseTextureGLES>& SparseTextures()
{
    static std::map<int32_t, SparseTextureGLES> s_Textures;
    return s_Textures;
}

// The identifiers whose records this layer made, so they can all go with the device.
std::set<int32_t>& RecordIdentifiers()
{
    static std::set<int32_t> s_Identifiers;
    return s_Identifiers;
}
} // namespace

// ---- Texture records ----------------------------------------------------------------------

TextureRecordGLES* FindTextureRecordGLES(TextureID id)
{
    // The cast is unchecked: whatever TextureIdMap holds for an identifier passed here must be a
    // TextureRecordGLES.
    return static_cast<TextureRecordGLES*>(TextureIdMap::QueryNativeTexture(id));
}

// Repeated calls for one identifier return the same record. The record is a separate heap object,
// so the reference stays good until the record is erased, whatever else is added meanwhile.
TextureRecordGLES& GetOrCreateTextureRecordGLES(TextureID id)
{
    if (TextureRecordGLES* record = FindTextureRecordGLES(id))
        return *record;
    TextureRecordGLES* record = TALVO_NEW(TextureRecordGLES, kMemGfxDevice)();
    TextureIdMap::UpdateTexture(id, record);
    RecordIdentifiers().insert(id.m_ID);
    return *record;
}

// A name of 0 means no GL texture yet. The target is stored only together with a newly generated
// name; when the record already has a name, the target argument is ignored and the stored one
// stays.
uint32_t GetOrCreateTextureNameGLES(FunctionTableGLES& gl, TextureRecordGLES& record, int32_t target)
{
    if (record.name == 0)
    {
        record.name = gl.GenTexture();
        record.target = target;
    }
    return record.name;
}

// Frees only the engine's record, not the GL texture it names. A caller that owns the texture must
// delete it first, as DeleteTextureGLES does, because the name is lost with the record. An unknown
// identifier is a no-op.
void EraseTextureRecordGLES(TextureID id)
{
    TextureRecordGLES* record = FindTextureRecordGLES(id);
    if (record == nullptr)
        return;
    TextureIdMap::Erase(id);
    RecordIdentifiers().erase(id.m_ID);
    TALVO_DELETE(record, kMemGfxDevice);
}

// Drops the records without any GL call, so the GL textures themselves are not deleted here.
void EraseAllTextureRecordsGLES()
{
    // Work from a copy, since the set is emptied before the loop runs.
    const std::vector<int32_t> ids(RecordIdentifiers().begin(), RecordIdentifiers().end());
    RecordIdentifiers().clear();
    for (int32_t id : ids)
    {
        // Looked up again for each identifier, so one whose mapping has already gone is skipped
        // instead of freed twice.
        if (TextureRecordGLES* record = FindTextureRecordGLES(TextureID(id)))
        {
            TextureIdMap::Erase(TextureID(id));
            TALVO_DELETE(record, kMemGfxDevice);
        }
    }
}

// ---- Surface storage ----------------------------------------------------------------------

void EnsureTextureRecord(FunctionTableGLES& gl, RenderSurfaceGLES& surface)
{
    // A surface backed by a renderbuffer must not get a record with a name: AllocateSurfaceStorage
    // takes such a record as the sign to build a texture.
    if (!surface.textureID.IsValid() || surface.renderbuffer != 0)
        return;
    TextureRecordGLES& record = GetOrCreateTextureRecordGLES(surface.textureID);
    GetOrCreateTextureNameGLES(gl, record, surface.dimension);
}

void AllocateSurfaceStorage(FramebufferDeviceGLES& device, FunctionTableGLES& gl, RenderSurfaceGLES& surface)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Done before the record is looked up, so surfaces that end up with a renderbuffer pass
    // through here as well.
    BindOnUnit0(device, surface.textureID);
    const TextureRecordGLES* record = FindTextureRecordGLES(surface.textureID);
    if (record == nullptr || record->name == 0)
    {
        // A renderbuffer that is already set is kept, which makes a second call harmless for it;
        // the stencil buffer below has the same guard.
        if (surface.renderbuffer == 0)
            surface.renderbuffer =
                gl.CreateRenderbuffer(surface.samples, surface.formatIndex, surface.width, surface.height);
        // The separate stencil buffer is made only when the format has stencil, the device cannot
        // pack depth and stencil together, and it supports stencil beside depth textures. With
        // packed depth-stencil the one renderbuffer holds both.
        const bool hasStencil = (gl.GetEnumTables().GetFormatDesc(surface.formatIndex).flags & kGLFormatStencil) != 0;
        if (caps.hasStencilWithDepthTextures && !caps.gles.hasPackedDepthStencil && hasStencil &&
            surface.stencilRenderbuffer == 0)
            surface.stencilRenderbuffer =
                gl.CreateRenderbuffer(surface.samples, kStencilOnlyFormat, surface.width, surface.height);
        return;
    }

    int32_t mipCount = 1;
    // Depth is raised to at least 1 here and in the storage call, so a surface with depth 0 is
    // sized as a single slice.
    if ((surface.flags & kSurfaceCreateMipmap) != 0)
        mipCount = CalculateMipMapCount(surface.width, surface.height, std::max(surface.depth, 1));
    // Storage offered to a VR device first (flag 0x400) has no provider on this platform.
    gl.TextureStorage(record->name, surface.dimension, surface.formatIndex, mipCount, surface.samples, surface.width,
                      surface.height, std::max(surface.depth, 1));
    if (surface.dimension == kTexDim2D)
    {
        gl.ActivateTextureUnit(0);
        // The compare mode is left off: a depth texture read by an ordinary sampler would
        // read nothing but zeros with it. Shadow maps turn it on themselves below.
        gl.SetTextureParams(kTexDim2D, 1, 1, 1, mipCount > 1, 2, 0.0f, 0);
    }
}

namespace
{
void CreateSurfaceStorage(FramebufferDeviceGLES& device, FunctionTableGLES& gl, RenderSurfaceGLES& surface,
                          uint32_t formatIndex)
{
    surface.formatIndex = formatIndex;
    // Only an upper limit: 8 samples on a device with a maximum of 4 become 4, and a reported
    // maximum of 0 counts as 1. A surface that asks for 0 samples keeps 0.
    surface.samples = std::min(surface.samples, std::max(GetGraphicsCaps().gles.maxAASamples, 1));
    // Runs ahead of the storage check, so a surface flagged as having no storage still gets a
    // record and a GL name if it has a TextureID; only the allocation is skipped.
    EnsureTextureRecord(gl, surface);
    if (!HasNoStorage(surface))
        AllocateSurfaceStorage(device, gl, surface);
}
} // namespace

void CreateColorSurfaceStorage(FramebufferDeviceGLES& device, FunctionTableGLES& gl, RenderSurfaceGLES& surface,
                               uint32_t formatIndex)
{
    CreateSurfaceStorage(device, gl, surface, formatIndex);
}

void CreateDepthSurfaceStorage(FramebufferDeviceGLES& device, FunctionTableGLES& gl, RenderSurfaceGLES& surface,
                               uint32_t formatIndex)
{
    CreateSurfaceStorage(device, gl, surface, formatIndex);
    if ((surface.flags & kSurfaceCreateShadowmap) == 0)
        return;
    // No named record means the surface lives in a renderbuffer, which has no compare mode to set.
    const TextureRecordGLES* record = FindTextureRecordGLES(surface.textureID);
    if (record == nullptr || record->name == 0)
        return;
    if (surface.samples >= 2 && !GetGraphicsCaps().gles.hasTextureMultisample)
        return;
    // The unit must be active before the bind, and the bind must precede glTexParameteri, which
    // changes whatever texture is bound to that target on the active unit.
    gl.ActivateTextureUnit(0);
    gl.BindTextureCurrentUnit(record->name, surface.dimension);
    const uint32_t target = gl.GetEnumTables().GetTextureTarget(surface.dimension);
    gl.glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
}

namespace
{
RenderSurfaceGLES* FillPlaceholder(RenderSurfaceGLES* surface, bool isColor, const RenderSurfaceBase& desc)
{
    // Clears every handle, including the texture identifier and both renderbuffers, so it must
    // come before the assignments. The size is read from desc afterwards, so desc must not be the
    // surface being filled.
    std::memset(static_cast<void*>(surface), 0, sizeof(RenderSurfaceGLES));
    surface->samples = 1;
    surface->dimension = kTexDim2D;
    surface->isColor = isColor ? 1 : 0;
    surface->width = desc.width;
    surface->height = desc.height;
    surface->backBuffer = desc.backBuffer;
    surface->flags = kSurfaceCreateNeverUsed;
    return surface;
}
} // namespace

RenderSurfaceGLES* CreateDisplaySurfacePlaceholder(FramebufferDeviceGLES& device, bool isColor,
                                                   const RenderSurfaceBase& desc)
{
    return FillPlaceholder(AsGLES(device.GetGfxDevice().AllocRenderSurface(isColor)), isColor, desc);
}

RenderSurfaceGLES* CreateSurfaceFromGLObjects(FramebufferDeviceGLES& device, FunctionTableGLES& gl,
                                              RenderSurfaceGLES* existing, bool isColor, int32_t dimension,
                                              TextureID textureID, uint32_t renderbuffer, uint32_t formatIndex,
                                              int32_t flags, const RenderSurfaceBase& desc)
{
    // The placeholder path ignores the texture, renderbuffer, format and remaining flags passed
    // in; only the colour mark and desc's size and back-buffer mark are used.
    if ((flags & kSurfaceCreateNeverUsed) != 0)
        return existing != nullptr ? FillPlaceholder(existing, isColor, desc)
                                   : CreateDisplaySurfacePlaceholder(device, isColor, desc);
    // An existing surface has its handles overwritten, not deleted, so whoever owns the old GL
    // objects remains responsible for them.
    RenderSurfaceGLES* surface = existing != nullptr ? existing : AsGLES(device.GetGfxDevice().AllocRenderSurface(isColor));
    surface->textureID = textureID;
    surface->flags = flags;
    surface->dimension = dimension;
    surface->width = desc.width;
    surface->height = desc.height;
    surface->depth = desc.depth;
    // Limited at both ends: 0 requested samples become 1, and 8 on a device with a maximum of 4
    // become 4.
    surface->samples = std::min(std::max(desc.samples, 1), std::max(GetGraphicsCaps().gles.maxAASamples, 1));
    surface->isColor = isColor ? 1 : 0;
    surface->backBuffer = desc.backBuffer;
    surface->renderbuffer = renderbuffer;
    surface->formatIndex = formatIndex;
    surface->stencilRenderbuffer = 0;
    // A name registered earlier for this TextureID is kept. Without one, a GL name is generated
    // here, but no storage is allocated for it.
    EnsureTextureRecord(gl, *surface);
    return surface;
}

RenderSurfaceGLES* CreateSurfaceFromRenderTextureFormat(FramebufferDeviceGLES& device, FunctionTableGLES& gl,
                                                        RenderSurfaceGLES* existing, bool isColor,
                                                        int32_t dimension, TextureID textureID,
                                                        uint32_t renderbuffer, int32_t renderTextureFormat,
                                                        int32_t flags, const RenderSurfaceBase& desc)
{
    const uint32_t formatIndex =
        gl.GetEnumTables().GetRenderFormatIndex(renderTextureFormat, (flags & kSurfaceCreateSRGB) != 0);
    return CreateSurfaceFromGLObjects(device, gl, existing, isColor, dimension, textureID, renderbuffer, formatIndex,
                                      flags, desc);
}

TextureID RegisterGLTexture(FramebufferDeviceGLES& device, RenderSurfaceGLES* surface, uint32_t glName)
{
    // The surface may be null and is never written to: a newly made identifier is only returned,
    // and the caller has to store it.
    TextureID id = surface != nullptr ? surface->textureID : TextureID();
    if (!id.IsValid() && glName != 0)
        id = device.GetGfxDevice().CreateTextureID();
    if (!id.IsValid())
        return id;
    // Replaces the name in the record. With glName 0 and a valid identifier the record stays but
    // counts as having no texture, so the next GetOrCreateTextureNameGLES generates one.
    GetOrCreateTextureRecordGLES(id).name = glName;
    return id;
}

void DeleteTextureGLES(FunctionTableGLES& gl, TextureID id)
{
    TextureRecordGLES* record = FindTextureRecordGLES(id);
    if (record == nullptr)
        return;
    // The GL delete reads the name from the record, so the record is erased last.
    RemoveSparseTexture(id);
    gl.DeleteTexture(record->name);
    EraseTextureRecordGLES(id);
}

// ---- Sparse textures ------------------------------------------------------------------------

SparseTileSizeGLES CreateSparseTexture(FunctionTableGLES& gl, TextureID id, int32_t width, int32_t height,
                                       uint32_t formatIndex, int32_t mipCount)
{
    // Removing the old entry first means a failed creation cannot leave the previous tile layout
    // behind for later uploads.
    RemoveSparseTexture(id);
    TextureRecordGLES& record = GetOrCreateTextureRecordGLES(id);
    const uint32_t name = GetOrCreateTextureNameGLES(gl, record, kTexDim2D);
    gl.BindTexture(0, name, kTexDim2D);
    gl.ActivateTextureUnit(0);
    // Tile size and tiled level count start at 0 and are filled in by the GL call. On failure the
    // entry is dropped, but the record and its GL name remain.
    SparseTextureGLES entry{width, height, 0, 0, 0, formatIndex};
    if (!gl.CreateSparseTexture(kTexDim2D, formatIndex, mipCount, width, height, entry.tileWidth, entry.tileHeight,
                                entry.tiledLevels))
        return {1, 1};
    SparseTextures()[id.m_ID] = entry;
    return {entry.tileWidth, entry.tileHeight};
}

void UploadSparseTextureTile(FunctionTableGLES& gl, TextureID id, int32_t tileX, int32_t tileY, int32_t mip,
                             const uint8_t* data, int32_t dataSize, int32_t rowPitch)
{
    const auto found = SparseTextures().find(id.m_ID);
    if (found == SparseTextures().end())
        return;
    const SparseTextureGLES entry = found->second;
    // The limit of 30 keeps the shifts of the 32-bit sizes below within the defined range.
    if (mip < 0 || mip > 30 || tileX < 0 || tileY < 0)
        return;
    TextureRecordGLES& record = GetOrCreateTextureRecordGLES(id);
    const uint32_t name = GetOrCreateTextureNameGLES(gl, record, kTexDim2D);
    gl.BindTexture(0, name, kTexDim2D);
    gl.ActivateTextureUnit(0);
    // Tile indices become texel offsets: tileX 3 with tiles 128 wide gives x = 384.
    const int32_t x = tileX * entry.tileWidth;
    const int32_t y = tileY * entry.tileHeight;
    // Levels from tiledLevels upwards are not committed tile by tile, so they skip this step. For
    // tiled levels it must precede the upload, because texels written to uncommitted pages are
    // discarded. Null data passes false and releases the tile.
    if (mip < entry.tiledLevels)
        gl.CommitTexturePages(kTexDim2D, mip, x, y, 0, entry.tileWidth, entry.tileHeight, 1, data != nullptr);
    if (data == nullptr)
        return;
    // Small levels can be narrower than a tile: a 1024-wide texture at mip 4 is 64 wide, so a
    // 128-wide tile uploads 64 texels. The inner maximum stops a level from shrinking to 0.
    const int32_t width = std::min(entry.tileWidth, std::max(entry.width >> mip, 1));
    const int32_t height = std::min(entry.tileHeight, std::max(entry.height >> mip, 1));
    const int32_t bytes = static_cast<int32_t>(gl.GetEnumTables().GetFormatDesc(entry.formatIndex).bytes);
    const int64_t rowBytes = static_cast<int64_t>(width) * bytes;
    // A rowPitch of 0 or less means tightly packed rows. The 64-bit type keeps the size check
    // below from overflowing.
    const int64_t pitch = rowPitch > 0 ? rowPitch : rowBytes;
    // The caller's buffer must hold every row of the clipped tile.
    if (width <= 0 || height <= 0 || pitch < rowBytes || pitch * (height - 1) + rowBytes > dataSize)
        return;
    std::vector<uint8_t> packed;
    const uint8_t* pixels = data;
    // The upload call takes no row pitch, so padded rows are first copied together. The packed
    // vector must live until that call returns, as pixels may point into it.
    if (pitch != rowBytes)
    {
        packed.resize(static_cast<size_t>(rowBytes * height));
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(packed.data() + rowBytes * row, data + pitch * row, static_cast<size_t>(rowBytes));
        pixels = packed.data();
    }
    gl.UploadTextureSubData(name, kTexDim2D, entry.formatIndex, mip, x, y, 0, width, height, 1,
                            static_cast<int32_t>(rowBytes * height), pixels);
}

void RemoveSparseTexture(TextureID id)
{
    SparseTextures().erase(id.m_ID);
}

// The pointer refers to the map's own entry. Adding other textures leaves it valid; removing or
// re-creating this one, or clearing them all, does not.
const SparseTextureGLES* FindSparseTexture(TextureID id)
{
    const auto found = SparseTextures().find(id.m_ID);
    return found != SparseTextures().end() ? &found->second : nullptr;
}

// Only the bookkeeping goes; texture records and GL textures are untouched.
void ClearSparseTextures()
{
    SparseTextures().clear();
}

namespace
{
std::string& ProgramCacheDirectory()
{
    static std::string s_Directory;
    return s_Directory;
}
} // namespace

void SetProgramCacheDirectory(const std::string& directory)
{
    ProgramCacheDirectory() = directory;
}

// Returns a reference to the shared string, so a later SetProgramCacheDirectory changes what the
// caller sees; copy it to keep the old value.
const std::string& GetProgramCacheDirectory()
{
    return ProgramCacheDirectory();
}

void ComputeProgramCacheKey(const std::string&, char (&key)[kProgramCacheKeyLength])
{
    std::memset(key, '1', kProgramCacheKeyLength);
}
