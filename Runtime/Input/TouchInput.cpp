/*
 * Collects platform touches and acceleration samples during a frame and turns them into per-frame
 * state for the input system. TouchesEvent merges the events of a frame into m_Slots;
 * TouchesEndOfFrame settles the phases, copies the slots to m_Snapshot, frees finished touches and
 * then drives the simulated mouse from that copy. Readers such as GetTouch see only the snapshot,
 * so their view stays fixed until the next end of frame. m_FrameCounter links it all: a slot whose
 * lastUpdateFrame is behind it has had no event yet this frame. Only the acceleration data is
 * guarded by a mutex; slots and snapshot take no lock.
 */
#include "Runtime/Input/TouchInput.h"

#include <algorithm>
#include <cfloat>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"

namespace
{
// Owned by CreateTouchTable and DestroyTouchTable; null outside that span.
TouchTable* g_TouchTable = nullptr;
} // namespace

// The platform is used until the destructor has run, so it must outlive the table. A touch's
// fingerId is its slot index and stays the same for as long as the touch holds the slot.
TouchTable::TouchTable(ITouchPlatform& platform) : m_Platform(platform), m_AccelerationSamples(kMemInput)
{
    m_AccelerationSamples.reserve(kMaxAccelerationSamples);
    for (int32_t i = 0; i < kMaxTouches; ++i)
        m_Slots[i].touch.fingerId = i;
    ResetTouches();
}

TouchTable::~TouchTable()
{
    ResetTouches();
    for (PlatformViewHandle view : m_MainViews)
        m_Platform.Release(view);
    for (PlatformViewHandle view : m_IgnoredViews)
        m_Platform.Release(view);
}

// Gives back the slot's retain on the handle and resets the rest. Assigning a fresh Slot wipes
// fingerId too, so it has to be set again.
void TouchTable::EmptySlot(int32_t index)
{
    Slot& slot = m_Slots[index];
    if (slot.handle != nullptr)
        m_Platform.Release(slot.handle);
    slot = Slot();
    slot.touch.fingerId = index;
}

// The snapshot holds its own retain on each handle, apart from the one held by the slot, so both
// must be released separately.
void TouchTable::ReleaseSnapshot()
{
    for (int32_t i = 0; i < m_SnapshotCount; ++i)
    {
        if (m_Snapshot[i].handle != nullptr)
            m_Platform.Release(m_Snapshot[i].handle);
        m_Snapshot[i].handle = nullptr;
    }
    m_SnapshotCount = 0;
}

void TouchTable::ResetTouches()
{
    for (int32_t i = 0; i < kMaxTouches; ++i)
        EmptySlot(i);
    m_UsedCount = 0;
    ReleaseSnapshot();
}

void TouchTable::StartTouches()
{
    m_FrameCounter = 1;
    ResetTouches();
    ClearAccelerationSamples();
}

void TouchTable::StopTouches()
{
    ResetTouches();
    ClearAccelerationSamples();
    m_Platform.StopOrientationNotifications();
}

// Mode 0 ignores touches in the view and mode 1 measures them in the main view. Any other mode
// just removes an earlier setting. Clearing first keeps a view in at most one set, with one
// retain.
void TouchTable::SetViewTouchMode(PlatformViewHandle view, int32_t mode)
{
    ClearViewTouchMode(view);
    if (view == nullptr)
        return;
    if (mode == 1 || mode == 0)
    {
        m_Platform.Retain(view);
        (mode == 1 ? m_MainViews : m_IgnoredViews).insert(view);
    }
}

void TouchTable::ClearViewTouchMode(PlatformViewHandle view)
{
    if (m_MainViews.erase(view) != 0)
        m_Platform.Release(view);
    if (m_IgnoredViews.erase(view) != 0)
        m_Platform.Release(view);
}

// Maps a point in a view, with y down, to screen pixels with y up. Point (25, 50) in a 100 x 200
// view on a 1000 x 2000 screen gives x = 1000 * 0.25 = 250 and y = 2000 * (1 - 0.25) = 1500.
Vector2f TouchTable::ToScreen(Vector2f point, PlatformViewHandle view)
{
    const Vector2f screen = m_Platform.GetScreenSize();
    const Vector2f bounds = m_Platform.ViewSize(view);
    // A view without area has no meaningful mapping; keep the result finite.
    const float x = bounds.x != 0.0f ? point.x / bounds.x : 0.0f;
    const float y = bounds.y != 0.0f ? point.y / bounds.y : 0.0f;
    return Vector2f(screen.x * x, screen.y * (1.0f - y));
}

