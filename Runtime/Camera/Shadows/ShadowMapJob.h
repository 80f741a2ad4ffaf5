#pragma once

// The record that carries the whole shadow-map work of one shadowed light for one camera
// render: made by PrepareShadowMap on the main thread, filled by the projection job on a
// worker, read by the device command that draws the map, released by the render loop
// after its receivers are drawn.

#include <cstdint>

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Graphics/ShaderPassContext.h"

class RenderTexture;
class Shader;
struct ActiveLight;
namespace Talvo
{
class Material;
}

constexpr int kMaxShadowCascades = 4;

// One caster: a node of the header's caster queue with at least one shadow-caster pass.
struct ShadowCasterData
{
    const AABB* bounds;  // the node's world bounds in the caster queue
    float lodFade;       // its LOD group's cross-fade, 0 without one
    uint32_t nodeIndex;  // in the caster queue
    uint32_t splitMask;  // bit k: drawn into split k
    uint64_t firstPart;  // its parts: [firstPart, endPart)
    uint64_t endPart;
};

// One material of a caster whose shader has a shadow-caster pass.
struct ShadowCasterPart
{
    int32_t subsetIndex;     // the sub-mesh drawn with the material
    int32_t subShaderIndex;
    Shader* shader;
    // The material's shared data as the render node holds it (may be null), and the
    // material itself, resolved on the main thread.
    const void* materialData;
    Talvo::Material* material;
};

// One cascade split of a directional light.
struct ShadowSplit
{
    bool valid = false;
    Matrix4x4f lightMatrix;     // light-to-world at the split's camera position
    Matrix4x4f viewMatrix;      // world-to-light-camera
    Matrix4x4f projection;
    Matrix4x4f viewProjection;
    Matrix4x4f splitMatrix;     // texture-space bias x projection x view, before tile placement
    Vector3f sphereCenter;
    float sphereRadius = -1e9f;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    float splitNear = 0.0f;
    float splitFar = 0.0f;
    float lightNear = 0.0f;
    float lightFar = 0.0f;
};

// What of the current quality level and graphics settings the jobs read, copied on the
// main thread.
struct ShadowQualityValues
{
    int32_t shadows = 0;
    int32_t shadowProjection = 1;
    float shadowNearPlaneOffset = 0.0f;
    bool billboardsFaceCameraPosition = false;
    bool useScreenSpaceShadows = false;
    bool softShadowsAllowed = false;
};

class ShadowMapJobHeader : public ThreadSharedObject
{
public:
    ShadowMapJobHeader();
    // Waits for the projection job, then lets go of the queue, the arrays and the copied
    // pass context.
    ~ShadowMapJobHeader() override;

    CullResults* cullResults = nullptr;
    const ActiveLight* light = nullptr;
    ShadowCullData cullData;  // the camera snapshot, copied whole
    MinMaxAABB receiverBounds;
    int32_t width = 0;
    int32_t height = 0;
    bool cube = false;
    int32_t resolutionShift = 0;
    int32_t format = 3;
    MinMaxAABB casterBounds;
    dynamic_array<ShadowCasterData> casters;
    dynamic_array<ShadowCasterPart> parts;
    // The light, copied by the projection job.
    int32_t lightType = 0;
    float range = 0.0f;
    int32_t shadowType = 0;
    float bias = 0.0f;
    float normalBias = 0.0f;
    float nearPlane = 0.0f;
    Vector3f lightPosition;
    Vector3f lightDirection;
    Matrix4x4f lightToWorld;  // the light's rotation and position, without scale
    Matrix4x4f worldToLight;
    float spotCotangent = 1.0f;
    RenderNodeQueue casterQueue;
    // Per caster-queue node: the LOD cross-fade of its LOD group.
    dynamic_array<float> nodeLODFades;
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    RenderTexture* shadowMap = nullptr;
    ShaderPassContext passContext;
    JobFence projectionFence;
    ShadowSplit splits[kMaxShadowCascades];
    Vector4f splitSpheres[kMaxShadowCascades];  // centre and squared radius
    float splitDistances[kMaxShadowCascades + 1] = {};
    float splitFractions[kMaxShadowCascades + 1] = {};
    int32_t tileColumns = 1;
    int32_t tileRows = 1;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t splitsFilled = 0;
    int32_t cascadeCount = 1;
    Matrix4x4f faceViews[6];
    Matrix4x4f faceProjections[6];
    Vector3f faceDirections[6];
    Matrix4x4f spotView;
    Matrix4x4f spotProjection;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
    // The camera's camera-to-world matrix (its view looking down -z), taken on the main
    // thread.
    Matrix4x4f cameraToWorld;
    bool orthographic = false;
    ShadowQualityValues quality;
};

// A new header (reference count 1) under the temporary job label, 16-byte aligned.
ShadowMapJobHeader* CreateShadowMapJobHeader();
// Drops one reference; the last one destroys the header and frees it.
void ReleaseShadowMapJobHeader(ShadowMapJobHeader* header);
