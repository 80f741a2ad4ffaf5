// Framebuffer services against the recording GL: load and store hints per GPU family,
// discards, draw buffers on ES and desktop levels, blit filters, surface storage, contexts,
// sparse tiles and the program-cache key.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/GLES/SurfaceStorageGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/BlitTestDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TextureIdMap.h"

namespace gles_test::recorded_framebuffer
{
using namespace gles_test;
namespace
{
// These are indices into the device's format table, not GL enums: GetFormatDesc turns one into an
// internal format. The index itself also shows up in the log, as the 25 at the end of the message
// for an unsupported copy.
constexpr uint32_t kRGBA8 = 3;
constexpr uint32_t kR8 = 12;
constexpr uint32_t kRGBA32F = 25;
constexpr uint32_t kDepthStencil = 30;
// Not zero, so the display counts as a framebuffer object and its discards use attachment names
// such as GL_DEPTH_ATTACHMENT. The test that needs the system framebuffer calls InitBackBuffer
// again with 0.
constexpr uint32_t kDisplayFbo = 77;

// The attachment lists GL was given, one per call.
std::vector<std::vector<uint32_t>> s_Lists;      // invalidated attachments
// Both lists live outside the fixture because a GL entry point is a plain function with no
// argument that could carry a fixture pointer. SetUp empties them, and tests empty them again just
// before the call they check.
std::vector<std::vector<uint32_t>> s_DrawBuffers; // draw-buffer lists
// Stands in for the GL entry point without forwarding, so an invalidation shows up in s_Lists and
// not among the recorded calls of gl. The attachments are copied because the caller's array need
// only live for the call.
void GL_APIENTRY CaptureInvalidate(GLenum, GLsizei count, const GLenum* attachments)
{
    s_Lists.emplace_back(attachments, attachments + count);
}
void GL_APIENTRY CaptureDrawBuffers(GLsizei count, const GLenum* buffers)
{
    s_DrawBuffers.emplace_back(buffers, buffers + count);
}
// Shares the list with CaptureDrawBuffers, so the entry points must stay distinguishable:
// glDrawBuffer(GL_COLOR_ATTACHMENT0) is stored as {0xD0D0, GL_COLOR_ATTACHMENT0}, glDrawBuffers
// with the same single buffer as {GL_COLOR_ATTACHMENT0}.
void GL_APIENTRY CaptureDrawBuffer(GLenum buffer)
{
    s_DrawBuffers.push_back({0xD0D0u, buffer}); // marks the single-buffer entry point
}

// Runs a real function table and framebuffer manager on top of a recording GL. Tests switch
// capabilities on and off, drive the manager, then compare recorded GL calls, captured lists and
// the device's own call list. Capabilities, the current table and the texture map are
// process-wide, so SetUp and TearDown must reset them around each test.
struct RecordedFramebufferFixture : ::testing::Test
{
    // The order matters: driver strings, extensions and limits are in place before table.Init, the
    // table is current before the device and manager are built, and the recorded calls are cleared
    // last so that a test starts from an empty list.
    void SetUp() override
    {
        ResetGraphicsCaps();
        // GTEST_SKIP returns from SetUp at this point, before the device and manager exist, and
        // TearDown still runs afterwards.
        if (!ClaimProcessForGLSetup(Setup()))
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        ConfigureES3Driver(gl);
        gl.extensions.push_back("GL_EXT_sparse_texture");
        // A derived fixture changes the driver here. It works through a virtual call because SetUp
        // runs on the finished object, which a constructor could not offer.
        Configure();
        table.Init(Level());
        ContextDefaultsGLES context;
        table.ResetState(context);
        SetCurrentFunctionTableGLES(&table);
        TextureIdMap::Initialize();
        device = std::make_unique<BlitTestDevice>(table);
        manager = std::make_unique<FramebufferManagerGLES>(table, *device, nullptr);
        RenderSurfaceGLES* color = nullptr;
        RenderSurfaceGLES* depth = nullptr;
        manager->InitBackBuffer(color, depth, kDisplayFbo);
        // The 64 x 32 given here are the numbers the viewport and scissor checks expect while the
        // display is the target.
        color->width = depth->width = 64;
        color->height = depth->height = 32;
        // The entry points are replaced after the manager was built, so the tests rely on the
        // manager calling through this same table and not through pointers copied earlier.
        table.glInvalidateFramebuffer = &CaptureInvalidate;
        table.glDrawBuffers = &CaptureDrawBuffers;
        table.glDrawBuffer = &CaptureDrawBuffer;
        s_Lists.clear();
        s_DrawBuffers.clear();
        gl.ClearCalls();
    }
    void TearDown() override
    {
        // Null when SetUp skipped; there are then no surfaces to release either.
        if (manager != nullptr)
        {
            // The manager hears of each surface before its memory goes, because cached
            // framebuffers and the pending target may still point to it. A test that destroys a
            // surface itself must take it out of this list, or it would be released twice.
            for (RenderSurfaceGLES* surface : surfaces)
            {
                manager->OnSurfaceDestroyed(surface, nullptr);
                device->DeallocRenderSurface(surface);
            }
            manager.reset();
        }
        TextureIdMap::Uninitialize();
        ClearSparseTextures();
        // The table is a member of the fixture and is about to go, so the global pointer to it
        // must not stay behind.
        SetCurrentFunctionTableGLES(nullptr);
        ResetGraphicsCaps();
    }
    // Names the GL setup this process is claimed for. A fixture that needs a different driver
    // returns a different name, since each setup wants its own process.
    virtual const char* Setup() const { return "recording-es3"; }
    virtual int32_t Level() const { return 2; }
    virtual void Configure() {}

