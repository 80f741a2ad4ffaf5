// The state of 1,000 network views per send (a Transform, a rigid body and a script's four
// floats each) packed with the engine's bit-stream serializer, plain and delta-coded against
// the previous send, against MessagePack packing the same floats; reliable-ordered delivery
// of 10,000 messages of 200 bytes over loopback through the engine's peer against ENet doing
// the same; and eight messages of 900 KB each, reliable ordered, over loopback with none or a
// tenth of the datagrams lost each way (the peer's own switch; for ENet, a receive hook that
// drops as many), through both.
#include <enet/enet.h>

#include <msgpack.hpp>

#include <cstring>
#include <random>
#include <vector>

#include "Bench/BenchMain.h"
#include "Platform/RakNet/RakPeer.h"
#include "Runtime/Network/Multiplayer/BitStreamSerializer.h"

namespace
{
// At 27 floats a view, one send carries 27,000 floats, or 108,000 bytes of raw values before any
// coding; the "bytes" counters of the three packing benchmarks can be read against that.
constexpr int kViews = 1000;

struct ViewState
{
    Vector3f position, scale;
    Quaternionf rotation;
    Vector3f bodyPosition, velocity, angularVelocity;
    Quaternionf bodyRotation;
    float script[4];
};

// Fills the views from their index alone, so equal frames give equal views, which the delta
// benchmark relies on. For i = 8 and frame 0, f is 8, the position is (8, 4, -8), the angular
// velocity's z is 0.25 (8 % 7 = 1) and the script floats are 32 to 35. A step of 4 in frame moves
// f by 1.
std::vector<ViewState> MakeViews(int frame)
{
    std::vector<ViewState> views(kViews);
    for (int i = 0; i < kViews; ++i)
    {
        const float f = static_cast<float>(i) + static_cast<float>(frame) * 0.25f;
        ViewState& v = views[static_cast<size_t>(i)];
        v.position = Vector3f(f, f * 0.5f, -f);
        v.scale = Vector3f(1, 1, 1);
        // Both constant rotations have unit length (0.36 + 0.64 = 1).
        v.rotation = Quaternionf(0, 0.6f, 0, 0.8f);
        v.bodyPosition = Vector3f(f, 2, 3);
        v.velocity = Vector3f(0.5f, -9.8f, 0);
        v.angularVelocity = Vector3f(0, 0, 0.25f * static_cast<float>(i % 7));
        v.bodyRotation = Quaternionf(0, 0, 0, 1);
        for (int k = 0; k < 4; ++k)
            v.script[k] = static_cast<float>(i * 4 + k);
    }
    return views;
}

// The one place that sets the field order for the bit stream. The delta benchmark writes its
// baselines and its measured sends through here, so a view's fields line up with those of its
// baseline. A field added here must also be added to BM_PackPlain_MessagePack, or the two sides no
// longer pack the same floats.
void SerializeView(BitStreamSerializer& out, ViewState& v)
{
    out.Serialize(v.position);
    out.Serialize(v.rotation);
    out.Serialize(v.scale);
    out.Serialize(v.bodyPosition);
    out.Serialize(v.bodyRotation);
    out.Serialize(v.velocity);
    out.Serialize(v.angularVelocity);
    for (float& value : v.script)
        out.Serialize(value);
}

void BM_PackPlain_BitStreamSerializer(benchmark::State& state)
{
    std::vector<ViewState> views = MakeViews(0);
    RakNet::BitStream stream;
    for (auto _ : state)
    {
        // Resetting for each pass keeps the stream at one send, so the size read after the loop is
        // that of the last pass and not a running total.
        stream.Reset();
        for (ViewState& view : views)
        {
            // Each view gets its own serializer, as separate network views would, while all of
            // them append to the one stream.
            BitStreamSerializer out(stream, false);
            SerializeView(out, view);
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.counters["bytes"] = static_cast<double>(stream.GetNumberOfBytesUsed());
}
BENCHMARK(BM_PackPlain_BitStreamSerializer);

// Each view against the state of its previous send: half the views moved.
void BM_PackDelta_BitStreamSerializer(benchmark::State& state)
{
    // Both sets start equal, then the even indices move by 1 in x. That leaves 500 views with a
    // single changed component and 500 identical to their baseline.
    std::vector<ViewState> previous = MakeViews(0);
    std::vector<ViewState> views = MakeViews(0);
    for (size_t i = 0; i < views.size(); i += 2)
        views[i].position.x += 1.0f;
    // Sized up front and never resized, so the pointers to its elements handed to the serializers
    // stay valid.
    std::vector<std::vector<uint8_t>> baselines(kViews);
    {
        // This pass exists to fill the baselines: it has no earlier state to compare with, hence
        // the null pointer and zero size, and its stream is thrown away.
        RakNet::BitStream scratch;
        for (size_t i = 0; i < previous.size(); ++i)
        {
            BitStreamSerializer out(scratch, &baselines[i], nullptr, 0, false);
            SerializeView(out, previous[i]);
        }
    }
    RakNet::BitStream stream;
    std::vector<uint8_t> next;
    for (auto _ : state)
    {
        stream.Reset();
        for (size_t i = 0; i < views.size(); ++i)
        {
            // The view's new state is collected here and dropped. The baselines are not replaced
            // by it, so every iteration codes the same difference; swapping them in would leave
            // nothing changed from the second iteration on.
            next.clear();
            BitStreamSerializer out(stream, &next, baselines[i].data(), static_cast<int32_t>(baselines[i].size()), false);
            SerializeView(out, views[i]);
        }
        benchmark::DoNotOptimize(stream.GetData());
    }
    state.counters["bytes"] = static_cast<double>(stream.GetNumberOfBytesUsed());
}
BENCHMARK(BM_PackDelta_BitStreamSerializer);

// Writes the components as bare values with no array header around them, so the output holds the
// floats and no added structure.
void PackVector(msgpack::packer<msgpack::sbuffer>& packer, const Vector3f& v)
{
    packer.pack_float(v.x);
    packer.pack_float(v.y);
    packer.pack_float(v.z);
}

void PackQuaternion(msgpack::packer<msgpack::sbuffer>& packer, const Quaternionf& q)
{
    packer.pack_float(q.x);
    packer.pack_float(q.y);
    packer.pack_float(q.z);
    packer.pack_float(q.w);
}

void BM_PackPlain_MessagePack(benchmark::State& state)
{
    const std::vector<ViewState> views = MakeViews(0);
    msgpack::sbuffer buffer;
    for (auto _ : state)
    {
        // Drops the previous pass's contents, so the counter below reports one send.
        buffer.clear();
        msgpack::packer<msgpack::sbuffer> packer(buffer);
        for (const ViewState& v : views)
        {
            // The same fields in the same order as SerializeView.
            PackVector(packer, v.position);
            PackQuaternion(packer, v.rotation);
            PackVector(packer, v.scale);
            PackVector(packer, v.bodyPosition);
            PackQuaternion(packer, v.bodyRotation);
            PackVector(packer, v.velocity);
            PackVector(packer, v.angularVelocity);
            for (float value : v.script)
                packer.pack_float(value);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["bytes"] = static_cast<double>(buffer.size());
}
BENCHMARK(BM_PackPlain_MessagePack);

constexpr int kMessages = 10000;
constexpr size_t kMessageBytes = 200;

// A server and a client peer connected over loopback.
struct PeerPair
{
    // The server starts on port 0, so the system picks a free one, and the client can connect only
    // once that port is read back from the server's own id. Both ends are then polled until each
    // reports the connection, since one may see it before the other. The wait is bounded at 5,000
    // rounds with a 1 ms sleep in each.
    PeerPair()
    {
        server->Startup(4, 0, 0, "127.0.0.1");
        client->Startup(1, 0, 0, "127.0.0.1");
        client->Connect("127.0.0.1", server->GetInternalID().port, nullptr, 0);
        const RakNet::PeerAddress to = server->GetInternalID();
        for (int i = 0; i < 5000 && !(client->IsConnected(to) && server->NumberOfConnections() == 1); ++i)
        {
            // Both queues are emptied while waiting, so packets that arrive during connection
            // setup are released and not left for the measured loops.
            DrainClient();
            while (RakNet::Packet* packet = server->Receive())
                server->DeallocatePacket(packet);
            RakNet::RakSleep(1);
        }
    }
    ~PeerPair()
    {
        server->Shutdown(0);
        client->Shutdown(0);
        RakNet::RakPeerInterface::DestroyInstance(server);
        RakNet::RakPeerInterface::DestroyInstance(client);
    }
    // The messages of that length the server has received since the last call.
    int ServerReceived(size_t length)
    {
        // Filtering by length keeps other packets, such as connection notices, out of the count.
        // Every packet goes back to the peer that handed it out, counted or not.
        int received = 0;
        while (RakNet::Packet* packet = server->Receive())
        {
            received += packet->length == length ? 1 : 0;
            server->DeallocatePacket(packet);
        }
        return received;
    }
    void DrainClient()
    {
        while (RakNet::Packet* packet = client->Receive())
            client->DeallocatePacket(packet);
    }

    // These initializers run before the constructor's body, which calls Startup on both at once.
    // The pair owns the two instances and gives them back in its destructor after shutting them
    // down.
    RakNet::RakPeerInterface* server = RakNet::RakPeerInterface::GetInstance();
    RakNet::RakPeerInterface* client = RakNet::RakPeerInterface::GetInstance();
};

// ENet has no hook on what a host sends; dropping a share of what each host receives loses
// as many datagrams each way.
struct EnetLoss
{
    // Slot 0 is the server and slot 1 the client, as EnetPair fills them. Each host has its own
    // generator, so how many datagrams one receives does not shift the other's sequence of losses.
    ENetHost* host = nullptr;
    double share = 0.0;
    std::mt19937 random;
    std::uniform_real_distribution<double> draw{0.0, 1.0};
};
EnetLoss gEnetLoss[2];

int ENET_CALLBACK DropReceived(ENetHost* host, ENetEvent*)
{
    // The hook is handed only the host, which is why the loss state is global. Any host other than
    // the one in slot 0 is taken as the client.
    EnetLoss& loss = gEnetLoss[host == gEnetLoss[0].host ? 0 : 1];
    // In ENet, a return of 1 tells the host that the datagram was dealt with, so it is never
    // processed, and 0 lets it through. With a share of 0.1, a draw of 0.05 drops the datagram and
    // one of 0.4 keeps it. A share of zero returns before drawing.
    return loss.share > 0.0 && loss.draw(loss.random) < loss.share ? 1 : 0;
}

// A server and a client ENet host connected over loopback, each losing that share of what it
// receives.
struct EnetPair
{
    explicit EnetPair(double lossShare = 0.0)
    {
        enet_initialize();
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        // Port 0 lets the system choose; the actual port is read from the bound socket below and
        // used as the client's target.
        address.port = 0;
        server = enet_host_create(&address, 4, 1, 0, 0);
        ENetAddress bound;
        enet_socket_get_address(server->socket, &bound);
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        ENetAddress target;
        enet_address_set_host(&target, "127.0.0.1");
        target.port = bound.port;
        // This only starts the handshake. It completes as both hosts are serviced in turn, so the
        // loop below has to pump the server too, although its events are of no interest there.
        peer = enet_host_connect(client, &target, 1, 0);
        bool connected = false;
        for (int i = 0; i < 5000 && !connected; ++i)
        {
            while (enet_host_service(client, &event, 0) > 0)
                connected = connected || event.type == ENET_EVENT_TYPE_CONNECT;
            while (enet_host_service(server, &event, 0) > 0)
            {
            }
            if (!connected)
                RakNet::RakSleep(1);
        }
        // The hook goes in after the handshake, so connection setup loses nothing. The slots are
        // filled before the hook is set because it looks the host up in them. At zero loss no hook
        // is installed, so that run does not pay for the call. The seeds, 13 for the server and 11
        // for the client, match those given to the engine's peers.
        if (lossShare > 0.0)
        {
            gEnetLoss[0].host = server;
            gEnetLoss[1].host = client;
            gEnetLoss[0].share = gEnetLoss[1].share = lossShare;
            gEnetLoss[0].random.seed(13);
            gEnetLoss[1].random.seed(11);
            server->intercept = &DropReceived;
            client->intercept = &DropReceived;
        }
    }
    // Both hosts must be gone before the library is shut down.
    ~EnetPair()
    {
        enet_host_destroy(client);
        enet_host_destroy(server);
        enet_deinitialize();
    }
    // The messages of that length the server has received since the last call; the client's
    // own events are taken too.
    int Service(size_t length)
    {
        // Servicing also drives the protocol: acknowledgements and resends on both hosts happen
        // inside these calls, so a caller waiting for messages must keep calling. The zero timeout
        // makes them return at once when nothing is pending. A received packet belongs to the
        // caller and is destroyed here whatever its length.
        int received = 0;
        while (enet_host_service(server, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
            {
                received += event.packet->dataLength == length ? 1 : 0;
                enet_packet_destroy(event.packet);
            }
        while (enet_host_service(client, &event, 0) > 0)
            if (event.type == ENET_EVENT_TYPE_RECEIVE)
                enet_packet_destroy(event.packet);
        return received;
    }

    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    // The client's handle for the server. It lives inside the client host and is freed with it.
    ENetPeer* peer = nullptr;
    ENetEvent event;
};

void BM_ReliableOrdered_RakPeer(benchmark::State& state)
{
    PeerPair peers;
    const RakNet::PeerAddress to = peers.server->GetInternalID();
    RakNet::BitStream message;
    // One byte here and 199 in the loop make the 200 that ServerReceived counts by; a change of
    // length must reach both.
    message.Write(static_cast<uint8_t>(200));
    for (size_t i = 1; i < kMessageBytes; ++i)
        message.Write(static_cast<uint8_t>(i));
    for (auto _ : state)
    {
        int received = 0;
        int sent = 0;
        // An iteration ends only when all messages have arrived, so none spill into the next one's
        // count. 10,000 messages make 39 bursts of 256 and a last one of 16; after that the loop
        // only flushes and drains.
        while (received < kMessages)
        {
            // Sends go out in bursts the receiver keeps up with, as a game's frames do.
            for (int burst = 0; burst < 256 && sent < kMessages; ++burst, ++sent)
                peers.client->Send(&message, RakNet::kHighPriority, RakNet::kReliableOrdered, 0, to, false);
            peers.client->FlushSends();
            received += peers.ServerReceived(kMessageBytes);
            peers.DrainClient();
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ReliableOrdered_RakPeer)->Unit(benchmark::kMillisecond);

void BM_ReliableOrdered_ENet(benchmark::State& state)
{
    EnetPair hosts;
    std::vector<uint8_t> bytes(kMessageBytes);
    for (size_t i = 0; i < kMessageBytes; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    for (auto _ : state)
    {
        int received = 0;
        int sent = 0;
        while (received < kMessages)
        {
            // The same burst size as for the engine's peer. ENet copies the bytes into a new
            // packet for each send, and that packet passes to the library once it is queued. The
            // reliable flag on a single channel gives delivery in order.
            for (int burst = 0; burst < 256 && sent < kMessages; ++burst, ++sent)
                enet_peer_send(hosts.peer, 0,
                               enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
            // Sends what is queued now, without waiting for the next service call.
            enet_host_flush(hosts.client);
            received += hosts.Service(kMessageBytes);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ReliableOrdered_ENet)->Unit(benchmark::kMillisecond);

constexpr int kLargeMessages = 8;
// 921,600 bytes a message, so each iteration moves 7,372,800.
constexpr size_t kLargeMessageBytes = 900 * 1024;

std::vector<uint8_t> LargeMessage()
{
    std::vector<uint8_t> bytes(kLargeMessageBytes);
    bytes[0] = 200;
    // Starts at 1 to keep the leading 200. The i * 7 term alone would repeat every 256 bytes; i /
    // 1021 shifts the pattern as it goes. At i = 1021 the sum is 7147 + 1 = 7148, stored as 236.
    for (size_t i = 1; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 1021);
    return bytes;
}

// The argument is the percentage of datagrams lost each way.
void BM_LargeMessages_RakPeer(benchmark::State& state)
{
    PeerPair peers;
    const double loss = static_cast<double>(state.range(0)) / 100.0;
    // Set once the pair is connected, so the handshake runs without loss. An argument of 10
    // becomes a share of 0.1 on each end.
    RakNet::SetDatagramImpairment(*peers.client, loss, 0.0, 11);
    RakNet::SetDatagramImpairment(*peers.server, loss, 0.0, 13);
    const RakNet::PeerAddress to = peers.server->GetInternalID();
    const std::vector<uint8_t> bytes = LargeMessage();
    RakNet::BitStream message(bytes.data(), bytes.size());
    for (auto _ : state)
    {
        // All eight are queued at once, without the bursts of the small-message benchmark, so the
        // time covers working through the whole backlog.
        for (int i = 0; i < kLargeMessages; ++i)
            peers.client->Send(&message, RakNet::kHighPriority, RakNet::kReliableOrdered, 0, to, false);
        peers.client->FlushSends();
        int received = 0;
        while (received < kLargeMessages)
        {
            received += peers.ServerReceived(kLargeMessageBytes);
            peers.DrainClient();
        }
    }
    state.SetBytesProcessed(state.iterations() * kLargeMessages * static_cast<int64_t>(kLargeMessageBytes));
}
BENCHMARK(BM_LargeMessages_RakPeer)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_LargeMessages_ENet(benchmark::State& state)
{
    // The pair installs its loss hook only for a share above zero, so the run with argument 0 is
    // plain ENet.
    EnetPair hosts(static_cast<double>(state.range(0)) / 100.0);
    const std::vector<uint8_t> bytes = LargeMessage();
    for (auto _ : state)
    {
        for (int i = 0; i < kLargeMessages; ++i)
            enet_peer_send(hosts.peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(hosts.client);
        int received = 0;
        // Service pumps both hosts, so lost datagrams are resent from within this loop until all
        // eight messages are complete.
        while (received < kLargeMessages)
            received += hosts.Service(kLargeMessageBytes);
    }
    state.SetBytesProcessed(state.iterations() * kLargeMessages * static_cast<int64_t>(kLargeMessageBytes));
}
BENCHMARK(BM_LargeMessages_ENet)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond);
} // namespace

TALVO_BENCHMARK_MAIN();
