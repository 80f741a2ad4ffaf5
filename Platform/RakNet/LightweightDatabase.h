#pragma once

// A small remote table service: a client asks a server for the rows of a named table, adds
// or updates a row of cells, or removes a row. This file holds the client plug-in that
// writes the requests and the table form both sides share.
//
// Requests (the caller's priority, reliability and channel):
//   query   u8 kDatabaseMsgQueryTable; client header (u8 length, bytes); table; password;
//           u16 0 (no column subset); u16 0 (no filters); u32 0 (no row identifiers)
//   update  u8 kDatabaseMsgUpdateRow; client header; table; password; u8 update mode;
//           bit: row identifier follows (u32); u16 cell count; each cell: column name,
//           u8 kind, value
//   remove  u8 kDatabaseMsgRemoveRow; table; password; u32 row identifier
// Table and column names and passwords are compressed strings of at most 32 characters.
// A cell value: a number as the 64 bits of a double (big-endian); text and bytes as a u32
// length and the bytes.
// Reply to a query: u8 kDatabaseMsgQueryResult, then the table: u16 column count; each
// column: name, u8 kind; u32 row count; each row: u32 identifier, then per column one bit
// (present) and, when present, the value.

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/RakNet/RakPeer.h"

namespace RakNet
{
enum DatabaseMessage : uint8_t
{
    kDatabaseMsgQueryTable = 75,
    kDatabaseMsgUpdateRow = 76,
    kDatabaseMsgRemoveRow = 77,
    kDatabaseMsgQueryResult = 78,
    kDatabaseMsgUnknownTable = 79,
    kDatabaseMsgIncorrectPassword = 80,
};

// What a master server (a table service of hosts) sends besides the tables: the row
// identifier of a new host row (u32), a redirect (new master and facilitator addresses)
// and a text message (u32 length, bytes).
enum MasterServerMessage : uint8_t
{
    kMasterMsgRowIdentifier = 200,
    kMasterMsgRedirect = 201,
    kMasterMsgText = 202,
};

constexpr int kDatabaseNameLength = 32;
// What one text or byte cell may hold.
constexpr uint32_t kDatabaseMaxCellBytes = 4096;

enum DatabaseCellKind : uint8_t
{
    kDatabaseCellNumber = 0,
    kDatabaseCellText = 1,
    kDatabaseCellBinary = 2,
};

struct DatabaseCell
{
    bool present = false;
    DatabaseCellKind kind = kDatabaseCellNumber;
    double number = 0.0;
    std::string bytes; // text or binary
};

struct DatabaseUpdateCell
{
    std::string column;
    DatabaseCell cell;
};

struct DatabaseColumn
{
    std::string name;
    DatabaseCellKind kind = kDatabaseCellNumber;
};

struct DatabaseRow
{
    uint32_t rowId = 0;
    std::vector<DatabaseCell> cells; // one per column
};

struct DatabaseTable
{
    std::vector<DatabaseColumn> columns;
    std::vector<DatabaseRow> rows;
};

// Table and column names and passwords: compressed strings of at most kDatabaseNameLength.
void WriteDatabaseName(BitStream& out, const char* name);
bool ReadDatabaseName(BitStream& in, std::string& name);
void WriteDatabaseCellValue(BitStream& out, const DatabaseCell& cell);
// False when the value runs past the stream or exceeds the cell limit.
bool ReadDatabaseCellValue(BitStream& in, DatabaseCellKind kind, DatabaseCell& cell);
void SerializeDatabaseTable(BitStream& out, const DatabaseTable& table);
// Reads a table; counts and lengths are checked against the bytes that are really there,
// and nothing is kept when the table is cut or malformed.
bool DeserializeDatabaseTable(BitStream& in, DatabaseTable& table);

class LightweightDatabaseClient final : public PluginInterface
{
public:
    struct Delivery
    {
        PacketPriority priority = kHighPriority;
        PacketReliability reliability = kReliableOrdered;
        char channel = 0;
    };

    void SetClientHeader(const uint8_t* header, size_t length);
    bool QueryTable(const char* table, const char* password, const Delivery& delivery, const PeerAddress& to);
    bool UpdateRow(const char* table, const char* password, uint8_t mode, bool hasRowId, uint32_t rowId,
                   const std::vector<DatabaseUpdateCell>& cells, const Delivery& delivery, const PeerAddress& to);
    bool RemoveRow(const char* table, const char* password, uint32_t rowId, const Delivery& delivery,
                   const PeerAddress& to);

    bool IsAttached() const { return m_Peer != nullptr; }
    void OnAttach(RakPeerInterface& peer) override { m_Peer = &peer; }
    void OnDetach(RakPeerInterface& peer) override
    {
        (void)peer;
        m_Peer = nullptr;
    }

private:
    void WriteHeader(BitStream& out) const;

    RakPeerInterface* m_Peer = nullptr;
    std::vector<uint8_t> m_ClientHeader;
};
} // namespace RakNet
