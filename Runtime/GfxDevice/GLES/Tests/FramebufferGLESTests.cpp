// Framebuffer objects, render targets, contexts, resolves, copies and read-back on llvmpipe:
// one cached framebuffer per set of surfaces, what GL reports as bound, cleared and read.
#include <gtest/gtest.h>

#include <EGL/egl.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/GLES/SurfaceStorageGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/BlitTestDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Tests/LlvmpipeTableGLES.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/TextureIdMap.h"

namespace gles_test
{
namespace
{
// Indices of format records, as the surface storage functions expect them; they are neither GL
// enums nor texture format values.
constexpr uint32_t kRGBA8 = 3;
constexpr uint32_t kRGB565 = 15;
constexpr uint32_t kRGBA16F = 21;
constexpr uint32_t kDepthStencil = 30;

// Plain statics, because a GL entry point is a bare function pointer and has nowhere to carry
// state.
int s_GenFramebufferCalls = 0;
PFNGLGENFRAMEBUFFERSPROC s_RealGenFramebuffers = nullptr;
// Stands in for the table's glGenFramebuffers and counts calls before forwarding them. It needs
// the GL calling convention to be stored in the table, and s_RealGenFramebuffers must be set
// before it is installed.
void GL_APIENTRY CountingGenFramebuffers(GLsizei count, GLuint* names)
{
    ++s_GenFramebufferCalls;
    s_RealGenFramebuffers(count, names);
}

// Gives each test a real GL context with the display as back buffer, already activated and
// applied. Tests make surfaces through MakeColor and MakeDepth, which register them for clean-up,
// and bind them through the framebuffer manager. TearDown undoes this in reverse: surfaces first,
// while the managers can still be told, then the contexts and finally the device.
struct FramebufferFixture : LlvmpipeTableFixture
{
    void SetUp() override
    {
        if (!Start())
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        TextureIdMap::Initialize();
        SetCurrentFunctionTableGLES(table.get());
        device = std::make_unique<BlitTestDevice>(*table);
        // The context table is built on the GL table and the device, so both have to exist first
        // and outlive it.
        contexts = std::make_unique<ContextTableGLES>(*table, *device);
        manager = &contexts->MakeCurrent(ContextTableGLES::kMainContext)->GetFramebufferManager();
        display = MakeDisplay(*manager, defaults.defaultFramebuffer);
        // Activation chooses the target and PrepareForDraw applies it to GL, so each test starts
        // with the display bound and its viewport set.
        manager->Activate(FramebufferManagerGLES::kBackBuffer, false);
        manager->PrepareForDraw();
    }
    void TearDown() override
    {
        // A skipped SetUp still reaches TearDown, with contexts null.
        if (contexts != nullptr)
        {
            // Destroy removes the surface from the vector, so the loop ends and back() is a new
            // surface each time. It has to run before contexts.reset(), because it goes through a
            // framebuffer manager.
            while (!surfaces.empty())
                Destroy(surfaces.back());
            // These are the wrappers made by MakeDisplay. They are freed directly, without telling
            // a manager, because the managers themselves go right after.
            for (RenderSurfaceBase* surface : displaySurfaces)
                device->DeallocRenderSurface(surface);
            contexts.reset();
        }
        // Records of identifiers whose surfaces a test left behind.
        const int32_t last = AllocateTextureID().m_ID;
        // A freshly allocated identifier serves as the upper bound: if it is 5, records 1 to 4 are
        // erased. Without this, records could carry over into the next test in the same process.
        for (int32_t id = 1; id < last; ++id)
            EraseTextureRecordGLES(TextureID(id));
        TextureIdMap::Uninitialize();
        SetCurrentFunctionTableGLES(nullptr);
        device.reset();
        LlvmpipeTableFixture::TearDown();
    }

