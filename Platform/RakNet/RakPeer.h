#pragma once

// The engine's peer-to-peer transport: connections, messages and name-keyed remote calls
// over UDP datagrams. One socket per peer, polled from Receive (no thread of its own).
// Data sends made between two receives share datagrams (sent at the next receive, or by
// FlushSends). Messages are delivered as each send asks: unreliable, unreliable sequenced (stale ones
// dropped), reliable (acknowledged and resent until acknowledged, delivered once), reliable
// ordered (also in send order on its channel) and reliable sequenced (only the newest). A
// message larger than a datagram travels in fragments and arrives whole (ReliableDelivery.h).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Platform/RakNet/BitStream.h"

namespace RakNet
{
typedef uint64_t RakNetTime; // milliseconds
RakNetTime GetTime();

// An IPv4 address (network byte order) and a port (host order).
struct PeerAddress
{
    uint32_t binaryAddress = 0;
    uint16_t port = 0;

    bool IsAssigned() const { return binaryAddress != 0 || port != 0; }
    // "a.b.c.d:port", or without the port.
    std::string ToString(bool withPort = true) const;
    // Dotted text or a host name (first IPv4 address); false leaves the address alone.
    bool SetBinaryAddress(const char* host);
    friend bool operator==(const PeerAddress& a, const PeerAddress& b)
    {
        return a.binaryAddress == b.binaryAddress && a.port == b.port;
    }
    friend bool operator!=(const PeerAddress& a, const PeerAddress& b) { return !(a == b); }
    friend bool operator<(const PeerAddress& a, const PeerAddress& b)
    {
        return a.binaryAddress != b.binaryAddress ? a.binaryAddress < b.binaryAddress : a.port < b.port;
    }
};
extern const PeerAddress kUnassignedPeerAddress;

struct PeerGUID
{
    uint64_t g = 0;
    std::string ToString() const;
    friend bool operator==(const PeerGUID& a, const PeerGUID& b) { return a.g == b.g; }
};

// One received message; the first byte of data is its identifier.
struct Packet
{
    PeerAddress systemAddress;
    PeerGUID guid;
    uint32_t length = 0;
    uint32_t bitSize = 0;
    uint8_t* data = nullptr;
};

enum PacketPriority
{
    kImmediatePriority,
    kHighPriority,
    kMediumPriority,
    kLowPriority,
};

enum PacketReliability
{
    kUnreliable,
    kUnreliableSequenced,
    kReliable,
    kReliableOrdered,
    kReliableSequenced,
};

// Identifiers of the messages the peer itself produces.
enum PeerMessage : uint8_t
{
    kPeerMsgInternalPing = 1,
    kPeerMsgRemoteCall = 11,
    kPeerMsgConnectionAccepted = 14,
    kPeerMsgConnectionAttemptFailed = 15,
    kPeerMsgAlreadyConnected = 16,
    kPeerMsgNewIncomingConnection = 17,
    kPeerMsgNoFreeIncomingConnections = 18,
    kPeerMsgDisconnectionNotice = 19,
    kPeerMsgConnectionLost = 20,
    kPeerMsgPublicKeyMismatch = 21,
    kPeerMsgBanned = 22,
    kPeerMsgInvalidPassword = 23,
    kPeerMsgModifiedPacket = 26,
    kPeerMsgTimestamp = 27,
    kPeerMsgPong = 28,
};

// Whether an identifier is one of the peer's own notices (14-28; the time stamp that may lead
// a message, 27, is not one). No message from a remote is handed out as one.
inline bool IsPeerNotice(uint8_t id)
{
    return id >= kPeerMsgConnectionAccepted && id <= kPeerMsgPong && id != kPeerMsgTimestamp;
}

class RakPeerInterface;

// Messages from one address handed out in one round of Receive calls at most.
constexpr size_t kMessagesPerAddressPerRound = 512;

// An address on the wire as the multiplayer messages carry it: the four bytes complemented,
// then the port big-endian (48 bits).
void WriteAddress(BitStream& stream, const PeerAddress& address);
bool ReadAddress(BitStream& stream, PeerAddress& address);

// A service attached to a peer: it sees every received message first and may take it, and
// it runs at each receive. Plug-ins are owned by whoever attached them.
class PluginInterface
{
public:
    virtual ~PluginInterface() = default;
    virtual void OnAttach(RakPeerInterface& peer) { (void)peer; }
    virtual void OnDetach(RakPeerInterface& peer) { (void)peer; }
    virtual void Update(RakPeerInterface& peer) { (void)peer; }
    // True when the plug-in took the message (it is not handed out).
    virtual bool OnReceive(RakPeerInterface& peer, Packet& packet)
    {
        (void)peer;
        (void)packet;
        return false;
    }
};

struct RPCParameters
{
    const uint8_t* input = nullptr;
    uint32_t numberOfBitsOfData = 0;
    PeerAddress sender;
    RakPeerInterface* recipient = nullptr;
    RakNetTime remoteTimestamp = 0;
    bool hasTimestamp = false;
    const char* functionName = "";
};
typedef void (*RPCFunction)(RPCParameters* parameters);

class RakPeerInterface
{
public:
    virtual ~RakPeerInterface() = default;

