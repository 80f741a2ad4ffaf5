#pragma once

#include <cstdint>
#include <string>

#include "Platform/RakNet/BitStream.h"
#include "Platform/RakNet/RakPeer.h"

// Engine message identifiers of the multiplayer protocol.
enum NetworkMessage : uint8_t
{
    kMsgStateUpdate = 127,
    kMsgInitialState = 128,
    kMsgClientInit = 129,
    kMsgRemoveRPCs = 130,
    kMsgClientInitRequest = 131,
    kMsgProxyClientInitRequest = 132,
    kMsgProxyClientRelay = 133,
    kMsgProxyServerRelay = 134,
    kMsgProxyRelayed = 135,
    kMsgProxyServerInit = 136,
};

constexpr int32_t kNetworkProtocolVersion = 1;
constexpr int32_t kNoPlayerIndex = -1;
constexpr int32_t kProxiedServerPlayerIndex = -2;

// Names one network view on every peer. All zero is the unassigned ID.
struct NetworkViewID
{
    enum Type : uint32_t
    {
        kAllocated = 0,
        kScene = 1,
    };
    uint32_t levelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = kAllocated;

    // Largest numbers the wire packing can carry.
    static constexpr uint32_t kMaxSceneID = 16383;
    static constexpr uint32_t kMaxLevelPrefix = 32767;
    static constexpr uint32_t kMaxAllocatedID = (1u << 29) - 1;

    static NetworkViewID Unassigned() { return NetworkViewID(); }
    static NetworkViewID Allocated(uint32_t id) { return NetworkViewID{0, id, kAllocated}; }
    static NetworkViewID Scene(uint32_t id, uint32_t prefix) { return NetworkViewID{prefix, id, kScene}; }

    bool IsUnassigned() const { return levelPrefix == 0 && m_ID == 0 && m_Type == 0; }
    bool IsSceneID() const { return m_Type == kScene; }
    // Whether Write can put the ID on the wire.
    bool IsRepresentable() const;
    std::string ToString() const;

    // The packed form; false (nothing written) for an ID outside the packing ranges.
    bool Write(RakNet::BitStream& stream) const;
    // False when the stream runs out; the ID is then left as it was.
    bool Read(RakNet::BitStream& stream);

    friend bool operator==(const NetworkViewID& a, const NetworkViewID& b)
    {
        return a.levelPrefix == b.levelPrefix && a.m_ID == b.m_ID && a.m_Type == b.m_Type;
    }
    friend bool operator!=(const NetworkViewID& a, const NetworkViewID& b) { return !(a == b); }
};

// Passed to scripts with every state update and remote call.
struct NetworkMessageInfo
{
    double timestamp = -1.0;
    int32_t sender = kNoPlayerIndex;
    NetworkViewID viewID;
};

// A peer address on the wire: the four address bytes in network order, each complemented,
// then the port big-endian.
void WritePeerAddress(RakNet::BitStream& stream, const RakNet::PeerAddress& address);
bool ReadPeerAddress(RakNet::BitStream& stream, RakNet::PeerAddress& address);
