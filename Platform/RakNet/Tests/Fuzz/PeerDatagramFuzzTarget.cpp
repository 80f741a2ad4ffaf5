#include "Platform/RakNet/Tests/Fuzz/PeerDatagramFuzzTarget.h"

#include "Platform/RakNet/RakPeer.h"

namespace
{
void FuzzRemoteCall(RakNet::RPCParameters* parameters)
{
    RakNet::BitStream stream(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    uint32_t value = 0;
    stream.Read(value);
}
} // namespace

void PeerDatagramFuzzInitialize() {}

int PeerDatagramFuzzOneInput(const uint8_t* data, size_t size)
{
    RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
    // Unbound: answers go nowhere, but every frame is still parsed.
    peer->RegisterAsRemoteProcedureCall("f", &FuzzRemoteCall);
    RakNet::PeerAddress from;
    from.SetBinaryAddress("127.0.0.1");
    from.port = 4000;
    size_t offset = 0;
    while (offset < size)
    {
        const size_t length = data[offset++];
        const size_t take = length < size - offset ? length : size - offset;
        RakNet::InjectDatagram(*peer, data + offset, take, from);
        offset += take;
    }
    while (RakNet::Packet* packet = peer->Receive())
    {
        if (packet->length > 0 && packet->data[0] == RakNet::kPeerMsgRemoteCall)
            peer->HandleRPCPacket(packet->data, packet->length, packet->systemAddress);
        peer->DeallocatePacket(packet);
    }
    RakNet::RakPeerInterface::DestroyInstance(peer);
    return 0;
}
