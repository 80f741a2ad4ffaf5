/*
 * Runs one RakNet peer as a server or a client and keeps the player table, the view lists and the
 * view ID batches that go with the role. A server has its role as soon as it starts; a client asks
 * for its identity once the connection is accepted and takes its role when the reply arrives.
 * UpdateNetwork drives the rest: it receives packets, hands them to the master server client or to
 * the dispatcher, and sends view state at the send rate. Disconnect drops the role but keeps the
 * peer object, while ReleaseNetwork gives up the peer as well.
 */
#include "Runtime/Network/Multiplayer/NetworkManager.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <map>
#include <mutex>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Threads/Time.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Network/Multiplayer/ConnectionTester.h"
#include "Runtime/Network/Multiplayer/MasterServerInterface.h"
#include "Runtime/Network/Multiplayer/NetworkEndpoints.h"
#include "Runtime/Network/Multiplayer/NetworkUtility.h"
#include "Runtime/Network/Multiplayer/NetworkView.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"

namespace
{
// Guards the map below, which leads from a peer back to its manager. The constructor adds the
// entry and ReleaseNetwork erases it before the peer is destroyed, so a lookup never yields a
// manager for a dead peer.
std::mutex gPeerOwnersMutex;
std::map<RakNet::RakPeerInterface*, NetworkManager*>& PeerOwners()
{
    static std::map<RakNet::RakPeerInterface*, NetworkManager*> owners;
    return owners;
}

// One bit stands for one group, so with all bits set no group is held back.
constexpr uint32_t kAllGroups = ~0u;
} // namespace

NetworkManager* GetNetworkManagerPtr()
{
    return ObjectCast<NetworkManager>(FindGameManager(kNetworkManagerManagerSlot));
}

// Only these three settings and the base's are stored. Roles, players and views are runtime state,
// and the reverse prefab map is rebuilt in AwakeAfterLoad.
template <class TransferFunction>
void NetworkManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DebugLevel, "m_DebugLevel");
    transfer.Transfer(m_Sendrate, "m_Sendrate");
    transfer.Transfer(m_AssetToPrefab, "m_AssetToPrefab");
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(NetworkManager)

void RegisterNetworkManagerRPCs(RakNet::RakPeerInterface& peer); // NetworkRemoteCalls.cpp

// The peer is created with the manager and not with the role, so calls such as GetOwnAddress can
// use it while nothing is connected. It opens no port until Startup.
NetworkManager::NetworkManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_Peer = RakNet::RakPeerInterface::GetInstance();
    {
        std::lock_guard<std::mutex> lock(gPeerOwnersMutex);
        PeerOwners()[m_Peer] = this;
    }
    RegisterNetworkManagerRPCs(*m_Peer);
    // Repeated pings keep RakNet's estimate of the clock difference to the other side current,
    // which timestamped packets depend on.
    m_Peer->SetOccasionalPing(true);
    // The ports are copied at construction; endpoints set later do not change these fields by
    // themselves.
    const NetworkEndpoints endpoints = GetNetworkEndpoints();
    m_FacilitatorAddress.port = endpoints.facilitatorPort;
    m_ConnectionTesterAddress.port = endpoints.connectionTesterPort;
    m_ProxyPort = endpoints.proxyPort;
}

NetworkManager::~NetworkManager()
{
    ReleaseNetwork();
}

// Gives null for a peer that no manager owns, which includes one whose manager has already
// released it.
NetworkManager* NetworkManager::FromPeer(RakNet::RakPeerInterface* peer)
{
    std::lock_guard<std::mutex> lock(gPeerOwnersMutex);
    auto found = PeerOwners().find(peer);
    return found != PeerOwners().end() ? found->second : nullptr;
}

// The list is a copy made under the lock, so the caller can walk it without holding the mutex.
std::vector<NetworkManager*> NetworkManager::GetLiveManagers()
{
    std::lock_guard<std::mutex> lock(gPeerOwnersMutex);
    std::vector<NetworkManager*> managers;
    for (const auto& [peer, manager] : PeerOwners())
        managers.push_back(manager);
    return managers;
}

void NetworkManager::Reset()
{
    Super::Reset();
    m_DebugLevel = 0;
    m_Sendrate = 15.0f;
    m_AssetToPrefab.clear();
}

// The reverse map is derived data and is built anew after each load. If two assets name the same
// prefab, the one visited last wins.
void NetworkManager::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    m_PrefabToAsset.clear();
    for (const auto& [guid, prefab] : m_AssetToPrefab)
        m_PrefabToAsset[prefab.GetInstanceID()] = guid;
}

void NetworkManager::PrepareForDestroy()
{
    ReleaseNetwork();
    Super::PrepareForDestroy();
}

// Runs from PrepareForDestroy and again from the destructor. The second run finds null pointers
// and empty lists and does nothing, so each released member must be nulled or cleared here.
void NetworkManager::ReleaseNetwork()
{
    if (m_PingWorker != nullptr)
    {
        DestroyPingWorker(m_PingWorker);
        m_PingWorker = nullptr;
    }
    // The queue holds a reference to each waiting request. Those that never reached the worker are
    // given back here.
    for (PingRequest* request : m_PingQueue)
        ReleasePingRequest(request);
    m_PingQueue.clear();
    m_ConnectionTester.reset();
    DetachNat();
    if (m_Peer != nullptr)
    {
        {
            // The entry goes first and the lock is let go before the shutdown, so other threads
            // asking for a manager do not wait for the peer to close.
            std::lock_guard<std::mutex> lock(gPeerOwnersMutex);
            PeerOwners().erase(m_Peer);
        }
        m_Peer->Shutdown(0);
        RakNet::RakPeerInterface::DestroyInstance(m_Peer);
        m_Peer = nullptr;
    }
    m_RPCBuffer.clear();
    // Unlink every view; they may outlive the manager.
    for (NetworkView* view : std::vector<NetworkView*>(m_AllViews))
        view->SetManager(nullptr);
    m_SyncedViews.clear();
    m_UnsyncedViews.clear();
    m_AllViews.clear();
}

