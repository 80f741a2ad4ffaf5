// The Metal rendering surfaces over the Metal layer, with the engine's surface entries
// recorded. The shell selects Metal at launch (framework present, system 9.0), so the
// descriptor class and the device come from the real look-ups.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Talvo/CVTextureCache.h"
#include "Classes/Talvo/GlesHelper.h"
#include "Classes/Talvo/MetalHelper.h"
#include "Classes/Tests/AppShellTestSupport.h"
#include "Platform/CoreVideo/CoreVideo.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Platform/iOS/SurfaceShellEntries.h"

namespace
{
// One engine surface as the recorder sees it. The address of the embedded `surface` is the handle
// the shell holds and also the map key, so a record must never be copied or moved while it is
// live.
struct MetalSurface
{
    RenderSurfaceBase surface{};
    bool dummy = false;
    mtl::Texture* texture = nullptr; // not owned: the record keeps its textures
    mtl::Texture* resolve = nullptr;
    mtl::Texture* stencil = nullptr;
};

// Stands in for the engine behind the shell's surface entries. The functions made by Table() turn
// shell calls into records in `live` or lines in `calls`, and the tests compare these with the
// fields of the display record.
struct MetalRecorder
{
    // Keyed by the address of the surface inside the value. The record sits on the heap behind a
    // unique_ptr, so its address holds while the map grows.
    std::map<RenderSurfaceBase*, std::unique_ptr<MetalSurface>> live;
    std::vector<std::string> calls;
    // Handed to the shell by currentMetalCommandBuffer. It is null until a test sets it, so a
    // frame has to store one before it prepares the present.
    uikit::Ref<mtl::CommandBuffer> commandBuffer;

    static MetalRecorder& Get()
    {
        static MetalRecorder recorder;
        return recorder;
    }
    // Answers null for null or for a pointer that is not live, and never reads through `s`. That
    // lets a test look up a surface that may already be destroyed.
    static MetalSurface* Find(RenderSurfaceBase* s)
    {
        auto it = Get().live.find(s);
        return it != Get().live.end() ? it->second.get() : nullptr;
    }
    // Finds or makes the record for `s`, which is updated through the reference so that the caller
    // can return it. A null or unknown handle gets a new record. A known one keeps its address,
    // and its textures and dummy flag stay as they were until the caller changes them, so one
    // surface can go from dummy to real in place.
    static MetalSurface& Make(RenderSurfaceBase*& s, const ShellSurfaceSize& size)
    {
        MetalSurface* r = Find(s);
        if (r == nullptr)
        {
            auto made = std::make_unique<MetalSurface>();
            r = made.get();
            // The key is read through `r`, taken before the move, because `made` is empty once it
            // has been moved from.
            Get().live[&r->surface] = std::move(made);
        }
        r->surface.width = size.width;
        r->surface.height = size.height;
        r->surface.samples = size.samples;
        s = &r->surface;
        return *r;
    }
    // Builds the entries the shell calls. The lambdas capture nothing and reach their state
    // through Get(), so they work on whichever recorder contents are current.
    static ShellSurfaceDevice Table()
    {
        ShellSurfaceDevice d;
        d.createMetalColorSurface = [](RenderSurfaceBase* s, void* texture, void* resolve, const ShellSurfaceSize& size)
        {
            MetalSurface& r = Make(s, size);
            r.dummy = false;
            r.texture = static_cast<mtl::Texture*>(texture);
            r.resolve = static_cast<mtl::Texture*>(resolve);
            return s;
        };
        d.createMetalDepthSurface = [](RenderSurfaceBase* s, void* depth, void* stencil, const ShellSurfaceSize& size)
        {
            MetalSurface& r = Make(s, size);
            r.texture = static_cast<mtl::Texture*>(depth);
            r.stencil = static_cast<mtl::Texture*>(stencil);
            return s;
        };
        // Only the flag marks a dummy: a texture from an earlier call stays in the record, so
        // tests read `dummy` as well as `texture`.
        d.createDummyRenderSurface = [](RenderSurfaceBase* s, int32_t isColor, const ShellSurfaceSize& size)
        {
            MetalSurface& r = Make(s, size);
            r.dummy = true;
            r.surface.isColor = static_cast<uint8_t>(isColor);
            return s;
        };
        d.destroyRenderSurface = [](RenderSurfaceBase* s)
        {
            // erase returns how many entries it removed. A second destroy, or one of a surface
            // never made here, gives 0 and leaves a line in `calls` instead of touching freed
            // memory.
            if (Get().live.erase(s) != 1)
                Get().calls.push_back("destroy of an unknown surface");
        };
        d.blitToSystemBuffers = [](RenderSurfaceBase* source, RenderSurfaceBase*, RenderSurfaceBase*)
        {
            MetalSurface* r = Find(source);
            // Names the source by the label of its texture, with "?" for an unknown surface or one
            // without a texture. The two targets are not recorded.
            Get().calls.push_back("blit from " + (r != nullptr && r->texture != nullptr ? r->texture->Label() : "?"));
        };
        d.forgetDisplayBuffers = [](RenderSurfaceBase*, RenderSurfaceBase*) { Get().calls.push_back("forget"); };
        // The pointer is lent: the recorder's Ref goes on owning the buffer.
        d.currentMetalCommandBuffer = []() -> void* { return Get().commandBuffer.Get(); };
        return d;
    }
};

// Launches the shell with Metal selected and puts the recorder's table in the engine's place.
// Tests then call MakeRecord, Build and, where they need a frame, Frame. TearDown takes the record
// apart, so a test can stop after a failed assertion without its own clean-up.
struct MetalSurfaceFixture : AppShellFixture
{
    // A member because SetShellSurfaceDevice is given its address; it has to stay alive until
    // TearDown passes null.
    ShellSurfaceDevice table = MetalRecorder::Table();
    // Null until MakeRecord runs. TearDown skips the record's clean-up while it is null, as in
    // tests that use the shell's own display.
    TalvoDisplaySurfaceMTL* s = nullptr;
    uikit::Ref<mtl::MetalLayer> layer;

