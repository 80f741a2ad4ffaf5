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
    // Bound, so a connection request from the input is taken; the datagrams all come from a
    // loopback port where nothing answers, and its answers go there.
    peer->Startup(4, 0, 0, "127.0.0.1");
    peer->RegisterAsRemoteProcedureCall("f", &FuzzRemoteCall);
    RakNet::PeerAddress from;
    from.SetBinaryAddress("127.0.0.1");
    from.port = 9;
    size_t offset = 0;
    bool sent = false;
    while (offset < size)
    {
        const size_t length = data[offset++];
        const size_t take = length < size - offset ? length : size - offset;
        RakNet::InjectDatagram(*peer, data + offset, take, from);
        offset += take;
        // Once connected, messages of its own (one in fragments), so the datagrams' acknowledgements
        // have something to acknowledge.
        if (!sent && peer->IsConnected(from))
        {
            RakNet::BitStream large;
            for (int i = 0; i < 5000; ++i)
                large.Write(static_cast<uint8_t>(i));
            RakNet::BitStream small;
            small.Write(static_cast<uint8_t>(200));
            peer->Send(&large, RakNet::kHighPriority, RakNet::kReliableOrdered, 0, from, false);
            peer->Send(&small, RakNet::kHighPriority, RakNet::kReliable, 1, from, false);
            peer->FlushSends();
            sent = true;
        }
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
