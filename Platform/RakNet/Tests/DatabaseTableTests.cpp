// The table service's reply form: tables written and read back, cut and damaged replies
// refused whole, and the seeds and bounded mutations of its fuzz entry.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Platform/RakNet/LightweightDatabase.h"
#include "Platform/RakNet/Tests/Fuzz/DatabaseTableFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
// Builds rows with ids 7, 14 and 21 that mix present and absent cells: "players" is absent in row
// 14 alone, and "key" is present in row 21 alone. The first test checks some of these values, so a
// change here has to be matched there.
RakNet::DatabaseTable HostTable()
{
    RakNet::DatabaseTable table;
    table.columns = {{"game", RakNet::kDatabaseCellText},
                     {"players", RakNet::kDatabaseCellNumber},
                     {"key", RakNet::kDatabaseCellBinary}};
    for (uint32_t id = 1; id <= 3; ++id)
    {
        RakNet::DatabaseRow row;
        row.rowId = id * 7;
        row.cells.resize(3);
        row.cells[0] = {true, RakNet::kDatabaseCellText, 0.0, "room " + std::to_string(id)};
        row.cells[1] = {id != 2, RakNet::kDatabaseCellNumber, 1.5 * id, ""};
        // The length 3 is passed because the bytes begin with a zero; built from the pointer
        // alone, the string would end there and be empty.
        row.cells[2] = {id == 3, RakNet::kDatabaseCellBinary, 0.0, std::string("\0\x01\xff", 3)};
        table.rows.push_back(row);
    }
    return table;
}

std::vector<uint8_t> Written(const RakNet::DatabaseTable& table)
{
    RakNet::BitStream out;
    RakNet::SerializeDatabaseTable(out, table);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetNumberOfBytesUsed());
}
} // namespace

TEST(DatabaseTable, AWrittenTableReadsBackAndACutOneReadsAsNothing)
{
    const std::vector<uint8_t> bytes = Written(HostTable());
    RakNet::BitStream in(bytes.data(), bytes.size());
    RakNet::DatabaseTable read;
    ASSERT_TRUE(RakNet::DeserializeDatabaseTable(in, read));
    ASSERT_EQ(read.rows.size(), 3u);
    EXPECT_EQ(read.columns[0].name, "game");
    EXPECT_EQ(read.rows[1].rowId, 14u);
    EXPECT_FALSE(read.rows[1].cells[1].present);
    EXPECT_EQ(read.rows[2].cells[2].bytes, std::string("\0\x01\xff", 3));

    // Every cut short of the whole reply is refused, and leaves the table it was given.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        RakNet::BitStream cut(bytes.data(), size);
        // Filled anew for each cut, so a refusal that emptied the table or added rows to it would
        // change the count of three.
        RakNet::DatabaseTable kept = HostTable();
        EXPECT_FALSE(RakNet::DeserializeDatabaseTable(cut, kept)) << size;
        EXPECT_EQ(kept.rows.size(), 3u);
    }
}

// Seeds of the fuzz entry (written to Tests/Fuzz/Corpus/DatabaseTable with
// TALVO_WRITE_FUZZ_SEEDS), then bounded mutations of them through the same entry.
TEST(DatabaseTable, SeedsAndMutationsThroughTheFuzzEntry)
{
    DatabaseTableFuzzInitialize();
    FuzzSeeds seeds("Platform/RakNet", "DatabaseTable");
    seeds.Add("hosts", Written(HostTable()));
    seeds.Add("empty", Written(RakNet::DatabaseTable()));
    RakNet::DatabaseTable wide;
    // The kinds take the values 0, 1 and 2 in turn, so column c39 gets 0.
    for (int c = 0; c < 40; ++c)
        wide.columns.push_back({"c" + std::to_string(c), static_cast<RakNet::DatabaseCellKind>(c % 3)});
    wide.rows.resize(2);
    for (RakNet::DatabaseRow& row : wide.rows)
        row.cells.resize(40);
    seeds.Add("wide-absent-cells", Written(wide));
    RakNet::DatabaseTable big = HostTable();
    // Exactly at the limit: the fuzz entry aborts on a cell read with even one byte more.
    big.rows[0].cells[0].bytes.assign(RakNet::kDatabaseMaxCellBytes, 't');
    seeds.Add("largest-cell", Written(big));
    // A refused input returns 0 just as a table that reads does, so 0 does not show that the seed
    // was read. A broken promise aborts the whole test process instead of failing the expectation.
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(0, DatabaseTableFuzzOneInput(seed.second.data(), seed.second.size())) << seed.first;
    EXPECT_TRUE(seeds.WriteIfAsked());

    std::mt19937 random(135);
    const std::string alphabet("\x00\x01\x02\x03\x20\x7f\x80\xff", 8);
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        MutateFuzzInput(input, random, alphabet);
        // An allocation trimmed to the input's size lets a memory checker notice a read past its
        // end, which spare capacity could hide.
        std::vector<uint8_t> exact(input);
        exact.shrink_to_fit();
        EXPECT_EQ(0, DatabaseTableFuzzOneInput(exact.data(), exact.size()));
    }
}
