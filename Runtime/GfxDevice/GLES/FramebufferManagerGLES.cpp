/*
 * Maps sets of render surfaces to GL framebuffers and delays binding them until something is drawn
 * or cleared. SetRenderTargets records a pending setup and finds or builds its framebuffer through
 * a cache keyed by surface names; PrepareForDraw then makes it current, applies viewport and
 * scissor and acts on the surfaces' load actions. Each context has its own manager, and with it
 * its own cache and default framebuffer, while the context table picks the current one. When a
 * surface goes away, the current context drops the framebuffers using it at once, whereas the
 * others queue its names until they are made current.
 */
#include "Runtime/GfxDevice/GLES/FramebufferManagerGLES.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/SurfaceStorageGLES.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
bool SameRect(const FramebufferRectGLES& a, const FramebufferRectGLES& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The surface must not be null: a setup without depth would otherwise count as containing it. The
// callers here check for null beforehand.
bool SetupContains(const RenderTargetSetup& setup, const RenderSurfaceBase* surface)
{
    for (int32_t i = 0; i < setup.colorCount && i < RenderTargetSetup::kMaxColorSurfaces; ++i)
    {
        if (setup.color[i] == surface)
            return true;
    }
    return setup.depth == surface;
}

// Bounds the count to the array size, so loops over the colour slots stay in range even for a
// negative or oversized colorCount.
int32_t ColorCount(const RenderTargetSetup& setup)
{
    return std::clamp(setup.colorCount, 0, static_cast<int32_t>(RenderTargetSetup::kMaxColorSurfaces));
}

// Whether any of the values (0 never counts) is in the list.
template <class T>
bool Listed(const std::vector<T>& list, T value)
{
    return value != T() && std::find(list.begin(), list.end(), value) != list.end();
}
} // namespace

// ---- Key -------------------------------------------------------------------------------------

FramebufferKeyGLES FramebufferKeyGLES::FromSetup(const RenderTargetSetup& setup)
{
    FramebufferKeyGLES key;
    key.colorCount = ColorCount(setup);
    // A lone colour surface without storage is treated as no colour at all, so such a setup shares
    // its key with a depth-only one using the same depth, mip level and cube face.
    if (key.colorCount == 1 && setup.color[0] != nullptr && HasNoStorage(*setup.color[0]))
        key.colorCount = 0;
    for (int32_t i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceGLES* surface = AsGLES(setup.color[i]);
        // A null slot still counts towards colorCount and keeps its position, which keeps colour
        // in slot 1 distinct from the same colour in slot 0.
        if (surface == nullptr)
            continue;
        key.colorTextures[i] = surface->textureID.m_ID;
        key.colorRenderbuffers[i] = surface->renderbuffer;
    }
    const RenderSurfaceGLES* depth = AsGLES(setup.depth);
    key.hasDepth = depth != nullptr && !HasNoStorage(*depth) ? 1 : 0;
    if (key.hasDepth)
    {
        key.depthRenderbuffer = depth->renderbuffer;
        key.depthTexture = depth->textureID.m_ID;
        key.stencilRenderbuffer = depth->stencilRenderbuffer;
    }
    key.mipLevel = setup.mipLevel;
    key.cubeFace = setup.cubeFace;
    return key;
}

// Strict ordering for the cache map, in which two keys are equal when neither is less. Any field
// that influences the attachments has to take part here, or two different setups would be handed
// the same framebuffer.
bool FramebufferKeyGLES::operator<(const FramebufferKeyGLES& other) const
{
    // Signed fields compare as unsigned values, so the cubeFace of -1 used for "no face" becomes
    // 0xFFFFFFFF and sorts after faces 0 to 5.
    const auto u = [](int32_t value) { return static_cast<uint32_t>(value); };
    if (colorCount != other.colorCount)
        return u(colorCount) < u(other.colorCount);
    for (int32_t i = 0; i < colorCount; ++i)
    {
        if (colorTextures[i] != other.colorTextures[i])
            return u(colorTextures[i]) < u(other.colorTextures[i]);
        if (colorRenderbuffers[i] != other.colorRenderbuffers[i])
            return colorRenderbuffers[i] < other.colorRenderbuffers[i];
    }
    if (hasDepth != other.hasDepth)
        return hasDepth < other.hasDepth;
    // The depth names count only when both keys have depth; hasDepth is already known to be equal
    // at this point.
    if (hasDepth)
    {
        if (depthRenderbuffer != other.depthRenderbuffer)
            return depthRenderbuffer < other.depthRenderbuffer;
        if (depthTexture != other.depthTexture)
            return u(depthTexture) < u(other.depthTexture);
        if (stencilRenderbuffer != other.stencilRenderbuffer)
            return stencilRenderbuffer < other.stencilRenderbuffer;
    }
    if (mipLevel != other.mipLevel)
        return u(mipLevel) < u(other.mipLevel);
    return u(cubeFace) < u(other.cubeFace);
}

// ---- Manager ---------------------------------------------------------------------------------

FramebufferManagerGLES::FramebufferManagerGLES(FunctionTableGLES& gl, FramebufferDeviceGLES& device,
                                               ContextGLES* context)
    : m_GL(&gl), m_Device(&device), m_Context(context)
{
    std::memset(&m_BackBufferSetup, 0, sizeof(m_BackBufferSetup));
    std::memset(&m_Current, 0, sizeof(m_Current));
    std::memset(&m_Pending, 0, sizeof(m_Pending));
    std::memset(static_cast<void*>(&m_BackBufferColor), 0, sizeof(m_BackBufferColor));
    std::memset(static_cast<void*>(&m_BackBufferDepth), 0, sizeof(m_BackBufferDepth));
    // -1 means no cube face. The zero left by memset would name the first face and give a
    // different cache key from setups made by InitRenderTargetSetup.
    m_Current.cubeFace = m_Pending.cubeFace = m_BackBufferSetup.cubeFace = -1;
}

