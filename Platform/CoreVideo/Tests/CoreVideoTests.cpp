/*
 * Drives the pixel buffers and both texture caches through their public calls, checking status
 * codes, texel values and lifetimes. The GL tests share a fixture that supplies a context, which a
 * test makes current before its own GL calls; ReadTexel then reads a texture back through a
 * framebuffer. The buffer and Metal tests run without that fixture. Live counts and the creation
 * failure switch are process-wide, so counts are compared with an earlier reading and the switch
 * is turned off again after use.
 */
#include <gtest/gtest.h>

#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>

#include "Platform/CoreVideo/CoreVideo.h"

using namespace corevideo;

namespace
{
struct CoreVideoFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(eagl::IsAvailable()) << eagl::UnavailableReason();
        context = eagl::Context::Create(eagl::kRenderingAPIOpenGLES3);
        ASSERT_TRUE(context);
    }
    void TearDown() override
    {
        // TearDown runs even after a failed ASSERT, so the process-wide switch cannot stay on for
        // the next test.
        SetTextureCacheCreationFails(false);
        eagl::Context::SetCurrentContext(nullptr);
    }
    Ref<eagl::Context> context;
};

Ref<PixelBuffer> MakeBuffer(uint32_t w, uint32_t h)
{
    Ref<PixelBuffer> buffer;
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a Ref cannot do.
    EXPECT_EQ(PixelBufferCreate(w, h, kPixelFormat32BGRA, nullptr, buffer), kReturnSuccess);
    return buffer;
}

// Reads texel (x, y) of a 2D texture as RGBA through a framebuffer of its own.
uint32_t ReadTexel(uint32_t texture, int x, int y)
{
    // A context must be current here. Framebuffer 0 is bound on return, whatever was bound before.
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    uint8_t rgba[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fb);
    // Red lands in the top byte and alpha in the lowest: the bytes 30 20 10 FF become 0x302010FF.
    return static_cast<uint32_t>(rgba[0]) << 24 | rgba[1] << 16 | rgba[2] << 8 | rgba[3];
}
} // namespace

TEST(CoreVideoPixelBuffers, CreationChecksFormatAndSize)
{
    Ref<PixelBuffer> buffer;
    EXPECT_EQ(PixelBufferCreate(4, 4, 0x32767579u, nullptr, buffer), kReturnInvalidPixelFormat);
    EXPECT_FALSE(buffer);
    // Zero in either direction, one past the limit, and the largest uint32_t, which has to be
    // turned down before any byte size is computed from it.
    const uint32_t sizes[][2] = {{0, 4}, {4, 0}, {kMaxPixelBufferSize + 1, 1}, {1, 0xFFFFFFFFu}};
    for (const auto& size : sizes)
    {
        EXPECT_EQ(PixelBufferCreate(size[0], size[1], kPixelFormat32BGRA, nullptr, buffer), kReturnInvalidSize);
        EXPECT_FALSE(buffer);
    }
    PixelBufferAttributes attributes;
    attributes.openGLESCompatible = true;
    ASSERT_EQ(PixelBufferCreate(3, 2, kPixelFormat32BGRA, &attributes, buffer), kReturnSuccess);
    EXPECT_EQ(buffer->BytesPerRow(), 64u); // rows padded
    EXPECT_EQ(buffer->DataSize(), 128u);
    EXPECT_TRUE(buffer->Attributes().openGLESCompatible);
    for (size_t i = 0; i < buffer->DataSize(); ++i)
        ASSERT_EQ(buffer->BaseAddress()[i], 0);
}

