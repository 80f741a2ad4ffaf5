/*
 * Sends the GL driver's debug messages to the console together with the engine call that caused
 * them. Enable registers the static callback with this object as its user data and then narrows
 * which messages the driver delivers; SetCallSite records the function, file and line that the
 * callback later prints. Output is made synchronous, so a message arrives during the GL call it
 * concerns, while the recorded call site still belongs to that call. The object must stay alive at
 * the same address for as long as the callback is installed.
 */
#include "Runtime/GfxDevice/GLES/DebugOutputGLES.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
// A Tegra driver reports this for clears it handles well; it would flood the log.
constexpr GLuint kTegraClearMessageId = 131222;

// Unlisted values give an empty text, never null, because the callback hands the result straight
// to a %s. The two functions below keep the same rule.
const char* DebugSourceText(GLenum source)
{
    switch (source)
    {
    case GL_DEBUG_SOURCE_API:
        return "OpenGL";
    case GL_DEBUG_SOURCE_WINDOW_SYSTEM:
        return "Windows";
    case GL_DEBUG_SOURCE_SHADER_COMPILER:
        return "Shader Compiler";
    case GL_DEBUG_SOURCE_THIRD_PARTY:
        return "Third Party";
    case GL_DEBUG_SOURCE_APPLICATION:
        return "Application";
    case GL_DEBUG_SOURCE_OTHER:
        return "Other";
    default:
        return "";
    }
}

const char* DebugTypeText(GLenum type)
{
    switch (type)
    {
    case GL_DEBUG_TYPE_ERROR:
        return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR:
        return "deprecated behavior";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR:
        return "undefined behavior";
    case GL_DEBUG_TYPE_PORTABILITY:
        return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE:
        return "performance";
    case GL_DEBUG_TYPE_OTHER:
        return "message";
    case GL_DEBUG_TYPE_MARKER:
        return "marker";
    case GL_DEBUG_TYPE_PUSH_GROUP:
        return "push group";
    case GL_DEBUG_TYPE_POP_GROUP:
        return "pop group";
    default:
        return "";
    }
}

const char* DebugSeverityText(GLenum severity)
{
    switch (severity)
    {
    case GL_DEBUG_SEVERITY_HIGH:
        return "high";
    case GL_DEBUG_SEVERITY_MEDIUM:
        return "medium";
    case GL_DEBUG_SEVERITY_LOW:
        return "low";
    case GL_DEBUG_SEVERITY_NOTIFICATION:
        return "notification";
    default:
        return "";
    }
}
} // namespace

DebugOutputGLES::DebugOutputGLES(FunctionTableGLES& functions)
    : m_Functions(functions), m_Function(nullptr), m_File(nullptr), m_Line(0), m_Enabled(false)
{
}

// The pointers are kept, not the characters, so the texts must live until the next call replaces
// them. String literals meet this.
void DebugOutputGLES::SetCallSite(const char* function, const char* file, int64_t line)
{
    m_Function = function;
    m_File = file;
    m_Line = line;
}

void DebugOutputGLES::Enable()
{
    FunctionTableGLES& gl = m_Functions;
    // Nothing to install into when the driver lacks the entry points.
    if (gl.glDebugMessageCallback == nullptr || gl.glDebugMessageControl == nullptr)
        return;
    // GL_DEBUG_OUTPUT is a switch that came with KHR_debug; the older debug extension has only the
    // synchronous one.
    const bool khr = GetGraphicsCaps().gles.hasKHRDebug != 0;
    if (khr)
        gl.Enable(kGLCapDebugOutput);
    gl.Enable(kGLCapDebugOutputSynchronous);

    // Cleared before the callback is installed, so an early message cannot be printed with a stale
    // call site.
    SetCallSite(nullptr, nullptr, 0);
    gl.glDebugMessageCallback(&DebugOutputGLES::Callback, this);
    // Order matters, because a later filter overrides an earlier one for the messages it matches.
    // Everything is switched on first, then the chatty groups are switched off.
    gl.glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_TRUE);
    gl.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_LOW, 0, nullptr, GL_FALSE);
    // Notification severity and the push and pop group types belong to KHR_debug, so these filters
    // are sent only when it is present.
    if (khr)
    {
        gl.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_OTHER, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr, GL_FALSE);
        gl.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_PUSH_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr,
                                 GL_FALSE);
        gl.glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_POP_GROUP, GL_DEBUG_SEVERITY_NOTIFICATION, 0, nullptr,
                                 GL_FALSE);
    }
    // Set last, so the early return for missing entry points leaves Insert doing nothing.
    m_Enabled = true;
}

void DebugOutputGLES::Insert(const char* text)
{
    if (!m_Enabled || m_Functions.glDebugMessageInsert == nullptr)
        return;
    // Without KHR_debug there is no notification severity, so low is the mildest one available.
    const GLenum severity =
        GetGraphicsCaps().gles.hasKHRDebug ? GL_DEBUG_SEVERITY_NOTIFICATION : GL_DEBUG_SEVERITY_LOW;
    m_Functions.glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_OTHER, 0, severity, 0, text);
}

void GL_APIENTRY DebugOutputGLES::Callback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei,
                                           const GLchar* message, const void* userParam)
{
    const DebugOutputGLES* self = static_cast<const DebugOutputGLES*>(userParam);
    const char* function = self != nullptr ? self->m_Function : nullptr;
    // All three conditions must hold: the message id, a Tegra device and a recorded call site of
    // glClear. The same id raised during another call is still printed.
    if (id == kTegraClearMessageId && GetGraphicsCaps().gles.isTegra && function != nullptr &&
        std::strcmp(function, "glClear") == 0)
        return;
    const char* file = self != nullptr ? self->m_File : nullptr;
    const long line = self != nullptr ? static_cast<long>(self->m_Line) : 0;
    // Null texts are replaced by empty ones, since passing null to %s is undefined. The line
    // number is narrowed to long to match %ld.
    PrintConsole("OPENGL DEBUG: %s: %s(%s) %d: %s (%s:%ld, %s)\n", DebugSourceText(source), DebugTypeText(type),
                 DebugSeverityText(severity), static_cast<int>(id), message != nullptr ? message : "",
                 file != nullptr ? file : "", line, function != nullptr ? function : "");
}
