#include <gtest/gtest.h>

#include <vector>

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIWindows.h"

using namespace IMGUI;

namespace
{
class GUIWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateGUIStates(); }
    void TearDown() override { DestroyGUIStates(); }

    GUIState& WithEvent(int64_t type, float x = 0.0f, float y = 0.0f)
    {
        GUIState& state = GetGUIStateForDisplay(0);
        InputEvent event(0);
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        state.SetEvent(event);
        return state;
    }

    Rectf Request(GUIWindowList& list, int32_t id, const Rectf& rect)
    {
        GUIState& state = GetGUIStateForDisplay(0);
        return DoWindow(state, list, id, rect, nullptr, GUIContent(), nullptr, nullptr, true);
    }

    // One frame's layout pass with the windows the scripts request.
    void LayoutFrame(GUIWindowList& list, const std::vector<int32_t>& ids)
    {
        GUIState& state = WithEvent(InputEvent::kLayout);
        BeginWindows(state, list);
        for (int32_t id : ids)
            Request(list, id, Rectf(static_cast<float>(id) * 10.0f, 0.0f, 50.0f, 50.0f));
        EndWindows(state, list);
    }

    void Click(GUIWindowList& list, float x, float y)
    {
        GUIState& state = WithEvent(InputEvent::kMouseDown, x, y);
        BeginWindows(state, list);
        EndWindows(state, list);
    }

    std::vector<int32_t> Order(const GUIWindowList& list)
    {
        std::vector<int32_t> ids;
        for (const auto& window : list.windows)
            ids.push_back(window->id);
        return ids;
    }
};

TEST_F(GUIWindowsTest, AClickFocusesTheFrontWindowUnderTheMouse)
{
    GUIWindowList list;
    WithEvent(InputEvent::kLayout);
    Request(list, 1, Rectf(0.0f, 0.0f, 100.0f, 100.0f));
    Request(list, 2, Rectf(50.0f, 50.0f, 100.0f, 100.0f));
    EXPECT_TRUE(list.needsSort);

    // The overlap goes to the front window, which stays in front.
    Click(list, 75.0f, 75.0f);
    EXPECT_EQ(1, list.focusedWindowID);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Order(list));

    // A click only the back window holds brings it forward.
    Click(list, 140.0f, 140.0f);
    EXPECT_EQ(2, list.focusedWindowID);
    EXPECT_EQ((std::vector<int32_t>{2, 1}), Order(list));
    EXPECT_EQ(0, list.windows[0]->depth);
    EXPECT_EQ(1, list.windows[1]->depth);

    // The right and bottom edges are outside; a click outside every window focuses none.
    Click(list, 150.0f, 100.0f);
    EXPECT_EQ(-1, list.focusedWindowID);
    EXPECT_EQ(nullptr, list.FocusedControls());
}

TEST_F(GUIWindowsTest, AWindowNotRequestedInALayoutPassIsDestroyedAndComesBackInFront)
{
    GUIWindowList list;
    LayoutFrame(list, {1, 2});
    Click(list, 25.0f, 10.0f); // inside both: 1 is in front
    ASSERT_EQ(1, list.focusedWindowID);
    list.Find(1)->controls.records.resize(3);

    LayoutFrame(list, {2});
    EXPECT_EQ((std::vector<int32_t>{2}), Order(list));
    EXPECT_EQ(-1, list.focusedWindowID) << "the focused window went away";

    LayoutFrame(list, {2, 1});
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Order(list)) << "a new window starts in front";
    EXPECT_TRUE(list.Find(1)->controls.records.empty()) << "its control IDs went with it";
}

TEST_F(GUIWindowsTest, AMovedRectangleSurvivesOneRequest)
{
    GUIWindowList list;
    WithEvent(InputEvent::kLayout);
    Request(list, 7, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    MoveWindow(&list, 7, Rectf(5.0f, 6.0f, 70.0f, 80.0f));
    MoveWindow(&list, 99, Rectf(1.0f, 1.0f, 1.0f, 1.0f)); // no such window: ignored
    EXPECT_EQ(Rectf(5.0f, 6.0f, 70.0f, 80.0f), GetWindowRect(&list, 7));
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), GetWindowRect(&list, 99));
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), GetWindowRect(nullptr, 7));

    EXPECT_EQ(Rectf(5.0f, 6.0f, 70.0f, 80.0f), Request(list, 7, Rectf(0.0f, 0.0f, 10.0f, 10.0f)));
    EXPECT_EQ(Rectf(0.0f, 0.0f, 10.0f, 10.0f), Request(list, 7, Rectf(0.0f, 0.0f, 10.0f, 10.0f)));

    // Moving to the same rectangle is no move.
    MoveWindow(&list, 7, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_EQ(Rectf(3.0f, 3.0f, 3.0f, 3.0f), Request(list, 7, Rectf(3.0f, 3.0f, 3.0f, 3.0f)));
}

TEST_F(GUIWindowsTest, AWindowRequestedInsideAnotherWindowsFunctionIsRefused)
{
    GUIWindowList list;
    WithEvent(InputEvent::kLayout);
    Request(list, 1, Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    list.currentWindow = list.Find(1);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), Request(list, 2, Rectf(0.0f, 0.0f, 10.0f, 10.0f)));
    EXPECT_EQ(nullptr, list.Find(2));
    EXPECT_EQ(Rectf(0.0f, 0.0f, 10.0f, 10.0f), list.Find(1)->rect) << "the outer window is unaffected";
    list.currentWindow = nullptr;
}

TEST_F(GUIWindowsTest, ARepaintLetsHoverThroughOnlyWhereNoWindowIs)
{
    GUIWindowList list;
    LayoutFrame(list, {1});
    GUIState& over = WithEvent(InputEvent::kRepaint, 20.0f, 20.0f);
    BeginWindows(over, list);
    EXPECT_EQ(0, over.shared->allowHover);
    EndWindows(over, list);
    EXPECT_EQ(1, over.shared->allowHover) << "hover is allowed again after the windows";

    GUIState& beside = WithEvent(InputEvent::kRepaint, 300.0f, 20.0f);
    BeginWindows(beside, list);
    EXPECT_EQ(1, beside.shared->allowHover);
    EndWindows(beside, list);
}
} // namespace
