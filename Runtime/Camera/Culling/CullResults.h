#pragma once

// The records of one camera cull: what goes in (CameraCullingParameters,
// SceneCullingParameters), what comes out (CullResults with its visible lists and
// VisibleRenderer records) and the shadow region (ShadowCullData). Lights, shadows and
// per-object light lists fill their own blocks in place, so the order of the blocks is
// fixed: add fields only at the end of a block's own record.

#include <cstdint>

#include "Runtime/Camera/Culling/Plane.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"

class BaseRenderer;
class Camera;
class Shader;
struct ShadowCasterCullResults;

// Node indices filtered in place: the first `size` of `capacity` entries are valid.
struct IndexList
{
    int32_t* indices = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;

    IndexList() = default;
    IndexList(int32_t* i, int32_t s, int32_t c) : indices(i), size(s), capacity(c) {}
    int32_t& operator[](int32_t index) { return indices[index]; }
    int32_t operator[](int32_t index) const { return indices[index]; }
};

// The five node lists of a cull.
enum CullingNodeListIndex
{
    kStaticRenderers = 0,        // the first N scene nodes (N = the occlusion data's static count)
    kDynamicRenderers = 1,       // the remaining scene nodes
    kSceneIntermediateRenderers = 2,
    kCameraIntermediateRenderers = 3,
    kCustomRenderers = 4,        // supplied by a terrain module (none here)
    kVisibleListCount = 5
};

struct CullingNodeList
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    int32_t count = 0;
};

// Inputs of LOD selection.
struct LODParameters
{
    uint8_t isOrthographic = 0;
    Vector3f cameraPosition;
    float fieldOfView = 0.0f;
    float orthoSize = 0.0f;
    int32_t cameraPixelHeight = 0;
};

// One LOD data provider's masks for the culling camera: one byte of active LOD levels
// and one fade per LOD group (24 bytes).
struct LODDataRecord
{
    const uint8_t* masks = nullptr;
    const float* fades = nullptr;
    int32_t count = 0;
};

// Layer-distance modes.
enum LayerCullMode : int32_t
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,    // values are far-plane distance terms
    kLayerCullSpherical = 2  // values are radii, 0 meaning no limit
};

constexpr int kMaxCullingPlanes = 10;

// Removes indices from a range job's list; called on worker threads, concurrently for
// different ranges.
typedef void (*NodeFilterCallback)(const SceneNode* nodes, const AABB* bounds, IndexList& list, void* userData);

struct SceneCullingParameters
{
    LODParameters lodParameters;
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    float layerCullDistances[32] = {};
    int32_t layerCullMode = kLayerCullNone;
    OptimizedPlaneGroup cullingPlanesSoA[OptimizedPlaneGroupCount(kMaxCullingPlanes)] = {};
    Matrix4x4f worldToClipMatrix;
    Vector3f position;
    int32_t stereoCulling = 0;
    Matrix4x4f stereoCullingProjectionMatrix;
    Matrix4x4f stereoCullingViewMatrix;
    CullingNodeList nodeLists[kVisibleListCount];
    const LODDataRecord* lodDataArray = nullptr;
    uint8_t isForwardPath = 0;
    uint8_t cullLights = 0;
    int32_t renderingPath = 0;
    int32_t stereoFrustumMode = 0;
    IndexList* occlusionResults = nullptr;
    const void* occlusionData = nullptr;
    const void* sceneUserData = nullptr;
    void* userData[2] = {};
    NodeFilterCallback nodeFilterCallback = nullptr;
    void* nodeFilterUserData = nullptr;
};

// Option bits of CameraCullingParameters.
enum CullingOptions : int32_t
{
    kCullFlagForceEvenIfCameraIsNotActive = 1,
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4,
};

struct CameraCullingParameters
{
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTagID = -1;
    int32_t options = 0;
    void* userData[2] = {};
    // Narrows the visible nodes after the scene's own tests (cube-map renders).
    NodeFilterCallback nodeFilterCallback = nullptr;
    void* nodeFilterUserData = nullptr;
};

