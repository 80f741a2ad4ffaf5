// Shadow-caster culling of one camera's four shadowed lights (one directional, two point,
// one spot) over a scene of 10,000 renderers: the engine's caster jobs (the light's caster
// planes tested four at a time, the layer and LOD test, the caster filter of the light's
// type, in range jobs of at least 4,096 nodes with a combine step per list and light)
// against the same decisions for every node written out plainly, one parallel_for of
// oneTBB per light over the same threads, each range writing its survivors to its own
// slice, then compacted in node order as ours does. Both sides get the light's planes
// from the engine. Read ratios, not times.

#include "Bench/BenchMain.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Tests/TestScreen.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/Culling/SceneCulling.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Shadows/ShadowCasterCulling.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int kRendererCount = 10000;
constexpr int kLightCount = 4;

// A renderer that draws nothing and only carries bounds and a shadow casting mode.
// UpdateTransformInfo is empty, so the matrix and boxes set in the constructor are not recomputed
// from a transform.
class BenchCaster : public BaseRenderer
{
public:
    explicit BenchCaster(const AABB& bounds) : BaseRenderer(1)
    {
        m_WorldMatrix.SetTranslate(bounds.GetCenter());
        m_WorldAABB = bounds;
        // The local box is centred on the origin and the world matrix is a pure translation to the
        // centre, so the two together give back the world box.
        m_LocalAABB = AABB(Vector3f::zero, bounds.GetExtent());
    }
    void Render(int32_t, const VertexChannelBindings&) override {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    Object* GetMaterial(int32_t) const override { return nullptr; }
    void UpdateTransformInfo() override {}
};

void RegisterBenchTransform()
{
    Transform::RegisterClassAndHooks();
}

// Owns what the culling reads. The nodes hold raw pointers to the renderers, and the culling
// parameters point into the nodes and bounds vectors, so none of these may be resized or destroyed
// while results is in use.
struct Scene
{
    std::vector<std::unique_ptr<BenchCaster>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    Camera* camera = nullptr;
    std::unique_ptr<CullResults> results;

