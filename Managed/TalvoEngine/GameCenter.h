#pragma once

// The scripts' Game Center platform: authentication of the local player, its name, id and
// image, the Game Center screens and the friends list. The engine answers asynchronous
// requests through the static callback methods below, which it finds by name.

#include "Managed/TalvoEngine/Object.h"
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
};

// One achievement of the local player as the engine reports it.
struct GcAchievementData
{
    AOT_STRUCT(GcAchievementData)
    System::String* m_Identifier;
    double m_PercentCompleted;
    int32_t m_Completed;
    int32_t m_Hidden;
    int32_t m_LastReportedDate; // seconds since 1970
};
static_assert(offsetof(GcAchievementData, m_PercentCompleted) == 8 && offsetof(GcAchievementData, m_LastReportedDate) == 24 &&
              sizeof(GcAchievementData) == 32);

class GameCenterPlatform final : public System::Object
{
    AOT_CLASS(GameCenterPlatform, System::Object)
    GameCenterPlatform() {}

    // Answers whether the request succeeded.
    class ResultCallback;

    // The callback runs once the engine knows the answer (at once, or in a later frame).
    static void Authenticate(ResultCallback* callback);
    static bool get_authenticated();
    static System::String* get_userName();
    static System::String* get_userID();
    static bool get_underage();
    static Texture2D* get_image();
    static void ShowAchievementsUI();
    static void ShowLeaderboardUI();
    static void ShowLeaderboardUI(System::String* leaderboardID, int32_t timeScope);
    // The callback hears false when the player is not authenticated.
    static void LoadFriends(ResultCallback* callback);
    static int32_t get_friendCount() { return s_FriendCount; }
    // The callback hears whether the load succeeded; the achievements are then in
    // get_achievements (empty after a failure).
    static void LoadAchievements(ResultCallback* callback);
    static aot::Array<GcAchievementData>* get_achievements() { return s_Achievements; }
    // progress in percent; the callback hears whether the kit stored it.
    static void ReportProgress(System::String* identifier, double progress, ResultCallback* callback);
    static void ResetAllAchievements(ResultCallback* callback);
    static void ShowDefaultAchievementCompletionBanner(bool value);
    static void LoadAchievementDescriptions(ResultCallback* callback);
    static int32_t get_achievementDescriptionCount() { return s_DescriptionCount; }

    // Called by the engine.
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
    static int32_t s_FriendCount;
    static ResultCallback* s_AchievementsCallback;
    static ResultCallback* s_ProgressCallback;
    static ResultCallback* s_ResetCallback;
    static ResultCallback* s_DescriptionsCallback;
    static aot::Array<GcAchievementData>* s_Achievements;
    static int32_t s_DescriptionCount;
};

class GameCenterPlatform::ResultCallback final : public aot::DelegateOf<void(bool)>
{
    AOT_CLASS(ResultCallback, aot::DelegateOf<void(bool)>)
    ResultCallback() {}
};
} // namespace GameCenter
} // namespace SocialPlatforms
} // namespace TalvoEngine
