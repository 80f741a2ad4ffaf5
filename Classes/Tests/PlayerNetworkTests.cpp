// The player program as the system starts it, in process over the headless host: the
// network manager and the master-server interface come from the global managers, their
// per-frame update runs in the networking phase, and a second manager made in the frames
// connects to the player's manager over loopback, runs the handshake, sends it a remote
// call and receives a synchronised transform. At quit the player's shutdown disconnects.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Classes/PlayerProgram.h"
#include "Classes/TalvoEngineEntries.h"
#include "Classes/Tests/PlayerDataWriter.h"
#include "Classes/Tests/PlayerNetworkProbe.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Network/Multiplayer/BitStreamSerializer.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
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
    // The pass observer below keeps one of these in its result as it goes, set to the stage it is
    // waiting on. A run that stalls therefore exits with the code of the stage that did not
    // finish, and 0 is stored after the last check has passed.
    kNetworkLive = 0,
    kNoManagers = 10,
    kClassesNotRegistered = 11,
    kCallsNotRegistered = 12,
    kServerDidNotStart = 13,
    kNoHandshake = 14,
    kCallNotArrived = 15,
    kStateNotSynchronised = 16,
    kMasterNotUpdated = 17,
    // Returned once the frames have succeeded but the quit callback did not run, or found the
    // manager still connected.
    kNotShutDownAtQuit = 18,
    kSettingNotInstalled = 19,
};

// A global because the log handler is a plain function pointer that carries no context. It fills
// in the child process, so the test process's copy stays empty.
std::vector<std::string> gLog;
void CaptureLog(const char* message, const char*, LogType, bool)
{
    gLog.emplace_back(message);
}
// Searches everything logged so far, so a line that came in an earlier pass still counts when a
// later pass asks.
bool Logged(const std::string& part)
{
    for (const std::string& line : gLog)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

// What the player's manager looked like right after the quit request.
bool gSeenAtQuit = false;
// Both flags start false, so a quit event that never fires fails the run just as a live connection
// does.
bool gDisconnectedAtQuit = false;
// Registered for event21 before the player starts. A null manager counts as not disconnected: the
// null test comes first and keeps the later calls from dereferencing it.
void InspectAtQuit()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    gSeenAtQuit = true;
    gDisconnectedAtQuit = manager != nullptr && manager->GetPeerType() == kNetworkDisconnected &&
                          !manager->GetPeer()->IsActive() && manager->GetPlayers().empty();
}

