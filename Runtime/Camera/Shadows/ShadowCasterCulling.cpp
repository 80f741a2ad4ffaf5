/*
 * Finds the scene nodes whose shadows can reach the camera's view, light by light.
 * CullDirectionalShadowCasters and CullLocalShadowCasters copy the camera's culling parameters,
 * replace the planes through SetupLightShadowCullParameters and pass the node lists to
 * ScheduleCasterCulling. That splits the lists into ranges, culls them in jobs and joins the
 * survivors in the light's casterLists behind its fence. AddShadowedLight has to create the
 * light's entry beforehand, SyncShadowedLights has to run before the lists are read, and
 * ReleaseShadowedLights frees them. Jobs point into the entry, so it must stay alive until its
 * fence is done.
 */
#include "Runtime/Camera/Shadows/ShadowCasterCulling.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/SceneCulling.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
// The frustum planes' normals in clip space, in frustum-plane order.
const Vector3f kClipPlaneNormals[kFrustumPlaneCount] = {
    Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, -1.0f, 0.0f),
    Vector3f(0.0f, 1.0f, 0.0f),  Vector3f(0.0f, 0.0f, -1.0f), Vector3f(0.0f, 0.0f, 1.0f)};
// The side planes walked as a cycle: left, bottom, right, top.
const int kSideCycle[4] = {kFrustumPlaneLeft, kFrustumPlaneBottom, kFrustumPlaneRight, kFrustumPlaneTop};
// Sizes the ranges and survivors arrays of CasterCullJobData, so a list must not be split into
// more ranges than this.
constexpr int kMaxCasterJobsPerList = 16;

// A clip-space point in world space; a point at |w| <= 1e-7 is the origin. For a
// perspective frustum the point then moves along its ray from the eye.
Vector3f ClipPointToWorld(const Vector3f& clip, const Matrix4x4f& clipToWorld, bool orthographic, const Vector3f& eye,
                          float nearRatio, float farRatio)
{
    const Vector4f p = clipToWorld.MultiplyVector4(Vector4f(clip.x, clip.y, clip.z, 1.0f));
    Vector3f world = Vector3f::zero;
    if (std::fabs(p.w) > 1e-7f)
        world = Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
    if (orthographic)
        return world;
    // Points at clip z = 0, halfway along an edge between two side planes, take the far ratio too.
    // With a far plane at 1000 and a shadow distance of 50 that ratio is 0.05, which brings a
    // point 1000 deep back to a depth of 50.
    const float ratio = clip.z < 0.0f ? nearRatio : farRatio;
    return eye + (world - eye) * ratio;
}

// A length below the minimum, or NaN, gives the zero vector, which avoids dividing by a tiny
// number.
Vector3f NormalizeOrZero(const Vector3f& v, float minimumLength)
{
    const float length = Magnitude(v);
    return length >= minimumLength ? v / length : Vector3f::zero;
}

// What one caster-culling job set works on: one node list of one light.
struct CasterCullJobData
{
    const SceneCullingParameters* parameters; // the light's own
    CullingNodeList nodes;
    ShadowCasterFilter filter;
    int32_t lightType;
    IndexList* output;
    BlockRange ranges[kMaxCasterJobsPerList];
    // Slot r is written by the job of range r alone, so the jobs need no lock.
    int32_t survivors[kMaxCasterJobsPerList];
    int32_t rangeCount;
};

// Narrows one range in steps: the light's planes first, then LOD and layer distance, then the
// filter for the light's shape. The later steps see only what the earlier ones left in local.
void CullShadowCasterRangeJob(void* userData, unsigned rangeIndex)
{
    CasterCullJobData& data = *static_cast<CasterCullJobData*>(userData);
    const SceneCullingParameters& parameters = *data.parameters;
    const BlockRange& range = data.ranges[rangeIndex];
    const int32_t begin = static_cast<int32_t>(range.startIndex);
    const int32_t end = begin + static_cast<int32_t>(range.rangeSize);
    // The range's survivors are written into its own slice of the output.
    IndexList local(data.output->indices + begin, 0, static_cast<int32_t>(range.rangeSize));
    CullNodeRangeByPlanes(local, parameters, data.nodes.bounds, begin, end);
    FilterNodesByLODAndLayerDistance(parameters, data.nodes.nodes, data.nodes.bounds, local);
    switch (data.lightType)
    {
    case kLightPoint: FilterShadowCastersSphere(local, data.nodes.nodes, data.nodes.bounds, data.filter); break;
    case kLightSpot: FilterShadowCastersSpot(local, data.nodes.nodes, data.nodes.bounds, data.filter); break;
    default: FilterShadowCasters(local, data.nodes.nodes, data.nodes.bounds, data.filter); break;
    }
    // Runs inside the job, so with a job system several ranges may call it at the same time.
    if (data.lightType == kLightDirectional && parameters.nodeFilterCallback != nullptr)
        parameters.nodeFilterCallback(data.nodes.nodes, data.nodes.bounds, local, parameters.nodeFilterUserData);
    data.survivors[rangeIndex] = local.size;
}

