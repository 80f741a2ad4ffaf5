/*
 * Runs one connection test at a time on a RakNet peer of its own and turns the outcome into a
 * status. StartTest records the mode and start time, then sends the request at once if the tester
 * is already connected; otherwise it connects, and the accepted message triggers the request.
 * Update has to be called repeatedly, because it drains the peer's packets into HandlePacket and
 * applies the time limit. Outcomes go through Finish, which stores the status and sets m_Testing
 * back to zero, the value that means no test is running.
 */
#include "Runtime/Network/Multiplayer/ConnectionTester.h"

#include "Runtime/Network/Multiplayer/NetworkEndpoints.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"

namespace
{
constexpr uint8_t kTesterNatClass = 108;
constexpr uint8_t kTesterRequest = 253;
constexpr uint8_t kTesterPortBlocked = 254;
constexpr double kTestTimeLimit = 60.0;
constexpr int32_t kNatTestMode = 1;
constexpr int32_t kPortTestMode = 2;
} // namespace

ConnectionTester::ConnectionTester(NetworkManager& manager, const RakNet::PeerAddress& testerAddress)
    : m_Manager(manager), m_Address(testerAddress)
{
    m_Peer = RakNet::RakPeerInterface::GetInstance();
}

ConnectionTester::~ConnectionTester()
{
    // The peer was given a pointer to m_NatClient, a member of this object, so the plug-in is
    // detached before the peer is shut down and destroyed.
    if (m_NatClientPointer != nullptr)
        m_Peer->DetachPlugin(m_NatClientPointer);
    m_NatClientPointer = nullptr;
    m_Peer->Shutdown(0);
    RakNet::RakPeerInterface::DestroyInstance(m_Peer);
}

int32_t ConnectionTester::StartTest(bool natTest)
{
    // RequestTest reads the mode later, often only after the connection is accepted, so it is set
    // before anything is sent. Both modes are above zero because Update and IsTesting take zero as
    // idle.
    m_Testing = natTest ? kNatTestMode : kPortTestMode;
    m_StartTime = GetNetworkTime();
    m_Status = kConnectionTestUndetermined;
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 30, 0, ""))
    {
        Finish(kConnectionTestError, false);
        return m_Status;
    }
    if (m_NatClientPointer == nullptr)
    {
        m_NatClientPointer = &m_NatClient;
        m_Peer->AttachPlugin(m_NatClientPointer);
    }
    // A connection left over from an earlier test, for example one that timed out, is used again
    // without connecting anew.
    if (m_Peer->IsConnected(m_Address))
        RequestTest();
    else if (!m_Peer->Connect(m_Address.ToString(false).c_str(), m_Address.port, nullptr, 0, 12, 500))
        Finish(kConnectionTestError, true);
    return m_Status;
}

void ConnectionTester::Finish(int32_t status, bool shutDown)
{
    m_Status = status;
    m_Testing = 0;
    if (shutDown && m_Peer->IsActive())
        m_Peer->Shutdown(200, 0, RakNet::kLowPriority);
}

int32_t ConnectionTester::Update()
{
    if (m_Testing > 0 && GetNetworkTime() - m_StartTime > kTestTimeLimit)
    {
        m_Manager.LogInfo(0, 0, "Timeout during connection test");
        Finish(kConnectionTestError, false);
        return kConnectionTestError;
    }
    if (!m_Peer->IsActive() || m_Testing == 0)
        return m_Status;
    // Handling a packet can end the test through Finish and shut the peer down, so its activity is
    // tested again before each Receive.
    while (m_Peer->IsActive())
    {
        RakNet::Packet* packet = m_Peer->Receive();
        if (packet == nullptr)
            break;
        HandlePacket(*packet);
        m_Peer->DeallocatePacket(packet);
    }
    return m_Status;
}

// Gives the good outcome of a port test, for which the tester's own port message only covers the
// blocked case. The tester peer has no further use then and is shut down.
void ConnectionTester::ReportConnectBack()
{
    Finish(kConnectionTestPublicIPIsConnectable, true);
}

