/*
 * Delivers input events and repaints to scripts that have an OnGUI method. Once a frame the queued
 * events are dispatched, and after a display's cameras its latest event is replayed as a repaint;
 * both paths meet in GUIManager::DispatchEvent. That method loads the display's GUIState, runs a
 * layout pass, then the real pass over scripts and windows, and stores keyboard focus for the next
 * event. IMGUIModule::DoGUI wraps a single OnGUI call in the managed begin and end calls and
 * reports whether the event was used. CreateIMGUIModule must run first, since the manager and the
 * player loop hooks exist only until DestroyIMGUIModule.
 */
#include "Runtime/IMGUI/IMGUIModule.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/IMGUI/GUIDrawing.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/IMGUI/UserAuthorizationDialog.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Time/TimeManager.h"

namespace IMGUI
{
namespace
{
// Both are set from CreateIMGUIModule to DestroyIMGUIModule. The free functions test gManager, so
// a hook or registration arriving outside that span does nothing.
std::unique_ptr<IMGUIModule> gModule;
std::unique_ptr<GUIManager> gManager;

constexpr const char* kEngineAssembly = "TalvoEngine.dll";

// The managed entry points the dispatch calls, looked up on first use. The loading thread
// asks for the style class as it reads scripts' fields while the main thread dispatches, so
// the lookup runs once under the lock and is published whole.
struct ManagedEntryPoints
{
    ScriptingMethodRef makeMasterEventCurrent = nullptr;
    ScriptingMethodRef beginGUI = nullptr;
    ScriptingMethodRef endGUI = nullptr;
    ScriptingMethodRef endGUIFromException = nullptr;
    ScriptingMethodRef targetAttrValue = nullptr;
    ScriptingClassRef styleClass = nullptr;
};
ManagedEntryPoints gEntries;
std::mutex gEntriesMutex;
std::atomic<bool> gEntriesLooked{false};

const ManagedEntryPoints& Entries()
{
    // The usual path takes no lock. This acquire pairs with the release store below, so a thread
    // that reads true also sees the filled table.
    if (gEntriesLooked.load(std::memory_order_acquire))
        return gEntries;
    std::lock_guard<std::mutex> lock(gEntriesMutex);
    // Another thread may have filled the table while this one waited for the mutex. Relaxed order
    // is enough here because the mutex already orders the two threads.
    if (!gEntriesLooked.load(std::memory_order_relaxed))
    {
        ManagedEntryPoints found;
        found.makeMasterEventCurrent =
            RequireScriptingMethod(kEngineAssembly, "TalvoEngine", "Event", "Internal_MakeMasterEventCurrent");
        found.beginGUI = RequireScriptingMethod(kEngineAssembly, "TalvoEngine", "GUIUtility", "BeginGUI");
        found.endGUI = RequireScriptingMethod(kEngineAssembly, "TalvoEngine", "GUIUtility", "EndGUI");
        found.endGUIFromException =
            RequireScriptingMethod(kEngineAssembly, "TalvoEngine", "GUIUtility", "EndGUIFromException");
        found.targetAttrValue =
            RequireScriptingMethod(kEngineAssembly, "TalvoEngine", "GUITargetAttribute", "GetGUITargetAttrValue");
        found.styleClass = RequireScriptingClass(kEngineAssembly, "TalvoEngine", "GUIStyle");
        gEntries = found;
        // Must stay the last write: set any earlier, a reader on the lock-free path could see a
        // half-filled table.
        gEntriesLooked.store(true, std::memory_order_release);
    }
    return gEntries;
}

// At the module's end, with the loading thread stopped: the next start looks them up again.
void ForgetEntries()
{
    // Entries() hands out a reference that callers read without the lock, so no other thread may
    // still be using the table when it is cleared.
    std::lock_guard<std::mutex> lock(gEntriesMutex);
    gEntries = ManagedEntryPoints();
    gEntriesLooked.store(false, std::memory_order_release);
}

// An index out of range goes to display 0, not to the nearest one: both -1 and kDisplayCount give
// 0. The per-display arrays hold 8 entries, so kDisplayCount must not exceed 8.
int32_t ClampDisplay(int32_t display)
{
    return display >= 0 && display < kDisplayCount ? display : 0;
}

bool IsCursorLocked()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->GetCursorLockMode() == 1;
}
} // namespace

