/*
 * Registers the running game as a row in the master server's database and fetches the list of
 * other hosts. Registration goes through the network manager's peer, queries through a separate
 * query peer, and each has its own database client attached as a plug-in. Connecting is
 * asynchronous: a request made without a connection sets a pending flag, and ProcessPacket carries
 * it out once the connection is accepted. UpdateNetwork drives this by resending changed host
 * data, closing an idle query peer and handling its packets. Both paths share m_MasterAddress,
 * which a redirect can replace, and m_GameType.
 */
#include "Runtime/Network/Multiplayer/MasterServerInterface.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/Multiplayer/NetworkEndpoints.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Network/Multiplayer/NetworkTypes.h"
#include "Runtime/Network/Multiplayer/NetworkUtility.h"
#include "Runtime/Objects/MessageIdentifiers.h"

namespace
{
const uint8_t kClientHeader[3] = {2, 0, 0};
// Measured on GetNetworkTime from m_LastUpdateTime; RegisterHost silently drops a call that comes
// sooner than this after the last send.
constexpr double kRegistrationInterval = 2.0;
constexpr double kQueryPeerIdleSeconds = 20.0;
// The host row's cells, in order.
enum HostCell
{
    // These values index kHostCellNames as well as m_HostRow, so BuildHostRow has to push its
    // cells in exactly this order.
    kCellNat,
    kCellGameName,
    kCellConnectedPlayers,
    kCellPlayerLimit,
    kCellPasswordProtected,
    kCellAddresses,
    kCellPort,
    kCellComment,
    kHostCellCount,
};
const char* const kHostCellNames[kHostCellCount] = {
    "NAT", "Game name", "Connected players", "Player limit", "Password protected", "IP address", "Port", "Comment",
};
// Where the reply's cells are: the first four are the master server's own.
enum ReplyCell
{
    // Each index up to kReplyComment is the matching HostCell value plus 4: kCellPort is 6 and
    // kReplyPort is 10. kReplyGUID has no counterpart in the row a host sends.
    kReplyNat = 4,
    kReplyGameName = 5,
    kReplyConnectedPlayers = 6,
    kReplyPlayerLimit = 7,
    kReplyPassword = 8,
    kReplyAddresses = 9,
    kReplyPort = 10,
    kReplyComment = 11,
    kReplyGUID = 12,
};

// Updates, removals and queries share this setting. Ordered delivery keeps a row's removal from
// overtaking an update sent before it on the same peer.
RakNet::LightweightDatabaseClient::Delivery MasterDelivery()
{
    return {RakNet::kHighPriority, RakNet::kReliableOrdered, 0};
}

// The layer's logging policy, which the network manager holds.
void MasterError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The attribute lets the compiler check the arguments against the format. Its positions count from
// 1, and the level comes first, so the format is argument 2 and the values start at 3.
void MasterLog(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Falls back to level 0 without a manager, so the log functions still work while the managers are
// being torn down.
int32_t DebugLevel()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    return manager != nullptr ? manager->GetDebugLevel() : 0;
}

void MasterError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NetworkManager::LogWithPolicy(DebugLevel(), 0, true, 0, format, args);
    va_end(args);
}

void MasterLog(int32_t level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    NetworkManager::LogWithPolicy(DebugLevel(), level, false, 0, format, args);
    va_end(args);
}

RakNet::DatabaseUpdateCell NumberCell(const char* name, double value)
{
    RakNet::DatabaseUpdateCell cell;
    cell.column = name;
    cell.cell.present = true;
    cell.cell.kind = RakNet::kDatabaseCellNumber;
    cell.cell.number = value;
    return cell;
}

RakNet::DatabaseUpdateCell BytesCell(const char* name, RakNet::DatabaseCellKind kind, std::string bytes)
{
    RakNet::DatabaseUpdateCell cell;
    cell.column = name;
    cell.cell.present = true;
    cell.cell.kind = kind;
    cell.cell.bytes = std::move(bytes);
    return cell;
}

