// Seeds and bounded mutations of the fuzz entry of the download cache's info files.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Runtime/Files/Cache/DownloadCache.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/ShellPaths.h"
#include "Runtime/Files/Tests/FilesTestSupport.h"
#include "Runtime/Files/Tests/Fuzz/DownloadCacheInfoFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
// Puts both info texts into one fuzz input with a single NUL byte between them, the entry's text
// first. The byte is there even when both texts are empty, so the "empty" seed is one byte long.
std::vector<uint8_t> SeedOf(const std::string& entry, const std::string& cache)
{
    std::string text = entry;
    text.push_back('\0');
    text += cache;
    return std::vector<uint8_t>(text.begin(), text.end());
}

class DownloadCacheInfoFuzz : public FilesTest::FileSystemTest
{
protected:
    void TearDown() override
    {
        SetCachesDirectoryPath(nullptr);
        FileSystemTest::TearDown();
    }
};
} // namespace

// Seeds (written to Tests/Fuzz/Corpus/DownloadCacheInfo with TALVO_WRITE_FUZZ_SEEDS): info
// files as the cache writes them, then as others might have left them.
TEST_F(DownloadCacheInfoFuzz, SeedsAndMutationsThroughTheFuzzEntry)
{
    // An entry's info file as the cache writes it.
    const std::string folder = P("entry");
    FilesTest::MakeDir(folder);
    // The return value is the length of the text written, and 0 when a name is refused or the file
    // cannot be written. Stopping here keeps the first seed from being built out of nothing.
    ASSERT_GT(WriteEntryInfo(folder.c_str(), {"data", "data.resS"}, 1767000000), 0u);
    EngineString written;
    ASSERT_TRUE(ReadTextFile(written, (folder + "/__info").c_str()));

    FuzzSeeds seeds("Runtime/Files", "DownloadCacheInfo");
    seeds.Add("as-written", SeedOf(written.c_str(), "1767000000\n1\n1766000000\n"));
    seeds.Add("expired", SeedOf("-1\n1000\n1\ndata\n", "5\n"));
    seeds.Add("unsafe-names", SeedOf("-1\n1767000000\n3\n..\nsub/data\ndata\n", "1767000000\n0\n"));
    // Here the count is far beyond the one name line, so ReadEntryInfo clamps 99999999999 to 1,
    // takes "data" and still returns false. The times sit at the two ends of the 64-bit range.
    seeds.Add("counts-beyond-the-lines",
              SeedOf("-1\n9223372036854775807\n99999999999\ndata\n", "-9223372036854775808\n1\n-1\n"));
    seeds.Add("empty", SeedOf("", ""));
    DownloadCacheInfoFuzzInitialize();
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(0, DownloadCacheInfoFuzzOneInput(seed.second.data(), seed.second.size())) << seed.first;
    EXPECT_TRUE(seeds.WriteIfAsked());

    // A fixed seed gives the same random sequence on every run, so a failing round can be
    // repeated.
    std::mt19937 random(135);
    // These are the characters the format turns on: sign, digits, line end, path characters and
    // '@'. The NUL is added apart because it also separates the two halves of an input.
    const std::string alphabet = std::string("-0123456789\n./@", 15) + std::string(1, '\0');
    for (int round = 0; round < 300; ++round)
    {
        // The rounds take the seeds in turn, each from a fresh copy, so mutations do not pile up
        // from round to round.
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        MutateFuzzInput(input, random, alphabet);
        EXPECT_EQ(0, DownloadCacheInfoFuzzOneInput(input.data(), input.size()));
    }
}
