/*
 * Shows the launch artwork until the engine is ready to replace it, plus a separate busy
 * indicator. ShowSplashScreen creates the controller, whose Create reads the bundle's settings
 * into a shared global and puts the splash view in the window. The view picks a storyboard or a
 * launch image from those settings, and the controller's rotation callbacks either reselect the
 * artwork or turn the view back to its fixed orientation. HideSplashScreen releases both objects.
 */
#include "Classes/UI/SplashScreen.h"

#include <algorithm>
#include <cstdio>

#include "Classes/IOSVersionFlags.h"
#include "Classes/UI/OrientationSupport.h"
#include "Platform/UIKit/Bundle.h"
#include "Runtime/Platform/iOS/PlatformShellEntries.h"

namespace
{
// Written once per Create and read by both the view and the controller, so it must be filled
// before either of them is used.
SplashSettings gSettings;
uikit::Ref<SplashScreen> gSplash;
uikit::Ref<SplashScreenController> gController;
uikit::Ref<ActivityIndicator> gIndicator;
LaunchStoryboardNameSource gStoryboardName = &ShellLaunchStoryboardName;

const char* const kStoryboardPhone = "LaunchScreen-iPhone";
const char* const kStoryboardTablet = "LaunchScreen-iPad";

// A missing key or a value that is not an array counts as not supported. Elements of another kind
// are skipped.
bool SupportsOrientation(const uikit::PropertyListRef& list, const char* name)
{
    if (!list || !list->IsKind(uikit::PropertyList::kArray))
        return false;
    for (const uikit::PropertyListRef& element : list->Elements())
        if (element && element->IsKind(uikit::PropertyList::kString) && element->Text() == name)
            return true;
    return false;
}

// Either side may match, so 414 x 736 and 736 x 414 give the same answer whichever way the screen
// reports its bounds.
bool HasSide(const uikit::Rect& bounds, double side)
{
    return bounds.width == side || bounds.height == side;
}

// Scale 2 gives "@2x", anything above 2 gives "@3x", and 1 or less gives no suffix.
const char* ScaleSuffix(double scale)
{
    if (scale > 2)
        return "@3x";
    if (scale > 1)
        return "@2x";
    return "";
}

int64_t FixedSplashOrientation()
{
    return gSettings.landscapeStoryboard ? uikit::kOrientationLandscapeRight : uikit::kOrientationPortrait;
}
} // namespace

const SplashSettings& GetSplashSettings()
{
    return gSettings;
}

void SetLaunchStoryboardNameSource(LaunchStoryboardNameSource source)
{
    // Null restores the default source, so the pointer can be called without a check.
    gStoryboardName = source != nullptr ? source : &ShellLaunchStoryboardName;
}

// Phones are told apart by a side of 568, 667 or 736 points: 320 x 568 gives "LaunchImage~568h",
// while 320 x 480 gives the plain name.
std::string LaunchImageAssetName(const LaunchImageQuery& q)
{
    if (q.tablet)
        return "LaunchImage~iPad";
    for (int side : {568, 667, 736})
        if (q.width == side || q.height == side)
            return "LaunchImage~" + std::to_string(side) + "h";
    return "LaunchImage";
}

// Joins marker, orientation word, size and scale in a fixed order. A 414 x 736 phone at scale 3
// with "-Portrait" gives "LaunchImage-800-Portrait-736h@3x"; a tablet at scale 2 with "-Landscape"
// and atLeast70 gives "LaunchImage-700-Landscape@2x~ipad". The scale is capped at 2 for tablets
// and 3 for phones.
std::string LaunchImageFileName(const LaunchImageQuery& q)
{
    char name[128];
    if (q.tablet)
    {
        std::snprintf(name, sizeof(name), "LaunchImage%s%s%s~ipad", q.atLeast70 ? "-700" : "", q.orientationWord.c_str(),
                      ScaleSuffix(std::min(q.scale, 2.0)));
        return name;
    }
    const char* marker = q.atLeast70 ? "-700" : "";
    const char* size = "";
    double scale = std::min(q.scale, 3.0);
    if (q.width == 568 || q.height == 568)
        size = "-568h";
    else if (q.width == 667 || q.height == 667)
    {
        marker = "-800";
        size = "-667h";
        // The zoomed 667-point screen of the larger phones uses the @2x artwork.
        scale = std::min(scale, 2.0);
    }
    else if (q.width == 736 || q.height == 736)
    {
        marker = "-800";
        size = "-736h";
    }
    std::snprintf(name, sizeof(name), "LaunchImage%s%s%s%s", marker, q.orientationWord.c_str(), size,
                  ScaleSuffix(scale));
    return name;
}