FramebufferManagerGLES::~FramebufferManagerGLES() = default;

void FramebufferManagerGLES::InitRenderTargetSetup(RenderTargetSetup& setup, RenderSurfaceBase* color,
                                                   RenderSurfaceBase* depth)
{
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = color;
    setup.colorCount = color != nullptr ? 1 : 0;
    setup.depth = depth;
    setup.mipLevel = 0;
    setup.cubeFace = -1;
}

void FramebufferManagerGLES::BuildBackBufferSetup()
{
    InitRenderTargetSetup(m_BackBufferSetup, &m_BackBufferColor, &m_BackBufferDepth);
}

// Starts the back buffer over from zeroed surfaces. The pointers handed out refer to members of
// this manager, so they stay valid only as long as it lives, and later calls change the surfaces
// behind them.
void FramebufferManagerGLES::InitBackBuffer(RenderSurfaceGLES*& colorOut, RenderSurfaceGLES*& depthOut, uint32_t fbo)
{
    std::memset(static_cast<void*>(&m_BackBufferColor), 0, sizeof(m_BackBufferColor));
    std::memset(static_cast<void*>(&m_BackBufferDepth), 0, sizeof(m_BackBufferDepth));
    m_BackBufferColor.samples = 1;
    m_BackBufferColor.dimension = kTexDim2D;
    m_BackBufferColor.isColor = 1;
    m_BackBufferColor.backBuffer = 1;
    m_BackBufferDepth.backBuffer = 1;
    BuildBackBufferSetup();
    // 0xFFFFFFFF asks for a framebuffer from the cache or a new one; any other value, including 0
    // for the window's own framebuffer, is taken as given.
    if (fbo == 0xFFFFFFFFu)
        fbo = GetOrCreateFramebuffer(m_BackBufferSetup);
    // Storing the name under the back buffer's key lets a later SetRenderTargets with these
    // surfaces find this framebuffer instead of building another.
    m_Cache[FramebufferKeyGLES::FromSetup(m_BackBufferSetup)] = fbo;
    SetDefaultFramebuffer(fbo);
    colorOut = &m_BackBufferColor;
    depthOut = &m_BackBufferDepth;
}

// Takes over surfaces that come with their own framebuffer. A null surface leaves the earlier copy
// in place, and the setup keeps pointing at the member copies, never at the caller's objects.
void FramebufferManagerGLES::SetBackBuffer(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth,
                                           uint32_t fbo)
{
    // Only the base-class bytes are copied; whatever RenderSurfaceGLES holds beyond them keeps its
    // present value in the member.
    if (color != nullptr)
        std::memcpy(static_cast<void*>(&m_BackBufferColor), static_cast<const void*>(color),
                    sizeof(RenderSurfaceBase));
    if (depth != nullptr)
        std::memcpy(static_cast<void*>(&m_BackBufferDepth), static_cast<const void*>(depth),
                    sizeof(RenderSurfaceBase));
    BuildBackBufferSetup();
    m_Cache[FramebufferKeyGLES::FromSetup(m_BackBufferSetup)] = fbo;
    SetDefaultFramebuffer(fbo);
}

// Differs from SetBackBuffer in where the framebuffer comes from: it is looked up or built from
// the copied surfaces, and GetOrCreateFramebuffer does the caching.
void FramebufferManagerGLES::SetBackBufferOwnFbo(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth)
{
    if (color != nullptr)
        std::memcpy(static_cast<void*>(&m_BackBufferColor), static_cast<const void*>(color),
                    sizeof(RenderSurfaceBase));
    if (depth != nullptr)
        std::memcpy(static_cast<void*>(&m_BackBufferDepth), static_cast<const void*>(depth),
                    sizeof(RenderSurfaceBase));
    BuildBackBufferSetup();
    SetDefaultFramebuffer(GetOrCreateFramebuffer(m_BackBufferSetup));
}

void FramebufferManagerGLES::SetDefaultFramebuffer(uint32_t fbo)
{
    m_DefaultFbo = fbo;
    // A state reset of the context binds it.
    if (m_Context != nullptr)
        m_Context->GetDefaults().defaultFramebuffer = fbo;
}

// Replaces whatever name the key had. From then on the framebuffer is treated like one built here,
// so DeleteFramebuffersUsing deletes it once one of its surfaces goes away.
void FramebufferManagerGLES::RegisterFramebuffer(const RenderTargetSetup& setup, uint32_t fbo)
{
    m_Cache[FramebufferKeyGLES::FromSetup(setup)] = fbo;
}

