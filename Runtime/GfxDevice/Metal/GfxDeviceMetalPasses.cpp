// The Metal device's render targets: lazily opened passes with their load and store
// actions, viewport and scissor, render surfaces and their textures, and read-back.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/ShaderPassContext.h"

namespace
{
// The cast is unchecked, so every surface that reaches it must have been allocated as a
// RenderSurfaceMetal. Null comes back as null, which lets callers cast first and test afterwards.
RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

// The raw texture fields of a surface own one reference each, and this is how they change hands:
// the field takes its own reference on the new value and gives up the one it held. Passing null
// just clears the field.
void AssignTexture(mtl::Texture*& field, mtl::Texture* value)
{
    // Retain comes before Release because both may be the same texture. If the field held its last
    // reference, releasing first would destroy the object about to be stored.
    if (value != nullptr)
        value->Retain();
    if (field != nullptr)
        field->Release();
    field = value;
}

// The texture format whose texels are laid out as the pixel format's; none for a pixel
// format without one.
TextureFormat TextureFormatOfPixels(uint32_t pixelFormat)
{
    // The sRGB variants map to the same format as the plain ones, since only the byte layout
    // counts here. Callers that need to know whether a layout exists at all must test for
    // kTexFormatNone, as CopyTargetIntoRenderTexture does for its destination.
    switch (pixelFormat)
    {
    case mtl::kPixelFormatRGBA8Unorm:
    case mtl::kPixelFormatRGBA8Unorm_sRGB:
        return kTexFormatRGBA32;
    case mtl::kPixelFormatBGRA8Unorm:
    case mtl::kPixelFormatBGRA8Unorm_sRGB:
        return kTexFormatBGRA32;
    case mtl::kPixelFormatRGBA16Float:
        return kTexFormatRGBAHalf;
    case mtl::kPixelFormatRGBA32Float:
        return kTexFormatRGBAFloat;
    default:
        return kTexFormatNone;
    }
}

// The texture format of what a read-back of the pixel format gives (any other: BGRA32).
TextureFormat ReadbackFormatOf(uint32_t pixelFormat)
{
    // The fallback is only a label for the bytes. ReadbackMetalSurface still compares the texel
    // sizes, so a pixel format that is not four bytes wide is refused there.
    const TextureFormat format = TextureFormatOfPixels(pixelFormat);
    return format != kTexFormatNone ? format : kTexFormatBGRA32;
}
} // namespace

// ---- Passes --------------------------------------------------------------------------------------

void GfxDeviceMetal::SetRenderTargets(const RenderTargetSetup& setup)
{
    // The surfaces, count, mip level, cube face and depth slice decide; other load and store
    // actions for the same targets keep the open pass.
    if (std::equal(std::begin(setup.color), std::end(setup.color), std::begin(m_Setup.color)) &&
        setup.depth == m_Setup.depth && setup.colorCount == m_Setup.colorCount &&
        setup.mipLevel == m_Setup.mipLevel && setup.cubeFace == m_Setup.cubeFace &&
        setup.depthSlice == m_Setup.depthSlice)
        return;
    // Getting here means the targets differ. The cached state is dropped first, and the new setup
    // is then stored without opening an encoder.
    ++m_RenderTargetChanges;
    InvalidateState();
    ApplyRenderTargetSetup(setup);
}

// Only stores the targets; the encoder is opened later by Clear or EnsureRenderPass. That delay
// lets a Clear right after the switch become the load action of the pass instead of a draw.
void GfxDeviceMetal::ApplyRenderTargetSetup(const RenderTargetSetup& setup)
{
    // The old pass has to end before m_Setup is replaced: EndRenderPass reads the old colour
    // target to build its mipmaps and then writes the back buffer into m_Setup, which would
    // overwrite a setup stored earlier.
    EndRenderPass();
    m_Setup = setup;
    m_PassOpen = false;
    const RenderSurfaceBase* color = m_Setup.color[0];
    // The clamp keeps the shifts below defined for a 32-bit size. A 1024 by 512 surface at mip
    // level 3 gives a 128 by 64 rectangle.
    const int32_t level = std::clamp(m_Setup.mipLevel, 0, 30);
    const RectInt whole{0, 0, color != nullptr ? color->width >> level : 0, color != nullptr ? color->height >> level : 0};
    // Viewport and scissor fall back to the whole mip level on a target change, so a caller's own
    // rectangles must be set after the targets.
    m_Viewport = m_Scissor = whole;
}

// Closes the encoder but leaves m_Setup and m_PassOpen alone, so the same targets can be reopened.
// Callers that want a new pass clear m_PassOpen themselves; EndRenderPass is the variant that also
// leaves the targets.
void GfxDeviceMetal::EndEncoderOnly()
{
    if (m_Encoder != nullptr)
    {
        // Metal needs EndEncoding before the encoder is released and before another encoder is
        // started on the same command buffer. The Release matches the Retain in BeginRenderPass.
        m_Encoder->EndEncoding();
        m_Encoder->Release();
        m_Encoder = nullptr;
    }
}

