// The built-in GUI skin on the player's real start-up path: player data written in code
// with the engine's built-in resources as the player-data builder writes them (shaders,
// the built-in font, the skin "GameSkin/GameSkin.guiskin" and its textures), the test's
// script assembly, and the player started over it. The script's OnGUI draws a button and a
// focused text field with a selection through the skin it is given; the repaint is
// compared with golden PNGs (TALVO_WRITE_GOLDEN_IMAGES=1 writes them). The test installs
// no hook. Start-up runs once per process, so every case runs in a child.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Classes/ManagedImages.h"
#include "Classes/PlayerProgram.h"
#include "Classes/Tests/IMGUISkinPlayerScene.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/PlayerFramesSupport.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/UIKit/RunLoop.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIDrawing.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/Loading/ResourceManager.h"
#include "Tools/DataBuilder/GameData.h"

// The managed runtime's collector must see stack references (see docs/MANAGED-RUNTIME.md).
extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace imgui_skin_player_test
{
using namespace player_frames;

void RegisterScriptImage()
{
    aot::RegisterImage(imgui_skin_player::kScriptAssembly, {&imgui_skin_player::SkinProbeClass});
}

struct PlayerFolder
{
    std::filesystem::path root;
    std::string data;
    int writerStatus = -1;
    int builderStatus = -1;
    ~PlayerFolder() { std::filesystem::remove_all(root); }
};

// The test's player data, then its built-in resources replaced by the builder's own.
std::unique_ptr<PlayerFolder> WriteSkinPlayerData()
{
    auto folder = std::make_unique<PlayerFolder>();
    folder->root = std::filesystem::temp_directory_path() / ("talvo-imgui-skin-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder->root);
    std::filesystem::create_directories(folder->root);
    folder->data = (folder->root / "Data").string();
    PlayerDataExtras extras;
    extras.assembly = imgui_skin_player::kScriptAssembly;
    folder->writerStatus = RunInChild(
        [&]
        {
            RegisterScriptImage();
            WritePlayerData(folder->data, (folder->root / "forest.bundle").string(), extras);
        });
    folder->builderStatus = RunInChild(
        [&]
        {
            if (!StartDataBuilderRuntime())
                _exit(20);
            PlayerDataBuild build;
            GameAssets assets;
            GameDataOptions options;
            options.assets = TALVO_GAME_ASSETS_DIR;
            options.font = TALVO_BUILTIN_FONT_FILE;
            if (!MakeBuiltinResources(build, options, assets) || !build.WriteAll(folder->data))
            {
                std::fprintf(stderr, "%s\n", build.Error().c_str());
                _exit(21);
            }
            _exit(0);
        });
    setenv("HOME", folder->root.c_str(), 1);
    return folder;
}

const PlayerFolder& Folder()
{
    static std::unique_ptr<PlayerFolder> folder = WriteSkinPlayerData();
    return *folder;
}

bool Refresh()
{
    uikit::ManualClock::Advance(1.0 / 60.0);
    return RunPlayerFrame();
}

[[noreturn]] void End(const std::string& report)
{
    StopPlayerProgram();
    std::fprintf(stderr, "%s\n", report.empty() ? "ok" : report.c_str());
    std::fflush(nullptr);
    _exit(0);
}

// The player over the data with a camera and the probe; the device and what went wrong.
GfxDeviceGLES& StartSkinPlayer(std::string& report)
{
    RegisterScriptImage();
    uikit::ManualClock::Install();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, Folder().data.c_str());
    GfxDeviceGLES* device = dynamic_cast<GfxDeviceGLES*>(&GetGfxDevice());
    DisplayFramebufferGLES display;
    if (device == nullptr || !GetMainDisplayFramebufferGLES(display))
        _exit(2);
    ShellUpdateScreenSize(display.width, display.height, 1);
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.1f, 0.2f, 0.35f, 1.0f));
    GameObject* holder = CreateGameObject("GUI", "Transform", nullptr);
    const std::string added = imgui_skin_player::AddSkinProbe(GetOrCreateScriptingObject(holder));
    if (added != "ok")
        End(added);
    if (!Refresh() || !Refresh())
        report += "the player stopped; ";
    return *device;
}

// The skin the probe drew with is the built-in asset loaded from the data, not the one
// the managed side builds when the data has none.
std::string SkinReport()
{
    const imgui_skin_player::SkinSeen seen = imgui_skin_player::GetSkinSeen();
    std::string report;
    const int32_t builtin =
        GetBuiltinResourceManager().GetResourceInstanceID(MonoBehaviour::kClassID, "GameSkin/GameSkin.guiskin");
    if (seen.calls == 0)
        report += "OnGUI never ran; ";
    if (builtin == 0 || seen.skinInstanceID != builtin)
        report += "the skin is not the built-in asset; ";
    const int32_t button = GetBuiltinResourceManager().GetResourceInstanceID(Texture2D::kClassID, "GameSkin/button.png");
    const int32_t focused =
        GetBuiltinResourceManager().GetResourceInstanceID(Texture2D::kClassID, "GameSkin/textfield on.png");
    if (button == 0 || seen.buttonBackground != button || seen.fieldFocusedBackground != focused)
        report += "the styles do not draw with the skin's textures; ";
    if (!seen.hasHintStyle)
        report += "no custom style; ";
    return report + "skin " + seen.skinName;
}

// Errors of the run.
std::string ErrorsOf(const LogCapture& log)
{
    std::string errors;
    for (const LogCapture::Message& message : log.messages())
    {
        if (message.type == kLogTypeError || message.type == kLogTypeException || message.type == kLogTypeAssert)
            errors += "error: " + message.text + "; ";
    }
    return errors;
}

// One repaint of the probe compared with the golden: the selection, or (composing) what
// the input method is composing at the cursor before the text, as the platform hands it
// to the input.
[[noreturn]] void RunSkinCase(const char* golden, bool composing)
{
    LogCapture log;
    std::string report;
    GfxDeviceGLES& device = StartSkinPlayer(report);
    if (composing)
    {
        if (GetInputManager() == nullptr)
            End("no input manager in the data");
        imgui_skin_player::SetFieldSelection(0, 0);
        GetInputManager()->SetCompositionString("ember");
        if (!Refresh())
            report += "the player stopped; ";
    }
    report += Compare(golden, ReadFrame(device));
    report += ErrorsOf(log);
    End(report + SkinReport());
}

TEST(IMGUISkinPlayerDeathTest, AFocusedFieldDrawsItsSelectionWithTheBuiltInSkin)
{
    ASSERT_EQ(0, Folder().writerStatus);
    ASSERT_EQ(0, Folder().builderStatus);
    EXPECT_EXIT(RunSkinCase("imgui_skin_player_field_selection", false), ::testing::ExitedWithCode(0),
                "\nskin GameSkin\n$");
}

TEST(IMGUISkinPlayerDeathTest, AnInputMethodsCompositionIsUnderlined)
{
    ASSERT_EQ(0, Folder().writerStatus);
    ASSERT_EQ(0, Folder().builderStatus);
    EXPECT_EXIT(RunSkinCase("imgui_skin_player_field_composition", true), ::testing::ExitedWithCode(0),
                "\nskin GameSkin\n$");
}
} // namespace imgui_skin_player_test
