#pragma once

// Whether shadows are drawn at all, and for one shadowed light of one camera render the
// shadow map's splits, size, format and memory budget, its caster queue and the
// scheduling of its projection job; later the map's temporary texture and the device
// command that draws it.

#include <cstdint>

#include "Runtime/Camera/Shadows/ShadowMapJob.h"

class SharedLightData;

// Flag bit of ShadowsEnabled: also require a positive shadow distance.
constexpr uint32_t kShadowsNeedDistance = 1;

// The device supports shadows and the quality level has them (with kShadowsNeedDistance,
// also a positive shadow distance).
bool ShadowsEnabled(uint32_t flags);
// Render textures, cube render textures, shadow-map textures and non-power-of-two render
// textures are all supported.
bool DeviceSupportsShadows();
// The device compares depth in its shadow samplers (the map can be of format 3).
bool DeviceSupportsNativeShadowMaps();
// The quality level allows soft shadows with a positive distance, on a device beyond
// OpenGL ES 2.0.
bool SoftShadowsAllowed();
// The map size of a light before the budget: a power of two by light type, shifted down
// by 3 - resolution (the resolution is clamped to 0..3), with the floors and caps of its
// type. rectWidth and rectHeight are the light's screen rectangle (fractions of the
// viewport), pixelWidth and pixelHeight the camera's.
int32_t CalculateShadowMapSize(int32_t lightType, int32_t resolution, float rectWidth, float rectHeight,
                               float pixelWidth, float pixelHeight);
// Halves the map until its estimated memory fits 30% of the free video memory; false when
// it ends below 5 x 5.
bool FitShadowMapInBudget(int32_t& width, int32_t& height, int32_t format, bool cube);

// The shadow map work of a light for receivers inside receiverBounds, with its
// projection job scheduled; null when the light gets no map this render (empty bounds,
// no casters, no usable format, no room).
ShadowMapJobHeader* PrepareShadowMap(CullResults& cullResults, const ActiveLight& light,
                                     const MinMaxAABB& receiverBounds);

// Light events around a light's shadow map and screen-space mask.
enum LightEvent : int32_t
{
    kLightEventBeforeShadowMap = 0,
    kLightEventAfterShadowMap = 1,
    kLightEventBeforeScreenspaceMask = 2,
    kLightEventAfterScreenspaceMask = 3,
};

// Runs a light's command buffers of one event (nothing for a null light).
void RunLightCommandBuffers(const SharedLightData* light, int32_t lightEvent);
