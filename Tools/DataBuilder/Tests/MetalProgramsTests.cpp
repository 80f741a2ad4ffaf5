// The Metal programs the builder adds to the game's shaders: the table agrees with every
// GLSL program's inputs and uniforms, each GLSL sub-program has its Metal pair, and the
// baked data carries them with the layout the Metal text declares.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Serialize/SerializedFile/GpuProgramData.h"
#include "Runtime/Shaders/Parser/ShaderBaking.h"
#include "Runtime/Shaders/Parser/ShaderParser.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Tools/DataBuilder/MetalPrograms.h"

namespace
{
namespace fs = std::filesystem;

// Reads the whole file in one go. A path that cannot be opened gives an empty string rather than a
// failure here, so the mistake shows up later, in the first expectation that searches the text.
std::string ReadShader(const fs::path& path)
{
    // Binary mode hands the line ends over as they are on disk. That matters because later tests
    // search for pieces that span a "\n".
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
}

// The engine's built-in shaders and the game's own.
std::vector<fs::path> GameShaders()
{
    std::vector<fs::path> shaders;
    // The iterator looks at each folder's own files and not at its subfolders, in no promised
    // order, and throws when a folder does not exist. No test may therefore depend on which shader
    // comes first.
    for (const fs::path& folder : {fs::path(TALVO_BUILTIN_SHADER_DIR), fs::path(TALVO_GAME_ASSETS_DIR) / "Shaders"})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".shader")
                shaders.push_back(entry.path());
    return shaders;
}

// The words of a program blob entry's code, parameters and keywords, read back.
struct Entry
{
    // The entry's programType, which the tests compare with the kGpuProgram constants to tell GLSL
    // programs from Metal ones.
    uint32_t type;
    std::string code;
    // Stays -1 when the program has no constant buffer. A real size is never taken for that, so
    // tests ask for `>= 0` before they look at the buffer.
    int32_t constantBufferSize;
    // `values` adds up the vectors and the matrices of the first constant buffer; `textures` is
    // the number of texture bindings, which is also the length of `dimensions`.
    size_t values, textures;
    std::vector<int32_t> dimensions; // of the textures, in order
};

// The blob starts with a 32-bit count, followed by one pair of 32-bit words per entry: its offset
// from the start of the blob, then its size in bytes. Offsets and sizes are used as they stand, so
// the blob must be one that baking has filled.
std::vector<Entry> ReadEntries(const dynamic_array<uint8_t>& blob)
{
    std::vector<Entry> entries;
    uint32_t count = 0;
    std::memcpy(&count, blob.data(), 4);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t offset = 0, size = 0;
        // Pair i begins at byte 4 + 8 * i: for entry 1 the offset is at byte 12 and the size at
        // byte 16. Copying with memcpy avoids reading a word through a byte pointer that may not
        // be aligned for it.
        std::memcpy(&offset, blob.data() + 4 + 8 * i, 4);
        std::memcpy(&size, blob.data() + 8 + 8 * i, 4);
        ParsedGpuProgram* program = ReadGpuProgramData(blob.data() + offset, blob.data() + offset + size);
        // An entry that gives no program is left out, so the result can be shorter than `count`
        // and its indices need not match the blob's.
        if (program == nullptr)
            continue;
        // The code is copied into a string of the entry's own, because the parsed program is
        // destroyed at the end of this round.
        Entry entry{program->programType, std::string(program->code.begin(), program->code.end()), -1, 0,
                    program->textures.size(), {}};
        for (const auto& texture : program->textures)
            entry.dimensions.push_back(texture.dimension);
        if (!program->constantBuffers.empty())
        {
            // Only the first constant buffer is looked at; the Metal texts checked below declare a
            // single one, at buffer 0.
            entry.constantBufferSize = program->constantBuffers[0].size;
            entry.values = program->constantBuffers[0].values.size() + program->constantBuffers[0].matrices.size();
        }
        entries.push_back(entry);
        // Comes after the last use of `program`, once everything needed has been copied out.
        DestroyParsedGpuProgram(program);
    }
    return entries;
}

