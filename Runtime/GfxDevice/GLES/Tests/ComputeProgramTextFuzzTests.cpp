// The compute-program fuzz entry in the test program: its seed corpus (written with
// TALVO_WRITE_FUZZ_SEEDS), a bounded run of mutated and cut inputs, each of which must build
// or fail without reading past the text (the sanitizers watch), and the driver's reflection
// answers that no driver should give, read within the device's limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/Tests/Fuzz/ComputeProgramTextFuzzTarget.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace gles_test
{
namespace
{
uint8_t TypeIndex(uint32_t type)
{
    for (size_t i = 0; i < kComputeProgramTextFuzzTypeCount; ++i)
    {
        if (kComputeProgramTextFuzzTypes[i] == type)
            return static_cast<uint8_t>(i);
    }
    return 0xFF;
}

// What a driver answers for a kernel with one of every kind of resource.
ComputeProgramTextFuzzReflection EveryKind()
{
    ComputeProgramTextFuzzReflection reflection;
    auto uniform = [](const char* name, uint32_t type, int32_t location) {
        ComputeProgramTextFuzzUniform entry;
        entry.name = name;
        entry.type = TypeIndex(type);
        entry.location = location;
        return entry;
    };
    reflection.uniforms.push_back(uniform("gain", GL_FLOAT, 0));
    reflection.uniforms.push_back(uniform("tint", GL_FLOAT_VEC4, 1));
    reflection.uniforms.push_back(uniform("basis", GL_FLOAT_MAT3, 2));
    ComputeProgramTextFuzzUniform member = uniform("scale", GL_FLOAT_VEC4, -1);
    member.blockIndex = 0;
    member.offset = 16;
    reflection.uniforms.push_back(member);
    ComputeProgramTextFuzzUniform weights = uniform("weights[0]", GL_FLOAT_VEC4, 5);
    weights.arraySize = 3;
    reflection.uniforms.push_back(weights);
    reflection.uniforms.push_back(uniform("albedo", GL_SAMPLER_2D, 8));
    ComputeProgramTextFuzzUniform image = uniform("target", GL_IMAGE_2D, 9);
    image.value = 3;
    reflection.uniforms.push_back(image);
    ComputeProgramTextFuzzUniform counter = uniform("Out_counter", GL_UNSIGNED_INT_ATOMIC_COUNTER, -1);
    counter.offset = 4;
    counter.counterBuffer = 0;
    reflection.uniforms.push_back(counter);
    reflection.uniformBlocks.push_back(ComputeProgramTextFuzzBlock{"Params", 32, 0});
    reflection.storageBlocks.push_back(ComputeProgramTextFuzzBlock{"Out", 0, 2});
    reflection.counterBuffers.push_back(ComputeProgramTextFuzzBlock{"", 0, 1});
    return reflection;
}

// Counts and a longest name no program has.
ComputeProgramTextFuzzReflection LyingCounts()
{
    ComputeProgramTextFuzzReflection reflection = EveryKind();
    reflection.claimedUniforms = INT32_MAX;
    reflection.claimedUniformBlocks = INT32_MAX;
    reflection.claimedStorageBlocks = INT32_MAX;
    reflection.claimedCounterBuffers = INT32_MAX;
    reflection.maxNameLength = INT32_MAX;
    return reflection;
}

// Names whose reported lengths pass what was written or are negative, array sizes past any
// limit, a storage block at a binding no device has, counters of a buffer that is not there.
ComputeProgramTextFuzzReflection LyingNames()
{
    ComputeProgramTextFuzzReflection reflection = EveryKind();
    reflection.uniforms[0].reportedLength = 100000;
    reflection.uniforms[1].reportedLength = -7;
    reflection.uniforms[4].arraySize = INT32_MAX;
    reflection.uniforms[7].counterBuffer = 99;
    reflection.uniformBlocks[0].reportedLength = 5000;
    reflection.storageBlocks[0].binding = INT32_MAX;
    reflection.storageBlocks.push_back(ComputeProgramTextFuzzBlock{"Below", 0, -3, -2});
    reflection.maxNameLength = 3;
    return reflection;
}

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
    seeds.Add("reflect-every-kind", MakeComputeProgramTextFuzzInput(0, EveryKind(), fill));
    seeds.Add("reflect-lying-counts", MakeComputeProgramTextFuzzInput(0, LyingCounts(), fill));
    seeds.Add("reflect-lying-names", MakeComputeProgramTextFuzzInput(0, LyingNames(), fill));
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
TEST(ComputeProgramTextFuzz, ReflectionOfATruthfulDriverFillsTheRecord)
{
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    const std::vector<uint8_t> input = MakeComputeProgramTextFuzzInput(0, EveryKind(), "kernel");
    ComputeProgramTextFuzzOutcome outcome;
    {
        ConsoleCapture console;
        RunComputeProgramTextFuzzInput(input.data(), input.size(), &outcome);
    }
    ASSERT_TRUE(outcome.built);
    // gain, tint, basis, and the array's base and three elements; twice (both queries).
    EXPECT_EQ(14u, outcome.values.size());
    ASSERT_EQ(1u, outcome.layouts.size());
    EXPECT_EQ(32, outcome.layouts[0].size);
    ASSERT_EQ(1u, outcome.layouts[0].members.size());
    EXPECT_EQ(16, outcome.layouts[0].members[0].location);
    ASSERT_EQ(1u, outcome.resources.buffers.size());
    const ComputeResourceBinding& out = outcome.resources.buffers[0];
    EXPECT_EQ(GetPropertyNameID("Out").index, out.nameID);
    EXPECT_EQ((std::vector<int32_t>{2, 1, 4}), (std::vector<int32_t>{out.bindPoint, out.counterBinding, out.counterOffset}));
    ASSERT_EQ(1u, outcome.resources.images.size());
    EXPECT_EQ(3, outcome.resources.images[0].bindPoint);
    ASSERT_EQ(1u, outcome.resources.textures.size());
    EXPECT_EQ(1u, outcome.resources.samplers.size());
}

TEST(ComputeProgramTextFuzz, ReflectionAnswersNoDriverGivesAreReadWithinLimits)
{
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    if (!IsPropertyNameTableInitialized())
        InitPropertyNameTable();
    ConsoleCapture console;
    {
        // Counts of two billion ask about a bounded number of uniforms (twice: two queries),
        // and a longest name of two billion characters allocates no such buffer.
        const std::vector<uint8_t> input = MakeComputeProgramTextFuzzInput(0, LyingCounts(), "kernel");
        ComputeProgramTextFuzzOutcome outcome;
        RunComputeProgramTextFuzzInput(input.data(), input.size(), &outcome);
        ASSERT_TRUE(outcome.built);
        EXPECT_LE(outcome.uniformQueries, 2u * 4096u);
        EXPECT_GE(outcome.uniformQueries, 2u * 8u);
        EXPECT_EQ(1u, outcome.resources.buffers.size());
    }
    {
        const std::vector<uint8_t> input = MakeComputeProgramTextFuzzInput(0, LyingNames(), "kernel");
        ComputeProgramTextFuzzOutcome outcome;
        RunComputeProgramTextFuzzInput(input.data(), input.size(), &outcome);
        ASSERT_TRUE(outcome.built);
        // Storage blocks at bindings outside the device's are left out; a counter whose
        // buffer is not there has no binding.
        EXPECT_TRUE(outcome.resources.buffers.empty());
        // Names were cut to the buffer the longest name asked for (3 bytes: two characters).
        for (const ComputeValueParameter& value : outcome.values)
            EXPECT_LE(std::string(FastPropertyName::GetName(FastPropertyName(value.nameID))).size(), 99u);
        // The array of two billion elements stops at 99.
        EXPECT_LE(outcome.values.size(), 2u * (3u + 1u + 99u));
        EXPECT_NE(console.Get().find("GLSL: array sizes larger than 99 not supported"), std::string::npos);
    }
}
} // namespace
} // namespace gles_test
