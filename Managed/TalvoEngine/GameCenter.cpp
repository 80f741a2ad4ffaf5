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
}

AOT_DEFINE_CLASS(GameCenterPlatform::ResultCallback, "TalvoEngine.SocialPlatforms.GameCenter", "ResultCallback")
{
    d.Flags(aot::kTypeAttrSealed);
    d.DeclaringClass<GameCenterPlatform>();
}