// ---- The splash view ------------------------------------------------------------------------

uikit::Class& SplashScreen::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("SplashScreen", &uikit::ImageView::StaticClass(),
                                                    uikit::FactoryFor<SplashScreen>(), nullptr);
    return cls;
}

SplashScreen* SplashScreen::Instance()
{
    return gSplash.Get();
}

// Chooses the artwork for an orientation; turning the view is left to OrientView. The orientation
// word stays empty for a splash that does not rotate, which leaves it out of the file name.
void SplashScreen::UpdateOrientation(int64_t orientation)
{
    const SplashSettings& s = gSettings;
    std::string word;
    if (s.rotatingSplash)
    {
        const bool portraitAllowed = s.portrait || s.upsideDown;
        const bool landscapeAllowed = s.landscapeRight || s.landscapeLeft;
        // An orientation the app does not support falls back to one it does: portrait in a
        // landscape-only app gives "-Landscape".
        if ((orientation == 1 || orientation == 2) && portraitAllowed)
            word = "-Portrait";
        else if ((orientation == 3 || orientation == 4) && landscapeAllowed)
            word = "-Landscape";
        else
            word = portraitAllowed ? "-Portrait" : "-Landscape";
    }

    uikit::Bundle& bundle = uikit::Bundle::Main();
    const char* storyboard = s.tablet ? kStoryboardTablet : kStoryboardPhone;
    // Both the setting and the compiled nib are required. The nib is loaded once and serves each
    // orientation, so later calls return without touching it. If loading fails, the next call
    // tries again.
    if (!bundle.PathForResource(storyboard, "nib").empty() && s.useStoryboard)
    {
        if (!m_XibView)
        {
            m_XibView = uikit::LoadNibNamed(bundle, storyboard);
            if (m_XibView)
                AddSubview(m_XibView.Get());
        }
        return;
    }

    uikit::Screen* screen = uikit::Screen::Main();
    LaunchImageQuery query;
    query.tablet = s.tablet;
    query.width = screen->Bounds().width;
    query.height = screen->Bounds().height;
    query.scale = screen->Scale();
    query.atLeast70 = GetIOSVersionFlags().isAtLeast70;
    query.orientationWord = word;
    uikit::Ref<uikit::UIImage> image;
    // The asset catalog is tried first, and the loose PNG file covers older systems and a missing
    // asset.
    if (query.atLeast70)
        image = uikit::UIImage::ImageNamed(LaunchImageAssetName(query));
    if (!image)
        image = uikit::UIImage::ImageWithContentsOfFile(bundle.PathForResource(LaunchImageFileName(query), "png"));
    // The existing image view is reused, so rotations swap the picture instead of stacking views.
    if (m_ImageView)
        m_ImageView->SetImage(image.Get());
    else
    {
        m_ImageView = uikit::New<uikit::ImageView>(image.Get());
        AddSubview(m_ImageView.Get());
    }
}

void SplashScreen::LayoutSubviews()
{
    if (m_XibView)
        m_XibView->SetFrame(Bounds());
    else if (m_ImageView)
        m_ImageView->SetFrame(Bounds());
}

// The superview holds its own reference to each child, so the children are detached before the
// members are cleared.
void SplashScreen::FreeSubviews()
{
    if (m_ImageView)
        m_ImageView->RemoveFromSuperview();
    if (m_XibView)
        m_XibView->RemoveFromSuperview();
    m_ImageView = nullptr;
    m_XibView = nullptr;
}

// ---- The splash controller --------------------------------------------------------------------

