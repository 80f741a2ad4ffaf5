/*
 * Runs a message peer over one non-blocking IPv4 UDP socket: it opens and accepts connections,
 * carries application messages and remote calls, and reports connection changes as messages in the
 * same queue. Receive drives the work: the first call of a round runs Pump, which reads datagrams
 * into HandleDatagram and then services each connection's retries, time-outs and resends.
 * Application data passes through the connection's Link and its delivery layer in both directions,
 * while control frames go straight to the socket. The connection list, the packet queues and the
 * socket are shared by these paths without locks, so calls on one peer have to come from one
 * thread at a time. Startup comes before Connect or Ping, and a caller keeps calling Receive until
 * it returns null, because the socket is not read again within a round.
 */
#include "Platform/RakNet/RakPeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Platform/RakNet/ReliableDelivery.h"

namespace RakNet
{
const PeerAddress kUnassignedPeerAddress{};

// The protocol's time: peers and their time-outs run in real time, the machine's clock.
RakNetTime GetTime()
{
    using namespace std::chrono;
    // The clock starts at the first call, which therefore returns about 0. A steady clock never
    // steps back, so comparisons such as now >= nextAttempt survive a change of the system's date.
    static const steady_clock::time_point start = steady_clock::now();
    return static_cast<RakNetTime>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void RakSleep(unsigned ms)
{
    // Zero gives up the rest of the time slice without a fixed wait; other values wait at least
    // that many milliseconds.
    if (ms == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string PeerAddress::ToString(bool withPort) const
{
    char text[32];
    in_addr address{};
    // binaryAddress is kept in network byte order, as the socket calls expect, while port is in
    // host order and is converted with htons only where a socket address is built.
    address.s_addr = binaryAddress;
    if (inet_ntop(AF_INET, &address, text, sizeof(text)) == nullptr)
        std::snprintf(text, sizeof(text), "0.0.0.0");
    std::string result = text;
    if (withPort)
        result += ":" + std::to_string(port);
    return result;
}

// Changes only binaryAddress, and only on success; port is left as the caller set it. A null or
// empty host fails.
bool PeerAddress::SetBinaryAddress(const char* host)
{
    if (host == nullptr || host[0] == 0)
        return false;
    in_addr address{};
    // A dotted address is tried first, so it needs no resolver. Any other text goes to
    // getaddrinfo, which can block the calling thread while a name is looked up.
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
    // The first result is taken, and hints limits the results to IPv4, which makes the cast to
    // sockaddr_in valid. The value has to be copied out before freeaddrinfo releases the list.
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
    // The whole size is checked first (32 bits of address and 16 of port), so a short stream
    // returns false with address unchanged and nothing consumed.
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
// Datagram kinds of the peer's own wire format (data, fragments, acknowledgements and
// bundles are the delivery layer's, ReliableDelivery.h).
enum Frame : uint8_t
{
    // HandleDatagram switches on the first byte for these kinds and for the delivery layer's kinds
    // together, so a new value here must differ from both sets.
    kFrameConnectRequest = 0xA0, // u64 guid, u8 password length, password
    kFrameConnectAccept = 0xA1,  // u64 guid, u32 requester address, u16 requester port
    kFrameRefusedPassword = 0xA2,
    kFrameRefusedFull = 0xA3,
    kFrameDisconnect = 0xA5,
    // Has no case of its own in HandleDatagram: its whole effect is that any datagram from a known
    // address refreshes lastHeard.
    kFrameKeepAlive = 0xA7,
    kFrameUnconnectedPing = 0xA9, // u64 time
    kFrameUnconnectedPong = 0xAA, // u64 time echoed
};

// Bounds outgoing datagrams and also sizes Pump's receive buffer. It stays below the 65507 bytes
// that one UDP datagram can carry over IPv4.
constexpr size_t kMaxDatagram = 65000;
// The length travels in a single byte of the connect request, so this cannot grow without changing
// that frame.
constexpr size_t kMaxPassword = 255;
// Counts the terminating zero: HandleRPCPacket decodes into an array of this size, so the longest
// name that can be sent has 255 characters.
constexpr size_t kMaxRemoteCallName = 256;
// Ten times kKeepAliveMs, so several keep-alives in a row can be lost before an idle connection is
// given up.
constexpr RakNetTime kConnectionTimeoutMs = 10000;
constexpr RakNetTime kKeepAliveMs = 1000;
// Shared by m_Queue and m_Waiting together; see HasRoom.
constexpr size_t kMaxQueuedPackets = 4096;
// The smallest number of outgoing connections allowed. With a maximum of 0 a peer can still open
// 4, and with a maximum of 32 it can open 32.
constexpr size_t kOutgoingRoom = 4;
// Datagrams read in one round. With kMessagesPerAddressPerRound, what a remote sends can cost
// one round (one update of the application) only so much; the rest waits, kept, for the next.
constexpr int kDatagramsPerRound = 1024;

class UdpPeer;

// One connection's delivery and what it hands back to the peer.
struct Link final : DeliverySink
{
    // The owner is held by reference and must outlive the Link, which holds because the peer owns
    // its Remotes and they own their Links.
    Link(UdpPeer& owner, const PeerAddress& to) : peer(owner), address(to) {}
    void SendDatagram(const std::vector<uint8_t>& datagram) override;
    bool HasRoom() const override;
    void Deliver(const uint8_t* bytes, size_t length, bool reliable) override;

    UdpPeer& peer;
    PeerAddress address;
    PeerGUID guid;
    // Built with this Link as its sink, so the Link must keep its address. That is why Remote
    // holds it through a pointer: a Remote can move inside the vector while its Link stays put.
    ReliableDelivery delivery{*this};
};

enum class RemoteState
{
    // Only connections opened by this side pass through this state; incoming ones are stored as
    // connected at once.
    kConnecting,
    kConnected,
};

struct Remote
{
    // Identifies the remote in nearly every lookup. HandleDatagram creates no second entry for an
    // address it already knows, and neither does Connect.
    PeerAddress address;
    // For an outgoing connection this keeps its default until the accept frame arrives.
    PeerGUID guid;
    RemoteState state = RemoteState::kConnecting;
    // Tells who opened the connection, and so which of the two limits it counts against; see
    // CountRemotes.
    bool incoming = false;
    // Filled from the accept frame, so it keeps its default on incoming connections.
    PeerAddress seenAs; // how the remote sees this peer
    // Compared only once connected. The datagram that completes the connection also sets it, so
    // the initial 0 cannot cause an immediate time-out.
    RakNetTime lastHeard = 0;
    RakNetTime nextAttempt = 0;
    unsigned attemptsLeft = 0;
    unsigned intervalMs = 500;
    std::string password;
    std::unique_ptr<Link> link;
};

class UdpPeer final : public RakPeerInterface
{
public:
    UdpPeer()
    {
        std::random_device random;
        // Two draws fill the upper and lower 32 bits. A result of zero is replaced by 1, so the
        // identifier is never zero.
        m_GUID.g = (static_cast<uint64_t>(random()) << 32) ^ random();
        if (m_GUID.g == 0)
            m_GUID.g = 1;
    }
    ~UdpPeer() override
    {
        // Walks a copy, because OnDetach receives the peer and may change m_Plugins through it.
        // Connected remotes are sent no disconnect frame from here; Shutdown does that.
        for (PluginInterface* plugin : std::vector<PluginInterface*>(m_Plugins))
            plugin->OnDetach(*this);
        CloseSocket();
        DropQueued();
    }

    bool Startup(uint16_t maxConnections, int threadSleepMs, uint16_t port, const char* bindHost) override
    {
        (void)threadSleepMs;
        // A second call on an open peer succeeds and changes nothing, not even the port or the
        // connection limit.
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
        // The socket must not block: Pump reads until recvfrom fails, and with a blocking socket
        // it would hang once the waiting datagrams ran out.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK) != 0)
        {
            close(fd);
            return false;
        }
        socklen_t length = sizeof(address);
        // Port 0 lets the system choose a port, so the address actually bound is read back for
        // m_Own.
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // Room for bursts (the system may cap it lower).
        const int buffer = 4 << 20;
        // 4 << 20 is 4194304 bytes. The results are ignored, since the peer also works with
        // smaller buffers.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof(buffer));
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof(buffer));
        // Set only after every step that can fail, so a failed Startup leaves the peer inactive
        // and free to try again.
        m_Socket = fd;
        // A socket bound to all interfaces reports address 0, which nobody could connect to, so
        // the loopback address is recorded instead.
        m_Own.binaryAddress = address.sin_addr.s_addr != 0 ? address.sin_addr.s_addr : htonl(INADDR_LOOPBACK);
        m_Own.port = ntohs(address.sin_port);
        m_MaxConnections = maxConnections;
        return true;
    }

    // True for a new target means only that the attempt was started. The outcome arrives later
    // from Receive: accepted, wrong password, no free connections or attempt failed. The host
    // lookup can block.
    bool Connect(const char* host, uint16_t port, const char* password, int passwordLength, unsigned attempts,
                 unsigned intervalMs) override
    {
        PeerAddress target;
        target.port = port;
        if (m_Socket < 0 || port == 0 || !target.SetBinaryAddress(host) || passwordLength < 0 ||
            static_cast<size_t>(passwordLength) > kMaxPassword)
            return false;
        // An existing connection reports itself again and returns true. An attempt still in
        // progress returns false and goes on with its own password and retry settings.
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
        Remote remote = NewRemote(target);
        // Counts requests, the first included. With 3 attempts 500 ms apart, requests leave at
        // about 0, 500 and 1000 ms, and Pump reports the failure at about 1500 ms.
        remote.attemptsLeft = attempts > 0 ? attempts : 1;
        remote.intervalMs = intervalMs > 0 ? intervalMs : 500;
        if (password != nullptr)
            remote.password.assign(password, static_cast<size_t>(passwordLength));
        m_Remotes.push_back(std::move(remote));
        // Works on the stored entry, not the moved-from local, because it also sets the next
        // attempt time and uses up one attempt.
        SendConnectRequest(m_Remotes.back());
        return true;
    }

    // Ends all connections and closes the socket. Plug-ins, registered functions, the password and
    // the connection limit stay, so Startup can open the peer again.
    void Shutdown(unsigned blockDurationMs, uint8_t, PacketPriority) override
    {
        // For at most the wait given, what is still unacknowledged (or held back by a send
        // window) keeps going out and the answers are read, so a disconnect right after a
        // large send does not cut it short.
        const RakNetTime until = GetTime() + blockDurationMs;
        while (m_Socket >= 0 && CountUnacknowledged() > 0 && GetTime() < until)
        {
            Pump();
            RakSleep(1);
        }
        // Messages still gathered in the delivery layer have to leave before the disconnect
        // frames, since a remote stops accepting data once it has handled the disconnect.
        FlushAll();
        for (const Remote& remote : m_Remotes)
            if (remote.state == RemoteState::kConnected)
                SendFrame(remote.address, kFrameDisconnect, nullptr, 0);
        // Frames need the socket, so it is closed only after the disconnects. Messages that
        // arrived during the wait and were not collected are discarded with the queue.
        m_Remotes.clear();
        CloseSocket();
        DropQueued();
    }

    bool IsActive() const override { return m_Socket >= 0; }

    // Messages are handed out in rounds: the first call of a round reads the socket once, then
    // the calls hand out what is queued, at most kMessagesPerAddressPerRound from one address
    // (later ones from it wait, in order, for the next round), and a null ends the round.
    Packet* Receive() override
    {
        if (!m_InRound)
        {
            m_InRound = true;
            m_HandedOut.clear();
            // What the last round held back is older than anything queued since.
            m_Queue.insert(m_Queue.begin(), m_Waiting.begin(), m_Waiting.end());
            m_Waiting.clear();
            Pump();
            // A plug-in may detach itself (or another) while it runs.
            for (PluginInterface* plugin : std::vector<PluginInterface*>(m_Plugins))
                if (std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
                    plugin->Update(*this);
        }
        while (!m_Queue.empty())
        {
            Packet* packet = m_Queue.front();
            m_Queue.pop_front();
            // Counts a message even if a plug-in then takes it, so plug-in traffic uses up the
            // same allowance per address.
            size_t& handed = m_HandedOut[packet->systemAddress];
            if (handed >= kMessagesPerAddressPerRound)
            {
                m_Waiting.push_back(packet);
                continue;
            }
            ++handed;
            bool taken = false;
            // Plug-ins are asked in the order they were attached, and the first that returns true
            // ends the search. The copy and the find keep the loop valid when OnReceive attaches
            // or detaches plug-ins.
            for (PluginInterface* plugin : std::vector<PluginInterface*>(m_Plugins))
                if (!taken && std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
                    taken = plugin->OnReceive(*this, *packet);
            // The packet now belongs to the caller, who gives it back through DeallocatePacket.
            if (!taken)
                return packet;
            // A taken packet is freed as soon as OnReceive returns, so a plug-in that needs its
            // bytes later must copy them.
            DeallocatePacket(packet);
        }
        // The next call begins a new round. Packets in m_Waiting stay there until then, so null
        // does not mean that nothing is left.
        m_InRound = false;
        return nullptr;
    }

    void FlushSends() override { FlushAll(); }

    void AttachPlugin(PluginInterface* plugin) override
    {
        if (plugin == nullptr || std::find(m_Plugins.begin(), m_Plugins.end(), plugin) != m_Plugins.end())
            return;
        // Added before OnAttach runs, so the plug-in is already in the list if it calls back into
        // the peer. Null and repeated plug-ins are ignored.
        m_Plugins.push_back(plugin);
        plugin->OnAttach(*this);
    }

    void DetachPlugin(PluginInterface* plugin) override
    {
        auto found = std::find(m_Plugins.begin(), m_Plugins.end(), plugin);
        if (found == m_Plugins.end())
            return;
        // Removed before OnDetach runs, so a nested DetachPlugin for the same plug-in finds
        // nothing and OnDetach is not called twice.
        m_Plugins.erase(found);
        plugin->OnDetach(*this);
    }

    // Copies the bytes and appends them at the end of the queue, behind what is already waiting.
    // The copy counts against the bound in PostBytes, as an unreliable message does.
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
        // Matches the allocations in PostBytes: the data with new[], the packet with new.
        delete[] packet->data;
        delete packet;
    }

    bool Send(const BitStream* stream, PacketPriority, PacketReliability reliability, char channel,
              const PeerAddress& address, bool broadcast) override
    {
        if (stream == nullptr)
            return false;
        // The stream goes out as whole bytes, so the receiver's bit count is a multiple of 8 even
        // if the stream ended inside a byte.
        return SendData(stream->GetData(), stream->GetNumberOfBytesUsed(), reliability, channel, address, broadcast);
    }

    void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function) override
    {
        // Registering a name again replaces its function.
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
        // The relay header and the target address, 7 bytes together, precede an ordinary remote
        // call message. The whole goes to the relay alone, never as a broadcast.
        WriteAddress(out, target);
        if (!WriteRemoteCall(out, name, parameters, timestamp))
            return false;
        return SendData(out.GetData(), out.GetNumberOfBytesUsed(), reliability, channel, relay, false);
    }

    // Layout: identifier byte, one bit for a time stamp, the 64-bit time if that bit is set, the
    // encoded name, a 32-bit count of parameter bits, then the bits. HandleRPCPacket reads the
    // same order, so change both together. Fails on a null or overlong name.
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

    // Decodes one remote call and runs the registered function before returning. An empty string
    // means it ran; otherwise the text says why it did not.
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
        // The bit count comes from the message, so it is compared with what is really left before
        // it sizes the buffer below.
        if (!StringCompressor::Instance()->DecodeString(name, static_cast<int>(kMaxRemoteCallName), &in) ||
            !in.Read(bits) || bits > in.GetNumberOfUnreadBits())
            return "Malformed remote call message";
        auto function = m_Functions.find(name);
        if (function == m_Functions.end())
            return std::string("Remote call '") + name + "' is not registered";
        // Rounded up to whole bytes plus one zeroed spare: 13 bits give 3 bytes, and 0 bits give
        // 1, so input points at real memory even for a call without parameters.
        std::vector<uint8_t> input((bits + 7) / 8 + 1, 0);
        in.ReadBits(input.data(), bits, false);
        RPCParameters parameters;
        // Points into a local buffer, so a called function must copy whatever it wants to keep.
        parameters.input = input.data();
        parameters.numberOfBitsOfData = bits;
        parameters.sender = sender;
        parameters.recipient = this;
        parameters.remoteTimestamp = time;
        parameters.hasTimestamp = hasTime;
        // Points at the map's own key, which outlives the call because map nodes do not move and
        // functions are not removed.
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
            // Flushed first because erasing the entry destroys the delivery state and whatever is
            // still gathered in it. The remote then gets that data before the disconnect frame.
            it->link->delivery.Flush();
            if (sendNotification && it->state == RemoteState::kConnected)
                SendFrame(address, kFrameDisconnect, nullptr, 0);
            // No message is queued locally for a connection closed from this side. The erase
            // invalidates the iterator, hence the immediate return.
            m_Remotes.erase(it);
            return;
        }
    }

    void SetIncomingPassword(const char* password, int length) override
    {
        m_Password.clear();
        // Cut to the 255 bytes a connect request can carry, since a longer password could never be
        // matched.
        if (password != nullptr && length > 0)
            m_Password.assign(password, std::min(static_cast<size_t>(length), kMaxPassword));
    }
    bool HasIncomingPassword() const override { return !m_Password.empty(); }

    uint16_t NumberOfConnections() const override
    {
        uint16_t count = 0;
        // Counts both directions, so the result can exceed GetMaximumIncomingConnections, which
        // limits incoming connections only.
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
        // The remote echoes these 8 bytes unchanged, so the pong carries this peer's own time and
        // the round trip can be computed without matching clocks. No connection is needed.
        WriteTime(time, GetTime());
        return SendFrame(target, kFrameUnconnectedPing, time, sizeof(time));
    }

    void SetOccasionalPing(bool on) override { m_OccasionalPing = on; }
    PeerAddress GetInternalID() const override { return m_Socket >= 0 ? m_Own : kUnassignedPeerAddress; }
    PeerAddress GetExternalID(const PeerAddress& target) const override
    {
        // Known only for connections this side opened, because the accept frame is what carries
        // it.
        for (const Remote& remote : m_Remotes)
            if (remote.address == target && remote.state == RemoteState::kConnected)
                return remote.seenAs;
        return kUnassignedPeerAddress;
    }
    PeerGUID GetMyGUID() const override { return m_GUID; }
    PeerGUID GetGuidFromSystemAddress(const PeerAddress& address) const override
    {
        // Also matches a connection still being attempted, whose guid is the default until it is
        // accepted.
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
        // Valid only until m_Remotes changes: Remove and push_back below can leave it dangling, so
        // anything needed afterwards is copied first.
        Remote* remote = Find(from);
        if (remote != nullptr)
            remote->lastHeard = GetTime();
        switch (data[0])
        {
            case kFrameConnectRequest:
            {
                // The body holds 8 bytes of guid, one length byte and the password. The first test
                // keeps both the subtraction and body[8] in range. With a length byte of 3 the
                // body needs at least 12 bytes; extra ones are ignored.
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
                // An exact comparison, so a peer without a password also refuses a request that
                // carries one. Both refusals come before any entry is created and leave no state
                // behind.
                if (password != m_Password)
                {
                    SendFrame(from, kFrameRefusedPassword, nullptr, 0);
                    return;
                }
                // Only connections opened by remotes count here, so those this peer opened do not
                // use up places for incoming ones.
                if (CountRemotes(true) >= m_MaxConnections)
                {
                    SendFrame(from, kFrameRefusedFull, nullptr, 0);
                    return;
                }
                Remote incoming = NewRemote(from);
                incoming.incoming = true;
                incoming.guid = guid;
                incoming.link->guid = guid;
                incoming.state = RemoteState::kConnected;
                // Find returned null for this sender, so lastHeard was not set above. Left at 0,
                // the entry could time out in the same Pump.
                incoming.lastHeard = GetTime();
                m_Remotes.push_back(std::move(incoming));
                SendAccept(m_Remotes.back());
                Post(kPeerMsgNewIncomingConnection, from, guid);
                return;
            }
            case kFrameConnectAccept:
            {
                // A repeated accept finds the state already connected and is ignored, so the
                // acceptance is reported once.
                if (remote == nullptr || remote->state != RemoteState::kConnecting || bodyLength < 14)
                    return;
                remote->guid.g = ReadTime(body);
                remote->link->guid = remote->guid;
                std::memcpy(&remote->seenAs.binaryAddress, body + 8, 4);
                // High byte first: 0x1F and 0x90 give 0x1F90, port 8080. The address bytes above
                // are copied as they are, already in network order.
                remote->seenAs.port = static_cast<uint16_t>(body[12] << 8 | body[13]);
                remote->state = RemoteState::kConnected;
                Post(kPeerMsgConnectionAccepted, from, remote->guid);
                return;
            }
            case kFrameRefusedPassword:
            case kFrameRefusedFull:
                // A refusal counts only while connecting; a late or repeated one cannot end an
                // established connection.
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
                    // Copied because Remove destroys the entry that remote points to.
                    const PeerGUID guid = remote->guid;
                    Remove(from);
                    Post(kPeerMsgDisconnectionNotice, from, guid);
                }
                return;
            case kFrameData:
            case kFrameFragment:
            case kFrameBundle:
            case kFrameAck:
                // Only connected peers speak.
                if (remote == nullptr || remote->state != RemoteState::kConnected)
                    return;
                // Gets the whole datagram with its kind byte, unlike the cases above, which work
                // on the body.
                remote->link->delivery.Receive(data, length, DeliveryNow());
                return;
            case kFrameUnconnectedPing:
                if (bodyLength >= 8)
                    SendFrame(from, kFrameUnconnectedPong, body, 8);
                return;
            case kFrameUnconnectedPong:
            {
                if (bodyLength < 8)
                    return;
                // The application sees the identifier followed by the 8 echoed bytes, most
                // significant first.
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

    // A whole message from a remote. The layer's own notices come only from the layer: data
    // that would pass for one (its identifier, or the one after a time stamp, in the notices'
    // range) is dropped and counted.
    void DeliverRemote(const Link& link, const uint8_t* bytes, size_t length, bool reliable)
    {
        // A stamped message has its identifier at index 0, the 8 time bytes at 1 to 8 and the real
        // identifier at index 9, hence the minimum of 10 bytes.
        const bool stamped = bytes[0] == kPeerMsgTimestamp && length >= 10;
        if (IsPeerNotice(bytes[0]) || (stamped && IsPeerNotice(bytes[9])))
        {
            ++m_ForgedNotices;
            return;
        }
        PostBytes(bytes, length, link.address, link.guid, reliable);
    }

    // Held-back packets count too, since they use memory just as queued ones do.
    bool HasRoom() const { return m_Queue.size() + m_Waiting.size() < kMaxQueuedPackets; }

    bool SendDatagram(const PeerAddress& to, const std::vector<uint8_t>& datagram)
    {
        if (m_Socket < 0 || datagram.size() > kMaxDatagram)
            return false;
        if (m_DropShare > 0.0 || m_ReorderShare > 0.0)
        {
            // The test switch: the datagram is lost, or held back until after the next one.
            std::uniform_real_distribution<double> share(0.0, 1.0);
            // A simulated loss returns true, since a sender cannot see a real loss in the network
            // either.
            if (share(m_Impairment) < m_DropShare)
                return true;
            // Holds one datagram at a time. If A is held and B is sent, the order on the wire is
            // B, A. Should B be dropped above, A stays held until a later datagram really goes
            // out.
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
            // Emptied before the held datagram is sent. That send goes straight to the socket, so
            // it is not dropped or held a second time.
            m_HeldBack.reset();
            SendToSocket(held.first, held.second);
        }
        return sent;
    }

    // Shares are probabilities, clamped to 0 to 1. The same seed and the same sequence of sends
    // give the same losses, which makes a test repeatable.
    void SetImpairment(double dropShare, double reorderShare, uint32_t seed)
    {
        m_DropShare = std::clamp(dropShare, 0.0, 1.0);
        m_ReorderShare = std::clamp(reorderShare, 0.0, 1.0);
        m_Impairment.seed(seed);
    }
    // The sum over all connections. Shutdown waits for it to reach 0.
    size_t CountUnacknowledged() const
    {
        size_t count = 0;
        for (const Remote& remote : m_Remotes)
            count += remote.link->delivery.CountUnacknowledged();
        return count;
    }
    size_t CountForgedNotices() const { return m_ForgedNotices; }

private:
    // Most significant byte first, whatever the machine's byte order. WriteTime is the inverse,
    // and both also serve for the guid.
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

    Remote NewRemote(const PeerAddress& address)
    {
        Remote remote;
        remote.address = address;
        remote.link = std::make_unique<Link>(*this, address);
        return remote;
    }

    size_t CountRemotes(bool incoming) const
    {
        size_t count = 0;
        for (const Remote& remote : m_Remotes)
            count += remote.incoming == incoming ? 1 : 0;
        return count;
    }

    // The pointer goes into the vector, so it is valid only until an entry is added or removed.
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
        // The value -1 marks the peer as closed for all the m_Socket checks, and keeps a second
        // call from closing a descriptor the system may have reused.
        m_Socket = -1;
    }

    // Frees only what is still queued; packets already returned by Receive remain the
    // application's. Clearing the round flag makes the next Receive start afresh.
    void DropQueued()
    {
        for (Packet* packet : m_Queue)
            DeallocatePacket(packet);
        for (Packet* packet : m_Waiting)
            DeallocatePacket(packet);
        m_Queue.clear();
        m_Waiting.clear();
        m_InRound = false;
    }

    // Sends a control frame once, outside the delivery layer, so it is neither acknowledged nor
    // resent. Connect requests get their retries from Pump instead.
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

    bool SendToSocket(const PeerAddress& to, const std::vector<uint8_t>& datagram)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = to.binaryAddress;
        address.sin_port = htons(to.port);
        // The socket does not block, so a full send buffer shows up here as a failure, not as a
        // wait.
        return sendto(m_Socket, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address),
                      sizeof(address)) == static_cast<ssize_t>(datagram.size());
    }

    bool SendData(const uint8_t* data, size_t length, PacketReliability reliability, char channel,
                  const PeerAddress& address, bool broadcast)
    {
        if (length == 0 || reliability < kUnreliable || reliability > kReliableSequenced)
            return false;
        // Goes through uint8_t because char may be signed: a channel of -1 becomes 255 before the
        // remainder, never a negative index.
        const size_t lane = static_cast<uint8_t>(channel) % kDeliveryChannels;
        const DeliveryTime now = DeliveryNow();
        bool sent = false;
        for (Remote& remote : m_Remotes)
        {
            // The address changes meaning with broadcast: normally it is the one receiver, in a
            // broadcast it is the one connection left out.
            if (remote.state != RemoteState::kConnected || (broadcast ? remote.address == address : remote.address != address))
                continue;
            // The call stands before the || on purpose: the other way round, the first success
            // would keep the message from the remaining connections. The result is true if at
            // least one accepted it.
            sent = remote.link->delivery.Send(data, length, reliability, lane, now) || sent;
        }
        return sent;
    }

    void FlushAll()
    {
        for (Remote& remote : m_Remotes)
            remote.link->delivery.Flush();
    }

    void SendConnectRequest(Remote& remote)
    {
        // Large enough because Connect rejects passwords over kMaxPassword.
        uint8_t body[9 + kMaxPassword];
        WriteTime(body, m_GUID.g);
        body[8] = static_cast<uint8_t>(remote.password.size());
        std::memcpy(body + 9, remote.password.data(), remote.password.size());
        SendFrame(remote.address, kFrameConnectRequest, body, 9 + remote.password.size());
        remote.nextAttempt = GetTime() + remote.intervalMs;
        // The counter is unsigned, so it must be above 0 here: Connect stores at least 1 and Pump
        // checks for 0 before calling.
        --remote.attemptsLeft;
    }

    // Besides this peer's guid it tells the requester the address and port its datagrams came
    // from, which becomes seenAs there.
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
    // their acknowledgement instead (see ReliableDelivery), so the queue outgrows the bound only
    // by what one ordered channel releases at once (at most its receive window).
    void PostBytes(const uint8_t* bytes, size_t length, const PeerAddress& from, const PeerGUID& guid,
                   bool reliable = false)
    {
        if (!reliable && !HasRoom())
            return; // a flood is dropped rather than held without bound
        // The packet owns a copy of the bytes, because callers pass local arrays and receive
        // buffers that do not outlive the call.
        Packet* packet = new Packet;
        packet->systemAddress = from;
        packet->guid = guid;
        packet->length = static_cast<uint32_t>(length);
        packet->bitSize = static_cast<uint32_t>(length * 8);
        packet->data = new uint8_t[length];
        std::memcpy(packet->data, bytes, length);
        m_Queue.push_back(packet);
    }

    // Reads what the socket holds (one round's worth), then runs every connection's attempts,
    // timeouts, keep-alives, acknowledgements and resends.
    void Pump()
    {
        if (m_Socket < 0)
            return;
        // Sends what the application gathered since the last round before anything is read.
        FlushAll();
        std::vector<uint8_t> buffer(kMaxDatagram);
        for (int i = 0; i < kDatagramsPerRound; ++i)
        {
            sockaddr_in address{};
            socklen_t length = sizeof(address);
            const ssize_t got = recvfrom(m_Socket, buffer.data(), buffer.size(), 0,
                                         reinterpret_cast<sockaddr*>(&address), &length);
            // Usually means nothing is waiting; other receive errors also end the reading for this
            // round. An empty datagram gives 0 and is ignored by HandleDatagram.
            if (got < 0)
                break;
            PeerAddress from;
            from.binaryAddress = address.sin_addr.s_addr;
            from.port = ntohs(address.sin_port);
            HandleDatagram(buffer.data(), static_cast<size_t>(got), from);
        }
        // Taken after the reading, so datagrams that waited while the application was busy have
        // refreshed lastHeard before time-outs are judged.
        const RakNetTime now = GetTime();
        const DeliveryTime deliveryNow = DeliveryNow();
        // The index advances only at the loop's end. After an erase the next entry has moved into
        // position i, so continue looks at the same index again.
        for (size_t i = 0; i < m_Remotes.size();)
        {
            Remote& remote = m_Remotes[i];
            if (remote.state == RemoteState::kConnecting && now >= remote.nextAttempt)
            {
                if (remote.attemptsLeft == 0)
                {
                    // Copied first, because the erase ends the life of the entry that the
                    // reference names.
                    const PeerAddress failed = remote.address;
                    m_Remotes.erase(m_Remotes.begin() + static_cast<ptrdiff_t>(i));
                    Post(kPeerMsgConnectionAttemptFailed, failed, PeerGUID{});
                    continue;
                }
                SendConnectRequest(remote);
            }
            else if (remote.state == RemoteState::kConnected)
            {
                // Silence must exceed the limit: a remote last heard at 5000 ms is still kept at
                // 15000 and is lost from 15001 on.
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
                remote.link->delivery.Update(deliveryNow);
            }
            ++i;
        }
        // Moved on only after the loop, so all connections share one timer and each connected one
        // gets its keep-alive in the same pass.
        if (now >= m_NextKeepAlive)
            m_NextKeepAlive = now + kKeepAliveMs;
    }

    int m_Socket = -1;
    // The local address found by Startup; GetInternalID reports it only while the socket is open.
    PeerAddress m_Own;
    PeerGUID m_GUID;
    uint16_t m_MaxConnections = 0;
    std::string m_Password;
    bool m_OccasionalPing = false;
    RakNetTime m_NextKeepAlive = 0;
    // Entries move when this grows or shrinks, so pointers and references into it do not outlive a
    // change.
    std::vector<Remote> m_Remotes;
    // Owns its packets, as m_Waiting does, until Receive hands one out or DropQueued frees them.
    std::deque<Packet*> m_Queue;
    std::deque<Packet*> m_Waiting; // held back to the next round
    bool m_InRound = false;
    // Messages handed out per address in the current round; emptied when the next one starts.
    std::map<PeerAddress, size_t> m_HandedOut;
    size_t m_ForgedNotices = 0;
    std::map<std::string, RPCFunction> m_Functions;
    std::vector<PluginInterface*> m_Plugins;
    double m_DropShare = 0.0;
    double m_ReorderShare = 0.0;
    std::mt19937 m_Impairment;
    std::optional<std::pair<PeerAddress, std::vector<uint8_t>>> m_HeldBack;
};

void Link::SendDatagram(const std::vector<uint8_t>& datagram)
{
    peer.SendDatagram(address, datagram);
}

bool Link::HasRoom() const
{
    return peer.HasRoom();
}

// Ends up only queueing a copy. It runs from inside the delivery layer, so it must not remove the
// connection whose Link is still in use.
void Link::Deliver(const uint8_t* bytes, size_t length, bool reliable)
{
    peer.DeliverRemote(*this, bytes, length, reliable);
}
} // namespace

RakPeerInterface* RakPeerInterface::GetInstance()
{
    // The caller owns the peer and releases it with DestroyInstance. It has no socket until
    // Startup succeeds.
    return new UdpPeer();
}

void RakPeerInterface::DestroyInstance(RakPeerInterface* peer)
{
    delete peer;
}

void InjectDatagram(RakPeerInterface& peer, const uint8_t* data, size_t length, const PeerAddress& from)
{
    // Takes the path of a received datagram without using the socket, so it works before Startup
    // too; replies then fail quietly in SendFrame. The cast is unchecked, so here and below the
    // peer must come from GetInstance.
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

size_t CountForgedNotices(const RakPeerInterface& peer)
{
    return static_cast<const UdpPeer&>(peer).CountForgedNotices();
}
} // namespace RakNet
