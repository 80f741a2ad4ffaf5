// The OpenGL ES rendering surfaces on real GL (Mesa, headless), with the engine's surface
// entries recorded: each recorded surface remembers the GL object it wraps, and the
// recorded blit really scales the source into the system framebuffer.
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Classes/Talvo/CVTextureCache.h"
#include "Classes/Talvo/GlesHelper.h"
#include "Platform/CoreVideo/CoreVideo.h"
#include "Platform/EAGL/EAGL.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Platform/iOS/SurfaceShellEntries.h"

namespace
{
// The engine is handed the address of `surface`, and that address is also the key that finds this
// record again, so a record must stay at one place in memory while it is live.
struct RecordedSurface
{
    RenderSurfaceBase surface{};
    bool dummy = false;
    // A recorded GL surface wraps a texture or a renderbuffer; the blit takes the texture whenever
    // it is not 0.
    uint32_t texture = 0;
    uint32_t renderbuffer = 0;
    // Stays 0 until setupFramebufferForSurfaces names this surface as its colour surface.
    uint32_t framebuffer = 0;
};

// The table's callbacks capture nothing, so all they record goes through the one instance behind
// Get(). The state outlives a test, which is why SetUp assigns a fresh recorder.
struct SurfaceRecorder
{
    // Holds creations, screen shots and destroys of unknown surfaces. Blits are only counted, so
    // they never appear in this list.
    std::vector<std::string> calls;
    std::map<RenderSurfaceBase*, std::unique_ptr<RecordedSurface>> live;
    size_t destroyed = 0;
    bool screenshotPending = false;
    size_t blits = 0;
    RenderSurfaceBase* blitSource = nullptr;
    size_t appleStorageCalls = 0;
    size_t appleResolveCalls = 0;

    static SurfaceRecorder& Get()
    {
        static SurfaceRecorder recorder;
        return recorder;
    }

    // Null and unknown pointers both give null; Make relies on that to tell a first creation from
    // an update.
    static RecordedSurface* Find(RenderSurfaceBase* s)
    {
        auto it = Get().live.find(s);
        return it != Get().live.end() ? it->second.get() : nullptr;
    }

    // A known surface is updated in place and the same pointer returned, so a rebuild neither
    // changes the engine's pointers nor adds to `live`. Anything else gets a new record.
    static RenderSurfaceBase* Make(RenderSurfaceBase* existing, int32_t isColor, const ShellSurfaceSize& size)
    {
        RecordedSurface* r = Find(existing);
        if (r == nullptr)
        {
            auto made = std::make_unique<RecordedSurface>();
            r = made.get();
            // Moving the unique_ptr hands over ownership without moving the record, so `r` and the
            // key taken from it stay valid.
            Get().live[&r->surface] = std::move(made);
        }
        r->surface.width = size.width;
        r->surface.height = size.height;
        r->surface.samples = size.samples;
        r->surface.isColor = static_cast<uint8_t>(isColor);
        return &r->surface;
    }

