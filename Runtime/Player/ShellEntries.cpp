/*
 * Turns the platform shell's calls into engine calls, from start-up through frames, pause and
 * focus to shutdown. Start-up runs in stages: static set-up, scripting and player data, graphics,
 * then the first level. Parts that may be absent come in as hooks or callbacks and are skipped
 * when null. Two flags tie the calls together: one lets shutdown run once and stops later loop
 * ticks, the other lets a pause or resume warning silence the message of the next ShellSetPaused.
 */
#include "Runtime/Player/ShellEntries.h"

#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/LocalFileSystem.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Platform/ScreenManager.h"
#include "Runtime/Platform/iOS/PlatformEvents.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Platform/iOS/AssetCatalogFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/PlayerPrefs.h"

namespace
{
// Set by ShellWillPause and ShellWillResume and used up by the next ShellSetPaused, whichever
// value that call passes.
bool gSuppressPauseMessage = false;
bool gEngineShutDown = false;

[[noreturn]] void FailStartup(const char* message)
{
    PrintConsoleFailure("   %s\n", message);
    PlayerExitProcess(1);
    // A replaced exit function must not return into a half-started engine either.
    std::abort();
}
} // namespace

bool IsEngineShutDown()
{
    return gEngineShutDown;
}

// Lifecycle ----------------------------------------------------------------------------------

void ShellInitRuntime(int argc, const char* const* argv)
{
    PlayerStaticInitialize(argc, argv);
}

// The scripting runtime starts before the player data is read, because that data can hold objects
// that need it. A null dataFolder becomes an empty string, while bundlePath is passed on as given.
void ShellInitEngineWithDataFolder(const char* dataFolder, const char* bundlePath)
{
    const std::string data = dataFolder != nullptr ? dataFolder : "";
    const std::string managed = data + "/Managed";
    const EngineStartupHooks& hooks = GetEngineStartupHooks();
    if (hooks.initializeScriptingRuntime != nullptr && !hooks.initializeScriptingRuntime(managed.c_str()))
        FailStartup("TARNIX intialization failed");
    // The "res:" handler serves the asset catalog before any player data is read.
    MountAssetCatalogFileSystem();
    if (!PlayerInitEngineNoGraphics(data.c_str(), bundlePath))
        FailStartup("engine intialization failed");
    if (hooks.nameUserFolders != nullptr)
        hooks.nameUserFolders();
    InitializeScreenOrientations();
    // Script preferences live in the game's folder of the user's configuration ("prefs").
    if (FileSystem* files = GetFileSystem())
    {
        const EngineString folder = files->GetLocalFileSystem()->GetUserDataFolder();
        // With no user folder the preferences stay unopened and start-up goes on.
        if (!folder.empty())
            OpenPlayerPrefs(folder.c_str());
    }
}

void ShellInitEngine(const char* bundlePath)
{
    const std::string bundle = bundlePath != nullptr ? bundlePath : "";
    // The empty test must come first, since back() on an empty string is undefined. "/a/Game" and
    // "/a/Game/" both give "/a/Game/Data"; an empty bundle gives the relative "Data".
    const std::string data = bundle.empty() || bundle.back() == '/' ? bundle + "Data" : bundle + "/Data";
    ShellInitEngineWithDataFolder(data.c_str(), bundle.c_str());
}

void ShellStartEngine()
{
    const EngineStartupHooks& hooks = GetEngineStartupHooks();
    // Without a graphics module the engine runs headless: there is no device to create.
    if (hooks.createGraphicsDevice != nullptr && !hooks.createGraphicsDevice())
        FailStartup("gfx device intialization failed");
    if (hooks.notifyGraphicsInitialized != nullptr)
        hooks.notifyGraphicsInitialized();
    // Loads the managers that ShellInitEngine left out, such as the time manager, so code that
    // needs them must run after this.
    if (!PlayerInitEngineGraphics())
        FailStartup("gfx intialization failed");
    if (hooks.startMotionSensors != nullptr)
        hooks.startMotionSensors();
    if (TouchTable* touches = GetTouchTable())
        touches->ResetTouches();
}

void ShellLoadFirstLevel()
{
    PlayerLoadFirstLevel(false);
    BeginFrameStatistics();
}

