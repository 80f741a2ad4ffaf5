/*
 * Checks how a program picks a variant for a set of requested keywords: by score, from its cache,
 * and around variants the device has refused. The tests read the recording device's notes to tell
 * how often a GPU program was really made. The last test drives the cache's hash table on its own,
 * with made-up keys and values.
 */
#include <gtest/gtest.h>

#include "Runtime/Graphics/Shader.h"
#include "Runtime/Shaders/Tests/RuntimeShaderTestSupport.h"

namespace runtime_shader_test
{
namespace
{
using Variants = std::vector<std::pair<const char*, const char*>>;

class ShaderProgramTest : public RuntimeShaderTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it initialises the keyword registry used below.
        RuntimeShaderTest::SetUp();
        // Keywords named here get registry indices; only their sets matter.
        for (const char* name : {"KW_A", "KW_B", "KW_C"})
            GetShaderKeywordIndex(name);
    }
    // The source of the variant a request picks, or "none".
    static std::string Pick(Vantrel::Program& program, const char* requested)
    {
        ShaderKeywordSet matched;
        int32_t status = -1;
        Vantrel::SubProgram* chosen = program.FindSubProgram(nullptr, nullptr, Keywords(requested), matched, status);
        if (chosen == nullptr)
            return "none";
        // The matched set is the chosen variant's own keywords, not the requested ones.
        EXPECT_TRUE(matched == chosen->GetKeywords());
        // A variant drops its code once its GPU program is made, so "made" stands for one whose
        // source is gone.
        return reinterpret_cast<const char*>(chosen->GetCode()) != nullptr && chosen->GetCodeSize() != 0
                   ? std::string(reinterpret_cast<const char*>(chosen->GetCode()))
                   : std::string("made");
    }
};

TEST_F(ShaderProgramTest, TheBestVariantMatchesMostWithoutExtraKeywords)
{
    // A variant gains 1 for each requested keyword it has and loses 16 for an extra one. In the
    // case with only supersets, {A B} gets 1 - 16 = -15 and still wins, as a negative score does
    // not rule a variant out. Only an empty program gives -1.
    const struct
    {
        Variants variants;
        const char* requested;
        int32_t chosen;
    } cases[] = {
        // Subset beats superset: {A} scores 1, {A B C} 2 - 16, {} 0.
        {{{"KW_A", "a"}, {"KW_A KW_B KW_C", "abc"}, {"", "none"}}, "KW_A KW_B", 0},
        // Nothing asked: the empty variant (0) beats {A} (-16).
        {{{"KW_A", "a"}, {"", "empty"}}, "", 1},
        // Exact match.
        {{{"KW_A", "a"}, {"KW_A KW_B", "ab"}}, "KW_A KW_B", 1},
        // Equal scores keep the earlier variant.
        {{{"KW_A", "a"}, {"KW_B", "b"}}, "KW_A KW_B", 0},
        // Only supersets: the least extra still wins.
        {{{"KW_A KW_B KW_C", "abc"}, {"KW_A KW_B", "ab"}}, "KW_A", 1},
        // No variants at all.
        {{}, "KW_A", -1},
    };
    for (const auto& c : cases)
    {
        Vantrel::Program* program = MakeProgram(Vantrel::PassState::kSlotVertex, c.variants);
        EXPECT_EQ(c.chosen, program->ChooseVariant(Keywords(c.requested))) << c.requested;
        program->Release();
    }
}