// RunPlayerProgram holds the thread until the player ends, so the scenario runs from a pass
// observer, as a small state machine over result, client and called. The observer captures these
// locals by reference; they stay alive because the program runs to its end inside this function.
int RunPlayerWithNetwork(const std::string& data)
{
    uikit::HeadlessHostOptions options;
    // The handshake, the remote call and the transform all have to arrive within these frames,
    // since the observer runs from the player's own loop.
    options.frames = 90;
    uikit::HeadlessHost host(options);
    uikit::SetHost(&host);
    SetTalvoDataFolder(data.c_str());
    // The bundle is the folder that holds the data folder: for ".../Data" the parent path is the
    // test's root.
    uikit::Bundle::SetMainBundlePath(std::filesystem::path(data).parent_path().string());
    RegisterLogHandler(&CaptureLog);
    GetEngineEventCallbacks().event21.Register(&InspectAtQuit);

    // Stays at this value if the managers never appear, and the guard in the observer lets it
    // through, so later passes look again.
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
            // Three reasons to do nothing: the first frames are still running, the run has already
            // succeeded, or set-up failed. The last shows as a failure code with no client yet.
            // For example, a server that fails to start stores 13 while client is null, so later
            // passes return here and 13 survives to the exit code.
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
                // Compares the address and not just the presence of an entry, so the name being
                // bound to a different function fails as well.
                if (aot::LookupInternalCall("TalvoEngine.NetworkPlayer::Internal_GetPlayerIndex") !=
                    aot::NativeCall<&NetworkPlayer_CUSTOM_Internal_GetPlayerIndex>().address)
                {
                    result = kCallsNotRegistered;
                    return;
                }
                if (GetLocalIPProbeAddress() != kDefaultLocalIPProbeAddress)
                {
                    result = kSettingNotInstalled;
                    return;
                }
                // The baseline for the last check: a higher count later shows that the player's
                // frames went on updating the interface after set-up.
                masterUpdatesAtStart = master->GetUpdateCount();
                // No fixed port is relied on. The client asks the server for its port through
                // GetOwnAddress below, which keeps runs side by side from depending on one number.
                if (server->InitializeServer(4, 0, "127.0.0.1") != 0)
                {
                    result = kServerDidNotStart;
                    return;
                }
                // At 1000 sends a second the interval is 1 ms, shorter than the 2 ms pause in a
                // pass, so the rate does not hold the transform back.
                server->SetSendRate(1000.0f);
                NetworkManager::RegisterScriptRPCName("Ignite");
                // A non-null client also marks set-up as done: from the next pass on, the observer
                // skips this branch and drives the connection.
                client = multiplayer_test::NewNetworkManager();
                // The result of Connect is not tested here. A connection that does not come about
                // leaves kNoHandshake, stored a few lines down, as the exit code.
                client->Connect("127.0.0.1", server->GetOwnAddress().port, "", "127.0.0.1");
                // The two views carry the same allocated ID on different managers, and that ID is
                // what ties the state of Beacon to BeaconCopy.
                sourceView = multiplayer_test::NewNetworkView(*server, "Beacon", NetworkViewID::Allocated(3));
                copyView = multiplayer_test::NewNetworkView(*client, "BeaconCopy", NetworkViewID::Allocated(3));
                result = kNoHandshake;
                return;
            }
            // The player's loop updates its own manager; this one is ours to drive.
            client->UpdateNetwork();
            // Gives the datagrams time to cross the loopback; without it the limited number of
            // frames could run out before the handshake is complete.
            usleep(2000);
            if (!client->IsClient())
                return;
            // The call and the move happen once, on the first pass that finds the client
            // connected; later passes go on to the checks.
            if (!called)
            {
                RakNet::BitStream parameters;
                parameters.Write(static_cast<int32_t>(7));
                client->SendScriptRPC("Ignite", NetworkViewID::Allocated(3), 0, 0, parameters);
                // Moved after the client has joined, so the copy can reach this position through a
                // synchronised update and not through anything set up beforehand.
                static_cast<Transform*>(sourceView->GetGameObject().GetTransform())->SetLocalPosition(Vector3f(1, 2, 3));
                called = true;
                result = kCallNotArrived;
                return;
            }
            // Beacon has no script in this test, so the server answers the call by logging that
            // nothing takes it. That complaint, with the call's name and the object's name in it,
            // is the proof that the call crossed the network and found view 3.
            if (!Logged("'Ignite' does not exist in any script attached to'Beacon'"))
                return;
            result = kStateNotSynchronised;
            const Transform* copy = static_cast<Transform*>(copyView->GetGameObject().GetTransform());
            // Compares without a tolerance: 3 is exact as a float, and the test expects it to
            // arrive unrounded.
            if (copy->GetLocalPosition().z != 3.0f)
                return;
            // A count that has not moved yet is not final. The client exists by now, so the guard
            // lets the next pass through and the checks run again; kNetworkLive does stop them.
            result = master->GetUpdateCount() > masterUpdatesAtStart ? kNetworkLive : kMasterNotUpdated;
        });
    // Arrays and not literals, because argv needs writable char pointers. The count of 2 passed
    // below leaves out the closing null.
    char program[] = "talvo-player";
    char batch[] = "-batchmode";
    char* argv[] = {program, batch, nullptr};
    RunPlayerProgram(2, argv);
    // The host is a local of this function, so the global pointer to it is cleared before it goes
    // out of scope.
    uikit::SetHost(nullptr);
    UnregisterLogHandler(&CaptureLog);
    // A failure from the frames takes precedence; the state at quit is judged when they succeeded.
    if (result != kNetworkLive)
        return result;
    return gSeenAtQuit && gDisconnectedAtQuit ? kNetworkLive : kNotShutDownAtQuit;
}
} // namespace

TEST(PlayerNetworkTest, TheManagersRunInThePlayersFramesConnectAPeerAndShutDownAtQuit)
{
    // The process ID in the folder's name keeps test runs at the same time apart.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("talvo-player-network-" + std::to_string(getpid()));
    // Process IDs are reused, so a folder of this name may remain from an earlier run.
    std::filesystem::remove_all(root);
    const std::string data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.networkManagers = true;
    // Writing the data also happens in a child, which keeps whatever engine state it sets up out
    // of the test process and out of the player's child. The assertion stops the test before a
    // player is started on incomplete data.
    ASSERT_EQ(0, RunInChild([&] { WritePlayerData(data, (root / "forest.bundle").string(), extras); }));
    // The whole life runs in a child: start-up runs once per process.
    EXPECT_EQ(kNetworkLive, RunInChild([&] { _exit(RunPlayerWithNetwork(data)); }));
    std::filesystem::remove_all(root);
}

