// The burn-mark grid against asking every mark: on seeded random work, on cell borders, at
// the work piece's edges and beyond, far from every mark, after removals, clears, loads and
// marks the manager did not make, the grid answers every question with the same level.
#include "Game/Tests/GameTestSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

using namespace GameTests;
using Game::BurnMarkGrid;
using Game::BurnMarkManager;
using Game::DotMark;
using Game::StrokeMark;
using TalvoEngine::Vector3;

namespace
{
// The work piece of a 2048 x 1536 screen, in world units.
constexpr float kHalfWidth = 768.0f;
constexpr float kHalfHeight = 576.0f;
constexpr float kCell = BurnMarkGrid::kCellSize;

class BurnMarkGridTest : public GameTest
{
public:
    // Twelve levels, so that overlapping marks still differ in darkness.
    BurnMarkManager* MakeManager()
    {
        std::vector<TalvoEngine::Color> colours;
        std::vector<float> thresholds;
        for (int i = 0; i < 12; ++i)
        {
            colours.emplace_back(1.0f - static_cast<float>(i) / 12.0f, 0.5f, 0.2f);
            thresholds.push_back(static_cast<float>(12 - i));
        }
        manager = GameWorld::MakeManager(colours, thresholds);
        return manager;
    }

    // The grid answers, and with the level every mark gives; the manager takes its answer.
    void ExpectSame(Vector3 point, const std::string& what)
    {
        ++questions;
        for (int32_t start : {0, 2, 7})
        {
            int32_t byScan = manager->MaxLevelAtByScan(start, point);
            int32_t level = -1;
            ASSERT_TRUE(manager->grid->TryMaxLevelAt(manager->marks, start, point, level))
                << what << " at (" << point.x << ", " << point.y << ")";
            int32_t last = manager->levelColors->Length() - 1;
            ASSERT_EQ(std::min(level, last), byScan) << what << " at (" << point.x << ", " << point.y << ") from " << start;
            ASSERT_EQ(manager->MaxLevelAt(start, point), byScan) << what;
            if (byScan > start)
                ++darkened;
        }
    }

    // Questions around every point of every mark: on it, at exactly the brush's and the dot's
    // reach in the four directions, and a float step beyond.
    void ExpectSameAroundMarks(const std::string& what)
    {
        float brush = Game::DrawingSettings::get_Instance()->get_BrushSize();
        for (Game::BurnMark* mark : *manager->marks)
        {
            std::vector<std::pair<Vector3, float>> around;
            if (auto* stroke = aot::As<StrokeMark*>(mark))
                for (Vector3 p : *stroke->points)
                    around.emplace_back(p, brush);
            else if (auto* dot = aot::As<DotMark*>(mark); dot != nullptr && dot->GetPointCount() > 0)
                around.emplace_back(dot->points->get_Item(0), dot->scale * DotMark::dotReach);
            for (auto [p, reach] : around)
            {
                // Questions off every finite coordinate are the full visit's (tested below).
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    continue;
                ExpectSame(p, what + ", on a point");
                for (float r : {reach, std::nextafter(reach, 1e9f)})
                    for (Vector3 d : {Vector3(1, 0, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0)})
                        ExpectSame(Vector3(p.x + d.x * r, p.y + d.y * r, 0.0f), what + ", at the reach");
                if (HasFailure())
                    return;
            }
        }
    }

    void ExpectSameAtRandom(std::mt19937& random, int count, const std::string& what)
    {
        std::uniform_real_distribution<float> x(-kHalfWidth, kHalfWidth);
        std::uniform_real_distribution<float> y(-kHalfHeight, kHalfHeight);
        for (int i = 0; i < count && !HasFailure(); ++i)
            ExpectSame(Vector3(x(random), y(random), 0.0f), what + ", at random");
    }

