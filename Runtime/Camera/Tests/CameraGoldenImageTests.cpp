// Real frames on OpenGL ES (Mesa's llvmpipe through EAGL, headless, iOS-class caps
// profile): markers are drawn with the matrices of a perspective, an orthographic and a
// half-viewport camera. Each marker must land on the pixel WorldToScreenPoint names, that
// pixel must convert back within a pixel, and the frame must match its golden PNG within
// a per-channel tolerance. The markers are drawn with plain GL calls: the camera's world-
// to-clip matrix and pixel rect are all a draw needs of it.
//
// Run with TALVO_WRITE_GOLDEN_IMAGES=1 to write the golden images into the source tree; a
// failing comparison leaves "<name>.actual.png" and "<name>.diff.png" in the working folder.
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GLES/CapsProfileGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GLESTestContext.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Runtime/GfxDevice/GLES/TestSupport/RecordingGL.h"
#include "Runtime/Graphics/GraphicsCaps.h"

using namespace camera_test;

namespace
{
// The half-viewport expectations further down are written out for this size: half of 160 is the
// rect's x and width of 80, and 80 / 96 its aspect. The golden images also hold frames of exactly
// this size, so changing it means changing both.
constexpr int32_t kFrameWidth = 160;
constexpr int32_t kFrameHeight = 96;
// Applies to the golden comparison alone; the marker pixels are compared exactly.
constexpr int kChannelTolerance = 8;

struct Marker
{
    Vector3f position;
    uint8_t color[4];
};

// A 5-pixel point reaches about 2.5 pixels to either side of its centre. The centre of the pixel
// that holds the marker's position is at most half a pixel away on either axis, so that pixel is
// covered wherever in it the marker falls.
const char* const kMarkerVertexShader = R"(#version 300 es
in vec3 a_Position;
uniform mat4 u_WorldToClip;
void main()
{
    gl_Position = u_WorldToClip * vec4(a_Position, 1.0);
    gl_PointSize = 5.0;
}
)";

const char* const kMarkerFragmentShader = R"(#version 300 es
precision mediump float;
uniform vec4 u_Color;
out vec4 o_Color;
void main()
{
    o_Color = u_Color;
}
)";

class CameraGoldenImageTest : public CameraFixture
{
protected:
    // The camera's pixel rect is derived from the screen size, so the screen is made as large as
    // the framebuffer. Otherwise the viewport and the screen coordinates would not fit the pixels
    // that are read back.
    void SetUp() override
    {
        CameraFixture::SetUp();
        ScreenWidth() = kFrameWidth;
        ScreenHeight() = kFrameHeight;
    }

    // Also runs after a skipped test or a failed StartGL, when the table may be null or the
    // program 0. The program goes first because deleting it needs both the function table and the
    // context, and the context goes last of the three.
    void TearDown() override
    {
        if (table != nullptr && program != 0)
            table->glDeleteProgram(program);
        table.reset();
        context.reset();
        ResetGraphicsCaps();
        CameraFixture::TearDown();
    }

    // The order matters: GL calls need a current context, the function table makes those calls,
    // and the framebuffer and program are made through the table. The framebuffer stays bound
    // afterwards; DrawFrame draws into it and reads from it without binding it again. Returns
    // false without a current context or a linked program.
    bool StartGL()
    {
        ResetGraphicsCaps();
        context = std::make_unique<GLESTestContext>(eagl::kRenderingAPIOpenGLES3);
        if (!context->IsCurrent())
            return false;
        PlatformGLES platform;
        platform.capsProfile = &GetIOSES3CapsProfile();
        table = std::make_unique<FunctionTableGLES>(platform);
        table->Init(2);
        framebuffer = context->MakeDisplayFramebuffer(*table, kFrameWidth, kFrameHeight);
        table->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        program = MakeProgram();
        return program != 0;
    }

    // A compile error is recorded as a test failure, but the shader name is still returned. The
    // link in MakeProgram then fails too, and its 0 is what stops the test.
    uint32_t Compile(GLenum kind, const char* source)
    {
        const uint32_t shader = table->glCreateShader(kind);
        table->glShaderSource(shader, 1, &source, nullptr);
        table->glCompileShader(shader);
        GLint ok = 0;
        table->glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        EXPECT_EQ(GL_TRUE, ok);
        return shader;
    }

    uint32_t MakeProgram()
    {
        const uint32_t vertex = Compile(GL_VERTEX_SHADER, kMarkerVertexShader);
        const uint32_t fragment = Compile(GL_FRAGMENT_SHADER, kMarkerFragmentShader);
        const uint32_t made = table->glCreateProgram();
        table->glAttachShader(made, vertex);
        table->glAttachShader(made, fragment);
        table->glLinkProgram(made);
        // Deleting an attached shader only marks it; GL frees it once the program that holds it is
        // gone, so deleting the program in TearDown is enough.
        table->glDeleteShader(vertex);
        table->glDeleteShader(fragment);
        GLint linked = 0;
        table->glGetProgramiv(made, GL_LINK_STATUS, &linked);
        EXPECT_EQ(GL_TRUE, linked);
        return linked == GL_TRUE ? made : 0;
    }

