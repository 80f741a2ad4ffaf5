// Real frames of the immediate-mode GUI on the player's start-up path: the player started
// over the OpenGL ES device with the scripting runtime, a script whose OnGUI draws a box, a
// label and a button, the GUI shaders baked from the game's shader texts and Liberation
// Sans as the default font. The display's repaint runs through the player loop's GUI hook
// after the cameras; a touch queued as GUI events and processed by the loop's other GUI
// hook clicks the button. Frames are compared with a golden PNG within a per-channel
// tolerance (TALVO_WRITE_GOLDEN_IMAGES=1 writes it).
//
// Start-up runs once per process, so every case runs in a child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "Classes/Tests/ChildConsole.h"
#include "Classes/ManagedImages.h"
#include "Classes/Tests/GUIStyleStorageScene.h"
#include "Classes/Tests/IMGUIFramesScene.h"
#include "Classes/Tests/PlayerFramesSupport.h"
#include "Classes/UI/Keyboard.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIDrawing.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/IMGUI/UserAuthorizationDialog.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntimeStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextMeshGenerator.h"

extern "C" const char* __asan_default_options()
{
    return "detect_stack_use_after_return=0";
}

namespace imgui_frames_test
{
using namespace player_frames;

constexpr const char* kTestAssembly = "IMGUIFrames.dll";
constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

Shader* BuiltinShader(const char* file)
{
    return BakeShaderFile(std::string(TALVO_BUILTIN_SHADER_DIR "/") + file);
}

// A dynamic Liberation Sans with its own glyph texture, as the built-in font is stored.
// A second family in the list is where its glyphs come from when the first has none.
TextRendering::Font* MakeLiberationSans(const char* secondFamily = nullptr)
{
    if (TextRendering::FindSystemFontFile("Liberation Sans", false, false).path.empty())
        _exit(8);
    auto* font = static_cast<TextRendering::Font*>(
        CreateObjectOfClass(TextRendering::Font::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->m_ConvertCase = TextRendering::Font::kDynamicFont;
    font->m_FontSize = 16;
    font->m_FontNames.push_back("Liberation Sans");
    if (secondFamily != nullptr)
        font->m_FontNames.push_back(secondFamily);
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

// The player with the engine assembly and the test's own, the GUI module started by the
// engine's module list, the GUI shaders and the default font in place.
GfxDeviceGLES& StartGuiPlayer(int32_t width = kWidth, int32_t height = kHeight)
{
    RegisterManagedImages();
    aot::RegisterImage(kTestAssembly, {&imgui_frames::GuiProbeClass, &imgui_frames::LayoutProbeClass,
                                        &imgui_frames::PlainProbeClass, &imgui_frames::WindowProbeClass,
                                        &imgui_frames::KeyFieldProbeClass, &imgui_frames::DialogProbeClass,
                                        &imgui_frames::EmojiLineProbeClass,
                                        &gui_style_storage::StyleHolderClass});
    InstallPlayerServices();
    child_console::KeepEngineConsoleOnStandardOutput();
    PlayerInitializeRuntime();
    ShellUpdateScreenSize(width, height, 1);
    GfxDeviceGLES& device = StartPlayerWithGraphics();
    if (!InitializeScriptingRuntime(nullptr, nullptr, 0, nullptr))
        _exit(10);
    auto* manager = static_cast<MonoManager*>(
        CreateObjectOfClass(MonoManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->SetAssemblyNames({"TalvoEngine.dll", kTestAssembly});
    manager->AwakeAfterLoad(0);
    if (GetIIMGUI() == nullptr || IMGUI::GetGUIManagerPtr() == nullptr)
        _exit(11);
    IMGUI::SetGUIShadersForTesting(BuiltinShader("Internal-GUITextureBlit.shader"),
                                   BuiltinShader("Internal-GUITextureClip.shader"),
                                   BuiltinShader("Internal-GUITextureClipText.shader"));
    TextRendering::SetDefaultFontForTesting(MakeLiberationSans());
    return device;
}

// Both GUI hook points of the loop are the module's.
bool HooksAreLive()
{
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    return hooks.imguiAfterFixedSteps == &IMGUI::ProcessGUIEvents && hooks.imguiRenderDisplay == &IMGUI::RepaintGUIDisplay;
}

void QueueTouch(int64_t type, float x, float y)
{
    InputEvent event(0);
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    event.pressure = 1.0f;
    event.clickCount = 1;
    GetGUIEventManager().QueueEvent(event);
}

[[noreturn]] void RunBoxLabelAndButton()
{
    GfxDeviceGLES& device = StartGuiPlayer();
    std::string report = HooksAreLive() ? "" : "hooks not installed; ";
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.1f, 0.2f, 0.35f, 1.0f));
    GameObject* holder = CreateGameObject("GUI", "Transform", nullptr);
    const std::string added = imgui_frames::AddGuiProbe(GetOrCreateScriptingObject(holder));
    if (added != "ok")
        Finish(added);

    // One loop frame's GUI work: no events yet, then the display's repaint after the camera.
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    ::RenderFrame(false);
    const Frame frame = ReadFrame(device);
    report += Compare("imgui_frames_box_label_button", frame);
    // Frames are read bottom row first; GUI points count down from the top.
    auto at = [&](int32_t x, int32_t y) { return Pixel(frame, x, kHeight - 1 - y); };
    report += "outside " + at(4, 4) + " box " + at(14, 100) + " button " + at(30, 95) + "; ";

    // A touch inside the button: down, then up, processed as the loop does before Update.
    const float x = imgui_frames::kButtonX + imgui_frames::kButtonWidth / 2.0f;
    const float y = imgui_frames::kButtonY + imgui_frames::kButtonHeight / 2.0f;
    QueueTouch(InputEvent::kMouseDown, x, y);
    QueueTouch(InputEvent::kMouseUp, x, y);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    const int32_t left = GetGUIEventManager().GetEventCount();
    // A touch outside the button does nothing, and stays queued for other readers.
    QueueTouch(InputEvent::kMouseDown, 5.0f, 115.0f);
    QueueTouch(InputEvent::kMouseUp, 5.0f, 115.0f);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    report += "clicks " + std::to_string(imgui_frames::GuiProbeClicks()) + " used left " + std::to_string(left) +
              " unused left " + std::to_string(GetGUIEventManager().GetEventCount());
    Finish(report);
}

TEST(IMGUIFramesDeathTest, OnGUIDrawsABoxALabelAndAButtonThatATouchClicks)
{
    EXPECT_EXIT(RunBoxLabelAndButton(), ::testing::ExitedWithCode(0), "^outside 26,51,89 box 35,40,48 button 77,77,77; clicks 1 used left 0 unused left 2\n$");
}
[[noreturn]] void RunDispatchOrder()
{
    StartGuiPlayer();
    GameObject* holder = CreateGameObject("GUI", "Transform", nullptr);
    const std::string added = imgui_frames::AddOrderProbes(GetOrCreateScriptingObject(holder));
    if (added != "ok")
        Finish(added);
    // A mouse move is never dispatched; a key nobody uses reaches the script without
    // automatic layout first, then the layout pass and the other script; both stay queued.
    QueueTouch(InputEvent::kMouseMove, 10.0f, 10.0f);
    InputEvent key(0);
    key.type = InputEvent::kKeyDown;
    key.character = 'a';
    key.keyCode = 'a';
    GetGUIEventManager().QueueEvent(key);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    std::string report = imgui_frames::OrderLog() + "| left " + std::to_string(GetGUIEventManager().GetEventCount());
    Finish(report);
}

TEST(IMGUIFramesDeathTest, ScriptsWithoutAutomaticLayoutSeeEachEventFirst)
{
    EXPECT_EXIT(RunDispatchOrder(), ::testing::ExitedWithCode(0),
                "^plain:KeyDown layout:Layout layout:KeyDown \\| left 2\n$");
}

// While the user-authorization dialog shows, its script alone sees the events, laid out
// automatically; when it is hidden again its object goes and the other scripts run.
[[noreturn]] void RunDialogTurn()
{
    StartGuiPlayer();
    GameObject* holder = CreateGameObject("GUI", "Transform", nullptr);
    const std::string added = imgui_frames::AddOrderProbes(GetOrCreateScriptingObject(holder));
    if (added != "ok")
        Finish(added);
    // The dialog's script, as the built-in resources hold it.
    if (CreateMonoScriptForClass(imgui_frames::DialogProbeClass()) == nullptr)
        Finish("no dialog script");
    auto key = []
    {
        InputEvent event(0);
        event.type = InputEvent::kKeyDown;
        event.character = 'a';
        event.keyCode = 'a';
        GetGUIEventManager().QueueEvent(event);
        GetPlayerLoopHooks().imguiAfterFixedSteps();
        GetGUIEventManager().Clear();
    };
    UserAuthorizationDialogState& dialog = GetUserAuthorizationDialogState();
    dialog.show = true;
    key();
    GameObject* shown = PPtr<GameObject>(dialog.instanceID);
    std::string report = imgui_frames::OrderLog() + "| ";
    report += shown != nullptr ? std::string(shown->GetName()) + " hidden " + std::to_string(shown->GetHideFlags())
                               : std::string("no dialog");
    imgui_frames::ClearOrderLog();
    dialog.show = false;
    key();
    report += " | " + imgui_frames::OrderLog() + "| gone " + (static_cast<GameObject*>(PPtr<GameObject>(dialog.instanceID)) == nullptr ? "yes" : "no");
    Finish(report);
}

TEST(IMGUIFramesDeathTest, TheUserAuthorizationDialogTakesEveryEventWhileItShows)
{
    EXPECT_EXIT(RunDialogTurn(), ::testing::ExitedWithCode(0),
                "^dialog:Layout dialog:KeyDown \\| UserAuthorizationDialog hidden 1 \\| plain:KeyDown layout:Layout "
                "layout:KeyDown \\| gone yes\n$");
}

std::string Rect4(const float* r)
{
    char buffer[96];
    std::snprintf(buffer, sizeof(buffer), "%g,%g,%g,%g", r[0], r[1], r[2], r[3]);
    return buffer;
}

void Tap(float x, float y)
{
    QueueTouch(InputEvent::kMouseDown, x, y);
    QueueTouch(InputEvent::kMouseUp, x, y);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
}

[[noreturn]] void RunWindowWithLayoutAndTextField()
{
    GfxDeviceGLES& device = StartGuiPlayer();
    std::string report = HooksAreLive() ? "" : "hooks not installed; ";
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.1f, 0.2f, 0.35f, 1.0f));
    GameObject* holder = CreateGameObject("GUI", "Transform", nullptr);
    const std::string added = imgui_frames::AddWindowProbe(GetOrCreateScriptingObject(holder));
    if (added != "ok")
        Finish(added);

    GetPlayerLoopHooks().imguiAfterFixedSteps();
    ::RenderFrame(false);
    report += Compare("imgui_frames_window_layout", ReadFrame(device));
    imgui_frames::WindowProbeState state = imgui_frames::GetWindowProbeState();
    report += "window " + Rect4(state.window) + " field " + Rect4(state.field) + " button " + Rect4(state.button) + "; ";

    // Controls inside a window take points relative to the window.
    Tap(state.window[0] + state.button[0] + state.button[2] / 2.0f, state.window[1] + state.button[1] + state.button[3] / 2.0f);
    state = imgui_frames::GetWindowProbeState();
    report += "clicks " + std::to_string(state.clicks) + "; ";

    // A tap into the field opens the on-screen keyboard on its text; what is typed there
    // comes back from the field at the next repaint, and Done counts as a change.
    Tap(state.window[0] + state.field[0] + 4.0f, state.window[1] + state.field[1] + state.field[3] / 2.0f);
    report += std::string("keyboard ") + (OnScreenKeyboardIsActive() ? "open" : "closed") + " on \"" +
              OnScreenKeyboardGetText() + "\"; ";
    OnScreenKeyboardSetText("ash wood");
    ::RenderFrame(false);
    state = imgui_frames::GetWindowProbeState();
    report += "text \"" + state.text + "\" changed " + std::to_string(IMGUI::GetGUIStateForDisplay(0).changed) + "; ";
    // Closing the keyboard ends the editing: the field reports a change (GUI.changed) once.
    OnScreenKeyboardHide();
    ::RenderFrame(false);
    state = imgui_frames::GetWindowProbeState();
    report += "closed: text \"" + state.text + "\" changed " + std::to_string(IMGUI::GetGUIStateForDisplay(0).changed);
    ::RenderFrame(false);
    report += " then " + std::to_string(IMGUI::GetGUIStateForDisplay(0).changed);
    Finish(report);
}

TEST(IMGUIFramesDeathTest, AWindowLaysOutALabelATextFieldAndAButtonThatTouchesDrive)
{
    EXPECT_EXIT(RunWindowWithLayoutAndTextField(), ::testing::ExitedWithCode(0),
                "^window 48,6,108,100 field 4,45,100,24 button 4,72,100,24; clicks 1; keyboard open on \"ash\"; "
                "text \"ash wood\" changed 0; closed: text \"ash wood\" changed 1 then 0\n$");
}

int32_t PlatformWithoutOnScreenKeyboard()
{
    return 7;
}

void QueueKey(int32_t keyCode, uint16_t character, int32_t modifiers)
{
    InputEvent key(0);
    key.type = InputEvent::kKeyDown;
    key.keyCode = keyCode;
    key.character = character;
    key.modifiers = modifiers;
    GetGUIEventManager().QueueEvent(key);
}

[[noreturn]] void RunKeyEditedField()
{
    GfxDeviceGLES& device = StartGuiPlayer();
    // A platform without an on-screen keyboard: the field takes the pointer and the keys.
    aot::RegisterInternalCall("TalvoEngine.Application::get_platform", aot::NativeCall<&PlatformWithoutOnScreenKeyboard>());
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.1f, 0.2f, 0.35f, 1.0f));
    GameObject* holder = CreateGameObject("GUI", "Transform", nullptr);
    const std::string added = imgui_frames::AddKeyFieldProbe(GetOrCreateScriptingObject(holder), "ash");
    if (added != "ok")
        Finish(added);
    // A click at the end of the text focuses the field with the cursor there.
    Tap(imgui_frames::kFieldX + imgui_frames::kFieldWidth - 4.0f, imgui_frames::kFieldY + imgui_frames::kFieldHeight / 2.0f);
    QueueKey('e', 'e', 0);
    QueueKey('s', 's', 0);
    QueueKey('x', 'x', 0);
    QueueKey(8, 0, 64);   // backspace
    QueueKey(276, 0, 64); // left
    QueueKey(13, 10, 0);  // a line feed a single-line field leaves unused
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    std::string report = "text " + imgui_frames::KeyFieldText() + " left " + std::to_string(GetGUIEventManager().GetEventCount());
    ::RenderFrame(false);
    (void)device;
    Finish(report);
}