    // Builds the entries the shell calls instead of the engine's. The fixture keeps the result as
    // a member because it is installed by address.
    static ShellSurfaceDevice Table()
    {
        ShellSurfaceDevice d;
        d.createGLESRenderSurface = [](RenderSurfaceBase* existing, int32_t isColor, uint32_t texture,
                                       uint32_t renderbuffer, uint32_t format, const ShellSurfaceSize& size)
        {
            RenderSurfaceBase* s = Make(existing, isColor, size);
            RecordedSurface* r = Find(s);
            // Both names are overwritten on an update, so a surface that changes from a texture to
            // a renderbuffer keeps no stale texture for the blit to prefer.
            r->texture = texture;
            r->renderbuffer = renderbuffer;
            r->dummy = false;
            Get().calls.push_back(std::string(isColor ? "color " : "depth ") + (texture != 0 ? "texture" : "renderbuffer") +
                                  " " + std::to_string(size.width) + "x" + std::to_string(size.height) + "x" +
                                  std::to_string(size.samples) + " format " + std::to_string(format));
            return s;
        };
        d.createDummyRenderSurface = [](RenderSurfaceBase* existing, int32_t isColor, const ShellSurfaceSize& size)
        {
            RenderSurfaceBase* s = Make(existing, isColor, size);
            Find(s)->dummy = true;
            Get().calls.push_back(std::string(isColor ? "dummy color " : "dummy depth ") + std::to_string(size.width) +
                                  "x" + std::to_string(size.height));
            return s;
        };
        d.destroyRenderSurface = [](RenderSurfaceBase* s)
        {
            // erase answers 1 only for a live surface. A second destroy of the same pointer is
            // therefore logged as unknown and not counted.
            if (Get().live.erase(s) == 1)
                ++Get().destroyed;
            else
                Get().calls.push_back("destroy of an unknown surface");
        };
        d.setupFramebufferForSurfaces = [](RenderSurfaceBase* color, RenderSurfaceBase*, uint32_t framebuffer)
        {
            // Only the colour surface remembers the framebuffer; ClearEngineTarget and the blit
            // later look it up there.
            if (RecordedSurface* r = Find(color))
                r->framebuffer = framebuffer;
        };
        d.bindFramebuffer = [](int32_t target, uint32_t framebuffer)
        { glBindFramebuffer(target == 1 ? GL_READ_FRAMEBUFFER : GL_DRAW_FRAMEBUFFER, framebuffer); };
        d.blitToSystemBuffers = [](RenderSurfaceBase* source, RenderSurfaceBase* color, RenderSurfaceBase*)
        {
            // Counted before the surfaces are looked up, so the number is of blits requested,
            // including one that returns early.
            ++Get().blits;
            Get().blitSource = source;
            RecordedSurface* from = Find(source);
            RecordedSurface* to = Find(color);
            if (from == nullptr || to == nullptr)
                return;
            // The record holds the source's attachment but not a framebuffer made for reading, so
            // a temporary one is built around the texture or renderbuffer.
            GLuint read = 0;
            glGenFramebuffers(1, &read);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
            if (from->texture != 0)
                glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, from->texture, 0);
            else
                glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                          from->renderbuffer);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, to->framebuffer);
            // Scales the whole source over the whole destination, for example 32 x 16 to 64 x 32.
            // ES 3 refuses to scale from a multisampled read framebuffer, so the source has to be
            // the resolved surface when samples are used.
            glBlitFramebuffer(0, 0, source->width, source->height, 0, 0, color->width, color->height,
                              GL_COLOR_BUFFER_BIT, GL_LINEAR);
            // Only the read binding is reset; the destination's framebuffer stays bound for
            // drawing.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &read);
        };
        d.hasGLExtension = [](const char* name)
        {
            // glGetString gives null when no context is current, which is answered as "not
            // supported".
            const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
            // The spaces around both strings make the match a whole word: a name that is merely
            // the beginning of a longer extension name is not found.
            return list != nullptr && (" " + std::string(list) + " ").find(" " + std::string(name) + " ") !=
                                          std::string::npos;
        };
        d.isScreenshotPending = [] { return Get().screenshotPending; };
        d.captureScreenshot = [] { Get().calls.push_back("captureScreenshot"); };
        return d;
    }
};

// The APPLE entry points Mesa lacks, carried out with their ES 3 equivalents.
void AppleStorage(GLenum target, GLsizei samples, GLenum format, GLsizei width, GLsizei height)
{
    // The count lets a test tell that storage was made through the APPLE entry and not through the
    // ES 3 call directly.
    ++SurfaceRecorder::Get().appleStorageCalls;
    glRenderbufferStorageMultisample(target, samples, format, width, height);
}

