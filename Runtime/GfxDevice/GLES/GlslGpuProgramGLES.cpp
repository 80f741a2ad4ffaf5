/*
 * Turns one GLSL source holding several stages into a linked GL program, finds out its uniforms,
 * blocks, textures and images, and later feeds it recorded values. The constructor splits the
 * source by stage, patches and compiles it, binds attribute locations, links and reflects, in that
 * order: locations count just for a later link, and reflection needs the program bound. Reflection
 * fills a GpuProgramParameters; ApplyValues walks a parameter buffer laid out in the order of
 * those lists, so the two must agree. A program with a non-empty source stays marked as not
 * supported until the last step has succeeded.
 */
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// Shader stage indices of the GL layer (FunctionTableGLES::CreateShader).
constexpr int32_t kStageVertex = 0;
constexpr int32_t kStageTessControl = 1;
constexpr int32_t kStageTessEvaluation = 2;
constexpr int32_t kStageGeometry = 3;
constexpr int32_t kStageFragment = 4;

// Row k binds vertex component k. The legacy and the input name of a row share its
// location; the texture coordinates sit one below their component (component 3 has none).
struct AttributeRow
{
    const char* legacyName;
    const char* inputName;
    int32_t location;
    const char* channelName;
};
// The index of a row is the vertex component, so rows must not be reordered or removed. TEXCOORD0
// is row 4 and has location 3, TEXCOORD7 is row 11 and has location 10; the empty row 3 keeps that
// offset.
constexpr AttributeRow kAttributes[] = {
    {"_glesVertex", "in_POSITION0", 0, "Vertex"},
    {"_glesColor", "in_COLOR0", 1, "Color"},
    {"_glesNormal", "in_NORMAL0", 2, "Normal"},
    {"_gles_unused__", "_gles_unused__", -1, nullptr},
    {"_glesMultiTexCoord0", "in_TEXCOORD0", 3, "TexCoord"},
    {"_glesMultiTexCoord1", "in_TEXCOORD1", 4, "TexCoord1"},
    {"_glesMultiTexCoord2", "in_TEXCOORD2", 5, "TexCoord2"},
    {"_glesMultiTexCoord3", "in_TEXCOORD3", 6, "TexCoord3"},
    {"_glesMultiTexCoord4", "in_TEXCOORD4", 7, "TexCoord4"},
    {"_glesMultiTexCoord5", "in_TEXCOORD5", 8, "TexCoord5"},
    {"_glesMultiTexCoord6", "in_TEXCOORD6", 9, "TexCoord6"},
    {"_glesMultiTexCoord7", "in_TEXCOORD7", 10, "TexCoord7"},
};

constexpr int32_t kTangentChannel = 7;
// The tangent has no fixed component: BindGlslAttributes gives it the first free one in this
// range.
constexpr int32_t kFirstTangentComponent = 6;
constexpr int32_t kLastTangentComponent = 26;

bool Contains(const std::string& text, const char* what)
{
    return text.find(what) != std::string::npos;
}

int32_t CountOccurrences(const std::string& text, const char* what, int32_t enough)
{
    // Counting stops at the given limit, as the callers just need to know whether that many exist.
    // Matches do not overlap, since the search resumes behind the last one.
    int32_t count = 0;
    const size_t length = std::char_traits<char>::length(what);
    for (size_t at = text.find(what); at != std::string::npos && count < enough; at = text.find(what, at + length))
        ++count;
    return count;
}

void Trim(std::string& text)
{
    const char* const kTrimmed = " \n\t";
    const size_t first = text.find_first_not_of(kTrimmed);
    if (first == std::string::npos)
    {
        // A text of nothing but blanks becomes empty, which Build takes as a missing stage.
        text.clear();
        return;
    }
    const size_t last = text.find_last_not_of(kTrimmed);
    text = text.substr(first, last - first + 1);
}