// The light's survivors gathered, then the job data goes.
void CombineCulledCastersJob(void* userData)
{
    CasterCullJobData* data = static_cast<CasterCullJobData*>(userData);
    // The slices leave gaps: two ranges of 100 nodes with 30 and 20 survivors fill slots 0 to 29
    // and 100 to 119. The ranges and counts live inside data, so it can be freed only after this
    // call.
    CompactRangeSurvivors(*data->output, data->ranges, data->survivors, data->rangeCount);
    // The object was built by placement new in memory from TALVO_MALLOC, hence an explicit
    // destructor call before the free.
    data->~CasterCullJobData();
    TALVO_FREE(kMemTempJobAlloc, data);
}

// Schedules the jobs of every non-empty node list of one light behind its fence.
void ScheduleCasterCulling(ShadowCasterCullResults& casters, const CullingNodeList* nodeLists,
                           const ShadowCasterFilter& filter, int32_t lightType, const JobFence& dependsOn)
{
    // The combined fence is opened with the number of job sets it will receive, so the non-empty
    // lists are counted first.
    int32_t nonEmpty = 0;
    for (int list = 0; list < kVisibleListCount; ++list)
        if (nodeLists[list].count > 0)
            ++nonEmpty;
    if (nonEmpty == 0)
        return;
    const bool jobs = JobSystemExists();
    if (jobs)
        BeginCombinedJobFence(casters.fence, nonEmpty);
    for (int list = 0; list < kVisibleListCount; ++list)
    {
        const int32_t count = nodeLists[list].count;
        if (count <= 0)
            continue;
        IndexList& output = casters.casterLists[list];
        // Room for the worst case in which no node is culled. ReleaseShadowedLights frees the
        // buffer.
        output.indices =
            static_cast<int32_t*>(TALVO_MALLOC(kMemTempJobAlloc, sizeof(int32_t) * static_cast<size_t>(count)));
        output.size = 0;
        output.capacity = count;

        void* memory = TALVO_MALLOC(kMemTempJobAlloc, sizeof(CasterCullJobData));
        CasterCullJobData* data = new (memory) CasterCullJobData();
        // Points into the light's entry instead of copying, so these parameters must not change or
        // be freed before the fence is done.
        data->parameters = &casters.cullingParameters;
        data->nodes = nodeLists[list];
        // Copied, because the caller's filter is a local that may be gone when the job runs. Its
        // shadowCullData pointer still refers to shared data, which has to outlive the jobs.
        data->filter = filter;
        data->lightType = lightType;
        data->output = &output;
        data->rangeCount = ConfigureBlockRangesWithMinIndices(data->ranges, count, kMinNodesPerShadowCasterJob);
        // Without a job system the same functions run here in order, and the lists are complete on
        // return.
        if (!jobs)
        {
            for (int32_t r = 0; r < data->rangeCount; ++r)
                CullShadowCasterRangeJob(data, static_cast<unsigned>(r));
            CombineCulledCastersJob(data);
            continue;
        }
        ScheduleJobForEachIntoCombinedFence(casters.fence, &CullShadowCasterRangeJob, data, data->rangeCount,
                                            dependsOn, &CombineCulledCastersJob);
    }
    if (jobs)
        EndCombinedJobFence(casters.fence);
}

// The filter values every light type shares.
ShadowCasterFilter MakeCasterFilter(const ActiveLight& light, const ShadowCullData& cullData,
                                    const SceneCullingParameters& camera)
{
    // Relies on sharedData being set; GetCasterLight has already turned away lights without it.
    const SharedLightData& data = *light.sharedData;
    ShadowCasterFilter filter;
    filter.shadowCullData = &cullData;
    // A light whose direct light is baked casts real-time shadows only from what is not
    // in the light maps.
    filter.excludeLightmapped = light.type != kLightArea && data.m_ActuallyLightmapped &&
                                        data.m_Lightmapping == kLightmappingRealtimeOnly && camera.isForwardPath != 0
                                    ? 1
                                    : 0;
    // A layer counts when both masks contain it: 0110 and 0011 leave 0010.
    filter.casterCullingMask = static_cast<uint32_t>(light.cullingMask) & camera.cullingMask;
    return filter;
}

