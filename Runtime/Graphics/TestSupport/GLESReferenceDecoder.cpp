/*
 * Decodes compressed texture blocks by drawing them through OpenGL ES and reading the result back.
 * Get builds the one decoder on first use, and Initialize makes the context current and links the
 * program that Decode draws with. Decode and Upload issue GL calls against whatever context is
 * current, so they have to run on the thread that first called Get. Decode makes and deletes its
 * textures on each call, while Upload keeps refilling one texture.
 */
#include "Runtime/Graphics/TestSupport/GLESReferenceDecoder.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <utility>

GLESReferenceDecoder* GLESReferenceDecoder::Get()
{
    // The lambda runs once, on the first call. A failed set-up is remembered as null too, so later
    // calls do not try again.
    static GLESReferenceDecoder* s_Decoder = []() -> GLESReferenceDecoder*
    {
        GLESReferenceDecoder* decoder = new GLESReferenceDecoder();
        if (decoder->Initialize())
            return decoder;
        delete decoder;
        return nullptr;
    }();
    return s_Decoder;
}

bool GLESReferenceDecoder::Initialize()
{
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return false;
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor) || !eglBindAPI(EGL_OPENGL_ES_API))
        return false;
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1)
        return false;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    // A context is current per thread. It has no surface and so no default framebuffer to draw
    // into, which is why Decode attaches a texture of its own.
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
        return false;
    // One triangle covers the viewport without a vertex buffer: IDs 0, 1 and 2 give p = (0,0),
    // (2,0) and (0,2), hence corners (-1,-1), (3,-1) and (-1,3).
    const char* vertex = "#version 300 es\n"
                         "void main() {\n"
                         "  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));\n"
                         "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
                         "}\n";
    const char* fragment = "#version 300 es\n"
                           "precision highp float;\n"
                           "uniform highp sampler2D image;\n"
                           "out vec4 color;\n"
                           "void main() { color = texelFetch(image, ivec2(gl_FragCoord.xy), 0); }\n";
    m_Program = glCreateProgram();
    for (const auto& [type, source] :
         {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vertex}, {GL_FRAGMENT_SHADER, fragment}})
    {
        GLuint shader = glCreateShader(type);
        glShaderSource(shader, 1, &source, nullptr);
        glCompileShader(shader);
        glAttachShader(m_Program, shader);
        // The shader stays alive while attached to the program; this only drops our own name for
        // it.
        glDeleteShader(shader);
    }
    glLinkProgram(m_Program);
    GLint linked = 0;
    glGetProgramiv(m_Program, GL_LINK_STATUS, &linked);
    // A shader that failed to compile makes the link fail as well, so this one status covers both
    // steps.
    return linked != 0;
}

std::vector<uint8_t> GLESReferenceDecoder::Decode(uint32_t glFormat, int width, int height,
                                                  const std::vector<uint8_t>& blocks)
{
    GLuint texture = 0, target = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, glFormat, width, height, 0, static_cast<GLsizei>(blocks.size()),
                           blocks.data());
    // Only level 0 is uploaded. The default minification filter expects mipmaps and would leave
    // the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenTextures(1, &target);
    glBindTexture(GL_TEXTURE_2D, target);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, width, height);
    glUseProgram(m_Program);
    glActiveTexture(GL_TEXTURE0);
    // Binding the target above replaced the source on this unit, so the source is bound again for
    // the draw.
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL keeps an error flag until it is read, so one check here covers the calls above.
    const bool failed = glGetError() != GL_NO_ERROR;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &target);
    glDeleteTextures(1, &texture);
    if (failed)
        pixels.clear();
    return pixels;
}

bool GLESReferenceDecoder::Upload(uint32_t glFormat, int width, int height, const uint8_t* blocks, size_t size)
{
    if (m_UploadTexture == 0)
        glGenTextures(1, &m_UploadTexture);
    glBindTexture(GL_TEXTURE_2D, m_UploadTexture);
    glCompressedTexImage2D(GL_TEXTURE_2D, 0, glFormat, width, height, 0, static_cast<GLsizei>(size), blocks);
    // Waits until the GL has completed the upload, so a caller's timing includes that work.
    glFinish();
    return glGetError() == GL_NO_ERROR;
}