TEST_F(CoreVideoFixture, GLTexturesCarryTheBuffersTexelsAndGoWithTheirLastReference)
{
    Ref<GLESTextureCache> cache;
    ASSERT_EQ(GLESTextureCacheCreate(context.Get(), cache), kReturnSuccess);
    Ref<PixelBuffer> buffer = MakeBuffer(3, 2);
    // Row 1, texel 2: blue 0x10, green 0x20, red 0x30, alpha 0xFF.
    uint8_t* texel = buffer->BaseAddress() + buffer->BytesPerRow() + 2 * 4;
    // This is byte 64 + 2 * 4 = 72 of the buffer. Memory holds blue first while the read-back has
    // red first, so the expected value is the same whether the driver took BGRA or the bytes were
    // swapped on the way.
    texel[0] = 0x10;
    texel[1] = 0x20;
    texel[2] = 0x30;
    texel[3] = 0xFF;

    Ref<GLESTexture> texture;
    ASSERT_EQ(GLESTextureCacheCreateTextureFromImage(cache.Get(), buffer.Get(), GL_TEXTURE_2D, GL_RGBA, 3, 2,
                                                     GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, texture),
              kReturnSuccess);
    EXPECT_EQ(eagl::Context::CurrentContext(), nullptr); // the cache's context was only borrowed
    // The creation left no context current, so one must be set before the test reads through GL
    // itself.
    ASSERT_TRUE(eagl::Context::SetCurrentContext(context.Get()));
    const uint32_t name = texture->Name();
    ASSERT_NE(name, 0u);
    EXPECT_EQ(ReadTexel(name, 2, 1), 0x302010FFu);
    EXPECT_EQ(ReadTexel(name, 0, 0), 0x00000000u);

    // A new frame in the same buffer.
    texel[2] = 0xC0;
    // Reload uploads into the same GL name, so the name read earlier stays valid and only the red
    // byte differs.
    ASSERT_TRUE(texture->Reload());
    EXPECT_EQ(ReadTexel(name, 2, 1), 0xC02010FFu);

    const uint64_t live = GLESTexture::LiveCount();
    texture = nullptr;
    EXPECT_EQ(GLESTexture::LiveCount(), live - 1);
    // The context is still current, as this question needs; once GL has deleted a name it is no
    // texture any more.
    EXPECT_EQ(glIsTexture(name), GL_FALSE);
}

TEST_F(CoreVideoFixture, BadRequestsAndTheFailureSwitchAnswerErrors)
{
    Ref<GLESTextureCache> cache;
    EXPECT_EQ(GLESTextureCacheCreate(nullptr, cache), kReturnInvalidArgument);
    SetTextureCacheCreationFails(true);
    EXPECT_NE(GLESTextureCacheCreate(context.Get(), cache), kReturnSuccess);
    EXPECT_FALSE(cache);
    SetTextureCacheCreationFails(false);
    ASSERT_EQ(GLESTextureCacheCreate(context.Get(), cache), kReturnSuccess);

    Ref<PixelBuffer> buffer = MakeBuffer(4, 4);
    Ref<GLESTexture> texture;
    struct Case
    {
        uint32_t target, width, height, format, type;
        size_t plane;
        int32_t expected;
    };
    // Each row breaks one rule and keeps the others, so the status shows which check refused it:
    // the 5 x 4 request has a good target, format, type and plane and fails on its width alone.
    const Case cases[] = {
        {GL_TEXTURE_2D, 5, 4, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, kReturnInvalidSize}, // wider than the buffer
        {GL_TEXTURE_2D, 4, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, kReturnInvalidSize},
        {GL_TEXTURE_2D, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, 0, kReturnInvalidPixelFormat},
        {GL_TEXTURE_2D, 4, 4, GL_BGRA_EXT, GL_FLOAT, 0, kReturnInvalidPixelFormat},
        {GL_TEXTURE_2D, 4, 4, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 1, kReturnInvalidArgument},
        {GL_TEXTURE_CUBE_MAP, 4, 4, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, kReturnInvalidArgument},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GLESTextureCacheCreateTextureFromImage(cache.Get(), buffer.Get(), c.target, GL_RGBA, c.width,
                                                         c.height, c.format, c.type, c.plane, texture),
                  c.expected);
        EXPECT_FALSE(texture);
    }
    EXPECT_EQ(GLESTextureCacheCreateTextureFromImage(cache.Get(), nullptr, GL_TEXTURE_2D, GL_RGBA, 1, 1, GL_BGRA_EXT,
                                                     GL_UNSIGNED_BYTE, 0, texture),
              kReturnInvalidArgument);
}