// ---- Logging ----

void NetworkManager::LogWithPolicy(int32_t debugLevel, int32_t level, bool error, int32_t instanceID,
                                   const char* format, va_list args)
{
    // A message is printed when the debug level is at least its own level. Errors come with level
    // 0 and so pass at the default setting; a level 2 message needs a debug level of 2 or more.
    if (debugLevel < level)
        return;
    const EngineString message = VFormatString(format, args);
    LogString(message.c_str(), 0, "", 0, error ? kLogFlagsError : kLogFlagsLog, instanceID);
}

void NetworkManager::LogError(int32_t instanceID, const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    LogWithPolicy(m_DebugLevel, 0, true, instanceID, format, args);
    va_end(args);
}

void NetworkManager::LogInfo(int32_t level, int32_t instanceID, const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    LogWithPolicy(m_DebugLevel, level, false, instanceID, format, args);
    va_end(args);
}

void NetworkManager::Notify(const MessageDefinition& message, int32_t argument, bool hasArgument)
{
    // Without an argument the payload stays empty, which is not the same as sending the number 0.
    MessagePayload payload = hasArgument ? MessagePayload::FromInt(argument) : MessagePayload();
    SendMessageToAllActiveGameObjects(message, payload);
}

// ---- Roles ----

int32_t NetworkManager::InitializeServer(int32_t maxConnections, uint16_t port, const char* bindHost)
{
    // A server can start only from the disconnected state, and the connection limit must lie
    // between 0 and 4096. That range also keeps the cast to 16 bits below lossless.
    if (m_PeerType != kNetworkDisconnected || maxConnections < 0 || maxConnections > 4096)
        return -1;
    if (!m_Peer->Startup(static_cast<uint16_t>(maxConnections), 1, port, bindHost))
    {
        LogError(0, "Failed to initialize network interface. Is the listen port already in use?");
        return -1;
    }
    m_MaxConnections = maxConnections;
    m_PeerType = kNetworkServer;
    // The server is always player 0 and the counter starts there too, so the first client becomes
    // player 1.
    m_PlayerIndex = 0;
    m_PlayerCounter = 0;
    m_SendGroupMask = kAllGroups;
    // The allocator starts over with player 0 as both the server and this player, so no ownership
    // from an earlier session survives.
    m_Allocator.Reset(m_Allocator.GetBatchSize(), static_cast<uint32_t>(m_MinimumViewIDs), 0, 0);
    // The server's own batch.
    const int64_t batch = m_Allocator.AssignBatch(0);
    (void)batch;
    LogInfo(1, 0, "Running as server. Player ID is 0.");
    // Sent after the role, index and first batch are in place, so scripts that react to it already
    // see a running server. A proxy failure further down is logged but does not undo the start.
    Notify(kOnServerInitialized, m_PlayerIndex);
    // With the proxy on, the server also registers with the proxy for a relay port.
    if (m_UseProxy && ResolveProxy() &&
        !m_Peer->Connect(m_ProxyAddress.ToString(false).c_str(), m_ProxyAddress.port, m_ProxyPassword.c_str(),
                         static_cast<int>(m_ProxyPassword.size()), 12, 500))
        LogError(0, "Failed to connect to proxy server at %s\n", m_ProxyAddress.ToString().c_str());
    return 0;
}

int32_t NetworkManager::Connect(const char* host, uint16_t port, const char* password, const char* bindHost)
{
    if (m_PeerType != kNetworkDisconnected)
        return -1;
    // A peer left running by an earlier attempt is reused. A fresh one gets a single connection,
    // for the server, and port 0, which lets the system pick a free one.
    if (!m_Peer->IsActive() && !m_Peer->Startup(1, 1, 0, bindHost))
        return -1;
    return ConnectAsClient(host, port, password);
}

int32_t NetworkManager::ConnectAsClient(const char* host, uint16_t port, const char* password)
{
    // A NAT attachment from an earlier attempt is dropped first, for direct and relayed
    // connections alike.
    DetachNat();
    if (m_UseProxy)
        return ConnectToProxy(host, port, password);
    const int length = password != nullptr ? static_cast<int>(std::strlen(password)) : 0;
    // Success means only that the attempt has begun. Its outcome arrives later as a packet:
    // HandleConnectionAccepted goes on with the handshake, while a refusal ends in
    // FailedToConnect.
    if (!m_Peer->Connect(host, port, password, length, 12, 500))
    {
        LogError(0, "Failed to connect. This is caused by an incorrect parameters, internal error or too many existing "
                    "connections.");
        return -3;
    }
    m_ConnectPassword = password != nullptr ? password : "";
    LogInfo(1, 0, "Running as client. No player ID set yet.");
    return 0;
}

void NetworkManager::SetIncomingPassword(const std::string& password)
{
    // Kept here as well as in the peer, because the peer checks only direct connections. Relayed
    // clients are compared with this copy in HandleClientInitRequest.
    m_IncomingPassword = password;
    m_Peer->SetIncomingPassword(password.c_str(), static_cast<int>(password.size()));
}

