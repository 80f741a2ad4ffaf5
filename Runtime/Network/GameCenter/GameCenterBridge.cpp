#include "Runtime/Network/GameCenter/GameCenterBridge.h"

#include "Runtime/Network/GameCenter/GameCenterAchievements.h"
#include "Runtime/Network/GameCenter/GameCenterScores.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "Platform/GameKit/GameKit.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingThreadAttach.h"

namespace
{
struct QueuedCallback
{
    const char* methodName;
    int32_t value;
    // Work that builds managed records on the main thread (null for a plain callback).
    std::function<void()> task;
};

std::recursive_mutex gQueueMutex;
std::deque<QueuedCallback> gQueue;

struct GameCenterBridge
{
    bool available = false;
    // The local user's image: a managed texture kept alive by a handle.
    ScriptingGCHandle image = 0;
};

std::mutex gBridgeMutex;
GameCenterBridge* gBridge = nullptr;
bool gKitTried = false;
bool gKitLoaded = false;

// The texts the local-player questions answer (main thread).
std::string gUserName;
std::string gUserID;

GameCenterBridge& Bridge()
{
    std::lock_guard<std::mutex> lock(gBridgeMutex);
    if (gBridge == nullptr)
    {
        gBridge = new GameCenterBridge();
        gBridge->available = gKitLoaded && gamekit::LocalPlayer::localPlayer() != nullptr;
    }
    return *gBridge;
}

gamekit::LocalPlayer* LocalPlayerClass()
{
    LoadGameKit();
    return gKitLoaded ? gamekit::LocalPlayer::localPlayer() : nullptr;
}

ScriptingMethodRef FindCallback(const char* methodName)
{
    ScriptingClassRef klass = GetEngineScriptingClasses().gameCenterPlatform;
    if (klass == nullptr)
        return nullptr;
    return ScriptingInvocation(klass, methodName).method;
}

void Invoke(const char* methodName, const int32_t* value)
{
    ScriptingThreadAttachScope attach;
    if (!attach.CanCallManagedCode())
    {
        // No attach slot for this thread: the main thread delivers the call in turn, with its
        // argument, instead of it being lost.
        QueueGameCenterCallback(methodName, value != nullptr ? *value : kGameCenterNoArgument);
        return;
    }
    ScriptingMethodRef method = FindCallback(methodName);
    if (method == nullptr)
    {
        ErrorString(std::string("Game Center: the managed callback ") + methodName + " is missing");
        return;
    }
    ScriptingInvocation invocation(method);
    if (value != nullptr)
        invocation.Arguments().AddInt(*value);
    ScriptingExceptionRef exception = nullptr;
    invocation.Invoke(&exception);
}

// What the kit's answer to an authentication means for the scripts.
void OnAuthenticationResult(gamekit::ViewController* viewController, const gamekit::Error*)
{
    // No sign-in screen is ever offered here, so no focus change is sent either.
    if (viewController != nullptr)
        return;
    gamekit::LocalPlayer* player = gamekit::LocalPlayer::localPlayer();
    if (player != nullptr && player->isAuthenticated())
    {
        player->loadPhotoForSize(0,
                                 [](const gamekit::Image*, const gamekit::Error*)
                                 {
                                     // The image itself is made on the main thread when asked
                                     // for (textures are main-thread objects).
                                     QueueGameCenterCallback("AuthenticateCallbackWrapper", 1);
                                 });
    }
    else
        QueueGameCenterCallback("AuthenticateCallbackWrapper", 0);
}
} // namespace

void QueueGameCenterCallback(const char* methodName, int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(gQueueMutex);
    gQueue.push_back({methodName, value, nullptr});
}

void QueueGameCenterTask(std::function<void()> task)
{
    std::lock_guard<std::recursive_mutex> lock(gQueueMutex);
    gQueue.push_back({nullptr, 0, std::move(task)});
}

void QueueGameCenterCallbackNoArgument(const char* methodName)
{
    QueueGameCenterCallback(methodName, kGameCenterNoArgument);
}

void DeliverGameCenterCallback()
{
    std::lock_guard<std::recursive_mutex> lock(gQueueMutex);
    if (gQueue.empty())
        return;
    const QueuedCallback entry = gQueue.front();
    if (entry.task)
    {
        ScriptingThreadAttachScope attach;
        if (attach.CanCallManagedCode())
            entry.task();
    }
    else if (entry.methodName != nullptr)
    {
        if (entry.value == kGameCenterNoArgument)
            Invoke(entry.methodName, nullptr);
        else
            Invoke(entry.methodName, &entry.value);
    }
    // A callback may queue another while it runs: the front is still this entry.
    gQueue.pop_front();
}

size_t GetQueuedGameCenterCallbackCount()
{
    std::lock_guard<std::recursive_mutex> lock(gQueueMutex);
    return gQueue.size();
}

void ClearGameCenterCallbacks()
{
    std::lock_guard<std::recursive_mutex> lock(gQueueMutex);
    gQueue.clear();
}

void InvokeGameCenterMethod(const char* methodName)
{
    Invoke(methodName, nullptr);
}