TEST_F(ShaderProgramTest, TheCacheAnswersARequestSeenBeforeWithoutScoringAgain)
{
    Vantrel::Program* program = MakeProgram(Vantrel::PassState::kSlotVertex, {{"KW_A", "a"}, {"", "empty"}});
    program->SetGpuProgramID(0);
    // Picking the variant also makes its GPU program, which is why the source can no longer be
    // read.
    EXPECT_EQ("made", Pick(*program, "KW_A"));
    EXPECT_EQ(1u, program->GetCache().GetCount());
    // Scoring again would now skip {A}; the cached answer does not.
    program->AddUnsupportedKeywordSet(Keywords("KW_A"));
    ShaderKeywordSet matched;
    int32_t status = -1;
    // Had {A} been scored again, the empty variant would have come back. The single creation note
    // shows that the device was not asked twice either.
    EXPECT_EQ(program->GetSubProgram(0), program->FindSubProgram(nullptr, nullptr, Keywords("KW_A"), matched, status));
    EXPECT_EQ(0, status);
    EXPECT_EQ(1u, device.CountNotes("CreateGpuProgram(a)"));
    program->Release();

    // A miss is cached too: a program whose only variant is unsupported answers null.
    Vantrel::Program* none = MakeProgram(Vantrel::PassState::kSlotVertex, {{"KW_B", "b"}});
    none->AddUnsupportedKeywordSet(Keywords("KW_B"));
    EXPECT_EQ(nullptr, none->FindSubProgram(nullptr, nullptr, Keywords("KW_B"), matched, status));
    // When nothing is found, the matched set is the request itself.
    EXPECT_TRUE(matched == Keywords("KW_B"));
    // A non-null marker that is never dereferenced: finding null in it afterwards proves that Find
    // wrote the cached miss.
    Vantrel::SubProgram* cached = reinterpret_cast<Vantrel::SubProgram*>(1);
    EXPECT_TRUE(none->GetCache().Find(Keywords("KW_B"), cached));
    EXPECT_EQ(nullptr, cached);
    none->Release();
}

TEST_F(ShaderProgramTest, AVariantTheDeviceRefusesIsNeverChosenAgain)
{
    device.refused.insert("a");
    Vantrel::Program* program = MakeProgram(Vantrel::PassState::kSlotVertex, {{"KW_A", "a"}, {"", "empty"}});
    ShaderKeywordSet matched;
    int32_t status = -1;
    // The first request still returns the refused variant, with a failure status. It is not
    // cached, and its keywords are remembered so that later requests skip it.
    Vantrel::SubProgram* first = program->FindSubProgram(nullptr, nullptr, Keywords("KW_A"), matched, status);
    EXPECT_EQ(program->GetSubProgram(0), first);
    EXPECT_EQ(Vantrel::kSubProgramVariantFailed, status);
    EXPECT_EQ(0u, program->GetCache().GetCount());
    ASSERT_EQ(1u, program->GetUnsupportedKeywordSets().size());
    EXPECT_TRUE(program->GetUnsupportedKeywordSets()[0] == Keywords("KW_A"));

    // The same request now falls through to the empty variant, so the matched set is empty and "a"
    // is not created again.
    Vantrel::SubProgram* second = program->FindSubProgram(nullptr, nullptr, Keywords("KW_A"), matched, status);
    EXPECT_EQ(program->GetSubProgram(1), second);
    EXPECT_EQ(0, status);
    EXPECT_TRUE(matched.IsEmpty());
    EXPECT_EQ(1u, device.CountNotes("CreateGpuProgram(a)"));

    // Removing the unsupported variant moves the last one into its place.
    program->RemoveVariants(program->GetUnsupportedKeywordSets());
    ASSERT_EQ(1, program->GetSubProgramCount());
    EXPECT_EQ(second, program->GetSubProgram(0));
    // The cache is emptied as well, so no entry can still point at the deleted variant.
    EXPECT_EQ(0u, program->GetCache().GetCount());
    EXPECT_EQ(1u, device.CountCalls("DestroySubProgram"));
    program->Release();
}

