// The splash screen and its activity indicator over the headless host.
#include "Classes/Tests/AppShellTestSupport.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/UIKit/Bundle.h"

using namespace uikit;

namespace
{
// One row of the name table: a single query with the two names expected from it, the asset name
// and the file name.
struct NameCase
{
    const char* what;
    LaunchImageQuery query;
    const char* asset;
    const char* file;
};

LaunchImageQuery Query(bool tablet, double w, double h, double scale, bool atLeast70, const char* word)
{
    LaunchImageQuery q;
    q.tablet = tablet;
    q.width = w;
    q.height = h;
    q.scale = scale;
    q.atLeast70 = atLeast70;
    q.orientationWord = word;
    return q;
}

// A launch on a screen, system and bundle of the test's choosing.
struct SplashTest : AppShellFixture
{
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    std::filesystem::path bundle =
        std::filesystem::temp_directory_path() / ("talvo-splash-" + std::to_string(getpid()));
    Ref<Screen> savedScreen;

    void SetUp() override
    {
        AppShellFixture::SetUp();
        savedScreen = Ref<Screen>(Screen::Main());
        // Clears what an earlier process with the same id may have left; remove_all accepts a path
        // that does not exist.
        std::filesystem::remove_all(bundle);
        std::filesystem::create_directories(bundle);
        Bundle::SetMainBundlePath(bundle.string());
        SetLaunchStoryboardNameSource([] { return ""; });
    }
    void TearDown() override
    {
        // The indicator and splash are reached through global accessors, so they are taken down
        // here or the next test would find them. The directory goes last, once the main bundle no
        // longer points at it.
        AppShellFixture::TearDown();
        HideActivityIndicator();
        HideSplashScreen();
        SetLaunchStoryboardNameSource(nullptr);
        Bundle::SetMainBundlePath("");
        Screen::SetMainScreen(savedScreen);
        std::filesystem::remove_all(bundle);
    }
    // Both arguments are pasted in as raw XML: orientations as string elements inside the array,
    // extra as key and value pairs after it. The temporary stream closes at the end of the
    // statement, so the file is complete before Launch, and a second call replaces the first
    // dictionary.
    void Info(const std::string& orientations, const std::string& extra = "")
    {
        std::ofstream(bundle / "Info.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            << "<key>UISupportedInterfaceOrientations</key><array>" << orientations << "</array>" << extra
            << "</dict></plist>\n";
    }
    // The width serves as the image's identity, so images in one test need different, non-zero
    // widths. Two rows of four-byte pixels make a width of 6 a buffer of 48 bytes.
    void Png(const std::string& name, uint32_t width)
    {
        Image image;
        image.width = width;
        image.height = 2;
        image.rgba.assign(size_t(width) * 2 * 4, 0x40);
        ASSERT_TRUE(WritePNG((bundle / (name + ".png")).c_str(), image));
    }
    void System(const char* version)
    {
        // The version has to be in place before the flags are computed from it, and both before
        // Launch.
        Device::Current().SetSystemVersion(version);
        ComputeIOSVersionFlags();
    }
    // The launch image shown, identified by its width.
    uint32_t ShownImageWidth()
    {
        SplashScreen* splash = SplashScreen::Instance();
        // Each test guards the dereference after it. A result of 0 covers no splash, no image view
        // and no image alike.
        if (splash == nullptr || splash->ImageViewForLaunch() == nullptr ||
            splash->ImageViewForLaunch()->GetImage() == nullptr)
            return 0;
        return splash->ImageViewForLaunch()->GetImage()->Pixels().width;
    }
};

const char* const kPortrait = "<string>UIInterfaceOrientationPortrait</string>";
const char* const kLandscapes =
    "<string>UIInterfaceOrientationLandscapeRight</string><string>UIInterfaceOrientationLandscapeLeft</string>";
} // namespace

TEST(SplashNames, AssetNameFirstThenTheFileTable)
{
    // Scale does not always reach the file name: the 667 phone and the iPad before 7.0 ask for
    // scale 3 and still expect @2x. The last row swaps the sides, 568 by 320, and must still match
    // the 568 names.
    const NameCase cases[] = {
        {"zoomed 667 phone", Query(false, 375, 667, 3, true, ""), "LaunchImage~667h", "LaunchImage-800-667h@2x"},
        {"736 landscape", Query(false, 736, 414, 3, true, "-Landscape"), "LaunchImage~736h",
         "LaunchImage-800-Landscape-736h@3x"},
        {"iPad portrait", Query(true, 768, 1024, 2, true, "-Portrait"), "LaunchImage~iPad",
         "LaunchImage-700-Portrait@2x~ipad"},
        {"iPad before 7.0", Query(true, 768, 1024, 3, false, "-Landscape"), "LaunchImage~iPad",
         "LaunchImage-Landscape@2x~ipad"},
        {"480 before 7.0", Query(false, 320, 480, 2, false, ""), "LaunchImage", "LaunchImage@2x"},
        {"480 at scale 1", Query(false, 320, 480, 1, true, ""), "LaunchImage", "LaunchImage-700"},
        {"568 phone", Query(false, 320, 568, 2, true, ""), "LaunchImage~568h", "LaunchImage-700-568h@2x"},
        {"568 before 7.0", Query(false, 568, 320, 2, false, ""), "LaunchImage~568h", "LaunchImage-568h@2x"},
    };
    for (const NameCase& c : cases)
    {
        EXPECT_EQ(LaunchImageAssetName(c.query), c.asset) << c.what;
        EXPECT_EQ(LaunchImageFileName(c.query), c.file) << c.what;
    }
}

TEST_F(SplashTest, PhoneShowsPortraitImageAndIndicatorUntilTheGameShows)
{
    Info(std::string(kPortrait) + kLandscapes, "<key>Talvo_LoadingActivityIndicatorStyle</key><integer>1</integer>");
    // No screen is set here, so the test relies on the one SetUp leaves matching a 568h@2x name.
    Png("LaunchImage-700-568h@2x", 6);
    Launch();
    SplashScreen* splash = SplashScreen::Instance();
    ASSERT_NE(splash, nullptr);
    EXPECT_EQ(controller->GetWindow()->RootViewController(), SplashScreenController::Instance());
    // A phone app allowing portrait and both landscapes shows the splash in portrait.
    const SplashSettings& s = GetSplashSettings();
    EXPECT_TRUE(s.portrait);
    EXPECT_FALSE(s.landscapeRight);
    EXPECT_FALSE(s.landscapeLeft);
    EXPECT_FALSE(s.rotatingSplash);
    // Orientation 1 is portrait, so the mask excludes the two landscapes the dictionary also
    // lists.
    EXPECT_EQ(SplashScreenController::Instance()->SupportedInterfaceOrientations(), OrientationMask(1));
    EXPECT_EQ(ShownImageWidth(), 6u);
    // The image reached the window's layer: hosts show it until the first frame.
    EXPECT_EQ(splash->ImageViewForLaunch()->GetLayer()->Contents().width, 6u);

    ActivityIndicator* indicator = CurrentActivityIndicator();
    ASSERT_NE(indicator, nullptr);
    EXPECT_EQ(indicator->Style(), 1);
    EXPECT_TRUE(indicator->IsAnimating());
    EXPECT_EQ(indicator->Superview(), splash);
    // A centre is in the superview's coordinates, hence the splash's bounds: 320 by 568 would give
    // (160, 284).
    EXPECT_EQ(indicator->Center(), (Point{splash->Bounds().width / 2, splash->Bounds().height / 2}));

    Application::Shared().BecomeActive();
    // The removal is checked after the loop has drained. From here the accessors are asked again,
    // as the splash and indicator pointers taken above may no longer be valid.
    RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(SplashScreen::Instance(), nullptr);
    EXPECT_EQ(CurrentActivityIndicator(), nullptr);
    EXPECT_NE(controller->GetWindow()->RootViewController(), SplashScreenController::Instance());
}

TEST_F(SplashTest, IndicatorStylesAndNoKeyNoIndicator)
{
    for (int style : {0, 1, 2})
    {
        Info(kPortrait, "<key>Talvo_LoadingActivityIndicatorStyle</key><integer>" + std::to_string(style) +
                            "</integer>");
        Bundle::SetMainBundlePath(bundle.string()); // read the new dictionary
        ResetStatusBarSettingsForTesting();
        Launch();
        ASSERT_NE(CurrentActivityIndicator(), nullptr) << style;
        EXPECT_EQ(CurrentActivityIndicator()->Style(), style);
        const View* splash = SplashScreen::Instance();
        EXPECT_EQ(CurrentActivityIndicator()->Center(),
                  (Point{splash->Bounds().width / 2, splash->Bounds().height / 2}));
        // Each pass must end with no splash, indicator or controller, so that the next Launch
        // builds its own and the style seen comes from the new dictionary.
        HideActivityIndicator();
        HideSplashScreen();
        controller = nullptr;
        Application::Shared().ResetForTesting();
    }
    // Style 0 gave an indicator in the loop, so a missing key must be told apart from a zero
    // value.
    Info(kPortrait);
    Bundle::SetMainBundlePath(bundle.string());
    Launch();
    EXPECT_NE(SplashScreen::Instance(), nullptr);
    EXPECT_EQ(CurrentActivityIndicator(), nullptr);
}

TEST_F(SplashTest, LargePhoneInLandscapeFallsBackToTheFileTable)
{
    // The size is given upright, 414 by 736, although the launch is in landscape; the orientation
    // set next, before Launch, accounts for the Landscape file name.
    Screen::SetMainScreen(New<Screen>(Size{414, 736}, 3.0));
    Application::Shared().SetStatusBarOrientation(kOrientationLandscapeRight);
    Info(kLandscapes);
    Png("LaunchImage-800-Landscape-736h@3x", 9);
    Launch();
    // Without portrait in the dictionary this phone keeps both landscapes, unlike the 568h launch,
    // which narrows to one orientation.
    EXPECT_TRUE(GetSplashSettings().rotatingSplash);
    EXPECT_TRUE(GetSplashSettings().landscapeLeft) << "a rotating splash keeps its orientations";
    EXPECT_EQ(ShownImageWidth(), 9u);
    EXPECT_EQ(SplashScreen::Instance()->ImageViewForLaunch()->GetImage()->Scale(), 3.0);
}

TEST_F(SplashTest, MissingImageLeavesAnEmptyImageView)
{
    Info(kPortrait);
    Launch();
    // Checked first because ShownImageWidth also returns 0 when there is no view, so the width
    // alone would not prove that an empty one exists.
    ASSERT_NE(SplashScreen::Instance()->ImageViewForLaunch(), nullptr);
    EXPECT_EQ(ShownImageWidth(), 0u);
}

TEST_F(SplashTest, LandscapeStoryboardTurnsTheSplashToLandscapeRight)
{
    SetLaunchStoryboardNameSource([] { return "LaunchScreen-iPhone"; });
    // The content is a placeholder, not a real nib; this test needs a file of that name to exist
    // in the bundle.
    std::ofstream(bundle / "LaunchScreen-iPhone.nib") << "compiled";
    Info(kLandscapes);
    Launch();
    const SplashSettings& s = GetSplashSettings();
    EXPECT_TRUE(s.useStoryboard);
    EXPECT_TRUE(s.landscapeStoryboard);
    // The dictionary allows both landscapes, but a landscape storyboard keeps just the right one.
    EXPECT_TRUE(s.landscapeRight);
    EXPECT_FALSE(s.landscapeLeft);
    SplashScreen* splash = SplashScreen::Instance();
    ASSERT_NE(splash->StoryboardView(), nullptr);
    EXPECT_EQ(splash->ImageViewForLaunch(), nullptr);
    // Orientation 3 is landscape right. The expected turn starts from the controller's own
    // orientation, so the check does not assume which way the controller is facing.
    EXPECT_EQ(splash->Transform(),
              TransformBetweenOrientations(ViewControllerOrientation(SplashScreenController::Instance()), 3));

    // Under another name the storyboard is not used.
    HideSplashScreen();
    controller = nullptr;
    Application::Shared().ResetForTesting();
    // The nib written earlier is still in the bundle, so the changed name is what turns the
    // storyboard off.
    SetLaunchStoryboardNameSource([] { return "Launch"; });
    Launch();
    EXPECT_FALSE(GetSplashSettings().useStoryboard);
    EXPECT_EQ(SplashScreen::Instance()->StoryboardView(), nullptr);
}

TEST_F(SplashTest, TabletSplashFollowsTheDevice)
{
    // Idiom 1 is the tablet; it and the screen are set before Launch, which chooses the image from
    // them.
    Device::Current().SetUserInterfaceIdiom(1);
    Screen::SetMainScreen(New<Screen>(Size{768, 1024}, 2.0));
    Info(std::string(kPortrait) + kLandscapes);
    // Widths 3 and 4 tell the portrait and landscape files apart in the checks below.
    Png("LaunchImage-700-Portrait@2x~ipad", 3);
    Png("LaunchImage-700-Landscape@2x~ipad", 4);
    Launch();
    EXPECT_TRUE(GetSplashSettings().rotatingSplash);
    EXPECT_TRUE(GetSplashSettings().landscapeLeft);
    EXPECT_EQ(ShownImageWidth(), 3u);
    Device::Current().SetOrientation(kOrientationLandscapeLeft);
    // The image is read after the loop has run, giving work queued by the rotation a chance to
    // finish.
    RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(ShownImageWidth(), 4u);

    // Before 8.0 the will-rotate handler does the same.
    HideSplashScreen();
    controller = nullptr;
    Application::Shared().ResetForTesting();
    // Back to portrait before the second launch; otherwise it would start from the landscape left
    // by the first half, and the later turn would not show a change from 3 to 4.
    Device::Current().SetOrientation(kOrientationPortrait);
    System("7.1");
    Launch();
    EXPECT_EQ(ShownImageWidth(), 3u);
    // The opposite landscape from the first half, yet the same file of width 4 is expected, since
    // the name carries no left or right.
    Device::Current().SetOrientation(kOrientationLandscapeRight);
    RunLoop::Main().RunUntilIdle();
    EXPECT_EQ(ShownImageWidth(), 4u);
}