bool IsSpace(char c)
{
    // The range covers the codes 9 to 13: tab, line feed, vertical tab, form feed and carriage
    // return. Unlike isspace, the test depends on no locale and accepts negative chars.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// head + line + body. A head that ends inside a directive (the source is one directive
// without a line feed) gets one first, or the line would join the directive.
std::string InsertAfterDirectives(const std::string& source, const char* line)
{
    const size_t headLength = FindGlslDirectiveHeadLength(source);
    std::string result = source.substr(0, headLength);
    if (!result.empty() && !IsSpace(result.back()))
        result += '\n';
    result += line;
    result.append(source, headLength, std::string::npos);
    return result;
}

// GL_GEOMETRY_INPUT_TYPE to the engine topology; -1 for inputs the engine does not draw.
int32_t GeometryInputTopology(GLint glType)
{
    // The cases are GL's primitive values: 0 points, 1 lines, 3 line strip, 4 triangles, 5
    // triangle strip. Line loops (2) and the adjacency types end in -1, as does the -1 that
    // ReadLinkedStages starts from if the query writes nothing.
    switch (glType)
    {
    case 0: return kPrimitivePoints;
    case 1: return kPrimitiveLines;
    case 3: return kPrimitiveLineStrip;
    case 4: return kPrimitiveTriangles;
    case 5: return kPrimitiveTriangleStrip;
    default: return -1;
    }
}

// Binding fails as soon as a location is out of the GPU's range.
bool BindAttributeName(FunctionTableGLES& gl, uint32_t program, int32_t location, const char* name,
                       int32_t maxVertexAttribs)
{
    // With 8 attributes the valid locations are 0 to 7, so TEXCOORD5 at location 8 is refused. GL
    // would reject the call and choose a location of its own at link time.
    if (location >= maxVertexAttribs)
    {
        ErrorString("Shader uses too many vertex attributes for this platform");
        return false;
    }
    // The unused row has no location; GL would only refuse it.
    if (location >= 0)
        gl.glBindAttribLocation(program, static_cast<GLuint>(location), name);
    return true;
}

// Uniforms GL reports under these names stand for the engine's built-in properties.
struct BuiltinUniformName
{
    const char* glName;
    const char* property;
};
constexpr BuiltinUniformName kBuiltinUniforms[] = {
    {"gl_ProjectionMatrix", "glstate_matrix_projection"},
    {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"},
    {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"},
    {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"},
    {"gl_ModelViewMatrix", "glstate_matrix_modelview0"},
    {"_glesLightSource[0].diffuse", "talvo_LightColor0"},
    {"_glesLightSource[1].diffuse", "talvo_LightColor1"},
    {"_glesLightSource[2].diffuse", "talvo_LightColor2"},
    {"_glesLightSource[3].diffuse", "talvo_LightColor3"},
    {"_glesLightSource[0].position", "talvo_LightPosition0"},
    {"_glesLightSource[1].position", "talvo_LightPosition1"},
    {"_glesLightSource[2].position", "talvo_LightPosition2"},
    {"_glesLightSource[3].position", "talvo_LightPosition3"},
    {"_glesLightSource[0].spotDirection", "talvo_SpotDirection0"},
    {"_glesLightSource[1].spotDirection", "talvo_SpotDirection1"},
    {"_glesLightSource[2].spotDirection", "talvo_SpotDirection2"},
    {"_glesLightSource[3].spotDirection", "talvo_SpotDirection3"},
    {"_glesLightSource[0].atten", "talvo_LightAtten0"},
    {"_glesLightSource[1].atten", "talvo_LightAtten1"},
    {"_glesLightSource[2].atten", "talvo_LightAtten2"},
    {"_glesLightSource[3].atten", "talvo_LightAtten3"},
    {"_glesLightModel.ambient", "glstate_lightmodel_ambient"},
};
// Shadow-map comparison samplers carry this prefix before their property name.
constexpr const char kShadowComparePrefix[] = "hlslcc_zcmp";
constexpr size_t kShadowComparePrefixLength = sizeof(kShadowComparePrefix) - 1;

constexpr int32_t kMaxUniformArraySize = 99;
constexpr size_t kMaxBlockNameLength = 1024;
// What the driver reports is read with limits of our own: no linked program has more active
// resources or longer names than these, and a count past them must not become a loop of
// billions of queries or a buffer of gigabytes.
constexpr GLint kMaxReflectedResources = 4096;
constexpr GLint kMaxUniformNameLength = 4096;

GLint ReflectedCount(GLint count)
{
    // A negative count becomes 0 and 5000 becomes 4096, so the loops over the result need no check
    // of their own.
    return std::clamp<GLint>(count, 0, kMaxReflectedResources);
}
constexpr const char kCounterSuffix[] = "_counter";
constexpr size_t kCounterSuffixLength = sizeof(kCounterSuffix) - 1;

// What a reflected uniform becomes.
enum UniformKind
{
    kUniformIgnored,
    kUniformVector,
    kUniformMatrix,
    kUniformTexture,
    kUniformImage,
    kUniformCounter,
};
struct UniformShape
{
    UniformKind kind = kUniformIgnored;
    int32_t dataType = kGlslDataFloat;
    int32_t columns = 0; // matrices: rows and columns
    TextureDimension dimension = kTexDimNone;
};

// Maps a GL type to what reflection has to register. Shadow, integer and unsigned samplers share
// the dimension of the plain one, since the texture parameter records just that. Types not listed,
// such as GL_FLOAT_MAT2, keep the default kUniformIgnored. Atomic counters are recognized just
// with compute shaders, because their buffers are queried under the same condition.
UniformShape ShapeOfUniform(GLenum type, bool hasComputeShaders)
{
    auto vector = [](int32_t dataType, int32_t columns) {
        UniformShape shape;
        shape.kind = kUniformVector;
        shape.dataType = dataType;
        shape.columns = columns;
        return shape;
    };
    auto texture = [](TextureDimension dimension) {
        UniformShape shape;
        shape.kind = kUniformTexture;
        shape.dimension = dimension;
        return shape;
    };
    UniformShape shape;
    switch (type)
    {
    case GL_FLOAT: return vector(kGlslDataFloat, 1);
    case GL_FLOAT_VEC2: return vector(kGlslDataFloat, 2);
    case GL_FLOAT_VEC3: return vector(kGlslDataFloat, 3);
    case GL_FLOAT_VEC4: return vector(kGlslDataFloat, 4);
    case GL_INT: return vector(kGlslDataInt, 1);
    case GL_INT_VEC2: return vector(kGlslDataInt, 2);
    case GL_INT_VEC3: return vector(kGlslDataInt, 3);
    case GL_INT_VEC4: return vector(kGlslDataInt, 4);
    case GL_UNSIGNED_INT: return vector(kGlslDataUInt, 1);
    case GL_UNSIGNED_INT_VEC2: return vector(kGlslDataUInt, 2);
    case GL_UNSIGNED_INT_VEC3: return vector(kGlslDataUInt, 3);
    case GL_UNSIGNED_INT_VEC4: return vector(kGlslDataUInt, 4);
    case GL_BOOL: return vector(kGlslDataBool, 1);
    case GL_BOOL_VEC2: return vector(kGlslDataBool, 2);
    case GL_BOOL_VEC3: return vector(kGlslDataBool, 3);
    case GL_BOOL_VEC4: return vector(kGlslDataBool, 4);
    case GL_FLOAT_MAT3:
    case GL_FLOAT_MAT4:
        shape.kind = kUniformMatrix;
        shape.columns = type == GL_FLOAT_MAT3 ? 3 : 4;
        return shape;
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D: return texture(kTexDim2D);
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_3D: return texture(kTexDim3D);
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_CUBE_SHADOW:
    case GL_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_CUBE: return texture(kTexDimCube);
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY: shape.kind = kUniformImage; return shape;
    case GL_UNSIGNED_INT_ATOMIC_COUNTER:
        if (hasComputeShaders)
            shape.kind = kUniformCounter;
        return shape;
    default: return shape;
    }
}

// A counter found while reflecting uniforms, until a storage block of its name claims it.
struct PendingCounter
{
    std::string name;
    int32_t nameID;
    // -1 when the counter's buffer index was not among the reflected counter buffers.
    int32_t binding;
    // Byte offset in the counter buffer, as GL_UNIFORM_OFFSET gave it.
    int32_t offset;
};

// Reads a parameter buffer without passing its end.
struct ParamBufferReader
{
    const uint8_t* data;
    size_t size;
    size_t offset = 0;

    bool Read(void* out, size_t bytes)
    {
        // The offset does not pass the size, so this subtraction cannot wrap, while adding bytes
        // to the offset could. On failure neither the output nor the offset changes, and
        // ApplyValues relies on that to tell a cut-off buffer from a finished section.
        if (size - offset < bytes)
            return false;
        std::memcpy(out, data + offset, bytes);
        offset += bytes;
        return true;
    }
    bool ReadInt(int32_t& value) { return Read(&value, sizeof(value)); }
};
} // namespace

// Splits by cutting: each call of cut takes one named block out and leaves the rest in shared, so
// the next call searches what is left. What remains after the five cuts belongs to no stage and is
// put in front of the stage bodies, which is how common declarations outside the blocks reach
// them.
GlslStageSourcesGLES SplitGlslStages(const std::string& source)
{
    std::string shared = source;
    std::string remainder;
    auto cut = [&](const char* name) {
        std::string body = ExtractDefineBlock(name, shared, &remainder);
        shared.swap(remainder);
        return body;
    };
    GlslStageSourcesGLES stages;
    stages.vertex = cut("VERTEX");
    stages.fragment = cut("FRAGMENT");
    stages.geometry = cut("GEOMETRY");
    stages.domain = cut("DOMAIN");
    stages.hull = cut("HULL");

    stages.vertex.insert(0, shared);
    stages.fragment.insert(0, shared);
    for (std::string* optional : {&stages.geometry, &stages.domain, &stages.hull})
    {
        // The optional stages get the shared text only with a body of more than two characters. A
        // block holding just a line feed or two stays short, is trimmed to nothing and so is not
        // compiled; with the shared text in front it would look like a real stage.
        if (optional->size() > 2)
            optional->insert(0, shared);
    }
    for (std::string* stage : {&stages.vertex, &stages.fragment, &stages.geometry, &stages.domain, &stages.hull})
        Trim(*stage);
    return stages;
}

// Walks over blanks and whole # lines and stops at the first other character, even one that starts
// a comment. For "#version 300 es", a line feed and "in vec4 p;" the result is 16: 15 characters
// and the line feed. A source of directives alone gives its full length.
size_t FindGlslDirectiveHeadLength(const std::string& source)
{
    size_t at = 0;
    while (at < source.size())
    {
        if (IsSpace(source[at]))
        {
            ++at;
        }
        else if (source[at] == '#')
        {
            while (at < source.size() && source[at] != '\n' && source[at] != '\r')
                ++at;
        }
        else
        {
            break;
        }
    }
    return at;
}

std::string ApplyGlslAdrenoDefine(const std::string& source, const GraphicsCaps& caps)
{
    if (caps.gles.isAdreno == 0)
        return source;
    // The define goes behind the head and not in front of the source, since GLSL wants #version
    // before everything but blanks and comments.
    return InsertAfterDirectives(source, "#define TALVO_ADRENO_ES3 1\n");
}

std::string PatchGlslFragmentSource(const std::string& source, int32_t level, const GraphicsCaps& caps)
{
    if (level < 1 || level > 4)
        return source;
    // A plain text search: a shader that states its float precision in one of these spellings
    // keeps it and gets at most the define.
    if (Contains(source, "precision highp float") || Contains(source, "precision mediump float"))
        return ApplyGlslAdrenoDefine(source, caps);
    // GLSL ES has no default float precision in fragment shaders, so one is added, highp where the
    // GPU has it. The define is inserted second but lands above the precision line, because that
    // line is no directive and ends the head: #version, #define, precision, code.
    return ApplyGlslAdrenoDefine(
        InsertAfterDirectives(source, caps.gles.hasHighpFragment != 0 ? "precision highp float;\n"
                                                                      : "precision mediump float;\n"),
        caps);
}

// Searches the vertex source for the known attribute names, sets their GL locations and records in
// bindings which channel feeds which component. It must run between program creation and link, as
// glBindAttribLocation takes effect at the next link. On false the bindings made so far stay in
// place, and Build deletes the program.
bool BindGlslAttributes(FunctionTableGLES& gl, uint32_t program, const std::string& vertexSource,
                        VertexChannelBindings& bindings, int32_t maxVertexAttribs)
{
    for (size_t component = 0; component < std::size(kAttributes); ++component)
    {
        const AttributeRow& row = kAttributes[component];
        for (const char* name : {row.legacyName, row.inputName})
        {
            if (!Contains(vertexSource, name))
                continue;
            if (!BindAttributeName(gl, program, row.location, name, maxVertexAttribs))
                return false;
            const int32_t channel = row.channelName != nullptr ? GetShaderChannelFromName(row.channelName) : -1;
            if (channel >= 0)
                bindings.Bind(channel, static_cast<VertexComponent>(component));
        }
    }

    // A name declared and then used occurs twice; a declaration alone binds nothing.
    if (CountOccurrences(vertexSource, "INTERNALTESSPOS", 2) >= 2)
    {
        bindings.Bind(0, kVertexCompVertex);
        gl.glBindAttribLocation(program, 0,
                                Contains(vertexSource, "in_INTERNALTESSPOS0") ? "in_INTERNALTESSPOS0"
                                                                              : "_glesInternalTessPos");
    }
    if (CountOccurrences(vertexSource, "TANGENT", 2) >= 2)
    {
        for (int32_t component = kFirstTangentComponent; component <= kLastTangentComponent; ++component)
        {
            // A component already fed is skipped. Starting from empty bindings, a source with
            // TEXCOORD0 to TEXCOORD3 has components 4 to 7 taken, and the tangent gets component 8
            // at location 7; with just TEXCOORD0 it gets component 6 at location 5.
            if (bindings.channels[component] >= 0)
                continue;
            // The tangent takes the location below its component like the texture
            // coordinates; past the GPU's attributes it would be fed from the wrong place.
            const char* name = Contains(vertexSource, "in_TANGENT0") ? "in_TANGENT0" : "_glesTANGENT";
            if (!BindAttributeName(gl, program, component - 1, name, maxVertexAttribs))
                return false;
            bindings.Bind(kTangentChannel, static_cast<VertexComponent>(component));
            break;
        }
    }
    return true;
}

GlslGpuProgramGLES::GlslGpuProgramGLES(FunctionTableGLES& gl, const std::string& source,
                                       GpuProgramCreateOutput& output)
    : m_GL(gl)
{
    SetProgramKind(kProgramKind);
    if (source.empty())
        return;
    // Set up front, so that the two early returns below leave the program marked; the last line
    // clears it.
    SetNotSupported(true);
    const char* shaderName = output.shaderName != nullptr ? output.shaderName : "<unknown>";
    if (!Build(SplitGlslStages(source), output.GetOrCreateChannelBindings()))
    {
        PrintConsole("Note: Creation of internal variant of shader '%s' failed.\n", shaderName);
        return;
    }

    GpuProgramParameters& params = output.GetOrCreateParameters();
    const int32_t textureCount = ReflectParameters(params);
    std::vector<UniformParamGLES> uniforms;
    uniforms.reserve(params.GetValueParams().size());
    for (const GpuProgramParameters::ValueParameter& param : params.GetValueParams())
        uniforms.push_back(UniformParamGLES{param.index, param.rows, param.columns, param.arraySize});
    // The cache is set up from the finished parameter list, so this has to follow
    // ReflectParameters. ApplyValues later sets vector uniforms through it.
    m_UniformCache.Init(uniforms.data(), uniforms.size());

    if (textureCount > GetGraphicsCaps().maxTextureUnits)
    {
        PrintConsole("Warning: Shader '%s' exceeds the number of texture image units, marking as unsupported.\n",
                     shaderName);
        return;
    }
    SetNotSupported(false);
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    for (uint32_t& shader : m_Shaders)
        m_GL.DeleteShader(shader);
    m_GL.DeleteProgram(m_Program);
}

bool GlslGpuProgramGLES::Build(const GlslStageSourcesGLES& stages, VertexChannelBindings& bindings)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // These are references into m_Shaders, so what is created here is released by the destructor,
    // also after a failed build. A stage that is left out keeps its slot as it was.
    uint32_t& vertex = m_Shaders[kGlslShaderVertex];
    uint32_t& fragment = m_Shaders[kGlslShaderFragment];
    uint32_t& geometry = m_Shaders[kGlslShaderGeometry];
    uint32_t& hull = m_Shaders[kGlslShaderHull];
    uint32_t& domain = m_Shaders[kGlslShaderDomain];

    if (!stages.vertex.empty())
    {
        if (caps.gles.hasVertexTextures == 0 && (Contains(stages.vertex, "texture2D") || Contains(stages.vertex, "tex2D")))
            ErrorString("GLES20: vprog textures are used, but not supported.\n");
        else
            vertex = m_GL.CreateShader(kStageVertex, ApplyGlslAdrenoDefine(stages.vertex, caps).c_str());
    }
    if (!stages.fragment.empty())
        fragment = m_GL.CreateShader(kStageFragment, PatchGlslFragmentSource(stages.fragment, m_GL.GetLevel(), caps).c_str());
    // Geometry and tessellation stages the GPU lacks are left out without an error, and the
    // program is linked from the rest.
    if (!stages.geometry.empty() && caps.gles.hasGeometryShaders != 0)
        geometry = m_GL.CreateShader(kStageGeometry, stages.geometry.c_str());
    if (caps.gles.hasTessellation != 0)
    {
        if (!stages.hull.empty())
            hull = m_GL.CreateShader(kStageTessControl, stages.hull.c_str());
        if (!stages.domain.empty())
            domain = m_GL.CreateShader(kStageTessEvaluation, stages.domain.c_str());
    }

    // Every stage is checked, so each failure prints its own source.
    bool compiled = true;
    for (uint32_t& shader : m_Shaders)
    {
        if (shader != 0 && !m_GL.CheckShader(shader))
            compiled = false;
    }
    if (!compiled)
        return false;

    m_Program = m_GL.CreateProgram(vertex, hull, domain, geometry, fragment);
    if (!BindGlslAttributes(m_GL, m_Program, stages.vertex, bindings, caps.gles.maxVertexAttribs))
    {
        // An attribute GL placed on its own would be fed from another component's data.
        m_GL.DeleteProgram(m_Program);
        m_Program = 0;
        return false;
    }
    m_GL.LinkProgram(m_Program);
    if (!m_GL.CheckProgram(m_Program))
    {
        m_Program = 0;
        return false;
    }
    return ReadLinkedStages();
}

bool GlslGpuProgramGLES::ReadLinkedStages()
{
    m_HasStage[kGlslShaderVertex] = 1;
    m_HasStage[kGlslShaderFragment] = 1;
    // A stage the GPU cannot run was not compiled, and the program does not have it.
    m_HasStage[kGlslShaderGeometry] = m_Shaders[kGlslShaderGeometry] != 0 ? 1 : 0;
    m_HasStage[kGlslShaderHull] = m_Shaders[kGlslShaderHull] != 0 ? 1 : 0;
    m_HasStage[kGlslShaderDomain] = m_Shaders[kGlslShaderDomain] != 0 ? 1 : 0;

    if (m_HasStage[kGlslShaderHull] != 0)
    {
        // The number of vertices the control stage puts out is taken as the patch size, which Bind
        // then sets along with the program.
        GLint vertices = 0;
        m_GL.glGetProgramiv(m_Program, GL_TESS_CONTROL_OUTPUT_VERTICES, &vertices);
        m_PatchVertices = vertices;
    }
    if (m_HasStage[kGlslShaderGeometry] != 0)
    {
        GLint inputType = -1;
        m_GL.glGetProgramiv(m_Program, GL_GEOMETRY_INPUT_TYPE, &inputType);
        m_GeometryInputTopology = GeometryInputTopology(inputType);
        if (m_GeometryInputTopology < 0)
        {
            ErrorString("GLSL shader program has a geometry shader with unsupported primitive input type");
            m_GL.DeleteProgram(m_Program);
            m_Program = 0;
            for (uint8_t& stage : m_HasStage)
                stage = 0;
            return false;
        }
    }
    return true;
}

// The result points into a static table or into glName itself, so in the second case it lives just
// as long as glName. Reflection copies it into a string at once. hlslcc_zcmp_ShadowMap becomes
// _ShadowMap; a name that matches nothing comes back unchanged.
const char* GetGlslRegisteredName(const char* glName)
{
    for (const BuiltinUniformName& builtin : kBuiltinUniforms)
    {
        // Whole names are compared, so gl_ModelViewMatrix does not catch
        // gl_ModelViewMatrixTranspose and the order of the rows is free.
        if (std::strcmp(glName, builtin.glName) == 0)
            return builtin.property;
    }
    if (std::strncmp(glName, kShadowComparePrefix, kShadowComparePrefixLength) == 0)
        return glName + kShadowComparePrefixLength;
    return glName;
}

void GlslGpuProgramGLES::Bind()
{
    m_GL.UseProgram(m_Program, HasTessellationStage());
    // The patch size is GL context state and not part of the program, so another program's value
    // could still be set when this one is bound.
    if (HasTessellationStage() && GetGraphicsCaps().gles.hasTessellation != 0 && m_PatchVertices > 0)
        m_GL.SetPatchVertices(m_PatchVertices);
}

// Asks GL what the linked program uses and writes it to params and images; the result is the
// number of texture units handed out. The program must be current, because glUniform1i sets
// sampler units on the current one. The order matters: uniform blocks come first, so that a
// uniform's block index is the index of its constant buffer, counter buffers come before uniforms,
// and storage blocks last, when the counters to match are known.
int32_t ReflectGlslProgramParameters(FunctionTableGLES& gl, uint32_t program, GpuProgramParameters& params,
                                     std::vector<GlslImageBindingGLES>& images)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool hasUniformBuffers = caps.gles.hasUniformBuffers != 0;
    const bool hasComputeShaders = caps.hasComputeShaders != 0;

    if (hasUniformBuffers)
    {
        GLint blockCount = 0;
        gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
        blockCount = ReflectedCount(blockCount);
        for (GLint block = 0; block < blockCount; ++block)
        {
            char name[kMaxBlockNameLength + 1] = {};
            GLsizei length = 0;
            gl.glGetActiveUniformBlockName(program, static_cast<GLuint>(block), kMaxBlockNameLength, &length, name);
            // The driver's length is clamped before it is used as an index, which keeps the
            // terminator inside the buffer.
            name[std::clamp<GLsizei>(length, 0, kMaxBlockNameLength)] = '\0';
            GLint size = 0;
            gl.glGetActiveUniformBlockiv(program, static_cast<GLuint>(block), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            // Block i is read from binding point i: the constant buffer's index.
            params.AddConstantBuffer(name, size);
            gl.glUniformBlockBinding(program, static_cast<GLuint>(block), static_cast<GLuint>(block));
        }
    }

    std::vector<int32_t> counterBufferBindings;
    if (hasComputeShaders)
    {
        GLint count = 0;
        gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
        count = ReflectedCount(count);
        for (GLint buffer = 0; buffer < count; ++buffer)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            gl.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, static_cast<GLuint>(buffer), 1, &property,
                                        1, nullptr, &binding);
            counterBufferBindings.push_back(binding);
        }
    }

    GLint uniformCount = 0;
    GLint maxNameLength = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_MAX_LENGTH, &maxNameLength);
    uniformCount = ReflectedCount(uniformCount);
    std::vector<char> nameBuffer(static_cast<size_t>(std::clamp<GLint>(maxNameLength, 1, kMaxUniformNameLength)) + 1,
                                 '\0');
    // One byte less than the buffer, so the last zero stays even if a driver fills its whole
    // allowance.
    const GLsizei nameCapacity = static_cast<GLsizei>(nameBuffer.size() - 1);
    std::vector<PendingCounter> counters;
    int32_t textureCount = 0;
    for (GLint uniform = 0; uniform < uniformCount; ++uniform)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(program, static_cast<GLuint>(uniform), nameCapacity, &length, &arraySize, &type,
                                nameBuffer.data());
        const std::string glName(nameBuffer.data(), static_cast<size_t>(std::clamp<GLsizei>(length, 0, nameCapacity)));
        // GLSL reserves the prefix gl_ for its own variables, which have no location a program
        // could set.
        if (glName.rfind("gl_", 0) == 0)
            continue;

        GLint location = gl.glGetUniformLocation(program, glName.c_str());
        GLint constantBuffer = -1;
        GLint counterBuffer = -1;
        GLint arrayStride = 0;
        // GL answers -1 for block members and atomic counters. In this branch location is
        // overwritten with the byte offset in the buffer, and elementLocation and the counter list
        // below depend on that meaning.
        if (location == -1 && hasUniformBuffers)
        {
            const GLuint index = static_cast<GLuint>(uniform);
            gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &location);
            gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &constantBuffer);
            if (constantBuffer >= 0)
                gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_ARRAY_STRIDE, &arrayStride);
            else if (hasComputeShaders)
            {
                // OpenGL ES answers a uniform's counter buffer only as a program resource.
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                gl.glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &counterBuffer);
            }
        }
        const bool inBlock = constantBuffer >= 0;

        bool endsWithIndexZero = false;
        const bool isArray = IsArrayUniform(glName.c_str(), glName.size(), arraySize, endsWithIndexZero);
        // GL reports an array by its first element: _Colors[0] loses its last three characters and
        // becomes _Colors.
        const std::string glBase = endsWithIndexZero ? glName.substr(0, glName.size() - 3) : glName;
        const std::string name = GetGlslRegisteredName(glBase.c_str());
        const UniformShape shape = ShapeOfUniform(type, hasComputeShaders);

        // Arrays are registered by element: _Colors of size 3 gives _Colors0, _Colors1 and
        // _Colors2. Vector arrays also get an entry under the bare name, placed at the first
        // element; matrix arrays do not. In a block at offset 32 with stride 16 the elements lie
        // at 32, 48 and 64.
        if (isArray && (shape.kind == kUniformVector || shape.kind == kUniformMatrix))
        {
            if (arraySize > kMaxUniformArraySize)
            {
                ErrorString("GLSL: array sizes larger than 99 not supported");
                arraySize = kMaxUniformArraySize;
            }
            // Block members lie one array stride apart (16 bytes for vectors in std140).
            const int32_t stride = arrayStride > 0 ? arrayStride : 16;
            auto elementLocation = [&](int32_t element) {
                if (inBlock)
                {
                    // The driver's offset and stride: an element past 32 bits has no place
                    // (-1, which the uniform buffers never write).
                    const int64_t offset = static_cast<int64_t>(location) + static_cast<int64_t>(stride) * element;
                    return offset >= 0 && offset <= INT32_MAX ? static_cast<int32_t>(offset) : -1;
                }
                // Outside blocks the locations are GL's to choose, so an element is looked up by
                // name instead of being computed from the first.
                const std::string elementName = glBase + "[" + std::to_string(element) + "]";
                return static_cast<int32_t>(gl.glGetUniformLocation(program, elementName.c_str()));
            };
            if (shape.kind == kUniformVector)
            {
                const int32_t baseLocation =
                    inBlock ? location : gl.glGetUniformLocation(program, glBase.c_str());
                params.AddVectorParam(name.c_str(), baseLocation, shape.dataType, shape.columns, constantBuffer,
                                      nullptr);
            }
            for (int32_t element = 0; element < arraySize; ++element)
            {
                const std::string elementName = name + std::to_string(element);
                if (shape.kind == kUniformVector)
                    params.AddVectorParam(elementName.c_str(), elementLocation(element), shape.dataType, shape.columns,
                                          constantBuffer, nullptr);
                else
                    params.AddMatrixParam(elementName.c_str(), elementLocation(element), kGlslDataFloat,
                                          shape.columns, shape.columns, constantBuffer, nullptr);
            }
            continue;
        }

        switch (shape.kind)
        {
        case kUniformVector:
            params.AddVectorParam(name.c_str(), location, shape.dataType, shape.columns, constantBuffer, nullptr);
            break;
        case kUniformMatrix:
            params.AddMatrixParam(name.c_str(), location, kGlslDataFloat, shape.columns, shape.columns, constantBuffer,
                                  nullptr);
            break;
        case kUniformTexture:
            // Units follow reflection order and are set once; the program is bound.
            gl.glUniform1i(location, textureCount);
            params.AddTextureParam(name.c_str(), textureCount, -1, shape.dimension, nullptr);
            // The first sampler gets unit 0, the next one unit 1; the final value is the count the
            // constructor compares with maxTextureUnits.
            ++textureCount;
            break;
        case kUniformImage:
        {
            GLint unit = 0;
            // OpenGL ES takes an image's unit from the layout in the shader and refuses to change
            // it, so the unit is read instead of assigned.
            gl.glGetUniformiv(program, location, &unit);
            images.push_back(GlslImageBindingGLES{GetPropertyNameID(name.c_str()).index, unit});
            break;
        }
        case kUniformCounter:
            // At least one character must precede the suffix: _Points_counter gives _Points, while
            // a uniform named just _counter is passed over, as is a counter without the suffix.
            if (name.size() >= kCounterSuffixLength + 1 &&
                name.compare(name.size() - kCounterSuffixLength, kCounterSuffixLength, kCounterSuffix) == 0)
            {
                const std::string counterName = name.substr(0, name.size() - kCounterSuffixLength);
                // The index comes from the driver, so it is held against the list before use; the
                // starting value -1 fails the first test.
                const bool known = counterBuffer >= 0 && static_cast<size_t>(counterBuffer) < counterBufferBindings.size();
                counters.push_back(PendingCounter{counterName, GetPropertyNameID(counterName.c_str()).index,
                                                  known ? counterBufferBindings[counterBuffer] : -1, location});
            }
            break;
        case kUniformIgnored: break;
        }
    }

    if (hasComputeShaders)
    {
        struct StorageBlock
        {
            std::string name;
            int32_t binding;
            int32_t counterBinding;
            int32_t counterOffset;
        };
        std::vector<StorageBlock> blocks;
        GLint blockCount = 0;
        gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blockCount);
        blockCount = ReflectedCount(blockCount);
        // Buffer parameters are indexed by binding: one past the device's bindings names no
        // buffer a dispatch could bind, and would size the list by the driver's word.
        const int32_t bindingLimit = std::max(caps.gles.maxShaderStorageBufferBindings, 0);
        for (GLint block = 0; block < blockCount; ++block)
        {
            char name[kMaxBlockNameLength + 1] = {};
            GLsizei length = 0;
            gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(block),
                                          kMaxBlockNameLength, &length, name);
            name[std::clamp<GLsizei>(length, 0, kMaxBlockNameLength)] = '\0';
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, static_cast<GLuint>(block), 1, &property,
                                        1, nullptr, &binding);
            if (binding < 0 || binding >= bindingLimit)
                continue;
            StorageBlock entry{name, binding, -1, -1};
            const int32_t nameID = GetPropertyNameID(name).index;
            for (auto counter = counters.begin(); counter != counters.end(); ++counter)
            {
                if (counter->nameID == nameID)
                {
                    entry.counterBinding = counter->binding;
                    entry.counterOffset = counter->offset;
                    // The iterator is invalid after the erase, so the loop must end here. The
                    // erase also keeps the counter out of the unmatched ones added below.
                    counters.erase(counter);
                    break;
                }
            }
            blocks.push_back(entry);
        }
        // Parameters are added in the order of their bindings; the stable sort keeps the driver's
        // order for blocks that share one.
        std::stable_sort(blocks.begin(), blocks.end(),
                         [](const StorageBlock& a, const StorageBlock& b) { return a.binding < b.binding; });
        for (const StorageBlock& block : blocks)
            params.AddBufferParam(block.name.c_str(), block.binding, nullptr, block.counterBinding, block.counterOffset);
        // A counter without a block of its name takes the next buffer slot, so it does not
        // replace a storage block bound at the counter buffer's binding.
        for (const PendingCounter& counter : counters)
            params.AddBufferParam(counter.name.c_str(), static_cast<int32_t>(params.GetBufferParams().size()), nullptr,
                                  counter.binding, counter.offset);
    }

    return textureCount;
}

