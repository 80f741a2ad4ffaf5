// A shader file writes each program once with the keyword sets it serves; the data builder
// expands it into one sub-program per set, in the layout player data stores, and the
// agreement check reads each program once for every set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Shaders/Parser/ShaderParser.h"
#include "Runtime/Shaders/Parser/ShaderProgramAgreement.h"
#include "Runtime/Shaders/Parser/ShaderVariantExpansion.h"
#include "Runtime/Shaders/Parser/Tests/Fuzz/ShaderVariantsFuzzTarget.h"
#include "Runtime/Shaders/ShaderErrors.h"

namespace
{
namespace fs = std::filesystem;

std::string ReadFileAsWritten(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
}

std::string ExpandedText(const std::string& source)
{
    std::string stored, error;
    EXPECT_TRUE(Vantrel::ExpandShaderVariants(source, stored, error)) << error;
    return stored;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Two passes: the first writes its GLSL once for three keyword sets and its Metal side in
// two sub-programs out of the GLSL's order; the second repeats the GLSL by its name.
const std::string kTwoPassSource = "Shader \"Test/Variants\" {\n"
                            "SubShader {\n"
                            "\tPass {\n"
                            "\t\tProgram \"vp\" {\n"
                            "\t\t\tSubProgram {\n"
                            "\t\t\t\tKeywords { } { \"RED\" }\n"
                            "\t\t\t\t\t{ \"RED\" \"FAST\" }\n"
                            "\t\t\t\tDefines { \"RED\" \"HDR\" }\n"
                            "\t\t\t\tBody \"both stages\"\n"
                            "\"#version 300 es\n"
                            "\n"
                            "void main() {}\n"
                            "\"\n"
                            "\t\t\t}\n"
                            "\t\t\tSubProgram { Keywords { \"RED\" } { } Defines { \"RED\" }\n"
                            "Bind \"vertex\" ATTR0\n"
                            "\"#include <metal_stdlib>\n"
                            "using namespace metal;\n"
                            "vertex\n"
                            "\" }\n"
                            "\t\t\tSubProgram { Keywords { \"RED\" \"FAST\" }\n"
                            "\"#include <metal_stdlib>\n"
                            "using namespace metal;\n"
                            "fast\n"
                            "\" }\n"
                            "\t\t}\n"
                            "\t}\n"
                            "\tPass {\n"
                            "\t\tProgram \"vp\" { SubProgram { Keywords { \"RED\" } Defines { \"RED\" } Body \"both stages\" } }\n"
                            "\t}\n"
                            "}\n"
                            "}\n";

TEST(ShaderVariants, EachSubProgramIsWrittenOnceForEveryKeywordSet)
{
    const std::string glsl = "\"#version 300 es\n%s\nvoid main() {}\n\"\n\t\t\t}";
    const auto glslWith = [&](const std::string& defines) { return Replaced(glsl, "%s", defines); };
    const std::string expected =
        "Shader \"Test/Variants\" {\n"
        "SubShader {\n"
        "\tPass {\n"
        "\t\tProgram \"vp\" {"
        // The GLSL variants in the sub-program's order, each after its white space; a
        // define that is no keyword (HDR) goes into every one.
        "\n\t\t\tSubProgram {\n" +
        glslWith("#define HDR 1\n") + "\n\t\t\tSubProgram { Keywords { \"RED\" }\n" +
        glslWith("#define RED 1\n#define HDR 1\n") + "\n\t\t\tSubProgram { Keywords { \"RED\" \"FAST\" }\n" +
        glslWith("#define RED 1\n#define HDR 1\n") +
        // The Metal ones in the GLSL's order, at eight spaces after a blank line, the
        // first after the block's closing white space.
        "\n\t\t\n        SubProgram {\nBind \"vertex\" ATTR0\n\"#include <metal_stdlib>\nusing namespace "
        "metal;\nvertex\n\" }"
        "\n\n        SubProgram { Keywords { \"RED\" }\nBind \"vertex\" ATTR0\n\"#include <metal_stdlib>\nusing "
        "namespace metal;\n#define RED 1\nvertex\n\" }"
        "\n\n        SubProgram { Keywords { \"RED\" \"FAST\" }\n\"#include <metal_stdlib>\nusing namespace "
        "metal;\nfast\n\" }"
        "\n}\n"
        "\t}\n"
        "\tPass {\n"
        // The repetition takes the named one's items with its own keywords and defines.
        "\t\tProgram \"vp\" { SubProgram { Keywords { \"RED\" }\n" +
        glslWith("#define RED 1\n") +
        " }\n"
        "\t}\n"
        "}\n"
        "}\n";
    EXPECT_EQ(expected, ExpandedText(kTwoPassSource));

    // What the builder stores is shader language the player reads: one sub-program each.
    const std::string stored = ExpandedText(kTwoPassSource);
    Vantrel::ShaderErrors errors;
    auto parsed = Vantrel::ParseTree::ParseShaderSource(stored.data(), stored.size(), 16, errors);
    ASSERT_NE(nullptr, parsed);
    ASSERT_EQ(2u, parsed->subShaders[0]->passes.size());
    const auto& first = static_cast<const Vantrel::ParseTree::ParserPass&>(*parsed->subShaders[0]->passes[0]);
    ASSERT_NE(nullptr, first.programs[1]);
    EXPECT_EQ(6u, first.programs[1]->subPrograms.size());

    // A text without the builder's clauses is one variant each, kept as it is.
    const std::string plain = "Shader \"P\" { SubShader { Pass { Program \"vp\" { SubProgram { Keywords { \"A\" } "
                              "\"#version 300 es\n#define A 1\n\" } } } } }";
    EXPECT_EQ(plain, ExpandedText(plain));
}

TEST(ShaderVariants, TextsTheBuilderCannotExpandAreRefusedWithTheirLine)
{
    const struct
    {
        const char* what;
        std::string from, to, reported;
    } cases[] = {
        {"an unknown repetition", "Body \"both stages\" } }", "Body \"other\" } }", "line 29: Body \"other\" repeats no earlier sub-program of that name"},
        {"a second name", "\t\t\tSubProgram { Keywords { \"RED\" \"FAST\" }\n",
         "\t\t\tSubProgram { Keywords { \"RED\" \"FAST\" } Body \"both stages\"\n",
         "line 21: a second sub-program named \"both stages\""},
        {"a GLSL program after the Metal ones", "fast\n\" }\n", "fast\n\" }\n\t\t\tSubProgram { \"\" }\n",
         "line 26: a GLSL sub-program after the Metal ones of its block"},
        {"a comment between sub-programs", "\t\t\tSubProgram { Keywords { \"RED\" \"FAST\" }",
         "\t\t\t// fast\n\t\t\tSubProgram { Keywords { \"RED\" \"FAST\" }",
         "line 21: only white space may stand between the sub-programs"},
        {"a keyword set of words", "{ \"RED\" \"FAST\" }\n\t\t\t\tDefines", "{ RED }\n\t\t\t\tDefines",
         "line 7: a list of names holds quoted names only"},
        {"defines without a text", "\t\t\tSubProgram { Keywords { \"RED\" \"FAST\" }\n\"",
         "\t\t\tSubProgram { Defines { \"X\" } }\n\t\t\tSubProgram { Keywords { \"RED\" \"FAST\" }\n\"",
         "line 21: Defines for a sub-program without its text"},
        {"a text cut inside a sub-program",
         "fast\n\" }\n\t\t}\n\t}\n\tPass {\n\t\tProgram \"vp\" { SubProgram { Keywords { \"RED\" } Defines { \"RED\" } "
         "Body \"both stages\" } }\n\t}\n}\n}\n",
         "fast\n\"\n",
         "line 21: a sub-program without its closing brace"},
        {"an open string", "fast\n\" }", "fast\n }", "a quoted text without its closing quote"},
    };
    for (const auto& c : cases)
    {
        const std::string text = Replaced(kTwoPassSource, c.from, c.to);
        ASSERT_NE(kTwoPassSource, text) << c.what;
        std::string stored, error;
        EXPECT_FALSE(Vantrel::ExpandShaderVariants(text, stored, error)) << c.what;
        EXPECT_NE(std::string::npos, error.find(c.reported)) << c.what << ": " << error;
        // The agreement check reads the same form and says so too.
        const std::vector<std::string> problems = Vantrel::CompareDevicePrograms("Test", text);
        if (std::string(c.what) != "a GLSL program after the Metal ones")
        {
            ASSERT_EQ(1u, problems.size()) << c.what;
            EXPECT_NE(std::string::npos, problems[0].find("'Test' cannot be read: ")) << problems[0];
        }
    }
}

TEST(ShaderVariants, AnExpansionPastItsLimitIsRefused)
{
    // One MiB of text repeated for 65 keyword sets would be 65 MiB of stored text.
    std::string sets;
    for (int i = 0; i < 65; ++i)
        sets += " { \"K" + std::to_string(i) + "\" }";
    const std::string text = "Shader \"Big\" { SubShader { Pass { Program \"vp\" { SubProgram { Keywords" + sets +
                             " \"" + std::string(1u << 20, 'x') + "\" } } } } }";
    std::string stored, error;
    EXPECT_FALSE(Vantrel::ExpandShaderVariants(text, stored, error));
    EXPECT_EQ("the expanded shader would pass 67108864 bytes", error);
    EXPECT_LE(stored.size(), Vantrel::kMaxExpandedShaderBytes);
}

// The fuzz entry's seeds expand, agree and parse; cut anywhere, they fail with a message.
TEST(ShaderVariants, TheFuzzSeedsExpandWholeAndFailCleanlyWhenCut)
{
    for (const char* name : {"two-passes", "plain"})
    {
        const std::string seed = ReadFileAsWritten(fs::path(TALVO_SHADER_VARIANTS_CORPUS) / name);
        ASSERT_FALSE(seed.empty()) << name;
        EXPECT_TRUE(Vantrel::CompareDevicePrograms(name, seed).empty()) << name;
        const std::string stored = ExpandedText(seed);
        Vantrel::ShaderErrors errors;
        EXPECT_NE(nullptr, Vantrel::ParseTree::ParseShaderSource(stored.data(), stored.size(), 16, errors)) << name;
        for (size_t cut = 0; cut < seed.size(); cut += 7)
            EXPECT_TRUE(ExpandShaderVariantsInput(reinterpret_cast<const uint8_t*>(seed.data()), cut)) << cut;
    }
}

// The check reads each sub-program of a file once and compares it for every keyword set it
// serves: on the files as written it finds what it finds on the text player data stores.
TEST(ShaderVariants, TheAgreementCheckReadsEachBodyForEverySetItServes)
{
    for (const char* folder : {TALVO_BUILTIN_SHADER_DIR, TALVO_GAME_SHADER_DIR})
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().extension() == ".shader")
            {
                const std::string source = ReadFileAsWritten(entry.path());
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(Vantrel::CompareDevicePrograms(name, source).empty()) << name;
            }

    const fs::path lighting = fs::path(TALVO_BUILTIN_SHADER_DIR) / "Internal-PrePassLighting.shader";
    const std::string source = ReadFileAsWritten(lighting);
    // One GLSL text serves both passes: a change to it is one edit, reported for the point
    // lights' cube-shadow sets of each pass.
    const std::string changed =
        Replaced(source, "uniform highp vec4 _LightPositionRange;", "uniform highp vec3 _LightPositionRange;");
    const std::vector<std::string> problems = Vantrel::CompareDevicePrograms("lighting", changed);
    EXPECT_EQ(4u, problems.size());
    EXPECT_EQ(Vantrel::CompareDevicePrograms("lighting", ExpandedText(changed)), problems);

    // A Metal text that serves two sets and drops a texture is reported for both.
    const fs::path shading = fs::path(TALVO_BUILTIN_SHADER_DIR) / "Internal-DeferredShading.shader";
    const std::string deferred = ReadFileAsWritten(shading);
    const std::string metal = "SetTexture 3 [_CameraGBufferTexture2] 2D 3\n";
    const size_t at = deferred.find(metal);
    ASSERT_NE(std::string::npos, at);
    const std::string dropped = deferred.substr(0, at) + deferred.substr(at + metal.size());
    const std::vector<std::string> drops = Vantrel::CompareDevicePrograms("deferred", dropped);
    EXPECT_GE(drops.size(), 2u);
    EXPECT_EQ(Vantrel::CompareDevicePrograms("deferred", ExpandedText(dropped)), drops);
}
} // namespace
