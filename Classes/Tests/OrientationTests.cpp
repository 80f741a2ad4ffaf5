// The orientation functions, the engine view's rotation and the root view controllers.
#include "Classes/Tests/AppShellTestSupport.h"

#include <cmath>

#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/TalvoView.h"
#include "Platform/UIKit/Bundle.h"

using namespace uikit;

namespace
{
// Answers only viewDidAppear: of the listener protocol.
class AppearanceListener : public Object
{
    UIKIT_OBJECT_CLASS(AppearanceListener)
public:
    // Ignores the notification and only counts, so a test can tell how many controllers have
    // appeared since the listener was registered.
    void DidAppear(Notification*) { ++appeared; }
    int appeared = 0;
};

Class& AppearanceListener::StaticClass()
{
    // The static reference makes Define run once, on the first call; later calls return the same
    // class. Only viewDidAppear: gets a method here, and the registration count in
    // StatusBarSettingsAndListeners depends on that.
    static Class& cls =
        Class::Define("AppearanceListener", &Object::StaticClass(), FactoryFor<AppearanceListener>(),
                      [](Class::Definition& d) { d.Method("viewDidAppear:", &AppearanceListener::DidAppear); });
    return cls;
}
} // namespace

// A turn of +90 degrees steps through 1, 3, 2, 4 and back to 1, a turn of -90 runs the other way,
// and a half turn swaps 1 with 2 and 3 with 4.
TEST(OrientationSupportTest, OrientationAfterTransformTurnsByQuarterTurns)
{
    // The last two rows have no rotation: the orientation then comes back unchanged, even for 0
    // and 7, which lie outside 1 to 4.
    const struct
    {
        int64_t orientation;
        double degrees;
        int64_t result;
    } cases[] = {
        {1, 90, 3},  {1, -90, 4}, {1, 180, 2}, {2, 90, 4},  {2, -90, 3}, {2, -180, 1}, {3, 90, 2},
        {3, -90, 1}, {3, 180, 4}, {4, 90, 1},  {4, -90, 2}, {4, 180, 3}, {0, 0, 0},    {7, 0, 7},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result, OrientationAfterTransform(c.orientation, AffineTransform::Rotation(c.degrees * M_PI / 180)))
            << c.orientation << " by " << c.degrees;

    // With a real turn, a value outside 1 to 4 is still returned as it was, but the angle is also
    // printed in whole degrees, so stdout is captured around the call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(5, OrientationAfterTransform(5, AffineTransform::Rotation(M_PI)));
    EXPECT_EQ("rotation unhandled: 180\n", testing::internal::GetCapturedStdout());

    std::vector<std::string> failures;
    SetAssertionObserver([&](const std::string& text) { failures.push_back(text); });
    // 45 degrees is not a quarter turn: the assertion fires once and the orientation is returned
    // unchanged.
    EXPECT_EQ(1, OrientationAfterTransform(1, AffineTransform::Rotation(M_PI / 4)));
    // The observer holds a reference to the local vector, so it has to be removed before the test
    // returns.
    SetAssertionObserver(nullptr);
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180"}));
}

TEST(OrientationSupportTest, TransformsAndClamping)
{
    // Landscape right to landscape left is half a turn; applied to 3 it gives 4.
    const AffineTransform turn = TransformBetweenOrientations(3, 4);
    // A half turn can come out of atan2 as plus or minus pi, depending on the sign of a tiny b, so
    // the sign is dropped.
    EXPECT_NEAR(std::fabs(std::atan2(turn.b, turn.a)), M_PI, 1e-9);
    EXPECT_EQ(4, OrientationAfterTransform(3, turn));
    // A value above the range falls back to 1, not to the nearest bound 4, while 0 passes through.
    EXPECT_EQ(1, ClampOrientation(5));
    EXPECT_EQ(4, ClampOrientation(4));
    EXPECT_EQ(0, ClampOrientation(0));
    EXPECT_TRUE(TransformForOrientation(9).IsIdentity());
}

TEST_F(AppShellFixture, EngineViewReportsItsPixelSizeAndTracksRotation)
{
    std::vector<std::string> sizes;
    TalvoEngineEntries entries = RecordedEngine::Entries();
    static std::vector<std::string>* s_Sizes = nullptr;
    // The callback captures nothing and finds the vector through this static. Assigning it
    // separately from the initialiser, which runs only once, points it at the current vector if
    // the test is repeated.
    s_Sizes = &sizes;
    entries.updateScreenSize = [](int32_t w, int32_t h, int32_t o)
    {
        s_Sizes->push_back(std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(o));
        return o;
    };
    // The entries must be in place before the view is made, because its construction already
    // reports a size.
    SetTalvoEngineEntries(entries);
    Ref<TalvoView> view = New<TalvoView>(Rect{0, 0, 160.5, 100}, 2.0);
    // Points times scale gives pixels: 160.5 * 2 = 321 and 100 * 2 = 200.
    EXPECT_EQ(sizes, (std::vector<std::string>{"321x200 0"}));
    view->WillRotateToOrientation(1, 0);
    EXPECT_EQ(1, view->ContentOrientation());
    view->WillRotateToOrientation(3, 1);
    EXPECT_EQ(3, view->ContentOrientation());

    // A layout with unchanged bounds reports the size again but asks for no rebuild.
    view->LayoutSubviews();
    EXPECT_FALSE(view->NeedsRecreate());
    // One report came from construction and one from this layout; the two rotations added none.
    EXPECT_EQ(2u, sizes.size());
    view->SetBounds(Rect{0, 0, 100, 160});
    view->LayoutSubviews();
    EXPECT_TRUE(view->NeedsRecreate());
    // Without graphics a rebuild only clears the flag.
    view->RecreateGLESSurface();
    EXPECT_FALSE(view->NeedsRecreate());
}

