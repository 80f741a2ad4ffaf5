#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/RakNet/RakPeer.h"

using namespace RakNet;

TEST(BitStreamTest, BitsAreWrittenMostSignificantFirstAndPartialBytesRightAligned)
{
    BitStream stream;
    stream.Write1();
    stream.Write0();
    const uint8_t three = 0x3; // two bits "11"
    stream.WriteBits(&three, 2);
    const uint8_t nibble = 0xA;
    stream.WriteBits(&nibble, 4);
    ASSERT_EQ(8u, stream.GetNumberOfBitsUsed());
    EXPECT_EQ(0xBA, stream.GetData()[0]); // 1 0 11 1010

    stream.Write(static_cast<int32_t>(0x01020304));
    EXPECT_EQ(0x01, stream.GetData()[1]);
    EXPECT_EQ(0x04, stream.GetData()[4]);

    uint8_t head = 0;
    int32_t value = 0;
    ASSERT_TRUE(stream.ReadBits(&head, 8));
    ASSERT_TRUE(stream.Read(value));
    EXPECT_EQ(0x01020304, value);
    EXPECT_FALSE(stream.Read(value)) << "reading past the end fails";
    bool bit = false;
    EXPECT_FALSE(stream.ReadBit(bit));
}

TEST(BitStreamTest, StringsRoundTripAndForgedLengthsAreRefused)
{
    BitStream stream;
    StringCompressor::Instance()->EncodeString("hello", 4096, &stream);
    char text[16];
    ASSERT_TRUE(StringCompressor::Instance()->DecodeString(text, sizeof(text), &stream));
    EXPECT_STREQ("hello", text);

    // A length beyond the bytes that follow, and one above the caller's limit.
    const uint8_t forged[] = {0xFF, 0xFF, 'a'};
    BitStream bad(forged, sizeof(forged));
    EXPECT_FALSE(StringCompressor::Instance()->DecodeString(text, sizeof(text), &bad));
    EXPECT_EQ(0u, bad.GetReadOffset());
    BitStream longText;
    StringCompressor::Instance()->EncodeString("0123456789abcdefXYZ", 4096, &longText);
    EXPECT_FALSE(StringCompressor::Instance()->DecodeString(text, sizeof(text), &longText));
}

namespace
{
std::string gCalled;
uint32_t gCalledValue = 0;
void Remote(RPCParameters* parameters)
{
    gCalled = parameters->functionName;
    BitStream in(parameters->input, (parameters->numberOfBitsOfData + 7) / 8);
    in.Read(gCalledValue);
}

// Packets taken from a peer and kept until a test asks for them.
struct Taken
{
    uint8_t id;
    PeerAddress from;
    std::string bytes;
};
std::map<RakPeerInterface*, std::vector<Taken>> gTaken;

// Receives on both peers until the first has a packet with the identifier (about a second
// at most); everything else received stays kept.
bool WaitFor(RakPeerInterface& peer, uint8_t id, RakPeerInterface* other = nullptr, Taken* out = nullptr)
{
    for (int i = 0; i < 400; ++i)
    {
        RakPeerInterface* peers[2] = {&peer, other};
        for (int p = 0; p < 2; ++p)
            while (peers[p] != nullptr)
            {
                Packet* packet = peers[p]->Receive();
                if (packet == nullptr)
                    break;
                gTaken[peers[p]].push_back(
                    {packet->data[0], packet->systemAddress, std::string(reinterpret_cast<char*>(packet->data), packet->length)});
                peers[p]->DeallocatePacket(packet);
            }
        std::vector<Taken>& mine = gTaken[&peer];
        for (auto it = mine.begin(); it != mine.end(); ++it)
            if (it->id == id)
            {
                if (out != nullptr)
                    *out = *it;
                mine.erase(it);
                return true;
            }
        RakSleep(2);
    }
    return false;
}
} // namespace

