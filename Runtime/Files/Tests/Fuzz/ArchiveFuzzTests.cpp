/*
 * Runs the archive fuzz entries as ordinary tests, without a fuzzing engine. ArchiveSeeds builds a
 * named set of valid archives; the first test replays them and then thousands of damaged copies
 * through the reader entry, and the second passes them undamaged through all three entries.
 * Mutations depend only on the seed bytes and the round number, so a failing round can be repeated
 * exactly. Both tests hold a FileSystemScope while the entries run and silence the log for that
 * time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/Tests/ArchiveTestSupport.h"
#include "Runtime/Files/Tests/Fuzz/ArchiveFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

using namespace ArchiveTest;

namespace
{
// Damaged archives may be reported thousands of times over; this handler drops the text. Each test
// unregisters it again at its end.
void IgnoreLog(const char*, const char*, LogType, bool)
{
}

// Seeds: one archive of every form the builders make, small enough to be checked in
// (Tests/Fuzz/Corpus/Archive*; rewritten with TALVO_WRITE_FUZZ_SEEDS).
FuzzSeeds ArchiveSeeds(const char* target)
{
    const std::vector<TestNode> nodes = {
        {"CAB-x", SampleData(700, 1), 4}, {"dir", {}, 1}, {"dir/res", SampleData(500, 2), 0}};
    FuzzSeeds seeds("Runtime/Files", target);
    ArchiveLayout layout;
    layout.nodes = nodes;
    // Smaller than either sample file, so that file data is spread over several blocks.
    layout.blockSize = 300;
    seeds.Add("current-lz4-blocks", BuildArchive(layout));
    layout.blocksInfoType = 2;
    seeds.Add("current-lz4-blocks-info", BuildArchive(layout));
    // The layout is reused, so this seed also keeps the block size and blocks-info type set above.
    layout.blocksInfoAtEnd = true;
    layout.webSignature = true;
    seeds.Add("current-web-signature-info-at-end", BuildArchive(layout));
    seeds.Add("legacy-raw", BuildRawArchive(nodes));
    seeds.Add("legacy-web-lzma", BuildLegacyWebArchive());
    seeds.Add("old-archive", BuildOldArchive(nodes, 300));
    // LZMA blocks of the current form, whole and streamed.
    Bytes lzma(kLegacyWebStream.begin(), kLegacyWebStream.begin() + 5);
    // The usual LZMA file header is 5 property bytes followed by an 8-byte unpacked size. The copy
    // keeps bytes 0 to 4 and resumes at 13, because here the size is given by the block record
    // instead.
    lzma.insert(lzma.end(), kLegacyWebStream.begin() + 13, kLegacyWebStream.end());
    const Bytes stream = LegacyStream();
    ArchiveLayout lzmaLayout;
    lzmaLayout.nodes = {{"blob", stream, 0}};
    lzmaLayout.rawBlocks = {{uint32_t(stream.size()), uint32_t(lzma.size()), 1}};
    lzmaLayout.rawPayload = lzma;
    seeds.Add("current-lzma-block", BuildArchive(lzmaLayout));
    // Same payload and sizes as the seed before; only the flags differ, 0x41 in place of 1.
    lzmaLayout.rawBlocks[0].flags = 1 | 0x40;
    seeds.Add("current-lzma-streamed-block", BuildArchive(lzmaLayout));
    return seeds;
}

// Copies the bytes out without their names, so the result outlives the local seed set.
std::vector<Bytes> SeedCorpus()
{
    const FuzzSeeds named = ArchiveSeeds("Archive");
    std::vector<Bytes> seeds;
    for (const auto& seed : named.Get())
        seeds.push_back(seed.second);
    return seeds;
}

// A fixed, repeatable mutation of seed number `round`.
Bytes Mutate(const Bytes& seed, uint32_t round)
{
    Bytes out = seed;
    // Unsigned arithmetic wraps, which is well defined. The added 7 keeps round 0 from starting at
    // state 0, which the shifts and xors below would never leave.
    uint32_t state = round * 2654435761u + 7;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // Gives one to four edits. Round 0 starts from state 7, the first draw is 0x1ce0e7, its
    // remainder by 4 is 3, and so four edits follow.
    const uint32_t edits = 1 + next() % 4;
    // Truncation or erasure can empty the input; stopping then avoids a remainder by zero when the
    // next position is drawn.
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
            // The write covers four bytes, so a position within the last three is left alone and
            // the edit is used up without a change.
            if (at + 4 <= out.size())
                SetU32(out, at, next() % 2 ? 0xffffffffu : next());
            break;
        case 3:
            // Cuts everything from the position on; position 0 leaves an empty input, which is
            // still run.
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
    // The intact seeds go first, so that a failure on a valid archive shows up before any
    // mutation.
    for (const Bytes& seed : seeds)
        ArchiveFuzzOneInput(seed.data(), seed.size());
    // With eight seeds taken in turn, each gets 750 different mutations.
    for (uint32_t round = 0; round < 6000; ++round)
    {
        const Bytes& seed = seeds[round % seeds.size()];
        const Bytes input = Mutate(seed, round);
        ArchiveFuzzOneInput(input.data(), input.size());
    }
    UnregisterLogHandler(&IgnoreLog);
}

// Every seed goes through every archive entry cleanly; with TALVO_WRITE_FUZZ_SEEDS set
// the checked-in corpora are rewritten from the builders. The converter's seeds carry
// the byte that picks its target compression in front.
TEST(ArchiveFuzz, SeedCorporaRunThroughEveryEntry)
{
    FileSystemScope fileSystem;
    RegisterLogHandler(&IgnoreLog);
    const struct
    {
        const char* target;
        int (*entry)(const uint8_t*, size_t);
    } targets[] = {
        {"Archive", &ArchiveFuzzOneInput},
        {"ArchiveFileSystem", &ArchiveFileSystemFuzzOneInput},
        {"ArchiveConverter", &ArchiveConverterFuzzOneInput},
    };
    for (const auto& target : targets)
    {
        FuzzSeeds seeds = ArchiveSeeds(target.target);
        // This entry consumes its first byte as a choice, so an unprefixed archive would lose the
        // start of its own header.
        if (target.entry == &ArchiveConverterFuzzOneInput)
        {
            FuzzSeeds prefixed("Runtime/Files", target.target);
            for (const auto& seed : seeds.Get())
            {
                // Each archive is added twice, once per target, which turns eight seeds into
                // sixteen.
                for (uint8_t choice : {uint8_t(0), uint8_t(1)})
                {
                    Bytes bytes{choice};
                    bytes.insert(bytes.end(), seed.second.begin(), seed.second.end());
                    prefixed.Add(seed.first + (choice != 0 ? "-to-stored" : "-to-lz4"), bytes);
                }
            }
            // Replaced before the replay, so the bytes run below are the same ones offered for
            // writing.
            seeds = prefixed;
        }
        for (const auto& seed : seeds.Get())
            target.entry(seed.second.data(), seed.second.size());
        EXPECT_TRUE(seeds.WriteIfAsked()) << target.target;
    }
    UnregisterLogHandler(&IgnoreLog);
}