    // Makes a surface with storage and registers it for TearDown. With texture false the
    // identifier stays invalid and the storage becomes a renderbuffer. The fields are filled in
    // first because the storage functions work from the surface, and they may write back: a
    // request for 8 samples comes out as 4.
    RenderSurfaceGLES* Make(bool isColor, int32_t width, int32_t height, uint32_t format, bool texture = true,
                            int32_t samples = 1, int32_t flags = 0)
    {
        RenderSurfaceGLES* surface = AsGLES(device->AllocRenderSurface(isColor));
        surface->textureID = texture ? device->CreateTextureID() : TextureID();
        surface->width = width;
        surface->height = height;
        surface->depth = 1;
        surface->samples = samples;
        surface->flags = flags;
        surface->dimension = kTexDim2D;
        if (isColor)
            CreateColorSurfaceStorage(*device, table, *surface, format);
        else
            CreateDepthSurfaceStorage(*device, table, *surface, format);
        surfaces.push_back(surface);
        return surface;
    }
    // Either surface may be null, for a target with only colour or only depth. The setup holds
    // pointers, so later changes to a surface's load action are seen through it.
    static RenderTargetSetup Setup(RenderSurfaceBase* color, RenderSurfaceBase* depth)
    {
        RenderTargetSetup setup;
        FramebufferManagerGLES::InitRenderTargetSetup(setup, color, depth);
        return setup;
    }

