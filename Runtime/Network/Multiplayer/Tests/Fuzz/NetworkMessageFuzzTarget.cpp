/*
 * Builds a manager with one connected peer for each input, as server or client, and feeds it the
 * input's packets. The connection is made by injecting a handshake datagram into the peer and
 * draining the resulting notices through the dispatch; an init message then completes the setup.
 * Injected datagrams and dispatched packets all carry RemoteAddress, which ties them to that one
 * connection. Views and a prefab are in place before the first fuzzed packet, and the objects are
 * destroyed at the end so that inputs do not build on each other.
 */
#include "Runtime/Network/Multiplayer/Tests/Fuzz/NetworkMessageFuzzTarget.h"

#include <memory>

#include "Runtime/Network/Multiplayer/ConnectionTester.h"
#include "Runtime/Network/Multiplayer/NetworkEndpoints.h"
#include "Runtime/Network/Multiplayer/Tests/MultiplayerTestSupport.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
RakNet::PeerAddress RemoteAddress()
{
    RakNet::PeerAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = 9; // nothing answers there; the manager only needs the connection record
    return address;
}

// The packet borrows the caller's bytes and lives on the stack, so it is not handed to
// DeallocatePacket as the peer's own packets are in DrainPeer. The cast is needed because the data
// field is not const.
void Dispatch(NetworkManager& manager, const uint8_t* bytes, size_t length)
{
    RakNet::Packet packet;
    packet.systemAddress = RemoteAddress();
    packet.data = const_cast<uint8_t*>(bytes);
    packet.length = static_cast<uint32_t>(length);
    packet.bitSize = static_cast<uint32_t>(length * 8);
    manager.DispatchPacket(packet);
}

// Takes the peer's own messages (connection notices) through the dispatch.
void DrainPeer(NetworkManager& manager)
{
    while (RakNet::Packet* packet = manager.GetPeer()->Receive())
    {
        manager.DispatchPacket(*packet);
        manager.GetPeer()->DeallocatePacket(packet);
    }
}

// The order matters: the server must be running before the request arrives, and DrainPeer must
// deliver the connection notice before the init request is dispatched for that player.
void MakeServer(NetworkManager& manager)
{
    manager.InitializeServer(4, 0, "127.0.0.1");
    const uint8_t request[] = {0xA0, 0, 0, 0, 0, 0, 0, 0, 7, 0};
    RakNet::InjectDatagram(*manager.GetPeer(), request, sizeof(request), RemoteAddress());
    DrainPeer(manager);
    const uint8_t init[] = {kMsgClientInitRequest, 0, 0, 0, 1};
    Dispatch(manager, init, sizeof(init));
}

// Connect comes first so that the injected accept answers a pending request. The init message
// follows the drained notice and gives this client its player index and ID batches.
void MakeClient(NetworkManager& manager)
{
    manager.Connect("127.0.0.1", 9, "");
    const uint8_t accept[] = {0xA1, 0, 0, 0, 0, 0, 0, 0, 3, 127, 0, 0, 1, 0, 1};
    RakNet::InjectDatagram(*manager.GetPeer(), accept, sizeof(accept), RemoteAddress());
    DrainPeer(manager);
    // Version 1, server 0, own index 1, batches of 50, two batches: 1 and 2.
    const uint8_t init[] = {kMsgClientInit, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50,
                            0,              0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2};
    Dispatch(manager, init, sizeof(init));
}
} // namespace

// Runs once, ahead of the inputs: the object model has to be started before a manager or view can
// be created, and the RPC name is registered for all inputs together.
void NetworkMessageFuzzInitialize()
{
    PrepareEngineForFuzzing();
    multiplayer_test::StartNetworkObjectModel();
    NetworkManager::RegisterScriptRPCName("Fuzzed");
}

int NetworkMessageFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    NetworkManager* manager = multiplayer_test::NewNetworkManager();
    manager->SetDebugLevel(2);
    if ((data[0] & 1) != 0)
        MakeClient(*manager);
    else
        MakeServer(*manager);
    // The connected peer may also be the server's NAT facilitator, and the packets may also
    // be the connection tester's replies.
    if ((data[0] & 4) != 0 && manager->IsServer())
    {
        // A first byte of 4 or 6 can get here; 5 also has bit 2 set, but bit 0 makes it a client.
        // The endpoint repeats the connected peer's host and port, so that peer's packets come
        // from the facilitator's address.
        NetworkEndpoints endpoints;
        endpoints.facilitatorHost = "127.0.0.1";
        endpoints.facilitatorPort = RemoteAddress().port;
        SetNetworkEndpoints(endpoints);
        manager->UseNatPunchthrough();
    }
    std::unique_ptr<ConnectionTester> tester;
    if ((data[0] & 2) != 0)
        tester = std::make_unique<ConnectionTester>(*manager, RemoteAddress());
    multiplayer_test::NewNetworkView(*manager, "Scene", NetworkViewID::Scene(1, 0));
    // In batches of 50, ID 3 falls in batch 0, which is not among those MakeClient receives, so a
    // client counts it as the server's.
    multiplayer_test::NewNetworkView(*manager, "Server", NetworkViewID::Allocated(3));
    // 60 / 50 is batch 1, which the init message in MakeClient hands to the client, so there the
    // ID is its own.
    multiplayer_test::NewNetworkView(*manager, "Client", NetworkViewID::Allocated(60));
    // A prefab that instantiations may name (GUID 1 2 3 4), with a view on its root and one on
    // a child, so their payloads reach the cloning and the ID checks.
    NetworkView* prefabRoot = multiplayer_test::NewNetworkView(*manager, "Prefab", NetworkViewID::Unassigned());
    NetworkView* prefabChild = multiplayer_test::NewNetworkView(*manager, "PrefabChild", NetworkViewID::Unassigned());
    static_cast<Transform*>(prefabChild->GetGameObject().GetTransform())
        ->SetParent(static_cast<Transform*>(prefabRoot->GetGameObject().GetTransform()));
    NetworkAssetGUID guid;
    guid.data[0] = 1;
    guid.data[1] = 2;
    guid.data[2] = 3;
    guid.data[3] = 4;
    manager->SetNetworkPrefab(guid, &prefabRoot->GetGameObject());
    size_t offset = 1;
    while (offset < size)
    {
        // The length is cut to the bytes left. For the input 0, 2, a, b, 9, c the first packet is
        // a, b; the 9 then finds one byte left and gives the packet c. A length of 0 uses up its
        // own byte and dispatches nothing.
        const size_t length = data[offset++];
        const size_t take = length < size - offset ? length : size - offset;
        if (take > 0)
        {
            Dispatch(*manager, data + offset, take);
            if (tester != nullptr)
            {
                RakNet::Packet packet;
                packet.systemAddress = RemoteAddress();
                packet.data = const_cast<uint8_t*>(data + offset);
                packet.length = static_cast<uint32_t>(take);
                tester->HandlePacket(packet);
            }
        }
        offset += take;
    }
    // The tester was built on the manager, so it goes before the cleanup below starts destroying
    // objects.
    tester.reset();
    manager->RemoveRPCs(-1, NetworkViewID::Unassigned(), ~0u);
    // The IDs are collected before the first destroy, so the search does not run over a set that
    // is changing.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindLoadedInstanceIDsOfClass(kClassIDObject, ids, false);
    for (int32_t id : ids)
        DestroyObjectByInstanceID(id);
    return 0;
}
