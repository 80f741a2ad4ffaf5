// The network manager's side of the outside services: the relay proxy, NAT punch-through
// through a facilitator, and the connection tester. Every service message is accepted only
// from the service's configured address.

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/Multiplayer/ConnectionTester.h"
#include "Runtime/Network/Multiplayer/NetworkEndpoints.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Network/Multiplayer/NetworkUtility.h"
#include "Runtime/Objects/MessageIdentifiers.h"

namespace
{
constexpr int32_t kProxyProtocolVersion = 1;
// Where a relayed message starts: the identifier and the first sender's address.
constexpr size_t kRelayHeaderBytes = 7;
} // namespace

// ---- Addresses of the services ----

bool NetworkManager::IsFromProxy(const RakNet::PeerAddress& address) const
{
    return m_UseProxy && m_ProxyAddress.binaryAddress != 0 && address == m_ProxyAddress;
}

bool NetworkManager::IsFromFacilitator(const RakNet::PeerAddress& address) const
{
    return m_NatPunchthroughInUse && m_FacilitatorAddress.binaryAddress != 0 && address == m_FacilitatorAddress;
}

bool NetworkManager::ResolveProxy()
{
    if (m_ProxyAddress.binaryAddress != 0)
        return true;
    const NetworkEndpoints endpoints = GetNetworkEndpoints();
    if (!ResolveDefaultHost(m_ProxyAddress, endpoints.proxyHost.c_str(),
                            "Cannot resolve proxy address, make sure you are connected to the internet before "
                            "connecting to a server."))
        return false;
    m_ProxyPort = endpoints.proxyPort;
    m_ProxyAddress.port = m_ProxyPort;
    if (m_ProxyPassword.empty())
        m_ProxyPassword = endpoints.proxyPassword;
    return true;
}

bool NetworkManager::ResolveFacilitator()
{
    if (m_FacilitatorAddress.binaryAddress != 0)
        return true;
    const NetworkEndpoints endpoints = GetNetworkEndpoints();
    if (!ResolveDefaultHost(m_FacilitatorAddress, endpoints.facilitatorHost.c_str(),
                            "Cannot resolve facilitator address, make sure you are connected to the internet before "
                            "using NAT punch-through."))
        return false;
    m_FacilitatorAddress.port = endpoints.facilitatorPort;
    return true;
}

void NetworkManager::AttachNat()
{
    if (m_NatClient == nullptr)
        m_NatClient = std::make_unique<RakNet::NatPunchthroughClient>();
    if (m_Peer != nullptr)
        m_Peer->AttachPlugin(m_NatClient.get());
    m_NatPunchthroughInUse = true;
}

void NetworkManager::DetachNat()
{
    if (m_NatClient != nullptr && m_Peer != nullptr)
        m_Peer->DetachPlugin(m_NatClient.get());
    m_NatPunchthroughInUse = false;
}

// ---- Sends to players ----

bool NetworkManager::SendToPlayer(const RakNet::BitStream& stream, const NetworkPlayerRecord& player,
                                  RakNet::PacketReliability reliability)
{
    if (!player.relayedThroughProxy)
        return m_Peer->Send(&stream, RakNet::kHighPriority, reliability, 0, player.address, false);
    RakNet::BitStream wrapped;
    wrapped.Write(static_cast<uint8_t>(kMsgProxyServerRelay));
    WritePeerAddress(wrapped, player.address);
    wrapped.WriteBits(stream.GetData(), stream.GetNumberOfBitsUsed(), false);
    return m_Peer->Send(&wrapped, RakNet::kHighPriority, reliability, 0, m_ProxyAddress, false);
}

bool NetworkManager::SendRPCToPlayer(const char* name, const RakNet::BitStream* parameters,
                                     const NetworkPlayerRecord& player, const RakNet::RakNetTime* timestamp)
{
    if (!player.relayedThroughProxy)
        return m_Peer->RPC(name, parameters, RakNet::kHighPriority, RakNet::kReliableOrdered, 0, player.address, false,
                           timestamp);
    return m_Peer->RelayedRPC(name, parameters, RakNet::kHighPriority, RakNet::kReliableOrdered, 0, m_ProxyAddress,
                              kMsgProxyServerRelay, player.address, timestamp);
}

