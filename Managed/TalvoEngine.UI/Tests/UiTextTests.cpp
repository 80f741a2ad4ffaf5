/*
 * Runs the Text graphic, its font settings and the font tracker against a text generator that
 * produces nothing itself. The populate call only records the scale and size it was given, the
 * vertices come from a list the test fills, and the extents are fixed, so each expected number can
 * be worked out by hand. These values are file-level statics shared by the stubs and the tests:
 * SetUp installs the stubs before it builds a labelled object, and TearDown empties the statics. A
 * test sets font, text and vertices first and then asks for the mesh; to ask again with the same
 * settings it invalidates the render generator.
 */
#include <cmath>

#include "Managed/TalvoEngine.UI/UiText.h"
#include "Managed/TalvoEngine.UI/Tests/UiTestWorld.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

namespace UiTests
{
namespace
{
using ManagedTests::Stub;
using PopulateStub = Stub<"TalvoEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp(TalvoEngine.TextGenerator,System.String,"
                          "TalvoEngine.Font,TalvoEngine.Color&,System.Int32,System.Single,System.Single,TalvoEngine.FontStyle,"
                          "System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,System.Int32,System.Boolean,"
                          "TalvoEngine.TextAnchor,System.Single,System.Single,System.Single,System.Single,System.Boolean,System."
                          "Boolean)",
                          int32_t(TextGenerator*, System::String*, Font*, Color*, int32_t, float, float, FontStyle, int32_t, int32_t,
                                  int32_t, int32_t, int32_t, int32_t, int32_t, TextAnchor, float, float, float, float, int32_t,
                                  int32_t)>;

// What the stubbed font getters report for one font.
struct FakeFont
{
    bool dynamic = true;
    int32_t size = 0;
};

// Keyed by the wrapper's address. The getters look fonts up with at(), which throws for a font
// that did not come from MakeFont.
std::map<const System::Object*, FakeFont> s_Fonts;
// What the engine generates: the glyph vertices, then four it never draws.
std::vector<UIVertex> s_Generated;
// One entry for each populate call, so the length also tells how often the generator ran.
std::vector<float> s_Scales;
std::vector<int32_t> s_Sizes;
// Reported for whichever canvas is asked.
bool s_PixelPerfect = false;

class UiTextTest : public UiWorldTest
{
protected:
    void SetUp() override
    {
        // The world has to exist before MakeRectObject and Add build objects in it.
        UiWorldTest::SetUp();
        // The handle only has to be non-null; no stub here reads through it.
        Stub<"TalvoEngine.TextGenerator::Init()", void(TextGenerator*)>::Set([](TextGenerator* g) { g->m_Ptr = reinterpret_cast<void*>(0x5000); });
        Stub<"TalvoEngine.TextGenerator::Dispose_cpp()", void(TextGenerator*)>::Set();
        // Returning 1 reports success. The text itself is ignored, so a test's string and its
        // vertex list need not agree.
        PopulateStub::Set([](TextGenerator*, System::String*, Font*, Color*, int32_t size, float scale, float, FontStyle, int32_t, int32_t,
                             int32_t, int32_t, int32_t, int32_t, int32_t, TextAnchor, float, float, float, float, int32_t, int32_t) {
            s_Scales.push_back(scale);
            s_Sizes.push_back(size);
            return 1;
        });
        Stub<"TalvoEngine.TextGenerator::GetVerticesInternal(System.Object)", void(TextGenerator*, System::Object*)>::Set(
            [](TextGenerator*, System::Object* list) {
                // The call is declared with a plain object, hence the cast. The list is emptied
                // first so that vertices of an earlier run do not stay in it.
                auto* vertices = static_cast<System::Collections::Generic::List<UIVertex>*>(list);
                vertices->Clear();
                for (const UIVertex& v : s_Generated)
                    vertices->Add(v);
            });
        Stub<"TalvoEngine.TextGenerator::INTERNAL_get_rectExtents(TalvoEngine.Rect&)", void(TextGenerator*, Rect*)>::Set(
            [](TextGenerator*, Rect* out) { *out = Rect(0.0f, 0.0f, 84.0f, 22.0f); });
        Stub<"TalvoEngine.Font::get_dynamic()", icall::Bool(Font*)>::Set([](Font* f) { return icall::ToNative(s_Fonts.at(f).dynamic); });
        Stub<"TalvoEngine.Font::get_fontSize()", int32_t(Font*)>::Set([](Font* f) { return s_Fonts.at(f).size; });
        Stub<"TalvoEngine.Font::get_material()", Material*(Font*)>::Set([](Font*) { return static_cast<Material*>(nullptr); });
        Stub<"TalvoEngine.Canvas::get_pixelPerfect()", icall::Bool(Canvas*)>::Set([](Canvas*) { return icall::ToNative(s_PixelPerfect); });
        // std::round takes halves away from zero, so both -50.5 and 15.5 move outward, to -51 and
        // 16.
        Stub<"TalvoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint(TalvoEngine.Vector2&,TalvoEngine.Transform,TalvoEngine."
             "Canvas,TalvoEngine.Vector2&)",
             void(Vector2*, Transform*, Canvas*, Vector2*)>::Set(
            [](Vector2* point, Transform*, Canvas*, Vector2* out) { *out = Vector2(std::round(point->x), std::round(point->y)); });
        // Odd sides put the rectangle's edges on half units, which gives pixel snapping something
        // to move.
        go = MakeRectObject("Label", nullptr, Vector2(101.0f, 31.0f));
        text = Add<Text>(go);
        font = MakeFont(true, 0);
        vh = aot::New<VertexHelper>();
    }
    void TearDown() override
    {
        // Statics outlive the fixture. Fonts, vertices or tracked texts left here would show up in
        // the next test.
        s_Fonts.clear();
        s_Generated.clear();
        s_Scales.clear();
        s_Sizes.clear();
        s_PixelPerfect = false;
        // The table may still be null when the test never touched the tracker.
        if (UiFontUpdateTracker::s_Tracked != nullptr)
            UiFontUpdateTracker::s_Tracked->Clear();
        Font::textureRebuilt = nullptr;
        UiWorldTest::TearDown();
    }

