#include "Platform/RakNet/RakPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace RakNet
{
const PeerAddress kUnassignedPeerAddress{};

// The protocol's time: peers and their time-outs run in real time, the machine's clock.
RakNetTime GetTime()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<RakNetTime>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void RakSleep(unsigned ms)
{
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string PeerAddress::ToString(bool withPort) const
{
    char text[32];
    in_addr address{};
    address.s_addr = binaryAddress;
    if (inet_ntop(AF_INET, &address, text, sizeof(text)) == nullptr)
        std::snprintf(text, sizeof(text), "0.0.0.0");
    std::string result = text;
    if (withPort)
        result += ":" + std::to_string(port);
    return result;
}

bool PeerAddress::SetBinaryAddress(const char* host)
{
    if (host == nullptr || host[0] == 0)
        return false;
    in_addr address{};
    if (inet_pton(AF_INET, host, &address) == 1)
    {
        binaryAddress = address.s_addr;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    binaryAddress = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(found);
    return true;
}

void WriteAddress(BitStream& stream, const PeerAddress& address)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&address.binaryAddress);
    for (int i = 0; i < 4; ++i)
        stream.Write(static_cast<uint8_t>(~bytes[i]));
    stream.Write(address.port);
}

bool ReadAddress(BitStream& stream, PeerAddress& address)
{
    if (stream.GetNumberOfUnreadBits() < 48)
        return false;
    uint8_t bytes[4];
    for (uint8_t& byte : bytes)
    {
        stream.Read(byte);
        byte = static_cast<uint8_t>(~byte);
    }
    std::memcpy(&address.binaryAddress, bytes, 4);
    stream.Read(address.port);
    return true;
}

std::string PeerGUID::ToString() const
{
    return std::to_string(g);
}

namespace
{
// Datagram kinds of the peer's own wire format.
enum Frame : uint8_t
{
    kFrameConnectRequest = 0xA0, // u64 guid, u8 password length, password
    kFrameConnectAccept = 0xA1,  // u64 guid, u32 requester address, u16 requester port
    kFrameRefusedPassword = 0xA2,
    kFrameRefusedFull = 0xA3,
    kFrameDisconnect = 0xA5,
    // u8 reliability, u8 channel; unreliable sequenced: u32 sequence; reliable kinds: u32
    // message number and, ordered or sequenced, u32 index on the channel; then the message.
    kFrameData = 0xA6,
    kFrameKeepAlive = 0xA7,
    kFrameUnconnectedPing = 0xA9, // u64 time
    kFrameUnconnectedPong = 0xAA, // u64 time echoed
    kFrameAck = 0xAB,             // u16 count, count message numbers (u32)
    // Data frames sent together: each a u16 length and the frame (its kind byte first).
    kFrameBundle = 0xAC,
};

constexpr size_t kMaxDatagram = 65000;
constexpr size_t kMaxPassword = 255;
constexpr size_t kMaxRemoteCallName = 256;
constexpr RakNetTime kConnectionTimeoutMs = 10000;
constexpr RakNetTime kKeepAliveMs = 1000;
constexpr size_t kMaxQueuedPackets = 4096;
constexpr size_t kChannels = 32;
constexpr size_t kOutgoingRoom = 4;
// Data frames sent in one call burst share datagrams of at most this size.
constexpr size_t kBundleBytes = 1400;
// A reliable message is resent until acknowledged, waiting longer after each try.
constexpr RakNetTime kFirstResendMs = 60;
constexpr RakNetTime kLongestResendMs = 1000;
// Bounds of what one remote may make this peer hold: messages waiting for their turn on an
// ordered channel, numbers received ahead of the first missing one, and unacknowledged sends.
constexpr uint32_t kReceiveWindow = 8192;
constexpr size_t kMaxUnacknowledged = 65536;
constexpr size_t kMaxAcksPerFrame = 2048;
constexpr size_t kMaxHeldBytes = 16u << 20;

uint32_t ReadU32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}
void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}
// Serial-number comparison: a after b, allowing the counters to wrap.
bool SequenceAfter(uint32_t a, uint32_t b)
{
    return static_cast<int32_t>(a - b) > 0;
}

// A reliable message sent and not yet acknowledged.
struct Unacknowledged
{
    std::vector<uint8_t> frame; // the whole datagram
    RakNetTime nextResend = 0;
    RakNetTime wait = kFirstResendMs;
};