// ---- Proxy ----

int32_t NetworkManager::ConnectToProxy(const char* host, uint16_t port, const char* password)
{
    if (!ResolveProxy())
        return -2;
    if (!m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(),
                         static_cast<int>(m_ProxyPassword.size()), 12, 500))
    {
        LogError(0, "Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
        return -2;
    }
    LogInfo(1, 0, "Sent connect request to proxy at %s\n", m_ProxyAddress.ToString().c_str());
    RakNet::PeerAddress server;
    server.port = port;
    server.SetBinaryAddress(host);
    m_ServerAddress = server;
    if (password != nullptr && password[0] != 0)
        m_ConnectPassword = password;
    return 0;
}

void NetworkManager::HandleProxyServerInit(RakNet::Packet& packet)
{
    if (!IsServer() || !IsFromProxy(packet.systemAddress))
    {
        LogError(0, "Unhandled message %d from %s", kMsgProxyServerInit, packet.systemAddress.ToString().c_str());
        return;
    }
    RakNet::BitStream stream(packet.data, packet.length);
    stream.IgnoreBytes(1);
    int32_t version = 0;
    uint16_t port = 0;
    if (!stream.Read(version) || !stream.Read(port))
    {
        LogError(0, "Malformed proxy server reply from %s", packet.systemAddress.ToString().c_str());
        return;
    }
    LogInfo(2, 0, "Proxy version %d", version);
    if (port != 0)
    {
        m_RelayPort = port;
        LogInfo(2, 0, "Successfully initialized relay service from proxy server. Using port %u.", port);
        Notify(kOnServerInitialized, kProxiedServerPlayerIndex);
    }
    else
    {
        LogInfo(2, 0, "Failed to initialize relay service from proxy server. No available ports reported.");
        Notify(kOnServerInitialized, kNoPlayerIndex);
    }
}

void NetworkManager::HandleProxyRelayed(RakNet::Packet& packet)
{
    // Only the proxy this server registered with relays; anyone else naming a "first
    // sender" would speak for a player it is not.
    if (!IsServer() || !IsFromProxy(packet.systemAddress))
    {
        LogError(0, "Unhandled message %d from %s", kMsgProxyRelayed, packet.systemAddress.ToString().c_str());
        return;
    }
    RakNet::BitStream header(packet.data, packet.length);
    header.IgnoreBytes(1);
    RakNet::PeerAddress sender;
    if (packet.length <= kRelayHeaderBytes || !ReadPeerAddress(header, sender))
    {
        LogError(0, "Malformed relayed message from %s", packet.systemAddress.ToString().c_str());
        return;
    }
    const uint8_t* inner = packet.data + kRelayHeaderBytes;
    const size_t innerLength = packet.length - kRelayHeaderBytes;
    uint8_t id = inner[0];
    if (id == RakNet::kPeerMsgTimestamp)
        id = innerLength > 9 ? inner[9] : static_cast<uint8_t>(RakNet::kPeerMsgTimestamp);
    const std::string from = sender.ToString();
    switch (id)
    {
        case RakNet::kPeerMsgRemoteCall:
        {
            const std::string error =
                m_Peer->HandleRPCPacket(inner, static_cast<uint32_t>(innerLength), sender);
            if (!error.empty())
                LogError(0, "Error receiving proxy RPC: %s", error.c_str());
            return;
        }
        case RakNet::kPeerMsgDisconnectionNotice:
            LogInfo(1, 0, "A proxied client has disconnected from this server. Player ID %d, IP %s",
                    FindPlayerIndex(sender), from.c_str());
            RemovePlayer(sender);
            return;
        case kMsgStateUpdate:
        case kMsgInitialState:
            LogInfo(2, 0, "State update from client %s, through proxy", from.c_str());
            HandleStateMessage(inner, innerLength, sender);
            return;
        case kMsgClientInitRequest:
        {
            const NetworkPlayerRecord* known = FindPlayer(sender);
            RakNet::BitStream stream(inner, innerLength);
            stream.IgnoreBytes(1);
            int32_t proxyVersion = 0;
            if (known != nullptr || !stream.Read(proxyVersion))
            {
                LogError(0, "Unhandled relayed message %d from %s", id, from.c_str());
                return;
            }
            LogInfo(2, 0, "Proxy version %d", proxyVersion);
            HandleClientInitRequest(stream, sender, true);
            return;
        }
        default:
            LogError(0, "Unhandled relayed message %d from %s", id, from.c_str());
            return;
    }
}

