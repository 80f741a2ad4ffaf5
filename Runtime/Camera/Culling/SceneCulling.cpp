#include "Runtime/Camera/Culling/SceneCulling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Settings/QualitySettings.h"

// ---- Per-node tests -----------------------------------------------------------------------

namespace
{
inline bool NodePassesLayerAndLOD(const SceneNode& node, uint32_t cullingMask, const LODDataRecord* lodData)
{
    if ((cullingMask & (1u << (static_cast<uint32_t>(node.layer) & 31u))) == 0)
        return false;
    if (node.renderer == nullptr || node.removalPending != 0)
        return false;
    if (node.lodMask == 0)
        return true;
    const LODDataRecord& lod = lodData[node.lodGroupManagerIndex];
    // One byte of active levels per group: only the low eight bits of the mask can match.
    return (node.lodMask & lod.masks[node.lodGroupIndex]) != 0;
}
} // namespace

bool IsNodeLayerAndLODVisible(const SceneNode& node, const SceneCullingParameters& params)
{
    return NodePassesLayerAndLOD(node, params.cullingMask, params.lodDataArray);
}

namespace
{
// The far plane's normal with another distance term.
bool IntersectFarPlaneAt(const AABB& bounds, const Plane& farPlane, float distanceTerm)
{
    const Plane plane(farPlane.normal, distanceTerm);
    return IntersectAABBPlaneBounds(bounds, &plane, 1);
}

bool IsWithinSphere(const AABB& bounds, const Vector3f& position, float distance)
{
    return SqrMagnitude(bounds.GetCenter() - position) <= distance * distance;
}

// Keeps the entries for which keep(index) holds, in order.
template <class Predicate>
void FilterInPlace(IndexList& list, Predicate keep)
{
    int32_t out = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list.indices[i];
        if (keep(index))
            list.indices[out++] = index;
    }
    list.size = out;
}
} // namespace

bool IsWithinLayerCullDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& params)
{
    const float distance = params.layerCullDistances[static_cast<uint32_t>(node.layer) & 31u];
    if (params.layerCullMode == kLayerCullSpherical)
        return distance == 0.0f || IsWithinSphere(bounds, params.position, distance);
    if (params.layerCullMode == kLayerCullPlanar)
        return IntersectFarPlaneAt(bounds, params.cullingPlanes[kFrustumPlaneFar], distance);
    return true;
}

bool IsNodeLODAndDistanceVisible(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& params)
{
    return IsNodeLayerAndLODVisible(node, params) && IsWithinLayerCullDistance(node, bounds, params);
}

// ---- Filters --------------------------------------------------------------------------------

void CollectNodesByLayerAndLOD(const SceneCullingParameters& params, const SceneNode* nodes, int32_t begin,
                               int32_t end, IndexList& list)
{
    for (int32_t i = begin; i < end; ++i)
    {
        if (IsNodeLayerAndLODVisible(nodes[i], params))
            list.indices[list.size++] = i;
    }
}

void FilterNodesByPlanes(const SceneCullingParameters& params, const AABB* bounds, IndexList& list)
{
    FilterInPlace(list, [&](int32_t i)
                  { return IntersectAABBOptimizedPlanes(bounds[i], params.cullingPlanesSoA, params.cullingPlaneCount); });
}

void CullNodeRangeByPlanes(IndexList& list, const SceneCullingParameters& params, const AABB* bounds, int32_t begin,
                           int32_t end)
{
    for (int32_t i = begin; i < end; ++i)
    {
        if (IntersectAABBOptimizedPlanes(bounds[i], params.cullingPlanesSoA, params.cullingPlaneCount))
            list.indices[list.size++] = i;
    }
}

void FilterNodesByLayerCullDistance(const SceneCullingParameters& params, const SceneNode* nodes, const AABB* bounds,
                                    IndexList& list)
{
    if (params.layerCullMode != kLayerCullPlanar && params.layerCullMode != kLayerCullSpherical)
        return;
    FilterInPlace(list, [&](int32_t i) { return IsWithinLayerCullDistance(nodes[i], bounds[i], params); });
}

