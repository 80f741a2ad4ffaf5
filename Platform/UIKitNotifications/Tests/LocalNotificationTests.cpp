/*
 * Drives the notification scheduler with times chosen by each test, so nothing waits on a clock,
 * and checks the values a notification carries. The fixture's handler copies deliveries into a
 * list; a test schedules entries, calls FireDue with a time, then compares the deliveries and what
 * is left in the table. The remaining tests call NextFireDate directly and check the bounds on
 * time zone names, user info and property-list trees.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Platform/UIKitNotifications/LocalNotification.h"

using namespace uikit;

namespace
{
// The body must not be null, since it goes straight into a std::string. An empty fire date makes
// an entry that is due at any time.
LocalNotification Make(const char* body, std::optional<double> fireDate, int64_t repeat = kCalendarUnitNone)
{
    LocalNotification n;
    n.alertBody = std::string(body);
    n.fireDate = fireDate;
    n.repeatInterval = repeat;
    return n;
}

struct SchedulerFixture : ::testing::Test
{
    LocalNotificationScheduler scheduler;
    std::vector<LocalNotification> delivered;

    void SetUp() override
    {
        // A test that sets its own handler replaces this one and must push to the list itself, or
        // Bodies() stays empty.
        scheduler.SetDeliveryHandler([this](const LocalNotification& n) { delivered.push_back(n); });
    }

    std::vector<std::string> Bodies() const
    {
        std::vector<std::string> result;
        // The placeholder keeps a notification without a body apart from one whose body is an
        // empty text.
        for (const auto& n : delivered)
            result.push_back(n.alertBody.value_or("<none>"));
        return result;
    }
};
} // namespace

TEST_F(SchedulerFixture, FiresDueEntriesSoonestFirstWithTheirFields)
{
    LocalNotification late = Make("late", 300.0);
    LocalNotification early = Make("early", 100.0);
    early.soundName = std::string(kLocalNotificationDefaultSoundName);
    early.applicationIconBadgeNumber = 7;
    early.hasAction = false;
    early.userInfo = PropertyList::Dictionary({{PropertyList::String("k"), PropertyList::Integer('i', 3)}});
    // Scheduled in the reverse of date order, so the order seen below comes from the table's
    // sorting and not from insertion.
    scheduler.Schedule(late);
    scheduler.Schedule(early);
    scheduler.Schedule(Make("never", 1000.0));
    ASSERT_EQ(scheduler.Scheduled().size(), 3u);
    EXPECT_EQ(scheduler.Scheduled()[0].alertBody, "early");

    // The bound is inclusive: 99 is one second short of the first date, while 300 equals the
    // second date and fires it.
    EXPECT_EQ(scheduler.FireDue(99.0), 0u);
    EXPECT_EQ(scheduler.FireDue(300.0), 2u);
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"early", "late"}));
    EXPECT_TRUE(delivered[0] == early); // the copy keeps every field, user info included
    ASSERT_EQ(scheduler.Scheduled().size(), 1u);
    EXPECT_EQ(scheduler.Scheduled()[0].alertBody, "never");
}

TEST_F(SchedulerFixture, NoFireDateIsDueAtOnceAndPresentNowSkipsTheTable)
{
    scheduler.Schedule(Make("now", std::nullopt));
    // The fire date of 5000 plays no part here: the handler has run by the time PresentNow
    // returns, and no entry is added.
    scheduler.PresentNow(Make("presented", 5000.0));
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"presented"}));
    // Even a time far before the reference date fires an entry without a date, which then leaves
    // the table.
    EXPECT_EQ(scheduler.FireDue(-1e9), 1u);
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"presented", "now"}));
    EXPECT_TRUE(scheduler.Scheduled().empty());
}

TEST_F(SchedulerFixture, CancelRemovesEqualEntriesOnly)
{
    LocalNotification a = Make("a", 10.0);
    LocalNotification b = Make("b", 20.0);
    scheduler.Schedule(a);
    scheduler.Schedule(b);
    // Equal entries are not merged. The table now holds this one twice, and Cancel below removes
    // both and returns 2.
    scheduler.Schedule(a);
    // One differing field is enough to make a notification unequal, so cancelling this copy must
    // leave both originals alone.
    LocalNotification differentBadge = a;
    differentBadge.applicationIconBadgeNumber = 1;
    EXPECT_EQ(scheduler.Cancel(differentBadge), 0u);
    EXPECT_EQ(scheduler.Cancel(a), 2u);
    EXPECT_EQ(scheduler.FireDue(100.0), 1u);
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"b"}));
    // Puts an entry back so that CancelAll has something to drop; otherwise the last check would
    // pass on an empty table.
    scheduler.Schedule(a);
    scheduler.CancelAll();
    EXPECT_EQ(scheduler.FireDue(100.0), 0u);
}

TEST_F(SchedulerFixture, RepeatingEntryFiresOncePerCallAndMovesOn)
{
    scheduler.Schedule(Make("hourly", 0.0, kCalendarUnitHour));
    // The time is 18001 seconds. The occurrences at 0, 3600 and so on up to 18000 have passed, so
    // the entry moves to 21600, the first one later than now.
    EXPECT_EQ(scheduler.FireDue(3600.0 * 5 + 1), 1u); // five missed periods, one delivery
    ASSERT_EQ(scheduler.Scheduled().size(), 1u);
    EXPECT_EQ(*scheduler.Scheduled()[0].fireDate, 3600.0 * 6);
    // Firing exactly on the date moves the entry a full hour on to 25200. A next date equal to now
    // would make it due again at once.
    EXPECT_EQ(scheduler.FireDue(3600.0 * 6), 1u);
    EXPECT_EQ(*scheduler.Scheduled()[0].fireDate, 3600.0 * 7);
}

TEST_F(SchedulerFixture, HandlerMaySchedule)
{
    scheduler.SetDeliveryHandler([this](const LocalNotification& n) {
        delivered.push_back(n);
        // This changes the table while FireDue is still delivering, so FireDue must cope with an
        // insertion made from inside the handler. The test on the body stops the second delivery
        // from scheduling yet another entry.
        if (n.alertBody == "first")
            scheduler.Schedule(Make("second", 50.0));
    });
    scheduler.Schedule(Make("first", 1.0));
    // The new entry is dated 50, later than 10, so it waits for the next call.
    EXPECT_EQ(scheduler.FireDue(10.0), 1u);
    EXPECT_EQ(scheduler.FireDue(60.0), 1u);
    EXPECT_EQ(Bodies(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(SchedulerFixture, TableKeepsTheSoonest64)
{
    // Fills the table with the dates 100 to 163. A date later than all of them is refused, while
    // the date 1 gets in and pushes out 163, which leaves 162 at the back.
    for (int i = 0; i < 64; ++i)
        EXPECT_TRUE(scheduler.Schedule(Make("x", 100.0 + i)));
    EXPECT_FALSE(scheduler.Schedule(Make("latest", 1000.0)));
    EXPECT_TRUE(scheduler.Schedule(Make("soonest", 1.0)));
    ASSERT_EQ(scheduler.Scheduled().size(), 64u);
    EXPECT_EQ(scheduler.Scheduled().front().alertBody, "soonest");
    EXPECT_EQ(*scheduler.Scheduled().back().fireDate, 162.0);
}

TEST(LocalNotificationScheduler, NextFireDateByCalendarUnit)
{
    // 2001-01-31 00:00 UTC is 30 days after the reference date.
    const double jan31 = 30 * 86400.0;
    struct Case
    {
        int64_t unit;
        double fire;
        double now;
        double expected;
    };
    // The result is the first occurrence later than now: with a minute's repeat from 0, now = 60
    // gives 120, not 60. Months are counted from the original date, so 31 January clamps to 28
    // February but still reaches 31 March, 28 + 31 days on; stepping from the clamped date would
    // give 28 March. The year adds 365 days because 2001 is not a leap year.
    const Case cases[] = {
        {kCalendarUnitSecond, 0.0, 0.5, 1.0},
        {kCalendarUnitMinute, 0.0, 60.0, 120.0},
        {kCalendarUnitDay, 0.0, 86399.0, 86400.0},
        {kCalendarUnitWeekOfYear, 0.0, 1.0, 7 * 86400.0},
        {kCalendarUnitMonth, jan31, jan31, jan31 + 28 * 86400.0}, // clamped to 28 February
        {kCalendarUnitMonth, jan31, jan31 + 29 * 86400.0, jan31 + (28 + 31) * 86400.0}, // 31 March
        {kCalendarUnitYear, 0.0, 1.0, 365 * 86400.0},
        {kCalendarUnitDay, 500.0, 10.0, 500.0}, // not yet due: unchanged
    };
    for (const Case& c : cases)
    {
        std::optional<double> next = LocalNotificationScheduler::NextFireDate(c.fire, c.unit, c.now);
        ASSERT_TRUE(next.has_value()) << c.unit;
        EXPECT_EQ(*next, c.expected) << c.unit;
    }
    // An unknown unit, a time that is not finite or a span too wide to count gives no date at all.
    // NaN needs its own check, since each ordered comparison with it is false.
    EXPECT_FALSE(LocalNotificationScheduler::NextFireDate(0.0, 3, 1.0).has_value());
    EXPECT_FALSE(LocalNotificationScheduler::NextFireDate(0.0, kCalendarUnitDay, INFINITY).has_value());
    EXPECT_FALSE(LocalNotificationScheduler::NextFireDate(-1e300, kCalendarUnitMonth, 1e300).has_value());
    EXPECT_FALSE(LocalNotificationScheduler::NextFireDate(0.0, kCalendarUnitMonth, NAN).has_value());
}

TEST(LocalNotification, TimeZoneNamesAreChecked)
{
    LocalNotification n;
    n.SetTimeZoneName("UTC");
    EXPECT_EQ(n.timeZone, "UTC");
    const char* refused[] = {"../../etc/passwd", "Europe//Paris", "/etc/passwd", "No/Such_Zone", "", nullptr};
    for (const char* name : refused)
    {
        // Sets a valid zone first, so the check shows that a refused name clears the zone instead
        // of leaving the earlier one in place.
        n.SetTimeZoneName("UTC");
        n.SetTimeZoneName(name);
        EXPECT_FALSE(n.timeZone.has_value()) << (name ? name : "null");
    }
}

TEST(LocalNotification, UserInfoMustBeABoundedDictionary)
{
    LocalNotification n;
    auto dict = PropertyList::Dictionary({{PropertyList::String("a"), PropertyList::String("b")}});
    EXPECT_TRUE(n.SetUserInfo(dict));
    EXPECT_FALSE(n.SetUserInfo(PropertyList::String("not a dictionary")));
    PropertyListLimits tight;
    // The key and the value hold 1 + 8 = 9 bytes of text, over this limit of 4, so only the size
    // can be the reason for the refusal.
    tight.maxTextBytes = 4;
    EXPECT_FALSE(n.SetUserInfo(
        PropertyList::Dictionary({{PropertyList::String("a"), PropertyList::String("too long")}}), tight));
    // Both refused calls left the earlier dictionary in place. Null is accepted, and clears it.
    EXPECT_TRUE(PropertyList::Equal(n.userInfo, dict));
    EXPECT_TRUE(n.SetUserInfo(nullptr));
    EXPECT_EQ(n.userInfo, nullptr);
}

TEST(PropertyList, LimitsStopDeepAndWideTrees)
{
    // Twenty arrays around one leaf are too deep for the default limit but fit a depth of 32, so
    // depth alone decides here.
    PropertyListRef deep = PropertyList::String("leaf");
    for (int i = 0; i < 20; ++i)
        deep = PropertyList::Array({deep});
    EXPECT_FALSE(IsWithinLimits(deep));
    PropertyListLimits roomy;
    roomy.maxDepth = 32;
    EXPECT_TRUE(IsWithinLimits(deep, roomy));

    // All 5000 elements point to one object, so the limit has to count each visit and not each
    // distinct object.
    std::vector<PropertyListRef> many(5000, PropertyList::Integer('i', 1));
    EXPECT_FALSE(IsWithinLimits(PropertyList::Array(many)));
    EXPECT_FALSE(IsWithinLimits(PropertyList::Data(std::vector<uint8_t>(70 * 1024))));
}

TEST(PropertyList, DictionaryReplacesEqualKeysAndSkipsNil)
{
    // A later pair with an equal key replaces the earlier value, and a pair with a null value is
    // dropped, so three pairs leave one entry.
    auto d = PropertyList::Dictionary({{PropertyList::String("k"), PropertyList::Integer('i', 1)},
                                       {PropertyList::String("k"), PropertyList::Integer('i', 2)},
                                       {PropertyList::String("nil"), nullptr}});
    ASSERT_EQ(d->Entries().size(), 1u);
    EXPECT_EQ(d->Find("k")->IntegerValue(), 2);
    EXPECT_EQ(d->Find("nil"), nullptr);
    // The conversion saturates and maps NaN to 0. A plain cast of either value to an integer would
    // be undefined behaviour.
    EXPECT_EQ(PropertyList::Real('d', 1e300)->IntegerValue(), INT64_MAX);
    EXPECT_EQ(PropertyList::Real('d', NAN)->IntegerValue(), 0);
}