// Merges changed touches into the slots, then cancels live slots whose handle is not in the list
// of all touches. That list must therefore name each touch still down, not only the changed ones.
// May be called several times per frame.
void TouchTable::TouchesEvent(const PlatformTouch* changed, size_t changedCount, const PlatformTouchHandle* all,
                              size_t allCount)
{
    const uint32_t frame = m_FrameCounter;
    for (size_t t = 0; t < changedCount; ++t)
    {
        const PlatformTouch& source = changed[t];
        if (source.handle == nullptr || m_IgnoredViews.count(source.view) != 0)
            continue;

        int32_t index = -1;
        for (int32_t i = 0; i < m_UsedCount; ++i)
        {
            const Slot& slot = m_Slots[i];
            // A touch that ended this frame, or has an end pending, no longer matches. If the same
            // handle begins again, it gets a slot of its own and the end is still reported.
            if (slot.handle == source.handle && !IsOver(slot.pendingPhase) &&
                (slot.lastUpdateFrame < frame || !IsOver(slot.touch.phase)))
            {
                index = i;
                break;
            }
        }
        if (index < 0)
        {
            // Takes the lowest free slot, including gaps below m_UsedCount, which keeps finger ids
            // small.
            for (int32_t i = 0; i < kMaxTouches; ++i)
            {
                if (m_Slots[i].handle == nullptr)
                {
                    index = i;
                    break;
                }
            }
            if (index < 0)
            {
                ErrorString("Out of free touches!");
                continue;
            }
            m_Platform.Retain(source.handle);
            m_Slots[index].handle = source.handle;
            // m_UsedCount is one past the highest slot in use, not the number of touches; loops up
            // to it must skip null handles.
            m_UsedCount = std::max(m_UsedCount, index + 1);
        }

        Slot& slot = m_Slots[index];
        Touch& touch = slot.touch;
        const int32_t phase = source.phase;
        bool resetUpdate = false;
        // Picks the phase to show for this frame. Began always wins, and otherwise the first event
        // of the frame sets the phase. Later events may only raise stationary to moved or end the
        // touch, so a stationary report after a move leaves it moved.
        if (phase == kTouchBegan)
        {
            slot.timestamp = source.timestamp;
            touch.phase = kTouchBegan;
            resetUpdate = true;
        }
        else if (slot.lastUpdateFrame < frame)
        {
            touch.phase = phase;
            resetUpdate = true;
        }
        else if (phase == kTouchMoved)
        {
            if (touch.phase == kTouchStationary)
                touch.phase = kTouchMoved;
        }
        else if (IsOver(phase))
        {
            // Scripts must see the began phase for one frame first.
            if (touch.phase == kTouchBegan)
                slot.pendingPhase = phase;
            else
                touch.phase = phase;
        }
        // Deltas are sums over one frame and start again from zero with its first event.
        if (resetUpdate)
        {
            touch.deltaTime = 0.0f;
            touch.deltaPosition = Vector2f(0.0f, 0.0f);
            slot.pendingPhase = 0;
            touch.pressure = 1.0f;
            touch.maximumPossiblePressure = 1.0f;
            touch.altitudeAngle = 0.0f;
            touch.azimuthAngle = 0.0f;
        }

        const PlatformViewHandle measuring =
            m_MainViews.count(source.view) != 0 ? m_Platform.GetMainView() : source.view;
        if (m_Platform.HasTouchType())
            touch.type = source.type;
        const Vector2f location = m_Platform.LocationInView(source.handle, measuring, false);
        const Vector2f previous = m_Platform.LocationInView(source.handle, measuring, true);
        touch.position = ToScreen(location, measuring);
        touch.rawPosition = location;
        const Vector2f previousScreen = ToScreen(previous, measuring);
        // Each event adds its own step from the platform's previous location, so several moves in
        // one frame add up to the whole distance.
        touch.deltaPosition.x += touch.position.x - previousScreen.x;
        touch.deltaPosition.y += touch.position.y - previousScreen.y;
        if (m_Platform.HasTouchRadius())
        {
            touch.radius = source.majorRadius;
            touch.radiusVariance = source.majorRadiusTolerance;
        }
        touch.tapCount = source.tapCount;
        // Subtracted as doubles before narrowing, since a float can't hold milliseconds on a large
        // uptime. A timestamp that runs backwards adds 0.
        touch.deltaTime += static_cast<float>(std::max(0.0, source.timestamp - slot.timestamp));
        slot.timestamp = source.timestamp;
        // Has to follow the phase choice above, which compares the old value to tell whether this
        // is the frame's first event.
        slot.lastUpdateFrame = frame;
        if (touch.type == kTouchStylus || m_Platform.IsForceTouchAvailable())
        {
            touch.pressure = source.force;
            touch.maximumPossiblePressure = source.maximumPossibleForce;
        }
        touch.deltaTime = std::max(0.0f, touch.deltaTime);
        slot.timestamp = std::max(0.0, slot.timestamp);
    }

    // Touches the platform stopped reporting without an end.
    for (int32_t i = 0; i < m_UsedCount; ++i)
    {
        Slot& slot = m_Slots[i];
        if (slot.handle == nullptr || IsOver(slot.touch.phase) || IsOver(slot.pendingPhase))
            continue;
        bool present = false;
        for (size_t a = 0; a < allCount && !present; ++a)
            present = all[a] == slot.handle;
        if (!present)
        {
            // The end of frame leaves finished phases alone, so the cancel is published once and
            // the slot is then freed.
            slot.touch.phase = kTouchCanceled;
            ErrorString("Stale touch detected!");
        }
    }
}

