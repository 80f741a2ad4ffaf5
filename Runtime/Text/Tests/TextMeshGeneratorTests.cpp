// The text mesh generator cache: keys, hits across frames, collection, anchors, the mesh
// it builds, rectangle offsets and cursor queries.
#include <string>

#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGenerator.h"
#include "Runtime/Text/Tests/TextLayoutFixture.h"
#include "Runtime/Text/TextRenderingModule.h"

namespace font_test
{
namespace
{
using TextRendering::TextMeshGenerator;
using TextRendering::TextMeshRequest;

// Builds requests on the fixture's own string. A request holds a pointer into that string and does
// not own it, so a test that needs other text must assign it before calling Request, and must
// leave it alone while the request is in use.
class TextMeshGeneratorTest : public TextMeshTest
{
protected:
    std::u16string text = u"AB";

    TextMeshRequest Request(TextRendering::Font* font) const
    {
        TextMeshRequest r;
        r.text = reinterpret_cast<const uint16_t*>(text.data());
        r.length = static_cast<int32_t>(text.size());
        r.font = font;
        return r;
    }
};

// A hit must return the same object and also renew its last used frame; without the renewal the
// ages checked below would count from the first build.
TEST_F(TextMeshGeneratorTest, SameRequestHitsAndAStaleGeneratorIsCollected)
{
    TextRendering::Font* font = NewGridFont();
    TextMeshGenerator* first = TextMeshGenerator::Get(Request(font));
    ASSERT_NE(first, nullptr);
    SetFrame(2);
    EXPECT_EQ(TextMeshGenerator::Get(Request(font)), first);
    EXPECT_EQ(first->GetLastUsedFrame(), 2);
    struct Step
    {
        int32_t frame;
        size_t left;
    };
    // More than 5 frames after its last use it is gone.
    const Step steps[] = {{7, 1}, {8, 0}};
    for (const Step& step : steps)
    {
        SetFrame(step.frame);
        TextMeshGenerator::CollectStale();
        EXPECT_EQ(TextMeshGenerator::GetCacheSize(), step.left) << step.frame;
    }
}

// Changes one field at a time from a common base request. A field left out of the cache comparison
// would return the original generator, and text with the wrong look or layout would be drawn.
TEST_F(TextMeshGeneratorTest, EveryKeyFieldBuildsItsOwnGenerator)
{
    TextRendering::Font* font = NewGridFont();
    // A second font made the same way shows that the font itself is part of the key, not just its
    // metrics.
    TextRendering::Font* other = NewGridFont();
    const TextMeshRequest base = Request(font);
    TextMeshGenerator* original = TextMeshGenerator::Get(base);
    // The same length as the base text, so the characters themselves have to be compared.
    const std::u16string otherText = u"AC";
    struct Case
    {
        const char* name;
        void (*change)(TextMeshRequest&);
    };
    const Case cases[] = {
        {"colour", [](TextMeshRequest& r) { r.color.g = 0; }},
        {"anchor", [](TextMeshRequest& r) { r.anchor = 4; }},
        {"alignment", [](TextMeshRequest& r) { r.alignment = 2; }},
        {"wrap", [](TextMeshRequest& r) { r.wrapWidth = 5.0f; }},
        {"tab", [](TextMeshRequest& r) { r.tabSize = 2.0f; }},
        {"spacing", [](TextMeshRequest& r) { r.lineSpacing = 2.0f; }},
        {"scale", [](TextMeshRequest& r) { r.scale = 2.0f; }},
        {"rich", [](TextMeshRequest& r) { r.richText = false; }},
        {"pixel", [](TextMeshRequest& r) { r.pixelCorrect = false; }},
    };
    for (const Case& c : cases)
    {
        TextMeshRequest changed = base;
        c.change(changed);
        TextMeshGenerator* built = TextMeshGenerator::Get(changed);
        EXPECT_NE(built, original) << c.name;
        // The second request must find the generator just built; otherwise a changed field would
        // cause a new build on each call.
        EXPECT_EQ(TextMeshGenerator::Get(changed), built) << c.name;
    }
    TextMeshRequest byFont = base;
    byFont.font = other;
    EXPECT_NE(TextMeshGenerator::Get(byFont), original);
    TextMeshRequest byText = base;
    byText.text = reinterpret_cast<const uint16_t*>(otherText.data());
    EXPECT_NE(TextMeshGenerator::Get(byText), original);
    // The original is still cached after all the other builds, so a miss adds an entry and does
    // not replace one.
    EXPECT_EQ(TextMeshGenerator::Get(base), original);
}

// Anchor 9 is a wildcard when the cache is searched, but a generator built from it needs a real
// anchor and takes 0. The second request with 9 must still find it, although 9 and the stored 0
// differ.
TEST_F(TextMeshGeneratorTest, AnchorNineMatchesAnyAndIsStoredAsZero)
{
    TextRendering::Font* font = NewGridFont();
    TextMeshRequest any = Request(font);
    any.anchor = 9;
    TextMeshGenerator* built = TextMeshGenerator::Get(any);
    EXPECT_EQ(built->GetAnchor(), 0);
    TextMeshRequest lowerRight = Request(font);
    lowerRight.anchor = 8;
    // The alignment differs too, so the later wildcard request cannot match this generator and has
    // one possible answer.
    lowerRight.alignment = 2;
    TextMeshGenerator* specific = TextMeshGenerator::Get(lowerRight);
    EXPECT_NE(specific, built);
    EXPECT_EQ(TextMeshGenerator::Get(any), built);
}

// Alignment 3 is resolved when the generator is built: anchor 5 lies in column 5 % 3 = 2, which
// gives alignment 2.
TEST_F(TextMeshGeneratorTest, AlignmentThreeFollowsTheAnchorColumn)
{
    TextMeshRequest r = Request(NewGridFont());
    r.anchor = 5;
    r.alignment = 3;
    TextMeshGenerator* generator = TextMeshGenerator::Get(r);
    EXPECT_EQ(generator->GetAlignment(), 2);
    // Right-aligned: the text ends at x = 0.
    EXPECT_EQ(generator->GetBounds(), Rectf(-20.0f, 0.0f, 20.0f, 20.0f));
}

// The grid font is not dynamic, so a size override brings the warning. The second call is a cache
// hit and builds nothing, which keeps the count at one.
TEST_F(TextMeshGeneratorTest, StaticFontOverridesWarnOncePerBuild)
{
    LogCapture log;
    TextMeshRequest r = Request(NewGridFont());
    r.size = 20;
    TextMeshGenerator::Get(r);
    TextMeshGenerator::Get(r);
    int warnings = 0;
    for (const std::string& m : log.Messages())
        warnings += m == "Font size and style overrides are only supported for dynamic fonts." ? 1 : 0;
    EXPECT_EQ(warnings, 1);
}

TEST_F(TextMeshGeneratorTest, MeshHoldsTheQuadsWithPositionColourAndTexCoord)
{
    TextMeshRequest r = Request(NewGridFont());
    r.color = ColorRGBA32(10, 20, 30, 40);
    TextMeshGenerator* generator = TextMeshGenerator::Get(r);
    Mesh* mesh = generator->GetMesh();
    ASSERT_NE(mesh, nullptr);
    // The end quad is part of the mesh: two glyphs give 8 vertices and the end quad 4 more. The 12
    // indices below are the two glyphs alone.
    EXPECT_EQ(mesh->GetVertexCount(), 12u);
    EXPECT_EQ(mesh->GetAvailableChannels(),
              uint32_t(kVertexChannelMaskPosition | kVertexChannelMaskColor | kVertexChannelMaskTexCoord0));
    EXPECT_EQ(mesh->GetSubMeshCount(), 1u);
    EXPECT_EQ(mesh->GetSubMesh(0).indexCount, 12u);
    // The bounds cover the text rectangle from 0 to 20 in both directions. The glyph quads reach
    // down only to 16, so bounds taken from the vertices would be smaller.
    EXPECT_EQ(mesh->GetBounds().m_Center, Vector3f(10.0f, 10.0f, 0.0f));
    EXPECT_EQ(mesh->GetBounds().m_Extent, Vector3f(10.0f, 10.0f, 0.0f));
    dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
    mesh->ExtractColorArray32(colors);
    ASSERT_EQ(colors.size(), 12u);
    // Vertex 5 belongs to the second glyph, which shows that the colour is written past the first
    // quad.
    EXPECT_EQ(colors[5].g, 20);
    EXPECT_EQ(mesh->GetHideFlags(), 61u);
}

// A request without a font falls back to the default font. With neither there is nothing to
// measure with and the result is null, so callers must check it.
TEST_F(TextMeshGeneratorTest, WithoutAnyFontThereIsNoGenerator)
{
    EXPECT_EQ(TextMeshGenerator::Get(Request(nullptr)), nullptr);
    TextRendering::Font* fallback = NewGridFont();
    TextRendering::SetDefaultFontForTesting(fallback);
    TextMeshGenerator* generator = TextMeshGenerator::Get(Request(nullptr));
    ASSERT_NE(generator, nullptr);
    EXPECT_EQ(generator->GetFontInstanceID(), fallback->GetInstanceID());
}

// The column is anchor % 3 and adds 0, half or all of the width; the row is anchor / 3 and adds 0,
// half or all of the spare height. Anchor 4 gives 10 + 50 = 60 and 20 + 15 = 35. The width of the
// text does not enter into x.
TEST_F(TextMeshGeneratorTest, RectOffsetByAnchor)
{
    struct Case
    {
        int32_t anchor;
        Vector2f offset;
    };
    // Rectangle (10, 20, 100, 50) holding one line of 20: spare height 30.
    const Case cases[] = {{0, {10, 20}}, {1, {60, 20}}, {2, {110, 20}}, {3, {10, 35}},  {4, {60, 35}},
                          {5, {110, 35}}, {6, {10, 50}}, {7, {60, 50}}, {8, {110, 50}}};
    TextRendering::Font* font = NewGridFont();
    for (const Case& c : cases)
    {
        TextMeshRequest r = Request(font);
        r.anchor = c.anchor;
        TextMeshGenerator* generator = TextMeshGenerator::Get(r);
        EXPECT_EQ(TextMeshGenerator::GetRectOffset(*generator, Rectf(10, 20, 100, 50)), c.offset) << c.anchor;
    }
}

TEST_F(TextMeshGeneratorTest, CursorQueries)
{
    // The string is set before Request takes its pointer. The indices are A 0, B 1, newline 2, C 3
    // and the end 4.
    text = u"AB\nC";
    TextMeshGenerator* generator = TextMeshGenerator::Get(Request(NewGridFont()));
    const Rectf rect(0, 0, 100, 100);
    struct PositionCase
    {
        int32_t index;
        Vector2f at;
    };
    // Indices outside the text are clamped: -1 gives the first cursor and 99 the one after C.
    const PositionCase positions[] = {{-1, {0, 0}}, {0, {0, 0}}, {1, {10, 0}}, {3, {0, 20}}, {4, {10, 20}}, {99, {10, 20}}};
    for (const PositionCase& c : positions)
        EXPECT_EQ(TextMeshGenerator::GetCursorPosition(*generator, rect, c.index), c.at) << c.index;
    struct IndexCase
    {
        Vector2f point;
        int32_t index;
    };
    // The line is chosen by y, then the nearest cursor by x. A's cell runs from 0 to 10, so 4
    // gives index 0 and 6 gives index 1. Points left of the text or below the last line go to the
    // nearest end.
    const IndexCase indices[] = {{{-50, 5}, 0}, {{4, 5}, 0}, {{6, 5}, 1}, {{14, 5}, 1}, {{16, 5}, 2},
                                 {{3, 25}, 3}, {{8, 25}, 4}, {{50, 500}, 4}};
    for (const IndexCase& c : indices)
        EXPECT_EQ(TextMeshGenerator::GetCursorIndexAtPosition(*generator, rect, c.point), c.index)
            << c.point.x << "," << c.point.y;
}

TEST_F(TextMeshGeneratorTest, ReleaseAllDestroysTheMeshes)
{
    TextMeshGenerator* generator = TextMeshGenerator::Get(Request(NewGridFont()));
    // The ID is read first, because the generator is gone after ReleaseAll; looking the ID up then
    // shows whether the mesh object still exists.
    const int32_t meshID = generator->GetMesh()->GetInstanceID();
    TextMeshGenerator::ReleaseAll();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0u);
    EXPECT_EQ(static_cast<Mesh*>(PPtr<Mesh>(meshID)), nullptr);
}

TEST_F(TextMeshGeneratorTest, TheModuleRunsTheCache)
{
    // The module's frame start collects what was not used lately, and while the module
    // runs a rebuilt font texture releases every laid-out text.
    TextRendering::CreateTextRenderingModule();
    EXPECT_EQ(&TextRendering::TextRenderingFrameStart, GetPlayerLoopHooks().textFrameStart);
    TextMeshGenerator::Get(Request(NewGridFont()));
    SetFrame(10);
    GetPlayerLoopHooks().textFrameStart();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0u);
    TextMeshGenerator::Get(Request(NewGridFont()));
    TextRendering::NotifyTextureRebuilt();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0u);
    // Its end releases the rest and takes its frame step out.
    TextMeshGenerator::Get(Request(NewGridFont()));
    TextRendering::DestroyTextRenderingModule();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 0u);
    EXPECT_EQ(nullptr, GetPlayerLoopHooks().textFrameStart);
    // With the module gone, a rebuilt font texture no longer reaches the cache, so this generator
    // survives the notification.
    TextMeshGenerator::Get(Request(NewGridFont()));
    TextRendering::NotifyTextureRebuilt();
    EXPECT_EQ(TextMeshGenerator::GetCacheSize(), 1u);
}
} // namespace
} // namespace font_test