// ---- Scripts over the network -------------------------------------------------------------------
//
// Over the real start-up path with a test assembly and the physics settings: the player's
// manager serves and a second manager connects over loopback. A script packs its own state in
// OnSerializeNetworkView, a rigid body's state follows through the physics module, a remote
// call reaches the script, a prefab named by the server's own peer is instantiated with the
// script hearing of it, and the script logs what the identifiers tell it.

namespace
{
constexpr const char* kNetworkProbeAssembly = "PlayerNetwork.dll";

// The registration lives in the memory of one process. So the child that writes the data and each
// child that starts a player over it must call this first; the data names the assembly, and the
// name leads to the class through this entry.
void RegisterNetworkProbeImage()
{
    aot::RegisterImage(kNetworkProbeAssembly, {&player_network::NetworkProbeClass});
}

// The payload of an instantiation of the prefab with that GUID (group 0, the whole prefab at
// (1, 2, 3) unturned, one view: allocated ID 9), as the test's peer sends it.
RakNet::BitStream LanternInstantiation(const NetworkAssetGUID& guid)
{
    RakNet::BitStream payload;
    // With false the serializer writes, so the Serialize calls below append to the payload. Their
    // order is the format: a value moved or left out would shift all that follows for the reader.
    BitStreamSerializer writer(payload, false);
    int32_t group = 0;
    writer.Serialize(group);
    for (uint32_t word : guid.data)
    {
        // The GUID is const and Serialize takes a variable it can also read into, so each word
        // goes through a local. The cast keeps the bits: 0xBEEF is sent as 48879.
        int32_t value = static_cast<int32_t>(word);
        writer.Serialize(value);
    }
    uint8_t whole = 255;
    writer.Serialize(whole);
    Vector3f where(1, 2, 3);
    Quaternionf turn = Quaternionf::identity;
    writer.Serialize(where);
    writer.Serialize(turn);
    // Has to match the number of view IDs that follow it.
    int32_t count = 1;
    writer.Serialize(count);
    // The tests look the clone up by this ID. It differs from 3, 5 and 7, which the other views
    // here use, so a hit cannot be one of those.
    NetworkViewID id = NetworkViewID::Allocated(9);
    writer.Serialize(id);
    return payload;
}

// Player data with the network managers, the physics settings and the probe's assembly, in a
// new folder of that name; its data folder goes to data.
std::filesystem::path WriteNetworkPlayerData(const std::string& name, std::string& data)
{
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    data = (root / "Data").string();
    PlayerDataExtras extras;
    extras.networkManagers = true;
    extras.physicsManager = true;
    extras.assembly = kNetworkProbeAssembly;
    // The image has to be registered before the data is written, because the extras name that
    // assembly.
    const int written = RunInChild([&] {
        RegisterNetworkProbeImage();
        WritePlayerData(data, (root / "forest.bundle").string(), extras);
    });
    // An empty path means the writing child failed; callers test for it before they start a
    // player.
    return written == 0 ? root : std::filesystem::path();
}

// A view on a new game object of the player's scene, for the manager given, observing what
// the caller chooses afterwards.
NetworkView* MakeScriptedView(NetworkManager& manager, const char* name, uint32_t id, System::Object** probe)
{
    NetworkView* view = multiplayer_test::NewNetworkView(manager, name, NetworkViewID::Allocated(id));
    *probe = player_network::AddNetworkProbe(reinterpret_cast<System::Object*>(GetOrCreateScriptingObject(&view->GetGameObject())));
    GameObject& object = view->GetGameObject();
    // AddNetworkProbe returns the managed object, while the view observes a native component, so
    // that component is found by its class ID. The loop has no break, so the last match would win;
    // here the object is new and has the one probe just added.
    for (int32_t i = 0; i < object.GetComponentCount(); ++i)
        if (object.GetComponentAtIndex(i).GetClassID() == 114)
            view->SetObserved(&object.GetComponentAtIndex(i));
    return view;
}

// One tick for both ends of the connection. RunPlayerFrame updates the player's own manager as
// part of its frame; the client was made by the test, so it needs its own update. The result tells
// whether the player is still running.
bool Step(NetworkManager& client)
{
    const bool running = RunPlayerFrame();
    client.UpdateNetwork();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return running;
}

// Collects the outcome of each step as text and exits with 0 once it has gone through them all.
// The verdict lies in the printed report, which the death test compares with the expected wording,
// so a failure names the step that went wrong.
[[noreturn]] void RunScriptsOverTheNetwork(const std::string& data)
{
    RegisterNetworkProbeImage();
    LogCapture log;
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    std::string report;
    NetworkManager* server = GetNetworkManagerPtr();
    // Without these two nothing below can run, so the child leaves at once with a code other than
    // the expected 0.
    if (server == nullptr || GetIPhysics() == nullptr)
    {
        std::fprintf(stderr, "no network manager or physics\n");
        _exit(1);
    }
    if (server->InitializeServer(4, 0, "127.0.0.1") != 0)
        report += "server did not start; ";
    server->SetSendRate(1000.0f);
    NetworkManager::RegisterScriptRPCName("Ignite");
    NetworkManager* client = multiplayer_test::NewNetworkManager();
    client->Connect("127.0.0.1", server->GetOwnAddress().port, "", "127.0.0.1");
    // The waits in this function are polls with a limit. At 2 ms or more a step, 2000 steps allow
    // at least 4 seconds, after which the report records the failure and the next step goes ahead.
    for (int i = 0; i < 2000 && !client->IsClient(); ++i)
        Step(*client);
    report += client->IsClient() ? "connected; " : "not connected; ";

    // A script's own state, server to client.
    System::Object* sourceProbe = nullptr;
    System::Object* copyProbe = nullptr;
    // Source and copy again share ID 3 across the two managers, this time with a probe as the
    // observed component.
    MakeScriptedView(*server, "Beacon", 3, &sourceProbe);
    MakeScriptedView(*client, "BeaconCopy", 3, &copyProbe);
    // Set on the source alone, so the values can turn up in the report's read fields only by
    // crossing the network.
    player_network::SetNetworkProbeState(sourceProbe, 42, 0.5f, "ember");
    // A reference to the one report of this process. The probes change it while frames run, which
    // is why the loops below can poll through it.
    const player_network::NetworkProbeReport& probe = player_network::GetNetworkProbeReport();
    for (int i = 0; i < 2000 && probe.readName != "ember"; ++i)
        Step(*client);
    // to_string gives "0.500000" for the heat; its first four characters are the 0.50 of the
    // expected text.
    report += "script state " + std::to_string(probe.readCount) + " " + std::to_string(probe.readHeat).substr(0, 4) + " " +
              probe.readName + "; ";
    // Changes the count alone. The copy already holds the heat and the name, so this tests an
    // update that differs from the last state in one value.
    player_network::SetNetworkProbeState(sourceProbe, 43, 0.5f, "ember");
    for (int i = 0; i < 2000 && probe.readCount != 43; ++i)
        Step(*client);
    report += probe.readCount == 43 ? "delta update; " : "no delta update; ";
    report += probe.keptStreamRaised ? "kept stream raised; " : "kept stream usable; ";

    // A rigid body through the physics module.
    EngineString error;
    // The rigid bodies are what these views observe, so each body has to be added before
    // SetObserved can name it.
    NetworkView* cart = multiplayer_test::NewNetworkView(*server, "Cart", NetworkViewID::Allocated(5));
    NetworkView* cartCopy = multiplayer_test::NewNetworkView(*client, "CartCopy", NetworkViewID::Allocated(5));
    auto* body = static_cast<Rigidbody*>(AddComponent(cart->GetGameObject(), Rigidbody::kClassID, nullptr, &error));
    auto* copyBody = static_cast<Rigidbody*>(AddComponent(cartCopy->GetGameObject(), Rigidbody::kClassID, nullptr, &error));
    cart->SetObserved(body);
    cartCopy->SetObserved(copyBody);
    // Given to the server's body only. The copy starts elsewhere, so a height near 50 and a speed
    // near 3 on it must have come from the server.
    RigidbodyState thrown;
    thrown.position = Vector3f(0, 50, 0);
    thrown.rotation = Quaternionf::identity;
    thrown.velocity = Vector3f(3, 0, 0);
    GetIPhysics()->SetRigidbodyState(*body, thrown);
    RigidbodyState seen;
    // Gravity is left on for this body. The threshold of 40 gives it 10 units to fall before an
    // update would arrive too late to be recognised.
    for (int i = 0; i < 2000 && seen.position.y < 40.0f; ++i)
    {
        Step(*client);
        GetIPhysics()->GetRigidbodyState(*copyBody, seen);
    }
    report += seen.position.y > 40.0f && seen.velocity.x > 2.5f ? "body followed; " : "body did not follow; ";

    // A remote call from the client to the server's script.
    RakNet::BitStream parameters;
    // Beacon now carries the probe, so unlike in the first test the call reaches a script. The
    // argument comes back through the report as ignited.
    parameters.Write(static_cast<int32_t>(7));
    client->SendScriptRPC("Ignite", NetworkViewID::Allocated(3), 0, 0, parameters);
    for (int i = 0; i < 2000 && probe.ignited != 7; ++i)
        Step(*client);
    report += "ignited " + std::to_string(probe.ignited) + "; ";

    // Calls with byte arrays, three of 900 KB between small ones, over a link that loses a
    // tenth of its datagrams each way: each reaches the script once, whole, in order.
    NetworkManager::RegisterScriptRPCName("Burn");
    RakNet::SetDatagramImpairment(*client->GetPeer(), 0.10, 0.0, 31);
    RakNet::SetDatagramImpairment(*server->GetPeer(), 0.10, 0.0, 37);
    std::vector<std::pair<int32_t, uint64_t>> burnedExpected;
    for (int call = 0; call < 5; ++call)
    {
        // Calls 0, 2 and 4 carry 921600 bytes, calls 1 and 3 carry 16. A small call sent right
        // behind a large one would overtake it if order were not kept.
        std::vector<uint8_t> wood(call % 2 == 0 ? 900 * 1024 : 16);
        // The value depends on the call and on the position, and the slow i / 509 term keeps the
        // pattern from simply repeating every 256 bytes, so misplaced pieces alter the hash. For
        // call 2 and i = 1000 it is 58 + 7000 + 1 = 7059, stored as 147.
        for (size_t i = 0; i < wood.size(); ++i)
            wood[i] = static_cast<uint8_t>(call * 29 + i * 7 + i / 509);
        RakNet::BitStream woodCall;
        BitStreamSerializer writer(woodCall, false);
        // The length goes ahead of the bytes; the reader needs it to know how many follow.
        int32_t length = static_cast<int32_t>(wood.size());
        writer.Serialize(length);
        writer.Serialize(wood.data(), wood.size());
        if (!client->SendScriptRPC("Burn", NetworkViewID::Allocated(3), 0, 0, woodCall))
            report += "[call " + std::to_string(call) + " not sent] ";
        // Length and hash stand in for the contents, in the form the probe records them, so the
        // two lists can be compared directly.
        burnedExpected.emplace_back(length, player_network::HashBytes(wood.data(), wood.size()));
    }
    // Ten times the usual limit, as lost datagrams of nearly 3 MB have to be sent again. The loop
    // stops on the number of calls; the comparison below then checks their lengths, contents and
    // order.
    for (int i = 0; i < 20000 && probe.burned.size() < burnedExpected.size(); ++i)
        Step(*client);
    // The loss is switched off so that the next step, with its shorter wait, runs over an
    // undisturbed link.
    RakNet::SetDatagramImpairment(*client->GetPeer(), 0.0, 0.0, 0);
    RakNet::SetDatagramImpairment(*server->GetPeer(), 0.0, 0.0, 0);
    report += probe.burned == burnedExpected ? "burned 5 whole in order; "
                                             : "burned " + std::to_string(probe.burned.size()) + " not as sent; ";

    // A prefab named by the server's peer: the client clones it and its script hears of it.
    GameObject* prefab = CreateGameObject("Lantern", "Transform", nullptr);
    // The prefab needs a view of its own: it is the clone's view that takes the ID sent in the
    // payload.
    auto* prefabView = static_cast<NetworkView*>(AddComponent(*prefab, NetworkView::kClassID, nullptr, &error));
    player_network::AddNetworkProbe(reinterpret_cast<System::Object*>(GetOrCreateScriptingObject(prefab)));
    (void)prefabView;
    NetworkAssetGUID guid;
    guid.data[0] = 0xBEEF;
    // The client has to know the prefab under this GUID before the message arrives, since the
    // payload names it by GUID alone.
    client->SetNetworkPrefab(guid, prefab);
    const RakNet::BitStream payload = LanternInstantiation(guid);
    // Waiting for a change from this value, rather than for a fixed number, keeps earlier
    // instantiations from being taken for this one.
    const int32_t instantiationsBefore = probe.instantiations;
    // Sent through the server's peer directly with the payload written by hand. The address is
    // that of the first player, which is the test's one client.
    server->GetPeer()->RPC("__RPCNetworkInstantiate", &payload, RakNet::kHighPriority, RakNet::kReliableOrdered, 0,
                           server->GetPlayers().front().address, false, nullptr);
    for (int i = 0; i < 2000 && probe.instantiations == instantiationsBefore; ++i)
        Step(*client);
    NetworkView* clone = client->FindView(NetworkViewID::Allocated(9), false);
    report += clone != nullptr ? std::string("instantiated ") + clone->GetGameObject().GetName() : "not instantiated";
    report += " heard by player " + std::to_string(probe.instantiateSender) + "; ";

    // What the identifiers tell a script, in the log.
    player_network::LogNetworkAnswers(3);
    // A missing line is put between "heard by player" and "unable to find", which stand side by
    // side in the expected text. It therefore breaks the match and names itself in the output.
    for (const char* expected :
         {"Instantiated by player 0", "Instantiation view: none", "View ID: AllocatedID: 3", "Mine: yes", "Owner: 0",
          "Found: Beacon", "View ID AllocatedID: 1003 not found during lookup. Strange behaviour may occur",
          "Missing found: nothing", "Unassigned player: -1", "Scene ID: SceneID: 5 Level Prefix: 1"})
        if (!log.Contains(expected))
            report += std::string("[missing log: ") + expected + "] ";
    int unableToFind = 0;
    // Counts only the complaints that mention one of three names; others of the same kind do not
    // affect the result.
    for (const std::string& line : log.Messages())
        if (line.find("Unable to find") != std::string::npos &&
            (line.find("BitStream") != std::string::npos || line.find("Gc") != std::string::npos ||
             line.find("GameCenterPlatform") != std::string::npos))
        {
            report += "[" + line + "] ";
            ++unableToFind;
        }
    report += "unable to find " + std::to_string(unableToFind);
    // Stopped before the report is printed, because the expected pattern ends at the end of the
    // output and anything logged to stderr afterwards would spoil it.
    StopPlayerProgram();
    std::fprintf(stderr, "%s\n", report.c_str());
    // _exit does not flush the standard streams, so it has to be done here.
    std::fflush(nullptr);
    _exit(0);
}
} // namespace

