#pragma once

#include <cstdint>

#include "Platform/EAGL/EAGL.h"
#include "Runtime/GfxDevice/GLES/PlatformGLES.h"

class FunctionTableGLES;

// A real OpenGL ES context for tests: an EAGL context of the API (Mesa, llvmpipe without a
// GPU, no display) current on the calling thread while this lives. The EGL display stays
// initialised until the process ends.
class GLESTestContext
{
public:
    explicit GLESTestContext(int64_t api);
    ~GLESTestContext();
    GLESTestContext(const GLESTestContext&) = delete;
    GLESTestContext& operator=(const GLESTestContext&) = delete;

    // False when no context could be made current (the reason is eagl::UnavailableReason()).
    bool IsCurrent() const { return m_Current; }
    eagl::Context* Get() const { return m_Context.Get(); }

    // A framebuffer standing for the display: RGBA8 colour and depth 24 / stencil 8
    // renderbuffers of the size, made with the table's entry points. Deleted with this.
    uint32_t MakeDisplayFramebuffer(FunctionTableGLES& functions, int32_t width, int32_t height);
    // The same framebuffer made with entry points of its own, described as the platform
    // layer hands the display to a device (`PlatformGLES::getDisplayFramebuffer`). All zero
    // without a current context.
    DisplayFramebufferGLES MakeDisplay(int32_t width, int32_t height);

private:
    eagl::Ref<eagl::Context> m_Context;
    bool m_Current = false;
    // Kept from the table that made the framebuffer, which may be gone first.
    void (*m_DeleteFramebuffers)(int32_t, const uint32_t*) = nullptr;
    void (*m_DeleteRenderbuffers)(int32_t, const uint32_t*) = nullptr;
    uint32_t m_Framebuffer = 0;
    uint32_t m_Renderbuffers[2] = {0, 0};
};
