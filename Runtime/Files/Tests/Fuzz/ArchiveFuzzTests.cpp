#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/Tests/ArchiveTestSupport.h"
#include "Runtime/Files/Tests/Fuzz/ArchiveFuzzTarget.h"

using namespace ArchiveTest;

namespace
{
void IgnoreLog(const char*, const char*, LogType, bool)
{
}

// Seeds: one archive of every form the builders make.
std::vector<Bytes> SeedCorpus()
{
    const std::vector<TestNode> nodes = {
        {"CAB-x", SampleData(700, 1), 4}, {"dir", {}, 1}, {"dir/res", SampleData(500, 2), 0}};
    std::vector<Bytes> seeds;
    ArchiveLayout layout;
    layout.nodes = nodes;
    layout.blockSize = 300;
    seeds.push_back(BuildArchive(layout));
    layout.blocksInfoType = 2;
    seeds.push_back(BuildArchive(layout));
    layout.blocksInfoAtEnd = true;
    layout.webSignature = true;
    seeds.push_back(BuildArchive(layout));
    seeds.push_back(BuildRawArchive(nodes));
    seeds.push_back(BuildOldArchive(nodes, 300));
    return seeds;
}

// A fixed, repeatable mutation of seed number `round`.
Bytes Mutate(const Bytes& seed, uint32_t round)
{
    Bytes out = seed;
    uint32_t state = round * 2654435761u + 7;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    const uint32_t edits = 1 + next() % 4;
    for (uint32_t i = 0; i < edits && !out.empty(); ++i)
    {
        const size_t at = next() % out.size();
        switch (next() % 6)
        {
        case 0:
            out[at] ^= uint8_t(1u << (next() % 8));
            break;
        case 1:
        {
            static const uint8_t kInteresting[] = {0x00, 0x01, 0x7f, 0x80, 0xff};
            out[at] = kInteresting[next() % 5];
            break;
        }
        case 2:
            if (at + 4 <= out.size())
                SetU32(out, at, next() % 2 ? 0xffffffffu : next());
            break;
        case 3:
            out.resize(at);
            break;
        case 4:
            out.insert(out.begin() + at, uint8_t(next()));
            break;
        default:
            out.erase(out.begin() + at);
            break;
        }
    }
    return out;
}
} // namespace

// Mutated archives of every form go through the readers; the sanitizers catch any
// out-of-bounds access, overflow or leak, and a hang would hit the test time-out.
TEST(ArchiveFuzz, MutatedArchivesNeverCrash)
{
    FileSystemScope fileSystem;
    RegisterLogHandler(&IgnoreLog);
    const std::vector<Bytes> seeds = SeedCorpus();
    for (const Bytes& seed : seeds)
        ArchiveFuzzOneInput(seed.data(), seed.size());
    for (uint32_t round = 0; round < 6000; ++round)
    {
        const Bytes& seed = seeds[round % seeds.size()];
        const Bytes input = Mutate(seed, round);
        ArchiveFuzzOneInput(input.data(), input.size());
    }
    UnregisterLogHandler(&IgnoreLog);
}
