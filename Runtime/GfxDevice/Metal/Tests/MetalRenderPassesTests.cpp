/*
 * Checks how the Metal device turns render target setups, clears, viewports and read-backs into
 * render passes and pixels. A test makes surfaces, sets them as targets and clears; the clear
 * shows up as load actions of the pass that GetRenderEncoder returns. The tests then inspect that
 * pass or its recorded calls, or end it and read texels straight from the textures. The fixture
 * keeps a frame open around each test and owns the surfaces, so a pass has to end before its frame
 * is committed, and the surfaces go last.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceFixture.h"
#include "Runtime/Graphics/Image/ImageReference.h"

namespace
{
// Gives each test a device with an open frame that has no back buffer. Tests that need one begin a
// frame of their own with their surfaces.
class MetalRenderPasses : public MetalDeviceTest
{
protected:
    // The base goes first because the frame is begun on its device.
    void SetUp() override
    {
        MetalDeviceTest::SetUp();
        m_Device->BeginMetalFrame(nullptr, nullptr);
    }
    // Undoes the set-up in reverse. The pass ends before the frame, since Metal doesn't allow a
    // command buffer to be committed while an encoder is still open on it. The surfaces are
    // destroyed only after the commit, and before the base tears down the device.
    void TearDown() override
    {
        m_Device->EndRenderPass();
        // EndMetalFrame may give no buffer. One that it does give is the caller's to commit and
        // release.
        if (mtl::CommandBuffer* buffer = m_Device->EndMetalFrame())
        {
            buffer->Commit();
            buffer->Release();
        }
        for (RenderSurfaceBase*& s : m_Surfaces)
            m_Device->DestroyRenderSurface(s);
        MetalDeviceTest::TearDown();
    }
    // Hands a surface to TearDown and returns it unchanged, so creation can be wrapped in place.
    // It is then destroyed even when an ASSERT leaves the test early, and a test must not destroy
    // it itself.
    RenderSurfaceBase* Keep(RenderSurfaceBase* s)
    {
        m_Surfaces.push_back(s);
        return s;
    }
    // The first texel of level 0, slice 0.
    static std::vector<uint8_t> Texel(mtl::Texture* texture, uint32_t x = 0, uint32_t y = 0, uint32_t slice = 0)
    {
        // Sized by the texture's own format, so the same helper reads colour, depth and stencil
        // texels.
        std::vector<uint8_t> bytes(mtl::BytesPerPixel(texture->PixelFormat()));
        texture->GetBytes(bytes.data(), 0, mtl::MakeRegion2D(x, y, 1, 1), 0, slice);
        return bytes;
    }
    std::vector<RenderSurfaceBase*> m_Surfaces;
};

TEST_F(MetalRenderPasses, AnUnchangedSetupKeepsTheOpenPassAndIgnoresOtherActions)
{
    RenderSurfaceBase* color = Keep(ColorSurface(4, 4));
    RenderTargetSetup setup = Setup(color, nullptr);
    // Sampled before the first SetRenderTargets, so the expected count of one more covers that
    // call and shows that the second added nothing.
    const uint32_t changes = m_Device->GetRenderTargetChangeCount();
    m_Device->SetRenderTargets(setup);
    m_Device->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    mtl::RenderCommandEncoder* open = m_Device->GetRenderEncoder();
    ASSERT_NE(open, nullptr);
    // Only the actions differ from the setup in use; the surfaces stay the same. Restarting the
    // pass for that would lose its encoder, and a don't-care load could discard what was already
    // drawn.
    setup.colorLoadAction[0] = kRenderBufferDontCare;
    setup.colorStoreAction[0] = 1;
    m_Device->SetRenderTargets(setup);
    EXPECT_TRUE(m_Device->IsRenderPassOpen());
    EXPECT_EQ(open, m_Device->GetRenderEncoder());
    // The active setup still holds the load action it was first given, not the don't-care passed
    // later.
    EXPECT_EQ(kRenderBufferLoad, m_Device->GetActiveSetup().colorLoadAction[0]);
    EXPECT_EQ(changes + 1, m_Device->GetRenderTargetChangeCount());
}

TEST_F(MetalRenderPasses, LoadActionsFollowTheSetupAndTheClearFlags)
{
    struct Case
    {
        uint8_t colorLoad;
        uint8_t depthLoad;
        uint32_t clearFlags;
        uint32_t colorAction, depthAction, stencilAction;
    };
    // Flag 1 clears colour and 6 clears depth and stencil together. Colour and depth differ: a
    // colour load action of clear without the flag becomes a plain load (first row), while a depth
    // load action of clear takes effect by itself and covers stencil too (fourth row).
    const Case cases[] = {
        {kRenderBufferClear, kRenderBufferLoad, 0, mtl::kLoadActionLoad, mtl::kLoadActionLoad, mtl::kLoadActionLoad},
        {kRenderBufferClear, kRenderBufferLoad, 1, mtl::kLoadActionClear, mtl::kLoadActionLoad, mtl::kLoadActionLoad},
        {kRenderBufferDontCare, kRenderBufferDontCare, 0, mtl::kLoadActionDontCare, mtl::kLoadActionDontCare,
         mtl::kLoadActionDontCare},
        {kRenderBufferLoad, kRenderBufferClear, 0, mtl::kLoadActionLoad, mtl::kLoadActionClear, mtl::kLoadActionClear},
        {kRenderBufferLoad, kRenderBufferLoad, 6, mtl::kLoadActionLoad, mtl::kLoadActionClear, mtl::kLoadActionClear},
    };
    RenderSurfaceBase* color = Keep(ColorSurface(4, 4));
    RenderSurfaceBase* depth = Keep(DepthSurface(4, 4));
    for (const Case& c : cases)
    {
        RenderTargetSetup setup = Setup(color, depth);
        setup.colorLoadAction[0] = c.colorLoad;
        setup.depthLoadAction = c.depthLoad;
        // Every case reuses the same two surfaces with other actions. SetRenderTargets may treat
        // that as an unchanged setup, as the test before this one shows, so the setup is applied
        // directly.
        m_Device->ApplyRenderTargetSetup(setup);
        m_Device->Clear(c.clearFlags, ColorRGBAf(1, 0, 0, 1), 0.5f, 3);
        const mtl::RenderPassDescriptor& pass = m_Device->GetRenderEncoder()->Pass();
        EXPECT_EQ(c.colorAction, pass.colorAttachments[0].loadAction) << int(c.colorLoad) << " " << c.clearFlags;
        EXPECT_EQ(c.depthAction, pass.depthAttachment.loadAction) << int(c.depthLoad) << " " << c.clearFlags;
        EXPECT_EQ(c.stencilAction, pass.stencilAttachment.loadAction) << int(c.depthLoad) << " " << c.clearFlags;
        // Load actions are fixed when a pass begins, so each case needs a pass of its own.
        m_Device->EndRenderPass();
    }
    // The last case cleared depth and stencil for real.
    float value = 0;
    std::memcpy(&value, Texel(TextureOf(depth)).data(), 4);
    EXPECT_EQ(0.5f, value);
    // Stencil lives in the depth surface's second texture; 3 is the stencil value passed to Clear.
    EXPECT_EQ(3, Texel(static_cast<RenderSurfaceMetal*>(depth)->secondTexture)[0]);
}

TEST_F(MetalRenderPasses, AMultisampledSurfaceResolvesIntoItsResolveTexture)
{
    RenderSurfaceBase* color = Keep(ColorSurface(4, 4, 4));
    auto* metal = static_cast<RenderSurfaceMetal*>(color);
    // For a multisampled surface the second texture is the resolve target. The test stops here if
    // it is absent, as the last check reads from it.
    ASSERT_NE(metal->secondTexture, nullptr);
    EXPECT_EQ(4u, metal->texture->SampleCount());
    RenderTargetSetup setup = Setup(color, nullptr);
    setup.colorStoreAction[0] = 1; // don't care is overridden
    m_Device->SetRenderTargets(setup);
    m_Device->Clear(1, ColorRGBAf(1, 0.5f, 0, 1), 1.0f, 0);
    EXPECT_EQ(mtl::kStoreActionMultisampleResolve, m_Device->GetRenderEncoder()->Pass().colorAttachments[0].storeAction);
    m_Device->EndRenderPass();
    // The resolve happens as the pass ends, so the texel is read after that. Green 0.5 becomes
    // 127.5 of 255 and is stored as 128.
    EXPECT_EQ((std::vector<uint8_t>{255, 128, 0, 255}), Texel(metal->secondTexture, 3, 3));
}

TEST_F(MetalRenderPasses, TheBackBufferViewportIsFlippedAndARenderTexturesIsNot)
{
    RenderSurfaceBase* texture = Keep(ColorSurface(64, 32));
    m_Device->SetRenderTargets(Setup(texture, nullptr));
    m_Device->SetViewport(RectInt{2, 4, 10, 6});
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ("setViewport 2 4 10 6 0 1", m_Device->GetRenderEncoder()->Calls().at(0));
    // Ends this pass so that the back buffer gets a new encoder, whose recorded calls count from 0
    // again.
    m_Device->EndRenderPass();

    RenderSurfaceBase* back = Keep(ColorSurface(64, 32));
    // This flag is what makes the device flip: the two surfaces are otherwise made alike.
    back->backBuffer = 1;
    m_Device->SetRenderTargets(Setup(back, nullptr));
    m_Device->SetViewport(RectInt{2, 4, 10, 6});
    m_Device->SetScissorRect(RectInt{0, 0, 64, 8});
    // The getter returns the rectangle as it was set; only what reaches the encoder is flipped.
    EXPECT_EQ((RectInt{2, 4, 10, 6}), m_Device->GetViewport());
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    // The flipped top is height - y - rectangle height: 32 - 4 - 6 = 22 for the viewport, and 32 -
    // 0 - 8 = 24 for the scissor below.
    EXPECT_EQ("setViewport 2 22 10 6 0 1", m_Device->GetRenderEncoder()->Calls().at(0));
    EXPECT_EQ("setScissorRect 0 24 64 8", m_Device->GetRenderEncoder()->Calls().at(1));
    // The mark is taken off before TearDown destroys the surface.
    back->backBuffer = 0;
}

TEST_F(MetalRenderPasses, CubeFacesAreClampedToTheSixFaces)
{
    RenderSurfaceBase* cube = Keep(ColorSurface(4, 4, 1, 7, 0, kTexDimCube));
    ASSERT_EQ(mtl::kTextureTypeCube, TextureOf(cube)->TextureType());
    struct Case
    {
        int32_t face;
        uint32_t slice;
    };
    // One face below the range, one above it and one inside: -1 goes to 0, 7 to 5, and 3 stays.
    for (const Case& c : {Case{-1, 0}, Case{7, 5}, Case{3, 3}})
    {
        RenderTargetSetup setup = Setup(cube, nullptr);
        setup.cubeFace = c.face;
        m_Device->ApplyRenderTargetSetup(setup);
        m_Device->Clear(1, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
        EXPECT_EQ(c.slice, m_Device->GetRenderEncoder()->Pass().colorAttachments[0].slice) << c.face;
        m_Device->EndRenderPass();
        // Reads the slice itself, not just the descriptor. The three cases land on different
        // slices, so an earlier clear can't make a later one pass.
        EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255}), Texel(TextureOf(cube), 0, 0, c.slice));
    }
}

TEST_F(MetalRenderPasses, ReadBackGivesTheClearedAndTheCopiedPixels)
{
    RenderSurfaceBase* color = Keep(ColorSurface(8, 4));
    m_Device->SetRenderTargets(Setup(color, nullptr));
    m_Device->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    ImageBuffer image(8, 4, kTexFormatRGBA32);
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 8, 4, 0, 0));
    EXPECT_EQ(0xFF, image.GetRowPtr(0)[0]);
    EXPECT_EQ(0x00, image.GetRowPtr(3)[1]);

    // A copy of the target into a texture of the same format, read back through the texture.
    RenderSurfaceBase* copy = Keep(ColorSurface(8, 4));
    // The source is cleared to green this time, so red left over from the first read-back can't
    // pass for a copied pixel.
    m_Device->SetRenderTargets(Setup(color, nullptr));
    m_Device->Clear(1, ColorRGBAf(0, 1, 0, 1), 1.0f, 0);
    m_Device->CopyTargetIntoRenderTexture(copy, 0, 0, 8, 4);
    m_Device->EndRenderPass();
    // Closes and commits the frame that holds the copy before its texture is read. A new one is
    // begun right after, as the read-backs below and TearDown expect an open frame.
    if (mtl::CommandBuffer* buffer = m_Device->EndMetalFrame())
    {
        buffer->Commit();
        buffer->Release();
    }
    m_Device->BeginMetalFrame(nullptr, nullptr);
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), Texel(TextureOf(copy), 7, 3));

    // Regions are clipped to the surface; an empty one reads nothing.
    m_Device->SetRenderTargets(Setup(color, nullptr));
    // The surface's columns are 0 to 7, so a region starting at 8 shares none with it. The next
    // one, from -2 to 17 both ways, covers the whole surface and succeeds although it is larger.
    EXPECT_FALSE(m_Device->ReadbackImage(image, 8, 0, 4, 4, 0, 0));
    EXPECT_TRUE(m_Device->ReadbackImage(image, -2, -2, 20, 20, 0, 0));
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 4, 4, 9, 0));
}

TEST_F(MetalRenderPasses, AScreenshotIsTheBackBufferFlippedToBottomRowFirst)
{
    RenderSurfaceBase* back = Keep(ColorSurface(4, 2, 1, 0)); // BGRA8, as the display's
    RenderSurfaceBase* backDepth = Keep(DepthSurface(4, 2));
    // The frame from SetUp has no back buffer, so one is begun with these surfaces for the device
    // to hand out and capture.
    m_Device->BeginMetalFrame(back, backDepth);
    m_Device->SetRenderTargets(Setup(m_Device->GetBackBufferColorSurface(), m_Device->GetBackBufferDepthSurface()));
    m_Device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    m_Device->EndRenderPass();
    // The top row red, the bottom row blue, written straight into the texture (rows top-down).
    const uint8_t rows[2][16] = {{0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255},
                                 {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}};
    // Written after the pass has ended, so the black clear can't overwrite it. The bytes are in
    // BGRA order, which makes 0, 0, 255, 255 red.
    ASSERT_TRUE(TextureOf(back)->ReplaceRegion(mtl::MakeRegion2D(0, 0, 4, 2), 0, rows, 16));
    uint8_t rgba[4 * 2 * 4] = {};
    ASSERT_TRUE(m_Device->CaptureScreenshot(0, 0, 4, 2, rgba));
    // The capture is RGBA, so blue moves from byte 0 of the texture's texel to byte 2 here. A row
    // is 4 texels of 4 bytes, hence the second row starts at 16.
    EXPECT_EQ(0, rgba[0]);   // bottom row first: blue
    EXPECT_EQ(255, rgba[2]);
    EXPECT_EQ(255, rgba[16]); // then the top row: red
    EXPECT_EQ(0, rgba[18]);
}

TEST_F(MetalRenderPasses, ClippedReadBacksLandWhereTheirRegionLies)
{
    constexpr int32_t kWidth = 8, kHeight = 4;
    RenderSurfaceBase* back = Keep(ColorSurface(kWidth, kHeight));
    RenderSurfaceBase* backDepth = Keep(DepthSurface(kWidth, kHeight));
    m_Device->BeginMetalFrame(back, backDepth);
    // Texel (x, y), y counted from the bottom, holds 10 + x and 20 + y; texture rows run
    // top-down.
    std::vector<uint8_t> rows(kWidth * kHeight * 4);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
        {
            // Turns a bottom-up y into a top-down row. Texel (3, 1) goes to row 4 - 1 - 1 = 2,
            // index 2 * 8 + 3 = 19, byte 76, and holds 13 and 21.
            uint8_t* texel = &rows[((kHeight - 1 - y) * kWidth + x) * 4];
            texel[0] = static_cast<uint8_t>(10 + x);
            texel[1] = static_cast<uint8_t>(20 + y);
            texel[2] = 7;
            texel[3] = 255;
        }
    ASSERT_TRUE(TextureOf(back)->ReplaceRegion(mtl::MakeRegion2D(0, 0, kWidth, kHeight), 0, rows.data(), kWidth * 4));

    struct Case
    {
        int32_t left, bottom, width, height;
        bool reads;
    };
    // A read succeeds if at least one texel overlaps. {-2, -1} covers x -2 to 5 and y -1 to 2, so
    // x 0 to 5 and y 0 to 2 are read; the last case covers only rows -4 to -1 and reads nothing.
    const Case cases[] = {
        {0, 0, kWidth, kHeight, true},
        {-2, -1, kWidth, kHeight, true}, // off the left and the bottom
        {3, 2, kWidth, kHeight, true},   // off the right and the top
        {-3, -3, 20, 20, true},          // beyond every side
        {kWidth, 0, 4, 4, false},        // wholly outside
        {0, -kHeight, kWidth, kHeight, false},
    };
    // Differs from every byte in the pattern (10 to 17, 20 to 23, 7 and 255), so a texel that was
    // skipped can't be mistaken for one that was read.
    constexpr uint8_t kUntouched = 0xEE;
    for (const Case& c : cases)
    {
        // Sized to the region asked for, not the clipped one, so the parts outside the surface
        // have a place and can be checked.
        std::vector<uint8_t> shot(static_cast<size_t>(c.width) * c.height * 4, kUntouched);
        EXPECT_EQ(c.reads, m_Device->CaptureScreenshot(c.left, c.bottom, c.width, c.height, shot.data()))
            << c.left << " " << c.bottom;
        ImageBuffer image(c.width, c.height, kTexFormatRGBA32);
        for (int32_t y = 0; y < c.height; ++y)
            std::memset(image.GetRowPtr(y), kUntouched, static_cast<size_t>(c.width) * 4);
        EXPECT_EQ(c.reads, m_Device->ReadbackImage(image, c.left, c.bottom, c.width, c.height, 0, 0))
            << c.left << " " << c.bottom;
        // Both pictures run bottom-up: row r is the surface's row bottom + r.
        for (int32_t r = 0; r < c.height; ++r)
            for (int32_t i = 0; i < c.width; ++i)
            {
                // For {-2, -1}, picture texel i = 2, r = 1 is surface texel (0, 0) and must hold
                // 10, 20, 7, 255. Its left neighbour is x = -1 and must keep the fill. Clipping
                // may therefore not shift the pixels to the picture's corner.
                const int32_t x = c.left + i, y = c.bottom + r;
                const bool inside = x >= 0 && x < kWidth && y >= 0 && y < kHeight;
                const std::vector<uint8_t> expected =
                    inside ? std::vector<uint8_t>{static_cast<uint8_t>(10 + x), static_cast<uint8_t>(20 + y), 7, 255}
                           : std::vector<uint8_t>(4, kUntouched);
                // The screenshot is packed with no gap between rows, while the image is addressed
                // through its own row pointers.
                const uint8_t* fromShot = &shot[(static_cast<size_t>(r) * c.width + i) * 4];
                const uint8_t* fromImage = image.GetRowPtr(r) + i * 4;
                ASSERT_EQ(expected, std::vector<uint8_t>(fromShot, fromShot + 4))
                    << "screenshot " << c.left << " " << c.bottom << " at " << i << "," << r;
                ASSERT_EQ(expected, std::vector<uint8_t>(fromImage, fromImage + 4))
                    << "image " << c.left << " " << c.bottom << " at " << i << "," << r;
            }
    }
}
} // namespace
