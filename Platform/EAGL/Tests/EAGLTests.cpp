/*
 * Runs EGL contexts and layer storage against the real driver and checks results through GL
 * queries, layer state and pixels read back. Drawing tests follow one path: make a context
 * current, bind a renderbuffer, have the context allocate it as the layer's storage, draw through
 * a framebuffer, present, then ask for the contents. GL calls act on whichever context the thread
 * has current, so a context is made current before any GL object is created. Reading is lazy, so
 * the moment at which contents are asked for decides which frame is seen.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "Platform/EAGL/EAGL.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIKit.h"

using namespace eagl;

namespace
{
// A failed assertion in SetUp keeps the test body from running, so without EGL the reason is
// reported once instead of a string of GL failures. TearDown still runs after an assertion has
// left a test early, and drops the reference the thread holds on its current context, so the next
// test starts with none.
struct EAGLFixture : ::testing::Test
{
    void SetUp() override
    {
        // Mesa's surfaceless platform with llvmpipe needs no GPU and no display: CI has it.
        ASSERT_TRUE(IsAvailable()) << UnavailableReason();
    }
    void TearDown() override { Context::SetCurrentContext(nullptr); }
};

// A layer of 100 x 50 points at scale 2 with drawable properties as the shell sets them.
Ref<EAGLLayer> MakeLayer()
{
    // Gives 200 x 100 pixels of storage once a context allocates it; until then the layer has no
    // renderbuffer.
    Ref<EAGLLayer> layer = uikit::New<EAGLLayer>();
    layer->SetBounds({0, 0, 100, 50});
    layer->SetContentsScale(2);
    Ref<uikit::Dictionary> properties = uikit::New<uikit::Dictionary>();
    properties->Set(kDrawablePropertyRetainedBacking, uikit::MakeBox(false));
    properties->Set(kDrawablePropertyColorFormat, uikit::MakeBox(std::string(kColorFormatRGBA8)));
    layer->SetDrawableProperties(properties.Get());
    return layer;
}
} // namespace

TEST_F(EAGLFixture, ContextsOfBothAPIsAndTheirShareGroups)
{
    Ref<Context> es3 = Context::Create(kRenderingAPIOpenGLES3);
    Ref<Context> es2 = Context::Create(kRenderingAPIOpenGLES2);
    ASSERT_TRUE(es3);
    ASSERT_TRUE(es2);
    EXPECT_EQ(es3->API(), 3);
    EXPECT_EQ(es2->API(), 2);
    // No share group was passed to either call, so each context began its own.
    EXPECT_NE(es3->GetSharegroup(), es2->GetSharegroup());
    EXPECT_FALSE(Context::Create(1));
    EXPECT_FALSE(Context::Create(kRenderingAPIOpenGLES2, es3->GetSharegroup())); // another API
    EXPECT_NE(GetProcAddress("glDiscardFramebufferEXT"), nullptr);                // suffixed entry points too

    ASSERT_TRUE(Context::SetCurrentContext(es2.Get()));
    EXPECT_EQ(Context::CurrentContext(), es2.Get());
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    EXPECT_EQ(std::string(version).rfind("OpenGL ES ", 0), 0u);
}

TEST_F(EAGLFixture, TexturesAreSharedWithinAShareGroupOnly)
{
    Ref<Context> first = Context::Create(kRenderingAPIOpenGLES3);
    Ref<Context> sibling = Context::Create(kRenderingAPIOpenGLES3, first->GetSharegroup());
    Ref<Context> stranger = Context::Create(kRenderingAPIOpenGLES3);
    ASSERT_TRUE(first && sibling && stranger);
    EXPECT_EQ(sibling->GetSharegroup(), first->GetSharegroup());

    ASSERT_TRUE(Context::SetCurrentContext(first.Get()));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // The bind is needed: glGenTextures only reserves a name, and glIsTexture stays false for it
    // until it is first bound.
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // Completes the upload before another context looks at the shared object.
    glFinish();

    ASSERT_TRUE(Context::SetCurrentContext(sibling.Get()));
    EXPECT_TRUE(glIsTexture(texture));
    ASSERT_TRUE(Context::SetCurrentContext(stranger.Get()));
    EXPECT_FALSE(glIsTexture(texture));

    // The share group outlives the context that made it.
    first = nullptr;
    // The stranger was current when the first context's last reference went, so that context
    // really is gone here. The sibling's reference keeps the share group, and with it the texture.
    ASSERT_TRUE(Context::SetCurrentContext(sibling.Get()));
    EXPECT_TRUE(glIsTexture(texture));
}

TEST_F(EAGLFixture, TheCurrentContextBelongsToOneThread)
{
    Ref<Context> context = Context::Create(kRenderingAPIOpenGLES2);
    ASSERT_TRUE(Context::SetCurrentContext(context.Get()));
    // One reference is the local variable's, the other the thread's.
    EXPECT_EQ(context->RetainCount(), 2); // current contexts are retained
    bool otherSawNone = false, otherCouldTake = true;
    std::thread([&] {
        otherSawNone = Context::CurrentContext() == nullptr;
        // EGL lets a context be current on one thread at a time, so this is refused. The join
        // orders the writes to both flags before the checks that follow.
        otherCouldTake = Context::SetCurrentContext(context.Get()); // current on the main thread
    }).join();
    EXPECT_TRUE(otherSawNone);
    EXPECT_FALSE(otherCouldTake);
    // Letting go here is what allows the second thread to take the context.
    ASSERT_TRUE(Context::SetCurrentContext(nullptr));
    EXPECT_EQ(context->RetainCount(), 1);
    std::thread([&] {
        otherCouldTake = Context::SetCurrentContext(context.Get());
        // The thread ends with it current: it lets go of it.
    }).join();
    EXPECT_TRUE(otherCouldTake);
    // Succeeds only if the finished thread released the context, since it never cleared it itself.
    EXPECT_TRUE(Context::SetCurrentContext(context.Get()));
}

// The limit the player checks its screen against is the one storage allocation keeps: a
// row of it is taken, one pixel more is refused. Asking leaves the thread's context as it was.
TEST_F(EAGLFixture, MaxDrawableSizeIsTheLargestStorageAccepted)
{
    Ref<Context> context = Context::Create(kRenderingAPIOpenGLES2);
    ASSERT_TRUE(Context::SetCurrentContext(context.Get()));
    const int64_t maxSize = MaxDrawableSize();
    ASSERT_GE(maxSize, 4096);
    EXPECT_EQ(Context::CurrentContext(), context.Get());
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    Ref<EAGLLayer> layer = uikit::New<EAGLLayer>();
    // A height of 1 keeps the allocation small: at 4 bytes a pixel, a limit of 16384 costs 64 KiB.
    layer->SetBounds({0, 0, static_cast<double>(maxSize), 1});
    EXPECT_TRUE(context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer.Get()));
    layer->SetBounds({0, 0, static_cast<double>(maxSize + 1), 1});
    EXPECT_FALSE(context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer.Get()));
    // Detaching works on the bound renderbuffer, so it comes before the deletion, which would
    // unbind it.
    EXPECT_TRUE(context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, nullptr));
    glDeleteRenderbuffers(1, &renderbuffer);
}

TEST_F(EAGLFixture, DrawableStorageFollowsBoundsTimesScale)
{
    Ref<Context> context = Context::Create(kRenderingAPIOpenGLES3);
    ASSERT_TRUE(Context::SetCurrentContext(context.Get()));
    Ref<EAGLLayer> layer = MakeLayer();
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    // Generating a name does not bind it, so the binding is still 0.
    EXPECT_FALSE(context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer.Get())); // nothing bound
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // A renderbuffer is bound by now, so the wrong target alone causes the refusal.
    EXPECT_FALSE(context->RenderbufferStorageFromDrawable(GL_TEXTURE_2D, layer.Get()));
    ASSERT_TRUE(context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer.Get()));
    GLint width = 0, height = 0, format = 0;
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_INTERNAL_FORMAT, &format);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 100);
    EXPECT_EQ(format, GL_RGBA8);
    EXPECT_EQ(layer->StorageWidth(), 200u);

    // New bounds take effect at the next allocation.
    layer->SetBounds({0, 0, 33.7, 10});
    ASSERT_TRUE(context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer.Get()));
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    // 33.7 x 2 = 67.4, truncated to 67. Truncating the points before scaling would give 66,
    // rounding them first 68.
    EXPECT_EQ(width, 67);

    // Unknown colour formats and empty layers are refused; a null drawable detaches.
    layer->DrawableProperties()->Set(kDrawablePropertyColorFormat, uikit::MakeBox(std::string("EAGLColorFormatSRGBA8")));
    EXPECT_FALSE(context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer.Get()));
    Ref<EAGLLayer> empty = uikit::New<EAGLLayer>();
    EXPECT_FALSE(context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, empty.Get()));
    EXPECT_TRUE(context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, nullptr));
    EXPECT_EQ(layer->StorageRenderbuffer(), 0u);
    // The renderbuffer is still bound, but it is no layer's storage any more.
    EXPECT_FALSE(context->PresentRenderbuffer(GL_RENDERBUFFER));
    glDeleteRenderbuffers(1, &renderbuffer);
}

TEST_F(EAGLFixture, APresentedClearColourIsReadBackWithTheCallersStateKept)
{
    for (int64_t api : {kRenderingAPIOpenGLES2, kRenderingAPIOpenGLES3})
    {
        Ref<Context> context = Context::Create(api);
        ASSERT_TRUE(Context::SetCurrentContext(context.Get()));
        Ref<EAGLLayer> layer = MakeLayer();
        GLuint renderbuffer = 0, framebuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        ASSERT_TRUE(context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer.Get()));
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Attached after the allocation, because a renderbuffer without storage would leave the
        // framebuffer incomplete.
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // The bottom half green: the read-back image must have it at the bottom.
        glEnable(GL_SCISSOR_TEST);
        // GL counts rows from the bottom, so y 0 to 49 is the lower half. In the image, whose
        // first row is the top, that becomes rows 50 to 99.
        glScissor(0, 0, 200, 50);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        // Differs from GL's default of 4, so a read that put back the default instead of the
        // caller's value would show up below.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);

        ASSERT_TRUE(context->PresentRenderbuffer(GL_RENDERBUFFER));
        // The pixels are read from the renderbuffer here, not in the present, so the state checks
        // below cover both steps.
        const uikit::Image& image = layer->Contents();
        ASSERT_EQ(image.width, 200u);
        ASSERT_EQ(image.height, 100u);
        // Red is the highest byte and alpha the lowest: 0xFF0000FF is opaque red. The two opposite
        // corners together catch an image left upside down.
        EXPECT_EQ(image.PixelRGBA(0, 0), 0xFF0000FFu) << api;
        EXPECT_EQ(image.PixelRGBA(199, 99), 0x00FF00FFu) << api;
        EXPECT_EQ(layer->PresentCount(), 1u);

        GLint binding = 0, alignment = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &binding);
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        EXPECT_EQ(binding, static_cast<GLint>(framebuffer));
        EXPECT_EQ(alignment, 1);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        const std::filesystem::path png = std::filesystem::temp_directory_path() / "talvo-eagl-present.png";
        ASSERT_TRUE(uikit::WritePNG(png.c_str(), image));
        char signature[8] = {};
        FILE* file = std::fopen(png.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fread(signature, 1, 8, file), 8u);
        std::fclose(file);
        // A PNG file starts with a non-ASCII byte followed by these three letters, hence the
        // offset of 1.
        EXPECT_EQ(std::string(signature + 1, 3), "PNG");
        std::filesystem::remove(png);

        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &renderbuffer);
        // Drops the thread's reference, so the context ends with this pass and the other API
        // starts with none current.
        Context::SetCurrentContext(nullptr);
    }
}

TEST_F(EAGLFixture, TheLayerClassIsFoundByName)
{
    uikit::EnsureBuiltInClassesRegistered();
    EAGLLayer::StaticClass();
    // The class is looked up by its platform name, which differs from the C++ one.
    uikit::Class* cls = uikit::ClassFromString("CAEAGLLayer");
    ASSERT_NE(cls, nullptr);
    EXPECT_TRUE(cls->IsSubclassOfClass(uikit::Layer::StaticClass()));
    uikit::Ref<uikit::Object> layer = cls->CreateInstance();
    // The cast checks the C++ type of the instance, which the class record alone would not prove.
    EXPECT_NE(dynamic_cast<EAGLLayer*>(layer.Get()), nullptr);
}

namespace
{
// A host keeping no frames that reads the frame of one chosen present, while it is
// presented, as talvo-player's host does for --png-frames.
class ReadingOneFrameHost : public uikit::HeadlessHost
{
public:
    // Options is static because it runs before the base class is constructed.
    explicit ReadingOneFrameHost(uint64_t wanted) : uikit::HeadlessHost(Options()), m_Wanted(wanted) {}
    void LayerPresented(uikit::Layer& layer) override
    {
        uikit::HeadlessHost::LayerPresented(layer);
        // The base has counted this present already, so counting starts at 1 and the wanted frame
        // is the last presented one.
        if (PresentCount() == m_Wanted)
            read = LastPresentedFrame().PixelRGBA(0, 0);
    }
    // Stays 0 if the wanted present never comes, which matches none of the colours tested.
    uint32_t read = 0;

private:
    static uikit::HeadlessHostOptions Options()
    {
        uikit::HeadlessHostOptions options;
        options.configureScreen = false;
        options.keepFrames = false;
        return options;
    }
    uint64_t m_Wanted;
};
} // namespace

// A host that keeps no frames gets the frame it asks for while it is presented, whatever
// was presented before and not read; a frame not read when its storage goes leaves the
// last frame read.
TEST_F(EAGLFixture, FramesAreReadBackOnlyWhenAskedForAndAsPresented)
{
    const uint32_t colours[] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFFFFu};
    // 1 has no earlier frame, 2 follows one unread frame, and 4 follows three and has none after
    // it.
    for (uint64_t wanted : {1u, 2u, 4u})
    {
        SCOPED_TRACE(wanted);
        ReadingOneFrameHost host(wanted);
        uikit::SetHost(&host);
        Ref<Context> context = Context::Create(kRenderingAPIOpenGLES3);
        ASSERT_TRUE(Context::SetCurrentContext(context.Get()));
        Ref<EAGLLayer> layer = MakeLayer();
        GLuint renderbuffer = 0, framebuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        ASSERT_TRUE(context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, layer.Get()));
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer);
        for (uint32_t colour : colours)
        {
            // Takes the colour apart by bytes: 0x00FF00FF gives red 0, green 255 / 255 = 1 and
            // blue 0. Alpha is fixed at 1, as the low byte is FF in all four.
            glClearColor((colour >> 24) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            // The host is called during the present, before the next clear overwrites the same
            // renderbuffer; a later read would find a later colour.
            ASSERT_TRUE(context->PresentRenderbuffer(GL_RENDERBUFFER));
        }
        EXPECT_EQ(host.read, colours[wanted - 1]);
        EXPECT_EQ(layer->PresentCount(), 4u);
        // The last frame, not read yet, goes with the storage: the contents stay the one read.
        EXPECT_TRUE(context->RenderbufferStorageFromDrawable(GL_RENDERBUFFER, nullptr));
        // With 1 wanted, the white fourth frame is pending and is dropped, so red remains. With 4
        // wanted, white was already read and stays.
        EXPECT_EQ(layer->Contents().PixelRGBA(0, 0), colours[wanted - 1]);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(1, &renderbuffer);
        Context::SetCurrentContext(nullptr);
        // The host is local to this pass, so it is unset before it is destroyed.
        uikit::SetHost(nullptr);
    }
}
