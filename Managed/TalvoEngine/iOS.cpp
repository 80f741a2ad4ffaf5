/*
 * Bridges the game's iOS types to the native shell: ad banners, full-screen ads, local and remote
 * notifications and the device generation. Calls go out through AOT_ICALL, which binds a C++
 * function-pointer type to a textual signature. The ad classes hold a native handle, check it
 * before use and pass it to static Native_ methods, while the notification classes pass
 * themselves. Events come back the other way, through static Fire methods that invoke shared
 * static handlers. Fire dates are converted between DateTime ticks and seconds since 2001 on the
 * way through. The blocks at the end list the enums, classes and members in the runtime's
 * metadata.
 */
#include "Managed/TalvoEngine/iOS.h"

#include <ctime>

#include "Managed/TalvoEngine/Object.h"

namespace TalvoEngine::iOS
{
namespace
{
// Counted in DateTime ticks of 100 nanoseconds from the start of year 1: 719162 days of
// 864000000000 ticks.
constexpr int64_t kUnixEpochTicks = 621355968000000000; // 1970-01-01 00:00:00
// UniversalTicks tests for this kind alone; a value of any other kind goes through the local-time
// conversion.
constexpr uint64_t kKindUtc = 1;
constexpr uint64_t kKindLocal = 2;

// A handler field that was never assigned is null, so an event without a listener ends here
// quietly.
void Notify(NotificationHandler* handlers)
{
    if (handlers != nullptr)
        handlers->Invoke();
}

// The zone's offset from universal time (seconds) at a local clock value.
int64_t LocalOffsetSeconds(int64_t localSeconds)
{
    // The local clock reading is split into calendar fields as if it were universal time, then
    // mktime reads those same fields as local time. The gap between the two is the zone's offset.
    // In a zone two hours ahead, 7200 becomes 02:00 on 1 January 1970, mktime answers 0, and the
    // offset is 7200.
    const std::time_t asIfUtc = static_cast<std::time_t>(localSeconds);
    std::tm fields{};
    if (gmtime_r(&asIfUtc, &fields) == nullptr)
        return 0;
    // gmtime_r leaves this at 0, meaning no summer time; -1 makes mktime work out whether it
    // applies on that date. Without it, summer readings would come out an hour off.
    fields.tm_isdst = -1;
    const std::time_t universal = std::mktime(&fields);
    // When either conversion reports failure the offset is zero, so the caller's ticks pass
    // through unshifted.
    if (universal == static_cast<std::time_t>(-1))
        return 0;
    // Positive east of Greenwich, which is why UniversalTicks subtracts it.
    return localSeconds - static_cast<int64_t>(universal);
}
} // namespace

// Only the zone offset is worked out in whole seconds. It is taken from the original ticks, so the
// fraction of a second survives.
int64_t UniversalTicks(System::DateTime value)
{
    const int64_t ticks = value.get_Ticks();
    if (static_cast<uint64_t>(value.get_Kind()) == kKindUtc)
        return ticks;
    // Integer division cuts toward zero, which for times before 1970 would round up. The
    // correction below turns it into a floor: half a second before the epoch is -5000000 ticks,
    // the quotient is 0, the remainder is not, and the result becomes -1. An exact second has no
    // remainder and stays as it is.
    int64_t localSeconds = (ticks - kUnixEpochTicks) / System::DateTime::kTicksPerSecond;
    if (ticks < kUnixEpochTicks && (ticks - kUnixEpochTicks) % System::DateTime::kTicksPerSecond != 0)
        --localSeconds;
    // For example, 14:00:00.5 in a zone two hours ahead becomes 12:00:00.5.
    return ticks - LocalOffsetSeconds(localSeconds) * System::DateTime::kTicksPerSecond;
}

DeviceGeneration Device::get_generation()
{
    // The pointer type and the signature text describe the same call, so a change to one needs the
    // matching change in the other. This holds for every AOT_ICALL below.
    return AOT_ICALL(DeviceGeneration (*)(), "TalvoEngine.iOS.Device::get_generation()")();
}

// Shared by all banners rather than kept per view. The handlers take no arguments, so a listener
// is not told which banner raised the event.
NotificationHandler* ADBannerView::onBannerWasClicked = nullptr;
NotificationHandler* ADBannerView::onBannerWasLoaded = nullptr;
NotificationHandler* ADBannerView::onBannerFailedToLoad = nullptr;

// Takes the handle as an argument because Finalize has already emptied the field by the time it
// calls this.
void ADBannerView::Native_DestroyBanner(void* view)
{
    AOT_ICALL(void (*)(void*), "TalvoEngine.iOS.ADBannerView::Native_DestroyBanner(System.IntPtr)")(view);
}

// A destroyed ad (or one whose creation failed) answers with the null-reference exception
// and never reaches the shell.
static void* CheckedAdHandle(void* handle)
{
    if (handle == nullptr)
        aot::RaiseNullReference();
    return handle;
}

// A failed creation is not reported here: the null handle is simply stored, and the first property
// used on the object raises the null-reference exception.
ADBannerView::ADBannerView(ADBannerType type, ADBannerLayout layout)
{
    nativeHandle = Native_CreateBanner(static_cast<int32_t>(type), static_cast<int32_t>(layout));
}

void ADBannerView::Finalize()
{
    ReleaseBeforeBaseFinalizer(this,
                               [this]
                               {
                                   // The field is cleared before the native call, so the object
                                   // never holds a handle to a view that is already destroyed. A
                                   // property used afterwards then meets null in CheckedAdHandle
                                   // instead of passing on a stale pointer.
                                   void* handle = nativeHandle;
                                   nativeHandle = nullptr;
                                   Native_DestroyBanner(handle);
                               });
}

// This and the other banner properties follow one pattern: check the handle, then let the static
// Native_ method make the call. Those static methods do no checking of their own, so a new caller
// has to do it first.
bool ADBannerView::get_loaded()
{
    return Native_BannerAdLoaded(CheckedAdHandle(nativeHandle));
}

bool ADBannerView::get_visible()
{
    return Native_BannerAdVisible(CheckedAdHandle(nativeHandle));
}

void ADBannerView::set_visible(bool value)
{
    Native_ShowBanner(CheckedAdHandle(nativeHandle), value);
}

// Some layouts share a number, so the name that was set cannot always be told from the value read
// back: 0 is both Top and TopLeft, and 1 is both Bottom and BottomLeft.
ADBannerLayout ADBannerView::get_layout()
{
    return static_cast<ADBannerLayout>(Native_BannerLayout(CheckedAdHandle(nativeHandle)));
}

// Values are sums of a vertical and a horizontal part, so BottomRight is 1 + 4 = 5. Manual is -1
// and crosses as a signed number.
void ADBannerView::set_layout(ADBannerLayout value)
{
    Native_LayoutBanner(CheckedAdHandle(nativeHandle), static_cast<int32_t>(value));
}

Vector2 ADBannerView::get_position()
{
    // Zeroed first because the result comes back through the pointer, not as a return value.
    Vector2 value{};
    Native_BannerPosition(CheckedAdHandle(nativeHandle), &value);
    return value;
}

void ADBannerView::set_position(Vector2 value)
{
    // The address is that of this method's own parameter copy, so it is valid only until the call
    // returns.
    Native_MoveBanner(CheckedAdHandle(nativeHandle), &value);
}

void* ADBannerView::Native_CreateBanner(int32_t type, int32_t layout)
{
    // Both enums arrive here already cast to plain 32-bit integers, matching System.Int32 in the
    // signature.
    return AOT_ICALL(void* (*)(int32_t, int32_t),
                     "TalvoEngine.iOS.ADBannerView::Native_CreateBanner(System.Int32,System.Int32)")(type, layout);
}

bool ADBannerView::Native_BannerAdLoaded(void* view)
{
    // Booleans cross the boundary as icall::Bool, not as C++ bool; FromNative and ToNative convert
    // at each crossing, and the pointer type has to name the native form.
    return icall::FromNative(
        AOT_ICALL(icall::Bool (*)(void*), "TalvoEngine.iOS.ADBannerView::Native_BannerAdLoaded(System.IntPtr)")(view));
}

bool ADBannerView::Native_BannerAdVisible(void* view)
{
    return icall::FromNative(
        AOT_ICALL(icall::Bool (*)(void*), "TalvoEngine.iOS.ADBannerView::Native_BannerAdVisible(System.IntPtr)")(view));
}

void ADBannerView::Native_ShowBanner(void* view, bool show)
{
    AOT_ICALL(void (*)(void*, icall::Bool),
              "TalvoEngine.iOS.ADBannerView::Native_ShowBanner(System.IntPtr,System.Boolean)")(view, icall::ToNative(show));
}

int32_t ADBannerView::Native_BannerLayout(void* view)
{
    return AOT_ICALL(int32_t (*)(void*), "TalvoEngine.iOS.ADBannerView::Native_BannerLayout(System.IntPtr)")(view);
}

void ADBannerView::Native_LayoutBanner(void* view, int32_t layout)
{
    AOT_ICALL(void (*)(void*, int32_t), "TalvoEngine.iOS.ADBannerView::Native_LayoutBanner(System.IntPtr,System.Int32)")(
        view, layout);
}

void ADBannerView::Native_BannerPosition(void* view, Vector2* value)
{
    AOT_ICALL(void (*)(void*, Vector2*),
              "TalvoEngine.iOS.ADBannerView::Native_BannerPosition(System.IntPtr,TalvoEngine.Vector2&)")(view, value);
}

void ADBannerView::Native_MoveBanner(void* view, Vector2* value)
{
    AOT_ICALL(void (*)(void*, Vector2*),
              "TalvoEngine.iOS.ADBannerView::Native_MoveBanner(System.IntPtr,TalvoEngine.Vector2&)")(view, value);
}

// The handler is read at the moment of firing, so replacing the field takes effect from the next
// event.
void ADBannerView::FireBannerWasClicked()
{
    Notify(onBannerWasClicked);
}

void ADBannerView::FireBannerWasLoaded()
{
    Notify(onBannerWasLoaded);
}

void ADBannerView::FireBannerFailedToLoad()
{
    Notify(onBannerFailedToLoad);
}

// Shared by all interstitials, like the banner handlers, but with no counterpart to the
// failed-to-load event.
NotificationHandler* ADInterstitialAd::onInterstitialWasLoaded = nullptr;
NotificationHandler* ADInterstitialAd::onInterstitialWasViewed = nullptr;

void ADInterstitialAd::Native_DestroyInterstitial(void* view)
{
    AOT_ICALL(void (*)(void*), "TalvoEngine.iOS.ADInterstitialAd::Native_DestroyInterstitial(System.IntPtr)")(view);
}

// The flag goes straight to the native side and is not kept in the object, so it cannot be read
// back or changed through this class later. A null result is stored as it is, as with banners.
ADInterstitialAd::ADInterstitialAd(bool autoReload)
{
    nativeHandle = Native_CreateInterstitial(autoReload);
}

void ADInterstitialAd::Finalize()
{
    ReleaseBeforeBaseFinalizer(this,
                               [this]
                               {
                                   // Same order as in the banner's finalizer: empty the field
                                   // first, then destroy through the saved copy.
                                   void* handle = nativeHandle;
                                   nativeHandle = nullptr;
                                   Native_DestroyInterstitial(handle);
                               });
}

bool ADInterstitialAd::get_loaded()
{
    return Native_InterstitialAdLoaded(CheckedAdHandle(nativeHandle));
}

// Only the handle is checked. Whether an ad has actually loaded is not tested here; get_loaded
// answers that.
void ADInterstitialAd::Show()
{
    Native_ShowInterstitial(CheckedAdHandle(nativeHandle));
}

void ADInterstitialAd::ReloadAd()
{
    Native_ReloadInterstitial(CheckedAdHandle(nativeHandle));
}

void* ADInterstitialAd::Native_CreateInterstitial(bool autoReload)
{
    return AOT_ICALL(void* (*)(icall::Bool),
                     "TalvoEngine.iOS.ADInterstitialAd::Native_CreateInterstitial(System.Boolean)")(icall::ToNative(autoReload));
}

bool ADInterstitialAd::Native_InterstitialAdLoaded(void* view)
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(void*),
                                       "TalvoEngine.iOS.ADInterstitialAd::Native_InterstitialAdLoaded(System.IntPtr)")(view));
}