// Takes no arguments: the caller must already have bound the multisampled framebuffer for reading
// and the resolve target for drawing.
void AppleResolve()
{
    ++SurfaceRecorder::Get().appleResolveCalls;
    // The whole of the bound read framebuffer into the draw one (equal sizes, clipped).
    glBlitFramebuffer(0, 0, 4096, 4096, 0, 0, 4096, 4096, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void* TestExtensionLookup(const char* name)
{
    const std::string n = name;
    if (n == "glRenderbufferStorageMultisampleAPPLE")
        return reinterpret_cast<void*>(&AppleStorage);
    if (n == "glResolveMultisampleFramebufferAPPLE")
        return reinterpret_cast<void*>(&AppleResolve);
    return eagl::GetProcAddress(name);
}

// Lets the captureless glesContext callback reach the current test's context. MakeRecord sets it
// and TearDown clears it; it holds no reference of its own.
eagl::Context* gCacheContext = nullptr;

// A test calls MakeRecord, sets any flags or sizes on the record, then calls Build, and may clear
// and present after that. TearDown destroys whatever the record holds, so tests need no clean-up
// of their own.
struct GlesSurfaceFixture : ::testing::Test
{
    // This and cacheTargets are installed by address, so TearDown uninstalls both before the
    // fixture's members go away.
    ShellSurfaceDevice table = SurfaceRecorder::Table();
    CVTextureCacheTargets cacheTargets;
    // Null until MakeRecord; TearDown skips the record's clean-up when a test never got that far.
    TalvoDisplaySurfaceGLES* s = nullptr;
    uikit::Ref<eagl::EAGLLayer> layer;

    void SetUp() override
    {
        ASSERT_TRUE(eagl::IsAvailable()) << eagl::UnavailableReason();
        SurfaceRecorder::Get() = SurfaceRecorder();
        SetShellSurfaceDevice(&table);
        SetGLESExtensionLookup(&TestExtensionLookup);
        // Global state: each test starts with every capability on, and a test that wants fewer
        // overwrites this before Build.
        GetSurfaceCapsGLES() = SurfaceCapsGLES{true, true, true};
        cacheTargets.selectedAPI = [] { return int32_t(kTalvoAPIOpenGLES3); };
        cacheTargets.glesContext = [] { return static_cast<void*>(gCacheContext); };
        SetCVTextureCacheTargets(&cacheTargets);
    }

    void TearDown() override
    {
        if (s != nullptr)
        {
            // Undoes Build in reverse order, the engine's surfaces first, since they wrap GL
            // objects that the later calls delete.
            DestroyEngineRenderBuffersGLES(s);
            DestroySharedDepthbufferGLES(s);
            DestroyRenderingSurfaceGLES(s);
            DestroySystemRenderingSurfaceGLES(s);
            EXPECT_TRUE(SurfaceRecorder::Get().live.empty()) << "every engine surface is destroyed";
            // Gives back the Retain from MakeRecord; the fixture's own `layer` reference still
            // holds the layer.
            s->layer->Release();
            s->context->Release();
            // The record comes from calloc, so it must go back through free and not delete.
            std::free(s);
        }
        gCacheContext = nullptr;
        // Also process-wide, and switched on by the failed cache test; left on, it would make
        // later cache tests fall back too.
        corevideo::SetTextureCacheCreationFails(false);
        SetCVTextureCacheTargets(nullptr);
        SetGLESExtensionLookup(nullptr);
        SetShellSurfaceDevice(nullptr);
        GetSurfaceCapsGLES() = SurfaceCapsGLES{};
        eagl::Context::SetCurrentContext(nullptr);
    }

    // A record over a layer of 32 x 16 points at scale 2 (64 x 32 pixels).
    void MakeRecord(int32_t api, uint32_t targetWidth, uint32_t targetHeight, int32_t samples)
    {
        // Zeroed memory means no GL names, no engine surfaces and all flags off, so the first
        // Create calls find nothing to reuse or release.
        s = static_cast<TalvoDisplaySurfaceGLES*>(std::calloc(1, sizeof(TalvoDisplaySurfaceGLES)));
        layer = uikit::New<eagl::EAGLLayer>();
        layer->SetBounds({0, 0, 32, 16});
        layer->SetContentsScale(2);
        s->layer = layer.Get();
        // The record stores a plain pointer, so its reference is taken by hand.
        s->layer->Retain();
        s->context = CreateSharedContextEAGL(nullptr, api);
        ASSERT_NE(s->context, nullptr);
        gCacheContext = s->context;
        s->api = api;
        // Must match the layer's pixels: 32 x 16 points at scale 2. A target of another size, or
        // with several samples, gets framebuffers of its own.
        s->systemWidth = 64;
        s->systemHeight = 32;
        s->targetWidth = targetWidth;
        s->targetHeight = targetHeight;
        s->sampleCount = samples;
    }

    // The engine's surfaces come last because they wrap the colour and depth objects the earlier
    // steps make.
    void Build()
    {
        CreateSystemRenderingSurfaceGLES(s);
        CreateRenderingSurfaceGLES(s);
        CreateSharedDepthbufferGLES(s);
        CreateEngineRenderBuffersGLES(s);
    }

    // Clears what the engine renders into (the colour surface's framebuffer).
    void ClearEngineTarget(float r, float g, float b)
    {
        // The recorded framebuffer is the system one for a plain screen-sized target and the
        // multisampled one when samples are used, so callers need not know which applies.
        RecordedSurface* color = SurfaceRecorder::Find(s->colorSurface);
        ASSERT_NE(color, nullptr);
        EAGLContextSetCurrentScope scope(s->context);
        glBindFramebuffer(GL_FRAMEBUFFER, color->framebuffer);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glClearColor(r, g, b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // GL errors are printed to standard output, so an empty result means that neither preparing
    // nor presenting raised one.
    std::string PresentAndTakeOutput()
    {
        testing::internal::CaptureStdout();
        PreparePresentGLES(s);
        PresentGLES(s);
        return testing::internal::GetCapturedStdout();
    }
};
} // namespace

TEST_F(GlesSurfaceFixture, ScreenSizedTargetRendersStraightIntoTheSystemFramebuffer)
{
    MakeRecord(3, 64, 32, 1);
    Build();
    EXPECT_NE(s->systemFramebuffer, 0u);
    EXPECT_EQ(s->targetFramebuffer, 0u);
    EXPECT_EQ(s->msaaFramebuffer, 0u);
    // With the engine drawing straight into the system framebuffer there is nothing to blit, so no
    // separate system surfaces are made.
    EXPECT_EQ(s->systemColorBuffer, nullptr);
    EXPECT_EQ(s->systemDepthBuffer, nullptr);
    EXPECT_EQ(s->resolvedColorSurface, nullptr);
    EXPECT_EQ(s->colorFormat, static_cast<uint32_t>(GL_RGBA8_OES));
    EXPECT_TRUE(layer->IsOpaque());
    EXPECT_EQ(layer->StorageWidth(), 64u);
    RecordedSurface* color = SurfaceRecorder::Find(s->colorSurface);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->renderbuffer, s->systemColorRenderbuffer);
    EXPECT_EQ(color->framebuffer, s->systemFramebuffer);

    ClearEngineTarget(0, 0, 1);
    EXPECT_EQ(PresentAndTakeOutput(), "");
    EXPECT_EQ(SurfaceRecorder::Get().blits, 0u);
    EXPECT_EQ(layer->PresentCount(), 1u);
    // Pixels read as 0xRRGGBBAA, so opaque blue is 0x0000FFFF.
    EXPECT_EQ(layer->Contents().PixelRGBA(10, 10), 0x0000FFFFu); // the clear colour reached the frame
}

TEST_F(GlesSurfaceFixture, HalfSizeWithFourSamplesResolvesAndBlitsOnce)
{
    // A 32 x 16 target on a 64 x 32 screen with 4 samples takes the longest path: render
    // multisampled, resolve into the target texture, then scale to the screen.
    MakeRecord(3, 32, 16, 4);
    Build();
    EXPECT_NE(s->msaaFramebuffer, 0u);
    EXPECT_NE(s->targetFramebuffer, 0u);
    ASSERT_NE(s->resolvedColorSurface, nullptr);
    ASSERT_NE(s->systemColorBuffer, nullptr);
    ASSERT_NE(s->systemDepthBuffer, nullptr);
    EXPECT_EQ(SurfaceRecorder::Find(s->colorSurface)->renderbuffer, s->msaaColorRenderbuffer);
    EXPECT_EQ(SurfaceRecorder::Find(s->resolvedColorSurface)->texture, s->targetColorTexture);
    EXPECT_TRUE(SurfaceRecorder::Find(s->systemDepthBuffer)->dummy);
    EXPECT_EQ(s->colorSurface->samples, 4);
    EXPECT_EQ(s->systemColorBuffer->width, 64);

    ClearEngineTarget(1, 0, 0);
    EXPECT_EQ(PresentAndTakeOutput(), "") << "no GL error on the way";
    EXPECT_EQ(SurfaceRecorder::Get().blits, 1u);
    EXPECT_EQ(SurfaceRecorder::Get().blitSource, s->resolvedColorSurface);
    EXPECT_EQ(layer->Contents().PixelRGBA(0, 0), 0xFF0000FFu);
    // The far corner lies outside 32 x 16, so it is red only if the blit stretched the image over
    // the whole screen.
    EXPECT_EQ(layer->Contents().PixelRGBA(63, 31), 0xFF0000FFu);

    // A rebuild at another size updates the same engine surfaces: none leaks.
    RenderSurfaceBase* firstColor = s->colorSurface;
    s->targetWidth = 16;
    s->targetHeight = 8;
    // The system surface keeps its size, so only the three steps that depend on the target are run
    // again.
    CreateRenderingSurfaceGLES(s);
    CreateSharedDepthbufferGLES(s);
    CreateEngineRenderBuffersGLES(s);
    EXPECT_EQ(s->colorSurface, firstColor);
    // Colour, depth, resolved colour, system colour and system depth.
    EXPECT_EQ(SurfaceRecorder::Get().live.size(), 5u);
    EXPECT_EQ(s->colorSurface->width, 16);
}

TEST_F(GlesSurfaceFixture, DisabledDepthGivesADummyDepthSurface)
{
    MakeRecord(3, 64, 32, 1);
    s->disableDepthAndStencil = 1;
    Build();
    // No GL depth storage exists, yet the engine still receives a depth surface that is not null.
    EXPECT_EQ(s->depthRenderbuffer, 0u);
    ASSERT_NE(s->depthSurface, nullptr);
    EXPECT_TRUE(SurfaceRecorder::Find(s->depthSurface)->dummy);
}

TEST_F(GlesSurfaceFixture, OpenGLES2WithoutPackedDepthStencilUsesDepth24Only)
{
    GetSurfaceCapsGLES() = SurfaceCapsGLES{true, false, false};
    MakeRecord(2, 64, 32, 1);
    Build();
    EXPECT_EQ(s->depthFormat, static_cast<uint32_t>(GL_DEPTH_COMPONENT24));
    EAGLContextSetCurrentScope scope(s->context);
    glBindFramebuffer(GL_FRAMEBUFFER, s->systemFramebuffer);
    GLint depthType = 0, stencilType = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &depthType);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &stencilType);
    EXPECT_EQ(depthType, GL_RENDERBUFFER);
    // GL_NONE is the object type of an attachment point with nothing attached.
    EXPECT_EQ(stencilType, GL_NONE);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
}

