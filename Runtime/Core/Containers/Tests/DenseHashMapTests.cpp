#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Keys land in bucket (key & mask), so tests can place collisions on purpose.
struct IdentityHash
{
    size_t operator()(int key) const { return static_cast<size_t>(static_cast<uint32_t>(key)); }
};

using IntMap = DenseHashMap<int, int, IdentityHash>;

constexpr int kEmptyKey = -1;
constexpr int kDeletedKey = -2;

IntMap MakeMap(size_t expected = 0)
{
    IntMap map(expected);
    map.SetEmptyKey(kEmptyKey);
    map.SetDeletedKey(kDeletedKey);
    return map;
}

std::vector<std::string> g_Errors;
void CaptureLog(const char* message, const char*, LogType type, bool)
{
    if (type == kLogTypeError)
        g_Errors.push_back(message);
}

class DenseHashMapLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Errors.clear();
        RegisterLogHandler(&CaptureLog);
    }
    void TearDown() override { UnregisterLogHandler(&CaptureLog); }
};
} // namespace

TEST(DenseHashMap, InitialBucketCountIsPowerOfTwoOfAtLeast32)
{
    const std::pair<size_t, size_t> cases[] = {{0, 32}, {20, 32}, {32, 32}, {33, 64}, {100, 128}, {131072, 131072}};
    for (const auto& c : cases)
    {
        IntMap map(c.first);
        EXPECT_EQ(map.bucket_count(), c.second) << "expected size " << c.first;
        EXPECT_EQ(map.GetGrowThreshold(), c.second / 2);
        EXPECT_EQ(map.GetShrinkThreshold(), static_cast<size_t>(static_cast<float>(c.second) * 0.2f));
    }
}

TEST(DenseHashMap, GrowsWhenUsedSlotsWouldExceedHalfTheBuckets)
{
    IntMap map = MakeMap();
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(map.insert({i, i * 10}).second);
    EXPECT_EQ(map.bucket_count(), 32u);

    EXPECT_TRUE(map.insert({16, 160}).second);
    EXPECT_EQ(map.bucket_count(), 64u);
    EXPECT_EQ(map.GetGrowThreshold(), 32u);
    EXPECT_EQ(map.GetShrinkThreshold(), 12u);
    for (int i = 0; i <= 16; ++i)
    {
        auto it = map.find(i);
        ASSERT_NE(it, map.end());
        EXPECT_EQ(it->second, i * 10);
    }

    // Inserting a key that is present never rebuilds the table.
    for (int i = 17; i < 32; ++i)
        map.insert({i, i});
    EXPECT_EQ(map.bucket_count(), 64u);
    EXPECT_FALSE(map.insert({5, 0}).second);
    EXPECT_EQ(map.bucket_count(), 64u);
    EXPECT_TRUE(map.insert({32, 0}).second);
    EXPECT_EQ(map.bucket_count(), 128u);
}

TEST(DenseHashMap, ShrinksOnTheInsertionAfterErasures)
{
    IntMap map = MakeMap(128);
    ASSERT_EQ(map.bucket_count(), 128u);
    for (int i = 0; i < 4; ++i)
        map.insert({i, i});
    map.erase(3);
    // Erasing only marks the slot; the shrink waits for the next insertion.
    EXPECT_EQ(map.bucket_count(), 128u);
    EXPECT_TRUE(map.IsShrinkPending());
    EXPECT_EQ(map.GetDeletedCount(), 1u);

    map.insert({10, 10}); // 3 live entries < 0.2 x 128: halve while below a fifth of the result
    EXPECT_EQ(map.bucket_count(), 32u);
    EXPECT_FALSE(map.IsShrinkPending());
    EXPECT_EQ(map.GetDeletedCount(), 0u);
    EXPECT_EQ(map.size(), 4u);
    for (int key : {0, 1, 2, 10})
        EXPECT_EQ(map.count(key), 1u) << key;
    EXPECT_EQ(map.count(3), 0u);
}

TEST(DenseHashMap, ShrinkStopsWhereTheLiveEntriesStillFitTheRule)
{
    IntMap map = MakeMap(1024);
    for (int i = 0; i < 100; ++i)
        map.insert({i, i});
    ASSERT_EQ(map.bucket_count(), 1024u);
    for (int i = 30; i < 100; ++i)
        map.erase(i);
    map.insert({500, 0});
    // 30 live: 512 (30 < 102.4), 256 (30 < 51.2), 128 (30 >= 25.6) stops.
    EXPECT_EQ(map.bucket_count(), 128u);
    EXPECT_EQ(map.size(), 31u);
}

