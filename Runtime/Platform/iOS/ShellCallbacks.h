#pragma once

#include <cstdint>

namespace uikit
{
class Screen;
}

// The functions of the application shell that the engine calls: the shell installs them
// once at launch. A null entry means the shell offers no such function (engine tests run
// without a shell); every caller then does nothing or answers its "none" value. Texts the
// shell returns are its own copies, valid at least until its next call of that function.
struct ShellCallbacks
{
    // Ends the application after the engine shut down at a script's request.
    void (*quitApplication)() = nullptr;
    // Ends the process at once by a crash at a known place, without unwinding (a fatal
    // managed exception).
    void (*crashNow)() = nullptr;
    // Polls the motion sensors before the touch table's end-of-frame step.
    void (*updateMotionData)() = nullptr;
    // Raises the iOS layer's deferred pause / resume event ("OnApplicationPause" true / false).
    void (*raiseDeferredPauseEvent)(bool paused) = nullptr;

    // Device facts (the shell's Query* functions).
    int32_t (*queryProcessorCount)() = nullptr;
    const char* (*queryMachineModel)() = nullptr;
    const char* (*queryDeviceIdentifier)() = nullptr;
    const char* (*querySystemName)() = nullptr;
    const char* (*querySystemVersion)() = nullptr;
    // The shell's folders (its Talvo*Path functions): the one place they are computed. The
    // engine reads them through Runtime/Files/ShellPaths.h.
    const char* (*bundlePath)() = nullptr;
    const char* (*documentsPath)() = nullptr;
    const char* (*libraryPath)() = nullptr;
    const char* (*cachesPath)() = nullptr;
    // The advertising identifier's text (null without advertising services) and whether
    // the user allows tracking.
    const char* (*queryAdvertisingId)() = nullptr;
    bool (*queryAdTrackingEnabled)() = nullptr;
    // The screen's density in dots per inch from the shell's device table.
    float (*queryScreenDpi)() = nullptr;
    // The device-generation code of the machine model (0 for a model the table lacks).
    uint32_t (*queryDeviceGeneration)() = nullptr;

    // Asks the interface to re-evaluate its orientation against the allowed ones.
    void (*attemptRotation)() = nullptr;
    // Opens a URL (UTF-8) with the system.
    void (*openURL)(const char* url) = nullptr;

    // The display manager: whether the shell renders to a screen, and the rendering size it
    // prepares for one.
    bool (*displayAvailable)(uikit::Screen* screen) = nullptr;
    void (*displayRenderingResolution)(uikit::Screen* screen, int32_t* width, int32_t* height) = nullptr;

    // The on-screen keyboard. Open takes keyboard type 0..7, autocorrection and appearance 0
    // or 1; GetText answers UTF-8.
    void (*keyboardOpen)(int32_t type, int32_t autocorrection, bool multiline, bool secure, int32_t appearance,
                         const char* text, const char* placeholder) = nullptr;
    void (*keyboardShow)() = nullptr;
    void (*keyboardHide)() = nullptr;
    void (*keyboardSetText)(const char* text) = nullptr;
    const char* (*keyboardGetText)() = nullptr;
    bool (*keyboardIsActive)() = nullptr;
    bool (*keyboardIsDone)() = nullptr;
    bool (*keyboardCanceled)() = nullptr;
    void (*keyboardSetHideInput)(bool hide) = nullptr;

    // Location updates, called in this order when a script starts the location service:
    // desired accuracy and distance filter in metres, then the start.
    void (*locationSetDesiredAccuracy)(float metres) = nullptr;
    void (*locationSetDistanceFilter)(float metres) = nullptr;
    void (*locationStart)() = nullptr;

    // The ads of the managed ad classes: the shell's banner and interstitial objects, each
    // handed over with one reference that the release call drops. Layout codes are the
    // shell's (-1 manual); centres are in screen points.
    void* (*adCreateBanner)(int32_t type, int32_t layout) = nullptr;
    bool (*adBannerLoaded)(void* banner) = nullptr;
    bool (*adBannerVisible)(void* banner) = nullptr;
    void (*adShowBanner)(void* banner, bool show) = nullptr;
    int32_t (*adBannerLayout)(void* banner) = nullptr;
    void (*adLayoutBanner)(void* banner, int32_t layout) = nullptr;
    void (*adBannerCenter)(void* banner, float* x, float* y) = nullptr;
    void (*adMoveBanner)(void* banner, float x, float y) = nullptr;
    void* (*adCreateInterstitial)(bool autoReload) = nullptr;
    bool (*adInterstitialLoaded)(void* interstitial) = nullptr;
    void (*adShowInterstitial)(void* interstitial) = nullptr;
    void (*adReloadInterstitial)(void* interstitial) = nullptr;
    // Releases one reference of a platform object the engine holds (TalvoReleaseObject).
    void (*releaseObject)(void* object) = nullptr;
};
void SetShellCallbacks(const ShellCallbacks& callbacks);
const ShellCallbacks& GetShellCallbacks();
