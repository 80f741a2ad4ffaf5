/*
 * Keeps script-made windows across events and runs their functions at the right moment. In a
 * layout pass BeginWindows unmarks the windows, DoWindow registers or refreshes them by id, and
 * EndWindows drops those left unmarked and runs the rest. Input goes to at most one window, from
 * BeginWindows, ahead of the controls outside; repaint runs the windows from EndWindows, over
 * those controls. The list is ordered front to back, so hit tests walk it forwards and drawing
 * walks it backwards.
 */
#include "Runtime/IMGUI/GUIWindows.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"

namespace IMGUI
{
namespace
{
struct WindowEntryPoints
{
    ScriptingMethodRef callWindowDelegate = nullptr;
    ScriptingMethodRef endGUIFromException = nullptr;
    bool looked = false;
};
WindowEntryPoints gWindowEntries;

WindowEntryPoints& WindowEntries()
{
    // The flag is set before the lookups, so a method that isn't found is not searched for again
    // until ResetGUIWindowEntryPoints; RunWindow tests both entries for null.
    if (!gWindowEntries.looked)
    {
        gWindowEntries.looked = true;
        gWindowEntries.callWindowDelegate =
            RequireScriptingMethod("TalvoEngine.dll", "TalvoEngine", "GUI", "CallWindowDelegate");
        gWindowEntries.endGUIFromException =
            RequireScriptingMethod("TalvoEngine.dll", "TalvoEngine", "GUIUtility", "EndGUIFromException");
    }
    return gWindowEntries;
}

// Zeroing the handle makes a second call harmless, which matters because ReleaseHandles runs from
// DoWindow, EndWindows and the destructor.
void FreeHandle(ScriptingGCHandle& handle)
{
    if (handle != 0)
        ScriptingGCHandleFree(handle);
    handle = 0;
}

ScriptingGCHandle NewHandle(ScriptingObjectRef object)
{
    return object != nullptr ? ScriptingGCHandleNew(object) : 0;
}

// The left and top edges count as inside, the right and bottom ones don't: with x 10 and width 5,
// 10 hits and 15 misses, so two touching windows never both claim a point.
bool Contains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

// What a window pass changes of the state, put back when it ends.
struct SavedWindowState
{
    explicit SavedWindowState(GUIState& s)
        : state(s), color(s.color), backgroundColor(s.backgroundColor), contentColor(s.contentColor),
          enabled(s.enabled), matrix(s.clip.GetMatrix())
    {
    }
    // Must be called by hand, since there is no destructor to do it. BeginWindows and EndWindows
    // call it after EndPass, and RunWindow and FindUnderMouse rely on it to undo their matrix and
    // colour changes.
    void Restore(InputEvent& event)
    {
        state.color = color;
        state.backgroundColor = backgroundColor;
        state.contentColor = contentColor;
        state.enabled = enabled;
        state.clip.SetMatrix(event, matrix);
    }
    GUIState& state;
    ColorRGBAf color, backgroundColor, contentColor;
    int32_t enabled;
    Matrix4x4f matrix;
};

// Draws the window's frame on repaint, then calls its script function inside a clip of the
// window's rectangle. A window whose handles were released has no function and is skipped.
void RunWindow(GUIState& state, GUIWindowList& list, GUIWindow& window)
{
    ScriptingObjectRef function = window.Function();
    if (function == nullptr)
        return;
    InputEvent& event = state.GetEvent();
    const bool focused = window.id == list.focusedWindowID;
    const int32_t savedFocusActive = state.keyboardFocusActive;
    ObjectGUIState* savedObjectState = state.objectState;

    state.clip.SetMatrix(event, window.matrix);
    // While this is set DoWindow refuses to register windows, so the list can't grow under the
    // loops in EndWindows.
    list.currentWindow = &window;
    const bool mouseInside = Contains(window.rect, state.GetEvent().mousePosition);
    if (state.GetEvent().type == InputEvent::kRepaint && mouseInside)
        state.mouseUsed = 1;
    // The frame shows focus only if the GUI had keyboard focus as well; for the function itself
    // the window's focus alone decides. The saved value returns at the end.
    state.keyboardFocusActive = savedFocusActive != 0 && focused ? 1 : 0;
    ScriptingObjectRef styleObject = window.Style();
    if (styleObject != nullptr && state.GetEvent().type == InputEvent::kRepaint)
    {
        if (GUIStyle* style = GetHandleRecord<GUIStyle>(styleObject))
        {
            state.color = window.color;
            state.backgroundColor = window.backgroundColor;
            state.contentColor = window.contentColor;
            state.enabled = window.enabled;
            style->Draw(state, window.rect, window.Title(), mouseInside, false, focused, false);
        }
    }
    // The frame is drawn before this push because the window's rectangle is in the outer
    // coordinates.
    state.clip.Push(state.GetEvent(), window.rect, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f));
    state.BeginScriptGUI(window.controls);
    // The captured state holds inside the function (beginning the script GUI resets it).
    state.color = window.color;
    state.backgroundColor = window.backgroundColor;
    state.contentColor = window.contentColor;
    state.enabled = window.enabled;
    state.keyboardFocusActive = focused ? 1 : 0;