    // The display's surfaces wrapped as engine surfaces and made the back buffer.
    RenderTargetSetup MakeDisplay(FramebufferManagerGLES& target, uint32_t fbo)
    {
        RenderSurfaceBase desc{};
        desc.width = kWidth;
        desc.height = kHeight;
        desc.depth = 1;
        desc.samples = 1;
        // Marks the surface as the display's own; the calls below pass 0 for GL object names, as
        // the display has neither a texture nor a renderbuffer to wrap.
        desc.backBuffer = 1;
        RenderSurfaceGLES* color =
            CreateSurfaceFromGLObjects(*device, *table, nullptr, true, kTexDim2D, TextureID(), 0, kRGBA8, 0, desc);
        RenderSurfaceGLES* depth = CreateSurfaceFromGLObjects(*device, *table, nullptr, false, kTexDim2D, TextureID(),
                                                              0, kDepthStencil, 0, desc);
        // Kept apart from the surfaces vector, so that TearDown does not send them through
        // Destroy.
        displaySurfaces.push_back(color);
        displaySurfaces.push_back(depth);
        target.SetBackBuffer(color, depth, fbo);
        // The returned setup lets a test go back to the display with the same Bind call it uses
        // for other targets.
        return target.GetBackBufferSetup();
    }

    // Makes a colour surface with storage and registers it for clean-up. With texture set to false
    // the surface keeps a default identifier and gets a renderbuffer instead, which the
    // multisampling test relies on.
    RenderSurfaceGLES* MakeColor(int32_t width, int32_t height, uint32_t format, int32_t dimension = kTexDim2D,
                                 int32_t flags = 0, int32_t samples = 1, bool texture = true)
    {
        RenderSurfaceGLES* surface = AsGLES(device->AllocRenderSurface(true));
        surface->textureID = texture ? device->CreateTextureID() : TextureID();
        surface->width = width;
        surface->height = height;
        surface->depth = 1;
        surface->samples = samples;
        surface->flags = flags;
        surface->dimension = dimension;
        // Size, samples, flags and dimension must be filled in before this call, since it creates
        // the GL storage from them.
        CreateColorSurfaceStorage(*device, *table, *surface, format);
        surfaces.push_back(surface);
        return surface;
    }
    // The depth counterpart of MakeColor, always single-sampled and 2D; the texture flag again
    // chooses between a texture and a renderbuffer.
    RenderSurfaceGLES* MakeDepth(int32_t width, int32_t height, uint32_t format, bool texture)
    {
        RenderSurfaceGLES* surface = AsGLES(device->AllocRenderSurface(false));
        surface->textureID = texture ? device->CreateTextureID() : TextureID();
        surface->width = width;
        surface->height = height;
        surface->depth = 1;
        surface->samples = 1;
        surface->dimension = kTexDim2D;
        CreateDepthSurfaceStorage(*device, *table, *surface, format);
        surfaces.push_back(surface);
        return surface;
    }
    // Tells a framebuffer manager first, while the surface is still valid, so that cached
    // framebuffers using it can be dropped; the memory is freed last. Without an owner it uses the
    // manager the context table returns. A test with several contexts passes the manager of the
    // current one.
    void Destroy(RenderSurfaceGLES* surface, FramebufferManagerGLES* owner = nullptr)
    {
        (owner != nullptr ? owner : &contexts->GetFramebufferManager())->OnSurfaceDestroyed(surface, contexts.get());
        std::erase(surfaces, surface);
        device->DeallocRenderSurface(surface);
    }
    static RenderTargetSetup Setup(RenderSurfaceBase* color, RenderSurfaceBase* depth, int32_t mip = 0,
                                   int32_t face = -1)
    {
        RenderTargetSetup setup;
        FramebufferManagerGLES::InitRenderTargetSetup(setup, color, depth);
        setup.mipLevel = mip;
        setup.cubeFace = face;
        return setup;
    }
    // SetRenderTargets alone records the wanted targets. PrepareForDraw carries them out, so GL
    // state can be queried straight after this helper.
    void Bind(const RenderTargetSetup& setup)
    {
        manager->SetRenderTargets(setup);
        manager->PrepareForDraw();
    }
    std::vector<GLint> GetInts(GLenum name, int count) const
    {
        // GL writes as many values as the name has, so count must be at least that: 4 for a
        // viewport or scissor box, 1 for a binding. The -1 filler keeps a failed query from
        // looking like a real 0.
        std::vector<GLint> values(static_cast<size_t>(count), -1);
        table->glGetIntegerv(name, values.data());
        return values;
    }
    // RGBA8 pixels of a framebuffer's colour attachment 0.
    std::vector<uint8_t> ReadFramebuffer(uint32_t fbo, int32_t width, int32_t height)
    {
        // The read binding is put back afterwards, so that looking at a framebuffer does not
        // disturb the state the test goes on to check. Index 1 is the read target and 0 the draw
        // target.
        const uint32_t previous = table->GetBoundFramebuffer(1);
        table->BindFramebuffer(1, fbo);
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 0);
        table->glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        table->BindFramebuffer(1, previous);
        return pixels;
    }
    bool IsFramebuffer(uint32_t name) const
    {
        // Asks GL itself instead of the cache, which shows whether the object was really deleted
        // and not merely forgotten.
        const auto isFramebuffer = reinterpret_cast<PFNGLISFRAMEBUFFERPROC>(eglGetProcAddress("glIsFramebuffer"));
        return isFramebuffer(name) == GL_TRUE;
    }
    void ClearTo(const ColorRGBAf& color) { manager->Clear(1, color, 1.0f, 0); }