TEST(DenseHashMap, FindPositionReportsFirstDeletedSlotForInsertion)
{
    IntMap map = MakeMap();
    // 1, 33 and 65 all start at bucket 1 of 32 and probe 1, 2, 4, ...
    map.insert({1, 100});
    map.insert({33, 200});
    map.insert({65, 300});
    const auto before = map.FindPosition(65);
    ASSERT_NE(before.first, IntMap::kNoPosition);
    EXPECT_EQ(before.second, IntMap::kNoPosition);

    EXPECT_EQ(map.FindPosition(5), std::make_pair(IntMap::kNoPosition, size_t(5)));

    map.erase(1);
    EXPECT_EQ(map.FindPosition(65), before); // probing passes the deleted slot
    EXPECT_EQ(map.FindPosition(97).first, IntMap::kNoPosition);
    EXPECT_EQ(map.FindPosition(97).second, 1u);

    EXPECT_TRUE(map.InsertNoResize(std::make_pair(97, 400)).second);
    EXPECT_EQ(map.FindPosition(97).first, 1u);
    EXPECT_EQ(map.GetDeletedCount(), 0u);
    EXPECT_EQ(map.GetUsedSlotCount(), 3u);
    EXPECT_EQ(map.find(33)->second, 200);
}

// Insertions after erasures take the first deleted slot on their path, also once
// the pending shrink has run without rebuilding while deleted slots remain, and go
// back to the first empty slot once the last deleted slot is reused (the path of
// 391 from slot 7 meets 8, 10, 13, 17, 22, 28, all taken, then 35).
TEST(DenseHashMap, InsertionsAfterErasuresReuseDeletedSlots)
{
    IntMap map = MakeMap(128);
    for (int i = 0; i < 30; ++i) // 30 live stay above a fifth of 128: no shrink
        map.insert({i, i});
    map.erase(5);
    map.erase(6);
    ASSERT_EQ(map.GetDeletedCount(), 2u);

    struct Step
    {
        int key;
        size_t slot;
        size_t deletedAfter;
    } steps[] = {{128 + 5, 5, 1}, {256 + 6, 6, 0}, {384 + 7, 35, 0}};
    for (const Step& step : steps)
    {
        EXPECT_TRUE(map.insert({step.key, step.key}).second) << step.key;
        EXPECT_EQ(map.FindPosition(step.key).first, step.slot) << step.key;
        EXPECT_EQ(map.GetDeletedCount(), step.deletedAfter) << step.key;
        EXPECT_FALSE(map.IsShrinkPending()) << step.key;
    }
    EXPECT_EQ(map.bucket_count(), 128u);
    EXPECT_EQ(map.GetUsedSlotCount(), 31u);
    EXPECT_EQ(map.size(), 31u);
}

TEST(DenseHashMap, EraseDuringIterationVisitsEveryEntryOnce)
{
    IntMap map = MakeMap();
    for (int i = 0; i < 200; ++i)
        map.insert({i, i});

    int visited = 0;
    for (auto it = map.begin(); it != map.end();)
    {
        ++visited;
        if (it->first % 2 == 0)
            it = map.erase(it);
        else
            ++it;
    }
    EXPECT_EQ(visited, 200);
    EXPECT_EQ(map.size(), 100u);

    // The post-increment form, and erasing by key while holding other iterators.
    auto keep = map.find(1);
    for (auto it = map.begin(); it != map.end();)
    {
        if (it->first % 3 == 0)
            map.erase(it++);
        else
            ++it;
    }
    EXPECT_EQ(keep->first, 1);
    EXPECT_EQ(keep->second, 1);

    std::vector<int> remaining;
    for (const auto& entry : map)
        remaining.push_back(entry.first);
    std::sort(remaining.begin(), remaining.end());
    std::vector<int> expected;
    for (int i = 0; i < 200; ++i)
        if (i % 2 != 0 && i % 3 != 0)
            expected.push_back(i);
    EXPECT_EQ(remaining, expected);
    // No erasure rebuilt the table: still the size the insertions made.
    EXPECT_EQ(map.bucket_count(), 512u);
}

