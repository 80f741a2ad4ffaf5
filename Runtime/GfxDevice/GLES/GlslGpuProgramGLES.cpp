#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"

#include <algorithm>
#include <iterator>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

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
constexpr int32_t kFirstTangentComponent = 6;
constexpr int32_t kLastTangentComponent = 26;

bool Contains(const std::string& text, const char* what)
{
    return text.find(what) != std::string::npos;
}

int32_t CountOccurrences(const std::string& text, const char* what, int32_t enough)
{
    int32_t count = 0;
    const size_t length = std::char_traits<char>::length(what);
    for (size_t at = text.find(what); at != std::string::npos && count < enough; at = text.find(what, at + length))
        ++count;
    return count;
}

bool IsDirectiveBoundary(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Every "#ifdef <name>" block of source (nested #if blocks included) concatenated; the
// remainder receives the source without them. An unterminated block ends the scan.
std::string ExtractStageBlock(const std::string& name, const std::string& source, std::string& remainder)
{
    const std::string directive = "#ifdef " + name;
    std::string blocks;
    remainder.clear();
    size_t kept = 0;
    size_t search = 0;
    while (true)
    {
        const size_t match = source.find(directive, search);
        if (match == std::string::npos)
            break;
        const size_t bodyStart = match + directive.size();
        if (bodyStart >= source.size() || !IsDirectiveBoundary(source[bodyStart]))
        {
            search = match + 1;
            continue;
        }
        size_t scan = bodyStart;
        size_t blockEnd = std::string::npos;
        for (int32_t depth = 1; depth > 0;)
        {
            const size_t endif = source.find("#endif", scan);
            if (endif == std::string::npos)
                break;
            const size_t opening = source.find("#if", scan);
            if (opening < endif)
            {
                ++depth;
                scan = opening + 3;
            }
            else
            {
                --depth;
                scan = endif + 6;
                if (depth == 0)
                    blockEnd = endif;
            }
        }
        if (blockEnd == std::string::npos)
            break;
        blocks.append(source, bodyStart, blockEnd - bodyStart);
        remainder.append(source, kept, match - kept);
        // The "#endif" and the character after it (its line feed) go with the block.
        kept = std::min(blockEnd + 7, source.size());
        search = kept;
    }
    remainder.append(source, kept, std::string::npos);
    return blocks;
}

void Trim(std::string& text)
{
    const char* const kTrimmed = " \n\t";
    const size_t first = text.find_first_not_of(kTrimmed);
    if (first == std::string::npos)
    {
        text.clear();
        return;
    }
    const size_t last = text.find_last_not_of(kTrimmed);
    text = text.substr(first, last - first + 1);
}

bool IsSpace(char c)
{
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
} // namespace

GlslStageSourcesGLES SplitGlslStages(const std::string& source)
{
    std::string shared = source;
    std::string remainder;
    auto cut = [&](const char* name) {
        std::string body = ExtractStageBlock(name, shared, remainder);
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
        if (optional->size() > 2)
            optional->insert(0, shared);
    }
    for (std::string* stage : {&stages.vertex, &stages.fragment, &stages.geometry, &stages.domain, &stages.hull})
        Trim(*stage);
    return stages;
}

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
    return InsertAfterDirectives(source, "#define TALVO_ADRENO_ES3 1\n");
}

std::string PatchGlslFragmentSource(const std::string& source, int32_t level, const GraphicsCaps& caps)
{
    if (level < 1 || level > 4)
        return source;
    if (Contains(source, "precision highp float") || Contains(source, "precision mediump float"))
        return ApplyGlslAdrenoDefine(source, caps);
    return ApplyGlslAdrenoDefine(
        InsertAfterDirectives(source, caps.gles.hasHighpFragment != 0 ? "precision highp float;\n"
                                                                      : "precision mediump float;\n"),
        caps);
}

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
                                       VertexChannelBindings* bindings, const char* shaderName)
    : m_GL(gl)
{
    if (source.empty())
        return;
    m_NotSupported = true;
    if (!Build(SplitGlslStages(source), bindings))
    {
        PrintConsole("Note: Creation of internal variant of shader '%s' failed.\n",
                     shaderName != nullptr ? shaderName : "<unknown>");
        return;
    }
    m_NotSupported = false;
}

GlslGpuProgramGLES::~GlslGpuProgramGLES()
{
    for (uint32_t& shader : m_Shaders)
        m_GL.DeleteShader(shader);
    m_GL.DeleteProgram(m_Program);
}

bool GlslGpuProgramGLES::Build(const GlslStageSourcesGLES& stages, VertexChannelBindings* bindings)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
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
    VertexChannelBindings ignored;
    if (!BindGlslAttributes(m_GL, m_Program, stages.vertex, bindings != nullptr ? *bindings : ignored,
                            caps.gles.maxVertexAttribs))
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
