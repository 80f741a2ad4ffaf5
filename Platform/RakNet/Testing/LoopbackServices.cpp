/*
 * Runs small services on a peer of their own so that networking code can be exercised without
 * leaving the machine. A single loop drives every service: on its own thread it takes the lock,
 * runs posted tasks, hands each received message to the service's handler and then sleeps briefly
 * with the lock released. Handlers therefore touch service state without locking, while calls from
 * other threads either lock to read or set a value or post a task when something must be sent. The
 * handlers tell messages apart by their first byte, parse the rest as a bit stream and drop a
 * request that ends too early.
 */
#include "Platform/RakNet/Testing/LoopbackServices.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "Platform/RakNet/NatPunchthroughClient.h"

namespace RakNet::testing
{
namespace
{
// First bytes of the proxy's messages. 132 and 133 come from clients and 134 from servers; 135
// marks what the proxy passes on to a server, and 136 is both a server's registration and the
// answer to it.
constexpr uint8_t kProxyClientInitRequest = 132;
constexpr uint8_t kProxyClientRelay = 133;
constexpr uint8_t kProxyServerRelay = 134;
constexpr uint8_t kProxyRelayed = 135;
constexpr uint8_t kProxyServerInit = 136;
constexpr uint8_t kClientInitRequest = 131;
constexpr uint8_t kTesterRequest = 253;
constexpr uint8_t kTesterPortBlocked = 254;
constexpr uint8_t kTesterNatClass = 108;

// Wraps whole bytes for SendReliable; a length of 0 gives an empty stream, and a length of 2
// writes 16 bits.
BitStream BytesStream(const uint8_t* bytes, size_t length)
{
    BitStream stream;
    if (length > 0)
        stream.WriteBits(bytes, length * size_t{8}, false);
    return stream;
}

} // namespace

// The position of a name matters: BuildTable uses the same index for the cell kinds, for the cells
// it fills itself (0 to 3 and 12) and for those taken from updates (4 to 11). The spelling matters
// too, because an update's cell finds its column by comparing names.
const char* const kMasterServerColumns[13] = {
    "System address", "System port", "Row", "Last update", "NAT", "Game name", "Connected players",
    "Player limit", "Password protected", "IP address", "Port", "Comment", "GUID",
};

// ---- The service's frame ----

LoopbackService::~LoopbackService()
{
    // For the services derived here this finds nothing left to stop, since their destructors have
    // already called Stop while their Handle could still be called.
    Stop();
}

// Calling it again while the service runs returns true and leaves the running peer and its
// password as they were.
bool LoopbackService::Start(const char* password)
{
    if (m_Peer != nullptr)
        return true;
    m_Peer = RakPeerInterface::GetInstance();
    if (!m_Peer->Startup(64, 1, 0, "127.0.0.1"))
    {
        // Resetting the pointer keeps a failed start from looking like a running one, so Start can
        // be tried again and Stop returns at once.
        RakPeerInterface::DestroyInstance(m_Peer);
        m_Peer = nullptr;
        return false;
    }
    if (password != nullptr)
        m_Peer->SetIncomingPassword(password, static_cast<int>(std::strlen(password)));
    // Both are copied before the thread exists, which is why the getters can return them without
    // the lock.
    m_Address = m_Peer->GetInternalID();
    m_GUID = m_Peer->GetMyGUID();
    // Set before the thread starts; otherwise Run could see false and return without a single
    // turn.
    m_Running = true;
    m_Thread = std::thread([this] { Run(); });
    return true;
}

// The thread is joined before the peer is shut down and destroyed, because Run uses the peer until
// its last turn ends. Tasks still queued at that point stay in m_Tasks and run after a later
// Start.
void LoopbackService::Stop()
{
    if (m_Peer == nullptr)
        return;
    m_Running = false;
    if (m_Thread.joinable())
        m_Thread.join();
    m_Peer->Shutdown(0);
    RakPeerInterface::DestroyInstance(m_Peer);
    m_Peer = nullptr;
}

std::vector<uint8_t> LoopbackService::GetReceivedIdentifiers() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Received;
}

