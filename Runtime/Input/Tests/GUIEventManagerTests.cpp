#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Input/GUIEventManager.h"

namespace
{
class GUIEventQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { InitializeGUIEventManager(); }
    void TearDown() override { CleanupGUIEventManager(); }

    static InputEvent Make(int64_t type, int32_t display, int32_t button = 0)
    {
        InputEvent event(display);
        event.type = type;
        event.button = button;
        return event;
    }
};
} // namespace

TEST_F(GUIEventQueueTest, NewEventDefaults)
{
    InputEvent event(3);
    EXPECT_EQ(InputEvent::kIgnore, event.type);
    EXPECT_EQ(3, event.displayIndex);
    EXPECT_EQ(0.0f, event.mousePosition.x);
    EXPECT_EQ(0.0f, event.pressure);
    EXPECT_EQ(0, event.clickCount);
    EXPECT_EQ(0, event.keyCode);
    EXPECT_EQ(nullptr, event.GetCommandName());
}

TEST_F(GUIEventQueueTest, QueueOrderPopAndNeverQueuedTypes)
{
    GUIEventManager& queue = GetGUIEventManager();
    EXPECT_FALSE(queue.QueueEvent(Make(InputEvent::kIgnore, 0)));
    EXPECT_FALSE(queue.QueueEvent(Make(InputEvent::kNeverQueued, 0)));
    EXPECT_EQ(0, queue.GetEventCount());

    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(queue.QueueEvent(Make(InputEvent::kMouseDown, 0, i)));
    ASSERT_EQ(4, queue.GetEventCount());
    EXPECT_EQ(2, queue.GetEvent(2).button);

    InputEvent out(5);
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(queue.PopEvent(out));
        EXPECT_EQ(i, out.button);
        EXPECT_EQ(0, out.displayIndex);
    }
    // Empty: false, and the output stays as it was.
    out.button = 42;
    EXPECT_FALSE(queue.PopEvent(out));
    EXPECT_EQ(42, out.button);
}

TEST_F(GUIEventQueueTest, CommandNamesAreOwnedCopies)
{
    GUIEventManager& queue = GetGUIEventManager();
    char text[] = "Copy";
    InputEvent event = Make(InputEvent::kKeyDown, 0);
    event.SetCommandName(text);
    text[0] = 'X';
    EXPECT_STREQ("Copy", event.GetCommandName());
    queue.QueueEvent(event);
    event.SetCommandName("Changed");
    EXPECT_STREQ("Copy", queue.GetEvent(0).GetCommandName());

    InputEvent out(0);
    out.SetCommandName("Old name");
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_STREQ("Copy", out.GetCommandName());
    // The queue's copy is gone; ours lives on.
    queue.QueueEvent(out);
    queue.Clear();
    EXPECT_STREQ("Copy", out.GetCommandName());

    InputEvent assigned(0);
    assigned = out;
    assigned = assigned;
    EXPECT_STREQ("Copy", assigned.GetCommandName());
    EXPECT_NE(out.GetCommandName(), assigned.GetCommandName());
    InputEvent copied(out);
    EXPECT_NE(out.GetCommandName(), copied.GetCommandName());
    copied.SetCommandName(nullptr);
    EXPECT_EQ(nullptr, copied.GetCommandName());
}

TEST_F(GUIEventQueueTest, FindLastForDisplayAndRemove)
{
    GUIEventManager& queue = GetGUIEventManager();
    EXPECT_EQ(nullptr, queue.FindLastEventForDisplay(0));
    const int32_t displays[] = {0, 1, 0, 1};
    for (int i = 0; i < 4; ++i)
        queue.QueueEvent(Make(InputEvent::kMouseMove, displays[i], i));
    InputEvent* last = queue.FindLastEventForDisplay(1);
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(3, last->button);
    EXPECT_EQ(2, queue.FindLastEventForDisplay(0)->button);
    EXPECT_EQ(nullptr, queue.FindLastEventForDisplay(7));

    queue.RemoveEvent(1);
    ASSERT_EQ(3, queue.GetEventCount());
    EXPECT_EQ(0, queue.GetEvent(0).button);
    EXPECT_EQ(2, queue.GetEvent(1).button);
    EXPECT_EQ(3, queue.GetEvent(2).button);
    queue.RemoveEvent(-1);
    queue.RemoveEvent(3);
    EXPECT_EQ(3, queue.GetEventCount());
}

TEST_F(GUIEventQueueTest, QueueIsBounded)
{
    GUIEventManager& queue = GetGUIEventManager();
    for (int32_t i = 0; i < GUIEventManager::kMaxQueuedEvents; ++i)
    {
        InputEvent event = Make(InputEvent::kMouseDrag, 0, i);
        event.SetCommandName("drag");
        ASSERT_TRUE(queue.QueueEvent(event));
    }
    // Full: the newest is dropped, what was queued stays in order.
    EXPECT_FALSE(queue.QueueEvent(Make(InputEvent::kMouseUp, 0, -1)));
    EXPECT_EQ(GUIEventManager::kMaxQueuedEvents, queue.GetEventCount());
    EXPECT_EQ(GUIEventManager::kMaxQueuedEvents - 1, queue.GetEvent(queue.GetEventCount() - 1).button);
    // Draining makes room again.
    InputEvent out(0);
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_EQ(0, out.button);
    EXPECT_TRUE(queue.QueueEvent(Make(InputEvent::kMouseUp, 0, -1)));
    queue.Clear();
    EXPECT_EQ(0, queue.GetEventCount());
}

TEST(GUIEventQueueLifetime, CreatedAndDestroyedOnce)
{
    EXPECT_EQ(nullptr, GetGUIEventManagerPtr());
    InitializeGUIEventManager();
    GUIEventManager* first = GetGUIEventManagerPtr();
    ASSERT_NE(nullptr, first);
    InitializeGUIEventManager();
    EXPECT_EQ(first, GetGUIEventManagerPtr());
    InputEvent event(0);
    event.type = InputEvent::kMouseDown;
    event.SetCommandName("left over");
    first->QueueEvent(event);
    // Destroying the queue frees the events it still holds.
    CleanupGUIEventManager();
    EXPECT_EQ(nullptr, GetGUIEventManagerPtr());
    CleanupGUIEventManager();
}