TEST_F(GlesSurfaceFixture, OpenGLES2MultisampleStorageFollowsTheMultisampleFlag)
{
    // Multisampling without the discard extension: the storage must still be made.
    GetSurfaceCapsGLES() = SurfaceCapsGLES{false, true, true};
    MakeRecord(2, 32, 16, 4);
    Build();
    EXPECT_EQ(SurfaceRecorder::Get().appleStorageCalls, 2u); // colour and depth
    {
        EAGLContextSetCurrentScope scope(s->context);
        glBindFramebuffer(GL_FRAMEBUFFER, s->msaaFramebuffer);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    }
    ClearEngineTarget(0, 1, 0);
    EXPECT_EQ(PresentAndTakeOutput(), "");
    // On an ES 2 record the resolve goes through the APPLE entry, once per presented frame.
    EXPECT_EQ(SurfaceRecorder::Get().appleResolveCalls, 1u);
    // Pixel (40, 20) is beyond the 32 x 16 target, so green here shows both the resolve and the
    // scaling worked.
    EXPECT_EQ(layer->Contents().PixelRGBA(40, 20), 0x00FF00FFu);
}

TEST_F(GlesSurfaceFixture, CacheTargetReplacedByAPlainOneReleasesEachCacheObjectOnce)
{
    MakeRecord(3, 64, 32, 1);
    // The live counts cover the whole process, so the test compares against these starting values
    // and not against zero.
    const uint64_t caches = corevideo::GLESTextureCache::LiveCount();
    const uint64_t textures = corevideo::GLESTexture::LiveCount();
    const uint64_t buffers = corevideo::PixelBuffer::LiveCount();
    s->useTextureCache = 1;
    Build();
    ASSERT_NE(s->textureCache, nullptr);
    ASSERT_NE(s->textureCacheTexture, nullptr);
    ASSERT_NE(s->pixelBuffer, nullptr);
    EXPECT_NE(s->targetFramebuffer, 0u); // the cache makes a separate target even at screen size
    EXPECT_EQ(s->targetColorTexture, GetGLTextureFromCVTextureCache(s->textureCacheTexture));
    EXPECT_EQ(corevideo::GLESTexture::LiveCount(), textures + 1);
    ClearEngineTarget(1, 1, 0);
    EXPECT_EQ(PresentAndTakeOutput(), "");
    EXPECT_EQ(layer->Contents().PixelRGBA(5, 5), 0xFFFF00FFu);

    // Rebuilding with the cache off has to drop the cache, its texture and the pixel buffer that
    // the previous build left in the record.
    s->useTextureCache = 0;
    CreateRenderingSurfaceGLES(s);
    EXPECT_EQ(s->textureCache, nullptr);
    EXPECT_EQ(corevideo::GLESTextureCache::LiveCount(), caches);
    EXPECT_EQ(corevideo::GLESTexture::LiveCount(), textures);
    EXPECT_EQ(corevideo::PixelBuffer::LiveCount(), buffers);
    // A further destroy and create must leave the counts alone; releasing a cache object a second
    // time would show here.
    DestroyRenderingSurfaceGLES(s);
    CreateRenderingSurfaceGLES(s);
    EXPECT_EQ(corevideo::GLESTextureCache::LiveCount(), caches);
    EXPECT_EQ(corevideo::GLESTexture::LiveCount(), textures);
    EXPECT_EQ(corevideo::PixelBuffer::LiveCount(), buffers);
}

