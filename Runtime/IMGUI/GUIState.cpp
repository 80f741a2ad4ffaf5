/*
 * Keeps the GUI state of each display, hands out control IDs and works out which events a control
 * gets to see. PushCurrentDisplay picks the display, GetCurrentGUIState finds or makes its state,
 * and BeginScriptGUI attaches the ID list that GetControlID calls walk until EndScriptGUI. The
 * states point at one shared record with the hot control and the ID counter, so that record has to
 * outlive them. On key-down events the same walk notes the neighbours of the focused control,
 * which CycleKeyboardFocus reads afterwards.
 */
#include "Runtime/IMGUI/GUIState.h"

#include <memory>

namespace IMGUI
{
namespace
{
std::unique_ptr<GUIStateShared> gShared;
std::unique_ptr<GUIState> gStates[kDisplayCount];
int32_t gDisplayStack[kDisplayStackDepth];
int32_t gDisplayStackCount = 0;
std::string gCopyBuffer;

bool IsPositionBased(int64_t type)
{
    return type == 0 || type == 1 || type == 9 || type == 10 || type == 16;
}
} // namespace

void ObjectGUIState::BeginPass()
{
    // Only the walk starts again; the records stay, so this pass can find the IDs of the one
    // before.
    position = 0;
    tab = TabTracker();
}

GUIStateShared& GetGUIStateShared()
{
    if (gShared == nullptr)
        gShared = std::make_unique<GUIStateShared>();
    return *gShared;
}

void ResetGUIStateShared()
{
    // States keep a plain pointer to this record, so it may only go once no state uses it. A later
    // GetGUIStateShared starts again at ID 1.
    gShared.reset();
}

GUIState::GUIState(int32_t d) : display(d), shared(&GetGUIStateShared()), m_CurrentEvent(new InputEvent(d)) {}

GUIState::~GUIState()
{
    if (m_OwnsEvent)
        delete m_CurrentEvent;
}

void GUIState::SetEvent(const InputEvent& event)
{
    // Into the current record, also when it is the managed event's: scripts read that one.
    *m_CurrentEvent = event;
}

void GUIState::SetBorrowedEvent(InputEvent* event)
{
    // For the record already in use nothing may change: going on would delete an owned event and
    // then keep the pointer to it.
    if (event == nullptr || event == m_CurrentEvent)
        return;
    if (m_OwnsEvent)
        delete m_CurrentEvent;
    m_CurrentEvent = event;
    m_OwnsEvent = false;
}

void GUIState::BeginScriptGUI(ObjectGUIState& state)
{
    objectState = &state;
    color = backgroundColor = contentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    enabled = 1;
    changed = 0;
    depth = 1;
    state.BeginPass();
    ++onGUIDepth;
}

void GUIState::EndScriptGUI()
{
    objectState = nullptr;
    --onGUIDepth;
}

int32_t GUIState::GetControlID(int32_t hint, int32_t focusType)
{
    return LookUpControlID(hint, focusType, nullptr);
}

int32_t GUIState::GetControlID(int32_t hint, int32_t focusType, const Rectf& rect)
{
    return LookUpControlID(hint, focusType, &rect);
}

// IDs are matched by hint from the current position onward. With recorded hints 7, 8, 9, calls for
// 7 and then 9 reuse the first and third IDs and step over 8; a later call for 8 in that pass gets
// a new record at the end.
int32_t GUIState::LookUpControlID(int32_t hint, int32_t focusType, const Rectf* rect)
{
    // Outside a script's pass there is no list to match against, so each call takes a fresh ID.
    if (objectState == nullptr)
        return shared->nextControlID++;
    const int64_t type = m_CurrentEvent->type;
    // A used event yields -1 without moving the position or adding a record.
    if (type == InputEvent::kUsed)
        return -1;
    const bool focusable = focusType == 1 || focusType >= 3;
    std::vector<ControlIDRecord>& records = objectState->records;
    ControlIDRecord* record = nullptr;
    for (size_t i = objectState->position; i < records.size(); ++i)
    {
        if (records[i].hint == hint && records[i].id != 0)
        {
            record = &records[i];
            objectState->position = i + 1;
            break;
        }
    }
    if (record == nullptr)
    {
        ControlIDRecord fresh;
        fresh.hint = hint;
        fresh.id = shared->nextControlID++;
        fresh.focusable = focusable;
        records.push_back(fresh);
        objectState->position = records.size();
        // Taken after the push, which may move the vector's storage.
        record = &records.back();
    }
    const int32_t id = record->id;
    if (rect != nullptr && type != InputEvent::kLayout && focusable)
        record->rect = *rect;

    // With focusable IDs 5, 6, 7 and focus on 6, the walk ends with firstID 5, previousID 5,
    // nextID 7 and lastID 7. previousID follows the walk only until the focused control turns up.
    TabTracker& tab = objectState->tab;
    if (type == InputEvent::kKeyDown && enabled != 0 && focusable)
    {
        if (tab.state == TabTracker::kFocusedSeen)
        {
            tab.nextID = id;
            tab.state = TabTracker::kNextSeen;
        }
        else if (tab.state == TabTracker::kLooking)
        {
            if (tab.firstID == -1)
                tab.firstID = id;
            if (id == keyboardControl)
            {
                tab.state = TabTracker::kFocusedSeen;
                tab.hasFocus = true;
            }
            else
            {
                tab.previousID = id;
            }
        }
        tab.lastID = id;
    }
    return id;
}

void GUIState::ForgetBorrowedEvent(const InputEvent* event)
{
    if (m_OwnsEvent || event != m_CurrentEvent)
        return;
    // The copy is made while the borrowed record is still alive, so callers have to come here
    // before freeing it.
    m_CurrentEvent = new InputEvent(*event);
    m_OwnsEvent = true;
}

int64_t GUIState::FilterEventType(int64_t type) const
{
    if (enabled != 0)
    {
        if (IsPositionBased(type) && !clip.IsMouseInside())
            return InputEvent::kIgnore;
        return type;
    }
    // A disabled GUI still has to lay out and draw, so these types pass and other input reads as
    // ignore.
    if (type == InputEvent::kRepaint || type == InputEvent::kLayout || type == InputEvent::kUsed)
        return type;
    return InputEvent::kIgnore;
}

int64_t GUIState::GetEventTypeForControl(int32_t controlID) const
{
    // Without a hot control the plain filter decides. Otherwise the hot control also gets pointer
    // input from outside the clip, so it can still see the release that ends a press.
    if (shared->hotControl == 0)
        return GetFilteredEventType();
    const int64_t type = m_CurrentEvent->type;
    const bool hot = shared->hotControl == controlID;
    if (type >= 4 && type <= 6)
    {
        const bool focused = keyboardControl == controlID;
        return enabled != 0 && (clip.IsMouseInside() || hot || focused) ? type : InputEvent::kIgnore;
    }
    if (type >= 0 && type <= 3)
        return enabled != 0 && (clip.IsMouseInside() || hot) ? type : InputEvent::kIgnore;
    return type;
}

void GUIState::CycleKeyboardFocus(const std::vector<ObjectGUIState*>& lists, int32_t direction)
{
    const int32_t count = static_cast<int32_t>(lists.size());
    int32_t focused = -1;
    for (int32_t i = 0; i < count; ++i)
    {
        if (lists[static_cast<size_t>(i)]->tab.hasFocus)
        {
            focused = i;
            break;
        }
    }
    int32_t result = 0;
    if (direction > 0)
    {
        if (focused >= 0 && lists[static_cast<size_t>(focused)]->tab.nextID != -1)
            result = lists[static_cast<size_t>(focused)]->tab.nextID;
        else
        {
            // The search wraps and tries the focused list last: of three lists with focus in list
            // 1, the order is 2, 0, 1.
            const int32_t start = focused >= 0 ? focused + 1 : 0;
            for (int32_t n = 0; n < count; ++n)
            {
                const TabTracker& tab = lists[static_cast<size_t>((start + n) % count)]->tab;
                if (tab.firstID != -1)
                {
                    result = tab.firstID;
                    break;
                }
            }
        }
    }
    else
    {
        if (focused >= 0 && lists[static_cast<size_t>(focused)]->tab.previousID != -1)
            result = lists[static_cast<size_t>(focused)]->tab.previousID;
        else
        {
            // Backwards from the list before the focused one, ending with the focused list.
            const int32_t start = focused >= 0 ? focused - 1 : count - 1;
            for (int32_t n = 0; n < count; ++n)
            {
                // The remainder of a negative number is not positive in C++, so count is added:
                // with three lists and start -1 the order is 2, 1, 0.
                const TabTracker& tab = lists[static_cast<size_t>(((start - n) % count + count) % count)]->tab;
                if (tab.lastID != -1)
                {
                    result = tab.lastID;
                    break;
                }
            }
        }
    }
    keyboardControl = result;
}

void CreateGUIStates()
{
    for (int32_t d = 0; d < kDisplayCount; ++d)
        gStates[d] = std::make_unique<GUIState>(d);
}

void DestroyGUIStates()
{
    for (int32_t d = kDisplayCount - 1; d >= 0; --d)
        gStates[d].reset();
    gDisplayStackCount = 0;
    ResetGUIStateShared();
}

void ForgetBorrowedGUIEvent(const InputEvent* event)
{
    for (std::unique_ptr<GUIState>& state : gStates)
    {
        if (state != nullptr)
            state->ForgetBorrowedEvent(event);
    }
}

bool HaveGUIStates()
{
    return gStates[0] != nullptr;
}

GUIState& GetGUIStateForDisplay(int32_t display)
{
    if (display < 0 || display >= kDisplayCount)
        display = 0;
    if (gStates[display] == nullptr)
        gStates[display] = std::make_unique<GUIState>(display);
    return *gStates[display];
}

// A caller that gets false must not call PopCurrentDisplay, which would remove the entry of an
// outer dispatch.
bool PushCurrentDisplay(int32_t display)
{
    // Dispatches nested deeper than the stack are refused rather than overrun it.
    if (gDisplayStackCount >= kDisplayStackDepth)
        return false;
    gDisplayStack[gDisplayStackCount++] = display;
    return true;
}

void PopCurrentDisplay()
{
    if (gDisplayStackCount > 0)
        --gDisplayStackCount;
}

int32_t GetCurrentDisplay()
{
    return gDisplayStackCount > 0 ? gDisplayStack[gDisplayStackCount - 1] : 0;
}

GUIState& GetCurrentGUIState()
{
    return GetGUIStateForDisplay(GetCurrentDisplay());
}

const std::string& GetGUICopyBuffer()
{
    return gCopyBuffer;
}

void SetGUICopyBuffer(const std::string& text)
{
    gCopyBuffer = text;
}
} // namespace IMGUI
