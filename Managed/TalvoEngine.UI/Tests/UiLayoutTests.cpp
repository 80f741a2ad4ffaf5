/*
 * Builds small trees of rectangles, lets the layout and canvas-scaling code run on them, and
 * compares the resulting sizes, positions and queue contents with hand-computed numbers. In the
 * layout half a test adds size sources and groups, then either calls RebuildNow for an immediate
 * pass or looks at the registry's shared queue, which MarkForRebuild and the setters fill and
 * PerformRebuild drains. Because that queue and the entry pool are shared state, tests clear the
 * queue between steps or compare counts before and after. The scaler half sets up one canvas per
 * fixture, changes the screen or the scaler, and calls OnEnable or Update by hand before reading
 * the canvas.
 */
#include <cmath>

#include "Managed/TalvoEngine.UI/CanvasScaler.h"
#include "Managed/TalvoEngine.UI/LayoutGroups.h"
#include "Managed/TalvoEngine.UI/Tests/UiTestWorld.h"

namespace UiTests
{
namespace
{
// Horizontal and Vertical both return the offset in x and the size in y, so one Vector2 comparison
// checks a child's whole placement on one axis.
class UiLayoutTest : public UiWorldTest
{
protected:
    static UiRebuildRegistry::ElementSet* Queue() { return UiRebuildRegistry::get_instance()->layoutQueue; }
    // The root each queued entry rebuilds.
    static std::vector<std::string> QueuedRoots()
    {
        std::vector<std::string> roots;
        for (int32_t i = 0; i < Queue()->get_Count(); ++i)
            roots.push_back(TextOf(Queue()->get_Item(i)->get_transform()));
        return roots;
    }
    // In each vector x is the width value and y the height value. The default priority 0 lies
    // below a LayoutElement's 1, so a LayoutElement on the same object overrides these numbers
    // wherever it has a value to give.
    static SizeSource* Sized(GameObject* go, Vector2 minimum, Vector2 preferred, Vector2 flexible, int32_t priority = 0)
    {
        auto* source = Add<SizeSource>(go);
        source->minimum = minimum;
        source->preferred = preferred;
        source->flexible = flexible;
        source->priority = priority;
        return source;
    }
    // Distance from the parent's left edge to the child's, and the child's width, as a
    // group placed it (anchors pinned to the left edge).
    static Vector2 Horizontal(GameObject* child)
    {
        // The anchored position leads to the pivot, so the part of the width left of the pivot is
        // taken off: position 35, width 50 and pivot 0.5 give a left edge at 10. sizeDelta equals
        // the width only while both anchors share one x, which is why the helper suits
        // group-placed children.
        RectTransform* rect = RectOf(child);
        float width = rect->get_sizeDelta().x;
        return Vector2(rect->get_anchoredPosition().x - width * rect->get_pivot().x, width);
    }
    // Distance from the parent's top edge, and the height.
    static Vector2 Vertical(GameObject* child)
    {
        // Anchored y grows upwards, so it is negated, and the part of the height above the pivot
        // is (1 - pivot) * height. With y -35, height 50 and pivot 0.5 the top distance is 35 - 25
        // = 10.
        RectTransform* rect = RectOf(child);
        float height = rect->get_sizeDelta().y;
        return Vector2(-rect->get_anchoredPosition().y - (1.0f - rect->get_pivot().y) * height, height);
    }
};

TEST_F(UiLayoutTest, QueriesCombineSourcesByPriority)
{
    GameObject* empty = MakeRectObject("Empty");
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        EXPECT_EQ(LayoutQuery::MinimumAlong(RectOf(empty), axis), 0.0f);
        EXPECT_EQ(LayoutQuery::PreferredAlong(RectOf(empty), axis), 0.0f);
        EXPECT_EQ(LayoutQuery::FlexibleAlong(RectOf(empty), axis), 0.0f);
    }
    // A fresh LayoutElement has no values set, and the queries must still answer 0 rather than
    // pass an unset marker on to their callers.
    Add<LayoutElement>(empty);
    EXPECT_EQ(LayoutQuery::PreferredAlong(RectOf(empty), 0), 0.0f);
    EXPECT_EQ(LayoutQuery::FlexibleAlong(RectOf(empty), 1), 0.0f);

    // The element's priority 1 wins outright, even with a smaller value.
    GameObject* go = MakeRectObject("Mixed");
    Sized(go, Vector2(0.0f, 0.0f), Vector2(120.0f, 0.0f), Vector2(0.0f, 0.0f));
    auto* element = Add<LayoutElement>(go);
    element->set_widthPreferred(50.0f);
    EXPECT_EQ(LayoutQuery::WidthPreferredOf(RectOf(go)), 50.0f);
    // A negative value means that the element has no say, so the query falls back to the priority
    // 0 source and its 120. Zero would not do the same, since it is a real value.
    element->set_widthPreferred(-1.0f);
    EXPECT_EQ(LayoutQuery::WidthPreferredOf(RectOf(go)), 120.0f);

    // Within one priority the largest value; a disabled element takes no part.
    auto* second = Add<LayoutElement>(go);
    element->set_widthPreferred(50.0f);
    second->set_widthPreferred(80.0f);
    EXPECT_EQ(LayoutQuery::WidthPreferredOf(RectOf(go)), 80.0f);
    SetEnabled(second, false);
    EXPECT_EQ(LayoutQuery::WidthPreferredOf(RectOf(go)), 50.0f);

