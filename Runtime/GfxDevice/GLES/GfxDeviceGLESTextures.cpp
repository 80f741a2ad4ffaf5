// The device's texture and render-surface slots: texture records in the texture-ID map,
// binding, parameters, uploads, render targets, resolves, read-back and copies.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/SurfaceStorageGLES.h"
#include "Runtime/GfxDevice/GLES/TextureGLES.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TextureIdMap.h"

namespace
{
// A setup with this flag switches even when it names the active target.
constexpr uint32_t kRenderTargetForce = 0x10;

// What makes two render-target setups the same target.
struct TargetKey
{
    int32_t colorCount = 0;
    int32_t colorTextures[RenderTargetSetup::kMaxColorSurfaces] = {};
    uint32_t colorRenderbuffers[RenderTargetSetup::kMaxColorSurfaces] = {};
    bool hasDepth = false;
    int32_t depthTexture = 0;
    uint32_t depthRenderbuffer = 0;
    uint32_t stencilRenderbuffer = 0;
    int32_t mipLevel = 0;
    int32_t cubeFace = 0;

    // Reduces a setup to the IDs and GL names behind its surfaces, so two setups with different
    // surface objects but the same storage compare equal. Texture ID and renderbuffer name are
    // both taken, because a surface can be backed by either one.
    explicit TargetKey(const RenderTargetSetup& setup)
    {
        colorCount = setup.colorCount;
        // A lone color surface without storage counts as no color target, so such a setup equals a
        // depth-only one with the same depth, mip and face. With two or more colors the count
        // stays as given.
        if (colorCount == 1 && setup.color[0] != nullptr && HasNoStorage(*setup.color[0]))
            colorCount = 0;
        // The arrays hold kMaxColorSurfaces entries; the clamp keeps the loop below and the
        // comparison in operator== inside them, even for a negative or oversized count.
        colorCount = std::clamp(colorCount, 0, static_cast<int32_t>(RenderTargetSetup::kMaxColorSurfaces));
        for (int32_t i = 0; i < colorCount; ++i)
        {
            const RenderSurfaceGLES* color = AsGLES(setup.color[i]);
            if (color == nullptr)
                continue;
            colorTextures[i] = color->textureID.m_ID;
            colorRenderbuffers[i] = color->renderbuffer;
        }
        const RenderSurfaceGLES* depth = AsGLES(setup.depth);
        hasDepth = depth != nullptr && !HasNoStorage(*depth);
        if (hasDepth)
        {
            depthTexture = depth->textureID.m_ID;
            depthRenderbuffer = depth->renderbuffer;
            stencilRenderbuffer = depth->stencilRenderbuffer;
        }
        mipLevel = setup.mipLevel;
        cubeFace = setup.cubeFace;
    }
    bool operator==(const TargetKey& other) const
    {
        // Just the first colorCount slots are compared. The counts are tested first and && stops
        // on a mismatch, so the length given to std::equal fits both keys.
        return colorCount == other.colorCount &&
               std::equal(colorTextures, colorTextures + colorCount, other.colorTextures) &&
               std::equal(colorRenderbuffers, colorRenderbuffers + colorCount, other.colorRenderbuffers) &&
               hasDepth == other.hasDepth && depthTexture == other.depthTexture &&
               depthRenderbuffer == other.depthRenderbuffer && stencilRenderbuffer == other.stencilRenderbuffer &&
               mipLevel == other.mipLevel && cubeFace == other.cubeFace;
    }
};

// A setup handed to the framebuffer manager can still be waiting to be applied. The pending one
// wins, so queries and the duplicate test in SetRenderTargets see the target requested last, not
// the one in effect before it.
const RenderTargetSetup& ActiveSetup(FramebufferManagerGLES& framebuffers)
{
    return framebuffers.IsPendingValid() ? framebuffers.GetPendingSetup() : framebuffers.GetCurrentSetup();
}
} // namespace

// Returns 0 for an ID without a record, which is GL's name for no texture. The lookup creates
// nothing, unlike the upload paths.
uint32_t GfxDeviceGLES::GetTextureName(TextureID texture)
{
    const TextureRecordGLES* record = FindTextureRecordGLES(texture);
    return record != nullptr ? record->name : 0;
}

