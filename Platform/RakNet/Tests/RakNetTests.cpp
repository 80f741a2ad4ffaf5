#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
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
    const uint8_t frame[] = {0xA6, kUnreliable, 0, 131, 0, 0, 0, 1};
    PeerAddress stranger;
    stranger.SetBinaryAddress("127.0.0.1");
    stranger.port = 1;
    InjectDatagram(*server, frame, sizeof(frame), stranger);
    EXPECT_EQ(nullptr, server->Receive());
    // The refused client never became a connection the server tells of.
    for (const Taken& taken : gTaken[server])
        EXPECT_NE(taken.id, kPeerMsgNewIncomingConnection);
    EXPECT_EQ(0, server->NumberOfConnections());
    RakPeerInterface::DestroyInstance(client);
    RakPeerInterface::DestroyInstance(server);
}

namespace
{
// Two peers connected over loopback before any impairment is switched on.
struct ConnectedPeers
{
    ConnectedPeers()
    {
        gTaken.clear();
        server = RakPeerInterface::GetInstance();
        client = RakPeerInterface::GetInstance();
        connected = server->Startup(4, 0, 0, "127.0.0.1") && client->Startup(1, 0, 0, "127.0.0.1") &&
                    client->Connect("127.0.0.1", server->GetInternalID().port, "", 0, 12, 50) &&
                    WaitFor(*client, kPeerMsgConnectionAccepted, server) &&
                    WaitFor(*server, kPeerMsgNewIncomingConnection, client);
    }
    ~ConnectedPeers()
    {
        RakPeerInterface::DestroyInstance(client);
        RakPeerInterface::DestroyInstance(server);
    }
    // Pumps both peers until the server holds `count` messages with identifier 200 or the
    // bounded number of rounds runs out; the messages' int32 payloads in arrival order.
    std::vector<int32_t> Collect(size_t count, uint8_t channelTag, int rounds = 5000)
    {
        std::vector<int32_t> values;
        for (int round = 0; round < rounds && values.size() < count; ++round)
        {
            for (RakPeerInterface* peer : {server, client})
                while (Packet* packet = peer->Receive())
                {
                    if (peer == server && packet->length == 6 && packet->data[0] == 200 && packet->data[1] == channelTag)
                    {
                        BitStream in(packet->data + 2, 4);
                        int32_t value = 0;
                        in.Read(value);
                        values.push_back(value);
                    }
                    peer->DeallocatePacket(packet);
                }
            RakSleep(1);
        }
        return values;
    }
    bool Send(int32_t value, PacketReliability reliability, uint8_t channelTag)
    {
        BitStream out;
        out.Write(static_cast<uint8_t>(200));
        out.Write(channelTag);
        out.Write(value);
        return client->Send(&out, kHighPriority, reliability, static_cast<char>(channelTag), server->GetInternalID(), false);
    }
    RakPeerInterface* server = nullptr;
    RakPeerInterface* client = nullptr;
    bool connected = false;
};
} // namespace

