// Stencil masks (ids and masks per depth, shared counted variants, the depth limit) and
// rectangle masks (intersections, strict culling, re-culling, detaching).
#include "Managed/TalvoEngine.UI/Tests/UiGraphicWorld.h"

using namespace UiTests;

namespace
{
// The stencil settings of one material as plain integers, in the order the expected values are
// listed: id, operation, comparison, read mask, write mask, colour mask.
struct Stencil
{
    int id, op, compare, read, write, colour;
};

class UiMasking : public UiGraphicWorld
{
protected:
    void SetUp() override
    {
        UiGraphicWorld::SetUp();
        m_Canvas = MakeCanvas("Canvas");
    }
    // A panel with a graphic and a mask under `parent`.
    Mask* MaskedPanel(const char* name, GameObject* parent)
    {
        // The graphic is added before the mask is enabled, so the mask has something to work on
        // from its first moment.
        GameObject* go = MakeUi(name, parent);
        AddGraphic<TestGraphic>(go);
        return Enable(Add<Mask>(go, false));
    }
    static Stencil StencilOf(Material* material)
    {
        MaterialRecord& m = MaterialOf(material);
        return Stencil{static_cast<int>(m.values["_StencilRef"]),      static_cast<int>(m.values["_StencilPass"]),
                       static_cast<int>(m.values["_StencilCompare"]),  static_cast<int>(m.values["_StencilReadMask"]),
                       static_cast<int>(m.values["_StencilWriteMask"]), static_cast<int>(m.values["_ColorWriteMask"])};
    }
    static void ExpectStencil(Stencil expected, Material* material, const char* what)
    {
        Stencil got = StencilOf(material);
        // Comparing field by field makes a failure name the setting that differs, which a single
        // comparison of the whole struct would not.
        EXPECT_EQ(expected.id, got.id) << what;
        EXPECT_EQ(expected.op, got.op) << what;
        EXPECT_EQ(expected.compare, got.compare) << what;
        EXPECT_EQ(expected.read, got.read) << what;
        EXPECT_EQ(expected.write, got.write) << what;
        EXPECT_EQ(expected.colour, got.colour) << what;
    }