    void SetUp() override
    {
        // The framework switch, the system version and the preferred API must all be set before
        // LaunchAndStart, since the API is chosen at launch. The table and InitRenderingMTL come
        // after the check: if another API was chosen, the fatal failure ends SetUp and the test
        // body does not run.
        AppShellFixture::SetUp();
        MetalRecorder::Get() = MetalRecorder();
        uikit::SetFrameworkAvailable(uikit::Framework::kMetal, true);
        mtl::RegisterMetalFunctions();
        uikit::Device::Current().SetSystemVersion("9.0");
        ComputeIOSVersionFlags();
        RecordedEngine::Get().preferredAPIs = {kTalvoAPIMetal};
        LaunchAndStart();
        ASSERT_EQ(TalvoSelectedRenderingAPI(), kTalvoAPIMetal);
        SetShellSurfaceDevice(&table);
        InitRenderingMTL();
    }

    void TearDown() override
    {
        // The first four calls undo Build in reverse order. EndFrameRenderingMTL comes last, for
        // tests that leave a frame open. Only then can the live map be expected to be empty.
        if (s != nullptr)
        {
            DestroyEngineRenderBuffersMTL(s);
            DestroySharedDepthbufferMTL(s);
            DestroyRenderingSurfaceMTL(s);
            DestroySystemRenderingSurfaceMTL(s);
            EndFrameRenderingMTL(s);
            EXPECT_TRUE(MetalRecorder::Get().live.empty()) << "every engine surface is destroyed";
            // These balance the two Retain calls in MakeRecord, and free matches its calloc.
            s->layer->Release();
            s->device->Release();
            std::free(s);
        }
        // The recorder, the caps and the cache switch belong to the process and not to the
        // fixture, so they are reset here to keep one test from changing the next.
        MetalRecorder::Get() = MetalRecorder();
        SetShellSurfaceDevice(nullptr);
        GetSurfaceCapsGLES() = SurfaceCapsGLES{};
        corevideo::SetTextureCacheCreationFails(false);
        // The shell keeps the system's device for the process; the test gives it back.
        if (auto* device = static_cast<mtl::Device*>(TalvoGetMetalDevice()))
            device->Release();
        AppShellFixture::TearDown();
        uikit::SetFrameworkAvailable(uikit::Framework::kMetal, false);
    }

