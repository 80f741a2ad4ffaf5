// Real UI frames on the player's start-up path: canvases built by the batch jobs and drawn
// on the OpenGL ES device (Mesa, headless, through EAGL) with the "UI/Default" shader, read
// back from the main display and compared with golden PNGs within a per-channel tolerance.
// Overlay canvases draw after the cameras; camera and world canvases through their cameras.
//
// Start-up runs once per process, so every case runs in a child. Run with
// TALVO_WRITE_GOLDEN_IMAGES=1 to write the golden images.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Classes/MainDisplayGLES.h"
#include "Classes/PlayerServices.h"
#include "Classes/PlayerStartup.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"

namespace canvas_frames_test
{
constexpr int kChannelTolerance = 8;

struct Frame
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* At(int32_t x, int32_t y) const { return &pixels[static_cast<size_t>((y * width + x) * 4)]; }
};

GfxDeviceGLES& StartPlayer()
{
    InstallPlayerServices();
    PlayerInitializeRuntime();
    if (!GetEngineStartupHooks().createGraphicsDevice())
        _exit(2);
    GfxDeviceGLES* device = dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice());
    DisplayFramebufferGLES display;
    if (device == nullptr || !GetMainDisplayFramebufferGLES(display))
        _exit(3);
    ShellUpdateScreenSize(display.width, display.height, 1);
    return *device;
}

Frame ReadFrame(GfxDeviceGLES& device)
{
    DisplayFramebufferGLES display;
    if (!GetMainDisplayFramebufferGLES(display))
        _exit(4);
    RenderTexture::SetActive(nullptr);
    Frame frame;
    frame.width = display.width;
    frame.height = display.height;
    frame.pixels.assign(static_cast<size_t>(display.width * display.height * 4), 0);
    ImageReference image(display.width, display.height, display.width * 4, kTexFormatRGBA32, frame.pixels.data());
    if (!device.ReadbackImage(image, 0, 0, display.width, display.height, 0, 0))
        _exit(5);
    return frame;
}