TEST(RakPeerTest, TwoPeersConnectOverLoopbackExchangeMessagesAndRemoteCallsAndDisconnect)
{
    gTaken.clear();
    RakPeerInterface* server = RakPeerInterface::GetInstance();
    RakPeerInterface* client = RakPeerInterface::GetInstance();
    ASSERT_TRUE(server->Startup(4, 0, 0, "127.0.0.1"));
    ASSERT_TRUE(client->Startup(1, 0, 0, "127.0.0.1"));
    server->SetIncomingPassword("pw", 2);
    server->RegisterAsRemoteProcedureCall("Hello", &Remote);
    const uint16_t port = server->GetInternalID().port;

    ASSERT_TRUE(client->Connect("127.0.0.1", port, "pw", 2, 12, 50));
    Taken accepted;
    ASSERT_TRUE(WaitFor(*client, kPeerMsgConnectionAccepted, server, &accepted));
    const PeerAddress serverAddress = accepted.from;
    ASSERT_TRUE(WaitFor(*server, kPeerMsgNewIncomingConnection, client));
    EXPECT_EQ(1, server->NumberOfConnections());
    EXPECT_EQ(client->GetInternalID(), client->GetExternalID(serverAddress));

    BitStream message;
    message.Write(static_cast<uint8_t>(200));
    message.Write(static_cast<int32_t>(7));
    ASSERT_TRUE(client->Send(&message, kHighPriority, kReliableOrdered, 0, serverAddress, false));
    Taken data;
    ASSERT_TRUE(WaitFor(*server, 200, client, &data));
    EXPECT_EQ(5u, data.bytes.size());

    BitStream parameters;
    parameters.Write(static_cast<uint32_t>(42));
    const RakNetTime stamp = 1234;
    ASSERT_TRUE(client->RPC("Hello", &parameters, kHighPriority, kReliableOrdered, 0, serverAddress, false, &stamp));
    Taken call;
    ASSERT_TRUE(WaitFor(*server, kPeerMsgRemoteCall, client, &call));
    EXPECT_EQ("", server->HandleRPCPacket(reinterpret_cast<const uint8_t*>(call.bytes.data()),
                                          static_cast<uint32_t>(call.bytes.size()), call.from));
    EXPECT_EQ("Hello", gCalled);
    EXPECT_EQ(42u, gCalledValue);
    EXPECT_NE("", server->HandleRPCPacket(reinterpret_cast<const uint8_t*>(call.bytes.data()), 3, call.from))
        << "a cut call is refused with a reason";

    client->Shutdown(0);
    ASSERT_TRUE(WaitFor(*server, kPeerMsgDisconnectionNotice));
    EXPECT_EQ(0, server->NumberOfConnections());
    RakPeerInterface::DestroyInstance(client);
    RakPeerInterface::DestroyInstance(server);
}

TEST(RakPeerTest, AWrongPasswordIsRefusedAndUnconnectedDataIsDropped)
{
    gTaken.clear();
    RakPeerInterface* server = RakPeerInterface::GetInstance();
    RakPeerInterface* client = RakPeerInterface::GetInstance();
    ASSERT_TRUE(server->Startup(4, 0, 0, "127.0.0.1"));
    ASSERT_TRUE(client->Startup(1, 0, 0, "127.0.0.1"));
    server->SetIncomingPassword("secret", 6);
    ASSERT_TRUE(client->Connect("127.0.0.1", server->GetInternalID().port, "nope", 4, 3, 20));
    ASSERT_TRUE(WaitFor(*client, kPeerMsgInvalidPassword, server));

    // A data frame from a stranger never reaches the application.
    const uint8_t frame[] = {0xA6, 131, 0, 0, 0, 1};
    PeerAddress stranger;
    stranger.SetBinaryAddress("127.0.0.1");
    stranger.port = 1;
    InjectDatagram(*server, frame, sizeof(frame), stranger);
    EXPECT_EQ(nullptr, server->Receive());
    RakPeerInterface::DestroyInstance(client);
    RakPeerInterface::DestroyInstance(server);
}
