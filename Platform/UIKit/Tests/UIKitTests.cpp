/*
 * Runs the view layer without a display: views, controllers, touches, launch, text fields, screens
 * and bundles. Recording subclasses write the callbacks they get into logs, and the tests compare
 * whole logs, so a missing, extra or reordered call fails. Device, application, main screen, main
 * bundle and run loop are shared by the process; the fixture resets most of them around its tests,
 * and the others restore what they changed. Input goes from a parsed script through the headless
 * host, which delivers it refresh by refresh, to the window and the view under the touch.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/Foundation/FoundationString.h"
#include "Platform/Foundation/FoundationText.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKitNotifications/PropertyListBinary.h"
#include "Platform/UIKit/Controls.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/TextInput.h"
#include "Platform/UIKit/UIKit.h"

using namespace uikit;

namespace
{
// Records what the layer sends to a view and its controller.
class RecordingView : public View
{
    // The macro goes with the StaticClass defined further down, which gives the class its runtime
    // name.
    UIKIT_OBJECT_CLASS(RecordingView)
public:
    using View::View;
    void TouchesBegan(const TouchSet& touches, Event* event) override { Record("began", touches, event); }
    void TouchesMoved(const TouchSet& touches, Event* event) override { Record("moved", touches, event); }
    void TouchesEnded(const TouchSet& touches, Event* event) override { Record("ended", touches, event); }
    void LayoutSubviews() override { ++layouts; }
    // Writes one log line per touch, with the position cut to whole numbers and the size of the
    // event's full touch set. That set can be larger than the set passed in: "of 2" stands beside
    // a single moved finger while another one is down.
    void Record(const char* phase, const TouchSet& touches, Event* event)
    {
        for (const Ref<Touch>& touch : touches)
        {
            seen.push_back(touch);
            const Point p = touch->LocationInView(this);
            log.push_back(std::string(phase) + " " + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)) + " taps " +
                          std::to_string(touch->TapCount()) + " of " + std::to_string(event->AllTouches().size()));
        }
    }
    std::vector<std::string> log;
    // References to the touches themselves, one per log line. They allow identity checks across
    // phases, but a stored touch shows its latest state, not the state at the time it was logged.
    std::vector<Ref<Touch>> seen;
    int layouts = 0;
};

// Logs appearance, layout and rotation calls in order. The orientations it supports come from a
// field, so a test can change its mind between two turns.
class RecordingController : public ViewController
{
    UIKIT_OBJECT_CLASS(RecordingController)
public:
    uint64_t SupportedInterfaceOrientations() const override { return mask; }
    void ViewWillAppear(bool) override { log.push_back("willAppear"); }
    void ViewDidAppear(bool) override { log.push_back("didAppear"); }
    void ViewWillDisappear(bool) override { log.push_back("willDisappear"); }
    void ViewDidDisappear(bool) override { log.push_back("didDisappear"); }
    void ViewDidLayoutSubviews() override { log.push_back("didLayout"); }
    void WillRotateToInterfaceOrientation(int64_t o, double) override { log.push_back("willRotate " + std::to_string(o)); }
    void DidRotateFromInterfaceOrientation(int64_t o) override { log.push_back("didRotate " + std::to_string(o)); }
    void ViewWillTransitionToSize(Size size, TransitionCoordinator* coordinator) override
    {
        // The angle comes out of the matrix: a quarter turn has a = 0 and b = 1, atan2(1, 0) is
        // half of pi, and that makes 90 degrees. Rounding avoids an 89 from trigonometric error.
        const AffineTransform t = coordinator->TargetTransform();
        log.push_back("transition " + std::to_string(int(size.width)) + "x" + std::to_string(int(size.height)) +
                      " angle " + std::to_string(int(std::lround(std::atan2(t.b, t.a) * 180 / M_PI))));
        // There is no animation to run alongside, just a completion. It logs the status bar
        // orientation at that moment, which tells whether the turn was already applied when it
        // ran.
        coordinator->AnimateAlongsideTransition(nullptr, [this] {
            log.push_back("completed in " + std::to_string(Application::Shared().StatusBarOrientation()));
        });
    }
    // Starts with every orientation allowed.
    uint64_t mask = kOrientationMaskAll;
    std::vector<std::string> log;
};

class RecordingDelegate : public Object
{
    UIKIT_OBJECT_CLASS(RecordingDelegate)
public:
    // The log is static because ApplicationMain makes the delegate itself from a class name, so
    // the test has no instance to ask. Tests must clear it before they start.
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }
    bool DidFinishLaunching(Application*, Dictionary* options)
    {
        Log().push_back(std::string("launch ") + (options != nullptr ? "with options" : "without options"));
        return true;
    }
    void DidBecomeActive(Application*) { Log().push_back("active"); }
    void WillResignActive(Application*) { Log().push_back("resign"); }
    void DidEnterBackground(Application*) { Log().push_back("background"); }
    void WillTerminate(Application*) { Log().push_back("terminate"); }
    bool OpenURL(Application*, URL* url, Object* source, Object*)
    {
        // Yields null when the source holds no string, which the log then shows as "nobody".
        const std::string* app = Unbox<std::string>(source);
        Log().push_back("open " + url->AbsoluteString() + " from " + (app != nullptr ? *app : "nobody"));
        return true;
    }
};

class RecordingFieldDelegate : public Object
{
    UIKIT_OBJECT_CLASS(RecordingFieldDelegate)
public:
    // Logs the question before answering, so refused changes show up as well. A replacement of "x"
    // is the one it turns down.
    bool ShouldChange(TextField*, TextRange range, const std::string& text)
    {
        log.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " '" + text + "'");
        return text != "x";
    }
    bool ShouldReturn(TextField*)
    {
        log.push_back("return");
        return true;
    }
    // One method serves several notifications. Those with keyboard data add the top edge and
    // height of the end frame; those without user info leave just their name.
    void KeyboardShown(Notification* note)
    {
        if (note->UserInfoDictionary() == nullptr)
        {
            log.push_back(note->Name());
            return;
        }
        const Rect* end = note->UserInfoDictionary()->GetValue<Rect>(kKeyboardFrameEndUserInfoKey);
        log.push_back(note->Name() + " " + std::to_string(int(end->y)) + " " + std::to_string(int(end->height)));
    }
    std::vector<std::string> log;
};

// No selectors are registered: the layer reaches these methods as C++ virtual functions. The
// factory is there for creation through the class.
Class& RecordingView::StaticClass()
{
    static Class& cls = Class::Define("TestRecordingView", &View::StaticClass(), FactoryFor<RecordingView>(), nullptr);
    return cls;
}

Class& RecordingController::StaticClass()
{
    static Class& cls =
        Class::Define("TestRecordingController", &ViewController::StaticClass(), FactoryFor<RecordingController>(), nullptr);
    return cls;
}

// The application calls its delegate by selector, so a callback missing from this list would not
// be reached however the C++ method is named. The class must also be registered before
// ApplicationMain looks for its name.
Class& RecordingDelegate::StaticClass()
{
    static Class& cls =
        Class::Define("TestRecordingDelegate", &Object::StaticClass(), FactoryFor<RecordingDelegate>(), [](Class::Definition& d) {
            d.Method("application:didFinishLaunchingWithOptions:", &RecordingDelegate::DidFinishLaunching);
            d.Method("applicationDidBecomeActive:", &RecordingDelegate::DidBecomeActive);
            d.Method("applicationWillResignActive:", &RecordingDelegate::WillResignActive);
            d.Method("applicationDidEnterBackground:", &RecordingDelegate::DidEnterBackground);
            d.Method("applicationWillTerminate:", &RecordingDelegate::WillTerminate);
            d.Method("application:openURL:sourceApplication:annotation:", &RecordingDelegate::OpenURL);
        });
    return cls;
}

// Made with New in its test, so it has no factory. The first two selectors are the ones a text
// field asks; the third is the name passed when observing notifications.
Class& RecordingFieldDelegate::StaticClass()
{
    static Class& cls = Class::Define("TestRecordingFieldDelegate", &Object::StaticClass(), nullptr, [](Class::Definition& d) {
        d.Method("textField:shouldChangeCharactersInRange:replacementString:", &RecordingFieldDelegate::ShouldChange);
        d.Method("textFieldShouldReturn:", &RecordingFieldDelegate::ShouldReturn);
        d.Method("keyboardShown:", &RecordingFieldDelegate::KeyboardShown);
    });
    return cls;
}

// Gives each test the same start: time 50.0, default device and application, a 320 by 480 screen
// at scale 2 and an idle main loop. The teardown undoes this for whatever test follows.
struct UIKitFixture : ::testing::Test
{
    void SetUp() override
    {
        // The clock comes first, so that what the following steps schedule or stamp is on manual
        // time.
        ManualClock::Install(50.0);
        Device::Current().ResetForTesting();
        Application::Shared().ResetForTesting();
        Screen::SetMainScreen(New<Screen>(Size{320, 480}, 2.0));
        RunLoop::Main().RunUntilIdle();
    }
    void TearDown() override
    {
        // Waiting work is run while the application and the manual clock are still in place.
        RunLoop::Main().RunUntilIdle();
        Application::Shared().ResetForTesting();
        Device::Current().ResetForTesting();
        ManualClock::Uninstall();
        // Tests pass the address of a local host, which is gone once the test body has ended, so
        // the pointer is cleared.
        SetHost(nullptr);
    }
    // A key window showing a recording controller whose view is a recording view.
    void MakeWindow()
    {
        window = New<Window>(Screen::Main()->Bounds());
        controller = New<RecordingController>();
        view = New<RecordingView>(Rect{0, 0, 320, 480});
        // The controller gets its view before it becomes the root, so the window shows the
        // recording view.
        controller->SetView(view.Get());
        window->SetRootViewController(controller.Get());
        window->MakeKeyAndVisible();
    }
    // The fixture holds these references, so the objects are still there while the teardown drains
    // the loop.
    Ref<Window> window;
    Ref<RecordingController> controller;
    Ref<RecordingView> view;
};
} // namespace

TEST(Device, SystemVersionComparedNumerically)
{
    Device& device = Device::Current();
    // As text "10.0" would sort before "9.1". Comparing part by part as numbers puts 10 above 9.
    device.SetSystemVersion("10.0");
    EXPECT_TRUE(device.IsSystemVersionAtLeast("9.1"));
    device.SetSystemVersion("7.1.2");
    EXPECT_FALSE(device.IsSystemVersionAtLeast("8.0"));
    // A longer version counts as at least its own prefix: 7.1.2 satisfies 7.1.
    EXPECT_TRUE(device.IsSystemVersionAtLeast("7.1"));
    device.ResetForTesting();
}

TEST_F(UIKitFixture, ViewsConvertFramesAutoresizeAndLayOut)
{
    Ref<View> root = New<View>(Rect{0, 0, 100, 200});
    Ref<RecordingView> child = New<RecordingView>(Rect{10, 20, 30, 40});
    child->SetAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    root->AddSubview(child.Get());
    // The child's origin is added on the way out and subtracted on the way back: (1, 2) with
    // origin (10, 20) gives (11, 22).
    EXPECT_EQ(child->ConvertPointToView({1, 2}, root.Get()), (Point{11, 22}));
    EXPECT_EQ(root->ConvertPointToView({11, 22}, child.Get()), (Point{1, 2}));

    // The parent grows by 50 and 60. With flexible width and height the child takes up all of it:
    // 30 becomes 80 and 40 becomes 100, while its origin stays put.
    root->SetFrame({0, 0, 150, 260});
    EXPECT_EQ(child->Frame(), (Rect{10, 20, 80, 100}));
    child->LayoutIfNeeded();
    child->LayoutIfNeeded(); // nothing changed since
    EXPECT_EQ(child->layouts, 1);

    // A quarter turn keeps the centre and swaps the frame's sides.
    child->SetTransform(AffineTransform::Rotation(M_PI_2));
    // The frame is the box around the turned view, so 80 by 100 becomes 100 by 80. The centre
    // stays at x 50, which is 10 plus half of 80. The tolerance is for the rounding in sine and
    // cosine.
    const Rect turned = child->Frame();
    EXPECT_NEAR(turned.width, 100, 1e-9);
    EXPECT_NEAR(turned.height, 80, 1e-9);
    EXPECT_NEAR(turned.x + turned.width / 2, 50, 1e-9);
}

TEST_F(UIKitFixture, LayerClassIsChosenAtRunTime)
{
    Ref<View> plain = New<View>();
    EXPECT_EQ(&plain->GetLayer()->GetClass(), &Layer::StaticClass());
    // A subclass replaces its layerClass before its views exist (as the rendering view does).
    RecordingView::StaticClass().ReplaceClassMethod<Class*>(
        "layerClass", std::function<Class*(Class&)>([](Class&) { return &Layer::StaticClass(); }));
    Ref<RecordingView> custom = New<RecordingView>(Rect{0, 0, 10, 10});
    custom->SetContentScaleFactor(3);
    Layer* layer = custom->GetLayer();
    // The view's size, scale factor and itself as delegate are all passed on to the layer.
    EXPECT_EQ(layer->Bounds(), (Rect{0, 0, 10, 10}));
    EXPECT_EQ(layer->ContentsScale(), 3);
    EXPECT_EQ(layer->Delegate(), custom.Get());
    // A class method answering nothing still gives a plain layer.
    RecordingView::StaticClass().ReplaceClassMethod<Class*>("layerClass",
                                                            std::function<Class*(Class&)>([](Class&) { return nullptr; }));
    Ref<RecordingView> fallback = New<RecordingView>();
    EXPECT_NE(fallback->GetLayer(), nullptr);
}

TEST_F(UIKitFixture, RootControllersAppearAndRotateByTheSystemsRules)
{
    MakeWindow();
    // The appearance calls come at once, while layout waits for the next pass of the loop.
    EXPECT_EQ(controller->log, (std::vector<std::string>{"willAppear", "didAppear"}));
    RunLoop::Main().RunUntilIdle(); // the pass lays the window out
    EXPECT_EQ(controller->log.back(), "didLayout");

    // From 8.0 (the default 9.3): a size transition with the turn, completed after it.
    controller->log.clear();
    Device::Current().SetOrientation(kOrientationLandscapeRight);
    EXPECT_EQ(Application::Shared().StatusBarOrientation(), kOrientationLandscapeRight);
    // The log order shows that the size is announced before the turn and the completion runs after
    // it, since the status bar already reads 3, landscape right.
    EXPECT_EQ(controller->log, (std::vector<std::string>{"transition 480x320 angle 90", "completed in 3"}));
    // From 8.0 the screen's bounds turn with the interface, so 320 by 480 becomes 480 by 320.
    EXPECT_EQ(Screen::Main()->Bounds(), (Rect{0, 0, 480, 320}));
    EXPECT_EQ(view->Bounds().GetSize(), (Size{480, 320}));

    // A controller that does not allow the orientation keeps the interface where it is.
    controller->mask = OrientationMask(kOrientationLandscapeRight);
    controller->log.clear();
    Device::Current().SetOrientation(kOrientationPortrait);
    EXPECT_EQ(Application::Shared().StatusBarOrientation(), kOrientationLandscapeRight);
    EXPECT_TRUE(controller->log.empty());

    // Before 8.0: the will / did rotation callbacks.
    Device::Current().SetSystemVersion("7.1");
    controller->mask = kOrientationMaskAll;
    ViewController::AttemptRotationToDeviceOrientation();
    // The first number is the orientation it turns to, portrait as 1, the second the one it comes
    // from, landscape right as 3.
    EXPECT_EQ(controller->log, (std::vector<std::string>{"willRotate 1", "didRotate 3"}));
    EXPECT_EQ(Screen::Main()->Bounds(), (Rect{0, 0, 320, 480}));

    // A new root that does not support the orientation turns the interface to one it does.
    Ref<RecordingController> locked = New<RecordingController>();
    locked->mask = OrientationMask(kOrientationLandscapeLeft);
    window->SetRootViewController(locked.Get());
    EXPECT_EQ(Application::Shared().StatusBarOrientation(), kOrientationLandscapeLeft);
    EXPECT_EQ(controller->log.back(), "didDisappear");
    // The new root appears first and is turned afterwards: to 4, landscape left, from 1, portrait.
    // The old root gets its disappearance calls as part of the same change.
    EXPECT_EQ(locked->log, (std::vector<std::string>{"willAppear", "didAppear", "willRotate 4", "didRotate 1"}));
}

TEST_F(UIKitFixture, TouchesKeepTheirIdentityAcrossPhases)
{
    MakeWindow();
    HeadlessHostOptions options;
    // Leaves the fixture's screen as it is, so the window made above keeps matching it.
    options.configureScreen = false;
    HeadlessHost host(options);
    InputScript script;
    std::string error;
    // Frame 1 lists the move before the new finger on purpose, to show that delivery goes by phase
    // and not by line. The last two lines put a third finger one point away from where the first
    // one lifted.
    ASSERT_TRUE(script.Parse("0 touch began 1 10 20 force=0.5 maxforce=6.6 radius=12 tolerance=2 type=stylus\n"
                             "1 touch moved 1 15 25\n"
                             "1 touch began 2 100 200\n"
                             "2 touch ended 2 100 200\n"
                             "3 touch ended 1 15 25\n"
                             "4 touch began 3 16 26\n"
                             "4 touch ended 3 16 26\n",
                             &error))
        << error;
    host.SetScript(script);
    host.Vsync();
    ASSERT_EQ(view->seen.size(), 1u);
    // Checked after the first refresh, because the stored touch changes with each later line: the
    // move without keys takes the type back to direct.
    EXPECT_EQ(view->seen[0]->Force(), 0.5);
    EXPECT_EQ(view->seen[0]->MaximumPossibleForce(), 6.6);
    EXPECT_EQ(view->seen[0]->MajorRadius(), 12);
    EXPECT_EQ(view->seen[0]->MajorRadiusTolerance(), 2);
    EXPECT_EQ(view->seen[0]->Type(), kTouchTypeStylus);
    EXPECT_DOUBLE_EQ(view->seen[0]->Timestamp(), CurrentTime());
    // Frame 0 is done, so four more refreshes cover frames 1 to 4.
    for (int i = 0; i < 4; ++i)
        host.Vsync();

    // One event per refresh (began before moved); a quick second tap near the first counts 2.
    EXPECT_EQ(view->log, (std::vector<std::string>{"began 10,20 taps 1 of 1", "began 100,200 taps 1 of 2",
                                                   "moved 15,25 taps 1 of 2", "ended 100,200 taps 1 of 2",
                                                   "ended 15,25 taps 1 of 1", "began 16,26 taps 2 of 1",
                                                   "ended 16,26 taps 2 of 1"}));
    // In log order the first finger is at indexes 0, 2 and 4, the second at 1 and 3, and the third
    // at 5 and 6.
    ASSERT_EQ(view->seen.size(), 7u);
    EXPECT_EQ(view->seen[0], view->seen[2]); // the same finger is the same touch in every phase
    EXPECT_EQ(view->seen[2], view->seen[4]);
    EXPECT_NE(view->seen[0], view->seen[1]);
    EXPECT_EQ(view->seen[5], view->seen[6]);
    const Ref<Touch>& first = view->seen[0];
    EXPECT_EQ(first->Phase(), kTouchPhaseEnded);
    // The last line for this finger repeats the point of its move, so the previous location equals
    // the final one.
    EXPECT_EQ(first->PreviousLocationInView(view.Get()), (Point{15, 25}));
    EXPECT_EQ(first->Type(), kTouchTypeDirect); // the moved line did not repeat the keys
    EXPECT_EQ(first->GetView(), view.Get());
    EXPECT_EQ(Application::Shared().ActiveTouchCount(), 0u);
}

TEST_F(UIKitFixture, ApplicationMainLaunchesRunsAndReturns)
{
    // Registers the class, since ApplicationMain is handed nothing but its name.
    RecordingDelegate::StaticClass();
    RecordingDelegate::Log().clear();
    HeadlessHostOptions options;
    options.configureScreen = false;
    // An upper limit that should not be reached: the script terminates the application at frame 5.
    options.frames = 100;
    HeadlessHost host(options);
    InputScript script;
    ASSERT_TRUE(script.Parse("2 app resign\n3 app activate\n5 app terminate\n", nullptr));
    host.SetScript(script);
    SetHost(&host);
    char name[] = "talvo-player";
    // The argument list ends with a null pointer and holds writable text, as main would receive
    // it.
    char* argv[] = {name, nullptr};
    EXPECT_EQ(ApplicationMain(1, argv, nullptr, "TestRecordingDelegate"), 0);
    // Frames 0 to 5 were shown, which makes six refreshes.
    EXPECT_EQ(host.Frame(), 6); // the run ended with the terminating refresh
    EXPECT_EQ(RecordingDelegate::Log(),
              (std::vector<std::string>{"launch without options", "active", "resign", "active", "terminate"}));

    Application& application = Application::Shared();
    EXPECT_TRUE(application.OpenURL(URL::FromString("https://example.com/x").Get()));
    EXPECT_EQ(application.OpenedURLs(), (std::vector<std::string>{"https://example.com/x"}));

    // An unknown delegate name raises an exception instead of returning an error code.
    EXPECT_THROW(ApplicationMain(1, argv, nullptr, "NoSuchDelegate"), RaisedException);
}

// What the application delegate finds at launch: the interface orientation and the main
// screen's bounds it builds its window with.
class LaunchSeeingDelegate : public Object
{
    UIKIT_OBJECT_CLASS(LaunchSeeingDelegate)
public:
    // Static for the same reason as the recording log: the launch makes its own instance of the
    // class.
    static int64_t& Orientation()
    {
        static int64_t orientation = 0;
        return orientation;
    }
    static Rect& Bounds()
    {
        static Rect bounds;
        return bounds;
    }
    // The values are copied during the callback because that is the moment under test; reading
    // them after ApplicationMain returns would show the state at the end of the run.
    bool DidFinishLaunching(Application* application, Dictionary*)
    {
        Orientation() = application->StatusBarOrientation();
        Bounds() = Screen::Main()->Bounds();
        return true;
    }
};

Class& LaunchSeeingDelegate::StaticClass()
{
    static Class& cls = Class::Define("TestLaunchSeeingDelegate", &Object::StaticClass(),
                                      FactoryFor<LaunchSeeingDelegate>(), [](Class::Definition& d) {
                                          d.Method("application:didFinishLaunchingWithOptions:",
                                                   &LaunchSeeingDelegate::DidFinishLaunching);
                                      });
    return cls;
}

// A device launches an application the way round it is held when the information
// dictionary lists that orientation, else in the first one listed; without a list the
// system's defaults decide (a phone's leave upside down out).
TEST_F(UIKitFixture, ApplicationsLaunchInTheHeldOrientationTheirListAllows)
{
    // One launch setup and what the delegate should see. The rows vary one condition at a time
    // around the defaults, so compare a row with its neighbours before changing it.
    struct Case
    {
        const char* listed; // the array's strings, or null for no Info.plist key
        int64_t device;
        int64_t idiom;
        const char* system;
        int64_t expected;
        Size bounds; // of the 320 x 480 main screen, in the delegate's launch
    };
    const Size portrait{320, 480}, landscape{480, 320};
    // With a list of both landscapes, a device held in portrait gets the first entry, landscape
    // left, while one held in landscape right keeps it. Without a list, upside down turns into
    // portrait for idiom 0 but stays for idiom 1.
    const Case cases[] = {
        {nullptr, kOrientationLandscapeRight, 0, "9.3", kOrientationLandscapeRight, landscape},
        {nullptr, kOrientationLandscapeLeft, 1, "9.3", kOrientationLandscapeLeft, landscape},
        {nullptr, kOrientationUnknown, 0, "9.3", kOrientationPortrait, portrait},
        {nullptr, kDeviceOrientationFaceUp, 1, "9.3", kOrientationPortrait, portrait},
        {nullptr, kOrientationPortraitUpsideDown, 0, "9.3", kOrientationPortrait, portrait},
        {nullptr, kOrientationPortraitUpsideDown, 1, "9.3", kOrientationPortraitUpsideDown, portrait},
        // Before 8.0 the screen's bounds stay as made whatever the interface's orientation.
        {nullptr, kOrientationLandscapeRight, 1, "7.1", kOrientationLandscapeRight, portrait},
        {"<string>UIInterfaceOrientationPortrait</string>", kOrientationLandscapeRight, 1, "9.3",
         kOrientationPortrait, portrait},
        {"<string>UIInterfaceOrientationLandscapeLeft</string><string>UIInterfaceOrientationLandscapeRight</string>",
         kOrientationPortrait, 1, "9.3", kOrientationLandscapeLeft, landscape},
        {"<string>UIInterfaceOrientationLandscapeLeft</string><string>UIInterfaceOrientationLandscapeRight</string>",
         kOrientationLandscapeRight, 0, "9.3", kOrientationLandscapeRight, landscape},
        {"<string>UIInterfaceOrientationPortraitUpsideDown</string>", kOrientationUnknown, 0, "9.3",
         kOrientationPortraitUpsideDown, portrait},
        // Entries it does not know (and a list of none of the four) leave the defaults.
        {"<string>Sideways</string><integer>3</integer>", kOrientationLandscapeLeft, 0, "9.3",
         kOrientationLandscapeLeft, landscape},
        {"", kOrientationPortraitUpsideDown, 0, "9.3", kOrientationPortrait, portrait},
    };
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "talvo-uikit-launch-test";
    LaunchSeeingDelegate::StaticClass();
    for (const Case& c : cases)
    {
        // The rows share the assertions below, so this trace tells which one failed.
        SCOPED_TRACE(std::string(c.listed != nullptr ? c.listed : "no list") + ", device " + std::to_string(c.device) +
                     ", idiom " + std::to_string(c.idiom) + ", system " + c.system);
        // Removed before it is created, so a folder left by an earlier run cannot supply an old
        // file.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before the bundle is pointed at it.
        std::ofstream(folder / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            << (c.listed != nullptr ? std::string("<key>UISupportedInterfaceOrientations</key><array>") + c.listed +
                                          "</array>"
                                    : std::string())
            << "</dict></plist>\n";
        Bundle::SetMainBundlePath(folder.string());
        Application::Shared().ResetForTesting();
        // Reset comes before the three settings, since it would put them back to the defaults.
        Device::Current().ResetForTesting();
        Device::Current().SetOrientation(c.device);
        Device::Current().SetUserInterfaceIdiom(c.idiom);
        Device::Current().SetSystemVersion(c.system);
        // Cleared so that a launch which did not reach the delegate cannot pass on the value of
        // the row before.
        LaunchSeeingDelegate::Orientation() = 0;
        HeadlessHostOptions options;
        options.configureScreen = false;
        // No refresh is needed: the launch callback runs anyway and ApplicationMain returns 0.
        options.frames = 0;
        HeadlessHost host(options);
        SetHost(&host);
        char name[] = "talvo-player";
        char* argv[] = {name, nullptr};
        EXPECT_EQ(ApplicationMain(1, argv, nullptr, "TestLaunchSeeingDelegate"), 0);
        EXPECT_EQ(LaunchSeeingDelegate::Orientation(), c.expected);
        EXPECT_EQ(LaunchSeeingDelegate::Bounds().width, c.bounds.width);
        EXPECT_EQ(LaunchSeeingDelegate::Bounds().height, c.bounds.height);
        // The host is a local of this loop body, so it is unregistered before it goes out of
        // scope.
        SetHost(nullptr);
    }
    Bundle::SetMainBundlePath("");
    std::filesystem::remove_all(folder);
}

// The hosts' ways out announce what a device would before the end, from wherever the
// application stands, and nothing twice.
class HostQuitSavesWork : public UIKitFixture
{
};

TEST_F(HostQuitSavesWork, QuitAnnouncesOnlyTheMissingStepsInOrder)
{
    // A starting state, the steps that lead to it, and the announcements still owed. An active
    // application owes three, and one that has terminated owes none.
    struct Case
    {
        const char* from;
        std::vector<std::string> before; // steps taken before the quit
        std::vector<std::string> quit;   // what the quit announces
    };
    const Case cases[] = {
        {"active", {}, {"resign", "background", "terminate"}},
        {"inactive", {"resign"}, {"background", "terminate"}},
        {"background", {"resign", "background"}, {"terminate"}},
        {"terminated", {"terminate"}, {}},
    };
    RecordingDelegate::StaticClass();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.from);
        Application& application = Application::Shared();
        application.ResetForTesting();
        // The reference keeps the delegate alive for the row, and the application is told to
        // forget it before the row ends.
        Ref<Object> delegate = ClassFromString("TestRecordingDelegate")->CreateInstance();
        application.SetDelegate(delegate.Get());
        // Every row passes through the active state first, so the steps start from the same point.
        // What this logs is cleared before the quit.
        application.BecomeActive();
        for (const std::string& step : c.before)
        {
            if (step == "resign")
                application.ResignActive();
            else if (step == "background")
                application.EnterBackground();
            else
                application.Terminate();
        }
        RecordingDelegate::Log().clear();
        application.Quit();
        // The second call must add nothing to the log, which is compared after both.
        application.Quit();
        EXPECT_EQ(RecordingDelegate::Log(), c.quit);
        EXPECT_TRUE(application.IsTerminated());
        application.SetDelegate(nullptr);
    }
}

TEST_F(UIKitFixture, TextFieldsShowTheKeyboardAndAskTheirDelegate)
{
    MakeWindow();
    Ref<RecordingFieldDelegate> delegate = New<RecordingFieldDelegate>();
    NotificationCenter& center = NotificationCenter::Default();
    // The same selector is registered for three notifications, and the log tells them apart by
    // name.
    center.AddObserver(delegate.Get(), "keyboardShown:", kKeyboardDidShowNotification, nullptr);
    center.AddObserver(delegate.Get(), "keyboardShown:", kKeyboardWillHideNotification, nullptr);
    center.AddObserver(delegate.Get(), "keyboardShown:", kTextFieldTextDidEndEditingNotification, nullptr);

    Ref<TextField> field = New<TextField>(Rect{0, 0, 120, 30});
    field->SetDelegate(delegate.Get());
    // Setting text from code does not ask the delegate: no change entry for it appears in the log
    // below.
    field->SetText("ab");
    // The field joins the visible window before it is asked to become first responder.
    view->AddSubview(field.Get());
    ASSERT_TRUE(field->BecomeFirstResponder());
    EXPECT_TRUE(Application::Shared().IsKeyboardVisible());
    // The keyboard sits at the bottom edge: 480 less its height of 216 leaves a top of 264.
    EXPECT_EQ(Application::Shared().KeyboardFrame(), (Rect{0, 264, 320, 216}));

    // The four inputs are posted one after another and handled when the loop runs. The "c" makes
    // "abc", the refused "x" changes nothing, the delete asks about one character at 2 and
    // restores "ab", and the line feed becomes the return question instead of text.
    Application::Shared().PostText("c");
    Application::Shared().PostText("x"); // refused by the delegate
    Application::Shared().PostDeleteBackward();
    Application::Shared().PostText("\n");
    RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(field->Text(), "ab");
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"UIKeyboardDidShowNotification 264 216", "change 2+0 'c'",
                                                       "change 3+0 'x'", "change 2+1 ''", "return"}));

    delegate->log.clear();
    EXPECT_TRUE(field->ResignFirstResponder());
    EXPECT_FALSE(Application::Shared().IsKeyboardVisible());
    // The end frame has its top at 480, the height of the screen, so the keyboard ends up just
    // below it. Hiding is announced before the end of editing.
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"UIKeyboardWillHideNotification 480 216",
                                                       "UITextFieldTextDidEndEditingNotification"}));
    // The delegate is a local, so its registrations are taken out before it goes.
    center.RemoveObserver(delegate.Get());
}

TEST_F(UIKitFixture, ScreensAnswerNativeScaleFromEightOn)
{
    Ref<Screen> screen = New<Screen>(Size{375, 667}, 2.0, std::nan(""));
    EXPECT_TRUE(screen->RespondsToSelector("nativeScale"));
    // A not-a-number passes through unchanged and needs isnan, since it does not compare equal
    // even to itself.
    EXPECT_TRUE(std::isnan(screen->NativeScale()));
    // Points times scale: 375 by 667 at 2 gives 750 by 1334 pixels.
    EXPECT_EQ(screen->CurrentMode()->GetSize(), (Size{750, 1334}));
    Device::Current().SetSystemVersion("7.1");
    // The answer depends on the current system version, not on the one in force when the screen
    // was made.
    EXPECT_FALSE(screen->RespondsToSelector("nativeScale"));
    EXPECT_TRUE(screen->RespondsToSelector("scale"));

    std::vector<std::string> seen;
    Ref<Object> token = NotificationCenter::Default().AddObserverForName(
        "", nullptr, [&](Notification* n) { seen.push_back(n->Name()); });
    Screen::Connect(screen);
    // The main screen counts as one, so connecting makes two and disconnecting leaves one.
    EXPECT_EQ(Screen::Screens().size(), 2u);
    Screen::Disconnect(screen.Get());
    EXPECT_EQ(Screen::Screens().size(), 1u);
    NotificationCenter::Default().RemoveObserver(token.Get());
    EXPECT_EQ(seen, (std::vector<std::string>{kScreenDidConnectNotification, kScreenDidDisconnectNotification}));
}

TEST(Bundle, InfoDictionaryResourcesAndFolders)
{
    // This test has no fixture, so it clears its folder and puts back the bundle path, environment
    // and languages itself.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "talvo-uikit-bundle-test";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "Data");
    std::ofstream(folder / "Info.plist") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                            "<plist version=\"1.0\"><dict>\n"
                                            "<key>CFBundleIdentifier</key><string>com.talvo3d.test</string>\n"
                                            "<key>UIStatusBarHidden</key><false/>\n"
                                            "</dict></plist>\n";
    std::ofstream(folder / "LaunchImage@2x.png") << "png";
    Bundle::SetMainBundlePath(folder.string());
    Bundle& bundle = Bundle::Main();
    EXPECT_EQ(bundle.BundleIdentifier(), "com.talvo3d.test");
    // The key exists and its value is false. Checking for the object first tells this apart from a
    // key that is absent, as "Missing" is.
    ASSERT_TRUE(bundle.ObjectForInfoDictionaryKey("UIStatusBarHidden"));
    EXPECT_FALSE(bundle.ObjectForInfoDictionaryKey("UIStatusBarHidden")->BoolValue());
    EXPECT_FALSE(bundle.ObjectForInfoDictionaryKey("Missing"));
    EXPECT_EQ(bundle.PathForResource("LaunchImage@2x", "png"), (folder / "LaunchImage@2x.png").string());
    // The name has to match the file exactly; the scale suffix is not filled in.
    EXPECT_EQ(bundle.PathForResource("LaunchImage", "png"), "");
    // Names that lead out of the folder are refused, and so is "Data/../Info", although the Data
    // folder exists and the path would end at a real file inside the bundle.
    for (const char* escaping : {"../Info", "/etc/passwd", "Data/../Info", "", "."})
        EXPECT_EQ(bundle.PathForResource(escaping, "plist"), "") << escaping;
    EXPECT_EQ(bundle.PathForResource("Info", "plist"), (folder / "Info.plist").string());

    // The same dictionary in the binary form reads alike.
    {
        // The dictionary is turned into bytes before the main bundle is set again, and the result
        // overwrites the XML file under the same name.
        const std::vector<uint8_t> binary = uikit::WritePropertyListBinary(bundle.InfoDictionary());
        std::ofstream(folder / "Info.plist", std::ios::trunc | std::ios::binary)
            .write(reinterpret_cast<const char*>(binary.data()), static_cast<std::streamsize>(binary.size()));
        // Setting the path again makes the main bundle read its file anew, even though the folder
        // is the same.
        Bundle::SetMainBundlePath(folder.string());
        EXPECT_EQ(Bundle::Main().BundleIdentifier(), "com.talvo3d.test");
        ASSERT_TRUE(Bundle::Main().ObjectForInfoDictionaryKey("UIStatusBarHidden"));
        EXPECT_FALSE(Bundle::Main().ObjectForInfoDictionaryKey("UIStatusBarHidden")->BoolValue());
    }

    // A malformed file leaves an empty dictionary.
    std::ofstream(folder / "Info.plist", std::ios::trunc) << "<plist><dict><key>x</key></dict></plist>";
    Bundle::SetMainBundlePath(folder.string());
    EXPECT_EQ(Bundle::Main().InfoDictionary()->Entries().size(), 0u);
    Bundle::SetMainBundlePath("");
    std::filesystem::remove_all(folder);

    const char* home = std::getenv("HOME");
    // Copied into a string, because the pointer from getenv may no longer be valid after the
    // environment is changed.
    const std::string savedHome = home != nullptr ? home : "";
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string savedXdg = xdg != nullptr ? xdg : "";
    setenv("HOME", "/home/player", 1);
    // With this variable unset the folders are built from HOME, which gives the paths expected
    // below.
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(SearchPathForDirectoriesInDomains(foundation::kDocumentDirectory),
              (std::vector<std::string>{"/home/player/.local/share/Talvo/Documents"}));
    EXPECT_EQ(SearchPathForDirectoriesInDomains(foundation::kLibraryDirectory),
              (std::vector<std::string>{"/home/player/.local/share/Talvo/Library"}));
    EXPECT_TRUE(SearchPathForDirectoriesInDomains(4).empty());
    setenv("HOME", savedHome.c_str(), 1);
    if (!savedXdg.empty())
        setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);

    std::vector<std::string> languages = {"pt-BR", "en"};
    // Takes a pointer to a local list, so the override is removed before the list goes out of
    // scope.
    foundation::SetPreferredLanguagesForTesting(&languages);
    EXPECT_EQ(UserDefaults::Standard().StringArrayForKey("AppleLanguages"), languages);
    foundation::SetPreferredLanguagesForTesting(nullptr);
}

TEST_F(UIKitFixture, BackspaceRemovesOneWholeCharacterAsTheReaderSeesIt)
{
    MakeWindow();
    struct Case
    {
        const char* what;
        const char* text;
        const char* left; // after one Backspace at the end
    };
    // A letter may be a base with marks, several joined symbols or a pair of code points, and one
    // press removes the whole group. The two flags show the limit: they share a long run of
    // similar code points, yet just the last flag goes.
    const Case cases[] = {
        {"Devanagari ki", "\xE0\xA4\x95\xE0\xA4\xBF\xE0\xA4\x95\xE0\xA4\xBF", "\xE0\xA4\x95\xE0\xA4\xBF"},
        {"Hangul L+V+T jamo", "a\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8", "a"},
        {"Thai ko sara am", "\xE0\xB8\x81\xE0\xB8\x81\xE0\xB8\xB3", "\xE0\xB8\x81"},
        {"thumbs up, medium skin tone", "ok\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "ok"},
        {"family joined by ZWJ", "x\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7", "x"},
        {"two flags", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"},
        {"e with combining acute", "ne\xCC\x81", "n"},
        {"plain letters", "ab", "a"},
    };
    for (const Case& c : cases)
    {
        // A new field per row, so no text or selection carries over.
        Ref<TextField> field = New<TextField>(Rect{0, 0, 120, 30});
        field->SetText(c.text);
        view->AddSubview(field.Get());
        ASSERT_TRUE(field->BecomeFirstResponder()) << c.what;
        field->DeleteBackward();
        EXPECT_EQ(field->Text(), c.left) << c.what;
        // Selections count UTF-16 units, so the expected text is converted before it is measured.
        // The flag that is left takes 8 bytes in UTF-8 but 4 units here, and the caret belongs
        // right after it.
        EXPECT_EQ(field->SelectedRange().location, foundation::UTF8ToUTF16(c.left).size()) << c.what;
        // Focus is given up before the field leaves the view, so the next row's field starts with
        // no first responder in its way.
        field->ResignFirstResponder();
        field->RemoveFromSuperview();
    }
}