// Manager ------------------------------------------------------------------------------------------

GUIManager::GUIManager()
{
    // The member node is the sentinel of a circular list: an empty list is one whose sentinel
    // points to itself, which is what IsGUIListEmpty tests.
    m_GUIList.previous = m_GUIList.next = &m_GUIList;
    for (int32_t d = 0; d < kDisplayCount; ++d)
    {
        m_LastInputTime[d] = 0.0f;
        m_LatestEvents[d] = InputEvent(d);
        m_PersistentKeyboardControl[d] = 0;
        m_PersistentFocusActive[d] = 1;
    }
}

GUIManager::~GUIManager()
{
    // The nodes are not owned here, so they are unlinked and not deleted. Left linked, they would
    // point at a destroyed sentinel.
    while (!IsGUIListEmpty())
        m_GUIList.next->Unlink();
    m_GUIList.previous = m_GUIList.next = nullptr;
}

void GUIManager::AddToGUIList(BehaviourListNode& node)
{
    // Adding a node that is already in a list moves it, so a script appears once. Inserting before
    // the sentinel puts it at the end.
    if (node.IsLinked())
        node.Unlink();
    node.InsertBefore(m_GUIList);
}

GUIWindowList* GUIManager::GetWindowList(int32_t display, bool create)
{
    // The manager keeps ownership, and an entry once made is not replaced, so the returned pointer
    // holds until the manager is destroyed.
    std::unique_ptr<GUIWindowList>& list = m_Windows[ClampDisplay(display)];
    if (list == nullptr && create)
        list = std::make_unique<GUIWindowList>();
    return list.get();
}

float GUIManager::GetLastInputTime(int32_t display) const
{
    return m_LastInputTime[ClampDisplay(display)];
}

void GUIManager::ProcessQueuedEvents()
{
    GUIEventManager* queue = GetGUIEventManagerPtr();
    if (queue == nullptr)
        return;
    // Taken before any dispatch, because used events leave the queue below and RepaintDisplay
    // still needs their mouse position and modifiers. A display with no queued event keeps the one
    // from an earlier frame.
    for (int32_t d = 0; d < kDisplayCount; ++d)
    {
        if (InputEvent* latest = queue->FindLastEventForDisplay(d))
            m_LatestEvents[d] = *latest;
    }
    std::vector<int32_t> used;
    for (int32_t i = 0; i < queue->GetEventCount(); ++i)
    {
        InputEvent event = queue->GetEvent(i);
        // A skipped mouse move is not added to the used list, so it stays in the queue.
        if (event.type == InputEvent::kMouseMove)
            continue;
        if (event.type == InputEvent::kMouseDown || event.type == InputEvent::kMouseUp ||
            event.type == InputEvent::kKeyDown)
        {
            TimeManager* time = GetTimeManagerPtr();
            m_LastInputTime[ClampDisplay(event.displayIndex)] =
                time != nullptr ? static_cast<float>(time->GetRealtimeSinceStartup()) : 0.0f;
        }
        DispatchEvent(event);
        if (event.type == InputEvent::kUsed)
            used.push_back(i);
        // A script may have drained the queue meanwhile (Event.PopEvent).
        if (GetGUIEventManagerPtr() != queue)
            return;
    }
    // Removed from the highest index down so the remaining indices stay valid. With 1 and 3 used,
    // removing 1 first would shift the event at 3 to 2.
    for (auto it = used.rbegin(); it != used.rend(); ++it)
        queue->RemoveEvent(*it);
}