    WindowEntryPoints& entries = WindowEntries();
    if (entries.callWindowDelegate != nullptr)
    {
        ScriptingInvocation call(entries.callWindowDelegate);
        call.arguments.AddObject(function);
        call.arguments.AddInt(window.id);
        call.arguments.AddObject(window.Skin());
        call.arguments.AddInt(window.forceRect ? 1 : 0);
        call.arguments.AddFloat(window.rect.width);
        call.arguments.AddFloat(window.rect.height);
        call.arguments.AddObject(styleObject);
        // Logging is left to the code below, so that an exception which endGUIFromException
        // reports as handled stays out of the log. If that method is null, the exception is
        // logged.
        call.logException = false;
        ScriptingExceptionRef exception = nullptr;
        call.Invoke(&exception);
        if (exception != nullptr)
        {
            bool handled = false;
            if (entries.endGUIFromException != nullptr)
            {
                ScriptingInvocation end(entries.endGUIFromException);
                end.arguments.AddObject(reinterpret_cast<ScriptingObjectRef>(exception));
                handled = end.InvokeBool(nullptr);
            }
            if (!handled)
                LogScriptingException(exception, 0);
        }
    }

    state.EndScriptGUI();
    // Hands control state back to the code around the window, which was using its own before
    // BeginScriptGUI received the window's controls.
    state.objectState = savedObjectState;
    if (state.clip.GetDepth() > 1)
        state.clip.Pop(state.GetEvent());
    list.currentWindow = nullptr;
    state.keyboardFocusActive = savedFocusActive;
}

// Removes windows that no DoWindow call has marked since the layout pass began, and clears the
// focus if its window went with them.
void DestroyUnused(GUIWindowList& list)
{
    auto& w = list.windows;
    w.erase(std::remove_if(w.begin(), w.end(), [](const std::unique_ptr<GUIWindow>& window) { return !window->used; }),
            w.end());
    if (list.Find(list.focusedWindowID) == nullptr)
        list.focusedWindowID = -1;
}
} // namespace

GUIWindow::~GUIWindow()
{
    ReleaseHandles();
}

void GUIWindow::ReleaseHandles()
{
    FreeHandle(function);
    FreeHandle(skin);
    FreeHandle(style);
}

ScriptingObjectRef GUIWindow::Function() const
{
    return function != 0 ? ScriptingGCHandleGetTarget(function) : nullptr;
}

ScriptingObjectRef GUIWindow::Skin() const
{
    return skin != 0 ? ScriptingGCHandleGetTarget(skin) : nullptr;
}

ScriptingObjectRef GUIWindow::Style() const
{
    return style != 0 ? ScriptingGCHandleGetTarget(style) : nullptr;
}

// The texts point into this window's strings, so the result is good only until DoWindow assigns
// them again or the window is destroyed.
GUIContent GUIWindow::Title() const
{
    GUIContent content;
    content.m_Text = reinterpret_cast<const uint16_t*>(title.data());
    content.m_TextLength = static_cast<int32_t>(title.size());
    content.m_Tooltip = reinterpret_cast<const uint16_t*>(tooltip.data());
    content.m_TooltipLength = static_cast<int32_t>(tooltip.size());
    content.m_Image = image;
    return content;
}