int32_t GlslGpuProgramGLES::ReflectParameters(GpuProgramParameters& params)
{
    Bind();
    const int32_t textureCount = ReflectGlslProgramParameters(m_GL, m_Program, params, m_ImageBindings);
    if (HasGfxDevice())
    {
        for (const GpuProgramParameters::ConstantBuffer& buffer : params.GetConstantBuffers())
            GetGfxDevice().SetConstantBufferInfo(buffer.nameID, buffer.size);
    }
    params.Finalize();
    return textureCount;
}

// Reads a parameter buffer front to back. First come the plain uniforms as {index, data} records
// up to -1, then one such section per constant buffer, then the texture count with its bindings,
// then storage-buffer pairs up to -1. The result is the number of bytes consumed; a bad index or a
// cut-off buffer ends the walk early, and values already set stay set.
size_t GlslGpuProgramGLES::ApplyValues(const GpuProgramParameters& params, const uint8_t* buffer, size_t size,
                                       GfxDevice* device, UniformBufferSetGLES* uniformBuffers)
{
    if (m_Program == 0 || buffer == nullptr)
        return 0;
    Bind();
    ParamBufferReader reader{buffer, size};

    const auto& values = params.GetValueParams();
    int32_t index = -1;
    while (reader.ReadInt(index) && index != -1)
    {
        // The parameter decides how long its record is, so behind an unknown index the rest of the
        // buffer cannot be read.
        if (index < 0 || static_cast<size_t>(index) >= values.size())
            return reader.offset;
        const GpuProgramParameters::ValueParameter& param = values[static_cast<size_t>(index)];
        // The record size depends on the parameter: 64 bytes for a matrix or an array size other
        // than 1, 16 bytes for a vector of whatever width. It must match what the buffer's writer
        // used, or the following indices are read from the wrong place.
        if (param.isMatrix != 0 || param.arraySize != 1)
        {
            float matrix[16];
            if (!reader.Read(matrix, sizeof(matrix)))
                return reader.offset;
            if (param.rows == 3 && param.columns == 3)
            {
                // Takes the first three floats of the first three columns: elements 3, 7 and 11
                // and the last column are left out, since glUniformMatrix3fv wants nine packed
                // floats.
                const float upperLeft[9] = {matrix[0], matrix[1], matrix[2], matrix[4], matrix[5],
                                            matrix[6], matrix[8], matrix[9], matrix[10]};
                m_GL.glUniformMatrix3fv(param.index, 1, GL_FALSE, upperLeft);
            }
            else
            {
                m_GL.glUniformMatrix4fv(param.index, 1, GL_FALSE, matrix);
            }
            continue;
        }
        float vector[4];
        if (!reader.Read(vector, sizeof(vector)))
            return reader.offset;
        // Booleans take either call; unsigned uniforms only the unsigned one.
        const UniformValueKindGLES kind = param.dataType == kGlslDataFloat  ? kUniformValueFloat
                                          : param.dataType == kGlslDataUInt ? kUniformValueUInt
                                                                            : kUniformValueInt;
        switch (param.columns)
        {
        case 1: SetUniform1(m_GL, m_UniformCache, kind, param.index, vector); break;
        case 2: SetUniform2(m_GL, m_UniformCache, kind, param.index, vector); break;
        case 3: SetUniform3(m_GL, m_UniformCache, kind, param.index, vector); break;
        default: SetUniform4(m_GL, m_UniformCache, kind, param.index, vector); break;
        }
    }
    // ReadInt leaves the index alone when it fails. A value other than -1 thus means the buffer
    // ended before its terminator, and the sections behind it cannot be found.
    if (index != -1)
        return reader.offset;

    // Members of uniform blocks go to the CPU copies of their buffers; the device uploads
    // the dirty ones before drawing.
    const auto& constantBuffers = params.GetConstantBuffers();
    for (size_t block = 0; block < constantBuffers.size(); ++block)
    {
        const GpuProgramParameters::ConstantBuffer& constantBuffer = constantBuffers[block];
        // An entry of -1 does not skip the section: its records are still read, so the offset ends
        // up at the next block.
        const int32_t entry = uniformBuffers != nullptr ? uniformBuffers->Find(constantBuffer.nameID, static_cast<int32_t>(block),
                                                                               constantBuffer.size)
                                                        : -1;
        while (reader.ReadInt(index) && index != -1)
        {
            if (index < 0 || static_cast<size_t>(index) >= constantBuffer.values.size())
                return reader.offset;
            const GpuProgramParameters::ValueParameter& param = constantBuffer.values[static_cast<size_t>(index)];
            const bool isMatrix = param.isMatrix != 0 || param.arraySize != 1;
            float data[16];
            if (!reader.Read(data, isMatrix ? 64 : 16))
                return reader.offset;
            // A 3x3 matrix keeps std140's column stride of four floats: three columns.
            const int32_t length = isMatrix ? (param.columns == 3 ? 48 : 64) : param.columns * 4;
            // Just length bytes are passed on. A three-component vector writes 12 of the 16 bytes
            // read, as std140 may place a float right behind it.
            if (entry >= 0)
                uniformBuffers->SetData(entry, param.index, data, length);
        }
        if (index != -1)
            return reader.offset;
    }

    int32_t textureCount = 0;
    // SetTexturesFromParamBuffer gets the section from its count on, so the start is kept before
    // the count is read.
    const size_t textureSection = reader.offset;
    // Dividing the bytes left, instead of multiplying the count, avoids an overflow. With 100
    // bytes left and, say, 12 per binding, a count of 8 passes and 9 does not.
    if (!reader.ReadInt(textureCount) || textureCount < 0 ||
        static_cast<size_t>(textureCount) > (size - reader.offset) / sizeof(GfxTextureBinding))
        return reader.offset;
    // Without a device the bindings are passed over, and the offset still moves behind them below.
    if (device != nullptr)
        SetTexturesFromParamBuffer(buffer + textureSection, *device, kShaderFragment);
    reader.offset += static_cast<size_t>(textureCount) * sizeof(GfxTextureBinding);

    // Storage-buffer records: {buffer parameter, compute buffer} pairs up to -1. Compute
    // buffers are bound by the compute path; here they are only passed over.
    int32_t computeBuffer = 0;
    while (reader.ReadInt(index) && index != -1)
    {
        if (!reader.ReadInt(computeBuffer))
            break;
    }
    return reader.offset;
}

// Hands a new object to the caller, who has to delete it. A source that does not compile still
// gives an object, marked as not supported, so callers have to ask for that and not just test for
// null. Null comes back when there is no current GL function table.
GpuProgram* CreateGlslGpuProgramGLES(int32_t programType, const char* source, GpuProgramCreateOutput& output)
{
    (void)programType;
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    if (gl == nullptr)
        return nullptr;
    // A null source becomes empty text, for which the constructor builds nothing.
    return new GlslGpuProgramGLES(*gl, source != nullptr ? source : "", output);
}