void ConnectionTester::RequestTest()
{
    if (m_Testing == kNatTestMode)
    {
        m_Manager.LogInfo(1, 0, "Starting NAT connection test.");
        m_NatClient.OpenNAT(m_Peer->GetGuidFromSystemAddress(m_Address), m_Address);
        return;
    }
    RakNet::BitStream request;
    request.Write(kTesterRequest);
    // The port sent is that of the manager's peer, the one under test, and not that of m_Peer,
    // which only talks to the tester.
    const RakNet::PeerAddress own = m_Manager.GetPeer()->GetInternalID();
    request.Write(static_cast<int32_t>(own.port));
    m_Peer->Send(&request, RakNet::kHighPriority, RakNet::kReliable, 0, m_Address, false);
    m_Manager.LogInfo(1, 0, "Connection Tester requesting test on external IP and port %d", own.port);
}

void ConnectionTester::HandlePacket(RakNet::Packet& packet)
{
    if (packet.length == 0)
        return;
    const std::string from = m_Address.ToString();
    // Only the tester speaks to this peer; anything else is not part of the test.
    if (packet.systemAddress != m_Address)
    {
        m_Manager.LogInfo(1, 0, "Received invalid message type %d from connection tester at %s", packet.data[0],
                          packet.systemAddress.ToString().c_str());
        return;
    }
    switch (packet.data[0])
    {
        case RakNet::kPeerMsgConnectionAccepted:
            RequestTest();
            return;
        case RakNet::kPeerMsgConnectionAttemptFailed:
            m_Manager.LogInfo(1, 0, "Failed to connect to connection tester at %s", from.c_str());
            Finish(kConnectionTestError, true);
            return;
        case RakNet::kPeerMsgAlreadyConnected:
            m_Manager.LogInfo(1, 0, "Already connected to connection tester, attempting to trigger new test.");
            RequestTest();
            return;
        case RakNet::kPeerMsgNoFreeIncomingConnections:
            m_Manager.LogError(0, "The connection tester is not accepting new connections, test finished.");
            Finish(kConnectionTestError, true);
            return;
        case RakNet::kPeerMsgDisconnectionNotice:
            m_Manager.LogInfo(1, 0, "Disconnected from connection tester.");
            Finish(kConnectionTestError, true);
            return;
        case RakNet::kPeerMsgConnectionLost:
            m_Manager.LogError(0, "Lost connection to connection tester.");
            Finish(kConnectionTestError, true);
            return;
        case RakNet::kPeerMsgBanned:
            m_Manager.LogInfo(1, 0, "The connection tester has banned this connection.");
            Finish(kConnectionTestError, true);
            return;
        case kTesterNatClass:
        {
            static const int32_t kStatusOfClass[5] = {
                kConnectionTestPublicIPIsConnectable,
                kConnectionTestNATPunchthroughFullCone,
                kConnectionTestNATPunchthroughAddressRestrictedCone,
                kConnectionTestLimitedNATPunchthroughPortRestricted,
                kConnectionTestLimitedNATPunchthroughSymmetric,
            };
            // The length is tested before the class byte is read, and 4 is the last index of the
            // table. Bytes 108, 3 give kConnectionTestLimitedNATPunchthroughPortRestricted, while
            // 108, 5 end the test with an error.
            if (packet.length < 2 || packet.data[1] > 4)
            {
                m_Manager.LogError(0, "Connection Tester returned invalid NAT type.");
                Finish(kConnectionTestError, true);
                return;
            }
            Finish(kStatusOfClass[packet.data[1]], true);
            return;
        }
        case kTesterPortBlocked:
            Finish(kConnectionTestPublicIPPortBlocked, true);
            return;
        // An unknown type is logged and leaves the test running until another reply or the time
        // limit ends it.
        default:
            m_Manager.LogInfo(1, 0, "Received invalid message type %d from connection tester at %s", packet.data[0],
                              from.c_str());
            return;
    }
}
