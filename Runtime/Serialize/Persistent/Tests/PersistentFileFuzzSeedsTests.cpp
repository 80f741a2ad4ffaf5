#include "Runtime/Serialize/Persistent/Tests/PersistentTestSupport.h"

#include <fstream>
#include <iterator>

#include "Tests/Fuzz/FuzzSeeds.h"

namespace persistent_test
{
namespace
{
std::vector<uint8_t> ReadSeedFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}
} // namespace

// The seed corpus of the fuzz entry that loads a file through the persistent manager
// (Tests/Fuzz/Corpus/PersistentFile; rewritten with TALVO_WRITE_FUZZ_SEEDS): holders
// that refer to each other, to themselves, directly, and into a file that is not there.
TEST_F(PersistentFixture, FuzzSeedCorpusLoadsAndIsWritten)
{
    FuzzSeeds seeds("Runtime/Serialize/Persistent", "PersistentFile");
    struct Seed
    {
        const char* name;
        std::vector<StoredHolder> holders;
        std::vector<std::string> externals;
        uint32_t version;
    };
    const Seed cases[] = {
        {"references-within", {{1, 10, 0, 2, 0, 1, 0, 2}, {2, 20, 0, 1, 0, 0, 0, 1}}, {}, 0},
        {"references-outside", {{1, 10, 1, 7, 0, 2}, {2, 20, 0, 1, 1, 8}}, {"library/other.assets"}, 0},
        {"self-references", {{1, 5, 0, 1, 0, 1, 0, 1}}, {}, 0},
    };
    for (const Seed& seed : cases)
    {
        const std::string path = PathOf(seed.name);
        ASSERT_TRUE(WriteHolderFile(path, seed.holders, seed.externals, seed.version)) << seed.name;
        EXPECT_EQ(m_Manager->LoadFileCompletely(path), 0) << seed.name;
        seeds.Add(seed.name, ReadSeedFile(path));
    }
    EXPECT_TRUE(seeds.WriteIfAsked());
}
} // namespace persistent_test