void GUIManager::RepaintDisplay(int32_t display)
{
    if (InputManager* input = GetInputManager())
        input->SetTextFieldInput(false);
    // Works on a copy: only the type and display change, so the stored event can be replayed again
    // next frame if no new one arrives.
    InputEvent event = m_LatestEvents[ClampDisplay(display)];
    event.displayIndex = ClampDisplay(display);
    event.type = InputEvent::kRepaint;
    // With no OnGUI script nothing draws: leave the device's state alone.
    if (!HasGfxDevice() || IsGUIListEmpty())
    {
        DispatchEvent(event);
        return;
    }
    GfxDevice& device = GetGfxDevice();
    DeviceMVPMatricesState matrices(device);
    // Viewport and sRGB write are read here and put back after the dispatch, so whatever the
    // scripts' drawing does to them does not reach later rendering. sRGB writing is off while the
    // scripts draw.
    const RectInt viewport = device.GetViewport();
    const bool sRGBWrite = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    DispatchEvent(event);
    device.SetSRGBWrite(sRGBWrite);
    device.SetViewport(viewport);
}

void GUIManager::DispatchEvent(InputEvent& event)
{
    const int32_t d = ClampDisplay(event.displayIndex);
    GUIState& state = GetGUIStateForDisplay(d);
    if (ScriptingMethodRef make = Entries().makeMasterEventCurrent)
    {
        ScriptingInvocation invocation(make);
        invocation.arguments.AddInt(d);
        invocation.InvokeObject();
    }
    state.SetEvent(event);
    // Once the push succeeds, each way out of this method has to call PopCurrentDisplay. When it
    // fails, no script runs and the event's type is not updated.
    if (!PushCurrentDisplay(d))
        return;
    // Keyboard focus is kept per display between events: loaded here, changed by the scripts or
    // the Tab handling, and stored again by finish().
    state.keyboardControl = m_PersistentKeyboardControl[d];
    state.keyboardFocusActive = m_PersistentFocusActive[d];
    state.pixelsPerPoint = 1.0f;

    auto finish = [&]()
    {
        m_PersistentKeyboardControl[d] = state.keyboardControl;
        m_PersistentFocusActive[d] = state.keyboardFocusActive;
    };

    // While the user-authorization dialog shows, its script alone runs, with automatic layout.
    MonoBehaviour* dialog = UpdateUserAuthorizationDialog(GetUserAuthorizationDialogState());
    // With nothing to run, the event's type is not written back, so a queued event is not counted
    // as used and stays in the queue.
    if (dialog == nullptr && IsGUIListEmpty())
    {
        finish();
        m_MouseUsed = false;
        PopCurrentDisplay();
        return;
    }
    InputEvent& current = state.GetEvent();
    // A position far off the screen keeps a locked cursor from hovering over or hitting controls.
    if (IsCursorLocked())
        current.mousePosition = Vector2f(-10000.0f, -10000.0f);
    int32_t tabDirection = 0;
    // The direction comes from the lowest modifier bit alone, for both characters. It is worked
    // out before the scripts run, since the event's type can change under them, and acted on at
    // the end.
    if (current.type == InputEvent::kKeyDown && (current.character == 9 || current.character == 25))
        tabDirection = (current.modifiers & 1) != 0 ? -1 : 1;

    // Collect the scripts: those without automatic layout run at once, the others after a
    // layout pass in depth order.
    std::vector<MonoBehaviour*> layoutScripts;
    bool used = false;
    size_t remaining = 0;
    // The count is taken first because the loop below rotates the list and would otherwise never
    // end. With the dialog showing it stays 0, so no listed script runs.
    for (BehaviourListNode* n = m_GUIList.next; n != &m_GUIList && dialog == nullptr; n = n->next)
        ++remaining;
    if (dialog != nullptr)
        layoutScripts.push_back(dialog);
    while (remaining-- > 0 && !IsGUIListEmpty())
    {
        BehaviourListNode* node = m_GUIList.next;
        // The node goes to the back before its script runs, so the loop holds no position in the
        // list that a script could invalidate by removing itself. Starting from A, B, C, a full
        // turn ends at A, B, C again.
        node->Unlink();
        node->InsertBefore(m_GUIList);
        MonoBehaviour* script = dynamic_cast<MonoBehaviour*>(node->owner);
        // Bit d of the mask stands for display d: a mask of 5 runs the script on displays 0 and 2.
        // Nodes whose owner is not a MonoBehaviour are passed over.
        if (script == nullptr || (script->GetGUITargetDisplays() & (1 << d)) == 0)
            continue;
        // Scripts with automatic layout are collected even after the event is used, so they still
        // get their layout pass.
        if (script->GetUseGUILayout())
            layoutScripts.push_back(script);
        else if (!used)
            used = script->DoGUI(0, 0, d);
    }

    std::vector<Caller> callers;
    GUIWindowList* windows = m_Windows[d].get();
    if (!layoutScripts.empty())
    {
        // The event poses as a layout event for this pass and gets its type back afterwards. If a
        // script without layout already used it, the saved type is kUsed, and the pass after this
        // one is skipped.
        const int64_t type = current.type;
        current.type = InputEvent::kLayout;
        if (windows != nullptr)
            BeginWindows(state, *windows);
        for (MonoBehaviour* script : layoutScripts)
        {
            script->DoGUI(1, 0, d);
            // The depth is read right after the script ran, so a value it set during OnGUI counts
            // for the sorting below.
            callers.push_back(Caller{state.depth, script, static_cast<ObjectGUIState*>(script->GetGUIState())});
        }
        // The scripts may have opened the display's first window.
        windows = m_Windows[d].get();
        if (windows != nullptr)
            EndWindows(state, *windows);
        // Smallest depth first, with ties kept in list order. Depths 2, 0, 1 become 0, 1, 2: input
        // is offered in that order, while repaint walks backwards so that depth 0 is drawn last,
        // on top.
        std::stable_sort(callers.begin(), callers.end(),
                         [](const Caller& a, const Caller& b) { return a.depth < b.depth; });
        state.GetEvent().type = type;
    }

    InputEvent& after = state.GetEvent();
    if (after.type == InputEvent::kRepaint)
    {
        state.mouseUsed = 0;
        m_MouseUsed = false;
        if (windows != nullptr)
            BeginWindows(state, *windows);
        bool drawn = false;
        for (size_t i = callers.size(); i-- > 0;)
        {
            static_cast<MonoBehaviour*>(callers[i].behaviour)->DoGUI(1, 0, d);
            // Windows go above the scripts of depth 1 or more and below the others.
            const bool last = i == 0;
            // For depths 0, 1, 2 the scripts at 2 and 1 draw first, then the windows, then the
            // script at 0. Testing last first keeps callers[i - 1] from being read at index 0.
            if (!drawn && windows != nullptr && (last || callers[i - 1].depth < 1))
            {
                drawn = true;
                EndWindows(state, *windows);
            }
        }
    }
    else
    {
        state.mouseUsed = m_MouseUsed ? 1 : 0;
        if (after.type != InputEvent::kUsed)
        {
            bool windowsRan = false;
            for (size_t i = 0; i < callers.size(); ++i)
            {
                bool windowsNow = false;
                // Windows get the event once, just before the first script of depth 1 or more, or
                // with the last script if there is none. For depths 0, 1, 2 the script at 0 is
                // asked before them.
                if (!windowsRan && windows != nullptr && (callers[i].depth >= 1 || i + 1 == callers.size()))
                {
                    windowsRan = windowsNow = true;
                    BeginWindows(state, *windows);
                }
                const bool usedByScript = static_cast<MonoBehaviour*>(callers[i].behaviour)->DoGUI(1, 0, d);
                // Closed before the break below, so that BeginWindows stays paired even when this
                // script used the event.
                if (windowsNow)
                    EndWindows(state, *windows);
                if (usedByScript || state.GetEvent().type == InputEvent::kUsed)
                    break;
            }
        }
        InputEvent& result = state.GetEvent();
        const bool mouseEvent = event.type == InputEvent::kMouseDown || event.type == InputEvent::kMouseUp;
        // A press that nothing used drops the keyboard focus, so clicking on empty space leaves a
        // text field.
        if (event.type == InputEvent::kMouseDown && result.type != InputEvent::kUsed)
            state.keyboardControl = 0;
        // Carried over in m_MouseUsed, so the next event that is not a repaint starts with the
        // flag still set.
        if (mouseEvent && result.type == InputEvent::kUsed)
            state.mouseUsed = 1;
    }

    if (tabDirection != 0 && state.GetEvent().type != InputEvent::kUsed && !callers.empty())
    {
        std::vector<ObjectGUIState*> lists;
        // When a window has the focus, Tab cycles through that window's controls alone; otherwise
        // it goes through the scripts' lists in depth order.
        if (ObjectGUIState* focused = windows != nullptr ? windows->FocusedControls() : nullptr)
            lists.push_back(focused);
        else
        {
            for (const Caller& caller : callers)
            {
                if (caller.objectState != nullptr)
                    lists.push_back(caller.objectState);
            }
        }
        state.CycleKeyboardFocus(lists, tabDirection);
    }

    // Comes after the Tab handling so that a focus it moved is stored too.
    finish();
    if (windows != nullptr)
        windows->ReleaseHandles();
    m_MouseUsed = state.mouseUsed != 0;
    if (m_MouseUsed)
    {
        if (ScriptingMethodRef moved = GetEngineScriptingClasses().setMouseMoved)
        {
            ScriptingInvocation invocation(moved);
            invocation.InvokeObject();
        }
    }
    PopCurrentDisplay();
    // This is how ProcessQueuedEvents learns that the event was used and can be removed.
    event.type = state.GetEvent().type;
}