    // Declared before contexts so that, even without TearDown, members destroyed in reverse order
    // would take the contexts down before the device they use.
    std::unique_ptr<BlitTestDevice> device;
    std::unique_ptr<ContextTableGLES> contexts;
    FramebufferManagerGLES* manager = nullptr;
    RenderTargetSetup display{};
    std::vector<RenderSurfaceGLES*> surfaces;
    std::vector<RenderSurfaceBase*> displaySurfaces;
};

std::vector<uint8_t> Pixel(const std::vector<uint8_t>& pixels, int32_t width, int32_t x, int32_t y)
{
    // Rows are packed without padding, four bytes a pixel: with width 8, pixel (3, 3) starts at (3
    // * 8 + 3) * 4 = 108. Row 0 is the bottom one, as glReadPixels delivers it.
    const size_t at = static_cast<size_t>((y * width + x) * 4);
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

const std::vector<uint8_t> kRed = {255, 0, 0, 255};
const std::vector<uint8_t> kGreen = {0, 255, 0, 255};
const std::vector<uint8_t> kBlue = {0, 0, 255, 255};

TEST_F(FramebufferFixture, EachSetOfSurfacesGetsOneCompleteFramebufferAndSwitchingBackMakesNone)
{
    struct Case
    {
        const char* name;
        RenderTargetSetup setup;
        int32_t width, height;
    };
    const std::vector<Case> cases = {
        {"colour only", Setup(MakeColor(16, 16, kRGBA8), nullptr), 16, 16},
        {"565 colour and depth renderbuffer", Setup(MakeColor(32, 8, kRGB565), MakeDepth(32, 8, kDepthStencil, false)),
         32, 8},
        {"half-float colour", Setup(MakeColor(8, 8, kRGBA16F), nullptr), 8, 8},
        {"depth-stencil texture", Setup(nullptr, MakeDepth(16, 16, kDepthStencil, true)), 16, 16},
        {"cube face 3", Setup(MakeColor(8, 8, kRGBA8, kTexDimCube), nullptr, 0, 3), 8, 8},
        {"mip level 1", Setup(MakeColor(16, 16, kRGBA8, kTexDim2D, kSurfaceCreateMipmap), nullptr, 1), 16, 16},
    };
    // The cache may already hold entries from the set-up, so the test checks growth and not an
    // absolute count.
    const size_t before = manager->GetCachedFramebufferCount();
    std::vector<uint32_t> names;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Bind(c.setup);
        const uint32_t fbo = manager->GetCurrentFramebuffer();
        names.push_back(fbo);
        EXPECT_TRUE(table->CheckFramebuffer(fbo));
        EXPECT_EQ(GetInts(GL_DRAW_FRAMEBUFFER_BINDING, 1)[0], static_cast<GLint>(fbo));
        EXPECT_EQ(GetInts(GL_VIEWPORT, 4), (std::vector<GLint>{0, 0, c.width, c.height}));
        EXPECT_EQ(GetInts(GL_SCISSOR_BOX, 4), (std::vector<GLint>{0, 0, c.width, c.height}));
    }
    // Sorting a copy brings equal names together, as std::unique compares neighbours. The original
    // order is still needed, because names[i] belongs to cases[i] below.
    std::vector<uint32_t> unique = names;
    std::sort(unique.begin(), unique.end());
    EXPECT_EQ(std::unique(unique.begin(), unique.end()), unique.end()) << "one framebuffer per set";
    EXPECT_EQ(manager->GetCachedFramebufferCount(), before + cases.size());

    s_RealGenFramebuffers = table->glGenFramebuffers;
    s_GenFramebufferCalls = 0;
    // From here on, creating a framebuffer through the table is counted. Going back to known
    // surfaces should create none.
    table->glGenFramebuffers = &CountingGenFramebuffers;
    for (size_t round = 0; round < 2; ++round)
    {
        // Counts down from the last case to 0; testing before the decrement avoids wrapping the
        // unsigned index. The reversed order makes each switch differ from the one that filled the
        // cache.
        for (size_t i = cases.size(); i-- > 0;)
        {
            SCOPED_TRACE(cases[i].name);
            Bind(cases[i].setup);
            EXPECT_EQ(manager->GetCurrentFramebuffer(), names[i]);
            EXPECT_EQ(GetInts(GL_DRAW_FRAMEBUFFER_BINDING, 1)[0], static_cast<GLint>(names[i]));
            EXPECT_EQ(GetInts(GL_VIEWPORT, 4), (std::vector<GLint>{0, 0, cases[i].width, cases[i].height}));
        }
        // Passing through the display between rounds checks that leaving the off-screen targets
        // does not discard their framebuffers.
        Bind(display);
        EXPECT_EQ(GetInts(GL_DRAW_FRAMEBUFFER_BINDING, 1)[0], static_cast<GLint>(defaults.defaultFramebuffer));
    }
    // Put back before the check, because TearDown keeps using the table.
    table->glGenFramebuffers = s_RealGenFramebuffers;
    EXPECT_EQ(s_GenFramebufferCalls, 0);
}

TEST_F(FramebufferFixture, ViewportAndScissorWaitForTheFirstDrawAndMatchWhatGLHolds)
{
    RenderSurfaceGLES* target = MakeColor(12, 10, kRGBA8);
    // Bind is avoided here, as it would apply the state at once and hide the delay under test.
    manager->SetRenderTargets(Setup(target, nullptr));
    manager->SetViewport({1, 2, 3, 4});
    manager->SetScissor({2, 2, 5, 5});
    // Target, viewport and scissor are still pending, so GL reports the values applied in SetUp.
    EXPECT_EQ(GetInts(GL_VIEWPORT, 4), (std::vector<GLint>{0, 0, kWidth, kHeight})) << "still the display's";
    manager->PrepareForDraw();
    EXPECT_EQ(GetInts(GL_VIEWPORT, 4), (std::vector<GLint>{1, 2, 3, 4}));
    EXPECT_EQ(GetInts(GL_SCISSOR_BOX, 4), (std::vector<GLint>{2, 2, 5, 5}));
    // No target change is waiting now, so the new viewport reaches GL without another
    // PrepareForDraw.
    manager->SetViewport({0, 0, 6, 6});
    EXPECT_EQ(GetInts(GL_VIEWPORT, 4), (std::vector<GLint>{0, 0, 6, 6})) << "applied at once without an activation";
    const FramebufferRectGLES applied = manager->GetAppliedViewport();
    EXPECT_EQ(applied.width, 6);
}

TEST_F(FramebufferFixture, ClearsAndScissoredClearsReadBackInEveryReadableFormat)
{
    // The clear colours use just 0 and 1 in each channel. Those values survive 565, half-float and
    // float storage exactly, so the results can be compared byte for byte.
    const TextureFormat formats[] = {kTexFormatAlpha8,   kTexFormatRGB24,   kTexFormatRGBA32,   kTexFormatARGB32,
                                     kTexFormatARGBFloat, kTexFormatRGB16,  kTexFormatRGBAHalf, kTexFormatRGBAFloat};
    for (uint32_t targetFormat : {kRGBA8, kRGBA16F})
    {
        SCOPED_TRACE(targetFormat);
        RenderSurfaceGLES* target = MakeColor(8, 8, targetFormat);
        Bind(Setup(target, nullptr));
        ClearTo(ColorRGBAf(1, 0, 0, 1));
        table->Enable(kGLCapScissorTest);
        // The rectangle covers x 2 to 4 and y 3 to 4. GL clears respect the scissor test, so the
        // second clear turns just those pixels blue. The checks below take (3, 3) and (4, 4) from
        // inside and (5, 4) from just past the right edge.
        manager->SetScissor({2, 3, 3, 2});
        ClearTo(ColorRGBAf(0, 0, 1, 1));
        table->Disable(kGLCapScissorTest);
        for (TextureFormat format : formats)
        {
            SCOPED_TRACE(format);
            ImageBuffer image(8, 8, format);
            ASSERT_TRUE(manager->ReadPixels(image, 0, 0, 8, 8, 0, 0));
            ImageBuffer rgba(8, 8, kTexFormatRGBA32);
            // Converting each result to RGBA32 lets one set of expected pixels serve the different
            // formats.
            rgba.BlitImage(image);
            const std::vector<uint8_t> pixels(rgba.GetImageData(), rgba.GetImageData() + 8 * 8 * 4);
            const std::vector<uint8_t> opaque = {0, 0, 0, 255}; // alpha alone converts to black
            const bool alphaOnly = format == kTexFormatAlpha8;
            EXPECT_EQ(Pixel(pixels, 8, 0, 0), alphaOnly ? opaque : kRed);
            EXPECT_EQ(Pixel(pixels, 8, 3, 3), alphaOnly ? opaque : kBlue);
            EXPECT_EQ(Pixel(pixels, 8, 4, 4), alphaOnly ? opaque : kBlue);
            EXPECT_EQ(Pixel(pixels, 8, 5, 4), alphaOnly ? opaque : kRed);
        }
        // Reading back must leave the draw binding where the manager believes it is, or later
        // draws would go to the wrong target.
        EXPECT_EQ(table->GetBoundFramebuffer(0), manager->GetCurrentFramebuffer());
    }
}

TEST_F(FramebufferFixture, ReadPixelsPlacesARectangleInAWiderImageAndRefusesOneThatDoesNotFit)
{
    RenderSurfaceGLES* target = MakeColor(8, 8, kRGBA8);
    Bind(Setup(target, nullptr));
    ClearTo(ColorRGBAf(0, 1, 0, 1));
    ImageBuffer image(10, 6, kTexFormatRGBA32);
    // The value 7 appears in none of the cleared pixels, so an untouched pixel can be told from a
    // written one.
    std::fill(image.GetImageData(), image.GetImageData() + 10 * 6 * 4, uint8_t{7});
    // Reads 4 by 3 pixels from (1, 1) and places them at (5, 2), filling x 5 to 8 and y 2 to 4.
    // The image is wider than the rectangle, so each row has to advance by the image's width of
    // 10, not by 4.
    ASSERT_TRUE(manager->ReadPixels(image, 1, 1, 4, 3, 5, 2));
    const std::vector<uint8_t> pixels(image.GetImageData(), image.GetImageData() + 10 * 6 * 4);
    EXPECT_EQ(Pixel(pixels, 10, 5, 2), kGreen);
    EXPECT_EQ(Pixel(pixels, 10, 8, 4), kGreen);
    EXPECT_EQ(Pixel(pixels, 10, 4, 2), (std::vector<uint8_t>{7, 7, 7, 7})) << "left of the rectangle";
    EXPECT_EQ(Pixel(pixels, 10, 9, 4), (std::vector<uint8_t>{7, 7, 7, 7})) << "right of the rectangle";
    EXPECT_EQ(Pixel(pixels, 10, 5, 5), (std::vector<uint8_t>{7, 7, 7, 7})) << "above the rectangle";

    // Rows would run past the image: refused, nothing written.
    EXPECT_FALSE(manager->ReadPixels(image, 0, 0, 8, 3, 5, 0));
    // Four rows from row 4 would end at 8 in an image 6 rows high.
    EXPECT_FALSE(manager->ReadPixels(image, 0, 0, 4, 4, 0, 4));
    EXPECT_FALSE(manager->ReadPixels(image, 0, 0, 4, 4, -1, 0));
    ImageBuffer compressed(8, 8, kTexFormatDXT1);
    EXPECT_FALSE(manager->ReadPixels(compressed, 0, 0, 8, 8, 0, 0)) << "not a readable format";
}

TEST_F(FramebufferFixture, AMultisampledTargetResolvesIntoATextureCopiesAndReadsBack)
{
    ASSERT_TRUE(GetGraphicsCaps().hasMultisampledRenderTextures);
    ASSERT_FALSE(GetGraphicsCaps().hasMultisampleAutoResolve) << "llvmpipe resolves through blits";
    // The final false asks for a renderbuffer, which holds the 4 samples; it cannot be sampled or
    // read directly, so each step below needs a resolve.
    RenderSurfaceGLES* msaa = MakeColor(8, 8, kRGBA8, kTexDim2D, 0, 4, false);
    EXPECT_EQ(msaa->samples, 4);
    ASSERT_NE(msaa->renderbuffer, 0u);
    Bind(Setup(msaa, nullptr));
    table->BindFramebuffer(0, manager->GetCurrentFramebuffer());
    // GL_SAMPLES describes the bound draw framebuffer, which is why the target is bound explicitly
    // first.
    EXPECT_EQ(table->GetInteger(GL_SAMPLES), 4);
    ClearTo(ColorRGBAf(0, 0, 1, 1));
    ASSERT_TRUE(manager->NeedsResolve(msaa, nullptr));

    // Resolved into a texture.
    RenderSurfaceGLES* resolved = MakeColor(8, 8, kRGBA8);
    manager->ResolveInto(resolved, msaa);
    EXPECT_EQ(Pixel(ReadFramebuffer(manager->GetFramebufferForColor(resolved), 8, 8), 8, 7, 7), kBlue);

    // Read back through a temporary resolve surface, which goes again.
    const size_t cached = manager->GetCachedFramebufferCount();
    ImageBuffer image(8, 8, kTexFormatRGBA32);
    ASSERT_TRUE(manager->ReadPixels(image, 0, 0, 8, 8, 0, 0));
    EXPECT_EQ(Pixel(std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + 256), 8, 2, 5), kBlue);
    // The count would grow with each read-back if the temporary surface were freed without telling
    // the manager.
    EXPECT_EQ(manager->GetCachedFramebufferCount(), cached) << "the temporary surface's framebuffer is dropped";
    EXPECT_EQ(table->GetBoundFramebuffer(0), manager->GetCurrentFramebuffer());

