#include "Classes/Services/ShellFunctionServices.h"

#include "Classes/DesktopInput.h"
#include "Classes/Sensors.h"
#include "Classes/Talvo/DeviceSettings.h"
#include "Classes/Talvo/DisplayManager.h"
#include "Classes/Talvo/ShellFunctions.h"
#include "Classes/Talvo/UncaughtExceptionHandler.h"
#include "Classes/TalvoAppController.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/TalvoView.h"
#include "Platform/UIKit/FoundationObjects.h"
#include "Platform/UIKit/UIKit.h"
#include "Platform/UIKitNotifications/LocalNotification.h"
#include "Runtime/Core/Modules/AdvertisingIdService.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Platform/Services/Notifications.h"
#include "Runtime/Platform/Services/WebViewController.h"
#include "Runtime/Platform/iOS/DeviceUtilities.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Platform/iOS/PlatformUtilities.h"
#include "Runtime/Platform/iOS/ShellCallbacks.h"
#include "Runtime/Platform/iOS/SystemLanguage.h"
#include "Runtime/Player/EngineStartup.h"

namespace
{
// The system opens URLs through the application; the UIKit layer records them.
void OpenURLWithApplication(const char* url)
{
    uikit::Ref<uikit::URL> address = uikit::URL::FromString(url);
    if (address)
        uikit::Application::Shared().OpenURL(address.Get());
}
} // namespace

// The shell's device facts, URL opener, quit, crash, rotation attempt and display manager, and the
// platform layer's deferred pause event, over whatever else the shell installed in the table.
static void ConnectShellFunctions(bool install)
{
    ShellCallbacks shell = GetShellCallbacks();
    shell.raiseDeferredPauseEvent = install ? &RaiseDeferredPauseEvent : nullptr;
    shell.queryProcessorCount = install ? &QueryProcessorCount : nullptr;
    shell.queryMachineModel = install ? &QueryMachineModel : nullptr;
    shell.queryDeviceIdentifier = install ? &QueryDeviceIdentifier : nullptr;
    shell.querySystemName = install ? &QuerySystemName : nullptr;
    shell.querySystemVersion = install ? &QuerySystemVersion : nullptr;
    // The engine's folders are the shell's, computed by the shell once.
    shell.bundlePath = install ? &TalvoBundlePath : nullptr;
    shell.documentsPath = install ? &TalvoDocumentsPath : nullptr;
    shell.libraryPath = install ? &TalvoLibraryPath : nullptr;
    shell.cachesPath = install ? &TalvoCachesPath : nullptr;
    shell.queryAdvertisingId = install ? &QueryAdvertisingId : nullptr;
    shell.queryAdTrackingEnabled = install ? &QueryAdTrackingEnabled : nullptr;
    shell.queryScreenDpi = install ? &QueryScreenDpi : nullptr;
    shell.queryDeviceGeneration = install ? &QueryDeviceGeneration : nullptr;
    shell.openURL = install ? &OpenURLWithApplication : nullptr;
    shell.quitApplication = install ? &TalvoQuitApplication : nullptr;
    shell.crashNow = install ? &CrashNow : nullptr;
    shell.attemptRotation = install ? &TalvoAttemptRotation : nullptr;
    shell.displayAvailable = install ? &TalvoDisplayManagerDisplayAvailable : nullptr;
    shell.displayRenderingResolution = install ? &TalvoDisplayManagerRenderingResolution : nullptr;
    SetShellCallbacks(shell);
    // The text module falls back on the shell's font families.
    const FontFallbackListQuery fallbacks = []() -> const char* const* { return TalvoFontFallbackList(); };
    SetFontFallbackListQuery(install ? fallbacks : nullptr);
}

void InstallShellFunctions()
{
    ConnectShellFunctions(true);
}

void RemoveShellFunctions()
{
    ConnectShellFunctions(false);
}

// The on-screen keyboard, the motion poll and location for the engine, and the host's
// sensor readings for the motion and location layers.
static void ConnectInputShellFunctions(bool install)
{
    // Removal leaves an entry another part of the shell installed since.
    auto set = [install](auto& slot, auto ours)
    {
        if (install)
            slot = ours;
        else if (slot == ours)
            slot = nullptr;
    };
    ShellCallbacks shell = GetShellCallbacks();
    set(shell.keyboardOpen, &OnScreenKeyboardOpen);
    set(shell.keyboardShow, &OnScreenKeyboardShow);
    set(shell.keyboardHide, &OnScreenKeyboardHide);
    set(shell.keyboardSetText, &OnScreenKeyboardSetText);
    set(shell.keyboardGetText, &OnScreenKeyboardGetText);
    set(shell.keyboardIsActive, &OnScreenKeyboardIsActive);
    set(shell.keyboardIsDone, &OnScreenKeyboardIsDone);
    set(shell.keyboardCanceled, &OnScreenKeyboardCanceled);
    set(shell.keyboardSetHideInput, &OnScreenKeyboardSetHideInput);
    set(shell.updateMotionData, &UpdateMotionData);
    set(shell.locationSetDesiredAccuracy, &SetLocationDesiredAccuracy);
    set(shell.locationSetDistanceFilter, &SetLocationDistanceFilter);
    set(shell.locationStart, &StartLocationService);
    SetShellCallbacks(shell);

    EngineStartupHooks startup = GetEngineStartupHooks();
    set(startup.startMotionSensors, &StartMotionSensors);
    SetEngineStartupHooks(startup);
    ConnectHostSensors(install);
    ConnectHostDesktopInput(install);
    if (!install)
    {
        StopMotionSensors();
        ResetLocationService();
    }
}

void InstallInputShellFunctions()
{
    ConnectInputShellFunctions(true);
}

void RemoveInputShellFunctions()
{
    ConnectInputShellFunctions(false);
}

void InstallTouchTable()
{
    // Touches reach the touch table through the UIKit layer's objects. The table goes with
    // the engine's static clean-up, before the memory it lives in.
    CreateTalvoTouchTable();
    static bool s_TouchTableCleanupRegistered = false;
    if (!s_TouchTableCleanupRegistered)
    {
        s_TouchTableCleanupRegistered = true;
        InitCleanupRegistry::Add(
            nullptr, [](void*) { DestroyTalvoTouchTable(); }, 0);
    }
}

void RemoveTouchTable()
{
    DestroyTalvoTouchTable();
}

void InstallAdvertisingIdFetcher()
{
    GetAdvertisingIdService().SetFetcher(&GetAdvertisingIdentifier);
}

void InstallPlatformServiceHooks()
{
    SetWebViewPlayerRunStateFunction(&SetPlayerRunState);
    SetPreferredLanguageQuery(&QueryPreferredLanguage);
    ConnectLocalNotificationDelivery();
}

void RemovePlatformServiceHooks()
{
    uikit::GetLocalNotificationScheduler().SetDeliveryHandler(nullptr);
    SetPreferredLanguageQuery(nullptr);
    SetWebViewPlayerRunStateFunction(nullptr);
}