// Must not be called from Handle, Tick or a task: they run while Run holds m_Mutex, which is not
// recursive. The same goes for the public calls that take the lock.
void LoopbackService::Post(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Tasks.push_back(std::move(task));
}

// Everything goes out on ordering channel 0, so messages to one receiver arrive in the order they
// were sent. It needs a started peer, and the services call it only on their own thread.
bool LoopbackService::SendReliable(const BitStream& stream, const PeerAddress& to)
{
    return m_Peer->Send(&stream, kHighPriority, kReliableOrdered, 0, to, false);
}

void LoopbackService::Run()
{
    while (m_Running)
    {
        {
            // Held for the whole turn, so a caller on another thread sees the state before or
            // after a turn and never in the middle of a message.
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (auto& task : m_Tasks)
                task();
            m_Tasks.clear();
            while (Packet* packet = m_Peer->Receive())
            {
                // The handlers read data[0] without a check and rely on this one.
                if (packet->length > 0)
                {
                    m_Received.push_back(packet->data[0]);
                    Handle(*packet);
                }
                // The packet is gone after this, so a handler has to copy whatever it wants to
                // keep.
                m_Peer->DeallocatePacket(packet);
            }
            Tick();
        }
        // Sleeping outside the locked block gives callers waiting for the lock their chance
        // between turns.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---- NAT facilitator ----

void LoopbackNatFacilitator::Handle(Packet& packet)
{
    if (packet.data[0] != kNatMsgPunchthroughRequest)
        return;
    BitStream in(packet.data, packet.length);
    in.IgnoreBytes(1);
    PeerGUID target;
    if (!in.Read(target.g))
        return;
    // Only a peer connected to this facilitator can be found; otherwise the asker gets its
    // target's identity back with the not-connected message.
    const PeerAddress targetAddress = Peer().GetSystemAddressFromGuid(target);
    if (!targetAddress.IsAssigned())
    {
        BitStream reply;
        reply.Write(static_cast<uint8_t>(kNatMsgTargetNotConnected));
        reply.Write(target.g);
        SendReliable(reply, packet.systemAddress);
        return;
    }
    // Each side receives the other's identity and its address as this peer sees it. The last byte
    // is 1 for the side that asked and 0 for the side that was asked for, so the two can take
    // different roles.
    auto tell = [&](const PeerAddress& to, const PeerGUID& other, const PeerAddress& otherAddress, bool asked) {
        BitStream notice;
        notice.Write(static_cast<uint8_t>(kNatMsgConnectNow));
        notice.Write(other.g);
        WriteAddress(notice, otherAddress);
        notice.Write(static_cast<uint8_t>(asked ? 1 : 0));
        SendReliable(notice, to);
    };
    tell(packet.systemAddress, target, targetAddress, true);
    tell(targetAddress, packet.guid, packet.systemAddress, false);
}

// ---- Relay proxy ----

void LoopbackProxyServer::SetRelayPort(uint16_t port)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_RelayPort = port;
}

std::vector<std::string> LoopbackProxyServer::GetRelayedPasswords() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Passwords;
}

// The server receives 135, the client's address and then the message, so it can tell apart clients
// that share its one connection to the proxy. A client not yet bound to a server, or an empty
// message, is dropped.
void LoopbackProxyServer::ForwardToServer(const PeerAddress& client, const uint8_t* message, size_t length)
{
    auto found = m_ClientServer.find(client);
    if (found == m_ClientServer.end() || length == 0)
        return;
    BitStream out;
    out.Write(kProxyRelayed);
    WriteAddress(out, client);
    out.WriteBits(message, length * size_t{8}, false);
    SendReliable(out, found->second);
}

