// Real frames of the managed UI framework on the player's start-up path: the player started
// over the OpenGL ES device, the scripting runtime with the UI assembly, and scenes of UI
// components (masks, effects, images, texts, layout groups, a canvas scaler) built by the
// managed code as scripts build them. The canvases' will-render notification runs the
// rebuilds, the batch jobs draw with "UI/Default" baked from the game's shader text, and
// each frame is compared with a golden PNG within a per-channel tolerance
// (TALVO_WRITE_GOLDEN_IMAGES=1 writes them).
//
// Start-up runs once per process, so every case runs in a child.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Tests/ChildConsole.h"
#include "Classes/ManagedImages.h"
#include "Classes/Tests/PlayerFramesSupport.h"
#include "Classes/Tests/UiFramesScene.h"
#include "Classes/Tests/UiInputScene.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/ScriptMapper.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntimeStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Text/Font.h"
#include "Runtime/UI/Canvas.h"

extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace ui_frames
{
System::Object* MakeUiObject(const char* name, int32_t parentInstanceID)
{
    GameObject* parent = dynamic_cast<GameObject*>(FindObjectInMap(parentInstanceID));
    GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
    if (parent == nullptr || go == nullptr)
        return nullptr;
    static_cast<Transform*>(go->GetTransform())->SetParent(static_cast<Transform*>(parent->GetTransform()), false);
    return GetOrCreateScriptingObject(go);
}
} // namespace ui_frames