uikit::Class& SplashScreenController::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("SplashScreenController", &TalvoViewControllerBase::StaticClass(),
                                                    uikit::FactoryFor<SplashScreenController>(), nullptr);
    return cls;
}

SplashScreenController* SplashScreenController::Instance()
{
    return gController.Get();
}

// Reports the settings as narrowed by Create, not the bundle's raw list. A phone with a fixed
// splash that lists both portrait and landscape therefore offers only portrait here.
uint64_t SplashScreenController::SupportedInterfaceOrientations() const
{
    uint64_t mask = 0;
    if (gSettings.portrait)
        mask |= uikit::OrientationMask(uikit::kOrientationPortrait);
    if (gSettings.upsideDown)
        mask |= uikit::OrientationMask(uikit::kOrientationPortraitUpsideDown);
    if (gSettings.landscapeRight)
        mask |= uikit::OrientationMask(uikit::kOrientationLandscapeRight);
    if (gSettings.landscapeLeft)
        mask |= uikit::OrientationMask(uikit::kOrientationLandscapeLeft);
    return mask;
}

// Gathers the settings in a local, adjusts them, and publishes them before the view reaches the
// window. The artwork and transform come last, when the controller can report its orientation.
void SplashScreenController::Create(uikit::Window* window)
{
    SplashSettings s;
    const uikit::PropertyListRef orientations =
        uikit::Bundle::Main().ObjectForInfoDictionaryKey("UISupportedInterfaceOrientations");
    s.portrait = SupportsOrientation(orientations, "UIInterfaceOrientationPortrait");
    s.upsideDown = SupportsOrientation(orientations, "UIInterfaceOrientationPortraitUpsideDown");
    s.landscapeRight = SupportsOrientation(orientations, "UIInterfaceOrientationLandscapeRight");
    s.landscapeLeft = SupportsOrientation(orientations, "UIInterfaceOrientationLandscapeLeft");
    s.tablet = uikit::Device::Current().UserInterfaceIdiom() != 0;
    uikit::Screen* screen = uikit::Screen::Main();
    // Tablets and phones with a 736-point side rotate their splash; other devices keep it fixed.
    s.rotatingSplash = s.tablet || HasSide(screen->Bounds(), 736);
    const char* storyboard = gStoryboardName();
    // The storyboard is used only from iOS 8 on, and only when its name is exactly the one
    // expected for this kind of device.
    s.useStoryboard = GetIOSVersionFlags().isAtLeast80 && storyboard != nullptr && storyboard[0] != '\0' &&
                      std::string(storyboard) == (s.tablet ? kStoryboardTablet : kStoryboardPhone);
    s.landscapeStoryboard = s.useStoryboard && !s.portrait && !s.upsideDown;

    gSplash = uikit::New<SplashScreen>();
    gSplash->SetFrame(screen->Bounds());
    gSplash->SetContentScaleFactor(screen->Scale());
    if (s.rotatingSplash)
    {
        gSplash->SetAutoresizingMask(uikit::kAutoresizingFlexibleWidth | uikit::kAutoresizingFlexibleHeight);
        gSplash->SetAutoresizesSubviews(true);
    }
    else
    {
        // A fixed splash needs a single direction, so portrait wins over landscape. Between the
        // two landscapes a storyboard keeps the right one, which matches FixedSplashOrientation.
        if (s.portrait || s.upsideDown)
            s.landscapeRight = s.landscapeLeft = false;
        if (s.landscapeRight && s.useStoryboard)
            s.landscapeLeft = false;
    }
    // Must precede the window calls below, since installing the root controller can query the
    // supported orientations, and UpdateOrientation reads these settings too.
    gSettings = s;

    SetView(gSplash.Get());
    SetWantsFullScreenLayout(true);
    if (window != nullptr)
    {
        window->AddSubview(gSplash.Get());
        window->SetRootViewController(this);
        window->BringSubviewToFront(gSplash.Get());
    }
    gSplash->UpdateOrientation(ViewControllerOrientation(this));
    OrientView(this, gSplash.Get(), s.rotatingSplash ? ViewControllerOrientation(this) : FixedSplashOrientation());
}

