// Shadow-caster culling: the light's caster culling planes and the jobs that cull the node
// lists with them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Shadows/Tests/ShadowTestSupport.h"
#include "Runtime/Core/Containers/XorshiftRandom.h"
#include "Runtime/Core/Jobs/JobSystem.h"

namespace
{
using namespace shadow_test;

// A camera at the origin looking down -z: near 0.5, far 40.
struct TestFrustum
{
    // There is no view matrix, so the inverse of the projection already leads from clip space to
    // world space. Planes and corners come from the same projection and therefore agree with each
    // other.
    TestFrustum()
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 0.5f, 40.0f);
        ExtractProjectionPlanes(projection, planes);
        InvertMatrix4x4Full(projection, clipToWorld);
        GetFrustumCorners(clipToWorld, corners);
    }
    Plane planes[kFrustumPlaneCount];
    Matrix4x4f clipToWorld;
    Vector3f corners[8];
};

// The light vector is a position for a point light and a direction for a directional one. The
// count of planes written to the output is returned; entries past it are not set by this helper.
int CullPlanes(const TestFrustum& frustum, int32_t lightType, const Vector3f& lightVector,
               Plane out[kMaxShadowCasterCullPlanes])
{
    // The empty initializer makes all entries false, so no frustum plane is left out.
    const bool skip[kFrustumPlaneCount] = {};
    return CalculateShadowCasterCullPlanes(false, frustum.planes, frustum.clipToWorld, Vector3f::zero, lightType,
                                           lightVector, out, skip, 1.0f, 1.0f);
}

TEST(ShadowCasterCullPlanes, APointLightInsideKeepsTheFrustumItself)
{
    const TestFrustum frustum;
    Plane planes[kMaxShadowCasterCullPlanes];
    // Ten units ahead the frustum reaches 10 * tan(30) = 5.8 up and 5.8 * 1.5 = 8.7 sideways, so
    // the light is well inside. It sees the inner side of all six planes, there is no silhouette
    // edge, and the planes come back in their own order.
    ASSERT_EQ(6, CullPlanes(frustum, kLightPoint, Vector3f(0.5f, -0.5f, -10.0f), planes));
    for (int p = 0; p < 6; ++p)
    {
        EXPECT_EQ(frustum.planes[p].normal, planes[p].normal) << p;
        EXPECT_EQ(frustum.planes[p].distance, planes[p].distance) << p;
    }
}

TEST(ShadowCasterCullPlanes, ALightOnAPlaneMakesNoEdgeWithItAndOneJustOutsideMovesItOut)
{
    const TestFrustum frustum;
    const Plane& left = frustum.planes[kFrustumPlaneLeft];
    // Behind the eye and beside the left plane: the near plane faces away, so the edge
    // of the near and left planes is a silhouette edge.
    const Vector3f base(-3.0f, 0.0f, 2.0f);
    // Moves the base point along the plane's unit normal until its signed distance is the offset,
    // positive being inside. The base lies at about -3.58, so an offset of 0.02 shifts it by 3.60
    // to z = -0.36. That is still short of the near plane at -0.5, which therefore keeps facing
    // away.
    auto onLeft = [&](float offset) { return base - left.normal * (left.GetDistanceToPoint(base) - offset); };

    Plane planes[kMaxShadowCasterCullPlanes];
    const int inside = CullPlanes(frustum, kLightPoint, onLeft(0.02f), planes);
    // At 0.02 the left plane counts as facing the light and gives an edge with the near plane. At
    // 0.005 the light is too close to the plane for that, which costs exactly one plane.
    const int onPlane = CullPlanes(frustum, kLightPoint, onLeft(0.005f), planes);
    EXPECT_EQ(inside, onPlane + 1) << "the near-left edge needs a usable left plane";

    const Vector3f outside = onLeft(-0.005f);
    const int count = CullPlanes(frustum, kLightPoint, outside, planes);
    bool found = false;
    for (int p = 0; p < count; ++p)
    {
        // The moved plane keeps its normal and changes its distance alone, so an exact comparison
        // of the normals finds it.
        if (planes[p].normal == left.normal)
        {
            found = true;
            EXPECT_NEAR(0.0f, planes[p].GetDistanceToPoint(outside), 1e-5f) << "through the light";
        }
    }
    EXPECT_TRUE(found);
    // A light farther out does not face the plane at all.
    const int away = CullPlanes(frustum, kLightPoint, onLeft(-1.0f), planes);
    // One unit outside is beyond the tolerance, so the left plane is dropped and not moved out to
    // the light.
    for (int p = 0; p < away; ++p)
        EXPECT_NE(left.normal, planes[p].normal);
}