void ADInterstitialAd::Native_ShowInterstitial(void* view)
{
    AOT_ICALL(void (*)(void*), "TalvoEngine.iOS.ADInterstitialAd::Native_ShowInterstitial(System.IntPtr)")(view);
}

void ADInterstitialAd::Native_ReloadInterstitial(void* view)
{
    AOT_ICALL(void (*)(void*), "TalvoEngine.iOS.ADInterstitialAd::Native_ReloadInterstitial(System.IntPtr)")(view);
}

void ADInterstitialAd::FireInterstitialWasLoaded()
{
    Notify(onInterstitialWasLoaded);
}

void ADInterstitialAd::FireInterstitialWasViewed()
{
    Notify(onInterstitialWasViewed);
}

// Zero means not computed yet. The real value, 631139040000000000, can never be mistaken for it.
int64_t LocalNotification::s_ReferenceTicks = 0;

int64_t LocalNotification::get_referenceTicks()
{
    // Computed on first use and then kept; both fire-date conversions measure from this value.
    if (s_ReferenceTicks == 0)
        s_ReferenceTicks = System::DateTime(2001, 1, 1, 0, 0, 0).get_Ticks();
    return s_ReferenceTicks;
}

// Unlike the ad classes, no handle is returned and stored here. The native side receives the
// object itself, and nothing in this class assigns nativeHandle.
LocalNotification::LocalNotification()
{
    InitWrapper();
}