// A hit returns the cached name without touching GL. A miss builds the framebuffer on the draw
// binding, restores the earlier binding and stores the result, so callers can ask for one in the
// middle of other work.
uint32_t FramebufferManagerGLES::GetOrCreateFramebuffer(const RenderTargetSetup& setup)
{
    const FramebufferKeyGLES key = FramebufferKeyGLES::FromSetup(setup);
    const auto found = m_Cache.find(key);
    if (found != m_Cache.end())
        return found->second;

    FunctionTableGLES& gl = *m_GL;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const EnumTablesGLES& tables = gl.GetEnumTables();
    const uint32_t fbo = gl.GenFramebuffer();
    const uint32_t previous = gl.GetBoundFramebuffer(0);
    gl.BindFramebuffer(0, fbo);
    const GLenum target = caps.gles.drawFramebufferTarget != 0 ? caps.gles.drawFramebufferTarget : GL_FRAMEBUFFER;

    const int32_t colorCount = ColorCount(setup);
    for (int32_t i = 0; i < colorCount; ++i)
    {
        const RenderSurfaceGLES* surface = AsGLES(setup.color[i]);
        if (surface == nullptr || HasNoStorage(*surface))
            continue;
        const GLenum attachment = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
        const TextureRecordGLES* record = FindTextureRecordGLES(surface->textureID);
        // Without a live texture, or with format index 0, the surface is attached through its
        // renderbuffer name instead.
        if (record == nullptr || record->name == 0 || surface->formatIndex == 0)
        {
            gl.glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, surface->renderbuffer);
            continue;
        }
        int32_t level = setup.mipLevel;
        // The requested level stays in the key even when it is lowered here, so levels 0 and 2
        // give two cache entries that both render to level 0 on such a device.
        if (level != 0 && !caps.hasMipMapRenderTextures)
        {
            WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
            level = 0;
        }
        // The face is clamped because an unset cubeFace of -1 would give an enum below the first
        // face; -1 attaches face 0 and 7 attaches face 5.
        if (surface->dimension == kTexDimCube)
            gl.glFramebufferTexture2D(target, attachment,
                                      static_cast<GLenum>(GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::clamp(setup.cubeFace, 0, 5)),
                                      record->name, level);
        else if (surface->samples >= 2 && caps.hasMultisampleAutoResolve && gl.glFramebufferTexture2DMultisample != nullptr)
            gl.glFramebufferTexture2DMultisample(target, attachment, GL_TEXTURE_2D, record->name, level,
                                                 surface->samples);
        else
            gl.glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, record->name, level);
    }

    const RenderSurfaceGLES* depth = AsGLES(setup.depth);
    if (depth != nullptr && !HasNoStorage(*depth))
    {
        // The format decides whether stencil shares storage with depth; the branches below also
        // consider a separate stencil renderbuffer.
        const bool stencil = tables.IsDepthStencilFormat(depth->formatIndex);
        const TextureRecordGLES* record = FindTextureRecordGLES(depth->textureID);
        if (record != nullptr && record->name != 0)
        {
            // Depth is attached at level 0 whatever setup.mipLevel says; the mip level applies to
            // colour textures only.
            gl.glFramebufferTexture2D(target, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, record->name, 0);
            if (stencil && caps.hasStencilWithDepthTextures && depth->stencilRenderbuffer != 0)
                gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                             depth->stencilRenderbuffer);
            else if (stencil && caps.hasStencilWithDepthTextures)
                gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, record->name, 0);
            else
                gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        else
        {
            gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth->renderbuffer);
            // A separate stencil renderbuffer wins. Otherwise a packed format attaches the depth
            // renderbuffer a second time as stencil, and a depth-only format passes 0, which
            // leaves stencil empty.
            const uint32_t stencilName =
                depth->stencilRenderbuffer != 0 ? depth->stencilRenderbuffer : (stencil ? depth->renderbuffer : 0);
            gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilName);
        }
    }

    // Draw buffers are stored in the framebuffer object, so setting them once while it is bound is
    // enough. With colour, empty, colour in three slots the list is attachment 0, GL_NONE,
    // attachment 2, which keeps shader output i on slot i.
    if (colorCount > 0 && caps.gles.hasDrawBuffers)
    {
        uint32_t buffers[RenderTargetSetup::kMaxColorSurfaces];
        for (int32_t j = 0; j < colorCount; ++j)
            buffers[j] = setup.color[j] == nullptr || HasNoStorage(*setup.color[j])
                             ? static_cast<uint32_t>(GL_NONE)
                             : static_cast<uint32_t>(GL_COLOR_ATTACHMENT0 + j);
        gl.SetDrawBuffers(colorCount, buffers);
    }
    else if (key.colorCount == 0 && caps.gles.desktopWithoutES2Compatibility)
    {
        const uint32_t none = GL_NONE;
        gl.SetDrawBuffers(1, &none);
    }

    if (caps.gles.hasDebugLabel)
        LabelFramebuffer(fbo, setup);

    gl.BindFramebuffer(0, previous);
    m_Cache.emplace(key, fbo);
    return fbo;
}

// Gives the framebuffer a debug label only when its attachments agree on one: colour and depth
// both labelled "Shadow" name it "Shadow", while "Shadow" and "Main" leave it unlabelled.
void FramebufferManagerGLES::LabelFramebuffer(uint32_t fbo, const RenderTargetSetup& setup)
{
    FunctionTableGLES& gl = *m_GL;
    std::string common;
    bool first = true;
    // Returns false only for a label that differs from the first one seen. Surfaces that are null
    // or have no storage return true, so they cannot prevent a label.
    const auto compare = [&](const RenderSurfaceGLES* surface) {
        if (surface == nullptr || HasNoStorage(*surface))
            return true;
        char text[129] = {};
        int32_t length = 0;
        const TextureRecordGLES* record = FindTextureRecordGLES(surface->textureID);
        if (record != nullptr && record->name != 0)
            gl.GetObjectLabel(kGLObjectTexture, record->name, 128, &length, text);
        else
            gl.GetObjectLabel(kGLObjectRenderbuffer, surface->renderbuffer, 128, &length, text);
        // The buffer has one byte more than the 128 passed as its size, so the terminator fits
        // even when the reported length is clamped to 128.
        text[std::clamp(length, 0, 128)] = '\0';
        if (first)
        {
            common = text;
            first = false;
            return true;
        }
        return common == text;
    };
    for (int32_t i = 0; i < ColorCount(setup); ++i)
    {
        if (!compare(AsGLES(setup.color[i])))
            return;
    }
    if (!compare(AsGLES(setup.depth)) || common.empty())
        return;
    gl.ObjectLabel(kGLObjectFramebuffer, fbo, static_cast<int32_t>(common.size()), common.c_str());
}