// Leaves out the present flag, since NumberCell and BytesCell both set it to true. The unused
// member of a cell keeps its default value, so comparing both number and bytes is enough for
// either kind.
bool SameCell(const RakNet::DatabaseUpdateCell& a, const RakNet::DatabaseUpdateCell& b)
{
    return a.column == b.column && a.cell.kind == b.cell.kind && a.cell.number == b.cell.number &&
           a.cell.bytes == b.cell.bytes;
}

// Turns a cell sent by the master server into an int, with 0 for an absent, non-numeric or
// out-of-range value. The bounds allow for truncation toward zero: 2147483647.9 becomes
// 2147483647, whereas 2147483648.0 is refused because converting it would be undefined behaviour.
// NaN and infinity are stopped by isfinite.
int32_t TruncatedNumber(const RakNet::DatabaseCell& cell)
{
    if (!cell.present || cell.kind != RakNet::kDatabaseCellNumber || !std::isfinite(cell.number) ||
        cell.number >= 2147483648.0 || cell.number <= -2147483649.0)
        return 0;
    return static_cast<int32_t>(cell.number);
}

// Number cells and absent cells give an empty string, so optional columns such as the comment need
// no test by the caller.
std::string CellText(const RakNet::DatabaseCell& cell)
{
    if (!cell.present || cell.kind == RakNet::kDatabaseCellNumber)
        return std::string();
    return std::string(cell.bytes.c_str()); // text up to its terminator
}
} // namespace

MasterServerInterface* GetMasterServerInterfacePtr()
{
    return ObjectCast<MasterServerInterface>(FindGameManager(kMasterServerInterfaceManagerSlot));
}

// Passes on the base class data only; the addresses, names and flags used here are run-time state
// and are not serialized.
template <class TransferFunction>
void MasterServerInterface::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(MasterServerInterface)

MasterServerInterface::MasterServerInterface(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_QueryPeer = RakNet::RakPeerInterface::GetInstance();
    m_MasterAddress.port = GetNetworkEndpoints().masterServerPort;
    // Both clients get the same header, so the master server sees the same client header on
    // registrations and on queries.
    m_QueryClient.SetClientHeader(kClientHeader, sizeof(kClientHeader));
    m_RegistrationClient.SetClientHeader(kClientHeader, sizeof(kClientHeader));
}

MasterServerInterface::~MasterServerInterface()
{
    ReleasePeers();
}

void MasterServerInterface::PrepareForDestroy()
{
    ReleasePeers();
    Super::PrepareForDestroy();
}

// Called from PrepareForDestroy and again from the destructor. Each pointer is set to null once
// dealt with, which makes the second call do nothing. The query peer is owned and destroyed here,
// while the registration peer belongs to the network manager and is only let go.
void MasterServerInterface::ReleasePeers()
{
    if (m_RegistrationPeer != nullptr)
    {
        // The network manager's peer may already be gone with its manager.
        NetworkManager* manager = GetNetworkManagerPtr();
        // Compares pointers before using m_RegistrationPeer, because a peer that the manager no
        // longer holds must not be dereferenced.
        if (manager != nullptr && manager->GetPeer() == m_RegistrationPeer)
            m_RegistrationPeer->DetachPlugin(&m_RegistrationClient);
        m_RegistrationPeer = nullptr;
    }
    if (m_QueryPeer != nullptr)
    {
        // The plug-in is a member of this object, so it is detached while the peer still exists.
        m_QueryPeer->DetachPlugin(&m_QueryClient);
        RakNet::RakPeerInterface::DestroyInstance(m_QueryPeer);
        m_QueryPeer = nullptr;
    }
}

void MasterServerInterface::ShutdownNetworkOnQuit()
{
    if (m_QueryPeer != nullptr)
        m_QueryPeer->Shutdown(100, 0, RakNet::kLowPriority);
    m_HostList.clear();
    m_MasterAddress = RakNet::kUnassignedPeerAddress;
    m_MasterAddress.port = kDefaultMasterServerPort;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    m_PendingRegistration = m_PendingQuery = m_PendingUpdate = false;
    m_RowID = -1;
    m_Registered = false;
    m_UpdateRate = 10;
    m_DedicatedServer = false;
}

