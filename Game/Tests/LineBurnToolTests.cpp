// The line tool: where a stroke starts, snapping, the smoothed motion and the burn weight,
// the tip by tool mode, the end of a stroke, the visual's size and the delayed start.
#include "Game/Tests/ToolScene.h"

#include "Managed/TalvoEngine/Coroutine.h"

using namespace GameTests;
using Game::BurnTool;
using Game::DrawingToolMode;
using TalvoEngine::Vector3;

namespace
{
// Fixture for driving the line tool by hand: a test feeds it pointer samples with chosen times,
// then reads the tool's own fields and the marks it left. The scene comes from ToolTest.
class LineBurnToolTest : public ToolTest
{
protected:
    // Finger mode is the default for these tests because its strokes begin at the pointer itself,
    // so expected coordinates need no tip offset. The base set-up has to run first, since settings
    // is used right after it.
    void SetUp() override
    {
        ToolTest::SetUp();
        settings->set_ToolMode(DrawingToolMode::FingerLine);
    }
    // Feeds one pointer event at a chosen moment. The clock is set before the call because
    // HandlePointer takes no time argument; the tool's lastTime follows this value.
    void Sample(int32_t phase, Vector3 point, float time)
    {
        RealTime() = time;
        lineTool->HandlePointer(phase, point);
    }
    // Static because the delegate is bound to a static function and so has no fixture to count in.
    // It outlives a single test, so a test that uses it must zero it first.
    static int32_t s_Ended;
    static void CountEnd() { ++s_Ended; }
};
int32_t LineBurnToolTest::s_Ended = 0;
} // namespace

TEST_F(LineBurnToolTest, AStrokeStartsAtThePressPointOnlyBeyondTenUnits)
{
    Sample(BurnTool::kPress, Vector3(100.0f, 100.0f, 0.0f), 1.0f);
    Sample(BurnTool::kMove, Vector3(106.0f, 108.0f, 0.0f), 1.1f); // exactly 10 away
    // This point is 8 from the press but about 16 from the previous sample. Had the rejected move
    // become the reference, a stroke would start here.
    Sample(BurnTool::kMove, Vector3(92.0f, 100.0f, 0.0f), 1.2f);
    EXPECT_EQ(MarkCount(), 0);
    EXPECT_TRUE(Same(lineTool->lastPosition, Vector3(100.0f, 100.0f, 0.0f))) << "the press point stays the reference";
    EXPECT_EQ(lineTool->strokeState, 0);

    // 11 from the press point, so the stroke starts, with its single point at the press and not at
    // the pointer.
    Sample(BurnTool::kMove, Vector3(111.0f, 100.0f, 0.0f), 1.3f);
    ASSERT_EQ(MarkCount(), 1);
    Game::StrokeMark* stroke = Stroke(0);
    ASSERT_EQ(stroke->GetPointCount(), 1);
    EXPECT_TRUE(Same(FirstPoint(stroke), Vector3(100.0f, 100.0f, 0.0f)));
    EXPECT_EQ(smoke->plays, 0) << "the move that starts a stroke leaves smoke and visual alone";

    // The next move continues it and starts the smoke.
    Sample(BurnTool::kMove, Vector3(130.0f, 100.0f, 0.0f), 1.4f);
    // The exact number of added points is left open; what counts is that the stroke grew and that
    // its last point reaches the pointer.
    EXPECT_GT(stroke->GetPointCount(), 1);
    EXPECT_LT(Vector3::Distance(stroke->points->get_Item(stroke->GetPointCount() - 1), Vector3(130.0f, 100.0f, 0.0f)), 1e-3f);
    EXPECT_EQ(smoke->plays, 1);
    EXPECT_TRUE(Same(lineTool->toolVisual->get_transform()->get_position(), Vector3(130.0f, 100.0f, 700.0f)));
}