TEST(ShadowCasterCullPlanes, ADirectionalLightAlongAnEdgeMakesNoPlaneForIt)
{
    const TestFrustum frustum;
    // The edge of the left and bottom planes runs from the eye to far corner 4.
    const Vector3f along = Normalize(frustum.corners[4]);
    Plane plane;
    EXPECT_FALSE(AddShadowEdgePlane(false, frustum.planes, frustum.clipToWorld, Vector3f::zero, kLightDirectional,
                                    along, kFrustumPlaneLeft, kFrustumPlaneBottom, kFrustumPlaneFar, 1.0f, 1.0f, plane));
    // A small lean in x is enough to make the two directions differ, and then they define a plane.
    const Vector3f tilted = Normalize(along + Vector3f(0.05f, 0.0f, 0.0f));
    ASSERT_TRUE(AddShadowEdgePlane(false, frustum.planes, frustum.clipToWorld, Vector3f::zero, kLightDirectional,
                                   tilted, kFrustumPlaneLeft, kFrustumPlaneBottom, kFrustumPlaneFar, 1.0f, 1.0f, plane));
    // The plane holds the edge and the light's direction, and the frustum on its inner side.
    EXPECT_NEAR(0.0f, plane.GetDistanceToPoint(frustum.corners[4]), 1e-3f);
    EXPECT_NEAR(0.0f, Dot(plane.normal, tilted), 1e-4f);
    // Corner 6 is off the edge, so its positive distance shows which way the normal points. A
    // flipped normal would cull what should be kept.
    EXPECT_GT(plane.GetDistanceToPoint(frustum.corners[6]), 0.0f);
}

TEST(ShadowCasterCullPlanes, AtMostTenPlanesThatAllKeepTheFrustumInside)
{
    const TestFrustum frustum;
    XorshiftRandom random;
    // The fixed seed gives the same 400 lights in each run, so the trial number printed on a
    // failure can be reproduced.
    random.SetSeed(1234);
    auto uniform = [&](float low, float high) { return low + (high - low) * random.GetFloat(); };
    int withEdges = 0;
    for (int trial = 0; trial < 400; ++trial)
    {
        // Even trials use a direction and odd ones a position. The positions range from behind the
        // eye to beyond the far plane at z = -40, and well past the sides.
        const bool directional = trial % 2 == 0;
        const Vector3f vector =
            directional ? Normalize(Vector3f(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)))
                        : Vector3f(uniform(-60, 60), uniform(-60, 60), uniform(-80, 40));
        Plane planes[kMaxShadowCasterCullPlanes];
        const int count = CullPlanes(frustum, directional ? kLightDirectional : kLightPoint, vector, planes);
        ASSERT_LE(count, kMaxShadowCasterCullPlanes);
        // Counts the trials that gained edge planes. Without the check after the loop the test
        // would also pass if no edge plane were ever made.
        withEdges += count > 6 ? 1 : 0;
        // Whatever can shadow the view lies inside: the frustum itself does.
        for (int p = 0; p < count; ++p)
            for (const Vector3f& corner : frustum.corners)
                EXPECT_GE(planes[p].GetDistanceToPoint(corner), -1e-2f) << trial << " plane " << p;
    }
    EXPECT_GT(withEdges, 0);
}