// Looks the host up once and keeps the result: a nonzero binaryAddress counts as resolved. For
// that reason an address set by ProcessRedirect stays in use and is not overwritten by the
// configured one.
bool MasterServerInterface::ResolveMasterAddress()
{
    if (m_MasterAddress.binaryAddress != 0)
        return true;
    const NetworkEndpoints endpoints = GetNetworkEndpoints();
    if (!ResolveDefaultHost(m_MasterAddress, endpoints.masterServerHost.c_str(),
                            "Cannot resolve master server address, you must be connected to the internet before using "
                            "it or set the address to something accessible to you."))
        return false;
    m_MasterAddress.port = endpoints.masterServerPort;
    return true;
}

// ---- The frame ----

void MasterServerInterface::UpdateNetwork()
{
    if (m_QueryPeer == nullptr)
        return;
    ++m_UpdateCount;
    const double now = GetNetworkTime();
    // Refreshes the row once more than m_UpdateRate has passed since the last send; a rate of zero
    // or less turns this off. While a registration is pending nothing is sent, because the
    // accepted connection will send the full row anyway.
    if (m_UpdateRate > 0 && m_Registered && now - m_LastUpdateTime > m_UpdateRate && m_GameName.size() >= 2 &&
        !m_PendingRegistration)
        SendHostUpdate();
    // QueryHostList renews m_LastQueryTime, so the peer is closed only after 20 without a new
    // query. The next query starts it again through ConnectQueryPeer.
    if (m_QueryPeer->IsActive() && !m_Registered && !m_PendingRegistration && now - m_LastQueryTime > kQueryPeerIdleSeconds)
        m_QueryPeer->Shutdown(50, 0, RakNet::kLowPriority);
    // ReleasePeers sets m_QueryPeer to null, so the pointer is tested again after ProcessPacket,
    // both before the packet is given back and before the next Receive.
    while (m_QueryPeer != nullptr)
    {
        RakNet::Packet* packet = m_QueryPeer->Receive();
        if (packet == nullptr)
            break;
        ProcessPacket(*packet);
        if (m_QueryPeer != nullptr)
            m_QueryPeer->DeallocatePacket(packet);
    }
}

// ---- Connections ----

bool MasterServerInterface::ConnectQueryPeer()
{
    if (!ResolveMasterAddress())
        return false;
    if (!m_QueryPeer->IsActive() && !m_QueryPeer->Startup(1, 30, 0, ""))
    {
        NetworkManager::Notify(kOnFailedToConnectToMasterServer, -2);
        return false;
    }
    m_QueryPeer->AttachPlugin(&m_QueryClient);
    if (!m_QueryPeer->Connect(m_MasterAddress.ToString(false).c_str(), m_MasterAddress.port, nullptr, 0, 12, 500))
    {
        if (m_QueryPeer->NumberOfConnections() >= m_QueryPeer->GetMaximumIncomingConnections())
            MasterLog(0, "Internal error while connecting to master server. Too many connected peers.");
        else
        {
            MasterLog(0, "Internal error while attempting to connect to master server.");
            NetworkManager::Notify(kOnFailedToConnectToMasterServer, -3);
        }
        return false;
    }
    return true;
}

// True only when the manager's peer is already connected, so the caller may send right away. False
// means either a failure or an attempt just begun; in the second case m_PendingRegistration is set
// and ProcessPacket calls RegisterHost once the connection is accepted.
bool MasterServerInterface::ConnectForRegistration()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr || !ResolveMasterAddress())
        return false;
    RakNet::RakPeerInterface* peer = manager->GetPeer();
    if (peer->IsActive() && peer->IsConnected(m_MasterAddress))
        return true;
    if (!peer->Connect(m_MasterAddress.ToString(false).c_str(), m_MasterAddress.port, nullptr, 0, 12, 500))
    {
        MasterError("Internal error while attempting to connect to master server\n");
        NetworkManager::Notify(kOnFailedToConnectToMasterServer, -5);
        return false;
    }
    MasterLog(1, "Attempting to connect to master server at %s:%d", m_MasterAddress.ToString(false).c_str(),
              m_MasterAddress.port);
    m_PendingRegistration = true;
    return false;
}