// A null surface gives a colour count of 0 rather than an empty slot, because
// InitRenderTargetSetup derives the count from the pointer.
uint32_t FramebufferManagerGLES::GetFramebufferForColor(RenderSurfaceBase* surface)
{
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, surface, nullptr);
    return GetOrCreateFramebuffer(setup);
}

uint32_t FramebufferManagerGLES::GetFramebufferForDepth(RenderSurfaceBase* surface)
{
    RenderTargetSetup setup;
    InitRenderTargetSetup(setup, nullptr, surface);
    return GetOrCreateFramebuffer(setup);
}

// Carries out what DiscardContents requested by setting storeAction to 1. The action is reset as
// it is collected, so each request is acted on once, even if the device turns out not to support
// invalidation.
void FramebufferManagerGLES::ApplyPendingDiscards()
{
    if (!m_CurrentValid)
        return;
    bool colors[RenderTargetSetup::kMaxColorSurfaces] = {};
    bool any = false;
    for (int32_t i = 0; i < ColorCount(m_Current); ++i)
    {
        RenderSurfaceBase* surface = m_Current.color[i];
        if (surface != nullptr && surface->storeAction == 1)
        {
            colors[i] = true;
            surface->storeAction = 0;
            any = true;
        }
    }
    bool depth = false;
    if (m_Current.depth != nullptr && m_Current.depth->storeAction == 1)
    {
        depth = true;
        m_Current.depth->storeAction = 0;
        any = true;
    }
    if (any)
        DiscardAttachments(colors, depth);
}

// Nothing is bound to the new target here; PrepareForDraw does that, so switching targets several
// times without drawing costs no GL binds beyond those for building a missing framebuffer.
void FramebufferManagerGLES::SetRenderTargets(const RenderTargetSetup& setup)
{
    // Comes first because discards concern the targets being left, which m_Current still
    // describes.
    ApplyPendingDiscards();
    m_Pending = setup;
    m_PendingValid = true;
    // A surface with a zero width or height stands for the back buffer. With both surfaces
    // replaced, one colour, mip level 0 and cubeFace -1, the key matches the one stored by
    // InitBackBuffer and leads to the default framebuffer.
    if (m_Pending.color[0] != nullptr && (m_Pending.color[0]->width == 0 || m_Pending.color[0]->height == 0))
        m_Pending.color[0] = &m_BackBufferColor;
    if (m_Pending.depth != nullptr && (m_Pending.depth->width == 0 || m_Pending.depth->height == 0))
        m_Pending.depth = &m_BackBufferDepth;
    m_ActivationPending = true;
    const RenderSurfaceBase* sized = m_Pending.color[0] != nullptr ? m_Pending.color[0] : m_Pending.depth;
    const int32_t width = sized != nullptr ? sized->width : 0;
    const int32_t height = sized != nullptr ? sized->height : 0;
    // Each target change resets viewport and scissor to the size of the first colour surface, or
    // of depth if there is none. Callers wanting a smaller area must set it after this call, not
    // before.
    m_RequestedViewport = m_RequestedScissor = FramebufferRectGLES{0, 0, width, height};
    m_PendingFbo = GetOrCreateFramebuffer(m_Pending);
}

// Works on a copy of the chosen setup, because SetRenderTargets writes m_Pending and may be given
// the pending setup itself.
void FramebufferManagerGLES::Activate(Which which, bool dontCareLoads)
{
    RenderTargetSetup setup = which == kBackBuffer ? m_BackBufferSetup : which == kPending ? m_Pending : m_Current;
    if (dontCareLoads)
    {
        for (uint8_t& hint : setup.colorLoadAction)
            hint = kRenderBufferDontCare;
        setup.depthLoadAction = kRenderBufferDontCare;
        // PrepareForDraw looks at the load action in the surface, not at the one in the setup, so
        // both are changed. The surface is shared, hence this outlives the local copy.
        if (setup.color[0] != nullptr)
            setup.color[0]->loadAction = kRenderBufferDontCare;
        if (setup.depth != nullptr)
            setup.depth->loadAction = kRenderBufferDontCare;
    }
    SetRenderTargets(setup);
}

// GL is called only when the requested rectangle differs from the one last applied, or when the
// known flag was cleared because GL's state may have changed.
void FramebufferManagerGLES::ApplyViewportAndScissor()
{
    if (!m_ViewportKnown || !SameRect(m_AppliedViewport, m_RequestedViewport))
    {
        m_GL->glViewport(m_RequestedViewport.x, m_RequestedViewport.y, m_RequestedViewport.width,
                         m_RequestedViewport.height);
        m_AppliedViewport = m_RequestedViewport;
        m_ViewportKnown = true;
    }
    if (!m_ScissorKnown || !SameRect(m_AppliedScissor, m_RequestedScissor))
    {
        m_GL->glScissor(m_RequestedScissor.x, m_RequestedScissor.y, m_RequestedScissor.width,
                        m_RequestedScissor.height);
        m_AppliedScissor = m_RequestedScissor;
        m_ScissorKnown = true;
    }
}