ShadowCasterCullResults* GetShadowedLight(CullResults& results, int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= results.shadowedLights.size())
        return nullptr;
    return results.shadowedLights[static_cast<size_t>(index)];
}

// Answers null for a light without sharedData as well as for a bad index, so the callers can
// dereference sharedData after one test.
ActiveLight* GetCasterLight(CullResults& results, const ShadowCasterCullResults& casters)
{
    const int32_t index = casters.lightIndex;
    if (index < 0 || static_cast<size_t>(index) >= results.activeLights.lights.size())
        return nullptr;
    ActiveLight& light = results.activeLights.lights[static_cast<size_t>(index)];
    return light.sharedData != nullptr ? &light : nullptr;
}
} // namespace

// Builds the plane that contains the edge between frustum planes i and j and follows the light:
// along its direction for a directional light, through its position otherwise. The third plane, k,
// picks which end of the edge serves as the corner. When no stable plane exists the result is
// false and out is untouched.
bool AddShadowEdgePlane(bool orthographic, const Plane frustum[kFrustumPlaneCount], const Matrix4x4f& clipToWorld,
                        const Vector3f& eye, int32_t lightType, const Vector3f& lightVector, int i, int j, int k,
                        float nearRatio, float farRatio, Plane& out)
{
    // Sums of these normals are positions in the clip cube: (-1, 0, 0), (0, -1, 0) and (0, 0, 1)
    // give the corner (-1, -1, 1), and the first two alone give (-1, -1, 0), another point on the
    // same edge.
    const Vector3f cornerClip = kClipPlaneNormals[i] + kClipPlaneNormals[j] + kClipPlaneNormals[k];
    const Vector3f edgeClip = kClipPlaneNormals[i] + kClipPlaneNormals[j];
    const Vector3f corner = ClipPointToWorld(cornerClip, clipToWorld, orthographic, eye, nearRatio, farRatio);
    const Vector3f second = ClipPointToWorld(edgeClip, clipToWorld, orthographic, eye, nearRatio, farRatio);
    const Vector3f edge = corner - second;

    Vector3f normal;
    if (lightType == kLightDirectional)
    {
        // A light parallel to the edge gives no plane through both.
        const Vector3f cross = Cross(NormalizeOrZero(edge, 1e-5f), lightVector);
        // With both vectors of unit length this is the sine of the angle between them, so the
        // limit of 0.001 refuses edges within about 0.06 degrees of the light's direction. The
        // negated comparison refuses NaN as well.
        const float length = Magnitude(cross);
        if (!(length >= 0.001f))
            return false;
        normal = cross / length;
    }
    else
    {
        // The edge and the line from it to the light span the plane. A light on the line of the
        // edge makes the product vanish, and no plane is made.
        const Vector3f cross = Cross(edge, lightVector - second);
        const float length = Magnitude(cross);
        if (!(length > 1e-12f))
            return false;
        normal = cross / length;
    }
    float distance = -Dot(normal, second);
    // Inside is the frustum's side of the edge.
    if (Dot(normal, frustum[i].normal + frustum[j].normal) < 0.0f)
    {
        // Both signs change together, so the plane stays where it is and only its inner side
        // switches.
        normal = -normal;
        distance = -distance;
    }
    out = Plane(normal, distance);
    return true;
}

