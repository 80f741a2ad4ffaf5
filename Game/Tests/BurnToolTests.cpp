// The dot tool: dwell timing, the anchor and jumps, the burn point at a zoom, the carry-over
// from the previous dot, the smoke; and the tool visual by tool mode.
#include "Game/Tests/ToolScene.h"

using namespace GameTests;
using Game::BurnTool;
using Game::DrawingToolMode;
using TalvoEngine::Vector3;

namespace
{
class BurnToolTest : public ToolTest
{
protected:
    // One held frame of the given length at point.
    void Hold(Vector3 point, float seconds)
    {
        DeltaTime() = seconds;
        dotTool->HandlePointer(BurnTool::kHold, point);
    }
};
} // namespace

TEST_F(BurnToolTest, ThePressArmsTheDabAndTheFirstDotComesAfterHalfTheDwell)
{
    const Vector3 at(100.0f, 50.0f, 0.0f);
    // Released before half the dwell time was held: nothing burns, no smoke.
    dotTool->HandlePointer(BurnTool::kPress, at);
    Hold(at, 0.02f);
    Hold(at, 0.02f);
    dotTool->HandlePointer(BurnTool::kRelease, at);
    EXPECT_EQ(MarkCount(), 0);
    EXPECT_EQ(smoke->plays, 0);
    EXPECT_EQ(smoke->stops, 1);

    // Held: the first dot at 0.05 s of held frames, then one more per 0.1 s on the same mark.
    dotTool->HandlePointer(BurnTool::kPress, at);
    Hold(at, 0.025f);
    EXPECT_EQ(MarkCount(), 0);
    Hold(at, 0.025f);
    ASSERT_EQ(MarkCount(), 1);
    EXPECT_EQ(smoke->plays, 1);
    Game::DotMark* dot = Dot(0);
    const float firstScale = dot->scale;
    Hold(at, 0.05f);
    EXPECT_EQ(dot->scale, firstScale) << "half a dwell adds nothing";
    Hold(at, 0.05f);
    EXPECT_EQ(MarkCount(), 1);
    EXPECT_GT(dot->scale, firstScale) << "a further dot darkens and grows the same mark";
    EXPECT_EQ(smoke->plays, 1) << "only the first dot of a dab starts the smoke";
    // The dot lies under the tool's tip.
    EXPECT_TRUE(Same(FirstPoint(dot), Vector3(103.0f, 54.0f, 0.0f)));
    // The visual follows the pointer at the tool's depth, the smoke sits at the tip.
    EXPECT_TRUE(Same(dotTool->toolVisual->get_transform()->get_position(), Vector3(100.0f, 50.0f, 700.0f)));
    EXPECT_TRUE(Same(smoke->get_transform()->get_position(), Vector3(103.0f, 54.0f, 0.0f)));
}

TEST_F(BurnToolTest, SmallMovesKeepTheAnchorAndAJumpStartsANewDab)
{
    const Vector3 at(100.0f, 50.0f, 0.0f);
    dotTool->HandlePointer(BurnTool::kPress, at);
    Hold(at, 0.05f);
    ASSERT_EQ(MarkCount(), 1);
    const int32_t stopsBefore = smoke->stops;

    // A move of exactly 1.0 keeps burning at the anchor, into the same mark.
    Hold(Vector3(101.0f, 50.0f, 0.0f), 0.1f);
    EXPECT_EQ(MarkCount(), 1);
    EXPECT_TRUE(Same(dotTool->lastPosition, at));
    EXPECT_EQ(smoke->stops, stopsBefore);

    // Farther: the dab starts again at the pointer and the smoke stops in the same call,
    // with half a dwell on the timer; its first dot comes half a dwell later.
    const Vector3 jumped(130.0f, 50.0f, 0.0f);
    Hold(jumped, 0.1f);
    EXPECT_EQ(smoke->stops, stopsBefore + 1);
    EXPECT_TRUE(Same(dotTool->lastPosition, jumped));
    EXPECT_EQ(dotTool->spawnState, 0);
    EXPECT_EQ(MarkCount(), 1);
    Hold(jumped, 0.05f);
    ASSERT_EQ(MarkCount(), 2);
    EXPECT_TRUE(Same(FirstPoint(Dot(1)), Vector3(133.0f, 54.0f, 0.0f)));
    EXPECT_EQ(smoke->plays, 2);
}

