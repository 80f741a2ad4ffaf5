// The framebuffer manager's transfers: resolves of multisampled targets, copies into
// textures, pixel read-back and depth resolves.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/SurfaceStorageGLES.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"

namespace
{
// This is an index in the renderer's own format numbering, compared with formatIndex values; it is
// not a GL enum.
constexpr uint32_t kFormatRGBA8 = 3;
// Colour attachment i is named to the blit as 3 + i, so attachment 2 is passed as 5.
constexpr int32_t kReadBufferAttachment0 = 3;
constexpr int32_t kBlitColor = 0;
constexpr int32_t kBlitDepth = 1;

// Both ends of the range count. FunctionTableGLES::Load uses the same 6 to 13 test to choose entry
// point names, so the two must stay in step.
bool IsDesktop(const FunctionTableGLES& gl)
{
    return gl.GetLevel() >= 6 && gl.GetLevel() <= 13;
}

// When multisampled targets resolve by themselves this is false, which turns NeedsResolve and
// ResolveInto into no-ops.
bool MultisampleNeedsResolve()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasMultisampledRenderTextures && !caps.hasMultisampleAutoResolve;
}

// How an image format is read: bytes per pixel, the GL format and type of its pixels.
struct ReadFormat
{
    int32_t bytes;
    // GL_NONE here keeps ReadPixels off its direct path, whatever the other two fields say.
    uint32_t format;
    uint32_t type;
};

// The half-float type is a parameter because its enum differs between ES 2.0 and later contexts.
// On false, out is left as the caller set it.
bool GetReadFormat(TextureFormat format, uint32_t halfType, ReadFormat& out)
{
    switch (format)
    {
    case kTexFormatAlpha8: out = {1, GL_ALPHA, GL_UNSIGNED_BYTE}; return true;
    case kTexFormatRGB24: out = {3, GL_RGB, GL_UNSIGNED_BYTE}; return true;
    case kTexFormatRGBA32: out = {4, GL_RGBA, GL_UNSIGNED_BYTE}; return true;
    // No GL format reads alpha first: always through the conversion.
    case kTexFormatARGB32: out = {4, GL_NONE, GL_UNSIGNED_BYTE}; return true;
    case kTexFormatARGBFloat: out = {16, GL_NONE, GL_FLOAT}; return true;
    case kTexFormatRGB16: out = {2, GL_RGB, GL_UNSIGNED_SHORT_5_6_5}; return true;
    case kTexFormatRGBAHalf: out = {8, GL_RGBA, halfType}; return true;
    case kTexFormatRGBAFloat: out = {16, GL_RGBA, GL_FLOAT}; return true;
    default: return false;
    }
}
} // namespace

// A null surface gives 0. A back buffer's format is not taken from the surface: it is looked up
// from the default render target format and the surface's sRGB flag.
uint32_t FramebufferManagerGLES::GetSurfaceFormat(const RenderSurfaceBase* surface) const
{
    if (surface == nullptr)
        return 0;
    if (surface->backBuffer != 0)
        return m_GL->GetEnumTables().GetRenderFormatIndex(GetGraphicsCaps().gles.defaultRTFormat,
                                                          (surface->flags & kSurfaceCreateSRGB) != 0);
    return AsGLES(surface)->formatIndex;
}

// With framebuffer blit available, a float source and a non-float destination (or the reverse) ask
// for a resolve even at one sample, so the caller gets an intermediate surface. A null dest skips
// that comparison and leaves only the sample count to decide.
bool FramebufferManagerGLES::NeedsResolve(const RenderSurfaceBase* src, const RenderSurfaceBase* dest)
{
    if (src == nullptr || !MultisampleNeedsResolve())
        return false;
    const EnumTablesGLES& tables = m_GL->GetEnumTables();
    if (GetGraphicsCaps().gles.hasFramebufferBlit && dest != nullptr &&
        tables.IsFloatFormat(GetSurfaceFormat(src)) != tables.IsFloatFormat(GetSurfaceFormat(dest)))
        return true;
    // GL_SAMPLE_BUFFERS describes the framebuffer bound for drawing at the time of the call, so
    // the back buffer must be bound for the answer to be about it.
    if (src->backBuffer != 0)
        return m_GL->GetInteger(GL_SAMPLE_BUFFERS) > 0;
    return src->samples > 1;
}

