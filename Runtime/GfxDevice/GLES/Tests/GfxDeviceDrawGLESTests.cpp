// The OpenGL ES device drawing on llvmpipe at level 1, level 2 and under the iOS-class
// profile (one process each): clears, scissored clears, blended and depth-tested
// triangles, a textured quad, a render-texture pass, render-texture objects and a screen
// capture, a font glyph rendered into its texture, read back through the device and compared with golden PNGs in Tests/Golden
// (TALVO_WRITE_GOLDEN_IMAGES=1 rewrites them) and at sample points; GL's own answers after
// state objects; buffer writes read back from GL.
#include <gtest/gtest.h>

#include <EGL/egl.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "Runtime/GfxDevice/GLES/CapsProfileGLES.h"
#include "Runtime/GfxDevice/GLES/DrawBufferGLES.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Runtime/GfxDevice/GLES/Tests/GLESTestHelpers.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/Image/ImageDecoder.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenCapture.h"
#include "Runtime/Graphics/Tests/TextureClassesSetup.h"
#include "Runtime/Text/RichTextTags.h"
#include "Runtime/Text/Tests/FontFixture.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Graphics/VertexData.h"

namespace gles_test
{
namespace
{
// The display is 64 x 64. Pixel positions and golden images in the tests are worked out from this
// size: clip x 0, for example, is the edge between pixels 31 and 32.
constexpr int32_t kSize = 64;

// One way to run the whole suite. The name goes into the process claim in SetUp and into the test
// names, so it has to be unique and made of letters, digits or underscores.
struct DrawSetup
{
    const char* name;
    GfxDeviceRenderer renderer;
    bool iosProfile;
};

// The display the device renders into: RGBA8 and depth 24 / stencil 8 renderbuffers.
DisplayFramebufferGLES s_Display;

// Plugged into PlatformGLES as a plain function pointer, which can capture nothing; the display is
// therefore a file-wide variable that SetUp fills and TearDown clears. With framebuffer 0 it
// reports that there is no display.
bool DisplayFramebuffer(DisplayFramebufferGLES& out)
{
    out = s_Display;
    return s_Display.framebuffer != 0;
}


// A colour-per-draw program: clip-space positions from attribute 0, texture coordinates
// from them, and either a uniform colour or the texture on unit 0 times it.
const char* const kVertex100 = "#version 100\n"
                               "attribute vec3 a_position;\n"
                               "varying vec2 v_uv;\n"
                               "void main() { v_uv = a_position.xy * 0.5 + 0.5; gl_Position = vec4(a_position, 1.0); }\n";
// mix() gives u_color at weight 0 and the texel times u_color at weight 1, so one program serves
// plain and textured draws. With white as the colour the texel comes out unchanged.
const char* const kFragment100 = "#version 100\n"
                                 "precision mediump float;\n"
                                 "uniform vec4 u_color;\n"
                                 "uniform sampler2D u_texture;\n"
                                 "uniform float u_textured;\n"
                                 "varying vec2 v_uv;\n"
                                 "void main() { gl_FragColor = mix(u_color, texture2D(u_texture, v_uv) * u_color, "
                                 "u_textured); }\n";
// Draws the same picture as the 1.00 pair. The two pairs have to stay equal in effect, because all
// setups are compared with the same golden images.
const char* const kVertex300 = "#version 300 es\n"
                               "layout(location = 0) in vec3 a_position;\n"
                               "out vec2 v_uv;\n"
                               "void main() { v_uv = a_position.xy * 0.5 + 0.5; gl_Position = vec4(a_position, 1.0); }\n";
const char* const kFragment300 = "#version 300 es\n"
                                 "precision mediump float;\n"
                                 "uniform vec4 u_color;\n"
                                 "uniform sampler2D u_texture;\n"
                                 "uniform float u_textured;\n"
                                 "in vec2 v_uv;\n"
                                 "out vec4 o_color;\n"
                                 "void main() { o_color = mix(u_color, texture(u_texture, v_uv) * u_color, "
                                 "u_textured); }\n";

// Holds the context, the device, one program and the buffers of a single test. SetUp leaves a
// frame open with the viewport over the whole display, so a test can draw at once, and TearDown
// ends that frame; a test that ends it has to begin another.
struct DeviceDrawFixture : ::testing::TestWithParam<DrawSetup>
{
    void SetUp() override
    {
        const DrawSetup& setup = GetParam();
        // A process serves one setup, so a test that cannot claim it is skipped. GoogleTest still
        // calls TearDown after a skip or a failed assertion here, which is why TearDown checks the
        // device and the texture id map before using them.
        if (!ClaimProcessForGLSetup(std::string("llvmpipe-device-") + setup.name))
            GTEST_SKIP() << "runs in a process of its own (through CTest)";
        ResetGraphicsCaps();
        // The context comes first: MakeDisplay creates the display's renderbuffers in it, and the
        // device makes GL calls while it is being created.
        context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
        ASSERT_TRUE(context->IsCurrent()) << eagl::UnavailableReason();
        s_Display = context->MakeDisplay(kSize, kSize);
        PlatformGLES platform;
        platform.capsProfile = setup.iosProfile ? &GetIOSES3CapsProfile() : nullptr;
        platform.getDisplayFramebuffer = &DisplayFramebuffer;
        SetPlatformGLES(platform);
        GfxDevicePlatform devicePlatform;
        devicePlatform.selectedRenderingAPI = [] { return 3; };
        SetGfxDevicePlatform(devicePlatform);
        TextureIdMap::Initialize();
        {
            ConsoleCapture quiet;
            device.reset(CreateGfxDeviceGLES(setup.renderer));
        }
        ASSERT_NE(nullptr, device);
        gl = &device->GetFunctions();
        // An assertion that fails in MakeProgram leaves only that method. SetUp goes on to its
        // end, and GoogleTest then does not run the test body.
        MakeProgram();
        device->BeginFrame();
        device->SetViewport(RectInt{0, 0, kSize, kSize});
    }
    void TearDown() override
    {
        if (device != nullptr)
        {
            // Buffers and the program are deleted through the device and its function table, so
            // they go before the device does.
            for (GfxBuffer* buffer : buffers)
                device->DeleteBuffer(buffer);
            if (program != 0)
                gl->DeleteProgram(program);
            device->EndFrame();
        }
        // The device goes while its context is still alive and the map and hooks it was made with
        // are in place. Resetting the context earlier would leave the device's own clean-up
        // without a GL to call.
        device.reset();
        s_Display = DisplayFramebufferGLES();
        if (TextureIdMap::IsInitialized())
            TextureIdMap::Uninitialize();
        SetPlatformGLES(PlatformGLES());
        SetGfxDevicePlatform(GfxDevicePlatform());
        context.reset();
        ResetGraphicsCaps();
    }