void GfxDeviceMetal::EndRenderPass()
{
    // A target that was set but never had a pass opened has nothing to finish, so no mipmaps are
    // generated and m_Setup stays as it is.
    if (!m_PassOpen)
        return;
    EndEncoderOnly();
    RenderSurfaceMetal* color = AsMetal(m_Setup.color[0]);
    // Both flags are needed: the first gives the texture its mip chain, the second asks for it to
    // be filled when the pass ends. Only colour slot 0 is handled.
    const int32_t mipFlags = kSurfaceCreateMipmap | kSurfaceCreateAutoGenMips;
    if (color != nullptr && color->texture != nullptr && (color->flags & mipFlags) == mipFlags &&
        m_CommandBuffer != nullptr)
        if (uikit::Ref<mtl::BlitCommandEncoder> blit = m_CommandBuffer->NewBlitCommandEncoder())
        {
            // The blit encoder can only be opened because EndEncoderOnly has already closed the
            // render encoder; a command buffer takes one active encoder at a time.
            blit->GenerateMipmaps(color->texture);
            blit->EndEncoding();
        }
    // The back buffer becomes the target again, without a new setup.
    m_Setup.color[0] = GetBackBufferColorSurface();
    m_Setup.depth = GetBackBufferDepthSurface();
    m_Setup.mipLevel = 0;
    const RenderSurfaceBase* back = m_Setup.color[0];
    m_Viewport = m_Scissor = RectInt{0, 0, back != nullptr ? back->width : 0, back != nullptr ? back->height : 0};
    m_PassOpen = false;
}

void GfxDeviceMetal::EnsureRenderPass()
{
    // No clear flags are passed, so the load actions in m_Setup decide. The depth of 1 and stencil
    // of 0 still matter when depthLoadAction is kRenderBufferClear, because BeginRenderPass then
    // clears with them.
    if (!m_PassOpen)
        BeginRenderPass(0, ColorRGBAf(0, 0, 0, 0), 0, 1.0f);
}