TEST(IMGUIFramesDeathTest, WithoutAnOnScreenKeyboardAFieldIsEditedWithKeys)
{
    EXPECT_EXIT(RunKeyEditedField(), ::testing::ExitedWithCode(0), "^text ashes left 1\n$");
}

// A focused field shows its selected range, and an input method's composition underlined.
[[noreturn]] void RunFieldSelectionAndComposition()
{
    GfxDeviceGLES& device = StartGuiPlayer();
    aot::RegisterInternalCall("TalvoEngine.Application::get_platform", aot::NativeCall<&PlatformWithoutOnScreenKeyboard>());
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.1f, 0.2f, 0.35f, 1.0f));
    GameObject* holder = CreateGameObject("GUI", "Transform", nullptr);
    const std::string added = imgui_frames::AddKeyFieldProbe(GetOrCreateScriptingObject(holder), "ash wood");
    if (added != "ok")
        Finish(added);
    // Focused with the cursor at the end, then three characters selected leftwards.
    Tap(imgui_frames::kFieldX + imgui_frames::kFieldWidth - 4.0f, imgui_frames::kFieldY + imgui_frames::kFieldHeight / 2.0f);
    for (int32_t i = 0; i < 3; ++i)
        QueueKey(276, 0, 65); // shift + left
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    ::RenderFrame(false);
    const Frame selected = ReadFrame(device);
    std::string report = Compare("imgui_frames_field_selection", selected);
    auto at = [&](const Frame& frame, int32_t x, int32_t y) { return Pixel(frame, x, kHeight - 1 - y); };
    report += "selection " + at(selected, 60, 14) + " " + at(selected, 80, 14) + " unselected " + at(selected, 30, 14) + "; ";

    // Shift + right three times collapses the selection; then a composition is underway.
    for (int32_t i = 0; i < 3; ++i)
        QueueKey(275, 0, 65);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    // The input manager the player data would bring holds the input method's composition.
    if (GetInputManager() == nullptr)
        SetGameManager(kInputManagerManagerSlot, static_cast<GameManager*>(CreateObjectOfClass(
                                                     InputManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault)));
    GetInputManager()->SetCompositionString("ember");
    ::RenderFrame(false);
    const Frame composing = ReadFrame(device);
    report += Compare("imgui_frames_field_composition", composing);
    report += "text " + imgui_frames::KeyFieldText();
    Finish(report);
}