    Canvas* m_Canvas = nullptr;
};

TEST_F(UiMasking, NestedMasksWriteAndTestTheirLevels)
{
    Mask* outer = MaskedPanel("Outer", m_Canvas->get_gameObject());
    Mask* middle = MaskedPanel("Middle", outer->get_gameObject());
    Mask* inner = MaskedPanel("Inner", middle->get_gameObject());
    TestGraphic* image = AddGraphic<TestGraphic>(MakeUi("Image", inner->get_gameObject()));
    RunFrame();
    // Each depth owns one stencil bit and writes it together with its ancestors' bits, so the ids
    // run 1, 3, 7. Below the outermost mask the read mask covers just the ancestors' bits: Inner
    // reads 3 and writes 7. The pop material has a colour mask of 0, so it draws nothing visible,
    // and it takes the id back to the parent's, 7 to 3 for Inner and 3 to 1 for Middle.
    struct Level
    {
        Mask* mask;
        Stencil write, pop;
    } levels[] = {
        {outer, {1, 2, 8, 255, 255, 15}, {1, 1, 8, 255, 255, 0}},
        {middle, {3, 2, 3, 1, 3, 15}, {1, 2, 3, 1, 3, 0}},
        {inner, {7, 2, 3, 3, 7, 15}, {3, 2, 3, 3, 7, 0}},
    };
    for (const Level& level : levels)
    {
        RendererRecord& drawn = RendererOf(level.mask->get_maskGraphic());
        ExpectStencil(level.write, drawn.material, "mask");
        ExpectStencil(level.pop, drawn.popMaterial, "pop");
        EXPECT_EQ(1, drawn.popCount);
        EXPECT_TRUE(drawn.hasPop);
    }
    // The image lies under three masks, so it tests all three bits with 7 and leaves the stencil
    // alone with a write mask of 0.
    ExpectStencil({7, 0, 3, 7, 0, 15}, RendererOf(image).material, "image");
    // Alpha clipping is switched on for the mask's material, so transparent pixels of its graphic
    // do not count as part of the mask's shape. The plain image does not need it.
    EXPECT_TRUE(MaterialOf(RendererOf(outer->get_maskGraphic()).material).keywords.count("TALVO_UI_ALPHACLIP"));
    EXPECT_FALSE(MaterialOf(RendererOf(image).material).keywords.count("TALVO_UI_ALPHACLIP"));
}

TEST_F(UiMasking, EightLevelsWorkAndTheNinthLogsAndChangesNothing)
{
    GameObject* parent = m_Canvas->get_gameObject();
    std::vector<Mask*> masks;
    for (int i = 0; i < 9; ++i)
    {
        masks.push_back(MaskedPanel(("Mask" + std::to_string(i)).c_str(), parent));
        parent = masks.back()->get_gameObject();
    }
    RunFrame();
    // The eighth mask uses the last of eight bits: id 255, with the 127 of its seven ancestors as
    // read mask. A ninth would need a bit beyond 255, so it keeps the default material.
    ExpectStencil({255, 2, 3, 127, 255, 15}, RendererOf(masks[7]->get_maskGraphic()).material, "depth 7");
    EXPECT_EQ(DefaultMaterial(), RendererOf(masks[8]->get_maskGraphic()).material);
    std::vector<std::string> log = TakeLog();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("Error: A mask is nested more than eight levels deep; masks below the eighth level do nothing.", log[0]);
}

TEST_F(UiMasking, HiddenMaskGraphicAndUnmaskedImages)
{
    Mask* mask = MaskedPanel("Mask", m_Canvas->get_gameObject());
    mask->set_showGraphic(false);
    TestGraphic* free = AddGraphic<TestGraphic>(MakeUi("Free", mask->get_gameObject()));
    free->set_allowMasking(false);
    TestGraphic* masked = AddGraphic<TestGraphic>(MakeUi("Masked", mask->get_gameObject()));
    RunFrame();
    // Hiding the graphic clears just the colour mask. The stencil is still written, which is why
    // the masked child below goes on testing id 1.
    EXPECT_EQ(0, StencilOf(RendererOf(mask->get_maskGraphic()).material).colour);
    EXPECT_EQ(DefaultMaterial(), RendererOf(free).material);
    // A graphic that opts out of masking has depth 0 and the default material, although its parent
    // is a mask.
    EXPECT_EQ(0, free->stencilDepth);
    ExpectStencil({1, 0, 3, 1, 0, 15}, RendererOf(masked).material, "masked");
}

TEST_F(UiMasking, AnOverridingCanvasStartsANewStencilStack)
{
    Mask* outer = MaskedPanel("Outer", m_Canvas->get_gameObject());
    Canvas* sorted = MakeCanvas("Sorted", outer->get_gameObject());
    // This flag cuts the search for masks above. Without it Inner would be at depth 1 with id 3;
    // with it Inner gets the values of an outermost mask and the image counts one level, not two.
    CanvasOf(sorted).overrideSorting = true;
    Mask* inner = MaskedPanel("Inner", sorted->get_gameObject());
    TestGraphic* image = AddGraphic<TestGraphic>(MakeUi("Image", inner->get_gameObject()));
    RunFrame();
    ExpectStencil({1, 2, 8, 255, 255, 15}, RendererOf(inner->get_maskGraphic()).material, "inner mask");
    EXPECT_EQ(1, image->stencilDepth);
}

TEST_F(UiMasking, VariantsAreSharedCountedAndDestroyedWithTheirLastUser)
{
    Mask* mask = MaskedPanel("Mask", m_Canvas->get_gameObject());
    TestGraphic* a = AddGraphic<TestGraphic>(MakeUi("A", mask->get_gameObject()));
    TestGraphic* b = AddGraphic<TestGraphic>(MakeUi("B", mask->get_gameObject()));
    RunFrame();
    // Both graphics start from the same material and need the same stencil settings, so the cache
    // hands out one variant and counts two users. The mask's own materials have other settings and
    // form entries of their own.
    Material* shared = RendererOf(a).material;
    EXPECT_EQ(shared, RendererOf(b).material);
    auto* entries = UiStencilMaterialCache::get_entries();
    int users = 0;
    for (int32_t i = 0; i < entries->get_Count(); ++i)
        if (entries->get_Item(i)->customMaterial == shared)
            users = entries->get_Item(i)->count;
    EXPECT_EQ(2, users);
    // The first user to leave just lowers the count. The variant may be destroyed only when the
    // second goes, or B would be drawing with a destroyed material.
    Disable(a);
    EXPECT_FALSE(MaterialOf(shared).destroyed);
    Disable(b);
    EXPECT_TRUE(MaterialOf(shared).destroyed);
}

TEST_F(UiMasking, CacheAddRules)
{
    Material* base = MakeMaterial("Base");
    // These settings would change nothing, so the base material itself comes back and no entry is
    // made. In the next call the colour mask of 0 alone is enough to need a variant.
    EXPECT_EQ(base, UiStencilMaterialCache::Add(base, 0, 0, 8, 15));
    EXPECT_EQ(0, UiStencilMaterialCache::get_entries()->get_Count());
    Material* writeOnly = UiStencilMaterialCache::Add(base, 0, 0, 8, 0);
    EXPECT_NE(base, writeOnly);
    EXPECT_EQ(1, UiStencilMaterialCache::get_entries()->get_Count());
    UiStencilMaterialCache::Remove(base); // not a variant: nothing
    EXPECT_EQ(1, UiStencilMaterialCache::get_entries()->get_Count());

    Material* plain = MakeMaterial("Plain", false);
    // A shader without the stencil property cannot mask, so the material is returned as it is with
    // a log line, and the graphic can still be drawn.
    EXPECT_EQ(plain, UiStencilMaterialCache::Add(plain, 1, 2, 8, 15));
    std::vector<std::string> log = TakeLog();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("Log: Material Plain cannot be used for masking: its shader has no _StencilRef property.", log[0]);
}

TEST_F(UiMasking, ClipRectanglesIntersectAndTouchingOnesAreNotValid)
{
    // The overlap runs from the larger minimum to the smaller maximum: 50 to 100 on both axes, so
    // 50 by 50. The last pair shares just the line x = 10, which leaves a width of 0 and counts as
    // no overlap. An invalid result is the zero rectangle.
    struct Case
    {
        Rect a, b, expected;
        bool valid;
    } cases[] = {
        {Rect(0, 0, 100, 100), Rect(50, 50, 100, 100), Rect(50, 50, 50, 50), true},
        {Rect(0, 0, 10, 10), Rect(20, 20, 10, 10), Rect(), false},
        {Rect(0, 0, 10, 10), Rect(10, 0, 10, 10), Rect(), false},
    };
    for (const Case& c : cases)
    {
        GameObject* outerGo = MakeUi("Outer", m_Canvas->get_gameObject());
        GameObject* innerGo = MakeUi("Inner", outerGo);
        PlaceOf(outerGo).rect = c.a;
        PlaceOf(innerGo).rect = c.b;
        Add<RectMask2D>(outerGo);
        RectMask2D* inner = Add<RectMask2D>(innerGo);
        auto* masks = aot::New<RectMask2D::MaskList>();
        UiMaskUtility::CollectRectMasksAbove(inner, masks);
        // The list holds the starting mask as well as the one above it. Panels left from earlier
        // cases are siblings under the canvas, not ancestors, so the count stays 2.
        ASSERT_EQ(2, masks->get_Count());
        bool valid = true;
        Rect r = UiClipUtility::FindClipRect(masks, valid);
        EXPECT_EQ(c.valid, valid);
        EXPECT_EQ(c.expected.m_XMin, r.m_XMin);
        EXPECT_EQ(c.expected.m_YMin, r.m_YMin);
        EXPECT_EQ(c.expected.m_Width, r.m_Width);
        EXPECT_EQ(c.expected.m_Height, r.m_Height);
    }
}

TEST_F(UiMasking, RectMaskClipsCullsStrictlyAndReleasesItsTargets)
{
    GameObject* panel = MakeUi("Panel", m_Canvas->get_gameObject());
    PlaceOf(panel).rect = Rect(0, 0, 100, 100);
    RectMask2D* mask = Enable(Add<RectMask2D>(panel, false));
    GameObject* inside = MakeUi("Inside", panel);
    PlaceOf(inside).rect = Rect(10, 10, 20, 20);
    GameObject* touching = MakeUi("Touching", panel);
    PlaceOf(touching).rect = Rect(100, 0, 20, 20);
    TestGraphic* seen = AddGraphic<TestGraphic>(inside);
    TestGraphic* edge = AddGraphic<TestGraphic>(touching);
    // The listener is a lambda without captures, so it can reach these only as statics. They are
    // reset below because statics keep their values if the test runs again in the same process.
    static int s_CullEvents = 0;
    static bool s_LastCulled = false;
    s_CullEvents = 0;
    edge->get_cullStateChanged()->AddListener(aot::MakeDelegate<Events::ScriptEventAction<bool>>([](bool culled) {
        ++s_CullEvents;
        s_LastCulled = culled;
    }));
    RunFrame();
    EXPECT_TRUE(RendererOf(seen).clipping);
    EXPECT_EQ(100.0f, RendererOf(seen).clipRect.m_Width);
    EXPECT_FALSE(RendererOf(seen).cull);
    // The graphic begins at x = 100, exactly where the panel ends. Sharing an edge is not
    // overlapping, so it is culled, and the listener hears of that change once.
    EXPECT_TRUE(RendererOf(edge).cull);
    EXPECT_EQ(1, s_CullEvents);
    EXPECT_TRUE(s_LastCulled);
    EXPECT_TRUE(edge->verticesDirty); // culled: not rebuilt

    // Growing the clip rectangle uncovers the unmoved graphic in the same frame.
    RendererOf(edge).hasMoved = false;
    PlaceOf(panel).rect = Rect(0, 0, 150, 100);
    RunFrame();
    EXPECT_FALSE(RendererOf(edge).cull);
    EXPECT_EQ(2, s_CullEvents);
    EXPECT_FALSE(s_LastCulled);
    EXPECT_FALSE(edge->verticesDirty);

    // Leaving the mask turns clipping off and uncovers the graphic.
    RendererOf(edge).cull = true;
    Disable(mask);
    EXPECT_FALSE(RendererOf(seen).clipping);
    EXPECT_FALSE(RendererOf(edge).cull);
    EXPECT_EQ(nullptr, seen->parentRectMask);
}

TEST_F(UiMasking, MaskAndRectMaskFilterRaycastsOnlyWhileEnabled)
{
    Mask* mask = MaskedPanel("Mask", m_Canvas->get_gameObject());
    EXPECT_TRUE(mask->AcceptsRaycastAt(Vector2(50, 50), nullptr));
    // The point at x = 150 lies outside the mask's rectangle, so it is refused while the mask is
    // enabled. Once disabled, the mask no longer filters and accepts the same point.
    EXPECT_FALSE(mask->AcceptsRaycastAt(Vector2(150, 50), nullptr));
    Disable(mask);
    EXPECT_TRUE(mask->AcceptsRaycastAt(Vector2(150, 50), nullptr));
    EXPECT_THROW(mask->IsMaskingEnabled(), aot::ManagedException);
}
} // namespace
