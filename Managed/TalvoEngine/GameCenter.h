#pragma once

// The scripts' Game Center platform: authentication of the local player, its name, id and
// image, the Game Center screens, friends, users, achievements, scores and leaderboards.
// The engine answers asynchronous requests through the static callback methods below,
// which it finds by name; requests that need a signed-in player answer at once without it.

#include "Managed/TalvoEngine/Object.h"
#include "Managed/TalvoEngine/Social.h"
#include "Managed/TalvoEngine/Texture.h"
#include "Platform/AotRuntime/AotCorlib.h"
#include "Platform/AotRuntime/AotDelegate.h"

namespace TalvoEngine
{
namespace SocialPlatforms
{
namespace GameCenter
{
struct GameCenterPlatformCalls
{
    static constexpr char Internal_Authenticate[] = "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticate()";
    static constexpr char Internal_Authenticated[] = "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Authenticated()";
    static constexpr char Internal_UserName[] = "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName()";
    static constexpr char Internal_UserID[] = "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID()";
    static constexpr char Internal_Underage[] = "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_Underage()";
    static constexpr char Internal_UserImage[] = "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserImage()";
    static constexpr char Internal_ShowAchievementsUI[] = "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI()";
    static constexpr char Internal_ShowLeaderboardUI[] = "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI()";
    static constexpr char Internal_ShowSpecificLeaderboardUI[] =
        "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowSpecificLeaderboardUI(System.String,System.Int32)";
    static constexpr char Internal_LoadFriends[] = "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadFriends()";
    static constexpr char Internal_LoadAchievementDescriptions[] =
        "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievementDescriptions()";
    static constexpr char Internal_LoadAchievements[] = "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadAchievements()";
    static constexpr char Internal_ReportProgress[] =
        "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportProgress(System.String,System.Double)";
    static constexpr char Internal_ResetAllAchievements[] =
        "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ResetAllAchievements()";
    static constexpr char Internal_ShowDefaultAchievementBanner[] =
        "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowDefaultAchievementBanner(System.Boolean)";
    static constexpr char Internal_ReportScore[] =
        "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ReportScore(System.Int64,System.String)";
    static constexpr char Internal_LoadScores[] =
        "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadScores(System.String)";
    static constexpr char Internal_LoadUsers[] =
        "TalvoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers(System.String[])";
    static constexpr char Leaderboard_LoadScores[] =
        "TalvoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScores(System.String,System.Int32,System.Int32,"
        "System.Int32,System.Int32)";
    static constexpr char Leaderboard_LoadScoresWithUsers[] =
        "TalvoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Internal_LoadScoresWithUsers(System.String,System.Int32,"
        "System.String[])";
    static constexpr char Leaderboard_Loading[] = "TalvoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Loading()";
    static constexpr char Leaderboard_Dispose[] = "TalvoEngine.SocialPlatforms.GameCenter.GcLeaderboard::Dispose()";
};

// One achievement of the local player as the engine reports it.
struct GcAchievementData
{
    AOT_STRUCT(GcAchievementData)
    Impl::Achievement* ToAchievement();

    System::String* m_Identifier;
    double m_PercentCompleted;
    int32_t m_Completed;
    int32_t m_Hidden;
    int32_t m_LastReportedDate; // seconds since 1970
};
static_assert(offsetof(GcAchievementData, m_PercentCompleted) == 8 && offsetof(GcAchievementData, m_LastReportedDate) == 24 &&
              sizeof(GcAchievementData) == 32);

// One achievement description as the engine reports it.
struct GcAchievementDescriptionData
{
    AOT_STRUCT(GcAchievementDescriptionData)
    Impl::AchievementDescription* ToAchievementDescription();

    System::String* m_Identifier;
    System::String* m_Title;
    Texture2D* m_Image;
    System::String* m_AchievedDescription;
    System::String* m_UnachievedDescription;
    int32_t m_Hidden;
    int32_t m_Points;
};
static_assert(offsetof(GcAchievementDescriptionData, m_Hidden) == 40 && sizeof(GcAchievementDescriptionData) == 48);

// One score: the 64-bit value in two halves, the date in whole seconds since 1970.
struct GcScoreData
{
    AOT_STRUCT(GcScoreData)
    Impl::Score* ToScore();