// Closes the frame. The order matters: phases are settled first, then copied, then finished slots
// are emptied, so an ended touch is visible for exactly one snapshot. The mouse comes last because
// it reads the new snapshot.
void TouchTable::TouchesEndOfFrame()
{
    const uint32_t frame = m_FrameCounter;
    for (int32_t i = 0; i < m_UsedCount; ++i)
    {
        Slot& slot = m_Slots[i];
        if (slot.handle == nullptr || slot.lastUpdateFrame == frame || IsOver(slot.touch.phase))
            continue;
        if (slot.pendingPhase != 0)
        {
            // The began phase was shown in the previous frame, so the end held back by
            // TouchesEvent takes its place now.
            slot.touch.phase = slot.pendingPhase;
            slot.pendingPhase = 0;
            slot.touch.deltaPosition = Vector2f(0.0f, 0.0f);
            slot.lastUpdateFrame = frame;
        }
    }
    for (int32_t i = 0; i < m_UsedCount; ++i)
    {
        Slot& slot = m_Slots[i];
        if (slot.handle == nullptr || slot.lastUpdateFrame == frame || IsOver(slot.touch.phase))
            continue;
        // No event arrived this frame and no end was waiting, so the finger is resting.
        slot.touch.phase = kTouchStationary;
        slot.touch.deltaPosition = Vector2f(0.0f, 0.0f);
        slot.lastUpdateFrame = frame;
    }

    ReleaseSnapshot();
    for (int32_t i = 0; i < m_UsedCount; ++i)
    {
        if (m_Slots[i].handle == nullptr)
            continue;
        // A second retain for the copy: EmptySlot below drops the slot's own while the snapshot
        // still holds the handle.
        m_Platform.Retain(m_Slots[i].handle);
        // Gaps are left out, so a snapshot index can differ from the touch's fingerId.
        m_Snapshot[m_SnapshotCount++] = m_Slots[i];
    }

    // Events from here on belong to the next frame, and the first one for each slot starts new
    // deltas.
    ++m_FrameCounter;

    for (int32_t i = 0; i < m_UsedCount; ++i)
    {
        if (m_Slots[i].handle == nullptr || IsOver(m_Slots[i].touch.phase))
            EmptySlot(i);
    }
    // Only the tail is trimmed. A live touch in slot 2 keeps the count at 3 even when slots 0 and
    // 1 are free.
    while (m_UsedCount > 0 && m_Slots[m_UsedCount - 1].handle == nullptr)
        --m_UsedCount;

    SimulateMouse();
    m_Platform.UpdateGameControllers();
}

