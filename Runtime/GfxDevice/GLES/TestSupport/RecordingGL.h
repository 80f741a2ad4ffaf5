#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/GfxDevice/GLES/PlatformGLES.h"

struct CapsProfileGLES;

// A GL driver that records instead of drawing: FunctionTableGLES loaded through Platform()
// gets an entry point for every name it can ask for, each appending "name(arguments)" to
// Calls(). Queries answer what the test configured (strings, the extension list, integer
// limits, framebuffer completeness); generated names count up from 1. Constructing one
// makes it the active recorder; the entry points use the active one.
//
// Arguments print as: integers in decimal, floats with %g, texts quoted (null as null),
// `const void*` (buffer offsets) as their value, other pointers as *. Build expected calls
// with Call(), which formats the same way.
class RecordingGL
{
public:
    RecordingGL();
    ~RecordingGL();
    RecordingGL(const RecordingGL&) = delete;
    RecordingGL& operator=(const RecordingGL&) = delete;

    static RecordingGL& Active();

    // Lookups served by this recorder (and the profile, if any).
    PlatformGLES Platform(const CapsProfileGLES* profile = nullptr) const;

    // ---- What the driver reports --------------------------------------------------------
    std::map<uint32_t, std::string> strings;      // glGetString; GL_EXTENSIONS defaults to the list joined
    std::vector<std::string> extensions;          // glGetStringi(GL_EXTENSIONS, i), GL_NUM_EXTENSIONS
    std::map<uint32_t, int32_t> integers;         // glGetIntegerv (0 when unset)
    std::set<std::string> missing;                // names the lookup answers null for
    std::set<uint32_t> incompleteInternalFormats; // textures that make a framebuffer incomplete
    int32_t highFloatRange[2] = {127, 127};       // glGetShaderPrecisionFormat of GL_HIGH_FLOAT
    int32_t highFloatPrecision = 23;
    // glGetInternalformativ and glGetTexParameteriv answer these by parameter name (nothing
    // written for others).
    std::map<uint32_t, int32_t> internalformatValues;
    std::map<uint32_t, int32_t> textureParameters;
    // glGetShaderiv and glGetProgramiv answer these by parameter name (0 for others, so a
    // compile or link fails unless the test says otherwise).
    std::map<uint32_t, int32_t> shaderParameters;
    std::map<uint32_t, int32_t> programParameters;
    // What a linked program reflects. glGetActiveUniform, glGetUniformLocation (by name,
    // also element names through uniformLocations), glGetActiveUniformsiv, glGetUniformiv
    // (by location) and glGetProgramResourceiv of GL_UNIFORM (the counter buffer) answer
    // from uniforms; glGetActiveUniformBlockName and ...Blockiv from
    // uniformBlocks; glGetProgramResourceName and ...Resourceiv from storageBlocks and
    // counterBuffers, whose counts glGetProgramInterfaceiv answers (interfaceCounts first).
    // Indices past a list write nothing. A reported length of -1 is the name's own.
    struct ReflectedUniform
    {
        std::string name;
        int32_t arraySize = 1;
        uint32_t type = 0;
        int32_t location = -1;
        int32_t blockIndex = -1;
        int32_t offset = -1;
        int32_t arrayStride = 0;
        int32_t counterBuffer = -1;
        int32_t value = 0;
        int32_t reportedLength = -1;
    };
    struct ReflectedBlock
    {
        std::string name;
        int32_t dataSize = 0;
        int32_t binding = 0;
        int32_t reportedLength = -1;
    };
    std::vector<ReflectedUniform> uniforms;
    std::map<std::string, int32_t> uniformLocations;
    int32_t unknownUniformLocation = 0; // a name neither list has: 0, as any query not set up
    std::vector<ReflectedBlock> uniformBlocks;
    std::vector<ReflectedBlock> storageBlocks;
    std::vector<ReflectedBlock> counterBuffers;
    std::map<uint32_t, int32_t> interfaceCounts;
    // glFenceSync answers distinct non-null syncs; glClientWaitSync answers
    // GL_ALREADY_SIGNALED for the syncs listed here, else GL_TIMEOUT_EXPIRED.
    std::set<uintptr_t> signaledSyncs;
    // glGetString, glGetStringi and glGetIntegerv are recorded only when set.
    bool recordQueries = false;

    // ---- What GL was asked ----------------------------------------------------------------
    const std::vector<std::string>& Calls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }
    // Calls whose name starts with prefix.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    // Every name looked up, in order.
    const std::vector<std::string>& Lookups() const { return m_Lookups; }
    // The entry point a name resolves to (null when missing).
    void* Lookup(const char* name);

    template <class... Args>
    static std::string Call(const char* name, Args... args)
    {
        std::string text = name;
        text += '(';
        [[maybe_unused]] bool first = true;
        (AppendArgument(text, first, args), ...);
        text += ')';
        return text;
    }

    template <class... Args>
    void Record(const char* name, Args... args)
    {
        m_Calls.push_back(Call(name, args...));
    }

    // Used by the hand-written entry points.
    uint32_t NextName() { return m_NextName++; }
    std::set<uint32_t>& VertexArrays() { return m_VertexArrays; }
    uint32_t& LastTextureInternalFormat() { return m_LastTextureInternalFormat; }
    const char* StringFor(uint32_t name);

private:
    template <class T>
    static void AppendArgument(std::string& text, bool& first, T value)
    {
        if (!first)
            text += ", ";
        first = false;
        if constexpr (std::is_same_v<T, const char*>)
        {
            text += value != nullptr ? "\"" + std::string(value) + "\"" : std::string("null");
        }
        else if constexpr (std::is_same_v<T, const void*>)
        {
            text += std::to_string(reinterpret_cast<uintptr_t>(value));
        }
        else if constexpr (std::is_pointer_v<T>)
        {
            text += '*';
        }
        else if constexpr (std::is_floating_point_v<T>)
        {
            char number[32];
            std::snprintf(number, sizeof(number), "%g", static_cast<double>(value));
            text += number;
        }
        else if constexpr (std::is_signed_v<T>)
        {
            text += std::to_string(static_cast<long long>(value));
        }
        else
        {
            text += std::to_string(static_cast<unsigned long long>(value));
        }
    }

    std::vector<std::string> m_Calls;
    std::vector<std::string> m_Lookups;
    std::set<uint32_t> m_VertexArrays;
    std::map<uint32_t, std::string> m_ReturnedStrings;
    uint32_t m_NextName = 1;
    uint32_t m_LastTextureInternalFormat = 0;
    RecordingGL* m_Previous = nullptr;
};

// Some tables are computed once per process from the first device's level and
// capabilities, so each GL set-up (level, profile, recording or real) runs in a process of
// its own: CTest runs every test in its own process. The first set-up claims the process;
// a test that asks for another one in the same process should skip.
bool ClaimProcessForGLSetup(const std::string& setup);
