/*
 * Reads arbitrary bytes as a table reply and aborts the process when the reader breaks one of its
 * promises. A refused reply must leave the empty table empty; an accepted one must respect the
 * limits on names, kinds and cells, then survive being written and read again. The final
 * comparison is of the two tables, not of the input with the rewritten bytes, so a differing
 * encoding of equal values passes.
 */
#include "Platform/RakNet/Tests/Fuzz/DatabaseTableFuzzTarget.h"

#include <cstdlib>
#include <cstring>

#include "Platform/RakNet/LightweightDatabase.h"

namespace
{
// Sizes are compared before contents at each level, so indexing b with a's positions stays in
// range. Comparing numbers by their bits also tells 0.0 from -0.0, which == would call equal.
bool SameTables(const RakNet::DatabaseTable& a, const RakNet::DatabaseTable& b)
{
    if (a.columns.size() != b.columns.size() || a.rows.size() != b.rows.size())
        return false;
    for (size_t c = 0; c < a.columns.size(); ++c)
        if (a.columns[c].name != b.columns[c].name || a.columns[c].kind != b.columns[c].kind)
            return false;
    for (size_t r = 0; r < a.rows.size(); ++r)
    {
        const RakNet::DatabaseRow& x = a.rows[r];
        const RakNet::DatabaseRow& y = b.rows[r];
        if (x.rowId != y.rowId || x.cells.size() != y.cells.size())
            return false;
        for (size_t c = 0; c < x.cells.size(); ++c)
        {
            const RakNet::DatabaseCell& p = x.cells[c];
            const RakNet::DatabaseCell& q = y.cells[c];
            // Numbers compare by their bits: a stored NaN is a value like any other.
            if (p.present != q.present || p.kind != q.kind || p.bytes != q.bytes ||
                std::memcmp(&p.number, &q.number, sizeof(p.number)) != 0)
                return false;
        }
    }
    return true;
}
} // namespace

void DatabaseTableFuzzInitialize() {}

int DatabaseTableFuzzOneInput(const uint8_t* data, size_t size)
{
    RakNet::BitStream in(data, size);
    // Has to start empty, or the check after a refusal could not tell leftovers of a failed read
    // from earlier contents.
    RakNet::DatabaseTable table;
    if (!RakNet::DeserializeDatabaseTable(in, table))
    {
        // Nothing is kept of a table that does not read.
        if (!table.columns.empty() || !table.rows.empty())
            std::abort();
        return 0;
    }
    for (const RakNet::DatabaseColumn& column : table.columns)
        if (column.name.size() > static_cast<size_t>(RakNet::kDatabaseNameLength) ||
            column.kind > RakNet::kDatabaseCellBinary)
            std::abort();
    for (const RakNet::DatabaseRow& row : table.rows)
    {
        if (row.cells.size() != table.columns.size())
            std::abort();
        for (const RakNet::DatabaseCell& cell : row.cells)
            if (cell.bytes.size() > RakNet::kDatabaseMaxCellBytes)
                std::abort();
    }
    // What it read is what a server that sent it would have written.
    RakNet::BitStream out;
    RakNet::SerializeDatabaseTable(out, table);
    RakNet::BitStream again(out.GetData(), out.GetNumberOfBytesUsed());
    RakNet::DatabaseTable reread;
    if (!RakNet::DeserializeDatabaseTable(again, reread) || !SameTables(table, reread))
        std::abort();
    return 0;
}
