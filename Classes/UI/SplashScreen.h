#pragma once

#include <cstdint>
#include <string>

#include "Classes/UI/TalvoViewControllerBaseiOS.h"
#include "Platform/UIKit/Images.h"
#include "Platform/UIKit/UIKit.h"

// The launch artwork shown between launch and the engine's first frame: the bundle's launch
// storyboard or the launch image chosen by device, screen, scale, system and orientation,
// with an optional activity indicator on top. Made by createUI, removed by showGameUI.
// Main thread only.

// What the splash decided when it was created.
struct SplashSettings
{
    bool portrait = false, upsideDown = false, landscapeRight = false, landscapeLeft = false;
    bool tablet = false;
    bool rotatingSplash = false;
    bool useStoryboard = false;
    bool landscapeStoryboard = false;
};
const SplashSettings& GetSplashSettings();

// The launch image's names. The orientation word is "", "-Portrait" or "-Landscape".
struct LaunchImageQuery
{
    bool tablet = false;
    double width = 0, height = 0; // the main screen's bounds, points
    double scale = 1;
    bool atLeast70 = false;
    std::string orientationWord;
};
std::string LaunchImageAssetName(const LaunchImageQuery& query);
std::string LaunchImageFileName(const LaunchImageQuery& query);

// The launch storyboard's name the player settings give ("" for none). Tests replace it.
using LaunchStoryboardNameSource = const char* (*)();
void SetLaunchStoryboardNameSource(LaunchStoryboardNameSource source);

class SplashScreen : public uikit::ImageView
{
    UIKIT_OBJECT_CLASS(SplashScreen)
public:
    using uikit::ImageView::ImageView;
    // The shared view while the splash shows.
    static SplashScreen* Instance();
    // Shows the storyboard or the launch image for an orientation (1-4).
    void UpdateOrientation(int64_t orientation);
    void LayoutSubviews() override;
    void FreeSubviews();
    uikit::ImageView* ImageViewForLaunch() const { return m_ImageView.Get(); }
    uikit::View* StoryboardView() const { return m_XibView.Get(); }

private:
    uikit::Ref<uikit::ImageView> m_ImageView;
    uikit::Ref<uikit::View> m_XibView;
};

class SplashScreenController : public TalvoViewControllerBase
{
    UIKIT_OBJECT_CLASS(SplashScreenController)
public:
    static SplashScreenController* Instance();
    void Create(uikit::Window* window);
    bool ShouldAutorotate() const override { return true; }
    uint64_t SupportedInterfaceOrientations() const override;
    void WillRotateToInterfaceOrientation(int64_t orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int64_t orientation) override;
    void ViewWillTransitionToSize(uikit::Size size, uikit::TransitionCoordinator* coordinator) override;
};

void ShowSplashScreen(uikit::Window* window);
void HideSplashScreen();

class ActivityIndicator : public uikit::ActivityIndicatorView
{
    UIKIT_OBJECT_CLASS(ActivityIndicator)
public:
    using uikit::ActivityIndicatorView::ActivityIndicatorView;
    void Show(uikit::View* parent);
    void LayoutSubviews() override;
    uikit::View* Parent() const { return m_Parent; }

private:
    uikit::View* m_Parent = nullptr;
};

// A negative style shows none; so does a second call while one shows.
void ShowActivityIndicator(uikit::View* view, int64_t style);
void HideActivityIndicator();
ActivityIndicator* CurrentActivityIndicator();
