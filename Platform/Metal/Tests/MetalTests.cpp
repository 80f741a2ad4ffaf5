/*
 * Checks which textures a Device agrees to make, how the framework switch governs finding the
 * descriptor class and the system device, and how a MetalLayer's drawables reach its contents. A
 * refusal comes back as an empty Ref or a null pointer, so that is what the tests look for. Both
 * tests create their Device directly through uikit::New, without turning the framework on first.
 * Presentation runs from layer to drawable to command buffer, and the layer's contents are looked
 * at only after the commit.
 */
#include <gtest/gtest.h>

#include "Platform/Metal/Metal.h"

using namespace mtl;

TEST(MetalLayer, TextureDescriptionsAreChecked)
{
    Ref<Device> device = uikit::New<Device>();
    struct Case
    {
        uint32_t type, format, width, height, samples, mips;
        bool made;
    };
    const Case cases[] = {
        {kTextureType2D, kPixelFormatBGRA8Unorm, 16, 8, 1, 1, true},
        {kTextureType2DMultisample, kPixelFormatBGRA8Unorm_sRGB, 16, 8, 4, 1, true},
        {kTextureType2D, kPixelFormatDepth32Float, 16, 8, 1, 1, true},
        {kTextureType2DMultisample, kPixelFormatStencil8, 16, 8, 4, 1, true},
        {kTextureType2D, kPixelFormatBGRA8Unorm, 16, 8, 4, 1, false},            // samples on a 2D texture
        {kTextureType2DMultisample, kPixelFormatBGRA8Unorm, 16, 8, 3, 1, false}, // 3 samples
        {kTextureType2DMultisample, kPixelFormatBGRA8Unorm, 16, 8, 4, 2, false}, // mips on multisample
        {kTextureType2D, 9999, 16, 8, 1, 1, false},
        {kTextureType2D, kPixelFormatBGRA8Unorm, 0, 8, 1, 1, false},
        {kTextureType2D, kPixelFormatBGRA8Unorm, kMaxTextureSize + 1, 8, 1, 1, false},
    };
    for (const Case& c : cases)
    {
        TextureDescriptor d;
        d.textureType = c.type;
        d.pixelFormat = c.format;
        d.width = c.width;
        d.height = c.height;
        d.sampleCount = c.samples;
        d.mipmapLevelCount = c.mips;
        Ref<Texture> t = device->NewTexture(d);
        EXPECT_EQ(static_cast<bool>(t), c.made) << c.type << " " << c.format << " " << c.samples;
        if (t)
        {
            // A row holds every sample of each pixel: the 16-wide, 4-sample BGRA texture needs 16
            // * 4 * 4 = 256 bytes, its single-sample counterpart 64.
            EXPECT_EQ(t->BytesPerRow(), static_cast<size_t>(c.width) * c.samples * BytesPerPixel(c.format));
        }
    }
    uint8_t memory[64] = {};
    TextureDescriptor d;
    d.pixelFormat = kPixelFormatBGRA8Unorm;
    d.width = 4;
    d.height = 4;
    // Four pixels of 4 bytes fill the 16-byte row, and four rows take 64 bytes, exactly the
    // array's size.
    EXPECT_FALSE(device->NewTextureOverMemory(d, nullptr, memory, 16, sizeof(memory) - 1)); // one byte short
    EXPECT_TRUE(device->NewTextureOverMemory(d, nullptr, memory, 16, sizeof(memory)));

    // The descriptor class is found by name only while the framework is there.
    uikit::Class& descriptorClass = TextureDescriptor::StaticClass();
    EXPECT_EQ(uikit::ClassFromString("MTLTextureDescriptor"), nullptr);
    EXPECT_EQ(CreateSystemDefaultDevice(), nullptr);
    uikit::SetFrameworkAvailable(uikit::Framework::kMetal, true);
    EXPECT_EQ(uikit::ClassFromString("MTLTextureDescriptor"), &descriptorClass);
    // The caller owns the returned device, so it is released by hand below instead of being held
    // in a Ref.
    auto* made = static_cast<Device*>(CreateSystemDefaultDevice());
    ASSERT_NE(made, nullptr);
    made->Release();
    // Switched off again so that the setting does not carry over into tests that run later in this
    // process.
    uikit::SetFrameworkAvailable(uikit::Framework::kMetal, false);
}

TEST(MetalLayer, DrawablesArePresentedWhenTheirCommandBufferCommits)
{
    Ref<Device> device = uikit::New<Device>();
    Ref<MetalLayer> layer = uikit::New<MetalLayer>();
    // Bounds are in points and drawables in pixels: 4 x 2 at scale 2 gives the 8 x 4 texture
    // expected below.
    layer->SetBounds({0, 0, 4, 2});
    layer->SetContentsScale(2);
    EXPECT_FALSE(layer->NextDrawable()); // no device yet
    layer->SetDevice(device.Get());
    layer->SetPixelFormat(kPixelFormatBGRA8Unorm);
    Ref<Drawable> drawable = layer->NextDrawable();
    ASSERT_TRUE(drawable);
    ASSERT_NE(drawable->GetTexture(), nullptr);
    EXPECT_EQ(drawable->GetTexture()->Width(), 8u);
    EXPECT_EQ(drawable->GetTexture()->Height(), 4u);
    const uint8_t blue[4] = {0xFF, 0x00, 0x00, 0xFF}; // BGRA
    drawable->GetTexture()->Fill(blue);

    Ref<CommandQueue> queue = device->NewCommandQueue();
    Ref<CommandBuffer> buffer = queue->NewCommandBuffer();
    // Presenting only queues the drawable, so the count stays 0 until the commit. The repeated
    // present and the repeated commit must still add up to one presentation.
    buffer->PresentDrawable(drawable.Get());
    buffer->PresentDrawable(drawable.Get());
    EXPECT_EQ(layer->PresentCount(), 0u);
    buffer->Commit();
    buffer->Commit();
    EXPECT_EQ(layer->PresentCount(), 1u);
    EXPECT_TRUE(drawable->WasPresented());
    // The contents are read as RGBA while the texture stores BGRA, so the bytes FF 00 00 FF must
    // come back as 0x0000FFFF; without the swap they would read as red.
    EXPECT_EQ(layer->Contents().PixelRGBA(3, 1), 0x0000FFFFu); // RGBA: blue

    // A drawable can exist and still have no texture, so a valid Ref does not make GetTexture
    // usable. That differs from having no drawable at all, which is the empty Ref checked last.
    layer->SetDrawablesWithoutTexture(true);
    Ref<Drawable> empty = layer->NextDrawable();
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->GetTexture(), nullptr);
    layer->SetDrawablesAvailable(false);
    EXPECT_FALSE(layer->NextDrawable());
}
