// A focused text control's selection, cursor and input-method composition, checked against
// the rectangles the style draws, recorded as they are handed to the device. The grid font
// places every letter 10 units apart on lines 20 apart, so positions are known exactly.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/IMGUI/GUIDrawing.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIBindings.h"
#include "Runtime/Text/Tests/TextLayoutFixture.h"
#include "Runtime/Text/TextMeshGenerator.h"

namespace gui_text_selection_test
{
using namespace IMGUI;

struct DrawnRect
{
    Rectf rect;
    ColorRGBAf color;
};

void RecordDrawnRect(const Rectf& rect, Texture*, const ColorRGBAf& color, void* user)
{
    static_cast<std::vector<DrawnRect>*>(user)->push_back({rect, color});
}

class GUITextSelectionTest : public font_test::TextLayoutTest
{
protected:
    void SetUp() override
    {
        font_test::TextLayoutTest::SetUp();
        TextRendering::SetDefaultFontForTesting(NewGridFont());
        ResetGUIStyleBuiltinFont(); // an earlier test may have found no built-in font
        CreateGUIStates();
        SetGUITextureDrawWatcherForTesting(&RecordDrawnRect, &drawn);
        style.m_Padding.m_Left = 4;
        style.m_Padding.m_Right = 4;
        style.m_Padding.m_Top = 2;
        style.m_Padding.m_Bottom = 2;
    }
    void TearDown() override
    {
        SetGUITextureDrawWatcherForTesting(nullptr, nullptr);
        DestroyGUIStates();
        TextRendering::SetDefaultFontForTesting(nullptr);
        ResetGUIStyleBuiltinFont();
        font_test::TextLayoutTest::TearDown();
    }

    // One repaint of the style over the text with the selection; the rectangles drawn.
    std::vector<DrawnRect> Draw(const std::u16string& text, const GUITextSelection& selection)
    {
        units.assign(text.begin(), text.end());
        content.m_Text = units.data();
        content.m_TextLength = static_cast<int32_t>(units.size());
        GUIState& state = GetGUIStateForDisplay(0);
        InputEvent event(0);
        event.type = InputEvent::kRepaint;
        state.SetEvent(event);
        state.clip.BeginPass(state.GetEvent());
        drawn.clear();
        style.DrawWithTextSelection(state, kField, content, selection);
        state.clip.EndPass(state.GetEvent());
        return drawn;
    }
    Vector2f At(int32_t index)
    {
        return style.GetCursorPixelPosition(GetGUIStateForDisplay(0), kField, content, index);
    }
    static GUITextSelection Focused(int32_t first, int32_t last, bool composition = false)
    {
        GUITextSelection selection;
        selection.firstPos = first;
        selection.lastPos = last;
        selection.hasKeyboardFocus = true;
        selection.asComposition = composition;
        selection.cursorColor = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
        selection.selectionColor = ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f);
        return selection;
    }

    static inline const Rectf kField{10.0f, 20.0f, 200.0f, 80.0f};
    GUIStyle style;
    GUIContent content;
    std::vector<uint16_t> units;
    std::vector<DrawnRect> drawn;
};

TEST_F(GUITextSelectionTest, SelectionsCoverTheirLines)
{
    const float left = kField.x + 4.0f;
    const float right = kField.x + kField.width - 4.0f;
    const ColorRGBAf blue(0.0f, 0.0f, 1.0f, 1.0f);
    const struct
    {
        const char16_t* text;
        int32_t first;
        int32_t last;
        size_t rects;
    } cases[] = {
        {u"abcdef", 1, 4, 1},         // one line
        {u"abcdef", 4, 1, 1},         // the same range given backwards
        {u"ab\ncd\nef", 1, 7, 3},     // over three lines
        {u"ab\ncd\nef", 1, 6, 2},     // ends where the third line starts: no third rectangle
        {u"ab\ncd", 1, 4, 3},         // over two lines: the middle rectangle has no height
    };
    for (const auto& c : cases)
    {
        const std::vector<DrawnRect> rects = Draw(c.text, Focused(c.first, c.last));
        ASSERT_EQ(c.rects, rects.size()) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        const Vector2f p1 = At(std::min(c.first, c.last));
        const Vector2f p2 = At(std::max(c.first, c.last));
        for (const DrawnRect& r : rects)
            EXPECT_EQ(blue, r.color);
        if (c.rects == 1)
        {
            EXPECT_EQ(Rectf(p1.x, p1.y, p2.x - p1.x + 1.0f, 20.0f), rects[0].rect);
            continue;
        }
        EXPECT_EQ(Rectf(p1.x, p1.y, right - p1.x, 20.0f), rects[0].rect);
        EXPECT_EQ(Rectf(left, p1.y + 20.0f, right - left, p2.y - p1.y - 20.0f), rects[1].rect);
        if (c.rects == 3)
        {
            EXPECT_EQ(Rectf(left, p2.y, p2.x - left + 1.0f, 20.0f), rects[2].rect);
        }
    }
    // The cases' positions are where the grid font puts them.
    Draw(u"ab\ncd\nef", Focused(0, 0));
    EXPECT_EQ(Vector2f(left + 10.0f, kField.y + 2.0f), At(1));
    EXPECT_EQ(Vector2f(left, kField.y + 42.0f), At(6));
}

