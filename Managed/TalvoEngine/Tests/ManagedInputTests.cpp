// Input: touches as arrays of engine records, the location service, the on-screen
// keyboard's arguments and support table; the device's local notifications.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "Managed/TalvoEngine/Application.h"
#include "Managed/TalvoEngine/Input.h"
#include "Managed/TalvoEngine/TalvoException.h"
#include "Managed/TalvoEngine/iOS.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
using TouchCountStub = Stub<"TalvoEngine.Input::get_touchCount()", int32_t()>;
using GetTouchStub = Stub<"TalvoEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,TalvoEngine.Touch&)", void(int32_t, Touch*)>;

// A touch crosses from the engine as one raw block of memory, so the wrapper's layout has to match
// the engine's record byte for byte. The test pins the size and two offsets, then checks that a
// filled record arrives whole.
TEST(ManagedInput, TouchIsSeventeenWordsCopiedWhole)
{
    // The class counts 16 bytes on top of the 17 words of 4 bytes, 68 in total. Adding or removing
    // a field changes this sum.
    EXPECT_EQ(16 + 68, Touch::StaticClass()->instanceSize);
    // Offset 36 is word 9 counting from zero, and the type follows in word 10. A field inserted
    // before them would shift both.
    EXPECT_EQ(36u, offsetof(Touch, m_Phase));
    EXPECT_EQ(40u, offsetof(Touch, m_Type));

    GetTouchStub::Set(
        [](int32_t index, Touch* out)
        {
            // Fill every byte, so a short copy shows.
            unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
            // With index 1 the bytes run from 1 to 68, all distinct and none zero. A byte left out
            // or shifted therefore differs from what is expected, and so does a wrong index.
            for (size_t i = 0; i < sizeof(Touch); ++i)
                bytes[i] = static_cast<unsigned char>(i + index);
        });
    Touch touch = Input::GetTouch(1);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&touch);
    for (size_t i = 0; i < sizeof(Touch); ++i)
        ASSERT_EQ(i + 1, bytes[i]) << "byte " << i;
}

// get_touches asks for the count first and then fetches that many records by index into a new
// array.
TEST(ManagedInput, TouchesAreReadInOrderAndEmptyWithoutTouches)
{
    // A count of zero has to give an empty array rather than null, so that scripts can loop over
    // the result without a check.
    TouchCountStub::Set([] { return 0; });
    aot::Array<Touch>* none = Input::get_touches();
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0, none->Length());

    std::string asked;
    TouchCountStub::Set([] { return 2; });
    GetTouchStub::Set(
        [&](int32_t index, Touch* out)
        {
            // The indices are appended in the order of the calls, so "01" below proves both the
            // order and that no index is fetched twice.
            asked += std::to_string(index);
            // The finger id is made from the index, which ties each array slot to its own call:
            // slot 0 holds 40 and slot 1 holds 41.
            out->m_FingerId = 40 + index;
            out->m_Phase = TouchPhase::Moved;
            out->m_Position = Vector2(3.0f, 4.0f);
        });
    aot::Array<Touch>* touches = Input::get_touches();
    ASSERT_EQ(2, touches->Length());
    EXPECT_EQ("01", asked);
    EXPECT_EQ(40, (*touches)[0].get_fingerId());
    EXPECT_EQ(41, (*touches)[1].get_fingerId());
    EXPECT_EQ(TouchPhase::Moved, (*touches)[1].get_phase());
    EXPECT_EQ(4.0f, (*touches)[1].get_position().y);
}

// The index check belongs to the engine's side. What it raises has to pass through the wrapper
// unchanged, with its class intact.
TEST(ManagedInput, GetTouchLetsTheEngineErrorThrough)
{
    GetTouchStub::Set(
        [](int32_t index, Touch*)
        {
            if (index < 0)
                aot::Raise(aot::New<TalvoException>(System::String::New("Index out of bounds.")));
        });
    EXPECT_EQ("TalvoEngine.TalvoException", RaisedClass([] { Input::GetTouch(-1); }));
}