// Reads the last published frame; out is left unchanged when the index is out of range.
bool TouchTable::GetTouch(int32_t index, Touch& out) const
{
    if (index < 0 || index >= m_SnapshotCount)
        return false;
    out = m_Snapshot[index].touch;
    return true;
}

// Counts fingers that are down and direct. Ended and cancelled touches are still in the snapshot
// but don't count, so this can be less than GetTouchCount.
int32_t TouchTable::ActiveTouchCount() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_SnapshotCount; ++i)
    {
        const Slot& entry = m_Snapshot[i];
        if (entry.handle != nullptr && !IsOver(entry.touch.phase) && entry.touch.type != kTouchIndirect)
            ++count;
    }
    return count;
}

// Builds the event from the manager's current mouse state, so SimulateMouse must set position and
// delta first. Without a queue or a manager the event is dropped.
void TouchTable::QueueMouseEvent(int64_t type, int32_t button, int32_t clickCount, bool farAway)
{
    GUIEventManager* queue = GetGUIEventManagerPtr();
    InputManager* input = GetInputManager();
    if (queue == nullptr || input == nullptr)
        return;
    InputEvent event(0);
    event.type = type;
    event.button = button;
    if (farAway)
    {
        // Nothing stays under a pointer that has gone.
        event.mousePosition = Vector2f(FLT_MAX, FLT_MAX);
    }
    else
    {
        const Vector2f& position = input->GetMousePosition();
        // Input positions count y from the bottom and GUI events from the top: 1500 on a screen
        // 2000 high becomes 500.
        event.mousePosition = Vector2f(position.x, m_Platform.GetScreenSize().y - position.y);
    }
    event.delta = input->GetMouseDelta();
    event.pressure = 1.0f;
    event.clickCount = clickCount;
    queue->QueueEvent(event);
}

// Turns the number of active fingers into held buttons: one finger holds button 0, two hold 0 and
// 1, three or more hold 0 to 2. The pointer follows the average touch position, and changes are
// queued as GUI events.
void TouchTable::SimulateMouse()
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    const int32_t active = ActiveTouchCount();
    bool down[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        down[i] = i < active;
        // Buttons held last frame are included so that they get released. Going from three fingers
        // to one sets button 0 down and buttons 1 and 2 up; with no touches in either frame, the
        // key states are left alone.
        if (input->GetSimulateMouseWithTouches() && (i < active || i < m_PreviousActiveCount))
            input->SetKeyState(kKeyMouse0 + i, down[i]);
    }
    m_PreviousActiveCount = active;

    // The average of the direct touches; indirect ones neither add to the sum nor to
    // the count, so they cannot drag the pointer towards the origin.
    Vector2f sum(0.0f, 0.0f);
    int32_t counted = 0;
    for (int32_t i = 0; i < m_SnapshotCount; ++i)
    {
        if (m_Snapshot[i].touch.type == kTouchIndirect)
            continue;
        sum.x += m_Snapshot[i].touch.position.x;
        sum.y += m_Snapshot[i].touch.position.y;
        ++counted;
    }
    // Without a direct touch there is nothing to average, and the pointer stays where it was.
    if (counted != 0)
    {
        const Vector2f position(sum.x / static_cast<float>(counted), sum.y / static_cast<float>(counted));
        input->SetMousePosition(position);
        input->SetMouseDelta(Vector2f(position.x - m_PreviousMousePosition.x, position.y - m_PreviousMousePosition.y));
        input->SetMouseScrollDelta(Vector2f(0.0f, 0.0f));
        m_PreviousMousePosition = position;
    }

    int32_t clickCount = 1;
    for (int32_t i = 0; i < active && i < m_SnapshotCount; ++i)
        clickCount = std::max(clickCount, m_Snapshot[i].touch.tapCount);

    const Vector2f& delta = input->GetMouseDelta();
    const Vector2f& scroll = input->GetMouseScrollDelta();
    // Compares squared lengths, so movement counts from about 0.001 pixels.
    if (delta.x * delta.x + delta.y * delta.y + scroll.x * scroll.x + scroll.y * scroll.y > 0.000001f)
    {
        // m_ReportedButton still holds last frame's state here. A finger that has just landed
        // therefore gives a move followed by a press, and a drag only from the next frame on.
        if (down[0] && m_ReportedButton[0])
            QueueMouseEvent(InputEvent::kMouseDrag, 0, clickCount, false);
        else if (down[1] && m_ReportedButton[1])
            QueueMouseEvent(InputEvent::kMouseDrag, 1, clickCount, false);
        else
            QueueMouseEvent(InputEvent::kMouseMove, 0, clickCount, false);
    }
    // Only buttons 0 and 1 become GUI events; the third exists as a key state alone. A release is
    // queued twice, at the pointer and then far away, so that no control stays hovered.
    for (int32_t i = 0; i < 2; ++i)
    {
        if (down[i] == m_ReportedButton[i])
            continue;
        QueueMouseEvent(down[i] ? InputEvent::kMouseDown : InputEvent::kMouseUp, i, clickCount, false);
        if (!down[i])
            QueueMouseEvent(InputEvent::kMouseUp, i, clickCount, true);
        m_ReportedButton[i] = down[i];
    }
}