TEST_F(AppShellFixture, FixedOrientationUsesCachedLockedControllers)
{
    // The wish is set before launch so that the first root controller is already the locked one.
    RecordedEngine::Get().requestedOrientation = 3;
    LaunchAndStart();
    ViewController* landscape = controller->ViewControllerForOrientationSlot(3);
    ASSERT_NE(nullptr, landscape);
    EXPECT_EQ(controller->RootViewController(), landscape);
    EXPECT_EQ(3, controller->InterfaceOrientation());
    EXPECT_EQ(std::string("TalvoLandscapeRightOnlyViewController"), landscape->GetClass().Name());
    // The mask has one bit per orientation, so slot 3 alone is 1 << 3 = 8.
    EXPECT_EQ(8u, landscape->SupportedInterfaceOrientations());

    // Same wish at every repaint: nothing happens.
    RecordedEngine::Get().calls.clear();
    host->Vsync();
    EXPECT_EQ(0u, RecordedEngine::Get().Count("finishRendering"));

    // A new fixed wish turns the interface through the locked controller of that slot.
    RecordedEngine::Get().requestedOrientation = 1;
    host->Vsync();
    EXPECT_EQ(1u, RecordedEngine::Get().Count("finishRendering"));
    EXPECT_EQ(controller->RootViewController(), controller->ViewControllerForOrientationSlot(1));
    EXPECT_EQ(1, Application::Shared().StatusBarOrientation());
    EXPECT_EQ(controller->RootViewController()->GetView(), controller->GetTalvoView());
    // The engine view has moved to the new controller, so the old one must no longer hold it. As
    // in UIKit, asking for a view can load one, hence the IsViewLoaded check first.
    EXPECT_EQ(nullptr, landscape->IsViewLoaded() ? landscape->GetView() : nullptr);
    RecordedEngine::Get().requestedOrientation = 3;
    host->Vsync();
    EXPECT_EQ(controller->RootViewController(), landscape); // reused
}

TEST_F(AppShellFixture, FixedToAutomaticInstallsSlotZeroAndAsksForRotation)
{
    LaunchAndStart();
    // Slot 0 serves autorotation and stays empty until that is first switched on.
    EXPECT_EQ(nullptr, controller->ViewControllerForOrientationSlot(0));
    RecordedEngine::Get().autorotating = true;
    RecordedEngine::Get().enabledOrientations = (1u << 1) | (1u << 3);
    // The device is turned before the repaint, since the rotation attempt made during it follows
    // the device's orientation.
    Device::Current().SetOrientation(kOrientationLandscapeRight);
    host->Vsync();
    ViewController* automatic = controller->ViewControllerForOrientationSlot(0);
    ASSERT_NE(nullptr, automatic);
    EXPECT_EQ(controller->RootViewController(), automatic);
    // Bits 1 and 3 of the enabled orientations carry over: 2 + 8 = 10.
    EXPECT_EQ(10u, automatic->SupportedInterfaceOrientations());
    // The rotation attempt turned the interface to the device's orientation.
    EXPECT_EQ(kOrientationLandscapeRight, Application::Shared().StatusBarOrientation());
    EXPECT_EQ(3, controller->InterfaceOrientation());
}

TEST_F(AppShellFixture, UnsupportedSizeTransitionTargetCallsNothing)
{
    LaunchAndStart(); // portrait, locked
    ViewController* portrait = controller->RootViewController();
    const int64_t before = controller->InterfaceOrientation();
    // A quarter turn would take portrait 1 to 3, which the locked portrait controller does not
    // support.
    Ref<TransitionCoordinator> coordinator = New<TransitionCoordinator>(AffineTransform::Rotation(M_PI_2));
    Send<void(Size, TransitionCoordinator*)>(
        portrait, "viewWillTransitionToSize:withTransitionCoordinator:", Size{568, 320}, coordinator.Get());
    // Completing the transition gives any completion work a chance to run, so a late orientation
    // change would show up in the next check.
    coordinator->Complete();
    EXPECT_EQ(before, controller->InterfaceOrientation());
}

TEST_F(AppShellFixture, StatusBarSettingsAndListeners)
{
    // No information dictionary: hidden, default style.
    EXPECT_TRUE(StatusBarHiddenSetting());
    EXPECT_EQ(0, StatusBarStyleSetting());

    Ref<AppearanceListener> listener = New<AppearanceListener>();
    TalvoRegisterViewControllerListener(listener.Get());
    // One registration, because the listener answers a single message of the protocol.
    EXPECT_EQ(1u, NotificationCenter::Default().RegistrationCount(listener.Get()));
    LaunchAndStart(); // the splash's controller appears, then the game's root controller
    EXPECT_EQ(2, listener->appeared);
    TalvoUnregisterViewControllerListener(listener.Get());
    EXPECT_EQ(0u, NotificationCenter::Default().RegistrationCount(listener.Get()));
}
