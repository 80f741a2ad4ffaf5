/*
 * Checks the building blocks of the GUI without running scripts: control IDs, event filtering, Tab
 * focus, clipping, style layout and the button. The fixture creates the GUI states for each test,
 * and its Begin and End stand in for the bracket that surrounds a script's OnGUI. Passing the same
 * ObjectGUIState to several passes plays one script receiving several events, which is how IDs and
 * a pressed button carry over. The matrix and style tests need no such state and use plain TEST.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/IMGUI/GUIDrawing.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"

using namespace IMGUI;

namespace
{
// The states live for one test only, so a GUIState reference must not be kept past its end.
class GUIStateTest : public ::testing::Test
{
protected:
    void SetUp() override { CreateGUIStates(); }
    void TearDown() override { DestroyGUIStates(); }

    // One pass of a script over its ID list with an event of that type.
    GUIState& Begin(ObjectGUIState& list, int64_t type, int32_t keyboardControl = 0)
    {
        // Each pass uses display 0, so references returned by separate Begin calls name the same
        // state, and a new pass overwrites the event and focus of the last.
        GUIState& state = GetGUIStateForDisplay(0);
        InputEvent event(0);
        event.type = type;
        state.SetEvent(event);
        state.keyboardControl = keyboardControl;
        state.clip.BeginPass(state.GetEvent());
        state.BeginScriptGUI(list);
        return state;
    }
    // Has to follow each Begin, closing the ID list before the clip pass.
    void End(GUIState& state)
    {
        state.EndScriptGUI();
        state.clip.EndPass(state.GetEvent());
    }
};

TEST_F(GUIStateTest, ControlIDsFollowCallOrderFromEventToEvent)
{
    GUIState& outside = GetGUIStateForDisplay(0);
    const int32_t a = outside.GetControlID(7, 0);
    EXPECT_EQ(a + 1, outside.GetControlID(7, 0)) << "outside OnGUI every call hands out a new ID";

    ObjectGUIState list;
    GUIState& first = Begin(list, InputEvent::kLayout);
    // Two calls with the same arguments in one pass still get different IDs; the order of calls
    // tells them apart.
    const int32_t x = first.GetControlID(5, 0);
    const int32_t y = first.GetControlID(5, 0);
    const int32_t z = first.GetControlID(9, 0);
    End(first);
    EXPECT_NE(x, y);

    GUIState& second = Begin(list, InputEvent::kRepaint);
    EXPECT_EQ(x, second.GetControlID(5, 0));
    EXPECT_EQ(y, second.GetControlID(5, 0));
    EXPECT_EQ(z, second.GetControlID(9, 0));
    End(second);

    // Skipping the first control keeps the others' IDs.
    GUIState& third = Begin(list, InputEvent::kRepaint);
    EXPECT_EQ(z, third.GetControlID(9, 0));
    End(third);
    // Three controls were recorded in the layout pass, and the later passes found them again
    // instead of adding records.
    EXPECT_EQ(3u, list.records.size());

    GUIState& used = Begin(list, InputEvent::kUsed);
    // During a used event no ID is handed out and the list does not grow.
    EXPECT_EQ(-1, used.GetControlID(5, 0));
    End(used);
    EXPECT_EQ(3u, list.records.size());
}

TEST_F(GUIStateTest, EventTypesAreFilteredByEnabledAndClip)
{
    ObjectGUIState list;
    GUIState& state = Begin(list, InputEvent::kMouseDown);
    EXPECT_EQ(InputEvent::kMouseDown, state.GetFilteredEventType());
    state.enabled = 0;
    // While the GUI is disabled, repaint, layout and used events still come through, but mouse and
    // key presses are seen as kIgnore.
    const struct
    {
        int64_t type;
        int64_t seen;
    } disabled[] = {{InputEvent::kRepaint, InputEvent::kRepaint},
                    {InputEvent::kLayout, InputEvent::kLayout},
                    {InputEvent::kUsed, InputEvent::kUsed},
                    {InputEvent::kMouseDown, InputEvent::kIgnore},
                    {InputEvent::kKeyDown, InputEvent::kIgnore}};
    for (const auto& row : disabled)
        EXPECT_EQ(row.seen, state.FilterEventType(row.type)) << row.type;
    End(state);
}

TEST_F(GUIStateTest, TabMovesFocusAcrossListsAndWraps)
{
    ObjectGUIState a;
    ObjectGUIState b;
    GUIState& first = Begin(a, InputEvent::kKeyDown);
    // List a holds a1, a passive control and a2, and list b holds b1. The passive one gets an ID
    // but must be stepped over by Tab.
    const int32_t a1 = first.GetControlID(1, 1);
    first.GetControlID(2, kFocusPassive);
    const int32_t a2 = first.GetControlID(3, 1);
    End(first);
    GUIState& second = Begin(b, InputEvent::kKeyDown);
    const int32_t b1 = second.GetControlID(1, 1);
    End(second);

    // Replay with a2 focused: forwards goes on to the next list, backwards to a1.
    for (int32_t direction : {1, -1})
    {
        // The controls are requested in the same order as before so that they get the same IDs.
        // Focus is set to a2 again for each direction, because the previous cycle moved it.
        GUIState& pass = Begin(a, InputEvent::kKeyDown, a2);
        pass.GetControlID(1, 1);
        pass.GetControlID(2, kFocusPassive);
        pass.GetControlID(3, 1);
        End(pass);
        // The focus is passed again because both passes share one state and Begin would otherwise
        // reset it to 0.
        GUIState& other = Begin(b, InputEvent::kKeyDown, a2);
        other.GetControlID(1, 1);
        End(other);
        other.CycleKeyboardFocus({&a, &b}, direction);
        EXPECT_EQ(direction > 0 ? b1 : a1, other.keyboardControl);
    }

    // Nothing focusable anywhere clears the focus.
    ObjectGUIState empty;
    // 42 stands for a focused control that no list contains.
    GUIState& none = Begin(empty, InputEvent::kKeyDown, 42);
    End(none);
    none.CycleKeyboardFocus({&empty}, 1);
    EXPECT_EQ(0, none.keyboardControl);
}

TEST_F(GUIStateTest, ClipStackMapsMouseIntoLocalCoordinates)
{
    GUIClipState clip;
    InputEvent event(0);
    event.type = InputEvent::kMouseDown;
    event.mousePosition = Vector2f(30.0f, 40.0f);
    clip.BeginPass(event);
    EXPECT_EQ(Vector2f(30.0f, 40.0f), event.mousePosition);
    EXPECT_TRUE(clip.IsMouseInside());

    clip.Push(event, Rectf(10.0f, 20.0f, 100.0f, 50.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f));
    // The clip starts at (10, 20), so the mouse at (30, 40) becomes (20, 20) in local coordinates,
    // inside the 100 by 50 area.
    EXPECT_EQ(Vector2f(20.0f, 20.0f), event.mousePosition);
    EXPECT_TRUE(clip.IsMouseInside());
    EXPECT_EQ(Rectf(0.0f, 0.0f, 100.0f, 50.0f), clip.GetVisibleRect());

    // A child starting left of its parent is cut at the parent's edge; local points stay.
    clip.Push(event, Rectf(-5.0f, 0.0f, 10.0f, 10.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f));
    // The child spans -5 to 5 in its parent, so 5 of its 10 units are cut off and 5 remain
    // visible.
    EXPECT_EQ(-5.0f, clip.GetTop()->scrollOffset.x);
    EXPECT_EQ(5.0f, clip.GetTop()->physicalRect.width);
    // The mouse is at 20 - (-5) = 25 across in the child's coordinates, beyond its width of 10.
    EXPECT_FALSE(clip.IsMouseInside());
    clip.Pop(event);
    clip.Pop(event);
    clip.EndPass(event);
    // Two pops match the two pushes, and ending the pass gives the event its original position
    // back.
    EXPECT_EQ(Vector2f(30.0f, 40.0f), event.mousePosition);
}

TEST(GUIDrawingTest, ClipMatrixMapsTheRectangleInsideTheOpaqueTexels)
{
    const Matrix4x4f m = CalcGUIClipTextureMatrix(Rectf(0.0f, 0.0f, 100.0f, 50.0f));
    const Vector3f topLeft = m.MultiplyPoint3(Vector3f(0.0f, 0.0f, 0.0f));
    const Vector3f bottomRight = m.MultiplyPoint3(Vector3f(100.0f, 50.0f, 0.0f));
    // The rectangle maps to 1/16 through 15/16 of the texture, so 100 units of width cover 0.875,
    // or 0.00875 per unit.
    EXPECT_FLOAT_EQ(0.0625f, topLeft.x);
    EXPECT_FLOAT_EQ(0.0625f, topLeft.y);
    EXPECT_FLOAT_EQ(0.9375f, bottomRight.x);
    EXPECT_FLOAT_EQ(0.9375f, bottomRight.y);
    // A width of zero divides the scale by zero, and the test pins that the result is infinite.
    EXPECT_TRUE(std::isinf(CalcGUIClipTextureMatrix(Rectf(0.0f, 0.0f, 0.0f, 10.0f)).Get(0, 0)));
}

TEST(GUIStyleTest, NewStyleDefaultsAndContentPlacement)
{
    GUIStyle style;
    EXPECT_TRUE(style.m_RichText);
    EXPECT_TRUE(style.m_StretchWidth);
    EXPECT_FALSE(style.m_StretchHeight);

    // The 40 by 10 text leaves 60 by 40 units free. Alignment 4 takes half, giving (10 + 30, 20 +
    // 20); 8 takes all, giving (70, 60). 12 lands at the top left like 0.
    const struct
    {
        int32_t alignment;
        Rectf text;
    } rows[] = {{0, Rectf(10.0f, 20.0f, 40.0f, 10.0f)},
                {4, Rectf(40.0f, 40.0f, 40.0f, 10.0f)},
                {8, Rectf(70.0f, 60.0f, 40.0f, 10.0f)},
                {12, Rectf(10.0f, 20.0f, 40.0f, 10.0f)}};
    for (const auto& row : rows)
    {
        style.m_Alignment = row.alignment;
        const GUIContentLayout layout =
            LayoutGUIContent(style, Rectf(10.0f, 20.0f, 100.0f, 50.0f), Vector2f(0.0f, 0.0f), Vector2f(40.0f, 10.0f));
        EXPECT_EQ(row.text, layout.textRect) << row.alignment;
    }

    // An image left of the text leaves one unit between them that the total size leaves out.
    style.m_Alignment = 0;
    const GUIContentLayout both =
        LayoutGUIContent(style, Rectf(0.0f, 0.0f, 200.0f, 50.0f), Vector2f(16.0f, 16.0f), Vector2f(40.0f, 10.0f));
    EXPECT_EQ(Rectf(0.0f, 0.0f, 16.0f, 16.0f), both.imageRect);
    // The text starts at 16 + 1 = 17, but the total width is 16 + 40 = 56; the height is the
    // larger of 16 and 10.
    EXPECT_EQ(17.0f, both.textRect.x);
    EXPECT_EQ(Vector2f(56.0f, 16.0f), both.totalSize);
}
} // namespace

namespace
{
class GUIButtonTest : public GUIStateTest
{
protected:
    // One pass of the button with an event at that point; the event's type afterwards.
    bool Press(ObjectGUIState& list, int64_t type, Vector2f mouse, int64_t& after)
    {
        GUIState& state = GetGUIStateForDisplay(0);
        InputEvent event(0);
        event.type = type;
        event.mousePosition = mouse;
        state.SetEvent(event);
        state.clip.BeginPass(state.GetEvent());
        state.BeginScriptGUI(list);
        GUIContent content;
        const bool clicked = DoButton(state, Rectf(10.0f, 10.0f, 50.0f, 20.0f), content, m_Style);
        after = state.GetEvent().type;
        End(state);
        return clicked;
    }
    GUIStyle m_Style;
};

TEST_F(GUIButtonTest, ClickNeedsPressAndReleaseInside)
{
    ObjectGUIState list;
    int64_t after = 0;
    // The button covers 10 to 60 across and 10 to 30 down, so x = 200 is well to its right.
    const Vector2f inside(20.0f, 20.0f);
    const Vector2f outside(200.0f, 20.0f);

    // A press uses the event and makes the button the hot control, but the click is reported only
    // on release.
    EXPECT_FALSE(Press(list, InputEvent::kMouseDown, inside, after));
    EXPECT_EQ(InputEvent::kUsed, after);
    EXPECT_NE(0, GetGUIStateShared().hotControl);
    EXPECT_TRUE(Press(list, InputEvent::kMouseUp, inside, after));
    EXPECT_EQ(InputEvent::kUsed, after);
    EXPECT_EQ(0, GetGUIStateShared().hotControl);
    EXPECT_EQ(1, GetGUIStateForDisplay(0).changed);

    // Pressed, dragged out and released there: not clicked, every event still used.
    EXPECT_FALSE(Press(list, InputEvent::kMouseDown, inside, after));
    // The drag is used although the mouse is outside, because the button still holds the press.
    EXPECT_FALSE(Press(list, InputEvent::kMouseDrag, outside, after));
    EXPECT_EQ(InputEvent::kUsed, after);
    EXPECT_FALSE(Press(list, InputEvent::kMouseUp, outside, after));
    EXPECT_EQ(InputEvent::kUsed, after);

    // A release nobody pressed is left alone.
    EXPECT_FALSE(Press(list, InputEvent::kMouseUp, inside, after));
    EXPECT_EQ(InputEvent::kMouseUp, after);
}

TEST_F(GUIButtonTest, MeasuringWithoutTextUsesFixedSizesAndPadding)
{
    GUIState& state = GetGUIStateForDisplay(0);
    GUIContent empty;
    m_Style.m_Padding.m_Left = 3;
    m_Style.m_Padding.m_Right = 4;
    m_Style.m_Padding.m_Top = 5;
    m_Style.m_Padding.m_Bottom = 6;
    m_Style.m_Font = -1; // no font resolves (no built-in font here either): the line height is 0
    const Vector2f size = m_Style.CalcSize(state, empty);
    // With no text and a line height of 0 only the padding is left: 3 + 4 = 7 wide and 5 + 6 = 11
    // high.
    EXPECT_EQ(7.0f, size.x);
    EXPECT_EQ(11.0f, size.y);

    m_Style.m_FixedWidth = 100.0f;
    EXPECT_EQ(100.0f, m_Style.CalcSize(state, empty).x) << "a fixed width alone still measures the height";
    m_Style.m_FixedHeight = 40.0f;
    EXPECT_EQ(Vector2f(100.0f, 40.0f), m_Style.CalcSize(state, empty));
    float low = 0.0f;
    float high = 0.0f;
    m_Style.CalcMinMaxWidth(state, empty, low, high);
    // A fixed width leaves no range, so the minimum and maximum are both 100.
    EXPECT_EQ(100.0f, low);
    EXPECT_EQ(100.0f, high);
    // The fixed height wins whatever width is passed in.
    EXPECT_EQ(40.0f, m_Style.CalcHeight(state, empty, 10.0f));
}
} // namespace
