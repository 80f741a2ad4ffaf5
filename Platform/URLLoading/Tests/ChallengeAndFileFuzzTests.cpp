// The realm a 401's "WWW-Authenticate" offers, and the seeds and bounded mutations of the
// fuzz entries of that reader and of file addresses.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "Platform/URLLoading/Challenges.h"
#include "Platform/URLLoading/Tests/Fuzz/BasicChallengeRealmFuzzTarget.h"
#include "Platform/URLLoading/Tests/Fuzz/FileURLDownloadFuzzTarget.h"
#include "Tests/Fuzz/FuzzSeeds.h"

namespace
{
// Copies by the string's own length, so the zero bytes inside a file-address seed survive; going
// through a C string would end the seed at its first zero.
std::vector<uint8_t> BytesOf(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}
} // namespace

TEST(BasicChallengeRealm, TheFirstBasicChallengeGivesItsRealm)
{
    struct Case
    {
        const char* value;
        std::optional<std::string> realm;
    };
    // An empty realm and nullopt are different answers. "Basic" alone is a Basic challenge without
    // a realm and gives "", while "Basicx" is another scheme and gives nullopt. Text inside quotes
    // starts no challenge, so "Digest realm=\"Basic realm=x\"" gives nullopt too.
    const Case cases[] = {
        {"Basic realm=\"shop\"", "shop"},
        {"BASIC realm=\"x\"", "x"},
        {"Basic", ""},
        {"Basic, Digest realm=\"d\"", ""}, // Digest's realm is not Basic's
        {"Digest realm=\"d\", nonce=\"1,2\", Basic realm=\"b\"", "b"},
        {"Newauth realm=\"apps\", type=1, Basic realm=\"simple\"", "simple"},
        {"Basic realm=\"the \\\"realm\\\"\"", "the \"realm\""},
        {"Basic realm=\"unterminated", "unterminated"},
        {"Basic realm=plain, charset=\"UTF-8\"", "plain"},
        {"Basicx realm=\"x\"", std::nullopt},
        {"Digest realm=\"Basic realm=x\"", std::nullopt},
        {"", std::nullopt},
        {",,, ,", std::nullopt},
        {"Basic realm=\"ends in a backslash\\", "ends in a backslash\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(uikit::FindBasicChallengeRealm(c.value), c.realm) << c.value;
}

// Seeds of the realm entry (written to Tests/Fuzz/Corpus/BasicChallengeRealm with
// TALVO_WRITE_FUZZ_SEEDS), then bounded mutations of them through the same entry.
TEST(BasicChallengeRealm, SeedsAndMutationsThroughTheFuzzEntry)
{
    BasicChallengeRealmFuzzInitialize();
    FuzzSeeds seeds("Platform/URLLoading", "BasicChallengeRealm");
    seeds.Add("basic", BytesOf("Basic realm=\"shop\""));
    seeds.Add("after-digest",
              BytesOf("Digest realm=\"d\", nonce=\"1,2\", qop=\"auth\", Basic realm=\"b\", charset=\"UTF-8\""));
    seeds.Add("escaped", BytesOf("basic realm=\"a \\\"quoted\\\" \\\\ realm\""));
    seeds.Add("unquoted", BytesOf("Newauth realm=\"apps\", Basic realm=plain, Bearer"));
    for (const auto& seed : seeds.Get())
        EXPECT_EQ(0, BasicChallengeRealmFuzzOneInput(seed.second.data(), seed.second.size())) << seed.first;
    EXPECT_TRUE(seeds.WriteIfAsked());

    // A fixed start value gives the same sequence of numbers in each run, so a failing round can
    // be repeated.
    std::mt19937 random(135);
    const std::string alphabet = "Basic realm=\"\\, ";
    for (int round = 0; round < 3000; ++round)
    {
        // The seed is copied, so a round's changes do not carry over into the next round that
        // starts from the same seed.
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        MutateFuzzInput(input, random, alphabet);
        // The fresh copy drops spare capacity the mutation may have left. With the block ending at
        // the last byte, AddressSanitizer can notice a read just past the input.
        std::vector<uint8_t> exact(input);
        exact.shrink_to_fit();
        EXPECT_EQ(0, BasicChallengeRealmFuzzOneInput(exact.data(), exact.size()));
    }
}

// Seeds of the file-address entry: the first byte picks the address's form, the path
// below the entry's folder runs to the first NUL, the file's bytes follow.
TEST(FileURLDownload, SeedsAndMutationsThroughTheFuzzEntry)
{
    FileURLDownloadFuzzInitialize();
    FuzzSeeds seeds("Platform/URLLoading", "FileURLDownload");
    // Joins the form byte, the path, one zero byte and the content. seed(1, "f", "the file's
    // bytes") is 1, 'f', 0 and then 16 bytes of content. The zero is built with a count because a
    // plain "\0" literal would append nothing.
    auto seed = [](char form, const std::string& path, const std::string& content)
    { return BytesOf(std::string(1, form) + path + std::string(1, '\0') + content); };
    seeds.Add("file", seed(1, "f", "the file's bytes"));
    // "%73" is the escaped letter s, and the 70000 bytes of content are more than 64 KiB.
    seeds.Add("escaped-link", seed(2, "%73", std::string(70000, 'x')));
    seeds.Add("folder", seed(3, "d/", ""));
    seeds.Add("pipe", seed(0, "p", "never read"));
    seeds.Add("elsewhere", seed(4, "f", "refused"));
    seeds.Add("missing-with-query", seed(1, "./d/../g?x=1#f", "q"));
    for (const auto& each : seeds.Get())
        EXPECT_EQ(0, FileURLDownloadFuzzOneInput(each.second.data(), each.second.size())) << each.first;
    EXPECT_TRUE(seeds.WriteIfAsked());

    std::mt19937 random(1350);
    const std::string alphabet = std::string("fdps%2e/.?#\x01\x03", 12) + std::string(1, '\0');
    for (int round = 0; round < 1000; ++round)
    {
        std::vector<uint8_t> input = seeds.Get()[round % seeds.Get().size()].second;
        MutateFuzzInput(input, random, alphabet);
        std::vector<uint8_t> exact(input);
        exact.shrink_to_fit();
        EXPECT_EQ(0, FileURLDownloadFuzzOneInput(exact.data(), exact.size()));
    }
}