    // The whole multisampled target copied into a texture resolves straight into it.
    RenderSurfaceGLES* copy = MakeColor(8, 8, kRGBA8);
    // Offset and size match the whole source, so no intermediate surface is needed here.
    manager->CopyToTexture(copy, 0, 0, 8, 8);
    EXPECT_EQ(Pixel(ReadFramebuffer(manager->GetFramebufferForColor(copy), 8, 8), 8, 4, 4), kBlue);
    // A region goes through a resolve surface and a copy.
    RenderSurfaceGLES* region = MakeColor(4, 4, kRGBA8);
    // A multisample resolve in ES cannot move or crop the rectangle, so a part of the target takes
    // two steps.
    manager->CopyToTexture(region, 2, 2, 4, 4);
    EXPECT_EQ(Pixel(ReadFramebuffer(manager->GetFramebufferForColor(region), 4, 4), 4, 3, 3), kBlue);
    EXPECT_EQ(table->GetBoundFramebuffer(0), manager->GetCurrentFramebuffer());
}

TEST_F(FramebufferFixture, CopyToTextureCopiesARegionFromTexturesAndFromTheDisplay)
{
    struct Case
    {
        const char* name;
        bool display;
    };
    for (const Case c : {Case{"render texture (drawn with the blit program)", false}, Case{"display (copied)", true}})
    {
        SCOPED_TRACE(c.name);
        RenderSurfaceGLES* source = MakeColor(kWidth, kHeight, kRGBA8);
        Bind(c.display ? display : Setup(source, nullptr));
        ClearTo(ColorRGBAf(1, 0, 0, 1));
        table->Enable(kGLCapScissorTest);
        // Paints x 3 to 4 and y 3 to 4 green on a red background, giving a small mark whose
        // position shows whether the copy used the right offset.
        manager->SetScissor({3, 3, 2, 2});
        ClearTo(ColorRGBAf(0, 1, 0, 1));
        table->Disable(kGLCapScissorTest);
        // The scissor is widened again so that the 2 by 2 rectangle does not stay behind in the
        // manager and limit the copy or the next case.
        manager->SetScissor({0, 0, kWidth, kHeight});

        RenderSurfaceGLES* dest = MakeColor(4, 4, kRGBA8);
        // Copies from (2, 2), so destination (x, y) shows source (x + 2, y + 2): (1, 1) and (2, 2)
        // come from the green pixels (3, 3) and (4, 4), while (0, 0) and (3, 3) come from red
        // ones.
        manager->CopyToTexture(dest, 2, 2, 4, 4);
        const std::vector<uint8_t> pixels = ReadFramebuffer(manager->GetFramebufferForColor(dest), 4, 4);
        EXPECT_EQ(Pixel(pixels, 4, 0, 0), kRed);
        EXPECT_EQ(Pixel(pixels, 4, 1, 1), kGreen);
        EXPECT_EQ(Pixel(pixels, 4, 2, 2), kGreen);
        EXPECT_EQ(Pixel(pixels, 4, 3, 3), kRed);
        EXPECT_EQ(table->GetBoundFramebuffer(0), manager->GetCurrentFramebuffer());
    }
}