// Turns m_Setup into a Metal pass and opens its encoder. In clearFlags, 1 is colour, 2 is depth
// and 4 is stencil, and a set bit wins over the stored load action. With flags 5, colour and
// stencil are cleared, while depth follows depthLoadAction.
void GfxDeviceMetal::BeginRenderPass(uint32_t clearFlags, const ColorRGBAf& color, uint32_t stencil, float depth)
{
    EndEncoderOnly();
    const uint32_t slice = static_cast<uint32_t>(std::clamp(m_Setup.cubeFace, 0, 5));
    const uint32_t level = static_cast<uint32_t>(std::clamp(m_Setup.mipLevel, 0, 30));
    mtl::RenderPassDescriptor pass;
    const int32_t count = std::clamp(m_Setup.colorCount, 0, RenderTargetSetup::kMaxColorSurfaces);
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurfaceMetal* surface = AsMetal(m_Setup.color[i]);
        // An empty slot, or a surface made without a texture, leaves its attachment unset, but
        // later slots keep their own index so shader outputs still match.
        if (surface == nullptr || surface->texture == nullptr)
            continue;
        mtl::RenderPassAttachment& a = pass.colorAttachments[i];
        a.texture = surface->texture;
        // The face index only applies to cube textures. With cubeFace 3, a cube renders into slice
        // 3 and a 2D texture still into slice 0.
        a.slice = surface->texture->TextureType() == mtl::kTextureTypeCube ? slice : 0;
        a.level = level;
        a.clearColor[0] = color.r;
        a.clearColor[1] = color.g;
        a.clearColor[2] = color.b;
        a.clearColor[3] = color.a;
        a.loadAction = (clearFlags & 1) != 0                          ? mtl::kLoadActionClear
                       : m_Setup.colorLoadAction[i] == kRenderBufferDontCare ? mtl::kLoadActionDontCare
                                                                           : mtl::kLoadActionLoad;
        if (surface->samples >= 2)
        {
            // A multisampled target ends the pass by resolving into secondTexture, whatever
            // colorStoreAction says. Read-back and ResolveColorSurface take the single-sampled
            // pixels from there.
            a.storeAction = mtl::kStoreActionMultisampleResolve;
            a.resolveTexture = surface->secondTexture;
        }
        else
            a.storeAction = m_Setup.colorStoreAction[i] == 1 ? mtl::kStoreActionDontCare : mtl::kStoreActionStore;
    }
    RenderSurfaceMetal* depthSurface = AsMetal(m_Setup.depth);
    if (depthSurface != nullptr)
    {
        const uint32_t depthLoad = m_Setup.depthLoadAction;
        // Multisampled depth and stencil have no resolve texture here, so their contents are not
        // kept after the pass, even if the setup asks for a store.
        const uint32_t store = m_Setup.depthStoreAction == 1 || depthSurface->samples >= 2 ? mtl::kStoreActionDontCare
                                                                                          : mtl::kStoreActionStore;
        if (depthSurface->texture != nullptr)
        {
            mtl::RenderPassAttachment& a = pass.depthAttachment;
            a.texture = depthSurface->texture;
            a.slice = depthSurface->texture->TextureType() == mtl::kTextureTypeCube ? slice : 0;
            a.clearDepth = depth;
            a.loadAction = (clearFlags & 2) != 0 || depthLoad == kRenderBufferClear ? mtl::kLoadActionClear
                           : depthLoad == kRenderBufferDontCare                     ? mtl::kLoadActionDontCare
                                                                                    : mtl::kLoadActionLoad;
            a.storeAction = store;
        }
        // For a depth surface, secondTexture is the separate stencil texture. It shares the load
        // and store actions of depth, but has its own clear bit, so depth can be cleared while
        // stencil is loaded.
        if (depthSurface->secondTexture != nullptr)
        {
            mtl::RenderPassAttachment& a = pass.stencilAttachment;
            a.texture = depthSurface->secondTexture;
            a.slice = depthSurface->secondTexture->TextureType() == mtl::kTextureTypeCube ? slice : 0;
            a.clearStencil = stencil;
            a.loadAction = (clearFlags & 4) != 0 || depthLoad == kRenderBufferClear ? mtl::kLoadActionClear
                           : depthLoad == kRenderBufferDontCare                     ? mtl::kLoadActionDontCare
                                                                                    : mtl::kLoadActionLoad;
            a.storeAction = store;
        }
    }
    uikit::Ref<mtl::RenderCommandEncoder> encoder = EnsureCommandBuffer()->NewRenderCommandEncoder(pass);
    m_Encoder = encoder.Get();
    // A new Metal encoder starts with no pipeline, buffers or textures bound. What was remembered
    // for the previous encoder must be forgotten, or later calls would skip bindings they need.
    ForgetEncoderState();
    // The local Ref drops its reference at the end of this function, so m_Encoder needs one of its
    // own until EndEncoderOnly releases it.
    if (m_Encoder != nullptr)
        m_Encoder->Retain();
    m_PassOpen = true;
    // Viewport and scissor belong to the encoder, so the stored rectangles are sent again to each
    // new one. Both calls do nothing if no encoder could be made.
    ApplyViewport();
    ApplyScissor();
}

void GfxDeviceMetal::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // Inside an open pass the clear is drawn: the clear shader's pass for the flags over
    // the viewport, with the global shader properties. The quad goes through the main
    // thread's device, so only when that is this device (not behind a render thread).
    const ClearShaderSource& clearShader = GetClearShaderSource();
    ShaderPassContext* context = g_ShaderPassContext.GetIfCreated();
    if (m_PassOpen && clearShader.getPassCount != nullptr && clearShader.applyPass != nullptr &&
        clearShader.getPassCount() == kClearShaderPassCount && context != nullptr && HasGfxDevice() &&
        &GetGfxDevice() == this)
    {
        // A clear is no draw of the frame's, as on the other devices: the quad's counts go.
        const GfxDeviceStats::DrawStats counted = m_Stats.GetCounters().draws;
        ClearWithShaderQuad(clearFlags, color, *context);
        m_Stats.GetWritableCounters().draws = counted;
        return;
    }
    // Without the clear shader it starts the pass again with the clear as its load action,
    // loading what it does not clear (the whole attachment is cleared then).
    if (m_PassOpen)
    {
        // EndRenderPass would switch m_Setup to the back buffer, and the clear would then hit the
        // wrong target. Only the encoder is closed here.
        EndEncoderOnly();
        // The pass being restarted has already been drawn into, so a first-use action such as
        // DontCare must not apply again. Everything becomes a load, and BeginRenderPass then puts
        // the clear on top for the flagged attachments only.
        for (int32_t i = 0; i < RenderTargetSetup::kMaxColorSurfaces; ++i)
            m_Setup.colorLoadAction[i] = kRenderBufferLoad;
        m_Setup.depthLoadAction = kRenderBufferLoad;
        m_PassOpen = false;
    }
    // With no pass open, the setup's own load actions still apply to the attachments that the
    // flags leave out.
    BeginRenderPass(clearFlags, color, stencil, depth);
}

void GfxDeviceMetal::ApplyViewport()
{
    if (m_Encoder != nullptr)
        m_Encoder->SetViewport(m_Viewport.x, m_Viewport.y, m_Viewport.width, m_Viewport.height, 0.0, 1.0);
}