void NetworkManager::Disconnect(int32_t timeoutMs, bool resetParams)
{
    // The master server is told first: the registration runs over this manager's peer, so the row
    // could not be removed once the peer is shut down.
    if (MasterServerInterface* master = GetMasterServerInterfacePtr())
    {
        master->UnregisterHost();
        master->DisconnectQueryPeer();
    }
    // The timeout gives the peer time to deliver its disconnect notices; negative values count as
    // 0.
    m_Peer->Shutdown(static_cast<unsigned>(std::max(timeoutMs, 0)), 0, RakNet::kLowPriority);
    // Sent while the role and player index are still set, so scripts see the session that is
    // ending. It goes out on a server too, and not at all if no role was reached.
    if (m_PeerType == kNetworkServer || m_PeerType == kNetworkClient)
        Notify(kOnDisconnectedFromServer, RakNet::kPeerMsgDisconnectionNotice);
    // Without resetParams the incoming password stays in force for the next server started on this
    // peer.
    if (resetParams)
    {
        m_Peer->SetIncomingPassword(nullptr, 0);
        m_IncomingPassword.clear();
    }
    m_Players.clear();
    m_PeerType = kNetworkDisconnected;
    m_MessageQueueRunning = true;
    m_SendGroupMask = 0;
    m_LevelPrefix = 0;
    m_RPCBuffer.clear();
    m_ServerAddress = RakNet::kUnassignedPeerAddress;
    m_ConnectPassword.clear();
    m_PlayerIndex = kNoPlayerIndex;
    m_PlayerCounter = 0;
    // Lies before the network clock's start, so the first state pass of the next session is due at
    // once at the usual rates.
    m_LastStateSendTime = -1.0;
    m_AwaitingNatPong = false;
    m_ScopeSlots.clear();
    // The views outlive the session. What they remember about sent state refers to scope slots
    // that were just cleared, so it has to go with them.
    for (NetworkView* view : m_AllViews)
        view->ClearNetworkState();
}

void NetworkManager::ShutdownNetworkOnQuit()
{
    // Does nothing unless the input manager reports a quit. A session therefore survives calls
    // made for other reasons.
    InputManager* input = GetInputManager();
    if (input == nullptr || !input->ShouldQuit())
        return;
    // Allows up to 100 ms for the notices and also drops the incoming password; the lines after it
    // put the remaining settings back to their defaults.
    Disconnect(100, true);
    m_MinimumViewIDs = 100;
    DetachNat();
    m_FacilitatorAddress = RakNet::kUnassignedPeerAddress;
    m_FacilitatorAddress.port = kDefaultFacilitatorPort;
    m_ConnectionTesterAddress = RakNet::kUnassignedPeerAddress;
    m_ConnectionTesterAddress.port = kDefaultConnectionTesterPort;
    m_ConnectionTester.reset();
    m_ConnectionTesterStatus = -1;
    m_MaxConnections = 0;
    // Waits for a ping that is still in flight. The worker object itself stays until
    // ReleaseNetwork destroys it.
    if (m_PingWorker != nullptr)
        JoinPingWorker(*m_PingWorker);
    m_ProxyAddress = RakNet::kUnassignedPeerAddress;
    m_ProxyPort = kDefaultProxyPort;
    m_UseProxy = false;
    m_ProxyPassword.clear();
}

// ---- Players ----

NetworkPlayerRecord* NetworkManager::FindPlayer(int32_t index)
{
    // The result points into the player vector, so it holds only until a player is added or
    // removed. Code that sends a notification in between must look the player up again.
    for (NetworkPlayerRecord& player : m_Players)
        if (player.playerIndex == index)
            return &player;
    return nullptr;
}

NetworkPlayerRecord* NetworkManager::FindPlayer(const RakNet::PeerAddress& address)
{
    for (NetworkPlayerRecord& player : m_Players)
        if (player.address == address)
            return &player;
    return nullptr;
}

int32_t NetworkManager::FindPlayerIndex(const RakNet::PeerAddress& address) const
{
    for (const NetworkPlayerRecord& player : m_Players)
        if (player.address == address)
            return player.playerIndex;
    return kNoPlayerIndex;
}

RakNet::PeerAddress NetworkManager::GetOwnAddress() const
{
    return m_Peer->GetInternalID();
}

RakNet::PeerAddress NetworkManager::GetOwnerAddress(const NetworkViewID& viewID)
{
    // This player's own views resolve to the local address on either side. Other owners can be
    // resolved only on the server; a client gets the unassigned address, because its table holds
    // just the server.
    const int32_t owner = m_Allocator.FindOwner(viewID);
    if (owner == m_PlayerIndex && m_PlayerIndex != kNoPlayerIndex)
        return GetOwnAddress();
    if (IsServer())
    {
        if (NetworkPlayerRecord* player = FindPlayer(owner))
            return player->address;
    }
    return RakNet::kUnassignedPeerAddress;
}

std::string NetworkManager::GetLocalGUIDText() const
{
    return m_Peer->GetMyGUID().ToString();
}

int32_t NetworkManager::AcquireScopeSlot()
{
    // Takes the lowest free slot before growing the list, so slot numbers stay small and stable
    // while players come and go: with slots 0 and 2 in use, the next player gets 1.
    for (size_t slot = 0; slot < m_ScopeSlots.size(); ++slot)
    {
        if (m_ScopeSlots[slot])
            continue;
        m_ScopeSlots[slot] = true;
        // A reused slot starts with no state sent to it.
        for (NetworkView* view : m_AllViews)
        {
            view->SetInitialStateSent(static_cast<int32_t>(slot), false);
            view->SetScope(static_cast<int32_t>(slot), true);
        }
        return static_cast<int32_t>(slot);
    }
    // A brand-new slot has no earlier player whose sent marks would need clearing, so only the
    // scope is switched on.
    m_ScopeSlots.push_back(true);
    const int32_t slot = static_cast<int32_t>(m_ScopeSlots.size() - 1);
    for (NetworkView* view : m_AllViews)
        view->SetScope(slot, true);
    return slot;
}

