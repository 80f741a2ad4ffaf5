// The work-piece input controller: touches over blocking UI, two-finger taps, pan, pinch,
// waiting for every finger to lift, the bounds of a zoomed work piece and tool dispatch.
#include "Game/Tests/ToolScene.h"

#include <set>

using namespace GameTests;
using Game::BurnTool;
using Game::DrawingToolMode;
using TalvoEngine::Rect;
using TalvoEngine::TouchPhase;
using TalvoEngine::Vector3;

namespace
{
class WorkPieceInputTest : public ToolTest
{
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        settings->set_ToolMode(DrawingToolMode::FingerLine);
    }
    Vector3 WorkPieceAt() { return workPiece->get_transform()->get_position(); }
    static int32_t s_Used;
    static void CountUse() { ++s_Used; }
};
int32_t WorkPieceInputTest::s_Used = 0;
} // namespace

TEST_F(WorkPieceInputTest, TouchesOnBlockingUiReachNoTool)
{
    AddBlockingElement(Rect(0.0f, 0.0f, 100.0f, 100.0f));
    s_Used = 0;
    controller->add_pointerUsed(aot::BindStaticDelegate<Game::PointerUsedHandler, &WorkPieceInputTest::CountUse>());

    Frame({MakeTouch(0, TouchPhase::Began, 50.0f, 50.0f)});
    EXPECT_TRUE(controller->pointerOverUi);
    EXPECT_EQ(lineTool->strokeState, 3) << "the line tool saw nothing";
    EXPECT_EQ(s_Used, 0);

    // With a second finger elsewhere, that one is handled as the only touch.
    Frame({MakeTouch(0, TouchPhase::Began, 50.0f, 50.0f), MakeTouch(1, TouchPhase::Began, 300.0f, 200.0f)});
    EXPECT_TRUE(controller->pointerOverUi);
    EXPECT_FALSE(controller->twoFingerGesture);
    EXPECT_EQ(lineTool->strokeState, 0);
    EXPECT_TRUE(Same(lineTool->lastPosition, Vector3(300.0f, 200.0f, 0.0f)));
    EXPECT_EQ(s_Used, 1);

    // An untagged element does not block.
    Frame({});
    raycaster->elements->get_Item(0)->set_tag(System::String::New("Untagged"));
    Frame({MakeTouch(0, TouchPhase::Began, 60.0f, 40.0f)});
    EXPECT_FALSE(controller->pointerOverUi);
    EXPECT_TRUE(Same(lineTool->lastPosition, Vector3(60.0f, 40.0f, 0.0f)));
}

TEST_F(WorkPieceInputTest, ATwoFingerTapTogglesTheMenuAndAGestureDoesNot)
{
    const auto tap = [&] {
        Frame({MakeTouch(0, TouchPhase::Began, 300.0f, 300.0f), MakeTouch(1, TouchPhase::Began, 500.0f, 300.0f)});
        Frame({MakeTouch(0, TouchPhase::Ended, 300.0f, 300.0f), MakeTouch(1, TouchPhase::Ended, 500.0f, 300.0f)});
        Frame({});
    };
    tap();
    EXPECT_TRUE(menuPanel->get_activeSelf());
    EXPECT_TRUE(controller->IsMenuOpen());
    tap();
    EXPECT_FALSE(menuPanel->get_activeSelf());

    // A pan on a zoomed work piece that ends leaves the menu alone.
    settings->set_Zoom(2.0f);
    Frame({MakeTouch(0, TouchPhase::Began, 300.0f, 300.0f), MakeTouch(1, TouchPhase::Began, 500.0f, 300.0f)});
    Frame({MakeTouch(0, TouchPhase::Moved, 305.0f, 300.0f, 5.0f, 0.0f), MakeTouch(1, TouchPhase::Moved, 505.0f, 300.0f, 5.0f, 0.0f)});
    EXPECT_TRUE(controller->panning);
    Frame({MakeTouch(0, TouchPhase::Ended, 305.0f, 300.0f), MakeTouch(1, TouchPhase::Ended, 505.0f, 300.0f)});
    EXPECT_FALSE(menuPanel->get_activeSelf());
    EXPECT_FALSE(controller->panning);
}