    Font* MakeFont(bool dynamic, int32_t size)
    {
        auto* f = MakeAsset<Font>("Liberation Sans");
        s_Fonts[f] = FakeFont{dynamic, size};
        return f;
    }
    // n glyph quads at x = 10 * i, 8 wide and 12 high, then the four trailing vertices.
    static void Generate(int32_t glyphs)
    {
        s_Generated.clear();
        // The extra round yields the trailing four: Generate(2) makes 12 vertices, 8 of them for
        // glyphs. Vertex 4 * i is the lower left corner of glyph i.
        for (int32_t i = 0; i < glyphs + 1; ++i)
        {
            float x = 10.0f * static_cast<float>(i);
            for (Vector2 corner : {Vector2(0.0f, 0.0f), Vector2(0.0f, 12.0f), Vector2(8.0f, 12.0f), Vector2(8.0f, 0.0f)})
            {
                UIVertex v{};
                v.position = Vector3(x + corner.x, corner.y, 0.0f);
                s_Generated.push_back(v);
            }
        }
    }
    Vector3 Position(int32_t i)
    {
        UIVertex v{};
        vh->ReadVertex(v, i);
        return v.position;
    }
    Canvas* AddCanvas(float scale)
    {
        Canvas* canvas = Add<Canvas>(go);
        canvas->set_scaleFactor(scale);
        return canvas;
    }

