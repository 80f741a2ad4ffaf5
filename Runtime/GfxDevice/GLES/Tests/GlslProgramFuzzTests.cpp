// The GLSL program build's fuzz entry in the test program: its seed corpus (written with
// TALVO_WRITE_FUZZ_SEEDS) and a bounded run of mutated sources, every one of which must
// build or fail without reading past the text (the sanitizers watch).
#include <gtest/gtest.h>

#include <random>

#include "Runtime/GfxDevice/GLES/Tests/Fuzz/GlslProgramFuzzTarget.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace gles_test
{
namespace
{
FuzzSeeds GlslProgramSeeds()
{
    FuzzSeeds seeds("Runtime/GfxDevice/GLES", "GlslProgram");
    const std::string plain = "#version 300 es\nuniform vec4 u;\n"
                              "#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec4 in_TEXCOORD1;\n"
                              "void main() { gl_Position = in_POSITION0 + in_TEXCOORD1; }\n#endif\n"
                              "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = u; }\n#endif\n";
    seeds.Add("plain", MakeGlslProgramFuzzInput(0xC0, plain));
    seeds.Add("adreno-mediump", MakeGlslProgramFuzzInput(4 | 8 | 0x80, plain));
    seeds.Add("compile-fails", MakeGlslProgramFuzzInput(1, plain));
    seeds.Add("link-fails-too-few-attributes", MakeGlslProgramFuzzInput(2, plain));
    seeds.Add("stages", MakeGlslProgramFuzzInput(
                            32 | 0xC0, "#version 310 es\n#ifdef VERTEX\n_glesVertex _glesTANGENT _glesTANGENT\n#endif\n"
                                       "#ifdef HULL\nlayout(vertices = 3) out;\n#endif\n#ifdef DOMAIN\nd\n#endif\n"
                                       "#ifdef GEOMETRY\n#if A\ng\n#endif\n#endif\n#ifdef FRAGMENT\nf\n#endif\n"));
    seeds.Add("vertex-textures", MakeGlslProgramFuzzInput(
                                     16, "#ifdef VERTEX\ntexture2D(t, p);\n#endif\n#ifdef FRAGMENT\nf\n#endif\n"));
    seeds.Add("carriage-returns-unterminated",
              MakeGlslProgramFuzzInput(0x40, "#version 100\r\n#ifdef VERTEX\r\nin_INTERNALTESSPOS0 in_INTERNALTESSPOS0"));
    return seeds;
}

TEST(GlslProgramFuzz, SeedsBuildAndAreWritten)
{
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    const FuzzSeeds seeds = GlslProgramSeeds();
    ConsoleCapture console;
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(GlslProgramFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    EXPECT_TRUE(seeds.WriteIfAsked());
    ResetGraphicsCaps();
}

TEST(GlslProgramFuzz, MutatedAndTruncatedSourcesNeverReadPastTheText)
{
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    const FuzzSeeds seeds = GlslProgramSeeds();
    std::mt19937 random(112);
    // Bytes that steer the split and the patches more often than random ones would.
    const char kInteresting[] = {'#', '\n', '\r', ' ', '\t', 'e', 'i', 'f', 'V', '0', '\0'};
    ConsoleCapture console;
    for (int round = 0; round < 400; ++round)
    {
        std::vector<uint8_t> input = seeds.Get()[static_cast<size_t>(round) % seeds.Get().size()].second;
        for (int i = 0; i < 4; ++i)
        {
            const size_t at = random() % input.size();
            input[at] = (random() % 2) == 0 ? static_cast<uint8_t>(random())
                                            : static_cast<uint8_t>(kInteresting[random() % sizeof(kInteresting)]);
        }
        if (round % 2 == 1)
            input.resize(1 + random() % input.size());
        // A copy exactly as large as the input, so any over-read is caught.
        std::vector<uint8_t> exact(input);
        EXPECT_EQ(GlslProgramFuzzOneInput(exact.data(), exact.size()), 0);
    }
    ResetGraphicsCaps();
}
} // namespace
} // namespace gles_test
