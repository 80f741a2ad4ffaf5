#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Network/Multiplayer/NetworkUtility.h"
#include "Runtime/Network/Multiplayer/Tests/MultiplayerTestSupport.h"

using namespace multiplayer_test;

namespace
{
std::vector<std::string>& Logged()
{
    static std::vector<std::string> lines;
    return lines;
}

void CaptureNetworkLog(const char* message, const char*, LogType, bool)
{
    Logged().push_back(message);
}

bool WasLogged(const std::string& part)
{
    return std::any_of(Logged().begin(), Logged().end(),
                       [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

class NetworkManagerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StartNetworkObjectModel();
        Logged().clear();
        RegisterLogHandler(&CaptureNetworkLog);
        NetworkManager::RegisterScriptRPCName("Ignite");
        server = NewNetworkManager();
        client = NewNetworkManager();
        server->SetDebugLevel(1);
        client->SetDebugLevel(1);
    }
    void TearDown() override
    {
        UnregisterLogHandler(&CaptureNetworkLog);
        StopNetworkObjectModel();
    }

    // A server on a free loopback port and a client that finished the handshake.
    void ConnectPair()
    {
        ASSERT_EQ(0, server->InitializeServer(8, 0, "127.0.0.1"));
        ASSERT_EQ(0, client->Connect("127.0.0.1", server->GetOwnAddress().port, "", "127.0.0.1"));
        ASSERT_TRUE(PumpUntil({server, client}, [&] { return client->IsClient() && server->GetPlayers().size() == 1; }));
    }

    NetworkManager* server = nullptr;
    NetworkManager* client = nullptr;
};
} // namespace

TEST_F(NetworkManagerFixture, AClientShakesHandsAndReceivesItsIndexAndViewIDBatches)
{
    ConnectPair();
    EXPECT_EQ(0, server->GetPlayerIndex());
    EXPECT_EQ(1, client->GetPlayerIndex());
    ASSERT_EQ(1u, client->GetPlayers().size());
    EXPECT_EQ(0, client->GetPlayers()[0].playerIndex);
    EXPECT_EQ(1, server->GetPlayers()[0].playerIndex);
    // 100 IDs in batches of 50: two batches, after the server's own.
    const std::vector<uint32_t> expected = {1, 2};
    EXPECT_EQ(expected, client->GetViewIDAllocator().GetReceivedBatches());
    EXPECT_TRUE(client->IsMine(NetworkViewID::Allocated(60)));
    EXPECT_EQ(1, server->GetViewIDAllocator().FindOwner(NetworkViewID::Allocated(149)));

    // A further batch on request.
    client->RequestViewIDBatch();
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return client->GetViewIDAllocator().GetReceivedBatches().size() == 3; }));
    EXPECT_EQ(0, client->GetViewIDAllocator().GetPendingBatchRequests());

    // A second client with 101 minimum IDs gets three batches and index 2.
    NetworkManager* second = NewNetworkManager();
    second->SetMinimumViewIDs(101);
    server->SetMinimumViewIDs(101);
    ASSERT_EQ(0, second->Connect("127.0.0.1", server->GetOwnAddress().port, "", "127.0.0.1"));
    ASSERT_TRUE(PumpUntil({server, client, second}, [&] { return second->IsClient(); }));
    EXPECT_EQ(2, second->GetPlayerIndex());
    EXPECT_EQ(3u, second->GetViewIDAllocator().GetReceivedBatches().size());

    // Leaving: the server drops the player; indices are not reused.
    second->Disconnect(0, true);
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return server->GetPlayers().size() == 1; }));
    EXPECT_EQ(kNoPlayerIndex, second->GetPlayerIndex());
    EXPECT_EQ(kNetworkDisconnected, second->GetPeerType());
}

TEST_F(NetworkManagerFixture, ATransformSynchronisesFromTheServerWithItsInitialStateThenDeltas)
{
    ConnectPair();
    const NetworkViewID id = NetworkViewID::Allocated(3); // the server's batch
    NetworkView* source = NewNetworkView(*server, "Log", id);
    NetworkView* copy = NewNetworkView(*client, "Log", id);
    Transform& from = *static_cast<Transform*>(source->GetGameObject().GetTransform());
    Transform& to = *static_cast<Transform*>(copy->GetGameObject().GetTransform());
    from.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return to.GetLocalPosition().z == 3.0f; }));
    EXPECT_TRUE(copy->HasReceivedInitialState());

    from.SetLocalPosition(Vector3f(1.0f, 2.0f, 5.0f));
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return to.GetLocalPosition().z == 5.0f; }));
    EXPECT_EQ(1.0f, to.GetLocalPosition().x);

    // The client cannot move what the server owns: its own writes never go out, and a
    // forged update from it is refused by the server.
    to.SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
    RakNet::BitStream forged;
    forged.Write(static_cast<uint8_t>(kMsgStateUpdate));
    id.Write(forged);
    client->GetPeer()->Send(&forged, RakNet::kHighPriority, RakNet::kReliableOrdered, 0, client->GetServerAddress(), false);
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return WasLogged("who does not own it"); }));
    EXPECT_EQ(5.0f, from.GetLocalPosition().z);
}