TEST(MetalProgramTable, AgreesWithEveryGlslProgramOfTheGame)
{
    const std::vector<fs::path> shaders = GameShaders();
    // Without this floor, a wrong folder with few or no shaders would let the loop below pass
    // while checking next to nothing.
    ASSERT_GE(shaders.size(), 20u);
    for (const fs::path& path : shaders)
    {
        // An empty list means table and shader agree. Problems are added as non-fatal failures, so
        // one run lists those of all the shaders instead of stopping at the first.
        const std::vector<std::string> problems =
            metal_programs::CompareWithGlsl(path.filename().string(), ReadShader(path));
        for (const std::string& problem : problems)
            ADD_FAILURE() << problem;
    }
}

// Edits a good shader's text in memory, one change per case, and expects the comparison to answer
// with a message that shows the GLSL side as it now stands.
TEST(MetalProgramTable, AShaderChangeThatForgetsTheMetalSideIsReported)
{
    const fs::path path = fs::path(TALVO_BUILTIN_SHADER_DIR) / "UI-Default.shader";
    const std::string text = ReadShader(path);
    struct Case
    {
        const char* what;
        // `from` must occur in the shader word for word, `to` takes its place, and `reported` is a
        // piece of the first problem's message. Inputs appear there without their prefix:
        // `_glesNormal` is expected as `normal`.
        std::string from, to, reported;
    };
    const Case cases[] = {
        {"a new uniform", "uniform lowp vec4 _Color;", "uniform lowp vec4 _Color;\nuniform highp vec4 _Tint;",
         "constants (mat4 glstate_matrix_mvp, vec4 _Color, vec4 _Tint)"},
        {"a changed type", "uniform highp vec4 _ClipRect;", "uniform highp vec3 _ClipRect;", "vec3 _ClipRect"},
        {"a new texture", "uniform sampler2D _MainTex;", "uniform sampler2D _MainTex;\nuniform sampler2D _Mask;",
         "textures (_MainTex, _Mask)"},
        {"a new input", "attribute vec4 _glesColor;", "attribute vec4 _glesColor;\nattribute vec3 _glesNormal;",
         "inputs (vertex, color, normal, texcoord)"},
    };
    // The unchanged text has to compare clean first; otherwise a problem found below could not be
    // put down to the edit.
    EXPECT_TRUE(metal_programs::CompareWithGlsl("UI-Default.shader", text).empty());
    for (const Case& c : cases)
    {
        std::string changed = text;
        const size_t at = changed.find(c.from);
        // Stops the test when the shader's wording has moved on. Going further would call replace
        // with npos, which throws, and the case would no longer say what went wrong.
        ASSERT_NE(std::string::npos, at) << c.what;
        changed.replace(at, c.from.size(), c.to);
        const std::vector<std::string> problems = metal_programs::CompareWithGlsl("UI-Default.shader", changed);
        ASSERT_FALSE(problems.empty()) << c.what;
        EXPECT_NE(std::string::npos, problems[0].find(c.reported)) << c.what << ": " << problems[0];
    }
    // A shader the table does not know at all.
    EXPECT_FALSE(metal_programs::CompareWithGlsl("Unknown.shader", text).empty());
    std::string out, error;
    // The same gap must also stop the build step: it answers false, and its error names both the
    // pass and the shader file.
    EXPECT_FALSE(metal_programs::AddMetalSubPrograms("Unknown.shader", text, out, error));
    EXPECT_NE(std::string::npos, error.find("pass 0 of 'Unknown.shader' has no Metal programs")) << error;
}

