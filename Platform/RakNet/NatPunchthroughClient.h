#pragma once

// NAT punch-through, client side: a plug-in of a peer that asks a facilitator (a service
// both systems are connected to) to tell the two sides about each other, then has both
// sides send unconnected pings at each other's address until one side hears the other.
//
// Messages of the facilitator's protocol (all reliable ordered on channel 0):
//   request       u8 kNatMsgPunchthroughRequest, u64 target identity
//   connect now   u8 kNatMsgConnectNow, u64 other side's identity, other side's address,
//                 u8 1 when this side asked
//   not connected u8 kNatMsgTargetNotConnected, u64 target identity
//   lost          u8 kNatMsgConnectionToTargetLost, u64 target identity
// Results the plug-in reports through the peer's own queue:
//   failed        u8 kNatMsgPunchthroughFailed, one bit: this side asked (identity on the packet)
//   succeeded     u8 kNatMsgPunchthroughSucceeded, u8 1 when this side asked (the other
//                 side's address and identity on the packet)

#include <cstdint>
#include <vector>

#include "Platform/RakNet/RakPeer.h"

namespace RakNet
{
enum NatPunchthroughMessage : uint8_t
{
    kNatMsgPunchthroughRequest = 67,
    kNatMsgConnectNow = 68,
    kNatMsgTargetNotConnected = 69,
    kNatMsgConnectionToTargetLost = 71,
    kNatMsgPunchthroughFailed = 73,
    kNatMsgPunchthroughSucceeded = 74,
};

class NatPunchthroughClient final : public PluginInterface
{
public:
    // Asks the facilitator (connected to this peer) to open a path to the target; false
    // when not attached or the facilitator is not connected.
    bool OpenNAT(const PeerGUID& target, const PeerAddress& facilitator);

    // How long both sides keep pinging before the attempt fails, and how often.
    void SetAttemptTiming(RakNetTime windowMs, RakNetTime intervalMs);
    size_t GetPendingAttempts() const { return m_Attempts.size(); }

    void OnAttach(RakPeerInterface& peer) override { m_Peer = &peer; }
    void OnDetach(RakPeerInterface& peer) override;
    void Update(RakPeerInterface& peer) override;
    bool OnReceive(RakPeerInterface& peer, Packet& packet) override;

private:
    struct Attempt
    {
        PeerGUID other;
        PeerAddress address;
        PeerAddress facilitator;
        bool initiator = false;
        RakNetTime deadline = 0;
        RakNetTime nextPing = 0;
    };

    RakPeerInterface* m_Peer = nullptr;
    std::vector<Attempt> m_Attempts;
    RakNetTime m_WindowMs = 4000;
    RakNetTime m_IntervalMs = 100;
};
} // namespace RakNet
