/*
 * Checks that the process-wide keyword registry hands out stable indices and that keyword sets
 * turn into text and back through it. Indices 0 to 31 are built in, a new name takes the next free
 * one, and 128 is the limit; a set keeps one bit per index. Looking up or parsing an unknown name
 * registers it, so the expected numbers depend on a fresh registry and on the order in which a
 * test first mentions its names. The last test covers copying a pass context, which carries such a
 * set.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/ShaderPassContext.h"

namespace
{
// A fresh registry per test; the registry is process-wide.
class ShaderKeywordsTest : public ::testing::Test
{
protected:
    // Clean-up runs before the start because a registry left over from a test outside this fixture
    // would still hold its added names, and the first new name would then not get index 32.
    void SetUp() override
    {
        CleanupShaderKeywords();
        InitShaderKeywords();
        ClearLogOnceSet();
    }
    void TearDown() override
    {
        CleanupShaderKeywords();
        ClearLogOnceSet();
    }
};

std::string Text(const ShaderKeywordSet& set)
{
    // The starting text is a sentinel: if ToString left its output alone for an empty set, the
    // result would be "unchanged" and not the empty string.
    std::string text = "unchanged";
    ShaderKeywordSet::ToString(set, text);
    return text;
}
} // namespace

TEST_F(ShaderKeywordsTest, BuiltinKeywordsHaveTheirFixedIndices)
{
    struct Case
    {
        const char* keyword;
        int32_t index;
    };
    const Case cases[] = {
        {"SPOT", kKeywordSpot},          {"POINT", kKeywordPoint},         {"SHADOWS_SCREEN", 7},
        {"FOG_LINEAR", kKeywordFogLinear}, {"FOG_EXP2", 22},               {"_EMISSION", kKeywordEmission},
        {"TALVO_HDR_ON", 28},            {"ETC1_EXTERNAL_ALPHA", 31},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetShaderKeywordIndex(c.keyword), c.index) << c.keyword;
        EXPECT_STREQ(GetShaderKeywordName(c.index), c.keyword);
    }
    EXPECT_EQ(GetShaderKeywordCount(), kBuiltinShaderKeywordCount);

    // The first added name follows the 32 built-ins. Asking twice must return the same index, so
    // the count rises by one only, to 33.
    EXPECT_EQ(GetShaderKeywordIndex("BURN_MARKS"), 32);
    EXPECT_EQ(GetShaderKeywordIndex("BURN_MARKS"), 32);
    EXPECT_EQ(GetShaderKeywordIndex("SPOT"), 0);
    EXPECT_EQ(GetShaderKeywordCount(), 33);
    EXPECT_STREQ(GetShaderKeywordName(32), "BURN_MARKS");
    // Index 33 is the next free slot, and -1 and 128 lie just outside the range. All three give an
    // empty string and not null, so callers can print the result.
    EXPECT_STREQ(GetShaderKeywordName(33), "");
    EXPECT_STREQ(GetShaderKeywordName(-1), "");
    EXPECT_STREQ(GetShaderKeywordName(128), "");

    // Clean-up forgets the added names; a new registry starts from the built-ins again.
    CleanupShaderKeywords();
    EXPECT_FALSE(IsShaderKeywordRegistryCreated());
    // Even a look-up by index creates the registry again after clean-up, which the next line
    // confirms.
    EXPECT_STREQ(GetShaderKeywordName(3), "POINT");
    EXPECT_TRUE(IsShaderKeywordRegistryCreated());
    EXPECT_EQ(GetShaderKeywordIndex("WOOD_GRAIN"), 32);
}

TEST_F(ShaderKeywordsTest, SetsReadAndWriteTheirCanonicalText)
{
    EXPECT_EQ(ShaderKeywordSet::FromString("  POINT  SPOT "), [] {
        ShaderKeywordSet s;
        s.Enable(kKeywordPoint);
        s.Enable(kKeywordSpot);
        return s;
    }());
    EXPECT_TRUE(ShaderKeywordSet::FromString("").IsEmpty());
    EXPECT_TRUE(ShaderKeywordSet::FromString("   ").IsEmpty());
    EXPECT_TRUE(ShaderKeywordSet::FromString(nullptr).IsEmpty());

    // Byte order puts upper-case letters before the underscore.
    const ShaderKeywordSet set = ShaderKeywordSet::FromString("_EMISSION POINT FOG_EXP");
    EXPECT_EQ(Text(set), "FOG_EXP POINT _EMISSION");
    // The old entry shows that GetNames replaces the contents of the vector and does not append to
    // them.
    std::vector<std::string> names = {"stale"};
    ShaderKeywordSet::GetNames(set, names);
    EXPECT_EQ(names, (std::vector<std::string>{"FOG_EXP", "POINT", "_EMISSION"}));
    EXPECT_EQ(Text(ShaderKeywordSet()), "");

    // Only the space separates; new names are registered on the way and read back.
    const ShaderKeywordSet added = ShaderKeywordSet::FromString("CHAR_DEEP\tX SPOT CHAR_DEEP");
    // The tab is part of the name, so the text holds three different keywords: the tabbed one gets
    // 32, SPOT keeps its built-in 0, and CHAR_DEEP gets 33. Its repetition sets the same bit
    // again, hence a count of 3.
    EXPECT_EQ(GetShaderKeywordIndex("CHAR_DEEP\tX"), 32);
    EXPECT_EQ(GetShaderKeywordIndex("CHAR_DEEP"), 33);
    EXPECT_EQ(ShaderKeywordSet::Count(added), 3);
    EXPECT_EQ(ShaderKeywordSet::FromString(Text(added).c_str()), added);

    ShaderKeywordSet wide;
    // The bits touch both 64-bit words and their ends. Bit 64 is bit 0 of the second word and bit
    // 127 is its bit 63, so clearing 64 leaves just the top bit there.
    for (int32_t bit : {0, 64, 127})
        wide.Enable(bit);
    EXPECT_EQ(ShaderKeywordSet::Count(wide), 3);
    EXPECT_TRUE(wide.IsEnabled(127));
    wide.Disable(64);
    EXPECT_EQ(wide.bits[1], uint64_t(1) << 63);
}

TEST_F(ShaderKeywordsTest, AFullRegistryRefusesNewKeywordsWithoutAliasingOne)
{
    std::string expected =
        "Maximum number (128) of shader keywords exceeded, keyword OVER_ONE will be ignored.\nYou will have to delete "
        "some shaders or make them use less keywords.\nKeywords used in project now:";
    std::vector<std::string> registered;
    for (int i = kBuiltinShaderKeywordCount; i < kMaxShaderKeywords; ++i)
    {
        // Adding 1000 keeps the names four digits long, K1032 to K1127; these 96 fill the registry
        // exactly.
        const std::string keyword = "K" + std::to_string(1000 + i);
        ASSERT_EQ(GetShaderKeywordIndex(keyword.c_str()), i);
    }
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        registered.push_back(GetShaderKeywordName(i));
    std::sort(registered.begin(), registered.end());
    for (const std::string& keyword : registered)
        expected += " " + keyword;
    EXPECT_STREQ(GetShaderKeywordName(127), "K1127");

    LogCapture log;
    EXPECT_EQ(GetShaderKeywordIndex("OVER_ONE"), kInvalidShaderKeyword);
    EXPECT_EQ(GetShaderKeywordIndex("OVER_TWO"), kInvalidShaderKeyword);
    EXPECT_EQ(GetShaderKeywordIndex("OVER_ONE"), kInvalidShaderKeyword);
    // Three refusals of two names leave a single message, the one for the first refused name. It
    // lists the registered keywords in byte order, which is why the names were sorted above.
    EXPECT_EQ(log.Errors(), std::vector<std::string>{expected});
    EXPECT_EQ(GetShaderKeywordCount(), kMaxShaderKeywords);
    EXPECT_EQ(GetShaderKeywordIndex("K1127"), 127);

    // The refused keyword switches no bit: the 128th keyword keeps its own meaning.
    ShaderKeywordSet set = ShaderKeywordSet::FromString("K1127 OVER_ONE");
    EXPECT_EQ(ShaderKeywordSet::Count(set), 1);
    EXPECT_TRUE(set.IsEnabled(127));
    // The invalid index must be ignored by both Disable and Enable. Were it clamped or wrapped to
    // 127, this call would clear K1127.
    set.Disable(GetShaderKeywordIndex("OVER_TWO"));
    EXPECT_TRUE(set.IsEnabled(127));
    ShaderKeywordSet other;
    other.Enable(GetShaderKeywordIndex("OVER_TWO"));
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(Text(set), "K1127");
}

TEST(ShaderPassContextTest, CopyTakesWordKeywordsAndSheetButNotTheFlag)
{
    ShaderPassContext source;
    EXPECT_EQ(source.word, 0u);
    EXPECT_EQ(source.flag, 1);
    EXPECT_TRUE(source.keywords.IsEmpty());
    EXPECT_EQ(source.properties.GetPropertyCount(), 0);
    source.word = 0xABCD;
    source.flag = 7;
    source.keywords.Enable(kKeywordFogExp2);
    source.properties.AddNewProperty(FastPropertyName(5), kShaderPropFloat, 4, 0);

    ShaderPassContext target;
    target.CopyFrom(source);
    EXPECT_EQ(target.word, 0xABCDu);
    EXPECT_EQ(target.flag, 1);
    EXPECT_TRUE(target.keywords.IsEnabled(kKeywordFogExp2));
    // FindFloat returns a byte offset, not a value: the only property sits at the start of the
    // copied buffer.
    EXPECT_EQ(target.properties.FindFloat(FastPropertyName(5)), 0);
}
