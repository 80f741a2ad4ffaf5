#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace IMGUI
{
// One window of a display: what the last GUI.Window call for its ID recorded.
struct GUIWindow
{
    GUIWindow() = default;
    ~GUIWindow();
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    void ReleaseHandles();
    ScriptingObjectRef Function() const;
    ScriptingObjectRef Skin() const;
    ScriptingObjectRef Style() const;
    GUIContent Title() const;

    int32_t id = 0;
    ObjectGUIState controls;
    Rectf rect{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t depth = -1;
    std::u16string title;
    std::u16string tooltip;
    int32_t image = 0;
    bool used = false;
    bool moved = false;
    bool forceRect = false;
    // Handles keep the delegate, skin and style alive for the event of the GUI.Window call.
    ScriptingGCHandle function = 0;
    ScriptingGCHandle skin = 0;
    ScriptingGCHandle style = 0;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix4x4f matrix;
    int32_t enabled = 1;
};

// The windows of one display, front to back.
class GUIWindowList
{
public:
    GUIWindow* Find(int32_t id);
    void Sort();
    // The window whose rectangle holds the event's mouse, each tested in its own matrix.
    GUIWindow* FindUnderMouse(GUIState& state);
    ObjectGUIState* FocusedControls();
    void ReleaseHandles();

    std::vector<std::unique_ptr<GUIWindow>> windows;
    int32_t focusedWindowID = -1;
    bool needsSort = false;
    GUIWindow* currentWindow = nullptr;
};

// Records a window from GUI.Window and returns its rectangle; (0, 0, 0, 0) when called from
// inside another window's function.
Rectf DoWindow(GUIState& state, GUIWindowList& list, int32_t id, const Rectf& clientRect, ScriptingObjectRef function,
               const GUIContent& title, ScriptingObjectRef style, ScriptingObjectRef skin, bool forceRect);
void MoveWindow(GUIWindowList* list, int32_t id, const Rectf& rect);
Rectf GetWindowRect(GUIWindowList* list, int32_t id);

// The window pass of one event: begin routes the event to the window that receives it; end
// lays the windows out (layout) or draws them back to front (repaint). Both run inside
// their own clip pass and leave the state's colours, enabled flag and matrix as they were.
void BeginWindows(GUIState& state, GUIWindowList& list);
void EndWindows(GUIState& state, GUIWindowList& list);

// Forgets the cached managed entry points (the module stopped).
void ResetGUIWindowEntryPoints();
} // namespace IMGUI
