#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Platform/Services/Notifications.h"

using uikit::PropertyList;
using uikit::PropertyListRef;

namespace
{
PropertyListRef S(const char* text)
{
    return PropertyList::String(text);
}

PropertyListRef Dict(std::vector<PropertyList::Entry> entries)
{
    return PropertyList::Dictionary(std::move(entries));
}

struct NotificationsFixture : ::testing::Test
{
    void SetUp() override
    {
        ClearReceivedNotifications();
        uikit::SetLocalNotificationClassAvailable(true);
    }
    void TearDown() override
    {
        ClearReceivedNotifications();
        uikit::SetLocalNotificationClassAvailable(true);
    }
};

struct PayloadCase
{
    const char* name;
    PropertyListRef payload;
    const char* body;
    bool hasAction;
    int32_t badge;
    const char* sound;
    std::vector<std::string> userInfoKeys;
};
} // namespace

TEST(RemoteNotificationPayload, ParsesFieldsAndIgnoresWrongTypes)
{
    const PayloadCase cases[] = {
        {"alert as text", Dict({{S("aps"), Dict({{S("alert"), S("Hello")}})}}), "Hello", true, 0, "", {}},
        {"alert dictionary, show-view false",
         Dict({{S("aps"), Dict({{S("alert"), Dict({{S("body"), S("B")}, {S("show-view"), PropertyList::Boolean(false)}})},
                               {S("badge"), PropertyList::Integer('q', 9)},
                               {S("sound"), S("chime.caf")}})}}),
         "B", false, 9, "chime.caf", {}},
        {"no aps keeps every key in user info",
         Dict({{S("a"), PropertyList::Integer('i', 1)}, {S("b"), S("x")}}), "", true, 0, "", {"a", "b"}},
        {"wrong types are ignored",
         Dict({{S("aps"), Dict({{S("alert"), PropertyList::Integer('i', 5)},
                               {S("badge"), S("12")},
                               {S("sound"), Dict({{S("name"), S("x")}})}})},
               {S("extra"), S("e")}}),
         "", true, 0, "", {"extra"}},
        {"aps that is not a dictionary", Dict({{S("aps"), S("junk")}}), "", true, 0, "", {}},
        {"badge clamped", Dict({{S("aps"), Dict({{S("badge"), PropertyList::Integer('q', int64_t(1) << 40)}})}}), "", true,
         INT32_MAX, "", {}},
        {"show-view as text is not misread",
         Dict({{S("aps"), Dict({{S("alert"), Dict({{S("show-view"), S("false")}})}})}}), "", true, 0, "", {}},
    };
    for (const PayloadCase& c : cases)
    {
        RemoteNotificationRecord record;
        ASSERT_TRUE(ParseRemoteNotification(c.payload, record)) << c.name;
        EXPECT_EQ(record.alertBody, c.body) << c.name;
        EXPECT_EQ(record.hasAction, c.hasAction) << c.name;
        EXPECT_EQ(record.applicationIconBadgeNumber, c.badge) << c.name;
        EXPECT_EQ(record.soundName, c.sound) << c.name;
        std::vector<std::string> keys;
        if (record.userInfo)
        {
            for (const auto& entry : record.userInfo->Entries())
                keys.push_back(entry.first->Text());
        }
        EXPECT_EQ(keys, c.userInfoKeys) << c.name;
        EXPECT_EQ(record.userInfo == nullptr, c.userInfoKeys.empty()) << c.name;
    }
}

TEST_F(NotificationsFixture, RefusedPayloadsAreNotKept)
{
    PropertyListRef deep = S("x");
    for (int i = 0; i < 40; ++i)
        deep = Dict({{S("k"), deep}});
    RemoteNotificationRecord record;
    record.alertBody = "untouched";
    EXPECT_FALSE(ParseRemoteNotification(S("not a dictionary"), record));
    EXPECT_FALSE(ParseRemoteNotification(nullptr, record));
    EXPECT_FALSE(ParseRemoteNotification(deep, record));
    EXPECT_EQ(record.alertBody, "untouched");

    ShellAddRemoteNotification(deep);
    ShellAddRemoteNotification(nullptr);
    EXPECT_EQ(GetReceivedRemoteNotificationCount(), 0);
    ShellAddRemoteNotification(Dict({{S("aps"), Dict({{S("alert"), S("one")}})}}));
    ShellAddRemoteNotification(Dict({{S("aps"), Dict({{S("alert"), S("two")}})}}));
    ASSERT_EQ(GetReceivedRemoteNotificationCount(), 2);
    RemoteNotificationRecord* second = CopyReceivedRemoteNotification(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->alertBody, "two"); // arrival order
    DestroyRemoteNotification(second);
    EXPECT_EQ(CopyReceivedRemoteNotification(2), nullptr);
    EXPECT_EQ(CopyReceivedRemoteNotification(-1), nullptr);
    EXPECT_EQ(GetReceivedRemoteNotificationCount(), 2); // reading does not empty
}

