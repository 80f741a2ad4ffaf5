#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GLES/BlitProgramGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/RenderSurfaceGLES.h"

class ContextGLES;
class ContextTableGLES;
class ImageReference;

// The cache key of a set of surfaces, compared field by field in this order.
struct FramebufferKeyGLES
{
    int32_t colorCount = 0; // 0 when the only colour surface has no storage
    int32_t colorTextures[RenderTargetSetup::kMaxColorSurfaces] = {};
    uint32_t colorRenderbuffers[RenderTargetSetup::kMaxColorSurfaces] = {};
    uint8_t hasDepth = 0;
    uint32_t depthRenderbuffer = 0;
    int32_t depthTexture = 0;
    uint32_t stencilRenderbuffer = 0;
    int32_t mipLevel = 0;
    int32_t cubeFace = -1;

    static FramebufferKeyGLES FromSetup(const RenderTargetSetup& setup);
    bool operator<(const FramebufferKeyGLES& other) const;
};

// Turns each distinct set of render surfaces into one cached framebuffer object, keeps the
// requested (pending) and bound (current) targets apart so that a target switch costs
// nothing until something draws, applies load and store hints, filters viewport and
// scissor calls, and keeps its cache right when surfaces go, also from other contexts.
// One per GL context; used only while that context is current.
class FramebufferManagerGLES
{
public:
    enum Which : int32_t
    {
        kBackBuffer = 0,
        kPending = 1,
        kCurrent = 2,
    };

    FramebufferManagerGLES(FunctionTableGLES& gl, FramebufferDeviceGLES& device, ContextGLES* context);
    ~FramebufferManagerGLES();
    FramebufferManagerGLES(const FramebufferManagerGLES&) = delete;
    FramebufferManagerGLES& operator=(const FramebufferManagerGLES&) = delete;

    // The back buffer: fbo, or a framebuffer made for the surfaces when 0xFFFFFFFF.
    void InitBackBuffer(RenderSurfaceGLES*& colorOut, RenderSurfaceGLES*& depthOut, uint32_t fbo);
    // A back buffer made by the platform (fbo) or, for the own variant, here.
    void SetBackBuffer(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth, uint32_t fbo);
    void SetBackBufferOwnFbo(const RenderSurfaceGLES* color, const RenderSurfaceGLES* depth);
    // Stores a framebuffer made elsewhere under the setup's key.
    void RegisterFramebuffer(const RenderTargetSetup& setup, uint32_t fbo);
    static void InitRenderTargetSetup(RenderTargetSetup& setup, RenderSurfaceBase* color, RenderSurfaceBase* depth);

    uint32_t GetOrCreateFramebuffer(const RenderTargetSetup& setup);
    uint32_t GetFramebufferForColor(RenderSurfaceBase* surface);
    uint32_t GetFramebufferForDepth(RenderSurfaceBase* surface);

    void SetRenderTargets(const RenderTargetSetup& setup);
    void Activate(Which which, bool dontCareLoads);
    void BindSetup(Which which);
    // Before every draw, clear, copy and resolve: binds a pending target and applies its
    // load hints.
    void PrepareForDraw();
    // flags: 1 colour, 2 depth, 4 stencil.
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, int32_t stencil);
    void SetViewport(const FramebufferRectGLES& rect);
    void SetScissor(const FramebufferRectGLES& rect);

    void DiscardAttachments(const bool colorFlags[RenderTargetSetup::kMaxColorSurfaces], bool depth);
    void DiscardContents(RenderSurfaceBase* surface);
    void EndFrameDiscard();

    // The surface goes: its framebuffers here now, in the table's other contexts when they
    // next become current; its texture and renderbuffers are deleted.
    void OnSurfaceDestroyed(RenderSurfaceBase* surface, ContextTableGLES* contextTable);
    void ScheduleSurfaceRemoval(RenderSurfaceBase* surface);
    void ProcessDeferredDeletes();

    void OnMakeCurrent(RenderSurfaceGLES*& colorOut, RenderSurfaceGLES*& depthOut);
    void OnInvalidateState();
    // After a context loss: forgets every framebuffer and the blit program without GL calls.
    void InvalidateCache();
    BlitProgramGLES& GetBlitProgram();

    // ---- Blits, resolves, copies and read-back -----------------------------------------------
    // Copies a region of the current colour 0 into dest's texture (level 0 at (0, 0)).
    void CopyToTexture(RenderSurfaceBase* dest, int32_t x, int32_t y, int32_t width, int32_t height);
    // Reads a rectangle of the current target into image at (dstX, dstY); false for image
    // formats that cannot be read.
    bool ReadPixels(ImageReference& image, int32_t x, int32_t y, int32_t width, int32_t height, int32_t dstX,
                    int32_t dstY);
    void ResolveDepth(RenderSurfaceBase* depthSurface);
    bool NeedsResolve(const RenderSurfaceBase* src, const RenderSurfaceBase* dest);
    void ResolveInto(RenderSurfaceBase* dest, RenderSurfaceBase* src);
    RenderSurfaceGLES* CreateResolveSurface(RenderSurfaceBase* src, RenderSurfaceBase* dest);
    uint32_t GetSurfaceFormat(const RenderSurfaceBase* surface) const;
    void ReleaseResolveSurface(uint32_t drawFbo, RenderSurfaceGLES* surface);

    // ---- What is set --------------------------------------------------------------------------
    const RenderTargetSetup& GetCurrentSetup() const { return m_Current; }
    const RenderTargetSetup& GetPendingSetup() const { return m_Pending; }
    const RenderTargetSetup& GetBackBufferSetup() const { return m_BackBufferSetup; }
    uint32_t GetCurrentFramebuffer() const { return m_CurrentFbo; }
    uint32_t GetPendingFramebuffer() const { return m_PendingFbo; }
    uint32_t GetDefaultFramebuffer() const { return m_DefaultFbo; }
    bool IsCurrentValid() const { return m_CurrentValid; }
    bool IsPendingValid() const { return m_PendingValid; }
    bool IsActivationPending() const { return m_ActivationPending; }
    const FramebufferRectGLES& GetAppliedViewport() const { return m_AppliedViewport; }
    const FramebufferRectGLES& GetAppliedScissor() const { return m_AppliedScissor; }
    size_t GetCachedFramebufferCount() const { return m_Cache.size(); }
    RenderSurfaceGLES* GetBackBufferColor() { return &m_BackBufferColor; }
    RenderSurfaceGLES* GetBackBufferDepth() { return &m_BackBufferDepth; }
    int32_t deviceValue = 0; // kept for the device

