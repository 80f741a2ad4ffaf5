#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/UniformCacheGLES.h"
#include "Runtime/Graphics/GpuProgram.h"

class FunctionTableGLES;
class GfxDevice;
class GpuProgramParameters;
class UniformBufferSetGLES;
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

// Data types of the value parameters this back end reflects (0 float, as everywhere).
enum GlslDataTypeGLES : int32_t
{
    kGlslDataFloat = 0,
    kGlslDataInt = 1,
    kGlslDataUInt = 2,
    kGlslDataBool = 3,
};

// The engine property a reflected uniform is registered under: a built-in's property,
// the rest of an "hlslcc_zcmp" name, else the GL name itself.
const char* GetGlslRegisteredName(const char* glName);

// An image uniform and the image unit the program reads it from.
struct GlslImageBindingGLES
{
    int32_t nameID;
    int32_t unit;
};

// An atomic counter ("<name>_counter" in GLSL, recorded as <name>): its buffer binding
// and its byte offset there.
struct GlslCounterGLES
{
    int32_t nameID;
    int32_t binding;
    int32_t offset;
};

// Reflects a linked program's uniform blocks, atomic counters, uniforms, samplers, images
// and storage blocks into params (the program must be current; texture units are set in
// reflection order). Images are appended to images. The driver's answers are read within
// limits: counts and names are cut, storage blocks outside the device's bindings are left
// out. Answers the number of texture parameters.
int32_t ReflectGlslProgramParameters(FunctionTableGLES& gl, uint32_t program, GpuProgramParameters& params,
                                     std::vector<GlslImageBindingGLES>& images);

// The GPU program of the OpenGL ES device: one shader variant's combined GLSL text split
// into stages, patched for the running GL, compiled, its attributes bound and linked, its
// uniforms, blocks, samplers, images, storage blocks and counters reflected into the
// output's GpuProgramParameters. A failed build leaves GL program 0 and the program
// unsupported; it is never rebuilt. Built, applied and destroyed on the thread that owns
// the context.
class GlslGpuProgramGLES : public GpuProgram
{
public:
    static constexpr int32_t kProgramKind = 6;

    // An empty source makes an empty program (no GL objects, nothing in the output).
    // Otherwise the output's channel bindings and parameters are made and filled;
    // output.shaderName (null: "<unknown>") names the shader in messages.
    GlslGpuProgramGLES(FunctionTableGLES& gl, const std::string& source, GpuProgramCreateOutput& output);
    ~GlslGpuProgramGLES() override;

    // GLSL programs have no step of their own when bound.
    void ApplyBackEndState() override {}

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
    const std::vector<GlslImageBindingGLES>& GetImageBindings() const { return m_ImageBindings; }

    // Makes the program current: glUseProgram only when another program is bound, and the
    // patch size for tessellated programs. (The device marks its matrices dirty.)
    void Bind();
    // Uploads a parameter buffer written for params (PrepareValues or
    // PrepareValuesFromSheet): matrices with glUniformMatrix, vectors through the value
    // cache, constant-buffer members into uniformBuffers (when given), textures through
    // device.SetTextures (when given). Nothing without a GL program. Reads at most size
    // bytes; answers the bytes read.
    size_t ApplyValues(const GpuProgramParameters& params, const uint8_t* buffer, size_t size, GfxDevice* device,
                       UniformBufferSetGLES* uniformBuffers);

private:
    bool Build(const GlslStageSourcesGLES& stages, VertexChannelBindings& bindings);
    bool ReadLinkedStages();
    // Fills params from the linked program; answers the number of texture parameters.
    int32_t ReflectParameters(GpuProgramParameters& params);

    FunctionTableGLES& m_GL;
    UniformCacheGLES m_UniformCache;
    uint32_t m_Shaders[kGlslShaderTypeCount] = {};
    uint8_t m_HasStage[kGlslShaderTypeCount] = {};
    uint32_t m_Program = 0;
    int32_t m_GeometryInputTopology = 0;
    int32_t m_PatchVertices = 0;
    std::vector<GlslImageBindingGLES> m_ImageBindings;
};

// The GLSL creator of the program factory (GpuProgramBackEnds::createGlsl): a program on
// the current GLES device's table; null when no GLES device has initialised.
GpuProgram* CreateGlslGpuProgramGLES(int32_t programType, const char* source, GpuProgramCreateOutput& output);