    // A record over a layer of 32 x 16 points at scale 2 (64 x 32 pixels).
    void MakeRecord(uint32_t targetWidth, uint32_t targetHeight, int32_t samples, int32_t srgb = 0)
    {
        // calloc leaves each pointer null and each flag 0, so the create functions start from a
        // record with nothing built and the tests set only the fields they need.
        s = static_cast<TalvoDisplaySurfaceMTL*>(std::calloc(1, sizeof(TalvoDisplaySurfaceMTL)));
        layer = uikit::New<mtl::MetalLayer>();
        layer->SetBounds({0, 0, 32, 16});
        layer->SetContentsScale(2);
        s->layer = layer.Get();
        // The record holds its own reference beside the fixture's Ref, so the layer outlives
        // whichever is dropped first.
        s->layer->Retain();
        s->device = static_cast<mtl::Device*>(TalvoGetMetalDevice());
        ASSERT_NE(s->device, nullptr);
        s->device->Retain();
        s->api = kTalvoAPIMetal;
        // These must agree with the layer: 32 x 2 = 64 and 16 x 2 = 32. A target of 64 x 32
        // therefore counts as screen-sized, and 32 x 16 as smaller.
        s->systemWidth = 64;
        s->systemHeight = 32;
        s->targetWidth = targetWidth;
        s->targetHeight = targetHeight;
        s->sampleCount = samples;
        s->srgb = srgb;
    }

    // The engine surfaces come last because they wrap the colour, depth and stencil textures made
    // by the steps before them.
    void Build()
    {
        CreateSystemRenderingSurfaceMTL(s);
        CreateRenderingSurfaceMTL(s);
        CreateSharedDepthbufferMTL(s);
        CreateEngineRenderBuffersMTL(s);
    }

    // One frame: start, the engine's work (none), present on a fresh command buffer, commit.
    void Frame()
    {
        StartFrameRenderingMTL(s);
        // The buffer must be in the recorder before PreparePresentMTL, because the shell gets it
        // from there. It is committed after PresentMTL, since a present scheduled on it reaches
        // the layer only at the commit.
        MetalRecorder::Get().commandBuffer = s->device->NewCommandQueue()->NewCommandBuffer();
        PreparePresentMTL(s);
        PresentMTL(s);
        MetalRecorder::Get().commandBuffer->Commit();
        EndFrameRenderingMTL(s);
    }
};
} // namespace

// A one-sample target of the screen's size needs no texture of its own, so the colour surface
// wraps the drawable's texture directly and nothing is blitted.
TEST_F(MetalSurfaceFixture, ScreenSizedTargetRendersIntoEachFramesDrawable)
{
    MakeRecord(64, 32, 1);
    Build();
    EXPECT_EQ(layer->PixelFormat(), mtl::kPixelFormatBGRA8Unorm);
    EXPECT_FALSE(layer->FramebufferOnly());
    EXPECT_TRUE(layer->DrawsAsynchronously());
    EXPECT_EQ(layer->BackgroundColor()[3], 1.0);
    EXPECT_EQ(layer->GetDevice(), s->device);
    EXPECT_EQ(s->targetColorTexture, nullptr);
    EXPECT_EQ(s->systemColorBuffer, nullptr);
    ASSERT_NE(MetalRecorder::Find(s->colorSurface), nullptr);
    EXPECT_TRUE(MetalRecorder::Find(s->colorSurface)->dummy); // until a frame gives a drawable

    StartFrameRenderingMTL(s);
    ASSERT_NE(s->systemColorTexture, nullptr);
    EXPECT_EQ(MetalRecorder::Find(s->colorSurface)->texture, s->systemColorTexture);
    // Bytes in the BGRA order of the layer's format: blue 0, green FF, red 0, alpha FF. Read back
    // as RGBA, the pixel is 0x00FF00FF, as checked below.
    const uint8_t green[4] = {0, 0xFF, 0, 0xFF};
    s->systemColorTexture->Fill(green); // what the engine would draw
    MetalRecorder::Get().commandBuffer = s->device->NewCommandQueue()->NewCommandBuffer();
    PreparePresentMTL(s);
    PresentMTL(s);
    EXPECT_EQ(MetalRecorder::Get().commandBuffer->ScheduledPresents(), 1u);
    EXPECT_EQ(layer->PresentCount(), 0u); // shown once the frame is committed
    MetalRecorder::Get().commandBuffer->Commit();
    EndFrameRenderingMTL(s);
    EXPECT_EQ(s->drawable, nullptr);
    EXPECT_EQ(layer->PresentCount(), 1u);
    EXPECT_EQ(layer->Contents().PixelRGBA(10, 10), 0x00FF00FFu);
    EXPECT_TRUE(MetalRecorder::Get().calls.empty()) << "no blit";
}