TEST_F(GUITextSelectionTest, CursorWithoutSelectionAndAtTheRightEdge)
{
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    std::vector<DrawnRect> rects = Draw(u"abc", Focused(2, 2));
    ASSERT_EQ(1u, rects.size());
    EXPECT_EQ(Rectf(At(2).x, At(2).y, 1.0f, 20.0f), rects[0].rect);
    EXPECT_EQ(red, rects[0].color);

    // Twenty letters run past the 200-wide field: the cursor after the last one is drawn one
    // unit further left; the same position inside the text is not moved.
    const std::u16string wide(20, u'x');
    rects = Draw(wide, Focused(20, 20));
    ASSERT_EQ(1u, rects.size());
    ASSERT_GE(At(20).x, kField.x + kField.width);
    EXPECT_EQ(At(20).x - 1.0f, rects[0].rect.x);
    rects = Draw(wide + u"yy", Focused(20, 20));
    ASSERT_EQ(1u, rects.size());
    EXPECT_EQ(At(20).x, rects[0].rect.x);
}

TEST_F(GUITextSelectionTest, CompositionIsUnderlinedLineByLineThenTheCursor)
{
    const float right = kField.x + kField.width - 4.0f;
    const float left = kField.x + 4.0f;
    const std::vector<DrawnRect> rects = Draw(u"ab\ncd", Focused(1, 4, true));
    ASSERT_EQ(3u, rects.size());
    const Vector2f p1 = At(1);
    const Vector2f p2 = At(4);
    // Thickness max(1, 0.6) = 1, 0.95 x 20 - 1 = 18 below the line's top.
    EXPECT_EQ(Rectf(p1.x, p1.y + 18.0f, right - p1.x + 1.0f, 1.0f), rects[0].rect);
    EXPECT_EQ(Rectf(left, p1.y + 20.0f + 18.0f, p2.x - left + 1.0f, 1.0f), rects[1].rect);
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), rects[0].color) << "the normal state's text colour";
    EXPECT_EQ(Rectf(p2.x, p2.y, 1.0f, 20.0f), rects[2].rect) << "the cursor at the composition's end";
}

TEST_F(GUITextSelectionTest, IndicesAreClampedAndNothingShowsWithoutFocusOrWhenDisabled)
{
    // Out of the text on both sides: the whole text selected.
    std::vector<DrawnRect> rects = Draw(u"abcd", Focused(-5, 99));
    ASSERT_EQ(1u, rects.size());
    EXPECT_EQ(Rectf(At(0).x, At(0).y, At(4).x - At(0).x + 1.0f, 20.0f), rects[0].rect);

    GUITextSelection unfocused = Focused(1, 3);
    unfocused.hasKeyboardFocus = false;
    EXPECT_TRUE(Draw(u"abcd", unfocused).empty());

    GetGUIStateForDisplay(0).enabled = 0;
    EXPECT_TRUE(Draw(u"abcd", Focused(1, 3)).empty());
    EXPECT_TRUE(Draw(u"ab\ncd", Focused(1, 4, true)).empty());
    GetGUIStateForDisplay(0).enabled = 1;
}

TEST(GUITextSelectionRecordTest, ArgumentRecordLayout)
{
    EXPECT_EQ(84u, sizeof(GUIDrawWithTextSelectionArguments));
    const struct
    {
        size_t offset;
        size_t expected;
    } fields[] = {
        {offsetof(GUIDrawWithTextSelectionArguments, target), 0},
        {offsetof(GUIDrawWithTextSelectionArguments, position), 8},
        {offsetof(GUIDrawWithTextSelectionArguments, firstSelected), 24},
        {offsetof(GUIDrawWithTextSelectionArguments, lastSelected), 28},
        {offsetof(GUIDrawWithTextSelectionArguments, cursorColor), 32},
        {offsetof(GUIDrawWithTextSelectionArguments, selectionColor), 48},
        {offsetof(GUIDrawWithTextSelectionArguments, hover), 64},
        {offsetof(GUIDrawWithTextSelectionArguments, active), 68},
        {offsetof(GUIDrawWithTextSelectionArguments, on), 72},
        {offsetof(GUIDrawWithTextSelectionArguments, keyFocus), 76},
        {offsetof(GUIDrawWithTextSelectionArguments, asComposition), 80},
    };
    for (const auto& f : fields)
        EXPECT_EQ(f.expected, f.offset);
}
} // namespace gui_text_selection_test
