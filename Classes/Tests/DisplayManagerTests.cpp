// The display manager and its connections, with a recording surface variant.
#include "Classes/Tests/AppShellTestSupport.h"

using namespace uikit;

namespace
{
// One log for the surface variant and the engine callbacks together, so a test can check the order
// of calls across both. It outlives a single test, which is why the fixture clears it in SetUp.
std::vector<std::string>& SurfaceCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Read each time the variant is asked, not when the variant is built, so a change takes effect
// although the variant is made once.
bool gRecordingMultisample = false;

// What the OpenGL ES or Metal surface code would do, recorded.
const DisplaySurfaceVariant& RecordingVariant()
{
    // Static because the fixture registers its address, which has to stay valid long after this
    // function returns.
    static DisplaySurfaceVariant variant = []
    {
        DisplaySurfaceVariant v;
        v.multisampleSupported = [] { return gRecordingMultisample; };
        // Answers from the surface's real state. After createSystemBuffer has set the pointer, a
        // later rebuild can see that the system buffer exists, and "system" need not appear in the
        // log again.
        v.hasSystemBuffer = [](const TalvoDisplaySurfaceBase* s) { return s->systemColorBuffer != nullptr; };
        v.createSystemBuffer = [](TalvoDisplaySurfaceBase* s)
        {
            // Its address serves only as a non-null mark for an existing buffer. It is no
            // RenderSurfaceBase, so nothing may read through the pointer.
            static int fake;
            s->systemColorBuffer = reinterpret_cast<RenderSurfaceBase*>(&fake);
            SurfaceCalls().push_back("system");
        };
        // These callbacks log and change nothing, so the target sizes that the tests read from the
        // surface are set by the connection code, not by this variant.
        v.createTargetBuffers = [](TalvoDisplaySurfaceBase*) { SurfaceCalls().push_back("target"); };
        v.createDepthBuffer = [](TalvoDisplaySurfaceBase*) { SurfaceCalls().push_back("depth"); };
        v.createEngineSurfaces = [](TalvoDisplaySurfaceBase*) { SurfaceCalls().push_back("surfaces"); };
        v.present = [](TalvoDisplaySurfaceBase*) { SurfaceCalls().push_back("present"); };
        return v;
    }();
    return variant;
}

struct DisplayManagerFixture : AppShellFixture
{
    void SetUp() override
    {
        AppShellFixture::SetUp();
        SurfaceCalls().clear();
        gRecordingMultisample = false;
        SetDisplaySurfaceVariant(kTalvoAPIOpenGLES3, &RecordingVariant());
        DisplayManagerEngine engine;
        // Has to name the API under which the recording variant was registered above. With another
        // one selected, the connections would not reach the recorder and the log would miss the
        // surface calls.
        engine.selectedAPI = [] { return int32_t(kTalvoAPIOpenGLES3); };
        engine.updateDisplayList = [](void*) { SurfaceCalls().push_back("displayList"); };
        SetDisplayManagerEngine(engine);
    }
    void TearDown() override
    {
        SetDisplaySurfaceVariant(kTalvoAPIOpenGLES3, nullptr);
        SetDisplayManagerEngine(DisplayManagerEngine());
        AppShellFixture::TearDown();
    }
    // The main screen's connection over a 320 x 568 view at scale 2.
    DisplayConnection& MainWithView()
    {
        DisplayConnection* main = DisplayManager::Instance().MainDisplay();
        // The window and view are held in fixture members because the connection is given plain
        // pointers and the test goes on using it after this function returns.
        window = New<Window>(Screen::Main()->Bounds());
        view = New<View>(Screen::Main()->Bounds());
        view->SetContentScaleFactor(2);
        main->CreateWithWindowAndView(window.Get(), view.Get());
        return *main;
    }
    // Width and height of -1 ask for the screen's own size, which gives a 640 pixel wide target in
    // RebuildMatrix. The other fields are zero unless the test sets them, so successive calls
    // differ only in what is being tried.
    static RenderingSurfaceParams Params(int32_t width, int32_t height, int32_t depthOff = 0)
    {
        return RenderingSurfaceParams{0, width, height, 0, depthOff, 0};
    }
    Ref<Window> window;
    Ref<View> view;
};
} // namespace

TEST_F(DisplayManagerFixture, BuiltInScreenOnlyGivesOneMainConnection)
{
    DisplayManager::Initialize();
    EXPECT_EQ(1u, DisplayManager::Instance().DisplayCount());
    EXPECT_EQ(DisplayManager::Instance().MainDisplay(), DisplayManager::Instance().Display(Screen::Main()));
    EXPECT_EQ(1, TalvoDisplayManagerDisplayCount());

    std::vector<std::string> failures;
    // The observer collects the assertion texts, so the three misuses below can run one after
    // another and be compared as a list in call order.
    SetAssertionObserver([&](const std::string& text) { failures.push_back(text); });
    DisplayManager::Initialize();
    // MainWithView was not called, so the view member is empty and a new View is made, which lives
    // until the end of this statement. The subscript takes screens only, so a view gives null and
    // an assertion.
    EXPECT_EQ(nullptr, DisplayManager::Instance()[view.Get() ? view.Get() : New<View>().Get()]);
    DisplayManager::Instance().MainDisplay()->CreateView(true);
    // Removed before the test ends, because the lambda refers to a local vector that would be gone
    // when a later assertion arrived.
    SetAssertionObserver(nullptr);
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "[DisplayManager Initialize] called after creating handler",
                            "DisplayManager allows only UIScreen as subscript",
                            "DisplayConnection for mainScreen should be created with createWithWindow:andView:"}));
}