TEST_F(NetworkManagerFixture, RemoteCallsAreRelayedBufferedForLateJoinersAndRemovable)
{
    ConnectPair();
    const NetworkViewID id = NetworkViewID::Allocated(3);
    NewNetworkView(*server, "Fire", id);
    NewNetworkView(*client, "Fire", id);
    RakNet::BitStream parameters;
    parameters.Write(static_cast<int32_t>(42));

    // Mode 6: all, buffered. The server runs it (no script takes it here) and keeps it.
    ASSERT_TRUE(client->SendScriptRPC("Ignite", id, 6, 0, parameters));
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return server->GetRPCBuffer().size() == 1; }));
    EXPECT_TRUE(WasLogged("RPC call failed because the function 'Ignite' does not exist in any script attached to'Fire'"));
    EXPECT_EQ(1, server->GetRPCBuffer()[0].senderIndex);

    // A late joiner receives the buffered call and tries it on its own view.
    NetworkManager* late = NewNetworkManager();
    NewNetworkView(*late, "LateFire", id);
    ASSERT_EQ(0, late->Connect("127.0.0.1", server->GetOwnAddress().port, "", "127.0.0.1"));
    Logged().clear();
    ASSERT_TRUE(PumpUntil({server, client, late},
                          [&] { return late->IsClient() && WasLogged("attached to'LateFire'"); }));

    // A client may remove only its own calls; then everything goes.
    late->RemoveRPCs(1, NetworkViewID::Unassigned(), ~0u);
    ASSERT_TRUE(PumpUntil({server, client, late}, [&] { return WasLogged("asked to remove the RPCs of player 1"); }));
    EXPECT_EQ(1u, server->GetRPCBuffer().size());
    client->RemoveRPCs(1, NetworkViewID::Unassigned(), ~0u);
    ASSERT_TRUE(PumpUntil({server, client, late}, [&] { return server->GetRPCBuffer().empty(); }));
}

TEST_F(NetworkManagerFixture, MessagesFromStrangersOrInTheWrongRoleAreRefused)
{
    ConnectPair();
    // A client never accepts a second identity, nor a handshake request.
    RakNet::Packet packet;
    packet.systemAddress = client->GetServerAddress();
    uint8_t init[] = {kMsgClientInit, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 50, 0, 0, 0, 0};
    packet.data = init;
    packet.length = sizeof(init);
    client->DispatchPacket(packet);
    EXPECT_EQ(1, client->GetPlayerIndex());
    uint8_t request[] = {kMsgClientInitRequest, 0, 0, 0, 1};
    packet.data = request;
    packet.length = sizeof(request);
    client->DispatchPacket(packet);
    EXPECT_TRUE(WasLogged("Unhandled message 131"));

    // A time-stamped packet too short to hold its identifier is unhandled as 27.
    uint8_t stamped[] = {27, 0, 0, 0};
    packet.data = stamped;
    packet.length = sizeof(stamped);
    server->DispatchPacket(packet);
    EXPECT_TRUE(WasLogged("Unhandled message 27"));

    // A relayed call to a specific player that does not exist.
    RakNet::BitStream call;
    NetworkViewID::Allocated(3).Write(call);
    const uint8_t mode = 3;
    call.WriteBits(&mode, 3);
    call.Write1();
    call.Write(static_cast<int32_t>(77));
    ASSERT_TRUE(client->GetPeer()->RPC("Ignite", &call, RakNet::kHighPriority, RakNet::kReliableOrdered, 0,
                                       client->GetServerAddress(), false, nullptr));
    ASSERT_TRUE(PumpUntil({server, client}, [&] { return WasLogged("because the player 77 is not connected"); }));
}

TEST_F(NetworkManagerFixture, ShutdownAtQuitDisconnectsAndResetsOnlyWhenQuitting)
{
    ConnectPair();
    server->ShutdownNetworkOnQuit(); // no input manager: not quitting
    EXPECT_TRUE(server->IsServer());
    server->Disconnect(0, true);
    EXPECT_EQ(kNetworkDisconnected, server->GetPeerType());
    ASSERT_TRUE(PumpUntil({client}, [&] { return !client->IsClient(); }));
    EXPECT_TRUE(client->GetPlayers().empty());
}

TEST(NetworkUtilityTest, ChecksumsAddressesAndPingRequestsBehave)
{
    uint8_t packet[64];
    BuildEchoRequest(packet);
    EXPECT_EQ(8, packet[0]);
    EXPECT_EQ('X', packet[63]);
    EXPECT_EQ(0, InternetChecksum(packet, 64)) << "a packet with its checksum sums to zero";
    const uint8_t odd[] = {0x01, 0x02, 0x03};
    EXPECT_EQ(static_cast<uint16_t>(~(0x0201 + 0x03)), InternetChecksum(odd, 3));

    char buffer[kInterfaceAddressBufferSize];
    const int count = GetInterfaceAddresses(buffer);
    ASSERT_LE(count, 10);
    for (int i = 0; i < count; ++i)
        EXPECT_STRNE("127.0.0.1", buffer + i * kInterfaceAddressSlotSize);
    for (int i = count; i < 10; ++i)
        EXPECT_EQ(0, buffer[i * kInterfaceAddressSlotSize]);

    SetLocalIPProbeAddress("127.0.0.1");
    EXPECT_EQ("127.0.0.1", GetLocalIP());
    SetLocalIPProbeAddress("8.8.8.8");

    RakNet::PeerAddress address;
    EXPECT_TRUE(ResolveDefaultHost(address, "127.0.0.1", "no"));
    EXPECT_EQ("127.0.0.1:0", address.ToString());

    // An empty address finishes at once with no time.
    PingRequest* request = CreatePingRequest("");
    RetainPingRequest(request);
    PingWorker* worker = CreatePingWorker();
    StartPingWorker(*worker, request);
    JoinPingWorker(*worker);
    {
        std::lock_guard<std::mutex> lock(request->mutex);
        EXPECT_TRUE(request->done);
        EXPECT_EQ(-1, request->time);
    }
    ReleasePingRequest(request);
    DestroyPingWorker(worker);
}
