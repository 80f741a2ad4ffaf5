/*
 * Declares mutable records whose accessors read or replace one stored value and do nothing else.
 * Strings, textures and arrays are held as pointers, and getters return the stored pointer, so a
 * caller who changes an array changes the record's own data. No setter checks its argument or
 * updates a related field. LocalUser extends UserProfile, and Leaderboard holds Score objects and
 * a Range; the other records stand alone. SocialTexts supplies the defaults and the formatting
 * that the constructors and ToString methods share.
 */
#pragma once

// The plain social records scripts receive from the Game Center platform: user profiles
// and the local user, achievements and their descriptions, scores and leaderboards.

#include "Managed/TalvoEngine/Texture.h"
#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotDateTime.h"

namespace TalvoEngine
{
namespace SocialPlatforms
{
// A start and a number of entries, passed by value. A default Range is 0/0, whereas a new
// Leaderboard uses 1/10.
struct Range
{
    AOT_STRUCT(Range)
    Range() = default;
    // The second argument is a count, not a last position. In from(from), the outer name is the
    // field and the inner one the parameter.
    Range(int32_t from, int32_t valueCount) : from(from), count(valueCount) {}
    int32_t from = 0;
    int32_t count = 0;
};
// Two 32-bit fields and nothing else: a further field, or a virtual method, would stop the build
// here.
static_assert(sizeof(Range) == 8);

namespace Impl
{
// Texts the records start with and write.
struct SocialTexts
{
    static System::String* DefaultUserName();
    static System::String* DefaultUserID();
    static System::String* DefaultAchievementID();
    static System::String* DefaultLeaderboardText();
    // Stands between the fields in the profile and achievement texts; scores and leaderboards use
    // labels instead.
    static System::String* Separator();
    // 1970-01-01 00:00:00 plus whole seconds.
    static System::DateTime FromUnixSeconds(int64_t seconds);
    // Month, day, year and a 24-hour time, to the whole second.
    static System::String* DateText(System::DateTime date);
    static System::String* BoolText(bool value);
};

// Not final, because LocalUser derives from it. There are setters for the name, identifier and
// image, while the friend flag and the state are set by the constructors.
class UserProfile : public System::Object
{
    AOT_CLASS(UserProfile, System::Object)
    // The default name and identifier, not a friend, state 3 (offline) and a 32 x 32 image.
    UserProfile();
    UserProfile(System::String* name, System::String* id, bool isFriend, int32_t state, Texture2D* image);

    System::String* get_userName() { return m_UserName; }
    System::String* get_id() { return m_ID; }
    bool get_isFriend() { return m_IsFriend; }
    int32_t get_state() { return m_State; }
    Texture2D* get_image() { return m_Image; }
    void SetUserName(System::String* name) { m_UserName = name; }
    void SetUserID(System::String* id) { m_ID = id; }
    void SetImage(Texture2D* image) { m_Image = image; }
    System::String* ToString() override;

    System::String* m_UserName;
    System::String* m_ID;
    bool m_IsFriend;
    // A plain number, not an enum type, so the constructor accepts values outside the known
    // states.
    int32_t m_State;
    Texture2D* m_Image;
};

class LocalUser final : public UserProfile
{
    AOT_CLASS(LocalUser, UserProfile)
    LocalUser();

    aot::Array<UserProfile*>* get_friends() { return m_Friends; }
    bool get_authenticated() { return m_Authenticated; }
    bool get_underage() { return m_Underage; }
    // Replaces the whole list; the old array is not changed, so a caller who still holds it keeps
    // the old friends.
    void SetFriends(aot::Array<UserProfile*>* friends) { m_Friends = friends; }
    void SetAuthenticated(bool value) { m_Authenticated = value; }
    void SetUnderage(bool value) { m_Underage = value; }

    aot::Array<UserProfile*>* m_Friends;
    // Independent of the profile data: setting it to true does not fill in the name, identifier or
    // friends.
    bool m_Authenticated;
    bool m_Underage;
};

class Achievement final : public System::Object
{
    AOT_CLASS(Achievement, System::Object)
    Achievement(System::String* id, double percent, bool completed, bool hidden, System::DateTime lastReportedDate);
    // Not completed, not hidden, the earliest date.
    Achievement(System::String* id, double percent);
    Achievement();

    System::String* get_id() { return m_Identifier; }
    void set_id(System::String* id) { m_Identifier = id; }
    double get_percentCompleted() { return m_PercentCompleted; }
    // Stores the number without limiting it to 0 to 100, and leaves the completed flag and the
    // report date as they were.
    void set_percentCompleted(double value) { m_PercentCompleted = value; }
    bool get_completed() { return m_Completed; }
    bool get_hidden() { return m_Hidden; }
    System::DateTime get_lastReportedDate() { return m_LastReportedDate; }
    System::String* ToString() override;