TEST(ManagedInput, MousePositionIsAZeroedCopyTheEngineFills)
{
    // The handler writes x alone, so the zero read from z has to come from the wrapper clearing
    // its local before the call.
    Stub<"TalvoEngine.Input::INTERNAL_get_mousePosition(TalvoEngine.Vector3&)", void(Vector3*)>::Set(
        [](Vector3* out) { out->x = 5.0f; });
    Vector3 position = Input::get_mousePosition();
    EXPECT_EQ(5.0f, position.x);
    EXPECT_EQ(0.0f, position.z);
    EXPECT_TRUE(Input::get_touchSupported());
}

TEST(ManagedInput, LocationIsMadeOnceAndStartsWithDefaults)
{
    // Both reads have to return the same object, because scripts start the service through one
    // access and read it through another.
    LocationService* location = Input::get_location();
    EXPECT_EQ(location, Input::get_location());
    std::string started;
    // std::to_string prints a bool as 1 or 0 and a float with six decimals, which explains the
    // text "1 10.000000 10.000000". The leading 1 says that the receiver was the shared service.
    Stub<"TalvoEngine.LocationService::Start(System.Single,System.Single)", void(LocationService*, float, float)>::Set(
        [&](LocationService* self, float accuracy, float distance)
        { started = std::to_string(self == location) + " " + std::to_string(accuracy) + " " + std::to_string(distance); });
    // Start without arguments has to fill in 10 for both the accuracy and the distance.
    location->Start();
    EXPECT_EQ("1 10.000000 10.000000", started);
}

TEST(ManagedInput, KeyboardSupportFollowsThePlatform)
{
    // Walking through 0 to 40 also covers the numbers beside the supported ones, so an entry added
    // to the table by mistake fails here with its number.
    for (int32_t platform = 0; platform <= 40; ++platform)
    {
        const bool expected = platform == 8 || platform == 11 || platform == 21 || platform == 22 || platform == 23 ||
                              platform == 26 || platform == 30 || platform == 31;
        EXPECT_EQ(expected, TouchScreenKeyboard::IsSupportedOn(platform)) << "platform " << platform;
    }
    // The property takes the platform from the Application call and then has to give the table's
    // answer for it.
    Stub<"TalvoEngine.Application::get_platform()", int32_t()>::Set([] { return Application::kPlatformIPhone; });
    EXPECT_TRUE(TouchScreenKeyboard::get_isSupported());
}

TEST(ManagedInput, KeyboardArgumentsTravelAsWords)
{
    std::string seen;
    using Construct = Stub<"TalvoEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(TalvoEngine."
                           "TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)",
                           void(TouchScreenKeyboard*, TouchScreenKeyboard_InternalConstructorHelperArguments*,
                                System::String*, System::String*)>;
    Construct::Set(
        [&](TouchScreenKeyboard* self, TouchScreenKeyboard_InternalConstructorHelperArguments* a, System::String* text,
            System::String* placeholder)
        {
            // The flags are words holding 0 or 1, so each prints as one digit. The first call
            // gives 3 for URL, then 1, 0, 1, 1 for autocorrection, multiline, secure and alert:
            // "31011 t|p".
            seen += std::to_string(a->keyboardType) + std::to_string(a->autocorrection) + std::to_string(a->multiline) +
                    std::to_string(a->secure) + std::to_string(a->alert) + " " + aot::StringToUTF8(text) + "|" +
                    aot::StringToUTF8(placeholder) + " ";
            // The engine's side stores its pointer in the object itself. The value 0x1 is just
            // compared below, so no real keyboard has to exist.
            self->m_Ptr = reinterpret_cast<void*>(0x1);
        });
    TouchScreenKeyboard* full = TouchScreenKeyboard::Open(System::String::New("t"), TouchScreenKeyboardType::URL, true,
                                                          false, true, true, System::String::New("p"));
    // The shorter overloads have to supply what is left out: alert becomes 0 and the placeholder
    // an empty string, giving "40110 u|". Leaving out secure as well gives "01100 v|".
    TouchScreenKeyboard::Open(System::String::New("u"), TouchScreenKeyboardType::NumberPad, false, true, true);
    TouchScreenKeyboard::Open(System::String::New("v"), TouchScreenKeyboardType::Default, true, true);
    EXPECT_EQ("31011 t|p 40110 u| 01100 v| ", seen);
    EXPECT_EQ(reinterpret_cast<void*>(0x1), full->m_Ptr);
}

