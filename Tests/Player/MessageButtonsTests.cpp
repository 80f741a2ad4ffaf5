// The game's message test buttons on the player's start-up path: the script on a game
// object beside a listener, started by the player loop (its start message), then touches
// on its two immediate-mode buttons processed by the loop's GUI hook, each sending its
// message to the game object. Start-up runs once per process, so the case runs in a child.
#include <gtest/gtest.h>

#include <string>

#include "Classes/Tests/ChildConsole.h"
#include "Classes/ManagedImages.h"
#include "Classes/Tests/PlayerFramesSupport.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIDrawing.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntimeStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Tests/Player/MessageButtonsScene.h"

extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace message_buttons_test
{
using namespace player_frames;

constexpr const char* kTestAssembly = "MessageButtons.dll";

Shader* BuiltinShader(const char* file)
{
    return BakeShaderFile(std::string(TALVO_BUILTIN_SHADER_DIR "/") + file);
}

// The GUI's default font: Liberation Sans drawn on demand, as the built-in font is stored.
TextRendering::Font* MakeLiberationSans()
{
    if (TextRendering::FindSystemFontFile("Liberation Sans", false, false).path.empty())
        _exit(8);
    auto* font = static_cast<TextRendering::Font*>(
        CreateObjectOfClass(TextRendering::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->m_ConvertCase = TextRendering::Font::kDynamicFont;
    font->m_FontSize = 16;
    font->m_FontNames.push_back("Liberation Sans");
    Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    if (!texture->InitTexture(256, 256, kTexFormatAlpha8, 0))
        _exit(9);
    font->m_Texture = texture;
    Talvo::Material* material = Talvo::Material::CreateMaterial(BuiltinShader("Font.shader"), 0);
    material->SetTexture(GetPropertyNameID("_MainTex"), texture);
    font->m_DefaultMaterial = material;
    font->AwakeAfterLoad(kAwakeFromLoadDefault);
    return font;
}

void StartGuiPlayer()
{
    RegisterManagedImages();
    aot::RegisterImage(kTestAssembly, {&message_buttons::ListenerClass});
    InstallPlayerServices();
    child_console::KeepEngineConsoleOnStandardOutput();
    PlayerInitializeRuntime();
    ShellUpdateScreenSize(320, 240, 1);
    StartPlayerWithGraphics();
    if (!InitializeScriptingRuntime(nullptr, nullptr, 0, nullptr))
        _exit(10);
    auto* manager = static_cast<MonoManager*>(
        CreateObjectOfClass(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->SetAssemblyNames({"TalvoEngine.dll", "Game.dll", kTestAssembly});
    manager->AwakeAfterLoad(0);
    if (GetIIMGUI() == nullptr || IMGUI::GetGUIManagerPtr() == nullptr)
        _exit(11);
    IMGUI::SetGUIShadersForTesting(BuiltinShader("Internal-GUITextureBlit.shader"), BuiltinShader("Internal-GUITextureClip.shader"),
                                   BuiltinShader("Internal-GUITextureClipText.shader"));
    TextRendering::SetDefaultFontForTesting(MakeLiberationSans());
}

void Click(float x, float y)
{
    for (int64_t type : {InputEvent::kMouseDown, InputEvent::kMouseUp})
    {
        InputEvent event(0);
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        event.pressure = 1.0f;
        event.clickCount = 1;
        GetGUIEventManager().QueueEvent(event);
    }
}

[[noreturn]] void RunButtonsSendTheirMessages()
{
    StartGuiPlayer();
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.1f, 0.1f, 0.1f, 1.0f));
    GameObject* holder = CreateGameObject("Buttons", "Transform", nullptr);
    const std::string added = message_buttons::AddButtonsWithListener(GetOrCreateScriptingObject(holder));
    if (added != "ok")
        Finish(added);
    // A frame of the loop starts the script: its start message.
    PlayerLoop();
    std::string report = message_buttons::Heard() + "| ";

    using namespace message_buttons;
    const float x = kButtonX + kButtonWidth / 2.0f;
    Click(x, kNumberButtonY + kButtonHeight / 2.0f);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    Click(x, kTextButtonY + kButtonHeight / 2.0f);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    // Between the buttons: nothing.
    Click(x, kTextButtonY - 5.0f);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    report += message_buttons::Heard() + "| ";

    // An inactive game object's script hears no GUI events: its buttons send nothing.
    holder->SetActive(false);
    const std::string before = message_buttons::Heard();
    Click(x, kNumberButtonY + kButtonHeight / 2.0f);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    report += message_buttons::Heard() == before ? "inactive silent" : "inactive sent";
    Finish(report);
}

TEST(MessageButtonsDeathTest, TheScriptsStartAndButtonsSendTheirMessagesToItsGameObject)
{
    EXPECT_EXIT(RunButtonsSendTheirMessages(), ::testing::ExitedWithCode(0),
                "^start\\(\\) \\| start\\(\\) number\\(100\\) text\\(hello, world\\) \\| inactive silent\n$");
}
} // namespace message_buttons_test