[[noreturn]] void Finish(const std::string& report)
{
    RemovePlayerServices();
    std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

std::string Compare(const char* name, const Frame& frame)
{
    return golden_image::CompareWithGolden(TALVO_UI_GOLDEN_DIR, name, frame.width, frame.height, frame.pixels,
                                           kChannelTolerance);
}

std::string Pixel(const Frame& frame, int32_t x, int32_t y)
{
    const uint8_t* p = frame.At(x, y);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}

// The material of every graphic here: "UI/Default" from the game's shader text.
Talvo::Material* UIMaterial()
{
    std::ifstream file(TALVO_UI_SHADER_DIR "/UI-Default.shader");
    std::stringstream text;
    text << file.rdbuf();
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (!shader->ApplyScriptText(EngineString(text.str())))
        _exit(6);
    return Talvo::Material::CreateMaterial(shader, 0);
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
    auto* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    mesh->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    const Vector3f positions[4] = {{x, y, 0}, {x, y + h, 0}, {x + w, y + h, 0}, {x + w, y, 0}};
    mesh->SetVertices(positions, 4);
    const ColorRGBA32 white[4] = {{255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255},
                                  {255, 255, 255, 255}};
    mesh->SetColors32(white, 4);
    const Vector2f uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mesh->SetUVs(0, uvs, 4);
    mesh->SetSubMeshCount(1, false);
    const uint32_t triangles[6] = {0, 1, 2, 2, 3, 0};
    mesh->SetTriangles(triangles, 6, 0, kPrimitiveTriangles);
    mesh->RecalculateBounds();
    renderer->SetMesh(mesh);
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(material, 0);
    renderer->SetColor(color);
    return *renderer;
}

Camera& MakeCamera(const char* name, const ColorRGBAf& background)
{
    GameObject* object = CreateGameObject(name, "Transform", "Camera", nullptr);
    Camera& camera = *object->QueryComponent<Camera>();
    camera.SetClearFlags(Camera::kClearSolidColor);
    camera.SetBackgroundColor(background);
    return camera;
}

// The loop's canvas steps around the cameras, as one player frame runs them.
void RenderFrame()
{
    PlayerLoopHooks& loop = GetPlayerLoopHooks();
    loop.canvasPreUpdate();
    loop.canvasUpdate();
    loop.canvasWillRender();
    loop.canvasPrepareOverlays();
    loop.canvasRenderOverlays();
    RenderManager& manager = GetRenderManager();
    manager.RenderOffscreenCameras();
    manager.RenderCameras(0);
    loop.canvasPerDisplay(0);
}

TEST(CanvasFramesDeathTest, AnOverlayWithANestedCanvasAFadedGroupAClipAndAnAlphaOnlyTexture)
{
    EXPECT_EXIT(
        {
            GfxDeviceGLES& device = StartPlayer();
            MakeCamera("background", ColorRGBAf(0, 0, 0, 1));
            Talvo::Material* material = UIMaterial();
            // The overlay's space has its origin at the screen's centre.
            UI::Canvas& root = MakeCanvas("hud", nullptr, UI::kScreenSpaceOverlay);
            Transform& hud = TransformOf(root.GetGameObject());
            Quad("band", hud, material, -32, -32, 64, 16, ColorRGBAf(0, 0, 1, 1));
            UI::Canvas& nested = MakeCanvas("nested", &hud, UI::kScreenSpaceOverlay);
            Quad("red", TransformOf(nested.GetGameObject()), material, -24, -28, 16, 24, ColorRGBAf(1, 0, 0, 1));
            GameObject* faded = CreateGameObject("faded", "RectTransform", nullptr);
            TransformOf(*faded).SetParent(&hud, false);
            auto* group = static_cast<UI::CanvasGroup*>(
                CreateObjectOfClass(UI::CanvasGroup::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            group->SetAlpha(0.5f);
            faded->AddComponentInternal(group);
            Quad("green", TransformOf(*faded), material, 0, -28, 24, 24, ColorRGBAf(0, 1, 0, 1));
            UI::CanvasRenderer& clipped = Quad("clipped", hud, material, -24, 4, 48, 12, ColorRGBAf(1, 1, 0, 1));
            clipped.EnableRectClipping(Rectf(-24, 4, 24, 12));
            // Alpha-only texture: left half opaque, right half clear.
            auto* texture = static_cast<Texture2D*>(
                CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
            if (!texture->InitTexture(4, 4, kTexFormatAlpha8, 0))
                _exit(7);
            ColorRGBA32 texels[16];
            for (int i = 0; i < 16; ++i)
                texels[i] = ColorRGBA32(0, 0, 0, (i % 4) < 2 ? 255 : 0);
            texture->SetPixels32(0, texels, 16);
            texture->UpdateImageData();
            UI::CanvasRenderer& masked = Quad("alpha only", hud, material, -24, 20, 48, 8, ColorRGBAf(1, 1, 1, 1));
            masked.SetTexture(texture);
            RenderFrame();
            const Frame frame = ReadFrame(device);
            std::string report = Compare("canvas_frames_overlay", frame);
            const int32_t cx = frame.width / 2;
            const int32_t cy = frame.height / 2;
            report += " band " + Pixel(frame, cx + 28, cy - 30) + " red " + Pixel(frame, cx - 16, cy - 10) +
                      " faded " + Pixel(frame, cx + 12, cy - 10) + " clip in " + Pixel(frame, cx - 12, cy + 10) +
                      " clip out " + Pixel(frame, cx + 12, cy + 10) + " texture " + Pixel(frame, cx - 12, cy + 24) +
                      " clear " + Pixel(frame, cx + 12, cy + 24);
            Finish(report);
        },
        ::testing::ExitedWithCode(0),
        "^ band 0,0,255 red 255,0,0 faded 0,12[78],0 clip in 255,255,0 clip out 0,0,0 texture 255,255,255 clear "
        "0,0,0\n$");
}

TEST(CanvasFramesDeathTest, CameraAndWorldCanvasesDrawThroughTheirCameras)
{
    EXPECT_EXIT(
        {
            GfxDeviceGLES& device = StartPlayer();
            Camera& camera = MakeCamera("camera", ColorRGBAf(0, 0, 0, 1));
            Talvo::Material* material = UIMaterial();
            // A camera canvas ten units ahead: its space spans the screen's pixels.
            UI::Canvas& hud = MakeCanvas("camera hud", nullptr, UI::kScreenSpaceCamera, &camera);
            hud.SetPlaneDistance(10.0f);
            Quad("left", TransformOf(hud.GetGameObject()), material, -32, -16, 24, 32, ColorRGBAf(1, 0, 0, 1));
            // A world canvas twenty units ahead, one unit per canvas unit.
            UI::Canvas& world = MakeCanvas("world", nullptr, UI::kWorldSpace);
            TransformOf(world.GetGameObject()).SetPosition(Vector3f(0, 0, 20));
            Quad("right", TransformOf(world.GetGameObject()), material, 2, -2, 4, 4, ColorRGBAf(0, 0, 1, 1));
            RenderFrame();
            const Frame frame = ReadFrame(device);
            std::string report = Compare("canvas_frames_camera_world", frame);
            const int32_t cx = frame.width / 2;
            const int32_t cy = frame.height / 2;
            report += " camera " + Pixel(frame, cx - 20, cy) + " world " + Pixel(frame, cx + 8, cy) + " empty " +
                      Pixel(frame, 2, 2);
            Finish(report);
        },
        ::testing::ExitedWithCode(0), "^ camera 255,0,0 world 0,0,255 empty 0,0,0\n$");
}
} // namespace canvas_frames_test
