// The script text generator: best fit, overflow and extents, anchor and pivot placement,
// y flipped upwards, and what a populate without a font leaves.
#include <cmath>
#include <string>

#include "Runtime/Text/NativeTextGenerator.h"
#include "Runtime/Text/Tests/TextLayoutFixture.h"

namespace font_test
{
namespace
{
using TextRendering::NativeTextGenerator;
using TextRendering::TextGenerationSettings;

// The native generator is driven directly here, without handles or managed lists. Each test starts
// from Plain and changes just the settings it is about.
class TextGeneratorTest : public TextLayoutTest
{
protected:
    static bool Populate(NativeTextGenerator& generator, const std::u16string& text,
                         const TextGenerationSettings& settings)
    {
        // The length is passed along with the pointer, so the text's end comes from the string's
        // size and not from a terminator.
        return generator.Populate(reinterpret_cast<const uint16_t*>(text.data()), static_cast<int32_t>(text.size()),
                                  settings);
    }

    // Pivot (0, 1) puts the top left corner of the box at the origin, so with anchor 0 the
    // placement offset is zero. Settings not assigned here keep the struct's defaults.
    static TextGenerationSettings Plain(TextRendering::Font* font, float width, float height)
    {
        TextGenerationSettings s;
        s.font = font;
        s.width = width;
        s.height = height;
        s.pivotX = 0.0f;
        s.pivotY = 1.0f;
        return s;
    }