TEST_F(NotificationsFixture, ReceivedListsAreBounded)
{
    uikit::LocalNotification n;
    for (size_t i = 0; i < kMaxReceivedNotifications + 3; ++i)
        ShellAddLocalNotification(n);
    EXPECT_EQ(size_t(GetReceivedLocalNotificationCount()), kMaxReceivedNotifications);
}

TEST_F(NotificationsFixture, TokenAndErrorAreReplacedAndBounded)
{
    const uint8_t first[] = {1, 2, 3};
    const uint8_t second[] = {9, 8};
    ShellSetDeviceToken(first, sizeof first);
    ShellSetDeviceToken(second, sizeof second);
    ASSERT_EQ(GetRemoteNotificationDeviceToken().size(), 2u);
    EXPECT_EQ(GetRemoteNotificationDeviceToken()[0], 9);
    std::vector<uint8_t> huge(kMaxDeviceTokenBytes + 1, 7);
    ShellSetDeviceToken(huge.data(), huge.size());
    EXPECT_EQ(GetRemoteNotificationDeviceToken().size(), 2u); // refused, old token kept

    ShellSetRemoteNotificationError("no network");
    EXPECT_EQ(GetRemoteNotificationError(), "no network");
    ShellSetRemoteNotificationError(nullptr);
    EXPECT_EQ(GetRemoteNotificationError(), "unknown error");
    // A long text made of two-byte characters is cut on a character boundary.
    std::string longText;
    for (size_t i = 0; i < kMaxNotificationErrorBytes; ++i)
        longText += "\xC3\xA9";
    longText = "x" + longText;
    ShellSetRemoteNotificationError(longText.c_str());
    EXPECT_EQ(GetRemoteNotificationError().size(), kMaxNotificationErrorBytes - 1);
}

TEST_F(NotificationsFixture, ScriptBuiltNotificationRoundTripsThroughTheScheduler)
{
    LocalNotificationHolder* holder = CreateLocalNotificationHolder();
    ASSERT_NE(holder->notification, nullptr);
    LocalNotificationSetFireDate(holder, 1234.5);
    LocalNotificationSetTimeZone(holder, "UTC");
    LocalNotificationSetRepeatInterval(holder, uikit::kCalendarUnitDay);
    LocalNotificationSetRepeatCalendar(holder, 8);
    LocalNotificationSetText(holder, kLocalNotificationAlertBody, "Your fire is out");
    LocalNotificationSetText(holder, kLocalNotificationAlertAction, "Relight");
    LocalNotificationSetText(holder, kLocalNotificationSoundName, LocalNotificationGetDefaultSoundName());
    LocalNotificationSetHasAction(holder, false);
    LocalNotificationSetBadgeNumber(holder, 3);
    EXPECT_TRUE(LocalNotificationSetUserInfo(holder, Dict({{S("level"), PropertyList::Integer('i', 2)}})));
    EXPECT_FALSE(LocalNotificationSetUserInfo(holder, S("not a dictionary")));

    ConnectLocalNotificationDelivery();
    uikit::LocalNotificationScheduler& scheduler = uikit::GetLocalNotificationScheduler();
    scheduler.CancelAll();
    scheduler.Schedule(*holder->notification);
    EXPECT_EQ(scheduler.FireDue(1234.0), 0u);
    EXPECT_EQ(scheduler.FireDue(1234.5), 1u);
    DestroyLocalNotificationHolder(holder);

    ASSERT_EQ(GetReceivedLocalNotificationCount(), 1);
    LocalNotificationHolder* received = CopyReceivedLocalNotification(0);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(LocalNotificationGetFireDate(received), 1234.5);
    EXPECT_STREQ(LocalNotificationGetTimeZone(received), "UTC");
    EXPECT_EQ(LocalNotificationGetRepeatInterval(received), uikit::kCalendarUnitDay);
    EXPECT_EQ(LocalNotificationGetRepeatCalendar(received), 8);
    EXPECT_STREQ(LocalNotificationGetText(received, kLocalNotificationAlertBody), "Your fire is out");
    EXPECT_STREQ(LocalNotificationGetText(received, kLocalNotificationAlertAction), "Relight");
    EXPECT_EQ(LocalNotificationGetText(received, kLocalNotificationAlertLaunchImage), nullptr);
    EXPECT_STREQ(LocalNotificationGetText(received, kLocalNotificationSoundName), "UILocalNotificationDefaultSoundName");
    EXPECT_FALSE(LocalNotificationGetHasAction(received));
    EXPECT_EQ(LocalNotificationGetBadgeNumber(received), 3);
    ASSERT_NE(LocalNotificationGetUserInfo(received), nullptr);
    EXPECT_EQ(LocalNotificationGetUserInfo(received)->Find("level")->IntegerValue(), 2);

    // Edits of the copy leave the received list alone.
    LocalNotificationSetText(received, kLocalNotificationAlertBody, nullptr);
    EXPECT_EQ(LocalNotificationGetText(received, kLocalNotificationAlertBody), nullptr);
    DestroyLocalNotificationHolder(received);
    LocalNotificationHolder* again = CopyReceivedLocalNotification(0);
    EXPECT_STREQ(LocalNotificationGetText(again, kLocalNotificationAlertBody), "Your fire is out");
    DestroyLocalNotificationHolder(again);
    EXPECT_EQ(CopyReceivedLocalNotification(1), nullptr);
    EXPECT_EQ(CopyReceivedLocalNotification(-1), nullptr);
}