// The remaining value, neither back buffer nor pending, rebinds m_Current as it stands. Viewport
// and scissor come after the bind and make up for requests that were only recorded while
// activation was pending.
void FramebufferManagerGLES::BindSetup(Which which)
{
    if (which == kBackBuffer)
    {
        m_Current = m_BackBufferSetup;
        m_CurrentFbo = m_DefaultFbo;
    }
    else if (which == kPending)
    {
        m_Current = m_Pending;
        m_CurrentFbo = m_PendingFbo;
    }
    m_CurrentValid = true;
    m_GL->BindFramebuffer(0, m_CurrentFbo);
    ApplyViewportAndScissor();
}

// Must run before anything is drawn to the pending targets. It does its work once per activation;
// later calls return at once until SetRenderTargets or a state invalidation raises the flag again.
void FramebufferManagerGLES::PrepareForDraw()
{
    if (!m_ActivationPending)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    BindSetup(kPending);
    // Mipmaps queued by earlier targets are generated before the loop below queues the new ones,
    // whose contents have yet to be drawn.
    m_Device->GenerateMipsForPendingSurfaces();

    int32_t depthHint = 0;
    if (m_Current.depth != nullptr)
    {
        depthHint = m_Current.depth->loadAction;
        // Load actions are read once and put back to load, so a don't-care affects just this
        // activation and a later return to the surface keeps its contents.
        m_Current.depth->loadAction = kRenderBufferLoad;
    }
    bool dontCare[RenderTargetSetup::kMaxColorSurfaces] = {};
    bool anyColor = false;
    for (int32_t i = 0; i < ColorCount(m_Current); ++i)
    {
        RenderSurfaceBase* surface = m_Current.color[i];
        if (surface == nullptr)
            continue;
        dontCare[i] = surface->loadAction == kRenderBufferDontCare;
        anyColor = anyColor || dontCare[i];
        surface->loadAction = kRenderBufferLoad;
        const int32_t autoMips = kSurfaceCreateAutoGenMips | kSurfaceCreateMipmap;
        // Both flags have to be set: automatic generation means nothing for a surface without mip
        // levels, so one bit alone queues no work.
        if ((surface->flags & autoMips) == autoMips)
            m_Device->AddPendingMipmap(surface);
    }
    // Devices behind this flag are told through invalidation that the old contents are not needed;
    // those behind the next flag get a clear instead.
    if (caps.gles.adrenoFlag)
        DiscardAttachments(dontCare, depthHint == kRenderBufferDontCare);
    if (caps.gles.isPowerVROrMali)
    {
        // Bits are 1 colour, 2 depth and 4 stencil. A don't-care on both colour and depth gives 1
        // + 2 + 4 = 7, on depth alone 6, and with none the clear is skipped.
        uint32_t flags = anyColor ? 1u : 0u;
        if (depthHint == kRenderBufferDontCare)
            flags |= 2u | 4u;
        if (flags != 0)
            m_Device->ClearMasked(flags, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    }
    m_ActivationPending = false;
}

void FramebufferManagerGLES::Clear(uint32_t flags, const ColorRGBAf& color, float depth, int32_t stencil)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // This check has to precede PrepareForDraw, which would otherwise see the don't-care and issue
    // its own clear just before the requested one.
    if (caps.gles.isPowerVROrMali && m_ActivationPending && m_Pending.color[0] != nullptr &&
        SameRect(m_RequestedViewport, FramebufferRectGLES{0, 0, m_Pending.color[0]->width, m_Pending.color[0]->height}))
    {
        // The clear covers the whole target: no need to clear it for a don't-care load.
        m_Pending.color[0]->loadAction = kRenderBufferLoad;
        if (m_Pending.depth != nullptr)
            m_Pending.depth->loadAction = kRenderBufferLoad;
    }
    PrepareForDraw();
    const RenderSurfaceGLES* color0 = AsGLES(m_Current.color[0]);
    const RenderSurfaceGLES* depthSurface = AsGLES(m_Current.depth);
    const bool depthStorage = depthSurface != nullptr && !HasNoStorage(*depthSurface);
    uint32_t mask = 0;
    // Requested bits without a matching surface are dropped. Asking for 7 on a target with colour
    // and a depth-only format that is not the back buffer passes on 1 + 2 = 3.
    if ((flags & 1u) != 0 && m_Current.colorCount > 0 && color0 != nullptr && !HasNoStorage(*color0))
        mask |= 1u;
    if ((flags & 2u) != 0 && depthStorage)
        mask |= 2u;
    if ((flags & 4u) != 0 && depthStorage &&
        (depthSurface->backBuffer != 0 || m_GL->GetEnumTables().IsDepthStencilFormat(depthSurface->formatIndex)))
        mask |= 4u;
    m_Device->ClearMasked(mask, color, depth, stencil);
}

// While an activation is pending the rectangle is only recorded, as the old target is still bound;
// BindSetup applies the last one recorded.
void FramebufferManagerGLES::SetViewport(const FramebufferRectGLES& rect)
{
    m_RequestedViewport = rect;
    if (m_ActivationPending)
        return;
    if (!m_ViewportKnown || !SameRect(m_AppliedViewport, rect))
    {
        m_GL->glViewport(rect.x, rect.y, rect.width, rect.height);
        m_AppliedViewport = rect;
        m_ViewportKnown = true;
    }
}