TEST(DenseHashMap, InsertEraseChurnDoesNotGrowTheTable)
{
    // Deleted slots count toward growth; the rebuild must drop them rather than
    // keep doubling.
    IntMap map = MakeMap();
    for (int i = 0; i < 5000; ++i)
    {
        map.insert({i, i});
        if (i >= 10)
            map.erase(i - 10);
    }
    EXPECT_EQ(map.size(), 10u);
    EXPECT_LE(map.bucket_count(), 64u);
    for (int i = 4990; i < 5000; ++i)
        EXPECT_EQ(map.count(i), 1u);
}

TEST_F(DenseHashMapLogTest, MarkerKeysAreRefused)
{
    IntMap map = MakeMap();
    map.insert({7, 70});

    EXPECT_FALSE(map.insert({kEmptyKey, 1}).second);
    EXPECT_FALSE(map.insert({kDeletedKey, 1}).second);
    EXPECT_FALSE(map.insert_or_assign(kEmptyKey, 3).second);
    map[kDeletedKey] = 5; // written to a spare value, not stored
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.find(kEmptyKey), map.end());
    EXPECT_EQ(map.find(kDeletedKey), map.end());
    EXPECT_EQ(map.erase(kEmptyKey), 0u);
    EXPECT_EQ(map.erase(kDeletedKey), 0u);
    EXPECT_EQ(map.count(kDeletedKey), 0u);
    ASSERT_EQ(g_Errors.size(), 4u);
    EXPECT_EQ(g_Errors[0], "DenseHashMap: the empty or deleted marker key cannot be stored");

    // Marker configuration mistakes.
    g_Errors.clear();
    map.SetDeletedKey(kEmptyKey);
    map.SetDeletedKey(7);
    map.SetEmptyKey(99);
    ASSERT_EQ(g_Errors.size(), 3u);
    EXPECT_EQ(g_Errors[0], "DenseHashMap: the deleted key must differ from the empty key");
    EXPECT_EQ(g_Errors[1], "DenseHashMap: the deleted key is held by a live entry");
    EXPECT_EQ(g_Errors[2], "DenseHashMap: the empty key is already set and cannot be changed");
    EXPECT_EQ(map.GetDeletedKey(), kDeletedKey);
    EXPECT_EQ(map.find(7)->second, 70);
}

TEST_F(DenseHashMapLogTest, UseBeforeMarkersAreSetIsRefused)
{
    IntMap map;
    EXPECT_FALSE(map.insert({1, 1}).second);
    EXPECT_EQ(map.find(1), map.end());
    EXPECT_EQ(map.begin(), map.end());
    map.SetEmptyKey(kEmptyKey);
    EXPECT_TRUE(map.insert({1, 1}).second);
    EXPECT_EQ(map.erase(1), 0u); // no deleted key yet
    EXPECT_EQ(map.size(), 1u);
    ASSERT_EQ(g_Errors.size(), 2u);
    EXPECT_EQ(g_Errors[0], "DenseHashMap: SetEmptyKey must be called before the map is used");
    EXPECT_EQ(g_Errors[1], "DenseHashMap: erase needs a deleted key (SetDeletedKey)");
}

TEST(DenseHashMap, SettingTheDeletedKeySqueezesOldDeletedSlots)
{
    IntMap map = MakeMap();
    for (int i = 0; i < 10; ++i)
        map.insert({i, i});
    map.erase(2);
    map.erase(4);
    ASSERT_EQ(map.GetDeletedCount(), 2u);
    map.SetDeletedKey(-3);
    EXPECT_EQ(map.GetDeletedCount(), 0u);
    EXPECT_EQ(map.size(), 8u);
    // The old marker is an ordinary key now.
    EXPECT_TRUE(map.insert({kDeletedKey, 1}).second);
    EXPECT_EQ(map.find(kDeletedKey)->second, 1);
}