    // A stroke drawn as the line tool draws it: random steps from a start, at random weights,
    // each step's points checked while the stroke is the newest mark.
    void DrawStroke(std::mt19937& random, Vector3 from, int steps, const std::string& what)
    {
        std::uniform_real_distribution<float> turn(-0.7f, 0.7f);
        std::uniform_real_distribution<float> length(2.0f, 40.0f);
        std::uniform_real_distribution<float> weight(0.5f, 12.5f);
        float angle = std::uniform_real_distribution<float>(0.0f, 6.283f)(random);
        manager->StartStroke(from, weight(random));
        Vector3 at = from;
        for (int i = 0; i < steps; ++i)
        {
            angle += turn(random);
            float step = length(random);
            at = Vector3(at.x + std::cos(angle) * step, at.y + std::sin(angle) * step, 0.0f);
            manager->ContinueStroke(at, weight(random));
            // The newest stroke's own last points: darkening starts five points back.
            ExpectSame(at, what + ", at the pen");
            if (HasFailure())
                return;
        }
    }

    // A dot burnt `burns` times, as the dot tool does while the finger rests.
    void BurnDot(Vector3 at, int burns)
    {
        manager->AddDot(at, 1.11f);
        for (int i = 1; i < burns; ++i)
            manager->AddDotPoint(at, 3.11f);
    }

    // A stroke of the given points and levels, made outside the manager and put in its list.
    StrokeMark* PutStroke(std::vector<Vector3> points, int32_t level)
    {
        StrokeMark* stroke = Game::BurnMark::CreateStrokeMark();
        for (Vector3 p : points)
            stroke->AddPoint(level, p);
        manager->marks->Add(stroke);
        return stroke;
    }

    BurnMarkManager* manager = nullptr;
    int questions = 0;
    int darkened = 0;
};
} // namespace

TEST_F(BurnMarkGridTest, TheGridFindsTheLevelsEveryMarkGives)
{
    struct Scene
    {
        const char* what;
        std::function<void(BurnMarkGridTest&, std::mt19937&)> make;
    };
    const Scene scenes[] = {
        {"random strokes and dots over the work piece",
         [](BurnMarkGridTest& t, std::mt19937& random) {
             std::uniform_real_distribution<float> x(-kHalfWidth, kHalfWidth);
             std::uniform_real_distribution<float> y(-kHalfHeight, kHalfHeight);
             for (int i = 0; i < 40 && !t.HasFailure(); ++i)
             {
                 if (i % 3 == 2)
                     t.BurnDot(Vector3(x(random), y(random), 0.0f), 1 + i % 7);
                 else
                     t.DrawStroke(random, Vector3(x(random), y(random), 0.0f), 3 + i % 25, "drawing");
             }
         }},
        {"strokes crossing each other in a small patch, at two brush sizes",
         [](BurnMarkGridTest& t, std::mt19937& random) {
             std::uniform_real_distribution<float> near(-60.0f, 60.0f);
             for (int i = 0; i < 12 && !t.HasFailure(); ++i)
             {
                 Game::DrawingSettings::get_Instance()->set_BrushSize(i % 2 == 0 ? 8.0f : 16.0f);
                 t.DrawStroke(random, Vector3(near(random), near(random), 0.0f), 12, "crossing");
                 t.BurnDot(Vector3(near(random), near(random), 0.0f), 6);
             }
         }},
        {"marks on cell borders",
         [](BurnMarkGridTest& t, std::mt19937&) {
             for (int k = -3; k <= 3; ++k)
             {
                 float border = kCell * static_cast<float>(k);
                 t.PutStroke({Vector3(border, 5.0f, 0.0f), Vector3(std::nextafter(border, -1e9f), 40.0f, 0.0f),
                              Vector3(std::nextafter(border, 1e9f), 75.0f, 0.0f), Vector3(border + 1.0f, border, 0.0f)},
                             (k + 3) % 10);
                 t.BurnDot(Vector3(border, -border, 0.0f), 1 + (k + 3) % 5);
             }
             t.PutStroke({Vector3(-0.0f, -0.0f, 0.0f), Vector3(0.0f, kCell, 0.0f)}, 4);
         }},
        {"marks at the piece's edges and far beyond",
         [](BurnMarkGridTest& t, std::mt19937&) {
             for (float x : {-kHalfWidth, kHalfWidth})
                 for (float y : {-kHalfHeight, kHalfHeight})
                 {
                     t.BurnDot(Vector3(x, y, 0.0f), 3);
                     t.PutStroke({Vector3(x, y, 0.0f), Vector3(x, y * 0.95f, 0.0f), Vector3(x * 0.95f, y, 0.0f)}, 5);
                 }
             // Beyond the grid's outermost cells, and out of the piece's plane.
             t.PutStroke({Vector3(1e12f, 3.0f, 0.0f), Vector3(1e12f + 65536.0f, 3.0f, 0.0f), Vector3(-3e38f, -3e38f, 0.0f)}, 6);
             t.PutStroke({Vector3(10.0f, 10.0f, 4.0f), Vector3(20.0f, 10.0f, -30.0f)}, 8);
             t.BurnDot(Vector3(5e9f, -5e9f, 0.0f), 2);
         }},
        {"points the distance cannot reach",
         [](BurnMarkGridTest& t, std::mt19937&) {
             const float inf = std::numeric_limits<float>::infinity();
             const float nan = std::numeric_limits<float>::quiet_NaN();
             t.PutStroke({Vector3(inf, 0.0f, 0.0f), Vector3(0.0f, nan, 0.0f), Vector3(1.0f, 1.0f, inf), Vector3(2.0f, 2.0f, 0.0f)}, 3);
             t.BurnDot(Vector3(3.0f, 3.0f, 0.0f), 2);
         }},
    };
    for (const Scene& scene : scenes)
    {
        GameWorld::Reset();
        MakeManager();
        std::mt19937 random(20261219);
        scene.make(*this, random);
        ASSERT_FALSE(HasFailure()) << scene.what;
        ExpectSameAroundMarks(scene.what);
        ExpectSameAtRandom(random, 300, scene.what);
        // Far from every mark the start level stands.
        for (Vector3 far : {Vector3(1e5f, 1e5f, 0.0f), Vector3(-3000.0f, 2000.0f, 0.0f), Vector3(0.0f, -1e7f, 0.0f)})
            ExpectSame(far, std::string(scene.what) + ", far away");
        ASSERT_FALSE(HasFailure()) << scene.what;
    }
    // The questions were not all answered by the start level.
    EXPECT_GT(darkened, questions / 10);
}

