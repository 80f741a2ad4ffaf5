// The texture upload's fuzz entry in the test program: its seed corpus (written with
// TALVO_WRITE_FUZZ_SEEDS) and a bounded run of mutated inputs, every one of which must
// upload without reading past the data (the sanitizers watch).
#include <gtest/gtest.h>

#include <random>

#include "Runtime/GfxDevice/GLES/Tests/Fuzz/TextureUploadFuzzTarget.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace gles_test
{
namespace
{
std::vector<uint8_t> UploadPattern(int64_t bytes)
{
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 29 + 7);
    return data;
}

FuzzSeeds TextureUploadSeeds()
{
    FuzzSeeds seeds("Runtime/GfxDevice/GLES", "TextureUpload");
    const struct
    {
        const char* name;
        TextureUploadFuzzHeader header;
    } cases[] = {
        {"rgba32-2d-mips", {kTexFormatRGBA32, 0, 4, 0, 8, 8, 1, 0}},
        {"argb32-cube", {kTexFormatARGB32, 2, 1, 0, 4, 4, 1, 64}},
        {"rgb16-3d", {kTexFormatRGB16, 1, 2, 0, 4, 4, 4, 0}},
        {"etc2-decoded", {kTexFormatETC2_RGB, 0, 3, 2, 8, 8, 1, 0}},
        {"pvrtc4-decoded", {kTexFormatPVRTC4_RGBA, 0, 2, 2, 16, 16, 1, 0}},
        {"bgr24-srgb", {kTexFormatBGR24, 0, 1, 1, 5, 3, 1, 0}},
    };
    for (const auto& c : cases)
    {
        const TextureFormat format = static_cast<TextureFormat>(c.header.format);
        int64_t bytes = CalculateMipChainSize(c.header.width, c.header.height, format, c.header.mipCount);
        bytes *= c.header.dimension == 1 ? c.header.depth : c.header.dimension == 2 ? 6 : 1;
        seeds.Add(c.name, MakeTextureUploadFuzzInput(c.header, UploadPattern(bytes)));
    }
    return seeds;
}

TEST(TextureUploadFuzz, SeedsUploadAndAreWritten)
{
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    const FuzzSeeds seeds = TextureUploadSeeds();
    ConsoleCapture console;
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(TextureUploadFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    EXPECT_TRUE(seeds.WriteIfAsked());
    ResetGraphicsCaps();
}

TEST(TextureUploadFuzz, MutatedHeadersAndTruncatedDataNeverReadPastTheInput)
{
    if (!ClaimProcessForGLSetup("recording-es3"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    const FuzzSeeds seeds = TextureUploadSeeds();
    std::mt19937 random(51);
    ConsoleCapture console;
    for (int round = 0; round < 400; ++round)
    {
        std::vector<uint8_t> input = seeds.Get()[static_cast<size_t>(round) % seeds.Get().size()].second;
        // Mutate a few header bytes, and cut the data short half the time.
        for (int i = 0; i < 3; ++i)
            input[random() % kTextureUploadFuzzHeaderSize] = static_cast<uint8_t>(random());
        if (round % 2 == 1)
            input.resize(kTextureUploadFuzzHeaderSize + random() % (input.size() - kTextureUploadFuzzHeaderSize + 1));
        // Keep every case small enough to run quickly: at most 256 x 256.
        input[5] &= 0;
        input[7] &= 0;
        input[9] &= 0;
        // A copy exactly as large as the input, so any over-read is caught.
        std::vector<uint8_t> exact(input);
        EXPECT_EQ(TextureUploadFuzzOneInput(exact.data(), exact.size()), 0);
    }
    ResetGraphicsCaps();
}
} // namespace
} // namespace gles_test
