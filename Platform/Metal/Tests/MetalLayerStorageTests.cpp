/*
 * Checks from the CPU what textures and buffers hold after uploads, pass clears, resolves and
 * blits, when completion handlers run, and which descriptors and regions are refused. Each test
 * builds its own Device and compares bytes read through GetBytes or Contents with expected values.
 * Passes and blits are read back without a commit, so these tests need their effects to be in
 * memory by the time encoding ends. Only the completion handler test commits, and it switches
 * static state on CommandBuffer that has to be switched back before the test ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Platform/Metal/Metal.h"

using namespace mtl;

namespace
{
// Gives a null Ref when the device refuses the descriptor, which the refusal test relies on. Mips
// come before type and samples in the argument list, and since these are all uint32_t the compiler
// won't catch a swap.
Ref<Texture> MakeTexture(Device& device, uint32_t format, uint32_t width, uint32_t height, uint32_t mips = 1,
                         uint32_t type = kTextureType2D, uint32_t samples = 1, uint32_t depth = 1)
{
    TextureDescriptor d;
    d.textureType = type;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    d.mipmapLevelCount = mips;
    d.sampleCount = samples;
    d.depth = depth;
    return device.NewTexture(d);
}

// The step of 13 is odd, so any 256 bytes in a row are all different and data that lands at a
// wrong offset fails the comparison. The seed shifts the start: Pattern(32, 2)[8] is 62 + 104 =
// 166.
std::vector<uint8_t> Pattern(size_t count, uint8_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(seed * 31 + i * 13);
    return bytes;
}

TEST(MetalLayerStorage, TexturesAndBuffersRoundTripTheirBytesForEveryFormat)
{
    Ref<Device> device = uikit::New<Device>();
    const uint32_t formats[] = {
        kPixelFormatA8Unorm, kPixelFormatR8Unorm, kPixelFormatR16Unorm, kPixelFormatR16Float, kPixelFormatB5G6R5Unorm,
        kPixelFormatABGR4Unorm, kPixelFormatR32Float, kPixelFormatRG16Float, kPixelFormatRGBA8Unorm,
        kPixelFormatRGBA8Unorm_sRGB, kPixelFormatBGRA8Unorm, kPixelFormatRGB10A2Unorm, kPixelFormatRG32Float,
        kPixelFormatRGBA16Float, kPixelFormatRGBA32Uint, kPixelFormatRGBA32Float, kPixelFormatPVRTC_RGB_2BPP,
        kPixelFormatPVRTC_RGBA_4BPP, kPixelFormatEAC_R11Unorm, kPixelFormatEAC_RG11Snorm, kPixelFormatEAC_RGBA8,
        kPixelFormatETC2_RGB8A1, kPixelFormatASTC_4x4_LDR, kPixelFormatASTC_6x6_sRGB, kPixelFormatASTC_12x12_LDR,
        kPixelFormatDepth32Float, kPixelFormatStencil8};
    for (uint32_t format : formats)
    {
        // 24x16 is not a whole number of blocks for every format: 6x6 blocks need 4x3 of them,
        // with the last row partly outside, and level 1 (12x8) fits in a single 12x12 block.
        Ref<Texture> texture = MakeTexture(*device, format, 24, 16, 2);
        ASSERT_TRUE(texture) << format;
        for (uint32_t level = 0; level < 2; ++level)
        {
            const std::vector<uint8_t> data = Pattern(texture->LevelBytesPerImage(level), static_cast<uint8_t>(format));
            const Region region = MakeRegion2D(0, 0, texture->LevelWidth(level), texture->LevelHeight(level));
            // A row pitch of 0 stands for tightly packed rows, so one call serves plain and block
            // formats alike. GetBytes takes its pitch before the region.
            ASSERT_TRUE(texture->ReplaceRegion(region, level, 0, data.data(), 0, 0)) << format;
            std::vector<uint8_t> back(data.size());
            ASSERT_TRUE(texture->GetBytes(back.data(), 0, region, level)) << format;
            EXPECT_EQ(data, back) << format << " level " << level;
        }
    }
    // The vector passed here is gone at the end of the statement, so the buffer needs its own copy
    // of the bytes for the comparison below to hold.
    Ref<Buffer> buffer = device->NewBuffer(Pattern(100, 1).data(), 100, 0);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(Pattern(100, 1), std::vector<uint8_t>(static_cast<uint8_t*>(buffer->Contents()),
                                                    static_cast<uint8_t*>(buffer->Contents()) + 100));
    EXPECT_EQ(100u, device->NewBuffer(100, 0)->Length());
}

TEST(MetalLayerStorage, AttachmentsAreClearedOnlyByTheClearLoadAction)
{
    Ref<Device> device = uikit::New<Device>();
    Ref<CommandQueue> queue = device->NewCommandQueue();
    struct Case
    {
        uint32_t format;
        uint32_t loadAction;
        std::vector<uint8_t> texel; // what the first texel holds after the pass starts
    };
    // Differs from each clear result below, so a kept texel can't be mistaken for a cleared one.
    const std::vector<uint8_t> old = {9, 9, 9, 9};
    // The clear colour is (1, 0.5, 0, 1). 0.5 * 255 = 127.5 rounds to 128, and BGRA formats store
    // blue first. In sRGB, linear 0.5 encodes to about 0.735, which gives 188, while alpha stays
    // linear. Metal leaves contents undefined for DontCare; here the old bytes are expected to
    // stay.
    const Case cases[] = {
        {kPixelFormatRGBA8Unorm, kLoadActionClear, {255, 128, 0, 255}},
        {kPixelFormatBGRA8Unorm, kLoadActionClear, {0, 128, 255, 255}},
        {kPixelFormatBGRA8Unorm_sRGB, kLoadActionClear, {0, 188, 255, 255}},
        {kPixelFormatRGBA8Unorm, kLoadActionLoad, old},
        {kPixelFormatRGBA8Unorm, kLoadActionDontCare, old},
    };
    for (const Case& c : cases)
    {
        Ref<Texture> texture = MakeTexture(*device, c.format, 4, 4);
        texture->Fill(old.data());
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = texture;
        pass.colorAttachments[0].loadAction = c.loadAction;
        pass.colorAttachments[0].clearColor[0] = 1.0;
        pass.colorAttachments[0].clearColor[1] = 0.5;
        pass.colorAttachments[0].clearColor[2] = 0.0;
        pass.colorAttachments[0].clearColor[3] = 1.0;
        Ref<CommandBuffer> buffer = queue->NewCommandBuffer();
        Ref<RenderCommandEncoder> encoder = buffer->NewRenderCommandEncoder(pass);
        ASSERT_TRUE(encoder);
        EXPECT_FALSE(buffer->NewBlitCommandEncoder()) << "one encoder at a time";
        encoder->EndEncoding();
        std::vector<uint8_t> texel(4);
        // Texel (3, 3) is the last one of the 4x4 texture, so a clear that covers just the start
        // of the memory is caught.
        texture->GetBytes(texel.data(), 4, MakeRegion2D(3, 3, 1, 1), 0);
        EXPECT_EQ(c.texel, texel) << c.format << " " << c.loadAction;
    }
    // Depth and stencil take their clear values.
    Ref<Texture> depth = MakeTexture(*device, kPixelFormatDepth32Float, 2, 2);
    Ref<Texture> stencil = MakeTexture(*device, kPixelFormatStencil8, 2, 2);
    RenderPassDescriptor pass;
    pass.depthAttachment.texture = depth;
    pass.depthAttachment.loadAction = kLoadActionClear;
    pass.depthAttachment.clearDepth = 0.25;
    pass.stencilAttachment.texture = stencil;
    pass.stencilAttachment.loadAction = kLoadActionClear;
    pass.stencilAttachment.clearStencil = 7;
    queue->NewCommandBuffer()->NewRenderCommandEncoder(pass)->EndEncoding();
    float value = 0;
    // Offset 12 is the fourth and last 4-byte texel of the 2x2 texture, as index 3 is for the
    // one-byte stencil below. 0.25 has an exact float value, so the test can compare for equality.
    std::memcpy(&value, depth->Contents() + 12, 4);
    EXPECT_EQ(0.25f, value);
    EXPECT_EQ(7, stencil->Contents()[3]);
}

TEST(MetalLayerStorage, MultisampleResolveAveragesTheSamples)
{
    Ref<Device> device = uikit::New<Device>();
    Ref<Texture> msaa = MakeTexture(*device, kPixelFormatRGBA8Unorm, 2, 1, 1, kTextureType2DMultisample, 4);
    Ref<Texture> resolved = MakeTexture(*device, kPixelFormatRGBA8Unorm, 2, 1);
    // Texel 0: samples 0, 100, 200, 100 in every channel; texel 1: all 40.
    const uint8_t samples[2][4] = {{0, 100, 200, 100}, {40, 40, 40, 40}};
    // Samples of one texel lie next to each other, 4 bytes each, so sample 2 of texel 1 starts at
    // (1 * 4 + 2) * 4 = 24. They are written straight into memory because each sample needs its
    // own value.
    for (int x = 0; x < 2; ++x)
        for (int s = 0; s < 4; ++s)
            std::memset(msaa->Contents() + (x * 4 + s) * 4, samples[x][s], 4);
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = msaa;
    // Load keeps the samples written above; a clear would replace them before the resolve.
    pass.colorAttachments[0].loadAction = kLoadActionLoad;
    pass.colorAttachments[0].storeAction = kStoreActionMultisampleResolve;
    pass.colorAttachments[0].resolveTexture = resolved;
    device->NewCommandQueue()->NewCommandBuffer()->NewRenderCommandEncoder(pass)->EndEncoding();
    // Texel 0 is (0 + 100 + 200 + 100) / 4 = 100. Texel 1 stays 40, which shows that samples of
    // neighbouring texels are not mixed.
    EXPECT_EQ((std::vector<uint8_t>{100, 100, 100, 100, 40, 40, 40, 40}),
              std::vector<uint8_t>(resolved->Contents(), resolved->Contents() + 8));
}

TEST(MetalLayerStorage, BlitsCopyRegionsAndBoxFilterMipLevels)
{
    Ref<Device> device = uikit::New<Device>();
    Ref<Texture> source = MakeTexture(*device, kPixelFormatRGBA8Unorm, 4, 4, 3);
    Ref<Texture> target = MakeTexture(*device, kPixelFormatRGBA8Unorm, 4, 4);
    std::vector<uint8_t> level0(64);
    for (size_t i = 0; i < level0.size(); ++i)
        level0[i] = static_cast<uint8_t>((i / 4) * 10); // texel t holds 10 t in every channel
    ASSERT_TRUE(source->ReplaceRegion(MakeRegion2D(0, 0, 4, 4), 0, level0.data(), 16));
    Ref<CommandBuffer> buffer = device->NewCommandQueue()->NewCommandBuffer();
    Ref<BlitCommandEncoder> blit = buffer->NewBlitCommandEncoder();
    EXPECT_TRUE(blit->CopyFromTexture(source.Get(), 0, 0, 2, 2, 2, 2, target.Get(), 0, 0, 0, 0));
    // A 2x2 region at (3, 3) would end at 5 in a 4x4 texture. The refused copy must also write
    // nothing: it would put texel 15, value 150, at the target's origin, where 100 is expected
    // below.
    EXPECT_FALSE(blit->CopyFromTexture(source.Get(), 0, 0, 3, 3, 2, 2, target.Get(), 0, 0, 0, 0)) << "outside";
    blit->GenerateMipmaps(source.Get());
    blit->EndEncoding();
    // Texel (2, 2) of the source is texel 10: value 100, now at the target's origin.
    EXPECT_EQ(100, target->Contents()[0]);
    // Level 1 texel (1, 0) averages texels 2, 3, 6 and 7; level 2 averages level 1.
    std::vector<uint8_t> level1(16), level2(4);
    // Rows are 8 bytes apart, so byte 4 is texel (1, 0) and byte 12 is texel (1, 1).
    ASSERT_TRUE(source->GetBytes(level1.data(), 8, MakeRegion2D(0, 0, 2, 2), 1));
    ASSERT_TRUE(source->GetBytes(level2.data(), 4, MakeRegion2D(0, 0, 1, 1), 2));
    EXPECT_EQ(45, level1[4]);   // (20 + 30 + 60 + 70) / 4
    EXPECT_EQ(125, level1[12]); // (100 + 110 + 140 + 150) / 4
    EXPECT_EQ(75, level2[0]);   // (25 + 45 + 105 + 125) / 4
    Ref<Buffer> from = device->NewBuffer(Pattern(32, 2).data(), 32, 0);
    Ref<Buffer> to = device->NewBuffer(32, 0);
    // This encoder is not ended before the destination is read, so the copy has to take effect
    // during the call itself.
    Ref<BlitCommandEncoder> copies = device->NewCommandQueue()->NewCommandBuffer()->NewBlitCommandEncoder();
    // 8 + 24 = 32 just reaches the end of the source; the next call would reach 40 and is refused.
    // Had it written anyway, byte 0 would be source byte 16, which is 14, not 166.
    EXPECT_TRUE(copies->CopyFromBuffer(from.Get(), 8, to.Get(), 0, 24));
    EXPECT_FALSE(copies->CopyFromBuffer(from.Get(), 16, to.Get(), 0, 24));
    EXPECT_EQ(Pattern(32, 2)[8], static_cast<uint8_t*>(to->Contents())[0]);
}

TEST(MetalLayerStorage, CompletionHandlersRunOffTheMainThreadInCommitOrder)
{
    Ref<Device> device = uikit::New<Device>();
    Ref<CommandQueue> queue = device->NewCommandQueue();
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    // Held, committed buffers stay pending until something waits for them or completes them, which
    // makes the order observable.
    CommandBuffer::SetGpuHeld(true);
    std::vector<Ref<CommandBuffer>> buffers;
    for (int i = 0; i < 3; ++i)
    {
        buffers.push_back(queue->NewCommandBuffer());
        // Handlers append to both vectors from another thread without a lock, so they must run one
        // at a time and be finished before the main thread reads. The index is captured by value
        // so that each handler keeps its own number.
        buffers.back()->AddCompletedHandler([&order, &threads, i](CommandBuffer*)
                                            {
                                                order.push_back(i);
                                                threads.push_back(std::this_thread::get_id());
                                            });
        buffers.back()->Commit();
    }
    EXPECT_TRUE(order.empty()) << "the GPU is held";
    // Waiting for the second completes the first two, in order.
    buffers[1]->WaitUntilCompleted();
    EXPECT_EQ((std::vector<int>{0, 1}), order);
    // Waiting goes no further than the buffer waited for; later commits stay pending.
    EXPECT_FALSE(buffers[2]->IsCompleted());
    // Static state that outlives this test. The checks above are EXPECTs, which carry on after a
    // failure, so this line is still reached; an ASSERT there could leave the GPU held for the
    // tests that follow.
    CommandBuffer::SetGpuHeld(false);
    CommandBuffer::CompleteHeldCommandBuffers();
    EXPECT_EQ((std::vector<int>{0, 1, 2}), order);
    for (std::thread::id id : threads)
        EXPECT_NE(std::this_thread::get_id(), id);
    // Released, the GPU completes at commit.
    Ref<CommandBuffer> now = queue->NewCommandBuffer();
    now->Commit();
    // No wait comes in between, so completion has to happen before Commit returns.
    EXPECT_TRUE(now->IsCompleted());
}

TEST(MetalLayerStorage, BadDescriptorsAndRegionsAreRefused)
{
    Ref<Device> device = uikit::New<Device>();
    struct Case
    {
        // The column order is not that of MakeTexture's parameters; the loop below passes the
        // fields by name.
        uint32_t type, format, width, height, samples, mips, depth;
    };
    // Each row is meant to break one rule. A 4x4 texture has three levels (4, 2, 1), so four are
    // too many. More than one sample needs the multisample type, and cube faces must be square.
    // The last row has an allowed width and height, but 16384 * 16384 * 16 bytes is 2^32, which
    // would wrap to 0 in a 32-bit size.
    const Case refused[] = {
        {kTextureType2D, 9999, 4, 4, 1, 1, 1},
        {kTextureType2D, kPixelFormatRGBA8Unorm, 16385, 4, 1, 1, 1},
        {kTextureType2D, kPixelFormatRGBA8Unorm, 4, 0, 1, 1, 1},
        {kTextureType2DMultisample, kPixelFormatRGBA8Unorm, 4, 4, 3, 1, 1},
        {kTextureType2DMultisample, kPixelFormatRGBA8Unorm, 4, 4, 8, 1, 1},
        {kTextureType2D, kPixelFormatRGBA8Unorm, 4, 4, 2, 1, 1},
        {kTextureType2D, kPixelFormatRGBA8Unorm, 4, 4, 1, 4, 1}, // more levels than 4x4 has
        {kTextureTypeCube, kPixelFormatRGBA8Unorm, 4, 8, 1, 1, 1},
        {kTextureType3D, kPixelFormatRGBA8Unorm, 4, 4, 1, 1, 4096},
        {kTextureType2D, kPixelFormatRGBA32Float, 16384, 16384, 1, 1, 1}, // more memory than a device gives
    };
    for (const Case& c : refused)
        EXPECT_FALSE(MakeTexture(*device, c.format, c.width, c.height, c.mips, c.type, c.samples, c.depth))
            << c.type << " " << c.format << " " << c.width << "x" << c.height;
    EXPECT_FALSE(device->NewBuffer(0, 0));
    EXPECT_FALSE(device->NewBuffer(kMaxBufferLength + 1, 0));

    Ref<Texture> texture = MakeTexture(*device, kPixelFormatRGBA8Unorm, 4, 4, 2);
    Ref<Texture> astc = MakeTexture(*device, kPixelFormatASTC_4x4_LDR, 8, 8);
    uint8_t bytes[4 * 4 * 4] = {};
    struct RegionCase
    {
        // Borrowed pointer; the Refs above keep both textures alive for the whole loop.
        Texture* texture;
        Region region;
        uint32_t level;
        size_t bytesPerRow;
    };
    // The first region ends at column 5 of 4. Four RGBA8 texels need 16 bytes a row, so 15 is
    // refused although 0 is accepted as tightly packed. The ASTC region lies inside the 8x8
    // texture, so its start at 2, not a multiple of 4, is the reason for refusal.
    const RegionCase regions[] = {
        {texture.Get(), MakeRegion2D(3, 0, 2, 1), 0, 0},  // leaves the texture
        {texture.Get(), MakeRegion2D(0, 0, 4, 4), 1, 0},  // level 1 is 2x2
        {texture.Get(), MakeRegion2D(0, 0, 1, 1), 2, 0},  // no level 2
        {texture.Get(), MakeRegion2D(0, 0, 0, 1), 0, 0},  // empty
        {texture.Get(), MakeRegion2D(0, 0, 4, 1), 0, 15}, // rows shorter than the region
        {astc.Get(), MakeRegion2D(2, 0, 4, 4), 0, 0},     // off the blocks
    };
    for (const RegionCase& c : regions)
    {
        // Both directions must refuse the same regions, since a bad region could overrun the
        // texture in one and the caller's array in the other.
        EXPECT_FALSE(c.texture->ReplaceRegion(c.region, c.level, 0, bytes, c.bytesPerRow, 0));
        EXPECT_FALSE(c.texture->GetBytes(bytes, c.bytesPerRow, c.region, c.level));
    }
    EXPECT_FALSE(texture->ReplaceRegion(MakeRegion2D(0, 0, 1, 1), 0, 1, bytes, 0, 0)) << "no slice 1";
}
} // namespace
