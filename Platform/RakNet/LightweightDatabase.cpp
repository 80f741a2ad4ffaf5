#include "Platform/RakNet/LightweightDatabase.h"

#include <algorithm>
#include <cstring>

namespace RakNet
{
namespace
{
bool IsKnownKind(uint8_t kind)
{
    return kind <= kDatabaseCellBinary;
}
} // namespace

void WriteDatabaseName(BitStream& out, const char* name)
{
    StringCompressor::Instance()->EncodeString(name != nullptr ? name : "", kDatabaseNameLength, &out);
}

bool ReadDatabaseName(BitStream& in, std::string& name)
{
    char text[kDatabaseNameLength + 1];
    if (!StringCompressor::Instance()->DecodeString(text, kDatabaseNameLength + 1, &in))
        return false;
    name = text;
    return true;
}

void WriteDatabaseCellValue(BitStream& out, const DatabaseCell& cell)
{
    if (cell.kind == kDatabaseCellNumber)
    {
        uint64_t bits = 0;
        std::memcpy(&bits, &cell.number, sizeof(bits));
        out.Write(bits);
        return;
    }
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(cell.bytes.size(), kDatabaseMaxCellBytes));
    out.Write(length);
    if (length > 0)
        out.WriteBits(reinterpret_cast<const uint8_t*>(cell.bytes.data()), length * size_t{8}, false);
}

bool ReadDatabaseCellValue(BitStream& in, DatabaseCellKind kind, DatabaseCell& cell)
{
    cell.kind = kind;
    cell.present = true;
    if (kind == kDatabaseCellNumber)
    {
        uint64_t bits = 0;
        if (!in.Read(bits))
            return false;
        std::memcpy(&cell.number, &bits, sizeof(bits));
        return true;
    }
    uint32_t length = 0;
    if (!in.Read(length) || length > kDatabaseMaxCellBytes || length > in.GetNumberOfUnreadBits() / 8)
        return false;
    cell.bytes.resize(length);
    return length == 0 || in.ReadBits(reinterpret_cast<uint8_t*>(cell.bytes.data()), length * size_t{8}, false);
}

void SerializeDatabaseTable(BitStream& out, const DatabaseTable& table)
{
    out.Write(static_cast<uint16_t>(table.columns.size()));
    for (const DatabaseColumn& column : table.columns)
    {
        WriteDatabaseName(out, column.name.c_str());
        out.Write(static_cast<uint8_t>(column.kind));
    }
    out.Write(static_cast<uint32_t>(table.rows.size()));
    for (const DatabaseRow& row : table.rows)
    {
        out.Write(row.rowId);
        for (size_t c = 0; c < table.columns.size(); ++c)
        {
            const bool present = c < row.cells.size() && row.cells[c].present;
            out.WriteBit(present);
            if (present)
            {
                DatabaseCell cell = row.cells[c];
                cell.kind = table.columns[c].kind;
                WriteDatabaseCellValue(out, cell);
            }
        }
    }
}

bool DeserializeDatabaseTable(BitStream& in, DatabaseTable& table)
{
    DatabaseTable read;
    uint16_t columnCount = 0;
    // A column takes at least 24 bits (an empty name and its kind).
    if (!in.Read(columnCount) || columnCount > in.GetNumberOfUnreadBits() / 24)
        return false;
    read.columns.resize(columnCount);
    for (DatabaseColumn& column : read.columns)
    {
        uint8_t kind = 0;
        if (!ReadDatabaseName(in, column.name) || !in.Read(kind) || !IsKnownKind(kind))
            return false;
        column.kind = static_cast<DatabaseCellKind>(kind);
    }
    uint32_t rowCount = 0;
    // A row takes at least its identifier and one bit per column.
    const size_t rowBits = 32 + static_cast<size_t>(columnCount);
    if (!in.Read(rowCount) || rowCount > in.GetNumberOfUnreadBits() / rowBits)
        return false;
    read.rows.reserve(rowCount);
    for (uint32_t r = 0; r < rowCount; ++r)
    {
        DatabaseRow row;
        if (!in.Read(row.rowId))
            return false;
        row.cells.resize(columnCount);
        for (size_t c = 0; c < columnCount; ++c)
        {
            bool present = false;
            if (!in.ReadBit(present))
                return false;
            row.cells[c].kind = read.columns[c].kind;
            if (present && !ReadDatabaseCellValue(in, read.columns[c].kind, row.cells[c]))
                return false;
        }
        read.rows.push_back(std::move(row));
    }
    table = std::move(read);
    return true;
}

void LightweightDatabaseClient::SetClientHeader(const uint8_t* header, size_t length)
{
    m_ClientHeader.assign(header, header + std::min<size_t>(length, 255));
}

void LightweightDatabaseClient::WriteHeader(BitStream& out) const
{
    out.Write(static_cast<uint8_t>(m_ClientHeader.size()));
    for (uint8_t byte : m_ClientHeader)
        out.Write(byte);
}

bool LightweightDatabaseClient::QueryTable(const char* table, const char* password, const Delivery& delivery,
                                           const PeerAddress& to)
{
    if (m_Peer == nullptr)
        return false;
    BitStream out;
    out.Write(static_cast<uint8_t>(kDatabaseMsgQueryTable));
    WriteHeader(out);
    WriteDatabaseName(out, table);
    WriteDatabaseName(out, password);
    out.Write(static_cast<uint16_t>(0));
    out.Write(static_cast<uint16_t>(0));
    out.Write(static_cast<uint32_t>(0));
    return m_Peer->Send(&out, delivery.priority, delivery.reliability, delivery.channel, to, false);
}

bool LightweightDatabaseClient::UpdateRow(const char* table, const char* password, uint8_t mode, bool hasRowId,
                                          uint32_t rowId, const std::vector<DatabaseUpdateCell>& cells,
                                          const Delivery& delivery, const PeerAddress& to)
{
    if (m_Peer == nullptr)
        return false;
    BitStream out;
    out.Write(static_cast<uint8_t>(kDatabaseMsgUpdateRow));
    WriteHeader(out);
    WriteDatabaseName(out, table);
    WriteDatabaseName(out, password);
    out.Write(mode);
    out.WriteBit(hasRowId);
    if (hasRowId)
        out.Write(rowId);
    out.Write(static_cast<uint16_t>(cells.size()));
    for (const DatabaseUpdateCell& update : cells)
    {
        WriteDatabaseName(out, update.column.c_str());
        out.Write(static_cast<uint8_t>(update.cell.kind));
        WriteDatabaseCellValue(out, update.cell);
    }
    return m_Peer->Send(&out, delivery.priority, delivery.reliability, delivery.channel, to, false);
}

bool LightweightDatabaseClient::RemoveRow(const char* table, const char* password, uint32_t rowId,
                                          const Delivery& delivery, const PeerAddress& to)
{
    if (m_Peer == nullptr)
        return false;
    BitStream out;
    out.Write(static_cast<uint8_t>(kDatabaseMsgRemoveRow));
    WriteDatabaseName(out, table);
    WriteDatabaseName(out, password);
    out.Write(rowId);
    return m_Peer->Send(&out, delivery.priority, delivery.reliability, delivery.channel, to, false);
}
} // namespace RakNet
