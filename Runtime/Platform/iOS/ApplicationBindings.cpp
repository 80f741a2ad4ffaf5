/*
 * Answers the managed classes' internal calls by passing each to an engine service or to a
 * callback supplied by the shell. Nearly all of them keep no state: the service or callback is
 * looked up on each call, and a neutral value is returned when it is absent. Log messages travel
 * the other way, from the engine's log handlers into a managed method. Ad handles are opaque
 * pointers that go from the shell to managed code and back, and stay usable until the matching
 * destroy call.
 */
#include "Runtime/Platform/iOS/ApplicationBindings.h"

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Files/StreamedResource.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Platform/iOS/DeviceUtilities.h"
#include "Runtime/Platform/iOS/PlatformUtilities.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Platform/iOS/SystemLanguage.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingThreadAttach.h"

namespace
{
// The length is passed along so that the managed string does not depend on a search for the
// terminator.
ScriptingStringRef NewString(const EngineString& text)
{
    return ScriptingStringNewWithLength(text.c_str(), text.size());
}
} // namespace

void Application_CUSTOM_Quit()
{
    // Only raises a flag on the input manager, so this call returns to the script; without an
    // input manager the request is dropped.
    if (InputManager* input = GetInputManager())
        input->SetShouldQuit(true);
}

int32_t Application_CUSTOM_get_isPlaying()
{
    return IsGameRunning() ? 1 : 0;
}

int32_t Application_CUSTOM_get_isEditor()
{
    return 0;
}

int32_t Application_CUSTOM_get_platform()
{
    return kPlatformCodeIPhone;
}

ScriptingStringRef Application_CUSTOM_get_persistentDataPath()
{
    return NewString(GetPersistentDataPath());
}

void Application_CUSTOM_OpenURL(ScriptingStringRef url)
{
    // The UTF-8 copy is a temporary that lives until the end of this statement, so the pointer is
    // good only for the duration of the call.
    OpenURL(ScriptingStringToUTF8(url).c_str());
}

int32_t Application_CUSTOM_get_systemLanguage()
{
    return static_cast<int32_t>(GetSystemLanguage());
}

int32_t Application_CUSTOM_get_internetReachability()
{
    return static_cast<int32_t>(GetInternetReachability());
}

// Runs on whichever thread logged. The cheap checks come first, so a message logged before
// scripting is up returns without trying to attach the thread.
void ForwardLogToScripts(const char* message, const char* stackTrace, LogType type, bool isMainThread)
{
    const EngineScriptingClasses* classes = FindEngineScriptingClasses();
    if (classes == nullptr || classes->callLogCallback == nullptr || ScriptingGetDomain() == nullptr)
        return;
    // Any thread may log; one that cannot be attached to the runtime must not call it.
    ScriptingThreadAttachScope attach;
    if (!attach.CanCallManagedCode())
        return;
    // Arguments are added by position, so their order and types must match the managed method's
    // parameters: message, stack trace, type, main-thread flag.
    ScriptingInvocation invocation(classes->callLogCallback);
    invocation.arguments.AddString(message);
    invocation.arguments.AddString(stackTrace);
    invocation.arguments.AddInt(static_cast<int32_t>(type));
    invocation.arguments.AddBoolean(isMainThread);
    invocation.InvokeObject();
}

void Application_CUSTOM_SetLogCallbackDefined(int32_t defined)
{
    // The function's address identifies the registration. Checking it first means that two calls
    // with a nonzero value still leave one handler, and so one managed call per message.
    CallbackArrayT<LogHandler>& handlers = GetEngineEventCallbacks().logHandlers;
    if (defined == 0)
        handlers.Unregister(&ForwardLogToScripts);
    else if (!handlers.IsRegistered(&ForwardLogToScripts))
        handlers.Register(&ForwardLogToScripts);
}

int32_t Screen_CUSTOM_get_width()
{
    // Without a screen manager the size reads as 0, so a script that divides by it must allow for
    // that.
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetWidth() : 0;
}

int32_t Screen_CUSTOM_get_height()
{
    const ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetHeight() : 0;
}

float Screen_CUSTOM_get_dpi()
{
    float (*query)() = GetShellCallbacks().queryScreenDpi;
    return query != nullptr ? query() : 0.0f;
}

ScriptingStringRef SystemInfo_CUSTOM_get_operatingSystem()
{
    return NewString(GetOperatingSystem());
}