// Takes each shader along the builder's own path: the Metal sub-programs are added to the text,
// the text is baked into a blob, and the blob is read back with ReadEntries. The checks thus see
// what the data holds, not what the table says.
TEST(MetalProgramTable, EveryGlslSubProgramHasItsMetalPairInTheBakedData)
{
    for (const fs::path& path : GameShaders())
    {
        const std::string file = path.filename().string();
        std::string withMetal, error, baked;
        ASSERT_TRUE(metal_programs::AddMetalSubPrograms(file, ReadShader(path), withMetal, error)) << error;
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        ASSERT_TRUE(Vantrel::BakeShaderPrograms(withMetal.data(), withMetal.size(), baked, blob, error))
            << file << ": " << error;
        const std::vector<Entry> entries = ReadEntries(blob);
        size_t glsl = 0, vertex = 0, fragment = 0;
        for (const Entry& entry : entries)
        {
            // This is a range test over the enum, both ends included, so it relies on the GLSL
            // types standing together between these two. A type added among them is counted as
            // GLSL. Entries without code are not counted.
            if (entry.type >= kGpuProgramGLES31AEP && entry.type <= kGpuProgramGLCore43 && !entry.code.empty())
                ++glsl;
            if (entry.type != kGpuProgramMetalVS && entry.type != kGpuProgramMetalFS)
                continue;
            (entry.type == kGpuProgramMetalVS ? vertex : fragment) += 1;
            // Position 0, not merely found: the include has to be the very first thing in the
            // Metal text.
            EXPECT_EQ(0u, entry.code.find("#include <metal_stdlib>\n")) << file;
            EXPECT_NE(std::string::npos, entry.code.find(" xlatMtlMain(")) << file;
            // The constant buffer the text declares holds every value at 16-byte steps.
            if (entry.constantBufferSize >= 0)
            {
                // Rows are 16 bytes, so a buffer of five constants is 80 bytes even when some of
                // them are single floats.
                EXPECT_EQ(0, entry.constantBufferSize % 16) << file;
                EXPECT_NE(std::string::npos, entry.code.find("constant TalvoConstants& constants [[buffer(0)]]"))
                    << file;
                EXPECT_GT(entry.values, 0u) << file;
            }
            else
                EXPECT_EQ(std::string::npos, entry.code.find("TalvoConstants")) << file;
            // Texture slots must run from 0 without gaps: a program with three textures has to
            // declare [[texture(0)]], [[texture(1)]] and [[texture(2)]].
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

TEST(MetalProgramTable, TheLayoutPlacesEachConstantOnItsOwnRow)
{
    // The second argument picks the pass, counted from 0 as in the error message for an unknown
    // shader, so this is the second pass.
    const metal_programs::PassPrograms* standard = metal_programs::FindPassPrograms("Standard.shader", 1);
    ASSERT_NE(standard, nullptr);
    const std::string parameters = metal_programs::FragmentParameters(*standard);
    // Five constants at 16 bytes each make the 80 of the first line. The two floats show the rule
    // best: `talvo_OneOverOutputBoost` at 48 needs only 4 bytes, yet the next constant starts at
    // 64, not 52.
    EXPECT_EQ("ConstBuffer \"TalvoConstants\" 80\n"
              "Vector 0 [_Color]\n"
              "Vector 16 [_EmissionColor]\n"
              "Vector 32 [talvo_MetaFragmentControl]\n"
              "Float 48 [talvo_OneOverOutputBoost]\n"
              "Float 64 [talvo_MaxOutputValue]\n"
              "BindCB \"TalvoConstants\" 0\n"
              "SetTexture 0 [_MainTex] 2D 0\n",
              parameters);
    const std::string vertex = metal_programs::VertexParameters(*standard);
    // Only the beginning is compared, hence position 0. A matrix fills four rows, bytes 0 to 63,
    // which puts the next vector at 64. The full size of 112 is seven rows, so two more follow the
    // five shown here.
    EXPECT_EQ(0u, vertex.find("Bind \"vertex\" ATTR0\nBind \"texcoord\" ATTR1\nBind \"texcoord1\" ATTR2\n"
                              "Bind \"texcoord2\" ATTR3\nConstBuffer \"TalvoConstants\" 112\nMatrix 0 "
                              "[glstate_matrix_mvp]\nVector 64 [talvo_LightmapST]\n"))
        << vertex;
    const std::string text = metal_programs::FragmentText(*standard, {"TALVO_SOMETHING"});
    // Each keyword handed over becomes a define of 1 in the text, which is what the conditions in
    // the Metal source test.
    EXPECT_NE(std::string::npos, text.find("#define TALVO_SOMETHING 1\n"));
    // The alignas(16) in the struct is what makes the text's offsets equal the ones in the
    // parameters. If one side changed its spacing alone, constants after the first would be read
    // from the wrong place.
    EXPECT_NE(std::string::npos, text.find("struct TalvoConstants\n{\n    alignas(16) float4 _Color;\n"));
    EXPECT_NE(std::string::npos, text.find("texture2d<float> _MainTex [[texture(0)]], sampler _MainTexSampler "
                                           "[[sampler(0)]]"));
}

// The lighting passes' cookie and shadow map change type with the light's keywords, and
// their constants come and go with them: each keyword set gets its own layout.
TEST(MetalProgramTable, ALightsKeywordsChooseItsTexturesAndConstants)
{
    const metal_programs::PassPrograms* light =
        metal_programs::FindPassPrograms("Internal-PrePassLighting.shader", 0);
    ASSERT_NE(light, nullptr);
    struct Case
    {
        // The first keyword also labels the failure messages, so no case may have an empty list.
        std::vector<std::string> keywords;
        std::vector<std::string> present, absent;
    };
    // The constants shared by these sets fill bytes 0 to 223, so `DIRECTIONAL` alone ends at 224
    // and an optional constant starts there: a vector for cube shadows, a matrix for the spot's.
    // Textures close up likewise: the shadow map is in slot 4 behind a cookie, but in slot 3 when
    // there is none.
    const Case cases[] = {
        {{"DIRECTIONAL"},
         {"SetTexture 2 [_LightTextureB0] 2D 2\n", "ConstBuffer \"TalvoConstants\" 224\n"},
         {"_LightTexture0", "_ShadowMapTexture", "_World2Shadow", "_LightPositionRange"}},
        {{"POINT_COOKIE", "SHADOWS_CUBE"},
         {"SetTexture 3 [_LightTexture0] CUBE 3\n", "SetTexture 4 [_ShadowMapTexture] CUBE 4\n",
          "Vector 224 [_LightPositionRange]\n"},
         {"_World2Shadow"}},
        {{"SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE"},
         {"SetTexture 3 [_LightTexture0] 2D 3\n", "SetTexture 4 [_ShadowMapTexture] 2D 4\n",
          "Matrix 224 [_World2Shadow]\n"},
         {"_LightPositionRange"}},
        {{"DIRECTIONAL", "SHADOWS_SCREEN"}, {"SetTexture 3 [_ShadowMapTexture] 2D 3\n"}, {"_LightTexture0"}},
    };
    for (const Case& c : cases)
    {
        // Parameters and text are made by separate calls and have to be given the same keywords,
        // or the bindings would describe another variant than the code.
        const std::string parameters = metal_programs::FragmentParameters(*light, c.keywords);
        const std::string text = metal_programs::FragmentText(*light, c.keywords);
        for (const std::string& p : c.present)
            EXPECT_NE(std::string::npos, parameters.find(p)) << c.keywords[0] << ": " << p << "\n" << parameters;
        for (const std::string& a : c.absent)
        {
            EXPECT_EQ(std::string::npos, parameters.find(a)) << c.keywords[0] << ": " << a;
            // The text declares only what the parameters bind; the statements using the rest
            // stand in conditions of keywords the set lacks.
            EXPECT_EQ(std::string::npos, text.find(" " + a + " [[texture(")) << c.keywords[0] << ": " << a;
            // A constant is declared as a struct member ending in ";\n" and a texture as an
            // argument with its slot, so the two searches together cover both kinds of name in
            // `absent`.
            EXPECT_EQ(std::string::npos, text.find(" " + a + ";\n")) << c.keywords[0] << ": " << a;
        }
    }
    const std::string cube = metal_programs::FragmentText(*light, {"POINT_COOKIE", "SHADOWS_CUBE"});
    EXPECT_NE(std::string::npos, cube.find("texturecube<float> _LightTexture0 [[texture(3)]]"));
    EXPECT_NE(std::string::npos, cube.find("texturecube<float> _ShadowMapTexture [[texture(4)]]"));
    // The defines come in the order of the keywords passed in.
    EXPECT_NE(std::string::npos, cube.find("#define POINT_COOKIE 1\n#define SHADOWS_CUBE 1\n"));
    const std::string spot = metal_programs::FragmentText(*light, {"SPOT", "SHADOWS_DEPTH", "SHADOWS_NATIVE"});
    // With native shadows the text takes the map as a depth texture, though the parameters of the
    // same set still bind it as plain 2D.
    EXPECT_NE(std::string::npos, spot.find("depth2d<float> _ShadowMapTexture [[texture(4)]]"));
    // The cube shaders' baked Metal programs bind their maps as cube maps (a 2D binding
    // would leave a cube map unbound).
    for (const char* file : {"Internal-CubeBlend.shader", "Internal-CubeCopy.shader", "Internal-CubeBlur.shader"})
    {
        std::string withMetal, error, baked;
        ASSERT_TRUE(metal_programs::AddMetalSubPrograms(
            file, ReadShader(fs::path(TALVO_BUILTIN_SHADER_DIR) / file), withMetal, error))
            << error;
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        ASSERT_TRUE(Vantrel::BakeShaderPrograms(withMetal.data(), withMetal.size(), baked, blob, error)) << error;
        size_t fragments = 0;
        for (const Entry& entry : ReadEntries(blob))
        {
            if (entry.type != kGpuProgramMetalFS)
                continue;
            // Counted so that the dimension checks cannot pass merely because no Metal fragment
            // program was found; exactly one is expected for each of these shaders.
            ++fragments;
            ASSERT_FALSE(entry.dimensions.empty()) << file;
            // Every texture of the program is checked, not just the first, so a shader that reads
            // two cube maps needs both bound as cubes.
            for (int32_t dimension : entry.dimensions)
                EXPECT_EQ(static_cast<int32_t>(kTexDimCube), dimension) << file;
        }
        EXPECT_EQ(1u, fragments) << file;
    }
}

// The comparison follows the GLSL's conditions with each sub-program's defines: a change
// under one light's keywords is reported for its sub-programs only, and a condition of a
// form it cannot evaluate is reported rather than guessed.
TEST(MetalProgramTable, TheComparisonReadsEachSubProgramsConditions)
{
    const std::string file = "Internal-PrePassLighting.shader";
    const std::string text = ReadShader(fs::path(TALVO_BUILTIN_SHADER_DIR) / file);
    ASSERT_TRUE(metal_programs::CompareWithGlsl(file, text).empty());
    // Replaces every occurrence, since both passes carry the same declarations. The search goes on
    // behind the inserted text, so a replacement containing `from` cannot loop for ever. When
    // `from` is not found the text comes back unchanged, compares clean, and the assertion after
    // it fails.
    const auto changed = [&text](const std::string& from, const std::string& to) {
        std::string result = text;
        for (size_t at = result.find(from); at != std::string::npos; at = result.find(from, at + to.size()))
            result.replace(at, from.size(), to);
        return result;
    };
    const std::vector<std::string> cube = metal_programs::CompareWithGlsl(
        file, changed("uniform highp vec4 _LightPositionRange;", "uniform highp vec3 _LightPositionRange;"));
    // Two passes, each with the point light's two sub-programs that cast cube shadows.
    ASSERT_EQ(4u, cube.size());
    for (const std::string& problem : cube)
    {
        // The closing bracket is part of the search: the keyword must be the last in the message's
        // list, which ties the problem to a cube shadow variant.
        EXPECT_NE(std::string::npos, problem.find("SHADOWS_CUBE)")) << problem;
        EXPECT_NE(std::string::npos, problem.find("vec3 _LightPositionRange")) << problem;
    }
    // Taking `DIRECTIONAL_COOKIE` out of the condition removes the cookie's declaration from the
    // sub-programs with that keyword only. The `SPOT` ones still meet the condition, so a problem
    // naming any other set means the conditions were misread.
    const std::vector<std::string> cookie = metal_programs::CompareWithGlsl(
        file, changed("#elif defined(SPOT) || defined(DIRECTIONAL_COOKIE)\nuniform highp sampler2D _LightTexture0;",
                      "#elif defined(SPOT)\nuniform highp sampler2D _LightTexture0;"));
    ASSERT_FALSE(cookie.empty());
    for (const std::string& problem : cookie)
        EXPECT_NE(std::string::npos, problem.find("(DIRECTIONAL_COOKIE")) << problem;
    // `defined(...)` is a form the comparison evaluates; a numeric test is not, and the message
    // has to quote the line.
    const std::vector<std::string> unreadable =
        metal_programs::CompareWithGlsl(file, changed("#if defined(SPOT)\n", "#if SPOT > 0\n"));
    ASSERT_FALSE(unreadable.empty());
    EXPECT_NE(std::string::npos, unreadable[0].find("cannot read: #if SPOT > 0")) << unreadable[0];
    // Dropping one #endif leaves its condition open to the end of the text, which must be reported
    // instead of comparing whatever happened to be active.
    const std::vector<std::string> unbalanced =
        metal_programs::CompareWithGlsl(file, changed("#endif\nin highp vec3 v_Ray;", "in highp vec3 v_Ray;"));
    ASSERT_FALSE(unbalanced.empty());
    EXPECT_NE(std::string::npos, unbalanced[0].find("without its #endif")) << unbalanced[0];
}
} // namespace