// ---- Registration ----

bool MasterServerInterface::BuildHostRow()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager == nullptr)
        return false;
    RakNet::RakPeerInterface* peer = manager->GetPeer();
    char addresses[kInterfaceAddressBufferSize] = {};
    const int count = GetInterfaceAddresses(addresses);
    if (count <= 0)
        MasterError("Could not retrieve internal IP address. Host registration failed.");
    // A server that is not dedicated counts itself as a player. With 3 players and a connection
    // limit of 8 the row says 4 of 9; a dedicated server says 3 of 8.
    const int32_t self = m_DedicatedServer ? 0 : 1;
    std::vector<RakNet::DatabaseUpdateCell> row;
    row.push_back(NumberCell(kHostCellNames[kCellNat], manager->IsNatPunchthroughInUse() ? 1 : 0));
    row.push_back(BytesCell(kHostCellNames[kCellGameName], RakNet::kDatabaseCellText, m_GameName));
    // The players (the peer's other connections are the services it uses).
    row.push_back(NumberCell(kHostCellNames[kCellConnectedPlayers], static_cast<double>(manager->GetPlayers().size()) + self));
    row.push_back(NumberCell(kHostCellNames[kCellPlayerLimit], manager->GetMaxConnections() + self));
    row.push_back(NumberCell(kHostCellNames[kCellPasswordProtected], peer->HasIncomingPassword() ? 1 : 0));
    // Holds count slots of fixed size, one per local address, which ProcessQueryReply splits again
    // by the same slot size. The max keeps a negative count from becoming a huge length when cast
    // to size_t.
    row.push_back(BytesCell(kHostCellNames[kCellAddresses], RakNet::kDatabaseCellBinary,
                            std::string(addresses, static_cast<size_t>(std::max(count, 0)) * kInterfaceAddressSlotSize)));
    row.push_back(NumberCell(kHostCellNames[kCellPort], peer->GetInternalID().port));
    row.push_back(BytesCell(kHostCellNames[kCellComment], RakNet::kDatabaseCellText, m_Comment));
    // Differing sizes count as a change, which is the case when m_HostRow is empty. Clearing
    // m_HostRow is therefore the way to force the next row out.
    bool same = row.size() == m_HostRow.size();
    for (size_t i = 0; same && i < row.size(); ++i)
        same = SameCell(row[i], m_HostRow[i]);
    if (same)
        return false;
    m_HostRow = std::move(row);
    return true;
}

// Sends the current m_HostRow, so BuildHostRow has to run first. With withRowId the row known by
// m_RowID is updated; without it the row goes out as a new one.
void MasterServerInterface::SendRowUpdate(bool withRowId)
{
    m_RegistrationClient.UpdateRow(m_GameType.c_str(), "", 1, withRowId, static_cast<uint32_t>(m_RowID), m_HostRow,
                                   MasterDelivery(), m_MasterAddress);
}