    System::String* m_Category;
    int32_t m_ValueLow;
    int32_t m_ValueHigh;
    int32_t m_Date;
    System::String* m_FormattedValue;
    System::String* m_PlayerID;
    int32_t m_Rank;
};
static_assert(offsetof(GcScoreData, m_ValueLow) == 8 && offsetof(GcScoreData, m_FormattedValue) == 24 &&
              offsetof(GcScoreData, m_Rank) == 40 && sizeof(GcScoreData) == 48);

// One player: a friend only when the flag is exactly 1.
struct GcUserProfileData
{
    AOT_STRUCT(GcUserProfileData)
    Impl::UserProfile* ToUserProfile();

    System::String* userName;
    System::String* userID;
    int32_t isFriend;
    Texture2D* image;
};
static_assert(offsetof(GcUserProfileData, image) == 24 && sizeof(GcUserProfileData) == 32);

// A leaderboard load in flight: the engine's native leaderboard and the board it fills.
class GcLeaderboard final : public System::Object
{
    AOT_CLASS(GcLeaderboard, System::Object)
    explicit GcLeaderboard(Impl::Leaderboard* board) : m_InternalLeaderboard(0), m_GenericLeaderboard(board) {}

    bool Contains(Impl::Leaderboard* board) { return m_GenericLeaderboard == board; }
    void SetScores(aot::Array<GcScoreData>* scoreDatas);
    void SetLocalScore(GcScoreData scoreData);
    void SetMaxRange(uint32_t maxRange);
    void SetTitle(System::String* title);
    void Internal_LoadScores(System::String* category, int32_t from, int32_t count, int32_t playerScope, int32_t timeScope);
    void Internal_LoadScoresWithUsers(System::String* category, int32_t timeScope, aot::Array<System::String*>* userIDs);
    bool Loading();
    void Dispose();
    void Finalize() override;

    intptr_t m_InternalLeaderboard; // the engine's holder, set by the engine
    Impl::Leaderboard* m_GenericLeaderboard;
};

class GameCenterPlatform final : public System::Object
{
    AOT_CLASS(GameCenterPlatform, System::Object)
    GameCenterPlatform() {}

    // Answers whether the request succeeded.
    class ResultCallback;
    // Hand over what was loaded (an empty array when nothing could be).
    class AchievementsCallback;
    class AchievementDescriptionsCallback;
    class UsersCallback;
    class ScoresCallback;

    // The callback runs once the engine knows the answer (at once, or in a later frame).
    // The user is the local user the script authenticates; the platform has only one.
    static void Authenticate(Impl::LocalUser* user, ResultCallback* callback);
    static bool get_authenticated();
    static System::String* get_userName();
    static System::String* get_userID();
    static bool get_underage();
    static Texture2D* get_image();
    static void ShowAchievementsUI();
    static void ShowLeaderboardUI();
    static void ShowLeaderboardUI(System::String* leaderboardID, int32_t timeScope);
    // The engine answers false when the player is not authenticated.
    static void LoadFriends(Impl::LocalUser* user, ResultCallback* callback);
    // Without an authenticated player the callback hears an empty array at once.
    static void LoadAchievements(AchievementsCallback* callback);
    static void LoadAchievementDescriptions(AchievementDescriptionsCallback* callback);
    // progress in percent; the callback hears whether the kit stored it (false at once
    // without an authenticated player).
    static void ReportProgress(System::String* identifier, double progress, ResultCallback* callback);
    static void ResetAllAchievements(ResultCallback* callback);
    static void ShowDefaultAchievementCompletionBanner(bool value);

    // Users, scores and leaderboards. Requests before authentication are answered at once.
    static Impl::LocalUser* get_localUser();
    static bool VerifyAuthentication();
    static void LoadUsers(aot::Array<System::String*>* userIDs, UsersCallback* callback);
    static void ReportScore(int64_t score, System::String* board, ResultCallback* callback);
    static void LoadScores(System::String* category, ScoresCallback* callback);
    static void LoadScores(Impl::Leaderboard* board, ResultCallback* callback);
    static bool GetLoading(Impl::Leaderboard* board);
    static Impl::Leaderboard* CreateLeaderboard();
    static Impl::Achievement* CreateAchievement();
    // The last friends list and description cache the engine filled.
    static aot::Array<Impl::UserProfile*>* get_friends()
    {
        MakeEmptyLists();
        return s_Friends;
    }
    static aot::Array<Impl::AchievementDescription*>* get_achievementDescriptions()
    {
        MakeEmptyLists();
        return s_AchievementDescriptions;
    }
    // What the class's static constructor does before any of its members is used: the
    // friends, users, description cache and leaderboard lists start empty (a list put back
    // to null starts empty again).
    static void MakeEmptyLists();