    void MakeProgram()
    {
        // Level 1 takes GLSL ES 1.00, the other levels take 3.00.
        const bool es2 = device->GetDeviceLevel() == 1;
        uint32_t vs = gl->CreateShader(0, es2 ? kVertex100 : kVertex300);
        // Stage 0 is the vertex shader and 4 the fragment shader; the three zeros given to
        // CreateProgram are the stages between them, left out here.
        uint32_t fs = gl->CreateShader(4, es2 ? kFragment100 : kFragment300);
        ASSERT_TRUE(gl->CheckShader(vs));
        ASSERT_TRUE(gl->CheckShader(fs));
        program = gl->CreateProgram(vs, 0, 0, 0, fs);
        // Has to come before the link, which is when GL applies it. The 1.00 shader has no layout
        // qualifier, and DrawRect feeds the positions through attribute 0.
        gl->glBindAttribLocation(program, 0, "a_position");
        gl->LinkProgram(program);
        ASSERT_TRUE(gl->CheckProgram(program));
        // The linked program no longer needs the shader objects; GL keeps those that are still
        // attached until the program itself goes.
        gl->DeleteShader(vs);
        gl->DeleteShader(fs);
        colorLocation = gl->glGetUniformLocation(program, "u_color");
        texturedLocation = gl->glGetUniformLocation(program, "u_textured");
        textureLocation = gl->glGetUniformLocation(program, "u_texture");
    }

    // Two triangles over the rectangle (clip space) at depth z, in the colour given.
    void DrawRect(float x0, float y0, float x1, float y1, float z, const ColorRGBAf& color, bool textured = false)
    {
        // The triangles share the diagonal from (x1, y0) to (x0, y1). Each vertex is three floats,
        // 12 bytes, which is the stride given with the stream below.
        const float vertices[] = {x0, y0, z, x1, y0, z, x0, y1, z, x1, y0, z, x1, y1, z, x0, y1, z};
        // Each call makes a buffer of its own and leaves it to TearDown, so a test may draw
        // several rectangles without one overwriting the vertices of another.
        VertexBuffer* buffer = device->CreateVertexBuffer();
        buffers.push_back(buffer);
        device->UpdateBuffer(buffer, 0, 0, sizeof(vertices), vertices, 0);
        ChannelInfo channels[kShaderChannelCount] = {};
        channels[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        VertexChannelBindings bindings;
        bindings.Bind(0, kVertexCompVertex);
        // The device's front faces are clockwise; these rectangles are wound either way.
        GfxRasterState noCulling;
        device->SetRasterState(device->CreateRasterState(noCulling));
        // glUniform calls go to whichever program is current, so the bind has to come before them.
        device->BindProgram(program, false, 0);
        const float rgba[4] = {color.r, color.g, color.b, color.a};
        const float textureWeight = textured ? 1.0f : 0.0f;
        const GLint unit = 0;
        gl->glUniform4fv(colorLocation, 1, rgba);
        gl->glUniform1fv(texturedLocation, 1, &textureWeight);
        gl->glUniform1iv(textureLocation, 1, &unit);
        const VertexStreamSource stream{buffer, 12};
        const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 6, 1};
        device->DrawBuffers(nullptr, &stream, 1, &range, 1, device->GetVertexDeclaration(channels), bindings);
    }

    // The frame read back through the device, compared with its golden image when named
    // (one per scene: every level and profile must draw the same picture).
    std::vector<uint8_t> ReadBack(const char* golden = nullptr)
    {
        // Row 0 is the bottom of the picture and each pixel is four bytes, red first. The image
        // reference only points into this vector, so the vector must not be resized before the
        // readback is done.
        std::vector<uint8_t> pixels(static_cast<size_t>(kSize * kSize * 4), 0);
        ImageReference image(kSize, kSize, kSize * 4, kTexFormatRGBA32, pixels.data());
        EXPECT_TRUE(device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0));
        if (golden != nullptr)
        {
            // CompareWithGolden answers with an empty text when the pictures agree, so a failure
            // prints its explanation.
            EXPECT_EQ("", golden_image::CompareWithGolden(TALVO_GLES_GOLDEN_DIR, golden, kSize, kSize, pixels, 3))
                << GetParam().name;
        }
        return pixels;
    }
    // Allows a difference of 2 per channel, because rounding is left to the driver: 0.5 * 255 =
    // 127.5 may come back as 127 or 128. The position has to lie inside the frame, 0 to 63 both
    // ways. A failure prints the four channels that were found.
    static ::testing::AssertionResult PixelIs(const std::vector<uint8_t>& pixels, int32_t x, int32_t y,
                                              std::array<int, 4> expected)
    {
        const size_t at = static_cast<size_t>((y * kSize + x) * 4);
        for (int c = 0; c < 4; ++c)
        {
            if (std::abs(pixels[at + c] - expected[c]) > 2)
                return ::testing::AssertionFailure()
                       << "(" << x << ", " << y << ") is " << int(pixels[at]) << "," << int(pixels[at + 1]) << ","
                       << int(pixels[at + 2]) << "," << int(pixels[at + 3]);
        }
        return ::testing::AssertionSuccess();
    }
    // Factors one and zero with all channels written: the source replaces the target, whatever
    // blending was set before.
    const DeviceBlendState* OpaqueBlend() { return device->CreateBlendState(BlendDesc(15, 1, 0)); }
    // The same factors serve colour and alpha. As the tests below show, mask 15 writes all four
    // channels, 8 only red, and 5 green and alpha.
    static GfxBlendState BlendDesc(uint32_t mask, uint8_t src, uint8_t dst)
    {
        GfxBlendState state;
        state.renderTargetWriteMask = mask;
        state.srcBlend = state.srcBlendAlpha = src;
        state.dstBlend = state.dstBlendAlpha = dst;
        return state;
    }
    // Starts at -1 because glGetIntegerv leaves the value alone on an error, and no check here
    // expects -1.
    GLint GetInt(GLenum name)
    {
        GLint value = -1;
        gl->glGetIntegerv(name, &value);
        return value;
    }