void GfxDeviceGLES::SetTextures(ShaderType, int32_t count, const GfxTextureBinding* bindings)
{
    if (bindings == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // An unknown texture still gets a bind: name 0 on the 2D target, so the unit does not keep
        // what an earlier draw left there.
        const TextureRecordGLES* record = FindTextureRecordGLES(TextureID(bindings[i].textureID));
        // A write stamp newer than the last fetch barrier means that sampling could miss shader
        // writes. With a stamp of 7 and a barrier time of 5 the bit is set here, and
        // FlushPendingBarriers issues the barrier later, once for the whole set of textures.
        if (record != nullptr && record->lastRandomWrite > m_State.barrierTimes[kBarrierTextureFetch])
            m_State.pendingBarriers |= 1u << kBarrierTextureFetch;
        BindTexture(record != nullptr ? record->name : 0, record != nullptr ? record->target : kTexDim2D,
                    bindings[i].unit, GLESDeviceState::kSamplerModeNone);
    }
}

void GfxDeviceGLES::SetTextureParams(TextureID texture, TextureDimension dimension, int32_t filter, int32_t wrap,
                                     int32_t anisoLevel, float mipBias, bool hasMipMap, int32_t colorSpace,
                                     int32_t shadowSamplingMode)
{
    if (dimension != kTexDim2D && dimension != kTexDim3D && dimension != kTexDimCube)
        return;
    TextureRecordGLES& record = GetOrCreateTextureRecordGLES(texture);
    const uint32_t name = GetOrCreateTextureNameGLES(*m_Functions, record, dimension);
    // The parameter call below names no texture: it acts on what is bound for this dimension.
    // Going through the device's BindTexture keeps the shadow of unit 0 correct, so it needs no
    // reset as after an upload.
    BindTexture(name, dimension, 0, GLESDeviceState::kSamplerModeNone);
    // Trilinear filtering has no mip levels to blend without mipmaps.
    if (filter == 2 && !hasMipMap)
        filter = 1;
    m_Functions->SetTextureParams(dimension, filter, wrap, anisoLevel, hasMipMap, shadowSamplingMode, mipBias,
                                  colorSpace);
}

void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                    size_t dataSize, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                    uint32_t, int32_t, int32_t colorSpace)
{
    TextureRecordGLES& record = GetOrCreateTextureRecordGLES(texture);
    const uint32_t name = GetOrCreateTextureNameGLES(*m_Functions, record, dimension);
    // The barrier has to come before the upload: shader writes still in flight could otherwise
    // land on top of the new pixels.
    IssuePendingBarrier(kBarrierTextureUpdate, texture);
    UploadTextureImage(*m_Functions, name, dimension, static_cast<TextureFormat>(format), data,
                       static_cast<int64_t>(dataSize), 0, width, height, 1, mipCount, colorSpace != 0);
    // The upload binds on unit 0 behind the device's unit shadows.
    m_State.textureUnits[0].texture = -1;
}

void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel,
                                           int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                                           int32_t colorSpace)
{
    TextureRecordGLES& record = GetOrCreateTextureRecordGLES(texture);
    const uint32_t name = GetOrCreateTextureNameGLES(*m_Functions, record, kTexDim2D);
    IssuePendingBarrier(kBarrierTextureUpdate, texture);
    UploadTextureSubImage(*m_Functions, name, static_cast<TextureFormat>(format), data, static_cast<int64_t>(dataSize),
                          mipLevel, x, y, width, height, colorSpace != 0);
    // Same reset as after a full upload: -1 matches no texture name, so the next bind on unit 0 is
    // not mistaken for one already in place.
    m_State.textureUnits[0].texture = -1;
}

void GfxDeviceGLES::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                      int32_t size, int32_t format, int32_t mipCount, uint32_t, int32_t colorSpace)
{
    TextureRecordGLES& record = GetOrCreateTextureRecordGLES(texture);
    const uint32_t name = GetOrCreateTextureNameGLES(*m_Functions, record, kTexDimCube);
    IssuePendingBarrier(kBarrierTextureUpdate, texture);
    UploadTextureImage(*m_Functions, name, kTexDimCube, static_cast<TextureFormat>(format), data,
                       static_cast<int64_t>(dataSize), static_cast<int64_t>(faceDataSize), size, size, 1, mipCount,
                       colorSpace != 0);
    m_State.textureUnits[0].texture = -1;
}

