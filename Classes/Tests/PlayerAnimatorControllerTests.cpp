// The animator-controller runtime in the player as the system starts it: start-up leaves
// the name-hash table built and the older field names of stored controller constants
// registered, and a controller built in code (two states, a trigger-driven cross-fade)
// runs over the player's frames with the engine's allocator, its memory written as an
// image and read back. No Animator drives a controller in the player yet: the engine has
// no animator-controller class, so this is as far as the runtime is reached.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Classes/PlayerProgram.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Animation/Pelorin/MemoryImage.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Animation/Pelorin/Registration.h"
#include "Runtime/Animation/Pelorin/Tests/ControllerTestSupport.h"
#include "Runtime/Serialize/RenamedFields.h"

namespace
{
enum : int
{
    kControllerRan = 0,
    kNotRegistered = 10,
    kOldNamesMissing = 11,
    kRecordsNotMade = 12,
    kNoCrossFade = 13,
    kImageNotReadBack = 14,
    kNeverReached = 15,
};

bool HasOldName(const char* type, const char* oldName, const char* newName)
{
    const RenamedFieldRegistry::NameSet* names = FindRenamedFieldNames(GetRenamedFieldRegistry(), type, newName);
    if (names == nullptr)
        return false;
    for (const auto& name : *names)
        if (std::string(name.c_str()) == oldName)
            return true;
    return false;
}

int RunPlayerWithAController(const std::string& data)
{
    uikit::HeadlessHostOptions options;
    options.frames = 14;
    uikit::HeadlessHost host(options);
    uikit::SetHost(&host);
    SetTalvoDataFolder(data.c_str());
    uikit::Bundle::SetMainBundlePath(std::filesystem::path(data).parent_path().string());

    int result = kNeverReached;
    int lastFrame = -1;
    pelorin_test::BlobBlock block(8192);
    pelorin::memory::PelorinAllocator allocator(kMemAnimation);
    const pelorin::ControllerConstant* controller = nullptr;
    std::unique_ptr<pelorin_test::ControllerUser> user;
    uikit::RunLoop::Main().AddPassObserver(
        [&]
        {
            const int frame = static_cast<int>(host.Frame());
            if (frame < 3 || frame == lastFrame || result != kNeverReached)
                return;
            lastFrame = frame;
            if (controller == nullptr)
            {
                if (!pelorin::IsControllerRuntimeRegistered() || !pelorin::IsCrcTableBuilt())
                    result = kNotRegistered;
                else if (!HasOldName("ControllerConstant", "m_HumanLayerCount", "m_LayerCount") ||
                         !HasOldName("ControllerConstant", "m_HumanLayerArray", "m_LayerArray") ||
                         !HasOldName("StateConstant", "m_ID", "m_PathID"))
                    result = kOldNamesMissing;
                if (result != kNeverReached)
                    return;
                // Stored as data would carry it: checked from its bytes before use.
                pelorin_test::BuildController(block);
                controller = pelorin::CheckControllerConstantBlob(block.Data(), block.Used());
                if (controller != nullptr)
                    user = std::make_unique<pelorin_test::ControllerUser>(*controller, allocator);
                if (user == nullptr || user->memory == nullptr || user->workspace == nullptr)
                    result = kRecordsNotMade;
                return;
            }
            if (frame == 5)
                user->Values().m_BoolValues.Get()[0] = true; // Go
            user->Evaluate(0.1f);
            if (frame < 10)
                return;
            if (user->Machine().m_CurrentStateIndex != 1 || user->Machine().m_InTransition)
            {
                result = kNoCrossFade;
            }
            else
            {
                dynamic_array<char> image(kMemTempAlloc);
                pelorin::WriteControllerMemoryImage(*user->memory, image);
                pelorin::ControllerMemory* copy =
                    pelorin::ReadControllerMemoryImage(image.data(), image.size(), controller, allocator);
                const bool same = copy != nullptr && pelorin::GetStateMachineMemory(*copy, 0)->m_CurrentStateIndex == 1;
                if (copy != nullptr)
                    allocator.Deallocate(copy);
                result = same ? kControllerRan : kImageNotReadBack;
            }
            user.reset();
        });
    char program[] = "talvo-player";
    char batch[] = "-batchmode";
    char* argv[] = {program, batch, nullptr};
    RunPlayerProgram(2, argv);
    uikit::SetHost(nullptr);
    user.reset();
    return result;
}
} // namespace

TEST(PlayerAnimatorControllerTest, TheControllerRuntimeIsRegisteredAndRunsInThePlayersFrames)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-player-controller-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string()); }));
    // Start-up runs once per process: the whole life runs in a child.
    EXPECT_EQ(kControllerRan, RunInChild([&] { _exit(RunPlayerWithAController(data)); }));
    std::filesystem::remove_all(root);
}
