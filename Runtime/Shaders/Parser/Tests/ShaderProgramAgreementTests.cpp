// Each shader file carries its GLSL and Metal programs side by side: the check that both
// declare the same inputs, constants and textures holds for every shader of the engine and
// the game, reports a change that one side does not follow, and the baked data carries
// each Metal pair with the layout its text declares.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"
#include "Runtime/Shaders/Parser/ShaderBaking.h"
#include "Runtime/Shaders/Parser/ShaderParser.h"
#include "Runtime/Shaders/Parser/ShaderProgramAgreement.h"
#include "Runtime/Shaders/Parser/ShaderVariantExpansion.h"
#include "Runtime/Shaders/ShaderErrors.h"

namespace
{
namespace fs = std::filesystem;

// A shader file as player data stores its text: expanded as the data builder does.
std::string ReadShaderFile(const fs::path& path)
{
    std::string text, error;
    EXPECT_TRUE(Vantrel::ReadShaderFileExpanded(path.string(), text, error)) << error;
    return text;
}

// Every shader file of the engine's built-in resources and of the game.
std::vector<fs::path> AllShaders()
{
    std::vector<fs::path> shaders;
    for (const char* folder : {TALVO_BUILTIN_SHADER_DIR, TALVO_GAME_SHADER_DIR})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".shader")
                shaders.push_back(entry.path());
    return shaders;
}

std::string ReadBuiltin(const char* file)
{
    return ReadShaderFile(fs::path(TALVO_BUILTIN_SHADER_DIR) / file);
}

