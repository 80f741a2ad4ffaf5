#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/RakNet/LightweightDatabase.h"
#include "Platform/RakNet/RakPeer.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// One host of a master server's list.
struct HostData
{
    int32_t useNat = 0;
    std::string gameType;
    std::string gameName;
    int32_t connectedPlayers = 0;
    int32_t playerLimit = 0;
    std::vector<std::string> ip;
    int32_t port = 0;
    bool passwordProtected = false;
    std::string comment;
    std::string guid;
};

// Codes of the scripts' "OnMasterServerEvent".
enum MasterServerEvent : int32_t
{
    kMasterServerRegistrationFailedGameType = 0,
    kMasterServerRegistrationFailedGameName = 1,
    kMasterServerRegistrationFailedNoServer = 2,
    kMasterServerRegistrationSucceeded = 3,
    kMasterServerHostListReceived = 4,
};

// The master-server client's manager (slot 14): registers a running server under a game
// type with a row of its facts, keeps that row up to date and removes it, and queries the
// hosts of a game type. Registration goes over the network manager's peer (so the master
// server sees the game's own address), queries over the manager's own peer. The master
// server's host is the player's setting (NetworkEndpoints.h).
class MasterServerInterface : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(MasterServerInterface, GlobalGameManager, 155, false)
    // No fields of its own: stored as its base.
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    MasterServerInterface(MemoryLabel label, ObjectCreationMode mode);
    ~MasterServerInterface() override;

    void PrepareForDestroy() override;
    void ShutdownNetworkOnQuit() override;
    void UpdateNetwork() override;

    void RegisterHost(const std::string& gameType, const std::string& gameName, const std::string& comment);
    void SendHostUpdate();
    void UnregisterHost();
    void QueryHostList(const std::string& gameType);
    void DisconnectQueryPeer();
    // A message from the master server (through either peer). Replies are checked against
    // the bytes present; a malformed one changes nothing but the error it logs.
    void ProcessPacket(RakNet::Packet& packet);

    const std::vector<HostData>& GetHostList() const { return m_HostList; }
    const RakNet::PeerAddress& GetMasterAddress() const { return m_MasterAddress; }
    void SetMasterAddress(const RakNet::PeerAddress& address) { m_MasterAddress = address; }
    int32_t GetUpdateRate() const { return m_UpdateRate; }
    void SetUpdateRate(int32_t seconds) { m_UpdateRate = seconds; }
    void SetDedicatedServer(bool dedicated) { m_DedicatedServer = dedicated; }
    int32_t GetRowID() const { return m_RowID; }
    bool IsRegistered() const { return m_Registered; }
    uint32_t GetUpdateCount() const { return m_UpdateCount; }
    RakNet::RakPeerInterface* GetQueryPeer() const { return m_QueryPeer; }

private:
    void ReleasePeers();
    bool ResolveMasterAddress();
    bool ConnectQueryPeer();
    // False when the work waits for the connection (it resumes on its acceptance).
    bool ConnectForRegistration();
    // Refreshes the host row; true when anything in it changed.
    bool BuildHostRow();
    void SendRowUpdate(bool withRowId);
    void SendQuery();
    void ProcessQueryReply(RakNet::Packet& packet);
    void ProcessRedirect(RakNet::Packet& packet);

    RakNet::RakPeerInterface* m_QueryPeer = nullptr;
    RakNet::LightweightDatabaseClient m_QueryClient;
    RakNet::LightweightDatabaseClient m_RegistrationClient;
    RakNet::RakPeerInterface* m_RegistrationPeer = nullptr; // the network manager's, while attached
    bool m_PendingRegistration = false;
    bool m_PendingQuery = false;
    bool m_PendingUpdate = false;
    std::string m_GameType;
    std::string m_GameName;
    std::string m_Comment;
    std::vector<HostData> m_HostList;
    int32_t m_RowID = -1;
    bool m_Registered = false;
    double m_LastUpdateTime = -1000.0;
    RakNet::PeerAddress m_MasterAddress;
    int32_t m_UpdateRate = 10;
    std::vector<RakNet::DatabaseUpdateCell> m_HostRow;
    bool m_DedicatedServer = false;
    double m_LastQueryTime = 0.0;
    uint32_t m_UpdateCount = 0;
};

MasterServerInterface* GetMasterServerInterfacePtr();