void MasterServerInterface::RegisterHost(const std::string& gameType, const std::string& gameName,
                                         const std::string& comment)
{
    const double now = GetNetworkTime();
    // Returns without a notification, since a pending registration is completed by ProcessPacket
    // and a call inside the interval is simply dropped.
    if (m_PendingRegistration || now - m_LastUpdateTime < kRegistrationInterval)
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    if (gameType.empty())
    {
        MasterError("Empty game type given during host registration, aborting");
        NetworkManager::Notify(kOnMasterServerEvent, kMasterServerRegistrationFailedGameType);
        return;
    }
    if (gameName.empty())
    {
        MasterError("Empty game name given during host registration, aborting");
        NetworkManager::Notify(kOnMasterServerEvent, kMasterServerRegistrationFailedGameName);
        return;
    }
    // The row advertises this port, so the peer must be running as a server with a port before
    // anything is registered.
    if (manager == nullptr || !manager->GetPeer()->IsActive() || manager->GetPeer()->GetInternalID().port == 0 ||
        !manager->IsServer())
    {
        MasterError("It's not possible to register a host until it is running.");
        NetworkManager::Notify(kOnMasterServerEvent, kMasterServerRegistrationFailedNoServer);
        return;
    }
    // Stored before connecting, because a registration that has to wait for the connection is
    // later repeated from these members.
    m_GameType = gameType;
    m_GameName = gameName;
    m_Comment = comment;
    // The manager's peer may differ from the one used last time, so the client is attached to the
    // current one. This happens before the first send, which needs the plug-in in place.
    if (m_RegistrationPeer != manager->GetPeer())
    {
        m_RegistrationPeer = manager->GetPeer();
        m_RegistrationPeer->AttachPlugin(&m_RegistrationClient);
    }
    if (!ConnectForRegistration())
        return;
    // The result is ignored on purpose of the flow here: a registration sends the row even if it
    // equals the last one, unlike SendHostUpdate.
    BuildHostRow();
    m_LastUpdateTime = now;
    SendRowUpdate(false);
    MasterLog(2,
              "Sent host registration to master server, registering a %sNAT assisted game as\n \"%s\", %d, %d, %s, "
              "\"%s\"",
              manager->IsNatPunchthroughInUse() ? "" : "non-", m_GameName.c_str(),
              static_cast<int>(m_HostRow[kCellConnectedPlayers].cell.number),
              static_cast<int>(m_HostRow[kCellPlayerLimit].cell.number),
              m_HostRow[kCellPasswordProtected].cell.number != 0 ? "password protected" : "not password protected",
              m_Comment.c_str());
    // Set on sending, which lets UpdateNetwork begin its refreshes. The success event comes later,
    // with the row identifier.
    m_Registered = true;
}

void MasterServerInterface::SendHostUpdate()
{
    if (m_PendingUpdate)
    {
        MasterLog(1, "Still waiting for a master server reponse to another host update, ignoring this update.");
        return;
    }
    if (!ConnectForRegistration())
        return;
    // An unchanged row leaves m_LastUpdateTime as it is, so the comparison is made again on the
    // next frame and a change goes out as soon as it is seen.
    if (!BuildHostRow())
        return;
    m_LastUpdateTime = GetNetworkTime();
    // The value -1 stands for no identifier received yet. Such a row is sent without one, as in a
    // registration.
    if (m_RowID != -1)
    {
        SendRowUpdate(true);
        MasterLog(1, "Sent host update to master server with identifier %d", m_RowID);
    }
    else
    {
        SendRowUpdate(false);
        MasterLog(1, "Sent new host update to master server");
    }
    m_Registered = true;
}

// Asks the master server to drop the row if it is connected and the row is known; the local state
// is cleared in either case. The removal needs m_GameType, m_RowID and the attached client, so it
// comes before the detaching and clearing.
void MasterServerInterface::UnregisterHost()
{
    NetworkManager* manager = GetNetworkManagerPtr();
    if (manager != nullptr && m_MasterAddress.binaryAddress != 0 && manager->GetPeer()->IsConnected(m_MasterAddress) &&
        m_RowID != -1)
        m_RegistrationClient.RemoveRow(m_GameType.c_str(), "", static_cast<uint32_t>(m_RowID), MasterDelivery(),
                                       m_MasterAddress);
    if (manager != nullptr && m_RegistrationPeer != nullptr && m_RegistrationPeer == manager->GetPeer())
        m_RegistrationPeer->DetachPlugin(&m_RegistrationClient);
    m_RegistrationPeer = nullptr;
    m_RowID = -1;
    m_GameType.clear();
    m_GameName.clear();
    m_Comment.clear();
    // Without this, registering the same data later would compare equal to the old row.
    m_HostRow.clear();
    m_Registered = false;
}