TEST(PlayerNetworkDeathTest, ScriptsSerialiseStateTakeCallsAndReceiveInstantiatedPrefabs)
{
    std::string data;
    const std::filesystem::path root = WriteNetworkPlayerData("talvo-player-network-scripts", data);
    ASSERT_FALSE(root.empty());
    // The text is a regular expression, hence the escaped parentheses of Lantern(Clone). The final
    // newline and $ require the report to be the last thing the child writes.
    EXPECT_EXIT(RunScriptsOverTheNetwork(data), ::testing::ExitedWithCode(0),
                "connected; script state 42 0.50 ember; delta update; kept stream raised; body followed; ignited 7; "
                "burned 5 whole in order; instantiated Lantern\\(Clone\\) heard by player 0; unable to find 0\n$");
    std::filesystem::remove_all(root);
}

// ---- Two player processes ---------------------------------------------------------------------
//
// Each child starts the real player over the same data. The first serves from its own manager
// (the engine's InitializeServer); the second connects with its own manager (the engine's
// Connect), and its frames' networking phase does the rest: a script's OnSerializeNetworkView
// state, a rigid body and a playing legacy animation arrive from the server, the server's script
// call reaches the script of the copy, and a prefab the server's peer names is instantiated.

namespace
{
GameObject* MakeBodyView(NetworkManager& manager, const char* name, uint32_t id, Rigidbody** body)
{
    EngineString error;
    NetworkView* view = multiplayer_test::NewNetworkView(manager, name, NetworkViewID::Allocated(id));
    *body = static_cast<Rigidbody*>(AddComponent(view->GetGameObject(), Rigidbody::kClassID, nullptr, &error));
    view->SetObserved(*body);
    return &view->GetGameObject();
}

// Both processes build the same clip under the same name, but only the server's side plays it. A
// running state on the copy therefore has to come from the network.
Animation* MakeAnimationView(NetworkManager& manager, const char* name, uint32_t id, bool play)
{
    EngineString error;
    NetworkView* view = multiplayer_test::NewNetworkView(manager, name, NetworkViewID::Allocated(id));
    auto* animation = static_cast<Animation*>(AddComponent(view->GetGameObject(), Animation::kClassID, nullptr, &error));
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName("Flicker");
    clip->SetLegacy(true);
    clip->SetWrapMode(2); // loop
    ClipFloatCurve curve;
    curve.classID = Transform::kClassID;
    curve.attribute = "m_LocalPosition.x";
    // The clip runs from 0 at 0 seconds to 10 at 10 seconds and loops, so it is still playing
    // however late the client joins.
    curve.curve.GetKeys().push_back(Keyframe(0.0f, 0.0f));
    curve.curve.GetKeys().push_back(Keyframe(10.0f, 10.0f));
    clip->GetFloatCurves().push_back(curve);
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(clip));
    // The clips have to be set before Play, which finds the clip by its name.
    animation->SetClips(clips);
    if (play)
        animation->Play("Flicker", kStopSameLayer);
    view->SetObserved(animation);
    return animation;
}

