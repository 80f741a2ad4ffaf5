#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GLES/GLESHeaders.h"

class FunctionTableGLES;

// The GL debug-output hook: the driver's messages printed as one console line each, with
// the engine call site that was current when GL reported them. Installed only when the
// capabilities ask for it; capability detection leaves that off.
class DebugOutputGLES
{
public:
    explicit DebugOutputGLES(FunctionTableGLES& functions);

    // Switches debug output on and installs the callback with this record as its data.
    void Enable();
    bool IsEnabled() const { return m_Enabled; }
    // A message of the application's own into the debug stream (only while enabled).
    void Insert(const char* text);
    // The engine call that GL reports about next; null texts print as empty.
    void SetCallSite(const char* function, const char* file, int64_t line);

    // The driver's callback; userParam is the DebugOutputGLES.
    static void GL_APIENTRY Callback(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                     const GLchar* message, const void* userParam);

private:
    FunctionTableGLES& m_Functions;
    const char* m_Function;
    const char* m_File;
    int64_t m_Line;
    bool m_Enabled;
};
