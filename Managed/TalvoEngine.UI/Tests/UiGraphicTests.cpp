// UiGraphic: dirty marking and its no-op rules, the mesh and material handed to the
// renderer, the raycast filter walk, the canvas cache and the colour fades.
#include "Managed/TalvoEngine.UI/Tests/UiGraphicWorld.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace UiTests;
using ManagedTests::Stub;

namespace
{
// Coroutines the engine was asked to run, stepped by the test. Static data: collector roots.
System::Object* s_Routines[8] = {};
// Counts every start and is not wrapped; only the slot index is taken modulo 8.
int s_RoutineCount = 0;
int s_Stopped = 0;
float s_DeltaTime = 0.25f;

class UiGraphics : public UiGraphicWorld
{
protected:
    void SetUp() override
    {
        UiGraphicWorld::SetUp();
        m_Canvas = MakeCanvas("Canvas");
        // Keeps the routine instead of running it, so a fade moves only when the test calls
        // MoveNext. A ninth start would overwrite the first slot.
        Stub<"TalvoEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)", Coroutine*(MonoBehaviour*, System::Object*)>::Set(
            [](MonoBehaviour*, System::Object* routine) {
                s_Routines[s_RoutineCount++ % 8] = routine;
                return static_cast<Coroutine*>(nullptr);
            });
        Stub<"TalvoEngine.MonoBehaviour::StopCoroutineViaEnumerator_Auto(System.Collections.IEnumerator)", void(MonoBehaviour*, System::Object*)>::Set(
            [](MonoBehaviour*, System::Object*) { ++s_Stopped; });
        Stub<"TalvoEngine.Time::get_deltaTime()", float()>::Set([] { return s_DeltaTime; });
        // Differs from the scaled 0.25, so a fade that used the wrong clock would advance at a
        // different rate.
        Stub<"TalvoEngine.Time::get_unscaledDeltaTime()", float()>::Set([] { return 0.5f; });
    }
    void TearDown() override
    {
        // The slots are collector roots, so a routine left here would be kept alive along with
        // what it refers to.
        for (System::Object*& routine : s_Routines)
            routine = nullptr;
        s_RoutineCount = 0;
        s_Stopped = 0;
        UiGraphicWorld::TearDown();
    }
    TestGraphic* Graphic(const char* name = "Image") { return AddGraphic<TestGraphic>(MakeUi(name, m_Canvas->get_gameObject())); }
    // Looks into the registry shared by all graphics and shows marks that no frame has worked off
    // yet.
    static int Queued(UiGraphic* graphic) { return UiRebuildRegistry::get_instance()->graphicQueue->Contains(graphic) ? 1 : 0; }

    Canvas* m_Canvas = nullptr;
};

TEST_F(UiGraphics, EnablingQueuesEverythingAndAFrameBuildsTheQuad)
{
    TestGraphic* graphic = Graphic();
    // x = -10 with width 40 and y = -5 with height 20 put the corners at x -10 and 30, y -5 and
    // 15.
    PlaceOf(graphic->get_gameObject()).rect = Rect(-10.0f, -5.0f, 40.0f, 20.0f);
    graphic->set_color(Color(1.0f, 0.5f, 0.0f, 1.0f));
    EXPECT_EQ(1, Queued(graphic));
    RunFrame();
    RendererRecord& drawn = RendererOf(graphic);
    ASSERT_EQ(4u, drawn.mesh.positions.size());
    // Two triangles that share the diagonal from corner 0 to corner 2; the corners run bottom
    // left, top left, top right, bottom right.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 2, 3, 0}), drawn.mesh.indices);
    Vector3 expected[] = {Vector3(-10, -5, 0), Vector3(-10, 15, 0), Vector3(30, 15, 0), Vector3(30, -5, 0)};
    Vector2 uvs[] = {Vector2(0, 0), Vector2(0, 1), Vector2(1, 1), Vector2(1, 0)};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].x, drawn.mesh.positions[i].x);
        EXPECT_EQ(expected[i].y, drawn.mesh.positions[i].y);
        EXPECT_EQ(uvs[i].x, drawn.mesh.uv0[i].x);
        EXPECT_EQ(uvs[i].y, drawn.mesh.uv0[i].y);
        EXPECT_EQ(255, drawn.mesh.colors[i].r);
        // 0.5 times 255 is 127.5, which is cut to 127 and not rounded up.
        EXPECT_EQ(127, drawn.mesh.colors[i].g);
    }
    EXPECT_EQ(1, drawn.materialCount);
    EXPECT_EQ(DefaultMaterial(), drawn.material);
    EXPECT_NE(nullptr, drawn.texture);
    // The frame clears both flags once mesh and material have been handed over.
    EXPECT_FALSE(graphic->verticesDirty);
    EXPECT_FALSE(graphic->materialDirty);
}