TEST_F(GlesSurfaceFixture, AFailedCacheFallsBackToAPlainTexture)
{
    MakeRecord(3, 64, 32, 1);
    s->useTextureCache = 1;
    corevideo::SetTextureCacheCreationFails(true);
    testing::internal::CaptureStdout();
    Build();
    // The failure is reported once and Build carries on, leaving a plain texture as the target.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error at CVOpenGLESTextureCacheCreate: -6\n");
    EXPECT_EQ(s->textureCache, nullptr);
    EXPECT_NE(s->targetColorTexture, 0u);
    ClearEngineTarget(0, 1, 1);
    EXPECT_EQ(PresentAndTakeOutput(), "");
    EXPECT_EQ(layer->Contents().PixelRGBA(5, 5), 0x00FFFFFFu);
}

TEST_F(GlesSurfaceFixture, GLErrorsArePrintedWithTheCallersPlace)
{
    MakeRecord(3, 64, 32, 1);
    // glGetError answers for the current context, so the record's context must be current for the
    // error to be raised and read.
    EAGLContextSetCurrentScope scope(s->context);
    // An unknown capability raises GL_INVALID_ENUM, which is 0x0500.
    glEnable(0x1234); // not a capability
    testing::internal::CaptureStdout();
    CheckGLESError("Classes/Talvo/Somewhere.cpp", 42);
    CheckGLESError("Classes/Talvo/Somewhere.cpp", 43); // the error was taken
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "OpenGLES error 0x0500 in Classes/Talvo/Somewhere.cpp:42\n");
}

