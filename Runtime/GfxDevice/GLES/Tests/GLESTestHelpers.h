#pragma once

// Helpers of the OpenGL ES back end's tests: recorded-call texts, console capture, the
// command line, and recording drivers configured like an ES 3.0 or ES 2.0 device.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/CommandLine.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/RecordingGL.h"
#include "Runtime/Graphics/Image/TextureFormat.h"

namespace gles_test
{
using CallList = std::vector<std::string>;

template <class... Args>
std::string C(const char* name, Args... args)
{
    return RecordingGL::Call(name, args...);
}

inline const void* Offset(uintptr_t value)
{
    return reinterpret_cast<const void*>(value);
}

// Console output while alive.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        Text().clear();
        SetConsoleCallback(&ConsoleCapture::Capture);
    }
    ~ConsoleCapture() { SetConsoleCallback(nullptr); }
    const std::string& Get() const { return Text(); }
    void Clear() { Text().clear(); }

private:
    static std::string& Text()
    {
        static std::string s_Text;
        return s_Text;
    }
    static int Capture(int, const char* format, va_list args)
    {
        char line[8192];
        std::vsnprintf(line, sizeof(line), format, args);
        Text() += line;
        return 0;
    }
};

// The program's command line while alive; empty afterwards.
class CommandLineScope
{
public:
    explicit CommandLineScope(std::vector<const char*> arguments) : m_Arguments(std::move(arguments))
    {
        m_Arguments.insert(m_Arguments.begin(), "talvo-player");
        ParseCommandLine(static_cast<int>(m_Arguments.size()), m_Arguments.data());
    }
    ~CommandLineScope() { ParseCommandLine(0, nullptr); }

private:
    std::vector<const char*> m_Arguments;
};

// Devices made by CreateGfxDeviceGLES go as the engine frees them.
struct GfxDeviceGLESDeleter
{
    void operator()(GfxDeviceGLES* device) const { TALVO_DELETE(device, kMemGfxDevice); }
};

// What a failed compile prints: the banner, each non-empty source line, the stage.
inline std::string ShaderFailureOutput(const std::vector<std::string>& lines, const char* stage)
{
    std::string text = "-------- Shader compilation failed\n";
    for (const std::string& line : lines)
        text += line + "\n";
    return text + "-------- failed compiling:\n" + stage + "\n";
}

// An OpenGL ES 3.0 driver with few units and attributes, so reset sequences stay short.
inline void ConfigureES3Driver(RecordingGL& gl)
{
    gl.strings[GL_VENDOR] = "Recorder";
    gl.strings[GL_RENDERER] = "Recording GPU";
    gl.strings[GL_VERSION] = "OpenGL ES 3.0 Recorder 7";
    gl.integers = {{GL_MAJOR_VERSION, 3},
                   {GL_MINOR_VERSION, 0},
                   {GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, 2},
                   {GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, 2},
                   {GL_MAX_VERTEX_ATTRIBS, 3},
                   {GL_MAX_UNIFORM_BUFFER_BINDINGS, 2},
                   {GL_MAX_UNIFORM_BLOCK_SIZE, 16384},
                   {GL_MAX_TEXTURE_SIZE, 4096},
                   {GL_MAX_CUBE_MAP_TEXTURE_SIZE, 4096},
                   {GL_MAX_RENDERBUFFER_SIZE, 4096},
                   {GL_MAX_COLOR_ATTACHMENTS, 4},
                   {GL_MAX_SAMPLES, 4},
                   {GL_MAX_VERTEX_UNIFORM_COMPONENTS, 1024}};
    gl.extensions = {"GL_EXT_sRGB_write_control", "GL_EXT_debug_label", "GL_OES_vertex_array_object"};
}

// An OpenGL ES 2.0 driver of the same kind.
inline void ConfigureES2Driver(RecordingGL& gl)
{
    ConfigureES3Driver(gl);
    gl.strings[GL_VERSION] = "OpenGL ES 2.0 Recorder 7";
    gl.integers[GL_MAJOR_VERSION] = 2;
    gl.integers[GL_MAX_VERTEX_UNIFORM_VECTORS] = 128;
    gl.extensions = {"GL_OES_vertex_array_object", "GL_OES_depth24", "GL_OES_packed_depth_stencil",
                     "GL_OES_depth_texture", "GL_EXT_debug_label"};
}
} // namespace gles_test
