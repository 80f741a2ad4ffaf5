// Real UI frames on the player's start-up path: canvases built by the batch jobs and drawn
// on the OpenGL ES device (Mesa, headless, through EAGL) with the game's "UI/Default"
// shader, baked as the game data bakes it, read back from the main display and compared
// with golden PNGs within a per-channel tolerance. The loop's canvas steps run as a player
// frame runs them, then its render phase: cameras (with their camera and world canvases),
// then the overlays of the display.
//
// Start-up runs once per process, so every case runs in a child. Run with
// TALVO_WRITE_GOLDEN_IMAGES=1 to write the golden images.
#include <gtest/gtest.h>

#include <string>

#include "Classes/Tests/PlayerFramesSupport.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/CanvasQuadMesh.h"

namespace canvas_frames_test
{
using namespace player_frames;

std::string CompareUI(const char* name, const Frame& frame)
{
    return golden_image::CompareWithGolden(TALVO_UI_GOLDEN_DIR, name, frame.width, frame.height, frame.pixels,
                                           kChannelTolerance);
}

// The material of every graphic here: "UI/Default" from the game's shader file.
Talvo::Material* UIMaterial()
{
    return Talvo::Material::CreateMaterial(BakeShaderFile(TALVO_BUILTIN_SHADER_DIR "/UI-Default.shader"), 0);
}

Transform& TransformOf(GameObject& go)
{
    return *static_cast<Transform*>(go.GetTransform());
}

UI::Canvas& MakeCanvas(const char* name, Transform* parent, int32_t mode, Camera* camera = nullptr)
{
    GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
    if (parent != nullptr)
        TransformOf(*go).SetParent(parent, false);
    auto* canvas =
        static_cast<UI::Canvas*>(CreateObjectOfClass(UI::Canvas::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    canvas->SetStoredRenderMode(mode);
    canvas->SetCamera(camera);
    go->AddComponentInternal(canvas);
    return *canvas;
}

// A quad from (x, y) to (x + w, y + h) in the renderer's space, with UVs over the texture.
UI::CanvasRenderer& Quad(const char* name, Transform& parent, Talvo::Material* material, float x, float y, float w,
                         float h, const ColorRGBAf& color)
{
    GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
    TransformOf(*go).SetParent(&parent, false);
    auto* renderer = static_cast<UI::CanvasRenderer*>(
        CreateObjectOfClass(UI::CanvasRenderer::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(renderer);
    renderer->SetMesh(ui_test::MakeQuadMesh(x, y, w, h));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(material, 0);
    renderer->SetColor(color);
    return *renderer;
}

TEST(CanvasFramesDeathTest, AnOverlayWithNestedCanvasesAFadedGroupAClipAndAnAlphaOnlyTexture)
{
    EXPECT_EXIT(
        {
            GfxDeviceGLES& device = StartPlayerWithGraphics();
            MakeCamera("background", 0, Camera::kClearSolidColor, ColorRGBAf(0, 0, 0, 1));
            Talvo::Material* material = UIMaterial();
            // The overlay's space has its origin at the screen's centre.
            UI::Canvas& root = MakeCanvas("hud", nullptr, UI::kScreenSpaceOverlay);
            Transform& hud = TransformOf(root.GetGameObject());
            Quad("band", hud, material, -32, -32, 64, 16, ColorRGBAf(0, 0, 1, 1));
            // A nested canvas draws within its parent's order, over the band it overlaps.
            UI::Canvas& nested = MakeCanvas("nested", &hud, UI::kScreenSpaceOverlay);
            Quad("red", TransformOf(nested.GetGameObject()), material, -24, -28, 16, 24, ColorRGBAf(1, 0, 0, 1));
            // A canvas nested in the nested one draws over the red it sits in.
            UI::Canvas& inner = MakeCanvas("inner", &TransformOf(nested.GetGameObject()), UI::kScreenSpaceOverlay);
            Quad("magenta", TransformOf(inner.GetGameObject()), material, -20, -12, 8, 4, ColorRGBAf(1, 0, 1, 1));
            // Half of the group's alpha: green at half strength over black, over blue on the band.
            GameObject* faded = CreateGameObject("faded", "RectTransform", nullptr);
            TransformOf(*faded).SetParent(&hud, false);
            auto* group = static_cast<UI::CanvasGroup*>(
                CreateObjectOfClass(UI::CanvasGroup::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            group->SetAlpha(0.5f);
            faded->AddComponentInternal(group);
            Quad("green", TransformOf(*faded), material, 0, -28, 24, 24, ColorRGBAf(0, 1, 0, 1));
            // Clipped to its left half.
            UI::CanvasRenderer& clipped = Quad("clipped", hud, material, -24, 4, 48, 12, ColorRGBAf(1, 1, 0, 1));
            clipped.EnableRectClipping(Rectf(-24, 4, 24, 12));
            // Alpha-only texture: left half opaque, right half clear; it reads as white.
            auto* texture = static_cast<Texture2D*>(
                CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            if (!texture->InitTexture(4, 4, kTexFormatAlpha8, 0))
                _exit(8);
            ColorRGBA32 texels[16];
            for (int i = 0; i < 16; ++i)
                texels[i] = ColorRGBA32(0, 0, 0, (i % 4) < 2 ? 255 : 0);
            texture->SetPixels32(0, texels, 16);
            // Point-sampled and clamped, so the two halves meet at a sharp edge.
            texture->SetFilterMode(0);
            texture->SetWrapMode(1);
            texture->UpdateImageData();
            UI::CanvasRenderer& masked = Quad("alpha only", hud, material, -24, 20, 48, 8, ColorRGBAf(1, 1, 1, 1));
            masked.SetTexture(texture);
            DrawCanvasFrame();
            const Frame frame = ReadFrame(device);
            std::string report = CompareUI("canvas_frames_overlay", frame);
            const int32_t cx = frame.width / 2;
            const int32_t cy = frame.height / 2;
            report += " band " + Pixel(frame, cx + 28, cy - 30) + " red " + Pixel(frame, cx - 16, cy - 16) +
                      " red on band " + Pixel(frame, cx - 16, cy - 24) + " inner " + Pixel(frame, cx - 16, cy - 10) +
                      " faded " + Pixel(frame, cx + 12, cy - 10) + " faded on band " + Pixel(frame, cx + 12, cy - 24) +
                      " clip in " + Pixel(frame, cx - 12, cy + 10) + " clip out " + Pixel(frame, cx + 12, cy + 10) +
                      " texture " + Pixel(frame, cx - 12, cy + 24) + " clear " + Pixel(frame, cx + 12, cy + 24);
            Finish(report);
        },
        ::testing::ExitedWithCode(0),
        "^ band 0,0,255 red 255,0,0 red on band 255,0,0 inner 255,0,255 faded 0,12[78],0 faded on band 0,12[78],12[78] "
        "clip in "
        "255,255,0 clip out 0,0,0 texture 255,255,255 clear 0,0,0\n$");
}

TEST(CanvasFramesDeathTest, CameraAndWorldCanvasesDrawThroughTheirCameras)
{
    EXPECT_EXIT(
        {
            GfxDeviceGLES& device = StartPlayerWithGraphics();
            Camera& camera = MakeCamera("camera", 0, Camera::kClearSolidColor, ColorRGBAf(0, 0, 0, 1));
            Talvo::Material* material = UIMaterial();
            // A camera canvas ten units ahead: its space spans the screen's pixels.
            UI::Canvas& hud = MakeCanvas("camera hud", nullptr, UI::kScreenSpaceCamera, &camera);
            hud.SetPlaneDistance(10.0f);
            Quad("left", TransformOf(hud.GetGameObject()), material, -32, -16, 24, 32, ColorRGBAf(1, 0, 0, 1));
            // A world canvas twenty units ahead, one unit per canvas unit.
            UI::Canvas& world = MakeCanvas("world", nullptr, UI::kWorldSpace);
            TransformOf(world.GetGameObject()).SetPosition(Vector3f(0, 0, 20));
            Quad("right", TransformOf(world.GetGameObject()), material, 2, -2, 4, 4, ColorRGBAf(0, 0, 1, 1));
            DrawCanvasFrame();
            const Frame frame = ReadFrame(device);
            std::string report = CompareUI("canvas_frames_camera_world", frame);
            const int32_t cx = frame.width / 2;
            const int32_t cy = frame.height / 2;
            report += " camera " + Pixel(frame, cx - 20, cy) + " world " + Pixel(frame, cx + 8, cy) + " empty " +
                      Pixel(frame, 2, 2);
            Finish(report);
        },
        ::testing::ExitedWithCode(0), "^ camera 255,0,0 world 0,0,255 empty 0,0,0\n$");
}
} // namespace canvas_frames_test