    GameObject* go;
    Text* text;
    Font* font;
    VertexHelper* vh;
};

TEST_F(UiTextTest, GlyphQuadsBecomeTheMeshWithoutTheTrailingFour)
{
    text->set_font(font);
    text->set_text(System::String::New("ab"));
    Generate(2);
    text->OnPopulateMesh(vh);
    // Of the 12 vertices the last four are dropped, leaving two quads of two triangles each, so 12
    // indices.
    ASSERT_EQ(vh->get_vertexCount(), 8);
    EXPECT_EQ(vh->get_indexCount(), 12);
    EXPECT_EQ(Position(4), Vector3(10.0f, 0.0f, 0.0f));
    // A single entry: the generator ran once, at scale 1 because there is no canvas.
    EXPECT_EQ(s_Scales, std::vector<float>{1.0f});

    // Fewer than five vertices: nothing.
    s_Generated.resize(4);
    // Text and settings have not changed, so without this the generator could keep its earlier
    // result and not read the shortened list.
    text->get_renderGenerator()->Invalidate();
    text->OnPopulateMesh(vh);
    // The helper held 8 vertices before, so 0 also shows that it is cleared before the early exit.
    EXPECT_EQ(vh->get_vertexCount(), 0);

    // Without a font the helper is not touched.
    text->set_font(nullptr);
    // One vertex of the test's own: it would vanish if the helper were cleared, and the count
    // would grow if it were filled.
    vh->AddVertex(Vector3(1.0f, 1.0f, 0.0f), Color32(), Vector2());
    text->OnPopulateMesh(vh);
    EXPECT_EQ(vh->get_vertexCount(), 1);
}

TEST_F(UiTextTest, ScaleFactorsAndPixelSnapping)
{
    text->set_font(font);
    text->set_text(System::String::New("a"));
    Canvas* canvas = AddCanvas(2.0f);
    Generate(1);
    text->OnPopulateMesh(vh);
    EXPECT_EQ(s_Scales.back(), 2.0f);
    // Text is generated at twice the size and scaled back by 1 / 2: the corner (8, 12) lands on
    // (4, 6).
    EXPECT_EQ(Position(2), Vector3(4.0f, 6.0f, 0.0f));

    // A pixel-perfect canvas moves every vertex by the anchor point's rounding: the upper
    // left of a 101 x 31 rectangle around its centre is (-50.5, 15.5), rounded here to
    // (-51, 16).
    s_PixelPerfect = true;
    text->get_renderGenerator()->Invalidate();
    text->OnPopulateMesh(vh);
    // The shift is the rounded point less the original: -51 + 50.5 = -0.5 across and 16 - 15.5 =
    // 0.5 up.
    EXPECT_NEAR(Position(2).x, 4.0f - 0.5f, 1e-5f);
    EXPECT_NEAR(Position(2).y, 6.0f + 0.5f, 1e-5f);
    s_PixelPerfect = false;

    // A bitmap font of size 32 asked for 16: pixels per unit 2, size and limits passed as 0.
    Font* bitmap = MakeFont(false, 32);
    text->set_font(bitmap);
    text->set_fontSize(16);
    // For a font that is not dynamic this is the font's own size over the requested one, 32 / 16.
    EXPECT_EQ(text->get_pixelsPerUnit(), 2.0f);
    EXPECT_EQ(text->BuildGenerationSettings(Vector2()).fontSize, 0);
    EXPECT_EQ(text->BuildGenerationSettings(Vector2()).resizeTextMaxSize, 0);
    text->set_fontSize(0);
    // Size 0 cannot be a divisor, so the ratio falls back to 1. The canvas factor is still 2,
    // which shows that it plays no part for a bitmap font.
    EXPECT_EQ(text->get_pixelsPerUnit(), 1.0f);
    (void)canvas;
}

TEST_F(UiTextTest, SettersMarkOnlyOnAChange)
{
    // Cleared by hand so that a mark left from set-up is not taken for one made by the setters.
    // Null and the empty string both count as no change on an empty text.
    text->verticesDirty = false;
    text->set_text(nullptr);
    text->set_text(System::String::New(""));
    EXPECT_FALSE(text->verticesDirty);
    // Marking needs a live graphic; the flag shows whether it was asked.
    int32_t before = UiRebuildRegistry::get_instance()->graphicQueue->get_Count();
    text->set_text(System::String::New("abc"));
    int32_t after = UiRebuildRegistry::get_instance()->graphicQueue->get_Count();
    // A new string object with equal content, which must leave the queue as it was.
    text->set_text(System::String::New("abc"));
    EXPECT_EQ(UiRebuildRegistry::get_instance()->graphicQueue->get_Count(), after);
    EXPECT_EQ(after, before + 1);
    EXPECT_TRUE(text->get_text()->EqualsUTF8("abc"));
    // Null is stored as the empty string, so get_text can be used without a null check afterwards.
    text->set_text(nullptr);
    EXPECT_EQ(text->get_text()->Length(), 0);
}

TEST_F(UiTextTest, StoredSizesAreClamped)
{
    UiFontSettings* settings = UiFontSettings::CreateDefault();
    EXPECT_EQ(settings->get_fontSize(), 14);
    EXPECT_EQ(settings->get_autoSizeMin(), 10);
    EXPECT_EQ(settings->get_autoSizeMax(), 40);
    EXPECT_TRUE(settings->get_richText());
    EXPECT_EQ(settings->get_lineHeightScale(), 1.0f);
    // The fields are written directly and the clamping happens in OnAfterDeserialize. Sizes stay
    // within 0 to 300, and the maximum is not allowed below the minimum: 600 becomes 300, and then
    // 5 is raised to 300.
    settings->m_FontSize = 500;
    settings->m_AutoSizeMin = 600;
    settings->m_AutoSizeMax = 5;
    settings->OnAfterDeserialize();
    EXPECT_EQ(settings->get_fontSize(), 300);
    EXPECT_EQ(settings->get_autoSizeMin(), 300);
    EXPECT_EQ(settings->get_autoSizeMax(), 300);
    // The lower bound: -4 and -1 both become 0.
    settings->m_FontSize = -4;
    settings->m_AutoSizeMin = -1;
    settings->OnAfterDeserialize();
    EXPECT_EQ(settings->get_fontSize(), 0);
    EXPECT_EQ(settings->get_autoSizeMin(), 0);
}

TEST_F(UiTextTest, PreferredSizesComeFromTheLayoutGenerator)
{
    text->set_font(font);
    text->set_text(System::String::New("Burn"));
    AddCanvas(2.0f);
    // The fixed extents of 84 x 22 divided by the canvas factor 2 give 42 x 11.
    EXPECT_EQ(text->get_widthPreferred(), 42.0f);
    EXPECT_EQ(text->get_heightPreferred(), 11.0f);
    EXPECT_EQ(text->get_widthMinimum(), 0.0f);
    EXPECT_EQ(text->get_heightFlexible(), -1.0f);
    // Measuring must leave the render generator uncreated. The field is read directly because the
    // getter would create one.
    EXPECT_EQ(text->renderGenerator, nullptr);
}

TEST_F(UiTextTest, TrackerFollowsTheFontsTexts)
{
    text->set_font(font);
    auto* other = Add<Text>(MakeRectObject("Other"));
    other->set_font(font);
    UiFontUpdateTracker::Track(text);
    UiFontUpdateTracker::Track(other);
    // Tracking the same text twice keeps one entry, so the single Untrack below is enough to
    // remove it.
    UiFontUpdateTracker::Track(other);
    EXPECT_NE(Font::textureRebuilt, nullptr);
    UiFontUpdateTracker::Untrack(text);
    // The handler stays while any text is tracked and goes with the last one, along with the
    // font's entry in the table.
    EXPECT_NE(Font::textureRebuilt, nullptr);
    UiFontUpdateTracker::Untrack(other);
    EXPECT_EQ(Font::textureRebuilt, nullptr);
    EXPECT_EQ(UiFontUpdateTracker::get_tracked()->get_Count(), 0);
}

TEST_F(UiTextTest, ATextLeavingDuringTheNotificationDoesNotHideTheNext)
{
    text->set_font(font);
    auto* other = Add<Text>(MakeRectObject("Other"));
    other->set_font(font);
    UiFontUpdateTracker::Track(text);
    UiFontUpdateTracker::Track(other);
    // Set by hand, as nothing was generated. Finding it cleared afterwards proves that this text
    // was told.
    other->get_renderGenerator()->m_HasGenerated = true;
    // The first text is gone: it takes itself out while it is told.
    Destroy(text);
    // Removing an entry during the walk can move a later one into its place, and a walk that
    // simply stepped on would miss it.
    Font::InvokeTextureRebuilt_Internal(font);
    EXPECT_FALSE(other->get_renderGenerator()->m_HasGenerated);
    // Only the destroyed text has left; the other is still tracked.
    EXPECT_EQ(UiFontUpdateTracker::get_tracked()->get_Item(font)->get_Count(), 1);
}
} // namespace
} // namespace UiTests
