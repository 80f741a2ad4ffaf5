// The burn-mark manager and the marks: levels from weights and from what lies under a
// point, dots, strokes laid at even steps, snapping, removal, and the singleton base.
#include "Game/Tests/GameTestSupport.h"

using namespace GameTests;
using Game::BurnMarkManager;
using Game::DotMark;
using Game::StrokeMark;
using TalvoEngine::Vector3;

// Drives the burn-mark manager and its marks inside the simulated engine world that GameWorld
// holds. Tests that need a usable manager build one from a colour table and a threshold table,
// call it as the tools would, then read the marks or the engine entities behind them. Destruction
// is deferred, so a test calls GameWorld::Flush before it asks whether an object is gone. Zoom and
// brush size come from the shared DrawingSettings instance, so they must be set before the call
// that reads them.
class BurnMarkManagerTest : public GameTest
{
};

// Thresholds fall as the level rises, so light weights give high levels: 0.5 and 1.0 land on 3,
// 1.11 on 2, and 3.11 or more on 0.
TEST_F(BurnMarkManagerTest, LevelIndexForWeightSearchesFromTheLastThreshold)
{
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    for (auto [weight, level] : std::vector<std::pair<float, int32_t>>{{1.11f, 2}, {3.11f, 0}, {0.5f, 3}, {9.0f, 0}, {1.0f, 3}})
        EXPECT_EQ(manager->LevelIndexForWeight(weight), level) << weight;
    // With no thresholds the search has nothing to match and must fall back to level 0 rather than
    // index the empty array.
    manager->weightThresholds = aot::Array<float>::New(0);
    EXPECT_EQ(manager->LevelIndexForWeight(0.0f), 0);
}

TEST_F(BurnMarkManagerTest, MaxLevelAtStaysInTheColourTable)
{
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    // A start level beyond the table is clamped to the last colour index, 3, even with no marks to
    // visit.
    EXPECT_EQ(manager->MaxLevelAt(99, Vector3(0, 0, 0)), 3);
    EXPECT_EQ(manager->MaxLevelAt(1, Vector3(0, 0, 0)), 1);
    manager->StartStroke(Vector3(0, 0, 0), 1.0f);
    // Points lie 1.25 brush widths apart, 18.75 at the default brush of 15. Running the pointer
    // out to 120 puts six steps behind it, so the first point is no longer among the stroke's
    // newest, which are left out of darkening.
    for (int i = 1; i <= 8; ++i)
        manager->ContinueStroke(Vector3(15.0f * static_cast<float>(i), 0, 0), 1.0f);
    // Over the stroke's early points (levels of weight 1: 3) the next level is capped.
    EXPECT_EQ(manager->MaxLevelAt(0, Vector3(0, 0, 0)), 3);
    // Far from every mark the start level stands.
    EXPECT_EQ(manager->MaxLevelAt(1, Vector3(500, 500, 0)), 1);
}

TEST_F(BurnMarkManagerTest, AddDotPointOnAnEmptyManagerMakesOneDotAndBurnsItTwice)
{
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    manager->AddDotPoint(Vector3(12, 34, 5), 1.11f);
    ASSERT_EQ(manager->marks->get_Count(), 1);
    auto* dot = aot::As<DotMark*>(manager->GetLastMark());
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->GetPointCount(), 1);
    // Both burns drew a level: the first at weight 1.11 on bare wood [1, 3), the second over
    // the dot itself one darker.
    EXPECT_EQ(GameWorld::RandomRanges(), (std::vector<std::pair<int32_t, int32_t>>{{1, 3}, {1, 3}}));
    Entity& placed = GameWorld::Of(dot->dotTransform);
    // x and y are taken over from the point, but the dot's depth is 199 and not the point's 5.
    EXPECT_TRUE(Same(placed.position, Vector3(12, 34, 199)));
    EXPECT_TRUE(GameWorld::OfId(placed.owner).active);
    EXPECT_NEAR(dot->scale, 0.22f, 1e-6f); // created at 0.1, grown twice
    EXPECT_NE(dot->dotTransform, manager->dotPrefab->get_transform()) << "the dot is a copy of the prefab";
}