    // Clears the frame, then draws every marker as a 5-pixel point through the camera's
    // world-to-clip matrix into its pixel rect.
    std::vector<uint8_t> DrawFrame(Camera& camera, const std::vector<Marker>& markers)
    {
        FunctionTableGLES& gl = *table;
        gl.glViewport(0, 0, kFrameWidth, kFrameHeight);
        gl.glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const RectInt rect = camera.GetPixelRectInt();
        // glClear is not limited by the viewport, so everything outside the camera's rect stays
        // black. The half-viewport check relies on that.
        gl.glViewport(rect.x, rect.y, rect.width, rect.height);
        gl.glUseProgram(program);
        gl.glUniformMatrix4fv(gl.glGetUniformLocation(program, "u_WorldToClip"), 1, GL_FALSE,
                              camera.GetWorldToClipMatrix().GetPtr());
        const GLint colorLocation = gl.glGetUniformLocation(program, "u_Color");
        uint32_t buffer = 0;
        gl.glGenBuffers(1, &buffer);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffer);
        const GLint position = gl.glGetAttribLocation(program, "a_Position");
        for (const Marker& marker : markers)
        {
            // The colour is a uniform, so the markers cannot share a draw call; the one buffer is
            // refilled for every marker. The null pointer below means offset 0 in the bound
            // buffer, not client memory.
            gl.glBufferData(GL_ARRAY_BUFFER, sizeof(Vector3f), &marker.position, GL_STREAM_DRAW);
            gl.glEnableVertexAttribArray(position);
            gl.glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, sizeof(Vector3f), nullptr);
            // Channels of 0 and 255 become exactly 0.0 and 1.0 and are stored as 0 and 255 again,
            // which is what allows the exact comparison later.
            const float color[4] = {marker.color[0] / 255.0f, marker.color[1] / 255.0f, marker.color[2] / 255.0f,
                                    marker.color[3] / 255.0f};
            gl.glUniform4fv(colorLocation, 1, color);
            gl.glDrawArrays(GL_POINTS, 0, 1);
        }
        gl.glDeleteBuffers(1, &buffer);
        std::vector<uint8_t> pixels(static_cast<size_t>(kFrameWidth) * kFrameHeight * 4);
        // GL returns the bottom row first, the same direction in which the camera's screen y
        // grows, so no row flip is needed between the two.
        gl.glReadPixels(0, 0, kFrameWidth, kFrameHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        // GL keeps an error until it is asked for, so this one check also catches errors raised by
        // the earlier calls of the frame.
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl.glGetError());
        return pixels;
    }

    // Does no range check; callers keep x and y inside the frame. For example (80, 1) is byte (1 *
    // 160 + 80) * 4 = 960.
    static const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return pixels.data() + (static_cast<size_t>(y) * kFrameWidth + x) * 4;
    }

    // Each marker is on the pixel the camera names, and that pixel's centre converts back
    // to a point within one pixel of the marker (measured at the marker's distance).
    void ExpectMarkersWhereTheCameraSays(Camera& camera, const std::vector<Marker>& markers,
                                         const std::vector<uint8_t>& pixels)
    {
        for (const Marker& marker : markers)
        {
            bool ok = false;
            const Vector3f screen = camera.WorldToScreenPoint(marker.position, &ok);
            ASSERT_TRUE(ok);
            // Floor rather than a plain cast: a cast would turn -0.5 into pixel 0 and hide a
            // marker just off the frame, while floor gives -1 and fails the check below.
            const int x = static_cast<int>(std::floor(screen.x));
            const int y = static_cast<int>(std::floor(screen.y));
            ASSERT_GE(x, 0);
            ASSERT_GE(y, 0);
            ASSERT_LT(x, kFrameWidth);
            ASSERT_LT(y, kFrameHeight);
            const uint8_t* rgba = Pixel(pixels, x, y);
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(marker.color[c], rgba[c]) << "marker at pixel " << x << "," << y;

            const Vector3f back = camera.ScreenToWorldPoint(Vector3f(x + 0.5f, y + 0.5f, screen.z));
            // The left and right edges of the same pixel at the marker's distance; their
            // separation is the pixel's width in world units. With square pixels the centre is at
            // most about 0.71 of that from the marker, so a limit of one pixel leaves room for
            // rounding.
            const Vector3f left = camera.ScreenToWorldPoint(Vector3f(x, y + 0.5f, screen.z));
            const Vector3f right = camera.ScreenToWorldPoint(Vector3f(x + 1.0f, y + 0.5f, screen.z));
            const float pixelSize = Magnitude(right - left);
            EXPECT_LE(Magnitude(back - marker.position), pixelSize) << x << "," << y;
        }
    }

    // The comparison answers with an empty string on a match and a message otherwise. A mismatch
    // does not end the test, so the remaining cameras are still drawn and compared.
    void ExpectMatchesGolden(const std::string& name, const std::vector<uint8_t>& pixels)
    {
        EXPECT_EQ("", golden_image::CompareWithGolden(TALVO_CAMERA_GOLDEN_DIR, name, kFrameWidth, kFrameHeight, pixels,
                                                      kChannelTolerance));
    }

    std::unique_ptr<GLESTestContext> context;
    std::unique_ptr<FunctionTableGLES> table;
    uint32_t framebuffer = 0;
    uint32_t program = 0;
};