    // Called by the engine.
    static void PopulateLocalUser();
    static void ClearUsers(int32_t size);
    static void SetUser(GcUserProfileData data, int32_t index);
    static void SetFriends(GcUserProfileData data, int32_t index);
    static void SetFriendImage(Texture2D* texture, int32_t index);
    static void SetUserImage(Texture2D* texture, int32_t index);
    static void SafeSetUserImage(aot::Array<Impl::UserProfile*>*& array, Texture2D* texture, int32_t index);
    static void TriggerUsersCallbackWrapper();
    static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
    static void SetAchievementDescriptionImage(Texture2D* texture, int32_t index);
    static void ScoreCallbackWrapper(int32_t result);
    static void ScoreLoaderCallbackWrapper(aot::Array<GcScoreData>* scoreDatas);
    static void LeaderboardCallbackWrapper(int32_t result);
    static void AuthenticateCallbackWrapper(int32_t result);
    static void FriendsCallbackWrapper(int32_t result);
    static void ClearFriends(int32_t count);
    static void TriggerFriendsCallbackWrapper(int32_t result);
    static void AchievementCallbackWrapper(aot::Array<GcAchievementData>* achievements);
    static void ProgressCallbackWrapper(int32_t result);
    static void TriggerResetAchievementCallback(int32_t result);
    static void ClearAchievementDescriptions(int32_t count);
    static void TriggerAchievementDescriptionCallback();

    static ResultCallback* s_AuthenticateCallback;
    static ResultCallback* s_FriendsCallback;
    static AchievementsCallback* s_AchievementsCallback;
    static ResultCallback* s_ProgressCallback;
    static ResultCallback* s_ResetCallback;
    static AchievementDescriptionsCallback* s_DescriptionsCallback;
    static UsersCallback* s_UsersCallback;
    static ResultCallback* s_ScoreCallback;
    static ScoresCallback* s_ScoreLoaderCallback;
    static ResultCallback* s_LeaderboardCallback;
    static Impl::LocalUser* s_LocalUser;
    static aot::Array<Impl::UserProfile*>* s_Friends;
    static aot::Array<Impl::UserProfile*>* s_Users;
    static aot::Array<Impl::AchievementDescription*>* s_AchievementDescriptions;
    static aot::Array<GcLeaderboard*>* s_Leaderboards;
};

class GameCenterPlatform::ResultCallback final : public aot::DelegateOf<void(bool)>
{
    AOT_CLASS(ResultCallback, aot::DelegateOf<void(bool)>)
    ResultCallback() {}
};
class GameCenterPlatform::AchievementsCallback final : public aot::DelegateOf<void(aot::Array<Impl::Achievement*>*)>
{
    AOT_CLASS(AchievementsCallback, aot::DelegateOf<void(aot::Array<Impl::Achievement*>*)>)
    AchievementsCallback() {}
};

class GameCenterPlatform::AchievementDescriptionsCallback final
    : public aot::DelegateOf<void(aot::Array<Impl::AchievementDescription*>*)>
{
    AOT_CLASS(AchievementDescriptionsCallback, aot::DelegateOf<void(aot::Array<Impl::AchievementDescription*>*)>)
    AchievementDescriptionsCallback() {}
};

class GameCenterPlatform::UsersCallback final : public aot::DelegateOf<void(aot::Array<Impl::UserProfile*>*)>
{
    AOT_CLASS(UsersCallback, aot::DelegateOf<void(aot::Array<Impl::UserProfile*>*)>)
    UsersCallback() {}
};

class GameCenterPlatform::ScoresCallback final : public aot::DelegateOf<void(aot::Array<Impl::Score*>*)>
{
    AOT_CLASS(ScoresCallback, aot::DelegateOf<void(aot::Array<Impl::Score*>*)>)
    ScoresCallback() {}
};
} // namespace GameCenter
} // namespace SocialPlatforms
} // namespace TalvoEngine