TEST_F(BurnMarkManagerTest, DotsGrowToTheZoomsCapAndNeverLighten)
{
    for (float zoom : {1.0f, 2.0f})
    {
        GameWorld::Reset();
        GameWorld::DataPath() = m_Folder.string();
        // The zoom has to be set before the dot is created, because the starting scale is already
        // divided by it: 0.1 at zoom 1, 0.05 at zoom 2.
        Game::DrawingSettings::get_Instance()->set_Zoom(zoom);
        BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
        DotMark* dot = Game::BurnMark::CreateDotMark();
        EXPECT_NEAR(dot->scale, 0.1f / zoom, 1e-7f);
        float previous = dot->scale;
        // At the first step's growth of 0.06 / zoom, the way from 0.1 / zoom to 1 / zoom takes
        // about fifteen points, so forty run well past the cap.
        for (int i = 0; i < 40; ++i)
        {
            // Only the first point carries level 3. The later ones carry 1, so a dot that simply
            // took the newest level would end lighter and fail the check below.
            dot->AddPoint(i == 0 ? 3 : 1, Vector3(1, 2, 0));
            EXPECT_GE(dot->scale, previous);
            EXPECT_LE(dot->scale, 1.0f / zoom);
            if (i == 0)
            {
                EXPECT_NEAR(dot->scale, 0.1f / zoom + 0.06f / zoom, 1e-6f);
            }
            previous = dot->scale;
        }
        // Exact equality holds because growth is clamped to the cap; summed steps alone could miss
        // it by rounding.
        EXPECT_EQ(dot->scale, 1.0f / zoom);
        EXPECT_EQ(dot->level, 3);
        Entity& shown = GameWorld::Of(dot->spriteRenderer);
        EXPECT_EQ(shown.color.r, Colours()[3].r);
        EXPECT_TRUE(Same(GameWorld::Of(dot->dotTransform).localScale, Vector3(dot->scale, dot->scale, 1)));
        EXPECT_EQ(dot->GetPointCount(), 1) << "a dot keeps its first point";
        // On the dot within scale x reach, one darker than it; ignoring z.
        EXPECT_EQ(dot->GetLevelAt(false, Vector3(1 + 25.0f * dot->scale, 2, 7), 1), 4);
        // The reach is 25 units at zoom 1 and 12.5 at zoom 2, edge included; a hundredth beyond it
        // the dot answers 0. The 4 given on the dot is past the last colour index, since a mark
        // does not cap its answer and leaves that to MaxLevelAt.
        EXPECT_EQ(dot->GetLevelAt(true, Vector3(1 + 25.0f * dot->scale + 0.01f, 2, 0), 1), 0);
        (void)manager;
    }
}

TEST_F(BurnMarkManagerTest, ThresholdsLongerThanTheColoursKeepDotsInTheTableAndSaySoOnce)
{
    // Two colours but four thresholds: the random range reaches level 2.
    BurnMarkManager* manager = GameWorld::MakeManager({TalvoEngine::Color(1, 1, 1), TalvoEngine::Color(0, 0, 0)}, Thresholds());
    // Weight 1.11 draws from [1, 3). Taking the highest value forces level 2, which a two-colour
    // table lacks, so both dots must come down to 1.
    GameWorld::RandomTakesHighest() = true;
    manager->AddDot(Vector3(0, 0, 0), 1.11f);
    manager->AddDot(Vector3(100, 0, 0), 1.11f);
    EXPECT_EQ(manager->marks->get_Count(), 2);
    for (Game::BurnMark* mark : *manager->marks)
        EXPECT_EQ(aot::CastClass<DotMark*>(mark)->level, 1);
    // Two dots hit the missing colour, yet only one line is logged.
    ASSERT_EQ(GameWorld::Log().size(), 1u);
    EXPECT_EQ(GameWorld::Log()[0], "2|Burn level 2 has no colour (the weight thresholds reach level 3, the colours only 1); using level 1.");
}

