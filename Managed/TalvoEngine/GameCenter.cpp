#include "Managed/TalvoEngine/GameCenter.h"

namespace TalvoEngine
{
namespace SocialPlatforms
{
namespace GameCenter
{
GameCenterPlatform::ResultCallback* GameCenterPlatform::s_AuthenticateCallback = nullptr;
GameCenterPlatform::ResultCallback* GameCenterPlatform::s_FriendsCallback = nullptr;
int32_t GameCenterPlatform::s_FriendCount = 0;
GameCenterPlatform::ResultCallback* GameCenterPlatform::s_AchievementsCallback = nullptr;
GameCenterPlatform::ResultCallback* GameCenterPlatform::s_ProgressCallback = nullptr;
GameCenterPlatform::ResultCallback* GameCenterPlatform::s_ResetCallback = nullptr;
GameCenterPlatform::ResultCallback* GameCenterPlatform::s_DescriptionsCallback = nullptr;
aot::Array<GcAchievementData>* GameCenterPlatform::s_Achievements = nullptr;
int32_t GameCenterPlatform::s_DescriptionCount = 0;

namespace
{
// Takes the pending callback and runs it once.
void Answer(GameCenterPlatform::ResultCallback*& slot, bool result)
{
    GameCenterPlatform::ResultCallback* callback = slot;
    slot = nullptr;
    if (callback != nullptr)
        callback->Invoke(result);
}
} // namespace

void GameCenterPlatform::Authenticate(ResultCallback* callback)
{
    s_AuthenticateCallback = callback;
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_Authenticate)();
}

bool GameCenterPlatform::get_authenticated()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(), GameCenterPlatformCalls::Internal_Authenticated)());
}

System::String* GameCenterPlatform::get_userName()
{
    return AOT_ICALL(System::String* (*)(), GameCenterPlatformCalls::Internal_UserName)();
}

System::String* GameCenterPlatform::get_userID()
{
    return AOT_ICALL(System::String* (*)(), GameCenterPlatformCalls::Internal_UserID)();
}

bool GameCenterPlatform::get_underage()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(), GameCenterPlatformCalls::Internal_Underage)());
}

Texture2D* GameCenterPlatform::get_image()
{
    return AOT_ICALL(Texture2D* (*)(), GameCenterPlatformCalls::Internal_UserImage)();
}

void GameCenterPlatform::ShowAchievementsUI()
{
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_ShowAchievementsUI)();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_ShowLeaderboardUI)();
}

void GameCenterPlatform::ShowLeaderboardUI(System::String* leaderboardID, int32_t timeScope)
{
    AOT_ICALL(void (*)(System::String*, int32_t), GameCenterPlatformCalls::Internal_ShowSpecificLeaderboardUI)(
        leaderboardID, timeScope);
}

void GameCenterPlatform::LoadFriends(ResultCallback* callback)
{
    s_FriendsCallback = callback;
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_LoadFriends)();
}

void GameCenterPlatform::LoadAchievements(ResultCallback* callback)
{
    s_AchievementsCallback = callback;
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_LoadAchievements)();
}

void GameCenterPlatform::ReportProgress(System::String* identifier, double progress, ResultCallback* callback)
{
    s_ProgressCallback = callback;
    AOT_ICALL(void (*)(System::String*, double), GameCenterPlatformCalls::Internal_ReportProgress)(identifier, progress);
}

void GameCenterPlatform::ResetAllAchievements(ResultCallback* callback)
{
    s_ResetCallback = callback;
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_ResetAllAchievements)();
}

void GameCenterPlatform::ShowDefaultAchievementCompletionBanner(bool value)
{
    AOT_ICALL(void (*)(icall::Bool), GameCenterPlatformCalls::Internal_ShowDefaultAchievementBanner)(icall::ToNative(value));
}

void GameCenterPlatform::LoadAchievementDescriptions(ResultCallback* callback)
{
    s_DescriptionsCallback = callback;
    AOT_ICALL(void (*)(), GameCenterPlatformCalls::Internal_LoadAchievementDescriptions)();
}