TEST_F(UiGraphics, UnchangedValuesAndDisabledGraphicsMarkNothing)
{
    TestGraphic* graphic = Graphic();
    RunFrame();
    // Neither setter changes anything: the colour is the present one, and no material has been
    // assigned so far.
    graphic->set_color(graphic->get_color());
    graphic->set_assignedMaterial(nullptr);
    EXPECT_EQ(0, Queued(graphic));
    graphic->set_color(Color(0.0f, 0.0f, 0.0f, 1.0f));
    graphic->set_color(Color(0.0f, 1.0f, 0.0f, 1.0f));
    // Two real changes before a frame still make a single entry, so the graphic is rebuilt once.
    EXPECT_EQ(1, UiRebuildRegistry::get_instance()->graphicQueue->get_Count());
    RunFrame();

    Disable(graphic);
    EXPECT_EQ(1, RendererOf(graphic).clears);
    // Marks on a disabled graphic are dropped, not kept for later. Nothing is lost, since enabling
    // marks everything again.
    graphic->MarkVerticesDirty();
    graphic->MarkMaterialDirty();
    EXPECT_FALSE(graphic->verticesDirty);
    EXPECT_FALSE(graphic->materialDirty);
    EXPECT_EQ(0, Queued(graphic));
    Enable(graphic);
    EXPECT_TRUE(graphic->verticesDirty);
    EXPECT_TRUE(graphic->materialDirty);
}

// Only a negative width or height gives an empty mesh. A size of zero still yields four vertices,
// even though they coincide.
TEST_F(UiGraphics, RectangleSizeDecidesBetweenAnEmptyMeshAndTheQuad)
{
    struct Case
    {
        Rect rect;
        size_t vertices;
    } cases[] = {{Rect(0, 0, -1, 10), 0}, {Rect(0, 0, 10, -0.5f), 0}, {Rect(0, 0, 0, 10), 4}, {Rect(0, 0, 0, 0), 4}};
    for (const Case& c : cases)
    {
        TestGraphic* graphic = Graphic();
        PlaceOf(graphic->get_gameObject()).rect = c.rect;
        RunFrame();
        EXPECT_EQ(c.vertices, RendererOf(graphic).mesh.positions.size());
    }
}

TEST_F(UiGraphics, MaterialsChainThroughTheModifiersOnTheObject)
{
    TestGraphic* graphic = Graphic();
    Material* own = MakeMaterial("Own");
    Material* swapped = MakeMaterial("Swapped");
    graphic->set_assignedMaterial(own);
    EXPECT_EQ(own, graphic->get_renderMaterial());
    // The modifier sits on the graphic's own object; from then on the render material is its
    // replacement, while the assigned material is unchanged.
    Add<MaterialSwap>(graphic->get_gameObject())->replacement = swapped;
    EXPECT_EQ(swapped, graphic->get_renderMaterial());
    graphic->set_assignedMaterial(nullptr);
    // Null does not read back as null: the getter falls back to the default material.
    EXPECT_EQ(DefaultMaterial(), graphic->get_assignedMaterial());
}