TEST(IMGUIFramesDeathTest, AFocusedFieldDrawsItsSelectionAndComposition)
{
    EXPECT_EXIT(RunFieldSelectionAndComposition(), ::testing::ExitedWithCode(0), "^selection 128,128,255 128,128,255 unselected 26,26,26; text ash wood\n$");
}

void QueueClick(int64_t type, float x, float y, int32_t clicks)
{
    InputEvent event(0);
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    event.pressure = 1.0f;
    event.clickCount = clicks;
    GetGUIEventManager().QueueEvent(event);
}

void QueueKeys(int32_t keyCode, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        QueueKey(keyCode, 0, 64);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
}

// The middle of the character at the index, where the field draws it.
float CharacterMiddle(int32_t index)
{
    return (imgui_frames::KeyFieldCursorPosition(index, false) + imgui_frames::KeyFieldCursorPosition(index + 1, false)) /
           2.0f;
}

float LineMiddle(int32_t index)
{
    return imgui_frames::KeyFieldCursorPosition(index, true) + 8.0f;
}

// A field narrower than its text scrolls to keep the cursor in view as keys move it, both
// ways and on both axes; a double click then a drag extends the selection by whole words,
// a triple click then a drag by whole paragraphs.
[[noreturn]] void RunFieldScrollAndDragSelection()
{
    StartGuiPlayer();
    aot::RegisterInternalCall("TalvoEngine.Application::get_platform", aot::NativeCall<&PlatformWithoutOnScreenKeyboard>());
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.1f, 0.2f, 0.35f, 1.0f));
    GameObject* holder = CreateGameObject("GUI", "Transform", nullptr);
    const std::string added = imgui_frames::AddKeyFieldProbe(GetOrCreateScriptingObject(holder), "ash wood oak birch elm maple");
    if (added != "ok")
        Finish(added);
    std::string report;
    const float fieldMiddle = imgui_frames::kFieldY + imgui_frames::kFieldHeight / 2.0f;
    Tap(imgui_frames::kFieldX + 2.0f, fieldMiddle);
    report += "start: " + imgui_frames::KeyFieldEditorState() + "; ";
    QueueKeys(275, 30); // right, past the end of the text
    const std::string atEnd = imgui_frames::KeyFieldEditorState();
    const float endX = imgui_frames::KeyFieldCursorPosition(28, false);
    report += "end: " + atEnd.substr(0, atEnd.find(" scroll")) + "; ";
    float scrollX = 0.0f;
    std::sscanf(atEnd.c_str() + atEnd.find(" scroll ") + 8, "%f", &scrollX);
    // The cursor sits just inside the right edge: the field's text, less its padding, ends there.
    report += (scrollX > 0.0f && endX - scrollX <= imgui_frames::kFieldX + imgui_frames::kFieldWidth) ? "scrolled to the end; "
                                                                                                   : "not scrolled: " + atEnd + "; ";
    QueueKeys(276, 30); // left, back to the start
    report += "back: " + imgui_frames::KeyFieldEditorState() + "; ";

    // Whole words: a double click in "wood", dragged into "oak", then back into "ash".
    imgui_frames::SetKeyFieldText("ash wood oak");
    ::RenderFrame(false); // the display's repaint lays the new text out
    QueueClick(InputEvent::kMouseDown, CharacterMiddle(5), fieldMiddle, 2);
    QueueClick(InputEvent::kMouseDrag, CharacterMiddle(10), fieldMiddle, 2);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    report += "words: " + imgui_frames::KeyFieldEditorState() + "; ";
    QueueClick(InputEvent::kMouseDrag, CharacterMiddle(1), fieldMiddle, 2);
    QueueClick(InputEvent::kMouseUp, CharacterMiddle(1), fieldMiddle, 2);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    report += "back: " + imgui_frames::KeyFieldEditorState() + "; ";
    Finish(report);
}

