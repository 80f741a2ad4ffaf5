// The compute-program fuzz entry in the test program: its seed corpus (written with
// TALVO_WRITE_FUZZ_SEEDS) and a bounded run of mutated and cut texts, each of which must
// build or fail without reading past the text (the sanitizers watch).
#include <gtest/gtest.h>

#include <random>

#include "Runtime/GfxDevice/GLES/Tests/Fuzz/ComputeProgramTextFuzzTarget.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace gles_test
{
namespace
{
FuzzSeeds ComputeProgramTextSeeds()
{
    FuzzSeeds seeds("Runtime/GfxDevice/GLES", "ComputeProgramText");
    const std::string fill = "#version 310 es\nlayout(local_size_x = 4) in;\n"
                             "layout(std430, binding = 0) buffer Out { uint values[]; };\n"
                             "void main() { values[gl_GlobalInvocationID.x] = 1u; }\n";
    seeds.Add("fill", MakeComputeProgramTextFuzzInput(0, fill));
    seeds.Add("compile-fails", MakeComputeProgramTextFuzzInput(1, fill));
    seeds.Add("link-fails", MakeComputeProgramTextFuzzInput(2, fill));
    seeds.Add("unterminated-with-nul", MakeComputeProgramTextFuzzInput(0, std::string("#version 310 es\0void", 20)));
    seeds.Add("empty", MakeComputeProgramTextFuzzInput(0, ""));
    return seeds;
}

TEST(ComputeProgramTextFuzz, SeedsBuildAndAreWritten)
{
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    const FuzzSeeds seeds = ComputeProgramTextSeeds();
    ConsoleCapture console;
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(ComputeProgramTextFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    EXPECT_TRUE(seeds.WriteIfAsked());
}

TEST(ComputeProgramTextFuzz, MutatedAndCutTextsNeverReadPastTheInput)
{
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    const FuzzSeeds seeds = ComputeProgramTextSeeds();
    std::mt19937 random(122);
    ConsoleCapture console;
    for (int round = 0; round < 200; ++round)
    {
        std::vector<uint8_t> input = seeds.Get()[static_cast<size_t>(round) % seeds.Get().size()].second;
        for (int i = 0; i < 3 && input.size() > 1; ++i)
            input[random() % input.size()] = static_cast<uint8_t>(random());
        if (round % 2 == 1)
            input.resize(1 + random() % input.size());
        std::vector<uint8_t> exact(input);
        EXPECT_EQ(ComputeProgramTextFuzzOneInput(exact.data(), exact.size()), 0);
    }
}
} // namespace
} // namespace gles_test