TEST_F(WorkPieceInputTest, TwoFingersMovingTogetherPanAZoomedWorkPieceOnly)
{
    // At full view the pan ends on its first frame.
    Frame({MakeTouch(0, TouchPhase::Began, 300.0f, 300.0f), MakeTouch(1, TouchPhase::Began, 500.0f, 300.0f)});
    Frame({MakeTouch(0, TouchPhase::Moved, 310.0f, 300.0f, 10.0f, 0.0f), MakeTouch(1, TouchPhase::Moved, 510.0f, 300.0f, 10.0f, 0.0f)});
    EXPECT_FALSE(controller->panning);
    EXPECT_TRUE(Same(WorkPieceAt(), Vector3(0.0f, 0.0f, 0.0f)));
    Frame({});

    settings->set_Zoom(2.0f);
    Frame({MakeTouch(0, TouchPhase::Began, 300.0f, 300.0f), MakeTouch(1, TouchPhase::Began, 500.0f, 300.0f)});
    Frame({MakeTouch(0, TouchPhase::Moved, 310.0f, 300.0f, 10.0f, 0.0f), MakeTouch(1, TouchPhase::Moved, 510.0f, 300.0f, 10.0f, 0.0f)});
    ASSERT_TRUE(controller->panning);
    EXPECT_TRUE(Same(WorkPieceAt(), Vector3(0.0f, 0.0f, 0.0f))) << "the first frame only takes the start";
    Frame({MakeTouch(0, TouchPhase::Moved, 320.0f, 300.0f, 10.0f, 0.0f, 0.016f), MakeTouch(1, TouchPhase::Moved, 520.0f, 300.0f, 10.0f, 0.0f, 0.016f)});
    // Travel 10 x dt 0.016 x pan speed 20 x zoom 2.
    EXPECT_NEAR(WorkPieceAt().x, 6.4f, 1e-4f);
    EXPECT_EQ(WorkPieceAt().y, 0.0f);
    EXPECT_EQ(MarkCount(), 0) << "gestures burn nothing";
}

TEST_F(WorkPieceInputTest, APinchChangesTheZoomByTheChangeOfDistanceTimesTheFrameTime)
{
    struct Case
    {
        float zoomSpeed;
        float expected;
    };
    const Case cases[] = {{0.25f, 1.4f}, {1.0f, 2.0f}}; // 1 + 1.6 x zoomSpeed, clamped to 2
    for (const Case& c : cases)
    {
        settings->set_Zoom(1.0f);
        controller->zoomSpeed = c.zoomSpeed;
        Frame({});
        Frame({MakeTouch(0, TouchPhase::Began, 400.0f, 400.0f), MakeTouch(1, TouchPhase::Began, 600.0f, 400.0f)});
        Frame({MakeTouch(0, TouchPhase::Moved, 390.0f, 400.0f, -10.0f, 0.0f), MakeTouch(1, TouchPhase::Moved, 610.0f, 400.0f, 10.0f, 0.0f)});
        ASSERT_TRUE(controller->pinching);
        EXPECT_EQ(settings->get_Zoom(), 1.0f);
        // 100 pixels further apart in 0.016 s.
        Frame({MakeTouch(0, TouchPhase::Moved, 340.0f, 400.0f, -50.0f, 0.0f, 0.016f),
               MakeTouch(1, TouchPhase::Moved, 660.0f, 400.0f, 50.0f, 0.0f, 0.016f)});
        EXPECT_FLOAT_EQ(settings->get_Zoom(), c.expected) << c.zoomSpeed;
    }
}

TEST_F(WorkPieceInputTest, AfterTwoFingersTheLastFingerWaitsUntilAllHaveLifted)
{
    Frame({MakeTouch(0, TouchPhase::Began, 400.0f, 400.0f), MakeTouch(1, TouchPhase::Began, 600.0f, 400.0f)});
    Frame({MakeTouch(0, TouchPhase::Moved, 390.0f, 400.0f, -10.0f, 0.0f), MakeTouch(1, TouchPhase::Moved, 610.0f, 400.0f, 10.0f, 0.0f)});
    Frame({MakeTouch(0, TouchPhase::Ended, 390.0f, 400.0f), MakeTouch(1, TouchPhase::Moved, 640.0f, 400.0f, 30.0f, 0.0f)});
    EXPECT_FALSE(menuPanel->get_activeSelf()) << "a pinch that ends is no tap";
    Frame({MakeTouch(1, TouchPhase::Moved, 700.0f, 400.0f, 60.0f, 0.0f)});
    Frame({MakeTouch(1, TouchPhase::Moved, 760.0f, 400.0f, 60.0f, 0.0f)});
    EXPECT_EQ(MarkCount(), 0);
    EXPECT_EQ(lineTool->strokeState, 3);

    Frame({});
    Frame({MakeTouch(2, TouchPhase::Began, 100.0f, 100.0f)});
    Frame({MakeTouch(2, TouchPhase::Moved, 150.0f, 100.0f, 50.0f, 0.0f)});
    EXPECT_EQ(MarkCount(), 1);
}

