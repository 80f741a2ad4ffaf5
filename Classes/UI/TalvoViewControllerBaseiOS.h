#pragma once

#include <cstdint>

#include "Platform/UIKit/UIKit.h"

// The root view controllers: the base posts its appearance events for plugins and carries
// the rotation handlers; the default one follows the orientations the engine allows, the
// four locked ones support one orientation each.
class TalvoViewControllerBase : public uikit::ViewController
{
    UIKIT_OBJECT_CLASS(TalvoViewControllerBase)
public:
    TalvoViewControllerBase();

    bool ShouldAutorotate() const override { return true; }
    bool PrefersStatusBarHidden() const override;
    int64_t PreferredStatusBarStyle() const override;
    void ViewWillAppear(bool animated) override;
    void ViewDidAppear(bool animated) override;
    void ViewWillDisappear(bool animated) override;
    void ViewDidDisappear(bool animated) override;
    void ViewDidLayoutSubviews() override;
    // Before system 8.0.
    void WillRotateToInterfaceOrientation(int64_t orientation, double duration) override;
    void DidRotateFromInterfaceOrientation(int64_t orientation) override;
    // From system 8.0.
    void ViewWillTransitionToSize(uikit::Size size, uikit::TransitionCoordinator* coordinator) override;
};

class TalvoDefaultViewController : public TalvoViewControllerBase
{
    UIKIT_OBJECT_CLASS(TalvoDefaultViewController)
public:
    uint64_t SupportedInterfaceOrientations() const override;
};

// A controller locked to one orientation: it records it on the application delegate
// before it appears.
template <int64_t Orientation>
class TalvoLockedViewController : public TalvoViewControllerBase
{
public:
    uint64_t SupportedInterfaceOrientations() const override { return uikit::OrientationMask(Orientation); }
    void ViewWillAppear(bool animated) override;
};

class TalvoPortraitOnlyViewController : public TalvoLockedViewController<1>
{
    UIKIT_OBJECT_CLASS(TalvoPortraitOnlyViewController)
};
class TalvoPortraitUpsideDownOnlyViewController : public TalvoLockedViewController<2>
{
    UIKIT_OBJECT_CLASS(TalvoPortraitUpsideDownOnlyViewController)
};
class TalvoLandscapeRightOnlyViewController : public TalvoLockedViewController<3>
{
    UIKIT_OBJECT_CLASS(TalvoLandscapeRightOnlyViewController)
};
class TalvoLandscapeLeftOnlyViewController : public TalvoLockedViewController<4>
{
    UIKIT_OBJECT_CLASS(TalvoLandscapeLeftOnlyViewController)
};

// The status-bar settings of the bundle's information dictionary, read once: hidden
// unless "UIStatusBarHidden" says otherwise; style 1 for the two black styles, else 0.
bool StatusBarHiddenSetting();
int64_t StatusBarStyleSetting();
void ResetStatusBarSettingsForTesting();

// Posts a view-controller notification (sender: the delegate's root view controller).
void PostViewControllerNotification(const char* name);
// Registers an object for each of the seven notifications whose method it answers.
void TalvoRegisterViewControllerListener(uikit::Object* listener);
void TalvoUnregisterViewControllerListener(uikit::Object* listener);