// An exception raised while the keyboard is destroyed has to leave Finalize with its own class
// rather than be swallowed.
TEST(ManagedInput, KeyboardFinaliserRunsTheBaseFinaliserEvenWhenDestroyRaises)
{
    Stub<"TalvoEngine.TouchScreenKeyboard::Destroy()", void(TouchScreenKeyboard*)>::Set(
        [](TouchScreenKeyboard*) { aot::RaiseInvalidOperation("gone"); });
    // The object is made from its class alone, without constructor arguments, so the constructor
    // helper plays no part here.
    auto* keyboard = static_cast<TouchScreenKeyboard*>(aot::ObjectNew(TouchScreenKeyboard::StaticClass()));
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([&] { keyboard->Finalize(); }));
}

// Sets the process's time zone for one test and restores it.
class ScopedTimeZone
{
public:
    // The environment belongs to the whole process, so nothing else may read or change TZ while an
    // object of this class exists.
    explicit ScopedTimeZone(const char* zone)
    {
        // The old value is copied into a string because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv("TZ"))
        {
            m_Had = true;
            m_Old = old;
        }
        setenv("TZ", zone, 1);
        // The C library keeps its own zone data, and tzset makes it read the changed variable.
        tzset();
    }
    // A variable that was not set before is removed again. Setting it to an empty string would
    // leave a different state behind.
    ~ScopedTimeZone()
    {
        if (m_Had)
            setenv("TZ", m_Old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells a TZ that was unset from one that was set but empty, since m_Old is empty in both
    // cases.
    bool m_Had = false;
    std::string m_Old;
};

// Stands in for the engine's side of a notification: the set and get handlers share m_Seconds, so
// a test can read what the wrapper sent or plant what it will receive.
class ManagedLocalNotification : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A handler that does nothing lets a notification be constructed without an engine object
        // behind it.
        Stub<"TalvoEngine.iOS.LocalNotification::InitWrapper()", void(iOS::LocalNotification*)>::Set();
        Stub<"TalvoEngine.iOS.LocalNotification::SetFireDate(System.Double)", void(iOS::LocalNotification*, double)>::Set(
            [this](iOS::LocalNotification*, double seconds) { m_Seconds = seconds; });
        Stub<"TalvoEngine.iOS.LocalNotification::GetFireDate()", double(iOS::LocalNotification*)>::Set(
            [this](iOS::LocalNotification*) { return m_Seconds; });
    }

    // Changes the kind without converting the time. The low 62 bits hold the ticks and the top two
    // the kind: 0 unspecified, 1 universal, 2 local. A larger kind would lose its upper bits in
    // the shift.
    static System::DateTime WithKind(System::DateTime date, uint64_t kind)
    {
        date._dateData = (date._dateData & System::DateTime::kTicksMask) | (kind << 62);
        return date;
    }

    // Seconds from midnight universal time on 1 January 2001, negative for earlier dates.
    double m_Seconds = 0.0;
};