// ---- Service connections ----

bool NetworkManager::HandleServiceConnectionAccepted(RakNet::Packet& packet)
{
    const std::string from = packet.systemAddress.ToString();
    if (IsFromFacilitator(packet.systemAddress))
    {
        LogInfo(0, 0, "Connected to facilitator at %s\n", from.c_str());
        if (!IsServer())
        {
            LogInfo(1, 0, "Doing NAT punch through to %s using %s\n", m_NatTargetGuid.ToString().c_str(), from.c_str());
            if (m_NatClient == nullptr || !m_NatClient->OpenNAT(m_NatTargetGuid, m_FacilitatorAddress))
                LogError(0, "Failed to ask the facilitator at %s for a NAT punch through", from.c_str());
        }
        return true;
    }
    if (IsServer() && !m_UseProxy && m_ProxyAddress.binaryAddress != 0 && packet.systemAddress == m_ProxyAddress)
    {
        // Proxy support was switched off after the server asked for the relay: the caller
        // closes the connection, as it does every connection a server did not need.
        LogError(0, "Connected to proxy server but proxy support not enabled.");
        return false;
    }
    if (!IsFromProxy(packet.systemAddress))
        return false;
    if (IsServer())
    {
        m_PacketStream.Reset();
        m_PacketStream.Write(static_cast<uint8_t>(kMsgProxyServerInit));
        m_PacketStream.Write(kProxyProtocolVersion);
        if (m_Peer->Send(&m_PacketStream, RakNet::kHighPriority, RakNet::kReliableOrdered, 0, m_ProxyAddress, false))
            LogInfo(1, 0, "Sending init req. to proxy server at %s", from.c_str());
        else
            LogError(0, "Failed to send server init to proxy server.");
        return true;
    }
    // The relayed handshake: the proxy hears which server and passes the request on. The
    // password travels as the request carries it and is never logged.
    m_PacketStream.Reset();
    m_PacketStream.Write(static_cast<uint8_t>(kMsgProxyClientInitRequest));
    m_PacketStream.Write(kProxyProtocolVersion);
    WritePeerAddress(m_PacketStream, m_ServerAddress);
    m_PacketStream.WriteBit(!m_ConnectPassword.empty());
    if (!m_ConnectPassword.empty())
    {
        m_PacketStream.Write(static_cast<uint64_t>(m_ConnectPassword.size()));
        m_PacketStream.WriteBits(reinterpret_cast<const uint8_t*>(m_ConnectPassword.data()),
                                 m_ConnectPassword.size() * size_t{8}, false);
    }
    m_PacketStream.WriteBit(m_NatPunchthroughInUse);
    m_PacketStream.Write(kNetworkProtocolVersion);
    if (!m_Peer->Send(&m_PacketStream, RakNet::kHighPriority, RakNet::kReliableOrdered, 0, m_ProxyAddress, false))
        LogError(0, "Failed to send client init to server.");
    LogInfo(1, 0, "Sending init req. to %s, relayed through proxy", m_ServerAddress.ToString().c_str());
    return true;
}

bool NetworkManager::HandleServiceIncomingConnection(RakNet::Packet& packet)
{
    if (m_ConnectionTester == nullptr || packet.systemAddress != m_ConnectionTester->GetAddress())
        return false;
    // The tester reached this peer's public port.
    m_ConnectionTester->ReportConnectBack();
    m_ConnectionTesterStatus = m_ConnectionTester->GetStatus();
    return true;
}