void LocalNotification::InitWrapper()
{
    AOT_ICALL(void (*)(LocalNotification*), "TalvoEngine.iOS.LocalNotification::InitWrapper()")(this);
}

// Passes the object rather than a handle, and leaves the nativeHandle field untouched on this
// side.
void LocalNotification::Destroy()
{
    AOT_ICALL(void (*)(LocalNotification*), "TalvoEngine.iOS.LocalNotification::Destroy()")(this);
}

void LocalNotification::Finalize()
{
    ReleaseBeforeBaseFinalizer(this, [this] { Destroy(); });
}

double LocalNotification::GetFireDate()
{
    return AOT_ICALL(double (*)(LocalNotification*), "TalvoEngine.iOS.LocalNotification::GetFireDate()")(this);
}

void LocalNotification::SetFireDate(double secondsSince2001)
{
    AOT_ICALL(void (*)(LocalNotification*, double), "TalvoEngine.iOS.LocalNotification::SetFireDate(System.Double)")
    (this, secondsSince2001);
}

// The inverse of set_fireDate: seconds become ticks and are added to the reference. 86400 seconds
// gives 864000000000 ticks, which is 2001-01-02 00:00:00. The cast drops any part smaller than a
// tick.
System::DateTime LocalNotification::get_fireDate()
{
    const double seconds = GetFireDate();
    // Built from ticks alone, so the result has no kind, and set_fireDate takes a value without
    // one as local time. Give it the universal kind before passing it back.
    return System::DateTime(get_referenceTicks() + static_cast<int64_t>(seconds * 10000000.0));
}

