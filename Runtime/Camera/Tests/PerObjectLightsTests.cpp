/*
 * Checks the per-node light lists that culling builds: the tests fill a list of active lights and
 * a list of visible nodes by hand, run CullPerObjectLights and read the result. Lights are
 * appended group by group, and the test then sets the matching count. The result is flat: entries
 * holds the lists of the nodes one after another, offsets has one more element than there are
 * nodes, and ListOf cuts out one node's part. Cull waits for the fence, so results can be read as
 * soon as it returns.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Camera/Tests/SceneLightProbesTestSupport.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/SphericalHarmonics.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"

using camera_test::TestRenderer;

namespace
{
struct ScopedJobs
{
    explicit ScopedJobs(int processors) { CreateJobSystem("Talvo Job System", "Worker Thread", processors); }
    ~ScopedJobs() { DestroyJobSystem(); }
};

// Hand-made cull output: active lights in their groups and visible records, in an object
// model that can hold the scene's lighting manager.
class PerObjectLightsTest : public camera_test::CameraFixture
{
protected:
    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(LightmapSettings::kClassID, &RegisterClass<LightmapSettings>, nullptr, nullptr,
                               nullptr);
        camera_test::RegisterLightProbeClass();
    }

    void TearDown() override
    {
        // One test puts a lighting manager in this slot. It is emptied before the base teardown,
        // so the next test starts without one.
        SetGameManager(kLightmapSettingsManagerSlot, nullptr);
        CameraFixture::TearDown();
    }

    // Appends a record holding a new shared data; groups are counted by the caller.
    ActiveLight& AddLight(int32_t type, const Vector3f& position, float range, float importanceBase)
    {
        SharedLightData* data = TALVO_NEW(SharedLightData, kMemVertexData)();
        data->m_Type = type;
        data->m_Range = range;
        data->m_LocalToWorld.SetTranslate(position);
        data->m_WorldToLocal.SetTranslate(-position);
        // Precalc derives from type, range and matrices, so it comes after them. The two matrices
        // are pure translations and thus each other's inverse; without rotation a spot light
        // shines along +z.
        data->Precalc();
        ActiveLight record;
        record.sharedData = data;
        record.type = type;
        record.cullingMask = -1;
        record.importanceBase = importanceBase;
        record.spherePosition = position;
        record.sphereRange = range;
        if (type == kLightDirectional)
            record.bounds = AABB(Vector3f::zero, Vector3f(INFINITY, INFINITY, INFINITY));
        else
            record.bounds = AABB(position, Vector3f(range, range, range));
        lights.lights.push_back(record);
        // The reference holds until the next AddLight, whose push_back may move the records.
        return lights.lights.back();
    }

    TestRenderer& AddNode(const Vector3f& center, int32_t layer = 0)
    {
        // Held by unique_ptr, so the returned reference and the pointer in the record stay good
        // when the vector grows. Flags a test sets on the renderer afterwards still reach the
        // culling through that pointer.
        renderers.push_back(std::make_unique<TestRenderer>("node", AABB(center, Vector3f(0.5f, 0.5f, 0.5f))));
        TestRenderer& renderer = *renderers.back();
        renderer.layer = layer;
        renderer.UpdateTransformInfo();
        VisibleRenderer record;
        renderer.GetTransformInfo(record.worldMatrix, record.worldAABB, record.localAABB, record.transformType);
        record.renderer = &renderer;
        // A value no test expects, so a 0 or 1 read later must have been written by the culling.
        record.offScreenLights = 7;
        nodes.push_back(record);
        return renderer;
    }

    void Cull(int32_t path = 1)
    {
        CullPerObjectLights(fence, path, nodes, lights, entries, offsets);
        SyncFence(fence);
    }

    std::vector<LightIndexImportance> ListOf(size_t node) const
    {
        return std::vector<LightIndexImportance>(entries.begin() + offsets[node], entries.begin() + offsets[node + 1]);
    }

    ActiveLights lights;
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    dynamic_array<VisibleRenderer> nodes = dynamic_array<VisibleRenderer>(kMemTempAlloc);
    dynamic_array<LightIndexImportance> entries = dynamic_array<LightIndexImportance>(kMemTempAlloc);
    dynamic_array<uint32_t> offsets = dynamic_array<uint32_t>(kMemTempAlloc);
    JobFence fence;
};
} // namespace

TEST_F(PerObjectLightsTest, ListsAreSortedByImportanceWithTheirBonuses)
{
    // An automatic directional light of base 50 with shadows (x16 = 800), one without (50),
    // and an important point light of base 2 sitting on the node (attenuation 1: 1002).
    ActiveLight& shadowed = AddLight(kLightDirectional, Vector3f::zero, 10, 50);
    shadowed.sharedData->m_Shadows.m_Type = 1;
    AddLight(kLightDirectional, Vector3f::zero, 10, 50);
    lights.directionalCount = 2;
    ActiveLight& important = AddLight(kLightPoint, Vector3f(0, 0, 4), 5, 2);
    important.renderMode = kLightRenderModeImportant;
    ActiveLight& unwanted = AddLight(kLightPoint, Vector3f(0, 0, 4), 5, 200);
    unwanted.renderMode = kLightRenderModeNotImportant;
    lights.onScreenPointCount = 2;
    AddNode(Vector3f(0, 0, 4));

    Cull();
    ASSERT_EQ(2u, offsets.size());
    const std::vector<LightIndexImportance> list = ListOf(0);
    ASSERT_EQ(4u, list.size());
    EXPECT_EQ(2, list[0].lightIndex);
    EXPECT_FLOAT_EQ(1002.0f, list[0].importance);
    EXPECT_EQ(0, list[1].lightIndex);
    EXPECT_FLOAT_EQ(800.0f, list[1].importance);
    EXPECT_EQ(1, list[2].lightIndex);
    EXPECT_FLOAT_EQ(50.0f, list[2].importance);
    EXPECT_EQ(3, list[3].lightIndex);
    // By its base of 200 this light would beat the plain directional one, but being unimportant
    // costs 1000: -800 puts it last, though it stays in the list.
    EXPECT_FLOAT_EQ(200.0f - 1000.0f, list[3].importance);
    EXPECT_EQ(0, nodes[0].offScreenLights);
    // The point light's falloff with distance: 1 / (1 + 25 d² / r²).
    EXPECT_FLOAT_EQ(1.0f / (1.0f + 25.0f * 4.0f / 25.0f), LightAttenuationForRange(4.0f, 5.0f));
}

TEST_F(PerObjectLightsTest, LightsReachOnlyNodesTheyTouchOnTheirLayers)
{
    AddLight(kLightDirectional, Vector3f::zero, 10, 1);
    lights.directionalCount = 1;
    // Layer 3 alone: of the four nodes just the first is on it, so the infinite bounds do not help
    // the light reach the others.
    lights.lights[0].cullingMask = 1 << 3;
    // A spot light at the origin shining along +z, 10 units long.
    AddLight(kLightSpot, Vector3f::zero, 10, 1);
    lights.onScreenSpotCount = 1;
    AddLight(kLightPoint, Vector3f(20, 0, 0), 2, 1);
    lights.offScreenPointCount = 1;

    AddNode(Vector3f(0, 0, 5), 3);   // in the cone, on the directional light's layer
    AddNode(Vector3f(0, 0, -5), 0);  // behind the spot light
    // Its box covers x from 20.5 to 21.5, within reach of the light at 20 with range 2.
    AddNode(Vector3f(21, 0, 0), 0);  // by the off-screen point light
    // The box begins at z = 14.5, while the cone ends at 10.
    AddNode(Vector3f(0, 0, 15), 0);  // past the cone's end
    Cull();
    ASSERT_EQ(5u, offsets.size());
    auto indices = [&](size_t node)
    {
        std::vector<int32_t> out;
        for (const LightIndexImportance& entry : ListOf(node))
            out.push_back(entry.lightIndex);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ((std::vector<int32_t>{0, 1}), indices(0));
    EXPECT_EQ(std::vector<int32_t>{}, indices(1));
    EXPECT_EQ(std::vector<int32_t>{2}, indices(2));
    EXPECT_EQ(std::vector<int32_t>{}, indices(3));
    // Node 2 is lit by the off-screen light and gets 1; the others are set to 0 from the 7 of
    // AddNode.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 1, 0}),
              (std::vector<uint8_t>{nodes[0].offScreenLights, nodes[1].offScreenLights, nodes[2].offScreenLights,
                                    nodes[3].offScreenLights}));
    EXPECT_EQ(entries.size(), offsets[4]);
}

TEST_F(PerObjectLightsTest, BakedLightsSkipLightmappedAndProbeLitNodes)
{
    ActiveLight& baked = AddLight(kLightDirectional, Vector3f::zero, 10, 1);
    baked.lightmapMode = 1;
    lights.directionalCount = 1;
    TestRenderer& lightmapped = AddNode(Vector3f(0, 0, 0));
    lightmapped.m_LightmapIndex = 3;
    TestRenderer& probeLit = AddNode(Vector3f(0, 0, 0));
    probeLit.m_LightProbeUsage = 1;
    AddNode(Vector3f(0, 0, 0)); // in the deferred paths a node without materials is not lit forward
    // The scene has light-probe cells.
    auto* lighting = static_cast<LightmapSettings*>(
        CreateObjectOfClass(LightmapSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    const SphericalHarmonicsL2 grey = camera_test::FlatProbe(0.5f, 0.5f, 0.5f);
    // Four probes forming one tetrahedron are enough to give the scene a cell; their colour plays
    // no part in the counts checked.
    camera_test::UseSceneLightProbes(
        *lighting, camera_test::MakeLightProbes({Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1), Vector3f::zero},
                                                {{0, 1, 2, 3}}, {grey, grey, grey, grey}));
    SetGameManager(kLightmapSettingsManagerSlot, lighting);

    struct Case
    {
        int32_t path;
        std::vector<size_t> lit;
    };
    // One count per node: lightmapped, probe-lit, plain. Path 0 leaves the baked light out for the
    // lightmapped node and still gives it to the probe-lit one; path 1 leaves it out for both;
    // path 2 gives the third node nothing as well.
    const Case cases[] = {{0, {0, 1, 1}}, {1, {0, 0, 1}}, {2, {0, 0, 0}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        // The same arrays serve each pass, so a cull must replace the earlier lists, not add to
        // them.
        Cull(c.path);
        for (size_t n = 0; n < 3; ++n)
            EXPECT_EQ(c.lit[n], ListOf(n).size()) << n;
    }
}

TEST_F(PerObjectLightsTest, DeferredPathsLeaveOpaqueObjectsToTheirOwnLighting)
{
    AddLight(kLightDirectional, Vector3f::zero, 10, 1);
    lights.directionalCount = 1;
    AddNode(Vector3f::zero); // no materials: nothing to draw forward
    for (int32_t path : {2, 3})
    {
        Cull(path);
        EXPECT_EQ(0u, ListOf(0).size());
        // Even a node whose list stays empty gets its off-screen mark written.
        EXPECT_EQ(0, nodes[0].offScreenLights);
    }
    for (int32_t path : {0, 1})
    {
        Cull(path);
        EXPECT_EQ(1u, ListOf(0).size());
    }
}

TEST_F(PerObjectLightsTest, NothingIsScheduledWithoutNodesOrLights)
{
    // A marker: if it is still there, the cull returned without touching its output. The first
    // call has neither nodes nor lights, the second a light but no nodes.
    offsets.push_back(42);
    Cull();
    EXPECT_EQ(std::vector<uint32_t>{42}, std::vector<uint32_t>(offsets.begin(), offsets.end()));
    AddLight(kLightDirectional, Vector3f::zero, 10, 1);
    lights.directionalCount = 1;
    Cull();
    EXPECT_EQ(1u, offsets.size());
    EXPECT_TRUE(fence.IsEmpty());
}

TEST_F(PerObjectLightsTest, TenThousandNodesSplitByLightNodePairs)
{
    ScopedJobs jobs(8);
    BlockRange ranges[16];
    // One light: 20 jobs' worth of pairs, so at least 500 nodes a job; never more than 16.
    const int count = ConfigurePerObjectLightRanges(ranges, 10000, 1);
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 16);
    int64_t covered = 0;
    for (int i = 0; i < count; ++i)
    {
        // Ranges must follow one another without gap or overlap, or nodes would be skipped or
        // listed twice.
        EXPECT_EQ(covered, ranges[i].startIndex);
        // The last range takes what remains and may be smaller than 500.
        if (i + 1 < count)
        {
            EXPECT_GE(ranges[i].rangeSize, 500);
        }
        covered += ranges[i].rangeSize;
    }
    EXPECT_EQ(10000, covered);

    AddLight(kLightDirectional, Vector3f::zero, 10, 1);
    lights.directionalCount = 1;
    AddLight(kLightPoint, Vector3f(0, 0, 0), 3, 1);
    lights.onScreenPointCount = 1;
    // A 100 x 100 grid with 0.1 between nodes, from 0 to 9.9 on both axes. The directional light
    // reaches every node, the point light of range 3 just those near the corner at the origin, so
    // lists have one or two entries and both lengths must occur.
    for (int i = 0; i < 10000; ++i)
        AddNode(Vector3f(static_cast<float>(i % 100) * 0.1f, static_cast<float>(i / 100) * 0.1f, 0.0f));
    Cull();
    ASSERT_EQ(10001u, offsets.size());
    EXPECT_EQ(entries.size(), offsets[10000]);
    size_t both = 0;
    for (size_t n = 0; n < 10000; ++n)
    {
        ASSERT_LE(offsets[n], offsets[n + 1]);
        const std::vector<LightIndexImportance> list = ListOf(n);
        ASSERT_GE(list.size(), 1u);
        for (size_t k = 1; k < list.size(); ++k)
            EXPECT_GE(list[k - 1].importance, list[k].importance);
        both += list.size() == 2 ? 1 : 0;
    }
    EXPECT_GT(both, 0u);
    EXPECT_LT(both, 10000u);
}
