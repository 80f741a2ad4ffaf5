/*
 * Drives a TouchTable through a fake platform and checks what comes out after each frame: the
 * touch snapshot, the manager's mouse state and the queued GUI events. A test sends touches with
 * Send, which stand for events inside a frame, and then calls TouchesEndOfFrame to publish them;
 * nothing shows up in GetTouch before that call. The fake counts retains and releases, so each
 * test also checks on teardown that the table gave back its handles.
 */
#include <cfloat>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/Tests/InputTestSupport.h"
#include "Runtime/Input/TouchInput.h"

namespace
{
// Touches and views named by small numbers; every view is 100 x 200 points on a
// 1000 x 2000 pixel screen. The main view measures locations shifted by (10, 0).
class FakeTouchPlatform : public ITouchPlatform
{
public:
    // The two stored points are the current and the previous location. Only the main view shifts
    // them, which lets a test tell which view the table measured in.
    Vector2f LocationInView(PlatformTouchHandle touch, PlatformViewHandle view, bool previous) override
    {
        const std::pair<Vector2f, Vector2f>& at = locations[touch];
        Vector2f point = previous ? at.second : at.first;
        if (view == mainView)
            point.x += 10.0f;
        return point;
    }
    Vector2f ViewSize(PlatformViewHandle) override { return Vector2f(100.0f, 200.0f); }
    PlatformViewHandle GetMainView() override { return mainView; }
    Vector2f GetScreenSize() override { return Vector2f(1000.0f, 2000.0f); }
    bool IsForceTouchAvailable() override { return forceTouch; }
    void Retain(const void* object) override { ++retained[object]; }
    // Entries vanish at a count of zero, so an empty map means balanced calls. One release too
    // many leaves an entry at -1 and is noticed as well.
    void Release(const void* object) override
    {
        if (--retained[object] == 0)
            retained.erase(object);
    }
    void UpdateGameControllers() override { ++controllerPolls; }

    std::map<PlatformTouchHandle, std::pair<Vector2f, Vector2f>> locations;
    std::map<const void*, int> retained;
    PlatformViewHandle mainView = Handle(900);
    bool forceTouch = false;
    int controllerPolls = 0;

    static const void* Handle(uintptr_t id) { return reinterpret_cast<const void*>(id); }
};

// Adds a started TouchTable and the GUI event queue to the input manager fixture, because the
// simulated mouse writes to both.
class TouchTableTest : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        InitializeGUIEventManager();
        table = new TouchTable(platform);
        table->StartTouches();
    }
    // The table goes first: its destructor releases the handles it still holds, and only then can
    // the retain count be checked. The platform is a member and outlives it.
    void TearDown() override
    {
        delete table;
        EXPECT_TRUE(platform.retained.empty()) << "every retained object is released";
        CleanupGUIEventManager();
        InputManagerTest::TearDown();
    }

    // Also stores the two locations under the touch's handle, where LocationInView finds them.
    // They are read when the touch is sent, so a second Make for the same id before Send would
    // change the first touch's position.
    PlatformTouch Make(uintptr_t id, int32_t phase, Vector2f at, Vector2f previous, double time = 1.0,
                       uintptr_t view = 1)
    {
        platform.locations[FakeTouchPlatform::Handle(id)] = {at, previous};
        PlatformTouch touch;
        touch.handle = FakeTouchPlatform::Handle(id);
        touch.view = FakeTouchPlatform::Handle(view);
        touch.phase = phase;
        touch.timestamp = time;
        touch.tapCount = 1;
        return touch;
    }
    // Delivers one touch; the event's touches are the given live ones plus this one.
    void Send(const PlatformTouch& touch, std::vector<uintptr_t> alsoLive = {})
    {
        // The touch itself is always in the list of all touches. Any other live touch left out of
        // alsoLive is cancelled as stale by the table.
        std::vector<PlatformTouchHandle> all{touch.handle};
        for (uintptr_t id : alsoLive)
            all.push_back(FakeTouchPlatform::Handle(id));
        table->TouchesEvent(&touch, 1, all.data(), all.size());
    }
    std::vector<int32_t> Phases()
    {
        std::vector<int32_t> phases;
        Touch touch;
        for (int32_t i = 0; i < table->GetTouchCount(); ++i)
        {
            EXPECT_TRUE(table->GetTouch(i, touch));
            phases.push_back(touch.phase);
        }
        return phases;
    }
    // Returns the queued events as (type, button) pairs and empties the queue, so the next check
    // sees only new events.
    std::vector<std::pair<int64_t, int32_t>> QueuedEvents()
    {
        std::vector<std::pair<int64_t, int32_t>> events;
        GUIEventManager& queue = GetGUIEventManager();
        for (int32_t i = 0; i < queue.GetEventCount(); ++i)
            events.push_back({queue.GetEvent(i).type, queue.GetEvent(i).button});
        queue.Clear();
        return events;
    }

    FakeTouchPlatform platform;
    TouchTable* table = nullptr;
};
} // namespace