// Tells its parent how far it got by exit code: 2 without a running server, 3 if the port could
// not be passed on, 4 if the player ended before the call and the instantiation were sent, and 0
// otherwise.
[[noreturn]] void RunServingPlayer(const std::string& data, int portOut, int doneIn)
{
    RegisterNetworkProbeImage();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    NetworkManager* server = GetNetworkManagerPtr();
    if (server == nullptr || server->InitializeServer(4, 0, "127.0.0.1") != 0)
        _exit(2);
    server->SetSendRate(60.0f);
    NetworkManager::RegisterScriptRPCName("Ignite");
    System::Object* beacon = nullptr;
    MakeScriptedView(*server, "Beacon", 3, &beacon);
    player_network::SetNetworkProbeState(beacon, 42, 0.5f, "ember");
    Rigidbody* body = nullptr;
    MakeBodyView(*server, "Cart", 5, &body);
    // Without gravity the cart keeps its height and speed however long a loaded machine takes
    // to connect: falling, it was below the client's test height after about a second and a
    // half, and a late first update could never show it there.
    body->SetUseGravity(false);
    RigidbodyState thrown;
    thrown.position = Vector3f(0, 50, 0);
    thrown.rotation = Quaternionf::identity;
    thrown.velocity = Vector3f(3, 0, 0);
    GetIPhysics()->SetRigidbodyState(*body, thrown);
    MakeAnimationView(*server, "Flame", 7, true);
    const uint16_t port = server->GetOwnAddress().port;
    // The port is sent last. The joining process blocks until it can read it, so the views, the
    // probe's state and the thrown body are all in place before anyone connects. Raw bytes are
    // enough, since both processes are forks of one program.
    if (write(portOut, &port, sizeof(port)) != sizeof(port))
        _exit(3);

    bool sent = false;
    // A limit of at least 12 seconds, in case the parent's signal does not come.
    for (int frame = 0; frame < 6000; ++frame)
    {
        RunPlayerFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        uint8_t done = 0;
        // The pipe does not block: an empty one gives -1 and the frames go on, and just the
        // parent's one byte ends them.
        if (read(doneIn, &done, 1) == 1)
            break;
        // Tried on each 50th frame until it has been sent once. A client seen from frame 120 on
        // gets both messages at frame 150.
        if (sent || server->GetPlayers().empty() || frame % 50 != 0)
            continue;
        // Once the client has joined: a call to the others' scripts, and an instantiation
        // whose payload the test writes (the engine's sending side is not built).
        RakNet::BitStream parameters;
        parameters.Write(static_cast<int32_t>(7));
        server->SendScriptRPC("Ignite", NetworkViewID::Allocated(3), 1, 0, parameters);
        NetworkAssetGUID guid;
        guid.data[0] = 0xBEEF;
        // Uses the GUID under which the joining process registers its prefab; the two processes
        // share nothing but this value.
        const RakNet::BitStream payload = LanternInstantiation(guid);
        server->GetPeer()->RPC("__RPCNetworkInstantiate", &payload, RakNet::kHighPriority, RakNet::kReliableOrdered, 0,
                               server->GetPlayers().front().address, false, nullptr);
        sent = true;
    }
    StopPlayerProgram();
    _exit(sent ? 0 : 4);
}

