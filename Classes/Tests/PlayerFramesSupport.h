#pragma once

// Real frames on the player's start-up path: the player started over the OpenGL ES device
// (Mesa, headless, through EAGL), cameras made in code, the frame read back from the main
// display and compared with a golden PNG within a per-channel tolerance. Start-up runs
// once per process, so every case runs in a child that ends with Finish.
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "Classes/MainDisplayGLES.h"
#include "Classes/PlayerServices.h"
#include "Classes/PlayerStartup.h"
#include "Classes/Tests/ChildConsole.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/GoldenImage.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/Image/ImageReference.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"

namespace player_frames
{
constexpr int kChannelTolerance = 8;

struct Frame
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* At(int32_t x, int32_t y) const { return &pixels[static_cast<size_t>((y * width + x) * 4)]; }
};

// The player started over the real OpenGL ES device; exits 2 when there is none.
inline GfxDeviceGLES& StartPlayer()
{
    child_console::KeepEngineConsoleOnStandardOutput();
    InstallPlayerServices();
    PlayerInitializeRuntime();
    if (!GetEngineStartupHooks().createGraphicsDevice())
        _exit(2);
    GfxDeviceGLES* device = dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice());
    DisplayFramebufferGLES display;
    if (device == nullptr || !GetMainDisplayFramebufferGLES(display))
        _exit(3);
    // The shell reports the surface: the screen the cameras render to.
    ShellUpdateScreenSize(display.width, display.height, 1);
    return *device;
}

inline Frame ReadFrame(GfxDeviceGLES& device)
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

// Ends the child: the comparison's result on standard error, exit 0.
[[noreturn]] inline void Finish(const std::string& report)
{
    RemovePlayerServices();
    std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

inline std::string Compare(const char* name, const Frame& frame)
{
    return golden_image::CompareWithGolden(TALVO_CAMERA_GOLDEN_DIR, name, frame.width, frame.height, frame.pixels,
                                           kChannelTolerance);
}

inline Camera& MakeCamera(const char* name, float depth, uint32_t clearFlags, const ColorRGBAf& color,
                          const Rectf& viewport = Rectf(0.0f, 0.0f, 1.0f, 1.0f))
{
    GameObject* object = CreateGameObject(name, "Transform", "Camera", nullptr);
    Camera& camera = *object->QueryComponent<Camera>();
    camera.SetDepth(depth);
    camera.SetClearFlags(clearFlags);
    camera.SetBackgroundColor(color);
    camera.SetNormalizedViewportRect(viewport);
    return camera;
}

inline void RenderFrame()
{
    RenderManager& manager = GetRenderManager();
    manager.RenderOffscreenCameras();
    manager.RenderCameras(0);
}

inline std::string Pixel(const Frame& frame, int32_t x, int32_t y)
{
    const uint8_t* p = frame.At(x, y);
    return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]);
}
} // namespace player_frames

// A shader from its text, baked as player data stores it (each GLSL program typed by its
// "#version" line): a text program the device is handed unbaked draws nothing. Exits 7 with
// the parser's message when the text does not bake.

#include "Runtime/Graphics/Shader.h"
#include "Runtime/Shaders/Parser/ShaderBaking.h"
#include "Runtime/Shaders/Parser/ShaderVariantExpansion.h"

namespace player_frames
{
inline Shader* BakeShaderText(const std::string& text)
{
    std::string baked;
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    std::string error;
    if (!Vantrel::BakeShaderPrograms(text.data(), text.size(), baked, blob, error))
    {
        std::fprintf(stderr, "shader text: %s\n", error.c_str());
        _exit(7);
    }
    auto* shader = static_cast<Shader*>(CreateObjectOfClass(Shader::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetBakedSource(baked.data(), baked.size(), blob);
    shader->ParseIfNeeded();
    return shader;
}

// A shader file of the game's, such as "UI-Default.shader", expanded and baked as the data
// builder does; exits 7 when unreadable.
inline Shader* BakeShaderFile(const std::string& path)
{
    std::string text, error;
    if (!Vantrel::ReadShaderFileExpanded(path, text, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        _exit(7);
    }
    return BakeShaderText(text);
}
} // namespace player_frames

#include "Runtime/Player/EngineStartup.h"

namespace player_frames
{
// StartPlayer, then the graphics half of the engine's start-up as the player runs it once
// the device exists: the job system, the classes' late init and the message dispatch table
// (without it no component hears of a transform change). Exits 9 when it fails.
inline GfxDeviceGLES& StartPlayerWithGraphics()
{
    GfxDeviceGLES& device = StartPlayer();
    if (!InitializeEngineGraphics())
        _exit(9);
    return device;
}
} // namespace player_frames

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Player/PlayerLoop.h"

namespace player_frames
{
// One player frame's canvas steps and render phase, as the loop runs them: canvases fitted
// to the screen, the will-render step (the managed UI's rebuilds run there), the batch jobs,
// then the render phase with the overlays drawn after the cameras.
inline void DrawCanvasFrame()
{
    PlayerLoopHooks& loop = GetPlayerLoopHooks();
    loop.canvasUpdateTransforms();
    loop.canvasPlaceCameraCanvases();
    loop.canvasWillRender();
    loop.canvasAddWorldCanvases();
    if (JobSystemExists())
        ExecuteMainThreadJob();
    loop.canvasAddCameraCanvases();
    ::RenderFrame(false);
}
} // namespace player_frames

namespace player_frames
{
// StartPlayer on a screen of the given size: the shell reports the size before the device
// starts, so that the main display is made that large instead of the small stand-in.
inline GfxDeviceGLES& StartPlayerAtSize(int32_t width, int32_t height)
{
    child_console::KeepEngineConsoleOnStandardOutput();
    InstallPlayerServices();
    PlayerInitializeRuntime();
    ShellUpdateScreenSize(width, height, 1);
    if (!GetEngineStartupHooks().createGraphicsDevice())
        _exit(2);
    GfxDeviceGLES* device = dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice());
    DisplayFramebufferGLES display;
    if (device == nullptr || !GetMainDisplayFramebufferGLES(display) || display.width != width ||
        display.height != height)
        _exit(3);
    return *device;
}
} // namespace player_frames