TEST_F(TouchTableTest, BeganAndEndedInOneFrameShowsBothPhases)
{
    Send(Make(1, kTouchBegan, {50, 50}, {50, 50}));
    // Still in the frame of the began phase, so the table keeps the end in pendingPhase. The first
    // end of frame shows began, the second shows ended, and the third finds the slot freed.
    Send(Make(1, kTouchEnded, {50, 50}, {50, 50}), {});
    table->TouchesEndOfFrame();
    EXPECT_EQ(std::vector<int32_t>{kTouchBegan}, Phases());
    table->TouchesEndOfFrame();
    EXPECT_EQ(std::vector<int32_t>{kTouchEnded}, Phases());
    table->TouchesEndOfFrame();
    EXPECT_EQ(0, table->GetTouchCount());
}

TEST_F(TouchTableTest, PhasesPositionsAndDeltasAcrossFrames)
{
    Send(Make(1, kTouchBegan, {50, 50}, {50, 50}, 1.0));
    table->TouchesEndOfFrame();
    Touch touch;
    ASSERT_TRUE(table->GetTouch(0, touch));
    EXPECT_EQ(0, touch.fingerId);
    EXPECT_EQ(kTouchBegan, touch.phase);
    // (50, 50) in a 100 x 200 view on a 1000 x 2000 screen, origin bottom left.
    EXPECT_FLOAT_EQ(500.0f, touch.position.x);
    EXPECT_FLOAT_EQ(1500.0f, touch.position.y);
    EXPECT_FLOAT_EQ(50.0f, touch.rawPosition.x);
    EXPECT_FLOAT_EQ(0.0f, touch.deltaPosition.x);
    // Force touch is off in the fake and the touch is no stylus, so pressure keeps its default of
    // 1.
    EXPECT_FLOAT_EQ(1.0f, touch.pressure);

    // No event: stationary with zero delta.
    table->TouchesEndOfFrame();
    ASSERT_TRUE(table->GetTouch(0, touch));
    EXPECT_EQ(kTouchStationary, touch.phase);
    EXPECT_FLOAT_EQ(0.0f, touch.deltaPosition.x);

    // Two moves in one frame add up; time delta from the stored timestamp.
    Send(Make(1, kTouchMoved, {60, 50}, {50, 50}, 1.25));
    // Each move is 10 of 100 points in x, or 100 pixels, which makes 200. In y only this one
    // moves, from 50 to 40 of 200 points, and going up on screen counts as +100. The time is 0.25
    // + 0.25.
    Send(Make(1, kTouchMoved, {70, 40}, {60, 50}, 1.5));
    table->TouchesEndOfFrame();
    ASSERT_TRUE(table->GetTouch(0, touch));
    EXPECT_EQ(kTouchMoved, touch.phase);
    EXPECT_FLOAT_EQ(200.0f, touch.deltaPosition.x);
    EXPECT_FLOAT_EQ(100.0f, touch.deltaPosition.y);
    EXPECT_FLOAT_EQ(0.5f, touch.deltaTime);

    // A stationary report then a move in the same frame: moved. Time never runs back.
    Send(Make(1, kTouchStationary, {70, 40}, {70, 40}, 1.0));
    Send(Make(1, kTouchMoved, {71, 40}, {70, 40}, 1.0));
    table->TouchesEndOfFrame();
    ASSERT_TRUE(table->GetTouch(0, touch));
    EXPECT_EQ(kTouchMoved, touch.phase);
    EXPECT_FLOAT_EQ(0.0f, touch.deltaTime);
    EXPECT_FALSE(table->GetTouch(1, touch));
    EXPECT_FALSE(table->GetTouch(-1, touch));
}