void NetworkManager::ReleaseScopeSlot(int32_t slot)
{
    // Slots are marked free and never erased, since erasing one would shift the numbers other
    // players hold. A number out of range is ignored.
    if (slot >= 0 && static_cast<size_t>(slot) < m_ScopeSlots.size())
        m_ScopeSlots[static_cast<size_t>(slot)] = false;
}

void NetworkManager::RemovePlayer(const RakNet::PeerAddress& address)
{
    for (auto it = m_Players.begin(); it != m_Players.end(); ++it)
    {
        if (it->address != address)
            continue;
        // Marks the record before the message goes out, because the player stays in the table
        // while scripts handle it.
        it->disconnecting = true;
        // Index and slot are copied because a script may change the table during the notification,
        // which would leave the iterator invalid.
        const int32_t index = it->playerIndex;
        const int32_t slot = it->scopeSlot;
        Notify(kOnPlayerDisconnected, index);
        ReleaseScopeSlot(slot);
        // The notification may have changed the table.
        for (auto again = m_Players.begin(); again != m_Players.end(); ++again)
            if (again->address == address)
            {
                m_Players.erase(again);
                break;
            }
        return;
    }
    LogError(0, "A client which was not in the connected player list disconnected. ???");
}

void NetworkManager::FailedToConnect(int32_t code)
{
    Notify(kOnFailedToConnect, code);
}

// ---- Views ----

void NetworkManager::AddView(NetworkView& view, bool synced)
{
    // Removing the view first keeps it on one list at most and never twice. Calling this again
    // with the other flag therefore moves it between the lists.
    RemoveView(view);
    (synced ? m_SyncedViews : m_UnsyncedViews).push_back(&view);
}

void NetworkManager::RemoveView(NetworkView& view)
{
    for (std::vector<NetworkView*>* list : {&m_SyncedViews, &m_UnsyncedViews})
        list->erase(std::remove(list->begin(), list->end(), &view), list->end());
}

void NetworkManager::AddToAllViews(NetworkView& view)
{
    // The list of all views is kept apart from the synced and unsynced ones: session resets and
    // scope changes go through it, lookups and state passes do not.
    if (std::find(m_AllViews.begin(), m_AllViews.end(), &view) == m_AllViews.end())
        m_AllViews.push_back(&view);
}

void NetworkManager::RemoveFromAllViews(NetworkView& view)
{
    m_AllViews.erase(std::remove(m_AllViews.begin(), m_AllViews.end(), &view), m_AllViews.end());
}

NetworkView* NetworkManager::FindView(const NetworkViewID& viewID, bool logMiss)
{
    // Compares by ID over both lists, synced first. If two views share an ID, the first one found
    // is taken.
    for (const std::vector<NetworkView*>* list : {&m_SyncedViews, &m_UnsyncedViews})
        for (NetworkView* view : *list)
            if (view->GetViewID() == viewID)
                return view;
    if (logMiss)
        LogInfo(1, 0, "View ID %s not found during lookup. Strange behaviour may occur", viewID.ToString().c_str());
    return nullptr;
}

// ---- The frame ----

void NetworkManager::UpdateNetwork()
{
    // With the message queue stopped nothing is received and packets wait in the peer, but the
    // time-outs, pings and state sends below still run.
    RakNet::Packet* packet = m_MessageQueueRunning ? m_Peer->Receive() : nullptr;
    const double now = GetNetworkTime();
    // The flag is cleared before the report, so an attempt without an answer fails once, after
    // more than 5 seconds, and not again in each later update.
    if (m_AwaitingNatPong && now - m_NatPongStart > 5.0)
    {
        m_AwaitingNatPong = false;
        LogError(0, "Unable to connect internally to NAT target(s), no response.");
        FailedToConnect(-5);
    }
    if (m_ConnectionTester != nullptr)
        m_ConnectionTesterStatus = m_ConnectionTester->Update();
    RunPingQueue();
    while (packet != nullptr)
    {
        m_CurrentPacket = packet;
        MasterServerInterface* master = GetMasterServerInterfacePtr();
        // Packets from the master server belong to its client and never reach the dispatcher. The
        // test for a nonzero address keeps an unresolved master address from matching.
        if (master != nullptr && master->GetMasterAddress().binaryAddress != 0 &&
            packet->systemAddress == master->GetMasterAddress())
            master->ProcessPacket(*packet);
        else
            DispatchPacket(*packet);
        // The current packet is known only while it is being handled. It is cleared before the
        // memory goes back to the peer, so that nothing keeps a dangling pointer.
        m_CurrentPacket = nullptr;
        m_Peer->DeallocatePacket(packet);
        // Handling a packet can run scripts that stop the message queue. The packets behind it
        // then stay in the peer for a later update.
        if (!m_MessageQueueRunning || m_Peer == nullptr)
            break;
        packet = m_Peer->Receive();
    }
    if (!m_Peer->IsActive())
        return;
    // At the default rate of 15 a pass is due about every 0.067 seconds. A rate of 0 or less turns
    // sending off and also avoids the division by zero. With no players the last send time stays
    // put, so the first one to join gets state without delay.
    if (m_Sendrate > 0.0f && now > m_LastStateSendTime + 1.0 / m_Sendrate && !m_Players.empty())
    {
        SendStatePass();
        m_LastStateSendTime = now;
    }
    // What the frame sent leaves now, not with the next frame's receive.
    m_Peer->FlushSends();
    RakNet::RakSleep(0);
}