void FilterNodesByLODAndLayerDistance(const SceneCullingParameters& params, const SceneNode* nodes,
                                      const AABB* bounds, IndexList& list)
{
    FilterInPlace(list, [&](int32_t i) { return IsNodeLODAndDistanceVisible(nodes[i], bounds[i], params); });
}

// ---- Node culling jobs -------------------------------------------------------------------

namespace
{
constexpr int kMaxCullJobsPerList = 16;

#if defined(__SSE2__)
// One culling plane's terms as the loops below use them: the normal, the distance and the
// normal's magnitudes (what IntersectAABBOptimizedPlanes takes the box's reach with).
enum CullPlaneTerm
{
    kTermNX,
    kTermNY,
    kTermNZ,
    kTermD,
    kTermAX,
    kTermAY,
    kTermAZ,
    kCullPlaneTermCount
};

// The terms of the planes of a prepared set, one plane after another; returns the count. The
// lanes a group was padded with (copies of its last plane) are left out.
int GatherCullPlaneTerms(const SceneCullingParameters& params, float terms[][kCullPlaneTermCount])
{
    const int planeCount = std::max(0, std::min(params.cullingPlaneCount, kMaxCullingPlanes));
    for (int p = 0; p < planeCount; ++p)
    {
        const OptimizedPlaneGroup& group = params.cullingPlanesSoA[p / 4];
        const int lane = p % 4;
        terms[p][kTermNX] = group.nx[lane];
        terms[p][kTermNY] = group.ny[lane];
        terms[p][kTermNZ] = group.nz[lane];
        terms[p][kTermD] = group.d[lane];
        terms[p][kTermAX] = std::fabs(group.nx[lane]);
        terms[p][kTermAY] = std::fabs(group.ny[lane]);
        terms[p][kTermAZ] = std::fabs(group.nz[lane]);
    }
    return planeCount;
}

// Appends the nodes first .. first + lanes - 1 that pass the layer and LOD test and whose
// bit of culled is clear. Every index is written and counted only when it passes: no
// branch on the outcome, which the scene's layout leaves unpredictable.
inline int32_t AppendVisibleNodes(const SceneNode* nodes, int32_t first, int lanes, int culled, uint32_t cullingMask,
                                  const LODDataRecord* lodData, int32_t* out, int32_t count)
{
    for (int k = 0; k < lanes; ++k)
    {
        const int32_t passes = NodePassesLayerAndLOD(nodes[first + k], cullingMask, lodData) ? 1 : 0;
        out[count] = first + k;
        count += passes & ~(culled >> k);
    }
    return count;
}

static_assert(sizeof(AABB) == 6 * sizeof(float), "four boxes are 24 packed floats");

// Four boxes' components, one box a lane.
struct FourBoxes
{
    __m128 cx, cy, cz, ex, ey, ez;
};

inline void LoadFourBoxes(const AABB* bounds, FourBoxes& out)
{
    // Boxes a, b, c, d: {c.x c.y c.z e.x e.y e.z} each.
    const float* f = reinterpret_cast<const float*>(bounds);
    const __m128 l0 = _mm_loadu_ps(f);      // a.cx a.cy a.cz a.ex
    const __m128 l1 = _mm_loadu_ps(f + 4);  // a.ey a.ez b.cx b.cy
    const __m128 l2 = _mm_loadu_ps(f + 8);  // b.cz b.ex b.ey b.ez
    const __m128 l3 = _mm_loadu_ps(f + 12); // c.cx c.cy c.cz c.ex
    const __m128 l4 = _mm_loadu_ps(f + 16); // c.ey c.ez d.cx d.cy
    const __m128 l5 = _mm_loadu_ps(f + 20); // d.cz d.ex d.ey d.ez
    __m128 ra = l0;
    __m128 rb = _mm_shuffle_ps(l1, l2, _MM_SHUFFLE(1, 0, 3, 2));
    __m128 rc = l3;
    __m128 rd = _mm_shuffle_ps(l4, l5, _MM_SHUFFLE(1, 0, 3, 2));
    _MM_TRANSPOSE4_PS(ra, rb, rc, rd);
    out.cx = ra;
    out.cy = rb;
    out.cz = rc;
    out.ex = rd;
    const __m128 yzAB = _mm_shuffle_ps(l1, l2, _MM_SHUFFLE(3, 2, 1, 0)); // a.ey a.ez b.ey b.ez
    const __m128 yzCD = _mm_shuffle_ps(l4, l5, _MM_SHUFFLE(3, 2, 1, 0)); // c.ey c.ez d.ey d.ez
    out.ey = _mm_shuffle_ps(yzAB, yzCD, _MM_SHUFFLE(2, 0, 2, 0));
    out.ez = _mm_shuffle_ps(yzAB, yzCD, _MM_SHUFFLE(3, 1, 3, 1));
}

// The layer, LOD and plane tests of a range in one loop, four nodes a step: the four
// boxes are loaded as 24 floats and regrouped by component, then each plane's sum is taken
// for the four at once, in the same order of operations as IntersectAABBOptimizedPlanes, so
// that every box gets the same answer. Lanes a plane group padded with a copy of its last
// plane are not tested again. A node failing the layer or LOD test is dropped whatever its
// box gives.
int32_t CullRangeFourNodesAStep(const SceneCullingParameters& params, const SceneNode* nodes, const AABB* bounds,
                                int32_t begin, int32_t end, int32_t* out)
{
    float terms[kMaxCullingPlanes][kCullPlaneTermCount];
    const int planeCount = GatherCullPlaneTerms(params, terms);
    // Each term in all four lanes, laid out for the loop.
    __m128 planes[kMaxCullingPlanes][kCullPlaneTermCount];
    for (int p = 0; p < planeCount; ++p)
        for (int t = 0; t < kCullPlaneTermCount; ++t)
            planes[p][t] = _mm_set1_ps(terms[p][t]);
    // Read once: the stores to out may alias the parameters' words.
    const uint32_t cullingMask = params.cullingMask;
    const LODDataRecord* lodData = params.lodDataArray;
    const __m128 zero = _mm_setzero_ps();

    int32_t count = 0;
    int32_t i = begin;
    for (; i + 4 <= end; i += 4)
    {
        FourBoxes boxes;
        LoadFourBoxes(bounds + i, boxes);
        const __m128 cx = boxes.cx, cy = boxes.cy, cz = boxes.cz, ex = boxes.ex, ey = boxes.ey, ez = boxes.ez;

        __m128 behind = _mm_setzero_ps();
        for (int p = 0; p < planeCount; ++p)
        {
            const __m128* t = planes[p];
            const __m128 dot = _mm_add_ps(_mm_add_ps(_mm_mul_ps(t[kTermNX], cx), _mm_mul_ps(t[kTermNY], cy)),
                                          _mm_mul_ps(t[kTermNZ], cz));
            __m128 reach = _mm_add_ps(t[kTermD], dot);
            reach = _mm_add_ps(reach, _mm_mul_ps(t[kTermAX], ex));
            reach = _mm_add_ps(reach, _mm_mul_ps(t[kTermAY], ey));
            reach = _mm_add_ps(reach, _mm_mul_ps(t[kTermAZ], ez));
            behind = _mm_or_ps(behind, _mm_cmplt_ps(reach, zero));
        }
        count = AppendVisibleNodes(nodes, i, 4, _mm_movemask_ps(behind), cullingMask, lodData, out, count);
    }
    for (; i < end; ++i)
    {
        if (NodePassesLayerAndLOD(nodes[i], cullingMask, lodData) &&
            IntersectAABBOptimizedPlanes(bounds[i], params.cullingPlanesSoA, params.cullingPlaneCount))
            out[count++] = i;
    }
    return count;
}
#if defined(__x86_64__)
// The same loop eight nodes a step, where the processor has the eight-lane instructions:
// the same operations in the same order per lane (no fused multiply-add), so the same
// answers. The last nodes short of eight go through the four-node loop.
__attribute__((target("avx"))) int32_t CullRangeEightNodesAStep(const SceneCullingParameters& params,
                                                               const SceneNode* nodes, const AABB* bounds,
                                                               int32_t begin, int32_t end, int32_t* out)
{
    float terms[kMaxCullingPlanes][kCullPlaneTermCount];
    const int planeCount = GatherCullPlaneTerms(params, terms);
    __m256 planes[kMaxCullingPlanes][kCullPlaneTermCount];
    for (int p = 0; p < planeCount; ++p)
        for (int t = 0; t < kCullPlaneTermCount; ++t)
            planes[p][t] = _mm256_set1_ps(terms[p][t]);
    const uint32_t cullingMask = params.cullingMask;
    const LODDataRecord* lodData = params.lodDataArray;
    const __m256 zero = _mm256_setzero_ps();

    int32_t count = 0;
    int32_t i = begin;
    for (; i + 8 <= end; i += 8)
    {
        FourBoxes low, high;
        LoadFourBoxes(bounds + i, low);
        LoadFourBoxes(bounds + i + 4, high);
        const __m256 cx = _mm256_insertf128_ps(_mm256_castps128_ps256(low.cx), high.cx, 1);
        const __m256 cy = _mm256_insertf128_ps(_mm256_castps128_ps256(low.cy), high.cy, 1);
        const __m256 cz = _mm256_insertf128_ps(_mm256_castps128_ps256(low.cz), high.cz, 1);
        const __m256 ex = _mm256_insertf128_ps(_mm256_castps128_ps256(low.ex), high.ex, 1);
        const __m256 ey = _mm256_insertf128_ps(_mm256_castps128_ps256(low.ey), high.ey, 1);
        const __m256 ez = _mm256_insertf128_ps(_mm256_castps128_ps256(low.ez), high.ez, 1);

        __m256 behind = _mm256_setzero_ps();
        for (int p = 0; p < planeCount; ++p)
        {
            const __m256* t = planes[p];
            const __m256 dot = _mm256_add_ps(
                _mm256_add_ps(_mm256_mul_ps(t[kTermNX], cx), _mm256_mul_ps(t[kTermNY], cy)), _mm256_mul_ps(t[kTermNZ], cz));
            __m256 reach = _mm256_add_ps(t[kTermD], dot);
            reach = _mm256_add_ps(reach, _mm256_mul_ps(t[kTermAX], ex));
            reach = _mm256_add_ps(reach, _mm256_mul_ps(t[kTermAY], ey));
            reach = _mm256_add_ps(reach, _mm256_mul_ps(t[kTermAZ], ez));
            behind = _mm256_or_ps(behind, _mm256_cmp_ps(reach, zero, _CMP_LT_OS));
        }
        count = AppendVisibleNodes(nodes, i, 8, _mm256_movemask_ps(behind), cullingMask, lodData, out, count);
    }
    return count + CullRangeFourNodesAStep(params, nodes, bounds, i, end, out + count);
}

bool ProcessorHasEightLaneFloats()
{
    static const bool s_Has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return s_Has;
}
#endif
#endif

struct NodeCullJobData
{
    const SceneCullingParameters* params;
    int32_t listIndex;
    IndexList* output;
    BlockRange ranges[kMaxCullJobsPerList];
    int32_t survivors[kMaxCullJobsPerList];
    int32_t rangeCount;
};

void CullNodesJob(void* userData, unsigned rangeIndex)
{
    NodeCullJobData& data = *static_cast<NodeCullJobData*>(userData);
    const SceneCullingParameters& params = *data.params;
    const CullingNodeList& nodeList = params.nodeLists[data.listIndex];
    const BlockRange& range = data.ranges[rangeIndex];
    const int32_t begin = static_cast<int32_t>(range.startIndex);
    const int32_t end = begin + static_cast<int32_t>(range.rangeSize);

    // The range's survivors are written into its own slice of the output.
    // The layer and LOD collection and the plane filter in one pass over the range (the
    // same survivors as the two passes, without a second walk through the indices).
    IndexList local(data.output->indices + begin, 0, static_cast<int32_t>(range.rangeSize));
#if defined(__SSE2__)
#if defined(__x86_64__)
    if (ProcessorHasEightLaneFloats())
        local.size = CullRangeEightNodesAStep(params, nodeList.nodes, nodeList.bounds, begin, end, local.indices);
    else
#endif
        local.size = CullRangeFourNodesAStep(params, nodeList.nodes, nodeList.bounds, begin, end, local.indices);
#else
    for (int32_t i = begin; i < end; ++i)
    {
        if (IsNodeLayerAndLODVisible(nodeList.nodes[i], params) &&
            IntersectAABBOptimizedPlanes(nodeList.bounds[i], params.cullingPlanesSoA, params.cullingPlaneCount))
            local.indices[local.size++] = i;
    }
#endif
    FilterNodesByLayerCullDistance(params, nodeList.nodes, nodeList.bounds, local);
    if (params.nodeFilterCallback != nullptr)
        params.nodeFilterCallback(nodeList.nodes, nodeList.bounds, local, params.nodeFilterUserData);
    data.survivors[rangeIndex] = local.size;
}

void CombineCulledNodesJob(void* userData)
{
    NodeCullJobData* data = static_cast<NodeCullJobData*>(userData);
    CompactRangeSurvivors(*data->output, data->ranges, data->survivors, data->rangeCount);
    TALVO_FREE(kMemTempJobAlloc, data);
}
} // namespace