// Follows the same rule as SetViewport, with its own applied rectangle and known flag, so either
// can change without the other being sent again.
void FramebufferManagerGLES::SetScissor(const FramebufferRectGLES& rect)
{
    m_RequestedScissor = rect;
    if (m_ActivationPending)
        return;
    if (!m_ScissorKnown || !SameRect(m_AppliedScissor, rect))
    {
        m_GL->glScissor(rect.x, rect.y, rect.width, rect.height);
        m_AppliedScissor = rect;
        m_ScissorKnown = true;
    }
}

// Acts on the framebuffer bound now and takes the slots from m_Current, so the two have to agree
// when it is called. Without invalidation support it does nothing, which is valid because a
// discard is only a hint.
void FramebufferManagerGLES::DiscardAttachments(const bool colorFlags[RenderTargetSetup::kMaxColorSurfaces],
                                                bool depth)
{
    if (!GetGraphicsCaps().gles.hasInvalidateFramebuffer || m_GL->glInvalidateFramebuffer == nullptr)
        return;
    // Room for each colour slot plus depth and stencil, the most that the code below can add.
    GLenum list[RenderTargetSetup::kMaxColorSurfaces + 2];
    int32_t count = 0;
    // Framebuffer 0 has no attachment points, so GL expects GL_COLOR_EXT, GL_DEPTH_EXT and
    // GL_STENCIL_EXT there in place of the attachment names.
    const bool display = m_CurrentFbo == 0;
    for (int32_t i = 0; i < ColorCount(m_Current); ++i)
    {
        if (colorFlags[i])
            list[count++] = display ? GL_COLOR_EXT : static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
    }
    if (depth)
    {
        if (!display)
        {
            list[count++] = GL_DEPTH_ATTACHMENT;
            list[count++] = GL_STENCIL_ATTACHMENT;
        }
        else if (m_Current.depth != nullptr &&
                 (m_GL->GetEnumTables().GetFormatDesc(AsGLES(m_Current.depth)->formatIndex).flags & kGLFormatDepth) != 0)
        {
            list[count++] = GL_DEPTH_EXT;
            list[count++] = GL_STENCIL_EXT;
        }
    }
    if (count > 0)
        m_GL->glInvalidateFramebuffer(GL_FRAMEBUFFER, count, list);
}

// Marks the surface now and lets the work happen later: the store action is consumed at the next
// SetRenderTargets, the load action at the surface's next activation in PrepareForDraw.
void FramebufferManagerGLES::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool pending = m_PendingValid && SetupContains(m_Pending, surface);
    // A store discard is noted only for a surface in the valid pending setup, and any other case
    // clears an earlier request.
    surface->storeAction = pending && caps.gles.hasInvalidateFramebuffer ? 1 : 0;
    // The GPUs whose first draw acts on don't-care loads (PrepareForDraw).
    const bool dontCareLoads = caps.gles.adrenoFlag || caps.gles.isPowerVROrMali;
    surface->loadAction = dontCareLoads ? kRenderBufferDontCare : kRenderBufferLoad;
}

// Drops depth and stencil of the default framebuffer and leaves colour alone, since that is what
// gets shown. If another framebuffer is bound, the call does nothing rather than invalidate the
// wrong one.
void FramebufferManagerGLES::EndFrameDiscard()
{
    if (!GetGraphicsCaps().gles.hasInvalidateFramebuffer || m_GL->glInvalidateFramebuffer == nullptr ||
        m_GL->GetBoundFramebuffer(0) != m_DefaultFbo)
        return;
    if (m_DefaultFbo != 0)
    {
        const GLenum list[2] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        m_GL->glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, list);
    }
    else
    {
        const GLenum list[2] = {GL_DEPTH_EXT, GL_STENCIL_EXT};
        m_GL->glInvalidateFramebuffer(GL_FRAMEBUFFER, 2, list);
    }
}

// ---- Surfaces going away ------------------------------------------------------------------

void FramebufferManagerGLES::DeleteFramebuffersUsing(const std::vector<TextureID>& textures,
                                                     const std::vector<uint32_t>& renderbuffers)
{
    FunctionTableGLES& gl = *m_GL;
    const GLenum target =
        GetGraphicsCaps().gles.drawFramebufferTarget != 0 ? GetGraphicsCaps().gles.drawFramebufferTarget : GL_FRAMEBUFFER;
    const uint32_t previous = gl.GetBoundFramebuffer(0);
    bool previousDeleted = false;
    for (auto it = m_Cache.begin(); it != m_Cache.end();)
    {
        const FramebufferKeyGLES& key = it->first;
        bool uses = false;
        for (int32_t i = 0; i < key.colorCount && !uses; ++i)
            uses = Listed(textures, TextureID(key.colorTextures[i])) || Listed(renderbuffers, key.colorRenderbuffers[i]);
        if (!uses && key.hasDepth)
            uses = Listed(textures, TextureID(key.depthTexture)) || Listed(renderbuffers, key.depthRenderbuffer) ||
                   Listed(renderbuffers, key.stencilRenderbuffer);
        if (!uses)
        {
            ++it;
            continue;
        }
        // The name is copied because DeleteFramebuffer overwrites its argument with 0xFFFFFFFF;
        // for the same reason the comparison with previous comes before that call.
        uint32_t fbo = it->second;
        gl.BindFramebuffer(0, fbo);
        for (int32_t i = 0; i < key.colorCount; ++i)
            gl.glFramebufferTexture2D(target, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), GL_TEXTURE_2D, 0, 0);
        if (key.hasDepth)
        {
            gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        }
        previousDeleted = previousDeleted || fbo == previous;
        gl.DeleteFramebuffer(fbo, m_DefaultFbo);
        // erase returns the next entry, which keeps the walk valid. The key reference dies with
        // the entry, so nothing may use it past this line.
        it = m_Cache.erase(it);
    }
    // The loop moves the draw binding, so the earlier framebuffer is bound again, or the default
    // one if the earlier one was among those deleted.
    gl.BindFramebuffer(0, previousDeleted ? m_DefaultFbo : previous);
}

