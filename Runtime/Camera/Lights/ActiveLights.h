#pragma once

// The lights of one camera cull, in five groups, and the per-object light lists built
// from them. Each record holds one reference to its light's shared data, so that the
// main thread may change lights while the frame renders; the references are released
// with the cull's results.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

class SharedLightData;
struct ShadowCasterCullResults;

struct ActiveLight
{
    SharedLightData* sharedData = nullptr;
    ShadowCasterCullResults* shadowCasters = nullptr;
    uint8_t shadowsVisible = 0;
    uint8_t onScreen = 0;
    // 0 real-time only; 1 baked and still lighting in real time; 2 baked only (and area).
    int32_t lightmapMode = 0;
    int32_t cullingMask = 0;
    uint8_t crossesNearPlane = 0;
    uint8_t crossesFarPlane = 0;
    AABB bounds;
    Rectf screenRect; // fractions of the viewport
    uint8_t hasCookie = 0;
    int32_t renderMode = 0;
    int32_t type = 0;
    int32_t cullIndex = 0; // spot and point: index into lightSpheres
    Vector3f spherePosition;
    float sphereRange = 0.0f;
    float importanceBase = 0.0f; // intensity x luminance of the colour
    uint8_t offScreen = 0;
    float fade = 0.0f;
};

struct ActiveLights
{
    ActiveLights() = default;
    ~ActiveLights() { Clear(); }
    ActiveLights(const ActiveLights&) = delete;
    ActiveLights& operator=(const ActiveLights&) = delete;

    // Releases every record's reference and empties the block.
    void Clear();

    size_t GetOnScreenBegin() const { return directionalCount; }
    size_t GetOffScreenBegin() const { return directionalCount + onScreenSpotCount + onScreenPointCount; }

    // Records in group order: directional, on-screen spot, on-screen point, off-screen
    // spot, off-screen point.
    dynamic_array<ActiveLight> lights = dynamic_array<ActiveLight>(kMemTempJobAlloc);
    uint8_t hasMainLight = 0; // record 0 is the main directional light
    size_t directionalCount = 0;
    size_t onScreenSpotCount = 0;
    size_t onScreenPointCount = 0;
    size_t offScreenSpotCount = 0;
    size_t offScreenPointCount = 0;
    uint8_t hasShadowedDirectional = 0;
    // Per spot and point light of the cull: world position and radius.
    dynamic_array<Vector4f> lightSpheres = dynamic_array<Vector4f>(kMemTempJobAlloc);
};

// One entry of an object's light list.
struct LightIndexImportance
{
    int32_t lightIndex; // into ActiveLights::lights
    float importance;
};

// The lights of visible node i are lightEntries[lightOffsets[i]] up to
// lightEntries[lightOffsets[i + 1]].
struct PerObjectLightLists
{
    dynamic_array<LightIndexImportance> lightEntries = dynamic_array<LightIndexImportance>(kMemTempJobAlloc);
    dynamic_array<uint32_t> lightOffsets = dynamic_array<uint32_t>(kMemTempJobAlloc);
};