TEST(DenseHashMap, CopyMoveSwapAndClear)
{
    IntMap a = MakeMap();
    for (int i = 0; i < 40; ++i)
        a.insert({i, i + 1000});
    a.erase(0);

    IntMap copy(a);
    EXPECT_EQ(copy.size(), 39u);
    EXPECT_EQ(copy.GetDeletedCount(), 0u);
    copy[1] = -1;
    EXPECT_EQ(a.find(1)->second, 1001);
    EXPECT_EQ(copy.GetDeletedKey(), kDeletedKey);

    IntMap big(a, 1024); // copy into at least 1024 buckets
    EXPECT_EQ(big.bucket_count(), 1024u);
    EXPECT_EQ(big.size(), 39u);

    IntMap moved(std::move(a));
    EXPECT_EQ(moved.size(), 39u);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_TRUE(a.insert({5, 5}).second); // the moved-from map keeps working
    EXPECT_EQ(a.find(5)->second, 5);

    IntMap small = MakeMap();
    small.insert({1, 1});
    small.Swap(moved);
    EXPECT_EQ(small.size(), 39u);
    EXPECT_EQ(moved.size(), 1u);
    EXPECT_EQ(small.GetGrowThreshold(), small.bucket_count() / 2);
    EXPECT_EQ(moved.GetGrowThreshold(), moved.bucket_count() / 2);

    small.clear();
    EXPECT_TRUE(small.empty());
    EXPECT_EQ(small.bucket_count(), 32u);
    EXPECT_EQ(small.begin(), small.end());
    EXPECT_TRUE(small.insert({3, 3}).second);
}

TEST(DenseHashMap, OwningValuesAndStringKeys)
{
    // Values that own memory are released on erase and destruction (checked by
    // the sanitizer build), and keys may be any hashable type.
    DenseHashMap<std::string, std::vector<int>> map;
    map.SetEmptyKey(std::string());
    map.SetDeletedKey(std::string("<>"));
    for (int i = 0; i < 100; ++i)
        map[std::to_string(i)] = std::vector<int>(static_cast<size_t>(i) + 1, i);
    for (int i = 0; i < 100; i += 2)
        EXPECT_EQ(map.erase(std::to_string(i)), 1u);
    EXPECT_EQ(map.size(), 50u);
    EXPECT_EQ(map.find("51")->second.size(), 52u);
    EXPECT_EQ(map.find("50"), map.end());
    EXPECT_FALSE(map.insert({"", {}}).second);
}

TEST(DenseHashMap, RandomOperationsMatchAReferenceMap)
{
    IntMap map = MakeMap();
    std::unordered_map<int, int> reference;
    std::mt19937 random(12345);
    for (int step = 0; step < 20000; ++step)
    {
        const int key = static_cast<int>(random() % 2000);
        switch (random() % 4)
        {
        case 0:
        case 1:
            map[key] = step;
            reference[key] = step;
            break;
        case 2:
            EXPECT_EQ(map.erase(key), reference.erase(key));
            break;
        default:
        {
            auto it = map.find(key);
            auto ref = reference.find(key);
            ASSERT_EQ(it == map.end(), ref == reference.end()) << "step " << step;
            if (ref != reference.end())
            {
                EXPECT_EQ(it->second, ref->second);
            }
            break;
        }
        }
        ASSERT_EQ(map.size(), reference.size());
        ASSERT_LE(map.GetUsedSlotCount(), map.bucket_count() / 2);
    }
    std::map<int, int> fromMap(map.begin(), map.end());
    std::map<int, int> fromReference(reference.begin(), reference.end());
    EXPECT_EQ(fromMap, fromReference);
}

TEST_F(DenseHashMapLogTest, InsertNoResizeRefusesWhenNoSlotIsFree)
{
    // Without ResizeDelta nothing keeps the table half empty; the probe must still
    // end and report the full table instead of looping.
    IntMap map = MakeMap();
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(map.InsertNoResize(std::make_pair(i * 32, i)).second) << i;
    EXPECT_EQ(map.bucket_count(), 32u);
    EXPECT_EQ(map.FindPosition(7), std::make_pair(IntMap::kNoPosition, IntMap::kNoPosition));
    EXPECT_FALSE(map.InsertNoResize(std::make_pair(7, 7)).second);
    EXPECT_EQ(map.find(31 * 32)->second, 31);
    ASSERT_EQ(g_Errors.size(), 1u);
    EXPECT_EQ(g_Errors[0], "DenseHashMap: the table is full");

    // The regular insertion path grows the table and succeeds.
    EXPECT_TRUE(map.insert({7, 7}).second);
    EXPECT_EQ(map.size(), 33u);
    EXPECT_EQ(map.bucket_count(), 128u);
}