void CompactRangeSurvivors(IndexList& output, const BlockRange* ranges, const int32_t* survivors,
                           int32_t rangeCount)
{
    int32_t size = rangeCount > 0 ? survivors[0] : 0;
    for (int32_t r = 1; r < rangeCount; ++r)
    {
        const int32_t* source = output.indices + ranges[r].startIndex;
        std::memmove(output.indices + size, source, sizeof(int32_t) * static_cast<size_t>(survivors[r]));
        size += survivors[r];
    }
    output.size = size;
}

void CullSceneNodes(JobFence& fence, const JobFence& dependsOn, const SceneCullingParameters& params,
                    IndexList visibleLists[kVisibleListCount])
{
    // No occlusion module is registered, so every list, the static one included, is
    // culled by planes.
    int listsWithNodes = 0;
    for (int list = 0; list < kVisibleListCount; ++list)
    {
        visibleLists[list].size = 0;
        if (params.nodeLists[list].count > 0)
            ++listsWithNodes;
    }
    if (listsWithNodes == 0)
        return;

    const bool jobs = JobSystemExists();
    // One list with nodes (the usual case): its group's own fence is the fence, without
    // the combined fence's block and the job that waits for its entries.
    const bool combined = jobs && listsWithNodes > 1;
    if (combined)
        BeginCombinedJobFence(fence, listsWithNodes);
    for (int list = 0; list < kVisibleListCount; ++list)
    {
        const int32_t count = params.nodeLists[list].count;
        if (count <= 0)
            continue;
        NodeCullJobData* data =
            static_cast<NodeCullJobData*>(TALVO_MALLOC(kMemTempJobAlloc, sizeof(NodeCullJobData)));
        data->params = &params;
        data->listIndex = list;
        data->output = &visibleLists[list];
        data->rangeCount = ConfigureBlockRangesWithMinIndices(data->ranges, count, kMinNodesPerCullJob);
        if (!jobs)
        {
            for (int32_t r = 0; r < data->rangeCount; ++r)
                CullNodesJob(data, static_cast<unsigned>(r));
            CombineCulledNodesJob(data);
            continue;
        }
        // Runnable at once (not left queued for a worker to start): the caller waits for
        // them soon, and the workers woken for them take them straight away.
        if (combined)
            ScheduleJobForEachIntoCombinedFence(fence, &CullNodesJob, data, data->rangeCount, dependsOn,
                                                &CombineCulledNodesJob, kJobGroupImmediate);
        else
            ScheduleJobForEachDepends(fence, &CullNodesJob, data, data->rangeCount, dependsOn, &CombineCulledNodesJob,
                                      kJobGroupImmediate);
    }
    if (combined)
        EndCombinedJobFence(fence);
}

