/*
 * Checks the visibility jobs against slower answers computed one node at a time. Most tests follow
 * one path: a seeded generator fills a scene, a parameter builder sets up a camera, a plain loop
 * collects the expected node indices, and the jobs cull the same scene into a list that must match
 * exactly, order included. The job system is held by a scoped guard, so the same cull can be
 * repeated with different processor counts or with none. The shadow caster tests at the end call
 * the filters directly, with a few boxes and no jobs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/Culling/SceneCulling.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Tests/RendererTestSupport.h"
#include "Runtime/Core/Containers/XorshiftRandom.h"
#include "Runtime/Core/Jobs/JobSystem.h"

namespace
{
using camera_test::TestRenderer;

// Ties the job system to a block: it is created on entry and destroyed when the block ends, also
// when an ASSERT returns early. No two guards are alive at once here, because tests that try
// several processor counts give each guard its own scope.
struct ScopedJobs
{
    explicit ScopedJobs(int processors) { CreateJobSystem("Talvo Job System", "Worker Thread", processors); }
    ~ScopedJobs() { DestroyJobSystem(); }
};

// A generated scene: nodes in every state the tests distinguish.
struct NodeSet
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<std::unique_ptr<TestRenderer>> renderers;
    uint8_t lodMasks[16] = {};
    // Its masks pointer refers to lodMasks in this same object, so a copied or moved NodeSet would
    // still point at the old one. Generate fills the caller's object in place.
    LODDataRecord lod;
};

void Generate(NodeSet& set, uint32_t seed, int count)
{
    XorshiftRandom random;
    random.SetSeed(seed);
    auto uniform = [&](float low, float high) { return low + (high - low) * random.GetFloat(); };
    for (int i = 0; i < 16; ++i)
        set.lodMasks[i] = static_cast<uint8_t>(random.Get() & 0xFF);
    set.lod.masks = set.lodMasks;
    set.lod.count = 16;
    for (int i = 0; i < count; ++i)
    {
        set.renderers.push_back(std::make_unique<TestRenderer>("r"));
        SceneNode node = {};
        node.renderer = random.Get() % 17 == 0 ? nullptr : set.renderers.back().get();
        node.layer = static_cast<int32_t>(random.Get() % 40); // past 31 wraps like the layer test
        node.removalPending = random.Get() % 13 == 0 ? 1 : 0;
        // About a third of the nodes take a nine-bit mask. The table entries have eight bits, so a
        // node whose mask is 0x100 alone matches no entry and stays hidden; a mask that comes out
        // as 0 counts as no LOD limit.
        node.lodMask = random.Get() % 3 == 0 ? (random.Get() & 0x1FF) : 0;
        node.lodGroupIndex = static_cast<uint16_t>(random.Get() % 16);
        set.nodes.push_back(node);
        set.bounds.push_back(AABB(Vector3f(uniform(-120, 120), uniform(-120, 120), uniform(-250, 30)),
                                  Vector3f(uniform(0, 6), uniform(0, 6), uniform(0, 6))));
    }
}

// A camera at the origin looking down -z, near 0.5, far 200.
void MakeParameters(SceneCullingParameters& params, uint32_t mask, int32_t layerMode, uint32_t seed)
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.5f, 200.0f);
    ExtractProjectionPlanes(projection, params.cullingPlanes);
    params.cullingPlaneCount = 6;
    // The packed copy is built from cullingPlanes as they are now. Code that changes a plane or
    // the plane count afterwards has to prepare it again, as the range test below does.
    PrepareOptimizedPlanes(params.cullingPlanes, 6, params.cullingPlanesSoA);
    params.cullingMask = mask;
    // BruteForceVisible measures spherical distances from the origin, so it agrees with the engine
    // only while this stays zero.
    params.position = Vector3f::zero;
    params.layerCullMode = layerMode;
    XorshiftRandom random;
    random.SetSeed(seed);
    // Layers 0, 4, 8 and so on up to 28 get 0; the others get 20 to 170. In planar mode 0 is a
    // real limit: it culls a box that lies wholly at z < 0.
    for (int layer = 0; layer < 32; ++layer)
    {
        // Some layers without a limit (0): in spherical mode 0 never culls.
        const float distance = layer % 4 == 0 ? 0.0f : 20.0f + 150.0f * random.GetFloat();
        // Planar values are far-plane distance terms: the far plane's normal points back
        // to the camera (0, 0, 1), so a term d keeps z >= -d.
        params.layerCullDistances[layer] = distance;
    }
}

// The same decisions written out plainly, without the engine's plane sets.
bool BruteForceVisible(const NodeSet& set, int i, const SceneCullingParameters& params)
{
    const SceneNode& node = set.nodes[i];
    const AABB& box = set.bounds[i];
    if ((params.cullingMask >> (node.layer % 32) & 1u) == 0 || node.renderer == nullptr || node.removalPending)
        return false;
    // A node with mask 0 ignores LOD. Otherwise one shared bit is enough: 0x06 against 0x0C passes
    // through bit 2, while 0x06 against 0x09 fails.
    if (node.lodMask != 0 && (node.lodMask & set.lodMasks[node.lodGroupIndex]) == 0)
        return false;
    auto outside = [&](const Plane& plane)
    {
        const Vector3f& n = plane.normal;
        // The box's half size projected on the normal, which is how far its furthest corner lies
        // from the centre toward the inner side. With normal (0, 0, 1), distance 10 and centre z
        // -12, an extent of 1 gives -12 + 10 + 1 = -1, outside; an extent of 2 gives 0, which
        // still counts as inside.
        const float reach = std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y +
                            std::fabs(n.z) * box.m_Extent.z;
        return Dot(n, box.m_Center) + plane.distance + reach < 0.0f;
    };
    for (int p = 0; p < 6; ++p)
    {
        if (outside(params.cullingPlanes[p]))
            return false;
    }
    const float d = params.layerCullDistances[node.layer % 32];
    // Spherical mode looks at the centre only; the extents play no part. Squares are compared, so
    // a centre exactly at d is kept.
    if (params.layerCullMode == kLayerCullSpherical && d != 0.0f)
        return SqrMagnitude(box.m_Center) <= d * d;
    // Planar mode reuses the far plane's normal with d as its distance term and does count the
    // extent: with d = 50, a box at z = -52 is culled with extent 1 and kept with extent 2.
    if (params.layerCullMode == kLayerCullPlanar)
        return !outside(Plane(params.cullingPlanes[kFrustumPlaneFar].normal, d));
    return true;
}

// Runs the engine's culling with all nodes in one node list and returns the visible indices in the
// order the jobs left them. params is changed: its node lists and LOD table point into set
// afterwards, so set must outlive any further use of them.
std::vector<int32_t> CullWithJobs(const NodeSet& set, SceneCullingParameters& params, int list)
{
    for (CullingNodeList& entry : params.nodeLists)
        entry = CullingNodeList();
    params.nodeLists[list].nodes = set.nodes.data();
    params.nodeLists[list].bounds = set.bounds.data();
    params.nodeLists[list].count = static_cast<int32_t>(set.nodes.size());
    params.lodDataArray = &set.lod;
    // One element longer than the capacity handed to the list, and filled with -7, which is no
    // valid node index, so a slot that is counted but never written shows up in the comparison.
    std::vector<int32_t> storage(set.nodes.size() + 1, -7);
    IndexList lists[kVisibleListCount];
    lists[list] = IndexList(storage.data(), 0, static_cast<int32_t>(set.nodes.size()));
    JobFence fence;
    CullSceneNodes(fence, JobFence(), params, lists);
    // The jobs write into storage and lists, which are locals, so the wait has to come before the
    // sizes are read and before this function returns.
    SyncFence(fence);
    for (int other = 0; other < kVisibleListCount; ++other)
        EXPECT_EQ(0, other == list ? 0 : lists[other].size);
    return std::vector<int32_t>(storage.begin(), storage.begin() + lists[list].size);
}

struct FilterCase
{
    const char* name;
    uint32_t mask;
    int32_t layerMode;
};

// 0x55555555 keeps the even layers, which include the multiples of 4 whose planar limit is 0.
// 0xF0F0F00F keeps layers 0-3, 12-15, 20-23 and 28-31. The last row has to give an empty list.
const FilterCase kFilterCases[] = {
    {"all layers, no distances", 0xFFFFFFFFu, kLayerCullNone},
    {"half the layers, planar", 0x55555555u, kLayerCullPlanar},
    {"all layers, spherical", 0xFFFFFFFFu, kLayerCullSpherical},
    {"some layers, spherical", 0xF0F0F00Fu, kLayerCullSpherical},
    {"no layer", 0u, kLayerCullPlanar},
};

TEST(SceneCulling, JobResultsEqualABruteForceLoopForEveryFilterOnOneWorkerAndOnMany)
{
    for (uint32_t seed : {1u, 77u, 4242u})
    {
        NodeSet set;
        Generate(set, seed, 5000);
        for (const FilterCase& filter : kFilterCases)
        {
            SCOPED_TRACE(testing::Message() << filter.name << ", seed " << seed);
            SceneCullingParameters params;
            MakeParameters(params, filter.mask, filter.layerMode, seed);
            std::vector<int32_t> expected;
            for (int i = 0; i < static_cast<int>(set.nodes.size()); ++i)
            {
                if (BruteForceVisible(set, i, params))
                    expected.push_back(i);
            }
            if (filter.mask != 0)
            {
                EXPECT_FALSE(expected.empty());
            }
            // Without a job system, with one worker and with eight: the same list, in
            // ascending node order, whichever node list holds the nodes.
            EXPECT_EQ(expected, CullWithJobs(set, params, kDynamicRenderers));
            {
                ScopedJobs jobs(2);
                EXPECT_EQ(expected, CullWithJobs(set, params, kDynamicRenderers));
            }
            {
                ScopedJobs jobs(9);
                EXPECT_EQ(expected, CullWithJobs(set, params, kDynamicRenderers));
                EXPECT_EQ(expected, CullWithJobs(set, params, kCustomRenderers));
            }
        }
    }
}

// The range jobs test several boxes a step; each box must get exactly the answer of the
// one-box test over the same prepared planes, for any plane count, any list length and any
// range offset. Half the planes and boxes lie on a grid of small integers, so that many
// boxes touch a plane exactly (the sum is then 0, which passes) or miss it by one step;
// some boxes hold NaNs, which no plane culls.
TEST(SceneCulling, RangeJobsGiveEachBoxTheOneBoxTestsAnswer)
{
    struct Case
    {
        int planeCount;
        int nodeCount;
        int processors;
    };
    // None of the node counts is a multiple of four, so a loop that steps in fours is left with a
    // remainder. The plane counts fall both below and above the six of a frustum.
    const Case cases[] = {
        {0, 9, 1},    {1, 5, 3},   {3, 258, 2},  {4, 1001, 4}, {5, 1027, 9},
        {6, 4099, 5}, {7, 517, 2}, {8, 2050, 7}, {9, 63, 1},   {10, 6143, 16},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.planeCount << " planes, " << c.nodeCount << " nodes, "
                                        << c.processors << " processors");
        NodeSet set;
        Generate(set, 100u + static_cast<uint32_t>(c.planeCount), c.nodeCount);
        XorshiftRandom random;
        random.SetSeed(7u + static_cast<uint32_t>(c.nodeCount));
        auto grid = [&](int low, int high) { return static_cast<float>(low + static_cast<int>(random.Get() % (high - low + 1))); };
        auto uniform = [&](float low, float high) { return low + (high - low) * random.GetFloat(); };
        for (size_t i = 0; i < set.bounds.size(); ++i)
        {
            if (i % 2 == 0)
                set.bounds[i] = AABB(Vector3f(grid(-6, 6), grid(-6, 6), grid(-6, 6)), Vector3f(grid(0, 3), grid(0, 3), grid(0, 3)));
            // In the plane test a NaN makes the sum NaN, even where the normal's component is 0,
            // and NaN < 0 is false, so the box passes every plane. These boxes are at indices 3,
            // 32, 61 and so on.
            if (i % 29 == 3)
                set.bounds[i].m_Center.y = std::nanf("");
            if (i % 31 == 5)
                set.bounds[i].m_Extent.z = std::nanf("");
        }
        SceneCullingParameters params;
        MakeParameters(params, 0xFFFFFFFFu, kLayerCullNone, 3);
        for (int p = 0; p < c.planeCount; ++p)
        {
            // Even planes are axis-aligned with integer distances: plane 0 faces +x, 2 faces -y, 4
            // faces +z, 6 faces -x and 8 faces +y. Odd planes have arbitrary directions.
            if (p % 2 == 0)
            {
                Vector3f normal(0, 0, 0);
                (&normal.x)[p / 2 % 3] = (p / 2) % 2 == 0 ? 1.0f : -1.0f;
                params.cullingPlanes[p] = Plane(normal, grid(-2, 4));
            }
            else
            {
                const Vector3f normal = Normalize(Vector3f(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)));
                params.cullingPlanes[p] = Plane(normal, uniform(-3, 8));
            }
        }
        params.cullingPlaneCount = c.planeCount;
        PrepareOptimizedPlanes(params.cullingPlanes, c.planeCount, params.cullingPlanesSoA);
        params.lodDataArray = &set.lod;

        std::vector<int32_t> expected;
        for (int i = 0; i < c.nodeCount; ++i)
        {
            if (IsNodeLayerAndLODVisible(set.nodes[i], params) &&
                IntersectAABBOptimizedPlanes(set.bounds[i], params.cullingPlanesSoA, params.cullingPlaneCount))
                expected.push_back(i);
        }
        // Boxes on both sides: the cases test something.
        if (c.planeCount > 0)
        {
            // Less than four fifths may pass: with 5 nodes, 3 visible gives 15 < 20, but 4 gives
            // 20, which fails. Without planes the check is skipped, as just the node filters
            // remove anything.
            EXPECT_LT(expected.size() * 5, static_cast<size_t>(c.nodeCount) * 4);
        }
        EXPECT_GT(expected.size(), 0u);
        ScopedJobs jobs(c.processors);
        EXPECT_EQ(expected, CullWithJobs(set, params, kDynamicRenderers));
    }
}

TEST(SceneCulling, EmptyListsScheduleNothingAndKeepSizeZero)
{
    ScopedJobs jobs(3);
    SceneCullingParameters params;
    MakeParameters(params, ~0u, kLayerCullNone, 1);
    IndexList lists[kVisibleListCount];
    for (IndexList& list : lists)
        list.size = 5; // stale sizes of an earlier use
    JobFence fence;
    CullSceneNodes(fence, JobFence(), params, lists);
    EXPECT_TRUE(fence.IsEmpty());
    for (const IndexList& list : lists)
        EXPECT_EQ(0, list.size);
}

TEST(SceneCulling, LayerDistanceEdges)
{
    TestRenderer renderer("r");
    SceneNode node = {};
    node.renderer = &renderer;
    node.layer = 3;
    SceneCullingParameters params;
    MakeParameters(params, ~0u, kLayerCullSpherical, 1);
    params.position = Vector3f(0, 0, 0);
    params.layerCullDistances[3] = 10.0f;
    // Exactly at the distance stays visible; just past it does not; 0 never culls.
    EXPECT_TRUE(IsWithinLayerCullDistance(node, AABB(Vector3f(0, 0, -10), Vector3f(1, 1, 1)), params));
    EXPECT_FALSE(IsWithinLayerCullDistance(node, AABB(Vector3f(0, 0, -10.01f), Vector3f(1, 1, 1)), params));
    params.layerCullDistances[3] = 0.0f;
    EXPECT_TRUE(IsWithinLayerCullDistance(node, AABB(Vector3f(0, 0, -1e6f), Vector3f(1, 1, 1)), params));
    // Planar mode has no such special value: 0 is a far-plane term through the origin.
    params.layerCullMode = kLayerCullPlanar;
    // -5 + 0 + 1 = -4 is below 0, so this box is outside, although spherical mode with the same 0
    // kept one far beyond it.
    EXPECT_FALSE(IsWithinLayerCullDistance(node, AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1)), params));
    // Mode 0 never culls by distance.
    params.layerCullMode = kLayerCullNone;
    EXPECT_TRUE(IsWithinLayerCullDistance(node, AABB(Vector3f(0, 0, -1e6f), Vector3f(1, 1, 1)), params));
}

TEST(SceneCulling, NodeFilterCallbackRemovesFromEachRange)
{
    ScopedJobs jobs(5);
    NodeSet set;
    Generate(set, 9, 3000);
    SceneCullingParameters params;
    MakeParameters(params, ~0u, kLayerCullNone, 9);
    const std::vector<int32_t> all = CullWithJobs(set, params, kDynamicRenderers);
    // Compacts the list in place. out never passes i, so no entry is overwritten before it is
    // read: 3, 4, 6, 9 becomes 4, 6 with size 2. The entries are node indices, not positions in
    // the list.
    params.nodeFilterCallback = [](const SceneNode*, const AABB*, IndexList& list, void*)
    {
        int32_t out = 0;
        for (int32_t i = 0; i < list.size; ++i)
        {
            if (list[i] % 2 == 0)
                list[out++] = list[i];
        }
        list.size = out;
    };
    std::vector<int32_t> even;
    for (int32_t index : all)
    {
        if (index % 2 == 0)
            even.push_back(index);
    }
    EXPECT_EQ(even, CullWithJobs(set, params, kDynamicRenderers));
}

TEST(ConcurrencySceneCulling, ManyWorkersGiveIdenticalListsEveryTime)
{
    NodeSet set;
    Generate(set, 31, 4096);
    SceneCullingParameters params;
    MakeParameters(params, 0x7FFFFFFFu, kLayerCullSpherical, 31);
    // Taken before the guard below exists, so the reference comes from a run without a job system.
    const std::vector<int32_t> reference = CullWithJobs(set, params, kDynamicRenderers);
    ScopedJobs jobs(8);
    for (int round = 0; round < 40; ++round)
        ASSERT_EQ(reference, CullWithJobs(set, params, round % 2 == 0 ? kDynamicRenderers : kStaticRenderers));
}

// ---- Shadow casters ------------------------------------------------------------------------

TEST(ShadowCasterCulling, CasterTestsInOrder)
{
    TestRenderer renderer("caster");
    SceneNode node = {};
    node.renderer = &renderer;
    node.layer = 2;
    ShadowCullData shadow;
    shadow.shadowCullPlanes[kFrustumPlaneFar] = Plane(Vector3f(0, 0, 1), 0.0f);
    ShadowCasterFilter filter;
    filter.shadowCullData = &shadow;
    filter.casterCullingMask = 1u << 2;
    const AABB near(Vector3f(0, 0, -5), Vector3f(1, 1, 1));

    struct Case
    {
        const char* name;
        uint8_t castShadows;
        uint16_t lightmapIndex;
        uint8_t excludeLightmapped;
        uint32_t mask;
        float layerDistance;
        bool spherical;
        bool expected;
    };
    // The box has its centre at z = -5 and extent 1. Planar 4.5 gives -5 + 4.5 + 1 = 0.5, kept;
    // 3.5 gives -0.5, culled. Spherical 5 equals the centre's distance and passes. A distance of 0
    // means no limit here even in planar mode, unlike in the node culling above. Lightmap index
    // 0xFFFF is the one value in the table that counts as not lightmapped.
    const Case cases[] = {
        {"casts, no limits", kShadowCastingOn, 0xFFFF, 1, 1u << 2, 0.0f, false, true},
        {"no shadows", kShadowCastingOff, 0xFFFF, 0, 1u << 2, 0.0f, false, false},
        {"lightmapped and excluded", kShadowCastingOn, 3, 1, 1u << 2, 0.0f, false, false},
        {"0xFFFE counts as lightmapped", kShadowCastingOn, 0xFFFE, 1, 1u << 2, 0.0f, false, false},
        {"lightmapped, not excluded", kShadowCastingOn, 0xFFFE, 0, 1u << 2, 0.0f, false, true},
        {"layer not in the caster mask", kShadowCastingOn, 0xFFFF, 0, 1u << 3, 0.0f, false, false},
        {"within a spherical distance", kShadowCastingShadowsOnly, 0xFFFF, 0, 1u << 2, 5.0f, true, true},
        {"beyond a spherical distance", kShadowCastingOn, 0xFFFF, 0, 1u << 2, 4.0f, true, false},
        {"within a planar distance", kShadowCastingTwoSided, 0xFFFF, 0, 1u << 2, 4.5f, false, true},
        {"beyond a planar distance", kShadowCastingOn, 0xFFFF, 0, 1u << 2, 3.5f, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        renderer.SetCastShadows(c.castShadows);
        renderer.m_LightmapIndex = c.lightmapIndex;
        filter.excludeLightmapped = c.excludeLightmapped;
        filter.casterCullingMask = c.mask;
        shadow.layerCullDistances[2] = c.layerDistance;
        shadow.layerCullSpherical = c.spherical ? 1 : 0;
        EXPECT_EQ(c.expected, IsShadowCasterVisible(filter, node, near));
    }
}

TEST(ShadowCasterCulling, PointAndSpotFiltersKeepOrder)
{
    ShadowCullData shadow;
    shadow.shadowCullPlanes[kFrustumPlaneFar] = Plane(Vector3f(0, 0, 1), 1000.0f);
    ShadowCasterFilter filter;
    filter.shadowCullData = &shadow;
    filter.casterCullingMask = ~0u;
    filter.lightSphere = Sphere(Vector3f(0, 0, 0), 10.0f);

    std::vector<std::unique_ptr<TestRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    for (float z : {-5.0f, -30.0f, 5.0f, -9.5f})
    {
        renderers.push_back(std::make_unique<TestRenderer>("r", AABB(Vector3f(0, 0, z), Vector3f(1, 1, 1))));
        renderers.back()->UpdateTransformInfo();
        SceneNode node = {};
        node.renderer = renderers.back().get();
        nodes.push_back(node);
        bounds.push_back(renderers.back()->bounds);
    }
    // The filters shrink a list of candidates in place, so the storage starts with all four
    // indices and the size equals the capacity.
    int32_t storage[4] = {0, 1, 2, 3};
    IndexList sphere(storage, 4, 4);
    FilterShadowCastersSphere(sphere, nodes.data(), bounds.data(), filter);
    ASSERT_EQ(3, sphere.size);
    EXPECT_EQ(0, sphere[0]);
    EXPECT_EQ(2, sphere[1]);
    EXPECT_EQ(3, sphere[2]);

    // A spot light at the origin along its +z axis (world +z here) with a 90-degree cone
    // and range 20: only the box in front of it stays.
    filter.lightViewMatrix.SetScale(Vector3f(1, 1, -1));
    // A cotangent of 1 means a half angle of 45 degrees, so 90 in all. The flipped z turns world z
    // = 5 into -5, in front in view space, and puts world -5 and -9.5 behind the light.
    filter.lightProjection.SetPerspectiveCotan(1.0f, 0.0001f, 20.0f);
    ExtractProjectionPlanes(filter.lightProjection * filter.lightViewMatrix, filter.lightFrustumPlanes);
    int32_t spotStorage[4] = {0, 1, 2, 3};
    IndexList spot(spotStorage, 4, 4);
    FilterShadowCastersSpot(spot, nodes.data(), bounds.data(), filter);
    ASSERT_EQ(1, spot.size);
    EXPECT_EQ(2, spot[0]);
}
} // namespace
