#include <gtest/gtest.h>

#include <string>

#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Platform/Services/NotificationBindings.h"
#include "Runtime/Platform/Services/Notifications.h"
#include "Runtime/Scripting/Tests/BindingTestSupport.h"

using ScriptingTests::FakeHandleObject;
using System::Collections::ArrayList;
using System::Collections::Hashtable;

namespace
{
class NotificationBindingTest : public ScriptingTests::ManagedRuntimeTest
{
protected:
    void SetUp() override
    {
        ClearReceivedNotifications();
        uikit::SetLocalNotificationClassAvailable(true);
    }
    void TearDown() override { ClearReceivedNotifications(); }

    static System::String* Str(const char* text) { return System::String::New(text); }
    static std::string Text(System::String* string) { return string != nullptr ? aot::StringToUTF8(string) : "(null)"; }
    // The message of the managed exception the call raises, or "nothing raised".
    template <class Function>
    static std::string RaisedMessage(Function function)
    {
        try
        {
            function();
        }
        catch (const aot::ManagedException& raised)
        {
            return Text(raised.Get()->m_Message);
        }
        return "nothing raised";
    }
};

// Once Destroy has run the handle is null: every getter answers its empty value, every
// setter changes nothing, and a second Destroy releases nothing.
TEST_F(NotificationBindingTest, DestroyedNotificationsAnswerEmptyValues)
{
    FakeHandleObject local;
    LocalNotification_CUSTOM_InitWrapper(local.Ref());
    LocalNotification_CUSTOM_set_alertBody(local.Ref(), Str("Fire is low"));
    LocalNotification_CUSTOM_set_applicationIconBadgeNumber(local.Ref(), 3);
    LocalNotification_CUSTOM_set_hasAction(local.Ref(), 1);
    LocalNotification_CUSTOM_SetFireDate(local.Ref(), 1000.0);
    LocalNotification_CUSTOM_set_timeZone(local.Ref(), Str("Europe/Helsinki"));
    ASSERT_EQ(Text(LocalNotification_CUSTOM_get_alertBody(local.Ref())), "Fire is low");
    ASSERT_EQ(LocalNotification_CUSTOM_get_applicationIconBadgeNumber(local.Ref()), 3);

    LocalNotification_CUSTOM_Destroy(local.Ref());
    EXPECT_EQ(local.Record<LocalNotificationHolder>(), nullptr);
    LocalNotification_CUSTOM_Destroy(local.Ref());
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "before the setters" : "after the setters");
        EXPECT_EQ(LocalNotification_CUSTOM_GetFireDate(local.Ref()), 0.0);
        EXPECT_EQ(LocalNotification_CUSTOM_get_timeZone(local.Ref()), nullptr);
        EXPECT_EQ(LocalNotification_CUSTOM_get_repeatInterval(local.Ref()), 0);
        EXPECT_EQ(LocalNotification_CUSTOM_get_repeatCalendar(local.Ref()), 0);
        EXPECT_EQ(LocalNotification_CUSTOM_get_alertBody(local.Ref()), nullptr);
        EXPECT_EQ(LocalNotification_CUSTOM_get_alertAction(local.Ref()), nullptr);
        EXPECT_EQ(LocalNotification_CUSTOM_get_hasAction(local.Ref()), 0);
        EXPECT_EQ(LocalNotification_CUSTOM_get_alertLaunchImage(local.Ref()), nullptr);
        EXPECT_EQ(LocalNotification_CUSTOM_get_applicationIconBadgeNumber(local.Ref()), 0);
        EXPECT_EQ(LocalNotification_CUSTOM_get_soundName(local.Ref()), nullptr);
        EXPECT_EQ(LocalNotification_CUSTOM_get_userInfo(local.Ref()), nullptr);

