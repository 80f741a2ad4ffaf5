// Text layout: quads, cursor positions, advances, lines, tabs, word wrap and its dropping
// rules, kerning, alignment, height limits, tags and the character limit.
#include <string>

#include "Runtime/Text/Tests/TextLayoutFixture.h"

namespace font_test
{
namespace
{
using TextRendering::TextLayoutSettings;
using TextRendering::UILineInfo;

void ExpectLine(const UILineInfo& line, int32_t first, int32_t height, float top)
{
    EXPECT_EQ(line.firstCharIndex, first);
    EXPECT_EQ(line.lineHeight, height);
    EXPECT_FLOAT_EQ(line.lineTop, top);
}

// With no characters the layout loop runs once, for the end of the text. That step still writes
// the end quad, one cursor and one line record.
TEST_F(TextLayoutTest, EmptyTextLaysOutOneEmptyLine)
{
    const Run run = Lay(u"", Settings(NewGridFont()));
    EXPECT_TRUE(run.prepared);
    EXPECT_TRUE(run.fits);
    EXPECT_EQ(run.vertexCount, 4);
    ASSERT_EQ(run.cursors.size(), 1u);
    EXPECT_EQ(run.cursors[0], Vector2f(0.0f, 0.0f));
    ASSERT_EQ(run.lines.size(), 1u);
    ExpectLine(run.lines[0], 0, 20, 0.0f);
    for (const auto& v : run.vertices)
        EXPECT_EQ(v.texCoord0, Vector2f(0.0f, 0.0f));
}

TEST_F(TextLayoutTest, GlyphQuadsSitBelowTheLineTopWithTheirTriangles)
{
    const Run run = Lay(u"AB", Settings(NewGridFont()));
    // Two glyphs and the end quad make 3 * 4 = 12 vertices.
    ASSERT_EQ(run.vertexCount, 12);
    // The ascent (12) moves the quads down from -12..4 to 0..16.
    EXPECT_EQ(run.vertices[4].position, Vector3f(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(run.vertices[5].position, Vector3f(20.0f, 0.0f, 0.0f));
    EXPECT_EQ(run.vertices[6].position, Vector3f(20.0f, 16.0f, 0.0f));
    EXPECT_EQ(run.vertices[7].position, Vector3f(10.0f, 16.0f, 0.0f));
    // The expected coordinates put one column per character code in a texture 128 columns wide, so
    // B spans 66/128 to 67/128.
    const float u = 'B' / 128.0f;
    EXPECT_EQ(run.vertices[4].texCoord0, Vector2f(u, 0.5f));
    EXPECT_EQ(run.vertices[5].texCoord0, Vector2f(u + 1.0f / 128.0f, 0.5f));
    EXPECT_EQ(run.vertices[7].texCoord0, Vector2f(u, 0.0f));
    // A glyph takes two triangles and the end quad takes none, so 12 indices cover only the first
    // 8 vertices.
    EXPECT_EQ(run.indices, (std::vector<uint16_t>{1, 2, 0, 2, 3, 0, 5, 6, 4, 6, 7, 4}));
    EXPECT_EQ(run.cursors, (std::vector<Vector2f>{{0, 0}, {10, 0}, {20, 0}}));
    // The third advance belongs to the end of the text, which has a cursor but no width.
    EXPECT_EQ(run.advances, (std::vector<float>{10, 10, 0}));
    // The height is the line height of 20, not the lower edge of the quads at 16.
    EXPECT_EQ(run.bounds, Rectf(0.0f, 0.0f, 20.0f, 20.0f));
}

// The first line is aligned by its last visible character, so its right edge is A's 10: it moves
// by -5 when centred and by -10 when right-aligned. The bounds use the 15 instead; half of it,
// 7.5, snaps to 8 and is then negated.
TEST_F(TextLayoutTest, WrapCarriesTheWordAndTheTrailingSpaceDoesNotAlign)
{
    struct Case
    {
        int32_t alignment;
        float firstLineA;  // x of A's left edge
        float secondLineB; // x of B's cursor
        Rectf bounds;
    };
    // A and the space fit in 20, B does not; the widest line counts the space (15).
    const Case cases[] = {
        {0, 0.0f, 0.0f, Rectf(0, 0, 15, 40)},
        {1, -5.0f, -5.0f, Rectf(-8, 0, 15, 40)},
        {2, -10.0f, -10.0f, Rectf(-15, 0, 15, 40)},
    };
    for (const Case& c : cases)
    {
        TextLayoutSettings settings = Settings(NewGridFont());
        settings.wrapWidth = 20.0f;
        settings.alignment = c.alignment;
        const Run run = Lay(u"A B", settings);
        SCOPED_TRACE(c.alignment);
        // A break at a space leaves the text fitting; a break inside a word does not.
        EXPECT_TRUE(run.fits);
        ASSERT_EQ(run.lines.size(), 2u);
        ExpectLine(run.lines[0], 0, 20, 0.0f);
        ExpectLine(run.lines[1], 2, 20, 20.0f);
        EXPECT_FLOAT_EQ(run.vertices[0].position.x, c.firstLineA);
        EXPECT_EQ(run.cursors[2], Vector2f(c.secondLineB, 20.0f));
        EXPECT_FLOAT_EQ(run.vertices[8].position.y, 20.0f);
        EXPECT_EQ(run.bounds, c.bounds);
    }
}

// A word that already starts its line cannot be carried down whole, so the break goes in front of
// the glyph that overflows. At 10 per glyph, C would reach 30, and E after C and D would reach 30
// again, which puts the breaks at 2 and 4.
TEST_F(TextLayoutTest, LongWordBreaksInsideAndDoesNotFit)
{
    TextLayoutSettings settings = Settings(NewGridFont());
    settings.wrapWidth = 25.0f;
    const Run run = Lay(u"ABCDE", settings);
    EXPECT_FALSE(run.fits);
    ASSERT_EQ(run.lines.size(), 3u);
    ExpectLine(run.lines[0], 0, 20, 0.0f);
    ExpectLine(run.lines[1], 2, 20, 20.0f);
    ExpectLine(run.lines[2], 4, 20, 40.0f);
    EXPECT_EQ(run.cursors[2], Vector2f(0.0f, 20.0f));
    EXPECT_EQ(run.cursors[4], Vector2f(0.0f, 40.0f));
}

// A is 10 wide, so the break falls before the line's first character. The closed line holds
// nothing but keeps its height, and A moves to the second line, which therefore also starts at
// index 0.
TEST_F(TextLayoutTest, FirstGlyphWiderThanTheWrapLeavesAnEmptyLine)
{
    TextLayoutSettings settings = Settings(NewGridFont());
    settings.wrapWidth = 5.0f;
    const Run run = Lay(u"A", settings);
    EXPECT_FALSE(run.fits);
    ASSERT_GE(run.lines.size(), 2u);
    ExpectLine(run.lines[0], 0, 20, 0.0f);
    EXPECT_EQ(run.lines[1].firstCharIndex, 0);
    EXPECT_EQ(run.cursors[0], Vector2f(0.0f, 20.0f));
}

// A newline closes the line through EndLine, which measures up to the character before it, spaces
// included. A wrapped line is measured to its last visible character instead.
TEST_F(TextLayoutTest, RightAlignedLineEndedByNewlineCountsItsSpaces)
{
    TextLayoutSettings settings = Settings(NewGridFont());
    settings.alignment = 2;
    const Run run = Lay(u"A  \nB", settings);
    // A, two spaces: the line's right edge is at 20.
    EXPECT_FLOAT_EQ(run.vertices[0].position.x, -20.0f);
    // Vertex 16 is the first corner of character 4, B, which is aligned on its own line by its
    // width of 10.
    EXPECT_FLOAT_EQ(run.vertices[16].position.x, -10.0f);
}

// The lines are 20 high, so the third would end at 60, past the limit of 45.
TEST_F(TextLayoutTest, ThreeLinesInRoomForTwo)
{
    struct Case
    {
        const char16_t* text;
        float wrap;
        bool fits;
        int32_t kept;
        size_t lines;
    };
    const Case cases[] = {
        // Newlines: the last line is dropped, its record stays, and the end of the text
        // was reached so the text still counts as fitting.
        {u"A\nB\nC", 0.0f, true, 4, 3},
        // A newline before the end: the dropped line makes the text not fit.
        {u"A\nB\nC\nD", 0.0f, false, 4, 3},
        // Wrapping drops the third line's word.
        {u"AA BB CC", 25.0f, false, 6, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        TextLayoutSettings settings = Settings(NewGridFont());
        settings.wrapWidth = c.wrap;
        settings.maxHeight = 45.0f;
        const Run run = Lay(c.text, settings);
        EXPECT_TRUE(run.prepared);
        EXPECT_EQ(run.fits, c.fits);
        EXPECT_EQ(run.kept, c.kept);
        // The quad of the first dropped character stands in for the end quad, hence the extra 4
        // vertices.
        EXPECT_EQ(run.vertexCount, 4 * c.kept + 4);
        EXPECT_EQ(run.lines.size(), c.lines);
    }
}

TEST_F(TextLayoutTest, KeepOverflowLaysOutEveryLine)
{
    TextLayoutSettings settings = Settings(NewGridFont());
    settings.maxHeight = 45.0f;
    settings.keepOverflow = true;
    const Run run = Lay(u"A\nB\nC", settings);
    // Six is the five characters plus the end of the text; the third line is placed although it
    // ends past 45.
    EXPECT_EQ(run.kept, 6);
    EXPECT_EQ(run.cursors[4], Vector2f(0.0f, 40.0f));
}

// Prepare compares the default line height of 20 with the limit before any character is placed.
TEST_F(TextLayoutTest, HeightBelowOneLineFailsPreparation)
{
    TextLayoutSettings settings = Settings(NewGridFont());
    settings.maxHeight = 19.0f;
    const Run run = Lay(u"A", settings);
    EXPECT_FALSE(run.prepared);
}

TEST_F(TextLayoutTest, TabsMoveToStopsAndRecordTheDistance)
{
    struct Case
    {
        int32_t tabSize;
        float bAt;
        float tabAdvance;
    };
    // A space is 5 wide: tab size 4 gives stops every 20; size 0 returns the pen to 0.
    const Case cases[] = {{4, 20.0f, 10.0f}, {0, 0.0f, -10.0f}, {1, 15.0f, 5.0f}};
    // The pen stands at 10 after A. With stops every 20 the next is (floor(10 / 20) + 1) * 20 =
    // 20; with stops every 5 the pen is already on a stop and still moves on, to 15.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tabSize);
        TextLayoutSettings settings = Settings(NewGridFont());
        settings.tabSize = c.tabSize;
        const Run run = Lay(u"A\tB", settings);
        EXPECT_FLOAT_EQ(run.cursors[2].x, c.bAt);
        EXPECT_FLOAT_EQ(run.advances[1], c.tabAdvance);
        EXPECT_EQ(run.vertices[4].texCoord0, Vector2f(0.0f, 0.0f));
    }
}

// Spaces, line ends and colour tags leave the remembered previous character alone, so V still
// pairs with A. After the newline the pen is back at 0 and the kerning pulls V to -2.
TEST_F(TextLayoutTest, KerningAppliesAcrossSpacesAndTags)
{
    struct Case
    {
        const char16_t* text;
        int32_t vIndex;
        float vAt;
    };
    // Characters of a tag own quads too: the opening colour tag takes 17 characters, so V is
    // character 18.
    const Case cases[] = {
        {u"AV", 1, 8.0f},
        {u"A V", 2, 13.0f},
        {u"A<color=#ff0000ff>V</color>", 18, 8.0f},
        {u"A\nV", 2, -2.0f},
    };
    for (const Case& c : cases)
    {
        TextRendering::Font* font = NewGridFont();
        font->m_KerningValues[{uint16_t('A'), uint16_t('V')}] = -2.0f;
        const Run run = Lay(c.text, Settings(font));
        SCOPED_TRACE(c.vIndex);
        EXPECT_FLOAT_EQ(run.vertices[4 * c.vIndex].position.x, c.vAt);
    }
}

// The two fonts differ only in the kerning pair, so the glyph advances cancel out and the distance
// between the two V positions is the scaled kerning alone.
TEST_F(TextLayoutTest, KerningScalesWithTheWholeSizeRatio)
{
    const std::string path = InstalledFontPath("Liberation Sans", 0);
    if (path.empty())
        GTEST_SKIP() << "Liberation Sans is not installed";
    struct Case
    {
        const char16_t* text;
        float shift;
    };
    // Kerning of -2 at the font's size 16: size 14 truncates the ratio to 0, 32 doubles it.
    const Case cases[] = {{u"A<size=14>V</size>", 0.0f}, {u"A<size=32>V</size>", -4.0f}, {u"AV", -2.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shift);
        TextRendering::Font* plain = NewDynamicFont({"Liberation Sans"}, 16);
        TextRendering::Font* kerned = NewDynamicFont({"Liberation Sans"}, 16);
        kerned->m_KerningValues[{uint16_t('A'), uint16_t('V')}] = -2.0f;
        const std::u16string text(c.text);
        const int32_t v = static_cast<int32_t>(text.find(u'V'));
        const Run a = Lay(text, Settings(plain));
        const Run b = Lay(text, Settings(kerned));
        EXPECT_FLOAT_EQ(b.vertices[4 * v].position.x - a.vertices[4 * v].position.x, c.shift);
    }
}

// Indices are 16 bits wide, so the text is cut until its quads and the end quad stay within the
// vertex limit. The kept count includes the end of the text.
TEST_F(TextLayoutTest, TooLongTextIsCutToWhatAMeshHolds)
{
    LogCapture log;
    const std::u16string text(20000, u'A');
    const Run run = Lay(text, Settings(NewGridFont()));
    int logged = 0;
    for (const std::string& m : log.Messages())
        logged += m == "String too long for TextMeshGenerator. Cutting off characters." ? 1 : 0;
    EXPECT_EQ(logged, 1);
    EXPECT_LE(run.vertexCount, 65000);
    EXPECT_EQ(run.vertexCount, 4 * TextRendering::kMaxLayoutCharacters + 4);
    EXPECT_EQ(run.kept, TextRendering::kMaxLayoutCharacters + 1);
    EXPECT_LT(run.indices.back(), 65000);
}

// Material 9 is outside 0 to 7, so Prepare warns and replaces it with 0. The six indices are A's
// quad; the characters of the tags have quads without triangles.
TEST_F(TextLayoutTest, TooManyMaterialsFallBackToTheFirst)
{
    LogCapture log;
    const Run run = Lay(u"<material=9>A</material>", Settings(NewGridFont()));
    EXPECT_TRUE(log.Has("Only 8 materials are allowed per TextMesh."));
    EXPECT_EQ(run.indices.size(), 6u);
}

TEST_F(TextLayoutTest, QuadTagDrawsItsImageAndSkipsItsCharacters)
{
    const Run run = Lay(u"<quad size=16 x=0.25 y=0.5 width=0.5 height=0.25>B", Settings(NewGridFont()));
    // The quad is 16 high and twice as wide (0.5 / 0.25); B follows it.
    EXPECT_FLOAT_EQ(run.vertices[1].position.x - run.vertices[0].position.x, 32.0f);
    // Texture v grows upwards while layout y grows downwards, so the upper corner takes 0.5 + 0.25
    // = 0.75.
    EXPECT_EQ(run.vertices[0].texCoord0, Vector2f(0.25f, 0.75f));
    EXPECT_EQ(run.vertices[2].texCoord0, Vector2f(0.75f, 0.5f));
    const int32_t b = static_cast<int32_t>(std::u16string(u"<quad size=16 x=0.25 y=0.5 width=0.5 height=0.25>").size());
    EXPECT_FLOAT_EQ(run.cursors[b].x, 32.0f);
    // The first character of the tag carries the whole width and the rest of the tag advances by
    // 0, so the advances still add up to the line's width.
    EXPECT_FLOAT_EQ(run.advances[0], 32.0f);
    EXPECT_FLOAT_EQ(run.advances[1], 0.0f);
}
} // namespace
} // namespace font_test