void GfxDeviceMetal::ApplyScissor()
{
    // Negative values are raised to 0 before the conversion to unsigned, where -1 would become
    // 4294967295.
    if (m_Encoder != nullptr)
        m_Encoder->SetScissorRect(static_cast<uint32_t>(std::max(m_Scissor.x, 0)),
                                  static_cast<uint32_t>(std::max(m_Scissor.y, 0)),
                                  static_cast<uint32_t>(std::max(m_Scissor.width, 0)),
                                  static_cast<uint32_t>(std::max(m_Scissor.height, 0)));
}

// Keeps two rectangles: the caller's as given, and the one sent to Metal, which is flipped by the
// surface height when colour slot 0 is a back buffer. The value may be set with no pass open;
// BeginRenderPass sends it later.
void GfxDeviceMetal::SetViewport(const RectInt& rect)
{
    m_CallerViewport = rect;
    const RenderSurfaceBase* color = m_Setup.color[0];
    m_Viewport = color != nullptr && color->backBuffer != 0 ? FlipRectVertically(rect, color->height) : rect;
    if (m_PassOpen)
        ApplyViewport();
}

void GfxDeviceMetal::SetScissorRect(const RectInt& rect)
{
    m_CallerScissor = rect;
    const RenderSurfaceBase* color = m_Setup.color[0];
    m_Scissor = color != nullptr && color->backBuffer != 0 ? FlipRectVertically(rect, color->height) : rect;
    if (m_PassOpen)
        ApplyScissor();
}

// Metal has no switch for the scissor test, so it is turned off by covering the whole current mip
// level. The rectangle needs no flip, as it spans the full height, and m_CallerScissor keeps the
// caller's last value.
void GfxDeviceMetal::DisableScissor()
{
    const RenderSurfaceBase* color = m_Setup.color[0];
    const int32_t level = std::clamp(m_Setup.mipLevel, 0, 30);
    m_Scissor = RectInt{0, 0, color != nullptr ? color->width >> level : 0, color != nullptr ? color->height >> level : 0};
    if (m_PassOpen)
        ApplyScissor();
}

RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderColorSurface(int32_t index)
{
    return index >= 0 && index < RenderTargetSetup::kMaxColorSurfaces ? m_Setup.color[index] : nullptr;
}

// ---- Render surfaces -------------------------------------------------------------------------------

namespace
{
// Builds the main texture of a colour or depth surface from the surface's own fields, which must
// be filled in first, as InitRenderSurfaceMetal does. The result can be null, and both callers
// test it before deriving a second texture.
uikit::Ref<mtl::Texture> NewSurfaceTexture(mtl::Device& device, RenderSurfaceMetal& surface, uint32_t pixelFormat)
{
    mtl::TextureDescriptor d;
    const uint32_t samples = static_cast<uint32_t>(std::clamp(surface.samples, 1, 4));
    // Cube wins over multisampling: a cube surface with 4 samples gets a cube texture, and
    // sampleCount below is then set to 1.
    d.textureType = surface.dimension == kTexDimCube ? mtl::kTextureTypeCube
                    : samples < 2                     ? mtl::kTextureType2D
                                                      : mtl::kTextureType2DMultisample;
    d.pixelFormat = pixelFormat;
    d.width = static_cast<uint32_t>(std::max(surface.width, 0));
    d.height = static_cast<uint32_t>(std::max(surface.height, 0));
    d.depth = 1;
    d.arrayLength = 1;
    d.mipmapLevelCount = (surface.flags & kSurfaceCreateMipmap) != 0
                             ? static_cast<uint32_t>(CalculateMipMapCount(surface.width, surface.height, 1))
                             : 1;
    d.sampleCount = d.textureType == mtl::kTextureType2DMultisample ? samples : 1;
    return device.NewTexture(d);
}
} // namespace

// Creates the texture to render into and, for two or more samples, the texture it resolves to. On
// a colour surface, secondTexture means the resolve texture; on a depth surface it means stencil.
bool GfxDeviceMetal::CreateColorSurfacePlatform(RenderSurfaceBase* base, int32_t format)
{
    RenderSurfaceMetal* surface = AsMetal(base);
    const uint32_t pixelFormat = MetalPixelFormatForRenderTextureFormat(format, (surface->flags & kSurfaceCreateSRGB) != 0);
    // A format without a Metal form leaves the surface without a texture.
    if ((surface->flags & kSurfaceCreateNeverUsed) != 0 || pixelFormat == mtl::kPixelFormatInvalid)
        return true;
    uikit::Ref<mtl::Texture> texture = NewSurfaceTexture(*m_Device, *surface, pixelFormat);
    // The surface takes its own reference, since the local Ref lets go when the function returns.
    AssignTexture(surface->texture, texture.Get());
    if (texture && surface->textureID.IsValid())
        RegisterMetalTexture(surface->textureID, texture.Get());
    // The old second texture goes even if no new one follows. Otherwise a surface recreated with
    // one sample would keep a stale resolve texture, which ReadbackMetalSurface prefers over the
    // main one.
    AssignTexture(surface->secondTexture, nullptr);
    if (texture && surface->samples >= 2)
    {
        mtl::TextureDescriptor d;
        // The resolve texture starts from the description of the texture just made, so size and
        // pixel format agree, as Metal requires for a resolve. Only the sample count and type
        // differ.
        static_cast<mtl::TextureDescription&>(d) = texture->GetDescription();
        d.sampleCount = 1;
        d.textureType = mtl::kTextureType2D;
        uikit::Ref<mtl::Texture> resolve = m_Device->NewTexture(d);
        AssignTexture(surface->secondTexture, resolve.Get());
    }
    return true;
}

