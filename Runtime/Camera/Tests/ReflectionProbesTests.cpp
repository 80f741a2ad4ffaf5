// The reflection probes without any probe: every object gets the scene's default
// reflection, or the black cube when it does not resolve.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Camera/Tests/RenderEffectsTestSupport.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Graphics/BuiltinTextures.h"

using namespace render_effects_test;

namespace
{
class ReflectionProbesTest : public RenderEffectsFixture
{
};

TEST_F(ReflectionProbesTest, AnUnresolvedDefaultGivesTheBlackCubeAndPlainDecodeValues)
{
    // No object has this ID, so the default falls back to the black cube. The intensity of 0.5
    // must not show either: the decode values checked below keep 1.0 as their first component.
    ReflectionProbes& probes = *GetReflectionProbes();
    probes.SetDefaultReflection(987654, 0.5f);
    const ReflectionProbeBlendInfo info = probes.GetDefaultBlendInfo();
    for (const ReflectionProbeBlendInfo::Probe& probe : info.probes)
    {
        EXPECT_EQ(GetBlackCubeTextureID(), probe.texture);
        EXPECT_EQ(Vector4f(1.0f, 0.01f, 0.0f, 0.0f), probe.hdrDecode);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), probe.center);
        // std::isinf accepts either sign, so this asks only that no axis of the box has a finite
        // limit.
        EXPECT_TRUE(std::isinf(probe.extent.x) && std::isinf(probe.extent.y) && std::isinf(probe.extent.z));
        EXPECT_EQ(Vector4f(0.0f, 0.0f, 0.0f, 0.0f), probe.position);
    }
    EXPECT_EQ(0.0f, info.blendFactor);
    EXPECT_EQ(Vector4f(1.0f, 0.01f, 0.0f, 0.0f), probes.GetDefaultDecodeValues());
    // The black cube's instance ID (0 only while there are no built-in textures).
    const Cubemap* black = GetBlackCubeTexture();
    EXPECT_EQ(black != nullptr ? black->GetInstanceID() : 0, probes.GetDefaultTexture());

    // A live cubemap resolves by its instance ID, so the same setter now leaves the fallback. Slot
    // 1 is read below to show that the second probe follows the default too.
    auto* cube = static_cast<Cubemap*>(CreateObjectOfClass(Cubemap::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    probes.SetDefaultReflection(cube->GetInstanceID(), 1.0f);
    EXPECT_EQ(cube->GetInstanceID(), probes.GetDefaultTexture());
    EXPECT_EQ(cube->GetTextureID(), probes.GetDefaultBlendInfo().probes[1].texture);
}

TEST_F(ReflectionProbesTest, EveryProbeUsageGetsTheDefault)
{
    ReflectionProbes& probes = *GetReflectionProbes();
    probes.SetDefaultReflection(0, 1.0f);
    const ReflectionProbeBlendInfo defaultInfo = probes.GetDefaultBlendInfo();
    for (int32_t usage : {0, 1, 2, 3})
    {
        RenderNode node;
        // Fields that the test does not set are zero instead of stack garbage.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.reflectionProbeUsage = usage;
        node.worldAABB = AABB(Vector3f(5.0f, 1.0f, 2.0f), Vector3f(1.0f, 1.0f, 1.0f));
        ReflectionProbeBlendInfo out;
        // A byte that the call leaves unwritten keeps 0xAB and fails the memcmp wherever the
        // default holds another value, so the whole structure has to be filled.
        std::memset(static_cast<void*>(&out), 0xAB, sizeof(out));
        GetRendererReflectionProbeBlendInfo(node, defaultInfo, out);
        EXPECT_EQ(0, std::memcmp(&defaultInfo, &out, sizeof(out))) << usage;
    }
    // The copy starts with non-zero content, so the byte comparison with a zeroed structure shows
    // that clearing really erases it.
    ReflectionProbeBlendInfo cleared = defaultInfo;
    ClearReflectionProbeBlendInfo(cleared);
    const ReflectionProbeBlendInfo zero{};
    EXPECT_EQ(0, std::memcmp(&zero, &cleared, sizeof(zero)));

    // The frame step reads the quality level's switch (off without quality settings).
    EXPECT_EQ(-1, probes.GetRealtimeFlagCache());
    // The cache holds -1 until the first Update, so the check above has to come before this call.
    probes.Update();
    EXPECT_EQ(0, probes.GetRealtimeFlagCache());
}
} // namespace