void InvokeGameCenterMethod(const char* methodName, int32_t value)
{
    Invoke(methodName, &value);
}

void LoadGameKit()
{
    std::lock_guard<std::mutex> lock(gBridgeMutex);
    if (gKitTried)
        return;
    gKitTried = true;
    gKitLoaded = gamekit::LoadFramework(gamekit::kFrameworkPath);
}

bool IsGameCenterAvailable()
{
    LoadGameKit();
    return Bridge().available;
}

bool IsLocalPlayerAuthenticated()
{
    if (!IsGameCenterAvailable())
        return false;
    gamekit::LocalPlayer* player = LocalPlayerClass();
    return player != nullptr && player->isAuthenticated();
}

void AuthenticateLocalPlayer()
{
    if (!IsGameCenterAvailable())
    {
        InvokeGameCenterMethod("AuthenticateCallbackWrapper", 0);
        return;
    }
    if (IsLocalPlayerAuthenticated())
    {
        InvokeGameCenterMethod("AuthenticateCallbackWrapper", 1);
        return;
    }
    gamekit::LocalPlayer* player = LocalPlayerClass();
    player->setAuthenticateHandler(&OnAuthenticationResult);
}

const char* GetLocalUserName()
{
    gamekit::LocalPlayer* player = IsGameCenterAvailable() ? LocalPlayerClass() : nullptr;
    gUserName = player != nullptr ? player->alias() : std::string();
    return gUserName.c_str();
}

const char* GetLocalUserID()
{
    gamekit::LocalPlayer* player = IsGameCenterAvailable() ? LocalPlayerClass() : nullptr;
    gUserID = player != nullptr ? player->playerID() : std::string();
    return gUserID.c_str();
}

bool IsLocalUserUnderage()
{
    gamekit::LocalPlayer* player = IsGameCenterAvailable() ? LocalPlayerClass() : nullptr;
    return player != nullptr && player->isUnderage();
}

ScriptingObjectRef CreatePlaceholderUserImage()
{
    Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    texture->InitTexture(76, 76, kTexFormatARGB32, 0, 1, 1);
    return GetOrCreateScriptingObject(texture);
}

ScriptingObjectRef GetLocalUserImage()
{
    GameCenterBridge& bridge = Bridge();
    if (IsLocalPlayerAuthenticated() && bridge.image != 0)
        return ScriptingGCHandleGetTarget(bridge.image);
    ScriptingObjectRef image = CreatePlaceholderUserImage();
    if (bridge.image != 0)
        ScriptingGCHandleFree(bridge.image);
    bridge.image = image != nullptr ? ScriptingGCHandleNew(image) : 0;
    return image;
}

void ShowAchievementsUI()
{
    // The kit offers no Game Center screen here ("GKGameCenterViewController" cannot be
    // made), so nothing is presented and focus does not change.
    LoadGameKit();
}

void ShowLeaderboardUI(const char*, int32_t)
{
    LoadGameKit();
}

void LoadFriends()
{
    if (!IsLocalPlayerAuthenticated())
    {
        InvokeGameCenterMethod("FriendsCallbackWrapper", 0);
        return;
    }
    // The local player has no friends here: an empty list, then the completion.
    InvokeGameCenterMethod("ClearFriends", 0);
    QueueGameCenterCallback("TriggerFriendsCallbackWrapper", 1);
}

void ShutdownGameCenter()
{
    gamekit::LocalPlayer::Reset();
    ClearGameCenterCallbacks();
    ResetAchievementState();
    ReleaseLeaderboardHolders();
    std::lock_guard<std::mutex> lock(gBridgeMutex);
    if (gBridge != nullptr && gBridge->image != 0)
        ScriptingGCHandleFree(gBridge->image);
    delete gBridge;
    gBridge = nullptr;
    gKitTried = false;
    gKitLoaded = false;
}

void GameCenterPlatform_CUSTOM_Internal_Authenticate()
{
    AuthenticateLocalPlayer();
}

int32_t GameCenterPlatform_CUSTOM_Internal_Authenticated()
{
    return ScriptingBoolOut(IsLocalPlayerAuthenticated());
}

ScriptingStringRef GameCenterPlatform_CUSTOM_Internal_UserName()
{
    return ScriptingStringNew(GetLocalUserName());
}

ScriptingStringRef GameCenterPlatform_CUSTOM_Internal_UserID()
{
    return ScriptingStringNew(GetLocalUserID());
}

int32_t GameCenterPlatform_CUSTOM_Internal_Underage()
{
    return ScriptingBoolOut(IsLocalUserUnderage());
}

ScriptingObjectRef GameCenterPlatform_CUSTOM_Internal_UserImage()
{
    return GetLocalUserImage();
}

void GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI()
{
    ShowAchievementsUI();
}

void GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI()
{
    ShowLeaderboardUI(nullptr, 2);
}

void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(ScriptingStringRef identifier, int32_t timeScope)
{
    const EngineString text = ScriptingStringToUTF8(identifier);
    ShowLeaderboardUI(text.c_str(), timeScope);
}

void GameCenterPlatform_CUSTOM_Internal_LoadFriends()
{
    LoadFriends();
}
