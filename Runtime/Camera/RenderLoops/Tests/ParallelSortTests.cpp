#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Camera/RenderLoops/ParallelSort.h"
#include "Runtime/Core/Jobs/JobSystem.h"

namespace
{
// A render-record-like value: the key decides the order, the id tells equal keys apart
// so that the test sees whether records were lost or duplicated.
struct SortRecord
{
    uint32_t key;
    uint32_t id;
    float distance;
};

struct SortKeyLess
{
    bool operator()(const SortRecord& a, const SortRecord& b) const { return a.key < b.key; }
};

// Keys from a small range (many equal keys), a wide one, already sorted, reversed and
// organ-pipe shaped: the shapes that break pivot choice or the depth budget.
std::vector<SortRecord> MakeSortRecords(size_t count, uint32_t seed, int shape)
{
    std::mt19937 random(seed);
    std::vector<SortRecord> records(count);
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t key = 0;
        switch (shape)
        {
        case 0: key = random() % 7; break;
        case 1: key = random(); break;
        case 2: key = static_cast<uint32_t>(i); break;
        case 3: key = static_cast<uint32_t>(count - i); break;
        default: key = static_cast<uint32_t>(i < count / 2 ? i : count - i); break;
        }
        records[i] = SortRecord{key, static_cast<uint32_t>(i), static_cast<float>(random() % 1000)};
    }
    return records;
}

void ExpectSortedLikeStdSort(std::vector<SortRecord> records, const std::vector<SortRecord>& sorted, const char* what)
{
    std::sort(records.begin(), records.end(), SortKeyLess());
    ASSERT_EQ(records.size(), sorted.size()) << what;
    for (size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(records[i].key, sorted[i].key) << what << " at " << i;
    // Nothing lost, nothing doubled.
    std::vector<uint32_t> ids;
    for (const SortRecord& r : sorted)
        ids.push_back(r.id);
    std::sort(ids.begin(), ids.end());
    for (size_t i = 0; i < ids.size(); ++i)
        ASSERT_EQ(i, ids[i]) << what;
}

TEST(ParallelSort, SubJobLimitFollowsTheRecordCount)
{
    struct Case
    {
        size_t count;
        int32_t limit;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{63, 0}, Case{64, 1}, Case{127, 1}, Case{128, 2},
                          Case{511, 3}, Case{512, 4}, Case{100000, 4}})
        EXPECT_EQ(c.limit, ParallelSortJobs::LimitForCount(c.count)) << c.count;
}

TEST(ParallelSort, SixtyThreeRecordsStartNoSubJobAndFiveHundredTwelveUpToFour)
{
    std::vector<SortRecord> small = MakeSortRecords(63, 7, 1);
    const std::vector<SortRecord> smallCopy = small;
    ParallelSortJobs smallJobs;
    ParallelSort(small.data(), small.data() + small.size(), SortKeyLess(), smallJobs);
    EXPECT_EQ(0, smallJobs.GetSubJobCount());
    ExpectSortedLikeStdSort(smallCopy, small, "63");

    std::vector<SortRecord> large = MakeSortRecords(512, 7, 1);
    const std::vector<SortRecord> largeCopy = large;
    ParallelSortJobs largeJobs;
    ParallelSort(large.data(), large.data() + large.size(), SortKeyLess(), largeJobs);
    EXPECT_GE(largeJobs.GetSubJobCount(), 1);
    EXPECT_LE(largeJobs.GetSubJobCount(), 4);
    ExpectSortedLikeStdSort(largeCopy, large, "512");
}

class ParallelSortWorkers : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        if (GetParam() > 0)
            CreateJobSystem("SortTest", "SortWorker", GetParam() + 1);
    }
    void TearDown() override
    {
        if (GetParam() > 0)
            DestroyJobSystem();
    }
};

// The same seeded sets sorted without jobs, with one worker and with many agree with
// std::sort on every record that compares unequal.
TEST_P(ParallelSortWorkers, AgreesWithStdSort)
{
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(31), size_t(32), size_t(63), size_t(64),
                         size_t(65), size_t(200), size_t(512), size_t(5000)})
    {
        for (int shape = 0; shape < 5; ++shape)
        {
            std::vector<SortRecord> records = MakeSortRecords(count, static_cast<uint32_t>(count * 31 + shape), shape);
            const std::vector<SortRecord> copy = records;
            JobFence fence;
            ParallelSortAsync(records.data(), records.data() + records.size(), SortKeyLess(), fence);
            SyncFence(fence);
            ExpectSortedLikeStdSort(copy, records, ("count " + std::to_string(count) + " shape " +
                                                     std::to_string(shape)).c_str());
        }
    }
}

// A total order (key, then id) gives exactly std::sort's result.
TEST_P(ParallelSortWorkers, ATotalOrderGivesExactlyTheStdSortResult)
{
    const auto total = [](const SortRecord& a, const SortRecord& b) {
        return a.key != b.key ? a.key < b.key : a.id < b.id;
    };
    std::vector<SortRecord> records = MakeSortRecords(20000, 99, 0);
    std::vector<SortRecord> expected = records;
    std::sort(expected.begin(), expected.end(), total);
    JobFence fence;
    ParallelSortAsync(records.data(), records.data() + records.size(), total, fence);
    SyncFence(fence);
    for (size_t i = 0; i < records.size(); ++i)
        ASSERT_EQ(expected[i].id, records[i].id) << i;
}

// Which thread sorts a part never changes how it is split: under an order with many
// equal keys the records come out in the same order without workers and with many.
TEST(ParallelSort, TheResultOrderDoesNotDependOnTheWorkers)
{
    const std::vector<SortRecord> source = MakeSortRecords(20000, 5, 0);
    std::vector<SortRecord> alone = source;
    ParallelSortJobs aloneJobs;
    ParallelSort(alone.data(), alone.data() + alone.size(), SortKeyLess(), aloneJobs);
    for (int workers : {1, 7})
    {
        CreateJobSystem("SortTest", "SortWorker", workers + 1);
        std::vector<SortRecord> shared = source;
        ParallelSortJobs jobs;
        ParallelSort(shared.data(), shared.data() + shared.size(), SortKeyLess(), jobs);
        for (size_t i = 0; i < shared.size(); ++i)
            ASSERT_EQ(alone[i].id, shared[i].id) << workers << " workers, at " << i;
        DestroyJobSystem();
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, ParallelSortWorkers, ::testing::Values(0, 1, 7));
} // namespace