    // No setter exists for this flag, the hidden flag or the date; the constructors give them
    // their values.
    bool m_Completed;
    bool m_Hidden;
    System::DateTime m_LastReportedDate;
    System::String* m_Identifier;
    double m_PercentCompleted;
};

// The text side of an achievement. It has no link to an Achievement object; the identifier is the
// value the two have in common.
class AchievementDescription final : public System::Object
{
    AOT_CLASS(AchievementDescription, System::Object)
    AchievementDescription(System::String* id, System::String* title, Texture2D* image, System::String* achievedDescription,
                           System::String* unachievedDescription, bool hidden, int32_t points);

    System::String* get_id() { return m_Identifier; }
    void set_id(System::String* id) { m_Identifier = id; }
    System::String* get_title() { return m_Title; }
    Texture2D* get_image() { return m_Image; }
    System::String* get_achievedDescription() { return m_AchievedDescription; }
    System::String* get_unachievedDescription() { return m_UnachievedDescription; }
    bool get_hidden() { return m_Hidden; }
    int32_t get_points() { return m_Points; }
    // Lets the image be supplied after construction; until then get_image returns what the
    // constructor was given.
    void SetImage(Texture2D* image) { m_Image = image; }
    System::String* ToString() override;

    System::String* m_Title;
    Texture2D* m_Image;
    // Both texts are stored side by side, and this class does not choose between them; the caller
    // picks one by the achievement's progress.
    System::String* m_AchievedDescription;
    System::String* m_UnachievedDescription;
    bool m_Hidden;
    int32_t m_Points;
    System::String* m_Identifier;
};

class Score final : public System::Object
{
    AOT_CLASS(Score, System::Object)
    Score(System::String* leaderboardID, int64_t value, System::String* userID, System::DateTime date,
          System::String* formattedValue, int32_t rank);
    // The default user, now, no formatted value and rank -1.
    Score(System::String* leaderboardID, int64_t value);

    System::String* get_leaderboardID() { return m_LeaderboardID; }
    void set_leaderboardID(System::String* value) { m_LeaderboardID = value; }
    int64_t get_value() { return m_Value; }
    // Changes only the number. The formatted value, date and rank keep describing the old one.
    void set_value(int64_t value) { m_Value = value; }
    System::DateTime get_date() { return m_Date; }
    System::String* get_formattedValue() { return m_FormattedValue; }
    System::String* get_userID() { return m_UserID; }
    int32_t get_rank() { return m_Rank; }
    System::String* ToString() override;

    System::DateTime m_Date;
    // Text supplied by the creator, not worked out from m_Value; the short constructor leaves it
    // empty.
    System::String* m_FormattedValue;
    System::String* m_UserID;
    int32_t m_Rank;
    System::String* m_LeaderboardID;
    int64_t m_Value;
};

// Holds the query settings, such as scopes, range and user filter, next to the results. Changing a
// setting does not clear or reload the scores already stored.
class Leaderboard final : public System::Object
{
    AOT_CLASS(Leaderboard, System::Object)
    // The default identifier and title, everybody, range 1/10, all time, nothing loaded.
    Leaderboard();

    System::String* get_id() { return m_Identifier; }
    void set_id(System::String* value) { m_Identifier = value; }
    int32_t get_userScope() { return m_UserScope; }
    void set_userScope(int32_t value) { m_UserScope = value; }
    Range get_range() { return m_Range; }
    void set_range(Range value) { m_Range = value; }
    int32_t get_timeScope() { return m_TimeScope; }
    void set_timeScope(int32_t value) { m_TimeScope = value; }
    bool get_loading() { return m_Loading; }
    Score* get_localUserScore() { return m_LocalUserScore; }
    // Unsigned, unlike the int32 fields of Range, so mind the sign when comparing the two.
    uint32_t get_maxRange() { return m_MaxRange; }
    aot::Array<Score*>* get_scores() { return m_Scores; }
    System::String* get_title() { return m_Title; }
    void SetLocalUserScore(Score* score) { m_LocalUserScore = score; }
    void SetMaxRange(uint32_t value) { m_MaxRange = value; }
    void SetScores(aot::Array<Score*>* scores) { m_Scores = scores; }
    void SetTitle(System::String* title) { m_Title = title; }
    aot::Array<System::String*>* GetUserFilter() { return m_UserIDs; }
    void SetUserFilter(aot::Array<System::String*>* userIDs) { m_UserIDs = userIDs; }
    System::String* ToString() override;

    // Set to false by the constructor; the class has a getter for it but no setter.
    bool m_Loading;
    Score* m_LocalUserScore;
    uint32_t m_MaxRange;
    aot::Array<Score*>* m_Scores;
    System::String* m_Title;
    // The identifiers behind GetUserFilter and SetUserFilter. Empty on a new leaderboard, and null
    // if a caller sets it so.
    aot::Array<System::String*>* m_UserIDs;
    System::String* m_Identifier;
    int32_t m_UserScope;
    Range m_Range;
    // A new leaderboard starts with 2, all time, while m_UserScope starts with 0, everybody.
    int32_t m_TimeScope;
};
} // namespace Impl
} // namespace SocialPlatforms
} // namespace TalvoEngine
