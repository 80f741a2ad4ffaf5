#include <gtest/gtest.h>

#include "Runtime/Camera/RenderLoops/ReplacementPasses.h"

namespace
{
TEST(ReplacementSortKey, PacksSubShaderBatchDepthAndMaterialBits)
{
    // Sub-shader in bits 27-31, static batch in 19-26, bits 22-31 of the depth's pattern in
    // 9-18, bits 1-5 of the material ID in 4-8, zero below.
    EXPECT_EQ(0u, MakeReplacementSortKey(0, 0, 0.0f, 0));
    EXPECT_EQ(3u << 27, MakeReplacementSortKey(3, 0, 0.0f, 0));
    EXPECT_EQ(1u << 27, MakeReplacementSortKey(33, 0, 0.0f, 0)) << "five bits of the sub-shader";
    EXPECT_EQ(0xFFu << 19, MakeReplacementSortKey(0, 0x1FF, 0.0f, 0)) << "eight bits of the batch";
    // 1.0f is 0x3F800000: bits 22-31 = 0x0FE.
    EXPECT_EQ(0x0FEu << 9, MakeReplacementSortKey(0, 0, 1.0f, 0));
    // A negative depth sets the top depth bit.
    EXPECT_EQ((0x2FEu << 9), MakeReplacementSortKey(0, 0, -1.0f, 0));
    EXPECT_EQ(0x1Fu << 4, MakeReplacementSortKey(0, 0, 0.0f, 0x3E)) << "bits 1-5 of the material";
    EXPECT_EQ(0u, MakeReplacementSortKey(0, 0, 0.0f, 0x41));
    // Nearer depth (smaller magnitude, same sign) sorts first within a sub-shader.
    EXPECT_LT(MakeReplacementSortKey(1, 0, 2.0f, 0), MakeReplacementSortKey(1, 0, 64.0f, 0));
}

TEST(DepthPassStateTest, EqualityByMaterialShaderSubShaderFadeAndProperties)
{
    struct Case
    {
        float a, b;
        bool equal;
    };
    for (const Case& c : {Case{0.50f, 0.55f, true}, Case{0.50f, 0.57f, false}, Case{-0.5f, -0.5000005f, true},
                          Case{-0.5f, -0.51f, false}, Case{0.0f, 0.01f, false}, Case{0.0f, -0.0f, true}})
    {
        DepthPassState a, b;
        a.lodFade = c.a;
        b.lodFade = c.b;
        EXPECT_EQ(c.equal, DepthPassState::Equals(a, b)) << c.a << " " << c.b;
    }
    DepthPassState a, b;
    EXPECT_TRUE(DepthPassState::Equals(a, a));
    b.subShaderIndex = 2;
    EXPECT_FALSE(DepthPassState::Equals(a, b));
    b = a;
    b.propertyBlockHash = 9;
    EXPECT_FALSE(DepthPassState::Equals(a, b));
    b = a;
    int material = 0;
    b.materialData = &material;
    EXPECT_FALSE(DepthPassState::Equals(a, b));
}

TEST(ReplacementRule, WithoutAReplacementShaderNothingIsChosenForAMissingShader)
{
    EXPECT_EQ(-1, ChooseReplacementSubShader(nullptr, ShaderReplaceData(), -1));
}
} // namespace
