// Table members for framebuffer and renderbuffer objects: creation, completeness, deletion,
// draw buffers, blits and renderbuffer storage.
#include <cstdio>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
// 0 is the name GL reserves and 0xFFFFFFFF is the mark the delete methods here leave in the
// caller's variable, so deleting through the same variable twice does nothing the second time.
bool IsNoName(uint32_t name)
{
    return name == 0 || name == 0xFFFFFFFFu;
}

const char* StatusName(GLenum status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS: return "INCOMPLETE_DIMENSIONS";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS: return "INCOMPLETE_FORMATS";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
    case GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE: return "GL_FRAMEBUFFER_INCOMPLETE_MULTISAMPLE";
    default: return "unknown error";
    }
}

const char* AttachmentTypeName(GLint type)
{
    switch (type)
    {
    case GL_RENDERBUFFER: return "GL_RENDERBUFFER";
    case GL_TEXTURE: return "GL_TEXTURE";
    default: return "GL_NONE";
    }
}
} // namespace

uint32_t FunctionTableGLES::GenFramebuffer()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    return name;
}

// GL reports completeness for the bound object, so fbo takes the draw binding for the query and
// the earlier framebuffer gets it back whether the check passes or fails.
bool FunctionTableGLES::CheckFramebuffer(uint32_t fbo, bool report)
{
    const uint32_t previous = GetBoundFramebuffer(0);
    BindFramebuffer(0, fbo);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    const bool complete = status == GL_FRAMEBUFFER_COMPLETE;
    // The description has to be built before the rebind below: DescribeFramebuffer asks GL about
    // the attachments of whichever framebuffer is bound at that moment.
    if (!complete && report)
        ErrorString(DescribeFramebuffer(status));
    BindFramebuffer(0, previous);
    return complete;
}

// The failing framebuffer must still be bound, as status is only turned into text and the
// attachments come from GL. An attachment point with nothing on it adds no line, so an empty
// framebuffer yields just the two heading lines.
std::string FunctionTableGLES::DescribeFramebuffer(uint32_t status)
{
    char line[256];
    std::snprintf(line, sizeof(line), "OPENGL ERROR, framebuffer fail: %s\nDetailed description:\n",
                  StatusName(status));
    std::string text = line;
    const GLenum target = GL_FRAMEBUFFER;
    // The object type is asked for first because some GL ES versions raise an error when the name
    // of an empty attachment point is queried; value then stays 0 and the caller skips the point.
    const auto attachment = [&](GLenum point, GLint& type, GLint& value) {
        type = GL_NONE;
        value = 0;
        glGetFramebufferAttachmentParameteriv(target, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        if (type != GL_NONE)
            glGetFramebufferAttachmentParameteriv(target, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &value);
        return type != GL_NONE;
    };
    GLint type = 0;
    GLint value = 0;
    for (int32_t i = 0; i < Caps().maxMRTs; ++i)
    {
        if (!attachment(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), type, value))
            continue;
        std::snprintf(line, sizeof(line), "GL_COLOR_ATTACHMENT%d Type:%s Value:%d\n", i, AttachmentTypeName(type),
                      value);
        text += line;
    }
    if (attachment(GL_DEPTH_ATTACHMENT, type, value))
    {
        std::snprintf(line, sizeof(line), "GL_DEPTH_ATTACHMENT Type:%s Value:%d\n", AttachmentTypeName(type), value);
        text += line;
    }
    if (attachment(GL_STENCIL_ATTACHMENT, type, value))
    {
        std::snprintf(line, sizeof(line), "GL_STENCIL_ATTACHMENT Type:%s Value:%d\n", AttachmentTypeName(type),
                      value);
        text += line;
    }
    return text;
}