void GameCenterPlatform::AchievementCallbackWrapper(aot::Array<GcAchievementData>* achievements)
{
    s_Achievements = achievements;
    Answer(s_AchievementsCallback, achievements != nullptr && achievements->Length() > 0);
}

void GameCenterPlatform::ProgressCallbackWrapper(int32_t result)
{
    Answer(s_ProgressCallback, result == 1);
}

void GameCenterPlatform::TriggerResetAchievementCallback(int32_t result)
{
    Answer(s_ResetCallback, result == 1);
}

void GameCenterPlatform::ClearAchievementDescriptions(int32_t count)
{
    s_DescriptionCount = count;
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback()
{
    Answer(s_DescriptionsCallback, true);
}

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result)
{
    Answer(s_AuthenticateCallback, result == 1);
}

void GameCenterPlatform::FriendsCallbackWrapper(int32_t result)
{
    Answer(s_FriendsCallback, result == 1);
}

void GameCenterPlatform::ClearFriends(int32_t count)
{
    s_FriendCount = count;
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(int32_t result)
{
    Answer(s_FriendsCallback, result == 1);
}
} // namespace GameCenter
} // namespace SocialPlatforms
} // namespace TalvoEngine

using TalvoEngine::SocialPlatforms::GameCenter::GameCenterPlatform;

AOT_DEFINE_CLASS(GameCenterPlatform, "TalvoEngine.SocialPlatforms.GameCenter", "GameCenterPlatform")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_STATIC_FIELD(s_AuthenticateCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_FriendsCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_FriendCount).Flags(aot::kFieldPrivate);
    AOT_METHOD(Authenticate);
    AOT_METHOD(get_authenticated);
    AOT_METHOD(get_userName);
    AOT_METHOD(get_userID);
    AOT_METHOD(get_underage);
    AOT_METHOD(get_image);
    AOT_METHOD(ShowAchievementsUI);
    AOT_METHOD_SIG(ShowLeaderboardUI, void (*)());
    AOT_METHOD_SIG(ShowLeaderboardUI, void (*)(System::String*, int32_t));
    AOT_METHOD(LoadFriends);
    AOT_METHOD(get_friendCount);
    AOT_METHOD(AuthenticateCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_METHOD(FriendsCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_METHOD(ClearFriends).Flags(aot::kMethodPrivate);
    AOT_METHOD(TriggerFriendsCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_STATIC_FIELD(s_AchievementsCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_ProgressCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_ResetCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_DescriptionsCallback).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_Achievements).Flags(aot::kFieldPrivate);
    AOT_STATIC_FIELD(s_DescriptionCount).Flags(aot::kFieldPrivate);
    AOT_METHOD(LoadAchievements);
    AOT_METHOD(get_achievements);
    AOT_METHOD(ReportProgress);
    AOT_METHOD(ResetAllAchievements);
    AOT_METHOD(ShowDefaultAchievementCompletionBanner);
    AOT_METHOD(LoadAchievementDescriptions);
    AOT_METHOD(get_achievementDescriptionCount);
    AOT_METHOD(AchievementCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_METHOD(ProgressCallbackWrapper).Flags(aot::kMethodPrivate);
    AOT_METHOD(TriggerResetAchievementCallback).Flags(aot::kMethodPrivate);
    AOT_METHOD(ClearAchievementDescriptions).Flags(aot::kMethodPrivate);
    AOT_METHOD(TriggerAchievementDescriptionCallback).Flags(aot::kMethodPrivate);
}

AOT_DEFINE_CLASS(TalvoEngine::SocialPlatforms::GameCenter::GcAchievementData, "TalvoEngine.SocialPlatforms.GameCenter",
                 "GcAchievementData")
{
    AOT_FIELD(m_Identifier);
    AOT_FIELD(m_PercentCompleted);
    AOT_FIELD(m_Completed);
    AOT_FIELD(m_Hidden);
    AOT_FIELD(m_LastReportedDate);
}

AOT_DEFINE_CLASS(GameCenterPlatform::ResultCallback, "TalvoEngine.SocialPlatforms.GameCenter", "ResultCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<GameCenterPlatform>();
}