        LocalNotification_CUSTOM_SetFireDate(local.Ref(), 5.0);
        LocalNotification_CUSTOM_set_timeZone(local.Ref(), Str("UTC"));
        LocalNotification_CUSTOM_set_repeatInterval(local.Ref(), 16);
        LocalNotification_CUSTOM_set_repeatCalendar(local.Ref(), 1);
        LocalNotification_CUSTOM_set_alertBody(local.Ref(), Str("again"));
        LocalNotification_CUSTOM_set_alertAction(local.Ref(), Str("again"));
        LocalNotification_CUSTOM_set_hasAction(local.Ref(), 1);
        LocalNotification_CUSTOM_set_alertLaunchImage(local.Ref(), Str("again"));
        LocalNotification_CUSTOM_set_applicationIconBadgeNumber(local.Ref(), 9);
        LocalNotification_CUSTOM_set_soundName(local.Ref(), Str("again"));
        LocalNotification_CUSTOM_set_userInfo(local.Ref(), aot::New<Hashtable>());
    }

    FakeHandleObject remote;
    RemoteNotification_CUSTOM_Destroy(remote.Ref());
    EXPECT_EQ(RemoteNotification_CUSTOM_get_alertBody(remote.Ref()), nullptr);
    EXPECT_EQ(RemoteNotification_CUSTOM_get_hasAction(remote.Ref()), 0);
    EXPECT_EQ(RemoteNotification_CUSTOM_get_applicationIconBadgeNumber(remote.Ref()), 0);
    EXPECT_EQ(RemoteNotification_CUSTOM_get_soundName(remote.Ref()), nullptr);
    EXPECT_EQ(RemoteNotification_CUSTOM_get_userInfo(remote.Ref()), nullptr);
}

TEST_F(NotificationBindingTest, UserInfoWithNestedDictionariesAndArraysRoundTrips)
{
    auto* inner = aot::New<Hashtable>();
    inner->Add(Str("tree"), Str("birch"));
    auto* list = aot::New<ArrayList>();
    list->Add(Str("first"));
    list->Add(inner);
    auto* nestedList = aot::New<ArrayList>();
    nestedList->Add(Str("deep"));
    list->Add(nestedList);
    auto* info = aot::New<Hashtable>();
    info->Add(Str("level"), Str("forest"));
    info->Add(Str("logs"), list);
    auto* settings = aot::New<Hashtable>();
    settings->Add(Str("sound"), Str("crackle"));
    info->Add(Str("settings"), settings);

    FakeHandleObject local;
    LocalNotification_CUSTOM_InitWrapper(local.Ref());
    LocalNotification_CUSTOM_set_userInfo(local.Ref(), info);
    auto* back = static_cast<Hashtable*>(LocalNotification_CUSTOM_get_userInfo(local.Ref()));
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back, info) << "a new dictionary each time";
    EXPECT_EQ(back->get_Count(), 3);
    EXPECT_EQ(Text(static_cast<System::String*>(back->get_Item(Str("level")))), "forest");
    auto* backSettings = aot::As<Hashtable*>(back->get_Item(Str("settings")));
    ASSERT_NE(backSettings, nullptr);
    EXPECT_EQ(Text(static_cast<System::String*>(backSettings->get_Item(Str("sound")))), "crackle");
    auto* backList = aot::As<ArrayList*>(back->get_Item(Str("logs")));
    ASSERT_NE(backList, nullptr);
    ASSERT_EQ(backList->get_Count(), 3);
    EXPECT_EQ(Text(static_cast<System::String*>(backList->get_Item(0))), "first");
    auto* backInner = aot::As<Hashtable*>(backList->get_Item(1));
    ASSERT_NE(backInner, nullptr);
    EXPECT_EQ(Text(static_cast<System::String*>(backInner->get_Item(Str("tree")))), "birch");
    auto* backNested = aot::As<ArrayList*>(backList->get_Item(2));
    ASSERT_NE(backNested, nullptr);
    EXPECT_EQ(Text(static_cast<System::String*>(backNested->get_Item(0))), "deep");

    // A key that is not a text is refused in the calling script, and the notification
    // keeps what it had.
    auto* numericKey = aot::New<Hashtable>();
    int32_t one = 1;
    numericKey->Add(aot::Box(aot::ClassFromName(aot::GetCorlib(), "System", "Int32"), &one), Str("one"));
    EXPECT_EQ(RaisedMessage([&] { LocalNotification_CUSTOM_set_userInfo(local.Ref(), numericKey); }),
              "Invalid key/value type.");
    auto* kept = static_cast<Hashtable*>(LocalNotification_CUSTOM_get_userInfo(local.Ref()));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->get_Count(), 3);
    LocalNotification_CUSTOM_Destroy(local.Ref());
}

TEST_F(NotificationBindingTest, ReceivedNotificationIndexOutsideTheListRaises)
{
    EXPECT_EQ(NotificationServices_CUSTOM_get_localNotificationCount(), 0);
    for (int32_t index : {0, -1, 1})
    {
        SCOPED_TRACE(index);
        EXPECT_EQ(RaisedMessage([&] { NotificationServices_CUSTOM_GetLocalNotification(index); }), "Index out of bounds.");
    }
}
} // namespace