// The splash turns with the device only when it rotates; otherwise it stays in its fixed
// orientation. The engine hears nothing of these turns.
void SplashScreenController::WillRotateToInterfaceOrientation(int64_t orientation, double duration)
{
    if (gSettings.rotatingSplash && gSplash)
        gSplash->UpdateOrientation(ClampOrientation(orientation));
    uikit::ViewController::WillRotateToInterfaceOrientation(orientation, duration);
}

void SplashScreenController::DidRotateFromInterfaceOrientation(int64_t orientation)
{
    // The argument is the orientation being left. OrientView asks the controller for the current
    // one and compensates for it, so the fixed splash keeps its direction.
    if (!gSettings.rotatingSplash && gSplash)
        OrientView(this, gSplash.Get(), FixedSplashOrientation());
    uikit::ViewController::DidRotateFromInterfaceOrientation(orientation);
}

void SplashScreenController::ViewWillTransitionToSize(uikit::Size size, uikit::TransitionCoordinator* coordinator)
{
    // Without a coordinator the all-zero transform has angle 0, so the target equals the current
    // orientation.
    const uikit::AffineTransform turn =
        coordinator != nullptr ? coordinator->TargetTransform() : uikit::AffineTransform{0, 0, 0, 0, 0, 0};
    const int64_t target = OrientationAfterTransform(ViewControllerOrientation(this), turn);
    if (gSettings.rotatingSplash && gSplash)
        gSplash->UpdateOrientation(target);
    // The completion may run after HideSplashScreen has dropped the global controller. This
    // reference keeps the controller alive, and gSplash is tested again inside for the same
    // reason.
    uikit::Ref<SplashScreenController> self(this);
    auto completion = [self]
    {
        if (!gSettings.rotatingSplash && gSplash)
            OrientView(self.Get(), gSplash.Get(), FixedSplashOrientation());
    };
    if (coordinator != nullptr)
        coordinator->AnimateAlongsideTransition(nullptr, completion);
    else
        completion();
    uikit::ViewController::ViewWillTransitionToSize(size, coordinator);
}

void ShowSplashScreen(uikit::Window* window)
{
    // Stored in the global before Create, so Instance already answers while the window is being
    // set up.
    gController = uikit::New<SplashScreenController>();
    gController->Create(window);
}

// May be called without a splash showing. The view leaves the window before its reference goes,
// because the window would otherwise keep it on screen.
void HideSplashScreen()
{
    if (gSplash)
    {
        gSplash->RemoveFromSuperview();
        gSplash->FreeSubviews();
    }
    gSplash = nullptr;
    gController = nullptr;
}

// ---- The activity indicator ---------------------------------------------------------------------

uikit::Class& ActivityIndicator::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define("ActivityIndicator", &uikit::ActivityIndicatorView::StaticClass(),
                                                    uikit::FactoryFor<ActivityIndicator>(), nullptr);
    return cls;
}

// With a null parent the indicator still animates, but is neither added to a view nor centered.
void ActivityIndicator::Show(uikit::View* parent)
{
    m_Parent = parent;
    if (parent != nullptr)
        parent->AddSubview(this);
    StartAnimating();
    LayoutSubviews();
}

// Centers on the parent's bounds, not its frame, because a subview's center is in the parent's own
// coordinates.
void ActivityIndicator::LayoutSubviews()
{
    if (m_Parent != nullptr)
        SetCenter({m_Parent->Bounds().width / 2, m_Parent->Bounds().height / 2});
}

void ShowActivityIndicator(uikit::View* view, int64_t style)
{
    // A negative style means no indicator. While one is showing, a second call is ignored,
    // including its view and style.
    if (gIndicator || style < 0)
        return;
    gIndicator = uikit::New<ActivityIndicator>(style);
    gIndicator->SetContentScaleFactor(uikit::Screen::Main()->Scale());
    gIndicator->Show(view);
}

void HideActivityIndicator()
{
    if (!gIndicator)
        return;
    gIndicator->StopAnimating();
    gIndicator->RemoveFromSuperview();
    // Clearing the reference is what lets ShowActivityIndicator create a new one.
    gIndicator = nullptr;
}

ActivityIndicator* CurrentActivityIndicator()
{
    return gIndicator.Get();
}