// Exits with 0 whatever it saw, as long as it could start. What arrived is written to the report
// file, and the parent judges that text.
[[noreturn]] void RunJoiningPlayer(const std::string& data, int portIn, const std::string& reportPath)
{
    RegisterNetworkProbeImage();
    const char* arguments[] = {"talvo-player"};
    StartPlayerProgram(1, arguments, data.c_str());
    NetworkManager* client = GetNetworkManagerPtr();
    uint16_t port = 0;
    // This read blocks until the server has written its port.
    if (client == nullptr || read(portIn, &port, sizeof(port)) != sizeof(port))
        _exit(2);
    NetworkManager::RegisterScriptRPCName("Ignite");
    System::Object* beaconCopy = nullptr;
    // The copies and the prefab are made before Connect, so that the first messages from the
    // server already find what they refer to.
    MakeScriptedView(*client, "BeaconCopy", 3, &beaconCopy);
    Rigidbody* bodyCopy = nullptr;
    MakeBodyView(*client, "CartCopy", 5, &bodyCopy);
    Animation* flameCopy = MakeAnimationView(*client, "FlameCopy", 7, false);
    EngineString error;
    GameObject* prefab = CreateGameObject("Lantern", "Transform", nullptr);
    AddComponent(*prefab, NetworkView::kClassID, nullptr, &error);
    player_network::AddNetworkProbe(reinterpret_cast<System::Object*>(GetOrCreateScriptingObject(prefab)));
    NetworkAssetGUID guid;
    guid.data[0] = 0xBEEF;
    client->SetNetworkPrefab(guid, prefab);
    const int connected = client->Connect("127.0.0.1", port, "", "127.0.0.1");

    const player_network::NetworkProbeReport& probe = player_network::GetNetworkProbeReport();
    RigidbodyState seen;
    // True once the copy's first state is enabled and has advanced past 0.05 seconds. The copy was
    // never told to play, and the count is checked first because it may have no state yet.
    auto animated = [&] {
        const AnimationState* state = flameCopy->GetStateCount() > 0 ? flameCopy->GetStateAtIndex(0) : nullptr;
        return state != nullptr && state->IsEnabled() && state->GetTime() > 0.05;
    };
    for (int frame = 0; frame < 6000; ++frame)
    {
        RunPlayerFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        GetIPhysics()->GetRigidbodyState(*bodyCopy, seen);
        // Leaves early when everything has arrived; otherwise the loop runs out and the report
        // shows which part is absent.
        if (probe.readName == "ember" && seen.position.y > 40.0f && animated() && probe.ignited == 7 &&
            probe.instantiations > 0)
            break;
    }
    std::string report = connected == 0 && client->IsClient() ? "connected; " : "not connected; ";
    report += "script state " + std::to_string(probe.readCount) + " " + probe.readName + "; ";
    report += seen.position.y > 40.0f && seen.velocity.x > 2.5f ? "body followed; " : "body did not follow; ";
    report += animated() ? "animation followed; " : "animation did not follow; ";
    report += "ignited " + std::to_string(probe.ignited) + "; ";
    // Looked up before StopPlayerProgram, while the manager and its views still exist.
    NetworkView* clone = client->FindView(NetworkViewID::Allocated(9), false);
    report += clone != nullptr ? std::string("instantiated ") + clone->GetGameObject().GetName() : "not instantiated";
    StopPlayerProgram();
    if (FILE* file = std::fopen(reportPath.c_str(), "w"))
    {
        std::fputs(report.c_str(), file);
        std::fclose(file);
    }
    _exit(0);
}
} // namespace

