#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Objects/Behaviour.h"

namespace IMGUI
{
class ObjectGUIState;
class GUIWindowList;

// The scripts with an OnGUI, the per-display records kept between events, and the
// dispatch of one event to them.
class GUIManager
{
public:
    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    void AddToGUIList(BehaviourListNode& node);
    bool IsGUIListEmpty() const { return m_GUIList.next == &m_GUIList; }

    // Once a frame: every queued event except mouse moves is dispatched; the ones a
    // script used leave the queue.
    void ProcessQueuedEvents();
    // After a display's cameras: its latest event replayed as a repaint.
    void RepaintDisplay(int32_t display);
    // One event on its display; the event's final type is written back.
    void DispatchEvent(InputEvent& event);

    bool GetMouseUsed() const { return m_MouseUsed; }
    // The display's windows; made on first need when create is set, else null without any.
    GUIWindowList* GetWindowList(int32_t display, bool create);
    float GetLastInputTime(int32_t display) const;

private:
    struct Caller
    {
        int32_t depth;
        Behaviour* behaviour;
        ObjectGUIState* objectState;
    };

    BehaviourListNode m_GUIList;
    float m_LastInputTime[8];
    InputEvent m_LatestEvents[8];
    int32_t m_PersistentKeyboardControl[8];
    int32_t m_PersistentFocusActive[8];
    std::unique_ptr<GUIWindowList> m_Windows[8];
    bool m_MouseUsed = false;
};

// The module behind IIMGUI.
class IMGUIModule final : public IIMGUI
{
public:
    void* CreateGUIState() override;
    void DestroyGUIState(void* state) override;
    bool DoGUI(MonoBehaviour& behaviour, int32_t layoutType, int32_t skinMode, int32_t targetDisplay, void* guiState,
               aot::Method* onGUI, bool useGUILayout, int32_t instanceID) override;
    void AddToGUIList(BehaviourListNode& node) override;
    aot::Class* GetGUIStyleClass() override;
    int32_t GetGUITargetDisplays(aot::Class* scriptClass) override;
};

// The module's start and end, from the engine's module lists. The start puts its two
// per-frame steps into the player loop's GUI points (the queued events, then a display's
// repaint), the end takes them out.
void CreateIMGUIModule();
void DestroyIMGUIModule();
GUIManager* GetGUIManagerPtr();

void ProcessGUIEvents();
void RepaintGUIDisplay(int32_t display);
} // namespace IMGUI