private:
    void BuildBackBufferSetup();
    void SetDefaultFramebuffer(uint32_t fbo);
    void ApplyPendingDiscards();
    void ApplyViewportAndScissor();
    void DeleteFramebuffersUsing(const std::vector<TextureID>& textures, const std::vector<uint32_t>& renderbuffers);
    void RecoverTargets();
    void LabelFramebuffer(uint32_t fbo, const RenderTargetSetup& setup);

    std::map<FramebufferKeyGLES, uint32_t> m_Cache;
    RenderTargetSetup m_BackBufferSetup;
    RenderTargetSetup m_Current;
    uint32_t m_CurrentFbo = 0;
    FramebufferRectGLES m_AppliedViewport{};
    FramebufferRectGLES m_AppliedScissor{};
    bool m_CurrentValid = false;
    RenderTargetSetup m_Pending;
    uint32_t m_PendingFbo = 0;
    FramebufferRectGLES m_RequestedViewport{};
    FramebufferRectGLES m_RequestedScissor{};
    bool m_PendingValid = false;
    bool m_ActivationPending = false;
    bool m_ViewportKnown = false;
    bool m_ScissorKnown = false;
    FunctionTableGLES* m_GL;
    FramebufferDeviceGLES* m_Device;
    ContextGLES* m_Context;
    BlitProgramGLES m_Blit;
    uint32_t m_DefaultFbo = 0;
    RenderSurfaceGLES m_BackBufferColor;
    RenderSurfaceGLES m_BackBufferDepth;
    std::vector<TextureID> m_DeferredTextures;
    std::vector<uint32_t> m_DeferredRenderbuffers;
};

// One GL context: its framebuffer manager, its default framebuffer and vertex array.
class ContextGLES
{
public:
    ContextGLES(FunctionTableGLES& gl, FramebufferDeviceGLES& device);
    ~ContextGLES();
    ContextGLES(const ContextGLES&) = delete;
    ContextGLES& operator=(const ContextGLES&) = delete;

    FramebufferManagerGLES& GetFramebufferManager() { return m_Manager; }
    ContextDefaultsGLES& GetDefaults() { return m_Defaults; }
    uint32_t GetVertexArray() const { return m_Defaults.vertexArray; }
    void SetVertexArray(uint32_t name) { m_Defaults.vertexArray = name; }

private:
    FunctionTableGLES& m_GL;
    FramebufferManagerGLES m_Manager;
    ContextDefaultsGLES m_Defaults;
};

// Native GL contexts and their ContextGLES. Handle 1 names the main context (the first one
// ever made current).
class ContextTableGLES
{
public:
    static constexpr uintptr_t kMainContext = 1;

    ContextTableGLES(FunctionTableGLES& gl, FramebufferDeviceGLES& device);
    ~ContextTableGLES();
    ContextTableGLES(const ContextTableGLES&) = delete;
    ContextTableGLES& operator=(const ContextTableGLES&) = delete;

    // Selects (creating when new) the context of a handle and resets the GL state for it.
    ContextGLES* MakeCurrent(uintptr_t handle);
    ContextGLES* GetCurrent() const { return m_Current; }
    ContextGLES* GetMain() const { return m_Main; }
    uintptr_t GetCurrentHandle() const { return m_CurrentHandle; }
    FramebufferManagerGLES& GetFramebufferManager() { return m_Current->GetFramebufferManager(); }
    uint32_t GetDefaultFramebuffer() const { return m_Current->GetDefaults().defaultFramebuffer; }
    // The current context's vertex array, re-made when GL no longer knows it.
    uint32_t GetVertexArray();
    // Schedules the removal in every context but the current one.
    void OnSurfaceDestroyed(RenderSurfaceBase* surface);
    // After a context loss: every context forgets its framebuffers; none is current.
    void InvalidateAll();
    size_t GetContextCount() const { return m_Contexts.size(); }

private:
    FunctionTableGLES& m_GL;
    FramebufferDeviceGLES& m_Device;
    std::map<uintptr_t, ContextGLES*> m_Contexts;
    uintptr_t m_CurrentHandle = 0;
    ContextGLES* m_Current = nullptr;
    uintptr_t m_MainHandle = 0;
    ContextGLES* m_Main = nullptr;
};