void GfxDeviceGLES::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width,
                                    int32_t height, int32_t depth, int32_t format, int32_t mipCount, uint32_t)
{
    TextureRecordGLES& record = GetOrCreateTextureRecordGLES(texture);
    const uint32_t name = GetOrCreateTextureNameGLES(*m_Functions, record, kTexDim3D);
    IssuePendingBarrier(kBarrierTextureUpdate, texture);
    UploadTextureImage(*m_Functions, name, kTexDim3D, static_cast<TextureFormat>(format), data,
                       static_cast<int64_t>(dataSize), 0, width, height, depth, mipCount, false);
    m_State.textureUnits[0].texture = -1;
}

void GfxDeviceGLES::DeleteTexture(TextureID texture)
{
    const TextureRecordGLES* record = FindTextureRecordGLES(texture);
    if (record == nullptr)
        return;
    const int32_t units = std::min(GetGraphicsCaps().maxTextureImageUnits, GLESDeviceState::kTextureUnits);
    for (int32_t unit = 0; unit < units; ++unit)
    {
        // GL may hand a deleted name out again. A unit shadow still holding it would make the new
        // texture look bound already, so matching units go back to unknown. This needs
        // record->name and has to happen before the record is deleted below.
        if (m_State.textureUnits[unit].texture == static_cast<int32_t>(record->name))
            m_State.textureUnits[unit] = {-1, GLESDeviceState::kSamplerModeNone, 0};
    }
    DeleteTextureGLES(*m_Functions, texture);
}

SparseTextureInfo GfxDeviceGLES::CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format,
                                                     int32_t mipCount, int32_t colorSpace)
{
    const uint32_t formatIndex = m_Functions->GetEnumTables().GetFormatIndex(format, colorSpace != 0);
    const SparseTileSizeGLES tile = ::CreateSparseTexture(*m_Functions, texture, width, height, formatIndex, mipCount);
    SparseTextureInfo info;
    info.tileWidth = tile.width;
    info.tileHeight = tile.height;
    return info;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip,
                                            const uint8_t* data, size_t dataSize, int32_t rowPitch)
{
    // The free function takes a 32-bit size. A size above INT32_MAX is cut to that value, as a
    // plain cast could turn negative.
    const int32_t size = static_cast<int32_t>(std::min<size_t>(dataSize, INT32_MAX));
    ::UploadSparseTextureTile(*m_Functions, texture, tileX, tileY, mip, data, size, rowPitch);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    // Adopts a GL name made elsewhere: no GL object is created here, the record just points at it.
    // Afterwards the ID works with GetTextureName and SetTextures like one of the device's own.
    TextureRecordGLES& record = GetOrCreateTextureRecordGLES(texture);
    record.name = static_cast<uint32_t>(nativeTexture);
    record.target = dimension;
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    EraseTextureRecordGLES(texture);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    // The pointer is the GL name itself widened to pointer size, not an address: name 12 becomes
    // 0xC. It must not be dereferenced, and an unknown texture gives null.
    return reinterpret_cast<void*>(static_cast<uintptr_t>(GetTextureName(texture)));
}

// ---- Render surfaces ----------------------------------------------------------------------------

size_t GfxDeviceGLES::GetRenderSurfaceSize(bool) const
{
    // The size of the GLES type, not of RenderSurfaceBase: the methods below cast their base
    // pointers to it with AsGLES, so a block of the base size would be too small.
    return sizeof(RenderSurfaceGLES);
}

bool GfxDeviceGLES::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format)
{
    const bool sRGB = (surface->flags & kSurfaceCreateSRGB) != 0;
    CreateColorSurfaceStorage(*this, *m_Functions, *AsGLES(surface),
                              m_Functions->GetEnumTables().GetRenderFormatIndex(format, sRGB));
    // Kernels may write it as an image: the image format comes from the render format.
    if (TextureRecordGLES* record = surface->textureID.IsValid() ? FindTextureRecordGLES(surface->textureID) : nullptr)
        record->renderTextureFormat = format;
    return true;
}