// ---- The culling jobs -------------------------------------------------------------------

struct ScopedShadowJobs
{
    // With 0 no job system is created, so the culling has to cope without one. Otherwise it lives
    // as long as this object.
    explicit ScopedShadowJobs(int processors)
    {
        if (processors > 0)
            CreateJobSystem("Talvo Job System", "Worker Thread", processors);
    }
    // The check is needed because an object made with 0 processors created nothing to destroy.
    ~ScopedShadowJobs()
    {
        if (JobSystemExists())
            DestroyJobSystem();
    }
};

// Compares the culling jobs with a plain loop. Generate makes the nodes, CullResultsFor wires them
// into fresh results, and BruteForce decides over the same nodes again.
class ShadowCasterCullPlanesTest : public ShadowFixture
{
protected:
    // Nodes in every state the filters tell apart, over a wide area around the camera.
    void Generate(uint32_t seed, int count)
    {
        XorshiftRandom random;
        random.SetSeed(seed);
        auto uniform = [&](float low, float high) { return low + (high - low) * random.GetFloat(); };
        // Eight renderers are shared by all nodes. Numbers 0 and 4 cast no shadow, and 0, 3 and 6
        // get the lightmap index 0xFFFE, so the two properties occur together, apart and not at
        // all.
        for (int i = 0; i < 8; ++i)
        {
            AddCaster(nullptr, Vector3f::zero);
            renderers.back()->SetCastShadows(static_cast<uint8_t>(i % 4 == 0 ? kShadowCastingOff : kShadowCastingOn));
            renderers.back()->m_LightmapIndex = i % 3 == 0 ? 0xFFFE : 0xFFFF;
            AABB box;
            renderers.back()->GetWorldAABB(box); // its cached matrix and local bounds
        }
        generated.clear();
        generatedBounds.clear();
        for (int i = 0; i < count; ++i)
        {
            SceneNode node = {};
            // About one node in 19 gets no renderer and about one in 23 is marked for removal, so
            // those filters have something to reject.
            node.renderer = random.Get() % 19 == 0 ? nullptr : renderers[random.Get() % renderers.size()].get();
            node.layer = static_cast<int32_t>(random.Get() % 32);
            node.removalPending = random.Get() % 23 == 0 ? 1 : 0;
            generated.push_back(node);
            // The box belongs to the node and has nothing to do with the renderer's own bounds,
            // which stay at the origin.
            generatedBounds.push_back(AABB(Vector3f(uniform(-80, 80), uniform(-10, 30), uniform(-60, 120)),
                                           Vector3f(uniform(0.1f, 3), uniform(0.1f, 3), uniform(0.1f, 3))));
        }
    }