bool NetworkManager::HandleServiceDisconnection(RakNet::Packet& packet, uint8_t id)
{
    const RakNet::PeerAddress& address = packet.systemAddress;
    if (IsServer() && ((m_PreviousMasterAddress.IsAssigned() && address == m_PreviousMasterAddress) ||
                       (m_PreviousFacilitatorAddress.IsAssigned() && address == m_PreviousFacilitatorAddress)))
        return true;
    if (m_ConnectionTester != nullptr && address == m_ConnectionTester->GetAddress())
        return true;
    if (IsFromFacilitator(address))
    {
        if (IsServer())
        {
            if (m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0, 12,
                                500))
                LogInfo(0, 0, "Connection lost to NAT facilitator, reconnecting.\n");
            else
                LogError(0, "Failed to reconnect to NAT facilitator at %s\n", address.ToString().c_str());
        }
        return true;
    }
    if (IsFromProxy(address))
    {
        LogInfo(2, 0, "Lost connection to proxy server at %s", address.ToString().c_str());
        if (IsClient())
        {
            Notify(kOnDisconnectedFromServer, id);
            m_PeerType = kNetworkDisconnected;
            m_Players.clear();
        }
        return true;
    }
    return false;
}

// ---- NAT punch-through ----

bool NetworkManager::UseNatPunchthrough()
{
    if (!IsServer() || !ResolveFacilitator())
        return false;
    AttachNat();
    if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0, 12, 500))
    {
        LogError(0, "Failed to connect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str());
        return false;
    }
    return true;
}

int32_t NetworkManager::ConnectThroughNat(const RakNet::PeerGUID& target, const char* password, const char* bindHost)
{
    if (m_PeerType != kNetworkDisconnected)
        return -1;
    if (!ResolveFacilitator())
        return -3;
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 1, 0, bindHost))
        return -1;
    AttachNat();
    m_NatTargetGuid = target;
    m_ConnectPassword = password != nullptr ? password : "";
    if (!m_Peer->Connect(m_FacilitatorAddress.ToString(false).c_str(), m_FacilitatorAddress.port, nullptr, 0, 12, 500))
    {
        LogError(0, "Failed to connect to NAT facilitator at %s\n", m_FacilitatorAddress.ToString().c_str());
        DetachNat();
        return -3;
    }
    return 0;
}

int32_t NetworkManager::ConnectInternally(const char* host, uint16_t port, const char* password, const char* bindHost)
{
    if (m_PeerType != kNetworkDisconnected)
        return -1;
    RakNet::PeerAddress target;
    target.port = port;
    if (!target.SetBinaryAddress(host) || port == 0)
        return -3;
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 1, 0, bindHost))
        return -1;
    if (!m_Peer->Ping(host, port))
        return -3;
    m_ConnectPassword = password != nullptr ? password : "";
    m_NatPongTarget = target;
    m_AwaitingNatPong = true;
    m_NatPongStart = GetNetworkTime();
    return 0;
}

void NetworkManager::HandlePong(RakNet::Packet& packet)
{
    LogInfo(1, 0, "Received pong from %s", packet.systemAddress.ToString().c_str());
    // Only the awaited target's answer starts the connect; any other pong is just a pong.
    if (!m_AwaitingNatPong || packet.systemAddress != m_NatPongTarget)
        return;
    m_AwaitingNatPong = false;
    const std::string host = packet.systemAddress.ToString(false);
    ConnectAsClient(host.c_str(), packet.systemAddress.port, m_ConnectPassword.c_str());
}