// What one connection keeps to deliver as each send asked: numbering, acknowledgements,
// resends, and per channel the ordering and sequencing indexes.
struct Delivery
{
    uint32_t nextMessageNumber = 0;
    std::map<uint32_t, Unacknowledged> unacknowledged;
    RakNetTime nextResendDue = ~RakNetTime{0}; // no resend is due before this
    std::vector<uint32_t> pendingAcks;
    uint32_t firstMissing = 0;           // every reliable number before it has arrived
    std::set<uint32_t> receivedAhead;    // arrived numbers after firstMissing
    std::array<uint32_t, kChannels> nextOrderedSend{};
    std::array<uint32_t, kChannels> nextSequencedSend{};
    std::array<uint32_t, kChannels> expectedOrdered{};
    std::array<std::map<uint32_t, std::vector<uint8_t>>, kChannels> heldOrdered;
    size_t heldBytes = 0;
    std::array<bool, kChannels> sequencedSeen{};
    std::array<uint32_t, kChannels> lastSequenced{};
    std::array<bool, kChannels> reliableSequencedSeen{};
    std::array<uint32_t, kChannels> lastReliableSequenced{};
};

enum class RemoteState
{
    kConnecting,
    kConnected,
};

struct Remote
{
    PeerAddress address;
    PeerGUID guid;
    RemoteState state = RemoteState::kConnecting;
    bool incoming = false;
    PeerAddress seenAs; // how the remote sees this peer
    RakNetTime lastHeard = 0;
    RakNetTime nextAttempt = 0;
    unsigned attemptsLeft = 0;
    unsigned intervalMs = 500;
    std::string password;
    Delivery delivery;
    std::vector<uint8_t> outbox; // a bundle of data frames not sent yet
};

class UdpPeer final : public RakPeerInterface
{
public:
    UdpPeer()
    {
        std::random_device random;
        m_GUID.g = (static_cast<uint64_t>(random()) << 32) ^ random();
        if (m_GUID.g == 0)
            m_GUID.g = 1;
    }
    ~UdpPeer() override
    {
        for (PluginInterface* plugin : std::vector<PluginInterface*>(m_Plugins))
            plugin->OnDetach(*this);
        CloseSocket();
        for (Packet* packet : m_Queue)
            DeallocatePacket(packet);
    }

    bool Startup(uint16_t maxConnections, int threadSleepMs, uint16_t port, const char* bindHost) override
    {
        (void)threadSleepMs;
        if (m_Socket >= 0)
            return true;
        PeerAddress bind;
        bind.port = port;
        if (bindHost != nullptr && bindHost[0] != 0 && !bind.SetBinaryAddress(bindHost))
            return false;
        const int fd = socket(AF_INET, SOCK_DGRAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = bind.binaryAddress;
        address.sin_port = htons(port);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK) != 0)
        {
            close(fd);
            return false;
        }
        socklen_t length = sizeof(address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // Room for bursts (the system may cap it lower).
        const int buffer = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
        m_Socket = fd;
        m_Own.binaryAddress = address.sin_addr.s_addr != 0 ? address.sin_addr.s_addr : htonl(INADDR_LOOPBACK);
        m_Own.port = ntohs(address.sin_port);
        m_MaxConnections = maxConnections;
        return true;
    }

    bool Connect(const char* host, uint16_t port, const char* password, int passwordLength, unsigned attempts,
                 unsigned intervalMs) override
    {
        PeerAddress target;
        target.port = port;
        if (m_Socket < 0 || port == 0 || !target.SetBinaryAddress(host) || passwordLength < 0 ||
            static_cast<size_t>(passwordLength) > kMaxPassword)
            return false;
        if (Remote* existing = Find(target))
        {
            if (existing->state == RemoteState::kConnected)
                Post(kPeerMsgAlreadyConnected, target, existing->guid);
            return existing->state == RemoteState::kConnected;
        }
        // Connections this peer opens (to a server or a service) have a room of their own,
        // so a full server can still reach the services it uses.
        if (CountRemotes(false) >= std::max<size_t>(m_MaxConnections, kOutgoingRoom))
            return false;
        Remote remote;
        remote.address = target;
        remote.attemptsLeft = attempts > 0 ? attempts : 1;
        remote.intervalMs = intervalMs > 0 ? intervalMs : 500;
        if (password != nullptr)
            remote.password.assign(password, static_cast<size_t>(passwordLength));
        m_Remotes.push_back(remote);
        SendConnectRequest(m_Remotes.back());
        return true;
    }

    void Shutdown(unsigned blockDurationMs, uint8_t, PacketPriority) override
    {
        (void)blockDurationMs;
        FlushAll();
        for (const Remote& remote : m_Remotes)
            if (remote.state == RemoteState::kConnected)
                SendFrame(remote.address, kFrameDisconnect, nullptr, 0);
        m_Remotes.clear();
        CloseSocket();
        for (Packet* packet : m_Queue)
            DeallocatePacket(packet);
        m_Queue.clear();
    }

    bool IsActive() const override { return m_Socket >= 0; }