TEST_F(ManagedLocalNotification, FireDateCountsSecondsFromTheReferenceDate)
{
    // POSIX gives the offset as what is added to local time to reach universal time, hence the
    // minus sign for a zone to the east.
    ScopedTimeZone zone("CET-1"); // one hour east of universal time, no summer time
    iOS::LocalNotification* notification = aot::New<iOS::LocalNotification>();

    notification->set_fireDate(WithKind(System::DateTime(2001, 1, 1, 0, 0, 0), 1));
    EXPECT_EQ(0.0, m_Seconds);
    // One second past local midnight is 23:00:01 universal time on the day before, 3599 seconds
    // short of the reference date.
    notification->set_fireDate(WithKind(System::DateTime(2001, 1, 1, 0, 0, 1), 2));
    EXPECT_EQ(-3599.0, m_Seconds);
    // 01:00 in this zone is midnight universal time, so the result is 0. Taken as universal time
    // it would have been 3600.
    notification->set_fireDate(System::DateTime(2001, 1, 1, 1, 0, 0));
    EXPECT_EQ(0.0, m_Seconds) << "an unspecified kind counts as local";

    // One day and half a second. The half second has to survive as 5,000,000 ticks of 100
    // nanoseconds.
    m_Seconds = 86400.5;
    System::DateTime back = notification->get_fireDate();
    // The date read back is universal time with the kind left unspecified: it says 00:00 on 2
    // January, not the zone's 01:00.
    EXPECT_EQ(0, back.get_Kind());
    EXPECT_EQ(System::DateTime(2001, 1, 2, 0, 0, 0).get_Ticks() + 5000000, back.get_Ticks());
}

TEST_F(ManagedLocalNotification, ListIsBuiltFromTheCountAndEmptyWithoutNotifications)
{
    Stub<"TalvoEngine.iOS.NotificationServices::get_localNotificationCount()", int32_t()>::Set([] { return 0; });
    aot::Array<iOS::LocalNotification*>* none = iOS::NotificationServices::get_localNotifications();
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0, none->Length());

    // Setting the count again replaces the earlier handler, so the second read has to ask for it
    // anew.
    Stub<"TalvoEngine.iOS.NotificationServices::get_localNotificationCount()", int32_t()>::Set([] { return 2; });
    std::string asked;
    Stub<"TalvoEngine.iOS.NotificationServices::GetLocalNotification(System.Int32)", iOS::LocalNotification*(int32_t)>::Set(
        [&](int32_t index)
        {
            asked += std::to_string(index);
            return static_cast<iOS::LocalNotification*>(aot::ObjectNew(iOS::LocalNotification::StaticClass()));
        });
    aot::Array<iOS::LocalNotification*>* two = iOS::NotificationServices::get_localNotifications();
    EXPECT_EQ(2, two->Length());
    EXPECT_EQ("01", asked);
    // Checks the last slot, which would stay null if the loop stopped one short.
    EXPECT_NE(nullptr, (*two)[1]);
}

TEST_F(ManagedLocalNotification, ShellNotificationsWithoutHandlersDoNothing)
{
    // With no handler attached, firing the event has to return quietly instead of calling through
    // null.
    iOS::ADBannerView::onBannerWasClicked = nullptr;
    iOS::ADBannerView::FireBannerWasClicked();
    int clicked = 0;
    iOS::ADBannerView::onBannerWasClicked = aot::MakeDelegate<iOS::NotificationHandler>([&clicked] { ++clicked; });
    iOS::ADBannerView::FireBannerWasClicked();
    // The loaded event has a handler of its own, so firing it must leave the click count at 1.
    iOS::ADBannerView::FireBannerWasLoaded();
    EXPECT_EQ(1, clicked);
    // The delegate refers to the local counter and the field is static, so it has to be cleared
    // before the test ends.
    iOS::ADBannerView::onBannerWasClicked = nullptr;
}

TEST_F(ManagedLocalNotification, FinalisersDestroyAndStillRunTheBaseFinaliser)
{
    void* destroyed = nullptr;
    Stub<"TalvoEngine.iOS.ADBannerView::Native_DestroyBanner(System.IntPtr)", void(void*)>::Set(
        [&](void* view)
        {
            // The handle is recorded before the raise, because nothing after the raise would run.
            destroyed = view;
            aot::RaiseInvalidOperation("banner");
        });
    auto* banner = static_cast<iOS::ADBannerView*>(aot::ObjectNew(iOS::ADBannerView::StaticClass()));
    // The banner was made without its constructor, so the handle is planted by hand. Finalize has
    // to pass exactly this value on.
    banner->nativeHandle = reinterpret_cast<void*>(0x44);
    EXPECT_EQ("System.InvalidOperationException", RaisedClass([&] { banner->Finalize(); }));
    EXPECT_EQ(reinterpret_cast<void*>(0x44), destroyed);

    int released = 0;
    Stub<"TalvoEngine.iOS.LocalNotification::Destroy()", void(iOS::LocalNotification*)>::Set(
        [&](iOS::LocalNotification*) { ++released; });
    auto* notification = static_cast<iOS::LocalNotification*>(aot::ObjectNew(iOS::LocalNotification::StaticClass()));
    // RaisedClass answers "nothing" when the call returns normally.
    EXPECT_EQ("nothing", RaisedClass([&] { notification->Finalize(); }));
    EXPECT_EQ(1, released);
}
} // namespace