// Copies the multisampled src into dest. If src is a colour attachment of the current setup, it is
// read through the bound framebuffer at that attachment; otherwise through a framebuffer of its
// own. Nothing happens, and nothing is reported, when either surface is null or no explicit
// resolve is needed.
void FramebufferManagerGLES::ResolveInto(RenderSurfaceBase* dest, RenderSurfaceBase* src)
{
    if (dest == nullptr || src == nullptr || !MultisampleNeedsResolve())
        return;
    FunctionTableGLES& gl = *m_GL;
    // A depth surface with store action 1 is discarded here while all colours are kept. Setting
    // the action to 0 afterwards stops a second resolve from discarding it again.
    if (m_CurrentValid && m_Current.depth != nullptr && m_Current.depth->storeAction == 1)
    {
        const bool noColors[RenderTargetSetup::kMaxColorSurfaces] = {};
        DiscardAttachments(noColors, true);
        m_Current.depth->storeAction = 0;
    }

    uint32_t srcFbo = gl.GetBoundFramebuffer(0);
    const RenderSurfaceGLES* source = AsGLES(src);
    // Starting at colorCount means "not found". With two colours and a match on the second, index
    // is 1 and the read buffer is 4; with no match it stays 2, fails the range test below and is
    // reset to 0.
    int32_t index = m_CurrentValid ? m_Current.colorCount : 0;
    for (int32_t i = 0; m_CurrentValid && i < m_Current.colorCount; ++i)
    {
        const RenderSurfaceGLES* color = AsGLES(m_Current.color[i]);
        if (color == nullptr)
            continue;
        // A source with a renderbuffer is identified by it; the texture ID is compared only when
        // there is none.
        const bool match = source->renderbuffer != 0 ? color->renderbuffer == source->renderbuffer
                                                     : color->textureID == source->textureID;
        if (match)
        {
            index = i;
            break;
        }
    }
    // A source outside the bound target is read through its own framebuffer.
    if (!m_CurrentValid || index >= m_Current.colorCount)
    {
        // The back buffer is read through the default framebuffer rather than through one looked
        // up for the surface.
        srcFbo = source->backBuffer != 0 ? m_DefaultFbo : GetFramebufferForColor(src);
        index = 0;
    }

    const uint32_t destFbo = GetFramebufferForColor(dest);
    // The APPLE resolve takes no arguments: it reads the framebuffer bound for reading and writes
    // the one bound for drawing. Both must therefore be set first, and both are put back
    // afterwards.
    if (gl.GetLevel() == 1 && src->samples > 1 && gl.glResolveMultisampleFramebufferAPPLE != nullptr)
    {
        const uint32_t previousDraw = gl.GetBoundFramebuffer(0);
        const uint32_t previousRead = gl.GetBoundFramebuffer(1);
        gl.BindFramebuffer(1, srcFbo);
        gl.BindFramebuffer(0, destFbo);
        gl.glResolveMultisampleFramebufferAPPLE();
        gl.BindFramebuffer(1, previousRead);
        gl.BindFramebuffer(0, previousDraw);
    }
    else
    {
        gl.BlitFramebufferSimple(srcFbo, kReadBufferAttachment0 + index, destFbo, dest->width, dest->height,
                                 kBlitColor);
    }
    // Pending discards are applied only after either copy has been issued, because the source
    // contents are needed until then.
    ApplyPendingDiscards();
}

// Returns null when no resolve is needed, and callers then go on with the original source.
// Otherwise the result is a single-sample copy with the read framebuffer left bound to it. The
// caller must hand it to ReleaseResolveSurface and restore the read binding itself. dest only
// takes part in the decision; it is not written.
RenderSurfaceGLES* FramebufferManagerGLES::CreateResolveSurface(RenderSurfaceBase* src, RenderSurfaceBase* dest)
{
    if (!NeedsResolve(src, dest))
        return nullptr;
    GfxDevice& gfx = m_Device->GetGfxDevice();
    // The copy keeps the format of the source, so any conversion to the destination's format is
    // left to the step that follows.
    const uint32_t format = GetSurfaceFormat(src);
    RenderSurfaceGLES* surface = AsGLES(gfx.AllocRenderSurface(true));
    surface->textureID = gfx.CreateTextureID();
    surface->width = src->width;
    surface->height = src->height;
    surface->depth = 1;
    surface->flags = 0;
    surface->dimension = kTexDim2D;
    surface->samples = 1;
    CreateColorSurfaceStorage(*m_Device, *m_GL, *surface, format);
    ResolveInto(surface, src);
    // Later glReadPixels and glCopyTexSubImage2D calls read from this binding, and so see the
    // resolved pixels.
    m_GL->BindFramebuffer(1, GetFramebufferForColor(surface));
    return surface;
}