    std::unique_ptr<GLESTestContext> context;
    // Declared after the context, so that member destruction alone would also take the device down
    // first.
    std::unique_ptr<GfxDeviceGLES, GfxDeviceGLESDeleter> device;
    FunctionTableGLES* gl = nullptr;
    uint32_t program = 0;
    GLint colorLocation = -1, texturedLocation = -1, textureLocation = -1;
    // Deleted in TearDown. A test that creates a buffer itself adds it here instead of deleting
    // it.
    std::vector<GfxBuffer*> buffers;
};

const ColorRGBAf kDrawRed(1, 0, 0, 1);
const ColorRGBAf kDrawGreen(0, 1, 0, 1);
const ColorRGBAf kDrawBlue(0, 0, 1, 1);
} // namespace

TEST_P(DeviceDrawFixture, ClearsAndScissoredClearsReadBack)
{
    device->Clear(1 | 2 | 4, kDrawRed, 1.0f, 0);
    // Covers pixels 16 to 47 both ways, so (47, 47) is the last green one and (48, 48) is red
    // again. The first clear ran without a scissor and reached the whole display.
    device->SetScissorRect(RectInt{16, 16, 32, 32});
    device->Clear(1, kDrawGreen, 1.0f, 0);
    device->DisableScissor();
    const std::vector<uint8_t> pixels = ReadBack("gles_clears");
    EXPECT_TRUE(PixelIs(pixels, 2, 2, {255, 0, 0, 255}));
    EXPECT_TRUE(PixelIs(pixels, 32, 32, {0, 255, 0, 255}));
    EXPECT_TRUE(PixelIs(pixels, 47, 47, {0, 255, 0, 255}));
    EXPECT_TRUE(PixelIs(pixels, 48, 48, {255, 0, 0, 255}));
    EXPECT_TRUE(PixelIs(pixels, 63, 63, {255, 0, 0, 255}));
}

TEST_P(DeviceDrawFixture, BlendedTrianglesMixWithTheTarget)
{
    device->Clear(1, kDrawBlue, 1.0f, 0);
    device->SetBlendState(device->CreateBlendState(BlendDesc(15, 5, 10))); // source alpha, one minus source alpha
    // Red at alpha 0.5 over opaque blue gives red 0.5, blue 0.5 and alpha 0.5 * 0.5 + 1 * 0.5 =
    // 0.75, which is the 128, 0, 128, 191 expected below.
    DrawRect(-1, -1, 0, 1, 0, ColorRGBAf(1, 0, 0, 0.5f));
    device->SetBlendState(device->CreateBlendState(BlendDesc(8, 1, 0))); // red only
    // White through the red mask only raises red to 255; green stays 0, and blue and alpha stay
    // 255 from the clear.
    DrawRect(0, -1, 1, 1, 0, ColorRGBAf(1, 1, 1, 1));
    const std::vector<uint8_t> pixels = ReadBack("gles_blending");
    EXPECT_TRUE(PixelIs(pixels, 16, 32, {128, 0, 128, 191}));
    EXPECT_TRUE(PixelIs(pixels, 48, 32, {255, 0, 255, 255})) << "the colour mask kept green, blue and alpha";
}

TEST_P(DeviceDrawFixture, DepthTestedTrianglesKeepTheNearest)
{
    device->SetBlendState(OpaqueBlend());
    // Depth starts at 1.0, the farthest value. Clip z 0, 0.5 and -0.5 become depths 0.5, 0.75 and
    // 0.25, so the green rectangle passes, the left red one fails against 0.5 and the right red
    // one passes.
    device->Clear(1 | 2, kDrawBlue, 1.0f, 0);
    GfxDepthState less;
    // Without the depth write the buffer would stay at 1.0, and the rectangle that should be
    // hidden would be drawn over the green one.
    less.depthWrite = 1;
    less.depthFunc = 2;
    device->SetDepthState(device->CreateDepthState(less));
    DrawRect(-1, -1, 1, 1, 0.0f, kDrawGreen);
    DrawRect(-1, -1, 0, 1, 0.5f, kDrawRed);  // behind: hidden
    DrawRect(0, -1, 1, 1, -0.5f, kDrawRed);  // in front: drawn
    GfxDepthState off;
    device->SetDepthState(device->CreateDepthState(off));
    const std::vector<uint8_t> pixels = ReadBack("gles_depth");
    EXPECT_TRUE(PixelIs(pixels, 16, 32, {0, 255, 0, 255}));
    EXPECT_TRUE(PixelIs(pixels, 48, 32, {255, 0, 0, 255}));
}