bool GfxDeviceGLES::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat)
{
    CreateDepthSurfaceStorage(*this, *m_Functions, *AsGLES(surface),
                              m_Functions->GetEnumTables().GetDepthFormatIndex(depthFormat));
    return true;
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    // The framebuffer manager gets the contexts along with the surface, as framebuffer objects are
    // not shared between GL contexts and several of them may refer to it.
    GetActiveFramebufferState().OnSurfaceDestroyed(surface, m_Contexts);
}

void GfxDeviceGLES::ConfigureRenderSurface(RenderSurfaceBase*, int32_t, int32_t)
{
}

void GfxDeviceGLES::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GetActiveFramebufferState().SetBackBufferOwnFbo(AsGLES(color), AsGLES(depth));
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

void GfxDeviceGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    FramebufferManagerGLES& framebuffers = GetActiveFramebufferState();
    // Setups are compared by content through TargetKey, and against the pending one if there is
    // one, so asking twice for the same target costs no switch. The change counter below counts
    // just the setups that are passed on.
    if ((setup.flags & kRenderTargetForce) == 0 && TargetKey(setup) == TargetKey(ActiveSetup(framebuffers)))
        return;
    ++m_RenderTargetChanges;
    framebuffers.SetRenderTargets(setup);
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int32_t index)
{
    if (index < 0 || index >= RenderTargetSetup::kMaxColorSurfaces)
        return nullptr;
    return ActiveSetup(GetActiveFramebufferState()).color[index];
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    return ActiveSetup(GetActiveFramebufferState()).depth;
}

int32_t GfxDeviceGLES::GetActiveRenderTargetCount()
{
    return ActiveSetup(GetActiveFramebufferState()).colorCount;
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceBase*& surface)
{
    if (surface != nullptr)
        GetActiveFramebufferState().DiscardContents(surface);
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr || source->isColor == 0 || destination->isColor == 0)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureRecordGLES* record = FindTextureRecordGLES(destination->textureID);
    // The source has to have a renderbuffer and the destination a texture with a GL name; other
    // pairs, such as texture to texture, do not reach ResolveInto.
    if (record == nullptr || AsGLES(source)->renderbuffer == 0 || record->name == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    IssuePendingBarrier(kBarrierFramebuffer, destination->textureID);
    FramebufferManagerGLES& framebuffers = GetActiveFramebufferState();
    // A requested target may still be pending (see ActiveSetup). PrepareForDraw therefore comes
    // before the framebuffer work, here and in the read-back and copy methods below.
    framebuffers.PrepareForDraw();
    framebuffers.ResolveInto(destination, source);
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* depth)
{
    if (depth == nullptr)
        return;
    if (FindTextureRecordGLES(depth->textureID) != nullptr)
        IssuePendingBarrier(kBarrierFramebuffer, depth->textureID);
    FramebufferManagerGLES& framebuffers = GetActiveFramebufferState();
    framebuffers.PrepareForDraw();
    framebuffers.ResolveDepth(depth);
}

bool GfxDeviceGLES::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    FramebufferManagerGLES& framebuffers = GetActiveFramebufferState();
    framebuffers.PrepareForDraw();
    // glReadPixels reads from GL's read framebuffer, so what is bound in slot 0 is first bound in
    // slot 1 as well.
    m_Functions->BindFramebuffer(1, m_Functions->GetBoundFramebuffer(0));
    // The buffer must hold width * height * 4 bytes: a 64 by 32 capture writes 8192. Rows of
    // four-byte pixels need no padding up to a pack alignment of 4, and the first row is the
    // bottom one.
    m_Functions->glReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return true;
}

bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                                  int32_t destX, int32_t destY)
{
    FramebufferManagerGLES& framebuffers = GetActiveFramebufferState();
    framebuffers.PrepareForDraw();
    return framebuffers.ReadPixels(image, left, bottom, width, height, destX, destY);
}

void GfxDeviceGLES::CopyTargetIntoRenderTexture(RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width,
                                                int32_t height)
{
    if (surface == nullptr || surface->backBuffer != 0)
        return;
    FramebufferManagerGLES& framebuffers = GetActiveFramebufferState();
    framebuffers.PrepareForDraw();
    framebuffers.CopyToTexture(surface, x, y, width, height);
}

