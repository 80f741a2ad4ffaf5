#include "Runtime/Camera/Culling/SceneCulling.h"

#include <cmath>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Settings/QualitySettings.h"

// ---- Per-node tests -----------------------------------------------------------------------

bool IsNodeLayerAndLODVisible(const SceneNode& node, const SceneCullingParameters& params)
{
    if ((params.cullingMask & (1u << (static_cast<uint32_t>(node.layer) & 31u))) == 0)
        return false;
    if (node.renderer == nullptr || node.removalPending != 0)
        return false;
    if (node.lodMask == 0)
        return true;
    const LODDataRecord& lod = params.lodDataArray[node.lodGroupManagerIndex];
    // One byte of active levels per group: only the low eight bits of the mask can match.
    return (node.lodMask & lod.masks[node.lodGroupIndex]) != 0;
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

typedef float CullFloat4 __attribute__((vector_size(16)));
typedef int32_t CullInt4 __attribute__((vector_size(16)));

// One group of four planes held in registers for a whole range.
struct CullPlaneGroup
{
    CullFloat4 nx, ny, nz, d, ax, ay, az;

    explicit CullPlaneGroup(const OptimizedPlaneGroup& group)
    {
        std::memcpy(&nx, group.nx, sizeof(nx));
        std::memcpy(&ny, group.ny, sizeof(ny));
        std::memcpy(&nz, group.nz, sizeof(nz));
        std::memcpy(&d, group.d, sizeof(d));
        const CullInt4 magnitude = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
        ax = reinterpret_cast<CullFloat4>(reinterpret_cast<CullInt4>(nx) & magnitude);
        ay = reinterpret_cast<CullFloat4>(reinterpret_cast<CullInt4>(ny) & magnitude);
        az = reinterpret_cast<CullFloat4>(reinterpret_cast<CullInt4>(nz) & magnitude);
    }
    // The lanes whose plane has the box wholly behind it: the same sum, in the same order,
    // as IntersectAABBOptimizedPlanes.
    CullInt4 Behind(CullFloat4 cx, CullFloat4 cy, CullFloat4 cz, CullFloat4 ex, CullFloat4 ey, CullFloat4 ez) const
    {
        const CullFloat4 reach = d + (nx * cx + ny * cy + nz * cz) + ax * ex + ay * ey + az * ez;
        return reach < CullFloat4{0.0f, 0.0f, 0.0f, 0.0f};
    }
};

// The layer, LOD and plane tests of a range in one loop, for the one or two plane groups
// of a camera's frustum (six planes, or up to eight): the planes stay in registers for the
// whole range and the box test is inlined, where a call per node reloaded them.
template <int kGroups>
int32_t CullRangeWithPlanesInRegisters(const SceneCullingParameters& params, const SceneNode* nodes,
                                       const AABB* bounds, int32_t begin, int32_t end, int32_t* out)
{
    const CullPlaneGroup first(params.cullingPlanesSoA[0]);
    const CullPlaneGroup second(params.cullingPlanesSoA[kGroups > 1 ? 1 : 0]);
    int32_t count = 0;
    for (int32_t i = begin; i < end; ++i)
    {
        if (!IsNodeLayerAndLODVisible(nodes[i], params))
            continue;
        const AABB& box = bounds[i];
        const CullFloat4 cx = {box.m_Center.x, box.m_Center.x, box.m_Center.x, box.m_Center.x};
        const CullFloat4 cy = {box.m_Center.y, box.m_Center.y, box.m_Center.y, box.m_Center.y};
        const CullFloat4 cz = {box.m_Center.z, box.m_Center.z, box.m_Center.z, box.m_Center.z};
        const CullFloat4 ex = {box.m_Extent.x, box.m_Extent.x, box.m_Extent.x, box.m_Extent.x};
        const CullFloat4 ey = {box.m_Extent.y, box.m_Extent.y, box.m_Extent.y, box.m_Extent.y};
        const CullFloat4 ez = {box.m_Extent.z, box.m_Extent.z, box.m_Extent.z, box.m_Extent.z};
        CullInt4 behind = first.Behind(cx, cy, cz, ex, ey, ez);
        if (kGroups > 1)
            behind |= second.Behind(cx, cy, cz, ex, ey, ez);
        // Written always, counted only when visible: no branch on the outcome.
        out[count] = i;
        count += (behind[0] | behind[1] | behind[2] | behind[3]) == 0 ? 1 : 0;
    }
    return count;
}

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
    const int groups = OptimizedPlaneGroupCount(params.cullingPlaneCount);
    if (groups == 1)
        local.size = CullRangeWithPlanesInRegisters<1>(params, nodeList.nodes, nodeList.bounds, begin, end, local.indices);
    else if (groups == 2)
        local.size = CullRangeWithPlanesInRegisters<2>(params, nodeList.nodes, nodeList.bounds, begin, end, local.indices);
    else
    {
        for (int32_t i = begin; i < end; ++i)
        {
            if (IsNodeLayerAndLODVisible(nodeList.nodes[i], params) &&
                IntersectAABBOptimizedPlanes(nodeList.bounds[i], params.cullingPlanesSoA, params.cullingPlaneCount))
                local.indices[local.size++] = i;
        }
    }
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
    if (jobs)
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
        ScheduleJobForEachIntoCombinedFence(fence, &CullNodesJob, data, data->rangeCount, dependsOn,
                                            &CombineCulledNodesJob);
    }
    if (jobs)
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