TEST_F(BurnMarkManagerTest, ContinueStrokeLaysPointsAtEvenStepsFromTheAnchor)
{
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    float brush = Game::DrawingSettings::get_Instance()->get_BrushSize();
    ASSERT_EQ(brush, 15.0f);
    manager->StartStroke(Vector3(10, 20, 0), 1.0f);
    auto* stroke = aot::As<StrokeMark*>(manager->GetLastMark());
    ASSERT_NE(stroke, nullptr);
    ASSERT_EQ(stroke->GetPointCount(), 1) << "the pointer on the anchor adds the anchor";
    // The pointer moves 37.5 from the anchor, exactly two steps of 18.75, so points land at x =
    // 28.75 and 47.5.
    manager->ContinueStroke(Vector3(10 + 2.5f * brush, 20, 0), 1.0f);
    ASSERT_EQ(stroke->GetPointCount(), 3);
    EXPECT_TRUE(Same(stroke->points->get_Item(1), Vector3(10 + 1.25f * brush, 20, 0)));
    EXPECT_TRUE(Same(stroke->points->get_Item(2), Vector3(10 + 2.5f * brush, 20, 0)));
    // The anchor moves on to the last point laid, so the next call measures its steps from there.
    EXPECT_TRUE(Same(manager->strokeAnchor, Vector3(10 + 2.5f * brush, 20, 0)));
    EXPECT_EQ(stroke->sizes->get_Item(2), brush);
    // A stroke never darkens against its own newest points.
    EXPECT_EQ(stroke->GetLevelAt(true, Vector3(10, 20, 0), brush), 0);
    // The same question with the first argument false counts all the points, and the answer is one
    // darker than the point's own level.
    EXPECT_EQ(stroke->GetLevelAt(false, Vector3(10, 20, 0), brush), stroke->levels->get_Item(0) + 1);
    // The ribbon went to a piece of its own, with the game's tag and layer.
    ASSERT_EQ(stroke->pieces->get_Count(), 1);
    Entity& piece = GameWorld::OfId(GameWorld::Of(stroke->pieces->get_Item(0)).owner);
    EXPECT_EQ(piece.tag, "BurnMark");
    EXPECT_EQ(piece.layer, 8);

    // Continuing on an empty manager starts a stroke first.
    manager->ClearMarks();
    manager->ContinueStroke(Vector3(1, 1, 0), 1.0f);
    EXPECT_EQ(manager->marks->get_Count(), 1);
    EXPECT_NE(aot::As<StrokeMark*>(manager->GetLastMark()), nullptr);
}

TEST_F(BurnMarkManagerTest, SnappingReachesExactlyTheSnapDistanceOverTheZoom)
{
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    EXPECT_TRUE(Same(manager->SnapToMarks(Vector3(3, 4, 0)), Vector3(3, 4, 0)));
    manager->AddDot(Vector3(3, 4, 0), 1.11f);
    EXPECT_TRUE(Same(manager->SnapToMarks(Vector3(3, 4, 0)), Vector3(3, 4, 0))) << "dots do not snap";

    // The points are added directly and 100 apart, which leaves a gap that ContinueStroke would
    // have filled. Snapping therefore has to pick a point, not the nearest place on the line
    // between them.
    StrokeMark* stroke = Game::BurnMark::CreateStrokeMark();
    stroke->AddPoint(0, Vector3(100, 0, 0));
    stroke->AddPoint(0, Vector3(200, 0, 0));
    manager->marks->Add(stroke);
    struct Case
    {
        float zoom;
        Vector3 point;
        Vector3 expected;
    };
    // The snap distance is 10 / zoom with the limit included: at zoom 1, 110 snaps to 100 but
    // 110.01 stays; at zoom 2 the limit is 5, so 105 snaps and 106 stays.
    for (Case c : {Case{1, Vector3(110, 0, 0), Vector3(100, 0, 0)}, Case{1, Vector3(190, 0, 0), Vector3(200, 0, 0)},
                   Case{1, Vector3(110.01f, 0, 0), Vector3(110.01f, 0, 0)}, Case{2, Vector3(105, 0, 0), Vector3(100, 0, 0)},
                   Case{2, Vector3(106, 0, 0), Vector3(106, 0, 0)}})
    {
        Game::DrawingSettings::get_Instance()->set_Zoom(c.zoom);
        EXPECT_TRUE(Same(manager->SnapToMarks(c.point), c.expected)) << c.point.x << " at zoom " << c.zoom;
    }
}