// The steps build on each other: each call is compared with what the connection recorded from the
// one before, so reordering them changes the expected logs.
TEST_F(DisplayManagerFixture, RebuildMatrix)
{
    DisplayConnection& main = MainWithView();
    EXPECT_EQ(main.ScreenSize(), (Size{640, 1136}));
    // First build: everything.
    main.RecreateSurface(Params(-1, -1));
    EXPECT_EQ(SurfaceCalls(), (std::vector<std::string>{"system", "target", "depth", "surfaces"}));
    EXPECT_EQ(640u, main.Surface()->targetWidth);

    // Unchanged: nothing. Only sRGB changed: nothing, the value recorded.
    SurfaceCalls().clear();
    main.RecreateSurface(Params(-1, -1));
    RenderingSurfaceParams srgb = Params(-1, -1);
    srgb.srgb = 1;
    main.RecreateSurface(srgb);
    EXPECT_TRUE(SurfaceCalls().empty());
    EXPECT_EQ(1, main.Surface()->srgb);
    // Anti-aliasing without multisampling: nothing.
    RenderingSurfaceParams samples = srgb;
    samples.sampleCount = 4;
    main.RecreateSurface(samples);
    EXPECT_TRUE(SurfaceCalls().empty());
    // The variant reports no multisampling, so the requested 4 samples become 0. That equals the
    // recorded count, which is why nothing was rebuilt.
    EXPECT_EQ(0, main.Surface()->sampleCount);
    // The depth switch alone rebuilds only the depth buffer.
    main.RecreateSurface(Params(-1, -1, 1));
    // Params also put sRGB back from 1 to 0 here. As shown above, that alone causes no rebuild, so
    // the depth buffer is the only entry.
    EXPECT_EQ(SurfaceCalls(), (std::vector<std::string>{"depth"}));

    // A 640 x 480 request rebuilds target and depth at the next present only.
    SurfaceCalls().clear();
    main.RequestRenderingResolution(Size{640, 480});
    EXPECT_TRUE(SurfaceCalls().empty());
    main.Present();
    // The finished frame is presented first and the new size applied afterwards. "system" is
    // missing because the system buffer stays at the view's 640 x 1136; only the target shrinks.
    EXPECT_EQ(SurfaceCalls(), (std::vector<std::string>{"present", "target", "depth", "surfaces"}));
    EXPECT_EQ(main.RequestedRenderingSize(), (Size{640, 480}));
    EXPECT_EQ(480u, main.Surface()->targetHeight);
    EXPECT_EQ(1136u, main.Surface()->systemHeight);
    SurfaceCalls().clear();
    // The request was used up by the previous present, so this one rebuilds nothing.
    main.Present();
    EXPECT_EQ(SurfaceCalls(), (std::vector<std::string>{"present"}));
}

TEST_F(DisplayManagerFixture, ExternalScreensConnectRenderAndDisconnect)
{
    DisplayManager::Initialize();
    Ref<Screen> external = New<Screen>(Size{800, 600}, 1.0);
    Screen::Connect(external);
    EXPECT_EQ(2u, DisplayManager::Instance().DisplayCount());
    EXPECT_TRUE(TalvoDisplayManagerDisplayAvailable(external.Get()));

    int32_t w = 0, h = 0;
    TalvoDisplayManagerRenderingResolution(external.Get(), &w, &h);
    EXPECT_EQ(800, w);
    EXPECT_EQ(600, h);
    // The manager made this connection when the screen was connected. Unlike the main screen it
    // needs no CreateWithWindowAndView, and its view is already there.
    DisplayConnection* connection = DisplayManager::Instance().Display(external.Get());
    ASSERT_NE(nullptr, connection);
    EXPECT_NE(nullptr, connection->GetView());
    EXPECT_EQ(std::string("TalvoRenderingView"), connection->GetView()->GetClass().Name());

    SurfaceCalls().clear();
    // The local reference keeps the screen object alive, so its availability can still be asked
    // after it has left the manager.
    Screen::Disconnect(external.Get());
    EXPECT_EQ(1u, DisplayManager::Instance().DisplayCount());
    EXPECT_FALSE(TalvoDisplayManagerDisplayAvailable(external.Get()));
    EXPECT_EQ(SurfaceCalls(), (std::vector<std::string>{"displayList"}));
}

TEST(ScreenScaleTest, NativeScaleWhenAnsweredElseScale)
{
    Device::Current().ResetForTesting();
    Ref<Screen> nan = New<Screen>(Size{320, 568}, 2.0, std::nan(""));
    Ref<Screen> native = New<Screen>(Size{320, 568}, 3.0, 2.608);
    // A native scale that is not a number ends as 1, not as the screen's ordinary scale of 2.
    EXPECT_EQ(1.0f, ScreenScale(nan.Get()));
    EXPECT_FLOAT_EQ(2.608f, ScreenScale(native.Get()));
    Device::Current().SetSystemVersion("7.1"); // no nativeScale before 8.0
    EXPECT_EQ(3.0f, ScreenScale(native.Get()));
    Device::Current().ResetForTesting();
}