    // A dynamic font whose lines are exactly their pixel size high.
    TextRendering::Font* SquareLineFont()
    {
        TextRendering::Font* font = NewDynamicFont({"Liberation Sans", "DejaVu Sans"}, 16);
        font->m_LineSpacing = 16.0f;
        return font;
    }
};

TEST_F(TextGeneratorTest, BestFitFindsTheLargestSizeThatFits)
{
    struct Case
    {
        float height;
        int32_t size;
    };
    // Lines are as high as the size: a height of 25.5 holds size 25 but not 26.
    const Case cases[] = {{25.5f, 25}, {100.0f, 40}, {5.0f, 10}, {10.0f, 10}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.height);
        NativeTextGenerator generator;
        // A width of 1000 is far more than "Hi" needs, so the height alone decides the size.
        TextGenerationSettings s = Plain(SquareLineFont(), 1000.0f, c.height);
        s.bestFit = true;
        s.minSize = 10;
        s.maxSize = 40;
        // 14 is none of the expected sizes, so a result taken from fontSize instead of the search
        // would fail.
        s.fontSize = 14;
        EXPECT_TRUE(Populate(generator, u"Hi", s));
        EXPECT_EQ(generator.GetLaidOutSize(), c.size);
    }
}

TEST_F(TextGeneratorTest, BestFitIsIgnoredWhenBothAxesOverflow)
{
    NativeTextGenerator generator;
    // In a box 10 high best fit would come down to 10, so getting 22 shows that the search was
    // skipped.
    TextGenerationSettings s = Plain(SquareLineFont(), 10.0f, 10.0f);
    s.bestFit = true;
    s.minSize = 10;
    s.maxSize = 40;
    s.fontSize = 22;
    s.verticalOverflow = s.horizontalOverflow = 1;
    Populate(generator, u"Hi", s);
    EXPECT_EQ(generator.GetLaidOutSize(), 22);
}

TEST_F(TextGeneratorTest, SizeZeroAndScaleFactor)
{
    struct Case
    {
        int32_t fontSize;
        float scale;
        int32_t laidOut;
        float width;
    };
    // Size 0 takes the font's own 16, and 20 * 2 gives 40. 400 * 2 = 800 is held at 500, yet the
    // extents still scale by the full factor to 100 * 2 = 200.
    const Case cases[] = {{0, 1.0f, 16, 100.0f}, {20, 2.0f, 40, 200.0f}, {400, 2.0f, 500, 200.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fontSize);
        NativeTextGenerator generator;
        TextGenerationSettings s = Plain(SquareLineFont(), 100.0f, 50.0f);
        s.fontSize = c.fontSize;
        s.scaleFactor = c.scale;
        // The scaled box is 50 * 2 = 100 high, far less than a line of size 500, so lines must be
        // allowed past its bottom.
        s.verticalOverflow = 1;
        Populate(generator, u"Hi", s);
        EXPECT_EQ(generator.GetLaidOutSize(), c.laidOut);
        EXPECT_NEAR(generator.GetExtentsWidth(), c.width, 1e-3f);
    }
}

TEST_F(TextGeneratorTest, ReportedExtentsFollowTheTextOnlyWhenAsked)
{
    struct Case
    {
        bool fit;
        int32_t verticalOverflow;
        float height;
    };
    // Two lines of 20 are 40 high; the extents are 10 high.
    const Case cases[] = {{true, 1, 40.0f}, {false, 1, 10.0f}, {true, 0, 10.0f}};
    for (const Case& c : cases)
    {
        NativeTextGenerator generator;
        TextGenerationSettings s = Plain(NewGridFont(), 100.0f, 10.0f);
        s.fitExtentsToText = c.fit;
        s.verticalOverflow = c.verticalOverflow;
        Populate(generator, u"A\nB", s);
        EXPECT_NEAR(generator.GetExtentsHeight(), c.height, 1e-3f);
    }
}

TEST_F(TextGeneratorTest, MiddleCentreAnchorWithCentredPivotCentresALine)
{
    NativeTextGenerator generator;
    TextGenerationSettings s = Plain(NewGridFont(), 100.0f, 100.0f);
    s.anchor = 4;
    // The centred pivot makes the box run from -50 to 50. The spare height is 100 - 20 = 80, and
    // half of it above the line puts the line's top at 50 - 40 = 10.
    s.pivotX = s.pivotY = 0.5f;
    ASSERT_TRUE(Populate(generator, u"AB", s));
    ASSERT_EQ(generator.GetVertexCount(), 12);
    const auto& v = generator.GetVertices();
    // "AB" is 20 wide and its line 20 high: from -10 to 10 on both axes, y up.
    EXPECT_NEAR(v[0].position.x, -10.0f, 1e-3f);
    // Vertex 5 is the second corner of the second quad, the right edge of "B". Vertex 0 is the top
    // left corner of "A".
    EXPECT_NEAR(v[5].position.x, 10.0f, 1e-3f);
    EXPECT_NEAR(v[0].position.y, 10.0f, 1e-3f);
    EXPECT_NEAR(generator.GetLines()[0].lineTop, 10.0f, 1e-3f);
    EXPECT_NEAR(generator.GetCharacters()[0].cursorPosition.y, 10.0f, 1e-3f);
    EXPECT_EQ(v[0].normal, Vector3f(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(v[0].tangent, Vector4f(1.0f, 0.0f, 0.0f, -1.0f));
}

TEST_F(TextGeneratorTest, AnchorPivotOffsetTable)
{
    struct Case
    {
        int32_t anchor;
        float x;
        float y;
    };
    // Extents 100 x 50, pivot (0, 1), spare height 30.
    const Case cases[] = {{0, 0, 0}, {1, 50, 0}, {2, 100, 0}, {3, 0, 15}, {4, 50, 15},
                          {5, 100, 15}, {6, 0, 30}, {7, 50, 30}, {8, 100, 30}, {9, 0, 0}};
    for (const Case& c : cases)
    {
        const Vector3f o = TextRendering::GetAnchorPivotOffset(100.0f, 50.0f, c.anchor, 0.0f, 1.0f, true, 30.0f);
        EXPECT_EQ(o, Vector3f(c.x, c.y, 0.0f)) << c.anchor;
    }
    // Half of 101 is 50.5, which is expected as a whole 51 before the pivot's unrounded 50.5 is
    // taken off, leaving 0.5.
    EXPECT_EQ(TextRendering::GetAnchorPivotOffset(101.0f, 50.0f, 1, 0.5f, 0.5f, true, 0.0f),
              Vector3f(51.0f - 50.5f, -25.0f, 0.0f));
}

TEST_F(TextGeneratorTest, AHeightBelowTheFirstLineLaysOutNothing)
{
    NativeTextGenerator generator;
    TextGenerationSettings s = Plain(NewGridFont(), 100.0f, 10.0f);
    // An anchor in the bottom row depends on the spare height, so placement has to cope with a
    // text that has no lines.
    s.anchor = 7;
    // Too little room is not a failure: Populate returns true and the generator is valid with zero
    // counts, unlike the missing font in the next test.
    EXPECT_TRUE(Populate(generator, u"A", s));
    EXPECT_TRUE(generator.IsValid());
    EXPECT_EQ(generator.GetVertexCount(), 0);
    EXPECT_EQ(generator.GetCharacterCount(), 0);
}

TEST_F(TextGeneratorTest, PopulateWithoutAFontLeavesNoResults)
{
    NativeTextGenerator generator;
    // The same generator is filled first, so the second call has to clear existing results, both
    // the counts and the vectors behind them.
    ASSERT_TRUE(Populate(generator, u"AB", Plain(NewGridFont(), 100.0f, 100.0f)));
    EXPECT_EQ(generator.GetVertexCount(), 12);
    EXPECT_FALSE(Populate(generator, u"AB", Plain(nullptr, 100.0f, 100.0f)));
    EXPECT_FALSE(generator.IsValid());
    EXPECT_EQ(generator.GetVertexCount(), 0);
    EXPECT_EQ(generator.GetCharacterCount(), 0);
    EXPECT_EQ(generator.GetLineCount(), 0);
    EXPECT_TRUE(generator.GetVertices().empty());
    EXPECT_TRUE(generator.GetCharacters().empty());
    EXPECT_TRUE(generator.GetLines().empty());
}

TEST_F(TextGeneratorTest, DroppedLinesKeepCountsInStep)
{
    NativeTextGenerator generator;
    Populate(generator, u"A\nB\nC\nD", Plain(NewGridFont(), 100.0f, 45.0f));
    // A height of 45 holds two lines of 20, and the 4 characters are those of "A\nB\n". Here the
    // vertices make five quads, one more than the characters, whereas an uncut text has four
    // vertices for each counted character. The line count is likewise one above the two lines that
    // fit.
    EXPECT_EQ(generator.GetCharacterCount(), 4);
    EXPECT_EQ(generator.GetVertexCount(), 20);
    EXPECT_EQ(generator.GetLineCount(), 3);
}
} // namespace
} // namespace font_test