TEST_F(BurnMarkManagerTest, RemovingAndClearingDestroyTheMarksObjects)
{
    BurnMarkManager* manager = GameWorld::MakeManager(Colours(), Thresholds());
    // Removing and clearing with no marks must do nothing.
    manager->RemoveLastMark();
    manager->ClearMarks();
    EXPECT_EQ(manager->marks->get_Count(), 0);

    manager->AddDot(Vector3(0, 0, 0), 1.11f);
    manager->StartStroke(Vector3(50, 0, 0), 1.0f);
    manager->ContinueStroke(Vector3(100, 0, 0), 1.0f);
    auto* stroke = aot::CastClass<StrokeMark*>(manager->GetLastMark());
    // Taken before the removal, because the stroke's piece list is empty once it has been
    // destroyed.
    Game::StrokeMeshBuilder* piece = stroke->pieces->get_Item(0);
    manager->RemoveLastMark();
    GameWorld::Flush();
    EXPECT_EQ(manager->marks->get_Count(), 1);
    // The pointer can still be used after destruction; op_Implicit tells whether the engine object
    // behind it is alive.
    EXPECT_FALSE(TalvoEngine::Object::op_Implicit(stroke));
    EXPECT_FALSE(TalvoEngine::Object::op_Implicit(piece)) << "a destroyed stroke takes its pieces along";
    EXPECT_EQ(stroke->pieces->get_Count(), 0);

    Game::BurnMark* dot = manager->GetLastMark();
    manager->ClearMarks();
    GameWorld::Flush();
    EXPECT_EQ(manager->marks->get_Count(), 0);
    EXPECT_FALSE(TalvoEngine::Object::op_Implicit(dot));
}

TEST_F(BurnMarkManagerTest, TheFirstManagerToWakeWinsAndADuplicateIsDestroyed)
{
    // Asking get_HasInstance does not create a manager, unlike get_Instance, so it can be checked
    // first.
    EXPECT_FALSE(BurnMarkManager::get_HasInstance());
    BurnMarkManager* first = GameWorld::MakeWithComponent<BurnMarkManager>("First");
    BurnMarkManager* second = GameWorld::MakeWithComponent<BurnMarkManager>("Second");
    EXPECT_EQ(BurnMarkManager::get_Instance(), first);
    GameWorld::Flush();
    EXPECT_TRUE(TalvoEngine::Object::op_Implicit(first));
    EXPECT_FALSE(TalvoEngine::Object::op_Implicit(second));
    // The duplicate's whole game object goes, not just the component.
    EXPECT_TRUE(GameWorld::OfId(GameWorld::Of(second).owner).destroyed);
    EXPECT_EQ(BurnMarkManager::get_Instance(), first) << "destroying the duplicate leaves the instance";

    first->Awake(); // a second awake changes nothing
    EXPECT_EQ(BurnMarkManager::get_Instance(), first);
    TalvoEngine::Object::Destroy(first->get_gameObject());
    GameWorld::Flush();
    EXPECT_FALSE(BurnMarkManager::get_HasInstance());

    // Nothing left: asking makes a bare one named after the class.
    BurnMarkManager* made = BurnMarkManager::get_Instance();
    ASSERT_TRUE(TalvoEngine::Object::op_Implicit(made));
    EXPECT_EQ(GameWorld::OfId(GameWorld::Of(made).owner).name, "BurnMarkManager");
    EXPECT_TRUE(BurnMarkManager::get_HasInstance());
}

TEST_F(BurnMarkManagerTest, TheSingletonFlagLiesRightAfterTheWrapperFields)
{
    // The flag is declared in the generic base, so it is looked up on that instantiation and not
    // on BurnMarkManager.
    aot::Field* field = aot::ClassGetFieldByName(Game::GameSingleton<BurnMarkManager>::StaticClass(), "awakeDone");
    ASSERT_NE(field, nullptr);
    // Pins the memory layout: a field placed ahead of the flag, or a larger base, would move this
    // offset.
    EXPECT_EQ(aot::FieldGetOffset(field), 32);
    EXPECT_EQ(aot::ClassGetParent(BurnMarkManager::StaticClass())->name, "GameSingleton`1");
    // The parent is one instantiation; its generic definition must be the one shared object that
    // GameSingletonDefinition returns.
    EXPECT_EQ(aot::ClassGetGenericDefinition(aot::ClassGetParent(BurnMarkManager::StaticClass())), Game::GameSingletonDefinition());
}

TEST_F(BurnMarkManagerTest, AskingBeforeTheSceneObjectWokeFindsAndRegistersIt)
{
    auto* holder = aot::New<TalvoEngine::GameObject>(System::String::New("Inactive"));
    // Deactivation must come before AddComponent; on an active object the component would wake at
    // once and register itself.
    holder->SetActive(false); // stands for a scene object whose awake message has not run yet
    auto* waiting = holder->AddComponent<BurnMarkManager>();
    EXPECT_FALSE(BurnMarkManager::get_HasInstance());
    EXPECT_EQ(BurnMarkManager::get_Instance(), waiting);
    // Asking for the instance has also done the awake work, without the object ever being
    // activated.
    EXPECT_TRUE(waiting->awakeDone);
    EXPECT_TRUE(BurnMarkManager::get_HasInstance());
}