    Packet* Receive() override
    {
        // What is already queued goes out first; the socket is read when the queue is empty.
        if (m_Queue.empty())
            Pump();
        // A plug-in may detach itself (or another) while it runs.
        for (PluginInterface* plugin : std::vector<PluginInterface*>(m_Plugins))
            if (std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
                plugin->Update(*this);
        while (!m_Queue.empty())
        {
            Packet* packet = m_Queue.front();
            m_Queue.pop_front();
            bool taken = false;
            for (PluginInterface* plugin : std::vector<PluginInterface*>(m_Plugins))
                if (!taken && std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
                    taken = plugin->OnReceive(*this, *packet);
            if (!taken)
                return packet;
            DeallocatePacket(packet);
        }
        return nullptr;
    }

    void FlushSends() override { FlushAll(); }

    void AttachPlugin(PluginInterface* plugin) override
    {
        if (plugin == nullptr || std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
            return;
        m_Plugins.push_back(plugin);
        plugin->OnAttach(*this);
    }

    void DetachPlugin(PluginInterface* plugin) override
    {
        auto found = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
        if (found == m_Plugins.end())
            return;
        m_Plugins.erase(found);
        plugin->OnDetach(*this);
    }

    void PushBackPacket(const uint8_t* data, size_t length, const PeerAddress& from, const PeerGUID& guid) override
    {
        if (data != nullptr && length > 0)
            PostBytes(data, length, from, guid);
    }

    PeerAddress GetSystemAddressFromGuid(const PeerGUID& guid) const override
    {
        for (const Remote& remote : m_Remotes)
            if (remote.guid == guid && remote.state == RemoteState::kConnected)
                return remote.address;
        return kUnassignedPeerAddress;
    }

    void DeallocatePacket(Packet* packet) override
    {
        if (packet == nullptr)
            return;
        delete[] packet->data;
        delete packet;
    }

    bool Send(const BitStream* stream, PacketPriority, PacketReliability reliability, char channel,
              const PeerAddress& address, bool broadcast) override
    {
        if (stream == nullptr)
            return false;
        return SendData(stream->GetData(), stream->GetNumberOfBytesUsed(), reliability, channel, address, broadcast);
    }

    void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function) override
    {
        if (name != nullptr && function != nullptr)
            m_Functions[name] = function;
    }

    bool RPC(const char* name, const BitStream* parameters, PacketPriority, PacketReliability reliability, char channel,
             const PeerAddress& address, bool broadcast, const RakNetTime* timestamp) override
    {
        BitStream out;
        if (!WriteRemoteCall(out, name, parameters, timestamp))
            return false;
        return SendData(out.GetData(), out.GetNumberOfBytesUsed(), reliability, channel, address, broadcast);
    }

    bool RelayedRPC(const char* name, const BitStream* parameters, PacketPriority, PacketReliability reliability,
                    char channel, const PeerAddress& relay, uint8_t relayHeader, const PeerAddress& target,
                    const RakNetTime* timestamp) override
    {
        BitStream out;
        out.Write(relayHeader);
        WriteAddress(out, target);
        if (!WriteRemoteCall(out, name, parameters, timestamp))
            return false;
        return SendData(out.GetData(), out.GetNumberOfBytesUsed(), reliability, channel, relay, false);
    }

    static bool WriteRemoteCall(BitStream& out, const char* name, const BitStream* parameters,
                                const RakNetTime* timestamp)
    {
        if (name == nullptr || std::strlen(name) >= kMaxRemoteCallName)
            return false;
        out.Write(static_cast<uint8_t>(kPeerMsgRemoteCall));
        out.WriteBit(timestamp != nullptr);
        if (timestamp != nullptr)
            out.Write(static_cast<uint64_t>(*timestamp));
        StringCompressor::Instance()->EncodeString(name, static_cast<int>(kMaxRemoteCallName), &out);
        const uint32_t bits = parameters != nullptr ? static_cast<uint32_t>(parameters->GetNumberOfBitsUsed()) : 0;
        out.Write(bits);
        if (bits > 0)
            out.WriteBits(parameters->GetData(), bits, false);
        return true;
    }

    std::string HandleRPCPacket(const uint8_t* data, uint32_t length, const PeerAddress& sender) override
    {
        BitStream in(data, length);
        uint8_t id = 0;
        bool hasTime = false;
        uint64_t time = 0;
        if (!in.Read(id) || id != kPeerMsgRemoteCall || !in.ReadBit(hasTime) || (hasTime && !in.Read(time)))
            return "Malformed remote call message";
        char name[kMaxRemoteCallName];
        uint32_t bits = 0;
        if (!StringCompressor::Instance()->DecodeString(name, static_cast<int>(kMaxRemoteCallName), &in) ||
            !in.Read(bits) || bits > in.GetNumberOfUnreadBits())
            return "Malformed remote call message";
        auto function = m_Functions.find(name);
        if (function == m_Functions.end())
            return std::string("Remote call '") + name + "' is not registered";
        std::vector<uint8_t> input((bits + 7) / 8 + 1, 0);
        in.ReadBits(input.data(), bits, false);
        RPCParameters parameters;
        parameters.input = input.data();
        parameters.numberOfBitsOfData = bits;
        parameters.sender = sender;
        parameters.recipient = this;
        parameters.remoteTimestamp = time;
        parameters.hasTimestamp = hasTime;
        parameters.functionName = function->first.c_str();
        function->second(&parameters);
        return std::string();
    }

    void CloseConnection(const PeerAddress& address, bool sendNotification, uint8_t, PacketPriority) override
    {
        for (auto it = m_Remotes.begin(); it != m_Remotes.end(); ++it)
        {
            if (it->address != address)
                continue;
            FlushOutbox(*it);
            if (sendNotification && it->state == RemoteState::kConnected)
                SendFrame(address, kFrameDisconnect, nullptr, 0);
            m_Remotes.erase(it);
            return;
        }
    }

    void SetIncomingPassword(const char* password, int length) override
    {
        m_Password.clear();
        if (password != nullptr && length > 0)
            m_Password.assign(password, std::min(static_cast<size_t>(length), kMaxPassword));
    }
    bool HasIncomingPassword() const override { return !m_Password.empty(); }

    uint16_t NumberOfConnections() const override
    {
        uint16_t count = 0;
        for (const Remote& remote : m_Remotes)
            count += remote.state == RemoteState::kConnected ? 1 : 0;
        return count;
    }
    uint16_t GetMaximumIncomingConnections() const override { return m_MaxConnections; }

    bool IsConnected(const PeerAddress& address) const override
    {
        for (const Remote& remote : m_Remotes)
            if (remote.address == address && remote.state == RemoteState::kConnected)
                return true;
        return false;
    }

    bool Ping(const char* host, uint16_t port) override
    {
        PeerAddress target;
        target.port = port;
        if (m_Socket < 0 || !target.SetBinaryAddress(host))
            return false;
        uint8_t time[8];
        WriteTime(time, GetTime());
        return SendFrame(target, kFrameUnconnectedPing, time, sizeof(time));
    }

    void SetOccasionalPing(bool on) override { m_OccasionalPing = on; }
    PeerAddress GetInternalID() const override { return m_Socket >= 0 ? m_Own : kUnassignedPeerAddress; }
    PeerAddress GetExternalID(const PeerAddress& target) const override
    {
        for (const Remote& remote : m_Remotes)
            if (remote.address == target && remote.state == RemoteState::kConnected)
                return remote.seenAs;
        return kUnassignedPeerAddress;
    }
    PeerGUID GetMyGUID() const override { return m_GUID; }
    PeerGUID GetGuidFromSystemAddress(const PeerAddress& address) const override
    {
        for (const Remote& remote : m_Remotes)
            if (remote.address == address)
                return remote.guid;
        return PeerGUID{};
    }

    // Everything a datagram can do, whatever its bytes.
    void HandleDatagram(const uint8_t* data, size_t length, const PeerAddress& from)
    {
        if (length == 0)
            return;
        const uint8_t* body = data + 1;
        const size_t bodyLength = length - 1;
        Remote* remote = Find(from);
        if (remote != nullptr)
            remote->lastHeard = GetTime();
        switch (data[0])
        {
            case kFrameConnectRequest:
            {
                if (bodyLength < 9 || bodyLength - 9 < body[8])
                    return;
                PeerGUID guid;
                guid.g = ReadTime(body);
                const std::string password(reinterpret_cast<const char*>(body + 9), body[8]);
                if (remote != nullptr && remote->state == RemoteState::kConnected)
                {
                    SendAccept(*remote); // a resent request: our answer was lost or late
                    return;
                }
                if (remote != nullptr)
                    return; // both sides connecting to each other: keep our own attempt
                if (password != m_Password)
                {
                    SendFrame(from, kFrameRefusedPassword, nullptr, 0);
                    return;
                }
                if (CountRemotes(true) >= m_MaxConnections)
                {
                    SendFrame(from, kFrameRefusedFull, nullptr, 0);
                    return;
                }
                Remote incoming;
                incoming.incoming = true;
                incoming.address = from;
                incoming.guid = guid;
                incoming.state = RemoteState::kConnected;
                incoming.lastHeard = GetTime();
                m_Remotes.push_back(incoming);
                SendAccept(m_Remotes.back());
                Post(kPeerMsgNewIncomingConnection, from, guid);
                return;
            }
            case kFrameConnectAccept:
            {
                if (remote == nullptr || remote->state != RemoteState::kConnecting || bodyLength < 14)
                    return;
                remote->guid.g = ReadTime(body);
                std::memcpy(&remote->seenAs.binaryAddress, body + 8, 4);
                remote->seenAs.port = static_cast<uint16_t>(body[12] << 8 | body[13]);
                remote->state = RemoteState::kConnected;
                Post(kPeerMsgConnectionAccepted, from, remote->guid);
                return;
            }
            case kFrameRefusedPassword:
            case kFrameRefusedFull:
                if (remote == nullptr || remote->state != RemoteState::kConnecting)
                    return;
                Remove(from);
                Post(data[0] == kFrameRefusedPassword ? kPeerMsgInvalidPassword : kPeerMsgNoFreeIncomingConnections,
                     from, PeerGUID{});
                return;
            case kFrameDisconnect:
                if (remote == nullptr || remote->state != RemoteState::kConnected)
                    return;
                {
                    const PeerGUID guid = remote->guid;
                    Remove(from);
                    Post(kPeerMsgDisconnectionNotice, from, guid);
                }
                return;
            case kFrameData:
                // Only connected peers speak; the message must carry at least its identifier.
                if (remote == nullptr || remote->state != RemoteState::kConnected)
                    return;
                ReceiveData(*remote, body, bodyLength);
                return;
            case kFrameBundle:
            {
                if (remote == nullptr || remote->state != RemoteState::kConnected)
                    return;
                size_t at = 0;
                while (at + 2 <= bodyLength)
                {
                    const size_t length = static_cast<size_t>(body[at] << 8 | body[at + 1]);
                    at += 2;
                    if (length == 0 || length > bodyLength - at)
                        return;
                    // Only data frames travel in bundles.
                    if (body[at] == kFrameData)
                        ReceiveData(*remote, body + at + 1, length - 1);
                    at += length;
                }
                return;
            }
            case kFrameAck:
            {
                if (remote == nullptr || remote->state != RemoteState::kConnected || bodyLength < 2)
                    return;
                const size_t count = std::min<size_t>(static_cast<size_t>(body[0] << 8 | body[1]), (bodyLength - 2) / 4);
                for (size_t i = 0; i < count; ++i)
                    remote->delivery.unacknowledged.erase(ReadU32(body + 2 + 4 * i));
                return;
            }
            case kFrameUnconnectedPing:
                if (bodyLength >= 8)
                    SendFrame(from, kFrameUnconnectedPong, body, 8);
                return;
            case kFrameUnconnectedPong:
            {
                if (bodyLength < 8)
                    return;
                uint8_t message[9];
                message[0] = kPeerMsgPong;
                std::memcpy(message + 1, body, 8);
                PostBytes(message, sizeof(message), from, PeerGUID{});
                return;
            }
            default:
                return;
        }
    }

private:
    static uint64_t ReadTime(const uint8_t* bytes)
    {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value = value << 8 | bytes[i];
        return value;
    }
    static void WriteTime(uint8_t* bytes, uint64_t value)
    {
        for (int i = 7; i >= 0; --i, value >>= 8)
            bytes[i] = static_cast<uint8_t>(value);
    }

    size_t CountRemotes(bool incoming) const
    {
        size_t count = 0;
        for (const Remote& remote : m_Remotes)
            count += remote.incoming == incoming ? 1 : 0;
        return count;
    }

    Remote* Find(const PeerAddress& address)
    {
        for (Remote& remote : m_Remotes)
            if (remote.address == address)
                return &remote;
        return nullptr;
    }
    void Remove(const PeerAddress& address)
    {
        for (auto it = m_Remotes.begin(); it != m_Remotes.end(); ++it)
            if (it->address == address)
            {
                m_Remotes.erase(it);
                return;
            }
    }

    void CloseSocket()
    {
        if (m_Socket >= 0)
            close(m_Socket);
        m_Socket = -1;
    }

    bool SendFrame(const PeerAddress& to, uint8_t kind, const uint8_t* body, size_t length)
    {
        if (m_Socket < 0 || length + 1 > kMaxDatagram)
            return false;
        std::vector<uint8_t> datagram(length + 1);
        datagram[0] = kind;
        if (length > 0)
            std::memcpy(datagram.data() + 1, body, length);
        return SendDatagram(to, datagram);
    }

    bool SendDatagram(const PeerAddress& to, const std::vector<uint8_t>& datagram)
    {
        if (m_Socket < 0 || datagram.size() > kMaxDatagram)
            return false;
        if (m_DropShare > 0.0 || m_ReorderShare > 0.0)
        {
            // The test switch: the datagram is lost, or held back until after the next one.
            std::uniform_real_distribution<double> share(0.0, 1.0);
            if (share(m_Impairment) < m_DropShare)
                return true;
            if (!m_HeldBack.has_value() && share(m_Impairment) < m_ReorderShare)
            {
                m_HeldBack = std::make_pair(to, datagram);
                return true;
            }
        }
        const bool sent = SendToSocket(to, datagram);
        if (m_HeldBack.has_value())
        {
            auto held = std::move(*m_HeldBack);
            m_HeldBack.reset();
            SendToSocket(held.first, held.second);
        }
        return sent;
    }

    bool SendToSocket(const PeerAddress& to, const std::vector<uint8_t>& datagram)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = to.binaryAddress;
        address.sin_port = htons(to.port);
        return sendto(m_Socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                      sizeof(address)) == static_cast<ssize_t>(datagram.size());
    }

    bool SendData(const uint8_t* data, size_t length, PacketReliability reliability, char channel,
                  const PeerAddress& address, bool broadcast)
    {
        if (length == 0 || reliability < kUnreliable || reliability > kReliableSequenced)
            return false;
        const size_t lane = static_cast<uint8_t>(channel) % kChannels;
        bool sent = false;
        for (Remote& remote : m_Remotes)
        {
            if (remote.state != RemoteState::kConnected || (broadcast ? remote.address == address : remote.address != address))
                continue;
            sent = SendDataTo(remote, data, length, reliability, lane) || sent;
        }
        return sent;
    }

    bool SendDataTo(Remote& remote, const uint8_t* data, size_t length, PacketReliability reliability, size_t lane)
    {
        Delivery& delivery = remote.delivery;
        std::vector<uint8_t> frame;
        frame.reserve(length + 12);
        frame.push_back(kFrameData);
        frame.push_back(static_cast<uint8_t>(reliability));
        frame.push_back(static_cast<uint8_t>(lane));
        const bool reliable = reliability == kReliable || reliability == kReliableOrdered || reliability == kReliableSequenced;
        if (reliable && delivery.unacknowledged.size() >= kMaxUnacknowledged)
            return false;
        if (reliability == kUnreliableSequenced)
            AppendU32(frame, delivery.nextSequencedSend[lane]++);
        if (reliable)
            AppendU32(frame, delivery.nextMessageNumber);
        if (reliability == kReliableOrdered)
            AppendU32(frame, delivery.nextOrderedSend[lane]++);
        else if (reliability == kReliableSequenced)
            AppendU32(frame, delivery.nextSequencedSend[lane]++);
        frame.insert(frame.end(), data, data + length);
        if (frame.size() > kMaxDatagram)
            return false;
        if (!reliable)
            return Enqueue(remote, frame);
        Unacknowledged& pending = delivery.unacknowledged[delivery.nextMessageNumber++];
        pending.frame = std::move(frame);
        pending.nextResend = GetTime() + pending.wait;
        delivery.nextResendDue = std::min(delivery.nextResendDue, pending.nextResend);
        Enqueue(remote, pending.frame);
        return true;
    }

    // Data frames wait in the remote's bundle until it is full or the sends are flushed.
    bool Enqueue(Remote& remote, const std::vector<uint8_t>& frame)
    {
        if (frame.size() + 3 > kBundleBytes)
        {
            FlushOutbox(remote);
            return SendDatagram(remote.address, frame);
        }
        if (remote.outbox.size() + 2 + frame.size() > kBundleBytes)
            FlushOutbox(remote);
        if (remote.outbox.empty())
            remote.outbox.push_back(kFrameBundle);
        remote.outbox.push_back(static_cast<uint8_t>(frame.size() >> 8));
        remote.outbox.push_back(static_cast<uint8_t>(frame.size()));
        remote.outbox.insert(remote.outbox.end(), frame.begin(), frame.end());
        return true;
    }

    void FlushOutbox(Remote& remote)
    {
        if (remote.outbox.empty())
            return;
        SendDatagram(remote.address, remote.outbox);
        remote.outbox.clear();
    }

    void FlushAll()
    {
        for (Remote& remote : m_Remotes)
            FlushOutbox(remote);
    }

    // One data frame from a connected remote: acknowledged when reliable, dropped when a
    // duplicate or stale, held until its turn on an ordered channel.
    void ReceiveData(Remote& remote, const uint8_t* body, size_t length)
    {
        if (length < 2)
            return;
        const uint8_t reliability = body[0];
        const size_t lane = body[1];
        if (lane >= kChannels || reliability > kReliableSequenced)
            return;
        const uint8_t* cursor = body + 2;
        size_t left = length - 2;
        auto take = [&](uint32_t& value) {
            if (left < 4)
                return false;
            value = ReadU32(cursor);
            cursor += 4;
            left -= 4;
            return true;
        };
        Delivery& delivery = remote.delivery;
        if (reliability == kUnreliable)
        {
            if (left > 0)
                PostBytes(cursor, left, remote.address, remote.guid);
            return;
        }
        uint32_t number = 0;
        if (reliability == kUnreliableSequenced)
        {
            if (!take(number) || left == 0)
                return;
            if (delivery.sequencedSeen[lane] && !SequenceAfter(number, delivery.lastSequenced[lane]))
                return; // stale
            delivery.sequencedSeen[lane] = true;
            delivery.lastSequenced[lane] = number;
            PostBytes(cursor, left, remote.address, remote.guid);
            return;
        }
        uint32_t index = 0;
        if (!take(number) || (reliability != kReliable && !take(index)) || left == 0)
            return;
        // While the application has not taken what it was handed, a reliable message is
        // neither kept nor acknowledged: the sender tries again later, and nothing that was
        // acknowledged is ever dropped.
        if (m_Queue.size() >= kMaxQueuedPackets)
            return;
        // Outside the window nothing is kept and nothing acknowledged: the sender tries again.
        if (SequenceAfter(number, delivery.firstMissing + kReceiveWindow - 1))
            return;
        if (reliability == kReliableOrdered && (SequenceAfter(index, delivery.expectedOrdered[lane] + kReceiveWindow - 1) ||
                                                delivery.heldBytes + left > kMaxHeldBytes))
            return;
        delivery.pendingAcks.push_back(number);
        const bool duplicate = SequenceAfter(delivery.firstMissing, number) || delivery.receivedAhead.count(number) != 0;
        if (duplicate)
            return;
        delivery.receivedAhead.insert(number);
        while (!delivery.receivedAhead.empty() && *delivery.receivedAhead.begin() == delivery.firstMissing)
        {
            delivery.receivedAhead.erase(delivery.receivedAhead.begin());
            ++delivery.firstMissing;
        }
        if (reliability == kReliable)
        {
            PostBytes(cursor, left, remote.address, remote.guid, true);
            return;
        }
        if (reliability == kReliableSequenced)
        {
            if (delivery.reliableSequencedSeen[lane] && !SequenceAfter(index, delivery.lastReliableSequenced[lane]))
                return;
            delivery.reliableSequencedSeen[lane] = true;
            delivery.lastReliableSequenced[lane] = index;
            PostBytes(cursor, left, remote.address, remote.guid, true);
            return;
        }
        if (index != delivery.expectedOrdered[lane])
        {
            if (SequenceAfter(index, delivery.expectedOrdered[lane]) &&
                delivery.heldOrdered[lane].emplace(index, std::vector<uint8_t>(cursor, cursor + left)).second)
                delivery.heldBytes += left;
            return;
        }
        PostBytes(cursor, left, remote.address, remote.guid, true);
        ++delivery.expectedOrdered[lane];
        auto& held = delivery.heldOrdered[lane];
        for (auto next = held.find(delivery.expectedOrdered[lane]); next != held.end();
             next = held.find(delivery.expectedOrdered[lane]))
        {
            PostBytes(next->second.data(), next->second.size(), remote.address, remote.guid, true);
            delivery.heldBytes -= next->second.size();
            held.erase(next);
            ++delivery.expectedOrdered[lane];
        }
    }

    // Acknowledgements gathered while reading, and resends that are due.
    void FlushDelivery(Remote& remote, RakNetTime now)
    {
        Delivery& delivery = remote.delivery;
        while (!delivery.pendingAcks.empty())
        {
            const size_t count = std::min(delivery.pendingAcks.size(), kMaxAcksPerFrame);
            std::vector<uint8_t> body;
            body.reserve(2 + 4 * count);
            body.push_back(static_cast<uint8_t>(count >> 8));
            body.push_back(static_cast<uint8_t>(count));
            for (size_t i = 0; i < count; ++i)
                AppendU32(body, delivery.pendingAcks[i]);
            SendFrame(remote.address, kFrameAck, body.data(), body.size());
            delivery.pendingAcks.erase(delivery.pendingAcks.begin(), delivery.pendingAcks.begin() + static_cast<ptrdiff_t>(count));
        }
        if (now < delivery.nextResendDue)
            return;
        RakNetTime due = ~RakNetTime{0};
        for (auto& [number, pending] : delivery.unacknowledged)
        {
            if (now >= pending.nextResend)
            {
                SendDatagram(remote.address, pending.frame);
                pending.wait = std::min(pending.wait * 2, kLongestResendMs);
                pending.nextResend = now + pending.wait;
            }
            due = std::min(due, pending.nextResend);
        }
        delivery.nextResendDue = due;
    }

public:
    void SetImpairment(double dropShare, double reorderShare, uint32_t seed)
    {
        m_DropShare = std::clamp(dropShare, 0.0, 1.0);
        m_ReorderShare = std::clamp(reorderShare, 0.0, 1.0);
        m_Impairment.seed(seed);
    }
    size_t CountUnacknowledged() const
    {
        size_t count = 0;
        for (const Remote& remote : m_Remotes)
            count += remote.delivery.unacknowledged.size();
        return count;
    }

private:

    void SendConnectRequest(Remote& remote)
    {
        uint8_t body[9 + kMaxPassword];
        WriteTime(body, m_GUID.g);
        body[8] = static_cast<uint8_t>(remote.password.size());
        std::memcpy(body + 9, remote.password.data(), remote.password.size());
        SendFrame(remote.address, kFrameConnectRequest, body, 9 + remote.password.size());
        remote.nextAttempt = GetTime() + remote.intervalMs;
        --remote.attemptsLeft;
    }

    void SendAccept(const Remote& remote)
    {
        uint8_t body[14];
        WriteTime(body, m_GUID.g);
        std::memcpy(body + 8, &remote.address.binaryAddress, 4);
        body[12] = static_cast<uint8_t>(remote.address.port >> 8);
        body[13] = static_cast<uint8_t>(remote.address.port);
        SendFrame(remote.address, kFrameConnectAccept, body, sizeof(body));
    }

    void Post(uint8_t id, const PeerAddress& from, const PeerGUID& guid) { PostBytes(&id, 1, from, guid); }

    // Unreliable messages past the queue's bound are dropped; reliable ones are refused before
    // their acknowledgement instead (see ReceiveData), so the queue outgrows the bound only by
    // what one ordered channel releases at once (at most its receive window).
    void PostBytes(const uint8_t* bytes, size_t length, const PeerAddress& from, const PeerGUID& guid,
                   bool reliable = false)
    {
        if (!reliable && m_Queue.size() >= kMaxQueuedPackets)
            return; // a flood is dropped rather than held without bound
        Packet* packet = new Packet;
        packet->systemAddress = from;
        packet->guid = guid;
        packet->length = static_cast<uint32_t>(length);
        packet->bitSize = static_cast<uint32_t>(length * 8);
        packet->data = new uint8_t[length];
        std::memcpy(packet->data, bytes, length);
        m_Queue.push_back(packet);
    }

    void Pump()
    {
        if (m_Socket < 0)
            return;
        FlushAll();
        std::vector<uint8_t> buffer(kMaxDatagram);
        for (int i = 0; i < 1024; ++i)
        {
            sockaddr_in address{};
            socklen_t length = sizeof(address);
            const ssize_t got = recvfrom(m_Socket, buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&address), &length);
            if (got < 0)
                break;
            PeerAddress from;
            from.binaryAddress = address.sin_addr.s_addr;
            from.port = ntohs(address.sin_port);
            HandleDatagram(buffer.data(), static_cast<size_t>(got), from);
        }
        const RakNetTime now = GetTime();
        for (size_t i = 0; i < m_Remotes.size();)
        {
            Remote& remote = m_Remotes[i];
            if (remote.state == RemoteState::kConnecting && now >= remote.nextAttempt)
            {
                if (remote.attemptsLeft == 0)
                {
                    const PeerAddress failed = remote.address;
                    m_Remotes.erase(m_Remotes.begin() + static_cast<ptrdiff_t>(i));
                    Post(kPeerMsgConnectionAttemptFailed, failed, PeerGUID{});
                    continue;
                }
                SendConnectRequest(remote);
            }
            else if (remote.state == RemoteState::kConnected)
            {
                if (now > remote.lastHeard + kConnectionTimeoutMs)
                {
                    const PeerAddress lost = remote.address;
                    const PeerGUID guid = remote.guid;
                    m_Remotes.erase(m_Remotes.begin() + static_cast<ptrdiff_t>(i));
                    Post(kPeerMsgConnectionLost, lost, guid);
                    continue;
                }
                if (now >= m_NextKeepAlive)
                    SendFrame(remote.address, kFrameKeepAlive, nullptr, 0);
                FlushDelivery(remote, now);
                FlushOutbox(remote);
            }
            ++i;
        }
        if (now >= m_NextKeepAlive)
            m_NextKeepAlive = now + kKeepAliveMs;
    }