    Scene()
    {
        // The class callbacks are registered before InitializeEngineClasses and
        // RunClassInitCallbacks, and all of this set-up comes before CreateGameObject, which asks
        // for a Transform by name.
        InitializeObjectModel();
        RegisterClassCallbacks(Transform::kClassID, &RegisterBenchTransform, nullptr, nullptr, nullptr);
        RegisterBehaviourClassCallbacks();
        RegisterClassCallbacks(Camera::kClassID, &RegisterClass<Camera>, &Camera::InitializeClass, nullptr,
                               &Camera::CleanupClass);
        InitializeEngineClasses();
        RegisterMessageDefinitions();
        CreateMessageDispatchTable();
        RunClassInitCallbacks();
        BuildMessageDispatchTable();
        // The screen cameras without a target render to, for the process.
        static camera_test::TestScreen screen(1280, 720);
        GameObject* object = CreateGameObject("Camera", "Transform", nullptr);
        camera = static_cast<Camera*>(CreateObjectOfClass(Camera::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        camera->Reset();
        object->AddComponentInternal(camera);
        // The node centres below reach z = 180, which is 200 from the camera's z of -20, so the
        // far distance spans the depth of the field.
        camera->SetFar(200.0f);
        static_cast<Transform*>(object->GetTransform())->SetPosition(Vector3f(0.0f, 5.0f, -20.0f));

        // The fixed seed gives repeated runs of one build the same scene, so their caster counts
        // can be compared.
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> place(-120.0f, 120.0f), height(0.0f, 20.0f), size(0.2f, 3.0f);
        std::uniform_int_distribution<int> layer(0, 31);
        for (int i = 0; i < 64; ++i)
        {
            renderers.push_back(std::make_unique<BenchCaster>(
                AABB(Vector3f(place(random) * 0.1f, 1.0f, place(random) * 0.1f), Vector3f(1, 1, 1))));
            // Renderers 0, 8, 16 and so on do not cast. As 64 is a multiple of 8, the same holds
            // for the node indices below: 1,250 of the 10,000 nodes have a renderer with casting
            // off.
            renderers.back()->SetCastShadows(i % 8 == 0 ? kShadowCastingOff : kShadowCastingOn);
        }
        for (int i = 0; i < kRendererCount; ++i)
        {
            SceneNode node = {};
            // The nodes share 64 renderers, so a node's box in bounds is separate from the boxes
            // its renderer caches. The spot light test in PeerCaster reads both.
            node.renderer = renderers[static_cast<size_t>(i) % renderers.size()].get();
            node.layer = layer(random);
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(place(random), height(random), place(random) + 60.0f),
                                  Vector3f(size(random), size(random), size(random))));
        }

        results = std::make_unique<CullResults>();
        SceneCullingParameters& params = results->sceneCullingParameters;
        Camera::CalculateCullingParameters(*camera, params);
        // These settings and the node list follow CalculateCullingParameters, which fills the same
        // struct, and come before SetupShadowCullData, which is handed its address.
        params.renderingPath = 1;
        params.isForwardPath = 1;
        params.nodeLists[kDynamicRenderers] = CullingNodeList{bounds.data(), nodes.data(), kRendererCount};
        results->shadowCullData = TALVO_NEW(ShadowCullData, kMemTempJobAlloc)();
        SetupShadowCullData(*camera, camera->GetPosition(), nullptr, -1, &params, *results->shadowCullData);
        const struct
        {
            int32_t type;
            Vector3f position;
            Vector3f euler;
        } lights[kLightCount] = {{kLightDirectional, Vector3f(0, 30, 0), Vector3f(50, 30, 0)},
                                 {kLightPoint, Vector3f(-20, 8, 40), Vector3f::zero},
                                 {kLightPoint, Vector3f(25, 6, 70), Vector3f::zero},
                                 {kLightSpot, Vector3f(0, 25, 60), Vector3f(80, 10, 0)}};
        for (const auto& light : lights)
        {
            SharedLightData* data = TALVO_NEW(SharedLightData, kMemVertexData)();
            data->m_Type = light.type;
            data->m_Range = 40.0f;
            data->m_SpotAngle = 90.0f;
            // The table gives angles in degrees and the conversion takes radians: 80 degrees
            // becomes about 1.396.
            const Quaternionf rotation = EulerToQuaternion(light.euler * (3.14159265f / 180.0f));
            data->m_LocalToWorld.SetTR(light.position, rotation);
            data->m_WorldToLocal.SetTRInverse(light.position, rotation);
            data->m_Shadows.m_Type = 1;
            // Runs once the type, range, spot angle and matrices are set. MakePeerLights later
            // reads m_CotanHalfSpotAngle, which is not assigned directly here; for a 90 degree
            // spot it is the cotangent of 45 degrees, 1.
            data->Precalc();
            ActiveLight record;
            record.sharedData = data;
            record.type = light.type;
            // No light visibility pass runs here, so the record is marked visible by hand. The
            // mask of -1 has all 32 layer bits set.
            record.onScreen = 1;
            record.shadowsVisible = 1;
            record.cullingMask = -1;
            results->activeLights.lights.push_back(record);
        }
        // A second loop, so that the list of active lights is complete and no longer reallocates
        // when lights are added by index. Adding them in order also lets MakePeerLights pair
        // activeLights and shadowedLights by the same index.
        for (int i = 0; i < kLightCount; ++i)
            results->activeLights.lights[static_cast<size_t>(i)].shadowCasters = AddShadowedLight(*results, i);
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

int OurCasterCull(Scene& scene)
{
    CullResults& results = *scene.results;
    // The light table has its one directional light at index 0 and the local lights from index 1
    // on, which the arguments of these two calls rely on. Change the table and the calls together.
    CullDirectionalShadowCasters(1, results.sceneCullingParameters, results);
    CullLocalShadowCasters(1, kLightCount, results);
    int total = 0;
    for (ShadowCasterCullResults* casters : results.shadowedLights)
    {
        // The caster jobs may still be writing until this returns, so the sizes must not be read,
        // nor the lists freed, before it.
        SyncFence(casters->fence);
        total += casters->casterLists[kDynamicRenderers].size;
        // The next round allocates the lists again, as a new cull would.
        for (IndexList& list : casters->casterLists)
        {
            if (list.indices != nullptr)
                TALVO_FREE(kMemTempJobAlloc, list.indices);
            // Clearing the entry drops the freed pointer, so a later round cannot free it again.
            list = IndexList();
        }
    }
    return total;
}

// The peer's per-light data: the engine's planes and filter values, tested plainly.
struct PeerLight
{
    int32_t type;
    SceneCullingParameters parameters;
    ShadowCasterFilter filter;
};

// Copies each light's parameters out of the results, so the peer's input stays fixed however often
// the engine culls again. It runs before the timed loop, so neither the cull nor the plane
// extraction is measured.
std::vector<PeerLight> MakePeerLights(Scene& scene)
{
    OurCasterCull(scene); // the lights' culling parameters
    std::vector<PeerLight> lights;
    CullResults& results = *scene.results;
    for (size_t i = 0; i < results.shadowedLights.size(); ++i)
    {
        const ActiveLight& record = results.activeLights.lights[i];
        const SharedLightData& data = *record.sharedData;
        PeerLight light;
        light.type = record.type;
        light.parameters = results.shadowedLights[i]->cullingParameters;
        light.filter.shadowCullData = results.shadowCullData;
        // A node's layer must be allowed by both the light and the culling parameters. The light's
        // -1 becomes all ones, so here the parameters' mask alone decides.
        light.filter.casterCullingMask = static_cast<uint32_t>(record.cullingMask) & light.parameters.cullingMask;
        light.filter.lightSphere = Sphere(data.GetWorldPosition(), data.m_Range);
        Matrix4x4f flipZ;
        flipZ.SetScale(Vector3f(1, 1, -1));
        // Negates z after the move into light space, so a point 10 units along the light's +z
        // lands at z = -10 before the projection is applied.
        light.filter.lightViewMatrix = flipZ * data.m_WorldToLocal;
        light.filter.lightProjection.SetPerspectiveCotan(data.m_CotanHalfSpotAngle, 0.0001f, data.m_Range);
        // The matrix takes world space to clip space, so the extracted planes are in world space
        // and can be tested against node bounds directly.
        ExtractProjectionPlanes(light.filter.lightProjection * light.filter.lightViewMatrix,
                                light.filter.lightFrustumPlanes);
        lights.push_back(light);
    }
    return lights;
}

// Decides one node for one light, with the tests every type shares first and the per-type volume
// last. It only reads shared data, so the parallel ranges can call it at the same time without
// locks.
bool PeerCaster(const Scene& scene, const PeerLight& light, int i)
{
    const SceneNode& node = scene.nodes[static_cast<size_t>(i)];
    const AABB& box = scene.bounds[static_cast<size_t>(i)];
    const SceneCullingParameters& params = light.parameters;
    for (int p = 0; p < params.cullingPlaneCount; ++p)
    {
        const Plane& plane = params.cullingPlanes[p];
        // The box's half-size measured along the plane normal. For normal (0.6, 0, 0.8) and extent
        // (1, 2, 3) it is 0.6 + 0 + 2.4 = 3. A centre 2.5 behind the plane gives 0.5 and is kept,
        // one 3.5 behind gives -0.5 and is rejected; a box that just touches stays.
        const float reach = std::fabs(plane.normal.x) * box.m_Extent.x + std::fabs(plane.normal.y) * box.m_Extent.y +
                            std::fabs(plane.normal.z) * box.m_Extent.z;
        if (Dot(plane.normal, box.m_Center) + plane.distance + reach < 0.0f)
            return false;
    }
    if (!IsNodeLayerAndLODVisible(node, params) || !IsShadowCasterVisible(light.filter, node, box))
        return false;
    if (light.type == kLightPoint)
        return IntersectAABBSphere(box, light.filter.lightSphere);
    if (light.type == kLightSpot)
    {
        if (!IntersectAABBFrustum(box, light.filter.lightFrustumPlanes))
            return false;
        Plane local[kFrustumPlaneCount];
        // Including the renderer's world matrix puts the planes in its local space, where its
        // local box is axis-aligned. This second test therefore uses the renderer's own box rather
        // than the node's world bounds.
        ExtractProjectionPlanes(light.filter.lightProjection * light.filter.lightViewMatrix *
                                    node.renderer->GetCachedWorldMatrix(),
                                local);
        return IntersectAABBFrustum(node.renderer->GetCachedLocalAABB(), local);
    }
    // A directional light has no volume of its own to test, so the planes and the filter have
    // already decided.
    return true;
}

void BM_ShadowCasterCull_Ours(benchmark::State& state)
{
    Scene& scene = GetScene();
    // The player's job system, one processor per CPU the process may use.
    int total = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(total = OurCasterCull(scene));
    // Both benchmarks report this count. If the two differ, the sides no longer make the same
    // decisions and their times cannot be compared.
    state.counters["casters"] = total;
    state.SetItemsProcessed(state.iterations() * kRendererCount * kLightCount);
}
// The work is spread over several threads, so wall time is what counts; the CPU time of the
// calling thread would leave out the workers' share.
BENCHMARK(BM_ShadowCasterCull_Ours)->UseRealTime();

void BM_ShadowCasterCull_TBBParallelFor(benchmark::State& state)
{
    Scene& scene = GetScene();
    const std::vector<PeerLight> lights = MakePeerLights(scene);
    tbb::task_arena arena(GetMachineProcessorCount());
    constexpr int kRange = 256;
    // Rounds up so that the remainder gets a range: 10,000 nodes make 40 ranges, and the last
    // starts at 9,984 with 16 nodes.
    constexpr int kRanges = (kRendererCount + kRange - 1) / kRange;
    // Each output has room for every node, so a range can write from its own begin even if all its
    // nodes survive. Allocating here keeps that cost out of the timing.
    std::vector<std::vector<int32_t>> outputs(lights.size(), std::vector<int32_t>(kRendererCount));
    std::vector<int> survivors(kRanges);
    int total = 0;
    for (auto _ : state)
    {
        total = 0;
        for (size_t l = 0; l < lights.size(); ++l)
        {
            std::vector<int32_t>& output = outputs[l];
            arena.execute(
                [&]
                {
                    tbb::parallel_for(0, kRanges,
                                      [&](int r)
                                      {
                                          const int begin = r * kRange;
                                          const int end = std::min(kRendererCount, begin + kRange);
                                          int count = 0;
                                          // A range writes only between its own begin and end and
                                          // to its own survivors entry, so the threads share no
                                          // element and need no atomics.
                                          for (int i = begin; i < end; ++i)
                                              if (PeerCaster(scene, lights[l], i))
                                                  output[static_cast<size_t>(begin + count++)] = i;
                                          survivors[static_cast<size_t>(r)] = count;
                                      });
                });
            // Range 0 is already in place. With 100 survivors there and 30 in range 1, those 30
            // move from index 256 to 100 and size becomes 130. This must finish before the next
            // light, which overwrites survivors.
            int size = survivors[0];
            for (int r = 1; r < kRanges; ++r)
            {
                // A range has at most kRange survivors, so size never exceeds r * kRange and the
                // forward copy never overwrites entries it has yet to read. Going through the
                // ranges in order keeps the node order.
                std::copy_n(output.begin() + r * kRange, survivors[static_cast<size_t>(r)], output.begin() + size);
                size += survivors[static_cast<size_t>(r)];
            }
            total += size;
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["casters"] = total;
    state.SetItemsProcessed(state.iterations() * kRendererCount * kLightCount);
}
BENCHMARK(BM_ShadowCasterCull_TBBParallelFor)->UseRealTime();
} // namespace

TALVO_BENCHMARK_MAIN();