// A depthFormat of 0 or less makes no texture, and 2 adds stencil. Depth is Depth32Float for each
// positive value, with stencil in a texture of its own rather than in a combined format.
bool GfxDeviceMetal::CreateDepthSurfacePlatform(RenderSurfaceBase* base, int32_t depthFormat)
{
    RenderSurfaceMetal* surface = AsMetal(base);
    if ((surface->flags & kSurfaceCreateNeverUsed) != 0 || depthFormat <= 0)
        return true;
    uikit::Ref<mtl::Texture> texture = NewSurfaceTexture(*m_Device, *surface, mtl::kPixelFormatDepth32Float);
    AssignTexture(surface->texture, texture.Get());
    if (texture && surface->textureID.IsValid())
        RegisterMetalTexture(surface->textureID, texture.Get());
    AssignTexture(surface->secondTexture, nullptr);
    if (texture && depthFormat == 2)
    {
        mtl::TextureDescriptor d;
        // Copying the depth texture's description gives stencil the same size, type and sample
        // count, which attachments used in one pass must share.
        static_cast<mtl::TextureDescription&>(d) = texture->GetDescription();
        d.pixelFormat = mtl::kPixelFormatStencil8;
        uikit::Ref<mtl::Texture> stencil = m_Device->NewTexture(d);
        AssignTexture(surface->secondTexture, stencil.Get());
    }
    return true;
}

// Removes the texture id and the surface's two references, but not the surface object itself. A
// texture that another surface also holds, after CopyRenderSurfaceDesc or ResolveColorSurface,
// lives on until that reference goes too.
void GfxDeviceMetal::DestroyRenderSurfacePlatform(RenderSurfaceBase* base)
{
    RenderSurfaceMetal* surface = AsMetal(base);
    if (surface->textureID.IsValid())
        DeleteTexture(surface->textureID);
    AssignTexture(surface->texture, nullptr);
    AssignTexture(surface->secondTexture, nullptr);
}

void GfxDeviceMetal::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || destination == source)
        return;
    RenderSurfaceMetal* d = AsMetal(destination);
    const auto* s = static_cast<const RenderSurfaceMetal*>(source);
    // Only the base part is assigned as a whole, and that includes the texture id. A plain copy of
    // the texture pointers would skip the reference counts, so those two go through AssignTexture.
    static_cast<RenderSurfaceBase&>(*d) = static_cast<const RenderSurfaceBase&>(*s);
    AssignTexture(d->texture, s->texture);
    AssignTexture(d->secondTexture, s->secondTexture);
}

// No pixels are copied: the destination shares the source's resolve texture, which the multisample
// store action fills when a pass ends. Its id is then registered again so that lookups by id find
// the shared texture.
void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    RenderSurfaceMetal* d = AsMetal(destination);
    AssignTexture(d->texture, AsMetal(source)->secondTexture);
    if (d->texture != nullptr && d->textureID.IsValid())
        RegisterMetalTexture(d->textureID, d->texture);
}

// Only marks the surface; its textures and the caller's pointer stay as they are.
// ResetPendingLoads sets the mark back to load for the current targets.
void GfxDeviceMetal::DiscardContents(RenderSurfaceBase*& surface)
{
    if (surface != nullptr)
        surface->loadAction = kRenderBufferDontCare;
}

void GfxDeviceMetal::SetRenderSurfaceName(RenderSurfaceBase* base, const char* name)
{
    RenderSurfaceMetal* surface = AsMetal(base);
    if (surface == nullptr || name == nullptr || (surface->flags & kSurfaceCreateNeverUsed) != 0)
        return;
    if (surface->texture != nullptr)
        surface->texture->SetLabel(name);
    if (surface->secondTexture != nullptr)
        surface->secondTexture->SetLabel(name);
}

// ---- The shell's surfaces --------------------------------------------------------------------------