// Null is accepted, so callers can pass on whatever CreateResolveSurface returned. Only the draw
// binding is restored here; the read binding stays the caller's job.
void FramebufferManagerGLES::ReleaseResolveSurface(uint32_t drawFbo, RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return;
    m_GL->BindFramebuffer(0, drawFbo);
    OnSurfaceDestroyed(surface, nullptr);
    m_Device->GetGfxDevice().DeallocRenderSurface(surface);
}

// Copies a rectangle of the first current colour surface to the origin of dest. A full-surface
// copy may be resolved straight into dest; otherwise a multisampled source is resolved to a
// temporary first. A source with a non-integer texture is then drawn with the blit program, and
// others go by texture copy, framebuffer blit or a trip through memory, in that order.
void FramebufferManagerGLES::CopyToTexture(RenderSurfaceBase* dest, int32_t x, int32_t y, int32_t width,
                                           int32_t height)
{
    FunctionTableGLES& gl = *m_GL;
    const EnumTablesGLES& tables = gl.GetEnumTables();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const TextureRecordGLES* destRecord = dest != nullptr ? FindTextureRecordGLES(dest->textureID) : nullptr;
    if (destRecord == nullptr || destRecord->name == 0 || width <= 0 || height <= 0)
        return;
    const uint32_t previousDraw = gl.GetBoundFramebuffer(0);
    const uint32_t previousRead = gl.GetBoundFramebuffer(1);
    // Copies read from the read binding, so it is pointed at the framebuffer that was being drawn
    // to.
    gl.BindFramebuffer(1, previousDraw);

    RenderSurfaceBase* src = m_CurrentValid ? m_Current.color[0] : nullptr;
    const uint32_t destFormat = AsGLES(dest)->formatIndex;
    RenderSurfaceGLES* resolve = nullptr;
    if (src != nullptr && NeedsResolve(src, dest))
    {
        m_Device->IssuePendingBarrier(kBarrierFramebuffer, dest->textureID);
        // ResolveInto takes no rectangle, so only a copy of the entire source may use it; a
        // partial one goes through the temporary surface.
        if (x == 0 && y == 0 && width == src->width && height == src->height)
        {
            const uint32_t srcFormat = GetSurfaceFormat(src);
            int32_t srcColor = 0, srcAlpha = 0, destColor = 0, destAlpha = 0;
            // The source must have at least what the destination needs. Colour 3 and alpha 1 into
            // colour 3 and alpha 0 passes; the other way round fails, as 0 >= 1 is false.
            const bool direct = srcFormat == destFormat ||
                                (tables.GetFormatChannels(srcFormat, &srcColor, &srcAlpha) &&
                                 tables.GetFormatChannels(destFormat, &destColor, &destAlpha) &&
                                 srcColor >= destColor && srcAlpha >= destAlpha);
            if (direct)
            {
                ResolveInto(dest, src);
                // This early exit skips the clean-up at the end, so it restores both bindings
                // itself. No temporary exists yet.
                gl.BindFramebuffer(1, previousRead);
                gl.BindFramebuffer(0, previousDraw);
                return;
            }
        }
        resolve = CreateResolveSurface(src, dest);
    }

    const GfxTextureBinding binding{0, 4, dest->textureID.m_ID};
    m_Device->GetGfxDevice().SetTextures(kShaderFragment, 1, &binding);
    // glCopyTexSubImage2D writes to the texture bound on the active unit, so dest is bound to unit
    // 0 and that unit made active.
    gl.ActivateTextureUnit(0);
    m_Device->IssuePendingBarrier(kBarrierTextureUpdate, dest->textureID);

    // From here on a temporary stands in for the source. With no current setup source is null: the
    // format is then taken as RGBA8 and the bound framebuffer is copied.
    RenderSurfaceBase* source = resolve != nullptr ? resolve : src;
    const TextureRecordGLES* srcRecord = source != nullptr ? FindTextureRecordGLES(source->textureID) : nullptr;
    const bool srcHasTexture = srcRecord != nullptr && srcRecord->name != 0;
    const uint32_t srcFormat = source != nullptr ? GetSurfaceFormat(source) : kFormatRGBA8;
    const bool srcInteger = tables.IsIntegerFormat(srcFormat);
    const bool destInteger = tables.IsIntegerFormat(destFormat);

    if (!srcHasTexture || srcInteger)
    {
        bool compatible = srcFormat == destFormat;
        if (!compatible && IsDesktop(gl))
        {
            // Desktop GL converts between formats in the copy, as long as integer and non-integer
            // formats are not mixed.
            compatible = srcInteger == destInteger;
        }
        else if (!compatible)
        {
            // ES is stricter: no float formats, and the destination may not hold a component the
            // source lacks. Colour 3 and alpha 0 into colour 3 and alpha 1 is refused, since 1 <=
            // 0 is false.
            int32_t srcColor = 0, srcAlpha = 0, destColor = 0, destAlpha = 0;
            compatible = !tables.IsFloatFormat(srcFormat) && !tables.IsFloatFormat(destFormat) &&
                         tables.GetFormatChannels(srcFormat, &srcColor, &srcAlpha) &&
                         tables.GetFormatChannels(destFormat, &destColor, &destAlpha) && srcColor + srcAlpha > 0 &&
                         destColor + destAlpha > 0 && destColor <= srcColor && destAlpha <= srcAlpha;
        }
        if (compatible)
        {
            gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, width, height);
        }
        else if (caps.gles.hasFramebufferBlit && srcInteger == destInteger)
        {
            const uint32_t srcFbo = resolve != nullptr ? GetFramebufferForColor(resolve) : gl.GetBoundFramebuffer(1);
            gl.BlitFramebuffer(srcFbo, kReadBufferAttachment0, GetFramebufferForColor(dest), 0,
                               FramebufferRectGLES{x, y, width, height}, FramebufferRectGLES{0, 0, width, height},
                               kBlitColor);
        }
        else
        {
            m_Device->IssuePendingBarrier(kBarrierPixelBuffer, dest->textureID);
            if (destFormat == kFormatRGBA8)
            {
                // Four bytes per pixel, so 64 by 64 needs 16384. Widening to size_t before
                // multiplying keeps the product out of 32-bit arithmetic.
                std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
                gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
                gl.UploadTexture(destRecord->name, kTexDim2D, -1, destFormat, 0, width, height, 1,
                                 static_cast<int32_t>(pixels.size()), pixels.data());
            }
            else
            {
                // The text is 35 characters, a 32-bit number at most 11 and the terminator 1, so
                // 47 of the 64 bytes suffice.
                char message[64];
                std::snprintf(message, sizeof(message), "Unsupported render texture format :%d",
                              static_cast<int32_t>(destFormat));
                ErrorString(message);
            }
        }
    }
    else
    {
        const uint32_t destFbo = GetFramebufferForColor(dest);
        // Both bindings move to dest, so the source is not attached to a bound framebuffer while
        // its texture is sampled.
        gl.BindFramebuffer(0, destFbo);
        gl.BindFramebuffer(1, destFbo);
        GetBlitProgram().BlitRect(*m_Device, gl, source->textureID, x, y, width, height, source->width,
                                  source->height, 0, 0, width, height);
        gl.BindFramebuffer(0, previousDraw);
    }

    gl.BindFramebuffer(1, previousRead);
    ReleaseResolveSurface(previousDraw, resolve);
}