// Module -----------------------------------------------------------------------------------------

void* IMGUIModule::CreateGUIState()
{
    return new ObjectGUIState();
}

void IMGUIModule::DestroyGUIState(void* state)
{
    // The pointer must come from CreateGUIState, since the cast is unchecked. Null is allowed, as
    // delete ignores it.
    delete static_cast<ObjectGUIState*>(state);
}

bool IMGUIModule::DoGUI(MonoBehaviour& behaviour, int32_t layoutType, int32_t skinMode, int32_t targetDisplay,
                        void* guiState, aot::Method* onGUI, bool useGUILayout, int32_t instanceID)
{
    (void)useGUILayout; // the pass decides: layoutType is 1 exactly for scripts run with automatic layout
    if (guiState == nullptr || onGUI == nullptr)
        return false;
    GUIState& state = GetGUIStateForDisplay(ClampDisplay(targetDisplay));
    const ManagedEntryPoints& entries = Entries();
    // The clip pass opens before the script's ID list and closes after it; the normal end below
    // undoes them in reverse order.
    state.clip.BeginPass(state.GetEvent());
    state.BeginScriptGUI(*static_cast<ObjectGUIState*>(guiState));
    if (entries.beginGUI != nullptr)
    {
        ScriptingInvocation begin(entries.beginGUI);
        begin.arguments.AddInt(skinMode);
        begin.arguments.AddInt(instanceID);
        begin.arguments.AddInt(layoutType);
        begin.logContextInstanceID = instanceID;
        begin.InvokeObject();
    }
    ScriptingInvocation call(onGUI);
    call.target = behaviour.GetInstance();
    // The exception is caught here instead of being logged by the call, because
    // EndGUIFromException first decides whether it counts as handled.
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
        // An OnGUI cut short may have pushed clips it never popped, so the stack is dropped whole
        // instead of being closed with EndPass.
        state.clip.Clear();
        state.EndScriptGUI();
        // An unhandled exception is logged and the event reported as not used. A handled one falls
        // through to the ordinary check at the end.
        if (!handled)
        {
            LogScriptingException(exception, instanceID);
            return false;
        }
    }
    else
    {
        if (entries.endGUI != nullptr)
        {
            ScriptingInvocation end(entries.endGUI);
            end.arguments.AddInt(layoutType);
            end.logContextInstanceID = instanceID;
            end.InvokeObject();
        }
        state.EndScriptGUI();
        state.clip.EndPass(state.GetEvent());
    }
    return state.GetEvent().type == InputEvent::kUsed;
}

