// The Metal texture upload's fuzz entry in the test program: its seed corpus (written with
// TALVO_WRITE_FUZZ_SEEDS) and a bounded run of mutated inputs, every one of which must
// upload and read back without touching memory outside the data or the texture.
#include <gtest/gtest.h>

#include <random>

#include "Runtime/GfxDevice/Metal/Tests/Fuzz/MetalTextureUploadFuzzTarget.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
// Fills the data with a step of 29, giving 7, 36, 65 and so on. The step is odd, so a value comes
// back only after 256 bytes, and shifted data looks different.
std::vector<uint8_t> MetalUploadPattern(int64_t bytes)
{
    std::vector<uint8_t> data(static_cast<size_t>(bytes));
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 29 + 7);
    return data;
}

// Pairs each header with enough data for its whole texture, so an unmutated seed isn't short of
// input.
FuzzSeeds MetalTextureUploadSeeds()
{
    FuzzSeeds seeds("Runtime/GfxDevice/Metal", "MetalTextureUpload");
    const struct
    {
        const char* name;
        TextureUploadFuzzHeader header;
    } cases[] = {
        {"rgba32-2d-mips", {kTexFormatRGBA32, 0, 4, 0, 8, 8, 1, 0}},
        {"argb32-cube", {kTexFormatARGB32, 2, 1, 0, 4, 4, 1, 64}},
        {"rgbahalf-3d", {kTexFormatRGBAHalf, 1, 2, 0, 4, 4, 4, 0}},
        {"etc2-direct", {kTexFormatETC2_RGB, 0, 3, 0, 8, 8, 1, 0}},
        {"etc2-decoded", {kTexFormatETC2_RGB, 0, 3, 2, 8, 8, 1, 0}},
        {"astc-decoded", {kTexFormatASTC_RGBA_6x6, 0, 1, 1, 12, 12, 1, 0}},
        {"pvrtc4", {kTexFormatPVRTC4_RGBA, 0, 2, 0, 16, 16, 1, 0}},
        {"rgb24-srgb", {kTexFormatRGB24, 0, 1, 1, 5, 3, 1, 0}},
    };
    for (const auto& c : cases)
    {
        const TextureFormat format = static_cast<TextureFormat>(c.header.format);
        int64_t bytes = CalculateMipChainSize(c.header.width, c.header.height, format, c.header.mipCount);
        // A 3D texture counts its full depth at every level, which is an upper bound: the RGBAHalf
        // seed gets (128 + 32) * 4 = 640 bytes, though its second level has only two slices. A
        // cube counts six faces.
        bytes *= c.header.dimension == 1 ? c.header.depth : c.header.dimension == 2 ? 6 : 1;
        // The 256 extra bytes leave room beyond the picture. The first seed has 256 + 64 + 16 + 4
        // = 340 bytes of levels and so gets 596.
        seeds.Add(c.name, MakeTextureUploadFuzzInput(c.header, MetalUploadPattern(bytes + 256)));
    }
    return seeds;
}

TEST(MetalTextureUploadFuzz, SeedsUploadAndAreWritten)
{
    MetalTextureUploadFuzzInitialize();
    const FuzzSeeds seeds = MetalTextureUploadSeeds();
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(MetalTextureUploadFuzzOneInput(seed.second.data(), seed.second.size()), 0) << seed.first;
    EXPECT_TRUE(seeds.WriteIfAsked());
}

TEST(MetalTextureUploadFuzz, MutatedHeadersAndTruncatedDataNeverReadPastTheInput)
{
    MetalTextureUploadFuzzInitialize();
    const FuzzSeeds seeds = MetalTextureUploadSeeds();
    // Fixed, so that each run tries the same 400 inputs.
    std::mt19937 random(77);
    for (int round = 0; round < 400; ++round)
    {
        std::vector<uint8_t> input = seeds.Get()[static_cast<size_t>(round) % seeds.Get().size()].second;
        // Three draws, which may hit the same byte twice. Only the header is changed; the data
        // stays a plain pattern.
        for (int i = 0; i < 3; ++i)
            input[random() % kTextureUploadFuzzHeaderSize] = static_cast<uint8_t>(random());
        // Every other round shortens the data to anywhere from nothing to its full length. The
        // header stays whole, so its sizes can promise more than the input holds.
        if (round % 2 == 1)
            input.resize(kTextureUploadFuzzHeaderSize +
                         random() % (input.size() - kTextureUploadFuzzHeaderSize + 1));
        // Keep every case small enough to run quickly: at most 256 x 256.
        input[5] = 0;
        // These bytes are cleared after the mutation, which could otherwise set them again and
        // bring back a large size.
        input[7] = 0;
        input[9] = 0;
        EXPECT_EQ(MetalTextureUploadFuzzOneInput(input.data(), input.size()), 0) << round;
    }
}
} // namespace