    // Opens the socket on bindHost:port (port 0: any free port).
    virtual bool Startup(uint16_t maxConnections, int threadSleepMs, uint16_t port, const char* bindHost) = 0;
    virtual bool Connect(const char* host, uint16_t port, const char* password, int passwordLength,
                         unsigned attempts = 12, unsigned intervalMs = 500) = 0;
    // Waits up to blockDurationMs for reliable messages still unacknowledged, then tells the
    // connected remotes and closes the socket.
    virtual void Shutdown(unsigned blockDurationMs, uint8_t orderingChannel = 0,
                          PacketPriority priority = kLowPriority) = 0;
    virtual bool IsActive() const = 0;
    // Messages come in rounds: the first call of a round reads the socket, later calls hand
    // out what is queued, and a null ends the round. One address has at most a bounded number
    // of messages handed out per round; the rest wait, in order, for the next round.
    virtual Packet* Receive() = 0;
    virtual void DeallocatePacket(Packet* packet) = 0;
    // Data sent since the last receive shares datagrams and goes out at the next receive;
    // this sends it now.
    virtual void FlushSends() = 0;
    virtual bool Send(const BitStream* stream, PacketPriority priority, PacketReliability reliability, char channel,
                      const PeerAddress& address, bool broadcast) = 0;
    virtual void RegisterAsRemoteProcedureCall(const char* name, RPCFunction function) = 0;
    virtual bool RPC(const char* name, const BitStream* parameters, PacketPriority priority,
                     PacketReliability reliability, char channel, const PeerAddress& address, bool broadcast,
                     const RakNetTime* timestamp) = 0;
    // The same call for a system behind a relay: the message goes to the relay prefixed by
    // the relay header (its identifier and the final target's address).
    virtual bool RelayedRPC(const char* name, const BitStream* parameters, PacketPriority priority,
                            PacketReliability reliability, char channel, const PeerAddress& relay,
                            uint8_t relayHeader, const PeerAddress& target, const RakNetTime* timestamp) = 0;
    // Runs the registered function of a remote-call message; the error text when it
    // cannot (empty on success).
    virtual std::string HandleRPCPacket(const uint8_t* data, uint32_t length, const PeerAddress& sender) = 0;
    virtual void CloseConnection(const PeerAddress& address, bool sendNotification, uint8_t channel = 0,
                                 PacketPriority priority = kLowPriority) = 0;
    virtual void SetIncomingPassword(const char* password, int length) = 0;
    virtual bool HasIncomingPassword() const = 0;
    virtual uint16_t NumberOfConnections() const = 0;
    virtual uint16_t GetMaximumIncomingConnections() const = 0;
    virtual bool IsConnected(const PeerAddress& address) const = 0;
    // An unconnected ping; the answer arrives as a pong message.
    virtual bool Ping(const char* host, uint16_t port) = 0;
    virtual void SetOccasionalPing(bool on) = 0;
    virtual PeerAddress GetInternalID() const = 0;
    // This peer's address as the given remote sees it (unassigned when not connected).
    virtual PeerAddress GetExternalID(const PeerAddress& target) const = 0;
    virtual PeerGUID GetMyGUID() const = 0;
    virtual PeerGUID GetGuidFromSystemAddress(const PeerAddress& address) const = 0;
    // The address of the connected system with that identity (unassigned when none).
    virtual PeerAddress GetSystemAddressFromGuid(const PeerGUID& guid) const = 0;
    virtual void AttachPlugin(PluginInterface* plugin) = 0;
    virtual void DetachPlugin(PluginInterface* plugin) = 0;
    // Queues a message for this peer's own Receive as if it came from the address (what
    // plug-ins report).
    virtual void PushBackPacket(const uint8_t* data, size_t length, const PeerAddress& from, const PeerGUID& guid) = 0;

    static RakPeerInterface* GetInstance();
    static void DestroyInstance(RakPeerInterface* peer);
};

// Sleeps through the kit (0 yields).
void RakSleep(unsigned ms);
} // namespace RakNet

namespace RakNet
{
// Hands the peer one datagram as if it had arrived from the address (fuzzing and tests).
void InjectDatagram(RakPeerInterface& peer, const uint8_t* data, size_t length, const PeerAddress& from);
// Test switch: the peer loses a share of the datagrams it sends and holds back another share
// until after the next one (a repeatable choice from the seed). Zero shares: none.
void SetDatagramImpairment(RakPeerInterface& peer, double dropShare, double reorderShare, uint32_t seed);
// Reliable messages this peer sent that no remote has acknowledged yet.
size_t CountUnacknowledgedMessages(const RakPeerInterface& peer);
// Messages from remotes dropped because they would have passed for the peer's own notices.
size_t CountForgedNotices(const RakPeerInterface& peer);
} // namespace RakNet