// The text with every occurrence of `from` replaced by `to`.
std::string Changed(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The words of a program blob entry's code, parameters and keywords, read back.
struct BakedEntry
{
    uint32_t type;
    std::string code;
    int32_t constantBufferSize;
    size_t values, textures;
    std::vector<int32_t> dimensions; // of the textures, in order
};

std::vector<BakedEntry> ReadBakedEntries(const dynamic_array<uint8_t>& blob)
{
    std::vector<BakedEntry> entries;
    uint32_t count = 0;
    std::memcpy(&count, blob.data(), 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t offset = 0, size = 0;
        std::memcpy(&offset, blob.data() + 4 + 8 * i, 4);
        std::memcpy(&size, blob.data() + 8 + 8 * i, 4);
        ParsedGpuProgram* program = ReadGpuProgramData(blob.data() + offset, blob.data() + offset + size);
        if (program == nullptr)
            continue;
        BakedEntry entry{program->programType,
                         std::string(program->code.begin(), program->code.end()),
                         -1,
                         0,
                         program->textures.size(),
                         {}};
        for (const auto& texture : program->textures)
            entry.dimensions.push_back(texture.dimension);
        if (!program->constantBuffers.empty())
        {
            entry.constantBufferSize = program->constantBuffers[0].size;
            entry.values = program->constantBuffers[0].values.size() + program->constantBuffers[0].matrices.size();
        }
        entries.push_back(entry);
        DestroyParsedGpuProgram(program);
    }
    return entries;
}

TEST(DevicePrograms, AgreeInEveryShaderOfTheEngineAndTheGame)
{
    const std::vector<fs::path> shaders = AllShaders();
    ASSERT_GE(shaders.size(), 29u);
    for (const fs::path& path : shaders)
        for (const std::string& problem :
             Vantrel::CompareDevicePrograms(path.filename().string(), ReadShaderFile(path)))
            ADD_FAILURE() << problem;
}

TEST(DevicePrograms, AGlslChangeThatTheMetalSideDoesNotFollowIsReported)
{
    const std::string text = ReadBuiltin("UI-Default.shader");
    struct Case
    {
        const char* what;
        std::string from, to, reported;
    };
    const Case cases[] = {
        {"a new uniform", "uniform lowp vec4 _Color;", "uniform lowp vec4 _Color;\nuniform highp vec4 _Tint;",
         "constants (mat4 glstate_matrix_mvp, vec4 _Color, vec4 _Tint) but its Metal program has"},
        {"a changed type", "uniform highp vec4 _ClipRect;", "uniform highp vec3 _ClipRect;", "vec3 _ClipRect"},
        {"a new texture", "uniform sampler2D _MainTex;", "uniform sampler2D _MainTex;\nuniform sampler2D _Mask;",
         "textures (_MainTex, _Mask)"},
        {"a new input", "attribute vec4 _glesColor;", "attribute vec4 _glesColor;\nattribute vec3 _glesNormal;",
         "inputs (vertex, color, normal, texcoord)"},
    };
    EXPECT_TRUE(Vantrel::CompareDevicePrograms("UI-Default.shader", text).empty());
    for (const Case& c : cases)
    {
        ASSERT_NE(std::string::npos, text.find(c.from)) << c.what;
        const std::vector<std::string> problems =
            Vantrel::CompareDevicePrograms("UI-Default.shader", Changed(text, c.from, c.to));
        ASSERT_FALSE(problems.empty()) << c.what;
        EXPECT_NE(std::string::npos, problems[0].find(c.reported)) << c.what << ": " << problems[0];
    }
    // A pass whose Metal programs are gone: the GLSL alone is refused.
    const std::string glslOnly = ReadBuiltin("Unlit-Color.shader");
    const size_t metal = glslOnly.find("\n        SubProgram {\nBind");
    const size_t end = glslOnly.find("\" }\n", metal);
    ASSERT_NE(std::string::npos, end);
    const std::vector<std::string> missing =
        Vantrel::CompareDevicePrograms("Unlit-Color.shader", glslOnly.substr(0, metal) + glslOnly.substr(end + 4));
    ASSERT_FALSE(missing.empty());
    EXPECT_EQ("pass 0 of 'Unlit-Color.shader' has no Metal vertex program", missing[0]);
}

// Hand edits of a Metal program: its parameter lines must lay the constants out as its
// text declares them (one 16-byte row each, four for a matrix) and name its textures.
TEST(DevicePrograms, AMetalProgramsParametersMustMatchItsText)
{
    const std::string text = ReadBuiltin("Standard.shader");
    ASSERT_TRUE(Vantrel::CompareDevicePrograms("Standard.shader", text).empty());
    struct Case
    {
        const char* what;
        std::string from, to, reported;
    };
    const Case cases[] = {
        {"a misplaced row", "Vector 16 [_EmissionColor]", "Vector 20 [_EmissionColor]",
         "places _EmissionColor at 20 but its row starts at 16"},
        {"a short buffer", "ConstBuffer \"TalvoConstants\" 80", "ConstBuffer \"TalvoConstants\" 64",
         "constant buffer is 64 bytes but its constants take 80"},
        {"a renamed member", "alignas(16) float4 talvo_MetaFragmentControl;", "alignas(16) float4 talvo_Control;",
         "text declares the constants"},
        {"a texture the text lacks", "SetTexture 0 [_MainTex] 2D 0", "SetTexture 0 [_DetailTex] 2D 0",
         "takes the textures (_MainTex) but its parameters bind (_DetailTex)"},
    };
    for (const Case& c : cases)
    {
        ASSERT_NE(std::string::npos, text.find(c.from)) << c.what;
        const std::vector<std::string> problems =
            Vantrel::CompareDevicePrograms("Standard.shader", Changed(text, c.from, c.to));
        bool found = false;
        for (const std::string& problem : problems)
            found = found || problem.find(c.reported) != std::string::npos;
        EXPECT_TRUE(found) << c.what << ": " << (problems.empty() ? std::string("nothing reported") : problems[0]);
    }
}

TEST(DevicePrograms, EveryGlslSubProgramHasItsMetalPairInTheBakedData)
{
    for (const fs::path& path : AllShaders())
    {
        const std::string file = path.filename().string();
        const std::string text = ReadShaderFile(path);
        std::string error, baked;
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        ASSERT_TRUE(Vantrel::BakeShaderPrograms(text.data(), text.size(), baked, blob, error)) << file << ": " << error;
        const std::vector<BakedEntry> entries = ReadBakedEntries(blob);
        size_t glsl = 0, vertex = 0, fragment = 0;
        for (const BakedEntry& entry : entries)
        {
            if (entry.type >= kGpuProgramGLES31AEP && entry.type <= kGpuProgramGLCore43 && !entry.code.empty())
                ++glsl;
            if (entry.type != kGpuProgramMetalVS && entry.type != kGpuProgramMetalFS)
                continue;
            (entry.type == kGpuProgramMetalVS ? vertex : fragment) += 1;
            EXPECT_EQ(0u, entry.code.find("#include <metal_stdlib>\n")) << file;
            EXPECT_NE(std::string::npos, entry.code.find(" xlatMtlMain(")) << file;
            // The constant buffer the text declares holds every value at 16-byte steps.
            if (entry.constantBufferSize >= 0)
            {
                EXPECT_EQ(0, entry.constantBufferSize % 16) << file;
                EXPECT_NE(std::string::npos, entry.code.find("constant TalvoConstants& constants [[buffer(0)]]"))
                    << file;
                EXPECT_GT(entry.values, 0u) << file;
            }
            else
                EXPECT_EQ(std::string::npos, entry.code.find("TalvoConstants")) << file;
            for (size_t unit = 0; unit < entry.textures; ++unit)
                EXPECT_NE(std::string::npos, entry.code.find("[[texture(" + std::to_string(unit) + ")]]")) << file;
        }
        // One pair per keyword set of every pass: at least one per pass, at most one per
        // GLSL sub-program (the halo's two GLSL forms share theirs).
        EXPECT_EQ(vertex, fragment) << file;
        EXPECT_GE(vertex, 1u) << file;
        EXPECT_LE(vertex, glsl) << file;
    }
}

// The cube shaders' baked Metal programs bind their maps as cube maps (a 2D binding
// would leave a cube map unbound), and a GLSL sampler that changes its kind without the
// Metal side is reported.
TEST(DevicePrograms, CubeMapsAreBoundAsCubeMaps)
{
    for (const char* file : {"Internal-CubeBlend.shader", "Internal-CubeCopy.shader", "Internal-CubeBlur.shader"})
    {
        const std::string text = ReadBuiltin(file);
        std::string error, baked;
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        ASSERT_TRUE(Vantrel::BakeShaderPrograms(text.data(), text.size(), baked, blob, error)) << error;
        size_t fragments = 0;
        for (const BakedEntry& entry : ReadBakedEntries(blob))
        {
            if (entry.type != kGpuProgramMetalFS)
                continue;
            ++fragments;
            ASSERT_FALSE(entry.dimensions.empty()) << file;
            for (int32_t dimension : entry.dimensions)
                EXPECT_EQ(static_cast<int32_t>(kTexDimCube), dimension) << file;
        }
        EXPECT_EQ(1u, fragments) << file;
    }
    const std::string copy = ReadBuiltin("Internal-CubeCopy.shader");
    const std::vector<std::string> problems = Vantrel::CompareDevicePrograms(
        "Internal-CubeCopy.shader", Changed(copy, "samplerCube _MainTex;", "sampler2D _MainTex;"));
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(std::string::npos, problems[0].find("textures (_MainTex) but its Metal program has (_MainTex (cube))"))
        << problems[0];
}

// The comparison follows the GLSL's conditions with each sub-program's defines: a change
// under one light's keywords is reported for its sub-programs only, and a condition of a
// form it cannot evaluate is reported rather than guessed.
TEST(DevicePrograms, TheComparisonReadsEachSubProgramsConditions)
{
    const std::string file = "Internal-PrePassLighting.shader";
    const std::string text = ReadBuiltin(file.c_str());
    ASSERT_TRUE(Vantrel::CompareDevicePrograms(file, text).empty());
    const std::vector<std::string> cube = Vantrel::CompareDevicePrograms(
        file, Changed(text, "uniform highp vec4 _LightPositionRange;", "uniform highp vec3 _LightPositionRange;"));
    // Two passes, each with the point light's two sub-programs that cast cube shadows.
    ASSERT_EQ(4u, cube.size());
    for (const std::string& problem : cube)
    {
        EXPECT_NE(std::string::npos, problem.find("SHADOWS_CUBE)")) << problem;
        EXPECT_NE(std::string::npos, problem.find("vec3 _LightPositionRange")) << problem;
    }
    const std::vector<std::string> cookie = Vantrel::CompareDevicePrograms(
        file,
        Changed(text, "#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)\nuniform highp sampler2D _LightTexture0;",
                "#elif defined(SPOT)\nuniform highp sampler2D _LightTexture0;"));
    ASSERT_FALSE(cookie.empty());
    for (const std::string& problem : cookie)
        EXPECT_NE(std::string::npos, problem.find("(DIRECTIONAL_COOKIE")) << problem;
    const std::vector<std::string> unreadable =
        Vantrel::CompareDevicePrograms(file, Changed(text, "#if defined(SPOT)\n", "#if SPOT > 0\n"));
    ASSERT_FALSE(unreadable.empty());
    EXPECT_NE(std::string::npos, unreadable[0].find("cannot read: #if SPOT > 0")) << unreadable[0];
    const std::vector<std::string> unbalanced =
        Vantrel::CompareDevicePrograms(file, Changed(text, "#endif\nin highp vec3 v_Ray;", "in highp vec3 v_Ray;"));
    ASSERT_FALSE(unbalanced.empty());
    EXPECT_NE(std::string::npos, unbalanced[0].find("without its #endif")) << unbalanced[0];
}
} // namespace