TEST(ReliableTransportTest, OrderedMessagesArriveOnceAndInOrderThroughLossAndReordering)
{
    ConnectedPeers peers;
    ASSERT_TRUE(peers.connected);
    // A quarter of the datagrams each way is lost and another quarter overtaken, acks too.
    SetDatagramImpairment(*peers.client, 0.25, 0.25, 7);
    SetDatagramImpairment(*peers.server, 0.25, 0.25, 11);
    constexpr int32_t kCount = 300;
    for (int32_t i = 0; i < kCount; ++i)
        ASSERT_TRUE(peers.Send(i, kReliableOrdered, 1));
    const std::vector<int32_t> values = peers.Collect(kCount, 1);
    ASSERT_EQ(values.size(), static_cast<size_t>(kCount));
    for (int32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(values[static_cast<size_t>(i)], i);
    // Once everything is acknowledged nothing stays queued for resending. On this link a try
    // and its acknowledgement both get through a little over half the time, a second apart
    // once the waits have grown: five seconds left one message in fifty unacknowledged, so
    // the link gets half a minute and the loop ends as soon as the queue is empty.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CountUnacknowledgedMessages(*peers.client) != 0 && std::chrono::steady_clock::now() < deadline)
        peers.Collect(1, 1, 100);
    EXPECT_EQ(CountUnacknowledgedMessages(*peers.client), 0u);
}

TEST(ReliableTransportTest, ReliableMessagesArriveOnceAndSequencedOnesDropStaleArrivals)
{
    ConnectedPeers peers;
    ASSERT_TRUE(peers.connected);
    SetDatagramImpairment(*peers.client, 0.3, 0.3, 3);
    SetDatagramImpairment(*peers.server, 0.3, 0.0, 5);
    constexpr int32_t kCount = 200;
    for (int32_t i = 0; i < kCount; ++i)
        ASSERT_TRUE(peers.Send(i, kReliable, 2));
    std::vector<int32_t> values = peers.Collect(kCount, 2);
    ASSERT_EQ(values.size(), static_cast<size_t>(kCount));
    std::sort(values.begin(), values.end());
    for (int32_t i = 0; i < kCount; ++i)
        ASSERT_EQ(values[static_cast<size_t>(i)], i) << "each exactly once";

    // Every datagram overtaken by the next one: a sequenced channel drops the late ones.
    SetDatagramImpairment(*peers.client, 0.0, 1.0, 1);
    for (int32_t i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(peers.Send(i, kUnreliableSequenced, 3));
        peers.client->FlushSends(); // each in a datagram of its own, so each can be overtaken
    }
    const std::vector<int32_t> sequenced = peers.Collect(10, 3, 300);
    ASSERT_FALSE(sequenced.empty());
    EXPECT_LT(sequenced.size(), 10u);
    for (size_t i = 1; i < sequenced.size(); ++i)
        EXPECT_GT(sequenced[i], sequenced[i - 1]);
}

// A receiver that falls behind: more reliable messages arrive than its queue holds before the
// application takes any. Those past the bound are neither kept nor acknowledged, so when the
// sender sends them again (as it does with everything unacknowledged) they arrive; none is
// lost and all stay in order. One round of receives hands out only so many from one address,
// so a remote that sends much cannot stretch one update of the application.
TEST(ReliableTransportTest, AReceiverThatFallsBehindLosesNoReliableMessage)
{
    ConnectedPeers peers;
    ASSERT_TRUE(peers.connected);
    constexpr uint32_t kCount = 6000;
    const PeerAddress from = peers.client->GetInternalID();
    auto deliverAll = [&] {
        // Data frames as the client's peer sends them: reliable ordered on channel 4.
        for (uint32_t i = 0; i < kCount; ++i)
        {
            uint8_t frame[] = {0xA6, kReliableOrdered, 4, 0, 0, 0, 0, 0, 0, 0, 0, 200, 4, 0, 0, 0, 0};
            for (int b = 0; b < 4; ++b)
            {
                frame[3 + b] = static_cast<uint8_t>(i >> (24 - 8 * b));
                frame[7 + b] = static_cast<uint8_t>(i >> (24 - 8 * b));
                frame[13 + b] = static_cast<uint8_t>(i >> (24 - 8 * b));
            }
            InjectDatagram(*peers.server, frame, sizeof(frame), from);
        }
    };
    std::vector<int32_t> values;
    size_t largestRound = 0;
    auto drainOneRound = [&] {
        size_t round = 0;
        while (Packet* packet = peers.server->Receive())
        {
            if (packet->length == 6 && packet->data[0] == 200)
            {
                BitStream in(packet->data + 2, 4);
                int32_t value = 0;
                in.Read(value);
                values.push_back(value);
                ++round;
            }
            peers.server->DeallocatePacket(packet);
        }
        largestRound = std::max(largestRound, round);
    };
    deliverAll();
    drainOneRound();
    EXPECT_LT(values.size(), static_cast<size_t>(kCount)) << "the queue's bound held";
    // The sender's resends, one batch per round, until everything is in.
    for (int resend = 0; resend < 100 && values.size() < kCount; ++resend)
    {
        deliverAll();
        drainOneRound();
    }
    ASSERT_EQ(static_cast<size_t>(kCount), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(static_cast<int32_t>(i), values[i]) << "in order, none missing";
    EXPECT_EQ(kMessagesPerAddressPerRound, largestRound);
}

// Bit streams read back what they were written, at every alignment.
TEST(BitStreamTest, UnalignedBitsAndBytesRoundTrip)
{
    for (size_t lead = 0; lead < 8; ++lead)
    {
        SCOPED_TRACE(lead);
        BitStream out;
        for (size_t i = 0; i < lead; ++i)
            out.WriteBit(i % 2 == 0);
        const uint8_t bytes[5] = {0xA5, 0x3C, 0xFF, 0x01, 0x80};
        out.WriteBits(bytes, 37, false);
        const uint8_t partial = 0x05;
        out.WriteBits(&partial, 3, true);
        out.Write(static_cast<uint32_t>(0xDEADBEEF));
        out.Write(-2.5f);
        BitStream in(out.GetData(), out.GetNumberOfBytesUsed());
        for (size_t i = 0; i < lead; ++i)
        {
            bool bit = false;
            ASSERT_TRUE(in.ReadBit(bit));
            EXPECT_EQ(i % 2 == 0, bit);
        }
        uint8_t back[5] = {};
        ASSERT_TRUE(in.ReadBits(back, 37, false));
        EXPECT_EQ(0, std::memcmp(bytes, back, 4));
        EXPECT_EQ(0x80, back[4] & 0xF8);
        uint8_t small = 0;
        ASSERT_TRUE(in.ReadBits(&small, 3, true));
        EXPECT_EQ(0x05, small);
        uint32_t word = 0;
        float number = 0;
        ASSERT_TRUE(in.Read(word));
        ASSERT_TRUE(in.Read(number));
        EXPECT_EQ(0xDEADBEEFu, word);
        EXPECT_EQ(-2.5f, number);
        EXPECT_FALSE(in.ReadBits(back, 8));
    }
}

namespace
{
// Calls as the server's peer ran them: the tag and the bytes after it.
std::vector<std::pair<uint8_t, std::vector<uint8_t>>> gBurned;
void Burn(RPCParameters* parameters)
{
    const size_t bytes = parameters->numberOfBitsOfData / 8;
    if (bytes == 0)
        return;
    gBurned.emplace_back(parameters->input[0],
                         std::vector<uint8_t>(parameters->input + 1, parameters->input + bytes));
}
} // namespace

// Remote calls of 900 KB, between small ones, over loopback with a tenth of the datagrams lost
// each way: each arrives once, whole, and in the order it was sent.
TEST(LargeRPC, NineHundredKilobyteCallsArriveOnceWholeAndInOrderThroughATenthLost)
{
    ConnectedPeers peers;
    ASSERT_TRUE(peers.connected);
    gBurned.clear();
    peers.server->RegisterAsRemoteProcedureCall("Burn", &Burn);
    SetDatagramImpairment(*peers.client, 0.10, 0.0, 21);
    SetDatagramImpairment(*peers.server, 0.10, 0.0, 23);
    const size_t kLarge = 900 * 1024;
    std::vector<std::vector<uint8_t>> sent;
    for (uint8_t tag = 0; tag < 5; ++tag)
    {
        std::vector<uint8_t> bytes(tag % 2 == 1 || tag == 4 ? kLarge : 16);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(tag + i * 13 + i / 997);
        BitStream parameters;
        parameters.Write(tag);
        parameters.WriteBits(bytes.data(), bytes.size() * 8, false);
        ASSERT_TRUE(peers.client->RPC("Burn", &parameters, kHighPriority, kReliableOrdered, 0,
                                      peers.server->GetInternalID(), false, nullptr));
        sent.push_back(std::move(bytes));
    }
    // Until every call ran and every fragment was acknowledged (a generous bound, ended by state).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while ((gBurned.size() < sent.size() || CountUnacknowledgedMessages(*peers.client) != 0) &&
           std::chrono::steady_clock::now() < deadline)
    {
        while (Packet* packet = peers.server->Receive())
        {
            if (packet->length > 0 && packet->data[0] == kPeerMsgRemoteCall)
            {
                EXPECT_EQ("", peers.server->HandleRPCPacket(packet->data, packet->length, packet->systemAddress));
            }
            peers.server->DeallocatePacket(packet);
        }
        while (Packet* packet = peers.client->Receive())
            peers.client->DeallocatePacket(packet);
        RakSleep(1);
    }
    ASSERT_EQ(sent.size(), gBurned.size()) << "each once";
    for (size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ(i, gBurned[i].first) << "in order";
        EXPECT_TRUE(sent[i] == gBurned[i].second) << "call " << i << " whole: " << gBurned[i].second.size() << " bytes";
    }
    EXPECT_EQ(0u, CountUnacknowledgedMessages(*peers.client));
}

// A remote's data never passes for the peer's own notices: a message whose identifier (or the
// one after its time stamp) is in the notices' range is dropped and counted, whatever way it
// travels; time-stamped data and remote calls still arrive.
TEST(ReliableTransportTest, DataCannotPassForThePeersOwnNotices)
{
    ConnectedPeers peers;
    ASSERT_TRUE(peers.connected);
    const PacketReliability kinds[] = {kUnreliable, kUnreliableSequenced, kReliable, kReliableOrdered,
                                       kReliableSequenced};
    size_t forged = 0;
    for (uint8_t id = kPeerMsgConnectionAccepted; id <= kPeerMsgPong; ++id)
    {
        if (id == kPeerMsgTimestamp)
            continue;
        for (int stamped = 0; stamped < 2; ++stamped)
        {
            BitStream out;
            if (stamped != 0)
            {
                out.Write(static_cast<uint8_t>(kPeerMsgTimestamp));
                out.Write(static_cast<uint64_t>(1234));
            }
            out.Write(id);
            out.Write(static_cast<uint32_t>(7));
            const PacketReliability kind = kinds[(id + stamped) % 5];
            ASSERT_TRUE(peers.client->Send(&out, kHighPriority, kind, static_cast<char>(id % 8),
                                           peers.server->GetInternalID(), false));
            ++forged;
        }
    }
    // What may come from a remote: a time-stamped state message and a message of the game's.
    BitStream state;
    state.Write(static_cast<uint8_t>(kPeerMsgTimestamp));
    state.Write(static_cast<uint64_t>(1234));
    state.Write(static_cast<uint8_t>(127));
    ASSERT_TRUE(peers.client->Send(&state, kHighPriority, kReliableOrdered, 0, peers.server->GetInternalID(), false));
    ASSERT_TRUE(peers.Send(5, kReliableOrdered, 0));
    Taken game;
    ASSERT_TRUE(WaitFor(*peers.server, 200, peers.client, &game));
    Taken stamp;
    ASSERT_TRUE(WaitFor(*peers.server, kPeerMsgTimestamp, peers.client, &stamp));
    EXPECT_EQ(127, static_cast<uint8_t>(stamp.bytes[9]));
    // They travelled with the two above; a bound in case the system delays them.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (CountForgedNotices(*peers.server) < forged && std::chrono::steady_clock::now() < deadline)
        WaitFor(*peers.server, kPeerMsgInternalPing, peers.client); // records all it receives
    EXPECT_EQ(forged, CountForgedNotices(*peers.server));
    for (const Taken& taken : gTaken[peers.server])
        EXPECT_FALSE(IsPeerNotice(taken.id)) << "identifier " << static_cast<int>(taken.id) << " was handed out";
    EXPECT_EQ(1, peers.server->NumberOfConnections());
}

// A shutdown with a wait lets what was sent just before it arrive first: the server (on a
// thread of its own, answering as it goes) gets the whole large message, then the notice.
TEST(ReliableTransportTest, AShutdownWithAWaitDeliversWhatWasSentBeforeIt)
{
    ConnectedPeers peers;
    ASSERT_TRUE(peers.connected);
    std::vector<uint8_t> bytes(900 * 1024, 5);
    bytes[0] = 200;
    BitStream large(bytes.data(), bytes.size());
    ASSERT_TRUE(peers.client->Send(&large, kHighPriority, kReliableOrdered, 0, peers.server->GetInternalID(), false));
    std::vector<uint8_t> order;
    std::thread server([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline &&
               std::find(order.begin(), order.end(), kPeerMsgDisconnectionNotice) == order.end())
        {
            while (Packet* packet = peers.server->Receive())
            {
                if (packet->data[0] == kPeerMsgDisconnectionNotice || packet->length == bytes.size())
                    order.push_back(packet->data[0]);
                peers.server->DeallocatePacket(packet);
            }
            RakSleep(1);
        }
    });
    peers.client->Shutdown(30000);
    server.join();
    const std::vector<uint8_t> expected = {200, kPeerMsgDisconnectionNotice};
    EXPECT_EQ(expected, order);
}