// ---- Queries ----

void MasterServerInterface::SendQuery()
{
    m_QueryClient.QueryTable(m_GameType.c_str(), "", MasterDelivery(), m_MasterAddress);
}

void MasterServerInterface::QueryHostList(const std::string& gameType)
{
    // Renewed even when the call goes no further, so repeated requests keep UpdateNetwork from
    // closing the query peer as idle.
    m_LastQueryTime = GetNetworkTime();
    if (m_PendingQuery)
        return;
    if (gameType.empty())
    {
        MasterLog(0, "Empty game type given in QueryHostList(), aborting query.");
        return;
    }
    // ProcessQueryReply copies this type into each host it lists, and a query that waits for its
    // connection reads it when it is sent.
    m_GameType = gameType;
    if (m_QueryPeer->IsActive() && m_MasterAddress.binaryAddress != 0 && m_QueryPeer->IsConnected(m_MasterAddress))
    {
        SendQuery();
        return;
    }
    // The flag is set only if an attempt has begun. Set after a failure, it would make later calls
    // return early with no connection message to clear it.
    if (ConnectQueryPeer())
        m_PendingQuery = true;
}

void MasterServerInterface::DisconnectQueryPeer()
{
    if (m_QueryPeer == nullptr)
        return;
    m_QueryPeer->Shutdown(200, 0, RakNet::kLowPriority);
    m_QueryPeer->DetachPlugin(&m_QueryClient);
}

// ---- Messages ----

void MasterServerInterface::ProcessPacket(RakNet::Packet& packet)
{
    // The first byte is the message type, so an empty packet has nothing to dispatch on.
    if (packet.length == 0 || packet.data == nullptr)
        return;
    NetworkManager* manager = GetNetworkManagerPtr();
    const bool server = manager != nullptr && manager->IsServer();
    const std::string from = packet.systemAddress.ToString();
    const uint8_t id = packet.data[0];
    switch (id)
    {
        case RakNet::kPeerMsgConnectionAccepted:
            MasterLog(1, "Connected to master server at %s", from.c_str());
            if (m_PendingRegistration)
            {
                // Cleared first, because RegisterHost returns at once while a registration is
                // pending.
                m_PendingRegistration = false;
                const std::string type = m_GameType, name = m_GameName, comment = m_Comment;
                // Moves the last send far into the past, so that the minimum interval in
                // RegisterHost does not drop this postponed registration.
                m_LastUpdateTime = -1000.0;
                RegisterHost(type, name, comment);
            }
            if (m_PendingQuery)
            {
                m_PendingQuery = false;
                SendQuery();
            }
            if (m_PendingUpdate)
            {
                m_PendingUpdate = false;
                SendHostUpdate();
            }
            return;
        case RakNet::kPeerMsgConnectionAttemptFailed:
            MasterError("Failed to connect to master server at %s", from.c_str());
            NetworkManager::Notify(kOnFailedToConnectToMasterServer, id);
            m_PendingRegistration = m_PendingUpdate = m_Registered = false;
            return;
        case RakNet::kPeerMsgAlreadyConnected:
            MasterError("Already connected to the master server, the server probably hasn't cleaned up because of an "
                        "abrupt disconnection.");
            NetworkManager::Notify(kOnFailedToConnectToMasterServer, id);
            m_PendingQuery = false;
            return;
        case RakNet::kPeerMsgDisconnectionNotice:
            MasterLog(1, "Disconnected from master server");
            NetworkManager::Notify(kOnDisconnectedFromMasterServer, id);
            m_PendingQuery = false;
            return;
        case RakNet::kPeerMsgConnectionLost:
            // A server restores its registration by itself and raises no disconnect event; a
            // client is told and has its pending query dropped.
            if (server)
            {
                MasterLog(1, "Lost connection to master server, reconnecting and resending host info");
                m_PendingRegistration = m_PendingUpdate = m_Registered = false;
                // The emptied row makes BuildHostRow report a change, so an otherwise identical
                // row is sent again.
                m_HostRow.clear();
                SendHostUpdate();
            }
            else
            {
                MasterError("Connection with master server lost");
                NetworkManager::Notify(kOnDisconnectedFromMasterServer, id);
                m_PendingQuery = false;
            }
            return;
        case RakNet::kPeerMsgBanned:
            MasterError("Temporarily banned from the master server");
            NetworkManager::Notify(kOnFailedToConnectToMasterServer, id);
            return;
        case RakNet::kDatabaseMsgQueryResult:
            ProcessQueryReply(packet);
            return;
        case RakNet::kDatabaseMsgUnknownTable:
            MasterError("Unkown game type");
            return;
        case RakNet::kDatabaseMsgIncorrectPassword:
            MasterError("Incorrect master server password");
            return;
        case RakNet::kMasterMsgRowIdentifier:
        {
            // The message type takes the first byte and is skipped before the identifier is read.
            // The number kept here is what later updates and the removal name the row by.
            RakNet::BitStream stream(packet.data, packet.length);
            stream.IgnoreBytes(1);
            uint32_t row = 0;
            if (!stream.Read(row))
            {
                MasterError("Unknown message from master server (%s) %d", from.c_str(), id);
                return;
            }
            MasterLog(1, "Received identifier %u from master server", row);
            NetworkManager::Notify(kOnMasterServerEvent, kMasterServerRegistrationSucceeded);
            m_RowID = static_cast<int32_t>(row);
            return;
        }
        case RakNet::kMasterMsgRedirect:
            ProcessRedirect(packet);
            return;
        case RakNet::kMasterMsgText:
        {
            RakNet::BitStream stream(packet.data, packet.length);
            stream.IgnoreBytes(1);
            uint32_t length = 0;
            // Compares the announced length with the bytes really left before allocating. With 72
            // unread bits, a length of 9 passes and 10 is refused.
            if (!stream.Read(length) || length > stream.GetNumberOfUnreadBits() / 8)
            {
                MasterError("Unknown message from master server (%s) %d", from.c_str(), id);
                return;
            }
            if (length >= 1)
            {
                std::string text(length, '\0');
                // The size_t factor makes the product a size_t instead of a 32-bit value.
                stream.ReadBits(reinterpret_cast<uint8_t*>(text.data()), length * size_t{8}, false);
                MasterLog(0, "Message from master server: %s", text.c_str());
            }
            return;
        }
        default:
            MasterError("Unknown message from master server (%s) %d", from.c_str(), id);
            return;
    }
}