TEST_F(NotificationsFixture, SettersCheckTheirInput)
{
    LocalNotificationHolder* holder = CreateLocalNotificationHolder();
    EXPECT_EQ(LocalNotificationGetRepeatCalendar(holder), 0); // current calendar: Gregorian
    LocalNotificationSetRepeatCalendar(holder, 4);
    for (int32_t bad : {11, -1, 1000})
    {
        LocalNotificationSetRepeatCalendar(holder, bad);
        EXPECT_EQ(LocalNotificationGetRepeatCalendar(holder), 4) << bad;
    }
    LocalNotificationSetText(holder, kLocalNotificationAlertBody, "ok");
    LocalNotificationSetText(holder, kLocalNotificationAlertBody, "bad \xC3\x28 utf-8");
    EXPECT_EQ(LocalNotificationGetText(holder, kLocalNotificationAlertBody), nullptr);
    LocalNotificationSetFireDate(holder, 10.0);
    LocalNotificationSetFireDate(holder, NAN);
    EXPECT_FALSE(holder->notification->fireDate.has_value());
    LocalNotificationSetTimeZone(holder, "../../etc/passwd");
    EXPECT_EQ(LocalNotificationGetTimeZone(holder), nullptr);
    DestroyLocalNotificationHolder(holder);
}

TEST_F(NotificationsFixture, WithoutThePlatformClassEveryOperationIsEmpty)
{
    uikit::SetLocalNotificationClassAvailable(false);
    LocalNotificationHolder* holder = CreateLocalNotificationHolder();
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->notification, nullptr);
    LocalNotificationSetFireDate(holder, 5.0);
    LocalNotificationSetText(holder, kLocalNotificationAlertBody, "x");
    LocalNotificationSetBadgeNumber(holder, 3);
    EXPECT_EQ(LocalNotificationGetFireDate(holder), 0.0);
    EXPECT_EQ(LocalNotificationGetText(holder, kLocalNotificationAlertBody), nullptr);
    EXPECT_EQ(LocalNotificationGetBadgeNumber(holder), 0);
    EXPECT_FALSE(LocalNotificationGetHasAction(holder));
    EXPECT_EQ(LocalNotificationGetRepeatCalendar(holder), 0);
    EXPECT_FALSE(LocalNotificationSetUserInfo(holder, Dict({})));
    DestroyLocalNotificationHolder(holder);
    EXPECT_EQ(LocalNotificationGetBadgeNumber(nullptr), 0);
    DestroyLocalNotificationHolder(nullptr);
}

TEST(NotificationConversions, DatesTicksAndNumberKinds)
{
    EXPECT_EQ(ReferenceSecondsToTicks(0.0), 631139040000000000LL);
    EXPECT_EQ(TicksToReferenceSeconds(631139040000000000LL), 0.0);
    EXPECT_EQ(ReferenceSecondsToTicks(1.5), 631139040015000000LL);
    EXPECT_EQ(ReferenceSecondsToTicks(-0.00000009), 631139040000000000LL); // truncated toward zero
    EXPECT_EQ(ReferenceSecondsToTicks(1e300), 3155378975999999999LL);
    EXPECT_EQ(ReferenceSecondsToTicks(-1e300), 0);
    EXPECT_EQ(ReferenceSecondsToTicks(NAN), 631139040000000000LL);

    const std::pair<char, ScriptNumberKind> kinds[] = {{'c', kScriptNumberBoolean}, {'d', kScriptNumberDouble},
                                                      {'f', kScriptNumberSingle},  {'i', kScriptNumberInt32},
                                                      {'q', kScriptNumberInt64},   {'Q', kScriptNumberNone},
                                                      {'I', kScriptNumberNone},    {'s', kScriptNumberNone}};
    for (const auto& [encoding, kind] : kinds)
        EXPECT_EQ(GetScriptNumberKind(encoding), kind) << encoding;

    for (int32_t i = 0; i < kCalendarTableSize; ++i)
        EXPECT_EQ(GetCalendarNumberForIdentifier(GetCalendarIdentifierForNumber(i)), i);
    EXPECT_STREQ(GetCalendarIdentifierForNumber(0), "gregorian");
    EXPECT_EQ(GetCalendarIdentifierForNumber(kCalendarTableSize), nullptr);
    EXPECT_EQ(GetCalendarNumberForIdentifier("coptic"), -1);
}
