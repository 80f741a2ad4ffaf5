#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector2.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Native side of the managed application services' internal calls: TalvoEngine.Application,
// Screen, SystemInfo and TalvoEngine.iOS.Device. Booleans leave as 0 or 1.

// The platform code this player reports.
constexpr int32_t kPlatformCodeIPhone = 8;

void Application_CUSTOM_Quit();
int32_t Application_CUSTOM_get_isPlaying();
int32_t Application_CUSTOM_get_isEditor();
int32_t Application_CUSTOM_get_platform();
ScriptingStringRef Application_CUSTOM_get_persistentDataPath();
void Application_CUSTOM_OpenURL(ScriptingStringRef url);
int32_t Application_CUSTOM_get_systemLanguage();
int32_t Application_CUSTOM_get_internetReachability();
// True adds the engine's forwarder of log messages to the managed CallLogCallback to the
// log handlers (once); false removes it.
void Application_CUSTOM_SetLogCallbackDefined(int32_t defined);
// The forwarder: nothing until the engine's managed classes are known and a domain runs.
void ForwardLogToScripts(const char* message, const char* stackTrace, LogType type, bool isMainThread);

int32_t Screen_CUSTOM_get_width();
int32_t Screen_CUSTOM_get_height();
float Screen_CUSTOM_get_dpi();
// "<system name> <system version>".
ScriptingStringRef SystemInfo_CUSTOM_get_operatingSystem();
int32_t Device_CUSTOM_get_generation();
// The managed ad classes over the shell's ad objects (ShellCallbacks' ad entries). A handle
// is the shell's object with the one reference the wrapper owns; destroying releases it,
// and the ad leaves the screen. Without a shell the creations answer null and the rest
// does nothing.
void* ADBannerView_CUSTOM_Native_CreateBanner(int32_t type, int32_t layout);
int32_t ADBannerView_CUSTOM_Native_BannerAdLoaded(void* view);
int32_t ADBannerView_CUSTOM_Native_BannerAdVisible(void* view);
void ADBannerView_CUSTOM_Native_ShowBanner(void* view, int32_t show);
int32_t ADBannerView_CUSTOM_Native_BannerLayout(void* view);
void ADBannerView_CUSTOM_Native_LayoutBanner(void* view, int32_t layout);
void ADBannerView_CUSTOM_Native_BannerPosition(void* view, Vector2f* value);
void ADBannerView_CUSTOM_Native_MoveBanner(void* view, const Vector2f* value);
void ADBannerView_CUSTOM_Native_DestroyBanner(void* view);
void* ADInterstitialAd_CUSTOM_Native_CreateInterstitial(int32_t autoReload);
int32_t ADInterstitialAd_CUSTOM_Native_InterstitialAdLoaded(void* view);
void ADInterstitialAd_CUSTOM_Native_ShowInterstitial(void* view);
void ADInterstitialAd_CUSTOM_Native_ReloadInterstitial(void* view);
void ADInterstitialAd_CUSTOM_Native_DestroyInterstitial(void* view);
// The player settings' colour space once known; gamma (0) before and when not allowed.
int32_t QualitySettings_CUSTOM_get_activeColorSpace();