TEST_F(BurnMarkGridTest, RemovedClearedLoadedAndForeignMarksAreFollowed)
{
    MakeManager();
    std::mt19937 random(7);
    for (int i = 0; i < 10; ++i)
        DrawStroke(random, Vector3(20.0f * static_cast<float>(i), 0.0f, 0.0f), 8, "before removal");
    BurnDot(Vector3(30.0f, 30.0f, 0.0f), 4);
    ExpectSameAroundMarks("drawn");

    manager->RemoveLastMark();
    manager->RemoveLastMark();
    GameWorld::Flush();
    ExpectSameAroundMarks("after two removals");
    ExpectSameAtRandom(random, 100, "after two removals");
    DrawStroke(random, Vector3(0.0f, 0.0f, 0.0f), 10, "drawn after removal");
    ExpectSameAroundMarks("drawn after removal");

    // Marks put in by other code, and a dot grown and darkened while it is the newest.
    PutStroke({Vector3(5.0f, 5.0f, 0.0f), Vector3(15.0f, 5.0f, 0.0f), Vector3(25.0f, 5.0f, 0.0f)}, 9);
    ExpectSameAroundMarks("a stroke put in the list");
    BurnDot(Vector3(-40.0f, 12.0f, 0.0f), 2);
    auto* dot = aot::CastClass<DotMark*>(manager->GetLastMark());
    dot->scale = 0.9f;
    dot->level = 10;
    ExpectSameAroundMarks("a dot grown as the newest mark");
    // A wider reach for every dot.
    const float reach = DotMark::dotReach;
    DotMark::dotReach = 60.0f;
    ExpectSameAroundMarks("a wider dot reach");
    DotMark::dotReach = reach;
    ExpectSameAroundMarks("the dot reach back");

    // Saved, cleared and loaded again.
    manager->SaveWork();
    manager->ClearMarks();
    GameWorld::Flush();
    ExpectSame(Vector3(5.0f, 5.0f, 0.0f), "cleared");
    DrawStroke(random, Vector3(300.0f, 300.0f, 0.0f), 10, "drawn after clearing");
    ExpectSameAroundMarks("drawn after clearing");
    manager->ClearMarks();
    GameWorld::Flush();
    manager->LoadWork();
    ASSERT_GT(manager->marks->get_Count(), 10);
    ExpectSameAroundMarks("loaded");
    DrawStroke(random, Vector3(60.0f, 0.0f, 0.0f), 20, "drawn over the loaded work");
    ExpectSameAroundMarks("drawn over the loaded work");

    // A zoom makes new dots smaller and the brush narrower.
    Game::DrawingSettings::get_Instance()->set_Zoom(2.0f);
    BurnDot(Vector3(70.0f, 8.0f, 0.0f), 5);
    DrawStroke(random, Vector3(-60.0f, 0.0f, 0.0f), 10, "zoomed in");
    ExpectSameAroundMarks("zoomed in");
}