    // Members are declared in the order they depend on each other: the table is built from gl, the
    // device from the table, the manager from both. Destruction runs the other way round, so
    // reordering these lines would break it.
    RecordingGL gl;
    FunctionTableGLES table{gl.Platform()};
    std::unique_ptr<BlitTestDevice> device;
    std::unique_ptr<FramebufferManagerGLES> manager;
    std::vector<RenderSurfaceGLES*> surfaces;
};

using List = std::vector<uint32_t>;

// A don't-care load is settled once, in a way that depends on the GPU flags: by invalidating when
// the Adreno flag is set, by a clear ahead of the first drawing when the PowerVR flag is set, and
// not at all otherwise. A user's clear of the whole target makes the extra clear needless.
TEST_F(RecordedFramebufferFixture, DontCareLoadsAreDiscardedOnAdrenoAndClearedOnPowerVRUnlessAClearCoversThem)
{
    struct Case
    {
        const char* name;
        bool adreno, powerVR;
        bool fullClear;       // the first thing drawn is a clear of the whole target
        bool partialViewport; // ... of part of it
        std::vector<List> invalidated;
        CallList deviceCalls;
    };
    const List colorDepthStencil = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
    // The arguments after the mask are red, green, blue, alpha, depth and stencil, so this is mask
    // 7 to opaque black, depth 1 and stencil 0. The user's clear below it has mask 1 and red,
    // which keeps the two apart in the call list.
    const std::string dontCareClear = C("ClearMasked", 7u, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
    const std::string userClear = C("ClearMasked", 1u, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0);
    const Case cases[] = {
        {"Adreno", true, false, false, false, {colorDepthStencil}, {}},
        {"PowerVR", false, true, false, false, {}, {dontCareClear}},
        {"PowerVR, whole clear", false, true, true, false, {}, {userClear}},
        {"PowerVR, partial clear", false, true, true, true, {}, {dontCareClear, userClear}},
        {"neither", false, false, false, false, {}, {}},
    };
    RenderSurfaceGLES* color = Make(true, 16, 8, kRGBA8);
    RenderSurfaceGLES* depth = Make(false, 16, 8, kDepthStencil, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps().gles.hasInvalidateFramebuffer = 1;
        GetGraphicsCaps().gles.adrenoFlag = c.adreno ? 1 : 0;
        GetGraphicsCaps().gles.isPowerVROrMali = c.powerVR ? 1 : 0;
        // Going back to the display gives each case the same start and makes the SetRenderTargets
        // below a change of target. Whatever this step records is dropped by the clears that
        // follow.
        manager->Activate(FramebufferManagerGLES::kBackBuffer, false);
        manager->PrepareForDraw();
        s_Lists.clear();
        device->deviceCalls.clear();

        RenderTargetSetup setup = Setup(color, depth);
        // Set in each case anew, because the manager puts both actions back to load once it has
        // dealt with them.
        color->loadAction = depth->loadAction = kRenderBufferDontCare;
        manager->SetRenderTargets(setup);
        // A 4 x 4 viewport on the 16 x 8 target means the user's clear leaves pixels untouched.
        // The don't-care clear must then come first; in the other order it would wipe out the red
        // just written.
        if (c.partialViewport)
            manager->SetViewport({0, 0, 4, 4});
        if (c.fullClear)
            manager->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        else
            manager->PrepareForDraw();
        EXPECT_EQ(s_Lists, c.invalidated);
        EXPECT_EQ(device->deviceCalls, c.deviceCalls);
        // Holds in the case with neither flag too, where no GL work was done: the hint is used up
        // by the activation, not by the clear or the invalidation.
        EXPECT_EQ(color->loadAction, kRenderBufferLoad);
        EXPECT_EQ(depth->loadAction, kRenderBufferLoad);
    }
}

// Follows the display through one frame start: activation with true only marks the loads as
// don't-care, and the binding, viewport and clear wait for the first PrepareForDraw.
TEST_F(RecordedFramebufferFixture, BeginningAFrameWithDontCareLoadsClearsTheDisplayOnPowerVR)
{
    GetGraphicsCaps().gles.isPowerVROrMali = 1;
    manager->Activate(FramebufferManagerGLES::kBackBuffer, true);
    EXPECT_EQ(manager->GetBackBufferColor()->loadAction, kRenderBufferDontCare);
    EXPECT_TRUE(device->deviceCalls.empty()) << "nothing before the first draw";
    gl.ClearCalls();
    manager->PrepareForDraw();
    EXPECT_EQ(device->deviceCalls, (CallList{C("ClearMasked", 7u, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0)}));
    EXPECT_EQ(gl.CallsStartingWith("glBindFramebuffer"), (CallList{C("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, kDisplayFbo)}));
    EXPECT_EQ(gl.CallsStartingWith("glViewport"), (CallList{C("glViewport", 0, 0, 64, 32)}));
    device->deviceCalls.clear();
    manager->PrepareForDraw();
    EXPECT_TRUE(device->deviceCalls.empty()) << "once per activation";

    // After the state was reset behind its back the manager binds and sets everything again.
    manager->OnInvalidateState();
    gl.ClearCalls();
    manager->PrepareForDraw();
    EXPECT_EQ(gl.CallsStartingWith("glViewport"), (CallList{C("glViewport", 0, 0, 64, 32)}));
    EXPECT_EQ(gl.CallsStartingWith("glScissor"), (CallList{C("glScissor", 0, 0, 64, 32)}));
}

// DiscardContents only leaves a mark in the surface's storeAction. SetRenderTargets acts on the
// mark as it leaves the old target, then resets it to 0.
TEST_F(RecordedFramebufferFixture, DiscardRequestsAreAppliedWhenTheTargetChangesAndAtTheEndOfTheFrame)
{
    RenderSurfaceGLES* first = Make(true, 16, 8, kRGBA8);
    RenderSurfaceGLES* depth = Make(false, 16, 8, kDepthStencil, false);
    RenderSurfaceGLES* second = Make(true, 16, 8, kRGBA8);
    struct Case
    {
        const char* name;
        bool invalidate;
        bool discardDepth;
        std::vector<List> expected;
    };
    // One request for the depth surface yields two attachments, because its format carries stencil
    // as well.
    const Case cases[] = {
        {"colour", true, false, {{GL_COLOR_ATTACHMENT0}}},
        {"colour and depth", true, true, {{GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}}},
        {"without invalidation", false, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps().gles.hasInvalidateFramebuffer = c.invalidate ? 1 : 0;
        manager->SetRenderTargets(Setup(first, depth));
        manager->PrepareForDraw();
        manager->DiscardContents(first);
        if (c.discardDepth)
            manager->DiscardContents(depth);
        manager->DiscardContents(second); // not part of the target: no request
        // Without invalidation support the request is not even recorded, so the action stays 0 for
        // the attached surface as well.
        EXPECT_EQ(first->storeAction, c.invalidate ? 1 : 0);
        EXPECT_EQ(second->storeAction, 0);
        s_Lists.clear();
        // The list is checked right after this call, with no PrepareForDraw between: the
        // invalidation has to happen while the old framebuffer is still the one in use.
        manager->SetRenderTargets(Setup(second, nullptr));
        EXPECT_EQ(s_Lists, c.expected);
        EXPECT_EQ(first->storeAction, 0) << "a request is applied once";
        // Completes the switch to the second surface, so that the next case really moves back to
        // the first.
        manager->PrepareForDraw();
    }

    // The end of the frame drops the display's depth and stencil while it is bound.
    GetGraphicsCaps().gles.hasInvalidateFramebuffer = 1;
    s_Lists.clear();
    manager->EndFrameDiscard();
    EXPECT_TRUE(s_Lists.empty()) << "a render texture is bound";
    manager->Activate(FramebufferManagerGLES::kBackBuffer, false);
    manager->PrepareForDraw();
    manager->EndFrameDiscard();
    // Colour is missing from the list because it holds the picture to be shown; depth and stencil
    // are of no use once the frame is over.
    EXPECT_EQ(s_Lists, (std::vector<List>{{GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}}));
}

// Framebuffer 0 has no attachment points, so GL wants the buffer names GL_COLOR_EXT, GL_DEPTH_EXT
// and GL_STENCIL_EXT for it in place of the GL_..._ATTACHMENT enums.
TEST_F(RecordedFramebufferFixture, TheSystemFramebufferIsDiscardedByBufferName)
{
    GetGraphicsCaps().gles.hasInvalidateFramebuffer = 1;
    RenderSurfaceGLES* color = nullptr;
    RenderSurfaceGLES* depth = nullptr;
    manager->InitBackBuffer(color, depth, 0);
    color->width = depth->width = 8;
    color->height = depth->height = 8;
    manager->Activate(FramebufferManagerGLES::kBackBuffer, false);
    manager->PrepareForDraw();
    ASSERT_EQ(manager->GetCurrentFramebuffer(), 0u);
    // Only the first entry is true; the language fills the remaining ones with false.
    const bool colors[RenderTargetSetup::kMaxColorSurfaces] = {true};
    s_Lists.clear();
    manager->DiscardAttachments(colors, true);
    EXPECT_EQ(s_Lists, (std::vector<List>{{GL_COLOR_EXT}})) << "no depth format recorded: depth stays";
    AsGLES(manager->GetBackBufferDepth())->formatIndex = kDepthStencil;
    manager->BindSetup(FramebufferManagerGLES::kBackBuffer);
    s_Lists.clear();
    manager->DiscardAttachments(colors, true);
    manager->EndFrameDiscard();
    // The first list answers DiscardAttachments, which was asked for colour and depth. The second
    // comes from EndFrameDiscard, which leaves colour alone.
    EXPECT_EQ(s_Lists, (std::vector<List>{{GL_COLOR_EXT, GL_DEPTH_EXT, GL_STENCIL_EXT}, {GL_DEPTH_EXT, GL_STENCIL_EXT}}));
}

// GetOrCreateFramebuffer is a cache: a setup seen for the first time produces attachment and
// draw-buffer calls, and a repeated one returns the stored name. The three parts below each use a
// setup that is new to the cache, so that its GL calls can be seen.
TEST_F(RecordedFramebufferFixture, AttachmentsAndDrawBuffersOfNewFramebuffers)
{
    RenderSurfaceGLES* color = Make(true, 16, 8, kRGBA8);
    RenderSurfaceGLES* placeholder = Make(true, 16, 8, kRGBA8, false, 1, kSurfaceCreateNeverUsed);
    RenderSurfaceGLES* depthTexture = Make(false, 16, 8, kDepthStencil, true);
    const uint32_t colorName = FindTextureRecordGLES(color->textureID)->name;
    const uint32_t depthName = FindTextureRecordGLES(depthTexture->textureID)->name;

    // Colour texture and depth-stencil texture.
    gl.ClearCalls();
    s_DrawBuffers.clear();
    // With this on, the depth texture is attached a second time as stencil, which is why the same
    // name appears in two of the expected calls.
    GetGraphicsCaps().hasStencilWithDepthTextures = 1;
    const uint32_t bound = table.GetBoundFramebuffer(0);
    const uint32_t fbo = manager->GetOrCreateFramebuffer(Setup(color, depthTexture));
    EXPECT_EQ(gl.CallsStartingWith("glFramebuffer"),
              (CallList{C("glFramebufferTexture2D", GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorName, 0),
                        C("glFramebufferTexture2D", GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depthName, 0),
                        C("glFramebufferTexture2D", GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depthName,
                          0)}));
    EXPECT_EQ(s_DrawBuffers, (std::vector<List>{{GL_COLOR_ATTACHMENT0}}));
    EXPECT_EQ(table.GetBoundFramebuffer(0), bound) << "the previous binding is back";
    // The setup is built afresh here, so the match is by its contents and not by the address of
    // the setup object.
    EXPECT_EQ(manager->GetOrCreateFramebuffer(Setup(color, depthTexture)), fbo);

    // A placeholder colour keys as no colour and draws into GL_NONE.
    gl.ClearCalls();
    s_DrawBuffers.clear();
    // Desktop GL without ES2 compatibility treats a framebuffer as incomplete when its draw buffer
    // names an attachment that is absent. A target without colour therefore has to select GL_NONE,
    // even with hasDrawBuffers off.
    GetGraphicsCaps().gles.hasDrawBuffers = 0;
    GetGraphicsCaps().gles.desktopWithoutES2Compatibility = 1;
    manager->GetOrCreateFramebuffer(Setup(placeholder, nullptr));
    EXPECT_TRUE(gl.CallsStartingWith("glFramebuffer").empty());
    EXPECT_EQ(s_DrawBuffers, (std::vector<List>{{GL_NONE}}));

    // Rendering into a mip level the device cannot render to warns and uses level 0.
    GetGraphicsCaps().hasMipMapRenderTextures = 0;
    RenderTargetSetup mip = Setup(color, nullptr);
    // Level 2 is asked for, yet the attachment call expected below ends in level 0.
    mip.mipLevel = 2;
    ConsoleCapture console;
    gl.ClearCalls();
    manager->GetOrCreateFramebuffer(mip);
    // rfind with position 0 can only match at the start, so this tests a prefix. The text after
    // the bracket is left open.
    EXPECT_EQ(console.Get().rfind("Warning: Rendering to mipmap levels other than zero is not supported on this device (", 0),
              0u)
        << console.Get();
    EXPECT_EQ(gl.CallsStartingWith("glFramebuffer"),
              (CallList{C("glFramebufferTexture2D", GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colorName, 0)}));
}

// GL refuses to scale while reading from a multisampled framebuffer. The 8 x 8 to 4 x 4 case is
// therefore split: a nearest blit at 8 x 8 resolves the samples, then a linear blit scales the
// result to 4 x 4. Where scaled resolves exist, one blit with their own filter does both.
TEST_F(RecordedFramebufferFixture, BlitFiltersAndTheTwoPassScaledResolve)
{
    struct Case
    {
        const char* name;
        int32_t sampleBuffers;
        bool scaledResolve;
        FramebufferRectGLES dst;
        CallList blits;
    };
    const FramebufferRectGLES src{0, 0, 8, 8};
    const Case cases[] = {
        {"same size", 0, false, {0, 0, 8, 8},
         {C("glBlitFramebuffer", 0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST)}},
        {"scaled", 0, false, {0, 0, 4, 4},
         {C("glBlitFramebuffer", 0, 0, 8, 8, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_LINEAR)}},
        {"scaled multisampled", 1, false, {0, 0, 4, 4},
         {C("glBlitFramebuffer", 0, 0, 8, 8, 0, 0, 8, 8, GL_COLOR_BUFFER_BIT, GL_NEAREST),
          C("glBlitFramebuffer", 0, 0, 8, 8, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_LINEAR)}},
        {"scaled multisampled with scaled resolves", 1, true, {0, 0, 4, 4},
         {C("glBlitFramebuffer", 0, 0, 8, 8, 0, 0, 4, 4, GL_COLOR_BUFFER_BIT, GL_SCALED_RESOLVE_NICEST_EXT)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Sets what the recording GL answers when asked whether the framebuffer has sample
        // buffers; the capability below then decides between one pass and two.
        gl.integers[GL_SAMPLE_BUFFERS] = c.sampleBuffers;
        GetGraphicsCaps().gles.hasBlitScaled = c.scaledResolve ? 1 : 0;
        // Two different names show that each binding is put back in its own place after the blit,
        // and that the two are not swapped.
        table.BindFramebuffer(0, 5);
        table.BindFramebuffer(1, 6);
        gl.ClearCalls();
        table.BlitFramebuffer(10, 3, 11, 12, src, c.dst, 0);
        EXPECT_EQ(gl.CallsStartingWith("glBlitFramebuffer"), c.blits);
        EXPECT_EQ(table.GetBoundFramebuffer(0), 5u);
        EXPECT_EQ(table.GetBoundFramebuffer(1), 6u);
        // One call even for the two-pass case.
        EXPECT_EQ(gl.CallsStartingWith("glReadBuffer"), (CallList{C("glReadBuffer", GL_COLOR_ATTACHMENT0)}));
    }
}

// The pending target is the source of the blit and the texture's own framebuffer the destination.
// Afterwards the target has to be bound again, since drawing carries on into it.
TEST_F(RecordedFramebufferFixture, DepthResolvesBlitTheBoundDepthIntoTheTexturesFramebuffer)
{
    RenderSurfaceGLES* color = Make(true, 16, 8, kRGBA8);
    RenderSurfaceGLES* depth = Make(false, 16, 8, kDepthStencil, false);
    RenderSurfaceGLES* depthTexture = Make(false, 16, 8, kDepthStencil, true);
    manager->SetRenderTargets(Setup(color, depth));
    const uint32_t target = manager->GetPendingFramebuffer();
    // Fetched before the calls are cleared, so that building this framebuffer does not add to the
    // record and its name is known for the check below.
    const uint32_t resolved = manager->GetFramebufferForDepth(depthTexture);
    gl.ClearCalls();
    manager->ResolveDepth(depthTexture);
    // GL allows only GL_NEAREST for depth blits. Source and destination rectangles are both the
    // full 16 x 8, so nothing is scaled.
    EXPECT_EQ(gl.CallsStartingWith("glBlitFramebuffer"),
              (CallList{C("glBlitFramebuffer", 0, 0, 16, 8, 0, 0, 16, 8, GL_DEPTH_BUFFER_BIT, GL_NEAREST)}));
    const CallList binds = gl.CallsStartingWith("glBindFramebuffer");
    EXPECT_NE(std::find(binds.begin(), binds.end(), C("glBindFramebuffer", GL_DRAW_FRAMEBUFFER, resolved)), binds.end());
    EXPECT_EQ(table.GetBoundFramebuffer(0), target) << "the target stays bound";

    // Without framebuffer blits the resolve does nothing; there is no other route.
    GetGraphicsCaps().gles.hasFramebufferBlit = 0;
    gl.ClearCalls();
    manager->ResolveDepth(depthTexture);
    EXPECT_TRUE(gl.CallsStartingWith("glBlitFramebuffer").empty());
}

TEST_F(RecordedFramebufferFixture, SurfaceStorageLowersSamplesAndSplitsStencilWhereDepthCannotCarryIt)
{
    // Asks for 8 samples. The surface must report the lowered count too, as the storage call is
    // made with 4 and later code reads the surface.
    RenderSurfaceGLES* msaa = Make(true, 16, 8, kRGBA8, false, 8);
    EXPECT_EQ(msaa->samples, 4) << "the device's maximum";
    EXPECT_EQ(gl.CallsStartingWith("glRenderbufferStorage"),
              (CallList{C("glRenderbufferStorageMultisampleEXT", GL_RENDERBUFFER, 4, GL_RGBA8, 16, 8)}));

    GetGraphicsCaps().hasStencilWithDepthTextures = 1;
    // Without packed formats, stencil needs a renderbuffer of its own, made at the same size as
    // the depth one. The framebuffer then attaches two different names, where a packed surface
    // would supply both from one.
    GetGraphicsCaps().gles.hasPackedDepthStencil = 0;
    gl.ClearCalls();
    RenderSurfaceGLES* depth = Make(false, 16, 8, kDepthStencil, false);
    ASSERT_NE(depth->stencilRenderbuffer, 0u);
    const uint32_t depthFormat = table.GetEnumTables().GetFormatDesc(kDepthStencil).internalFormat;
    EXPECT_EQ(gl.CallsStartingWith("glRenderbufferStorage"),
              (CallList{C("glRenderbufferStorage", GL_RENDERBUFFER, depthFormat, 16, 8),
                        C("glRenderbufferStorage", GL_RENDERBUFFER, GL_STENCIL_INDEX8, 16, 8)}));
    gl.ClearCalls();
    manager->GetOrCreateFramebuffer(Setup(nullptr, depth));
    EXPECT_EQ(gl.CallsStartingWith("glFramebufferRenderbuffer"),
              (CallList{C("glFramebufferRenderbuffer", GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                          depth->renderbuffer),
                        C("glFramebufferRenderbuffer", GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                          depth->stencilRenderbuffer)}));

    // A shadow map compares against its reference.
    gl.ClearCalls();
    Make(false, 16, 8, kDepthStencil, true, 1, kSurfaceCreateShadowmap);
    const CallList params = gl.CallsStartingWith("glTexParameteri");
    // Takes the last two parameter calls, so comparison has to be set after the surface's default
    // parameters. LEQUAL passes when the reference is not farther than the stored depth.
    EXPECT_EQ(CallList(params.end() - 2, params.end()),
              (CallList{C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE),
                        C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL)}));

    // Any other texture surface, depth or colour, keeps comparison off even where the
    // device has shadow samplers: shaders read a depth texture's values directly.
    GetGraphicsCaps().hasShadowSamplers = 1;
    for (const bool isColor : {false, true})
    {
        SCOPED_TRACE(isColor);
        gl.ClearCalls();
        Make(isColor, 16, 8, isColor ? kRGBA8 : kDepthStencil, true);
        for (const auto& call : gl.CallsStartingWith("glTexParameteri"))
            EXPECT_NE(call, C("glTexParameteri", GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE));
        // Keeps the loop above from passing merely because no parameter was set at all.
        EXPECT_FALSE(gl.CallsStartingWith("glTexParameteri").empty()) << "the default parameters still apply";
    }
}

// Three framebuffers are cached, of which two use the depth surface, so destroying it lowers the
// count by two and leaves the colour-only one for b. Destroying b then removes the surface that is
// the current target, which forces a switch.
TEST_F(RecordedFramebufferFixture, DestroyingASurfaceDeletesOnlyTheFramebuffersThatUseIt)
{
    RenderSurfaceGLES* a = Make(true, 16, 8, kRGBA8);
    RenderSurfaceGLES* b = Make(true, 16, 8, kRGBA8, false);
    RenderSurfaceGLES* depth = Make(false, 16, 8, kDepthStencil, false);
    manager->GetOrCreateFramebuffer(Setup(a, depth));
    manager->GetOrCreateFramebuffer(Setup(b, depth));
    const uint32_t onlyB = manager->GetOrCreateFramebuffer(Setup(b, nullptr));
    const size_t before = manager->GetCachedFramebufferCount();
    manager->SetRenderTargets(Setup(b, nullptr));
    manager->PrepareForDraw();

    ConsoleCapture console;
    gl.ClearCalls();
    manager->OnSurfaceDestroyed(depth, nullptr);
    EXPECT_EQ(manager->GetCachedFramebufferCount(), before - 2);
    EXPECT_EQ(gl.CallsStartingWith("glDeleteFramebuffers").size(), 2u);
    EXPECT_EQ(gl.CallsStartingWith("glDeleteRenderbuffers").size(), 1u);
    EXPECT_TRUE(console.Get().empty()) << "not part of the target";
    EXPECT_EQ(manager->GetCurrentFramebuffer(), onlyB);
    EXPECT_EQ(table.GetBoundFramebuffer(0), onlyB) << "the bound framebuffer stays";
    // TearDown must not see this surface again, so the test both removes it from the list and
    // frees it.
    std::erase(surfaces, depth);
    device->DeallocRenderSurface(depth);

    // The pending target goes: one warning, and the display becomes the target.
    gl.ClearCalls();
    manager->OnSurfaceDestroyed(b, nullptr);
    EXPECT_EQ(console.Get(), "RenderTexture warning: Destroying active render texture. Switching to main context.\n");
    EXPECT_EQ(manager->GetPendingSetup().color[0], manager->GetBackBufferColor());
    // The binding moves to the display during the destruction itself, without waiting for a
    // PrepareForDraw.
    EXPECT_EQ(table.GetBoundFramebuffer(0), kDisplayFbo);
    std::erase(surfaces, b);
    device->DeallocRenderSurface(b);
}

// Each context has its own vertex array and its own framebuffer manager, because GL does not share
// either kind of object between contexts. The first handle made current becomes the main one, and
// the constant kMainContext finds it again whatever its real handle is.
TEST_F(RecordedFramebufferFixture, ContextsMainHandleVertexArraysAndLoss)
{
    GetGraphicsCaps().gles.hasVertexArrayObject = 1;
    ContextTableGLES contexts(table, *device);
    gl.ClearCalls();
    ContextGLES* first = contexts.MakeCurrent(40);
    EXPECT_EQ(contexts.GetMain(), first);
    EXPECT_NE(first->GetVertexArray(), 0u);
    EXPECT_EQ(contexts.MakeCurrent(ContextTableGLES::kMainContext), first) << "1 names the main context";
    ContextGLES* second = contexts.MakeCurrent(41);
    EXPECT_NE(second, first);
    EXPECT_NE(second->GetVertexArray(), first->GetVertexArray());
    EXPECT_EQ(contexts.MakeCurrent(41), second);
    EXPECT_EQ(contexts.GetContextCount(), 2u);
    EXPECT_EQ(table.GetBoundVertexArray(), second->GetVertexArray()) << "each make-current resets to its state";

    RenderSurfaceGLES* color = Make(true, 16, 8, kRGBA8);
    // Puts one entry in the first context's cache, so that the count of 0 after the loss is a real
    // change.
    first->GetFramebufferManager().GetOrCreateFramebuffer(Setup(color, nullptr));
    gl.ClearCalls();
    contexts.InvalidateAll();
    EXPECT_EQ(first->GetFramebufferManager().GetCachedFramebufferCount(), 0u);
    EXPECT_TRUE(gl.CallsStartingWith("glDelete").empty()) << "a lost context's objects are gone already";
    // No context is current after the loss.
    EXPECT_EQ(contexts.GetCurrent(), nullptr);
}

// Tiles are addressed in units of the page size the driver reports. Levels below the sparse count
// are committed and released tile by tile; the smaller levels form the mip tail, where a tile is
// only uploaded.
TEST_F(RecordedFramebufferFixture, SparseTilesCommitReleaseAndUploadClippedToTheLevel)
{
    ASSERT_NE(table.glTexPageCommitment, nullptr);
    // Pages of 32 x 16 split the 128 x 64 level 0 into 4 x 4 tiles. With two sparse levels, mips 0
    // and 1 are tiled while 2 and 3 belong to the tail.
    gl.internalformatValues = {{GL_VIRTUAL_PAGE_SIZE_X_EXT, 32}, {GL_VIRTUAL_PAGE_SIZE_Y_EXT, 16}};
    gl.textureParameters = {{GL_NUM_SPARSE_LEVELS_EXT, 2}};
    const TextureID id = device->CreateTextureID();
    const SparseTileSizeGLES tile = CreateSparseTexture(table, id, 128, 64, kRGBA8, 4);
    EXPECT_EQ(tile.width, 32);
    EXPECT_EQ(tile.height, 16);
    ASSERT_NE(FindSparseTexture(id), nullptr);
    // One RGBA8 tile takes 32 * 16 * 4 = 2048 bytes. The 64 spare bytes bring this to 2112, enough
    // for tight rows but not for the padded row pitch used below.
    const std::vector<uint8_t> data(32 * 16 * 4 + 64, 1);

    struct Case
    {
        const char* name;
        int32_t tileX, tileY, mip;
        bool withData;
        int32_t rowPitch;
        int32_t dataSize;
        CallList expected;
    };
    const int32_t full = static_cast<int32_t>(data.size());
    // Tile (1, 2) starts at 1 * 32, 2 * 16 = (32, 32). Mip 3 is 128 >> 3 by 64 >> 3 = 16 x 8,
    // smaller than a page, so the upload shrinks to that. A pitch of 144 bytes over 16 rows needs
    // far more than 2112 bytes, so the tile is committed and its upload left out, as with only 100
    // bytes.
    const Case cases[] = {
        {"tiled level", 1, 2, 0, true, 0, full,
         {C("glTexPageCommitmentEXT", GL_TEXTURE_2D, 0, 32, 32, 0, 32, 16, 1, 1),
          C("glTexSubImage2D", GL_TEXTURE_2D, 0, 32, 32, 32, 16, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<const void*>(data.data()))}},
        {"released", 1, 2, 0, false, 0, 0, {C("glTexPageCommitmentEXT", GL_TEXTURE_2D, 0, 32, 32, 0, 32, 16, 1, 0)}},
        {"mip tail: no commitment, clipped", 0, 0, 3, true, 0, full,
         {C("glTexSubImage2D", GL_TEXTURE_2D, 3, 0, 0, 16, 8, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<const void*>(data.data()))}},
        {"too little data: committed, not uploaded", 0, 0, 0, true, 0, 100,
         {C("glTexPageCommitmentEXT", GL_TEXTURE_2D, 0, 0, 0, 0, 32, 16, 1, 1)}},
        {"row pitch past the data", 0, 0, 0, true, 32 * 4 + 16, full,
         {C("glTexPageCommitmentEXT", GL_TEXTURE_2D, 0, 0, 0, 0, 32, 16, 1, 1)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        gl.ClearCalls();
        // A null data pointer means release: the same commitment call is made with 0 as its last
        // argument.
        UploadSparseTextureTile(table, id, c.tileX, c.tileY, c.mip, c.withData ? data.data() : nullptr, c.dataSize,
                                c.rowPitch);
        // Commitments and uploads are gathered separately and then joined, which is why the
        // expected lists put the commitment first.
        CallList calls = gl.CallsStartingWith("glTexPageCommitment");
        const CallList uploads = gl.CallsStartingWith("glTexSubImage2D");
        calls.insert(calls.end(), uploads.begin(), uploads.end());
        EXPECT_EQ(calls, c.expected);
    }

    // Never made sparse, or no longer: nothing.
    const TextureID plain = device->CreateTextureID();
    gl.ClearCalls();
    UploadSparseTextureTile(table, plain, 0, 0, 0, data.data(), full, 0);
    // Only ends the sparse bookkeeping; the texture itself is deleted at the end of the test.
    RemoveSparseTexture(id);
    UploadSparseTextureTile(table, id, 0, 0, 0, data.data(), full, 0);
    EXPECT_TRUE(gl.Calls().empty());

    // A failed allocation answers 1 x 1 and keeps nothing.
    ConsoleCapture console;
    // A width of 100 is not a whole number of 32-wide pages, since three of them make 96. Callers
    // can still divide by the 1 x 1 tile size they get back.
    const SparseTileSizeGLES failed = CreateSparseTexture(table, id, 100, 64, kRGBA8, 1);
    EXPECT_EQ(failed.width, 1);
    EXPECT_EQ(failed.height, 1);
    EXPECT_EQ(FindSparseTexture(id), nullptr);
    // These identifiers belong to no surface, so TearDown would not release them.
    DeleteTextureGLES(table, id);
    DeleteTextureGLES(table, plain);
}

// A direct copy can drop channels, as from RGBA8 to R8, but GL does not let it turn fixed-point
// pixels into float ones. That case needs a blit, and without blits it logs the format index and
// copies nothing.
TEST_F(RecordedFramebufferFixture, CopyToTextureFromTheDisplayByFormat)
{
    struct Case
    {
        const char* name;
        uint32_t destFormat;
        bool blits;
        const char* call;
        const char* log;
    };
    const Case cases[] = {
        {"same format", kRGBA8, false, "glCopyTexSubImage2D", ""},
        {"fewer channels", kR8, false, "glCopyTexSubImage2D", ""},
        {"float through a blit", kRGBA32F, true, "glBlitFramebuffer", ""},
        {"float without blits", kRGBA32F, false, nullptr, "Unsupported render texture format :25\n"},
    };
    // A single-sampled display: nothing to resolve first.
    GetGraphicsCaps().hasMultisampledRenderTextures = 0;
    manager->Activate(FramebufferManagerGLES::kBackBuffer, false);
    manager->PrepareForDraw();
    const uint32_t read = table.GetBoundFramebuffer(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetGraphicsCaps().gles.hasFramebufferBlit = c.blits ? 1 : 0;
        // Made before the calls are cleared, so that creating its storage is not counted as part
        // of the copy.
        RenderSurfaceGLES* dest = Make(true, 8, 8, c.destFormat);
        ConsoleCapture console;
        gl.ClearCalls();
        manager->CopyToTexture(dest, 1, 2, 8, 8);
        const size_t copies = gl.CallsStartingWith("glCopyTexSubImage2D").size();
        const size_t blits = gl.CallsStartingWith("glBlitFramebuffer").size();
        EXPECT_EQ(copies, c.call != nullptr && std::string(c.call) == "glCopyTexSubImage2D" ? 1u : 0u);
        EXPECT_EQ(blits, c.call != nullptr && std::string(c.call) == "glBlitFramebuffer" ? 1u : 0u);
        EXPECT_EQ(console.Get(), c.log);
        // Copying may bind other framebuffers on the way; both bindings must be back afterwards,
        // including when the copy was refused.
        EXPECT_EQ(table.GetBoundFramebuffer(0), kDisplayFbo);
        EXPECT_EQ(table.GetBoundFramebuffer(1), read);
    }
}

// One surface object passes through three calls: wrapped around GL objects, refilled from a
// render-texture format, then turned into a placeholder. Passing an existing surface reuses it,
// where null makes a new one.
TEST_F(RecordedFramebufferFixture, SurfacesOverGLObjectsPlaceholdersAndRegisteredTextures)
{
    RenderSurfaceBase desc{};
    desc.width = 30;
    desc.height = 20;
    desc.depth = 1;
    desc.samples = 8;
    desc.backBuffer = 1;

    // Wrapped objects: samples lowered, the texture's record made, no stencil renderbuffer.
    const TextureID wrappedID = device->CreateTextureID();
    RenderSurfaceGLES* wrapped =
        CreateSurfaceFromGLObjects(*device, table, nullptr, true, kTexDim2D, wrappedID, 0, kRGBA8, 0, desc);
    EXPECT_EQ(wrapped->samples, 4);
    EXPECT_EQ(wrapped->width, 30);
    EXPECT_EQ(wrapped->backBuffer, 1);
    ASSERT_NE(FindTextureRecordGLES(wrappedID), nullptr);
    EXPECT_NE(FindTextureRecordGLES(wrappedID)->name, 0u);
    // By render-texture format, into the same surface.
    RenderSurfaceGLES* again = CreateSurfaceFromRenderTextureFormat(*device, table, wrapped, false, kTexDim2D,
                                                                    TextureID(), 12, 1, 0, desc);
    EXPECT_EQ(again, wrapped);
    EXPECT_EQ(again->renderbuffer, 12u);
    // The render-texture format 1 is translated to a format index through the same table the code
    // uses, so the test does not depend on the index value.
    EXPECT_EQ(again->formatIndex, table.GetEnumTables().GetRenderFormatIndex(1, false));

    // Flag 0x40: a placeholder of the description's size, reusing the surface given.
    RenderSurfaceGLES* placeholder = CreateSurfaceFromGLObjects(*device, table, wrapped, true, kTexDim2D, wrappedID,
                                                                5, kRGBA8, kSurfaceCreateNeverUsed, desc);
    EXPECT_EQ(placeholder, wrapped);
    EXPECT_EQ(placeholder->flags, kSurfaceCreateNeverUsed);
    EXPECT_EQ(placeholder->samples, 1);
    EXPECT_EQ(placeholder->renderbuffer, 0u);
    EXPECT_FALSE(placeholder->textureID.IsValid());
    EXPECT_EQ(placeholder->height, 20);
    // wrapped, again and placeholder are one object, so it is freed once. The surface no longer
    // refers to wrappedID, whose texture has to be deleted separately.
    device->DeallocRenderSurface(placeholder);
    DeleteTextureGLES(table, wrappedID);

    // Registration: the surface's identifier, a new one for a name, none without either.
    EXPECT_FALSE(RegisterGLTexture(*device, nullptr, 0).IsValid());
    const TextureID fresh = RegisterGLTexture(*device, nullptr, 41);
    ASSERT_TRUE(fresh.IsValid());
    EXPECT_EQ(FindTextureRecordGLES(fresh)->name, 41u);
    EXPECT_EQ(FindTextureRecordGLES(fresh)->target, kTexDim2D);
    RenderSurfaceGLES* surface = Make(true, 4, 4, kRGBA8);
    // A surface that has an identifier keeps it, and the record behind that identifier takes the
    // new name 42.
    EXPECT_EQ(RegisterGLTexture(*device, surface, 42), surface->textureID);
    EXPECT_EQ(FindTextureRecordGLES(surface->textureID)->name, 42u);
    // Name 41 was made up by the test, so only its record is removed.
    EraseTextureRecordGLES(fresh);
}

// The desktop level: one draw buffer goes through glDrawBuffer.
struct RecordedDesktopFramebufferFixture : RecordedFramebufferFixture
{
    // Declaring this hides both Setup functions of the base class, which is why tests on this
    // fixture have to write RecordedFramebufferFixture::Setup to build a target.
    const char* Setup() const override { return "recording-desktop"; }
    int32_t Level() const override { return 13; }
    void Configure() override
    {
        // The version string and the two integers must agree, as either can be used to ask for the
        // version.
        gl.strings[GL_VERSION] = "4.5 Recorder 7";
        gl.integers[GL_MAJOR_VERSION] = 4;
        gl.integers[GL_MINOR_VERSION] = 5;
    }
};

TEST_F(RecordedDesktopFramebufferFixture, OneDrawBufferUsesTheSingleEntryPointAndSeveralTheList)
{
    ASSERT_EQ(table.GetLevel(), 13);
    RenderSurfaceGLES* a = Make(true, 16, 8, kRGBA8);
    RenderSurfaceGLES* b = Make(true, 16, 8, kRGBA8);
    s_DrawBuffers.clear();
    manager->GetOrCreateFramebuffer(RecordedFramebufferFixture::Setup(a, nullptr));
    RenderTargetSetup both = RecordedFramebufferFixture::Setup(a, nullptr);
    both.color[1] = b;
    // The count has to grow with the array: InitRenderTargetSetup was given one colour only.
    both.colorCount = 2;
    manager->GetOrCreateFramebuffer(both);
    EXPECT_EQ(s_DrawBuffers,
              (std::vector<List>{{0xD0D0u, GL_COLOR_ATTACHMENT0}, {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1}}));
}

// The counterpart of the desktop test: OpenGL ES has glDrawBuffers but no glDrawBuffer, so a lone
// buffer must go through the list, and the entry has no 0xD0D0 mark.
TEST_F(RecordedFramebufferFixture, OnEsLevelsEvenOneDrawBufferUsesTheList)
{
    RenderSurfaceGLES* a = Make(true, 16, 8, kRGBA8);
    s_DrawBuffers.clear();
    manager->GetOrCreateFramebuffer(Setup(a, nullptr));
    EXPECT_EQ(s_DrawBuffers, (std::vector<List>{{GL_COLOR_ATTACHMENT0}}));
}
// The program cache is off on every device detection makes; its key stays one value for
// every source, so no stored binary can be taken for another program's.
TEST(ProgramCacheGLES, EverySourceHasTheSameKeyOfOnes)
{
    // Starts as zero bytes, so a key that was not written would differ from the expected row of
    // '1' characters.
    char key[kProgramCacheKeyLength] = {};
    char other[kProgramCacheKeyLength] = {};
    ComputeProgramCacheKey("#version 310 es\nvoid main() {}\n", key);
    ComputeProgramCacheKey("", other);
    // The length is given explicitly because the key is a fixed-size array, and nothing here
    // counts on a terminating zero.
    EXPECT_EQ(std::string(kProgramCacheKeyLength, '1'), std::string(key, kProgramCacheKeyLength));
    EXPECT_EQ(std::string(key, kProgramCacheKeyLength), std::string(other, kProgramCacheKeyLength));
    // The directory is process-wide state, so the old value is kept and put back for tests that
    // run later.
    const std::string previous = GetProgramCacheDirectory();
    SetProgramCacheDirectory("/tmp/programs");
    EXPECT_EQ("/tmp/programs", GetProgramCacheDirectory());
    SetProgramCacheDirectory(previous);
}
} // namespace
} // namespace gles_test::recorded_framebuffer