TEST(PlayerNetworkTest, TwoPlayerProcessesShareStateCallsAndInstantiationsOverLoopback)
{
    std::string data;
    const std::filesystem::path root = WriteNetworkPlayerData("talvo-player-network-pair", data);
    ASSERT_FALSE(root.empty());
    const std::string reportPath = (root / "client-report.txt").string();
    int portPipe[2];
    int donePipe[2];
    ASSERT_EQ(0, pipe(portPipe));
    ASSERT_EQ(0, pipe(donePipe));
    // Only the done pipe is made non-blocking, as the server polls it between frames; the port
    // pipe must block. The flag belongs to the open pipe, so setting it before the fork makes it
    // hold in the child too.
    fcntl(donePipe[0], F_SETFL, O_NONBLOCK);
    // Text still in the buffers would be copied into both children and could come out more than
    // once.
    std::fflush(nullptr);
    const pid_t serving = fork();
    // Neither child function returns, so the code below runs in the parent alone.
    if (serving == 0)
        RunServingPlayer(data, portPipe[1], donePipe[0]);
    const pid_t joining = fork();
    if (joining == 0)
        RunJoiningPlayer(data, portPipe[0], reportPath);
    int joinStatus = 0;
    int serveStatus = 0;
    // The joining player is waited for first, because the server has to keep running until it has
    // finished. The byte written afterwards releases the server.
    waitpid(joining, &joinStatus, 0);
    const uint8_t done = 1;
    EXPECT_EQ(1, write(donePipe[1], &done, 1));
    waitpid(serving, &serveStatus, 0);
    for (int fd : {portPipe[0], portPipe[1], donePipe[0], donePipe[1]})
        close(fd);
    // A child killed by a signal has no exit code, so WIFEXITED is tested first; the raw status is
    // printed to tell the cases apart.
    EXPECT_TRUE(WIFEXITED(joinStatus) && WEXITSTATUS(joinStatus) == 0) << joinStatus;
    EXPECT_TRUE(WIFEXITED(serveStatus) && WEXITSTATUS(serveStatus) == 0) << serveStatus;
    std::string report;
    // If the file is missing the report stays empty and the comparison below fails.
    if (FILE* file = std::fopen(reportPath.c_str(), "r"))
    {
        char buffer[512] = {};
        report.assign(buffer, std::fread(buffer, 1, sizeof(buffer) - 1, file));
        std::fclose(file);
    }
    EXPECT_EQ("connected; script state 42 ember; body followed; animation followed; ignited 7; "
              "instantiated Lantern(Clone)",
              report);
    std::filesystem::remove_all(root);
}