TEST_F(UiGraphics, ACulledGraphicKeepsItsFlagsUntilItIsQueuedAgain)
{
    TestGraphic* graphic = Graphic();
    RendererOf(graphic).cull = true;
    RunFrame();
    EXPECT_EQ(0, RendererOf(graphic).meshesSet);
    // The frame took the graphic off the queue without building it, so the flag is all that
    // remembers the work.
    EXPECT_TRUE(graphic->verticesDirty);
    RendererOf(graphic).cull = false;
    // Turning culling off in the record queues nothing by itself; without this call the next frame
    // would pass the graphic by.
    graphic->MarkVerticesDirty();
    RunFrame();
    EXPECT_EQ(1, RendererOf(graphic).meshesSet);
    EXPECT_FALSE(graphic->verticesDirty);
}

TEST_F(UiGraphics, HitTestAsksTheFiltersUpToTheSortingBoundary)
{
    // Root canvas > Group (outer) > Panel (inner group, filter) > Image
    GameObject* outerGo = MakeUi("Outer", m_Canvas->get_gameObject());
    GameObject* innerGo = MakeUi("Inner", outerGo);
    TestGraphic* graphic = AddGraphic<TestGraphic>(MakeUi("Image", innerGo));
    CanvasGroup* outer = Add<CanvasGroup>(outerGo);
    CanvasGroup* inner = Add<CanvasGroup>(innerGo);
    FixedFilter* filter = Add<FixedFilter>(innerGo);
    struct Case
    {
        bool outerBlocks, innerBlocks, innerIgnoresParents, filterAccepts, nestedCanvasOverrides;
        bool hit;
        // How often the filter must have been asked; -1 leaves it open, because a rejection by the
        // group beside it may come first.
        int filterAsked;
    } cases[] = {
        {true, true, false, true, false, true, 1},
        {false, true, false, true, false, false, 1},  // a rejecting group two levels up
        {false, true, true, true, false, true, 1},    // not asked above a group that ignores its parents
        {true, false, false, true, false, false, -1}, // the inner group says no first or after the filter
        {true, true, false, false, false, false, 1},
        {false, true, false, true, true, true, 1},    // an overriding canvas on the inner object stops the climb
    };
    Canvas* nested = nullptr;
    for (const Case& c : cases)
    {
        SetGroup(outer, c.outerBlocks, false);
        SetGroup(inner, c.innerBlocks, c.innerIgnoresParents);
        filter->accepts = c.filterAccepts;
        // Reset for every row, since the same filter component serves the whole table.
        filter->asked = 0;
        // The overriding canvas is added once and never removed, so the row that needs it has to
        // stay last: any row after it would also stop at the inner object.
        if (c.nestedCanvasOverrides && nested == nullptr)
        {
            nested = Add<Canvas>(innerGo);
            CanvasOf(nested).overrideSorting = true;
        }
        EXPECT_EQ(c.hit, graphic->HitTest(Vector2(1, 1), nullptr));
        if (c.filterAsked >= 0)
        {
            EXPECT_EQ(c.filterAsked, filter->asked);
        }
    }
    // The last row was a hit, so only the disabling can turn the answer to false.
    Disable(graphic);
    EXPECT_FALSE(graphic->HitTest(Vector2(1, 1), nullptr));
}

TEST_F(UiGraphics, CanvasCacheKeepsThePreviousCanvasWhenAllAboveAreDisabled)
{
    TestGraphic* graphic = Graphic();
    EXPECT_EQ(m_Canvas, graphic->get_owningCanvas());
    SetEnabled(m_Canvas, false);
    // The search upwards finds no enabled canvas now, and the cached one is left as it was instead
    // of being set to null.
    graphic->CacheCanvas();
    EXPECT_EQ(m_Canvas, graphic->owningCanvas);
    // This object has no canvas above it, so there is no earlier one to keep and the getter
    // returns null.
    GameObject* loose = MakeUi("Loose");
    TestGraphic* alone = AddGraphic<TestGraphic>(loose);
    EXPECT_EQ(nullptr, alone->get_owningCanvas());
}

