#pragma once

#include <cstdint>

// Events the shell reports between frames, kept as flags and delivered to scripts in the
// next frame, after time advances (the player loop's dispatchPlatformEvents service); the
// application's focus, told to scripts at once; and the codes of the player's run state.
// Main thread only.

// The player's run state (SetPlayerRunState / GetPlayerRunState, Runtime/Player/EngineStartup.h);
// the platform's services set it through the function the player installs.
enum PlayerRunState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPaused = 2,
};

enum PlatformEvent : int
{
    kPlatformEventDisplaysUpdated = 0,
    kPlatformEventBannerClicked,
    kPlatformEventBannerLoaded,
    kPlatformEventBannerFailedToLoad,
    kPlatformEventInterstitialLoaded,
    kPlatformEventInterstitialViewed,
    kPlatformEventPause,
    kPlatformEventResume,
    kPlatformEventCount
};

void RaisePlatformEvent(PlatformEvent event);
bool IsPlatformEventPending(PlatformEvent event);
// The shell's ShellWillPause / ShellWillResume: "OnApplicationPause" true / false.
void RaiseDeferredPauseEvent(bool paused);
// "OnApplicationFocus" with focused to every active game object, at once; content of
// 2.6.1f3 or older hears nothing (decided once, from the build settings; nothing is sent
// without them).
void SendApplicationFocus(bool focused);

// Delivers every raised event once, in the order of PlatformEvent: the managed
// Display.FireDisplaysUpdated, ADBannerView.FireBannerWasClicked, FireBannerWasLoaded,
// FireBannerFailedToLoad, ADInterstitialAd.FireInterstitialWasLoaded,
// FireInterstitialWasViewed (from the engine class cache), then "OnApplicationPause" true
// and false to every active game object. A managed event waits while the class cache
// lacks its method (no scripts loaded yet).
void DeliverPendingEvents();

void ResetPlatformEventsForTesting();
