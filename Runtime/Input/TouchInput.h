#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <set>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Memory/StlAllocator.h"

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Threads/Mutex.h"

// Touches as scripts see them, built from the platform's touch events, and the other
// platform input state the shell reports (accelerometer, motion, location, heading).
// Everything but the accelerometer list is main-thread only and takes no lock.

enum TouchPhase : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCanceled = 4,
};

enum TouchType : int32_t
{
    kTouchDirect = 0,
    kTouchIndirect = 1,
    kTouchStylus = 2,
};

// The 68 bytes the managed touch value copies byte for byte.
struct Touch
{
    int32_t fingerId = 0;
    Vector2f position{0.0f, 0.0f};    // screen pixels, origin bottom left
    Vector2f rawPosition{0.0f, 0.0f}; // platform location in view points, unconverted
    Vector2f deltaPosition{0.0f, 0.0f};
    float deltaTime = 0.0f;
    int32_t tapCount = 0;
    int32_t phase = kTouchCanceled;
    int32_t type = kTouchDirect;
    float pressure = 1.0f;
    float maximumPossiblePressure = 1.0f;
    float radius = 0.0f;
    float radiusVariance = 0.0f;
    float altitudeAngle = 0.0f;
    float azimuthAngle = 0.0f;
};
static_assert(sizeof(Touch) == 68, "the managed touch copies exactly 68 bytes");
static_assert(offsetof(Touch, deltaTime) == 28 && offsetof(Touch, phase) == 36 && offsetof(Touch, pressure) == 44 &&
                  offsetof(Touch, azimuthAngle) == 64,
              "managed touch layout");

// Opaque identities of the platform's touch and view objects.
typedef const void* PlatformTouchHandle;
typedef const void* PlatformViewHandle;

// What the shell reads off one changed platform touch.
struct PlatformTouch
{
    PlatformTouchHandle handle = nullptr;
    PlatformViewHandle view = nullptr;
    int32_t phase = kTouchBegan; // the platform's phase, same numbering as TouchPhase
    double timestamp = 0.0;      // seconds
    int32_t tapCount = 0;
    int32_t type = kTouchDirect;
    float force = 0.0f;
    float maximumPossibleForce = 0.0f;
    float majorRadius = 0.0f;
    float majorRadiusTolerance = 0.0f;
};

// The platform services the touch table needs. The iOS shell answers them from UIKit;
// tests and other platforms supply their own.
class ITouchPlatform
{
public:
    virtual ~ITouchPlatform() = default;
    // The touch's location (or previous location) in the given view's coordinates.
    virtual Vector2f LocationInView(PlatformTouchHandle touch, PlatformViewHandle view, bool previous) = 0;
    // Size of the view's bounds, in points.
    virtual Vector2f ViewSize(PlatformViewHandle view) = 0;
    virtual PlatformViewHandle GetMainView() = 0;
    // Screen size in pixels (the screen manager's).
    virtual Vector2f GetScreenSize() = 0;
    // System capabilities: radius data (8.0 on), touch types (9.0 on), force touch.
    virtual bool HasTouchRadius() { return true; }
    virtual bool HasTouchType() { return true; }
    virtual bool IsForceTouchAvailable() { return false; }
    // A mouse beside (or instead of) the touch screen: a desktop's (false on a device).
    virtual bool IsMousePresent() { return false; }
    // Keep the platform object alive while the table refers to it.
    virtual void Retain(const void* object) {}
    virtual void Release(const void* object) {}
    virtual void UpdateGameControllers() {}
    virtual void StopOrientationNotifications() {}
};

struct AccelerationSample
{
    float x, y, z;
    float deltaTime;
};

class TouchTable
{
public:
    static constexpr int32_t kMaxTouches = 128;
    static constexpr size_t kMaxAccelerationSamples = 120;

    explicit TouchTable(ITouchPlatform& platform);
    ~TouchTable();
    TouchTable(const TouchTable&) = delete;
    TouchTable& operator=(const TouchTable&) = delete;