void NetworkManager::SendStatePass()
{
    const RakNet::PeerAddress own = GetOwnAddress();
    // A view's scripts may add or remove views while it sends.
    const std::vector<NetworkView*> views = m_SyncedViews;
    for (NetworkView* view : views)
    {
        // The copy may hold views that an earlier view's scripts have removed. The pointer is
        // looked up in the live list before it is used, since such a view may no longer exist.
        if (std::find(m_SyncedViews.begin(), m_SyncedViews.end(), view) == m_SyncedViews.end())
            continue;
        const int32_t group = view->GetGroup();
        // The group number selects a bit of the mask: group 3 is tested with 8. A cleared bit
        // silences the group for every receiver.
        if ((m_SendGroupMask & (1u << group)) == 0)
            continue;
        // A client sends only the views it owns, and only to the server. The server sends every
        // synced view and so also passes on what clients reported.
        if (IsClient())
        {
            if (view->GetOwnerAddress() == own)
                view->SendState(m_ServerAddress, false);
        }
        else if (IsServer())
            view->SendStateToAllButOwner();
    }
}

void NetworkManager::QueuePing(PingRequest* request)
{
    if (request != nullptr)
        m_PingQueue.push_back(request);
}

void NetworkManager::RunPingQueue()
{
    if (m_PingQueue.empty())
        return;
    if (m_PingWorker == nullptr)
        m_PingWorker = CreatePingWorker();
    // Only one ping runs at a time and this never waits for it: while the worker is busy the queue
    // is left for a later update.
    if (IsPingWorkerRunning(*m_PingWorker))
        return;
    // The worker has finished, so the join returns at once and leaves it ready to be started
    // again.
    JoinPingWorker(*m_PingWorker);
    PingRequest* request = m_PingQueue.front();
    m_PingQueue.pop_front();
    // The queue's reference passes to the worker, which releases it when done.
    StartPingWorker(*m_PingWorker, request);
}

// ---- Dispatch ----

void NetworkManager::DispatchPacket(RakNet::Packet& packet)
{
    if (packet.length == 0 || packet.data == nullptr)
        return;
    uint8_t id = packet.data[0];
    // A timestamped packet carries its marker byte and 8 bytes of time before the real ID, which
    // is therefore byte 9. One shorter than 10 bytes keeps the marker as its ID and ends up as an
    // unhandled message.
    if (id == RakNet::kPeerMsgTimestamp)
        id = packet.length >= 10 ? packet.data[9] : static_cast<uint8_t>(RakNet::kPeerMsgTimestamp);
    const std::string from = packet.systemAddress.ToString();
    switch (id)
    {
        case RakNet::kPeerMsgInternalPing:
            return;
        case RakNet::kPeerMsgRemoteCall:
        {
            // The peer unpacks and runs the call; what comes back is an error text, empty on
            // success.
            const std::string error = m_Peer->HandleRPCPacket(packet.data, packet.length, packet.systemAddress);
            if (!error.empty())
                LogError(0, "%s", error.c_str());
            return;
        }
        case RakNet::kPeerMsgConnectionAccepted:
            HandleConnectionAccepted(packet);
            return;
        case RakNet::kPeerMsgConnectionAttemptFailed:
            LogError(0, "The connection request to %s failed. Are you sure the server can be connected to?", from.c_str());
            // Scripts receive the message ID itself as the error code, here and in the refusals
            // below.
            FailedToConnect(id);
            return;
        case RakNet::kPeerMsgAlreadyConnected:
            LogError(0,
                     "Failed to connect to %s because this system is already connected. This can occur when the network "
                     "connection is disconnected too quickly for the remote system to receive the disconnect "
                     "notification, for example when using Network.Disconnect(0).",
                     from.c_str());
            FailedToConnect(id);
            return;
        case RakNet::kPeerMsgNewIncomingConnection:
            // Connections that belong to one of the outside services are claimed first. Only what
            // is left counts as a player trying to join.
            if (HandleServiceIncomingConnection(packet))
                return;
            if (IsServer())
                LogInfo(1, 0, "New connection established (%s)", from.c_str());
            else
            {
                // The connection is closed with a notice to the other side, so that it learns of
                // the refusal and does not have to time out.
                m_Peer->CloseConnection(packet.systemAddress, true, 0, RakNet::kLowPriority);
                LogError(0, "New incoming connection but not a server.");
            }
            return;
        case RakNet::kPeerMsgNoFreeIncomingConnections:
            LogError(0, "The system we attempted to connect to is not accepting new connections.");
            FailedToConnect(id);
            return;
        case RakNet::kPeerMsgDisconnectionNotice:
        case RakNet::kPeerMsgConnectionLost:
            HandleDisconnection(packet, id);
            return;
        case RakNet::kPeerMsgPublicKeyMismatch:
            LogError(0, "We preset an RSA public key which does not match what the system we connected to is using.");
            FailedToConnect(id);
            return;
        case RakNet::kPeerMsgBanned:
            LogError(0, "We are banned from the system we attempted to connect to.");
            FailedToConnect(id);
            return;
        case RakNet::kPeerMsgInvalidPassword:
            // The same refusal can come from the proxy or from the server, and the sender's
            // address tells which password was wrong.
            if (m_ProxyAddress.IsAssigned() && packet.systemAddress == m_ProxyAddress)
                LogError(0, "The proxy server is using a password and has refused our connection because we did not "
                            "set it correctly.");
            else
                LogError(0, "The remote system is using a password and has refused our connection because we did not "
                            "set the correct password.");
            FailedToConnect(id);
            return;
        case RakNet::kPeerMsgModifiedPacket:
            LogError(0, "A packet has been tampered with in transit.");
            return;
        case RakNet::kPeerMsgPong:
            HandlePong(packet);
            return;
        case RakNet::kNatMsgTargetNotConnected:
        case RakNet::kNatMsgConnectionToTargetLost:
        case RakNet::kNatMsgPunchthroughFailed:
        case RakNet::kNatMsgPunchthroughSucceeded:
            HandleNatResult(packet, id);
            return;
        case kMsgProxyRelayed:
            HandleProxyRelayed(packet);
            return;
        case kMsgProxyServerInit:
            HandleProxyServerInit(packet);
            return;
        case kMsgStateUpdate:
        case kMsgInitialState:
            HandleStateMessage(packet.data, packet.length, packet.systemAddress);
            return;
        case kMsgClientInit:
            HandleClientInit(packet);
            return;
        case kMsgRemoveRPCs:
            HandleRemoveRPCs(packet);
            return;
        // A request from someone already in the player table is refused too; otherwise one
        // connection could collect several records and several sets of ID batches.
        case kMsgClientInitRequest:
        {
            // Only a server takes requests, and only from a connection it accepted.
            if (!IsServer() || !m_Peer->IsConnected(packet.systemAddress) || FindPlayer(packet.systemAddress) != nullptr)
            {
                LogError(0, "Unhandled message %d from %s", id, from.c_str());
                return;
            }
            RakNet::BitStream stream(packet.data, packet.length);
            // Skips the message ID, because the handler expects the stream to start at the
            // protocol version.
            stream.IgnoreBytes(1);
            HandleClientInitRequest(stream, packet.systemAddress, false);
            return;
        }
        default:
            LogError(0, "Unhandled message %d from %s", id, from.c_str());
            return;
    }
}