// Takes the name by reference and overwrites it with the no-name mark, so a caller that needs the
// old name afterwards must copy it first.
void FunctionTableGLES::DeleteFramebuffer(uint32_t& fbo, uint32_t replacement)
{
    if (IsNoName(fbo))
        return;
    // A replacement equal to the framebuffer being deleted would bind it again just before its
    // deletion, so framebuffer 0 stands in for it.
    if (replacement == fbo)
        replacement = 0;
    // Draw and read are checked separately, since the object can sit on either or both, and
    // neither may still name it when GL deletes it.
    for (int32_t which = 0; which < 2; ++which)
    {
        if (GetBoundFramebuffer(which) == fbo)
            BindFramebuffer(which, replacement);
    }
    const GLuint doomed = fbo;
    glDeleteFramebuffers(1, &doomed);
    fbo = 0xFFFFFFFFu;
}

// The attachments array needs at least one entry even for a count of 0, because the glDrawBuffer
// path reads the first element without looking at count.
void FunctionTableGLES::SetDrawBuffers(int32_t count, const uint32_t* attachments)
{
    // Levels 6 to 13 take the single-buffer call when it was loaded; two or more buffers, or
    // another level, need the list call.
    const bool desktop = m_Level >= 6 && m_Level <= 13;
    if (count > 1 || !desktop || glDrawBuffer == nullptr)
        glDrawBuffers(count, attachments);
    else
        glDrawBuffer(attachments[0]);
}

// Both bindings are saved on entry and restored on exit. tempFbo matters only for a scaled blit
// from a multisampled source without scaled-resolve support; it then needs storage covering the
// source rectangle at its own position.
void FunctionTableGLES::BlitFramebuffer(uint32_t srcFbo, int32_t readBuffer, uint32_t dstFbo, uint32_t tempFbo,
                                        const FramebufferRectGLES& src, const FramebufferRectGLES& dst,
                                        int32_t maskKind)
{
    const GraphicsCaps& caps = Caps();
    const uint32_t previousDraw = GetBoundFramebuffer(0);
    const uint32_t previousRead = GetBoundFramebuffer(1);

    // GL_SAMPLE_BUFFERS describes the draw framebuffer, so the source sits on the draw binding for
    // this query before it moves to the read binding.
    BindFramebuffer(0, srcFbo);
    GLint sampleBuffers = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &sampleBuffers);
    const bool multisampled = sampleBuffers > 0;

    const bool sameSize = src.width == dst.width && src.height == dst.height;
    // Equal sizes need no filtering. A 1920x1080 source going to 960x540 gets GL_LINEAR when
    // single-sampled and the scaled-resolve filter when multisampled; the latter is used only if
    // the device has that extension.
    GLenum filter = GL_NEAREST;
    if (!sameSize)
        filter = multisampled ? GL_SCALED_RESOLVE_NICEST_EXT : GL_LINEAR;
    const GLbitfield mask = ConstantEnumTablesGLES::GetBlitMask(maskKind);
    // Only colour blits may filter linearly.
    if (mask != GL_COLOR_BUFFER_BIT)
        filter = GL_NEAREST;

    GLint previousReadBuffer = GL_NONE;
    const bool setReadBuffer = readBuffer != 1 && glReadBuffer != nullptr;
    // Queried while the caller's read framebuffer is still bound, so the saved value belongs to
    // previousRead and not to srcFbo.
    if (setReadBuffer)
        glGetIntegerv(GL_READ_BUFFER, &previousReadBuffer);
    BindFramebuffer(1, srcFbo);
    if (setReadBuffer)
        glReadBuffer(srcFbo == 0 ? ConstantEnumTablesGLES::GetColorBuffer(2) : ConstantEnumTablesGLES::GetColorBuffer(readBuffer));

    // One blit is enough unless the source is multisampled, the sizes differ and the device cannot
    // scale while resolving, because plain GL requires matching rectangles for a multisample
    // resolve.
    if (sameSize || !multisampled || caps.gles.hasBlitScaled)
    {
        BindFramebuffer(0, dstFbo);
        glBlitFramebuffer(src.x, src.y, src.x + src.width, src.y + src.height, dst.x, dst.y, dst.x + dst.width,
                          dst.y + dst.height, mask, filter);
    }
    else
    {
        // Resolve first at the source's size, then scale the single-sampled copy.
        BindFramebuffer(0, tempFbo);
        glBlitFramebuffer(src.x, src.y, src.x + src.width, src.y + src.height, src.x, src.y, src.x + src.width,
                          src.y + src.height, mask, GL_NEAREST);
        BindFramebuffer(1, tempFbo);
        BindFramebuffer(0, dstFbo);
        glBlitFramebuffer(src.x, src.y, src.x + src.width, src.y + src.height, dst.x, dst.y, dst.x + dst.width,
                          dst.y + dst.height, mask, mask == GL_COLOR_BUFFER_BIT ? GL_LINEAR : GL_NEAREST);
    }

    // The read buffer is state of the framebuffer object. The saved value therefore fits only when
    // previousRead is srcFbo, and it must be set after that object is bound for reading again.
    BindFramebuffer(1, previousRead);
    if (setReadBuffer && previousRead == srcFbo)
        glReadBuffer(static_cast<GLenum>(previousReadBuffer));
    BindFramebuffer(0, previousDraw);
}