// A 32 x 16 target differs from the 64 x 32 screen, so it gets its own texture, and four samples
// add a multisampled one that resolves into it. The sRGB flag has to reach the layer and both
// textures.
TEST_F(MetalSurfaceFixture, SmallerSRGBTargetWithFourSamplesResolvesThenBlits)
{
    MakeRecord(32, 16, 4, 1);
    Build();
    EXPECT_EQ(layer->PixelFormat(), mtl::kPixelFormatBGRA8Unorm_sRGB);
    ASSERT_NE(s->targetColorTexture, nullptr);
    ASSERT_NE(s->targetMSAAColorTexture, nullptr);
    EXPECT_EQ(s->targetColorTexture->PixelFormat(), mtl::kPixelFormatBGRA8Unorm_sRGB);
    EXPECT_EQ(s->targetMSAAColorTexture->PixelFormat(), mtl::kPixelFormatBGRA8Unorm_sRGB);
    EXPECT_EQ(s->targetColorTexture->Label(), "targetColorRT");
    EXPECT_EQ(s->targetMSAAColorTexture->Label(), "targetAAColorRT");
    EXPECT_EQ(s->targetMSAAColorTexture->SampleCount(), 4u);
    EXPECT_EQ(s->targetMSAAColorTexture->TextureType(), mtl::kTextureType2DMultisample);
    EXPECT_EQ(s->depthTexture->SampleCount(), 4u);
    EXPECT_EQ(s->stencilTexture->PixelFormat(), mtl::kPixelFormatStencil8);
    MetalSurface* color = MetalRecorder::Find(s->colorSurface);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->texture, s->targetMSAAColorTexture);
    EXPECT_EQ(color->resolve, s->targetColorTexture);
    ASSERT_NE(s->systemColorBuffer, nullptr);
    EXPECT_TRUE(MetalRecorder::Find(s->systemDepthBuffer)->dummy);

    Frame();
    // The whole list is compared, so a second blit, a "forget" or a stray destroy would fail too.
    // The label is the multisampled texture's because that is the colour record's `texture`; the
    // single-sampled one is its `resolve`.
    EXPECT_EQ(MetalRecorder::Get().calls, std::vector<std::string>{"blit from targetAAColorRT"});
    EXPECT_EQ(layer->PresentCount(), 1u);
}

// Even with the flag set, both textures exist and the engine's depth surface wraps them.
TEST_F(MetalSurfaceFixture, DisabledDepthStillMakesDepthAndStencil)
{
    MakeRecord(64, 32, 1);
    s->disableDepthAndStencil = 1;
    Build();
    ASSERT_NE(s->depthTexture, nullptr);
    ASSERT_NE(s->stencilTexture, nullptr);
    EXPECT_EQ(s->depthTexture->PixelFormat(), mtl::kPixelFormatDepth32Float);
    MetalSurface* depth = MetalRecorder::Find(s->depthSurface);
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->texture, s->depthTexture);
    EXPECT_EQ(depth->stencil, s->stencilTexture);
}

TEST_F(MetalSurfaceFixture, AFailingCachePrintsTheOpenGLESNamedMessage)
{
    MakeRecord(64, 32, 1);
    s->useTextureCache = 1;
    corevideo::SetTextureCacheCreationFails(true);
    testing::internal::CaptureStdout();
    Build();
    // The full output is compared, so the message must appear exactly once. Build still runs to
    // its end, and TearDown then has to cope with a record that has neither cache nor target
    // texture.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error at CVOpenGLESTextureCacheCreate: -6\n");
    EXPECT_EQ(s->textureCache, nullptr);
    EXPECT_EQ(s->targetColorTexture, nullptr);
}

TEST_F(MetalSurfaceFixture, CacheTargetSharesThePixelBufferAndIsReleasedOnce)
{
    MakeRecord(64, 32, 1);
    // Baselines are taken before Build, so objects alive for other reasons do not affect the
    // comparison at the end.
    const uint64_t caches = corevideo::MetalTextureCache::LiveCount();
    const uint64_t textures = corevideo::MetalTexture::LiveCount();
    const uint64_t buffers = corevideo::PixelBuffer::LiveCount();
    // With the cache on, even a screen-sized, one-sample target gets its own texture, unlike in
    // the first test.
    s->useTextureCache = 1;
    Build();
    ASSERT_NE(s->targetColorTexture, nullptr);
    ASSERT_NE(s->pixelBuffer, nullptr);
    EXPECT_EQ(s->targetColorTexture->Label(), "targetColorRT");
    // What is rendered into the target can be read from the pixel buffer.
    const uint8_t red[4] = {0, 0, 0xFF, 0xFF};
    s->targetColorTexture->Fill(red);
    auto* buffer = static_cast<corevideo::PixelBuffer*>(static_cast<uikit::Object*>(s->pixelBuffer));
    // In BGRA order byte 2 is red. Finding FF here after filling only the texture shows that the
    // two share their memory.
    EXPECT_EQ(buffer->BaseAddress()[2], 0xFF);

    // The flag is cleared before the rebuild, so what was made under it must be released although
    // the flag no longer tells of it. The destroy that follows must not release it again: a leak
    // would leave a count above its baseline.
    s->useTextureCache = 0;
    CreateRenderingSurfaceMTL(s);
    DestroyRenderingSurfaceMTL(s);
    EXPECT_EQ(corevideo::MetalTextureCache::LiveCount(), caches);
    EXPECT_EQ(corevideo::MetalTexture::LiveCount(), textures);
    EXPECT_EQ(corevideo::PixelBuffer::LiveCount(), buffers);
}