void MasterServerInterface::ProcessQueryReply(RakNet::Packet& packet)
{
    MasterLog(1, "Incoming host list query response from master server.");
    RakNet::BitStream stream(packet.data, packet.length);
    stream.IgnoreBytes(1);
    RakNet::DatabaseTable table;
    const bool read = RakNet::DeserializeDatabaseTable(stream, table);
    // The old list goes even if the reply is malformed, so hosts from an earlier query are never
    // mixed with new ones. The received event at the end is raised either way.
    m_HostList.clear();
    if (!read)
        MasterError("Received malformed data in the host list from the master server\n");
    for (const RakNet::DatabaseRow& row : table.rows)
    {
        // The row needs at least 13 cells, since kReplyGUID, the highest index read below, is 12.
        if (row.cells.size() <= kReplyGUID)
        {
            MasterError("Received malformed data in the host list from the master server\n");
            continue;
        }
        const RakNet::DatabaseCell& addresses = row.cells[kReplyAddresses];
        const int32_t port = TruncatedNumber(row.cells[kReplyPort]);
        // A host without name, identifier, addresses or port cannot be listed, and is skipped
        // while the remaining rows are still read. A port cell that is absent or not a number has
        // already become 0.
        if (!row.cells[kReplyGameName].present || !row.cells[kReplyGUID].present || !addresses.present ||
            addresses.bytes.empty() || port == 0)
        {
            MasterError("Received malformed data in the host list from the master server\n");
            continue;
        }
        HostData host;
        host.useNat = TruncatedNumber(row.cells[kReplyNat]);
        host.gameType = m_GameType;
        host.gameName = CellText(row.cells[kReplyGameName]);
        host.connectedPlayers = TruncatedNumber(row.cells[kReplyConnectedPlayers]);
        host.playerLimit = TruncatedNumber(row.cells[kReplyPlayerLimit]);
        host.passwordProtected = TruncatedNumber(row.cells[kReplyPassword]) != 0;
        host.port = port;
        host.comment = CellText(row.cells[kReplyComment]);
        host.guid = CellText(row.cells[kReplyGUID]);
        // A size that is not a whole number of slots makes the division unreliable, so the host is
        // listed without addresses.
        if (addresses.bytes.size() % kInterfaceAddressSlotSize != 0)
            MasterLog(0, "Malformed data inside IP information packet. Size was %f",
                      static_cast<double>(addresses.bytes.size()));
        else
            for (size_t offset = 0; offset < addresses.bytes.size(); offset += kInterfaceAddressSlotSize)
            {
                const char* slot = addresses.bytes.data() + offset;
                // A full slot may have no terminator, so the search stops at the slot's size. An
                // empty slot ends the list.
                const size_t length = strnlen(slot, kInterfaceAddressSlotSize);
                if (length == 0)
                    break;
                host.ip.emplace_back(slot, length);
            }
        m_HostList.push_back(std::move(host));
    }
    NetworkManager::Notify(kOnMasterServerEvent, kMasterServerHostListReceived);
}

