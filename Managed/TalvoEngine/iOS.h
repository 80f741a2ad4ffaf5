#pragma once

// The device's own services: its generation, local and remote notifications, and the
// notifications of the shell's ad banner and full-screen ad (fired by name).

#include "Managed/TalvoEngine/InternalCalls.h"
#include "Managed/TalvoEngine/Vector.h"
#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotDateTime.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace TalvoEngine::iOS
{
// The generation code of the machine model; the name tells the family (the game looks for
// a family's text in it), the number is the code.
enum class DeviceGeneration : int32_t
{
    Unknown = 0,
    IPhoneGeneration3 = 3,
    IPhoneGeneration8 = 8,
    IPodGeneration9 = 9,
    IPadGeneration10 = 10,
    IPhoneGeneration11 = 11,
    IPadGeneration12 = 12,
    IPhoneGeneration13 = 13,
    IPodGeneration14 = 14,
    IPadGeneration15 = 15,
    IPadGeneration16 = 16,
    IPhoneGeneration17 = 17,
    IPhoneGeneration18 = 18,
    IPadGeneration19 = 19,
    IPadGeneration20 = 20,
    IPhoneGeneration21 = 21,
    IPhoneGeneration22 = 22,
    IPadGeneration23 = 23,
    IPadGeneration24 = 24,
    IPhoneGeneration25 = 25,
    IPhoneGeneration26 = 26,
    IPadGeneration27 = 27,
    IPadGeneration28 = 28,
    IPhoneGeneration29 = 29,
    IPadGeneration30 = 30,
    IPhoneUnknown = 10001,
    IPadUnknown = 10002,
    IPodUnknown = 10003,
};
AOT_ENUM(DeviceGeneration)

enum class CalendarUnit : int32_t
{
};
AOT_ENUM(CalendarUnit)

enum class CalendarIdentifier : int32_t
{
};
AOT_ENUM(CalendarIdentifier)

class Device final : public System::Object
{
    AOT_CLASS(Device, System::Object)
    // The generation code the platform layer worked out from the machine model.
    static DeviceGeneration get_generation();
};

// A parameterless handler of the static notifications.
class NotificationHandler final : public aot::DelegateOf<void()>
{
    AOT_CLASS(NotificationHandler, aot::DelegateOf<void()>)
    NotificationHandler() {}
};

// The ad view's kind.
enum class ADBannerType : int32_t
{
    Banner = 0,
    MediumRect = 1,
};
AOT_ENUM(ADBannerType)

// Where the ad view sits in the screen: a banner uses only top or bottom; a medium
// rectangle takes its vertical place from bits 0-1 (top, bottom, centre, manual) and its
// horizontal one from bits 2-3 (left, right, centre, manual). Manual places it at
// `position`.
enum class ADBannerLayout : int32_t
{
    Top = 0,
    Bottom = 1,
    TopLeft = 0,
    TopRight = 4,
    TopCenter = 8,
    BottomLeft = 1,
    BottomRight = 5,
    BottomCenter = 9,
    CenterLeft = 2,
    CenterRight = 6,
    Center = 10,
    Manual = -1,
};
AOT_ENUM(ADBannerLayout)

class ADBannerView final : public System::Object
{
    AOT_CLASS(ADBannerView, System::Object)
    ADBannerView() {}
    // A new ad view of the type at the layout, hidden until `visible` is set.
    ADBannerView(ADBannerType type, ADBannerLayout layout);
    void Finalize() override;
    static void Native_DestroyBanner(void* view);

    // Whether an ad was received and can be shown.
    bool get_loaded();
    bool get_visible();
    void set_visible(bool value);
    ADBannerLayout get_layout();
    void set_layout(ADBannerLayout value);
    // The centre of the view in screen points; setting it places a manual layout there.
    Vector2 get_position();
    void set_position(Vector2 value);

    static void* Native_CreateBanner(int32_t type, int32_t layout);
    static bool Native_BannerAdLoaded(void* view);
    static bool Native_BannerAdVisible(void* view);
    static void Native_ShowBanner(void* view, bool show);
    static int32_t Native_BannerLayout(void* view);
    static void Native_LayoutBanner(void* view, int32_t layout);
    static void Native_BannerPosition(void* view, Vector2* value);
    static void Native_MoveBanner(void* view, Vector2* value);

    // The shell fires these by name; with no handler they do nothing.
    static void FireBannerWasClicked();
    static void FireBannerWasLoaded();
    static void FireBannerFailedToLoad();

    void* nativeHandle;
    static NotificationHandler* onBannerWasClicked;
    static NotificationHandler* onBannerWasLoaded;
    static NotificationHandler* onBannerFailedToLoad;
};

class ADInterstitialAd final : public System::Object
{
    AOT_CLASS(ADInterstitialAd, System::Object)
    ADInterstitialAd() {}
    // A full-screen ad that starts loading at once; with autoReload it loads the next one
    // after each is shown.
    explicit ADInterstitialAd(bool autoReload);
    void Finalize() override;
    static void Native_DestroyInterstitial(void* view);

    bool get_loaded();
    // Covers the screen with the loaded ad (the player pauses while it is up).
    void Show();
    void ReloadAd();

    static void* Native_CreateInterstitial(bool autoReload);
    static bool Native_InterstitialAdLoaded(void* view);
    static void Native_ShowInterstitial(void* view);
    static void Native_ReloadInterstitial(void* view);

    static void FireInterstitialWasLoaded();
    static void FireInterstitialWasViewed();

    void* nativeHandle;
    static NotificationHandler* onInterstitialWasLoaded;
    static NotificationHandler* onInterstitialWasViewed;
};

class LocalNotification final : public System::Object
{
    AOT_CLASS(LocalNotification, System::Object)
    // A new notification of the platform's, owned until finalised.
    LocalNotification();

    // Universal time, of unspecified kind.
    System::DateTime get_fireDate();
    // Converted to universal time first (an unspecified kind counts as local).
    void set_fireDate(System::DateTime value);
    double GetFireDate();
    void SetFireDate(double secondsSince2001);
    System::String* get_timeZone();
    void set_timeZone(System::String* value);
    CalendarUnit get_repeatInterval();
    void set_repeatInterval(CalendarUnit value);
    CalendarIdentifier get_repeatCalendar();
    void set_repeatCalendar(CalendarIdentifier value);
    System::String* get_alertBody();
    void set_alertBody(System::String* value);
    System::String* get_alertAction();
    void set_alertAction(System::String* value);
    bool get_hasAction();
    void set_hasAction(bool value);
    System::String* get_alertLaunchImage();
    void set_alertLaunchImage(System::String* value);
    int32_t get_applicationIconBadgeNumber();
    void set_applicationIconBadgeNumber(int32_t value);
    System::String* get_soundName();
    void set_soundName(System::String* value);
    static System::String* get_defaultSoundName();
    System::Collections::IDictionary* get_userInfo();
    void set_userInfo(System::Collections::IDictionary* value);

    void Finalize() override;
    void Destroy();
    void InitWrapper();

    // Ticks of 2001-01-01 00:00:00 UTC, the platform's reference date.
    static int64_t get_referenceTicks();
    static int64_t s_ReferenceTicks;

    void* nativeHandle;
};

class RemoteNotification final : public System::Object
{
    AOT_CLASS(RemoteNotification, System::Object)
    RemoteNotification() {}
    System::String* get_alertBody();
    bool get_hasAction();
    int32_t get_applicationIconBadgeNumber();
    System::String* get_soundName();
    System::Collections::IDictionary* get_userInfo();
    void Finalize() override;
    void Destroy();

    void* nativeHandle;
};

class NotificationServices final : public System::Object
{
    AOT_CLASS(NotificationServices, System::Object)
    static int32_t get_localNotificationCount();
    // A wrapper of the scheduled notification; the engine logs an index outside the list.
    static LocalNotification* GetLocalNotification(int32_t index);
    static aot::Array<LocalNotification*>* get_localNotifications();
};

// Universal time of a date (an unspecified kind counts as local, as the class library does).
int64_t UniversalTicks(System::DateTime value);
} // namespace TalvoEngine::iOS
