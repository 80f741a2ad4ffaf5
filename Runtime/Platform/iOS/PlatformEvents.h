#pragma once

// Events the shell reports between frames, kept as flags and delivered to scripts in the
// next frame, after time advances (the player loop's dispatchPlatformEvents service).
// Main thread only.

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

// Delivers every raised event once, in the order of PlatformEvent: the managed
// Display.FireDisplaysUpdated, ADBannerView.FireBannerWasClicked, FireBannerWasLoaded,
// FireBannerFailedToLoad, ADInterstitialAd.FireInterstitialWasLoaded,
// FireInterstitialWasViewed (from the engine class cache), then "OnApplicationPause" true
// and false to every active game object. A managed event waits while the class cache
// lacks its method (no scripts loaded yet).
void DeliverPendingEvents();

void ResetPlatformEventsForTesting();
