#pragma once

// Which scene nodes can throw a shadow of one light into the part of the camera's view
// that the shadow distance covers. Each shadowed light of a cull gets its caster culling
// planes (the light-facing planes of the camera's shadow frustum plus planes through its
// silhouette edges and the light) and its own jobs over the five node lists; the shadow
// map set-up waits for the light's fence and reads its caster lists.

#include <cstdint>

#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Matrix4x4.h"

constexpr int kMaxShadowCasterCullPlanes = 10;
// At least this many nodes per range job (and at most 16 jobs per list).
constexpr int kMinNodesPerShadowCasterJob = 4096;

// One shadowed light of a cull. The caster lists are filled by the light's jobs and are
// read only after its fence.
struct ShadowCasterCullResults
{
    int32_t lightIndex = 0;
    IndexList casterLists[kVisibleListCount];
    JobFence fence;
    // The camera's parameters with the light's caster culling planes.
    SceneCullingParameters cullingParameters;
    // No occlusion module is registered: always null.
    void* occlusionQuery = nullptr;
};

// The caster culling planes of a light against a frustum (left, right, bottom, top, near,
// far). lightVector is the light's direction for directional lights (type 1), its
// position otherwise. A set skip flag keeps that plane from being emitted itself; it
// still takes part in silhouette edges. Edge points of a perspective frustum are placed
// at nearRatio (near side) and farRatio (far side) of their distance from the eye.
// Returns the plane count, at most kMaxShadowCasterCullPlanes.
int CalculateShadowCasterCullPlanes(bool orthographic, const Plane frustum[kFrustumPlaneCount],
                                    const Matrix4x4f& clipToWorld, const Vector3f& eye, int32_t lightType,
                                    const Vector3f& lightVector, Plane out[kMaxShadowCasterCullPlanes],
                                    const bool skip[kFrustumPlaneCount], float nearRatio, float farRatio);

// The plane through the edge that frustum planes i and j share (its corner with plane k)
// and the light; false when the light is parallel to the edge.
bool AddShadowEdgePlane(bool orthographic, const Plane frustum[kFrustumPlaneCount], const Matrix4x4f& clipToWorld,
                        const Vector3f& eye, int32_t lightType, const Vector3f& lightVector, int i, int j, int k,
                        float nearRatio, float farRatio, Plane& out);

// The light's culling parameters: the camera's, with the light's caster culling planes.
void SetupLightShadowCullParameters(const ActiveLight& light, const ShadowCullData& cullData,
                                    SceneCullingParameters& out);

// The directional lights are the first `count` shadowed lights of the cull.
void CullDirectionalShadowCasters(int32_t count, SceneCullingParameters& parameters, CullResults& results);
// The shadowed lights first to end of the cull are spot and point lights; their jobs wait
// for the camera's node culling.
void CullLocalShadowCasters(int32_t first, int32_t end, CullResults& results);

// The light-culling hand-over: a caster record for active light lightIndex, appended to
// the cull's shadowed lights.
ShadowCasterCullResults* AddShadowedLight(CullResults& results, int32_t lightIndex);
// Waits for every shadowed light's jobs.
void SyncShadowedLights(CullResults& results);
// Waits for them and frees the records (the cull's destruction).
void ReleaseShadowedLights(CullResults& results);
