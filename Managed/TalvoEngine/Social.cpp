/*
 * Builds the social records, gives them their default values and writes them as text, then
 * registers them with the runtime. The short constructors fill in defaults from SocialTexts, and
 * those of Achievement and Score do so by delegating to the full constructor. Each ToString
 * collects its parts as strings, with SocialTexts formatting flags and dates, and passes them to
 * JoinSocialTexts. The records share no changing state, so no order of calls is needed between
 * them.
 */
#include "Managed/TalvoEngine/Social.h"

#include <chrono>
#include <cstdio>
#include <initializer_list>

namespace TalvoEngine
{
namespace SocialPlatforms
{
namespace Impl
{
namespace
{
// Appends the parts from left to right, starting with the empty string. A null part counts as
// empty, so records holding null strings can still be written: an identifier "7", the separator
// and a null name give "7 - ".
System::String* JoinSocialTexts(std::initializer_list<System::String*> parts)
{
    System::String* text = System::String::Empty();
    for (System::String* part : parts)
        text = System::String::Concat(text, part != nullptr ? part : System::String::Empty());
    return text;
}

// This is 719162 days times 86400 seconds times 10,000,000 ticks, counted from the first day of
// year 1. DateText uses the same day count, so the two numbers belong together.
constexpr int64_t kUnixEpochTicks = 621355968000000000; // 1970-01-01 00:00:00
} // namespace

System::String* SocialTexts::DefaultUserName()
{
    return AOT_STRING("Nobody");
}

System::String* SocialTexts::DefaultUserID()
{
    return AOT_STRING("0");
}

System::String* SocialTexts::DefaultAchievementID()
{
    return AOT_STRING("unknown");
}

System::String* SocialTexts::DefaultLeaderboardText()
{
    return AOT_STRING("unknown");
}

System::String* SocialTexts::Separator()
{
    return AOT_STRING(" - ");
}

// Turns the seconds into ticks and adds them to the epoch: 86400 gives 1970-01-02 00:00:00.
// Negative seconds give dates before 1970.
System::DateTime SocialTexts::FromUnixSeconds(int64_t seconds)
{
    return System::DateTime(kUnixEpochTicks).AddTicks(seconds * System::DateTime::kTicksPerSecond);
}

// Splits the ticks into whole days and a second of the day, and drops fractions of a second. 90061
// seconds after the epoch is one day plus 3661 seconds, written as "01/02/1970 01:01:01".
System::String* SocialTexts::DateText(System::DateTime date)
{
    // The calendar date of the day count, then the time of day.
    const int64_t totalSeconds = date.get_Ticks() / System::DateTime::kTicksPerSecond;
    const int64_t secondOfDay = totalSeconds % 86400;
    // The tick count starts at 0001-01-01 while sys_days starts at 1970-01-01, so the distance
    // between them is subtracted. Zero ticks become day -719162, which is 01/01/0001.
    const std::chrono::year_month_day civil{
        std::chrono::sys_days{std::chrono::days{totalSeconds / 86400 - 719162}}}; // days since 1970-01-01
    const int year = static_cast<int>(civil.year());
    const unsigned month = static_cast<unsigned>(civil.month());
    const unsigned day = static_cast<unsigned>(civil.day());
    // A date with a four-digit year takes 19 characters and the final zero; the rest is spare
    // room.
    char text[48];
    // The month comes before the day, whatever the user's locale. For second 3661 the hour is 1,
    // the minute is 61 % 60 = 1 and the second is 1.
    std::snprintf(text, sizeof(text), "%02u/%02u/%04d %02d:%02d:%02d", month, day, year, static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return System::String::New(text);
}

// The capital letters match what .NET writes for a Boolean.
System::String* SocialTexts::BoolText(bool value)
{
    return value ? AOT_STRING("True") : AOT_STRING("False");
}

// ---- UserProfile and LocalUser ------------------------------------------------------------------

UserProfile::UserProfile()
{
    m_UserName = SocialTexts::DefaultUserName();
    m_ID = SocialTexts::DefaultUserID();
    m_IsFriend = false;
    m_State = 3;
    // Each default profile creates its own texture, and so does each LocalUser, whose constructor
    // runs this one first.
    m_Image = aot::New<Texture2D>(32, 32);
}

// Takes the values as they are, so a null name, identifier or image is stored as null.
UserProfile::UserProfile(System::String* name, System::String* id, bool isFriend, int32_t state, Texture2D* image)
{
    m_UserName = name;
    m_ID = id;
    m_IsFriend = isFriend;
    m_State = state;
    m_Image = image;
}

// Writes the identifier before the name, the reverse of the constructor's order. A default profile
// gives "0 - Nobody - False - 3"; the image is left out.
System::String* UserProfile::ToString()
{
    System::String* separator = SocialTexts::Separator();
    return JoinSocialTexts({m_ID, separator, m_UserName, separator, SocialTexts::BoolText(m_IsFriend), separator,
                            System::Int64ToString(m_State)});
}

LocalUser::LocalUser()
{
    // Starts with an empty array instead of null, so callers can read the length of the friends
    // list before SetFriends is called. The name, identifier, state and image come from the
    // UserProfile constructor.
    m_Friends = aot::Array<UserProfile*>::New(0);
    m_Authenticated = false;
    m_Underage = false;
}

// ---- Achievement and AchievementDescription -----------------------------------------------------

Achievement::Achievement(System::String* id, double percent, bool completed, bool hidden, System::DateTime lastReportedDate)
{
    m_Identifier = id;
    // The percentage and the completed flag are stored independently: 100 percent does not set the
    // flag.
    m_PercentCompleted = percent;
    m_Completed = completed;
    m_Hidden = hidden;
    m_LastReportedDate = lastReportedDate;
}

Achievement::Achievement(System::String* id, double percent) : Achievement(id, percent, false, false, System::DateTime()) {}

// Passes through the two-argument constructor to the full one, so the defaults for the flags and
// the date are written in one place.
Achievement::Achievement() : Achievement(SocialTexts::DefaultAchievementID(), 0.0) {}

// Writes identifier, percentage, completed, hidden and date in that order. An achievement without
// a report date ends in "01/01/0001 00:00:00".
System::String* Achievement::ToString()
{
    System::String* separator = SocialTexts::Separator();
    return JoinSocialTexts({m_Identifier, separator, System::DoubleToString(m_PercentCompleted), separator,
                            SocialTexts::BoolText(m_Completed), separator, SocialTexts::BoolText(m_Hidden), separator,
                            SocialTexts::DateText(m_LastReportedDate)});
}

AchievementDescription::AchievementDescription(System::String* id, System::String* title, Texture2D* image,
                                               System::String* achievedDescription,
                                               System::String* unachievedDescription, bool hidden, int32_t points)
{
    m_Identifier = id;
    m_Title = title;
    m_Image = image;
    m_AchievedDescription = achievedDescription;
    m_UnachievedDescription = unachievedDescription;
    m_Hidden = hidden;
    m_Points = points;
}

// Writes the points before the hidden flag, although the constructor takes them the other way
// round. An example is "a1 - Start - Done - Not yet - 10 - False"; the image is left out.
System::String* AchievementDescription::ToString()
{
    System::String* separator = SocialTexts::Separator();
    return JoinSocialTexts({m_Identifier, separator, m_Title, separator, m_AchievedDescription, separator,
                            m_UnachievedDescription, separator, System::Int64ToString(m_Points), separator,
                            SocialTexts::BoolText(m_Hidden)});
}

// ---- Score and Leaderboard ----------------------------------------------------------------------

Score::Score(System::String* leaderboardID, int64_t value, System::String* userID, System::DateTime date,
             System::String* formattedValue, int32_t rank)
{
    m_LeaderboardID = leaderboardID;
    m_Value = value;
    m_UserID = userID;
    m_Date = date;
    m_FormattedValue = formattedValue;
    m_Rank = rank;
}

// The date is the moment of construction, so two scores made one after the other can differ in it.
// Rank -1 sets a score without a given rank apart from ranks counted from zero or one.
Score::Score(System::String* leaderboardID, int64_t value)
    : Score(leaderboardID, value, SocialTexts::DefaultUserID(), System::DateTime::get_Now(), System::String::Empty(), -1)
{
}

// The leaderboard identifier appears under the label "Category". The number written is the raw
// value, and the formatted value does not appear: value 50 on board "b1" starts "Rank: '-1' Value:
// '50' Category: 'b1'" when the short constructor made it.
System::String* Score::ToString()
{
    return JoinSocialTexts({AOT_STRING("Rank: '"), System::Int64ToString(m_Rank), AOT_STRING("' Value: '"),
                            System::Int64ToString(m_Value), AOT_STRING("' Category: '"), m_LeaderboardID,
                            AOT_STRING("' PlayerID: '"), m_UserID, AOT_STRING("' Date: '"),
                            SocialTexts::DateText(m_Date), AOT_STRING("'")});
}

Leaderboard::Leaderboard()
{
    m_Identifier = SocialTexts::DefaultLeaderboardText();
    m_Title = SocialTexts::DefaultLeaderboardText();
    m_UserScope = 0;
    m_Range = Range(1, 10);
    m_TimeScope = 2;
    m_Loading = false;
    // A placeholder score keeps get_localUserScore from returning null on a new leaderboard. It
    // has value 0, rank -1 and the default user.
    m_LocalUserScore = aot::New<Score>(SocialTexts::DefaultLeaderboardText(), int64_t{0});
    m_MaxRange = 0;
    // Empty arrays let callers loop over the scores and the user filter before anything is set.
    m_Scores = aot::Array<Score*>::New(0);
    m_UserIDs = aot::Array<System::String*>::New(0);
}

// Writes the sizes of the score and filter arrays, not their contents. The setters accept null for
// both, so a null array is written as 0 here. A new leaderboard has "Range: [1,10] MaxRange: '0'
// Scores: '0'" in its text.
System::String* Leaderboard::ToString()
{
    return JoinSocialTexts({AOT_STRING("ID: '"), m_Identifier, AOT_STRING("' Title: '"), m_Title,
                            AOT_STRING("' Loading: '"), SocialTexts::BoolText(m_Loading), AOT_STRING("' Range: ["),
                            System::Int64ToString(m_Range.from), AOT_STRING(","), System::Int64ToString(m_Range.count),
                            AOT_STRING("] MaxRange: '"), System::Int64ToString(m_MaxRange),
                            AOT_STRING("' Scores: '"), System::Int64ToString(m_Scores != nullptr ? m_Scores->Length() : 0),
                            AOT_STRING("' UserScope: '"), System::Int64ToString(m_UserScope),
                            AOT_STRING("' TimeScope: '"), System::Int64ToString(m_TimeScope),
                            AOT_STRING("' UserFilter: '"),
                            System::Int64ToString(m_UserIDs != nullptr ? m_UserIDs->Length() : 0), AOT_STRING("'")});
}
} // namespace Impl
} // namespace SocialPlatforms
} // namespace TalvoEngine

using namespace TalvoEngine::SocialPlatforms;
using namespace TalvoEngine::SocialPlatforms::Impl;

// Range is registered under the outer namespace, whereas the records below go under its Impl
// namespace. The namespace texts have to follow the C++ ones by hand.
AOT_DEFINE_CLASS(Range, "TalvoEngine.SocialPlatforms", "Range")
{
    AOT_FIELD(from);
    AOT_FIELD(count);
}

AOT_DEFINE_CLASS(UserProfile, "TalvoEngine.SocialPlatforms.Impl", "UserProfile")
{
    // The flag makes the field private in the class data, while C++ code can reach it directly.
    AOT_FIELD(m_UserName).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_ID).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_IsFriend).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_State).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Image).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_userName);
    AOT_METHOD(get_id);
    AOT_METHOD(get_isFriend);
    AOT_METHOD(get_state);
    AOT_METHOD(get_image);
    AOT_METHOD(SetUserName);
    AOT_METHOD(SetUserID);
    AOT_METHOD(SetImage);
    // ToString overrides the method of System::Object, so it is registered as virtual.
    AOT_METHOD(ToString).Virtual();
}