namespace ui_frames_test
{
using namespace player_frames;

constexpr const char* kTestAssembly = "UiFrames.dll";

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// "UI/Default" from the game's shader text, baked as player data stores it, and found by
// name as the canvases' default material looks for it.
void InstallUiShader()
{
    Shader* shader = BakeShaderFile(TALVO_BUILTIN_SHADER_DIR "/UI-Default.shader");
    ScriptMapper* mapper = GetScriptMapperPtr();
    if (mapper == nullptr)
    {
        mapper = static_cast<ScriptMapper*>(
            CreateObjectOfClass(ScriptMapper::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kScriptMapperManagerSlot, mapper);
    }
    mapper->AddShader(shader, "UI/Default");
}

// The player at a screen of that size with the UI assembly and the test's own running:
// the images registered before the runtime starts, the scripting manager awake over them
// (which binds the canvases' notification to the managed rebuild).
GfxDeviceGLES& StartUiPlayer(int32_t width, int32_t height)
{
    RegisterManagedImages();
    aot::RegisterImage(kTestAssembly, {&ui_frames::TestQuadsClass});
    InstallPlayerServices();
    child_console::KeepEngineConsoleOnStandardOutput();
    PlayerInitializeRuntime();
    // The display takes the screen's size when the device makes it.
    ShellUpdateScreenSize(width, height, 1);
    GfxDeviceGLES& device = StartPlayerWithGraphics();
    if (!InitializeScriptingRuntime(nullptr, nullptr, 0, nullptr))
        _exit(8);
    auto* manager = static_cast<MonoManager*>(
        CreateObjectOfClass(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->SetAssemblyNames({"TalvoEngine.dll", "TalvoEngine.UI.dll", kTestAssembly});
    manager->AwakeAfterLoad(0);
    InstallUiShader();
    return device;
}

// A root overlay canvas, as its managed wrapper.
System::Object* MakeOverlayCanvas(const char* name)
{
    GameObject* go = CreateGameObject(name, "RectTransform", nullptr);
    auto* canvas =
        static_cast<UI::Canvas*>(CreateObjectOfClass(UI::Canvas::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    canvas->SetStoredRenderMode(UI::kScreenSpaceOverlay);
    go->AddComponentInternal(canvas);
    return GetOrCreateScriptingObject(go);
}

void Check(const std::string& answer)
{
    if (answer != "ok")
    {
        std::fprintf(stderr, "%s\n", answer.c_str());
        std::fflush(nullptr);
        _exit(9);
    }
}

// Pixels that differ by more than the tolerance in any channel.
int32_t DifferentPixels(const Frame& a, const Frame& b)
{
    int32_t count = 0;
    for (size_t i = 0; i + 3 < a.pixels.size() && i + 3 < b.pixels.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            if (std::abs(static_cast<int>(a.pixels[i + c]) - static_cast<int>(b.pixels[i + c])) > kChannelTolerance)
            {
                ++count;
                break;
            }
    return count;
}

[[noreturn]] void RunMasksClipsAndEffects()
{
    GfxDeviceGLES& device = StartUiPlayer(128, 128);
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.15f, 0.15f, 0.15f, 1));
    Check(ui_frames::BuildMaskScene(MakeOverlayCanvas("masks")));
    DrawCanvasFrame();
    const Frame shown = ReadFrame(device);
    std::string report = Compare("ui_frames_masks_shown", shown);
    Check(ui_frames::ShowMaskGraphic(false));
    DrawCanvasFrame();
    const Frame hidden = ReadFrame(device);
    report += Compare("ui_frames_masks_hidden", hidden);
    // Overlay space has its origin in the screen's middle, y up; frames are read bottom row
    // first. The mask's diamond spans (-60..-4, 4..60), the gaps of the grid it masks run
    // along x = -32 and y = 32; the rectangle mask spans (12..52, 12..52); the shadowed
    // quad (-52..-20, -48..-16) casts to (-46..-14, -54..-22); the outlined quad
    // (18..46, -46..-18) is framed four units wide.
    const int32_t c = shown.width / 2;
    report += " gap shown " + Pixel(shown, c - 32, c + 20) + " gap hidden " + Pixel(hidden, c - 32, c + 20) +
              " masked quad " + Pixel(hidden, c - 44, c + 44) + " outside the diamond " + Pixel(hidden, c - 58, c + 58) +
              " clipped inside " + Pixel(shown, c + 20, c + 44) + " beyond the clip " + Pixel(shown, c + 56, c + 44) +
              " culled " + Pixel(shown, c + 32, c + 60) + " shadow " + Pixel(shown, c - 22, c - 50) + " outline " +
              Pixel(shown, c + 32, c - 16) + " differ " + std::to_string(DifferentPixels(shown, hidden) > 50);
    ui_frames::ForgetScenes();
    Finish(report);
}

TEST(UiFramesDeathTest, StencilMaskShownAndHiddenRectMaskClippingShadowAndOutline)
{
    EXPECT_EXIT(RunMasksClipsAndEffects(), ::testing::ExitedWithCode(0),
                "^ gap shown 255,255,255 gap hidden 38,38,38 masked quad 50,90,220 outside the diamond 38,38,38 "
                "clipped inside 50,90,220 beyond the clip 38,38,38 culled 38,38,38 shadow 0,0,0 outline 255,255,255 differ 1\n$");
}

// A texture of RGBA pixels made in code.
Texture2D* MakeTexture(int32_t size, const std::vector<ColorRGBA32>& texels)
{
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (!texture->InitTexture(size, size, kTexFormatRGBA32, 0))
        _exit(10);
    texture->SetPixels32(0, texels.data(), static_cast<int32_t>(texels.size()));
    texture->UpdateImageData();
    return texture;
}

Sprite* MakeSprite(Texture2D* texture, int32_t size, float border)
{
    auto* sprite = static_cast<Sprite*>(CreateObjectOfClass(Sprite::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const float side = static_cast<float>(size);
    sprite->Initialize(texture, Rectf(0.0f, 0.0f, side, side), Vector2f(0.5f, 0.5f), 0, 0,
                       Vector4f(border, border, border, border), 100.0f);
    return sprite;
}

// A dynamic font over the Liberation Sans file, its glyphs drawn into an alpha texture.
TextRendering::Font* MakeFont(Shader* uiShader)
{
    const std::string bytes = ReadFile(TALVO_UI_FONT_FILE);
    if (bytes.empty())
        _exit(11);
    auto* font = static_cast<TextRendering::Font*>(
        CreateObjectOfClass(TextRendering::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    auto* texture =
        static_cast<Texture2D*>(CreateObjectOfClass(Texture2D::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    if (!texture->InitTexture(256, 256, kTexFormatAlpha8, 0))
        _exit(12);
    Talvo::Material* material = Talvo::Material::CreateMaterial(uiShader, 0);
    material->SetTexture(GetPropertyNameID("_MainTex"), texture);
    font->Reset();
    font->SetName("Liberation Sans");
    font->m_ConvertCase = TextRendering::Font::kDynamicFont;
    font->m_FontData.assign(bytes.begin(), bytes.end());
    font->m_FontSize = 16;
    font->m_FontNames.push_back(EngineString("Liberation Sans"));
    font->m_DefaultMaterial = material;
    font->m_Texture = texture;
    font->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    return font;
}

// The panel at one screen size: every text, image and group placed by the managed layout
// under the scaler's factor for that size.
[[noreturn]] void RunPanel(int32_t width, int32_t height, const char* golden)
{
    GfxDeviceGLES& device = StartUiPlayer(width, height);
    Shader* uiShader = GetScriptMapperPtr()->FindShader("UI/Default");
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.2f, 0.25f, 0.3f, 1));
    // The frame: a dark border of 6 pixels around a light middle.
    constexpr int32_t kFrameSize = 24;
    std::vector<ColorRGBA32> frameTexels(static_cast<size_t>(kFrameSize * kFrameSize));
    for (int32_t y = 0; y < kFrameSize; ++y)
        for (int32_t x = 0; x < kFrameSize; ++x)
        {
            const bool edge = x < 6 || y < 6 || x >= kFrameSize - 6 || y >= kFrameSize - 6;
            frameTexels[static_cast<size_t>(y * kFrameSize + x)] =
                edge ? ColorRGBA32(60, 40, 30, 255) : ColorRGBA32(235, 225, 200, 255);
        }
    // The dial: a white disc on a clear square.
    constexpr int32_t kDiscSize = 64;
    std::vector<ColorRGBA32> disc(static_cast<size_t>(kDiscSize * kDiscSize));
    for (int32_t y = 0; y < kDiscSize; ++y)
        for (int32_t x = 0; x < kDiscSize; ++x)
        {
            const float dx = static_cast<float>(x) + 0.5f - kDiscSize * 0.5f;
            const float dy = static_cast<float>(y) + 0.5f - kDiscSize * 0.5f;
            const bool inside = dx * dx + dy * dy <= kDiscSize * kDiscSize * 0.25f;
            disc[static_cast<size_t>(y * kDiscSize + x)] = ColorRGBA32(255, 255, 255, inside ? 255 : 0);
        }
    ui_frames::PanelAssets assets;
    assets.frameSprite = GetOrCreateScriptingObject(MakeSprite(MakeTexture(kFrameSize, frameTexels), kFrameSize, 6.0f));
    assets.fillSprite = GetOrCreateScriptingObject(MakeSprite(MakeTexture(kDiscSize, disc), kDiscSize, 0.0f));
    assets.font = GetOrCreateScriptingObject(MakeFont(uiShader));
    Check(ui_frames::BuildPanelScene(MakeOverlayCanvas("panel canvas"), assets));
    DrawCanvasFrame();
    const Frame frame = ReadFrame(device);
    std::string report = Compare(golden, frame);
    report += " " + ui_frames::DescribePanel();
    // The dial (centre (110, 60), radius 60 in canvas units) filled clockwise from the top
    // over seven tenths: its upper left is left open, its upper right drawn.
    const float scale = static_cast<float>(frame.width) / 400.0f;
    const auto at = [&](float x, float y) {
        return Pixel(frame, frame.width / 2 + static_cast<int32_t>(x * scale), frame.height / 2 + static_cast<int32_t>(y * scale));
    };
    report += " dial open " + at(80.0f, 90.0f) + " dial filled " + at(140.0f, 90.0f) + " border " + at(-188.0f, 0.0f);
    ui_frames::ForgetScenes();
    Finish(report);
}

TEST(UiFramesDeathTest, PanelUnderACanvasScalerAtALandscapeScreen)
{
    // 200 x 150 against the design's 400 x 300: half size.
    EXPECT_EXIT(RunPanel(200, 150, "ui_frames_panel_landscape"), ::testing::ExitedWithCode(0),
                "^ scale 0.5000, first \\(85.0, -33.0\\) dial open 235,225,200 dial filled 255,153,2[56] border 60,40,30\n$");
}

TEST(UiFramesDeathTest, PanelUnderACanvasScalerAtAPortraitScreen)
{
    // 150 x 240: the width's ratio, 0.375; the canvas is 640 units high.
    EXPECT_EXIT(RunPanel(150, 240, "ui_frames_panel_portrait"), ::testing::ExitedWithCode(0),
                "^ scale 0.3750, first \\(85.0, -32.7\\) dial open 235,225,200 dial filled 255,153,2[56] border 60,40,30\n$");
}
// Buttons, toggles and a slider whose looks came from their own state handling on the
// player's path: components added by script, enabled by the engine, tints and check marks
// applied through the coroutines the engine runs.
[[noreturn]] void RunControls()
{
    GfxDeviceGLES& device = StartUiPlayer(200, 150);
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.15f, 0.15f, 0.15f, 1));
    Check(ui_frames::BuildControlsScene(MakeOverlayCanvas("controls")));
    DrawCanvasFrame();
    const Frame frame = ReadFrame(device);
    std::string report = Compare("ui_frames_controls", frame);
    // Overlay space: origin in the middle, y up.
    const auto at = [&](int32_t x, int32_t y) { return Pixel(frame, frame.width / 2 + x, frame.height / 2 + y); };
    report += " pressed " + at(-50, 40) + " disabled " + at(50, 40) + " on " + at(-50, -10) + " off " + at(0, -10) + " fill " +
              at(-60, -50) + " handle " + at(-32, -50) + " track " + at(40, -50);
    ui_frames::ForgetScenes();
    Finish(report);
}

TEST(UiFramesDeathTest, ButtonsTogglesAndASliderShowTheirStates)
{
    // Pressed: blue x (1, 0.5, 0.5); disabled: blue x (200, 200, 200, 128) over the clear colour.
    EXPECT_EXIT(RunControls(), ::testing::ExitedWithCode(0),
                "^ pressed 51,51,115 disabled 39,59,109 on 25,178,51 off 216,216,216 fill 255,153,25 handle 255,255,255 "
                "track 76,76,76\n$");
}

[[noreturn]] void RunStoredKeys()
{
    StartUiPlayer(64, 64);
    const std::string answer = ui_frames::CheckStoredKeys(MakeOverlayCanvas("stored"));
    ui_frames::ForgetScenes();
    Finish(answer);
}

// Runs in a child: the player starts once per process.
TEST(UiStoredKeysTest, SettingsStoredUnderTheirEarlierKeysLoad)
{
    EXPECT_EXIT(RunStoredKeys(), ::testing::ExitedWithCode(0), "^ok\n$");
}

// An input field and a dropdown from the default control factory under the player loop:
// the loop's frames run the event system, the controls' late updates, their coroutines and
// the canvas rebuilds. A click focuses the field on the next frame, which asks the platform
// for its on-screen keyboard; with no keyboard shown the edit ends on the frame after. A
// click on the dropdown opens its list (flipped above it, over a blocker), a click on an
// option chooses it and the list fades out and goes after 0.15 s of real time.
namespace
{
void InputFrame()
{
    PlayerLoop(false, true, nullptr);
}
} // namespace

[[noreturn]] void RunInputControls()
{
    GfxDeviceGLES& device = StartUiPlayer(200, 150);
    Shader* uiShader = GetScriptMapperPtr()->FindShader("UI/Default");
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.15f, 0.15f, 0.15f, 1));
    // The global managers the player data would bring: the controls' coroutines run as
    // delayed calls, their fades on the clock.
    SetGameManager(kDelayedCallManagerSlot,
                   static_cast<GameManager*>(CreateObjectOfClass(DelayedCallManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
    SetGameManager(kTimeManagerManagerSlot,
                   static_cast<GameManager*>(CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
    Check(ui_frames::BuildInputScene(MakeOverlayCanvas("input"), GetOrCreateScriptingObject(MakeFont(uiShader))));
    InputFrame();
    std::string report = ui_frames::DescribeInputScene() + " | ";
    Check(ui_frames::ClickInputField());
    report += ui_frames::DescribeInputScene() + " | ";
    InputFrame();
    report += ui_frames::DescribeInputScene() + " | ";
    InputFrame();
    report += ui_frames::HeardInInputScene() + ui_frames::DescribeInputScene() + " | ";
    Check(ui_frames::TypeIntoField("Ash"));
    report += ui_frames::HeardInInputScene();
    Check(ui_frames::ClickDropdown());
    InputFrame();
    report += ui_frames::DescribeInputScene() + " | ";
    // The list's fade-in runs 0.15 s of real time.
    for (int i = 0; i < 25; ++i)
    {
        usleep(10000);
        InputFrame();
    }
    DrawCanvasFrame();
    const Frame open = ReadFrame(device);
    report += Compare("ui_frames_input_open", open);
    // The list flips above the dropdown: its items at overlay y 57, 37 and 17.
    const auto at = [&](int32_t x, int32_t y) { return Pixel(open, open.width / 2 + x, open.height / 2 + y); };
    report += "item " + at(30, 57) + " checked " + at(-70, 57) + " arrow " + at(70, -10) + " over the field " + at(70, 40) + " | ";
    Check(ui_frames::ClickOption(2));
    report += ui_frames::HeardInInputScene();
    for (int i = 0; i < 100 && ui_frames::DescribeInputScene().find(" open") != std::string::npos; ++i)
    {
        usleep(10000);
        InputFrame();
    }
    report += ui_frames::DescribeInputScene();
    DrawCanvasFrame();
    report += Compare("ui_frames_input_closed", ReadFrame(device));
    ui_frames::ForgetInputScene();
    ui_frames::ForgetScenes();
    Finish(report);
}

TEST(UiFramesDeathTest, AnInputFieldAndADropdownFromTheFactoryUnderThePlayerLoop)
{
    EXPECT_EXIT(RunInputControls(), ::testing::ExitedWithCode(0),
                "^text '' unfocused caption 'Option A' closed [|] text '' unfocused caption 'Option A' closed [|] "
                "text '' focused caption 'Option A' closed [|] text '' focused caption 'Option A' closed [|] "
                "changed 'Ash' text 'Ash' unfocused caption 'Option A' open [|] "
                "item 235,235,235 checked 255,255,255 arrow 255,255,255 over the field 245,245,245 [|] "
                "ended 'Ash' value 2 text 'Ash' unfocused caption 'Option C' closed\n$");
}
} // namespace ui_frames_test
