#pragma once

#include <cstdint>

#include "Classes/Talvo/DisplayManager.h"

namespace eagl
{
class Context;
class EAGLLayer;
} // namespace eagl

// A display's surface with OpenGL ES: the system framebuffer over the layer's storage, an
// optional separate target texture at the rendering resolution, an optional multisample
// framebuffer and a depth (and stencil) renderbuffer. Records are zero-filled; the layer
// and context are retained by the record.
struct TalvoDisplaySurfaceGLES : TalvoDisplaySurfaceBase
{
    eagl::EAGLLayer* layer;
    eagl::Context* context;
    uint32_t systemFramebuffer;
    uint32_t systemColorRenderbuffer;
    uint32_t targetFramebuffer;
    uint32_t targetColorTexture;
    uint32_t msaaFramebuffer;
    uint32_t msaaColorRenderbuffer;
    RenderSurfaceBase* resolvedColorSurface;
    uint32_t depthRenderbuffer;
    uint32_t colorFormat;
    uint32_t depthFormat;
};

// Capability flags set by InitRenderingGLES (InitRenderingMTL marks multisampling too).
struct SurfaceCapsGLES
{
    bool discardSupported = false;
    bool multisampleSupported = false;
    bool packedDepthStencilSupported = false;
};
SurfaceCapsGLES& GetSurfaceCapsGLES();
// Where the extension entry points come from (null: the EAGL layer's look-up by name).
void SetGLESExtensionLookup(void* (*lookup)(const char* name));

void InitRenderingGLES();
void CreateSystemRenderingSurfaceGLES(TalvoDisplaySurfaceGLES* surface);
void DestroySystemRenderingSurfaceGLES(TalvoDisplaySurfaceGLES* surface);
void CreateRenderingSurfaceGLES(TalvoDisplaySurfaceGLES* surface);
void DestroyRenderingSurfaceGLES(TalvoDisplaySurfaceGLES* surface);
void CreateSharedDepthbufferGLES(TalvoDisplaySurfaceGLES* surface);
void DestroySharedDepthbufferGLES(TalvoDisplaySurfaceGLES* surface);
void CreateEngineRenderBuffersGLES(TalvoDisplaySurfaceGLES* surface);
void DestroyEngineRenderBuffersGLES(TalvoDisplaySurfaceGLES* surface);
void PreparePresentGLES(TalvoDisplaySurfaceGLES* surface);
void PresentGLES(TalvoDisplaySurfaceGLES* surface);
void StartFrameRenderingGLES(TalvoDisplaySurfaceGLES* surface);
void EndFrameRenderingGLES(TalvoDisplaySurfaceGLES* surface);

// Reads the GL error; when there is one prints "OpenGLES error 0x%04X in %s:%i\n".
void CheckGLESError(const char* file, int line);
#define TALVO_CHECK_GLES_ERROR() CheckGLESError(__FILE__, __LINE__)

// A new context with the API and share group of context; without one, of api alone.
// Retained for the caller (null on failure).
eagl::Context* CreateSharedContextEAGL(eagl::Context* context, int32_t api);
bool TalvoMakeCurrentContextEAGL(eagl::Context* context);
eagl::Context* TalvoGetCurrentContextEAGL();
// The main display's context (null before its surface exists or with Metal).
eagl::Context* TalvoGetMainDisplayContextGLES();

// Remembers the current context and makes the given one current when it differs; puts
// the remembered one back on destruction when it switched. A Metal surface switches
// nothing.
class EAGLContextSetCurrentScope
{
public:
    explicit EAGLContextSetCurrentScope(eagl::Context* context);
    explicit EAGLContextSetCurrentScope(TalvoDisplaySurfaceBase* surface);
    ~EAGLContextSetCurrentScope();
    EAGLContextSetCurrentScope(const EAGLContextSetCurrentScope&) = delete;
    EAGLContextSetCurrentScope& operator=(const EAGLContextSetCurrentScope&) = delete;

private:
    void Enter(eagl::Context* context);
    eagl::Context* m_Previous = nullptr; // retained while remembered
    bool m_Switched = false;
};

// The OpenGL ES variant of the display manager's surface work (installed by the
// composition root for API codes 2 and 3).
const DisplaySurfaceVariant& GetDisplaySurfaceVariantGLES();