void LoopbackProxyServer::Handle(Packet& packet)
{
    const uint8_t id = packet.data[0];
    const PeerAddress from = packet.systemAddress;
    const bool isServer = std::find(m_Servers.begin(), m_Servers.end(), from) != m_Servers.end();
    switch (id)
    {
        case kPeerMsgNewIncomingConnection:
            return;
        case kPeerMsgDisconnectionNotice:
        case kPeerMsgConnectionLost:
            if (isServer)
                m_Servers.erase(std::find(m_Servers.begin(), m_Servers.end(), from));
            else if (m_ClientServer.count(from) != 0)
            {
                // The server has no connection to the client that could report the loss, so the
                // proxy sends a one-byte notice in the client's name. This must come before the
                // erase, because ForwardToServer looks the server up in that map.
                const uint8_t gone = kPeerMsgDisconnectionNotice;
                ForwardToServer(from, &gone, 1);
                m_ClientServer.erase(from);
            }
            return;
        case kProxyServerInit:
        {
            // A server that registers again is not listed twice, but it is answered again with the
            // relay port set at that moment.
            if (!isServer)
                m_Servers.push_back(from);
            BitStream reply;
            reply.Write(kProxyServerInit);
            reply.Write(static_cast<int32_t>(1));
            reply.Write(m_RelayPort);
            SendReliable(reply, from);
            return;
        }
        case kProxyClientInitRequest:
        {
            BitStream in(packet.data, packet.length);
            in.IgnoreBytes(1);
            int32_t proxyVersion = 0, networkVersion = 0;
            PeerAddress server;
            bool hasPassword = false, nat = false;
            std::string password;
            // The fields are a version, the server's address, a password flag of one bit, the
            // password's length and bytes if the flag is set, a NAT bit and the network version.
            // After the flag nothing is byte-aligned, so the rest has to be read through the
            // stream.
            if (!in.Read(proxyVersion) || !ReadAddress(in, server) || !in.ReadBit(hasPassword))
                return;
            if (hasPassword)
            {
                uint64_t length = 0;
                // The limit of 255 is tested first so that the multiplication cannot wrap: a
                // length of 2^61 times 8 would become 0 and pass the second test. A length of 10
                // then needs 80 unread bits before the string is resized.
                if (!in.Read(length) || length > 255 || length * 8 > in.GetNumberOfUnreadBits())
                    return;
                password.resize(static_cast<size_t>(length));
                in.ReadBits(reinterpret_cast<uint8_t*>(password.data()), password.size() * 8, false);
            }
            if (!in.ReadBit(nat) || !in.Read(networkVersion))
                return;
            // The server is named by its own address or by the proxy's address and its relay port.
            PeerAddress target;
            // There is no break, so the last match wins. When a client names the proxy's address
            // and relay port, every candidate matches and the client gets the server that
            // registered last.
            for (const PeerAddress& candidate : m_Servers)
                if (candidate == server || (server.binaryAddress == GetAddress().binaryAddress && server.port == m_RelayPort))
                    target = candidate;
            if (!target.IsAssigned())
                return;
            // From here on the client's other messages follow this entry; a new request replaces
            // it.
            m_ClientServer[from] = target;
            m_Passwords.push_back(password);
            // The request is rebuilt in the form a server gets from a direct client, with the
            // network version ahead of the password and without the server's address or the NAT
            // bit. The flag bit leaves the last byte partly filled, so it is the count of bytes
            // used that gets forwarded.
            BitStream inner;
            inner.Write(kClientInitRequest);
            inner.Write(static_cast<int32_t>(1));
            inner.Write(networkVersion);
            inner.WriteBit(hasPassword);
            if (hasPassword)
            {
                inner.Write(static_cast<uint64_t>(password.size()));
                inner.WriteBits(reinterpret_cast<const uint8_t*>(password.data()), password.size() * 8, false);
            }
            ForwardToServer(from, inner.GetData(), inner.GetNumberOfBytesUsed());
            return;
        }
        case kProxyClientRelay:
            // Only the identifier is stripped. The length is at least 1 here, so the subtraction
            // cannot wrap, and a bare identifier becomes an empty message that ForwardToServer
            // drops.
            ForwardToServer(from, packet.data + 1, packet.length - 1);
            return;
        case kProxyServerRelay:
        {
            if (!isServer)
                return;
            BitStream in(packet.data, packet.length);
            in.IgnoreBytes(1);
            PeerAddress client;
            // The identifier and the client's address take 7 bytes, so a packet of 7 carries no
            // message, while one of 10 passes its last 3 bytes to the client.
            if (!ReadAddress(in, client) || packet.length <= 7)
                return;
            auto found = m_ClientServer.find(client);
            // A server reaches only the clients bound to it, not those of another server on the
            // same proxy.
            if (found == m_ClientServer.end() || found->second != from)
                return;
            SendReliable(BytesStream(packet.data + 7, packet.length - 7), client);
            return;
        }
        default:
            // Anything else a client sends (remote calls) goes to its server as it is.
            if (!isServer)
                ForwardToServer(from, packet.data, packet.length);
            return;
    }
}

