// The camera's cull: from the camera's settings to the visible lists and records of a
// CullResults. The node tests and jobs live in Culling/SceneCulling.

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/Culling/LODGroupManager.h"
#include "Runtime/Camera/Culling/PerObjectLights.h"
#include "Runtime/Camera/Culling/SceneCulling.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Camera/DeviceMatrixUtilities.h"
#include "Runtime/Camera/Lights/LightCulling.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Shadows/ShadowCasterCulling.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/ShaderLanguage.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Time/TimeManager.h"

const char* const kRecursiveCullingError = "Recursive culling with the same camera is not possible.";

// ---- Results ----------------------------------------------------------------------------------

CullResults::CullResults()
{
    // Gives each per-type list the temporary job allocator, which a plain array member would not
    // get from its default construction here.
    for (auto& list : customCullResults)
        list = dynamic_array<BaseRenderer*>(kMemTempJobAlloc);
}

// Waits for the jobs that may still be using these results. Shadowed lights have work of their
// own, which is waited for only when there are any.
void CullResults::SyncAllFences()
{
    SyncFence(occlusionFence);
    SyncFence(nodeCullingFence);
    SyncFence(visibleRendererFence);
    SyncFence(perObjectLightFence);
    SyncFence(boundsPackingFence);
    if (!shadowedLights.empty())
        SyncShadowedLights(*this);
}

CullResults::~CullResults()
{
    // Must come before the frees: jobs still running could otherwise read or write the index lists
    // and shadow data after their memory is gone.
    SyncAllFences();
    for (IndexList& list : visibleLists)
    {
        if (list.indices != nullptr)
            TALVO_FREE(kMemTempJobAlloc, list.indices);
        list = IndexList();
    }
    if (!shadowedLights.empty())
        ReleaseShadowedLights(*this);
    if (shadowCullData != nullptr)
        TALVO_DELETE(shadowCullData, kMemTempJobAlloc);
}

// ---- Parameters -------------------------------------------------------------------------------