TEST_F(FramebufferFixture, DestroyingASurfaceDropsItsFramebuffersHereAtOnceAndElsewhereWhenCurrent)
{
    RenderSurfaceGLES* shared = MakeColor(8, 8, kRGBA8);
    Bind(Setup(shared, nullptr));
    const uint32_t fboA = manager->GetCurrentFramebuffer();

    // A second context (the same GL context here: the table keeps the bookkeeping apart).
    ContextGLES* contextB = contexts->MakeCurrent(0xB);
    FramebufferManagerGLES& managerB = contextB->GetFramebufferManager();
    // Each manager has its own back buffer, and the second one needs it to have somewhere to go
    // when its active target is destroyed.
    MakeDisplay(managerB, defaults.defaultFramebuffer);
    managerB.SetRenderTargets(Setup(shared, nullptr));
    managerB.PrepareForDraw();
    const uint32_t fboB = managerB.GetCurrentFramebuffer();
    // Framebuffer objects are not shared between GL contexts, so each manager caches its own for
    // the same surface.
    ASSERT_NE(fboA, fboB);
    EXPECT_EQ(contexts->GetContextCount(), 2u);

    ConsoleCapture console;
    // Copied out now, because the surface is freed by the next statement.
    const TextureID texture = shared->textureID;
    // The second context is current, so its manager is the one that can delete its framebuffer
    // right away and pass word to the others through the context table.
    Destroy(shared, &managerB);
    EXPECT_FALSE(IsFramebuffer(fboB)) << "the current context's framebuffer goes at once";
    EXPECT_TRUE(IsFramebuffer(fboA)) << "the other context's waits until it is current";
    EXPECT_EQ(FindTextureRecordGLES(texture), nullptr);
    EXPECT_EQ(console.Get(), "RenderTexture warning: Destroying active render texture. Switching to main context.\n");
    // The destroyed surface was the active target, so the pending setup has to move to the back
    // buffer rather than keep a pointer to freed memory.
    EXPECT_EQ(managerB.GetPendingSetup().color[0], managerB.GetBackBufferColor());
    EXPECT_EQ(table->GetBoundFramebuffer(0), defaults.defaultFramebuffer);

    ContextGLES* contextA = contexts->MakeCurrent(ContextTableGLES::kMainContext);
    EXPECT_EQ(&contextA->GetFramebufferManager(), manager);
    RenderSurfaceGLES* color = nullptr;
    RenderSurfaceGLES* depth = nullptr;
    // This is the moment the queued deletion is carried out. The two references receive the
    // targets that are now active, and the colour one must be the back buffer, because the old
    // target is gone.
    manager->OnMakeCurrent(color, depth);
    EXPECT_FALSE(IsFramebuffer(fboA));
    EXPECT_FALSE(manager->IsPendingValid() && manager->GetPendingSetup().color[0] == shared);
    EXPECT_EQ(color, manager->GetBackBufferColor());
}
TEST_F(FramebufferFixture, AnIncompleteFramebufferIsReportedWithItsStatusAndAttachments)
{
    uint32_t fbo = table->GenFramebuffer();
    const uint32_t bound = table->GetBoundFramebuffer(0);
    ConsoleCapture console;
    EXPECT_FALSE(table->CheckFramebuffer(fbo));
    // With nothing attached the detailed description is empty. The check also has to restore the
    // previous binding, which the next line confirms.
    EXPECT_EQ(console.Get(), "OPENGL ERROR, framebuffer fail: INCOMPLETE_MISSING_ATTACHMENT\nDetailed description:\n\n");
    EXPECT_EQ(table->GetBoundFramebuffer(0), bound);

    // 32-bit float RGB cannot be rendered to (Mesa answers UNSUPPORTED); the depth renderbuffer can.
    uint32_t texture = table->CreateTexture(kTexDim2D, 24, 1, 1, 4, 4, 1);
    uint32_t depth = table->CreateRenderbuffer(1, kDepthStencil, 4, 4);
    table->BindFramebuffer(0, fbo);
    table->glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    table->glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    // Attaching needs the framebuffer bound, while the check takes it by name; restoring the
    // binding first shows that the check binds it for itself.
    table->BindFramebuffer(0, bound);
    console.Clear();
    EXPECT_FALSE(table->CheckFramebuffer(fbo));
    char expected[512];
    // GL chooses the object names, so the expected text has to be built from the ones just
    // created.
    std::snprintf(expected, sizeof(expected),
                  "OPENGL ERROR, framebuffer fail: UNSUPPORTED\nDetailed description:\n"
                  "GL_COLOR_ATTACHMENT0 Type:GL_TEXTURE Value:%u\nGL_DEPTH_ATTACHMENT Type:GL_RENDERBUFFER Value:%u\n\n",
                  texture, depth);
    EXPECT_EQ(console.Get(), expected);
    EXPECT_TRUE(table->CheckFramebuffer(defaults.defaultFramebuffer, false));
    // GetFramebufferInfo takes no name and describes the framebuffer that is bound, so the
    // display's has to be bound first.
    table->BindFramebuffer(0, defaults.defaultFramebuffer);
    const FramebufferInfoGLES info = table->GetFramebufferInfo();
    EXPECT_EQ((std::vector<int32_t>{info.redBits, info.greenBits, info.blueBits, info.alphaBits, info.depthBits,
                                    info.stencilBits, info.samples, info.sampleBuffers}),
              (std::vector<int32_t>{8, 8, 8, 8, 24, 8, 0, 0}))
        << "the display's RGBA8 and depth 24 / stencil 8";
    table->DeleteFramebuffer(fbo, bound);
    table->DeleteTexture(texture);
    table->DeleteRenderbuffer(depth);
    // Deleting overwrites the caller's variable with 0xFFFFFFFF, so a name that has been deleted
    // cannot be used again by mistake.
    EXPECT_EQ(fbo, 0xFFFFFFFFu);
    EXPECT_EQ(depth, 0xFFFFFFFFu);
}
} // namespace
} // namespace gles_test
