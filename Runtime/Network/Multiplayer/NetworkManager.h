#pragma once

#include <cstdarg>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/RakNet/NatPunchthroughClient.h"
#include "Platform/RakNet/RakPeer.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Network/Multiplayer/NetworkTypes.h"
#include "Runtime/Network/Multiplayer/NetworkViewIDAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class ConnectionTester;
class GameObject;
class NetworkView;
class PingWorker;
struct PingRequest;

enum NetworkPeerType : int32_t
{
    kNetworkDisconnected = 0,
    kNetworkServer = 1,
    kNetworkClient = 2,
};

struct NetworkPlayerRecord
{
    int32_t playerIndex = kNoPlayerIndex;
    int32_t scopeSlot = 0;
    RakNet::PeerAddress address;
    uint32_t groupMask = ~0u;
    bool disconnecting = false;
    bool relayedThroughProxy = false;
    std::string guid;
};

// A call kept by the server for players who connect later.
struct BufferedRPC
{
    std::string name;
    NetworkViewID viewID;
    int32_t senderIndex = kNoPlayerIndex;
    int32_t group = 0;
    std::unique_ptr<RakNet::BitStream> stream;
};

// Asset GUID of a prefab that may be instantiated over the network.
struct NetworkAssetGUID
{
    static const char* GetTypeName() { return "GUID"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }

    uint32_t data[4] = {};
    friend bool operator<(const NetworkAssetGUID& a, const NetworkAssetGUID& b)
    {
        for (int i = 0; i < 4; ++i)
            if (a.data[i] != b.data[i])
                return a.data[i] < b.data[i];
        return false;
    }
};