void LocalNotification::set_fireDate(System::DateTime value)
{
    // The subtraction is done on integers before the change to double. Full tick counts are near
    // 6.3e17, where a double can only step by 128 ticks, while the difference is far smaller and
    // keeps its precision. Dates before 2001 give negative seconds.
    SetFireDate(static_cast<double>(UniversalTicks(value) - get_referenceTicks()) / 10000000.0);
}

// Defines a getter whose signature text is assembled from the macro arguments. LocalNotification
// with alertBody yields "TalvoEngine.iOS.LocalNotification::get_alertBody()", so both arguments
// must be spelled exactly as the native side knows them.
#define TALVO_NOTIFICATION_TEXT(Class, property)                                                                        \
    System::String* Class::get_##property()                                                                            \
    {                                                                                                                  \
        return AOT_ICALL(System::String* (*)(Class*), "TalvoEngine.iOS." #Class "::get_" #property "()")(this);        \
    }
// The setter twin. The string pointer is handed over unchanged, null included.
#define TALVO_NOTIFICATION_SET_TEXT(Class, property)                                                                    \
    void Class::set_##property(System::String* value)                                                                  \
    {                                                                                                                  \
        AOT_ICALL(void (*)(Class*, System::String*), "TalvoEngine.iOS." #Class "::set_" #property "(System.String)")   \
        (this, value);                                                                                                 \
    }

// Each line expands to one member definition and needs its declaration in the header. Remote
// notifications get getters only, so their text cannot be changed from here.
TALVO_NOTIFICATION_TEXT(LocalNotification, timeZone)
TALVO_NOTIFICATION_SET_TEXT(LocalNotification, timeZone)
TALVO_NOTIFICATION_TEXT(LocalNotification, alertBody)
TALVO_NOTIFICATION_SET_TEXT(LocalNotification, alertBody)
TALVO_NOTIFICATION_TEXT(LocalNotification, alertAction)
TALVO_NOTIFICATION_SET_TEXT(LocalNotification, alertAction)
TALVO_NOTIFICATION_TEXT(LocalNotification, alertLaunchImage)
TALVO_NOTIFICATION_SET_TEXT(LocalNotification, alertLaunchImage)
TALVO_NOTIFICATION_TEXT(LocalNotification, soundName)
TALVO_NOTIFICATION_SET_TEXT(LocalNotification, soundName)
TALVO_NOTIFICATION_TEXT(RemoteNotification, alertBody)
TALVO_NOTIFICATION_TEXT(RemoteNotification, soundName)

CalendarUnit LocalNotification::get_repeatInterval()
{
    // The calendar enums cross as themselves, with no cast as in the banner calls. That works
    // because their underlying type is fixed as int32_t; changing it would change the call's
    // argument size.
    return AOT_ICALL(CalendarUnit (*)(LocalNotification*), "TalvoEngine.iOS.LocalNotification::get_repeatInterval()")(this);
}

void LocalNotification::set_repeatInterval(CalendarUnit value)
{
    AOT_ICALL(void (*)(LocalNotification*, CalendarUnit),
              "TalvoEngine.iOS.LocalNotification::set_repeatInterval(TalvoEngine.iOS.CalendarUnit)")(this, value);
}

CalendarIdentifier LocalNotification::get_repeatCalendar()
{
    return AOT_ICALL(CalendarIdentifier (*)(LocalNotification*),
                     "TalvoEngine.iOS.LocalNotification::get_repeatCalendar()")(this);
}

void LocalNotification::set_repeatCalendar(CalendarIdentifier value)
{
    AOT_ICALL(void (*)(LocalNotification*, CalendarIdentifier),
              "TalvoEngine.iOS.LocalNotification::set_repeatCalendar(TalvoEngine.iOS.CalendarIdentifier)")(this, value);
}

bool LocalNotification::get_hasAction()
{
    return icall::FromNative(
        AOT_ICALL(icall::Bool (*)(LocalNotification*), "TalvoEngine.iOS.LocalNotification::get_hasAction()")(this));
}

void LocalNotification::set_hasAction(bool value)
{
    AOT_ICALL(void (*)(LocalNotification*, icall::Bool), "TalvoEngine.iOS.LocalNotification::set_hasAction(System.Boolean)")
    (this, icall::ToNative(value));
}

int32_t LocalNotification::get_applicationIconBadgeNumber()
{
    return AOT_ICALL(int32_t (*)(LocalNotification*),
                     "TalvoEngine.iOS.LocalNotification::get_applicationIconBadgeNumber()")(this);
}

void LocalNotification::set_applicationIconBadgeNumber(int32_t value)
{
    AOT_ICALL(void (*)(LocalNotification*, int32_t),
              "TalvoEngine.iOS.LocalNotification::set_applicationIconBadgeNumber(System.Int32)")(this, value);
}

System::String* LocalNotification::get_defaultSoundName()
{
    // A static call: no notification object is passed, so it can be read before one exists.
    return AOT_ICALL(System::String* (*)(), "TalvoEngine.iOS.LocalNotification::get_defaultSoundName()")();
}

System::Collections::IDictionary* LocalNotification::get_userInfo()
{
    return AOT_ICALL(System::Collections::IDictionary* (*)(LocalNotification*),
                     "TalvoEngine.iOS.LocalNotification::get_userInfo()")(this);
}

void LocalNotification::set_userInfo(System::Collections::IDictionary* value)
{
    AOT_ICALL(void (*)(LocalNotification*, System::Collections::IDictionary*),
              "TalvoEngine.iOS.LocalNotification::set_userInfo(System.Collections.IDictionary)")(this, value);
}

bool RemoteNotification::get_hasAction()
{
    return icall::FromNative(
        AOT_ICALL(icall::Bool (*)(RemoteNotification*), "TalvoEngine.iOS.RemoteNotification::get_hasAction()")(this));
}

int32_t RemoteNotification::get_applicationIconBadgeNumber()
{
    return AOT_ICALL(int32_t (*)(RemoteNotification*),
                     "TalvoEngine.iOS.RemoteNotification::get_applicationIconBadgeNumber()")(this);
}

System::Collections::IDictionary* RemoteNotification::get_userInfo()
{
    return AOT_ICALL(System::Collections::IDictionary* (*)(RemoteNotification*),
                     "TalvoEngine.iOS.RemoteNotification::get_userInfo()")(this);
}

// There is no InitWrapper for this class, but its release goes the same way as for local
// notifications, by handing over the object.
void RemoteNotification::Destroy()
{
    AOT_ICALL(void (*)(RemoteNotification*), "TalvoEngine.iOS.RemoteNotification::Destroy()")(this);
}

void RemoteNotification::Finalize()
{
    ReleaseBeforeBaseFinalizer(this, [this] { Destroy(); });
}

int32_t NotificationServices::get_localNotificationCount()
{
    return AOT_ICALL(int32_t (*)(), "TalvoEngine.iOS.NotificationServices::get_localNotificationCount()")();
}

// Indexes start at zero, as the loop in get_localNotifications shows.
LocalNotification* NotificationServices::GetLocalNotification(int32_t index)
{
    return AOT_ICALL(LocalNotification* (*)(int32_t),
                     "TalvoEngine.iOS.NotificationServices::GetLocalNotification(System.Int32)")(index);
}

aot::Array<LocalNotification*>* NotificationServices::get_localNotifications()
{
    // The count is read once and fixes both the array's length and the loop. A count of 3 makes
    // separate native calls for 0, 1 and 2; a count of zero makes none and returns the empty
    // array.
    const int32_t count = get_localNotificationCount();
    aot::Array<LocalNotification*>* notifications = aot::Array<LocalNotification*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*notifications)[i] = GetLocalNotification(i);
    return notifications;
}

// These tables repeat the header's enumerators as text and number, so a new value has to be added
// in both places. The device names matter as well as the codes, since the game searches them for
// the family. Era and GregorianCalendar are named only here; their C++ enums list no enumerators.
// Names that share a number in ADBannerLayout are all listed.
AOT_DEFINE_ENUM(DeviceGeneration, "TalvoEngine.iOS", "DeviceGeneration",
                {"Unknown", 0}, {"IPhoneGeneration3", 3}, {"IPhoneGeneration8", 8}, {"IPodGeneration9", 9},
                {"IPadGeneration10", 10}, {"IPhoneGeneration11", 11}, {"IPadGeneration12", 12},
                {"IPhoneGeneration13", 13}, {"IPodGeneration14", 14}, {"IPadGeneration15", 15},
                {"IPadGeneration16", 16}, {"IPhoneGeneration17", 17}, {"IPhoneGeneration18", 18},
                {"IPadGeneration19", 19}, {"IPadGeneration20", 20}, {"IPhoneGeneration21", 21},
                {"IPhoneGeneration22", 22}, {"IPadGeneration23", 23}, {"IPadGeneration24", 24},
                {"IPhoneGeneration25", 25}, {"IPhoneGeneration26", 26}, {"IPadGeneration27", 27},
                {"IPadGeneration28", 28}, {"IPhoneGeneration29", 29}, {"IPadGeneration30", 30},
                {"IPhoneUnknown", 10001}, {"IPadUnknown", 10002}, {"IPodUnknown", 10003})
AOT_DEFINE_ENUM(ADBannerType, "TalvoEngine.iOS", "ADBannerType", {"Banner", 0}, {"MediumRect", 1})
AOT_DEFINE_ENUM(ADBannerLayout, "TalvoEngine.iOS", "ADBannerLayout", {"Top", 0}, {"Bottom", 1}, {"TopLeft", 0},
                {"TopRight", 4}, {"TopCenter", 8}, {"BottomLeft", 1}, {"BottomRight", 5}, {"BottomCenter", 9},
                {"CenterLeft", 2}, {"CenterRight", 6}, {"Center", 10}, {"Manual", -1})
AOT_DEFINE_ENUM(CalendarUnit, "TalvoEngine.iOS", "CalendarUnit", {"Era", 2})
AOT_DEFINE_ENUM(CalendarIdentifier, "TalvoEngine.iOS", "CalendarIdentifier", {"GregorianCalendar", 0})
} // namespace TalvoEngine::iOS