// With no drawable at all, the frame presents nothing and calls nothing. With a drawable that
// lacks a texture, the shell calls "forget" and still presents nothing. The first frame left
// `calls` empty, so the later comparison covers the second frame alone.
TEST_F(MetalSurfaceFixture, FramesWithoutADrawableOrItsTexture)
{
    MakeRecord(64, 32, 1);
    Build();
    layer->SetDrawablesAvailable(false);
    Frame();
    EXPECT_EQ(layer->PresentCount(), 0u);
    EXPECT_TRUE(MetalRecorder::Get().calls.empty());

    layer->SetDrawablesAvailable(true);
    layer->SetDrawablesWithoutTexture(true);
    Frame();
    EXPECT_EQ(MetalRecorder::Get().calls, std::vector<std::string>{"forget"});
    EXPECT_EQ(layer->PresentCount(), 0u);
}

// Native plug-ins read the main display's queue and surfaces; the view gives the layer the
// drawable size of its pixels.
// The display manager's Metal variant, installed for the test and removed once the shell's
// displays (and their records) are gone.
struct MetalDisplayFixture : MetalSurfaceFixture
{
    void SetUp() override
    {
        // Installed before the base SetUp, because that launches the shell.
        SetDisplaySurfaceVariant(kTalvoAPIMetal, &GetDisplaySurfaceVariantMTL());
        MetalSurfaceFixture::SetUp();
    }
    void TearDown() override
    {
        MetalSurfaceFixture::TearDown();
        SetDisplaySurfaceVariant(kTalvoAPIMetal, nullptr);
    }
};

// Uses the display the shell makes itself, so MakeRecord is not called and `s` stays null.
TEST_F(MetalDisplayFixture, PluginAccessorsAndTheDrawableSizeFollowTheMainDisplay)
{
    EXPECT_EQ(nullptr, TalvoGetMainDisplayCommandQueue()) << "no Metal display yet";
    TalvoInitMainDisplayRendering();
    TalvoNotifyGfxInited();
    DisplayConnection* main = controller->MainDisplay();
    ASSERT_NE(nullptr, main);
    auto* surface = static_cast<TalvoDisplaySurfaceMTL*>(main->Surface());
    ASSERT_NE(nullptr, surface);
    // The cast above is unchecked; the API field confirms that the surface is of the Metal kind
    // before its other fields are used.
    ASSERT_EQ(kTalvoAPIMetal, surface->api);
    EXPECT_NE(nullptr, TalvoGetMainDisplayCommandQueue());
    EXPECT_EQ(static_cast<void*>(surface->commandQueue), TalvoGetMainDisplayCommandQueue());
    EXPECT_EQ(static_cast<void*>(surface->colorSurface), TalvoGetMainDisplayColorBuffer());
    EXPECT_EQ(static_cast<void*>(surface->depthSurface), TalvoGetMainDisplayDepthBuffer());
    // A display without a view gives null here, so the assertion fails instead of the test
    // crashing. This local hides the fixture's `layer`, which is empty in this test.
    auto* layer = dynamic_cast<mtl::MetalLayer*>(main->GetView() != nullptr ? main->GetView()->GetLayer() : nullptr);
    ASSERT_NE(nullptr, layer);
    EXPECT_GT(layer->DrawableWidth(), 0.0);
    // Points times scale gives pixels, so a view 320 points wide at scale 2 would need a drawable
    // width of 640.
    EXPECT_EQ(main->GetView()->Bounds().width * main->GetView()->ContentScaleFactor(), layer->DrawableWidth());
    EXPECT_FALSE(layer->FramebufferOnly());
}
