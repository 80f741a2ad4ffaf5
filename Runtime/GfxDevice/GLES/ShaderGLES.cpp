// Shader and program objects of the GL layer: compile, check with the driver's logs, link
// and delete (safe while bound).
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
// Two values mean no object: 0, which GL never hands out as a name, and 0xFFFFFFFF, which the
// delete methods write over a name once it is gone.
bool IsNoShaderName(uint32_t name)
{
    return name == 0 || name == 0xFFFFFFFFu;
}
} // namespace

// Compiles without asking for the result; CheckShader does that, and until then a failed compile
// looks like any other name.
uint32_t FunctionTableGLES::CreateShader(int32_t stage, const char* source)
{
    const GLuint name = glCreateShader(ConstantEnumTablesGLES::GetShaderStage(stage));
    // One string with no length array: GL reads the source up to its terminator, so the text has
    // to be null-terminated.
    glShaderSource(name, 1, &source, nullptr);
    glCompileShader(name);
    return name;
}

// On failure the shader is deleted and the caller's name becomes 0xFFFFFFFF, so a later
// DeleteShader does nothing and CreateProgram passes over it.
bool FunctionTableGLES::CheckShader(uint32_t& name)
{
    GLint status = 0;
    glGetShaderiv(name, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;

    GLint logLength = 0;
    glGetShaderiv(name, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength != 0)
    {
        GLint sourceLength = 0;
        glGetShaderiv(name, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        if (sourceLength > 0)
        {
            // The driver's count includes the terminator; keep one of our own regardless.
            std::vector<char> source(static_cast<size_t>(sourceLength) + 1, '\0');
            GLsizei written = 0;
            glGetShaderSource(name, sourceLength, &written, source.data());
            // Keeps the terminator's index inside the buffer: a length of 100 gives 101 bytes, and
            // index 100 is the last one allowed.
            if (written < 0 || written > sourceLength)
                written = 0;
            source[static_cast<size_t>(written)] = '\0';
            GLint type = 0;
            glGetShaderiv(name, GL_SHADER_TYPE, &type);
            const uint32_t stage = ConstantEnumTablesGLES::FindShaderStage(static_cast<uint32_t>(type));
            PrintConsole("-------- Shader compilation failed\n");
            PrintLongText(source.data());
            PrintConsole("-------- failed compiling:\n");
            PrintLongText(ConstantEnumTablesGLES::GetShaderStageName(static_cast<int32_t>(stage)));
        }
    }
    else
    {
        ErrorString("GLSL compilation failed, no infolog provided");
    }
    DeleteShader(name);
    return false;
}

bool FunctionTableGLES::CheckProgram(uint32_t& name)
{
    GLint status = 0;
    glGetProgramiv(name, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;

    GLint logLength = 0;
    glGetProgramiv(name, GL_INFO_LOG_LENGTH, &logLength);
    // At least one byte is allocated, so log[0] can be read even when GL reports no log; length 0
    // gives a lone terminator and the message without a log.
    std::vector<char> log(static_cast<size_t>(logLength > 0 ? logLength : 0) + 1, '\0');
    if (logLength > 0)
    {
        GLsizei written = 0;
        glGetProgramInfoLog(name, logLength, &written, log.data());
        if (written < 0 || written > logLength)
            written = 0;
        log[static_cast<size_t>(written)] = '\0';
    }
    if (log[0] != '\0')
    {
        std::string message = "-------- GLSL link error: ";
        message += log.data();
        message += "\n\n";
        ErrorString(message);
    }
    else
    {
        ErrorString("-------- GLSL link failed, no info log provided.");
    }
    DeleteProgram(name);
    return false;
}

void FunctionTableGLES::DeleteShader(uint32_t& name)
{
    if (IsNoShaderName(name))
        return;
    // GL keeps a shader that is still attached to a program until it is detached or the program
    // goes, so this may directly follow linking.
    glDeleteShader(name);
    name = 0xFFFFFFFFu;
}

void FunctionTableGLES::DeleteProgram(uint32_t& name)
{
    if (IsNoShaderName(name))
        return;
    if (m_CurrentProgram == name)
    {
        // GL would keep a deleted program in use until another is bound.
        m_CurrentProgram = 0;
        // Draws choose GL_PATCHES from this flag, so it goes down together with the program.
        m_ProgramHasTessellation = false;
        glUseProgram(0);
    }
    glDeleteProgram(name);
    name = 0xFFFFFFFFu;
}

uint32_t FunctionTableGLES::CreateProgram()
{
    return glCreateProgram();
}

// Stages the program lacks are passed as 0 or 0xFFFFFFFF. Linking is left to LinkProgram and its
// result to CheckProgram.
uint32_t FunctionTableGLES::CreateProgram(uint32_t vs, uint32_t tcs, uint32_t tes, uint32_t gs, uint32_t fs)
{
    const GLuint program = glCreateProgram();
    // The hint only counts for links that come after it, so it has to be set before LinkProgram.
    if (Caps().gles.useProgramCache)
        glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
    for (const uint32_t stage : {vs, tcs, tes, gs, fs})
    {
        if (!IsNoShaderName(stage))
            glAttachShader(program, stage);
    }
    return program;
}

uint32_t FunctionTableGLES::CreateAndLinkComputeProgram(uint32_t cs)
{
    const GLuint program = glCreateProgram();
    glAttachShader(program, cs);
    glLinkProgram(program);
    return program;
}

void FunctionTableGLES::LinkProgram(uint32_t name)
{
    glLinkProgram(name);
}