TEST_F(CoreVideoFixture, CacheTexturesCanBeRenderedInto)
{
    Ref<GLESTextureCache> cache;
    ASSERT_EQ(GLESTextureCacheCreate(context.Get(), cache), kReturnSuccess);
    Ref<PixelBuffer> buffer = MakeBuffer(8, 8);
    Ref<GLESTexture> texture;
    ASSERT_EQ(GLESTextureCacheCreateTextureFromImage(cache.Get(), buffer.Get(), GL_TEXTURE_2D, GL_RGBA, 8, 8,
                                                     GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0, texture),
              kReturnSuccess);
    ASSERT_TRUE(eagl::Context::SetCurrentContext(context.Get()));
    GLuint fb = 0;
    glGenFramebuffers(1, &fb);
    glBindFramebuffer(GL_FRAMEBUFFER, fb);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->Name(), 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // The buffer's texels are all zero, so 255 in green with 0 in red can only come from this
    // clear reaching the texture.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    uint8_t rgba[4] = {};
    glReadPixels(4, 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    EXPECT_EQ(rgba[1], 255);
    EXPECT_EQ(rgba[0], 0);
    glDeleteFramebuffers(1, &fb);
    // GL keeps an error until it is asked for, so this also covers the upload and the framebuffer
    // calls before it.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(CoreVideoMetal, TexturesShareTheBuffersMemory)
{
    Ref<mtl::Device> device = uikit::New<mtl::Device>();
    Ref<MetalTextureCache> cache;
    ASSERT_EQ(MetalTextureCacheCreate(device.Get(), cache), kReturnSuccess);
    Ref<PixelBuffer> buffer = MakeBuffer(5, 3);
    Ref<MetalTexture> texture;
    EXPECT_EQ(MetalTextureCacheCreateTextureFromImage(cache.Get(), buffer.Get(), mtl::kPixelFormatRGBA8Unorm, 5, 3, 0,
                                                      texture),
              kReturnInvalidPixelFormat);
    EXPECT_EQ(MetalTextureCacheCreateTextureFromImage(cache.Get(), buffer.Get(), mtl::kPixelFormatBGRA8Unorm, 6, 3, 0,
                                                      texture),
              kReturnInvalidSize);
    ASSERT_EQ(MetalTextureCacheCreateTextureFromImage(cache.Get(), buffer.Get(), mtl::kPixelFormatBGRA8Unorm, 5, 3, 0,
                                                      texture),
              kReturnSuccess);
    mtl::Texture* t = texture->GetTexture();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->PixelFormat(), mtl::kPixelFormatBGRA8Unorm);
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    t->Fill(white);
    // The alpha byte of the last texel, in row 2 at texel 4: 2 * 64 + 4 * 4 + 3 = 147. Byte 148 is
    // the first of that row's padding and would turn white if the fill ran over the full 64-byte
    // rows.
    EXPECT_EQ(buffer->BaseAddress()[2 * buffer->BytesPerRow() + 4 * 4 + 3], 0xFF);
    EXPECT_EQ(buffer->BaseAddress()[2 * buffer->BytesPerRow() + 5 * 4], 0x00); // row padding untouched

    // The texture keeps the buffer alive.
    Ref<mtl::Texture> held(t);
    // Dropping the buffer reference and the wrapper does not move the count, because the Metal
    // texture in held still owns a reference; releasing held frees the buffer.
    const uint64_t buffers = PixelBuffer::LiveCount();
    buffer = nullptr;
    texture = nullptr;
    EXPECT_EQ(PixelBuffer::LiveCount(), buffers);
    held = nullptr;
    EXPECT_EQ(PixelBuffer::LiveCount(), buffers - 1);

    SetTextureCacheCreationFails(true);
    EXPECT_EQ(MetalTextureCacheCreate(device.Get(), cache), kReturnCreationRefused);
    // There is no fixture here to do it, so the test turns the switch off itself.
    SetTextureCacheCreationFails(false);
}