RenderSurfaceBase* CreateNoTextureSurfaceMetal(bool isColor, const int32_t description[5])
{
    GfxDeviceMetal* device = GetMetalDeviceIfAny();
    if (device == nullptr)
        return nullptr;
    return InitRenderSurfaceMetal(device->AllocRenderSurface(isColor), isColor, kTexDim2D, TextureID(), 0,
                                  kSurfaceCreateNeverUsed, description);
}

// Fills in a surface, allocating one if base is null, and creates no texture. The description
// holds width, height, depth, samples and a back-buffer flag, in that order. Null is returned when
// there is no device or the allocation fails.
RenderSurfaceBase* InitRenderSurfaceMetal(RenderSurfaceBase* base, bool isColor, TextureDimension dimension,
                                          TextureID id, uint32_t, int32_t flags, const int32_t description[5])
{
    if (base == nullptr)
    {
        GfxDeviceMetal* device = GetMetalDeviceIfAny();
        if (device == nullptr)
            return nullptr;
        base = device->AllocRenderSurface(isColor);
        if (base == nullptr)
            return nullptr;
    }
    RenderSurfaceMetal* surface = AsMetal(base);
    if ((flags & kSurfaceCreateNeverUsed) != 0)
    {
        // A surface without a texture starts from defaults, so the id, dimension, depth and sample
        // count passed in are ignored for it. Width, height and the back-buffer flag are still
        // taken from the description below.
        static_cast<RenderSurfaceBase&>(*surface) = RenderSurfaceBase{};
        surface->samples = 1;
        surface->dimension = kTexDim2D;
        surface->flags = kSurfaceCreateNeverUsed;
    }
    else
    {
        surface->textureID = id;
        surface->flags = flags;
        surface->dimension = dimension;
        surface->depth = description[2];
        // Sample counts are held between 1 and 4: a request for 0 becomes 1 and a request for 8
        // becomes 4.
        surface->samples = std::clamp(description[3], 1, 4);
    }
    surface->isColor = isColor ? 1 : 0;
    surface->width = description[0];
    surface->height = description[1];
    surface->backBuffer = description[4] != 0 ? 1 : 0;
    return surface;
}

void RegisterTextureForID(TextureID id, mtl::Texture* texture)
{
    if (id.IsValid() && texture != nullptr)
        RegisterMetalTexture(id, texture);
}

// Uses the surface's id if it has a valid one, and otherwise creates an id when there is a texture
// and a device. A new id is only returned, not written to the surface, so the caller has to keep
// it.
TextureID RegisterSurfaceTextureMetal(RenderSurfaceBase* surface, mtl::Texture* texture)
{
    TextureID id = surface != nullptr ? surface->textureID : TextureID();
    GfxDeviceMetal* device = GetMetalDeviceIfAny();
    if (!id.IsValid() && texture != nullptr && device != nullptr)
        id = device->CreateTextureID();
    RegisterTextureForID(id, texture);
    return id;
}

// ---- Read-back -------------------------------------------------------------------------------------

void GfxDeviceMetal::ResetPendingLoads()
{
    if (m_Setup.color[0] != nullptr)
        m_Setup.color[0]->loadAction = kRenderBufferLoad;
    if (m_Setup.depth != nullptr)
        m_Setup.depth->loadAction = kRenderBufferLoad;
    m_Setup.colorLoadAction[0] = kRenderBufferLoad;
    m_Setup.depthLoadAction = kRenderBufferLoad;
}