// ---- Shadow casters ---------------------------------------------------------------------

bool IsShadowCasterVisible(const ShadowCasterFilter& filter, const SceneNode& node, const AABB& bounds)
{
    const BaseRenderer& renderer = *node.renderer;
    if (renderer.GetCastShadows() == kShadowCastingOff)
        return false;
    // Only 0xFFFF means "no lightmap": 0xFFFE counts as lightmapped here.
    if (filter.excludeLightmapped != 0 && renderer.m_LightmapIndex != 0xFFFF)
        return false;
    const uint32_t layer = static_cast<uint32_t>(node.layer) & 31u;
    if ((filter.casterCullingMask & (1u << layer)) == 0)
        return false;
    const ShadowCullData& shadow = *filter.shadowCullData;
    const float distance = shadow.layerCullDistances[layer];
    if (distance == 0.0f)
        return true;
    if (shadow.layerCullSpherical != 0)
        return IsWithinSphere(bounds, shadow.eyePosition, distance);
    return IntersectFarPlaneAt(bounds, shadow.shadowCullPlanes[kFrustumPlaneFar], distance + shadow.farDistanceTerm);
}

void FilterShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterFilter& filter)
{
    FilterInPlace(list, [&](int32_t i) { return IsShadowCasterVisible(filter, nodes[i], bounds[i]); });
}

