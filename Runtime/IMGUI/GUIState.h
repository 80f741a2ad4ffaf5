#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/IMGUI/GUIClip.h"

namespace IMGUI
{
constexpr int32_t kDisplayCount = 8;
constexpr int32_t kDisplayStackDepth = 128;

// Focus types that keep a control out of Tab order.
constexpr int32_t kFocusPassive = 2;

// One control's place in a script's ID sequence.
struct ControlIDRecord
{
    int32_t hint = 0;
    int32_t id = 0;
    bool focusable = false;
    Rectf rect{-1.0f, -1.0f, -1.0f, -1.0f};
};

// Where Tab would move keyboard focus from this ID list.
struct TabTracker
{
    enum State : int32_t
    {
        kLooking = 1,
        kFocusedSeen = 2,
        kNextSeen = 3,
    };
    int32_t state = kLooking;
    int32_t firstID = -1;
    int32_t lastID = -1;
    int32_t previousID = -1;
    int32_t nextID = -1;
    bool hasFocus = false;
};

// The control IDs of one script (or one window), matched by call order from event to
// event: the same control finds the same ID as long as the calls come in the same order.
class ObjectGUIState
{
public:
    void BeginPass();

    std::vector<ControlIDRecord> records;
    size_t position = 0;
    TabTracker tab;
};

// Shared by every display: the control owning the pointer and the ID counter.
struct GUIStateShared
{
    int32_t nextControlID = 1;
    int32_t hotControl = 0;
    int32_t allowHover = 1;
};

class GUIWindowList;

// What persists for one display between the events the module dispatches to it.
struct GUIPersistentState
{
    int32_t keyboardControl = 0;
    int32_t keyboardFocusActive = 1;
};

// The GUI state of one display while an event is dispatched to it.
class GUIState
{
public:
    explicit GUIState(int32_t display);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // Start and end of one OnGUI (or window function) over its ID list.
    void BeginScriptGUI(ObjectGUIState& state);
    void EndScriptGUI();

    // The event is copied into the current record (the state's own or the borrowed one).
    void SetEvent(const InputEvent& event);
    // Makes another record current (the managed event's); the state stops owning its copy.
    void SetBorrowedEvent(InputEvent* event);
    InputEvent& GetEvent() { return *m_CurrentEvent; }
    // A borrowed record about to be freed is replaced by an own copy of it.
    void ForgetBorrowedEvent(const InputEvent* event);
    const InputEvent& GetEvent() const { return *m_CurrentEvent; }

    int32_t GetControlID(int32_t hint, int32_t focusType);
    int32_t GetControlID(int32_t hint, int32_t focusType, const Rectf& rect);

    // The event's type as a control sees it: position-based events outside the clip and
    // every input while the GUI is disabled read as ignore.
    int64_t GetFilteredEventType() const { return FilterEventType(m_CurrentEvent->type); }
    int64_t FilterEventType(int64_t type) const;
    // The same for one control: its being hot or focused lets input through.
    int64_t GetEventTypeForControl(int32_t controlID) const;

    // Moves keyboard focus over the ID lists, in order; direction +1 or -1.
    void CycleKeyboardFocus(const std::vector<ObjectGUIState*>& lists, int32_t direction);

    int32_t display;
    int32_t keyboardControl = 0;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    ColorRGBAf contentColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t enabled = 1;
    int32_t changed = 0;
    int32_t depth = 0;
    int32_t keyboardFocusActive = 1;
    ObjectGUIState* objectState = nullptr;
    GUIClipState clip;
    int32_t mouseUsed = 0;
    GUIStateShared* shared = nullptr;
    int32_t onGUIDepth = 0;
    float pixelsPerPoint = 1.0f;

private:
    int32_t LookUpControlID(int32_t hint, int32_t focusType, const Rectf* rect);

    InputEvent* m_CurrentEvent;
    bool m_OwnsEvent = true;
};

// The shared record; made with the first state, kept until the module ends.
GUIStateShared& GetGUIStateShared();
void ResetGUIStateShared();

// The states of the eight displays, made and freed by the module.
void CreateGUIStates();
void DestroyGUIStates();
bool HaveGUIStates();
// Every state that borrows the record stops doing so (the record is about to be freed).
void ForgetBorrowedGUIEvent(const InputEvent* event);
GUIState& GetGUIStateForDisplay(int32_t display);

// The display the current dispatch runs for (0 when none runs).
bool PushCurrentDisplay(int32_t display);
void PopCurrentDisplay();
int32_t GetCurrentDisplay();
// The state every GUI call works on: the current display's.
GUIState& GetCurrentGUIState();

// The process-wide copy buffer (not the platform's clipboard).
const std::string& GetGUICopyBuffer();
void SetGUICopyBuffer(const std::string& text);
} // namespace IMGUI