TEST(IMGUIFramesDeathTest, AFieldScrollsToItsCursorAndDragsSelectWholeWords)
{
    EXPECT_EXIT(RunFieldScrollAndDragSelection(), ::testing::ExitedWithCode(0),
                "^start: cursor 0 select 0 scroll 0,0 selected \"\"; end: cursor 28 select 28; scrolled to the end; "
                "back: cursor 0 select 0 scroll 0,0 selected \"\"; "
                "words: cursor 12 select 4 scroll 0,0 selected \"wood oak\"; "
                "back: cursor 0 select 9 scroll 0,0 selected \"ash wood \"; \n$");
}

// A text area lower than its lines scrolls down to the cursor and back; a triple click then
// a drag onto the next line selects both paragraphs whole.
[[noreturn]] void RunAreaScrollAndParagraphDrag()
{
    StartGuiPlayer();
    aot::RegisterInternalCall("TalvoEngine.Application::get_platform", aot::NativeCall<&PlatformWithoutOnScreenKeyboard>());
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.1f, 0.2f, 0.35f, 1.0f));
    GameObject* holder = CreateGameObject("GUI", "Transform", nullptr);
    imgui_frames::SetKeyFieldLines(true, 40.0f);
    const std::string added = imgui_frames::AddKeyFieldProbe(GetOrCreateScriptingObject(holder), "ash\nwood\noak\nbirch\nelm");
    if (added != "ok")
        Finish(added);
    std::string report;
    Tap(imgui_frames::kFieldX + 2.0f, imgui_frames::kFieldY + 6.0f);
    report += "start: " + imgui_frames::KeyFieldEditorState() + "; ";
    QueueKeys(275, 25); // right, past the end
    const std::string atEnd = imgui_frames::KeyFieldEditorState();
    float scrollX = -1.0f, scrollY = 0.0f;
    std::sscanf(atEnd.c_str() + atEnd.find(" scroll ") + 8, "%f,%f", &scrollX, &scrollY);
    const float endTop = imgui_frames::KeyFieldCursorPosition(22, true);
    report += "end: " + atEnd.substr(0, atEnd.find(" scroll")) + "; ";
    // The last line shows: its top lies within the area once scrolled.
    report += (scrollX == 0.0f && scrollY > 0.0f && endTop - scrollY < imgui_frames::kFieldY + 40.0f)
                  ? "scrolled down; "
                  : "not scrolled: " + atEnd + "; ";
    QueueKeys(276, 25);
    report += "back: " + imgui_frames::KeyFieldEditorState() + "; ";

    // Whole paragraphs: a triple click in "ash wood", dragged into "oak elm", in an area
    // that holds every line (nothing scrolls under the pointer).
    imgui_frames::SetKeyFieldLines(true, 100.0f);
    imgui_frames::SetKeyFieldText("ash wood\noak elm\nbirch");
    ::RenderFrame(false); // the display's repaint lays the new text out
    QueueClick(InputEvent::kMouseDown, CharacterMiddle(5), LineMiddle(5), 3);
    QueueClick(InputEvent::kMouseDrag, CharacterMiddle(10), LineMiddle(10), 3);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    report += "paragraphs: " + imgui_frames::KeyFieldEditorState() + "; ";
    QueueClick(InputEvent::kMouseUp, CharacterMiddle(10), LineMiddle(10), 3);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    Finish(report);
}

