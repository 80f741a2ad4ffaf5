/*
 * Answers the shell's questions about screen, settings and launch storyboard, and passes its
 * notices on to the engine. Queries look up the owning manager or settings object at each call and
 * fall back to a fixed or given value when it is null. Ad notices only raise a platform event,
 * while a display change also rebuilds the managed display list at once. The storyboard name is
 * the one answer kept here.
 */
#include "Runtime/Platform/iOS/PlatformShellEntries.h"

#include <vector>

#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Platform/iOS/OnScreenKeyboard.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Platform/iOS/ScreenManagerIPhone.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
// Kept apart from the pointer so that an absent name is remembered too and the bundle is not asked
// again.
bool gStoryboardNameRead = false;
EngineString* gStoryboardName = nullptr;

// Screens of the system's list the shell renders to, in list order.
std::vector<uikit::Screen*> AvailableScreens()
{
    std::vector<uikit::Screen*> available;
    // Without the callback no screen counts as available, and the managed side is then handed an
    // array of length 0.
    const auto isAvailable = GetShellCallbacks().displayAvailable;
    if (isAvailable == nullptr)
        return available;
    for (const uikit::Ref<uikit::Screen>& screen : uikit::Screen::Screens())
        if (isAvailable(screen.Get()))
            available.push_back(screen.Get());
    return available;
}

// Gives up quietly when the method, the IntPtr class or the array can't be had. The
// displays-updated event is raised separately and does not depend on this.
void RecreateManagedDisplayList(const std::vector<uikit::Screen*>& screens)
{
    const EngineScriptingClasses* classes = FindEngineScriptingClasses();
    // The class cache can exist while this method is still missing, so both are tested.
    if (classes == nullptr || classes->recreateDisplayList == nullptr)
        return;
    ScriptingClassRef intPtr = FindScriptingClass("mscorlib.dll", "System", "IntPtr");
    if (intPtr == nullptr)
        return;
    const int count = static_cast<int>(screens.size());
    ScriptingArrayRef array = ScriptingArrayNew(intPtr, sizeof(void*), count);
    if (array == nullptr)
        return;
    // Each element is one pointer wide and holds the address of a native screen, which the managed
    // side receives as an IntPtr. Index i follows the order of the system's screen list, counting
    // only the available ones.
    for (int i = 0; i < count; ++i)
        *static_cast<void**>(ScriptingArrayElementPtr(array, i, sizeof(void*))) = screens[static_cast<size_t>(i)];
    ScriptingInvocation invocation(classes->recreateDisplayList);
    invocation.arguments.AddArray(array);
    invocation.InvokeObject();
}
} // namespace

// Screen and orientation ----------------------------------------------------------------------

bool ShellIsOrientationEnabled(int32_t orientation)
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsOrientationAllowed(orientation);
}

int32_t ShellRequestedOrientation()
{
    const ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    // 0 lies outside the orientations 1..4 and here stands for a missing screen manager.
    return screen != nullptr ? screen->GetOrientationToApply() : 0;
}

bool ShellIsAutorotating()
{
    const ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    return screen != nullptr && screen->IsAutoRotationRequested();
}

int32_t ShellUpdateScreenSize(int32_t width, int32_t height, int32_t orientation)
{
    ScreenManagerIPhone* screen = GetScreenManagerIPhone();
    return screen != nullptr ? screen->UpdateScreenSize(width, height, orientation) : 0;
}

void ShellSetScreenSize(int32_t width, int32_t height)
{
    // Both dimensions must be positive: 0 by 640, for example, leaves the earlier size in place.
    if (ScreenManagerIPhone* screen = GetScreenManagerIPhone(); screen != nullptr && width > 0 && height > 0)
        screen->SetScreenSize(width, height);
}

// Settings -------------------------------------------------------------------------------------

bool ShellDisableDepthAndStencil()
{
    const PlayerSettings* settings = FindPlayerSettings();
    return settings != nullptr && settings->disableDepthAndStencilBuffers;
}

bool ShellUseOSAutorotation()
{
    const PlayerSettings* settings = FindPlayerSettings();
    return settings != nullptr && settings->useOSAutorotation;
}

int32_t ShellAccelerometerFrequency()
{
    const PlayerSettings* settings = FindPlayerSettings();
    return settings != nullptr ? settings->accelerometerFrequency : 0;
}

int32_t ShellAppInBackgroundBehavior()
{
    const PlayerSettings* settings = FindPlayerSettings();
    return settings != nullptr ? settings->iosAppInBackgroundBehavior : 0;
}

int32_t ShellQualityAntiAliasing(int32_t defaultValue)
{
    const QualitySettings* quality = FindQualitySettings();
    const int32_t samples = quality != nullptr ? quality->GetCurrent().antiAliasing : defaultValue;
    // A level's 8 becomes 4 and -1 becomes 0, while 3 passes unchanged. The caller's defaultValue
    // goes through the same clamp.
    return samples < 0 ? 0 : (samples > 4 ? 4 : samples);
}

bool ShellIsLinearColorSpace()
{
    return GetActiveColorSpace() == 1;
}

// The returned pointer stays owned by this file. It remains valid from call to call because the
// string is allocated once and freed only by the test reset.
const char* ShellLaunchStoryboardName()
{
    if (!gStoryboardNameRead)
    {
        // Set before the lookup, so a missing or unusable entry is not looked up again.
        gStoryboardNameRead = true;
        uikit::PropertyListRef name = uikit::Bundle::Main().ObjectForInfoDictionaryKey("UILaunchStoryboardName");
        // A property list entry can be of another kind than text; it then counts as absent.
        if (name != nullptr && name->IsKind(uikit::PropertyList::kString))
            gStoryboardName = TALVO_NEW(EngineString, kMemPermanent)(name->Text().c_str());
    }
    return gStoryboardName != nullptr ? gStoryboardName->c_str() : nullptr;
}

void ResetLaunchStoryboardNameForTesting()
{
    // Pointers handed out earlier end with this delete. Clearing the read flag below makes the
    // next call ask the bundle again.
    TALVO_DELETE(gStoryboardName, kMemPermanent);
    gStoryboardName = nullptr;
    gStoryboardNameRead = false;
}

// Keyboard, displays, ads, log --------------------------------------------------------------

void ShellShowPendingKeyboard()
{
    ShowPendingKeyboard();
}

void ShellUpdateDisplayList(void*)
{
    // Raising only sets a flag, so the rebuild on the next line still runs before scripts hear of
    // the change.
    RaisePlatformEvent(kPlatformEventDisplaysUpdated);
    RecreateManagedDisplayList(AvailableScreens());
}

void ShellBannerActionFinished()
{
    // The end of the banner's action is what scripts are told of as the click.
    RaisePlatformEvent(kPlatformEventBannerClicked);
}

void ShellBannerLoaded()
{
    RaisePlatformEvent(kPlatformEventBannerLoaded);
}

void ShellBannerFailed()
{
    RaisePlatformEvent(kPlatformEventBannerFailedToLoad);
}

void ShellInterstitialLoaded()
{
    RaisePlatformEvent(kPlatformEventInterstitialLoaded);
}

void ShellInterstitialActionBegins()
{
    // Scripts hear "viewed" when the action begins, not when it ends.
    RaisePlatformEvent(kPlatformEventInterstitialViewed);
}

void ShellSetLogCallback(ConsoleCallback callback)
{
    SetConsoleCallback(callback);
}
