#pragma once

// The native side of the scripts' Game Center platform: it loads the kit at run time, keeps
// the bridge state, answers the local-player questions, authenticates, and delivers results
// to the static callback methods of the managed GameCenterPlatform on the main thread:
// at once when the main thread asks, otherwise through a queue that the player loop drains
// one entry per frame near its end.

#include <cstdint>
#include <deque>
#include <functional>

#include "Runtime/Scripting/ScriptingTypes.h"

namespace gamekit
{
struct Image;
}

// The value that means "call without argument".
constexpr int32_t kGameCenterNoArgument = -1000;

// ---- Delivery ------------------------------------------------------------------------------

// Any thread: appends to the queue under its lock.
void QueueGameCenterCallback(const char* methodName, int32_t value);
void QueueGameCenterCallbackNoArgument(const char* methodName);
// Any thread: work for the main thread (it builds managed records from native ones and
// calls the managed side), delivered in turn with the callbacks.
void QueueGameCenterTask(std::function<void()> task);
// Main thread, once a frame: the oldest queued callback, if any, reaches managed code.
void DeliverGameCenterCallback();
// Queued entries (tests); the queue is emptied at shutdown.
size_t GetQueuedGameCenterCallbackCount();
void ClearGameCenterCallbacks();

// Calls the static method of that name on GameCenterPlatform: at once on the main thread;
// from any other thread (the kit's handlers) it is queued with its argument, so scripts
// never run beside the player loop.
void InvokeGameCenterMethod(const char* methodName);
void InvokeGameCenterMethod(const char* methodName, int32_t value);
// Main thread: (managed object, index) and (record by address, index).
void InvokeGameCenterMethodWithObject(const char* methodName, ScriptingObjectRef object, int32_t index);
void InvokeGameCenterMethodWithRecord(const char* methodName, void* record, int32_t index);

// ---- The bridge ------------------------------------------------------------------------------

// Loads the kit once; later calls return at once.
void LoadGameKit();
bool IsGameCenterAvailable();
void AuthenticateLocalPlayer();
bool IsLocalPlayerAuthenticated();
const char* GetLocalUserName();
const char* GetLocalUserID();
bool IsLocalUserUnderage();
// The image the bridge holds once authenticated; otherwise a new 76 x 76 placeholder.
ScriptingObjectRef GetLocalUserImage();
ScriptingObjectRef CreatePlaceholderUserImage();
// Main thread: a new ARGB32 texture of the image's size without mip maps, the PNG decoded
// into it when it could be made (by the engine's decoder and its limits); its managed
// object in every case (null only when no texture could be made at all).
ScriptingObjectRef CreateTextureFromImage(const gamekit::Image& image);
// Main thread: the photo's texture when a photo came, else a new placeholder.
ScriptingObjectRef CreatePhotoTexture(const gamekit::Image* photo);
void ShowAchievementsUI();
void ShowLeaderboardUI(const char* identifier, int32_t timeScope);
// Shutdown: forgets the bridge and the kit (a new run loads them again).
void ShutdownGameCenter();

// ---- Internal calls --------------------------------------------------------------------------

void GameCenterPlatform_CUSTOM_Internal_Authenticate();
int32_t GameCenterPlatform_CUSTOM_Internal_Authenticated();
ScriptingStringRef GameCenterPlatform_CUSTOM_Internal_UserName();
ScriptingStringRef GameCenterPlatform_CUSTOM_Internal_UserID();
int32_t GameCenterPlatform_CUSTOM_Internal_Underage();
ScriptingObjectRef GameCenterPlatform_CUSTOM_Internal_UserImage();
void GameCenterPlatform_CUSTOM_Internal_ShowAchievementsUI();
void GameCenterPlatform_CUSTOM_Internal_ShowLeaderboardUI();
void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(ScriptingStringRef identifier, int32_t timeScope);