void FilterShadowCastersSphere(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                               const ShadowCasterFilter& filter)
{
    FilterInPlace(list,
                  [&](int32_t i) {
                      return IsShadowCasterVisible(filter, nodes[i], bounds[i]) &&
                             IntersectAABBSphere(bounds[i], filter.lightSphere);
                  });
}

void FilterShadowCastersSpot(IndexList& list, const SceneNode* nodes, const AABB* bounds,
                             const ShadowCasterFilter& filter)
{
    const Matrix4x4f lightClip = filter.lightProjection * filter.lightViewMatrix;
    FilterInPlace(list,
                  [&](int32_t i)
                  {
                      if (!IsShadowCasterVisible(filter, nodes[i], bounds[i]) ||
                          !IntersectAABBFrustum(bounds[i], filter.lightFrustumPlanes))
                          return false;
                      // The tighter test in the renderer's own space.
                      const BaseRenderer& renderer = *nodes[i].renderer;
                      Plane local[kFrustumPlaneCount];
                      ExtractProjectionPlanes(lightClip * renderer.GetCachedWorldMatrix(), local);
                      return IntersectAABBFrustum(renderer.GetCachedLocalAABB(), local);
                  });
}

// ---- Shadow region --------------------------------------------------------------------------

bool CalculateShadowCullSphere(Camera& camera, Vector3f& center, float& radius)
{
    const QualitySettings* quality = FindQualitySettings();
    if (quality == nullptr || quality->GetCurrent().shadowProjection == 0)
        return false;
    const float distance = camera.GetShadowDistance().x;
    float factor = 0.4f;
    if (!camera.GetOrthographic())
    {
        const float t = 1.0f - camera.GetFov() / 180.0f;
        factor = t < 0.0f ? 0.0f : (t > 1.0f ? 0.4f : 0.4f * t);
    }
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f forward(-cameraToWorld.Get(0, 2), -cameraToWorld.Get(1, 2), -cameraToWorld.Get(2, 2));
    center = camera.GetPosition() + forward * (factor * distance);
    radius = (1.0f - factor) * distance;
    return true;
}