void MasterServerInterface::ProcessRedirect(RakNet::Packet& packet)
{
    RakNet::BitStream stream(packet.data, packet.length);
    stream.IgnoreBytes(1);
    RakNet::PeerAddress master, facilitator;
    // Both addresses are read before any state changes, so a truncated message leaves the current
    // master server and facilitator in place.
    if (!RakNet::ReadAddress(stream, master) || !RakNet::ReadAddress(stream, facilitator))
    {
        MasterError("Unknown message from master server (%s) %d", packet.systemAddress.ToString().c_str(),
                    RakNet::kMasterMsgRedirect);
        return;
    }
    NetworkManager* manager = GetNetworkManagerPtr();
    // Kept because m_MasterAddress is overwritten below, while the old address is still needed to
    // close the server's connection to it.
    const RakNet::PeerAddress previous = m_MasterAddress;
    if (manager != nullptr)
    {
        manager->MoveFacilitator(facilitator);
        manager->SetPreviousMasterAddress(previous);
    }
    m_MasterAddress = master;
    // These flags refer to the old master server. Left set, a pending registration would hold back
    // the periodic refresh and make RegisterHost return early.
    m_PendingRegistration = m_PendingUpdate = m_Registered = false;
    if (manager != nullptr && manager->IsServer())
    {
        // Closes only the connection to the old master server, since the peer also carries the
        // game's players. SendHostUpdate then connects the same peer to the new address.
        manager->GetPeer()->CloseConnection(previous, true, 0, RakNet::kLowPriority);
        MasterLog(0, "Redirecting master server host updates to %s", master.ToString().c_str());
        MasterLog(0, "Changing facilitator location to %s", facilitator.ToString().c_str());
        m_HostRow.clear();
        SendHostUpdate();
        return;
    }
    MasterLog(0, "Redirecting master server host list queries to %s", master.ToString().c_str());
    MasterLog(0, "Changing facilitator location to %s", facilitator.ToString().c_str());
    // The query peer has no players to keep, so it is shut down whole. Being inactive, it makes
    // QueryHostList go through ConnectQueryPeer, which starts it, attaches the client again and
    // connects to the new address.
    m_QueryPeer->Shutdown(200, 0, RakNet::kLowPriority);
    m_QueryPeer->DetachPlugin(&m_QueryClient);
    const std::string type = m_GameType;
    // QueryHostList returns early while a query is pending, so the flag must be cleared before the
    // query is repeated at the new server.
    m_PendingQuery = false;
    QueryHostList(type);
}