void NetworkManager::HandleConnectionAccepted(RakNet::Packet& packet)
{
    // Service connections are claimed first, as they need no player handshake.
    if (HandleServiceConnectionAccepted(packet))
        return;
    if (IsServer())
    {
        // A server connects out only to the services above.
        m_Peer->CloseConnection(packet.systemAddress, true, 0, RakNet::kLowPriority);
        return;
    }
    // Being accepted makes this machine reachable but not yet a client: it still needs an index
    // and view IDs. The role stays disconnected until the server's reply is handled in
    // HandleClientInit.
    m_PacketStream.Reset();
    m_PacketStream.Write(static_cast<uint8_t>(kMsgClientInitRequest));
    m_PacketStream.Write(kNetworkProtocolVersion);
    // Stored before the request is sent, because the reply is accepted only from this address.
    m_ServerAddress = packet.systemAddress;
    if (!m_Peer->Send(&m_PacketStream, RakNet::kHighPriority, RakNet::kReliableOrdered, 0, m_ServerAddress, false))
        LogError(0, "Failed to send client init to server.");
    LogInfo(1, 0, "Connected to %s\n", m_ServerAddress.ToString().c_str());
}

void NetworkManager::HandleClientInitRequest(RakNet::BitStream& stream, const RakNet::PeerAddress& requester,
                                             bool relayed)
{
    int32_t version = 0;
    if (!stream.Read(version))
    {
        LogError(0, "Malformed client init request from %s", requester.ToString().c_str());
        return;
    }
    if (relayed)
    {
        // A relayed client never met the server's password check: the proxy carries the
        // password it was given, and the server holds it to the same password.
        bool hasPassword = false;
        std::string password;
        uint64_t length = 0;
        // The length comes from the wire, so before the buffer is sized it is held to 255 and to
        // what the packet still contains: 10 characters need 80 unread bits. If any of these
        // checks fails, the password goes into the comparison as empty text.
        if (stream.ReadBit(hasPassword) && hasPassword && stream.Read(length) && length <= 255 &&
            length * 8 <= stream.GetNumberOfUnreadBits())
        {
            password.resize(static_cast<size_t>(length));
            stream.ReadBits(reinterpret_cast<uint8_t*>(password.data()), password.size() * 8, false);
        }
        // Returns before a number, a slot or a batch is taken, so a refused client leaves no trace
        // in the tables.
        if (password != m_IncomingPassword)
        {
            LogError(0, "A proxied client at %s was refused: it did not give the server's password.",
                     requester.ToString().c_str());
            return;
        }
    }
    // Numbers only count up during a session and are not reused after a player leaves, so an old
    // index can never mean a newer player.
    m_PlayerCounter += 1;
    NetworkPlayerRecord record;
    record.playerIndex = m_PlayerCounter;
    LogInfo(2, 0, "Network protocol version %d connected", version);
    record.scopeSlot = AcquireScopeSlot();
    record.address = requester;
    record.groupMask = kAllGroups;
    if (relayed)
    {
        record.relayedThroughProxy = true;
        // The server's only real connection is the one to the proxy, so a relayed client is
        // recorded with the proxy's GUID. Relayed players are told apart by address and index.
        record.guid = m_Peer->GetGuidFromSystemAddress(m_ProxyAddress).ToString();
        LogInfo(1, 0, "Registering new proxied client %s", requester.ToString().c_str());
    }
    else
        record.guid = m_Peer->GetGuidFromSystemAddress(requester).ToString();
    m_Players.push_back(record);

    const uint32_t batchSize = m_Allocator.GetBatchSize();
    const uint32_t minimum = static_cast<uint32_t>(std::max(m_MinimumViewIDs, 0));
    // Rounds the wanted number of IDs up to whole batches, with at least one. For a minimum of 100
    // and batches of 50 this is 99 / 50 + 1 = 2; a minimum of 101 gives 3. A batch size of 0 is
    // handled apart to avoid dividing by it.
    const uint32_t batchCount = batchSize == 0 ? 1 : (minimum == 0 ? 0 : (minimum - 1) / batchSize) + 1;
    std::vector<uint32_t> batches;
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        const int64_t batch = m_Allocator.AssignBatch(record.playerIndex);
        if (batch < 0)
            break; // the numbering is exhausted: the client gets what is left
        batches.push_back(static_cast<uint32_t>(batch));
    }
    m_PacketStream.Reset();
    m_PacketStream.Write(static_cast<uint8_t>(kMsgClientInit));
    m_PacketStream.Write(kNetworkProtocolVersion);
    m_PacketStream.Write(m_PlayerIndex);
    m_PacketStream.Write(record.playerIndex);
    m_PacketStream.Write(batchSize);
    // Writes the number of batches actually assigned, which can be below the wanted count. The
    // client reads exactly that many, in the field order used here, so both handlers must change
    // together.
    m_PacketStream.Write(static_cast<uint32_t>(batches.size()));
    for (uint32_t batch : batches)
        m_PacketStream.Write(batch);
    LogInfo(2, 0, "Allocated %d batches of size %d for player %d", static_cast<int>(batches.size()),
            static_cast<int>(batchSize), record.playerIndex);
    // The identity goes out before the buffered calls, since the client needs its index and the
    // view ID owners to make sense of them.
    if (SendToPlayer(m_PacketStream, record, RakNet::kReliableOrdered))
        LogInfo(1, 0, "Sent initalization to player %d", record.playerIndex);
    else
        LogError(0, "Failed to send initialization message to new client");
    SendBufferedRPCs(record);
    // Comes last, so that scripts welcoming the player find it in the table with its batches and
    // its init message already sent.
    Notify(kOnPlayerConnected, record.playerIndex);
}