TEST(IMGUIFramesDeathTest, AnAreaScrollsToItsCursorAndDragsSelectWholeParagraphs)
{
    EXPECT_EXIT(RunAreaScrollAndParagraphDrag(), ::testing::ExitedWithCode(0),
                "^start: cursor 0 select 0 scroll 0,0 selected \"\"; end: cursor 22 select 22; scrolled down; "
                "back: cursor 0 select 0 scroll 0,0 selected \"\"; "
                "paragraphs: cursor 16 select 0 scroll 0,0 selected \"ash wood\noak elm\"; \n$");
}

// Where a run of inked columns of one line is, in GUI points (y down), and how tall its ink is.
struct InkRun
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t Height() const { return bottom - top + 1; }
};

// The runs of inked columns (white text on black) between the rows top and bottom.
std::vector<InkRun> InkRuns(const Frame& frame, int32_t top, int32_t bottom)
{
    auto inked = [&](int32_t x, int32_t y) { return frame.At(x, frame.height - 1 - y)[0] > 96; };
    std::vector<InkRun> runs;
    bool inRun = false;
    for (int32_t x = 0; x < frame.width; ++x)
    {
        bool column = false;
        for (int32_t y = top; y < bottom && !column; ++y)
            column = inked(x, y);
        if (column && !inRun)
            runs.push_back(InkRun{x, x, bottom, top});
        if (column)
            runs.back().right = x;
        inRun = column;
    }
    for (InkRun& run : runs)
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = run.left; x <= run.right; ++x)
                if (inked(x, y))
                {
                    run.top = std::min(run.top, y);
                    run.bottom = std::max(run.bottom, y);
                }
    return runs;
}