TEST_F(WorkPieceInputTest, AFingerLostDuringAPinchEndsTheGestureWithoutAFault)
{
    Frame({MakeTouch(0, TouchPhase::Began, 400.0f, 400.0f), MakeTouch(1, TouchPhase::Began, 600.0f, 400.0f)});
    Frame({MakeTouch(0, TouchPhase::Moved, 390.0f, 400.0f, -10.0f, 0.0f), MakeTouch(1, TouchPhase::Moved, 610.0f, 400.0f, 10.0f, 0.0f)});
    ASSERT_TRUE(controller->pinching);
    // The system cancels one finger; the next frame has only the other.
    Frame({MakeTouch(0, TouchPhase::Canceled, 390.0f, 400.0f), MakeTouch(1, TouchPhase::Moved, 620.0f, 400.0f, 10.0f, 0.0f)});
    const float zoom = settings->get_Zoom();
    Frame({MakeTouch(1, TouchPhase::Moved, 640.0f, 400.0f, 20.0f, 0.0f)});
    EXPECT_FALSE(controller->pinching);
    EXPECT_EQ(settings->get_Zoom(), zoom);
    EXPECT_EQ(MarkCount(), 0);
    for (const std::string& line : GameWorld::Log())
        EXPECT_EQ(line.find("Exception"), std::string::npos) << line;
}

TEST_F(WorkPieceInputTest, ToolsGetTheFirstFingerByModeAndPhase)
{
    // Line modes: a resting finger sends nothing; neither does anything reach the dot tool.
    RealTime() = 1.0f;
    Frame({MakeTouch(0, TouchPhase::Began, 10.0f, 10.0f)});
    EXPECT_TRUE(Same(lineTool->lastPosition, Vector3(10.0f, 10.0f, 0.0f)));
    RealTime() = 2.0f;
    Frame({MakeTouch(0, TouchPhase::Stationary, 14.0f, 10.0f)});
    EXPECT_TRUE(Same(lineTool->lastPosition, Vector3(10.0f, 10.0f, 0.0f)));
    EXPECT_EQ(lineTool->smoothedMotion, 1.0f);
    EXPECT_EQ(dotTool->spawnState, 3);
    Frame({MakeTouch(0, TouchPhase::Ended, 14.0f, 10.0f)});
    Frame({});

    // Dot mode: a resting finger feeds the dwell; the release goes to the line tool only.
    settings->set_ToolMode(DrawingToolMode::Dots);
    DeltaTime() = 0.05f;
    Frame({MakeTouch(0, TouchPhase::Began, 200.0f, 100.0f)});
    EXPECT_EQ(MarkCount(), 0);
    Frame({MakeTouch(0, TouchPhase::Stationary, 200.0f, 100.0f)});
    ASSERT_EQ(MarkCount(), 1);
    EXPECT_TRUE(Same(FirstPoint(Dot(0)), Vector3(203.0f, 104.0f, 0.0f)));
    EXPECT_TRUE(dotTool->smokeOn);
    Frame({MakeTouch(0, TouchPhase::Ended, 200.0f, 100.0f)});
    EXPECT_TRUE(dotTool->smokeOn) << "the release reached the line tool, not the dot tool";
}

TEST_F(WorkPieceInputTest, AZoomedWorkPieceIsPulledBackInsideItsBounds)
{
    settings->set_Zoom(2.0f);
    DeltaTime() = 0.1f;
    workPiece->get_transform()->set_position(Vector3(1000.0f, -700.0f, 0.0f));
    Frame({});
    // Bounds: (1536 x 2 - 1536) / 2 = 768 and (1152 x 2 - 1152) / 2 = 576; halfway there.
    EXPECT_FLOAT_EQ(WorkPieceAt().x, 884.0f);
    EXPECT_FLOAT_EQ(WorkPieceAt().y, -638.0f);
    workPiece->get_transform()->set_position(Vector3(100.0f, 50.0f, 0.0f));
    Frame({});
    EXPECT_TRUE(Same(WorkPieceAt(), Vector3(100.0f, 50.0f, 0.0f))) << "inside the bounds nothing moves";
}

namespace
{
// The mouse as the stubs answer it: buttons held, pressed and released this frame.
struct MouseFrame
{
    std::set<int32_t> held, down, up;
    Vector3 position;
    float scroll = 0.0f;
};
MouseFrame s_Mouse;

void InstallMouse()
{
    using TalvoEngine::icall::Bool;
    ManagedTests::Stub<TalvoEngine::InputCalls::GetMouseButton, Bool(int32_t)>::Set([](int32_t b) { return Bool{s_Mouse.held.count(b) != 0}; });
    ManagedTests::Stub<TalvoEngine::InputCalls::GetMouseButtonDown, Bool(int32_t)>::Set([](int32_t b) { return Bool{s_Mouse.down.count(b) != 0}; });
    ManagedTests::Stub<TalvoEngine::InputCalls::GetMouseButtonUp, Bool(int32_t)>::Set([](int32_t b) { return Bool{s_Mouse.up.count(b) != 0}; });
    ManagedTests::Stub<TalvoEngine::InputCalls::INTERNAL_get_mousePosition, void(Vector3*)>::Set([](Vector3* at) { *at = s_Mouse.position; });
    ManagedTests::Stub<TalvoEngine::InputCalls::GetAxis, float(System::String*)>::Set([](System::String* axis) {
        return aot::StringToUTF8(axis) == Game::WorkPieceInputController::kScrollAxis ? s_Mouse.scroll : 0.0f;
    });
}
} // namespace