// ---- Connection tester ----

void LoopbackConnectionTester::SetNatClass(uint8_t natClass)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_NatClass = natClass;
}

void LoopbackConnectionTester::SetSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Silent = silent;
}

void LoopbackConnectionTester::SetConnectBackPort(uint16_t port)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_ConnectBackPort = port;
}

// A reachability test spans several messages: the request starts a connection back, and its
// outcome arrives later as a message from the address tried, which m_ConnectBacks leads back to
// the requester. Silence covers new requests only; a connection already under way still finishes
// and can still report a failure.
void LoopbackConnectionTester::Handle(Packet& packet)
{
    const uint8_t id = packet.data[0];
    if (id == kTesterRequest && !m_Silent)
    {
        BitStream in(packet.data, packet.length);
        in.IgnoreBytes(1);
        int32_t port = 0;
        // The port arrives as 32 bits and is narrowed below, where 65536 would turn into 0.
        if (!in.Read(port) || port <= 0 || port > 65535)
            return;
        PeerAddress target = packet.systemAddress;
        target.port = m_ConnectBackPort != 0 ? m_ConnectBackPort : static_cast<uint16_t>(port);
        m_ConnectBacks[target] = packet.systemAddress;
        // False means that the attempt did not even start, so no outcome message would follow and
        // the requester is told now.
        if (!Peer().Connect(target.ToString(false).c_str(), target.port, nullptr, 0, 4, 150))
        {
            const uint8_t blocked = kTesterPortBlocked;
            SendReliable(BytesStream(&blocked, 1), packet.systemAddress);
        }
        return;
    }
    if (id == kNatMsgPunchthroughRequest && !m_Silent)
    {
        const uint8_t reply[2] = {kTesterNatClass, m_NatClass};
        SendReliable(BytesStream(reply, sizeof(reply)), packet.systemAddress);
        return;
    }
    auto found = m_ConnectBacks.find(packet.systemAddress);
    if (found == m_ConnectBacks.end())
        return;
    if (id == kPeerMsgConnectionAccepted)
    {
        // Success sends no message to the requester; being connected to was the answer, so the
        // connection is closed again.
        Peer().CloseConnection(packet.systemAddress, true);
        m_ConnectBacks.erase(found);
    }
    else if (id == kPeerMsgConnectionAttemptFailed)
    {
        const uint8_t blocked = kTesterPortBlocked;
        SendReliable(BytesStream(&blocked, 1), found->second);
        m_ConnectBacks.erase(found);
    }
}

// ---- Master server ----