TEST_F(TouchTableTest, ViewModesStaleTouchesAndTableOverflow)
{
    // Ignored view: never entered.
    table->SetViewTouchMode(FakeTouchPlatform::Handle(7), 0);
    Send(Make(1, kTouchBegan, {50, 50}, {50, 50}, 1.0, 7));
    table->TouchesEndOfFrame();
    EXPECT_EQ(0, table->GetTouchCount());
    // Main-view mode: measured in the main view (shifted by 10 points here).
    table->SetViewTouchMode(FakeTouchPlatform::Handle(7), 1);
    Send(Make(2, kTouchBegan, {50, 50}, {50, 50}, 1.0, 7));
    table->TouchesEndOfFrame();
    Touch touch;
    ASSERT_TRUE(table->GetTouch(0, touch));
    // The main view reports 50 + 10 = 60 of 100 points, so 600 of 1000 pixels; measured in its own
    // view the touch would be at 500.
    EXPECT_FLOAT_EQ(600.0f, touch.position.x);
    table->ClearViewTouchMode(FakeTouchPlatform::Handle(7));

    // Touch 2 is missing from the next event's list: cancelled with an error.
    LogCapture log;
    Send(Make(3, kTouchBegan, {10, 10}, {10, 10}));
    EXPECT_EQ(std::vector<std::string>{"Stale touch detected!"}, LogCapture::Messages());
    table->TouchesEndOfFrame();
    EXPECT_EQ((std::vector<int32_t>{kTouchCanceled, kTouchBegan}), Phases());
    table->TouchesEndOfFrame();

    // 128 slots: the 129th touch is dropped.
    std::vector<PlatformTouch> many;
    std::vector<PlatformTouchHandle> all;
    for (uintptr_t id = 100; id < 100 + 129; ++id)
    {
        many.push_back(Make(id, kTouchBegan, {1, 1}, {1, 1}));
        all.push_back(many.back().handle);
    }
    // Touch 3 is listed so that it isn't cancelled. It still holds one slot, so 127 of the 129 new
    // touches fit and two are refused, each with an error.
    all.push_back(FakeTouchPlatform::Handle(3));
    table->TouchesEvent(many.data(), many.size(), all.data(), all.size());
    std::vector<std::string> messages = LogCapture::Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ("Out of free touches!", messages.back());
    table->TouchesEndOfFrame();
    EXPECT_EQ(TouchTable::kMaxTouches, table->GetTouchCount());
}

TEST_F(TouchTableTest, SimulatedMouseFromThreeFingers)
{
    Send(Make(1, kTouchBegan, {10, 100}, {10, 100}));
    Send(Make(2, kTouchBegan, {20, 100}, {20, 100}), {1});
    Send(Make(3, kTouchBegan, {30, 100}, {30, 100}), {1, 2});
    table->TouchesEndOfFrame();
    EXPECT_EQ(3, table->ActiveTouchCount());
    for (int32_t button = 0; button < 3; ++button)
        EXPECT_TRUE(manager->GetMouseButtonDown(button)) << button;
    // Average of 100, 200 and 300 pixels. Button 2 is held in the manager but never reaches the
    // event queue, which only gets buttons 0 and 1.
    EXPECT_FLOAT_EQ(200.0f, manager->GetMousePosition().x);
    EXPECT_FLOAT_EQ(1000.0f, manager->GetMousePosition().y);
    // The mouse moved from (0, 0): a move, then presses of buttons 0 and 1.
    const std::vector<std::pair<int64_t, int32_t>> first = QueuedEvents();
    EXPECT_EQ((std::vector<std::pair<int64_t, int32_t>>{
                  {InputEvent::kMouseMove, 0}, {InputEvent::kMouseDown, 0}, {InputEvent::kMouseDown, 1}}),
              first);
    manager->ClearFrameState();

    // Lift two fingers: the snapshot still shows them ended, so one finger stays active.
    Send(Make(2, kTouchEnded, {20, 100}, {20, 100}), {1, 3});
    // The began phase was published in the previous frame, so these ends apply at once and are not
    // held back.
    Send(Make(3, kTouchEnded, {30, 100}, {30, 100}), {1, 2});
    GetGUIEventManager().Clear();
    table->TouchesEndOfFrame();
    EXPECT_EQ(1, table->ActiveTouchCount());
    EXPECT_TRUE(manager->GetMouseButton(0));
    EXPECT_TRUE(manager->GetMouseButtonUp(1));
    EXPECT_TRUE(manager->GetMouseButtonUp(2));
    GUIEventManager& queue = GetGUIEventManager();
    // The ended fingers still count in the average, so the pointer stays at 200 and no move is
    // queued. Button 1 gives two releases: one at the pointer and one at FLT_MAX.
    ASSERT_EQ(2, queue.GetEventCount());
    EXPECT_EQ(InputEvent::kMouseUp, queue.GetEvent(0).type);
    EXPECT_EQ(1, queue.GetEvent(0).button);
    EXPECT_EQ(1.0f, queue.GetEvent(0).pressure);
    EXPECT_EQ(InputEvent::kMouseUp, queue.GetEvent(1).type);
    EXPECT_EQ(FLT_MAX, queue.GetEvent(1).mousePosition.x);
    EXPECT_EQ(FLT_MAX, queue.GetEvent(1).mousePosition.y);
    queue.Clear();
    manager->ClearFrameState();

    // Dragging the remaining finger is a drag of button 0, y measured from the top.
    Send(Make(1, kTouchMoved, {20, 50}, {10, 100}), {});
    table->TouchesEndOfFrame();
    ASSERT_EQ(1, queue.GetEventCount());
    EXPECT_EQ(InputEvent::kMouseDrag, queue.GetEvent(0).type);
    EXPECT_FLOAT_EQ(200.0f, queue.GetEvent(0).mousePosition.x);
    // The screen position is 2000 * (1 - 50 / 200) = 1500 from the bottom, and the event holds
    // 2000 - 1500 = 500 from the top.
    EXPECT_FLOAT_EQ(500.0f, queue.GetEvent(0).mousePosition.y);
    EXPECT_GT(platform.controllerPolls, 0);
}

