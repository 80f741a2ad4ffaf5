/*
 * Checks how render plugin delegates pass on display and application events, using small test
 * classes whose methods are looked up by selector string. Two of the plugins write a line to one
 * shared log for each call they get, so a test can compare both which calls arrived and their
 * order. The first test sends selectors and posts notifications to an array delegate holding both
 * plugins, and the second registers the plugins directly as life cycle listeners. The last one
 * starts the app shell and checks that a delegate's change to the surface parameters reaches the
 * real main display surface.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/Tests/AppShellTestSupport.h"

using namespace uikit;

namespace
{
// The log outlives a single test, so a test that compares it must clear it first or it would see
// lines left by an earlier one.
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}

// A plugin that answers every call.
class FullPlugin : public Object
{
    UIKIT_OBJECT_CLASS(FullPlugin)
public:
    void Inited(TalvoDisplaySurfaceBase*) { Heard().push_back("full inited"); }
    // Records the width as well as the call, which shows that the parameters arrive intact through
    // the forwarding delegate.
    void Before(RenderingSurfaceParams* p) { Heard().push_back("full before " + std::to_string(p->renderWidth)); }
    void After() { Heard().push_back("full after"); }
    void Resolved() { Heard().push_back("full resolved"); }
    void Launched(Notification*) { Heard().push_back("full launched"); }
    void Active(Notification*) { Heard().push_back("full active"); }
    void Terminate(Notification*) { Heard().push_back("full terminate"); }
};

// A plugin that only wants the resolved frame.
class FramePlugin : public Object
{
    UIKIT_OBJECT_CLASS(FramePlugin)
public:
    void Resolved() { Heard().push_back("frame resolved"); }
};

// A render delegate that widens the main surface.
class WideningDelegate : public RenderPluginDelegate
{
    // Only the surface-recreate method is replaced; keeping hold of the main surface is left to
    // the base class.
    UIKIT_OBJECT_CLASS(WideningDelegate)
public:
    void Before(RenderingSurfaceParams* p) { p->renderWidth = 100; }
};

Class& FullPlugin::StaticClass()
{
    // The static reference makes the definition run once, on the first call. What a plugin answers
    // is decided by the selectors listed here, not by its C++ methods: a method left out of the
    // list would not be found by name. A trailing colon marks a selector that takes an argument.
    static Class& cls = Class::Define("RenderPluginTestFull", &Object::StaticClass(), FactoryFor<FullPlugin>(),
                                      [](Class::Definition& d)
                                      {
                                          d.Method("mainDisplayInited:", &FullPlugin::Inited);
                                          d.Method("onBeforeMainDisplaySurfaceRecreate:", &FullPlugin::Before);
                                          d.Method("onAfterMainDisplaySurfaceRecreate", &FullPlugin::After);
                                          d.Method("onFrameResolved", &FullPlugin::Resolved);
                                          d.Method("didFinishLaunching:", &FullPlugin::Launched);
                                          d.Method("didBecomeActive:", &FullPlugin::Active);
                                          d.Method("willTerminate:", &FullPlugin::Terminate);
                                      });
    return cls;
}

Class& FramePlugin::StaticClass()
{
    static Class& cls =
        Class::Define("RenderPluginTestFrame", &Object::StaticClass(), FactoryFor<FramePlugin>(),
                      [](Class::Definition& d) { d.Method("onFrameResolved", &FramePlugin::Resolved); });
    return cls;
}

Class& WideningDelegate::StaticClass()
{
    // The parent class here is RenderPluginDelegate, so selectors not defined below are still
    // answered by the inherited methods.
    static Class& cls = Class::Define(
        "RenderPluginTestWidening", &RenderPluginDelegate::StaticClass(), FactoryFor<WideningDelegate>(),
        [](Class::Definition& d) { d.Method("onBeforeMainDisplaySurfaceRecreate:", &WideningDelegate::Before); });
    return cls;
}
} // namespace

TEST(RenderPluginDelegateTest, ArrayDelegateForwardsOnlyWhatEachElementAnswers)
{
    Heard().clear();
    Ref<RenderPluginArrayDelegate> array = New<RenderPluginArrayDelegate>();
    Ref<FullPlugin> full = New<FullPlugin>();
    Ref<FramePlugin> frame = New<FramePlugin>();
    // Order matters: the frame plugin comes first, so "frame resolved" must precede "full
    // resolved" in the expected log.
    array->SetDelegateArray({Ref<Object>(frame.Get()), Ref<Object>(full.Get())});

    TalvoDisplaySurfaceBase surface{};
    Send<void(TalvoDisplaySurfaceBase*)>(array.Get(), "mainDisplayInited:", &surface);
    EXPECT_EQ(array->MainDisplaySurface(), &surface);
    // The second value is renderWidth, hence "full before 7" below.
    RenderingSurfaceParams params{0, 7, 9, 0, 0, 0};
    Send<void(RenderingSurfaceParams*)>(array.Get(), "onBeforeMainDisplaySurfaceRecreate:", &params);
    Send<void()>(array.Get(), "onAfterMainDisplaySurfaceRecreate");
    Send<void()>(array.Get(), "onFrameResolved");
    // Registered by mainDisplayInited: for the methods the array answers.
    NotificationCenter::Default().Post(kApplicationDidBecomeActiveNotification, nullptr);
    NotificationCenter::Default().Post(kApplicationDidFinishLaunchingNotification, nullptr);
    NotificationCenter::Default().Post(kApplicationWillTerminateNotification, nullptr);
    // The frame plugin appears once, since it answers only onFrameResolved. There is no "full
    // launched" although that notification was posted and the full plugin has a method for it: the
    // array does not pass it on.
    EXPECT_EQ(Heard(), (std::vector<std::string>{"full inited", "full before 7", "full after", "frame resolved",
                                                 "full resolved", "full active", "full terminate"}));

    // Gone delegates hear nothing more.
    array = nullptr;
    // Both plugins are still alive here, so silence after the next post shows that the array was
    // what connected them to the notifications.
    Heard().clear();
    NotificationCenter::Default().Post(kApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_TRUE(Heard().empty());
}

TEST(RenderPluginDelegateTest, ListenersAreRegisteredOnlyForWhatTheyAnswer)
{
    Heard().clear();
    Ref<FullPlugin> full = New<FullPlugin>();
    Ref<FramePlugin> frame = New<FramePlugin>();
    TalvoRegisterLifeCycleListener(full.Get());
    TalvoRegisterLifeCycleListener(frame.Get());
    TalvoRegisterLifeCycleListener(nullptr);
    NotificationCenter::Default().Post(kApplicationDidFinishLaunchingNotification, nullptr);
    NotificationCenter::Default().Post(kApplicationWillResignActiveNotification, nullptr);
    // The full plugin has no method for resigning active and the frame plugin has none for either
    // notification, so two posts leave one line.
    EXPECT_EQ(Heard(), std::vector<std::string>{"full launched"});
    // The notification center is shared by the whole process, so the listener is taken out before
    // its last reference goes.
    NotificationCenter::Default().RemoveObserver(full.Get());
}

struct RenderDelegateShellFixture : AppShellFixture
{
};

TEST_F(RenderDelegateShellFixture, DelegateChangingTheRenderWidthGetsThatWidth)
{
    // A surface variant that only keeps the sizes it is given.
    static const DisplaySurfaceVariant sizesOnly = []
    {
        DisplaySurfaceVariant v;
        v.hasSystemBuffer = [](const TalvoDisplaySurfaceBase*) { return true; };
        return v;
    }();
    // The variant is installed by address, which is why it is static, and it must be in place
    // before the shell starts and creates surfaces.
    SetDisplaySurfaceVariant(kTalvoAPIOpenGLES3, &sizesOnly);
    LaunchAndStart();
    Ref<WideningDelegate> delegate = New<WideningDelegate>();
    // Set before the main display is initialised, so that the delegate is there to receive the
    // surface and to change its size.
    controller->SetRenderDelegate(delegate.Get());
    // As the engine's device start-up does: the main display's record, then graphics ready.
    TalvoInitMainDisplayRendering();
    controller->CallbackGfxInited();
    DisplayConnection* main = controller->MainDisplay();
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->Surface(), nullptr);
    EXPECT_EQ(delegate->MainDisplaySurface(), main->Surface());
    // The 100 comes from WideningDelegate::Before, showing that the surface is built from the
    // parameters after the delegate has edited them.
    EXPECT_EQ(main->Surface()->targetWidth, 100u);
    // Clears the override so that later tests do not run with the sizes-only variant.
    SetDisplaySurfaceVariant(kTalvoAPIOpenGLES3, nullptr);
}