// The first sample of a new frame empties the list, so samples stay readable until then.
// ClearAccelerationSamples locks the same mutex again, so this relies on Mutex being recursive.
void TouchTable::AddAccelerationSample(float x, float y, float z, double timestamp)
{
    Mutex::AutoLock lock(m_AccelerationMutex);
    if (m_AccelerationFrame < m_FrameCounter)
        ClearAccelerationSamples();
    if (m_AccelerationSamples.size() < kMaxAccelerationSamples)
    {
        const float dt = m_LastAccelerationTime > 0.0 ? static_cast<float>(timestamp - m_LastAccelerationTime) : 0.0f;
        m_AccelerationSamples.push_back(AccelerationSample{x, y, z, dt});
    }
    // Updated even when the list is full, so the last reading stays current and the next delta is
    // measured from this timestamp.
    m_LastAcceleration[0] = x;
    m_LastAcceleration[1] = y;
    m_LastAcceleration[2] = z;
    m_LastAccelerationTime = timestamp;
    m_AccelerationFrame = m_FrameCounter;
}

// Empties the list only. The last reading and its timestamp remain, so the next delta still spans
// the gap.
void TouchTable::ClearAccelerationSamples()
{
    Mutex::AutoLock lock(m_AccelerationMutex);
    m_AccelerationSamples.clear();
}

size_t TouchTable::GetAccelerationSampleCount() const
{
    Mutex::AutoLock lock(m_AccelerationMutex);
    return m_AccelerationSamples.size();
}

// An index past the end gives an all-zero sample, which covers a list that was emptied after the
// caller asked for its size.
AccelerationSample TouchTable::GetAccelerationSample(size_t index) const
{
    Mutex::AutoLock lock(m_AccelerationMutex);
    if (index >= m_AccelerationSamples.size())
        return AccelerationSample{0.0f, 0.0f, 0.0f, 0.0f};
    return m_AccelerationSamples[index];
}

void TouchTable::GetLastAcceleration(float& x, float& y, float& z) const
{
    Mutex::AutoLock lock(m_AccelerationMutex);
    x = m_LastAcceleration[0];
    y = m_LastAcceleration[1];
    z = m_LastAcceleration[2];
}

// One state for the whole process, created on first use and handed out by reference, so a write is
// seen by all callers and lasts until overwritten.
PlatformMotionState& GetPlatformMotionState()
{
    static PlatformMotionState state;
    return state;
}

// Replaces an existing table, releasing its handles through its own platform first. Pointers from
// an earlier GetTouchTable are invalid afterwards.
void CreateTouchTable(ITouchPlatform& platform)
{
    DestroyTouchTable();
    g_TouchTable = TALVO_NEW(TouchTable, kMemInput)(platform);
}

void DestroyTouchTable()
{
    if (g_TouchTable != nullptr)
        TALVO_DELETE(g_TouchTable, kMemInput);
    g_TouchTable = nullptr;
}

// Null before CreateTouchTable and after DestroyTouchTable, so callers have to check.
TouchTable* GetTouchTable()
{
    return g_TouchTable;
}