// ---- Mipmaps of render textures and barriers -------------------------------------------------------

void GfxDeviceGLES::AddPendingMipmap(RenderSurfaceBase* surface)
{
    // Keeps the bare pointer without a duplicate check. The surface has to stay alive until
    // GenerateMipsForPendingSurfaces runs or RemovePendingMipmap takes it out.
    m_PendingMipmaps.push_back(surface);
}

void GfxDeviceGLES::RemovePendingMipmap(RenderSurfaceBase* surface)
{
    // Removes every entry equal to the surface, so one call is enough after repeated adds; an
    // unlisted surface changes nothing.
    std::erase(m_PendingMipmaps, surface);
}

void GfxDeviceGLES::GenerateMipsForPendingSurfaces()
{
    if (m_PendingMipmaps.empty())
        return;
    FunctionTableGLES& gl = *m_Functions;
    for (RenderSurfaceBase* surface : m_PendingMipmaps)
    {
        const TextureRecordGLES* record = FindTextureRecordGLES(surface->textureID);
        if (record == nullptr || record->name == 0)
            continue;
        // glGenerateMipmap works on the active unit's texture. The unit's old texture and
        // dimension are noted and put back, so the device's unit shadows stay true; max turns a
        // negative unit into 0.
        const int32_t unit = std::max(gl.GetActiveTextureUnit(), 0);
        const uint32_t previous = gl.GetBoundTexture(unit);
        const int32_t previousDimension = gl.GetBoundTextureDimension(unit);
        gl.BindTexture(unit, record->name, surface->dimension);
        gl.glGenerateMipmap(m_Functions->GetEnumTables().GetTextureTarget(surface->dimension));
        gl.BindTexture(unit, previous, previousDimension);
    }
    m_PendingMipmaps.clear();
}

void GfxDeviceGLES::IssuePendingBarrier(int32_t kind, TextureID texture)
{
    if (kind < 0 || kind >= static_cast<int32_t>(std::size(m_State.barrierTimes)) ||
        !GetGraphicsCaps().hasComputeShaders || m_Functions->glMemoryBarrier == nullptr)
        return;
    const TextureRecordGLES* record = texture.IsValid() ? FindTextureRecordGLES(texture) : nullptr;
    // A barrier is needed just when the texture was written after the last one of this kind.
    // Example: last write 8, barrier time 5, clock 9. The barrier is issued, the time becomes 9
    // and the clock 10; a second call sees 8 <= 9 and returns.
    if (record == nullptr || record->lastRandomWrite <= m_State.barrierTimes[kind])
        return;
    m_Functions->glMemoryBarrier(ConstantEnumTablesGLES::GetMemoryBarrier(kind));
    m_State.barrierTimes[kind] = m_State.barrierClock++;
}

void GfxDeviceGLES::FlushPendingBarriers()
{
    const uint32_t pending = m_State.pendingBarriers;
    if (pending == 0 || m_Functions->glMemoryBarrier == nullptr)
        return;
    // Kinds the mask leaves out stay pending for a flush that may issue them.
    uint32_t bits = 0;
    for (int32_t kind = 0; kind < static_cast<int32_t>(std::size(m_State.barrierTimes)); ++kind)
    {
        const uint32_t bit = ConstantEnumTablesGLES::GetMemoryBarrier(kind);
        // Example: pending 0b101 with a mask that admits kind 0 but not kind 2 issues the first
        // barrier and leaves 0b100 for later.
        if ((pending >> kind & 1u) == 0 || (bit & m_State.barrierFlushMask) == 0)
            continue;
        bits |= bit;
        // The clock is read here but advanced once after the loop, so barriers combined into one
        // GL call share a time.
        m_State.barrierTimes[kind] = m_State.barrierClock;
        m_State.pendingBarriers &= ~(1u << kind);
    }
    if (bits != 0)
        m_Functions->glMemoryBarrier(bits);
    ++m_State.barrierClock;
    // After a flush that got this far the mask falls back to the one for draws.
    m_State.barrierFlushMask = GLESDeviceState::kDrawBarrierMask;
}