void IMGUIModule::AddToGUIList(BehaviourListNode& node)
{
    if (gManager != nullptr)
        gManager->AddToGUIList(node);
}

aot::Class* IMGUIModule::GetGUIStyleClass()
{
    return Entries().styleClass;
}

// Returns a bit mask of displays. A missing class or method, an exception or a result of -1 all
// give 1, which means display 0 alone.
int32_t IMGUIModule::GetGUITargetDisplays(aot::Class* scriptClass)
{
    ScriptingMethodRef method = Entries().targetAttrValue;
    if (scriptClass == nullptr || method == nullptr)
        return 1;
    ScriptingInvocation invocation(method);
    invocation.arguments.AddObject(ScriptingClassGetSystemType(scriptClass));
    invocation.arguments.AddObject(reinterpret_cast<ScriptingObjectRef>(ScriptingStringNew("OnGUI")));
    ScriptingExceptionRef exception = nullptr;
    const int32_t mask = invocation.InvokeInt(&exception);
    if (exception != nullptr || mask == -1)
        return 1;
    return mask;
}

void ProcessGUIEvents()
{
    if (gManager != nullptr)
        gManager->ProcessQueuedEvents();
}

void RepaintGUIDisplay(int32_t display)
{
    if (gManager != nullptr)
        gManager->RepaintDisplay(display);
}