// One visible node, with a copy of its renderer's transform data taken at the end of
// culling.
struct VisibleRenderer
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    int32_t transformType = 0;
    BaseRenderer* renderer = nullptr;
    float lodFade = 0.0f;
    // Some light of the node's list is an off-screen light (set by the per-object lists).
    uint8_t offScreenLights = 0;
};

// The camera's shadow region, built once per cull that also culls lights.
struct ShadowCullData
{
    Camera* camera = nullptr;
    Matrix4x4f frustumClipToWorld;
    Matrix4x4f shadowViewProjection;
    Matrix4x4f cameraWorldToClip;
    Vector3f eyePosition;
    Vector3f viewDirection;
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float layerCullDistances[32] = {};
    uint8_t layerCullSpherical = 0;
    float farDistanceTerm = 0.0f;
    Plane cameraCullPlanes[kFrustumPlaneCount];
    Plane shadowCullPlanes[kFrustumPlaneCount];
    Vector3f sphereCenter;
    float sphereRadius = 1e15f;
    float sphereRadiusSquared = 1e30f;
    uint8_t useSphereCulling = 0;
    float shadowDistance = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float shadowDistanceRatio = 0.0f;
    const SceneCullingParameters* sceneCullingParameters = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = -1;

    // Whether the box can matter to the shadows: nearer than the shadow distance along
    // the view direction, or inside the shadow sphere.
    bool IntersectAABB(const AABB& box) const;
};

// What the caster filters need of one shadowed light.
struct ShadowCasterFilter
{
    const ShadowCullData* shadowCullData = nullptr;
    uint8_t excludeLightmapped = 0;
    uint32_t casterCullingMask = 0;
    Sphere lightSphere;
    Matrix4x4f lightViewMatrix;
    Matrix4x4f lightProjection;
    Plane lightFrustumPlanes[kFrustumPlaneCount];
};

constexpr int kRendererTypeCount = 11;

// The output of one camera cull, made by the caller for one render and released after
// it. Every fence is waited for before its block is read and again before release.
struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Waits for every outstanding fence.
    void SyncAllFences();

    JobFence occlusionFence;
    JobFence nodeCullingFence;
    IndexList visibleLists[kVisibleListCount];
    uint8_t hasOcclusion = 0;
    void* occlusionHandle = nullptr;
    JobFence visibleRendererFence;
    dynamic_array<VisibleRenderer> visibleRenderers = dynamic_array<VisibleRenderer>(kMemTempJobAlloc);
    dynamic_array<BaseRenderer*> willRenderObjects = dynamic_array<BaseRenderer*>(kMemTempJobAlloc);
    dynamic_array<BaseRenderer*> customCullResults[kRendererTypeCount];
    ActiveLights activeLights;
    JobFence perObjectLightFence;
    PerObjectLightLists perObjectLightLists;
    dynamic_array<ShadowCasterCullResults*> shadowedLights = dynamic_array<ShadowCasterCullResults*>(kMemTempJobAlloc);
    SceneCullingParameters sceneCullingParameters;
    dynamic_array<LODDataRecord> lodData = dynamic_array<LODDataRecord>(kMemTempJobAlloc);
    dynamic_array<AABB> customRendererBounds = dynamic_array<AABB>(kMemTempJobAlloc);
    dynamic_array<SceneNode> customRendererNodes = dynamic_array<SceneNode>(kMemTempJobAlloc);
    ShadowCullData* shadowCullData = nullptr;
    JobFence boundsPackingFence;
    dynamic_array<int32_t> packedIndexOffsets = dynamic_array<int32_t>(kMemTempJobAlloc);
    dynamic_array<MinMaxAABB> packedBounds = dynamic_array<MinMaxAABB>(kMemTempJobAlloc);
    Shader* replacementShader = nullptr;
    int32_t replacementTagID = -1;
    uint8_t isValid = 0;
};