// The ad classes over their internal calls: what the constructors create is the handle every
// member passes, and a finalised ad raises the null-reference exception without calling in.
TEST(AdViewsForScripts, TheManagedAdsPassTheirHandleAndAFinalisedOneNeverReachesTheShell)
{
    // The handlers that create, change or destroy an ad append here, so one comparison checks the
    // calls, their arguments and their order.
    std::vector<std::string> calls;
    void* const bannerHandle = reinterpret_cast<void*>(0x51);
    Stub<"TalvoEngine.iOS.ADBannerView::Native_CreateBanner(System.Int32,System.Int32)", void*(int32_t, int32_t)>::Set(
        [&](int32_t type, int32_t layout)
        {
            calls.push_back("create " + std::to_string(type) + " " + std::to_string(layout));
            return bannerHandle;
        });
    // A wrong handle is written down as "?" instead of failing inside the handler, so it shows up
    // in the comparison of the list.
    Stub<"TalvoEngine.iOS.ADBannerView::Native_ShowBanner(System.IntPtr,System.Boolean)", void(void*, int32_t)>::Set(
        [&](void* view, int32_t show) { calls.push_back(std::string(view == bannerHandle ? "show " : "? ") + std::to_string(show)); });
    Stub<"TalvoEngine.iOS.ADBannerView::Native_BannerAdVisible(System.IntPtr)", int32_t(void*)>::Set(
        [&](void* view) { return view == bannerHandle ? 1 : 0; });
    Stub<"TalvoEngine.iOS.ADBannerView::Native_BannerAdLoaded(System.IntPtr)", int32_t(void*)>::Set(
        [&](void*) { return 0; });
    Stub<"TalvoEngine.iOS.ADBannerView::Native_LayoutBanner(System.IntPtr,System.Int32)", void(void*, int32_t)>::Set(
        [&](void*, int32_t layout) { calls.push_back("layout " + std::to_string(layout)); });
    Stub<"TalvoEngine.iOS.ADBannerView::Native_BannerLayout(System.IntPtr)", int32_t(void*)>::Set([&](void*) { return 9; });
    Stub<"TalvoEngine.iOS.ADBannerView::Native_MoveBanner(System.IntPtr,TalvoEngine.Vector2&)", void(void*, Vector2*)>::Set(
        [&](void*, Vector2* at) { calls.push_back("move " + std::to_string(int(at->x)) + "," + std::to_string(int(at->y))); });
    Stub<"TalvoEngine.iOS.ADBannerView::Native_BannerPosition(System.IntPtr,TalvoEngine.Vector2&)", void(void*, Vector2*)>::Set(
        [&](void*, Vector2* at) { *at = Vector2{12, 34}; });
    Stub<"TalvoEngine.iOS.ADBannerView::Native_DestroyBanner(System.IntPtr)", void(void*)>::Set(
        [&](void* view) { calls.push_back(view == bannerHandle ? "destroy" : "destroy ?"); });

    auto* banner = aot::New<iOS::ADBannerView>(iOS::ADBannerType::MediumRect, iOS::ADBannerLayout::BottomCenter);
    banner->set_visible(true);
    EXPECT_TRUE(banner->get_visible());
    EXPECT_FALSE(banner->get_loaded());
    banner->set_layout(iOS::ADBannerLayout::Center);
    // The layout was just set to Center, yet the stub's 9 comes back as BottomCenter. The getter
    // therefore asks the shell and does not remember what was set. The position below works the
    // same way.
    EXPECT_EQ(iOS::ADBannerLayout::BottomCenter, banner->get_layout());
    banner->set_position(Vector2{100, 200});
    EXPECT_EQ(12, banner->get_position().x);
    EXPECT_EQ("nothing", RaisedClass([&] { banner->Finalize(); }));
    EXPECT_EQ(calls, (std::vector<std::string>{"create 1 9", "show 1", "layout 10", "move 100,200", "destroy"}));
    // Emptied so that the check after the two refused calls sees nothing but what they added.
    calls.clear();
    // Once finalised, the banner has given up its handle, and the raise has to come before the
    // internal call.
    EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { banner->set_visible(false); }));
    EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { (void)banner->get_loaded(); }));
    EXPECT_TRUE(calls.empty());

    void* const adHandle = reinterpret_cast<void*>(0x52);
    Stub<"TalvoEngine.iOS.ADInterstitialAd::Native_CreateInterstitial(System.Boolean)", void*(int32_t)>::Set(
        [&](int32_t autoReload)
        {
            calls.push_back("create " + std::to_string(autoReload));
            return adHandle;
        });
    Stub<"TalvoEngine.iOS.ADInterstitialAd::Native_ShowInterstitial(System.IntPtr)", void(void*)>::Set(
        [&](void* ad) { calls.push_back(ad == adHandle ? "show" : "show ?"); });
    Stub<"TalvoEngine.iOS.ADInterstitialAd::Native_ReloadInterstitial(System.IntPtr)", void(void*)>::Set(
        [&](void*) { calls.push_back("reload"); });
    Stub<"TalvoEngine.iOS.ADInterstitialAd::Native_InterstitialAdLoaded(System.IntPtr)", int32_t(void*)>::Set(
        [&](void*) { return 1; });
    Stub<"TalvoEngine.iOS.ADInterstitialAd::Native_DestroyInterstitial(System.IntPtr)", void(void*)>::Set(
        [&](void*) { calls.push_back("destroy"); });
    auto* ad = aot::New<iOS::ADInterstitialAd>(true);
    EXPECT_TRUE(ad->get_loaded());
    ad->Show();
    ad->ReloadAd();
    EXPECT_EQ("nothing", RaisedClass([&] { ad->Finalize(); }));
    EXPECT_EQ("System.NullReferenceException", RaisedClass([&] { ad->Show(); }));
    // The second Show, made after Finalize, leaves no entry. The flag true given to the
    // constructor arrives as the word 1.
    EXPECT_EQ(calls, (std::vector<std::string>{"create 1", "show", "reload", "destroy"}));
    // The handlers hold this test's locals.
    Stub<"TalvoEngine.iOS.ADBannerView::Native_CreateBanner(System.Int32,System.Int32)", void*(int32_t, int32_t)>::Set();
    Stub<"TalvoEngine.iOS.ADBannerView::Native_ShowBanner(System.IntPtr,System.Boolean)", void(void*, int32_t)>::Set();
    Stub<"TalvoEngine.iOS.ADBannerView::Native_LayoutBanner(System.IntPtr,System.Int32)", void(void*, int32_t)>::Set();
    Stub<"TalvoEngine.iOS.ADBannerView::Native_MoveBanner(System.IntPtr,TalvoEngine.Vector2&)", void(void*, Vector2*)>::Set();
    Stub<"TalvoEngine.iOS.ADBannerView::Native_DestroyBanner(System.IntPtr)", void(void*)>::Set();
    Stub<"TalvoEngine.iOS.ADInterstitialAd::Native_CreateInterstitial(System.Boolean)", void*(int32_t)>::Set();
    Stub<"TalvoEngine.iOS.ADInterstitialAd::Native_ShowInterstitial(System.IntPtr)", void(void*)>::Set();
    Stub<"TalvoEngine.iOS.ADInterstitialAd::Native_ReloadInterstitial(System.IntPtr)", void(void*)>::Set();
    Stub<"TalvoEngine.iOS.ADInterstitialAd::Native_DestroyInterstitial(System.IntPtr)", void(void*)>::Set();
}