TEST_F(WorkPieceInputTest, TheMouseBurnsPansZoomsAndTogglesTheMenu)
{
    InstallMouse();
    const auto frame = [&](MouseFrame mouse) {
        s_Mouse = mouse;
        controller->HandleMouse();
    };
    // The left button draws with the line tool: press, held, release.
    frame({{0}, {0}, {}, Vector3(100.0f, 100.0f, 0.0f)});
    EXPECT_TRUE(Same(lineTool->lastPosition, Vector3(100.0f, 100.0f, 0.0f)));
    frame({{0}, {}, {}, Vector3(100.0f, 130.0f, 0.0f)});
    ASSERT_EQ(MarkCount(), 1);
    frame({{}, {}, {0}, Vector3(100.0f, 130.0f, 0.0f)});
    EXPECT_EQ(lineTool->strokeState, 1);

    // Both buttons on a zoomed work piece drag it with the pointer; nothing burns.
    settings->set_Zoom(2.0f);
    frame({{}, {}, {}, Vector3(300.0f, 300.0f, 0.0f)});
    frame({{0, 1}, {}, {}, Vector3(300.0f, 300.0f, 0.0f)});
    EXPECT_TRUE(controller->IsMouseDragging());
    frame({{0, 1}, {}, {}, Vector3(340.0f, 290.0f, 0.0f)});
    EXPECT_TRUE(Same(WorkPieceAt(), Vector3(40.0f, -10.0f, 0.0f)));
    EXPECT_EQ(MarkCount(), 1);

    // Releasing both in one frame toggles the menu; while it is open nothing burns.
    frame({{}, {}, {0, 1}, Vector3(340.0f, 290.0f, 0.0f)});
    EXPECT_TRUE(controller->IsMenuOpen());
    const Vector3 before = lineTool->lastPosition;
    frame({{0}, {0}, {}, Vector3(500.0f, 500.0f, 0.0f)});
    EXPECT_TRUE(Same(lineTool->lastPosition, before));
    controller->SetMenuOpen(false);

    // The wheel zooms, clamped by the settings.
    frame({{}, {}, {}, Vector3(0.0f, 0.0f, 0.0f), -0.25f});
    EXPECT_FLOAT_EQ(settings->get_Zoom(), 1.75f);

    // In dot mode the left button feeds the dot tool; its release goes to the line tool.
    settings->set_ToolMode(DrawingToolMode::Dots);
    DeltaTime() = 0.05f;
    frame({{0}, {0}, {}, Vector3(200.0f, 200.0f, 0.0f)});
    frame({{0}, {}, {}, Vector3(200.0f, 200.0f, 0.0f)});
    EXPECT_EQ(MarkCount(), 2);
    EXPECT_TRUE(dotTool->smokeOn);
    frame({{}, {}, {0}, Vector3(200.0f, 200.0f, 0.0f)});
    EXPECT_TRUE(dotTool->smokeOn);
}

// Where a mouse is present the frame update works the piece with it, not with touches, and
// a click on a control (blocking UI) reaches no tool, as a finger's touch does not.
TEST_F(WorkPieceInputTest, WithAMouseTheFrameUpdateTakesItAndAControlKeepsItsClick)
{
    InstallMouse();
    MousePresent() = true;
    AddBlockingElement(Rect(0.0f, 0.0f, 100.0f, 100.0f));
    const auto frame = [&](MouseFrame mouse) {
        s_Mouse = mouse;
        Frame({MakeTouch(0, TouchPhase::Began, 700.0f, 700.0f)}); // a touch the mouse's way ignores
    };
    frame({{0}, {0}, {}, Vector3(50.0f, 50.0f, 0.0f)});
    EXPECT_TRUE(controller->pointerOverUi);
    EXPECT_EQ(lineTool->strokeState, 3) << "the line tool saw nothing";
    frame({{}, {}, {0}, Vector3(50.0f, 50.0f, 0.0f)});

    frame({{0}, {0}, {}, Vector3(300.0f, 200.0f, 0.0f)});
    EXPECT_FALSE(controller->pointerOverUi);
    EXPECT_TRUE(Same(lineTool->lastPosition, Vector3(300.0f, 200.0f, 0.0f)));
    frame({{0}, {}, {}, Vector3(300.0f, 240.0f, 0.0f)});
    EXPECT_EQ(MarkCount(), 1);
}