    // The results of one camera with the generated nodes as its dynamic list and one
    // shadowed light of the given type.
    void CullResultsFor(Camera& camera, int32_t type)
    {
        results = std::make_unique<CullResults>();
        Camera::CalculateCullingParameters(camera, results->sceneCullingParameters);
        // Has to be nonzero: with path 0 the directional culling below makes no caster list.
        results->sceneCullingParameters.renderingPath = 1;
        results->sceneCullingParameters.isForwardPath = 1;
        // The node list points straight into the two vectors. They must not be resized while these
        // results are still to be culled.
        results->sceneCullingParameters.nodeLists[kDynamicRenderers] =
            CullingNodeList{generatedBounds.data(), generated.data(), static_cast<int32_t>(generated.size())};
        results->shadowCullData = TALVO_NEW(ShadowCullData, kMemTempJobAlloc)();
        SetupShadowCullData(camera, camera.GetPosition(), nullptr, -1, &results->sceneCullingParameters,
                            *results->shadowCullData);
        SharedLightData* data = TALVO_NEW(SharedLightData, kMemVertexData)();
        // The spot light's cone, straight down, holds the renderers' own bounds at the origin.
        const Vector3f position = type == kLightSpot ? Vector3f(0, 10, 0) : Vector3f(4, 6, 25);
        PlaceLight(*data, type, position, type == kLightSpot ? Vector3f(90, 0, 0) : Vector3f(50, 20, 0));
        data->m_Range = 30.0f;
        // Seen from 10 units up, the cone of 120 degrees has a radius of 10 * tan(60) = 17.3 at
        // the origin, and the range of 30 reaches that far. The renderers' own bounds therefore
        // pass and the node boxes decide.
        data->m_SpotAngle = 120.0f;
        // These two settings belong with the excludeLightmapped value of 1 in BruteForce; change
        // them together.
        data->m_ActuallyLightmapped = true;
        data->m_Lightmapping = kLightmappingRealtimeOnly;
        // Comes after range and angle, because values such as the cotangent of the half angle that
        // BruteForce reads are derived from them.
        data->Precalc();
        ActiveLight record;
        record.sharedData = data;
        record.type = type;
        record.onScreen = 1;
        record.shadowsVisible = 1;
        // Bits 12 to 15 are clear, so casters on those four layers are dropped by the light and
        // not by the camera.
        record.cullingMask = static_cast<int32_t>(0xFFFF0FFFu);
        results->activeLights.lights.push_back(record);
        // The light is named by its index, so the record has to be in the list first. The returned
        // results are linked from it.
        results->activeLights.lights[0].shadowCasters = AddShadowedLight(*results, 0);
    }

    // The same decisions for every node in a plain loop.
    std::vector<int32_t> BruteForce(const ShadowCasterCullResults& casters, const ActiveLight& record)
    {
        // The culling planes are taken from the light's own results, so this loop checks the
        // decisions per node and not the planes; the tests above cover those.
        const SceneCullingParameters& params = casters.cullingParameters;
        const SharedLightData& data = *record.sharedData;
        ShadowCasterFilter filter;
        filter.shadowCullData = results->shadowCullData;
        filter.excludeLightmapped = 1;
        // A layer has to be in both masks. With the camera mask 0xFFFFFFF7 of the test below the
        // outcome is 0xFFFF0FF7.
        filter.casterCullingMask = static_cast<uint32_t>(record.cullingMask) & params.cullingMask;
        filter.lightSphere = Sphere(data.GetWorldPosition(), data.m_Range);
        // The light shines along its local +z, whereas a projection looks down -z, so z is turned
        // over before projecting.
        Matrix4x4f flipZ;
        flipZ.SetScale(Vector3f(1, 1, -1));
        filter.lightViewMatrix = flipZ * data.m_WorldToLocal;
        filter.lightProjection.SetPerspectiveCotan(data.m_CotanHalfSpotAngle, 0.0001f, data.m_Range);
        ExtractProjectionPlanes(filter.lightProjection * filter.lightViewMatrix, filter.lightFrustumPlanes);
        std::vector<int32_t> expected;
        for (size_t i = 0; i < generated.size(); ++i)
        {
            const SceneNode& node = generated[i];
            const AABB& box = generatedBounds[i];
            // These three checks apply to all light types; the blocks after them add what a point
            // or spot light needs besides.
            if (!IntersectAABBPlaneBounds(box, params.cullingPlanes, params.cullingPlaneCount) ||
                !IsNodeLayerAndLODVisible(node, params) || !IsShadowCasterVisible(filter, node, box))
                continue;
            if (record.type == kLightPoint && !IntersectAABBSphere(box, filter.lightSphere))
                continue;
            if (record.type == kLightSpot)
            {
                Plane local[kFrustumPlaneCount];
                // Including the world matrix in the product gives planes in the renderer's local
                // space, so its local box is tested without being transformed. The renderer is
                // dereferenced here, which relies on the checks above having dropped the nodes
                // without one.
                ExtractProjectionPlanes(filter.lightProjection * filter.lightViewMatrix *
                                            node.renderer->GetCachedWorldMatrix(),
                                        local);
                if (!IntersectAABBFrustum(box, filter.lightFrustumPlanes) ||
                    !IntersectAABBFrustum(node.renderer->GetCachedLocalAABB(), local))
                    continue;
            }
            // Indices are added in rising order. The vectors are compared whole, so the jobs have
            // to deliver their parts joined in node order as well.
            expected.push_back(static_cast<int32_t>(i));
        }
        return expected;
    }

