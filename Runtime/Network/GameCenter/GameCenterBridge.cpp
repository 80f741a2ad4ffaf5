/*
 * Passes the scripts' Game Center requests to the kit and brings the answers back to static
 * methods of the managed platform class. Plain callbacks asked for on the main thread run
 * directly; answers from kit handlers wait in one locked queue, and DeliverGameCenterCallback runs
 * its oldest entry. A bridge object made on first use records whether the kit is usable and holds
 * the user image through a GC handle. LoadGameKit belongs before the first use of the bridge,
 * because availability is worked out at that moment and then kept. Two wrapper objects serve as
 * delegates of the achievement and leaderboard screens.
 */
#include "Runtime/Network/GameCenter/GameCenterBridge.h"

#include "Runtime/Network/GameCenter/GameCenterAchievements.h"
#include "Runtime/Network/GameCenter/GameCenterScores.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/GameKit/GameCenterViewController.h"
#include "Platform/GameKit/GameKit.h"
#include "Platform/UIKit/ObjectRuntime.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureImageLoading.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// One waiting delivery: a callback by name with its value, or a task. When a task is set, the
// other two fields are ignored.
struct QueuedCallback
{
    // Kept as a bare pointer, so the text must outlive its wait in the queue; a string literal
    // does.
    const char* methodName;
    int32_t value;
    // Work that builds managed records on the main thread (null for a plain callback).
    std::function<void()> task;
};

// Recursive because DeliverGameCenterCallback keeps it locked while a callback runs, and that
// callback may queue another entry on the same thread. Other threads that queue meanwhile wait
// until the callback returns.
std::recursive_mutex gQueueMutex;
std::deque<QueuedCallback> gQueue;

struct GameCenterBridge
{
    bool available = false;
    // The local user's image: a managed texture kept alive by a handle.
    ScriptingGCHandle image = 0;
};

// Guards the bridge pointer and the two kit flags. It is not recursive, so code that holds it must
// not call LoadGameKit or Bridge().
std::mutex gBridgeMutex;
GameCenterBridge* gBridge = nullptr;
// Set at the first attempt whatever its outcome, so a failed load is not repeated until
// ShutdownGameCenter clears it.
bool gKitTried = false;
bool gKitLoaded = false;

// The texts the local-player questions answer (main thread).
std::string gUserName;
std::string gUserID;

// Makes the bridge on first use and fixes its availability from the kit's state at that moment.
// The lock covers the creation; the returned reference is used without it.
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