using namespace TalvoEngine::iOS;

// From here on, each block describes one class to the runtime. The sealed flag mirrors final in
// the header, and a member that is renamed or removed there has to follow here.
AOT_DEFINE_CLASS(Device, "TalvoEngine.iOS", "Device")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_generation);
}

// Lists no members of its own; invocation comes from the delegate base class.
AOT_DEFINE_CLASS(NotificationHandler, "TalvoEngine.iOS", "NotificationHandler")
{
    d.Flags(aot::kTypeAttrSealed);
}

AOT_DEFINE_CLASS(ADBannerView, "TalvoEngine.iOS", "ADBannerView")
{
    d.Flags(aot::kTypeAttrSealed);
    // Marked private in the metadata although the C++ field is public.
    AOT_FIELD(nativeHandle).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(onBannerWasClicked);
    AOT_STATIC_FIELD(onBannerWasLoaded);
    AOT_STATIC_FIELD(onBannerFailedToLoad);
    // Only this two-argument constructor is listed, not the empty one the header also declares.
    AOT_CONSTRUCTOR(TalvoEngine::iOS::ADBannerType, TalvoEngine::iOS::ADBannerLayout);
    AOT_METHOD(get_loaded);
    AOT_METHOD(get_visible);
    AOT_METHOD(set_visible);
    AOT_METHOD(get_layout);
    AOT_METHOD(set_layout);
    AOT_METHOD(get_position);
    AOT_METHOD(set_position);
    AOT_METHOD(Native_DestroyBanner);
    AOT_METHOD(Native_CreateBanner);
    AOT_METHOD(Native_BannerAdLoaded);
    AOT_METHOD(Native_BannerAdVisible);
    AOT_METHOD(Native_ShowBanner);
    AOT_METHOD(Native_BannerLayout);
    AOT_METHOD(Native_LayoutBanner);
    AOT_METHOD(Native_BannerPosition);
    AOT_METHOD(Native_MoveBanner);
    // The shell finds these by name, so renaming one needs the same change on the shell's side.
    AOT_METHOD(FireBannerWasClicked);
    AOT_METHOD(FireBannerWasLoaded);
    AOT_METHOD(FireBannerFailedToLoad);
    // Family is the runtime's word for protected; the C++ override itself is public.
    AOT_METHOD(Finalize).Flags(aot::kMethodFamily | aot::kMethodVirtual);
}