DatabaseTable LoopbackMasterServer::BuildTable(const std::vector<Row>& rows) const
{
    // In the order of kMasterServerColumns; the two arrays have to change together.
    static const DatabaseCellKind kinds[13] = {
        kDatabaseCellText,   kDatabaseCellNumber, kDatabaseCellNumber, kDatabaseCellNumber, kDatabaseCellNumber,
        kDatabaseCellText,   kDatabaseCellNumber, kDatabaseCellNumber, kDatabaseCellNumber, kDatabaseCellBinary,
        kDatabaseCellNumber, kDatabaseCellText,   kDatabaseCellText,
    };
    DatabaseTable table;
    for (size_t c = 0; c < 13; ++c)
        table.columns.push_back({kMasterServerColumns[c], kinds[c]});
    for (const Row& row : rows)
    {
        DatabaseRow out;
        out.rowId = row.id;
        out.cells.resize(13);
        // Each cell gets its column's kind, even those that no update fills.
        for (size_t c = 0; c < 13; ++c)
            out.cells[c].kind = kinds[c];
        auto set = [&](size_t c, double number, const std::string& bytes) {
            out.cells[c].present = true;
            out.cells[c].number = number;
            out.cells[c].bytes = bytes;
        };
        set(0, 0, row.owner.ToString(false));
        set(1, row.owner.port, "");
        set(2, row.id, "");
        set(3, 0, "");
        // A host's cell counts only if both its name and its kind match a column from 4 to 11.
        // Others are skipped, so a host cannot overwrite the address, port, row number or
        // identity; if a name comes twice, the later cell stays.
        for (const DatabaseUpdateCell& cell : row.cells)
            for (size_t c = 4; c < 12; ++c)
                if (cell.column == kMasterServerColumns[c] && cell.cell.kind == kinds[c])
                    set(c, cell.cell.number, cell.cell.bytes);
        set(12, 0, row.guid);
        table.rows.push_back(std::move(out));
    }
    return table;
}

DatabaseTable LoopbackMasterServer::GetTable(const std::string& gameType) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    auto found = m_Tables.find(gameType);
    // A game type nobody has registered gives a table without columns, whereas one whose rows were
    // all removed still has its 13.
    return found != m_Tables.end() ? BuildTable(found->second) : DatabaseTable();
}

size_t LoopbackMasterServer::CountUpdates() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Updates;
}

size_t LoopbackMasterServer::CountQueries() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Queries;
}

std::vector<PeerAddress> LoopbackMasterServer::GetConnections() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Connections;
}

void LoopbackMasterServer::SendRedirect(const PeerAddress& to, const PeerAddress& master, const PeerAddress& facilitator)
{
    // The addresses are captured by value because the task runs on a later turn, when the caller's
    // references may be gone.
    Post([this, to, master, facilitator] {
        BitStream out;
        out.Write(static_cast<uint8_t>(kMasterMsgRedirect));
        WriteAddress(out, master);
        WriteAddress(out, facilitator);
        SendReliable(out, to);
    });
}

void LoopbackMasterServer::SendText(const PeerAddress& to, const std::string& text)
{
    Post([this, to, text] {
        BitStream out;
        out.Write(static_cast<uint8_t>(kMasterMsgText));
        // The length goes ahead of the text as 32 bits, counted in bytes and without a terminator.
        out.Write(static_cast<uint32_t>(text.size()));
        out.WriteBits(reinterpret_cast<const uint8_t*>(text.data()), text.size() * 8, false);
        SendReliable(out, to);
    });
}