GUIWindow* GUIWindowList::Find(int32_t id)
{
    for (auto& window : windows)
    {
        if (window->id == id)
            return window.get();
    }
    return nullptr;
}

// Orders by depth and renumbers from 0, ties keeping their order. Raising the last of depths 0, 1,
// 2 gives 0, 1, -1; after sorting, that window has 0 and the others 1 and 2.
void GUIWindowList::Sort()
{
    std::stable_sort(windows.begin(), windows.end(),
                     [](const std::unique_ptr<GUIWindow>& a, const std::unique_ptr<GUIWindow>& b)
                     { return a->depth < b->depth; });
    for (size_t i = 0; i < windows.size(); ++i)
        windows[i]->depth = static_cast<int32_t>(i);
    needsSort = false;
}

// Returns the frontmost hit, given a sorted list. Each window is tested under its own matrix, so
// the mouse position is read again after each change; the last matrix stays set for the caller to
// restore.
GUIWindow* GUIWindowList::FindUnderMouse(GUIState& state)
{
    InputEvent& event = state.GetEvent();
    for (auto& window : windows)
    {
        state.clip.SetMatrix(event, window->matrix);
        if (Contains(window->rect, state.GetEvent().mousePosition))
            return window.get();
    }
    return nullptr;
}

ObjectGUIState* GUIWindowList::FocusedControls()
{
    GUIWindow* focused = Find(focusedWindowID);
    return focused != nullptr ? &focused->controls : nullptr;
}

void GUIWindowList::ReleaseHandles()
{
    for (auto& window : windows)
        window->ReleaseHandles();
}