TEST_F(UiGraphics, FadesMoveOnlyTheRendererColourAndStartNothingWhenThereIsNothingToDo)
{
    TestGraphic* graphic = Graphic();
    // Neither call starts a routine: the first asks for the white the renderer already has, the
    // second leaves out both colour and alpha.
    graphic->FadeColorTo(Color(1, 1, 1, 1), 1.0f, false, true, true);
    graphic->FadeColorTo(Color(0, 0, 0, 1), 1.0f, false, false, false);
    EXPECT_EQ(0, s_RoutineCount);

    graphic->FadeAlphaTo(0.0f, 0.5f, false);
    ASSERT_EQ(1, s_RoutineCount);
    auto* routine = aot::FromObject<System::Collections::IEnumerator*>(s_Routines[0]);
    EXPECT_TRUE(routine->MoveNext()); // 0.25 s of 0.5: half way
    EXPECT_FLOAT_EQ(0.5f, RendererOf(graphic).color.a);
    EXPECT_EQ(1.0f, RendererOf(graphic).color.r);
    // The second step reaches 0.5 of 0.5 s and sets the end value but still yields; only the third
    // call reports the end.
    EXPECT_TRUE(routine->MoveNext());
    EXPECT_FALSE(routine->MoveNext());
    EXPECT_EQ(0.0f, RendererOf(graphic).color.a);
    EXPECT_EQ(1.0f, RendererOf(graphic).color.g);
    // The fade works on the renderer's colour alone, so the graphic's own colour keeps its alpha.
    EXPECT_EQ(1.0f, graphic->get_color().a);

    // A new fade stops the running one; an inactive host gets the end value at once.
    graphic->FadeColorTo(Color(0, 0, 1, 0), 1.0f, true, false, true);
    graphic->FadeColorTo(Color(0, 1, 0, 0), 1.0f, true, false, true);
    EXPECT_EQ(2, s_Stopped);
    SetActive(graphic->get_gameObject(), false);
    graphic->FadeColorTo(Color(1, 0, 0, 0.25f), 1.0f, true, true, true);
    EXPECT_EQ(0.25f, RendererOf(graphic).color.a);
    // Green was still 1, as the two fades above were never stepped; 0 shows that the end colour is
    // applied at once along with the alpha.
    EXPECT_EQ(0.0f, RendererOf(graphic).color.g);
}

TEST_F(UiGraphics, TweenModesKeepTheChannelsTheyLeaveAlone)
{
    // Static so that the lambda below can write to it without capturing anything.
    static Color s_Seen;
    struct Case
    {
        ColorTween::Mode mode;
        Color expected;
    } cases[] = {
        {ColorTween::Mode::All, Color(0.5f, 0.5f, 0.5f, 0.5f)},
        {ColorTween::Mode::RGB, Color(0.5f, 0.5f, 0.5f, 1.0f)},
        {ColorTween::Mode::Alpha, Color(1.0f, 1.0f, 1.0f, 0.5f)},
    };
    for (const Case& c : cases)
    {
        ColorTween tween{};
        tween.m_StartColor = Color(1, 1, 1, 1);
        tween.m_TargetColor = Color(0, 0, 0, 0);
        tween.m_TweenMode = c.mode;
        tween.TweenValue(0.5f); // no target yet: nothing happens
        tween.AddOnChangedCallback(aot::MakeDelegate<Events::ScriptEventAction<Color>>([](Color color) { s_Seen = color; }));
        // Half way from 1 to 0 is 0.5 for the channels the mode covers; the others stay at the
        // start value of 1, not at the target's 0.
        tween.TweenValue(0.5f);
        EXPECT_EQ(c.expected.r, s_Seen.r);
        EXPECT_EQ(c.expected.a, s_Seen.a);
        tween.TweenValue(7.0f); // progress is clamped
        // Clamped to 1, progress lands on the target, so green is 0. In alpha mode green is not
        // touched and stays 1.
        EXPECT_EQ(c.mode == ColorTween::Mode::Alpha ? 1.0f : 0.0f, s_Seen.g);
    }
}

TEST_F(UiGraphics, ARunnerWithoutHostOnlyWarns)
{
    auto* runner = aot::New<TweenRunner<ColorTween>>();
    // Init was never called, so there is no component to run a coroutine on. One log entry is
    // expected, and no exception.
    runner->StartTween(ColorTween{});
    std::vector<std::string> log = TakeLog();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ("Log: A tween runner was started before Init gave it a host component; the tween does not run.", log[0]);
}
} // namespace