void CreateIMGUIModule()
{
    if (gModule != nullptr)
        return;
    gModule = std::make_unique<IMGUIModule>();
    gManager = std::make_unique<GUIManager>();
    // The raw pointer is only lent, so DestroyIMGUIModule must clear it before gModule is
    // released.
    SetIIMGUI(gModule.get());
    CreateGUIStates();
    InstallGUIClipDeviceSetup(true);
    // Queued events are dispatched before the scripts' Update, each display repainted after
    // its cameras.
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // Installed last, once the manager and the GUI states that the hooks rely on exist. Shutdown
    // goes the other way and removes the hooks first.
    hooks.imguiAfterFixedSteps = &ProcessGUIEvents;
    hooks.imguiRenderDisplay = &RepaintGUIDisplay;
}

void DestroyIMGUIModule()
{
    if (gModule == nullptr)
        return;
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    // Cleared only while it still points to this module's function, so a hook someone else has
    // installed since then survives.
    if (hooks.imguiAfterFixedSteps == &ProcessGUIEvents)
        hooks.imguiAfterFixedSteps = nullptr;
    if (hooks.imguiRenderDisplay == &RepaintGUIDisplay)
        hooks.imguiRenderDisplay = nullptr;
    InstallGUIClipDeviceSetup(false);
    DestroyGUIStates();
    gManager.reset();
    SetIIMGUI(nullptr);
    gModule.reset();
    ForgetEntries();
    ResetGUIWindowEntryPoints();
    ReleaseGUIDrawingResources();
    ResetGUIStyleBuiltinFont();
    ReleaseManagedEventRecords();
}

GUIManager* GetGUIManagerPtr()
{
    return gManager.get();
}
} // namespace IMGUI