// Keeps the frustum planes that no useful caster can lie beyond, and closes the gaps with planes
// through the silhouette edges. For a box-shaped view and a light straight down, the bottom plane
// is kept and its four edges add upright planes: five planes that form a column open at the top.
// The return value is the number written to out; candidates beyond kMaxShadowCasterCullPlanes are
// dropped.
int CalculateShadowCasterCullPlanes(bool orthographic, const Plane frustum[kFrustumPlaneCount],
                                    const Matrix4x4f& clipToWorld, const Vector3f& eye, int32_t lightType,
                                    const Vector3f& lightVector, Plane out[kMaxShadowCasterCullPlanes],
                                    const bool skip[kFrustumPlaneCount], float nearRatio, float farRatio)
{
    bool facing[kFrustumPlaneCount] = {};
    bool valid[kFrustumPlaneCount] = {};
    Plane planes[kFrustumPlaneCount];
    // Works on a copy, because a plane close to a local light is shifted below while the caller's
    // planes are const.
    std::memcpy(static_cast<void*>(planes), frustum, sizeof(planes));
    int count = 0;
    const bool directional = lightType == kLightDirectional;
    for (int p = 0; p < kFrustumPlaneCount; ++p)
    {
        Plane& plane = planes[p];
        if (directional)
        {
            // The plane normals point inward. For light direction (0, -1, 0) a bottom plane with
            // normal (0, 1, 0) gives -1 and is kept, as casters below the view cannot shadow it. A
            // top plane gives 1 and is dropped, since casters above it still matter.
            facing[p] = Dot(plane.normal, lightVector) < 0.0f;
            valid[p] = true;
        }
        else
        {
            // Positive when the light is on the inner side. At s = 2 the plane is kept, because a
            // caster beyond it throws its shadow further out. At s = -3 it is dropped, because a
            // caster outside it may stand between the light and the view.
            const float s = plane.GetDistanceToPoint(lightVector);
            if (s <= -0.01f)
            {
                facing[p] = false;
                valid[p] = true;
            }
            else
            {
                // At s = -0.004 the plane is still kept and its distance grows by 0.004, which
                // puts the light exactly on it, but it takes no part in the edges below.
                facing[p] = true;
                // A light on the plane makes its edges meaningless.
                valid[p] = !(s < 0.01f && s > -0.01f);
                // Just outside: the plane moves out to pass through the light.
                if (s < 0.0f)
                    plane.distance -= s;
            }
        }
        if (facing[p] && !skip[p] && count < kMaxShadowCasterCullPlanes)
            out[count++] = plane;
    }

    // Silhouette edges between neighbouring side planes.
    for (int s = 0; s < 4 && count < kMaxShadowCasterCullPlanes; ++s)
    {
        const int p = kSideCycle[s];
        const int q = kSideCycle[(s + 1) % 4];
        // An edge lies on the silhouette when one of its two planes is kept and the other is not;
        // two planes that agree need nothing between them.
        if (skip[p] || facing[p] == facing[q] || !valid[p] || !valid[q])
            continue;
        Plane edge;
        if (AddShadowEdgePlane(orthographic, planes, clipToWorld, eye, lightType, lightVector, p, q, kFrustumPlaneFar,
                               nearRatio, farRatio, edge))
            out[count++] = edge;
    }
    // Silhouette edges of the near and far planes with the side planes.
    for (const int cap : {static_cast<int>(kFrustumPlaneNear), static_cast<int>(kFrustumPlaneFar)})
    {
        if (skip[cap])
            continue;
        for (int s = 0; s < 4 && count < kMaxShadowCasterCullPlanes; ++s)
        {
            const int side = kSideCycle[s];
            // Supplies the third plane from which AddShadowEdgePlane finds a corner on the edge
            // between cap and side.
            const int next = kSideCycle[(s + 1) % 4];
            if (facing[cap] == facing[side] || !valid[cap] || !valid[side])
                continue;
            Plane edge;
            if (AddShadowEdgePlane(orthographic, planes, clipToWorld, eye, lightType, lightVector, cap, side, next,
                                   nearRatio, farRatio, edge))
                out[count++] = edge;
        }
    }
    return count;
}

void SetupLightShadowCullParameters(const ActiveLight& light, const ShadowCullData& cullData,
                                    SceneCullingParameters& out)
{
    // This copy overwrites the whole of out, so it has to come before the matrix, position and
    // planes are set further down.
    if (cullData.sceneCullingParameters != nullptr)
        out = *cullData.sceneCullingParameters;
    const SharedLightData& data = *light.sharedData;
    const bool directional = light.type == kLightDirectional;
    // One argument serves both cases: a direction for directional lights, a position for the
    // others. CalculateShadowCasterCullPlanes tells them apart by the light type.
    const Vector3f lightVector = directional ? data.GetWorldForward() : data.GetWorldPosition();
    const bool skip[kFrustumPlaneCount] = {};
    // A projectionFar of 0 or less gives the ratio 1, which avoids the division and leaves far
    // points where they are.
    const float farRatio = cullData.projectionFar > 0.0f ? cullData.shadowDistance / cullData.projectionFar : 1.0f;
    const bool orthographic = cullData.camera != nullptr && cullData.camera->GetOrthographic();
    Plane planes[kMaxShadowCasterCullPlanes];
    const int count = CalculateShadowCasterCullPlanes(orthographic, cullData.shadowCullPlanes,
                                                      cullData.frustumClipToWorld, cullData.eyePosition, light.type,
                                                      lightVector, planes, skip, 1.0f, farRatio);
    out.worldToClipMatrix = cullData.cameraWorldToClip;
    out.position = cullData.eyePosition;
    if (cullData.camera != nullptr)
        Camera::CalculateCustomCullingParameters(*cullData.camera, out, planes, count);
}