// Restores usable targets after a surface has vanished. A lost current setup is replaced by the
// pending one; if both are lost the back buffer becomes both; if only the pending one is lost, the
// back buffer is made pending and the current binding waits for the next draw. With both valid
// nothing happens.
void FramebufferManagerGLES::RecoverTargets()
{
    if (!m_CurrentValid && m_PendingValid)
    {
        BindSetup(kPending);
    }
    else if (!m_CurrentValid && !m_PendingValid)
    {
        BindSetup(kBackBuffer);
        SetRenderTargets(m_BackBufferSetup);
    }
    else if (!m_PendingValid)
    {
        SetRenderTargets(m_BackBufferSetup);
    }
}

// The order matters: other contexts and the mipmap queue let go first, then framebuffers are
// deleted, targets recover, and only at the end do the texture and renderbuffers themselves go.
void FramebufferManagerGLES::OnSurfaceDestroyed(RenderSurfaceBase* base, ContextTableGLES* contextTable)
{
    if (base == nullptr)
        return;
    RenderSurfaceGLES* surface = AsGLES(base);
    // Has to happen while the surface still holds its names, because the other managers copy them
    // into their queues.
    if (contextTable != nullptr)
        contextTable->OnSurfaceDestroyed(surface);
    m_Device->RemovePendingMipmap(surface);

    std::vector<TextureID> textures;
    if (surface->textureID.IsValid())
        textures.push_back(surface->textureID);
    std::vector<uint32_t> renderbuffers;
    for (uint32_t name : {surface->renderbuffer, surface->stencilRenderbuffer})
    {
        if (name != 0 && name != 0xFFFFFFFFu)
            renderbuffers.push_back(name);
    }
    DeleteFramebuffersUsing(textures, renderbuffers);

    // Both validity flags are settled before RecoverTargets, which chooses the replacement from
    // them alone.
    const bool wasPending = SetupContains(m_Pending, surface);
    m_PendingValid = m_PendingValid && !wasPending;
    m_CurrentValid = m_CurrentValid && !SetupContains(m_Current, surface);
    if (wasPending)
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
    RecoverTargets();

    if (surface->textureID.IsValid())
        m_Device->GetGfxDevice().DeleteTexture(surface->textureID);
    m_GL->DeleteRenderbuffer(surface->renderbuffer);
    m_GL->DeleteRenderbuffer(surface->stencilRenderbuffer);
    // DeleteRenderbuffer leaves 0xFFFFFFFF behind; the surface is given 0 instead, the value the
    // cache lookups treat as no renderbuffer.
    surface->renderbuffer = 0;
    surface->stencilRenderbuffer = 0;
}

// Called for contexts that are not current, so it makes no GL calls: it edits the setups and
// remembers names. Names are copied rather than the pointer because the surface may be gone when
// the queue is processed.
void FramebufferManagerGLES::ScheduleSurfaceRemoval(RenderSurfaceBase* surface)
{
    // Closes the gap left by a removed colour: A, B, C without B becomes A, C with a count of 2
    // and the remaining slots null.
    const auto remove = [surface](RenderTargetSetup& setup) {
        bool removed = false;
        int32_t kept = 0;
        for (int32_t i = 0; i < ColorCount(setup); ++i)
        {
            if (setup.color[i] == surface)
            {
                removed = true;
                continue;
            }
            setup.color[kept++] = setup.color[i];
        }
        for (int32_t i = kept; i < RenderTargetSetup::kMaxColorSurfaces; ++i)
            setup.color[i] = nullptr;
        setup.colorCount = kept;
        if (setup.depth == surface)
        {
            setup.depth = nullptr;
            removed = true;
        }
        return removed;
    };
    if (remove(m_Pending))
        m_PendingValid = false;
    if (remove(m_Current))
        m_CurrentValid = false;
    const RenderSurfaceGLES* gles = AsGLES(surface);
    if (gles->textureID.IsValid())
        m_DeferredTextures.push_back(gles->textureID);
    for (uint32_t name : {gles->renderbuffer, gles->stencilRenderbuffer})
    {
        if (name != 0 && name != 0xFFFFFFFFu)
            m_DeferredRenderbuffers.push_back(name);
    }
}

// Needs this manager's context to be current, as framebuffer names are not shared between
// contexts. It deletes only framebuffers; the queued textures and renderbuffers are deleted by
// OnSurfaceDestroyed.
void FramebufferManagerGLES::ProcessDeferredDeletes()
{
    if (m_DeferredTextures.empty() && m_DeferredRenderbuffers.empty())
        return;
    DeleteFramebuffersUsing(m_DeferredTextures, m_DeferredRenderbuffers);
    // Swapping with an empty vector gives back the memory as well, which clear would keep.
    std::vector<TextureID>().swap(m_DeferredTextures);
    std::vector<uint32_t>().swap(m_DeferredRenderbuffers);
}

