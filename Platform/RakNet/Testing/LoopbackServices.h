#pragma once

// Stand-ins of the multiplayer layer's outside services, for tests and benchmarks only:
// a NAT facilitator, a relay proxy, a connection tester and a master server. Each listens
// on 127.0.0.1 on a port the system picks, runs its own peer on a thread of its own and
// stops when the test stops it (or at destruction). Nothing here is linked into the player.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/RakNet/LightweightDatabase.h"
#include "Platform/RakNet/RakPeer.h"

namespace RakNet::testing
{
class LoopbackService
{
public:
    LoopbackService() = default;
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;
    // Each service stops its thread in its own destructor, before its part of the object goes
    // (the thread calls the service's handlers).
    virtual ~LoopbackService();

    // Listens on 127.0.0.1; the password (if any) is asked of every connection.
    bool Start(const char* password = nullptr);
    void Stop();
    PeerAddress GetAddress() const { return m_Address; }
    uint16_t GetPort() const { return m_Address.port; }
    PeerGUID GetGUID() const { return m_GUID; }
    // Identifiers of every message the service received, in arrival order.
    std::vector<uint8_t> GetReceivedIdentifiers() const;

protected:
    // On the service's thread, under the service's lock.
    virtual void Handle(Packet& packet) = 0;
    virtual void Tick() {}
    // Runs on the service's thread at its next turn.
    void Post(std::function<void()> task);
    RakPeerInterface& Peer() { return *m_Peer; }
    bool SendReliable(const BitStream& stream, const PeerAddress& to);

    mutable std::mutex m_Mutex;

private:
    void Run();

    RakPeerInterface* m_Peer = nullptr;
    PeerAddress m_Address;
    PeerGUID m_GUID;
    std::thread m_Thread;
    std::atomic<bool> m_Running{false};
    std::vector<std::function<void()>> m_Tasks;
    std::vector<uint8_t> m_Received;
};

// Tells two connected systems about each other when one asks for the other by identity.
class LoopbackNatFacilitator final : public LoopbackService
{
public:
    ~LoopbackNatFacilitator() override { Stop(); }

protected:
    void Handle(Packet& packet) override;
};

// Relays between a game server registered with it and the clients that name that server.
class LoopbackProxyServer final : public LoopbackService
{
public:
    ~LoopbackProxyServer() override { Stop(); }

    // The relay port reported to servers; 0 reports that none is available.
    void SetRelayPort(uint16_t port);
    // Passwords that clients' relayed requests carried, in order (tests check what travelled).
    std::vector<std::string> GetRelayedPasswords() const;

protected:
    void Handle(Packet& packet) override;

private:
    void ForwardToServer(const PeerAddress& client, const uint8_t* message, size_t length);

    uint16_t m_RelayPort = 40001;
    std::vector<PeerAddress> m_Servers;
    std::map<PeerAddress, PeerAddress> m_ClientServer;
    std::vector<std::string> m_Passwords;
};

// Answers a reachability request by connecting back to the port it names (the 254 reply
// when that fails) and a NAT test with the configured NAT class; silent when told to be.
class LoopbackConnectionTester final : public LoopbackService
{
public:
    ~LoopbackConnectionTester() override { Stop(); }

    void SetNatClass(uint8_t natClass);
    void SetSilent(bool silent);
    // Connects back to this port instead of the one the request names (0: the named one).
    void SetConnectBackPort(uint16_t port);

protected:
    void Handle(Packet& packet) override;

private:
    uint8_t m_NatClass = 0;
    bool m_Silent = false;
    uint16_t m_ConnectBackPort = 0;
    std::map<PeerAddress, PeerAddress> m_ConnectBacks; // address tried -> requester
};

// One table per game type of registered hosts: updates add or change a row (answered with
// the row's identifier), queries get the table, removals drop a row.
class LoopbackMasterServer final : public LoopbackService
{
public:
    ~LoopbackMasterServer() override { Stop(); }

    // Rows of a game type as the last query would see them.
    DatabaseTable GetTable(const std::string& gameType) const;
    size_t CountUpdates() const;
    size_t CountQueries() const;
    // Sends the redirect message (new master and facilitator addresses) to a connection.
    void SendRedirect(const PeerAddress& to, const PeerAddress& master, const PeerAddress& facilitator);
    void SendText(const PeerAddress& to, const std::string& text);
    // Connections it has now.
    std::vector<PeerAddress> GetConnections() const;

protected:
    void Handle(Packet& packet) override;

private:
    struct Row
    {
        uint32_t id = 0;
        PeerAddress owner;
        std::string guid;
        std::vector<DatabaseUpdateCell> cells;
    };
    DatabaseTable BuildTable(const std::vector<Row>& rows) const;

    std::map<std::string, std::vector<Row>> m_Tables;
    std::vector<PeerAddress> m_Connections;
    uint32_t m_NextRow = 1;
    size_t m_Updates = 0;
    size_t m_Queries = 0;
};

// The columns of a host table: four of the service's, the host's eight, its identity.
extern const char* const kMasterServerColumns[13];
} // namespace RakNet::testing