[[noreturn]] void RunEmojiBesideLetters()
{
    constexpr int32_t kScreenWidth = 680;
    constexpr int32_t kScreenHeight = 330;
    GfxDeviceGLES& device = StartGuiPlayer(kScreenWidth, kScreenHeight);
    // The game names the device's emoji family; the device's font set stands a colour strike
    // font of 109-pixel glyphs (136 x 128, 101 above the baseline) in for it.
    TextRendering::SetDefaultFontForTesting(MakeLiberationSans("Apple Color Emoji"));
    MakeCamera("Main", 0.0f, Camera::kClearSolidColor, ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    GameObject* holder = CreateGameObject("GUI", "Transform", nullptr);
    const std::string added = imgui_frames::AddEmojiLineProbe(GetOrCreateScriptingObject(holder));
    if (added != "ok")
        Finish(added);
    GetPlayerLoopHooks().imguiAfterFixedSteps();
    ::RenderFrame(false);
    const Frame frame = ReadFrame(device);
    std::string report = Compare("imgui_frames_emoji_beside_letters", frame);

    // Each line: the face between two letters, as tall as the strike scaled to the size (its
    // ink a little less), sitting on the letters' baseline, taller than they are.
    std::vector<InkRun> faces;
    for (size_t i = 0; i < std::size(imgui_frames::kEmojiLineSizes); ++i)
    {
        const float size = static_cast<float>(imgui_frames::kEmojiLineSizes[i]);
        const int32_t top = static_cast<int32_t>(imgui_frames::kEmojiLineTops[i]);
        const int32_t bottom = i + 1 < std::size(imgui_frames::kEmojiLineTops)
                                   ? static_cast<int32_t>(imgui_frames::kEmojiLineTops[i + 1])
                                   : kScreenHeight;
        const std::vector<InkRun> runs = InkRuns(frame, top, bottom);
        const std::string line = std::to_string(imgui_frames::kEmojiLineSizes[i]) + " px: ";
        if (runs.size() != 3)
        {
            report += line + std::to_string(runs.size()) + " runs of ink; ";
            faces.push_back(InkRun{});
            continue;
        }
        const InkRun& letter = runs[0];
        const InkRun& face = runs[1];
        faces.push_back(face);
        const float strikeHeight = 128.0f * size / 109.0f;
        const float strikeDescent = 27.0f * size / 109.0f;
        if (face.Height() > strikeHeight + 1.0f || face.Height() < 0.8f * strikeHeight)
            report += line + "face " + std::to_string(face.Height()) + " tall for a strike of " +
                      std::to_string(strikeHeight) + "; ";
        if (face.Height() <= letter.Height() || face.top >= letter.top)
            report += line + "face not above the letters; ";
        if (face.bottom < letter.bottom - 1 || face.bottom > letter.bottom + strikeDescent + 1.0f)
            report += line + "face bottom " + std::to_string(face.bottom) + " off the baseline " +
                      std::to_string(letter.bottom) + "; ";
        if (runs[2].Height() != letter.Height() || runs[2].bottom != letter.bottom)
            report += line + "the letters differ; ";
    }
    // The smaller faces are the largest one scaled: their ink as tall within a pixel.
    for (size_t i = 0; i + 1 < faces.size(); ++i)
    {
        const float expected = static_cast<float>(faces.back().Height()) *
                               static_cast<float>(imgui_frames::kEmojiLineSizes[i]) /
                               static_cast<float>(imgui_frames::kEmojiLineSizes[faces.size() - 1]);
        if (std::fabs(static_cast<float>(faces[i].Height()) - expected) > 1.5f)
            report += std::to_string(imgui_frames::kEmojiLineSizes[i]) + " px: face " +
                      std::to_string(faces[i].Height()) + " tall, scaled " + std::to_string(expected) + "; ";
    }
    Finish(report);
}

TEST(IMGUIFramesDeathTest, AnEmojiAmongLettersIsAsTallAsTheirLineAtEverySize)
{
    EXPECT_EXIT(RunEmojiBesideLetters(), ::testing::ExitedWithCode(0), "^ok\n$");
}

[[noreturn]] void RunChecks()
{
    StartGuiPlayer();
    Finish(imgui_frames::RunLayoutChecks() + imgui_frames::RunTextEditorChecks() + "done");
}

TEST(IMGUIFramesDeathTest, LayoutContainersAndTheTextEditorWorkWithTheEngineStyles)
{
    EXPECT_EXIT(RunChecks(), ::testing::ExitedWithCode(0), "^done\n$");
}
[[noreturn]] void RunSkinSlots()
{
    StartGuiPlayer();
    Finish(imgui_frames::RunSkinSlotChecks() + "done");
}

// Runs in a child like every case here: the player starts once per process.
TEST(GUISkinSlotsTest, EverySlotHasItsPropertyAndNameAndSkinChangesAreTold)
{
    EXPECT_EXIT(RunSkinSlots(), ::testing::ExitedWithCode(0), "^done\n$");
}

// Styles in script data, with the engine's managed GUIStyle and the GUI module of the
// started player.
[[noreturn]] void RunStorageCheck(std::string (*check)())
{
    StartGuiPlayer();
    Finish(check() + "done");
}

TEST(GUIStyleStorageTest, EveryFieldRoundTripsInBothByteOrdersAndByItsOwnLayout)
{
    EXPECT_EXIT(RunStorageCheck(&gui_style_storage::CheckStyleRoundTrip), ::testing::ExitedWithCode(0), "^done\n$");
}

TEST(GUIStyleStorageTest, AnOlderLayoutIsReadByNameAndTheRestKeepsANewStylesValues)
{
    EXPECT_EXIT(RunStorageCheck(&gui_style_storage::CheckStyleOlderLayout), ::testing::ExitedWithCode(0), "^done\n$");
}

TEST(GUIStyleStorageTest, NineReferencesPerStyleAreRemappedInOrder)
{
    EXPECT_EXIT(RunStorageCheck(&gui_style_storage::CheckStyleRemap), ::testing::ExitedWithCode(0), "^done\n$");
}

TEST(GUIStyleStorageTest, ARecordCutShortKeepsANewStylesValuesForWhatIsMissing)
{
    EXPECT_EXIT(RunStorageCheck(&gui_style_storage::CheckCutStyleRecords), ::testing::ExitedWithCode(0), "^done\n$");
}

TEST(GUIStyleStorageTest, ReferencesToObjectsOfAnotherClassAreDropped)
{
    EXPECT_EXIT(RunStorageCheck(&gui_style_storage::CheckStyleForeignReferences), ::testing::ExitedWithCode(0),
                "^done\n$");
}
} // namespace imgui_frames_test