// Reads a rectangle of the current target into the image at (dstX, dstY). The bounds are tested by
// subtraction, so a large offset cannot overflow: in an image 100 wide, a 40 wide read may start
// at 60 at most. False is returned before any GL binding changes; true does not mean that GL was
// checked for errors.
bool FramebufferManagerGLES::ReadPixels(ImageReference& image, int32_t x, int32_t y, int32_t width, int32_t height,
                                        int32_t dstX, int32_t dstY)
{
    FunctionTableGLES& gl = *m_GL;
    const uint32_t halfType = gl.GetLevel() == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    ReadFormat wanted{};
    // The rectangle must lie inside the image: rows are written straight into it.
    if (!image.IsValid() || !GetReadFormat(image.GetFormat(), halfType, wanted) || width <= 0 || height <= 0 ||
        dstX < 0 || dstY < 0 || dstX > image.GetWidth() - width || dstY > image.GetHeight() - height)
        return false;

    const uint32_t previousRead = gl.GetBoundFramebuffer(1);
    const uint32_t previousDraw = gl.GetBoundFramebuffer(0);
    gl.BindFramebuffer(1, previousDraw);
    if (m_Pending.color[0] != nullptr && AsGLES(m_Pending.color[0])->formatIndex == 0)
        AsGLES(m_Pending.color[0])->formatIndex = kFormatRGBA8;
    // With no destination surface, only multisampling can call for a resolve here.
    RenderSurfaceGLES* resolve = CreateResolveSurface(m_CurrentValid ? m_Current.color[0] : nullptr, nullptr);

    uint32_t deviceFormat = GL_RGBA;
    uint32_t deviceType = wanted.type;
    if (!IsDesktop(gl))
    {
        // GL answers these for the framebuffer bound for reading, so they are asked after the
        // resolve has changed that binding.
        deviceFormat = static_cast<uint32_t>(gl.GetInteger(GL_IMPLEMENTATION_COLOR_READ_FORMAT));
        deviceType = static_cast<uint32_t>(gl.GetInteger(GL_IMPLEMENTATION_COLOR_READ_TYPE));
    }

    // Straight into the image only when GL writes the image's own pixels and rows.
    const bool direct = wanted.format != GL_NONE && image.GetRowBytes() == width * wanted.bytes &&
                        deviceFormat == wanted.format && deviceType == wanted.type;
    uint8_t* destination = image.GetRowPtr(dstY) + static_cast<ptrdiff_t>(wanted.bytes) * dstX;
    // A 256 wide RGBA32 image has 1024-byte rows when tightly packed, so a 256 wide read can go
    // direct, while a 100 wide one gives 400 bytes and takes the temporary. On desktop
    // deviceFormat is always GL_RGBA, so RGB and alpha images also take the temporary.
    if (direct)
    {
        gl.glReadPixels(x, y, width, height, wanted.format, wanted.type, destination);
    }
    else
    {
        // A target that reads as floats is read as floats whatever the image (bytes are not
        // a valid read of it); others as bytes.
        const bool floatImage = deviceType == GL_FLOAT || deviceType == halfType;
        const TextureFormat tempFormat = floatImage ? kTexFormatRGBAFloat : kTexFormatRGBA32;
        const int32_t tempBytes = floatImage ? 16 : 4;
        // Rows are tightly packed at 4 or 16 bytes per pixel: a 100 by 50 float read takes 80000
        // bytes.
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * tempBytes);
        gl.glReadPixels(x, y, width, height, GL_RGBA, floatImage ? GL_FLOAT : GL_UNSIGNED_BYTE, pixels.data());
        const ImageReference source(width, height, width * tempBytes, tempFormat, pixels.data());
        // Clipping to the rectangle limits the write to it, and the blit converts from the
        // temporary format to the image's own.
        ImageReference target = image.ClipImage(dstX, dstY, width, height);
        target.BlitImage(source);
    }

    ReleaseResolveSurface(previousDraw, resolve);
    gl.BindFramebuffer(1, previousRead);
    return true;
}

// Blits depth from the bound target into depthSurface, over the size of depthSurface. Without
// framebuffer blit support it returns without doing anything.
void FramebufferManagerGLES::ResolveDepth(RenderSurfaceBase* depthSurface)
{
    if (depthSurface == nullptr || !GetGraphicsCaps().gles.hasFramebufferBlit)
        return;
    // This must come before the draw framebuffer is queried, since whatever is bound once it
    // returns is the source of the blit.
    PrepareForDraw();
    m_GL->BlitFramebufferSimple(m_GL->GetBoundFramebuffer(0), kReadBufferAttachment0,
                                GetFramebufferForDepth(depthSurface), depthSurface->width, depthSurface->height,
                                kBlitDepth);
    // The current setup is bound again, so that drawing continues on it after the blit.
    BindSetup(kCurrent);
}