void ShellCleanupEngine()
{
    if (gEngineShutDown)
        return;
    // Set before the teardown, so a nested call during cleanup returns at once and
    // IsEngineShutDown already answers true while objects are being destroyed.
    gEngineShutDown = true;
    UnmountAssetCatalogFileSystem();
    PlayerCleanup();
    PlayerStaticCleanup();
}

// Per frame ---------------------------------------------------------------------------------

void ShellPrepareFrameInput()
{
    // While paused, neither the motion data nor the touch table moves on.
    if (GetPlayerRunState() == kPlayerPaused)
        return;
    if (GetShellCallbacks().updateMotionData != nullptr)
        GetShellCallbacks().updateMotionData();
    if (TouchTable* touches = GetTouchTable())
        touches->TouchesEndOfFrame();
}

void ShellPlayerLoop()
{
    if (gEngineShutDown)
        return;
    PlayerLoop(false, true, nullptr);
    InputManager* input = GetInputManager();
    // Checked only after PlayerLoop has returned, so the frame in which a script asks to quit
    // still runs to its end. The engine is gone before the shell's quit callback runs, so that
    // callback must not use engine objects.
    if (input != nullptr && input->ShouldQuit())
    {
        ShellCleanupEngine();
        if (GetShellCallbacks().quitApplication != nullptr)
            GetShellCallbacks().quitApplication();
    }
}

int32_t ShellTargetFrameRate()
{
    const int32_t rate = GetApplicationTargetFrameRate();
    // Zero and negative rates mean no usable request: -1 gives 30, 45 stays 45 and 120 becomes 60.
    if (rate <= 0)
        return 30;
    return rate > 60 ? 60 : rate;
}

// Pause and focus -------------------------------------------------------------------------

void ShellSetPaused(bool paused)
{
    if (!gSuppressPauseMessage)
    {
        MessagePayload payload = MessagePayload::FromBool(paused);
        // Sent before the run state changes, so scripts hear of a pause while the player still
        // counts as running. A repeated call with the same value sends the message again.
        SendMessageToAllActiveGameObjects(kOnApplicationPause, payload);
    }
    // Cleared on every call, so one warning silences one message at most.
    gSuppressPauseMessage = false;
    SetPlayerRunState(paused ? kPlayerPaused : kPlayerRunning, true);
    PlayerPrefs::Save();
}

bool ShellIsPaused()
{
    return GetPlayerRunState() == kPlayerPaused;
}

// Scripts then hear of the pause once: the deferred event is delivered by the next frame, and the
// ShellSetPaused(true) that follows sends nothing.
void ShellWillPause()
{
    gSuppressPauseMessage = true;
    if (GetShellCallbacks().raiseDeferredPauseEvent != nullptr)
        GetShellCallbacks().raiseDeferredPauseEvent(true);
}

void ShellWillResume()
{
    gSuppressPauseMessage = true;
    if (GetShellCallbacks().raiseDeferredPauseEvent != nullptr)
        GetShellCallbacks().raiseDeferredPauseEvent(false);
}

void ShellSetFocus(bool focused)
{
    SendApplicationFocus(focused);
}

int32_t ShellPreferredRenderingAPIs(int32_t capacity, int32_t* out)
{
    // The fallback below writes one entry without checking again, so it relies on capacity being
    // at least 1 here.
    if (out == nullptr || capacity <= 0)
        return 0;
    int32_t count = 0;
    if (const BuildSettings* build = GetBuildSettingsPtr())
    {
        const auto& apis = build->GetGraphicsAPIs();
        // Each position read writes at most one entry, so count cannot pass capacity. The list's
        // order is kept: codes 16 and 8 give [4, 2] with capacity 2 and [4] with capacity 1.
        for (size_t i = 0; i < apis.size() && i < static_cast<size_t>(capacity); ++i)
        {
            switch (apis[i])
            {
            case 16:
                out[count++] = 4;
                break;
            case 11:
                out[count++] = 3;
                break;
            case 8:
                out[count++] = 2;
                break;
            default:
                break;
            }
        }
    }
    // Also reached when there are no build settings, or when no code that was read is known.
    if (count == 0)
        out[count++] = 2;
    return count;
}
