/*
 * Checks the parser of /proc/meminfo text in two ways: against exact page counts for chosen texts,
 * and through the fuzz entry with seeds and mutations of them. The first tests go through
 * ParseText, which hands the text and page size straight to the parser. The fuzz test builds its
 * seeds with FuzzInput and itself checks only that the entry returns 0; exact counts are compared
 * in the other tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Platform/Sysctl/Sysctl.h"
#include "Platform/Sysctl/Tests/Fuzz/MemInfoFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
// Active(anon) is a name that merely begins like Active, and HugePages_Total carries no kB unit;
// neither may disturb the counts expected below.
const char kMemInfoSample[] = "MemTotal:       16318480 kB\n"
                              "MemFree:         1048576 kB\n"
                              "MemAvailable:    9000000 kB\n"
                              "Active:          4194304 kB\n"
                              "Inactive:        2097152 kB\n"
                              "Active(anon):    1000000 kB\n"
                              "Unevictable:       65536 kB\n"
                              "HugePages_Total:       0\n";

bool ParseText(const std::string& text, uint64_t pageSize, sysctl::HostMemoryStatistics& out)
{
    return sysctl::ParseHostMemoryStatistics(text.data(), text.size(), pageSize, out);
}

// The choice byte goes first, as the entry expects: 2 selects 4096 << 2, which is 16384 bytes.
std::vector<uint8_t> FuzzInput(uint8_t pageChoice, const std::string& text)
{
    std::vector<uint8_t> input;
    input.reserve(1 + text.size());
    input.push_back(pageChoice);
    input.insert(input.end(), text.begin(), text.end());
    return input;
}
} // namespace

TEST(MemInfo, CountsBecomePagesOfThePageSize)
{
    sysctl::HostMemoryStatistics statistics;
    ASSERT_TRUE(ParseText(kMemInfoSample, 4096, statistics));
    // 1048576 kB are 262144 pages of 4 kB; the other counts are divided by 4 likewise, and
    // wiredPages comes from the Unevictable line.
    EXPECT_EQ(262144u, statistics.freePages);
    EXPECT_EQ(1048576u, statistics.activePages);
    EXPECT_EQ(524288u, statistics.inactivePages);
    EXPECT_EQ(16384u, statistics.wiredPages);
    EXPECT_EQ(4096u, statistics.pageSize);
}

TEST(MemInfo, TextsThatAreNotStatistics)
{
    // With 4096-byte pages, 8 kB make 2 pages and 12 kB make 3. The count 18014398509481984 is
    // 2^54, so its size in bytes would be 2^64, one more than 64 bits can hold.
    const struct
    {
        const char* name;
        std::string text;
        uint64_t pageSize;
        bool read;
        uint64_t freePages;
        uint64_t wiredPages;
    } cases[] = {
        {"empty", "", 4096, false, 0, 0},
        {"page size 0", kMemInfoSample, 0, false, 0, 0},
        {"no Inactive", "MemFree: 4 kB\nActive: 4 kB\n", 4096, false, 0, 0},
        {"wired may be missing", "MemFree: 8 kB\nActive: 4 kB\nInactive: 4 kB", 4096, true, 2, 0},
        {"the first of a name counts", "MemFree: 8 kB\nMemFree: 800 kB\nActive: 4 kB\nInactive: 4 kB\n", 4096, true, 2,
         0},
        {"names are whole", "MemFreeish: 8 kB\n MemFree: 8 kB\nActive: 4 kB\nInactive: 4 kB\n", 4096, false, 0, 0},
        {"a count too large for bytes is no count",
         "MemFree: 18014398509481984 kB\nActive: 4 kB\nInactive: 4 kB\n", 4096, false, 0, 0},
        {"a count past 64 bits is no count", "MemFree: 99999999999999999999999 kB\nActive: 4 kB\nInactive: 4 kB\n",
         4096, false, 0, 0},
        {"no digits", "MemFree: kB\nActive: 4 kB\nInactive: 4 kB\n", 4096, false, 0, 0},
        {"tabs and carriage returns", "MemFree:\t12 kB\r\nActive: 4 kB\r\nInactive: 4 kB\r\nUnevictable: 16 kB\r\n",
         4096, true, 3, 4},
        {"a nul inside a line", std::string("MemFree: 8 kB\nActive: 4\0 kB\nInactive: 4 kB\n", 42), 4096, true, 2, 0},
    };
    for (const auto& c : cases)
    {
        sysctl::HostMemoryStatistics statistics;
        ASSERT_EQ(c.read, ParseText(c.text, c.pageSize, statistics)) << c.name;
        // The counts are compared only after a successful read; for a refused text the refusal is
        // all that is checked.
        if (!c.read)
            continue;
        EXPECT_EQ(c.freePages, statistics.freePages) << c.name;
        EXPECT_EQ(c.wiredPages, statistics.wiredPages) << c.name;
    }
}

// Seeds of the fuzz entry (written to Tests/Fuzz/Corpus/MemInfo with
// TALVO_WRITE_FUZZ_SEEDS), then bounded mutations of them through the same entry: flipped,
// cut, repeated and inserted bytes must never crash or read past the text.
TEST(MemInfo, SeedsAndMutationsThroughTheFuzzEntry)
{
    MemInfoFuzzInitialize();
    FuzzSeeds seeds("Platform/Sysctl", "MemInfo");
    seeds.Add("sample-4k", FuzzInput(0, kMemInfoSample));
    seeds.Add("sample-16k-no-wired", FuzzInput(2, "MemFree: 64 kB\nActive: 32 kB\nInactive: 16 kB\n"));
    seeds.Add("missing-inactive", FuzzInput(1, "MemFree: 64 kB\nActive: 32 kB\n"));
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(0, MemInfoFuzzOneInput(seed.second.data(), seed.second.size())) << seed.first;
    EXPECT_TRUE(seeds.WriteIfAsked());

    // The fixed seed makes the generator give the same numbers on each run, so a failing round can
    // be repeated.
    std::mt19937 random(20261217);
    const std::string alphabet = "0123456789: \t\nkBMemFreActivInacUnevctabl\r\xff";
    for (int round = 0; round < 4000; ++round)
    {
        // round modulo the number of seeds takes them in turn; input is a copy, so mutations do
        // not pile up in the seed.
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        MutateFuzzInput(input, random, alphabet);
        // A copy of exactly the input's size, so that a read past it is caught.
        std::vector<uint8_t> exact(input);
        exact.shrink_to_fit();
        EXPECT_EQ(0, MemInfoFuzzOneInput(exact.data(), exact.size()));
    }
}