// Reads the part of a surface that lies inside its texture, with the top row first. The caller
// owns the returned pixels and frees them with TALVO_FREE under kMemTempAlloc. On null, read stays
// empty, but format and rowBytes may already have changed.
uint8_t* GfxDeviceMetal::ReadbackMetalSurface(RenderSurfaceBase* base, int32_t x, int32_t y, int32_t width,
                                              int32_t height, TextureFormat& format, int32_t& rowBytes, RectInt& read)
{
    read = RectInt{0, 0, 0, 0};
    ResetPendingLoads();
    // The encoder must be closed before the command buffer is committed further down.
    EndEncoderOnly();
    m_PassOpen = false;
    RenderSurfaceMetal* surface = AsMetal(base);
    if (surface == nullptr)
        return nullptr;
    // The isColor test is needed because a depth surface keeps stencil in secondTexture. A
    // multisampled colour surface is read through its resolve texture, as multisampled texels
    // cannot be fetched directly.
    mtl::Texture* texture = surface->secondTexture != nullptr && surface->isColor ? surface->secondTexture
                                                                                   : surface->texture;
    // The frame's work so far must be done before its pixels are read.
    mtl::CommandBuffer* buffer = m_CommandBuffer;
    // The member is cleared because a committed command buffer takes no more work. This happens
    // even if the read then fails, so callers in this file run EnsureCommandBuffer afterwards
    // whatever the result.
    m_CommandBuffer = nullptr;
    if (buffer != nullptr)
    {
        buffer->Commit();
        buffer->WaitUntilCompleted();
        buffer->Release();
    }
    if (texture == nullptr)
        return nullptr;
    // The region is clipped to the texture (in 64 bits: the caller's ends may pass 32); the
    // origin counts from the bottom row.
    const int64_t surfaceWidth = texture->Width();
    const int64_t surfaceHeight = texture->Height();
    // A read at x = -5 with width 10 gives x0 = 0 and x1 = 5, so five columns remain. A negative
    // width counts as 0 and ends in the empty case below.
    const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + std::max(width, 0), surfaceWidth);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + std::max(height, 0), surfaceHeight);
    if (x1 <= x0 || y1 <= y0)
        return nullptr;
    format = ReadbackFormatOf(texture->PixelFormat());
    const int32_t w = static_cast<int32_t>(x1 - x0), h = static_cast<int32_t>(y1 - y0);
    rowBytes = GetRowBytesFromWidthAndFormat(w, format);
    // Refuses formats whose texels differ in size from the label chosen above. For a two-byte
    // pixel format labelled BGRA32, 4 * w is compared with 2 * w and the read stops before
    // GetBytes writes anything.
    if (static_cast<uint32_t>(rowBytes) != w * mtl::BytesPerPixel(texture->PixelFormat()))
        return nullptr;
    auto* pixels = static_cast<uint8_t*>(
        TALVO_MALLOC_ALIGNED(kMemTempAlloc, static_cast<size_t>(rowBytes) * static_cast<size_t>(h), 16));
    if (pixels == nullptr)
        return nullptr;
    // Texture rows run top-down; the engine's bottom-up.
    const mtl::Region region = mtl::MakeRegion2D(static_cast<uint32_t>(x0), static_cast<uint32_t>(surfaceHeight - y1),
                                                 static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    if (!texture->GetBytes(pixels, static_cast<size_t>(rowBytes), region, 0))
    {
        TALVO_FREE(kMemTempAlloc, pixels);
        return nullptr;
    }
    read = RectInt{static_cast<int32_t>(x0), static_cast<int32_t>(y0), w, h};
    return pixels;
}

namespace
{
// Where a clipped read lies in what the caller asked for: read start minus asked start,
// which 32 bits may not hold.
int32_t OffsetInside(int64_t readStart, int64_t askedStart)
{
    return static_cast<int32_t>(std::clamp<int64_t>(readStart - askedStart, 0, std::numeric_limits<int32_t>::max()));
}
} // namespace

// Reads the back buffer into the caller's RGBA32 picture, which must have room for height rows of
// the asked width. The picture is addressed bottom-up, and an area partly off screen fills only
// the matching part of it.
bool GfxDeviceMetal::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32)
{
    if (rgba32 == nullptr || width <= 0 || height <= 0)
        return false;
    TextureFormat format = kTexFormatRGBA32;
    int32_t rowBytes = 0;
    RectInt read;
    uint8_t* pixels =
        ReadbackMetalSurface(GetBackBufferColorSurface(), left, bottom, width, height, format, rowBytes, read);
    const bool done = pixels != nullptr;
    if (done)
    {
        // The read rows, flipped to bottom-up, where the clipped region lies in the picture.
        ImageReference source(read.width, read.height, rowBytes, format, pixels);
        source.FlipImageY();
        ImageReference destination(width, height, GetRowBytesFromWidthAndFormat(width, kTexFormatRGBA32),
                                   kTexFormatRGBA32, rgba32);
        // With left = -5, the read starts at column 0, so the pixels go to column 5 of the
        // picture, keeping each one where the caller expects it.
        destination.BlitImageAt(OffsetInside(read.x, left), OffsetInside(read.y, bottom), source);
        TALVO_FREE(kMemTempAlloc, pixels);
    }
    // Needed after failure as well: the read-back may have committed the command buffer and closed
    // the encoder, so the cached state no longer describes anything live.
    EnsureCommandBuffer();
    m_PassOpen = false;
    InvalidateState();
    return done;
}

bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                                   int32_t destX, int32_t destY)
{
    if (!image.IsValid() || destX < 0 || destY < 0 || destX >= image.GetWidth() || destY >= image.GetHeight())
        return false;
    // The size is cut to the room right of and above the destination point, so the blit cannot run
    // past the image. A width that is negative on entry stays so and makes the read-back return
    // null.
    width = std::min(width, image.GetWidth() - destX);
    height = std::min(height, image.GetHeight() - destY);
    TextureFormat format = kTexFormatRGBA32;
    int32_t rowBytes = 0;
    RectInt read;
    uint8_t* pixels = ReadbackMetalSurface(m_Setup.color[0], left, bottom, width, height, format, rowBytes, read);
    const bool done = pixels != nullptr;
    if (done)
    {
        ImageReference source(read.width, read.height, rowBytes, format, pixels);
        source.FlipImageY();
        // The destination is destX plus whatever was clipped at the start. With left = -5 and
        // destX = 3, read.x is 0 and the offset is 0 + 3 + 5 = 8. The sum is formed in 64 bits.
        image.BlitImageAt(OffsetInside(static_cast<int64_t>(read.x) + destX, left),
                          OffsetInside(static_cast<int64_t>(read.y) + destY, bottom), source);
        TALVO_FREE(kMemTempAlloc, pixels);
    }
    EnsureCommandBuffer();
    m_PassOpen = false;
    InvalidateState();
    return done;
}

