// The player program as the system starts it, in process over the headless host: the
// director exists from the engine's start-up, its nine hooks are the player loop's, and a
// playable made by a script is taken up by the director's phases during the frames. After
// shutdown the hooks are gone and so is the director.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "Classes/PlayerProgram.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Managed/TalvoEngine/Playable.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/PlayableBindings.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Objects/ClassRegistry.h"

namespace
{
// Exit codes of the child.
enum : int
{
    kDirectorLive = 0,
    kNoManager = 10,
    kHooksNotInstalled = 11,
    kNoPlayerClass = 12,
    kCallsNotRegistered = 13,
    kPlayableNotTakenUp = 14,
    kHooksLeftAfterShutdown = 15,
    kManagerLeftAfterShutdown = 16,
};

// The nine points are the director's: filled, each with a step of its own.
bool HooksInstalled()
{
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    const PlayerLoopHooks::Hook points[] = {
        hooks.directorPrepareFrame,   hooks.directorFixedStep,      hooks.directorFixedUpdate,
        hooks.directorAfterFixedStep, hooks.directorUpdate,         hooks.directorAnimationBegin,
        hooks.directorAnimationEnd,   hooks.directorLateUpdate,     hooks.directorAfterMessages,
    };
    for (size_t i = 0; i < std::size(points); ++i)
    {
        if (points[i] == nullptr)
            return false;
        for (size_t j = 0; j < i; ++j)
            if (points[j] == points[i])
                return false;
    }
    return true;
}

bool AnyHookLeft()
{
    const PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    return hooks.directorPrepareFrame != nullptr || hooks.directorFixedStep != nullptr ||
           hooks.directorFixedUpdate != nullptr || hooks.directorAfterFixedStep != nullptr ||
           hooks.directorUpdate != nullptr || hooks.directorAnimationBegin != nullptr ||
           hooks.directorAnimationEnd != nullptr || hooks.directorLateUpdate != nullptr ||
           hooks.directorAfterMessages != nullptr;
}

int RunPlayerWithAScriptPlayable(const std::string& data)
{
    uikit::HeadlessHostOptions options;
    options.frames = 12;
    uikit::HeadlessHost host(options);
    uikit::SetHost(&host);
    SetTalvoDataFolder(data.c_str());
    uikit::Bundle::SetMainBundlePath(std::filesystem::path(data).parent_path().string());

    int result = kNoManager;
    bool made = false;
    size_t liveAfterFrames = 0;
    uikit::RunLoop::Main().AddPassObserver(
        [&]
        {
            DirectorManager* manager = GetDirectorManagerPtr();
            if (host.Frame() < 4 || manager == nullptr)
                return;
            if (!made)
            {
                // The script's object is kept alive by its node's handle.
                aot::New<TalvoEngine::Experimental::Director::Playable>();
                made = true;
                return;
            }
            liveAfterFrames = manager->GetLivePlayableCount();
            if (!HooksInstalled())
                result = kHooksNotInstalled;
            else if (FindClassInfo(320) == nullptr || !FindClassInfo(320)->isAbstract)
                result = kNoPlayerClass;
            else if (aot::LookupInternalCall("TalvoEngine.Experimental.Director.Playable::ConnectInternal") !=
                     aot::NativeCall<&Playable_CUSTOM_ConnectInternal>().address)
                result = kCallsNotRegistered;
            else
                result = liveAfterFrames >= 1 ? kDirectorLive : kPlayableNotTakenUp;
        });
    char program[] = "talvo-player";
    char batch[] = "-batchmode";
    char* argv[] = {program, batch, nullptr};
    RunPlayerProgram(2, argv);
    uikit::SetHost(nullptr);
    if (result != kDirectorLive)
        return result;
    if (AnyHookLeft())
        return kHooksLeftAfterShutdown;
    return GetDirectorManagerPtr() == nullptr ? kDirectorLive : kManagerLeftAfterShutdown;
}
} // namespace

TEST(PlayerDirectorTest, TheDirectorRunsInThePlayersFramesAndGoesAtShutdown)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-player-director-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); }));
    // The whole life runs in a child: start-up runs once per process.
    EXPECT_EQ(kDirectorLive, RunInChild([&] { _exit(RunPlayerWithAScriptPlayable(data)); }));
    std::filesystem::remove_all(root);
}
