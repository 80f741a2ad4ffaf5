#pragma once

#include <cstdint>
#include <string>

#include "Runtime/GfxDevice/GLES/UniformCacheGLES.h"
#include "Runtime/Graphics/GpuProgram.h"

class FunctionTableGLES;
struct GraphicsCaps;
struct VertexChannelBindings;

// The stages of one combined GLSL text, each trimmed; an empty text is an absent stage.
struct GlslStageSourcesGLES
{
    std::string vertex;
    std::string fragment;
    std::string geometry;
    std::string hull;
    std::string domain;
};

// Cuts the "#ifdef VERTEX" ... "#endif" blocks (and FRAGMENT, GEOMETRY, DOMAIN, HULL) out
// of the combined text; what lies outside every block is shared by the stages. A geometry,
// domain or hull block of at most two characters gets no shared text, so a program without
// those stages has none.
GlslStageSourcesGLES SplitGlslStages(const std::string& source);

// Length of the leading whitespace and whole "#" lines (#version, #extension, ...) of a
// source: text inserted there stays behind the directives GLSL wants first.
size_t FindGlslDirectiveHeadLength(const std::string& source);

// Vertex and fragment sources get "#define TALVO_ADRENO_ES3 1" after their leading
// directives on Adreno GPUs; other GPUs get the source unchanged.
std::string ApplyGlslAdrenoDefine(const std::string& source, const GraphicsCaps& caps);

// ES levels (1 to 4) need a default float precision in fragment shaders: highp where the
// GPU has it, else mediump, unless the source states one. Then the Adreno define. Desktop
// levels compile the source unchanged.
std::string PatchGlslFragmentSource(const std::string& source, int32_t level, const GraphicsCaps& caps);

// Binds the engine's vertex attribute names the vertex source uses to their fixed
// locations and records which shader channel feeds each vertex component. False (with
// "Shader uses too many vertex attributes for this platform") when a location is not
// below maxVertexAttribs; the attributes before it stay bound.
bool BindGlslAttributes(FunctionTableGLES& gl, uint32_t program, const std::string& vertexSource,
                        VertexChannelBindings& bindings, int32_t maxVertexAttribs);

// Shader types as the program indexes its stages.
enum GlslShaderTypeGLES : int32_t
{
    kGlslShaderNone = 0,
    kGlslShaderVertex = 1,
    kGlslShaderFragment = 2,
    kGlslShaderGeometry = 3,
    kGlslShaderHull = 4,
    kGlslShaderDomain = 5,
    kGlslShaderTypeCount = 6,
};

// The GPU program of the OpenGL ES device: one shader variant's combined GLSL text split
// into stages, patched for the running GL, compiled, its attributes bound and linked. A
// failed build leaves GL program 0 and the program unsupported; it is never rebuilt.
// Built and destroyed on the thread that owns the context.
class GlslGpuProgramGLES : public GpuProgram
{
public:
    static constexpr int32_t kProgramKind = 6;

    // An empty source makes an empty program (no GL objects). bindings may be null;
    // shaderName (null: "<unknown>") names the shader in messages.
    GlslGpuProgramGLES(FunctionTableGLES& gl, const std::string& source, VertexChannelBindings* bindings,
                       const char* shaderName);
    ~GlslGpuProgramGLES() override;
    GlslGpuProgramGLES(const GlslGpuProgramGLES&) = delete;
    GlslGpuProgramGLES& operator=(const GlslGpuProgramGLES&) = delete;

    int32_t GetProgramKind() const { return kProgramKind; }
    bool IsSupported() const { return !m_NotSupported; }
    uint32_t GetGLProgram() const { return m_Program; }
    bool HasStage(int32_t shaderType) const
    {
        return shaderType > 0 && shaderType < kGlslShaderTypeCount && m_HasStage[shaderType] != 0;
    }
    uint32_t GetGLShader(int32_t shaderType) const
    {
        return shaderType > 0 && shaderType < kGlslShaderTypeCount ? m_Shaders[shaderType] : 0;
    }
    // The topology the geometry stage takes (PrimitiveTopology); only with a geometry stage.
    int32_t GetGeometryInputTopology() const { return m_GeometryInputTopology; }
    // The hull stage's output vertices; only with a hull stage.
    int32_t GetPatchVertices() const { return m_PatchVertices; }
    bool HasTessellationStage() const { return HasStage(kGlslShaderHull) || HasStage(kGlslShaderDomain); }
    UniformCacheGLES& GetUniformCache() { return m_UniformCache; }

private:
    bool Build(const GlslStageSourcesGLES& stages, VertexChannelBindings* bindings);
    bool ReadLinkedStages();

    FunctionTableGLES& m_GL;
    UniformCacheGLES m_UniformCache;
    uint32_t m_Shaders[kGlslShaderTypeCount] = {};
    uint8_t m_HasStage[kGlslShaderTypeCount] = {};
    uint32_t m_Program = 0;
    int32_t m_GeometryInputTopology = 0;
    int32_t m_PatchVertices = 0;
    bool m_NotSupported = false;
};