    int m_Socket = -1;
    PeerAddress m_Own;
    PeerGUID m_GUID;
    uint16_t m_MaxConnections = 0;
    std::string m_Password;
    bool m_OccasionalPing = false;
    RakNetTime m_NextKeepAlive = 0;
    std::vector<Remote> m_Remotes;
    std::deque<Packet*> m_Queue;
    std::map<std::string, RPCFunction> m_Functions;
    std::vector<PluginInterface*> m_Plugins;
    double m_DropShare = 0.0;
    double m_ReorderShare = 0.0;
    std::mt19937 m_Impairment;
    std::optional<std::pair<PeerAddress, std::vector<uint8_t>>> m_HeldBack;
};
} // namespace

RakPeerInterface* RakPeerInterface::GetInstance()
{
    return new UdpPeer();
}

void RakPeerInterface::DestroyInstance(RakPeerInterface* peer)
{
    delete peer;
}

void InjectDatagram(RakPeerInterface& peer, const uint8_t* data, size_t length, const PeerAddress& from)
{
    static_cast<UdpPeer&>(peer).HandleDatagram(data, length, from);
}

void SetDatagramImpairment(RakPeerInterface& peer, double dropShare, double reorderShare, uint32_t seed)
{
    static_cast<UdpPeer&>(peer).SetImpairment(dropShare, reorderShare, seed);
}

size_t CountUnacknowledgedMessages(const RakPeerInterface& peer)
{
    return static_cast<const UdpPeer&>(peer).CountUnacknowledged();
}
} // namespace RakNet