// Source and destination share one rectangle, so BlitFramebuffer takes its direct path and the 0
// passed as tempFbo is never bound. Without blit support nothing is copied and the caller is not
// told.
void FunctionTableGLES::BlitFramebufferSimple(uint32_t srcFbo, int32_t readBuffer, uint32_t dstFbo, int32_t width,
                                              int32_t height, int32_t maskKind)
{
    if (!Caps().gles.hasFramebufferBlit)
        return;
    const FramebufferRectGLES rect{0, 0, width, height};
    BlitFramebuffer(srcFbo, readBuffer, dstFbo, 0, rect, rect, maskKind);
}

// Describes the framebuffer bound for drawing at the time of the call. The sample and coverage
// fields keep their initial 0 when the device lacks the matching feature, since those queries are
// then skipped.
FramebufferInfoGLES FunctionTableGLES::GetFramebufferInfo()
{
    const GraphicsCaps& caps = Caps();
    FramebufferInfoGLES info{};
    glGetIntegerv(GL_RED_BITS, &info.redBits);
    glGetIntegerv(GL_GREEN_BITS, &info.greenBits);
    glGetIntegerv(GL_BLUE_BITS, &info.blueBits);
    glGetIntegerv(GL_ALPHA_BITS, &info.alphaBits);
    glGetIntegerv(GL_DEPTH_BITS, &info.depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &info.stencilBits);
    if (caps.hasMultisampledRenderTextures || caps.hasMultisampleAutoResolve)
    {
        glGetIntegerv(GL_SAMPLES, &info.samples);
        glGetIntegerv(GL_SAMPLE_BUFFERS, &info.sampleBuffers);
    }
    if (caps.gles.hasCoverageSample)
    {
        glGetIntegerv(GL_COVERAGE_SAMPLES_NV, &info.coverageSamples);
        glGetIntegerv(GL_COVERAGE_BUFFERS_NV, &info.coverageBuffers);
    }
    return info;
}

uint32_t FunctionTableGLES::CreateRenderbuffer(int32_t samples, uint32_t formatIndex, int32_t width, int32_t height)
{
    const GraphicsCaps& caps = Caps();
    const bool bind = !caps.gles.hasDirectStateAccess;
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    if (bind)
        glBindRenderbuffer(GL_RENDERBUFFER, name);
    const GLenum internalFormat = m_EnumTables->GetFormatDesc(formatIndex).internalFormat;
    // A request for 4 samples falls back to single-sampled storage when the capability or the
    // entry point is absent, without any sign to the caller.
    if (samples > 1 && caps.hasMultisampledRenderTextures && glRenderbufferStorageMultisample != nullptr)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    if (bind)
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return name;
}

void FunctionTableGLES::DeleteRenderbuffer(uint32_t& name)
{
    if (IsNoName(name))
        return;
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLuint doomed = name;
    glDeleteRenderbuffers(1, &doomed);
    name = 0xFFFFFFFFu;
}

// Only for a pname with a single result, as GL writes straight into one integer. A query that GL
// rejects leaves the 0 set beforehand.
int32_t FunctionTableGLES::GetInteger(uint32_t pname)
{
    GLint value = 0;
    glGetIntegerv(pname, &value);
    return value;
}