TEST_F(GlesSurfaceFixture, ContextScopesRestoreWhatWasCurrent)
{
    MakeRecord(3, 64, 32, 1);
    uikit::Ref<eagl::Context> other = eagl::Context::Create(3);
    ASSERT_TRUE(eagl::Context::SetCurrentContext(other.Get()));
    {
        // The cast picks the overload that takes a display record and finds the context through
        // it.
        EAGLContextSetCurrentScope scope(static_cast<TalvoDisplaySurfaceBase*>(s));
        EXPECT_EQ(TalvoGetCurrentContextEAGL(), s->context);
        {
            // Nesting a scope on the context already current must leave it current on exit, not
            // fall back to `other`.
            EAGLContextSetCurrentScope same(s->context);
            EXPECT_EQ(TalvoGetCurrentContextEAGL(), s->context);
        }
        EXPECT_EQ(TalvoGetCurrentContextEAGL(), s->context);
    }
    EXPECT_EQ(TalvoGetCurrentContextEAGL(), other.Get());
    TalvoDisplaySurfaceBase metal{};
    metal.api = kTalvoAPIMetal;
    {
        // A Metal record has no EAGL context to switch to, so the scope changes nothing.
        EAGLContextSetCurrentScope none(&metal);
        EXPECT_EQ(TalvoGetCurrentContextEAGL(), other.Get());
    }
    // A shared context shares the first one's objects.
    eagl::Context* shared = CreateSharedContextEAGL(s->context, 2);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->GetSharegroup(), s->context->GetSharegroup());
    // API 2 was asked for, but the new context takes the API of the one it shares with.
    EXPECT_EQ(shared->API(), 3);
    // The caller owns the context returned, so it is released here.
    shared->Release();
}

TEST_F(GlesSurfaceFixture, ScreenshotIsTakenFromTheTargetBeforeTheBlit)
{
    MakeRecord(3, 32, 16, 1);
    s->allowScreenshot = 1;
    Build();
    SurfaceRecorder::Get().screenshotPending = true;
    // Drops the creation entries from Build, so that the comparison below sees only what
    // presenting logged.
    SurfaceRecorder::Get().calls.clear();
    PresentAndTakeOutput();
    EXPECT_EQ(SurfaceRecorder::Get().calls, std::vector<std::string>{"captureScreenshot"});
    EXPECT_EQ(SurfaceRecorder::Get().blits, 1u);
}