// Lists only what LocalUser adds; the name, identifier and ToString are registered with its base,
// UserProfile.
AOT_DEFINE_CLASS(LocalUser, "TalvoEngine.SocialPlatforms.Impl", "LocalUser")
{
    AOT_FIELD(m_Friends).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Authenticated).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Underage).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_friends);
    AOT_METHOD(get_authenticated);
    AOT_METHOD(get_underage);
    AOT_METHOD(SetFriends);
    AOT_METHOD(SetAuthenticated);
    AOT_METHOD(SetUnderage);
}

AOT_DEFINE_CLASS(Achievement, "TalvoEngine.SocialPlatforms.Impl", "Achievement")
{
    AOT_FIELD(m_Completed).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Hidden).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_LastReportedDate).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Identifier).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_PercentCompleted).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_id);
    AOT_METHOD(set_id);
    AOT_METHOD(get_percentCompleted);
    AOT_METHOD(set_percentCompleted);
    AOT_METHOD(get_completed);
    AOT_METHOD(get_hidden);
    AOT_METHOD(get_lastReportedDate);
    AOT_METHOD(ToString).Virtual();
}

AOT_DEFINE_CLASS(AchievementDescription, "TalvoEngine.SocialPlatforms.Impl", "AchievementDescription")
{
    AOT_FIELD(m_Title).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Image).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_AchievedDescription).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_UnachievedDescription).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Hidden).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Points).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Identifier).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_id);
    AOT_METHOD(set_id);
    AOT_METHOD(get_title);
    AOT_METHOD(get_image);
    AOT_METHOD(get_achievedDescription);
    AOT_METHOD(get_unachievedDescription);
    AOT_METHOD(get_hidden);
    AOT_METHOD(get_points);
    AOT_METHOD(SetImage);
    AOT_METHOD(ToString).Virtual();
}

