#include "Runtime/Network/GameCenter/GameCenterUsers.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/GameKit/GameKit.h"
#include "Runtime/Network/GameCenter/GameCenterBridge.h"
#include "Runtime/Network/GameCenter/GameCenterScores.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"

namespace
{
// A load of friends (the scripts' friends list) or of users (players asked for by identifier).
enum class UserLoadMode
{
    kUsers,
    kFriends,
};

struct UserLoadMethods
{
    const char* clear;
    const char* set;
    const char* image;
};

const UserLoadMethods& MethodsOf(UserLoadMode mode)
{
    static const UserLoadMethods kFriendMethods{"ClearFriends", "SetFriends", "SetFriendImage"};
    static const UserLoadMethods kUserMethods{"ClearUsers", "SetUser", "SetUserImage"};
    return mode == UserLoadMode::kFriends ? kFriendMethods : kUserMethods;
}

void QueueUserLoadCompletion(UserLoadMode mode)
{
    if (mode == UserLoadMode::kFriends)
        QueueGameCenterCallback("TriggerFriendsCallbackWrapper", 1);
    else
        QueueGameCenterCallbackNoArgument("TriggerUsersCallbackWrapper");
}

using FriendTest = std::function<bool(const gamekit::Player&)>;

bool AlwaysFriend(const gamekit::Player&)
{
    return true;
}

// The photos of one load, counted on the main thread: each load has its own count, so
// overlapping loads never complete each other.
struct PhotoCount
{
    size_t expected = 0;
    size_t arrived = 0;
};

// Main thread: the records, each with a placeholder image, then a photo load per player;
// the completion follows the last photo (or at once when there are no players).
void ProcessUsers(const std::vector<gamekit::Player>& players, UserLoadMode mode, const FriendTest& isFriend)
{
    const UserLoadMethods& methods = MethodsOf(mode);
    InvokeGameCenterMethod(methods.clear, static_cast<int32_t>(players.size()));
    if (players.empty())
    {
        QueueUserLoadCompletion(mode);
        return;
    }
    auto count = std::make_shared<PhotoCount>();
    count->expected = players.size();
    for (size_t i = 0; i < players.size(); ++i)
    {
        const gamekit::Player& player = players[i];
        const int32_t index = static_cast<int32_t>(i);
        GcUserProfileDataRecord record = {};
        record.userName = ScriptingStringNew(player.alias.c_str());
        record.userID = ScriptingStringNew(player.playerID.c_str());
        record.isFriend = isFriend(player) ? 1 : 0;
        record.image = CreatePlaceholderUserImage();
        InvokeGameCenterMethodWithRecord(methods.set, &record, index);
        gamekit::LoadPlayerPhoto(
            player,
            [count, mode, index](const gamekit::Image* photo, const gamekit::Error*)
            {
                // Textures are main-thread objects: the photo's texture is made there.
                auto copy = photo != nullptr ? std::make_shared<gamekit::Image>(*photo) : nullptr;
                QueueGameCenterTask(
                    [count, mode, index, copy]
                    {
                        InvokeGameCenterMethodWithObject(MethodsOf(mode).image, CreatePhotoTexture(copy.get()), index);
                        if (++count->arrived == count->expected)
                            QueueUserLoadCompletion(mode);
                    });
            });
    }
}

// Any thread: the kit's players go to the main thread to be handed to the scripts.
void QueueProcessUsers(const std::vector<gamekit::Player>* players, UserLoadMode mode, FriendTest isFriend)
{
    auto copy = std::make_shared<std::vector<gamekit::Player>>(players != nullptr ? *players
                                                                                 : std::vector<gamekit::Player>());
    QueueGameCenterTask([copy, mode, isFriend = std::move(isFriend)] { ProcessUsers(*copy, mode, isFriend); });
}

// Players by identifier. Users are friends when the local player's friends list names them
// (the newer kit call), or by the player's own friend flag (the older one).
void LoadUserIds(const std::vector<std::string>& identifiers, UserLoadMode mode)
{
    if (identifiers.empty())
    {
        QueueUserLoadCompletion(mode);
        return;
    }
    gamekit::LoadPlayers(
        identifiers,
        [mode](const std::vector<gamekit::Player>* players, const gamekit::Error* error)
        {
            if (players == nullptr || error != nullptr || players->empty())
            {
                QueueUserLoadCompletion(mode);
                return;
            }
            if (mode == UserLoadMode::kFriends)
            {
                QueueProcessUsers(players, mode, &AlwaysFriend);
                return;
            }
            gamekit::LocalPlayer* local = gamekit::LocalPlayer::localPlayer();
            if (local != nullptr && local->respondsToLoadFriendPlayers())
            {
                auto found = std::make_shared<std::vector<gamekit::Player>>(*players);
                local->loadFriendPlayers(
                    [found](const std::vector<gamekit::Player>* friends, const gamekit::Error*)
                    {
                        auto friendIDs = std::make_shared<std::set<std::string>>();
                        if (friends != nullptr)
                            for (const gamekit::Player& friendPlayer : *friends)
                                if (!friendPlayer.playerID.empty())
                                    friendIDs->insert(friendPlayer.playerID);
                        QueueProcessUsers(found.get(), UserLoadMode::kUsers,
                                          [friendIDs](const gamekit::Player& player)
                                          { return !player.playerID.empty() && friendIDs->count(player.playerID) != 0; });
                    });
                return;
            }
            QueueProcessUsers(players, mode, [](const gamekit::Player& player) { return player.isFriend; });
        });
}
} // namespace

void LoadFriends()
{
    gamekit::LocalPlayer* local = IsLocalPlayerAuthenticated() ? gamekit::LocalPlayer::localPlayer() : nullptr;
    if (local == nullptr)
    {
        InvokeGameCenterMethod("FriendsCallbackWrapper", 0);
        return;
    }
    if (local->respondsToLoadFriendPlayers())
    {
        local->loadFriendPlayers([](const std::vector<gamekit::Player>* players, const gamekit::Error*)
                                 { QueueProcessUsers(players, UserLoadMode::kFriends, &AlwaysFriend); });
        return;
    }
    local->loadFriends(
        [](const std::vector<std::string>* identifiers, const gamekit::Error*)
        { LoadUserIds(identifiers != nullptr ? *identifiers : std::vector<std::string>(), UserLoadMode::kFriends); });
}

void LoadUsers(const std::vector<std::string>& identifiers)
{
    // Without a signed-in player the kit answers no players: only the completion.
    if (!IsLocalPlayerAuthenticated())
    {
        QueueUserLoadCompletion(UserLoadMode::kUsers);
        return;
    }
    LoadUserIds(identifiers, UserLoadMode::kUsers);
}

void GameCenterPlatform_CUSTOM_Internal_LoadFriends()
{
    LoadFriends();
}

void GameCenterPlatform_CUSTOM_Internal_LoadUsers(ScriptingArrayRef userIDs)
{
    LoadUsers(GameCenterTextsOf(userIDs));
}