    // Preferred is never below minimum.
    element->set_widthMinimum(100.0f);
    // The preferred width set on the element is still 50, but its minimum of 100 is larger, so the
    // preferred query answers 100.
    EXPECT_EQ(LayoutQuery::WidthPreferredOf(RectOf(go)), 100.0f);
    EXPECT_EQ(LayoutQuery::WidthMinimumOf(RectOf(go)), 100.0f);

    // A destroyed rectangle answers 0.
    Destroy(RectOf(go));
    EXPECT_EQ(LayoutQuery::WidthPreferredOf(RectOf(go)), 0.0f);
}

TEST_F(UiLayoutTest, MarkingClimbsToTheOutermostActiveGroup)
{
    GameObject* outer = MakeRectObject("Outer");
    GameObject* middle = MakeRectObject("Middle", outer);
    GameObject* inner = MakeRectObject("Inner", middle);
    GameObject* leaf = MakeRectObject("Leaf", inner);
    Add<VerticalLayoutGroup>(outer);
    auto* middleGroup = Add<VerticalLayoutGroup>(middle);
    Add<HorizontalLayoutGroup>(inner);

    // The leaf has no group itself. The climb passes Inner and Middle and ends at Outer, and just
    // that root is queued because its rebuild descends through the others.
    LayoutRebuildEntry::MarkForRebuild(RectOf(leaf));
    EXPECT_EQ(QueuedRoots(), std::vector<std::string>{"Outer"});
    // The same root again: one entry, the spare one goes back to the pool.
    int32_t active = LayoutRebuildEntry::Pool()->get_activeCount();
    LayoutRebuildEntry::MarkForRebuild(RectOf(inner));
    EXPECT_EQ(QueuedRoots(), std::vector<std::string>{"Outer"});
    EXPECT_EQ(LayoutRebuildEntry::Pool()->get_activeCount(), active);

    Queue()->Clear();
    // The climb needs an unbroken chain of enabled groups. With Middle's group off it stops at
    // Inner, even though Outer's group is still enabled further up.
    SetEnabled(middleGroup, false);
    LayoutRebuildEntry::MarkForRebuild(RectOf(leaf));
    EXPECT_EQ(QueuedRoots(), std::vector<std::string>{"Inner"});

    // No applier of its own and none above: nothing.
    Queue()->Clear();
    GameObject* lone = MakeRectObject("Lone");
    // A LayoutElement reports sizes but places nothing, so it does not make its rectangle a root
    // worth rebuilding.
    Add<LayoutElement>(lone);
    LayoutRebuildEntry::MarkForRebuild(RectOf(lone));
    EXPECT_TRUE(QueuedRoots().empty());
    // Marking null is accepted and queues nothing, unlike RebuildNow, which throws on null.
    LayoutRebuildEntry::MarkForRebuild(nullptr);
    EXPECT_TRUE(QueuedRoots().empty());
}

TEST_F(UiLayoutTest, QueuedRootsRebuildInTheRegistryPassAndReturnToThePool)
{
    GameObject* group = MakeRectObject("Group", nullptr, Vector2(300.0f, 100.0f));
    GameObject* a = MakeRectObject("A", group);
    Sized(a, Vector2(0.0f, 0.0f), Vector2(50.0f, 20.0f), Vector2(0.0f, 0.0f));
    auto* row = Add<HorizontalLayoutGroup>(group);
    // This change from the growing default is what queues the root; adding the group alone queues
    // nothing. It also keeps the child at its preferred 50 instead of stretching it over the 300
    // wide row.
    row->set_growChildWidth(false);
    ASSERT_EQ(Queue()->get_Count(), 1);
    // Taken while the entry is still queued, so the count includes it. After the pass it must be
    // exactly one lower, otherwise entries would leak from the pool with each rebuild.
    int32_t active = LayoutRebuildEntry::Pool()->get_activeCount();
    UiRebuildRegistry::get_instance()->PerformRebuild();
    EXPECT_EQ(Queue()->get_Count(), 0);
    EXPECT_EQ(LayoutRebuildEntry::Pool()->get_activeCount(), active - 1);
    EXPECT_EQ(Horizontal(a).y, 50.0f);
}

TEST_F(UiLayoutTest, PassesVisitOnlyLiveParticipants)
{
    GameObject* root = MakeRectObject("Root");
    GameObject* child = MakeRectObject("Child", root);
    GameObject* grandchild = MakeRectObject("Grandchild", child);
    auto* rootSource = Sized(root, Vector2(), Vector2(), Vector2());
    auto* grandSource = Sized(grandchild, Vector2(), Vector2(), Vector2());
    // The child has no size source: the descent stops there.
    LayoutRebuildEntry::RebuildNow(RectOf(root));
    // The counters record how often a pass asked the source for input: once per axis in one
    // rebuild.
    EXPECT_EQ(rootSource->widthInputs, 1);
    EXPECT_EQ(rootSource->heightInputs, 1);
    EXPECT_EQ(grandSource->widthInputs, 0);
    Sized(child, Vector2(), Vector2(), Vector2());
    LayoutRebuildEntry::RebuildNow(RectOf(root));
    // Giving the child a source opens the way down. The count is 1 and not 2 because the first
    // rebuild never got as far as the grandchild.
    EXPECT_EQ(grandSource->widthInputs, 1);
    EXPECT_THROW(LayoutRebuildEntry::RebuildNow(nullptr), aot::ManagedException);
}

TEST_F(UiLayoutTest, ContentSizeFitterTakesTheGroupsSizes)
{
    GameObject* go = MakeRectObject("Fitted", nullptr, Vector2(10.0f, 10.0f));
    GameObject* a = MakeRectObject("A", go);
    GameObject* b = MakeRectObject("B", go);
    Sized(a, Vector2(30.0f, 5.0f), Vector2(60.0f, 10.0f), Vector2());
    Sized(b, Vector2(20.0f, 5.0f), Vector2(40.0f, 10.0f), Vector2());
    auto* row = Add<HorizontalLayoutGroup>(go);
    row->set_gap(4.0f);
    auto* fitter = Add<ContentSizeFitter>(go);
    LayoutRebuildEntry::RebuildNow(RectOf(go));
    // A new fitter leaves both axes alone, so the 10 by 10 size survives a rebuild until a fit
    // mode is chosen.
    EXPECT_EQ(RectOf(go)->get_sizeDelta(), Vector2(10.0f, 10.0f));

    fitter->set_widthFit(SizeFitMode::MinSize);
    fitter->set_heightFit(SizeFitMode::PreferredSize);
    LayoutRebuildEntry::RebuildNow(RectOf(go));
    // The minimum width is 30 + 20 plus the gap of 4, which gives 54. Height is the cross axis of
    // a row, so its preferred size is the larger child's 10 and not a sum.
    EXPECT_EQ(RectOf(go)->get_rect().get_width(), 54.0f);
    EXPECT_EQ(RectOf(go)->get_rect().get_height(), 10.0f);
    // The children were placed in the fitted width: minimum sizes.
    EXPECT_EQ(Horizontal(a), Vector2(0.0f, 30.0f));
    // The second child starts after the first one's 30 and the gap of 4. Had the children been
    // placed before the fitter set the width, they would have been laid out for the old width of
    // 10.
    EXPECT_EQ(Horizontal(b), Vector2(34.0f, 20.0f));
}

TEST_F(UiLayoutTest, ContentSizeFitterAnswersToItsOtherNames)
{
    GameObject* go = MakeRectObject("Fitted", nullptr, Vector2(10.0f, 10.0f));
    GameObject* a = MakeRectObject("A", go);
    Sized(a, Vector2(30.0f, 5.0f), Vector2(60.0f, 12.0f), Vector2());
    Add<HorizontalLayoutGroup>(go);
    auto* fitter = Add<ContentSizeFitter>(go);
    // horizontalFit and verticalFit are widthFit and heightFit.
    fitter->set_horizontalFit(ContentSizeFitter::FitMode::PreferredSize);
    fitter->set_verticalFit(ContentSizeFitter::FitMode::MinSize);
    // Both pairs of names reach the same stored modes, so a value written through one pair must
    // come back through the other, here in both directions.
    EXPECT_EQ(fitter->get_widthFit(), SizeFitMode::PreferredSize);
    EXPECT_EQ(fitter->get_heightFit(), SizeFitMode::MinSize);
    fitter->set_heightFit(SizeFitMode::PreferredSize);
    EXPECT_EQ(fitter->get_verticalFit(), ContentSizeFitter::FitMode::PreferredSize);
    LayoutRebuildEntry::RebuildNow(RectOf(go));
    EXPECT_EQ(RectOf(go)->get_rect().get_width(), 60.0f);
    EXPECT_EQ(RectOf(go)->get_rect().get_height(), 12.0f);
    // SetLayoutHorizontal and SetLayoutVertical are the two layout steps.
    RectOf(go)->set_sizeDelta(Vector2(1.0f, 1.0f));
    // Each step may touch its own axis only: from 1 by 1 the first call gives 60 by 1, and the
    // second then fills in the height of 12.
    fitter->SetLayoutHorizontal();
    EXPECT_EQ(RectOf(go)->get_sizeDelta(), Vector2(60.0f, 1.0f));
    fitter->SetLayoutVertical();
    EXPECT_EQ(RectOf(go)->get_sizeDelta(), Vector2(60.0f, 12.0f));

    // The managed names are both there, with the nested mode type.
    aot::Class* klass = ContentSizeFitter::StaticClass();
    for (const char* name : {"get_horizontalFit", "set_verticalFit", "get_widthFit", "set_heightFit", "SetLayoutHorizontal",
                             "SetLayoutVertical", "SetDirty", "ApplyWidthLayout", "ApplyHeightLayout"})
        EXPECT_NE(aot::FindMethodInHierarchy(klass, name, 0), nullptr) << name;
    EXPECT_EQ(aot::ClassOf<ContentSizeFitter::FitMode>()->fullName, "TalvoEngine.UI.ContentSizeFitter/FitMode");
}

TEST_F(UiLayoutTest, AspectRatioFitterAppliesAtOnce)
{
    GameObject* parent = MakeRectObject("Parent", nullptr, Vector2(400.0f, 300.0f));
    GameObject* go = MakeRectObject("Go", parent, Vector2(200.0f, 50.0f));
    auto* fitter = Add<AspectRatioFitter>(go);
    // The ratio is width divided by height, so the width of 200 yields a height of 100. The
    // setters change the rectangle directly, and the layout queue stays empty.
    fitter->set_ratio(2.0f);
    fitter->set_fitMode(AspectFitMode::WidthControlsHeight);
    EXPECT_EQ(RectOf(go)->get_rect().get_height(), 100.0f);
    EXPECT_TRUE(QueuedRoots().empty());

    // The parent is 400 by 300 and the ratio 2. Fitting takes the full width, 400 by 200, since
    // the full height would need a width of 600. Enveloping takes the full height, 600 by 300,
    // since the full width would leave 100 of the height uncovered.
    struct Case
    {
        AspectFitMode mode;
        Vector2 size;
    } cases[] = {{AspectFitMode::FitInParent, Vector2(400.0f, 200.0f)}, {AspectFitMode::EnvelopeParent, Vector2(600.0f, 300.0f)}};
    for (const Case& c : cases)
    {
        fitter->set_fitMode(c.mode);
        Rect r = RectOf(go)->get_rect();
        EXPECT_EQ(r.get_size(), c.size) << static_cast<int>(c.mode);
    }

    // Under an object that is not a rectangle the parent size is zero.
    GameObject* plain = MakeObject("Plain");
    GameObject* orphan = MakeRectObject("Orphan", plain, Vector2(30.0f, 30.0f));
    auto* orphanFitter = Add<AspectRatioFitter>(orphan);
    orphanFitter->set_fitMode(AspectFitMode::FitInParent);
    EXPECT_EQ(RectOf(orphan)->get_sizeDelta(), Vector2(0.0f, 0.0f));
}

// width, insets, gap, grow, anchor -> child widths and left edges
TEST_F(UiLayoutTest, HorizontalGroupExamples)
{
    // Two children of 50, a gap of 5 and insets of 10 and 10 prefer 125. In 300 the surplus is
    // 175: centred, the row starts at 10 + 87.5 = 97.5; growing, each child gets 87.5 more, so
    // 137.5, and the second starts at 10 + 137.5 + 5 = 152.5. In 100 the space lies between the
    // minimum 25 and the preferred 125 at 0.75, so each child gets 37.5 and the second starts at
    // 52.5.
    struct Case
    {
        float width;
        bool grow;
        TextAnchor anchor;
        float left0, left1, size;
    } cases[] = {
        {300.0f, false, TextAnchor::UpperLeft, 10.0f, 65.0f, 50.0f},
        {300.0f, false, TextAnchor::MiddleCenter, 97.5f, 152.5f, 50.0f},
        {300.0f, true, TextAnchor::UpperLeft, 10.0f, 152.5f, 137.5f},
        {100.0f, false, TextAnchor::UpperLeft, 10.0f, 52.5f, 37.5f},
    };
    for (const Case& c : cases)
    {
        GameObject* go = MakeRectObject("Row", nullptr, Vector2(c.width, 40.0f));
        GameObject* a = MakeRectObject("A", go);
        GameObject* b = MakeRectObject("B", go);
        Sized(a, Vector2(0.0f, 0.0f), Vector2(50.0f, 10.0f), Vector2(0.0f, 0.0f));
        Sized(b, Vector2(0.0f, 0.0f), Vector2(50.0f, 10.0f), Vector2(0.0f, 0.0f));
        auto* row = Add<HorizontalLayoutGroup>(go);
        row->set_edgeInsets(aot::New<RectOffset>(10, 10, 0, 0));
        row->set_gap(5.0f);
        row->set_growChildWidth(c.grow);
        row->set_growChildHeight(false);
        row->set_childAnchor(c.anchor);
        LayoutRebuildEntry::RebuildNow(RectOf(go));
        // The children's minimum is 0, so the insets of 20 and the gap of 5 remain. Insets and gap
        // are counted in the group's own sizes, which lets an enclosing group reserve room for
        // them.
        EXPECT_EQ(row->get_widthMinimum(), 25.0f);
        EXPECT_EQ(row->get_widthPreferred(), 125.0f);
        // Growing treats each child as having a flexible size of at least 1, although both sources
        // say 0, so two children add up to 2.
        EXPECT_EQ(row->get_widthFlexible(), c.grow ? 2.0f : 0.0f);
        EXPECT_EQ(Horizontal(a), Vector2(c.left0, c.size)) << c.width << " " << c.grow;
        EXPECT_EQ(Horizontal(b), Vector2(c.left1, c.size)) << c.width << " " << c.grow;
        // Cross axis: a fixed child keeps its preferred height.
        EXPECT_EQ(Vertical(a).y, 10.0f);
    }
}

TEST_F(UiLayoutTest, VerticalGroupExchangesTheAxes)
{
    GameObject* go = MakeRectObject("Column", nullptr, Vector2(200.0f, 300.0f));
    GameObject* a = MakeRectObject("A", go);
    GameObject* b = MakeRectObject("B", go);
    Sized(a, Vector2(10.0f, 0.0f), Vector2(70.0f, 50.0f), Vector2(0.0f, 0.0f));
    Sized(b, Vector2(20.0f, 0.0f), Vector2(90.0f, 50.0f), Vector2(0.0f, 0.0f));
    auto* column = Add<VerticalLayoutGroup>(go);
    column->set_edgeInsets(aot::New<RectOffset>(3, 7, 10, 10));
    column->set_gap(5.0f);
    column->set_growChildHeight(false);
    LayoutRebuildEntry::RebuildNow(RectOf(go));
    // Width is the cross axis here, so the largest child counts: 90 + 3 + 7 = 100 preferred and 20
    // + 10 = 30 minimum. Height adds up: 50 + 50, the gap of 5 and insets of 20 make 125.
    EXPECT_EQ(column->get_widthPreferred(), 100.0f);
    EXPECT_EQ(column->get_widthMinimum(), 30.0f);
    EXPECT_EQ(column->get_heightPreferred(), 125.0f);
    EXPECT_EQ(Vertical(a), Vector2(10.0f, 50.0f));
    // The top inset of 10, the first child's 50 and the gap of 5 put the second child at 65. The
    // 300 high column has space left over, but growing in height is off, so it stays unused.
    EXPECT_EQ(Vertical(b), Vector2(65.0f, 50.0f));
    // Growing children fill the inner width.
    EXPECT_EQ(Horizontal(a), Vector2(3.0f, 190.0f));
}

TEST_F(UiLayoutTest, ExcludedChildrenAreNotPlaced)
{
    GameObject* go = MakeRectObject("Row", nullptr, Vector2(300.0f, 40.0f));
    GameObject* a = MakeRectObject("A", go);
    GameObject* b = MakeRectObject("B", go);
    GameObject* hidden = MakeRectObject("Hidden", go);
    SetActive(hidden, false);
    auto* row = Add<HorizontalLayoutGroup>(go);
    auto* exclusion = Add<LayoutElement>(a);
    exclusion->set_excludedFromLayout(true);
    LayoutRebuildEntry::RebuildNow(RectOf(go));
    // Three children go in and one is placed: A is excluded by its element and Hidden is inactive.
    ASSERT_EQ(row->get_placedChildren()->get_Count(), 1);
    EXPECT_EQ(row->get_placedChildren()->get_Item(0), RectOf(b));

    // A disabled element still excludes; a second one that says no brings it back.
    SetEnabled(exclusion, false);
    LayoutRebuildEntry::RebuildNow(RectOf(go));
    EXPECT_EQ(row->get_placedChildren()->get_Count(), 1);
    // The new element's flag is off by default. A child is left out only if all its LayoutElements
    // ask for it, so a single one that doesn't is enough to bring A back.
    Add<LayoutElement>(a);
    LayoutRebuildEntry::RebuildNow(RectOf(go));
    EXPECT_EQ(row->get_placedChildren()->get_Count(), 2);
}

TEST_F(UiLayoutTest, GridPlacesCellsByCornerAndAxis)
{
    // The expected cells are 100 by 100, so with the gap a step is 110, and 350 holds three
    // columns under the flexible rule, which ignores fixedCount. Child 3 then opens the second row
    // at (0, 110). From the lower right corner child 0 lands in the last column and the last used
    // row, (220, 110). With two fixed rows filled downwards, child 4 opens column 2 at (220, 0).
    // With three fixed columns, child 6 opens row 2 at (0, 220).
    struct Case
    {
        GridConstraint rule;
        int32_t fixedCount;
        GridStartAxis axis;
        GridStartCorner corner;
        int32_t children;
        int32_t probe;
        float left, top;
    } cases[] = {
        {GridConstraint::Flexible, 2, GridStartAxis::Horizontal, GridStartCorner::UpperLeft, 5, 3, 0.0f, 110.0f},
        {GridConstraint::Flexible, 2, GridStartAxis::Horizontal, GridStartCorner::LowerRight, 5, 0, 220.0f, 110.0f},
        {GridConstraint::FixedRowCount, 2, GridStartAxis::Vertical, GridStartCorner::UpperLeft, 5, 4, 220.0f, 0.0f},
        {GridConstraint::FixedColumnCount, 3, GridStartAxis::Horizontal, GridStartCorner::UpperLeft, 7, 6, 0.0f, 220.0f},
    };
    for (const Case& c : cases)
    {
        GameObject* go = MakeRectObject("Grid", nullptr, Vector2(350.0f, 500.0f));
        std::vector<GameObject*> cells;
        for (int32_t i = 0; i < c.children; ++i)
            cells.push_back(MakeRectObject("Cell", go));
        auto* grid = Add<GridLayoutGroup>(go);
        grid->set_cellGap(Vector2(10.0f, 10.0f));
        grid->set_countRule(c.rule);
        grid->set_fixedCount(c.fixedCount);
        grid->set_fillAxis(c.axis);
        grid->set_originCorner(c.corner);
        LayoutRebuildEntry::RebuildNow(RectOf(go));
        EXPECT_EQ(Horizontal(cells[c.probe]), Vector2(c.left, 100.0f)) << static_cast<int>(c.rule) << " " << c.probe;
        EXPECT_EQ(Vertical(cells[c.probe]), Vector2(c.top, 100.0f)) << static_cast<int>(c.rule) << " " << c.probe;
    }
}

TEST_F(UiLayoutTest, GridSizeInputs)
{
    // A run of n cells measures n * 110 - 10, as the last cell has no gap after it: 1 gives 100, 2
    // gives 210, 3 gives 320 and 0 gives -10. Seven children in three columns need three rows, six
    // need two. The flexible rule has a one-column minimum but takes its height from the columns
    // that fit into 350.
    struct Case
    {
        GridConstraint rule;
        int32_t children;
        float minWidth, preferredWidth, height;
    } cases[] = {
        {GridConstraint::Flexible, 5, 100.0f, 320.0f, 210.0f},
        {GridConstraint::FixedColumnCount, 7, 320.0f, 320.0f, 320.0f},
        {GridConstraint::FixedColumnCount, 6, 320.0f, 320.0f, 210.0f},
        // No children: one cell (minimum), zero columns (preferred).
        {GridConstraint::Flexible, 0, 100.0f, -10.0f, -10.0f},
    };
    for (const Case& c : cases)
    {
        GameObject* go = MakeRectObject("Grid", nullptr, Vector2(350.0f, 500.0f));
        for (int32_t i = 0; i < c.children; ++i)
            MakeRectObject("Cell", go);
        auto* grid = Add<GridLayoutGroup>(go);
        grid->set_cellGap(Vector2(10.0f, 10.0f));
        grid->set_countRule(c.rule);
        grid->set_fixedCount(3);
        LayoutRebuildEntry::RebuildNow(RectOf(go));
        EXPECT_EQ(grid->get_widthMinimum(), c.minWidth) << c.children;
        EXPECT_EQ(grid->get_widthPreferred(), c.preferredWidth) << c.children;
        EXPECT_EQ(grid->get_heightMinimum(), c.height) << c.children;
        // A grid reports a negative flexible width, the value that means unset, so it makes no
        // claim to surplus space.
        EXPECT_EQ(grid->get_widthFlexible(), -1.0f);
    }
}

TEST_F(UiLayoutTest, GridSurvivesCountsAndStepsSettersWouldRefuse)
{
    GameObject* go = MakeRectObject("Grid", nullptr, Vector2(350.0f, 500.0f));
    std::vector<GameObject*> cells;
    for (int32_t i = 0; i < 4; ++i)
        cells.push_back(MakeRectObject("Cell", go));
    auto* grid = Add<GridLayoutGroup>(go);
    grid->set_fixedCount(0);
    EXPECT_EQ(grid->get_fixedCount(), 1);
    grid->set_fixedCount(-5);
    EXPECT_EQ(grid->get_fixedCount(), 1);

    // As stored data may hold them: a count below 1 acts as 1.
    for (GridConstraint rule : {GridConstraint::FixedColumnCount, GridConstraint::FixedRowCount})
    {
        // The fields are written directly because the setter would raise the count to 1 before the
        // layout ever saw the 0. Used unguarded as a divisor, 0 could not give a usable row or
        // column number.
        grid->m_FixedCount = 0;
        grid->m_CountRule = rule;
        LayoutRebuildEntry::RebuildNow(RectOf(go));
        EXPECT_TRUE(std::isfinite(grid->get_heightMinimum()));
        EXPECT_TRUE(std::isfinite(Horizontal(cells[3]).x));
    }
    // A cell step of zero or less: one row holds every cell.
    grid->m_CountRule = GridConstraint::Flexible;
    grid->m_CellDimensions = Vector2(0.0f, 0.0f);
    LayoutRebuildEntry::RebuildNow(RectOf(go));
    EXPECT_EQ(grid->get_heightMinimum(), 0.0f);
    EXPECT_TRUE(std::isfinite(Horizontal(cells[3]).x));
    // A negative step must not end up as a negative column count either. The test asks just for a
    // finite height here, not for a particular one.
    grid->m_CellDimensions = Vector2(-50.0f, -50.0f);
    LayoutRebuildEntry::RebuildNow(RectOf(go));
    EXPECT_TRUE(std::isfinite(grid->get_heightMinimum()));
}

// The engine's script-data serializer reads and writes an insets object through the
// record its first field points at.
TEST_F(UiLayoutTest, InsetsKeepTheirValuesInTheRecordTheEngineReads)
{
    auto* insets = aot::New<RectOffset>(1, 2, 3, 4);
    auto* record = static_cast<int32_t*>(*reinterpret_cast<void**>(reinterpret_cast<char*>(insets) + 16));
    EXPECT_EQ(std::vector<int32_t>(record, record + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    // Writing through the record shows that the getters read it each time and keep no copy: left
    // becomes 10, and vertical is the untouched 3 plus the new 40.
    record[0] = 10;
    record[3] = 40;
    EXPECT_EQ(insets->get_left(), 10);
    EXPECT_EQ(insets->get_vertical(), 43);
    EXPECT_EQ(aot::New<RectOffset>()->get_horizontal(), 0);
}

TEST_F(UiLayoutTest, SettersMarkOnlyOnAChange)
{
    GameObject* go = MakeRectObject("Row");
    auto* row = Add<HorizontalLayoutGroup>(go);
    // Both values equal the defaults, so neither setter may queue anything. Without that check,
    // code that assigns the same settings each frame would force a rebuild each frame.
    row->set_gap(0.0f);
    row->set_childAnchor(TextAnchor::UpperLeft);
    EXPECT_TRUE(QueuedRoots().empty());
    // A new insets object with the same values is a change.
    row->set_edgeInsets(aot::New<RectOffset>());
    EXPECT_EQ(QueuedRoots(), std::vector<std::string>{"Row"});
    Queue()->Clear();
    // Insets are compared by object and not by content: handing back the object already held is no
    // change, while the equal but new object above was one.
    row->set_edgeInsets(row->get_edgeInsets());
    EXPECT_TRUE(QueuedRoots().empty());

    // A disabled group still queues its rectangle when it is disabled.
    SetEnabled(row, false);
    // The gap really changes here, from 0 to 3, yet nothing is queued while the group is disabled.
    row->set_gap(3.0f);
    EXPECT_TRUE(QueuedRoots().empty());
    row->OnDisable();
    EXPECT_TRUE(QueuedRoots().empty()); // no live applier left on the rectangle
}

// ---- CanvasScaler -------------------------------------------------------------------------

class UiScalerTest : public UiWorldTest
{
protected:
    // The base SetUp comes first because the canvas objects are created in the world it prepares.
    // GoogleTest builds a new fixture for each test, so no scaler state carries over.
    void SetUp() override
    {
        UiWorldTest::SetUp();
        go = MakeRectObject("Canvas");
        canvas = Add<Canvas>(go);
        scaler = Add<CanvasScaler>(go);
    }
    float Scale() { return canvas->get_scaleFactor(); }
    float Reference() { return canvas->get_referencePixelsPerUnit(); }

    GameObject* go;
    Canvas* canvas;
    CanvasScaler* scaler;
};

TEST_F(UiScalerTest, ScreenRelativeScaling)
{
    // A 1600 by 600 screen is 2 times the default design width and 1 times its height. Weight 0
    // takes the 2 and weight 1 the 1. At 0.5 the blend is made on logarithms, giving the square
    // root of 2 and not 1.5. Weight 7 is clamped to 1. Expand takes the smaller ratio, Shrink the
    // larger.
    struct Case
    {
        ScreenMatchMode mode;
        float weight;
        float scale;
    } cases[] = {
        {ScreenMatchMode::MatchWidthOrHeight, 0.0f, 2.0f}, {ScreenMatchMode::MatchWidthOrHeight, 1.0f, 1.0f},
        {ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1.41421354f}, {ScreenMatchMode::MatchWidthOrHeight, 7.0f, 1.0f},
        {ScreenMatchMode::Expand, 0.0f, 1.0f}, {ScreenMatchMode::Shrink, 0.0f, 2.0f},
    };
    SetScreen(1600, 600, 0.0f);
    scaler->set_scaleMode(CanvasScaleMode::ScaleWithScreenSize);
    scaler->OnEnable();
    for (const Case& c : cases)
    {
        scaler->set_screenMatchMode(c.mode);
        scaler->set_matchWeight(c.weight);
        scaler->Update();
        EXPECT_NEAR(Scale(), c.scale, 1e-5f) << static_cast<int>(c.mode) << " " << c.weight;
        EXPECT_EQ(Reference(), 100.0f);
    }
}

TEST_F(UiScalerTest, PhysicalScaling)
{
    scaler->set_scaleMode(CanvasScaleMode::ConstantPhysicalSize);
    SetScreen(640, 960, 326.0f);
    scaler->OnEnable();
    // The default unit is the point, 72 to the inch, so the scale is 326 / 72. The reference is
    // 100 * 72 / 96 = 75, with 96 as the default sprite density.
    EXPECT_NEAR(Scale(), 4.52778f, 1e-5f);
    EXPECT_EQ(Reference(), 75.0f);

    // A screen that reports a density of 0 falls back to 96. With one unit to the inch the scale
    // is then 96 itself, and the reference shrinks to 100 / 96.
    SetScreen(640, 960, 0.0f);
    scaler->set_lengthUnit(PhysicalLengthUnit::Inches);
    scaler->Update();
    EXPECT_EQ(Scale(), 96.0f);
    EXPECT_EQ(Reference(), 100.0f / 96.0f);
}

TEST_F(UiScalerTest, SettersFloorTheirValues)
{
    scaler->set_fixedScaleFactor(0.0f);
    EXPECT_EQ(scaler->get_fixedScaleFactor(), 0.01f);
    scaler->set_fixedScaleFactor(-3.0f);
    EXPECT_EQ(scaler->get_fixedScaleFactor(), 0.01f);
    // Components closer to zero than 0.00001 are pushed out to that distance with their sign kept,
    // and zero counts as positive. The resolution is a divisor later on, so neither component may
    // stay at zero.
    scaler->set_designResolution(Vector2(0.0f, -0.000001f));
    EXPECT_EQ(scaler->get_designResolution().x, 0.00001f);
    EXPECT_EQ(scaler->get_designResolution().y, -0.00001f);
}

TEST_F(UiScalerTest, StoredZeroDesignResolutionStaysFinite)
{
    // Writing the field skips the setter's floor, so the scaler has to guard its own division of
    // the screen size by this value.
    scaler->m_DesignResolution = Vector2(0.0f, 0.0f);
    scaler->set_scaleMode(CanvasScaleMode::ScaleWithScreenSize);
    for (ScreenMatchMode mode : {ScreenMatchMode::MatchWidthOrHeight, ScreenMatchMode::Expand, ScreenMatchMode::Shrink})
    {
        scaler->set_screenMatchMode(mode);
        scaler->OnEnable();
        EXPECT_TRUE(std::isfinite(Scale())) << static_cast<int>(mode);
    }
}

// Values stored in scene data skip the setters; the floors and the sprite density's
// default apply where the values are used, so no stored divisor reaches the canvas as
// infinity, a negative or not a number.
TEST_F(UiScalerTest, StoredValuesOutsideTheSettersRangeScaleFinitely)
{
    // In the physical cases the reference is referencePixels * 72 / spriteDpi, with 96 in place of
    // a density that is not positive: 100 * 72 / 96 = 75, and 48 gives 150. Not-a-number fails
    // every ordered comparison, so a check for "zero or less" alone would let it through. The
    // pixel cases ignore the sprite density and pass the reference on unchanged, 40 staying 40.
    struct Case
    {
        const char* name;
        CanvasScaleMode mode;
        float fixedScale;
        float spriteDpi;
        float referencePixels;
        float scale;
        float reference;
    } cases[] = {
        {"sprite dpi 0", CanvasScaleMode::ConstantPhysicalSize, 1.0f, 0.0f, 100.0f, 326.0f / 72.0f, 75.0f},
        {"negative sprite dpi", CanvasScaleMode::ConstantPhysicalSize, 1.0f, -5.0f, 100.0f, 326.0f / 72.0f, 75.0f},
        {"sprite dpi not a number", CanvasScaleMode::ConstantPhysicalSize, 1.0f, std::nanf(""), 100.0f, 326.0f / 72.0f, 75.0f},
        {"reference and sprite dpi 0", CanvasScaleMode::ConstantPhysicalSize, 1.0f, 0.0f, 0.0f, 326.0f / 72.0f, 0.0f},
        {"sprite dpi 48", CanvasScaleMode::ConstantPhysicalSize, 1.0f, 48.0f, 100.0f, 326.0f / 72.0f, 150.0f},
        {"fixed scale 0", CanvasScaleMode::ConstantPixelSize, 0.0f, 96.0f, 100.0f, 0.01f, 100.0f},
        {"negative fixed scale", CanvasScaleMode::ConstantPixelSize, -2.0f, 96.0f, 100.0f, 0.01f, 100.0f},
        {"fixed scale 3", CanvasScaleMode::ConstantPixelSize, 3.0f, 0.0f, 40.0f, 3.0f, 40.0f},
    };
    SetScreen(640, 960, 326.0f);
    for (const Case& c : cases)
    {
        // Each case has its own canvas, so a scaler that wrote nothing could not pass on the
        // values an earlier case left behind.
        GameObject* owner = MakeRectObject(c.name);
        Canvas* own = Add<Canvas>(owner);
        auto* stored = Add<CanvasScaler>(owner);
        stored->m_ScaleMode = c.mode;
        stored->m_FixedScaleFactor = c.fixedScale;
        stored->m_SpriteDpi = c.spriteDpi;
        stored->m_ReferencePixelsPerUnit = c.referencePixels;
        stored->OnEnable();
        EXPECT_NEAR(own->get_scaleFactor(), c.scale, 1e-5f) << c.name;
        EXPECT_NEAR(own->get_referencePixelsPerUnit(), c.reference, 1e-4f) << c.name;
    }
}

TEST_F(UiScalerTest, WorldSpaceNestedAndDisabled)
{
    scaler->set_scaleMode(CanvasScaleMode::ScaleWithScreenSize);
    scaler->set_dynamicBitmapPixelsPerUnit(3.0f);
    SetCanvas(canvas, true, 2);
    scaler->OnEnable();
    // With the canvas in this state the scale is the dynamic bitmap value of 3, and the
    // screen-size mode chosen above has no influence.
    EXPECT_EQ(Scale(), 3.0f);

    // A scaler that never changed anything does not touch the canvas when disabled.
    GameObject* other = MakeRectObject("Other");
    Canvas* otherCanvas = Add<Canvas>(other);
    auto* idle = Add<CanvasScaler>(other);
    SetCanvas(otherCanvas, false, 0);
    idle->set_fixedScaleFactor(2.0f);
    // Counting writes also catches a scaler that writes the value the canvas already holds, which
    // comparing the scale factor alone would miss.
    int writes = CanvasWrites();
    idle->OnEnable();
    idle->OnDisable();
    EXPECT_EQ(CanvasWrites(), writes);
    EXPECT_EQ(otherCanvas->get_scaleFactor(), 1.0f);

    SetCanvas(canvas, true, 0);
    scaler->set_scaleMode(CanvasScaleMode::ConstantPixelSize);
    scaler->set_fixedScaleFactor(2.0f);
    scaler->set_referencePixelsPerUnit(50.0f);
    scaler->Update();
    EXPECT_EQ(Scale(), 2.0f);
    EXPECT_EQ(Reference(), 50.0f);
    // Disabling puts the canvas back to scale 1 and reference 100, so the 2 and 50 applied just
    // before do not outlive the scaler.
    scaler->OnDisable();
    EXPECT_EQ(Scale(), 1.0f);
    EXPECT_EQ(Reference(), 100.0f);

    // Without a canvas nothing happens.
    GameObject* bare = MakeRectObject("Bare");
    auto* lonely = Add<CanvasScaler>(bare);
    lonely->OnEnable();
    lonely->Update();
    EXPECT_EQ(lonely->targetCanvas, nullptr);
}
} // namespace
} // namespace UiTests