// Copies from colour slot 0 into the base level of a render texture, on the GPU when the pixel
// formats match and through the CPU otherwise. It does nothing unless an encoder exists, so the
// targets must have been opened first.
void GfxDeviceMetal::CopyTargetIntoRenderTexture(RenderSurfaceBase* base, int32_t x, int32_t y, int32_t width,
                                                 int32_t height)
{
    if (m_Encoder == nullptr || base == nullptr)
        return;
    RenderSurfaceMetal* source = AsMetal(m_Setup.color[0]);
    RenderSurfaceMetal* target = AsMetal(base);
    mtl::Texture* from = source != nullptr ? (source->secondTexture != nullptr ? source->secondTexture : source->texture)
                                           : nullptr;
    mtl::Texture* to = target->texture;
    // Has to be done here because the GPU path never calls ReadbackMetalSurface, and the pass
    // reopened later must load what has been drawn.
    ResetPendingLoads();
    if (from != nullptr && to != nullptr && from->PixelFormat() == to->PixelFormat())
    {
        EndEncoderOnly();
        // The copied region is what both textures hold of it.
        const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
        // With x = -4 and width 20, x0 is 0 and 16 columns remain. If the source is 64 wide and
        // the destination 10, the smallest of 16, 64 and 10 is copied.
        const int64_t w = std::min<int64_t>({static_cast<int64_t>(x) + std::max(width, 0) - x0,
                                              static_cast<int64_t>(from->Width()) - x0,
                                              static_cast<int64_t>(to->Width())});
        const int64_t h = std::min<int64_t>({static_cast<int64_t>(y) + std::max(height, 0) - y0,
                                              static_cast<int64_t>(from->Height()) - y0,
                                              static_cast<int64_t>(to->Height())});
        if (w > 0 && h > 0)
            if (uikit::Ref<mtl::BlitCommandEncoder> blit = EnsureCommandBuffer()->NewBlitCommandEncoder())
            {
                blit->CopyFromTexture(from, 0, 0, static_cast<uint32_t>(x0), static_cast<uint32_t>(y0),
                                      static_cast<uint32_t>(w), static_cast<uint32_t>(h), to, 0, 0, 0, 0);
                blit->EndEncoding();
            }
    }
    else if (from != nullptr && to != nullptr)
    {
        // Different formats: read back and convert into the destination's own format.
        TextureFormat format = kTexFormatRGBA32;
        int32_t rowBytes = 0;
        RectInt read;
        uint8_t* pixels = ReadbackMetalSurface(source, x, y, width, height, format, rowBytes, read);
        // A destination without a matching texture format is left unchanged; the pixels that were
        // read are still freed below.
        const TextureFormat destinationFormat = TextureFormatOfPixels(to->PixelFormat());
        if (pixels != nullptr && destinationFormat != kTexFormatNone)
        {
            const int32_t w = std::min(read.width, static_cast<int32_t>(to->Width()));
            const int32_t h = std::min(read.height, static_cast<int32_t>(to->Height()));
            ImageBuffer converted(w, h, destinationFormat);
            if (converted.IsValid())
            {
                // The read rows are top-down, as the texture's.
                converted.BlitImage(ImageReference(read.width, read.height, rowBytes, format, pixels));
                // This is a direct CPU write into the texture. ReadbackMetalSurface has already
                // waited for the command buffer it committed, so earlier work in that buffer is
                // finished by now.
                to->ReplaceRegion(mtl::MakeRegion2D(0, 0, static_cast<uint32_t>(w), static_cast<uint32_t>(h)), 0, 0,
                                  converted.GetImageData(), static_cast<size_t>(converted.GetRowBytes()),
                                  static_cast<size_t>(converted.GetRowBytes()) * h);
            }
        }
        if (pixels != nullptr)
            TALVO_FREE(kMemTempAlloc, pixels);
        // The read-back gave up the command buffer, so a new one is put in place for the rest of
        // the frame.
        EnsureCommandBuffer();
    }
    // The next draw or clear has to open a new pass on the same targets and bind its state again.
    m_PassOpen = false;
    InvalidateState();
}
