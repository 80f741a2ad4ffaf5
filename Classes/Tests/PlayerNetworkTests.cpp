// The player program as the system starts it, in process over the headless host: the
// network manager and the master-server interface come from the global managers, their
// per-frame update runs in the networking phase, and a second manager made in the frames
// connects to the player's manager over loopback, runs the handshake, sends it a remote
// call and receives a synchronised transform. At quit the player's shutdown disconnects.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Platform/UIKit/Bundle.h"
#include "Platform/UIKit/HeadlessHost.h"
#include "Platform/UIKit/UIKit.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Network/Multiplayer/NetworkBindings.h"
#include "Runtime/Network/Multiplayer/NetworkUtility.h"
#include "Runtime/Network/Multiplayer/Tests/MultiplayerTestSupport.h"

namespace
{
// Exit codes of the child.
enum : int
{
    kNetworkLive = 0,
    kNoManagers = 10,
    kClassesNotRegistered = 11,
    kCallsNotRegistered = 12,
    kServerDidNotStart = 13,
    kNoHandshake = 14,
    kCallNotArrived = 15,
    kStateNotSynchronised = 16,
    kMasterNotUpdated = 17,
    kNotShutDownAtQuit = 18,
    kSettingNotInstalled = 19,
};

std::vector<std::string> gLog;
void CaptureLog(const char* message, const char*, LogType, bool)
{
    gLog.emplace_back(message);
}
bool Logged(const std::string& part)
{
    for (const std::string& line : gLog)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// What the player's manager looked like right after the quit request.
bool gSeenAtQuit = false;
bool gDisconnectedAtQuit = false;
void InspectAtQuit()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    gSeenAtQuit = true;
    gDisconnectedAtQuit = manager != nullptr && manager->GetPeerType() == kNetworkDisconnected &&
                          !manager->GetPeer()->IsActive() && manager->GetPlayers().empty();
}

int RunPlayerWithNetwork(const std::string& data)
{
    uikit::HeadlessHostOptions options;
    options.frames = 90;
    uikit::HeadlessHost host(options);
    uikit::SetHost(&host);
    SetTalvoDataFolder(data.c_str());
    uikit::Bundle::SetMainBundlePath(std::filesystem::path(data).parent_path().string());
    RegisterLogHandler(&CaptureLog);
    GetEngineEventCallbacks().event21.Register(&InspectAtQuit);

    int result = kNoManagers;
    NetworkManager* client = nullptr;
    NetworkView* sourceView = nullptr;
    NetworkView* copyView = nullptr;
    bool called = false;
    uint32_t masterUpdatesAtStart = 0;
    uikit::RunLoop::Main().AddPassObserver(
        [&]
        {
            NetworkManager* server = GetNetworkManagerPtr();
            MasterServerInterface* master = GetMasterServerInterfacePtr();
            if (host.Frame() < 3 || result == kNetworkLive || (result != kNoManagers && client == nullptr))
                return;
            if (client == nullptr)
            {
                if (server == nullptr || master == nullptr)
                    return;
                if (FindClassInfo(148) == nullptr || FindClassInfo(149) == nullptr || FindClassInfo(155) == nullptr)
                {
                    result = kClassesNotRegistered;
                    return;
                }
                if (aot::LookupInternalCall("TalvoEngine.NetworkPlayer::Internal_GetPlayerIndex") !=
                    reinterpret_cast<const void*>(&NetworkPlayer_CUSTOM_Internal_GetPlayerIndex))
                {
                    result = kCallsNotRegistered;
                    return;
                }
                if (GetLocalIPProbeAddress() != kDefaultLocalIPProbeAddress)
                {
                    result = kSettingNotInstalled;
                    return;
                }
                masterUpdatesAtStart = master->GetUpdateCount();
                if (server->InitializeServer(4, 0, "127.0.0.1") != 0)
                {
                    result = kServerDidNotStart;
                    return;
                }
                server->SetSendRate(1000.0f);
                NetworkManager::RegisterScriptRPCName("Ignite");
                client = multiplayer_test::NewNetworkManager();
                client->Connect("127.0.0.1", server->GetOwnAddress().port, "", "127.0.0.1");
                sourceView = multiplayer_test::NewNetworkView(*server, "Beacon", NetworkViewID::Allocated(3));
                copyView = multiplayer_test::NewNetworkView(*client, "BeaconCopy", NetworkViewID::Allocated(3));
                result = kNoHandshake;
                return;
            }
            // The player's loop updates its own manager; this one is ours to drive.
            client->UpdateNetwork();
            usleep(2000);
            if (!client->IsClient())
                return;
            if (!called)
            {
                RakNet::BitStream parameters;
                parameters.Write(static_cast<int32_t>(7));
                client->SendScriptRPC("Ignite", NetworkViewID::Allocated(3), 0, 0, parameters);
                static_cast<Transform*>(sourceView->GetGameObject().GetTransform())->SetLocalPosition(Vector3f(1, 2, 3));
                called = true;
                result = kCallNotArrived;
                return;
            }
            if (!Logged("'Ignite' does not exist in any script attached to'Beacon'"))
                return;
            result = kStateNotSynchronised;
            const Transform* copy = static_cast<Transform*>(copyView->GetGameObject().GetTransform());
            if (copy->GetLocalPosition().z != 3.0f)
                return;
            result = master->GetUpdateCount() > masterUpdatesAtStart ? kNetworkLive : kMasterNotUpdated;
        });
    char program[] = "talvo-player";
    char batch[] = "-batchmode";
    char* argv[] = {program, batch, nullptr};
    RunPlayerProgram(2, argv);
    uikit::SetHost(nullptr);
    UnregisterLogHandler(&CaptureLog);
    if (result != kNetworkLive)
        return result;
    return gSeenAtQuit && gDisconnectedAtQuit ? kNetworkLive : kNotShutDownAtQuit;
}
} // namespace

TEST(PlayerNetworkTest, TheManagersRunInThePlayersFramesConnectAPeerAndShutDownAtQuit)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-player-network-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.networkManagers = true;
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string(), extras); }));
    // The whole life runs in a child: start-up runs once per process.
    EXPECT_EQ(kNetworkLive, RunInChild([&] { _exit(RunPlayerWithNetwork(data)); }));
    std::filesystem::remove_all(root);
}
