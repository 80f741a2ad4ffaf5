// Real frames of cameras on the player's start-up path: the OpenGL ES device (Mesa,
// headless, through EAGL) renders cameras as the render manager walks them and as the
// managed Render call renders one, and the frame read back from the main display is
// compared with a golden PNG within a per-channel tolerance. No scene objects are drawn:
// what shows is clears, viewports, target textures and image filters that paint with
// clears.
//
// Start-up runs once per process, so every case runs in a child. Run with
// TALVO_WRITE_GOLDEN_IMAGES=1 to write the golden images.
#include <gtest/gtest.h>

#include <string>

#include "Classes/Tests/PlayerFramesSupport.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Platform/iOS/SurfaceShellEntries.h"

namespace camera_frames_test
{
using namespace player_frames;

// Filters that paint their destination with clears (no shader program is needed): the
// first fills its target, the second fills the left half of the back buffer and notes
// what it was handed.
RenderTexture* g_FirstTarget = nullptr;
RenderTexture* g_SecondSource = nullptr;
int32_t g_SourceWidth = 0;

void FillTarget(Object&, RenderTexture*, RenderTexture* destination)
{
    g_FirstTarget = destination;
    SetBlitTarget(destination, 0, -1);
    GetGfxDevice().Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
}

void FillLeftHalf(Object&, RenderTexture* source, RenderTexture* destination)
{
    g_SecondSource = source;
    g_SourceWidth = source != nullptr ? source->GetWidth() : 0;
    SetBlitTarget(destination, 0, -1);
    GfxDevice& device = GetGfxDevice();
    const RectInt viewport = device.GetViewport();
    device.SetViewport(RectInt(0, 0, 32, 64));
    device.SetScissorRect(RectInt(0, 0, 32, 64));
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    device.DisableScissor();
    device.SetViewport(viewport);
}

TEST(CameraFramesDeathTest, TwoCamerasWithHalfViewportsClearInDepthOrder)
{
    EXPECT_EXIT(
        {
            GfxDeviceGLES& device = StartPlayer();
            // Depth order: the full-screen grey first, then red on the left and blue on the
            // right, then a depth-only camera over everything that leaves the colours.
            MakeCamera("right", 2.0f, Camera::kClearSolidColor, ColorRGBAf(0, 0, 1, 1), Rectf(0.5f, 0, 0.5f, 1));
            MakeCamera("depth only", 3.0f, Camera::kClearDepthOnly, ColorRGBAf(1, 1, 0, 1));
            MakeCamera("left", 1.0f, Camera::kClearSolidColor, ColorRGBAf(1, 0, 0, 1), Rectf(0, 0, 0.5f, 0.5f));
            MakeCamera("grey", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
            RenderFrame();
            const Frame frame = ReadFrame(device);
            std::string report = Compare("camera_frames_half_viewports", frame);
            const int32_t w = frame.width;
            const int32_t h = frame.height;
            report += " left " + Pixel(frame, w / 4, h / 4) + " grey " + Pixel(frame, w / 4, 3 * h / 4) + " right " +
                      Pixel(frame, 3 * w / 4, h / 2);
            Finish(report);
        },
        ::testing::ExitedWithCode(0), "^ left 255,0,0 grey 12[78],12[78],12[78] right 0,0,255\n$");
}

TEST(CameraFramesDeathTest, ATargetTextureCameraRendersIntoItsTextureBeforeTheScreenCameras)
{
    EXPECT_EXIT(
        {
            GfxDeviceGLES& device = StartPlayer();
            RenderTexture* target = static_cast<RenderTexture*>(
                CreateObjectOfClass(RenderTexture::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            target->SetWidth(64);
            target->SetHeight(64);
            target->SetDepthFormat(2);
            // The texture camera has the greater depth but renders first: target-texture
            // cameras come before the screen's. Its left half only.
            Camera& offscreen =
                MakeCamera("offscreen", 5.0f, Camera::kClearSolidColor, ColorRGBAf(0, 1, 0, 1), Rectf(0, 0, 0.5f, 1));
            offscreen.SetTargetTexture(target);
            MakeCamera("screen", 0.0f, Camera::kClearSolidColor, ColorRGBAf(1, 1, 0, 1));
            RenderFrame();
            const Frame screen = ReadFrame(device);
            RenderTexture::SetActive(target);
            Frame texture;
            texture.width = 64;
            texture.height = 64;
            texture.pixels.assign(64 * 64 * 4, 0);
            ImageReference image(64, 64, 64 * 4, kTexFormatRGBA32, texture.pixels.data());
            if (!device.ReadbackImage(image, 0, 0, 64, 64, 0, 0))
                _exit(6);
            std::string report = Compare("camera_frames_target_texture", texture);
            report += Compare("camera_frames_target_texture_screen", screen);
            report += " texture " + Pixel(texture, 16, 32) + " screen " + Pixel(screen, 16, 32);
            Finish(report);
        },
        ::testing::ExitedWithCode(0), "^ texture 0,255,0 screen 255,255,0\n$");
}

TEST(CameraFramesDeathTest, TwoFiltersPingPongThroughPooledTexturesToTheScreen)
{
    EXPECT_EXIT(
        {
            GfxDeviceGLES& device = StartPlayer();
            Camera& camera = MakeCamera("filtered", 0.0f, Camera::kClearSolidColor, ColorRGBAf(1, 1, 1, 1));
            // HDR where the caps allow it; the first filter brings the picture to LDR.
            camera.SetHDR(true);
            ImageFilter first;
            first.componentInstanceID = camera.GetInstanceID();
            first.callback = &FillTarget;
            first.transformsToLDR = true;
            ImageFilter second = first;
            second.callback = &FillLeftHalf;
            second.transformsToLDR = false;
            camera.AddImageFilter(first);
            camera.AddImageFilter(second);
            RenderFrame();
            const Frame frame = ReadFrame(device);
            std::string report = Compare("camera_frames_two_filters", frame);
            report += " pooled " + std::to_string(g_FirstTarget != nullptr) + " handed on " +
                      std::to_string(g_FirstTarget == g_SecondSource) + " width " + std::to_string(g_SourceWidth) +
                      " left " + Pixel(frame, 8, 32) + " right " + Pixel(frame, 56, 32);
            Finish(report);
        },
        ::testing::ExitedWithCode(0), "^ pooled 1 handed on 1 width 64 left 0,0,255 right 0,0,0\n$");
}

TEST(CameraFramesDeathTest, RenderingADisabledCameraLeavesTheNextFrameUnchanged)
{
    EXPECT_EXIT(
        {
            GfxDeviceGLES& device = StartPlayer();
            MakeCamera("blue", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0, 0, 1, 1));
            Camera& disabled = MakeCamera("disabled", 1.0f, Camera::kClearSolidColor, ColorRGBAf(1, 0, 0, 1));
            disabled.SetEnabled(false);
            RenderFrame();
            const Frame before = ReadFrame(device);
            disabled.StandaloneRender(kRenderFlagStandard);
            const Frame standalone = ReadFrame(device);
            RenderFrame();
            const Frame after = ReadFrame(device);
            std::string report = Compare("camera_frames_disabled_camera", after);
            report += " before " + Pixel(before, 1, 1) + " standalone " + Pixel(standalone, 1, 1) + " after " +
                      Pixel(after, 1, 1) + " same " + std::to_string(before.pixels == after.pixels);
            Finish(report);
        },
        ::testing::ExitedWithCode(0), "^ before 0,0,255 standalone 255,0,0 after 0,0,255 same 1\n$");
}
} // namespace camera_frames_test

namespace camera_frames_test
{
// Two cameras, one targeting a display's buffers; the display's buffers are forgotten.
void ForgetOneDisplaysBuffers()
{
    StartPlayer();
    const ShellSurfaceSize size{16, 16, 1};
    RenderSurfaceBase* color = ShellCreateDummyRenderSurface(nullptr, 1, size);
    RenderSurfaceBase* depth = ShellCreateDummyRenderSurface(nullptr, 0, size);
    RenderSurfaceBase* other = ShellCreateDummyRenderSurface(nullptr, 1, size);
    Camera& display = MakeCamera("display", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0, 0, 0, 1));
    Camera& elsewhere = MakeCamera("elsewhere", 1.0f, Camera::kClearSolidColor, ColorRGBAf(0, 0, 0, 1));
    display.SetTargetBuffers(nullptr, 1, &color, depth, nullptr);
    elsewhere.SetTargetBuffers(nullptr, 1, &other, nullptr, nullptr);
    ShellForgetDisplayBuffers(color, depth);
    std::string report;
    if (display.GetTargetColorBuffer(0) != nullptr || display.GetTargetDepthBuffer() != nullptr)
        report += " the display's camera still targets the forgotten buffers";
    if (elsewhere.GetTargetColorBuffer(0) != other)
        report += " another camera lost its target";
    for (RenderSurfaceBase* surface : {color, depth, other})
        ShellDestroyRenderSurface(surface);
    Finish(report);
}
} // namespace camera_frames_test

TEST(CameraFramesDeathTest, ForgottenDisplayBuffersDetachTheCamerasThatTargetThem)
{
    EXPECT_EXIT(camera_frames_test::ForgetOneDisplaysBuffers(), ::testing::ExitedWithCode(0), "^ok\n$");
}