AOT_DEFINE_CLASS(Score, "TalvoEngine.SocialPlatforms.Impl", "Score")
{
    AOT_FIELD(m_Date).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_FormattedValue).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_UserID).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Rank).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_LeaderboardID).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Value).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_leaderboardID);
    AOT_METHOD(set_leaderboardID);
    AOT_METHOD(get_value);
    AOT_METHOD(set_value);
    AOT_METHOD(get_date);
    AOT_METHOD(get_formattedValue);
    AOT_METHOD(get_userID);
    AOT_METHOD(get_rank);
    AOT_METHOD(ToString).Virtual();
}

// The names keep the mixed style of the class: set_ for the property setters, and Set for the
// other methods that replace stored values.
AOT_DEFINE_CLASS(Leaderboard, "TalvoEngine.SocialPlatforms.Impl", "Leaderboard")
{
    AOT_FIELD(m_Loading).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_LocalUserScore).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_MaxRange).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Scores).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Title).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_UserIDs).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Identifier).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_UserScope).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Range).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_TimeScope).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_id);
    AOT_METHOD(set_id);
    AOT_METHOD(get_userScope);
    AOT_METHOD(set_userScope);
    AOT_METHOD(get_range);
    AOT_METHOD(set_range);
    AOT_METHOD(get_timeScope);
    AOT_METHOD(set_timeScope);
    AOT_METHOD(get_loading);
    AOT_METHOD(get_localUserScore);
    AOT_METHOD(get_maxRange);
    AOT_METHOD(get_scores);
    AOT_METHOD(get_title);
    AOT_METHOD(SetLocalUserScore);
    AOT_METHOD(SetMaxRange);
    AOT_METHOD(SetScores);
    AOT_METHOD(SetTitle);
    AOT_METHOD(GetUserFilter);
    AOT_METHOD(ToString).Virtual();
}