// The entry belongs to results from here on and is freed by ReleaseShadowedLights. The index
// refers to results.activeLights.lights.
ShadowCasterCullResults* AddShadowedLight(CullResults& results, int32_t lightIndex)
{
    ShadowCasterCullResults* casters = TALVO_NEW(ShadowCasterCullResults, kMemTempJobAlloc)();
    casters->lightIndex = lightIndex;
    results.shadowedLights.push_back(casters);
    return casters;
}

void SyncShadowedLights(CullResults& results)
{
    for (ShadowCasterCullResults* casters : results.shadowedLights)
        if (casters != nullptr)
            SyncFence(casters->fence);
}

void ReleaseShadowedLights(CullResults& results)
{
    for (ShadowCasterCullResults* casters : results.shadowedLights)
    {
        if (casters == nullptr)
            continue;
        // Jobs still running would write into the lists and read the parameters that are freed
        // below, so the wait comes first.
        SyncFence(casters->fence);
        for (IndexList& list : casters->casterLists)
        {
            if (list.indices != nullptr)
                TALVO_FREE(kMemTempJobAlloc, list.indices);
            list = IndexList();
        }
        TALVO_DELETE(casters, kMemTempJobAlloc);
    }
    results.shadowedLights.clear();
    // The lights may still point at the entries just freed, so those pointers are cleared as well.
    for (ActiveLight& light : results.activeLights.lights)
        light.shadowCasters = nullptr;
}

// Treats the first count entries of shadowedLights as directional, so these have to be placed
// ahead of the local lights. The jobs are given an empty fence and need not wait for other work.
void CullDirectionalShadowCasters(int32_t count, SceneCullingParameters& parameters, CullResults& results)
{
    if (count <= 0 || parameters.renderingPath == 0 || results.shadowCullData == nullptr)
        return;
    const ShadowCullData& cullData = *results.shadowCullData;
    for (int32_t i = 0; i < count; ++i)
    {
        ShadowCasterCullResults* casters = GetShadowedLight(results, i);
        ActiveLight* light = casters != nullptr ? GetCasterLight(results, *casters) : nullptr;
        if (light == nullptr)
            continue;
        // Each light gets its own copy, since the planes differ and the jobs may read them after
        // the loop has moved on.
        casters->cullingParameters = parameters;
        SetupLightShadowCullParameters(*light, cullData, casters->cullingParameters);
        const ShadowCasterFilter filter = MakeCasterFilter(*light, cullData, parameters);
        ScheduleCasterCulling(*casters, parameters.nodeLists, filter, kLightDirectional, JobFence());
    }
}

// Handles the entries from first up to, but not including, end. Unlike the directional pass, its
// jobs are scheduled behind results.nodeCullingFence.
void CullLocalShadowCasters(int32_t first, int32_t end, CullResults& results)
{
    if (results.shadowCullData == nullptr)
        return;
    const ShadowCullData& cullData = *results.shadowCullData;
    const SceneCullingParameters& camera = results.sceneCullingParameters;
    for (int32_t i = first; i < end; ++i)
    {
        ShadowCasterCullResults* casters = GetShadowedLight(results, i);
        ActiveLight* light = casters != nullptr ? GetCasterLight(results, *casters) : nullptr;
        if (light == nullptr)
            continue;
        const SharedLightData& data = *light->sharedData;
        casters->cullingParameters = camera;
        SetupLightShadowCullParameters(*light, cullData, casters->cullingParameters);
        ShadowCasterFilter filter = MakeCasterFilter(*light, cullData, camera);
        filter.lightSphere = Sphere(data.GetWorldPosition(), data.m_Range);
        if (light->type == kLightSpot)
        {
            Matrix4x4f flipZ;
            flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
            // The world-to-local matrix applies first and the flip second: a point at local z = 5
            // gets view z = -5.
            filter.lightViewMatrix = flipZ * data.m_WorldToLocal;
            // The near distance is tiny but above zero, because a perspective projection with its
            // near plane at 0 has no usable depth.
            filter.lightProjection.SetPerspectiveCotan(data.m_CotanHalfSpotAngle, 0.0001f, data.m_Range);
            ExtractProjectionPlanes(filter.lightProjection * filter.lightViewMatrix, filter.lightFrustumPlanes);
        }
        ScheduleCasterCulling(*casters, camera.nodeLists, filter, light->type, results.nodeCullingFence);
    }
}