TEST_P(DeviceDrawFixture, TexturedQuadSamplesThroughTheTextureSlots)
{
    device->SetBlendState(OpaqueBlend());
    const TextureID texture = device->CreateTextureID();
    // 2 x 2, bottom row first: red, green / blue, white.
    const uint8_t texels[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    device->UploadTexture2D(texture, kTexDim2D, texels, sizeof(texels), 2, 2, kTexFormatRGBA32, 1, 0, 0, 0);
    // Point sampling, so each quarter of the screen shows one texel unmixed: pixel 8 has u = 8.5 /
    // 64 = 0.13, which is texel 0, and pixel 56 has u = 0.88, which is texel 1.
    device->SetTextureParams(texture, kTexDim2D, 0, 1, 1, 0.0f, false, 0, 0);
    // Unit 0 is the one DrawRect writes into u_texture.
    const GfxTextureBinding binding{0, 4, texture.m_ID};
    device->SetTextures(kShaderFragment, 1, &binding);
    device->Clear(1, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    DrawRect(-1, -1, 1, 1, 0, ColorRGBAf(1, 1, 1, 1), true);
    const std::vector<uint8_t> pixels = ReadBack("gles_textured_quad");
    EXPECT_TRUE(PixelIs(pixels, 8, 8, {255, 0, 0, 255}));
    EXPECT_TRUE(PixelIs(pixels, 56, 8, {0, 255, 0, 255}));
    EXPECT_TRUE(PixelIs(pixels, 8, 56, {0, 0, 255, 255}));
    EXPECT_TRUE(PixelIs(pixels, 56, 56, {255, 255, 255, 255}));
    device->DeleteTexture(texture);
}

TEST_P(DeviceDrawFixture, ARenderTexturePassFeedsTheBackBuffer)
{
    device->SetBlendState(OpaqueBlend());
    const TextureID texture = device->CreateTextureID();
    RenderSurfaceBase* color = device->CreateRenderColorSurface(texture, 16, 16, 1, 1, kTexDim2D, 0, 0);
    ASSERT_EQ(0, color->flags & kSurfaceCreateNeverUsed);
    RenderTargetSetup setup;
    FramebufferManagerGLES::InitRenderTargetSetup(setup, color, nullptr);
    device->SetRenderTargets(setup);
    // Clip space is mapped to the viewport, so it has to follow the target's size. With 64 x 64
    // still set, the blue quarter would reach from 0 to 32 and fill the whole 16 x 16 texture.
    device->SetViewport(RectInt{0, 0, 16, 16});
    device->Clear(1, ColorRGBAf(1, 1, 0, 1), 1.0f, 0);
    DrawRect(-1, -1, 0, 0, 0, kDrawBlue); // the lower left quarter of the texture

    // The texture has to leave the framebuffer before it is sampled: in GL, reading a texture that
    // is also the render target gives undefined results.
    device->SetRenderTargets(device->GetActiveFramebufferState().GetBackBufferSetup());
    device->SetViewport(RectInt{0, 0, kSize, kSize});
    device->SetTextureParams(texture, kTexDim2D, 0, 1, 1, 0.0f, false, 0, 0);
    const GfxTextureBinding binding{0, 4, texture.m_ID};
    device->SetTextures(kShaderFragment, 1, &binding);
    DrawRect(-1, -1, 1, 1, 0, ColorRGBAf(1, 1, 1, 1), true);
    const std::vector<uint8_t> pixels = ReadBack("gles_render_texture");
    // Four screen pixels show one texel. Pixel 8 samples texel 2, in the blue quarter, and pixel
    // 56 samples texel 14, in the yellow rest.
    EXPECT_TRUE(PixelIs(pixels, 8, 8, {0, 0, 255, 255}));
    EXPECT_TRUE(PixelIs(pixels, 56, 56, {255, 255, 0, 255}));
    // The surface was made on the texture, so it goes before the texture does.
    device->DestroyRenderSurface(color);
    device->DeleteTexture(texture);
}

// Compares the state objects with what GL itself answers, so a value that the device notes but
// never sends is found.
TEST_P(DeviceDrawFixture, GLAgreesWithTheDeviceAfterRunsOfStateObjects)
{
    GfxDepthState depth;
    depth.depthWrite = 1;
    depth.depthFunc = 4; // LEQUAL
    GfxStencilState stencil;
    stencil.stencilEnable = 1;
    // The two masks differ, so mixing them up would show. Function 3 is checked as GL_EQUAL below
    // and operation 2 as GL_REPLACE.
    stencil.readMask = 0x0F;
    stencil.writeMask = 0xF0;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 3;
    stencil.stencilPassOpFront = stencil.stencilPassOpBack = 2;
    GfxRasterState raster;
    raster.cullMode = 1;
    raster.depthBias = 3;
    raster.slopeScaledDepthBias = 1.5f;
    const DeviceBlendState* blend = device->CreateBlendState(BlendDesc(5, 5, 10));
    // Queries the device itself never makes.
    const auto getBooleanv = reinterpret_cast<PFNGLGETBOOLEANVPROC>(eglGetProcAddress("glGetBooleanv"));
    const auto getFloatv = reinterpret_cast<PFNGLGETFLOATVPROC>(eglGetProcAddress("glGetFloatv"));
    // Both runs ask for the same states. If the device still believed them set after
    // InvalidateState and left out the GL calls, the second run would find the defaults and fail.
    for (int run = 0; run < 2; ++run)
    {
        device->SetBlendState(blend);
        device->SetDepthState(device->CreateDepthState(depth));
        device->SetStencilState(device->CreateStencilState(stencil), 7);
        device->SetRasterState(device->CreateRasterState(raster));
        // Clockwise is the device's normal front face, as the check after InvalidateState shows;
        // inverted, GL has to report GL_CCW.
        device->SetInvertFrontFace(true);
        EXPECT_EQ(GL_LEQUAL, GetInt(GL_DEPTH_FUNC));
        EXPECT_EQ(GL_TRUE, GetInt(GL_DEPTH_WRITEMASK));
        EXPECT_EQ(GL_TRUE, gl->glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(GL_TRUE, gl->glIsEnabled(GL_BLEND));
        EXPECT_EQ(GL_SRC_ALPHA, GetInt(GL_BLEND_SRC_RGB));
        GLboolean mask[4] = {};
        getBooleanv(GL_COLOR_WRITEMASK, mask);
        // GL returns the mask as red, green, blue, alpha; blend mask 5 lets green and alpha
        // through.
        EXPECT_EQ((std::vector<int>{0, 1, 0, 1}), (std::vector<int>{mask[0], mask[1], mask[2], mask[3]}));
        EXPECT_EQ(GL_TRUE, gl->glIsEnabled(GL_STENCIL_TEST));
        EXPECT_EQ(GL_EQUAL, GetInt(GL_STENCIL_FUNC));
        EXPECT_EQ(7, GetInt(GL_STENCIL_REF));
        EXPECT_EQ(0x0F, GetInt(GL_STENCIL_VALUE_MASK));
        EXPECT_EQ(0xF0, GetInt(GL_STENCIL_WRITEMASK));
        EXPECT_EQ(GL_REPLACE, GetInt(GL_STENCIL_PASS_DEPTH_PASS));
        EXPECT_EQ(GL_TRUE, gl->glIsEnabled(GL_CULL_FACE));
        EXPECT_EQ(GL_FRONT, GetInt(GL_CULL_FACE_MODE));
        EXPECT_EQ(GL_CCW, GetInt(GL_FRONT_FACE));
        EXPECT_EQ(GL_TRUE, gl->glIsEnabled(GL_POLYGON_OFFSET_FILL));
        GLfloat factor = 0, units = 0;
        getFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
        getFloatv(GL_POLYGON_OFFSET_UNITS, &units);
        EXPECT_EQ(1.5f, factor);
        EXPECT_EQ(3.0f, units);

        // Back to the defaults; the second run starts from what GL really holds.
        device->InvalidateState();
        EXPECT_EQ(GL_FALSE, gl->glIsEnabled(GL_DEPTH_TEST));
        EXPECT_EQ(GL_FALSE, gl->glIsEnabled(GL_BLEND));
        EXPECT_EQ(GL_FALSE, gl->glIsEnabled(GL_STENCIL_TEST));
        EXPECT_EQ(GL_CW, GetInt(GL_FRONT_FACE));
        EXPECT_EQ(GL_BACK, GetInt(GL_CULL_FACE_MODE));
    }
}

TEST_P(DeviceDrawFixture, BufferWritesReachGLMappedOrThroughACopy)
{
    // The check itself maps the buffer for reading, so it needs glMapBufferRange even in the run
    // where the device is told to do without it.
    if (gl->glMapBufferRange == nullptr)
        GTEST_SKIP() << "GL buffers cannot be read back here";
    for (const bool mapped : {true, false})
    {
        // Switches the device between writing into mapped memory and writing through a copy. The
        // caps are global; ResetGraphicsCaps in TearDown undoes the change.
        GetGraphicsCaps().gles.hasMapBufferRange = mapped ? 1 : 0;
        VertexBuffer* buffer = device->CreateVertexBuffer();
        buffers.push_back(buffer);
        // The buffer holds 64 bytes of 0xAA, and the write puts 0 to 47 into bytes 16 to 63. None
        // of these values equals the fill, so a write that is lost or lands at the wrong offset
        // shows.
        std::vector<uint8_t> initial(64, 0xAA);
        device->UpdateBuffer(buffer, 0, 2, initial.size(), initial.data(), 0);
        uint8_t* write = static_cast<uint8_t*>(device->BeginBufferWrite(buffer, 16, 0));
        ASSERT_NE(nullptr, write) << mapped;
        for (int i = 0; i < 48; ++i)
            write[i] = static_cast<uint8_t>(i);
        device->EndBufferWrite(buffer, 48);

        const DataBufferGLES* data = GetDrawBufferDataGLES(buffer)->dataBuffer;
        ASSERT_NE(nullptr, data);
        const uint8_t* bytes = static_cast<const uint8_t*>(
            gl->MapBuffer(data->GetName(), kGLBufferCopyRead, 16, 48, GL_MAP_READ_BIT));
        ASSERT_NE(nullptr, bytes) << mapped;
        // Copied out first, because the mapped pointer is no longer valid after UnmapBuffer.
        std::vector<uint8_t> read(bytes, bytes + 48);
        gl->UnmapBuffer(data->GetName(), kGLBufferCopyRead);
        for (int i = 0; i < 48; ++i)
            ASSERT_EQ(i, read[i]) << "byte " << 16 + i << (mapped ? " mapped" : " copied");
    }
}

// Names given to textures and buffers become GL debug labels: the zero-terminated text
// reaches GL whole and raises no GL error (which the shell's error checks would report
// against its own calls later).
TEST_P(DeviceDrawFixture, DebugNamesLabelGLObjectsWithoutAGLError)
{
    if (!GetGraphicsCaps().gles.hasDebugLabel)
        GTEST_SKIP() << "no debug labels at this level";
    // GL keeps an error until it is read, so older ones are drained here; otherwise they would be
    // blamed on the naming calls below.
    while (gl->glGetError() != GL_NO_ERROR)
    {
    }
    const TextureID texture = device->CreateTextureID();
    const uint8_t texel[4] = {10, 20, 30, 255};
    // The data goes in before the name, here and for the buffer: GL can only label an object that
    // exists, and a generated name becomes one when it is first bound.
    device->UploadTexture2D(texture, kTexDim2D, texel, sizeof(texel), 1, 1, kTexFormatRGBA32, 1, 0, 0, 0);
    device->SetTextureName(texture, "bark");
    VertexBuffer* buffer = device->CreateVertexBuffer();
    buffers.push_back(buffer);
    const float vertices[3] = {0, 0, 0};
    device->UpdateBuffer(buffer, 0, 0, sizeof(vertices), vertices, 0);
    device->SetBufferName(buffer, "leaves");
    // Read before the labels are fetched, so an error raised by those queries cannot be taken for
    // one from the naming.
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl->glGetError()) << GetParam().name;

    char label[128] = {};
    int32_t length = 0;
    // The label belongs to GL's own texture name, which the device keeps in its record for the
    // TextureID.
    const TextureRecordGLES* record = FindTextureRecordGLES(texture);
    ASSERT_NE(nullptr, record);
    gl->GetObjectLabel(kGLObjectTexture, record->name, sizeof(label), &length, label);
    EXPECT_STREQ("bark", label);
    const DataBufferGLES* data = GetDrawBufferDataGLES(buffer)->dataBuffer;
    ASSERT_NE(nullptr, data);
    gl->GetObjectLabel(kGLObjectBuffer, data->GetName(), sizeof(label), &length, label);
    EXPECT_STREQ("leaves", label);
    device->DeleteTexture(texture);
}

// After a context loss the device forgets its GL objects, takes the display again and
// draws as before; an invalid state is handled without re-creation on this platform.
TEST_P(DeviceDrawFixture, DrawingGoesOnAfterContextLossAndInvalidState)
{
    device->Clear(1, kDrawRed, 1.0f, 0);
    // Closes the frame that SetUp opened. The BeginFrame after the loss opens the one that
    // TearDown ends.
    device->EndFrame();
    // The test destroys no context, so the program and the uniform locations made in SetUp still
    // serve DrawRect afterwards.
    device->RecreateAfterContextLoss();
    EXPECT_TRUE(device->HandleInvalidState());
    device->BeginFrame();
    // Viewport and blending are set anew, since the test does not count on the state from before
    // the loss.
    device->SetViewport(RectInt{0, 0, kSize, kSize});
    // DisplayFramebuffer still hands out s_Display, so taking the display again has to end at the
    // same framebuffer.
    EXPECT_EQ(s_Display.framebuffer, device->GetDefaultFramebuffer());
    device->SetBlendState(OpaqueBlend());
    device->Clear(1, kDrawBlue, 1.0f, 0);
    DrawRect(-1, -1, 0, 1, 0, kDrawGreen);
    const std::vector<uint8_t> pixels = ReadBack();
    EXPECT_TRUE(PixelIs(pixels, 16, 32, {0, 255, 0, 255}));
    EXPECT_TRUE(PixelIs(pixels, 48, 32, {0, 0, 255, 255}));
}

// A pass's GLSL program becomes the device's current program; a property sheet's values
// reach it, and the draw shows them. Destroying the program leaves none current.
TEST_P(DeviceDrawFixture, AGlslProgramDrawsWithTheValuesOfAPropertySheet)
{
    if (device->GetDeviceLevel() == 1)
        GTEST_SKIP() << "the program is written in GLSL ES 3.00";
    // One text for both stages: each block is compiled under its own define, so declarations that
    // both may use, such as _Color, stand outside the blocks.
    const char* const source = "#version 300 es\n"
                               "uniform vec4 _Color;\n"
                               "#ifdef VERTEX\n"
                               "in vec4 in_POSITION0;\n"
                               "void main() { gl_Position = in_POSITION0; }\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "out vec4 c;\n"
                               "void main() { c = _Color; }\n"
                               "#endif\n";
    // Destroy() runs from the destructor, so the output is also cleaned up when an assertion
    // leaves the test early.
    struct Output : GpuProgramCreateOutput
    {
        ~Output() { Destroy(); }
    } output;
    output.shaderName = "Test/Tint";
    // Ends with DestroyGpuProgram below and is not deleted here. That happens before output goes
    // out of scope.
    auto* made = new GlslGpuProgramGLES(*gl, source, output);
    ASSERT_TRUE(made->IsSupported());
    ASSERT_NE(nullptr, output.parameters);

    // Only the first slot is filled; the others are null. One GLSL program holds all its stages,
    // so the fragment stage counts as active without an entry of its own, while geometry, which
    // the source lacks, does not.
    GpuProgram* programs[kShaderTypeCount] = {made};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {output.parameters};
    const uint8_t* values[kShaderTypeCount] = {};
    device->SetShadersThreadable(programs, parameters, values);
    EXPECT_EQ(made, device->GetCurrentGpuProgram());
    EXPECT_TRUE(device->IsShaderActive(kShaderFragment));
    EXPECT_FALSE(device->IsShaderActive(kShaderGeometry));

    ShaderPropertySheet sheet(kMemTempAlloc);
    // Opaque blue, which the centre pixel has to show as 0, 0, 255, 255 after the draw.
    sheet.SetVector(GetPropertyNameID("_Color"), Vector4f(0.0f, 0.0f, 1.0f, 1.0f));
    device->ApplyShaderProperties(sheet);

    const float vertices[] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    VertexBuffer* buffer = device->CreateVertexBuffer();
    buffers.push_back(buffer);
    device->UpdateBuffer(buffer, 0, 0, sizeof(vertices), vertices, 0);
    ChannelInfo channels[kShaderChannelCount] = {};
    channels[0] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
    GfxRasterState noCulling;
    device->SetRasterState(device->CreateRasterState(noCulling));
    const VertexStreamSource stream{buffer, 12};
    const DrawBuffersRange range{kPrimitiveTriangles, 0, 0, 0, 0, 6, 1};
    // The channel bindings come from the program's creation, where DrawRect binds attribute 0 by
    // hand. The stream has three floats for the vec4 in_POSITION0; GL fills the missing w with 1.
    device->DrawBuffers(nullptr, &stream, 1, &range, 1, device->GetVertexDeclaration(channels), *output.channelBindings);
    EXPECT_TRUE(PixelIs(ReadBack(), kSize / 2, kSize / 2, {0, 0, 255, 255}));

    device->DestroyGpuProgram(made);
    EXPECT_EQ(nullptr, device->GetCurrentGpuProgram());
    EXPECT_FALSE(device->IsShaderActive(kShaderVertex));
}

// Render-texture objects on the real device: creation against what the driver reports,
// drawing into one and sampling it on the back buffer, and grabbing the back buffer into one.
TEST_P(DeviceDrawFixture, RenderTexturesAreDrawnSampledAndGrabbed)
{
    InitializeTextureClassesForTests();
    // Makes the fixture's device the global one for the render-texture code. It is set back to
    // null at the end of the test, before TearDown destroys the device.
    SetGfxDevice(device.get());
    RenderTextureHooks hooks;
    // The back buffer's size for the render-texture code. The lambdas capture nothing, as kSize is
    // a constant.
    hooks.screenWidth = [] { return kSize; };
    hooks.screenHeight = [] { return kSize; };
    SetRenderTextureHooks(hooks);
    device->SetBlendState(OpaqueBlend());
    const GraphicsCaps& caps = GetGraphicsCaps();
    // The textures made here are not destroyed one by one: they stay loaded until the sweep by
    // class at the end of the test.
    auto make = [](int32_t width, int32_t height)
    {
        RenderTexture* rt = CreateRenderTexture();
        rt->SetWidth(width);
        rt->SetHeight(height);
        return rt;
    };

    {
        // Three samples are refused; four fall back to what the format and depth allow.
        RenderTexture* rt = make(32, 32);
        LogCapture log;
        rt->SetAntiAliasing(3);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Invalid antiAliasing value (must be 1, 2, 4 or 8)"});
        rt->SetAntiAliasing(4);
        ASSERT_TRUE(rt->Create());
        // Bit n of an entry says that n samples are supported. The count is halved until both the
        // colour and the depth entry have it: if colour has bits 2 and 4 and depth only bit 2,
        // then 4 fails and 2 is expected. At 1 the loop ends without asking.
        int32_t expected = caps.hasMultisampledRenderTextures ? 4 : 1;
        while (expected > 1 && !(((caps.supportedSampleCounts[0] >> expected) & 1) != 0 &&
                                 ((caps.supportedSampleCounts[44 + kDepthFormat24] >> expected) & 1) != 0))
            expected /= 2;
        EXPECT_EQ(expected, rt->GetColorSurface()->samples);
        // A separate resolve surface is expected only when the texture really is multisampled and
        // the driver does not resolve by itself.
        EXPECT_EQ(expected > 1 && !caps.hasMultisampleAutoResolve, rt->GetResolveSurface() != nullptr);
    }
    {
        // A cube and a depth texture, as far as the driver has them.
        RenderTexture* cube = make(32, 32);
        cube->SetDimension(kTexDimCube);
        LogCapture quiet;
        // Create has to succeed exactly when the caps report the feature, so a refusal is a
        // correct result too; quiet takes up what is logged then.
        EXPECT_EQ(caps.hasCubeRenderTextures != 0, cube->Create());
        RenderTexture* depth = make(32, 32);
        depth->SetColorFormat(1);
        EXPECT_EQ(caps.supportsRenderTextureFormat[1] != 0, depth->Create());
        if (caps.hasDepthTextures && depth->IsCreated())
        {
            // Here the depth surface carries the render texture's own ID, so the texture that can
            // be sampled is the depth itself.
            EXPECT_EQ(depth->GetTextureID(), depth->GetDepthSurface()->textureID);
        }
    }

    // Drawn into, then sampled over the whole back buffer.
    RenderTexture* drawn = make(16, 16);
    ASSERT_TRUE(RenderTexture::SetActive(drawn));
    EXPECT_EQ(drawn, RenderTexture::GetActive());
    // SetActive has to bring the viewport along, to the texture's size here and back to the
    // screen's size below; no SetViewport call is made by hand.
    EXPECT_EQ(RectInt(0, 0, 16, 16), device->GetViewport());
    device->Clear(1, ColorRGBAf(1, 1, 0, 1), 1.0f, 0);
    DrawRect(-1, -1, 0, 0, 0, kDrawBlue);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(RectInt(0, 0, kSize, kSize), device->GetViewport());
    const GfxTextureBinding binding{0, 4, drawn->GetTextureID().m_ID};
    device->SetTextures(kShaderFragment, 1, &binding);
    DrawRect(-1, -1, 1, 1, 0, ColorRGBAf(1, 1, 1, 1), true);
    std::vector<uint8_t> pixels = ReadBack();
    EXPECT_TRUE(PixelIs(pixels, 8, 8, {0, 0, 255, 255}));
    EXPECT_TRUE(PixelIs(pixels, 56, 56, {255, 255, 0, 255}));

    // The back buffer grabbed from x -10 with width 100 into a 64 x 32 texture: x 0 to 63.
    device->Clear(1, kDrawRed, 1.0f, 0);
    // Left half red, right half green: the edge between pixels 31 and 32 shows where the grabbed
    // picture lands.
    device->SetScissorRect(RectInt{32, 0, 32, kSize});
    device->Clear(1, kDrawGreen, 1.0f, 0);
    device->DisableScissor();
    RenderTexture* grabbed = make(64, 32);
    // The part left of the screen must be cut off without moving the rest. If source x -10 went to
    // texel 0, the edge would lie at texel 42, and the check at (32, 0) would find red.
    RenderTexture::GrabPixels(grabbed, -10, 0, 100, kSize);
    ASSERT_TRUE(RenderTexture::SetActive(grabbed));
    std::vector<uint8_t> copy(static_cast<size_t>(64 * 32 * 4), 0);
    ImageReference image(64, 32, 64 * 4, kTexFormatRGBA32, copy.data());
    ASSERT_TRUE(device->ReadbackImage(image, 0, 0, 64, 32, 0, 0));
    for (const auto& [x, y, green] : std::vector<std::tuple<int, int, bool>>{{0, 0, false}, {31, 31, false},
                                                                             {32, 0, true}, {63, 31, true}})
    {
        const uint8_t* p = copy.data() + (y * 64 + x) * 4;
        EXPECT_EQ(green ? 0 : 255, p[0]) << x << "," << y;
        EXPECT_EQ(green ? 255 : 0, p[1]) << x << "," << y;
    }

    // Releasing the active texture returns to the back buffer.
    {
        LogCapture log;
        // The back buffer becomes the target again, still red and green from the clears above, and
        // the screen capture below reads it.
        grabbed->Release();
        EXPECT_EQ(log.Errors(),
                  std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"});
        EXPECT_EQ(nullptr, RenderTexture::GetActive());
    }

    // A screen capture of the back buffer (red left, green right) written on the save thread.
    CreateFileSystem();
    // The process id keeps the setups, which run in processes of their own, from writing to the
    // same file.
    const std::string path = "/tmp/talvo-gles-capture-" + std::to_string(getpid()) + ".png";
    RequestScreenshot(path.c_str(), 1);
    CaptureScreenshotAtEndOfFrame();
    // The file may only be opened once the save thread is done; reading earlier could find it
    // absent or half written.
    WaitForScreenshotSave();
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    ImageBuffer shot;
    ASSERT_TRUE(DecodeImageFromMemory(png.data(), png.size(), shot));
    ASSERT_EQ(kSize, shot.GetWidth());
    // The decoded bytes are alpha, red, green, blue: pixel (8, 5) is opaque red and pixel (40, 60)
    // opaque green.
    EXPECT_EQ(0, std::memcmp(shot.GetRowPtr(5) + 8 * 4, std::array<uint8_t, 4>{255, 255, 0, 0}.data(), 4));
    EXPECT_EQ(0, std::memcmp(shot.GetRowPtr(60) + 40 * 4, std::array<uint8_t, 4>{255, 0, 255, 0}.data(), 4));
    DestroyFileSystem();

    dynamic_array<Object*> objects(kMemTempAlloc);
    // The objects are gathered before the first one is destroyed, so the search does not run over
    // a set that is shrinking. This happens while the device is still set, and afterwards no
    // render-texture memory may be counted.
    FindLoadedObjectsOfClass(RenderTexture::kClassID, objects, false);
    for (Object* object : objects)
        DestroyObject(object);
    EXPECT_EQ(0, RenderTexture::GetTotalCreatedMemorySize());
    SetRenderTextureHooks(RenderTextureHooks());
    RunClassCleanupCallbacks();
    CleanupObjectModel();
    SetGfxDevice(nullptr);
}

// A dynamic font's glyph, rendered by the glyph cache into the font texture on this
// device, drawn texel for texel and read back: the coverage must be FreeType's own bitmap.
TEST_P(DeviceDrawFixture, AGlyphInTheFontTextureReadsBackAsFreeTypeRendersIt)
{
    InitializeTextureClassesForTests();
    SetGfxDevice(device.get());
    font_test::StartFontClasses();
    // The reference bitmap is rendered from this installed file, at the same size 16 as the
    // dynamic font below.
    const std::string path = font_test::InstalledFontPath("DejaVu Sans", 0);
    ASSERT_FALSE(path.empty());
    TextRendering::Font* font = font_test::MakeDynamicFont({"DejaVu Sans"}, 16);
    // Keeps clear texels around each glyph, which the last check of this test relies on.
    font->m_CharacterPadding = 1;
    // Two characters, so 'g' need not sit at the texture's origin and the offset in its rectangle
    // is put to use.
    const std::vector<uint16_t> text = {'A', 'g'};
    ASSERT_TRUE(font->RequestCharacters(text.data(), 2, 0, 0, {}, 1.0f));
    const font_test::FreeTypeGlyph expected = font_test::RenderWithFreeType(path, 'g', 16);
    const TextRendering::CharacterInfo* record = font_test::FindGlyphRecord(*font, 'g');
    ASSERT_NE(record, nullptr);
    const TextRendering::PackedRect rect = font_test::GlyphPixelRect(*font, *record);
    ASSERT_EQ(rect.width, expected.width);
    ASSERT_EQ(rect.height, expected.rows);
    // One texel becomes one pixel below, so the glyph has to fit into the 64 x 64 frame that is
    // read back.
    ASSERT_LE(rect.width, kSize);
    ASSERT_LE(rect.height, kSize);

    // The whole texture drawn with its glyph's first texel on pixel (0, 0), point sampled:
    // the coverage lands in alpha (the texture is alpha only, the colour white, no blending).
    device->SetBlendState(OpaqueBlend());
    const TextureID texture = font->m_Texture->GetTextureID();
    device->SetTextureParams(texture, kTexDim2D, 0, 1, 1, 0.0f, false, 0, 0);
    const GfxTextureBinding binding{0, 4, texture.m_ID};
    device->SetTextures(kShaderFragment, 1, &binding);
    device->Clear(1, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    // The viewport is as large as the texture, which makes one texel one pixel, and is moved by
    // the glyph's corner: with rect.x 20, texel 20 lands on pixel 0. What falls outside the frame
    // is cut off.
    device->SetViewport(RectInt{-rect.x, -rect.y, static_cast<int32_t>(font->m_TextureWidth),
                                static_cast<int32_t>(font->m_TextureHeight)});
    DrawRect(-1, -1, 1, 1, 0, ColorRGBAf(1, 1, 1, 1), true);
    device->SetViewport(RectInt{0, 0, kSize, kSize});
    const std::vector<uint8_t> pixels = ReadBack();
    int mismatches = 0;
    for (int32_t y = 0; y < rect.height; ++y)
        for (int32_t x = 0; x < rect.width; ++x)
        {
            const int drawn = pixels[static_cast<size_t>((y * kSize + x) * 4 + 3)];
            const int own = expected.pixels[static_cast<size_t>(y * rect.width + x)];
            // One step of rounding is let through. The counter goes up for each texel that differs
            // more, but only the first five are printed, so a wholly wrong glyph does not flood
            // the log.
            if (std::abs(drawn - own) > 1 && ++mismatches <= 5)
                ADD_FAILURE() << "texel (" << x << ", " << y << ") reads " << drawn << ", FreeType has " << own;
        }
    EXPECT_EQ(0, mismatches);
    // Outside the glyph, within the padding, the texture is clear.
    EXPECT_EQ(0, pixels[static_cast<size_t>((rect.height * kSize + 0) * 4 + 3)]);

    // The font classes are stopped while the device is still set, because the font's texture lives
    // on it.
    font_test::StopFontClasses();
    SetGfxDevice(nullptr);
}

// Each test runs once per setup and is named after it, as in
// Levels/DeviceDrawFixture.ClearsAndScissoredClearsReadBack/ios. Both level2 and ios ask for the
// same renderer; ios differs by the caps profile that SetUp hands to the platform.
INSTANTIATE_TEST_SUITE_P(Levels, DeviceDrawFixture,
                         ::testing::Values(DrawSetup{"level2", kGfxRendererOpenGLES3x, false},
                                           DrawSetup{"level1", kGfxRendererOpenGLES20, false},
                                           DrawSetup{"ios", kGfxRendererOpenGLES3x, true}),
                         [](const ::testing::TestParamInfo<DrawSetup>& info) { return std::string(info.param.name); });
} // namespace gles_test