// Only records the window; its function runs later, from BeginWindows or EndWindows. A second call
// with the same id in one pass overwrites the first.
Rectf DoWindow(GUIState& state, GUIWindowList& list, int32_t id, const Rectf& clientRect, ScriptingObjectRef function,
               const GUIContent& title, ScriptingObjectRef style, ScriptingObjectRef skin, bool forceRect)
{
    if (list.currentWindow != nullptr)
    {
        ErrorString("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a "
                    "OnGUI code path.");
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    GUIWindow* window = list.Find(id);
    if (window == nullptr)
    {
        list.windows.push_back(std::make_unique<GUIWindow>());
        window = list.windows.back().get();
        window->id = id;
        list.needsSort = true;
    }
    // A rectangle set by MoveWindow wins over the caller's once, and is returned so that the
    // script can take it over.
    if (window->moved)
        window->moved = false;
    else
        window->rect = clientRect;
    // The texts are copied because they are borrowed for this call only, while the title is drawn
    // later. Null text or a negative length gives an empty string.
    window->title.assign(reinterpret_cast<const char16_t*>(title.m_Text),
                         title.m_Text != nullptr ? static_cast<size_t>(std::max(title.m_TextLength, 0)) : 0);
    window->tooltip.assign(reinterpret_cast<const char16_t*>(title.m_Tooltip),
                           title.m_Tooltip != nullptr ? static_cast<size_t>(std::max(title.m_TooltipLength, 0)) : 0);
    window->image = title.m_Image;
    window->ReleaseHandles();
    window->function = NewHandle(function);
    window->skin = NewHandle(skin);
    window->style = NewHandle(style);
    window->used = true;
    // The GUI state at the call is captured here, and RunWindow applies it when the function
    // finally runs.
    window->enabled = state.enabled;
    window->color = state.color;
    window->backgroundColor = state.backgroundColor;
    window->contentColor = state.contentColor;
    window->matrix = state.clip.GetMatrix();
    window->forceRect = forceRect;
    return window->rect;
}

void MoveWindow(GUIWindowList* list, int32_t id, const Rectf& rect)
{
    GUIWindow* window = list != nullptr ? list->Find(id) : nullptr;
    if (window == nullptr)
        return;
    // An unchanged rectangle doesn't set the flag, so the next DoWindow still follows its caller.
    if (window->rect != rect)
    {
        window->rect = rect;
        window->moved = true;
    }
}

Rectf GetWindowRect(GUIWindowList* list, int32_t id)
{
    GUIWindow* window = list != nullptr ? list->Find(id) : nullptr;
    return window != nullptr ? window->rect : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

// Picks the one window that gets an input event and runs it before the controls outside. Its
// function and style are those kept from the preceding layout pass.
void BeginWindows(GUIState& state, GUIWindowList& list)
{
    SavedWindowState saved(state);
    state.clip.BeginPass(state.GetEvent());
    if (list.needsSort)
        list.Sort();
    const int64_t type = state.GetEvent().type;
    GUIWindow* receiver = nullptr;
    switch (type)
    {
        case InputEvent::kMouseDown:
            list.focusedWindowID = -1;
            receiver = list.FindUnderMouse(state);
            if (receiver != nullptr)
            {
                // Depth -1 sorts ahead of the renumbered depths, bringing the window to the front.
                // Sorting moves the owning pointers, not the windows, so receiver stays valid.
                receiver->depth = -1;
                list.focusedWindowID = receiver->id;
                list.Sort();
            }
            break;
        case InputEvent::kMouseUp:
        case InputEvent::kMouseMove:
        case InputEvent::kMouseDrag:
            // While a control is hot, the focused window keeps getting the mouse even when the
            // pointer has left it, so a drag isn't lost to another window.
            receiver = state.shared != nullptr && state.shared->hotControl != 0 ? list.Find(list.focusedWindowID)
                                                                                 : list.FindUnderMouse(state);
            break;
        case 6:
        case 9:
        case 10:
        case 15:
            receiver = list.FindUnderMouse(state);
            break;
        case InputEvent::kRepaint:
            // Controls drawn between here and EndWindows may show hover only if no window covers
            // the mouse.
            if (state.shared != nullptr)
                state.shared->allowHover = list.FindUnderMouse(state) == nullptr ? 1 : 0;
            break;
        case InputEvent::kLayout:
            for (auto& window : list.windows)
                window->used = false;
            break;
        default:
            receiver = list.Find(list.focusedWindowID);
            break;
    }
    if (receiver != nullptr)
        RunWindow(state, list, *receiver);
    state.clip.EndPass(state.GetEvent());
    saved.Restore(state.GetEvent());
}

void EndWindows(GUIState& state, GUIWindowList& list)
{
    SavedWindowState saved(state);
    state.clip.BeginPass(state.GetEvent());
    // Read before the window functions run, so the choice at the end doesn't depend on what they
    // do to the event.
    const int64_t type = state.GetEvent().type;
    if (type == InputEvent::kRepaint)
    {
        GUIWindow* under = list.FindUnderMouse(state);
        // Back to front, so nearer windows paint over farther ones; only the frontmost one under
        // the mouse may show hover.
        for (auto it = list.windows.rbegin(); it != list.windows.rend(); ++it)
        {
            if (state.shared != nullptr)
                state.shared->allowHover = it->get() == under ? 1 : 0;
            RunWindow(state, list, **it);
        }
        if (state.shared != nullptr)
            state.shared->allowHover = 1;
    }
    else if (type == InputEvent::kLayout)
    {
        DestroyUnused(list);
        if (list.needsSort)
            list.Sort();
        // A window function may not add windows, but indices stay valid should the list change.
        for (size_t i = 0; i < list.windows.size(); ++i)
            RunWindow(state, list, *list.windows[i]);
    }
    state.clip.EndPass(state.GetEvent());
    saved.Restore(state.GetEvent());
    // After layout the handles are kept, because the next event's BeginWindows runs functions
    // before DoWindow can supply new ones.
    if (type != InputEvent::kLayout)
        list.ReleaseHandles();
}

// Makes the next window run look both methods up again, as is needed once the old references no
// longer hold.
void ResetGUIWindowEntryPoints()
{
    gWindowEntries = WindowEntryPoints();
}
} // namespace IMGUI