TEST_F(ShaderProgramTest, AVariantRefusedWhileBuildingIsDroppedAndRemembered)
{
    Vantrel::Program* program = Vantrel::Program::Create(2, Vantrel::PassState::kSlotVertex);
    device.refused.insert("bad");
    for (const char* source : {"bad", "good"})
    {
        auto* subProgram = new Vantrel::SubProgram(kGpuProgramGLES3, source, std::strlen(source), nullptr);
        subProgram->SetKeywords(Keywords(source[0] == 'b' ? "KW_B" : ""));
        // The GPU program is made before the variant is added, so AddSubProgram already sees the
        // refusal. The keywords are set earlier still, because they are what the program remembers
        // of a dropped variant.
        subProgram->EnsureGpuProgram();
        program->AddSubProgram(subProgram);
    }
    ASSERT_EQ(1, program->GetSubProgramCount());
    EXPECT_TRUE(program->IsUsable());
    EXPECT_TRUE(program->GetUnsupportedKeywordSets()[0] == Keywords("KW_B"));
    // A made program drops its code.
    EXPECT_EQ(0u, program->GetSubProgram(0)->GetCodeSize());
    program->Release();
}

TEST_F(ShaderProgramTest, ShadowKeywordVariantsMarkTheProgram)
{
    Vantrel::Program* program = MakeProgram(Vantrel::PassState::kSlotVertex, {{"SHADOWS_SCREEN", "s"}, {"", "p"}});
    // The flag is worked out from the variants present, so this runs after they are added.
    program->UpdateShadowKeywordFlag();
    EXPECT_TRUE(program->UsesShadowKeywords());
    program->Release();
    program = MakeProgram(Vantrel::PassState::kSlotVertex, {{"SHADOWS_SOFT", "s"}});
    program->UpdateShadowKeywordFlag();
    // SHADOWS_SOFT alone does not set the flag, while SHADOWS_SCREEN above does.
    EXPECT_FALSE(program->UsesShadowKeywords());
    program->Release();
}

TEST(VariantCacheTest, GrowsBeforeHalfFullAndTellsKeysApartByTheirSecondWord)
{
    Vantrel::VariantCache cache;
    auto value = [](size_t i) { return reinterpret_cast<Vantrel::SubProgram*>(i * 16 + 16); };
    // The same first word: every key lands on the same bucket and is found by probing.
    for (size_t i = 0; i < 16; ++i)
    {
        ShaderKeywordSet key;
        key.bits[0] = 5;
        key.bits[1] = i;
        cache.Insert(key, value(i));
    }
    // Sixteen entries still sit in 32 buckets. The next insert finds the table half full and
    // doubles it to 64 before storing the 17th.
    EXPECT_EQ(32u, cache.GetBucketCount());
    ShaderKeywordSet next;
    next.bits[0] = 6;
    cache.Insert(next, nullptr);
    EXPECT_EQ(17u, cache.GetCount());
    EXPECT_EQ(64u, cache.GetBucketCount());
    // Growing moves the entries to new buckets, so each key is looked up again.
    for (size_t i = 0; i < 16; ++i)
    {
        ShaderKeywordSet key;
        key.bits[0] = 5;
        key.bits[1] = i;
        Vantrel::SubProgram* found = nullptr;
        ASSERT_TRUE(cache.Find(key, found));
        EXPECT_EQ(value(i), found);
    }
    // Starts non-null so that the null stored for this key shows as written by Find; a null value
    // still counts as found.
    Vantrel::SubProgram* found = value(1);
    EXPECT_TRUE(cache.Find(next, found));
    EXPECT_EQ(nullptr, found);

    // The empty key's bits are never stored.
    ShaderKeywordSet emptyKey;
    emptyKey.bits[0] = ~uint64_t(0);
    cache.Insert(emptyKey, value(3));
    // Insert ignores this key without an error, so the lookup simply misses.
    EXPECT_FALSE(cache.Find(emptyKey, found));

    // Clearing also gives up the grown table and goes back to 32 buckets.
    cache.Clear();
    EXPECT_EQ(0u, cache.GetCount());
    EXPECT_EQ(32u, cache.GetBucketCount());
    EXPECT_FALSE(cache.Find(next, found));
}
} // namespace
} // namespace runtime_shader_test