void NetworkManager::HandleNatResult(RakNet::Packet& packet, uint8_t id)
{
    // Results come from the facilitator or from this peer's own plug-in, never from a player.
    if (!m_NatPunchthroughInUse || (packet.systemAddress != m_FacilitatorAddress && FindPlayer(packet.systemAddress)))
    {
        LogError(0, "Unhandled message %d from %s", id, packet.systemAddress.ToString().c_str());
        return;
    }
    RakNet::BitStream stream(packet.data, packet.length);
    stream.IgnoreBytes(1);
    const std::string facilitator = m_FacilitatorAddress.ToString();
    switch (id)
    {
        case RakNet::kNatMsgTargetNotConnected:
        case RakNet::kNatMsgConnectionToTargetLost:
        {
            RakNet::PeerGUID target;
            if (!IsFromFacilitator(packet.systemAddress) || !stream.Read(target.g))
            {
                LogError(0, "Unhandled message %d from %s", id, packet.systemAddress.ToString().c_str());
                return;
            }
            if (id == RakNet::kNatMsgTargetNotConnected)
                LogError(0, "NAT target %s not connected to NAT facilitator %s\n", target.ToString().c_str(),
                         facilitator.c_str());
            else
                LogError(0, "Connection to target %s lost\n", target.ToString().c_str());
            FailedToConnect(id);
            return;
        }
        case RakNet::kNatMsgPunchthroughFailed:
        {
            bool initiated = false;
            stream.ReadBit(initiated);
            if (initiated)
            {
                LogError(0, "Initiating NAT punchthrough attempt to target %s failed\n", packet.guid.ToString().c_str());
                FailedToConnect(id);
            }
            else
                LogError(0, "Receiving NAT punchthrough attempt from target %s failed\n", packet.guid.ToString().c_str());
            return;
        }
        case RakNet::kNatMsgPunchthroughSucceeded:
        {
            const std::string from = packet.systemAddress.ToString();
            if (packet.length > 1 && packet.data[1] != 0 && m_PeerType == kNetworkDisconnected)
            {
                LogInfo(1, 0, "Successfully performed NAT punchthrough to %s\n", from.c_str());
                m_ServerAddress = packet.systemAddress;
                const std::string host = packet.systemAddress.ToString(false);
                const int length = static_cast<int>(m_ConnectPassword.size());
                DetachNat();
                if (!m_Peer->Connect(host.c_str(), packet.systemAddress.port, m_ConnectPassword.c_str(), length, 12, 500))
                    LogError(0, "Failed to connect. This is caused by an incorrect parameters, internal error or too "
                                "many existing connections.");
            }
            else
                LogInfo(1, 0, "Successfully accepted NAT punchthrough connection from %s\n", from.c_str());
            return;
        }
        default:
            return;
    }
}

void NetworkManager::MoveFacilitator(const RakNet::PeerAddress& address)
{
    const bool wasConnected = m_FacilitatorAddress.binaryAddress != 0 && m_Peer->IsConnected(m_FacilitatorAddress);
    if (m_FacilitatorAddress.binaryAddress != 0)
        m_Peer->CloseConnection(m_FacilitatorAddress, true, 0, RakNet::kLowPriority);
    m_PreviousFacilitatorAddress = m_FacilitatorAddress;
    m_FacilitatorAddress = address;
    if (wasConnected &&
        !m_Peer->Connect(address.ToString(false).c_str(), address.port, nullptr, 0, 12, 500))
        LogError(0, "Internal problem connecting to new facilitator address");
}

// ---- Connection tester ----

int32_t NetworkManager::TestConnection(bool forceTest, bool natTest)
{
    if (m_ConnectionTester != nullptr && !forceTest)
        return m_ConnectionTesterStatus;
    if (m_ConnectionTesterAddress.binaryAddress == 0)
    {
        const NetworkEndpoints endpoints = GetNetworkEndpoints();
        if (!ResolveDefaultHost(m_ConnectionTesterAddress, endpoints.connectionTesterHost.c_str(),
                                "Cannot resolve connection tester address, you must be connected to the internet "
                                "before performing this or set the address to something accessible to you."))
            return m_ConnectionTesterStatus = kConnectionTestError;
        m_ConnectionTesterAddress.port = endpoints.connectionTesterPort;
    }
    m_ConnectionTester = std::make_unique<ConnectionTester>(*this, m_ConnectionTesterAddress);
    m_ConnectionTesterStatus = m_ConnectionTester->StartTest(natTest);
    return m_ConnectionTesterStatus;
}
