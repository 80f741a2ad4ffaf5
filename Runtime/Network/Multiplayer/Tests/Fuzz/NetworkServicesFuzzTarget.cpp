/*
 * Plays the master server and the proxy towards a freshly created manager. For each input the
 * manager starts or connects, AcceptFromService completes the connection to the service, and
 * ForEachPacket cuts the input into packets for the handler under test. One loopback address
 * serves as the configured endpoint, the sender of the accept and the sender of the packets, so
 * these must stay in step. The objects are destroyed after each input, while the endpoints and
 * object model are set up once in the initialize functions.
 */
#include "Runtime/Network/Multiplayer/Tests/Fuzz/NetworkServicesFuzzTarget.h"

#include "Runtime/Network/Multiplayer/NetworkEndpoints.h"
#include "Runtime/Network/Multiplayer/Tests/MultiplayerTestSupport.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// The service's address: a loopback port where nothing answers, so the peers only keep
// their connection records.
RakNet::PeerAddress ServiceAddress()
{
    RakNet::PeerAddress address;
    address.SetBinaryAddress("127.0.0.1");
    address.port = 9;
    return address;
}

// The result points into the caller's bytes instead of owning a copy, so it may be used only while
// the input buffer is alive. Three bytes give a bitSize of 24.
RakNet::Packet PacketOf(const uint8_t* bytes, size_t length)
{
    RakNet::Packet packet;
    packet.systemAddress = ServiceAddress();
    packet.data = const_cast<uint8_t*>(bytes);
    packet.length = static_cast<uint32_t>(length);
    packet.bitSize = static_cast<uint32_t>(length * 8);
    return packet;
}

// The service accepts the peer's connection request.
void AcceptFromService(NetworkManager& manager)
{
    const uint8_t accept[] = {0xA1, 0, 0, 0, 0, 0, 0, 0, 5, 127, 0, 0, 1, 0, 1};
    // The accept has to follow the call that opens the connection to the service, since it plays
    // the answer to that request.
    RakNet::InjectDatagram(*manager.GetPeer(), accept, sizeof(accept), ServiceAddress());
    // Draining here lets the manager handle the connection notice before the first fuzzed packet.
    while (RakNet::Packet* packet = manager.GetPeer()->Receive())
    {
        manager.DispatchPacket(*packet);
        manager.GetPeer()->DeallocatePacket(packet);
    }
}

// Starts at the given offset, which lets a caller keep leading bytes for itself. The packet lives
// for one round of the loop, so a handler must not hold on to it.
template <class Handle>
void ForEachPacket(const uint8_t* data, size_t size, size_t offset, Handle handle)
{
    while (offset < size)
    {
        const size_t length = data[offset++];
        // A length byte of 9 with 4 bytes left gives a packet of 4; a length of 0 is skipped
        // without calling the handler.
        const size_t take = length < size - offset ? length : size - offset;
        if (take > 0)
        {
            RakNet::Packet packet = PacketOf(data + offset, take);
            handle(packet);
        }
        offset += take;
    }
}

void DestroyEverything()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindLoadedInstanceIDsOfClass(kClassIDObject, ids, false);
    for (int32_t id : ids)
        DestroyObjectByInstanceID(id);
}

// Both services get the port of ServiceAddress, so packets built by PacketOf come from the
// configured master server and proxy alike.
void UseServiceEndpoints()
{
    NetworkEndpoints endpoints;
    endpoints.masterServerHost = endpoints.proxyHost = "127.0.0.1";
    endpoints.masterServerPort = endpoints.proxyPort = ServiceAddress().port;
    SetNetworkEndpoints(endpoints);
}
} // namespace

void MasterServerReplyFuzzInitialize()
{
    PrepareEngineForFuzzing();
    multiplayer_test::StartNetworkObjectModel();
    UseServiceEndpoints();
}

// There is no choice byte here: byte 0 is already the first packet's length, and an empty input
// just runs the setup and cleanup.
int MasterServerReplyFuzzOneInput(const uint8_t* data, size_t size)
{
    NetworkManager* manager = multiplayer_test::NewNetworkManager();
    manager->SetDebugLevel(2);
    auto* master = static_cast<MasterServerInterface*>(
        CreateObjectOfClass(MasterServerInterface::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // Both objects go into their slots before the server starts and registers, so code that looks
    // a manager up by slot finds this input's pair.
    SetGameManager(kNetworkManagerManagerSlot, manager);
    SetGameManager(kMasterServerInterfaceManagerSlot, master);
    manager->InitializeServer(4, 0, "127.0.0.1");
    master->RegisterHost("fuzz", "Fuzzed host", "");
    AcceptFromService(*manager);
    ForEachPacket(data, size, 0, [&](RakNet::Packet& packet) { master->ProcessPacket(packet); });
    // The slots are emptied before the objects are destroyed, otherwise they would be left
    // pointing at freed managers.
    SetGameManager(kNetworkManagerManagerSlot, nullptr);
    SetGameManager(kMasterServerInterfaceManagerSlot, nullptr);
    DestroyEverything();
    return 0;
}

void ProxyRelayFuzzInitialize()
{
    PrepareEngineForFuzzing();
    multiplayer_test::StartNetworkObjectModel();
    NetworkManager::RegisterScriptRPCName("Fuzzed");
    UseServiceEndpoints();
}

int ProxyRelayFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    NetworkManager* manager = multiplayer_test::NewNetworkManager();
    manager->SetDebugLevel(2);
    // The proxy setting must be in place before Connect or InitializeServer, which open the
    // connection that AcceptFromService then answers.
    manager->SetUseProxy(true);
    if ((data[0] & 1) != 0)
        manager->Connect("127.0.0.1", 7777, "");
    else
        manager->InitializeServer(4, 0, "127.0.0.1");
    AcceptFromService(*manager);
    multiplayer_test::NewNetworkView(*manager, "Server", NetworkViewID::Allocated(3));
    multiplayer_test::NewNetworkView(*manager, "Client", NetworkViewID::Allocated(60));
    // Packets start at offset 1 because byte 0 has already chosen the side.
    ForEachPacket(data, size, 1, [&](RakNet::Packet& packet) { manager->DispatchPacket(packet); });
    DestroyEverything();
    return 0;
}
