#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Input/KeyCodes.h"

// One event for the immediate-mode GUI; also the native side of the managed event.
struct InputEvent
{
    enum Type : int64_t
    {
        kMouseDown = 0,
        kMouseUp = 1,
        kMouseMove = 2,
        kMouseDrag = 3,
        kKeyDown = 4,
        kRepaint = 7,
        kLayout = 8,
        kIgnore = 11,
        kUsed = 12,
        kNeverQueued = 16,
    };

    explicit InputEvent(int32_t displayIndex = 0);
    InputEvent(const InputEvent& other);
    InputEvent& operator=(const InputEvent& other);
    ~InputEvent();

    const char* GetCommandName() const { return commandName; }
    // Keeps its own copy; null clears it.
    void SetCommandName(const char* name);

    int64_t type = kIgnore;
    // Screen pixels, y measured from the top of the display.
    Vector2f mousePosition{0.0f, 0.0f};
    Vector2f delta{0.0f, 0.0f};
    int32_t button = 0;
    int32_t modifiers = 0;
    float pressure = 0.0f;
    int32_t clickCount = 0;
    uint16_t character = 0;
    uint16_t keyCode = 0;
    int32_t displayIndex = 0;

private:
    char* commandName = nullptr;
};

// Events waiting for the immediate-mode GUI, first in first out, readable and erasable
// at any position. Emptied by the player loop at the end of every frame. Main thread only.
class GUIEventManager
{
public:
    // Input arrives between frames without bound while nothing drains the queue (a
    // stalled or paused loop); beyond this many events new ones are dropped.
    static constexpr int32_t kMaxQueuedEvents = 1024;

    GUIEventManager();
    ~GUIEventManager();
    GUIEventManager(const GUIEventManager&) = delete;
    GUIEventManager& operator=(const GUIEventManager&) = delete;

    // Appends a copy; types 11 and 16 are never queued. False when not queued.
    bool QueueEvent(const InputEvent& event);
    // False (out untouched) when empty; otherwise the front event moves to out.
    bool PopEvent(InputEvent& out);
    int32_t GetEventCount() const { return static_cast<int32_t>(m_Events.size()); }
    // index must lie in 0..GetEventCount()-1.
    InputEvent& GetEvent(int32_t index) { return m_Events[static_cast<size_t>(index)]; }
    // Null when no queued event belongs to that display.
    InputEvent* FindLastEventForDisplay(int32_t displayIndex);
    // Out-of-range indices are ignored.
    void RemoveEvent(int32_t index);
    void Clear();

private:
    dynamic_array<InputEvent> m_Events;
};

// The process-wide queue. The start-up registry creates it ("GUIEventManager", order 0)
// and destroys it at shutdown; code running without that registry (tools, tests) calls
// the two functions below itself. Null outside that span.
GUIEventManager* GetGUIEventManagerPtr();
// Only where the queue is known to exist.
GUIEventManager& GetGUIEventManager();
void InitializeGUIEventManager();
void CleanupGUIEventManager();
