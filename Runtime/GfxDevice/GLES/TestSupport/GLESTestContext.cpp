/*
 * Makes an EAGL context current and builds an offscreen framebuffer in it for tests. The
 * constructor's outcome in m_Current gates the rest: without a current context nothing is created
 * or deleted. MakeDisplay loads its own function table and goes through MakeDisplayFramebuffer,
 * which creates the GL objects once and keeps the delete functions for the destructor.
 */
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"

#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"

GLESTestContext::GLESTestContext(int64_t api)
{
    if (!eagl::IsAvailable())
        return;
    m_Context = eagl::Context::Create(api);
    m_Current = m_Context && eagl::Context::SetCurrentContext(m_Context.Get());
}

GLESTestContext::~GLESTestContext()
{
    // Deleting needs the context current, so this comes before it is released below.
    if (m_Framebuffer != 0 && m_Current)
    {
        m_DeleteFramebuffers(1, &m_Framebuffer);
        m_DeleteRenderbuffers(2, m_Renderbuffers);
    }
    if (m_Current)
        eagl::Context::SetCurrentContext(nullptr);
}

uint32_t GLESTestContext::MakeDisplayFramebuffer(FunctionTableGLES& functions, int32_t width, int32_t height)
{
    // A second call returns the existing framebuffer and ignores the new size; without a context
    // the result is 0.
    if (!m_Current || m_Framebuffer != 0)
        return m_Framebuffer;
    FunctionTableGLES& gl = functions;
    m_DeleteFramebuffers = gl.glDeleteFramebuffers;
    m_DeleteRenderbuffers = gl.glDeleteRenderbuffers;
    GLint previous = 0;
    // The caller's framebuffer binding is put back at the end; the renderbuffer binding is left at
    // 0.
    gl.glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    gl.glGenRenderbuffers(2, m_Renderbuffers);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[0]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, m_Renderbuffers[1]);
    gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glGenFramebuffers(1, &m_Framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, m_Framebuffer);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffers[0]);
    // Depth and stencil share one packed renderbuffer, so it is attached twice.
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffers[1]);
    gl.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_Renderbuffers[1]);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    return m_Framebuffer;
}

DisplayFramebufferGLES GLESTestContext::MakeDisplay(int32_t width, int32_t height)
{
    if (!m_Current)
        return DisplayFramebufferGLES();
    FunctionTableGLES loader;
    loader.Load(2);
    const uint32_t framebuffer = MakeDisplayFramebuffer(loader, width, height);
    return DisplayFramebufferGLES{framebuffer, m_Renderbuffers[0], m_Renderbuffers[1], GL_RGBA8, width, height};
}
