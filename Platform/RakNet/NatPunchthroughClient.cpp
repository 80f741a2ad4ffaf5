#include "Platform/RakNet/NatPunchthroughClient.h"

#include <algorithm>

namespace RakNet
{
bool NatPunchthroughClient::OpenNAT(const PeerGUID& target, const PeerAddress& facilitator)
{
    if (m_Peer == nullptr || !m_Peer->IsConnected(facilitator))
        return false;
    BitStream request;
    request.Write(static_cast<uint8_t>(kNatMsgPunchthroughRequest));
    request.Write(target.g);
    return m_Peer->Send(&request, kHighPriority, kReliableOrdered, 0, facilitator, false);
}

void NatPunchthroughClient::SetAttemptTiming(RakNetTime windowMs, RakNetTime intervalMs)
{
    m_WindowMs = std::max<RakNetTime>(windowMs, 1);
    m_IntervalMs = std::max<RakNetTime>(intervalMs, 1);
}

void NatPunchthroughClient::OnDetach(RakPeerInterface& peer)
{
    (void)peer;
    m_Peer = nullptr;
    m_Attempts.clear();
}

void NatPunchthroughClient::Update(RakPeerInterface& peer)
{
    const RakNetTime now = GetTime();
    for (size_t i = 0; i < m_Attempts.size();)
    {
        Attempt& attempt = m_Attempts[i];
        if (now >= attempt.deadline)
        {
            BitStream failed;
            failed.Write(static_cast<uint8_t>(kNatMsgPunchthroughFailed));
            failed.WriteBit(attempt.initiator);
            peer.PushBackPacket(failed.GetData(), failed.GetNumberOfBytesUsed(), attempt.address, attempt.other);
            m_Attempts.erase(m_Attempts.begin() + static_cast<ptrdiff_t>(i));
            continue;
        }
        if (now >= attempt.nextPing)
        {
            peer.Ping(attempt.address.ToString(false).c_str(), attempt.address.port);
            attempt.nextPing = now + m_IntervalMs;
        }
        ++i;
    }
}

bool NatPunchthroughClient::OnReceive(RakPeerInterface& peer, Packet& packet)
{
    if (packet.length == 0)
        return false;
    const uint8_t id = packet.data[0];
    if (id == kNatMsgConnectNow)
    {
        // Only a facilitator this peer is connected to may start an attempt.
        if (!peer.IsConnected(packet.systemAddress))
            return true;
        BitStream in(packet.data, packet.length);
        in.IgnoreBytes(1);
        Attempt attempt;
        uint8_t initiator = 0;
        if (!in.Read(attempt.other.g) || !ReadAddress(in, attempt.address) || !in.Read(initiator) ||
            !attempt.address.IsAssigned() || attempt.address.port == 0)
            return true;
        attempt.initiator = initiator != 0;
        attempt.facilitator = packet.systemAddress;
        attempt.deadline = GetTime() + m_WindowMs;
        attempt.nextPing = 0;
        // One attempt per other side: a repeated notice restarts it.
        m_Attempts.erase(std::remove_if(m_Attempts.begin(), m_Attempts.end(),
                                        [&](const Attempt& a) { return a.address == attempt.address; }),
                         m_Attempts.end());
        m_Attempts.push_back(attempt);
        return true;
    }
    if (id == kPeerMsgPong)
    {
        for (auto it = m_Attempts.begin(); it != m_Attempts.end(); ++it)
        {
            if (it->address != packet.systemAddress)
                continue;
            const uint8_t result[2] = {kNatMsgPunchthroughSucceeded, static_cast<uint8_t>(it->initiator ? 1 : 0)};
            peer.PushBackPacket(result, sizeof(result), it->address, it->other);
            m_Attempts.erase(it);
            return true;
        }
    }
    return false;
}
} // namespace RakNet
