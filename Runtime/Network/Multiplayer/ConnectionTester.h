#pragma once

#include <cstdint>

#include "Platform/RakNet/NatPunchthroughClient.h"
#include "Platform/RakNet/RakPeer.h"

class NetworkManager;

// Connection-test statuses.
enum ConnectionTesterStatus : int32_t
{
    kConnectionTestError = -2,
    kConnectionTestUndetermined = -1,
    kConnectionTestPublicIPIsConnectable = 2,
    kConnectionTestPublicIPPortBlocked = 3,
    kConnectionTestLimitedNATPunchthroughPortRestricted = 5,
    kConnectionTestLimitedNATPunchthroughSymmetric = 6,
    kConnectionTestNATPunchthroughFullCone = 7,
    kConnectionTestNATPunchthroughAddressRestrictedCone = 8,
};

// One connection test against the tester service, on a peer of its own: whether the
// public address accepts connections (the tester connects back to the manager's port), or
// which class of NAT this device is behind (through the punch-through plug-in).
class ConnectionTester
{
public:
    ConnectionTester(NetworkManager& manager, const RakNet::PeerAddress& testerAddress);
    ~ConnectionTester();
    ConnectionTester(const ConnectionTester&) = delete;
    ConnectionTester& operator=(const ConnectionTester&) = delete;

    // Starts a test (connecting to the tester first); the status while it runs.
    int32_t StartTest(bool natTest);
    // The frame's step: time-out, then the tester's messages; answers the status.
    int32_t Update();
    // The tester connected back to the manager's peer.
    void ReportConnectBack();
    const RakNet::PeerAddress& GetAddress() const { return m_Address; }
    int32_t GetStatus() const { return m_Status; }
    bool IsTesting() const { return m_Testing > 0; }

    // What a reply from the tester means for the test (also fuzzing).
    void HandlePacket(RakNet::Packet& packet);

private:
    void RequestTest();
    void Finish(int32_t status, bool shutDown);

    NetworkManager& m_Manager;
    int32_t m_Status = kConnectionTestUndetermined;
    int32_t m_Testing = 0;
    RakNet::RakPeerInterface* m_Peer = nullptr;
    RakNet::NatPunchthroughClient m_NatClient;
    RakNet::NatPunchthroughClient* m_NatClientPointer = nullptr;
    RakNet::PeerAddress m_Address;
    double m_StartTime = 0.0;
};