// A null value calls the method without argument; otherwise the integer is read before this
// returns, so the address of a local will do. A missing method is logged and the call dropped.
void Invoke(const char* methodName, const int32_t* value)
{
    if (!IsMainThread())
    {
        // Scripts run on the main thread only, beside nothing: a kit thread's call reaches
        // them in turn from the queue, with its argument.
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

// Passes a struct or an object, then the index. A non-null record wins; otherwise the object goes,
// even when it is null. Unlike Invoke it does not hand calls from other threads to the queue, so
// it must start on the main thread.
void InvokeWithArguments(const char* methodName, ScriptingObjectRef object, void* record, int32_t index)
{
    ScriptingMethodRef method = FindCallback(methodName);
    if (method == nullptr)
    {
        ErrorString(std::string("Game Center: the managed callback ") + methodName + " is missing");
        return;
    }
    ScriptingInvocation invocation(method);
    if (record != nullptr)
        invocation.Arguments().AddStruct(record);
    else
        invocation.Arguments().AddObject(object);
    invocation.Arguments().AddInt(index);
    ScriptingExceptionRef exception = nullptr;
    invocation.Invoke(&exception);
}

void SetBridgeImage(ScriptingObjectRef image);

// What the kit's answer to an authentication means for the scripts.
void OnAuthenticationResult(gamekit::ViewController* viewController, const gamekit::Error*)
{
    // No sign-in screen is ever offered here, so no focus change is sent either.
    if (viewController != nullptr)
        return;
    // Success is judged by the player's state; the error argument is not looked at.
    gamekit::LocalPlayer* player = gamekit::LocalPlayer::localPlayer();
    if (player != nullptr && player->isAuthenticated())
    {
        player->loadPhotoForSize(0,
                                 [](const gamekit::Image* photo, const gamekit::Error*)
                                 {
                                     // Textures are main-thread objects: the photo becomes the
                                     // bridge's image there, then the script hears of it.
                                     auto copy = photo != nullptr ? std::make_shared<gamekit::Image>(*photo) : nullptr;
                                     // The script hears of success once the photo request has
                                     // answered. Without a photo the copy is null and
                                     // CreatePhotoTexture makes a placeholder, so the callback
                                     // still gets its 1.
                                     QueueGameCenterTask(
                                         [copy]
                                         {
                                             SetBridgeImage(CreatePhotoTexture(copy.get()));
                                             InvokeGameCenterMethod("AuthenticateCallbackWrapper", 1);
                                         });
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

// Runs one entry per call: with three waiting, the third is reached on the third call. The lock is
// held throughout, and the entry is removed after it has run.
void DeliverGameCenterCallback()
{
    std::lock_guard<std::recursive_mutex> lock(gQueueMutex);
    if (gQueue.empty())
        return;
    const QueuedCallback entry = gQueue.front();
    if (entry.task)
        entry.task();
    else if (entry.methodName != nullptr)
    {
        // A queued 0 arrives as the integer 0, while -1000 selects the call without argument and
        // so cannot itself be delivered as a value.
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

// Waiting entries go undelivered, and whatever their tasks captured is released with them.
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
    // Held during the load too, so a second thread that asks meanwhile waits and then finds the
    // finished result.
    std::lock_guard<std::mutex> lock(gBridgeMutex);
    if (gKitTried)
        return;
    gKitTried = true;
    gKitLoaded = gamekit::LoadFramework(gamekit::kFrameworkPath);
}

bool IsGameCenterAvailable()
{
    // Must come first: Bridge() reads gKitLoaded when it creates the bridge.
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

// Answers 0 when the kit is unusable and 1 when the player is already signed in, directly if
// called on the main thread. Otherwise the answer comes from OnAuthenticationResult by way of the
// queue.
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

// The pointer leads into gUserName and holds until the next call, which rewrites that string.
// Without a kit or player the text is empty, not null.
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

ScriptingObjectRef CreateTextureFromImage(const gamekit::Image& image)
{
    Texture2D* texture = CreateTexture2D(kAwakeFromLoadCreatedFromCode, kMemBaseObject);
    if (texture == nullptr)
        return nullptr;
    if (texture->InitTexture(image.width, image.height, kTexFormatARGB32, 0, 1, 1))
        LoadImageIntoTexture(*texture, reinterpret_cast<const uint8_t*>(image.png.data()), image.png.size(), false, false);
    return GetOrCreateScriptingObject(texture);
}

ScriptingObjectRef CreatePhotoTexture(const gamekit::Image* photo)
{
    return photo != nullptr ? CreateTextureFromImage(*photo) : CreatePlaceholderUserImage();
}

void InvokeGameCenterMethodWithObject(const char* methodName, ScriptingObjectRef object, int32_t index)
{
    InvokeWithArguments(methodName, object, nullptr, index);
}

void InvokeGameCenterMethodWithRecord(const char* methodName, void* record, int32_t index)
{
    InvokeWithArguments(methodName, nullptr, record, index);
}

namespace
{
// Main thread. The handle keeps the managed texture from being collected; the old one is freed
// first, so the bridge owns at most one. A null image leaves the handle 0.
void SetBridgeImage(ScriptingObjectRef image)
{
    GameCenterBridge& bridge = Bridge();
    if (bridge.image != 0)
        ScriptingGCHandleFree(bridge.image);
    bridge.image = image != nullptr ? ScriptingGCHandleNew(image) : 0;
}
} // namespace

// A placeholder made here is stored in the bridge as well. If the player signs in afterwards, that
// placeholder is returned until the photo task replaces it; while signed out, each call makes a
// new one and frees the previous handle.
ScriptingObjectRef GetLocalUserImage()
{
    GameCenterBridge& bridge = Bridge();
    if (IsLocalPlayerAuthenticated() && bridge.image != 0)
        return ScriptingGCHandleGetTarget(bridge.image);
    ScriptingObjectRef image = CreatePlaceholderUserImage();
    SetBridgeImage(image);
    return image;
}

namespace
{
// The delegates of the two Game Center screens: one of each exists from its show operation
// until its screen reports that the user closed it.
class GameCenterScreenWrapper : public uikit::ViewController
{
public:
    uikit::Ref<gamekit::GameCenterViewController> screen;

    // The user closed the screen: the wrapper of that kind goes, the screen is dismissed and
    // the scripts hear that the application has focus again.
    void DidFinish(gamekit::GameCenterViewController* finished);
    // Names the global that owns this kind of wrapper, so the shared DidFinish clears the right
    // one and leaves the other screen's wrapper alone.
    virtual uikit::Ref<GameCenterScreenWrapper>& Slot() = 0;
};

class AchievementWrapper final : public GameCenterScreenWrapper
{
    UIKIT_OBJECT_CLASS(AchievementWrapper)
public:
    uikit::Ref<GameCenterScreenWrapper>& Slot() override;
};

class LeaderboardWrapper final : public GameCenterScreenWrapper
{
    UIKIT_OBJECT_CLASS(LeaderboardWrapper)
public:
    uikit::Ref<GameCenterScreenWrapper>& Slot() override;
};

uikit::Ref<GameCenterScreenWrapper> gAchievementWrapper;
uikit::Ref<GameCenterScreenWrapper> gLeaderboardWrapper;

uikit::Ref<GameCenterScreenWrapper>& AchievementWrapper::Slot()
{
    return gAchievementWrapper;
}

uikit::Ref<GameCenterScreenWrapper>& LeaderboardWrapper::Slot()
{
    return gLeaderboardWrapper;
}

void GameCenterScreenWrapper::DidFinish(gamekit::GameCenterViewController* finished)
{
    // Clearing the slot may drop the last other reference to this object; this one keeps it, and
    // the screen it holds, alive until the function ends.
    uikit::Ref<GameCenterScreenWrapper> keep(this);
    Slot() = uikit::Ref<GameCenterScreenWrapper>();
    if (finished != nullptr)
        finished->DismissViewController(true, nullptr);
    SendApplicationFocus(true);
}

uikit::ViewController* RootViewController()
{
    uikit::Window* window = uikit::Application::Shared().KeyWindow();
    return window != nullptr ? window->RootViewController() : nullptr;
}

// Shows a new Game Center screen in the state given, with the wrapper as its delegate, over
// the root view controller; the scripts hear that the application lost focus.
void ShowScreen(uikit::Ref<GameCenterScreenWrapper>& slot, uikit::Ref<GameCenterScreenWrapper> (*make)(), int64_t state)
{
    LoadGameKit();
    if (!slot)
        slot = make();
    uikit::Ref<gamekit::GameCenterViewController> screen = gamekit::GameCenterViewController::Create();
    uikit::ViewController* root = RootViewController();
    // Leaving before the focus message matters: no screen would exist whose closing could send the
    // matching true.
    if (!screen || root == nullptr)
        return;
    slot->screen = screen;
    // The global slot is what keeps the delegate alive while the screen is up.
    screen->SetGameCenterDelegate(slot.Get());
    screen->SetViewState(state);
    // Over whatever the root shows now, as a modal screen does.
    uikit::ViewController* top = root;
    // If the root presents A and A presents B, the loop stops at B; UIKit does not present from a
    // controller that is already presenting.
    while (top->PresentedViewController() != nullptr)
        top = top->PresentedViewController();
    top->PresentViewController(screen.Get(), true, nullptr);
    SendApplicationFocus(false);
}
} // namespace

uikit::Class& AchievementWrapper::StaticClass()
{
    // Defined once, on first use. The kit reports closing by this selector, so the string must
    // match it exactly, colon included.
    static uikit::Class& cls = uikit::Class::Define(
        "AchievementWrapper", &uikit::ViewController::StaticClass(), uikit::FactoryFor<AchievementWrapper>(),
        [](uikit::Class::Definition& d) { d.Method("gameCenterViewControllerDidFinish:", &AchievementWrapper::DidFinish); });
    return cls;
}

uikit::Class& LeaderboardWrapper::StaticClass()
{
    static uikit::Class& cls = uikit::Class::Define(
        "LeaderboardWrapper", &uikit::ViewController::StaticClass(), uikit::FactoryFor<LeaderboardWrapper>(),
        [](uikit::Class::Definition& d) { d.Method("gameCenterViewControllerDidFinish:", &LeaderboardWrapper::DidFinish); });
    return cls;
}

void ShowAchievementsUI()
{
    ShowScreen(gAchievementWrapper, [] { return uikit::Ref<GameCenterScreenWrapper>(uikit::New<AchievementWrapper>()); },
               gamekit::kGameCenterViewStateAchievements);
}

void ShowLeaderboardUI(const char*, int32_t)
{
    // The identifier and time scope reach the screen's show operation, which sets nothing
    // but its delegate and the leaderboards state.
    ShowScreen(gLeaderboardWrapper, [] { return uikit::Ref<GameCenterScreenWrapper>(uikit::New<LeaderboardWrapper>()); },
               gamekit::kGameCenterViewStateLeaderboards);
}

// Drops pending deliveries and retires the leaderboard holders, so a late board answer finds its
// holder retired.
void ShutdownGameCenter()
{
    gamekit::LocalPlayer::Reset();
    gAchievementWrapper = uikit::Ref<GameCenterScreenWrapper>();
    gLeaderboardWrapper = uikit::Ref<GameCenterScreenWrapper>();
    ClearGameCenterCallbacks();
    ResetAchievementState();
    ReleaseLeaderboardHolders();
    // Taken only for the bridge and the flags. The image handle must be freed before the bridge
    // that stores it is deleted.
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
    // ShowLeaderboardUI uses neither argument, so null and 2 have no effect on the screen.
    ShowLeaderboardUI(nullptr, 2);
}

void GameCenterPlatform_CUSTOM_Internal_ShowSpecificLeaderboardUI(ScriptingStringRef identifier, int32_t timeScope)
{
    // Owns the UTF-8 text for the length of the call below.
    const EngineString text = ScriptingStringToUTF8(identifier);
    ShowLeaderboardUI(text.c_str(), timeScope);
}