void LoopbackMasterServer::Handle(Packet& packet)
{
    const uint8_t id = packet.data[0];
    const PeerAddress from = packet.systemAddress;
    if (id == kPeerMsgNewIncomingConnection)
    {
        m_Connections.push_back(from);
        return;
    }
    if (id == kPeerMsgDisconnectionNotice || id == kPeerMsgConnectionLost)
    {
        m_Connections.erase(std::remove(m_Connections.begin(), m_Connections.end(), from), m_Connections.end());
        return;
    }
    BitStream in(packet.data, packet.length);
    in.IgnoreBytes(1);
    // Queries and updates begin with a length byte and that many bytes, which are skipped: a
    // length of 3 moves the stream on by 4 bytes. Removals have no such part.
    auto skipHeader = [&] {
        uint8_t length = 0;
        return in.Read(length) && in.IgnoreBytes(length);
    };
    std::string table, password;
    if (id == kDatabaseMsgQueryTable)
    {
        if (!skipHeader() || !ReadDatabaseName(in, table) || !ReadDatabaseName(in, password))
            return;
        // Counted once the request has been read in full, even if its table turns out to be
        // unknown.
        ++m_Queries;
        auto found = m_Tables.find(table);
        BitStream reply;
        if (found == m_Tables.end())
            reply.Write(static_cast<uint8_t>(kDatabaseMsgUnknownTable));
        else
        {
            reply.Write(static_cast<uint8_t>(kDatabaseMsgQueryResult));
            SerializeDatabaseTable(reply, BuildTable(found->second));
        }
        SendReliable(reply, from);
        return;
    }
    if (id == kDatabaseMsgUpdateRow)
    {
        uint8_t mode = 0;
        bool hasRow = false;
        uint32_t rowId = 0;
        uint16_t count = 0;
        if (!skipHeader() || !ReadDatabaseName(in, table) || !ReadDatabaseName(in, password) || !in.Read(mode) || !in.ReadBit(hasRow) ||
            (hasRow && !in.Read(rowId)) || !in.Read(count))
            return;
        // All cells are read before anything is stored, so a malformed one leaves the tables and
        // the update count untouched. A count larger than the data ends at the first read that
        // fails.
        std::vector<DatabaseUpdateCell> cells;
        for (uint16_t i = 0; i < count; ++i)
        {
            DatabaseUpdateCell cell;
            uint8_t kind = 0;
            // The kind is checked before the cast, so no value above the last one tested reaches
            // the reader.
            if (!ReadDatabaseName(in, cell.column) || !in.Read(kind) || kind > kDatabaseCellBinary ||
                !ReadDatabaseCellValue(in, static_cast<DatabaseCellKind>(kind), cell.cell))
                return;
            cells.push_back(std::move(cell));
        }
        ++m_Updates;
        // Creates the table on the first update for its game type, after which queries for it get
        // a result instead of the unknown-table answer.
        std::vector<Row>& rows = m_Tables[table];
        if (hasRow)
        {
            // The new cells replace the old set as a whole, so a column left out of this update
            // loses its value. The row must belong to the sender; a number that matches none
            // changes nothing, and no case here is answered.
            for (Row& row : rows)
                if (row.id == rowId && row.owner == from)
                    row.cells = cells;
            return;
        }
        Row row;
        // The numbers run across all tables, so a row's number is unique even between game types.
        // The host needs it for later updates and its removal, hence the reply.
        row.id = m_NextRow++;
        row.owner = from;
        row.guid = Peer().GetGuidFromSystemAddress(from).ToString();
        row.cells = std::move(cells);
        rows.push_back(row);
        BitStream reply;
        reply.Write(static_cast<uint8_t>(kMasterMsgRowIdentifier));
        reply.Write(row.id);
        SendReliable(reply, from);
        return;
    }
    if (id == kDatabaseMsgRemoveRow)
    {
        uint32_t rowId = 0;
        if (!ReadDatabaseName(in, table) || !ReadDatabaseName(in, password) || !in.Read(rowId))
            return;
        auto found = m_Tables.find(table);
        if (found == m_Tables.end())
            return;
        std::vector<Row>& rows = found->second;
        // Both the number and the sender's address have to match, so a host can remove only its
        // own rows.
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const Row& row) { return row.id == rowId && row.owner == from; }),
                   rows.end());
    }
}
} // namespace RakNet::testing