// Brings the manager in line with a context that has just become current: the back buffer is set
// up again on the same default framebuffer and cached viewport and scissor are forgotten.
void FramebufferManagerGLES::OnMakeCurrent(RenderSurfaceGLES*& colorOut, RenderSurfaceGLES*& depthOut)
{
    InitBackBuffer(colorOut, depthOut, m_DefaultFbo);
    m_ActivationPending = true;
    m_CurrentFbo = m_GL->GetBoundFramebuffer(0);
    m_ViewportKnown = m_ScissorKnown = false;
    // Targets invalidated while this context was inactive are replaced before the queue is
    // processed, so framebuffers about to be deleted are no longer the chosen ones.
    RecoverTargets();
    ProcessDeferredDeletes();
}

// For use after GL state was changed elsewhere: the next PrepareForDraw rebinds the pending target
// and sends viewport and scissor again. The cache stays, as the objects themselves are unaffected.
void FramebufferManagerGLES::OnInvalidateState()
{
    m_ActivationPending = true;
    m_CurrentFbo = m_GL->GetBoundFramebuffer(0);
    m_ViewportKnown = m_ScissorKnown = false;
}

// Forgets the names without asking GL to delete anything, so the next request for a setup builds a
// new framebuffer. The back buffer's entry goes too and returns with the next InitBackBuffer or
// SetBackBuffer.
void FramebufferManagerGLES::InvalidateCache()
{
    m_Cache.clear();
    m_Blit.Forget();
}

// The program is created on first use and again after InvalidateCache has made it forget its old
// one, so callers should fetch it here each time.
BlitProgramGLES& FramebufferManagerGLES::GetBlitProgram()
{
    if (!m_Blit.IsValid())
        m_Blit.Create(*m_Device, *m_GL, 1, false);
    return m_Blit;
}

// ---- Contexts --------------------------------------------------------------------------------

ContextGLES::ContextGLES(FunctionTableGLES& gl, FramebufferDeviceGLES& device)
    : m_GL(gl), m_Manager(gl, device, this)
{
    // The vertex array belongs to whichever GL context is current, so that must already be the one
    // this object stands for.
    if (GetGraphicsCaps().gles.hasVertexArrayObject)
        m_Defaults.vertexArray = gl.GenVertexArray();
}

ContextGLES::~ContextGLES()
{
    if (m_Defaults.vertexArray != 0)
        m_GL.DeleteVertexArray(m_Defaults.vertexArray);
}

ContextTableGLES::ContextTableGLES(FunctionTableGLES& gl, FramebufferDeviceGLES& device) : m_GL(gl), m_Device(device)
{
}

// The map owns the contexts; m_Main and m_Current merely point into it and are not deleted
// separately.
ContextTableGLES::~ContextTableGLES()
{
    for (auto& entry : m_Contexts)
        delete entry.second;
}

// The first handle seen becomes the main context. After calls with handles 5 and 9, kMainContext
// selects the context of 5. Selecting the context that is already current skips the lookup but
// still resets GL state to its defaults.
ContextGLES* ContextTableGLES::MakeCurrent(uintptr_t handle)
{
    if (handle == kMainContext && m_Main != nullptr)
    {
        m_Current = m_Main;
        m_CurrentHandle = m_MainHandle;
    }
    else if (handle != m_CurrentHandle || m_Current == nullptr)
    {
        auto found = m_Contexts.find(handle);
        if (found == m_Contexts.end())
        {
            ContextGLES* context = new ContextGLES(m_GL, m_Device);
            // Tested before the new context is inserted, since afterwards the map is never empty.
            if (m_Contexts.empty())
            {
                m_Main = context;
                m_MainHandle = handle;
            }
            found = m_Contexts.emplace(handle, context).first;
        }
        m_Current = found->second;
        m_CurrentHandle = handle;
    }
    m_GL.ResetState(m_Current->GetDefaults());
    return m_Current;
}

// Returns 0 when no context is current. A stored name that GL does not recognise as a vertex array
// is replaced by a new one, which is kept in the context for later calls.
uint32_t ContextTableGLES::GetVertexArray()
{
    if (m_Current == nullptr)
        return 0;
    if (GetGraphicsCaps().gles.hasVertexArrayObject && !m_GL.IsVertexArray(m_Current->GetVertexArray()))
        m_Current->SetVertexArray(m_GL.GenVertexArray());
    return m_Current->GetVertexArray();
}

// The current context is skipped because its manager, which makes this call, deletes its own
// framebuffers directly; the rest can only queue the work.
void ContextTableGLES::OnSurfaceDestroyed(RenderSurfaceBase* surface)
{
    for (auto& entry : m_Contexts)
    {
        if (entry.second != m_Current)
            entry.second->GetFramebufferManager().ScheduleSurfaceRemoval(surface);
    }
}

void ContextTableGLES::InvalidateAll()
{
    for (auto& entry : m_Contexts)
    {
        entry.second->GetFramebufferManager().InvalidateCache();
        m_GL.BindVertexArray(entry.second->GetVertexArray());
    }
    // Clearing the current pointer forces the next MakeCurrent to select a context afresh. The
    // context objects stay in the map and are reused.
    m_Current = nullptr;
    m_CurrentHandle = 0;
}