const uint8_t kRed[4] = {255, 0, 0, 255};
const uint8_t kGreen[4] = {0, 255, 0, 255};
const uint8_t kBlue[4] = {0, 0, 255, 255};
const uint8_t kYellow[4] = {255, 255, 0, 255};

// Taking a reference to an array of four makes any other length a compile error.
Marker MakeMarker(const Vector3f& position, const uint8_t (&color)[4])
{
    return Marker{position, {color[0], color[1], color[2], color[3]}};
}
} // namespace

TEST_F(CameraGoldenImageTest, MarkersLandWhereTheConversionsSay)
{
    if (!ClaimProcessForGLSetup("llvmpipe-ios-es3-camera"))
        GTEST_SKIP() << "runs in a process of its own (through CTest)";
    ASSERT_TRUE(StartGL()) << eagl::UnavailableReason();

    // Perspective: the camera at (0, 1, -10) turned a little to the right.
    Camera* perspective = MakeCamera("Perspective");
    TransformOf(*perspective).SetPosition(Vector3f(0, 1, -10));
    TransformOf(*perspective).SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 0.2f));
    const std::vector<Marker> scene = {MakeMarker(Vector3f(0, 0, 0), kRed), MakeMarker(Vector3f(3, 2, 5), kGreen),
                                       MakeMarker(Vector3f(-2, -1, 2), kBlue),
                                       MakeMarker(Vector3f(6, 0.5f, 12), kYellow)};
    std::vector<uint8_t> frame = DrawFrame(*perspective, scene);
    ExpectMarkersWhereTheCameraSays(*perspective, scene, frame);
    ExpectMatchesGolden("camera_perspective", frame);
    perspective->SetEnabled(false);

    // Orthographic, size 4: linear in x and y.
    Camera* orthographic = MakeCamera("Orthographic");
    orthographic->SetOrthographic(true);
    orthographic->SetOrthographicSize(4.0f);
    TransformOf(*orthographic).SetPosition(Vector3f(1, 0, -5));
    // Size 4 shows 8 world units over 96 rows, 12 pixels per unit, with the camera's x = 1 at
    // column 80. The green marker at (-4, 3) therefore lands near column 80 - 5 * 12 = 20 and row
    // 48 + 3 * 12 = 84.
    const std::vector<Marker> flat = {MakeMarker(Vector3f(1, 0, 0), kRed), MakeMarker(Vector3f(-4, 3, 1), kGreen),
                                      MakeMarker(Vector3f(6.5f, -3.5f, 2), kBlue),
                                      MakeMarker(Vector3f(0.25f, 1.75f, 8), kYellow)};
    frame = DrawFrame(*orthographic, flat);
    ExpectMarkersWhereTheCameraSays(*orthographic, flat, frame);
    ExpectMatchesGolden("camera_orthographic", frame);
    orthographic->SetEnabled(false);

    // A perspective camera on the right half of the screen.
    Camera* half = MakeCamera("Half");
    half->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    EXPECT_EQ(RectInt(80, 0, 80, 96), half->GetPixelRectInt());
    EXPECT_FLOAT_EQ(80.0f / 96.0f, half->GetAspect());
    TransformOf(*half).SetPosition(Vector3f(0, 0, -8));
    frame = DrawFrame(*half, scene);
    ExpectMarkersWhereTheCameraSays(*half, scene, frame);
    // The viewport does not cut off the fragments of a point whose centre is inside it, so a
    // marker within a few pixels of column 80 would spill over and fail here. The assertion stops
    // at the first coloured pixel instead of reporting up to 7680 of them.
    for (int y = 0; y < kFrameHeight; ++y)
    {
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(0, Pixel(frame, x, y)[0] | Pixel(frame, x, y)[1] | Pixel(frame, x, y)[2]) << x << "," << y;
    }
    ExpectMatchesGolden("camera_half_viewport", frame);
}