TEST_F(BurnToolTest, ANewDabNextToThePreviousDotTakesItsLevelAtSevenTenthsOfItsSize)
{
    manager->AddDot(Vector3(10.0f, 10.0f, 0.0f), 1.11f);
    Game::DotMark* previous = Dot(0);
    previous->level = 3;
    previous->scale = 0.4f;

    struct Case
    {
        const char* what;
        Vector3 press; // the tip is 3 right and 4 up of it
        bool carried;
    };
    const Case cases[] = {
        {"within size x 25 of the dot", Vector3(7.0f, 6.0f + 9.0f, 0.0f), true},
        {"farther than size x 25", Vector3(7.0f + 12.0f, 6.0f, 0.0f), false},
    };
    for (const Case& c : cases)
    {
        // Each case starts from the same previous dot.
        while (MarkCount() > 1)
            manager->RemoveLastMark();
        GameWorld::Flush();
        dotTool->HandlePointer(BurnTool::kPress, c.press);
        Hold(c.press, 0.05f);
        ASSERT_EQ(MarkCount(), 2) << c.what;
        Game::DotMark* made = Dot(1);
        if (c.carried)
        {
            EXPECT_EQ(made->level, 3) << c.what;
            EXPECT_FLOAT_EQ(made->scale, 0.28f) << c.what;
        }
        else
        {
            EXPECT_LT(made->level, 3) << c.what;
            EXPECT_FLOAT_EQ(made->scale, 0.16f) << c.what;
        }
        // The previous dot is never changed by the carry-over.
        EXPECT_EQ(previous->level, 3) << c.what;
        EXPECT_EQ(previous->scale, 0.4f) << c.what;
    }

    // A stroke as the newest mark carries nothing over.
    manager->StartStroke(Vector3(20.0f, 15.0f, 0.0f), 1.0f);
    dotTool->HandlePointer(BurnTool::kPress, Vector3(17.0f, 11.0f, 0.0f));
    Hold(Vector3(17.0f, 11.0f, 0.0f), 0.05f);
    ASSERT_NE(aot::As<Game::DotMark*>(manager->GetLastMark()), nullptr);
    EXPECT_FLOAT_EQ(aot::CastClass<Game::DotMark*>(manager->GetLastMark())->scale, 0.16f);
}

TEST_F(BurnToolTest, TheBurnPointFollowsZoomPanAndTip)
{
    // The surface image sits at the pan offset of the zoomed work piece.
    surfaceImage->get_transform()->set_position(Vector3(40.0f, 20.0f, 5.0f));
    struct Case
    {
        float zoom;
        Vector3 expected;
    };
    const Case cases[] = {
        {1.0f, Vector3(103.0f, 54.0f, 0.0f)},                        // no pan at full view
        {2.0f, Vector3((100.0f - 40.0f + 3.0f) * 0.5f, (50.0f - 20.0f + 4.0f) * 0.5f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        manager->ClearMarks();
        GameWorld::Flush();
        settings->set_Zoom(c.zoom);
        dotTool->HandlePointer(BurnTool::kPress, Vector3(100.0f, 50.0f, 0.0f));
        Hold(Vector3(100.0f, 50.0f, 0.0f), 0.05f);
        ASSERT_EQ(MarkCount(), 1);
        EXPECT_TRUE(Same(FirstPoint(Dot(0)), c.expected)) << c.zoom;
    }
}

TEST_F(BurnToolTest, TheVisualShowsOnlyInDotModeAtTheLastAnchor)
{
    settings->set_ToolMode(DrawingToolMode::TipLine);
    GameWorld::SendMessage(dotTool, "Start");
    EXPECT_FALSE(dotTool->toolVisual->get_activeSelf());

    dotTool->HandlePointer(BurnTool::kPress, Vector3(60.0f, 70.0f, 0.0f));
    dotTool->toolVisual->get_transform()->set_position(Vector3(0.0f, 0.0f, 0.0f));
    settings->set_ToolMode(DrawingToolMode::Dots);
    EXPECT_TRUE(dotTool->toolVisual->get_activeSelf());
    EXPECT_TRUE(Same(dotTool->toolVisual->get_transform()->get_position(), Vector3(60.0f, 70.0f, 0.0f)));
    settings->set_ToolMode(DrawingToolMode::FingerLine);
    EXPECT_FALSE(dotTool->toolVisual->get_activeSelf());
}

TEST_F(BurnToolTest, AHoldBeforeAnyPressAddsToTheNewestMark)
{
    manager->AddDot(Vector3(10.0f, 10.0f, 0.0f), 1.11f);
    const float before = Dot(0)->scale;
    // The anchor starts at the origin: a hold within reach of it burns at once, into the
    // newest mark, without starting the smoke.
    Hold(Vector3(0.5f, 0.0f, 0.0f), 0.1f);
    EXPECT_EQ(MarkCount(), 1);
    EXPECT_GT(Dot(0)->scale, before);
    EXPECT_EQ(smoke->plays, 0);
}