void NetworkManager::HandleClientInit(RakNet::Packet& packet)
{
    // Only the server this client connected to (or the proxy relaying it) hands out its
    // identity, and only once.
    const bool fromServer = m_UseProxy ? IsFromProxy(packet.systemAddress) : packet.systemAddress == m_ServerAddress;
    // The role is still disconnected at this point, so a second init message finds a client and is
    // refused. Nothing is accepted either before a connection has set the server address.
    if (m_PeerType != kNetworkDisconnected || !m_ServerAddress.IsAssigned() || !fromServer)
    {
        LogError(0, "Unhandled message %d from %s", kMsgClientInit, packet.systemAddress.ToString().c_str());
        return;
    }
    m_PacketStream.Reset();
    m_PacketStream.WriteBits(packet.data, packet.length * size_t{8});
    m_PacketStream.IgnoreBytes(1);
    int32_t version = 0, serverIndex = 0, ownIndex = 0;
    uint32_t batchSize = 0, batchCount = 0;
    // Everything is checked before any state changes. The batch count is held to the data that is
    // left, at 32 bits each: with 64 unread bits at most 2 batches are believed. That is why the
    // reads in the loop below need no check.
    if (!m_PacketStream.Read(version) || !m_PacketStream.Read(serverIndex) || !m_PacketStream.Read(ownIndex) ||
        !m_PacketStream.Read(batchSize) || !m_PacketStream.Read(batchCount) || ownIndex < 0 || ownIndex == serverIndex ||
        batchCount > m_PacketStream.GetNumberOfUnreadBits() / 32)
    {
        LogError(0, "Malformed initialization message from %s", packet.systemAddress.ToString().c_str());
        return;
    }
    // Clears the allocator before the batches come in, as a reset afterwards would drop them. It
    // also records which index is the server's and which is this client's.
    m_Allocator.Reset(batchSize, static_cast<uint32_t>(std::max(m_MinimumViewIDs, 0)), serverIndex, ownIndex);
    for (uint32_t i = 0; i < batchCount; ++i)
    {
        uint32_t batch = 0;
        m_PacketStream.Read(batch);
        m_Allocator.ReceiveBatch(batch);
    }
    m_PlayerIndex = ownIndex;
    // A client's table holds one entry, the server, and it uses scope slot 0. Incoming state is
    // matched against this entry.
    NetworkPlayerRecord server;
    server.playerIndex = serverIndex;
    server.scopeSlot = 0;
    server.address = packet.systemAddress;
    server.groupMask = kAllGroups;
    m_Players.push_back(server);
    if (m_ScopeSlots.empty())
        m_ScopeSlots.push_back(true);
    m_PeerType = kNetworkClient;
    m_SendGroupMask = kAllGroups;
    // From here on the proxy stands in for the server: sends go to it, and state and disconnects
    // are recognised by its address.
    if (m_UseProxy)
        m_ServerAddress = m_ProxyAddress;
    // Sent once role, index and server entry are set, so scripts can use the connection right
    // away.
    Notify(kOnConnectedToServer, 0, false);
    LogInfo(1, 0, "Set player ID to %d\n", m_PlayerIndex);
}