TEST_F(BurnMarkGridTest, QuestionsTheGridCannotBoundAreAnsweredByEveryMark)
{
    MakeManager();
    std::mt19937 random(3);
    DrawStroke(random, Vector3(0.0f, 0.0f, 0.0f), 10, "drawn");
    BurnDot(Vector3(4.0f, 4.0f, 0.0f), 3);
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        int32_t start;
        Vector3 point;
    };
    for (const Case& c : {Case{"a start below zero", -4, Vector3(0.0f, 0.0f, 0.0f)}, Case{"a start below zero away", -4, Vector3(900.0f, 0.0f, 0.0f)},
                          Case{"an endless point", 0, Vector3(inf, 0.0f, 0.0f)}, Case{"a point that is not a number", 1, Vector3(0.0f, nan, 0.0f)}})
    {
        int32_t level = 0;
        EXPECT_FALSE(manager->grid->TryMaxLevelAt(manager->marks, c.start, c.point, level)) << c.what;
        EXPECT_EQ(manager->MaxLevelAt(c.start, c.point), manager->MaxLevelAtByScan(c.start, c.point)) << c.what;
    }
    // A dot reaching across the whole piece is asked at every question.
    auto* dot = aot::CastClass<DotMark*>(manager->GetLastMark());
    dot->scale = 1e6f;
    ExpectSame(Vector3(500.0f, -400.0f, 0.0f), "a dot reaching everywhere");
    EXPECT_GT(manager->MaxLevelAt(0, Vector3(500.0f, -400.0f, 0.0f)), 0);
}

TEST_F(BurnMarkGridTest, AStrokeKnowsItsPointsByValue)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        std::vector<Vector3> points;
        int32_t kept;
    };
    const Case cases[] = {
        {"a point repeated at once and later", {Vector3(1, 2, 3), Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(1, 2, 3)}, 2},
        {"points differing in one component", {Vector3(1, 2, 3), Vector3(1, 2, 4), Vector3(1, 3, 3), Vector3(2, 2, 3)}, 4},
        {"a negative zero is zero", {Vector3(0.0f, -0.0f, 0.0f), Vector3(-0.0f, 0.0f, -0.0f)}, 1},
        {"a point that is not a number is not taken", {Vector3(nan, 1, 1), Vector3(nan, 1, 1), Vector3(1, 1, 1)}, 1},
        {"nor an endless one", {Vector3(1, std::numeric_limits<float>::infinity(), 1), Vector3(1, 1, 1)}, 1},
        {"a float step apart", {Vector3(1, 1, 1), Vector3(std::nextafter(1.0f, 2.0f), 1, 1)}, 2},
    };
    for (const Case& c : cases)
    {
        StrokeMark* stroke = Game::BurnMark::CreateStrokeMark();
        for (Vector3 p : c.points)
            stroke->AddPoint(1, p);
        EXPECT_EQ(stroke->GetPointCount(), c.kept) << c.what;
        EXPECT_EQ(stroke->levels->get_Count(), c.kept) << c.what;
        EXPECT_EQ(stroke->sizes->get_Count(), c.kept) << c.what;
    }

    // Points restored from a record are known too, and a stroke that lost points forgets them.
    StrokeMark* stroke = Game::BurnMark::CreateStrokeMark();
    stroke->AddPoint(0, Vector3(9, 9, 0));
    stroke->points->Add(Vector3(7, 7, 0));
    stroke->levels->Add(0);
    stroke->sizes->Add(8.0f);
    stroke->AddPoint(0, Vector3(7, 7, 0));
    EXPECT_EQ(stroke->GetPointCount(), 2);
    stroke->points->Clear();
    stroke->levels->Clear();
    stroke->sizes->Clear();
    stroke->AddPoint(0, Vector3(9, 9, 0));
    EXPECT_EQ(stroke->GetPointCount(), 1);
}