// The project's multiplayer manager (slot 13): owns the peer, the player table, the
// handshake, the per-frame receive loop and its dispatch, state-send cadence, remote
// calls and view-ID batches. Every message from the wire is checked against what its
// sender may do: a client accepts handshakes, batches and state only from its server; a
// server never takes a client's word for another player.
class NetworkManager : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(NetworkManager, GlobalGameManager, 149, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    NetworkManager(MemoryLabel label, ObjectCreationMode mode);
    ~NetworkManager() override;

    void Reset() override;
    void AwakeAfterLoad(int32_t mode) override;
    void PrepareForDestroy() override;
    void UpdateNetwork() override;
    void ShutdownNetworkOnQuit() override;

    // ---- Roles (the scripts' means to start them are absent; the engine and tests use these) ----
    // Starts listening; bindHost empty binds every interface. 0 on success, else -1.
    int32_t InitializeServer(int32_t maxConnections, uint16_t port, const char* bindHost);
    // Starts the peer on a free port and connects; 0, or -3 when the peer refuses.
    int32_t Connect(const char* host, uint16_t port, const char* password, const char* bindHost = "");
    void Disconnect(int32_t timeoutMs, bool resetParams);
    void SetIncomingPassword(const std::string& password);

    // ---- Proxy, NAT punch-through and the connection tester ----
    // Their endpoints are the player's settings (NetworkEndpoints.h). With the proxy on, a
    // server registers with the proxy for a relay port and a client connects through it.
    void SetUseProxy(bool use) { m_UseProxy = use; }
    bool GetUseProxy() const { return m_UseProxy; }
    void SetProxyPassword(const std::string& password) { m_ProxyPassword = password; }
    const RakNet::PeerAddress& GetProxyAddress() const { return m_ProxyAddress; }
    uint16_t GetRelayPort() const { return m_RelayPort; }
    // A running server registers with the facilitator, so clients can punch through to it.
    bool UseNatPunchthrough();
    // A client asks the facilitator for a path to the server with that identity and
    // connects once it is open. 0, or -3 when the facilitator cannot be reached.
    int32_t ConnectThroughNat(const RakNet::PeerGUID& target, const char* password, const char* bindHost = "");
    // A client pings the address and connects when that address answers (5 s at most).
    int32_t ConnectInternally(const char* host, uint16_t port, const char* password, const char* bindHost = "");
    bool IsNatPunchthroughInUse() const { return m_NatPunchthroughInUse; }
    RakNet::NatPunchthroughClient* GetNatClient() const { return m_NatClient.get(); }
    const RakNet::PeerAddress& GetFacilitatorAddress() const { return m_FacilitatorAddress; }
    // A master-server redirect moves the facilitator.
    void MoveFacilitator(const RakNet::PeerAddress& address);
    void SetPreviousMasterAddress(const RakNet::PeerAddress& address) { m_PreviousMasterAddress = address; }
    // Starts a connection test (or answers the running one's status unless forced).
    int32_t TestConnection(bool forceTest, bool natTest);
    int32_t GetConnectionTesterStatus() const { return m_ConnectionTesterStatus; }
    ConnectionTester* GetConnectionTester() const { return m_ConnectionTester.get(); }
    int32_t GetMaxConnections() const { return m_MaxConnections; }

    // Sends to a player, through the proxy (with its relay header) when it is relayed.
    bool SendToPlayer(const RakNet::BitStream& stream, const NetworkPlayerRecord& player,
                      RakNet::PacketReliability reliability);
    bool SendRPCToPlayer(const char* name, const RakNet::BitStream* parameters, const NetworkPlayerRecord& player,
                         const RakNet::RakNetTime* timestamp);

    // ---- Queries ----
    int32_t GetPeerType() const { return m_PeerType; }
    bool IsServer() const { return m_PeerType == kNetworkServer; }
    bool IsClient() const { return m_PeerType == kNetworkClient; }
    int32_t GetPlayerIndex() const { return m_PlayerIndex; }
    int32_t GetDebugLevel() const { return m_DebugLevel; }
    void SetDebugLevel(int32_t level) { m_DebugLevel = level; }
    float GetSendRate() const { return m_Sendrate; }
    void SetSendRate(float rate) { m_Sendrate = rate; }
    bool GetMessageQueueRunning() const { return m_MessageQueueRunning; }
    void SetMessageQueueRunning(bool running) { m_MessageQueueRunning = running; }
    uint32_t GetLevelPrefix() const { return m_LevelPrefix; }
    void SetLevelPrefix(uint32_t prefix) { m_LevelPrefix = prefix; }
    void SetMinimumViewIDs(int32_t count) { m_MinimumViewIDs = count; }
    const std::vector<NetworkPlayerRecord>& GetPlayers() const { return m_Players; }
    const std::vector<BufferedRPC>& GetRPCBuffer() const { return m_RPCBuffer; }
    RakNet::RakPeerInterface* GetPeer() const { return m_Peer; }
    RakNet::PeerAddress GetOwnAddress() const;
    RakNet::PeerAddress GetServerAddress() const { return m_ServerAddress; }
    NetworkViewIDAllocator& GetViewIDAllocator() { return m_Allocator; }
    int32_t GetScopeSlotCount() const { return static_cast<int32_t>(m_ScopeSlots.size()); }

    NetworkPlayerRecord* FindPlayer(int32_t index);
    NetworkPlayerRecord* FindPlayer(const RakNet::PeerAddress& address);
    // -1 when the address is not a player.
    int32_t FindPlayerIndex(const RakNet::PeerAddress& address) const;
    bool IsMine(const NetworkViewID& viewID) const { return m_Allocator.FindOwner(viewID) == m_PlayerIndex; }
    // The address of the owner of the view ID: own address when it is ours; on a server the
    // owning player's; otherwise unassigned.
    RakNet::PeerAddress GetOwnerAddress(const NetworkViewID& viewID);
    std::string GetLocalGUIDText() const;

    // ---- Views ----
    void AddView(NetworkView& view, bool synced);
    void RemoveView(NetworkView& view);
    void AddToAllViews(NetworkView& view);
    void RemoveFromAllViews(NetworkView& view);
    NetworkView* FindView(const NetworkViewID& viewID, bool logMiss = true);
    const std::vector<NetworkView*>& GetAllViews() const { return m_AllViews; }

    // ---- Remote calls ----
    void RegisterRPC(const char* name);
    void RelayRPC(const std::string& name, int32_t mode, const NetworkViewID& viewID, int32_t group,
                  const RakNet::RakNetTime* timestamp, const RakNet::PeerAddress& sender, const RakNet::BitStream& stream);
    void SendRPCToOthers(const std::string& name, const RakNet::BitStream& stream, const RakNet::PeerAddress& excluded,
                         const RakNet::RakNetTime* timestamp, int32_t group);
    void RelayRPCToPlayer(const std::string& name, const RakNet::BitStream& stream, int32_t playerIndex,
                          const RakNet::RakNetTime* timestamp);
    void SendBufferedRPCs(const NetworkPlayerRecord& player);
    void RemoveRPCs(int32_t playerIndex, const NetworkViewID& viewID, uint32_t groupMask);
    // Sends a script call (the stream holds the parameters only): builds the call's header
    // and sends it by mode; a server also relays and runs it as an arriving call would.
    bool SendScriptRPC(const char* name, const NetworkViewID& viewID, int32_t mode, int32_t targetPlayer,
                       const RakNet::BitStream& parameters);
    // Runs an arriving call on the scripts of the object; false when no script took it.
    bool InvokeRPC(GameObject& object, const std::string& name, RakNet::BitStream& stream, int32_t sender,
                   const NetworkViewID& viewID, double timestamp, NetworkView* view);

    // ---- View-ID batches, network instantiation and destruction ----
    // Reads an instantiation's payload after its group and makes the prefab's clone with its
    // views' IDs; false when the payload is refused as a whole (malformed, IDs the sender may
    // not use, or a view count that differs from the prefab's), so it is not relayed either.
    bool NetworkInstantiate(RakNet::BitStream& stream, int32_t senderIndex, double timestamp);
    // The prefab instantiations name by this asset GUID (the project's table otherwise).
    void SetNetworkPrefab(const NetworkAssetGUID& guid, GameObject* prefab);
    void RequestViewIDBatch();
    void NetworkDestroy(const NetworkViewID& viewID);

    // ---- Script notifications ----
    // Sends the message to every active game object, with the int argument unless none.
    static void Notify(const struct MessageDefinition& message, int32_t argument, bool hasArgument = true);

    // ---- Logging policy of the networking layer ----
    void LogError(int32_t instanceID, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void LogInfo(int32_t level, int32_t instanceID, const char* format, ...) const __attribute__((format(printf, 4, 5)));
    // The policy itself, for a debug level given (the master-server client shares it): errors
    // unless the level is negative, other messages from their level on.
    static void LogWithPolicy(int32_t debugLevel, int32_t level, bool error, int32_t instanceID, const char* format,
                              va_list args);

    // Hands one received packet to the dispatch (the receive loop's step; also fuzzing).
    void DispatchPacket(RakNet::Packet& packet);

    // The manager that owns a peer (remote-call handlers reach their manager through it).
    static NetworkManager* FromPeer(RakNet::RakPeerInterface* peer);
    static std::vector<NetworkManager*> GetLiveManagers();
    // The scripting layer's hook for methods carrying the RPC attribute: the name is
    // registered with every manager's peer, now and later.
    static void RegisterScriptRPCName(const char* name);

    // Ping requests waiting for the worker thread.
    void QueuePing(PingRequest* request);

private:
    friend class NetworkView;
    friend struct NetworkManagerRPCs;

    // Peer, ping worker and view links go; safe to run twice.
    void ReleaseNetwork();
    void HandleConnectionAccepted(RakNet::Packet& packet);
    void HandleClientInitRequest(RakNet::BitStream& stream, const RakNet::PeerAddress& requester, bool relayed);
    void HandleClientInit(RakNet::Packet& packet);
    void HandleDisconnection(RakNet::Packet& packet, uint8_t id);
    void HandleStateMessage(const uint8_t* data, size_t length, const RakNet::PeerAddress& sender);
    void HandleProxyRelayed(RakNet::Packet& packet);
    void HandleProxyServerInit(RakNet::Packet& packet);
    void HandleNatResult(RakNet::Packet& packet, uint8_t id);
    void HandlePong(RakNet::Packet& packet);
    bool HandleServiceConnectionAccepted(RakNet::Packet& packet);
    bool HandleServiceDisconnection(RakNet::Packet& packet, uint8_t id);
    bool HandleServiceIncomingConnection(RakNet::Packet& packet);
    // The client's connect once the server's address is known (directly or through the proxy).
    int32_t ConnectAsClient(const char* host, uint16_t port, const char* password);
    int32_t ConnectToProxy(const char* host, uint16_t port, const char* password);
    bool ResolveProxy();
    bool ResolveFacilitator();
    void AttachNat();
    void DetachNat();
    bool IsFromProxy(const RakNet::PeerAddress& address) const;
    bool IsFromFacilitator(const RakNet::PeerAddress& address) const;
    void HandleRemoveRPCs(RakNet::Packet& packet);
    void RemovePlayer(const RakNet::PeerAddress& address);
    void FailedToConnect(int32_t code);
    int32_t AcquireScopeSlot();
    void ReleaseScopeSlot(int32_t slot);
    void SendStatePass();
    void RunPingQueue();

    int32_t m_DebugLevel = 0;
    float m_Sendrate = 15.0f;
    bool m_MessageQueueRunning = true;
    double m_LastStateSendTime = -1.0;
    int32_t m_PeerType = kNetworkDisconnected;
    int32_t m_PlayerIndex = kNoPlayerIndex;
    int32_t m_PlayerCounter = 0;
    int32_t m_MinimumViewIDs = 100;
    RakNet::RakPeerInterface* m_Peer = nullptr;
    RakNet::Packet* m_CurrentPacket = nullptr;
    uint32_t m_LevelPrefix = 0;
    RakNet::BitStream m_PacketStream;
    RakNet::PeerAddress m_ServerAddress;
    std::string m_ConnectPassword;
    std::vector<BufferedRPC> m_RPCBuffer;
    std::vector<NetworkView*> m_SyncedViews;
    std::vector<NetworkView*> m_UnsyncedViews;
    std::vector<NetworkView*> m_AllViews;
    std::vector<NetworkPlayerRecord> m_Players;
    NetworkViewIDAllocator m_Allocator;
    uint32_t m_SendGroupMask = 0;
    bool m_NatPunchthroughInUse = false;
    std::unique_ptr<RakNet::NatPunchthroughClient> m_NatClient;
    RakNet::PeerGUID m_NatTargetGuid;
    RakNet::PeerAddress m_FacilitatorAddress;
    bool m_AwaitingNatPong = false;
    double m_NatPongStart = 0.0;
    RakNet::PeerAddress m_NatPongTarget; // the only address whose pong starts the connect
    RakNet::PeerAddress m_PreviousMasterAddress;
    RakNet::PeerAddress m_PreviousFacilitatorAddress;
    std::vector<bool> m_ScopeSlots;
    std::unique_ptr<ConnectionTester> m_ConnectionTester;
    int32_t m_ConnectionTesterStatus = -1;
    RakNet::PeerAddress m_ConnectionTesterAddress;
    std::string m_IncomingPassword;
    int32_t m_MaxConnections = 0;
    PingWorker* m_PingWorker = nullptr;
    std::deque<PingRequest*> m_PingQueue;
    RakNet::PeerAddress m_ProxyAddress;
    uint16_t m_ProxyPort = 10746;
    bool m_UseProxy = false;
    std::string m_ProxyPassword;
    uint16_t m_RelayPort = 0;
    std::map<NetworkAssetGUID, PPtr<GameObject>> m_AssetToPrefab;
    std::map<int32_t, NetworkAssetGUID> m_PrefabToAsset;
};

// The manager in slot 13 (null when the project has none).
NetworkManager* GetNetworkManagerPtr();

// Default ports of the multiplayer services.
constexpr uint16_t kDefaultFacilitatorPort = 50005;
constexpr uint16_t kDefaultConnectionTesterPort = 10737;
constexpr uint16_t kDefaultProxyPort = 10746;
constexpr uint16_t kDefaultMasterServerPort = 23466;