    // One touch callback of the platform: the changed touches and every touch of the event.
    void TouchesEvent(const PlatformTouch* changed, size_t changedCount, const PlatformTouchHandle* all,
                      size_t allCount);
    // 1 measures the view's touches in the main view, 0 ignores them, anything else
    // only forgets the view.
    void SetViewTouchMode(PlatformViewHandle view, int32_t mode);
    void ClearViewTouchMode(PlatformViewHandle view);

    // Once per frame before the player loop: ages touches, takes the scripts' snapshot,
    // frees finished touches and simulates the mouse.
    void TouchesEndOfFrame();
    void ResetTouches();
    void StartTouches();
    void StopTouches();

    int32_t GetTouchCount() const { return m_SnapshotCount; }
    // False when index is not below the snapshot count.
    bool GetTouch(int32_t index, Touch& out) const;
    bool IsMousePresent() const { return m_Platform.IsMousePresent(); }
    int32_t ActiveTouchCount() const;
    uint32_t GetFrameCounter() const { return m_FrameCounter.load(); }

    // Thread-safe: the motion queue may report from its own thread.
    void AddAccelerationSample(float x, float y, float z, double timestamp);
    void ClearAccelerationSamples();
    size_t GetAccelerationSampleCount() const;
    AccelerationSample GetAccelerationSample(size_t index) const;
    // The latest sample, also when the list was full.
    void GetLastAcceleration(float& x, float& y, float& z) const;

private:
    struct Slot
    {
        Touch touch;
        PlatformTouchHandle handle = nullptr;
        uint32_t lastUpdateFrame = 0;
        // Kept in double: a float of the platform's uptime clock loses milliseconds
        // after a few hours.
        double timestamp = 0.0;
        int32_t pendingPhase = 0;
    };

    static bool IsOver(int32_t phase) { return phase == kTouchEnded || phase == kTouchCanceled; }
    void EmptySlot(int32_t index);
    void ReleaseSnapshot();
    Vector2f ToScreen(Vector2f point, PlatformViewHandle view);
    void SimulateMouse();
    void QueueMouseEvent(int64_t type, int32_t button, int32_t clickCount, bool farAway);

    ITouchPlatform& m_Platform;
    Slot m_Slots[kMaxTouches];
    int32_t m_UsedCount = 0;
    Slot m_Snapshot[kMaxTouches];
    int32_t m_SnapshotCount = 0;
    // Read by the accelerometer reports of the motion queue's thread.
    std::atomic<uint32_t> m_FrameCounter{1};
    typedef std::set<PlatformViewHandle, std::less<PlatformViewHandle>, StlAllocator<PlatformViewHandle, kMemInput>>
        ViewSet;
    ViewSet m_MainViews;
    ViewSet m_IgnoredViews;

    int32_t m_PreviousActiveCount = 0;
    Vector2f m_PreviousMousePosition{0.0f, 0.0f};
    bool m_ReportedButton[2] = {false, false};

    mutable Mutex m_AccelerationMutex;
    dynamic_array<AccelerationSample> m_AccelerationSamples;
    float m_LastAcceleration[3] = {0.0f, 0.0f, 0.0f};
    double m_LastAccelerationTime = -1.0;
    uint32_t m_AccelerationFrame = 0;
};

// Motion and location values, each written whole by the shell.
struct PlatformMotionState
{
    float gyroRate[3] = {};
    float gyroUnbiasedRate[3] = {};
    float gravity[3] = {};
    float userAcceleration[3] = {};
    float attitude[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // What scripts asked of location updates (LocationService.Start), in metres.
    bool locationRequested = false;
    float desiredAccuracy = 0.0f, updateDistance = 0.0f;
    double locationTimestamp = 0.0;
    float latitude = 0.0f, longitude = 0.0f, altitude = 0.0f;
    float horizontalAccuracy = 0.0f, verticalAccuracy = 0.0f;
    float magneticHeading = 0.0f, trueHeading = 0.0f;
    float headingRaw[3] = {};
    double headingTimestamp = 0.0;
};
PlatformMotionState& GetPlatformMotionState();

// The process-wide table, created by the platform layer with its platform services.
// Null before CreateTouchTable and after DestroyTouchTable.
void CreateTouchTable(ITouchPlatform& platform);
void DestroyTouchTable();
TouchTable* GetTouchTable();