TEST_F(LineBurnToolTest, AStrokeStartingNearAStrokeEndBeginsExactlyThere)
{
    manager->StartStroke(Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    manager->ContinueStroke(Vector3(50.0f, 0.0f, 0.0f), 1.0f);
    // Offsets of 3 and 4 from (50, 0) give the distance of 5, near enough for the new stroke to
    // take over the old end.
    Sample(BurnTool::kPress, Vector3(53.0f, 4.0f, 0.0f), 1.0f); // 5 from the end
    Sample(BurnTool::kMove, Vector3(80.0f, 4.0f, 0.0f), 1.1f);
    ASSERT_EQ(MarkCount(), 2);
    Game::StrokeMark* first = Stroke(0);
    // Compared with the point the first stroke really stored, so the two strokes must join without
    // a gap.
    EXPECT_TRUE(Same(FirstPoint(Stroke(1)), first->points->get_Item(first->GetPointCount() - 1)));
}

TEST_F(LineBurnToolTest, MotionIsSmoothedIntoTheBurnWeightAndARepeatedSampleChangesNothing)
{
    Sample(BurnTool::kPress, Vector3(0.0f, 0.0f, 0.0f), 2.0f);
    // Two units are too few to start a stroke, yet the motion and the weight are already updated.
    Sample(BurnTool::kMove, Vector3(2.0f, 0.0f, 0.0f), 2.5f);
    EXPECT_FLOAT_EQ(lineTool->smoothedMotion, 1.5f);
    EXPECT_FLOAT_EQ(lineTool->burnWeight, 2.25f);
    EXPECT_EQ(lineTool->lastTime, 2.0f) << "no stroke yet: the press stays the reference";

    Sample(BurnTool::kMove, Vector3(20.0f, 0.0f, 0.0f), 3.0f);
    ASSERT_EQ(MarkCount(), 1);
    const float motion = lineTool->smoothedMotion;
    const float weight = lineTool->burnWeight;
    const int32_t points = Stroke(0)->GetPointCount();
    // Same point, six seconds later: even the stored time must stay at 3, so resting the pointer
    // does not alter the state the next real move is measured from.
    Sample(BurnTool::kMove, Vector3(20.0f, 0.0f, 0.0f), 9.0f);
    EXPECT_EQ(lineTool->smoothedMotion, motion);
    EXPECT_EQ(lineTool->burnWeight, weight);
    EXPECT_EQ(lineTool->lastTime, 3.0f);
    EXPECT_EQ(Stroke(0)->GetPointCount(), points);
}

TEST_F(LineBurnToolTest, OnlyTheShownToolBurnsAtItsTip)
{
    struct Case
    {
        DrawingToolMode mode;
        Vector3 start;
    };
    // Tip mode shifts the start by (3, 4) from the press. Finger mode runs second, which also
    // shows that the shift does not linger after a mode change.
    const Case cases[] = {
        {DrawingToolMode::TipLine, Vector3(103.0f, 104.0f, 0.0f)},
        {DrawingToolMode::FingerLine, Vector3(100.0f, 100.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        manager->ClearMarks();
        // Destruction waits for Flush, so the previous pass's stroke has to be carried off here
        // before the count of one below can hold.
        GameWorld::Flush();
        settings->set_ToolMode(c.mode);
        Sample(BurnTool::kPress, Vector3(100.0f, 100.0f, 0.0f), 1.0f);
        Sample(BurnTool::kMove, Vector3(100.0f, 150.0f, 0.0f), 1.1f);
        ASSERT_EQ(MarkCount(), 1);
        EXPECT_TRUE(Same(FirstPoint(Stroke(0)), c.start)) << static_cast<int>(c.mode);
    }
}

TEST_F(LineBurnToolTest, TheEndOfAStrokeIsAnnouncedOnlyWhenItMadeSmoke)
{
    s_Ended = 0;
    lineTool->add_strokeEnded(aot::BindStaticDelegate<Game::StrokeEndedHandler, &LineBurnToolTest::CountEnd>());
    // Started but never continued: no smoke, no announcement.
    Sample(BurnTool::kPress, Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    Sample(BurnTool::kMove, Vector3(20.0f, 0.0f, 0.0f), 1.1f);
    Sample(BurnTool::kRelease, Vector3(20.0f, 0.0f, 0.0f), 1.2f);
    EXPECT_EQ(s_Ended, 0);
    EXPECT_EQ(lineTool->strokeState, 1) << "a release leaves the stroke state";

    // Begins 50 units away from the first stroke, well clear of its points, so the two do not
    // join. The second move continues the stroke, which is what starts the smoke.
    Sample(BurnTool::kPress, Vector3(0.0f, 50.0f, 0.0f), 2.0f);
    Sample(BurnTool::kMove, Vector3(20.0f, 50.0f, 0.0f), 2.1f);
    Sample(BurnTool::kMove, Vector3(40.0f, 50.0f, 0.0f), 2.2f);
    // Read just before the release, so that stops from earlier samples don't count.
    const int32_t stops = smoke->stops;
    Sample(BurnTool::kRelease, Vector3(40.0f, 50.0f, 0.0f), 2.3f);
    EXPECT_EQ(s_Ended, 1);
    EXPECT_EQ(smoke->stops, stops + 1);
    // A second release with no new stroke in between must not announce the same end again.
    Sample(BurnTool::kRelease, Vector3(40.0f, 50.0f, 0.0f), 2.4f);
    EXPECT_EQ(s_Ended, 1);
}

TEST_F(LineBurnToolTest, OverBlockingUiEverySampleReanchorsTheTool)
{
    Sample(BurnTool::kPress, Vector3(0.0f, 0.0f, 0.0f), 1.0f);
    Sample(BurnTool::kMove, Vector3(20.0f, 0.0f, 0.0f), 1.1f);
    ASSERT_EQ(MarkCount(), 1);
    controller->pointerOverUi = true;
    const int32_t stops = smoke->stops;
    // Both moves cover 20 units, enough to extend the stroke if the UI did not block them. Instead
    // each one stops the smoke, resets the stroke state and moves the reference, ending at x = 60.
    Sample(BurnTool::kMove, Vector3(40.0f, 0.0f, 0.0f), 1.2f);
    Sample(BurnTool::kMove, Vector3(60.0f, 0.0f, 0.0f), 1.3f);
    EXPECT_EQ(Stroke(0)->GetPointCount(), 1);
    EXPECT_EQ(lineTool->strokeState, 0);
    EXPECT_TRUE(Same(lineTool->lastPosition, Vector3(60.0f, 0.0f, 0.0f)));
    EXPECT_EQ(smoke->stops, stops + 2);
}

TEST_F(LineBurnToolTest, TheVisualGrowsWithTheBrushAndShowsInTipModeAfterTheStartDelay)
{
    lineTool->OnBrushSizeChanged(Game::BrushSizeLimits::Min);
    EXPECT_TRUE(Same(lineTool->toolVisual->get_transform()->get_localScale(), Vector3(1.0f, 1.0f, 1.0f)));
    lineTool->OnBrushSizeChanged(Game::BrushSizeLimits::Max);
    // Only x and y grow with the brush, from 1 to 1.6; z stays 1.
    EXPECT_TRUE(Same(lineTool->toolVisual->get_transform()->get_localScale(), Vector3(1.6f, 1.6f, 1.0f)));

    settings->set_ToolMode(DrawingToolMode::FingerLine);
    // The coroutine is stepped by hand: the first MoveNext runs up to the wait, and the second
    // stands for the half second having passed.
    System::Collections::IEnumerator* start = lineTool->Start();
    ASSERT_TRUE(start->MoveNext());
    auto* wait = aot::As<TalvoEngine::WaitForSeconds*>(start->get_Current());
    ASSERT_NE(wait, nullptr);
    EXPECT_EQ(wait->m_Seconds, 0.5f);
    // Switched on by hand so that a reaction to the mode change below would be visible as the
    // object going dark.
    lineTool->toolVisual->SetActive(true);
    settings->set_ToolMode(DrawingToolMode::Dots);
    EXPECT_TRUE(lineTool->toolVisual->get_activeSelf()) << "not listening before the wait is over";

    // False means the coroutine has finished. With the mode now at Dots, this last step hides both
    // objects.
    EXPECT_FALSE(start->MoveNext());
    EXPECT_FALSE(lineTool->toolVisual->get_activeSelf());
    EXPECT_FALSE(lineTool->toolExtra->get_activeSelf());
    // From now on it follows the settings: tip mode shows both at the last point.
    lineTool->lastPosition = Vector3(10.0f, 20.0f, 0.0f);
    settings->set_ToolMode(DrawingToolMode::TipLine);
    EXPECT_TRUE(lineTool->toolVisual->get_activeSelf());
    EXPECT_TRUE(lineTool->toolExtra->get_activeSelf());
    EXPECT_TRUE(Same(lineTool->toolVisual->get_transform()->get_position(), Vector3(10.0f, 20.0f, 0.0f)));
    settings->set_BrushSize(Game::BrushSizeLimits::Min);
    EXPECT_TRUE(Same(lineTool->toolVisual->get_transform()->get_localScale(), Vector3(1.0f, 1.0f, 1.0f)));
}