void Camera::CalculateFrustumPlanes(Camera& camera, Plane* planes, const Matrix4x4f& worldToClip, float& farTerm,
                                   bool keepMatrixPlanes, float farDistance)
{
    // All six planes come from the matrix first; the side planes are kept as extracted, while near
    // and far may be replaced below.
    ExtractProjectionPlanes(worldToClip, planes);
    if (!camera.m_ImplicitWorldToCameraMatrix && !keepMatrixPlanes)
    {
        // A view matrix of the script's own: its near and far planes stay as they are.
        farTerm = planes[kFrustumPlaneFar].distance - farDistance;
        return;
    }
    Matrix4x4f cameraToWorld;
    InvertMatrix4x4Full(camera.GetWorldToCameraMatrix(), cameraToWorld);
    const Vector3f position(cameraToWorld.Get(0, 3), cameraToWorld.Get(1, 3), cameraToWorld.Get(2, 3));
    // The third column of the inverse view matrix is the camera's z axis in world space. It points
    // backwards, against the view, which is why the near plane uses its negative.
    Vector3f direction(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    const float length = Magnitude(direction);
    // A degenerate matrix gives a zero direction instead of a division by almost nothing.
    direction = length > 1e-5f ? direction / length : Vector3f::zero;
    const float along = Dot(position, direction);
    // Example: position (0, 0, 10), direction (0, 0, 1), near 0.3, far 100. along is 10, so the
    // near plane is (0, 0, -1) with 9.7 and the far plane is (0, 0, 1) with -10 + 100 = 90. They
    // bound z from 9.7 down to -90, and farTerm is -10.
    planes[kFrustumPlaneNear] = Plane(-direction, along - camera.m_NearClip);
    planes[kFrustumPlaneFar] = Plane(direction, -along);
    // Read before the far distance is added on the next line; swapping the two would count the far
    // clip twice in the planar layer distances.
    farTerm = planes[kFrustumPlaneFar].distance;
    planes[kFrustumPlaneFar].distance += farDistance;
}

void Camera::CalculateCustomCullingParameters(Camera& camera, SceneCullingParameters& parameters, const Plane* planes,
                                              int32_t count)
{
    // Keeps the copy inside the fixed plane array; surplus planes are dropped and a negative count
    // becomes zero.
    count = std::clamp(count, 0, kMaxCullingPlanes);
    LODParameters& lod = parameters.lodParameters;
    lod.isOrthographic = camera.m_Orthographic ? 1 : 0;
    lod.cameraPosition = camera.GetPosition();
    lod.fieldOfView = camera.GetFov();
    lod.orthoSize = camera.m_OrthographicSize;
    lod.cameraPixelHeight = static_cast<int32_t>(camera.GetPixelRect().height);
    std::copy(planes, planes + count, parameters.cullingPlanes);
    parameters.cullingPlaneCount = count;
    // Built from the copied planes, so it must follow the copy and be redone whenever
    // cullingPlanes changes.
    PrepareOptimizedPlanes(parameters.cullingPlanes, count, parameters.cullingPlanesSoA);
    // A starting value without per-layer distances. CalculateCullingParameters sets the real mode
    // after this call; setting it earlier would be undone here.
    parameters.layerCullMode = kLayerCullNone;
    parameters.cullingMask = camera.m_CullingMask;
}

void Camera::CalculateCullingParameters(Camera& camera, SceneCullingParameters& parameters)
{
    const Matrix4x4f worldToClip = camera.GetWorldToClipMatrix();
    parameters.worldToClipMatrix = worldToClip;
    parameters.position = camera.GetPosition();
    Plane planes[kFrustumPlaneCount];
    float farTerm = 0.0f;
    CalculateFrustumPlanes(camera, planes, worldToClip, farTerm, false, camera.m_FarClip);
    CalculateCustomCullingParameters(camera, parameters, planes, kFrustumPlaneCount);
    // Spherical distances are copied raw, since they are radii and need no plane offset. A zero
    // stays zero here, while the planar branch below replaces it by the far clip.
    if (camera.m_LayerCullSpherical)
    {
        std::memcpy(parameters.layerCullDistances, camera.m_LayerCullDistances, sizeof(parameters.layerCullDistances));
        parameters.layerCullMode = kLayerCullSpherical;
        return;
    }
    for (int layer = 0; layer < 32; ++layer)
    {
        const float distance = camera.m_LayerCullDistances[layer];
        // Stores a ready plane distance per layer. With farTerm -10 and far clip 100, a layer
        // distance of 50 gives 40, and 0 gives 90, the same as the camera's own far plane.
        parameters.layerCullDistances[layer] = farTerm + (distance != 0.0f ? distance : camera.m_FarClip);
    }
    parameters.layerCullMode = kLayerCullPlanar;
}

void Camera::PrepareSceneCullingParameters(const CameraCullingParameters& parameters, CullResults& results)
{
    Camera& camera = *parameters.camera;
    // No occlusion module is registered: option bit 1 finds no occlusion data.
    results.hasOcclusion = 0;
    results.occlusionHandle = nullptr;
    SceneCullingParameters& scene = results.sceneCullingParameters;
    // Fills the planes, LOD inputs and layer distances; the steps after it add what depends on the
    // caller's options and on the scene.
    CalculateCullingParameters(camera, scene);
    // Points into results itself, so results must stay at the same address while these parameters
    // are in use.
    scene.occlusionResults = results.visibleLists;
    scene.userData[0] = parameters.userData[0];
    scene.userData[1] = parameters.userData[1];
    scene.nodeFilterCallback = parameters.nodeFilterCallback;
    scene.nodeFilterUserData = parameters.nodeFilterUserData;
    scene.occlusionData = nullptr;
    scene.sceneUserData = GetRendererScenePtr();
    scene.stereoFrustumMode = camera.m_StereoFrustumMode;
    // This one flag decides later whether light culling, shadow setup and the per-object light
    // lists run at all.
    scene.cullLights = (parameters.options & kCullFlagNeedsLighting) != 0 ? 1 : 0;
    scene.renderingPath = camera.CalculateRenderingPath();
    scene.isForwardPath = scene.renderingPath == 1 ? 1 : 0;
}

void Camera::PrepareLODData(Camera& camera, CullResults& results)
{
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    GetLODDataManagers(camera, managers, false);
    results.lodData.clear();
    // One record per manager, with default records left for null managers. The positions must
    // match, because nodes find their record by lodGroupManagerIndex.
    results.lodData.resize(managers.size(), LODDataRecord());
    const TimeManager* time = GetTimeManagerPtr();
    // Without a time manager the masks are computed with a zero time step.
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (size_t i = 0; i < managers.size(); ++i)
    {
        if (managers[i] == nullptr)
            continue;
        results.lodData[i] =
            managers[i]->CalculateLODMasks(results.sceneCullingParameters.lodParameters, camera, deltaTime);
        managers[i]->RemoveStaleCameras();
    }
    // Taken only after the array has its final size, as a resize may move the storage. It stays
    // valid until lodData is next resized.
    results.sceneCullingParameters.lodDataArray = results.lodData.data();
}

void Camera::CullNodeLists(Camera& camera, CullResults& results)
{
    SceneCullingParameters& scene = results.sceneCullingParameters;
    // Clears every list first, so those not filled below, such as the static one, or the scene's
    // when there is no scene, have no nodes from an earlier cull.
    for (CullingNodeList& list : scene.nodeLists)
        list = CullingNodeList();
    const auto setIntermediateList = [&scene](int list, const IntermediateRenderers& renderers) {
        scene.nodeLists[list].nodes = renderers.GetNodes();
        scene.nodeLists[list].bounds = renderers.GetBounds();
        scene.nodeLists[list].count = static_cast<int32_t>(renderers.GetCount());
    };
    if (RendererScene* rendererScene = GetRendererScenePtr())
    {
        // Without occlusion data no node is static: every scene node is in list 1.
        scene.nodeLists[kDynamicRenderers].nodes = rendererScene->GetStaticNodes();
        scene.nodeLists[kDynamicRenderers].bounds = rendererScene->GetStaticBounds();
        scene.nodeLists[kDynamicRenderers].count = rendererScene->GetNodeCount();
        setIntermediateList(kSceneIntermediateRenderers, rendererScene->GetIntermediateRenderers());
    }
    setIntermediateList(kCameraIntermediateRenderers, camera.GetIntermediateRenderers());
    for (int list = 0; list < kVisibleListCount; ++list)
    {
        IndexList& visible = results.visibleLists[list];
        const int32_t count = scene.nodeLists[list].count;
        // Results may be used for more than one cull, so the previous buffer is freed before its
        // pointer is overwritten.
        if (visible.indices != nullptr)
            TALVO_FREE(kMemTempJobAlloc, visible.indices);
        visible = IndexList();
        if (count > 0)
        {
            // Sized for the case that every node is visible, so culling never needs to grow it:
            // 1200 nodes take 4800 bytes. Empty lists keep a null pointer.
            visible.indices =
                static_cast<int32_t*>(TALVO_MALLOC(kMemTempJobAlloc, sizeof(int32_t) * static_cast<size_t>(count)));
            visible.capacity = count;
        }
    }
}

// ---- Visible renderers ----------------------------------------------------------------------

namespace
{
constexpr int kMinIndicesPerVisibleRendererJob = 500;
// Sets the size of the job arrays below. The block split must return no more than this many ranges
// per list, or they would be overrun.
constexpr int kMaxVisibleRendererJobs = 16;

// Describes one flat record array made of all visible lists laid end to end, and how it is cut
// into jobs. Jobs only read this struct and write to disjoint records, so they need no locks. It
// points into the CullResults it was built from and must not outlive them.
struct VisibleRendererJobData
{
    const SceneCullingParameters* params;
    const IndexList* lists;
    VisibleRenderer* records;
    int32_t firstRecord[kVisibleListCount];
    // Per job: list and index range.
    int32_t jobList[kVisibleListCount * kMaxVisibleRendererJobs];
    BlockRange jobRange[kVisibleListCount * kMaxVisibleRendererJobs];
    int32_t jobCount;
};

// Handles one index range of one list. Visible index i of that list always lands in record
// firstRecord[list] + i, which is what lets the later transform pass find the node of a record
// again.
void BuildVisibleRenderersJob(void* userData, unsigned jobIndex)
{
    VisibleRendererJobData& data = *static_cast<VisibleRendererJobData*>(userData);
    const int32_t list = data.jobList[jobIndex];
    const BlockRange& range = data.jobRange[jobIndex];
    const CullingNodeList& nodes = data.params->nodeLists[list];
    const IndexList& visible = data.lists[list];
    for (int64_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        const SceneNode& node = nodes.nodes[visible.indices[i]];
        VisibleRenderer& record = data.records[data.firstRecord[list] + i];
        record.renderer = node.renderer;
        record.lodFade = 0.0f;
        // A zero mask means no LOD group, so the manager index is not looked at and the fade stays
        // 0.
        if (node.lodMask != 0)
        {
            const LODDataRecord& lod = data.params->lodDataArray[node.lodGroupManagerIndex];
            record.lodFade = CalculateLODFade(node.lodGroupIndex, node.lodMask, lod.masks, lod.fades);
        }
    }
}

// The records' job ranges are kept in `data`: the transform pass after the scripts uses them too.
void BuildVisibleRenderers(CullResults& results, VisibleRendererJobData& data)
{
    data = {};
    data.params = &results.sceneCullingParameters;
    data.lists = results.visibleLists;
    int32_t total = 0;
    for (int list = 0; list < kVisibleListCount; ++list)
    {
        // A running sum: list sizes 3, 5, 2 and 0 give first records 0, 3, 8 and 10, for a total
        // of 10 records.
        data.firstRecord[list] = total;
        total += results.visibleLists[list].size;
    }
    results.visibleRenderers.clear();
    results.visibleRenderers.resize(static_cast<size_t>(total), VisibleRenderer());
    // Taken after the resize, which may move the array. Nothing may resize visibleRenderers while
    // this pointer is still in use.
    data.records = results.visibleRenderers.data();
    for (int list = 0; list < kVisibleListCount; ++list)
    {
        // Each list's ranges are appended behind those of the lists before it, so a job index
        // alone identifies both list and range.
        BlockRange* ranges = data.jobRange + data.jobCount;
        const int count = ConfigureBlockRangesWithMinIndices(ranges, results.visibleLists[list].size,
                                                             kMinIndicesPerVisibleRendererJob);
        for (int r = 0; r < count; ++r)
            data.jobList[data.jobCount + r] = list;
        data.jobCount += count;
    }
    if (data.jobCount == 0)
        return;
    // Callers go on to use the records right away, so this has to return only when all the jobs
    // are done.
    RunJobForEach(&BuildVisibleRenderersJob, &data, data.jobCount);
}

// Shared by the transform jobs. staleCount hands out slots in staleRecords, so several jobs can
// report records without a lock.
struct TransformInfoJobData
{
    const VisibleRendererJobData* jobs;
    // Records whose renderer needs a refresh first, left to the main thread.
    std::atomic<int32_t> staleCount;
    int32_t* staleRecords;
};

// Copies the transform data of renderers that need no refresh. A refresh reads the
// renderer's transform (and may update what it caches), so it stays on the main thread.
void CopyTransformInfoJob(void* userData, unsigned jobIndex)
{
    TransformInfoJobData& data = *static_cast<TransformInfoJobData*>(userData);
    const VisibleRendererJobData& jobs = *data.jobs;
    const int32_t list = jobs.jobList[jobIndex];
    const BlockRange& range = jobs.jobRange[jobIndex];
    const SceneNode* nodes = jobs.params->nodeLists[list].nodes;
    const IndexList& visible = jobs.lists[list];
    VisibleRenderer* records = jobs.records + jobs.firstRecord[list];
    const int64_t end = range.startIndex + range.rangeSize;
    for (int64_t i = range.startIndex; i < end; ++i)
    {
        // Renderers lie all over the heap: ask for one a few records ahead while this one is read.
        if (i + static_cast<int64_t>(kRendererPrefetchDistance) < end)
            PrefetchRenderer(records[i + static_cast<int64_t>(kRendererPrefetchDistance)].renderer);
        VisibleRenderer& out = records[i];
        // Tested before the renderer is used: a script may have destroyed it since the record was
        // built. Code that reads the records later has to expect a null renderer.
        if (nodes[visible.indices[i]].removalPending != 0)
        {
            out.renderer = nullptr;
            continue;
        }
        // fetch_add gives each caller a slot of its own; relaxed order is enough because the slots
        // are read only after the jobs end. The value stored is the index in the flat array: i = 4
        // in a list starting at record 3 stores 7.
        if (!out.renderer->GetFreshTransformInfo(out.worldMatrix, out.worldAABB, out.localAABB, out.transformType))
            data.staleRecords[data.staleCount.fetch_add(1, std::memory_order_relaxed)] =
                jobs.firstRecord[list] + static_cast<int32_t>(i);
    }
}

// Every record's transform data, read after the scripts' "OnWillRenderObject" (which may
// move or destroy renderers): copied in jobs, and refreshed on this thread, in record
// order, where the renderer says it is due.
void RefreshVisibleTransformInfo(CullResults& results, const VisibleRendererJobData& jobs)
{
    if (jobs.jobCount == 0)
        return;
    dynamic_array<int32_t> stale(kMemTempJobAlloc);
    // Room for every record, since all of them may need a refresh. The contents are left unset
    // because only the first staleCount entries are read.
    stale.resize_uninitialized(results.visibleRenderers.size());
    TransformInfoJobData data;
    data.jobs = &jobs;
    data.staleCount.store(0, std::memory_order_relaxed);
    data.staleRecords = stale.data();
    RunJobForEach(&CopyTransformInfoJob, &data, jobs.jobCount);
    int32_t* const first = data.staleRecords;
    int32_t* const last = first + data.staleCount.load(std::memory_order_relaxed);
    // Jobs report in whatever order they run; sorting makes the refresh order the same from run to
    // run.
    std::sort(first, last);
    for (const int32_t* record = first; record != last; ++record)
    {
        VisibleRenderer& out = results.visibleRenderers[static_cast<size_t>(*record)];
        // The renderer cannot be null here: jobs skip removed nodes before they could report them
        // as stale.
        out.renderer->GetTransformInfo(out.worldMatrix, out.worldAABB, out.localAABB, out.transformType);
    }
}
} // namespace

namespace
{
// The visible renderers of each type that has callbacks, handed to them: the particle
// renderers prepare their geometry for the camera there, all in one go.
void CallRendererTypeCallbacks(Camera& camera, CullResults& results)
{
    // Indexed by the node's type byte, so that any byte value reads inside the table.
    bool wanted[256] = {};
    bool any = false;
    for (int32_t type = 0; type < kRendererTypeCount; ++type)
    {
        // Emptied for every type, wanted or not, so no renderers from an earlier cull remain when
        // the function returns early.
        results.customCullResults[type].clear();
        const CallbackArrayT<RendererTypeCallback>* callbacks = GetRendererTypeCallbacks(type);
        wanted[type] = callbacks != nullptr && !callbacks->Empty();
        any = any || wanted[type];
    }
    if (!any)
        return;
    // The nodes carry their renderer's type: the renderers themselves (all over the heap)
    // are not read for the thousands of visible ones no callback wants.
    const SceneCullingParameters& scene = results.sceneCullingParameters;
    for (int list = 0; list < kVisibleListCount; ++list)
    {
        const IndexList& visible = results.visibleLists[list];
        const SceneNode* nodes = scene.nodeLists[list].nodes;
        for (int32_t i = 0; i < visible.size; ++i)
        {
            const SceneNode& node = nodes[visible.indices[i]];
            // removalPending leaves out renderers destroyed by the scripts that ran just before.
            // Types at or above kRendererTypeCount are never marked wanted, so the index into
            // customCullResults below stays in range.
            if (node.removalPending != 0 || node.renderer == nullptr || !wanted[node.rendererType])
                continue;
            results.customCullResults[node.rendererType].push_back(node.renderer);
        }
    }
    // Callbacks start only after all the lists have been gathered, so each type gets its renderers
    // from every list in a single call.
    for (int32_t type = 0; type < kRendererTypeCount; ++type)
    {
        dynamic_array<BaseRenderer*>& renderers = results.customCullResults[type];
        if (!renderers.empty())
            GetRendererTypeCallbacks(type)->Invoke(renderers.data(), static_cast<int32_t>(renderers.size()), camera);
    }
}
} // namespace

// Takes prepared parameters and node lists to finished records. The order matters: visible
// indices, then records, then scripts and callbacks, then transforms, and last the per-object
// lights, which take the visible renderers as input.
void Camera::FinishCulling(Camera& camera, CullResults& results)
{
    const SceneCullingParameters& scene = results.sceneCullingParameters;
    CullSceneNodes(results.nodeCullingFence, JobFence(), scene, results.visibleLists);
    if (scene.cullLights != 0)
        CullLights(results.sceneCullingParameters, results);
    // The node jobs fill the visible lists, so neither their sizes nor their indices may be read
    // before this wait. Light culling is started ahead of it, so the two can overlap.
    SyncFence(results.nodeCullingFence);

    RendererScene* rendererScene = GetRendererScenePtr();
    if (rendererScene != nullptr)
    {
        const IndexList& statics = results.visibleLists[kStaticRenderers];
        const IndexList& dynamics = results.visibleLists[kDynamicRenderers];
        rendererScene->NotifyVisible(statics.indices, statics.size, dynamics.indices, dynamics.size);
    }

    // Kept until the transform pass, which reuses its ranges. The visible lists must therefore not
    // change in between.
    VisibleRendererJobData recordJobs;
    BuildVisibleRenderers(results, recordJobs);
    results.willRenderObjects.clear();
    for (int list = 0; list < kVisibleListCount; ++list)
    {
        const IndexList& visible = results.visibleLists[list];
        for (int32_t i = 0; i < visible.size; ++i)
        {
            const SceneNode& node = scene.nodeLists[list].nodes[visible.indices[i]];
            // Gathered into a list of its own before any script runs, so the calls below do not
            // walk the node arrays while scripts may be changing the scene.
            if (node.wantsWillRenderObject != 0)
                results.willRenderObjects.push_back(node.renderer);
        }
    }

    // Scripts answering "OnWillRenderObject" may destroy renderers: the busy scene keeps
    // their nodes in place, marked removal-pending, and such a renderer is never called
    // again: its record loses its renderer instead of being refreshed from freed memory.
    if (rendererScene != nullptr)
        rendererScene->SetBusy(true);
    for (BaseRenderer* renderer : results.willRenderObjects)
        renderer->SendWillRenderObject();
    CallRendererTypeCallbacks(camera, results);
    // Runs after the scripts, so that objects they moved are recorded where they are now, and
    // while the scene is still busy, because it reads removalPending from nodes that must not have
    // shifted.
    RefreshVisibleTransformInfo(results, recordJobs);
    if (rendererScene != nullptr)
        rendererScene->SetBusy(false);

    // The render loops wait for the lists' fence before they read them.
    if (scene.cullLights != 0)
        CullPerObjectLights(results.perObjectLightFence, scene.renderingPath, results.visibleRenderers,
                            results.activeLights, results.perObjectLightLists.lightEntries,
                            results.perObjectLightLists.lightOffsets);
}

// ---- The cull -----------------------------------------------------------------------------------

void Camera::CullDefault(Camera& camera, CullResults& results)
{
    CameraCullingParameters parameters;
    parameters.camera = &camera;
    // Without the force flag, an inactive or disabled camera is not culled. No shader is set, so
    // Cull falls back to the camera's own replacement shader.
    parameters.options = kCullFlagNeedsLighting | (camera.m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    Cull(parameters, results);
}

void Camera::CullWithShader(Camera& camera, Shader* shader, int32_t tagID, CullResults& results)
{
    CameraCullingParameters parameters;
    parameters.camera = &camera;
    parameters.replacementShader = shader;
    parameters.replacementTagID = tagID;
    // The force flag lets this cull run for a camera that is disabled or on an inactive object. A
    // null shader still means the camera's own replacement.
    parameters.options = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting |
                         (camera.m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    Cull(parameters, results);
}

void Camera::Cull(const CameraCullingParameters& parameters, CullResults& results)
{
    Camera& camera = *parameters.camera;
    // Catches scripts run during the cull, for instance from OnWillRenderObject, that cull this
    // camera again. The call logs an error and leaves the results it was given untouched.
    if (camera.m_IsCulling)
    {
        ErrorStringObject(kRecursiveCullingError, camera.GetInstanceID());
        return;
    }
    if (!camera.IsValidToRender())
        return;

    GameObject* gameObject = camera.GetGameObjectPtr();
    if (gameObject != nullptr)
        camera.SendMessage(kOnPreCull);
    const EngineScriptingClasses* classes = FindEngineScriptingClasses();
    if (classes != nullptr && classes->fireOnPreCull != nullptr)
        InvokeStaticWithEngineObject(classes->fireOnPreCull, &camera);

    // A script of the message may have deactivated the object or disabled the camera.
    gameObject = camera.GetGameObjectPtr();
    // The object is fetched again because the callbacks above may have changed it; the earlier
    // pointer must not be reused.
    const bool active = gameObject != nullptr && gameObject->IsActive() && camera.GetEnabled();
    if (!active && (parameters.options & kCullFlagForceEvenIfCameraIsNotActive) == 0)
        return;

    // No return lies between here and the reset at the end. One added in between must clear the
    // flag, or the camera would refuse every later cull.
    camera.m_IsCulling = true;
    // Culling groups are destroyed only after the cull: its jobs read their spheres.
    CullingGroupCullScope groupScope;

    // Comes first because the culling groups, the LOD masks and the shadow setup below all read
    // the scene parameters it fills.
    PrepareSceneCullingParameters(parameters, results);
    if (CullingGroupRegistry* registry = GetCullingGroupRegistry())
        CullCullingGroups(*registry, results.sceneCullingParameters, camera.GetInstanceID(), JobFence());

    // Renderers enabled or activated since the last cull join the scene before it.
    Renderer::ProcessPendingRenderers(false);
    if (RendererScene* rendererScene = GetRendererScenePtr())
        rendererScene->UpdateDirtyBounds();

    CullNodeLists(camera, results);
    PrepareLODData(camera, results);

    // A shader given to the cull takes the place of the camera's own.
    if (parameters.replacementShader != nullptr)
    {
        results.replacementShader = parameters.replacementShader;
        results.replacementTagID = parameters.replacementTagID;
    }
    else
    {
        results.replacementShader = camera.GetReplacementShader();
        const char* tag = camera.GetReplacementTag();
        // The tag is looked up only when there is a shader and the tag is not empty; otherwise the
        // ID is -1.
        results.replacementTagID =
            results.replacementShader != nullptr && tag[0] != 0 ? GetShaderTagID(tag) : -1;
    }

    if (results.sceneCullingParameters.cullLights != 0)
    {
        // Kept and filled again when the same results are culled more than once; the destructor of
        // CullResults frees it.
        if (results.shadowCullData == nullptr)
            results.shadowCullData = TALVO_NEW(ShadowCullData, kMemTempJobAlloc)();
        // Needs the replacement shader and tag chosen above, so that shadow culling works with the
        // same choice as the cull itself.
        SetupShadowCullData(camera, camera.GetPosition(), results.replacementShader, results.replacementTagID,
                            &results.sceneCullingParameters, *results.shadowCullData);
    }

    FinishCulling(camera, results);

    // Set only when the cull has run to its end. The early returns above never set it, so it tells
    // a finished cull from one that was skipped.
    results.isValid = 1;
    camera.m_IsCulling = false;
}