TEST_F(TouchTableTest, SimulationFlagOnlyGatesTheButtons)
{
    manager->SetSimulateMouseWithTouches(false);
    Send(Make(1, kTouchBegan, {50, 100}, {50, 100}));
    table->TouchesEndOfFrame();
    EXPECT_FALSE(manager->GetMouseButton(0));
    // The pointer still follows the finger: the flag is only asked before the button key states
    // are set.
    EXPECT_FLOAT_EQ(500.0f, manager->GetMousePosition().x);
}

TEST_F(TouchTableTest, AccelerometerSamplesPerFrame)
{
    // One sample more than the list holds. Its timestamp is 1.0 + 120 * 0.01 = 2.2, and the next
    // frame's delta is measured from there even though the sample was not listed.
    for (int i = 0; i < 121; ++i)
        table->AddAccelerationSample(float(i), 0.0f, 0.0f, 1.0 + i * 0.01);
    EXPECT_EQ(TouchTable::kMaxAccelerationSamples, table->GetAccelerationSampleCount());
    // There is no earlier timestamp to subtract, so the first delta is 0.
    EXPECT_EQ(0.0f, table->GetAccelerationSample(0).deltaTime);
    EXPECT_NEAR(0.01f, table->GetAccelerationSample(1).deltaTime, 1e-5f);
    float x, y, z;
    table->GetLastAcceleration(x, y, z);
    EXPECT_EQ(120.0f, x) << "the 121st sample is not listed but is the last sample";
    EXPECT_EQ(119.0f, table->GetAccelerationSample(119).x);

    // The next frame's first sample empties the list.
    table->TouchesEndOfFrame();
    table->AddAccelerationSample(5.0f, 0.0f, 0.0f, 3.0);
    EXPECT_EQ(1u, table->GetAccelerationSampleCount());
    EXPECT_NEAR(3.0f - 2.2f, table->GetAccelerationSample(0).deltaTime, 1e-5f);
}

TEST_F(TouchTableTest, IndirectTouchesDoNotPullTheMouse)
{
    PlatformTouch direct = Make(1, kTouchBegan, {50, 100}, {50, 100});
    PlatformTouch indirect = Make(2, kTouchBegan, {90, 100}, {90, 100});
    // The fake does not override HasTouchType, so this test needs the interface's default to let
    // the type through.
    indirect.type = kTouchIndirect;
    const PlatformTouch both[] = {direct, indirect};
    const PlatformTouchHandle all[] = {direct.handle, indirect.handle};
    table->TouchesEvent(both, 2, all, 2);
    table->TouchesEndOfFrame();
    EXPECT_EQ(2, table->GetTouchCount());
    EXPECT_EQ(1, table->ActiveTouchCount());
    // With the indirect touch included the average would be (500 + 900) / 2 = 700.
    EXPECT_FLOAT_EQ(500.0f, manager->GetMousePosition().x);
    EXPECT_TRUE(manager->GetMouseButton(0));
    EXPECT_FALSE(manager->GetMouseButton(1));
}

TEST_F(TouchTableTest, TimeDeltasKeepMillisecondsOnALongUptime)
{
    // Near 3.0e6 neighbouring floats are 0.25 apart, so a 16 ms step survives only if the
    // timestamps are subtracted as doubles and narrowed afterwards.
    const double uptime = 3.0e6; // about five weeks
    Send(Make(1, kTouchBegan, {50, 100}, {50, 100}, uptime));
    table->TouchesEndOfFrame();
    Send(Make(1, kTouchMoved, {51, 100}, {50, 100}, uptime + 0.016));
    table->TouchesEndOfFrame();
    Touch touch;
    ASSERT_TRUE(table->GetTouch(0, touch));
    EXPECT_NEAR(0.016f, touch.deltaTime, 1e-4f);
}