    // Runs parallel to the bounds: entry i of one belongs to entry i of the other.
    std::vector<SceneNode> generated;
    std::vector<AABB> generatedBounds;
};

TEST_F(ShadowCasterCullPlanesTest, TheJobsCasterListsEqualABruteForceLoop)
{
    UseShadowLevels([](QualitySetting&) {});
    Generate(77, 20000);
    Camera& camera = MakeShadowCamera(Vector3f(0, 2, -10));
    camera.SetCullingMask(0xFFFFFFF7u);
    // Runs without a job system, then with a small and a larger one. The lists must not depend on
    // how the work is shared out.
    for (const int processors : {0, 2, 9})
    {
        ScopedShadowJobs jobs(processors);
        for (const int32_t type : {kLightDirectional, kLightPoint, kLightSpot})
        {
            CullResultsFor(camera, type);
            if (type == kLightDirectional)
                CullDirectionalShadowCasters(1, results->sceneCullingParameters, *results);
            else
                CullLocalShadowCasters(0, 1, *results);
            ShadowCasterCullResults& casters = *results->shadowedLights[0];
            // The jobs may still be writing the lists, so nothing is read from them before the
            // fence is done.
            SyncFence(casters.fence);
            const IndexList& list = casters.casterLists[kDynamicRenderers];
            const std::vector<int32_t> actual(list.indices, list.indices + list.size);
            const std::vector<int32_t> expected = BruteForce(casters, results->activeLights.lights[0]);
            EXPECT_EQ(expected, actual) << "type " << type << ", workers " << processors - 1;
            // Two empty lists would be equal too. More than 20 casters, but fewer than half of the
            // nodes, shows that the filters both keep and reject.
            EXPECT_GT(expected.size(), 20u) << type;
            EXPECT_LT(expected.size(), generated.size() / 2) << type;
            // Nodes were given to the dynamic list alone, so the others must stay empty.
            for (int other : {0, 2, 3, 4})
                EXPECT_EQ(0, casters.casterLists[other].size);
            // Let go while the job system still exists, as that ends with the enclosing scope.
            results.reset();
        }
    }
}

TEST_F(ShadowCasterCullPlanesTest, TheVertexLitPathAndLightsWithoutNodesCullNothing)
{
    UseShadowLevels([](QualitySetting&) {});
    Generate(5, 10);
    Camera& camera = MakeShadowCamera();
    CullResultsFor(camera, kLightDirectional);
    // Set after CullResultsFor, which writes 1 to the same field.
    results->sceneCullingParameters.renderingPath = 0;
    CullDirectionalShadowCasters(1, results->sceneCullingParameters, *results);
    EXPECT_EQ(nullptr, results->shadowedLights[0]->casterLists[kDynamicRenderers].indices);

    // With both vectors empty the next results get a node list of size 0.
    generated.clear();
    generatedBounds.clear();
    CullResultsFor(camera, kLightPoint);
    CullLocalShadowCasters(0, 1, *results);
    EXPECT_TRUE(results->shadowedLights[0]->fence.IsEmpty()) << "no node list, no job";
    for (const IndexList& list : results->shadowedLights[0]->casterLists)
        EXPECT_EQ(0, list.size);
    // Releasing must also clear the pointer in the light's record, which would otherwise refer to
    // freed results.
    ReleaseShadowedLights(*results);
    EXPECT_TRUE(results->shadowedLights.empty());
    EXPECT_EQ(nullptr, results->activeLights.lights[0].shadowCasters);
}
} // namespace