void NetworkManager::HandleDisconnection(RakNet::Packet& packet, uint8_t id)
{
    // A lost service connection must not be taken for a lost player or a lost server, so the
    // services are asked first.
    if (HandleServiceDisconnection(packet, id))
        return;
    if (IsServer())
    {
        const int32_t index = FindPlayerIndex(packet.systemAddress);
        if (index == kNoPlayerIndex)
        {
            // A connection that never finished its handshake leaves nothing behind.
            LogInfo(1, 0, "A connection that was not a player closed (%s)", packet.systemAddress.ToString().c_str());
            return;
        }
        LogInfo(1, 0, "A client has disconnected from this server. Player ID %d, IP %s", index,
                packet.systemAddress.ToString().c_str());
        RemovePlayer(packet.systemAddress);
        return;
    }
    // Only the loss of the server ends the session; other connections that close are ignored.
    // Scripts hear of it, with the message ID as the reason, before the role and the table are
    // reset.
    if (IsClient() && packet.systemAddress == m_ServerAddress)
    {
        LogInfo(1, 0, "The server has disconnected from the client. Most likely the server has shut down.");
        Notify(kOnDisconnectedFromServer, id);
        m_PeerType = kNetworkDisconnected;
        m_Players.clear();
    }
}

void NetworkManager::HandleStateMessage(const uint8_t* data, size_t length, const RakNet::PeerAddress& senderAddress)
{
    // The packet is copied into the shared stream, which every user resets first. What it held
    // before is lost.
    m_PacketStream.Reset();
    m_PacketStream.WriteBits(data, length * size_t{8});
    // Stays at -1 when the packet carries no time, so the receiver can tell that from a real
    // timestamp.
    double timestamp = -1.0;
    uint8_t first = 0;
    m_PacketStream.Read(first);
    if (first == RakNet::kPeerMsgTimestamp)
    {
        uint64_t time = 0;
        m_PacketStream.Read(time);
        // The peer's time is in milliseconds and the scripts' in seconds: 12500 becomes 12.5.
        timestamp = static_cast<double>(time) / 1000.0;
        m_PacketStream.Read(first);
    }
    const uint8_t id = first;
    NetworkViewID viewID;
    if (!viewID.Read(m_PacketStream))
    {
        LogError(0, "Malformed state update from %s", senderAddress.ToString().c_str());
        return;
    }
    NetworkView* view = FindView(viewID);
    if (view == nullptr)
    {
        LogError(0, "Received state update for view id' %s' but the NetworkView doesn't exist", viewID.ToString().c_str());
        return;
    }
    // On a client only the server is in the table, so this already turns away state from other
    // addresses. On the server it turns away connections that have not finished their handshake.
    NetworkPlayerRecord* sender = FindPlayer(senderAddress);
    if (sender == nullptr)
    {
        LogError(view->GetInstanceID(), "State update was received from someone else than the server. Packet was "
                                        "ignored. Sender was %s",
                 senderAddress.ToString().c_str());
        return;
    }
    // The mask belongs to the sender's record, so a group can be shut off for one player and stay
    // open for others. Group 3 is bit value 8.
    if ((sender->groupMask & (1u << view->GetGroup())) == 0)
    {
        LogInfo(1, view->GetInstanceID(),
                "Received state update for view '%s' and ignored it because the channel %d is disabled.\n",
                viewID.ToString().c_str(), view->GetGroup());
        return;
    }
    if (IsClient())
    {
        // The owner's copy is the authoritative one. Applying an update from outside would
        // overwrite it with older state.
        if (IsMine(viewID))
        {
            LogError(view->GetInstanceID(),
                     "State update for an object this players owns has been received. Packet was ignored.");
            return;
        }
        if (senderAddress != m_ServerAddress)
        {
            LogError(view->GetInstanceID(),
                     "State update was received from someone else than the server. Packet was ignored. Sender was %s",
                     senderAddress.ToString().c_str());
            return;
        }
    }
    else if (IsServer() && m_Allocator.FindOwner(viewID) != sender->playerIndex)
    {
        // A client speaks only for the views it owns.
        LogError(view->GetInstanceID(), "State update for view '%s' from player %d, who does not own it. Packet was "
                                        "ignored.",
                 viewID.ToString().c_str(), sender->playerIndex);
        return;
    }
    // The view learns the sender by player index and not by address, so scripts see the same
    // number as everywhere else.
    NetworkMessageInfo info;
    info.timestamp = timestamp;
    info.sender = sender->playerIndex;
    info.viewID = viewID;
    // The stream now stands right behind the view ID, where the view's own data begins. The
    // message ID goes along so that the view can tell an initial state from an ordinary update.
    view->ReceiveState(m_PacketStream, info, id);
}

void NetworkManager::HandleRemoveRPCs(RakNet::Packet& packet)
{
    // Only the server keeps other players' buffered calls, and only known players may ask.
    // Anything else is reported as an unhandled message.
    NetworkPlayerRecord* sender = FindPlayer(packet.systemAddress);
    if (!IsServer() || sender == nullptr)
    {
        LogError(0, "Unhandled message %d from %s", kMsgRemoveRPCs, packet.systemAddress.ToString().c_str());
        return;
    }
    RakNet::BitStream stream(packet.data, packet.length);
    stream.IgnoreBytes(1);
    int32_t playerIndex = 0;
    NetworkViewID viewID;
    uint32_t groupMask = 0;
    // The fields are read in the order index, view ID, group mask, and a short packet is dropped
    // before anything is removed.
    if (!stream.Read(playerIndex) || !viewID.Read(stream) || !stream.Read(groupMask))
    {
        LogError(0, "Malformed remove RPCs message from %s", packet.systemAddress.ToString().c_str());
        return;
    }
    // A client removes only the calls it made itself.
    if (playerIndex != sender->playerIndex)
    {
        LogError(0, "Player %d asked to remove the RPCs of player %d. Request was ignored.", sender->playerIndex,
                 playerIndex);
        return;
    }
    // Index, view and groups together select which of the player's calls are removed.
    RemoveRPCs(playerIndex, viewID, groupMask);
}