void SetupShadowCullData(Camera& camera, const Vector3f& eyePosition, Shader* replacementShader,
                         int32_t replacementTag, const SceneCullingParameters* params, ShadowCullData& out)
{
    out.camera = &camera;
    out.eyePosition = eyePosition;
    const Matrix4x4f cameraToWorld = camera.GetCameraToWorldMatrix();
    const Vector3f zAxis(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    const float zLength = Magnitude(zAxis);
    out.viewDirection = zLength > 0.00001f ? -(zAxis / zLength) : Vector3f::zero;

    out.shadowDistance = camera.GetShadowDistance().x;
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.shadowDistanceRatio = out.shadowDistance / out.projectionFar;
    const Rectf pixels = camera.GetPixelRect();
    out.viewportWidth = pixels.width;
    out.viewportHeight = pixels.height;

    out.cameraWorldToClip = camera.GetWorldToClipMatrix();
    InvertMatrix4x4Full(out.cameraWorldToClip, out.frustumClipToWorld);
    out.shadowViewProjection = out.cameraWorldToClip;

    // A frustum whose far corners are not the near corners pushed out from the eye is no
    // plain perspective frustum (custom, oblique or orthographic projection): the shadow
    // code then fits a perspective frustum rebuilt from the camera's settings.
    Vector3f corners[8];
    GetFrustumCorners(out.frustumClipToWorld, corners);
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f predicted = eyePosition + (corners[i] - eyePosition) * (out.projectionFar / out.projectionNear);
        if (SqrMagnitude(predicted - corners[i + 4]) > 0.01f * SqrMagnitude(corners[i + 4] - corners[i]))
        {
            Matrix4x4f projection;
            camera.CalculateProjectionMatrixFromPlanes(projection, camera.GetNear(), camera.GetFar(), camera.GetFov(),
                                                       camera.GetAspect());
            out.shadowViewProjection = projection * camera.GetWorldToCameraMatrix();
            InvertMatrix4x4Full(out.shadowViewProjection, out.frustumClipToWorld);
            break;
        }
    }

    Camera::CalculateFrustumPlanes(camera, out.shadowCullPlanes, out.shadowViewProjection, out.farDistanceTerm, true,
                                   out.shadowDistance);
    std::memcpy(out.cameraCullPlanes, out.shadowCullPlanes, sizeof(out.cameraCullPlanes));
    out.cameraCullPlanes[kFrustumPlaneFar].distance = out.farDistanceTerm + camera.GetFar();

    out.sphereCenter = Vector3f::zero;
    out.sphereRadius = 1e15f;
    out.useSphereCulling = CalculateShadowCullSphere(camera, out.sphereCenter, out.sphereRadius) ? 1 : 0;
    out.sphereRadiusSquared = out.sphereRadius * out.sphereRadius;

    std::memcpy(out.layerCullDistances, camera.GetLayerCullDistances(), sizeof(out.layerCullDistances));
    out.layerCullSpherical = camera.GetLayerCullSpherical() ? 1 : 0;
    out.replacementShader = replacementShader;
    out.replacementTag = replacementTag;
    out.sceneCullingParameters = params;
}

bool ShadowCullData::IntersectAABB(const AABB& box) const
{
    if (useSphereCulling == 0)
        return IntersectAABBPlaneBounds(box, &shadowCullPlanes[kFrustumPlaneFar], 1);
    if (SqrMagnitude(box.GetCenter() - sphereCenter) < sphereRadiusSquared)
        return true;
    return IntersectAABBSphere(box, Sphere(sphereCenter, sphereRadius));
}