TEST(DenseHashMap, LookupsEndOnFullTablesAndNeverFindTheMarkers)
{
    // Lookups take a short path while the table has an empty slot and no deleted
    // ones, and a bounded path otherwise; both must end and agree.
    for (int filled : {31, 32})
    {
        for (bool withDeleted : {false, true})
        {
            IntMap map = MakeMap();
            for (int i = 0; i < filled; ++i)
                ASSERT_TRUE(map.InsertNoResize(std::make_pair(i * 32, i)).second);
            if (withDeleted)
            {
                ASSERT_EQ(map.erase(5 * 32), 1u);
            }
            SCOPED_TRACE(testing::Message() << filled << " filled, deleted " << withDeleted);
            EXPECT_EQ(map.find(7), map.end());
            EXPECT_EQ(map.find(kEmptyKey), map.end());
            EXPECT_EQ(map.find(kDeletedKey), map.end());
            EXPECT_EQ(map.count(5 * 32), withDeleted ? 0u : 1u);
            EXPECT_EQ(map.find((filled - 1) * 32)->second, filled - 1);
        }
    }
}

namespace
{
std::vector<std::pair<int, int>> SlotOrder(const IntMap& map)
{
    return std::vector<std::pair<int, int>>(map.begin(), map.end());
}

// A rebuild by growth or by shrinking lays the entries out as a copy into a table
// of the same size does: walked in slot order, each in the first free slot of its
// path. Iteration order follows from that layout.
TEST(DenseHashMap, RebuildLaysEntriesOutAsACopyDoes)
{
    struct Case
    {
        const char* name;
        int inserted;
        int erased;
    } cases[] = {{"growth", 16, 0}, {"growth with collisions", 64, 0}, {"shrink", 400, 380}, {"shrink, few left", 300, 299}};
    for (const Case& c : cases)
    {
        IntMap map = MakeMap();
        std::mt19937 random(5);
        std::vector<int> keys;
        for (int i = 0; i < c.inserted; ++i)
        {
            // Distinct keys whose low bits often meet, so probe paths overlap.
            keys.push_back(static_cast<int>(random() % 64) + 64 * i);
            map.insert({keys.back(), i});
        }
        for (int i = 0; i < c.erased; ++i)
            map.erase(keys[static_cast<size_t>(i)]);
        const int next = 1 << 20;

        IntMap scratch(map);
        scratch.insert({next, 0});
        const size_t buckets = scratch.bucket_count();
        ASSERT_NE(buckets, map.bucket_count()) << c.name << ": the insertion must rebuild";

        IntMap expected(map, buckets);
        ASSERT_EQ(expected.bucket_count(), buckets) << c.name;
        map.insert({next, 0});
        expected.insert({next, 0});
        EXPECT_EQ(map.bucket_count(), buckets) << c.name;
        EXPECT_EQ(map.GetDeletedCount(), 0u) << c.name;
        EXPECT_EQ(SlotOrder(map), SlotOrder(expected)) << c.name;
    }
}

// A prefetch touches no entry: before the table exists, for keys present and absent,
// for the markers and for entries wider than a cache line, every look-up and the slot
// order read as before.
TEST(DenseHashMap, PrefetchChangesNothing)
{
    struct Wide
    {
        int values[40] = {};
    };
    DenseHashMap<int, Wide, IdentityHash> wide(0);
    wide.SetEmptyKey(kEmptyKey);
    wide.SetDeletedKey(kDeletedKey);
    wide.Prefetch(7);
    EXPECT_TRUE(wide.empty());
    for (int key = 0; key < 40; ++key)
    {
        Wide value;
        value.values[key] = key + 1;
        wide.insert({key * 3, value});
    }
    wide.erase(3);
    IntMap map = MakeMap();
    for (int key = 0; key < 50; ++key)
        map.insert({key * 5, key});
    map.erase(10);
    const auto order = SlotOrder(map);
    for (const int key : {0, 3, 6, 10, 11, 117, 1 << 20, kEmptyKey, kDeletedKey})
    {
        wide.Prefetch(key);
        map.Prefetch(key);
    }
    EXPECT_EQ(SlotOrder(map), order);
    EXPECT_EQ(map.size(), 49u);
    EXPECT_EQ(map.find(10), map.end());
    EXPECT_EQ(map.find(15)->second, 3);
    EXPECT_EQ(wide.size(), 39u);
    EXPECT_EQ(wide.find(3), wide.end());
    for (int key = 0; key < 40; ++key)
    {
        if (key == 1)
            continue;
        ASSERT_NE(wide.find(key * 3), wide.end()) << key;
        EXPECT_EQ(wide.find(key * 3)->second.values[key], key + 1) << key;
    }
}
} // namespace