int32_t Device_CUSTOM_get_generation()
{
    uint32_t (*query)() = GetShellCallbacks().queryDeviceGeneration;
    return query != nullptr ? static_cast<int32_t>(query()) : 0;
}

int32_t QualitySettings_CUSTOM_get_activeColorSpace()
{
    // Negative values are folded into 0: a stored -1 comes out as 0, while 1 passes through
    // unchanged.
    const int32_t space = GetActiveColorSpace();
    return space > 0 ? space : 0;
}

// Null tells the managed side that no banner was made; the other banner calls accept that null
// handle and do nothing with it.
void* ADBannerView_CUSTOM_Native_CreateBanner(int32_t type, int32_t layout)
{
    auto create = GetShellCallbacks().adCreateBanner;
    return create != nullptr ? create(type, layout) : nullptr;
}

int32_t ADBannerView_CUSTOM_Native_BannerAdLoaded(void* view)
{
    auto loaded = GetShellCallbacks().adBannerLoaded;
    // The conditional applies to the whole && chain, so a null view or a missing callback gives 0
    // and the callback is not reached.
    return view != nullptr && loaded != nullptr && loaded(view) ? 1 : 0;
}

int32_t ADBannerView_CUSTOM_Native_BannerAdVisible(void* view)
{
    auto visible = GetShellCallbacks().adBannerVisible;
    return view != nullptr && visible != nullptr && visible(view) ? 1 : 0;
}

void ADBannerView_CUSTOM_Native_ShowBanner(void* view, int32_t show)
{
    if (auto call = GetShellCallbacks().adShowBanner; view != nullptr && call != nullptr)
        call(view, show != 0);
}

int32_t ADBannerView_CUSTOM_Native_BannerLayout(void* view)
{
    auto layout = GetShellCallbacks().adBannerLayout;
    // Here the fallback is -1 rather than 0, so a missing banner can be told from a layout
    // numbered 0.
    return view != nullptr && layout != nullptr ? layout(view) : -1;
}

void ADBannerView_CUSTOM_Native_LayoutBanner(void* view, int32_t layout)
{
    if (auto call = GetShellCallbacks().adLayoutBanner; view != nullptr && call != nullptr)
        call(view, layout);
}

// The output is zeroed before the shell is asked, so the caller reads (0, 0) rather than stale
// memory when there is no view or callback. The shell then writes x and y in place.
void ADBannerView_CUSTOM_Native_BannerPosition(void* view, Vector2f* value)
{
    if (value == nullptr)
        return;
    *value = Vector2f(0, 0);
    if (auto call = GetShellCallbacks().adBannerCenter; view != nullptr && call != nullptr)
        call(view, &value->x, &value->y);
}

void ADBannerView_CUSTOM_Native_MoveBanner(void* view, const Vector2f* value)
{
    if (auto call = GetShellCallbacks().adMoveBanner; view != nullptr && value != nullptr && call != nullptr)
        call(view, value->x, value->y);
}

// Gives back the wrapper's reference through the same release entry that interstitials use. The
// handle must not be passed to any of these calls afterwards.
void ADBannerView_CUSTOM_Native_DestroyBanner(void* view)
{
    if (auto release = GetShellCallbacks().releaseObject; view != nullptr && release != nullptr)
        release(view);
}

// Any nonzero autoReload counts as true, since the shell takes a bool.
void* ADInterstitialAd_CUSTOM_Native_CreateInterstitial(int32_t autoReload)
{
    auto create = GetShellCallbacks().adCreateInterstitial;
    return create != nullptr ? create(autoReload != 0) : nullptr;
}

int32_t ADInterstitialAd_CUSTOM_Native_InterstitialAdLoaded(void* view)
{
    auto loaded = GetShellCallbacks().adInterstitialLoaded;
    return view != nullptr && loaded != nullptr && loaded(view) ? 1 : 0;
}

void ADInterstitialAd_CUSTOM_Native_ShowInterstitial(void* view)
{
    if (auto call = GetShellCallbacks().adShowInterstitial; view != nullptr && call != nullptr)
        call(view);
}

void ADInterstitialAd_CUSTOM_Native_ReloadInterstitial(void* view)
{
    if (auto call = GetShellCallbacks().adReloadInterstitial; view != nullptr && call != nullptr)
        call(view);
}

// Shares releaseObject with the banners, so the wrapper must call this once per handle; a null
// handle is ignored.
void ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(void* view)
{
    if (auto release = GetShellCallbacks().releaseObject; view != nullptr && release != nullptr)
        release(view);
}