AOT_DEFINE_CLASS(ADInterstitialAd, "TalvoEngine.iOS", "ADInterstitialAd")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(nativeHandle).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(onInterstitialWasLoaded);
    AOT_STATIC_FIELD(onInterstitialWasViewed);
    AOT_CONSTRUCTOR(bool);
    AOT_METHOD(get_loaded);
    AOT_METHOD(Show);
    AOT_METHOD(ReloadAd);
    AOT_METHOD(Native_DestroyInterstitial);
    AOT_METHOD(Native_CreateInterstitial);
    AOT_METHOD(Native_InterstitialAdLoaded);
    AOT_METHOD(Native_ShowInterstitial);
    AOT_METHOD(Native_ReloadInterstitial);
    AOT_METHOD(FireInterstitialWasLoaded);
    AOT_METHOD(FireInterstitialWasViewed);
    AOT_METHOD(Finalize).Flags(aot::kMethodFamily | aot::kMethodVirtual);
}

// The raw fire-date calls, InitWrapper, Destroy and get_referenceTicks are not listed. They are
// reached through the fireDate properties, the constructor and Finalize.
AOT_DEFINE_CLASS(LocalNotification, "TalvoEngine.iOS", "LocalNotification")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(nativeHandle).Flags(aot::kFieldPrivate);
    // Holds 0 until a fire date is first read or written.
    AOT_STATIC_FIELD(s_ReferenceTicks).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_fireDate);
    AOT_METHOD(set_fireDate);
    AOT_METHOD(get_timeZone);
    AOT_METHOD(set_timeZone);
    AOT_METHOD(get_repeatInterval);
    AOT_METHOD(set_repeatInterval);
    AOT_METHOD(get_repeatCalendar);
    AOT_METHOD(set_repeatCalendar);
    AOT_METHOD(get_alertBody);
    AOT_METHOD(set_alertBody);
    AOT_METHOD(get_alertAction);
    AOT_METHOD(set_alertAction);
    AOT_METHOD(get_hasAction);
    AOT_METHOD(set_hasAction);
    AOT_METHOD(get_alertLaunchImage);
    AOT_METHOD(set_alertLaunchImage);
    AOT_METHOD(get_applicationIconBadgeNumber);
    AOT_METHOD(set_applicationIconBadgeNumber);
    AOT_METHOD(get_soundName);
    AOT_METHOD(set_soundName);
    AOT_METHOD(get_defaultSoundName);
    AOT_METHOD(get_userInfo);
    AOT_METHOD(set_userInfo);
    AOT_METHOD(Finalize).Flags(aot::kMethodFamily | aot::kMethodVirtual);
}

// Getters and the finalizer only, which makes the class read-only to managed callers.
AOT_DEFINE_CLASS(RemoteNotification, "TalvoEngine.iOS", "RemoteNotification")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_FIELD(nativeHandle).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_alertBody);
    AOT_METHOD(get_hasAction);
    AOT_METHOD(get_applicationIconBadgeNumber);
    AOT_METHOD(get_soundName);
    AOT_METHOD(get_userInfo);
    AOT_METHOD(Finalize).Flags(aot::kMethodFamily | aot::kMethodVirtual);
}

AOT_DEFINE_CLASS(NotificationServices, "TalvoEngine.iOS", "NotificationServices")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_localNotificationCount);
    AOT_METHOD(GetLocalNotification);
    AOT_METHOD(get_localNotifications);
}
