/*
 * Turns the scene's lights into the active light records of one cull. Renderable lights are split
 * into directional ones, recorded at once with the main light first, and spot and point ones,
 * whose bounding spheres are tested against the culling planes in jobs. A combine step packs the
 * jobs' results, and after the fence the calling thread builds the spot and point records,
 * on-screen groups before off-screen ones. Shadowed records are handed on to shadow-caster
 * culling. Each record holds a reference on its light's shared data until ActiveLights::Clear
 * releases it.
 */
#include "Runtime/Camera/Lights/LightCulling.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culling/CullResults.h"
#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Lights/LightSetup.h"
#include "Runtime/Camera/Shadows/ShadowCasterCulling.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Settings/QualitySettings.h"

namespace
{
constexpr int kMinLightsPerCullingJob = 16;
// Sizes the per-range arrays of the job data, so the number of ranges must not exceed it.
constexpr int kMaxLightCullingJobs = 16;

// Stored per light index and not packed by the combine step, so a rectangle is looked up with the
// light's index, not with its position in the visible list.
struct LightScreenRect
{
    Rectf rect;
    uint8_t hasRect = 0;
};

// What the sphere jobs read and write. Each job writes only from its range's first
// index on; the combine step packs the ranges' results to the front.
struct LightCullingJobData
{
    const SceneCullingParameters* parameters;
    const ShadowCullData* shadowCullData;
    const Vector4f* spheres;
    const SharedLightData* const* lights;
    int32_t* visible;
    int32_t* offScreen;
    float* fades;
    LightScreenRect* rects;
    BlockRange ranges[kMaxLightCullingJobs];
    int32_t rangeCount;
    int32_t visibleCounts[kMaxLightCullingJobs];
    int32_t offScreenCounts[kMaxLightCullingJobs];
    int32_t visibleTotal;
    int32_t offScreenTotal;
};

// Sorts the lights of one range by how far their sphere's centre lies outside the culling planes.
// Below one radius the sphere reaches into the view and the light is visible; from one up to two
// radii it is off screen with a fade; beyond that it is dropped.
void CullLightsJob(void* userData, unsigned jobIndex)
{
    LightCullingJobData& data = *static_cast<LightCullingJobData*>(userData);
    const BlockRange& range = data.ranges[jobIndex];
    const SceneCullingParameters& parameters = *data.parameters;
    const int64_t first = range.startIndex;
    int32_t visibleCount = 0;
    int32_t offScreenCount = 0;
    for (int64_t i = first; i < first + range.rangeSize; ++i)
    {
        LightScreenRect& rect = data.rects[i];
        rect.hasRect = 0;
        const Vector4f& sphere = data.spheres[i];
        const Vector3f center(sphere.x, sphere.y, sphere.z);
        const float radius = sphere.w;
        const float distance =
            PointDistanceOutsidePlanes(center, parameters.cullingPlanes, parameters.cullingPlaneCount);
        if (distance < radius)
        {
            // A range yields at most as many entries as it has lights, so writing from its own
            // first index cannot run into the next range's slots.
            data.visible[first + visibleCount++] = static_cast<int32_t>(i);
            const SharedLightData& light = *data.lights[i];
            // A sphere can pass the planes while the light's shape projects to nothing. The light
            // stays in the visible list with hasRect 0, and AddPointAndSpotActiveLights then moves
            // it to the off-screen list.
            rect.hasRect = CalculateLightScreenRect(*data.shadowCullData, light, light.m_LocalToWorld, rect.rect) ? 1 : 0;
        }
        else if (distance < 2.0f * radius)
        {
            data.offScreen[first + offScreenCount] = static_cast<int32_t>(i);
            // Falls from 1 at one radius to 0 at two: with radius 10 and distance 15 the fade is
            // 0.5.
            data.fades[first + offScreenCount] = 1.0f - (distance - radius) / radius;
            ++offScreenCount;
        }
    }
    data.visibleCounts[jobIndex] = visibleCount;
    data.offScreenCounts[jobIndex] = offScreenCount;
}

void CombineCulledLightsJob(void* userData)
{
    LightCullingJobData& data = *static_cast<LightCullingJobData*>(userData);
    int32_t visible = 0;
    for (int32_t j = 0; j < data.rangeCount; ++j)
    {
        const int64_t first = data.ranges[j].startIndex;
        // Packing in place works because the ranges are taken in ascending order and the write
        // index cannot overtake the read index. If range 0 starts at 0 with 3 visible lights and
        // range 1 starts at 16 with 2, entries 16 and 17 move to 3 and 4.
        for (int32_t k = 0; k < data.visibleCounts[j]; ++k)
            data.visible[visible++] = data.visible[first + k];
    }
    int32_t offScreen = 0;
    for (int32_t j = 0; j < data.rangeCount; ++j)
    {
        const int64_t first = data.ranges[j].startIndex;
        for (int32_t k = 0; k < data.offScreenCounts[j]; ++k)
        {
            // The fade moves together with its index, since the two arrays are read in parallel.
            data.fades[offScreen] = data.fades[first + k];
            data.offScreen[offScreen++] = data.offScreen[first + k];
        }
    }
    data.visibleTotal = visible;
    data.offScreenTotal = offScreen;
}

// The cases that give 2 are ones IsLightRenderable rejects, so the records CullLights builds carry
// 0 or 1.
int32_t LightmapModeOf(const SharedLightData& light)
{
    if (light.m_Type == kLightArea)
        return 2;
    if (!light.m_ActuallyLightmapped)
        return 0;
    return light.m_Lightmapping == kLightmappingRealtimeOnly ? 1 : 2;
}

// Shadows multiply the weight by 16: a shadowed light of base 0.1 scores 1.6 and beats an
// unshadowed one of 1.5.
float LightBrightness(const SharedLightData& light)
{
    return GetLightImportanceBase(light) * (light.m_Shadows.m_Type != 0 ? 16.0f : 1.0f);
}

// The fields directional, spot and point records share; takes the record's reference.
ActiveLight MakeActiveLight(SharedLightData& light)
{
    // Balanced by the Release in ActiveLights::Clear. While the reference is held, a later edit of
    // the light goes to a new copy, so the record keeps the values it was culled with.
    light.AddRef();
    ActiveLight record;
    record.sharedData = &light;
    record.lightmapMode = LightmapModeOf(light);
    record.cullingMask = static_cast<int32_t>(light.m_CullingMask);
    record.hasCookie = light.m_HasCookie;
    record.renderMode = light.m_RenderMode;
    record.type = light.m_Type;
    record.importanceBase = GetLightImportanceBase(light);
    return record;
}

// A directional light has no place in space to test, so it gets unbounded bounds, the full 0 to 1
// screen rectangle and no fade.
ActiveLight SetupDirectionalActiveLight(SharedLightData& light)
{
    ActiveLight record = MakeActiveLight(light);
    record.shadowsVisible = 1;
    record.onScreen = 1;
    record.bounds = AABB(Vector3f::zero, Vector3f(INFINITY, INFINITY, INFINITY));
    record.screenRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    record.offScreen = 0;
    record.fade = 1.0f;
    return record;
}

// Puts the main light in record 0 and the others after it in their input order. The list must be
// empty on entry, because its final size is taken as the directional count.
void AddDirectionalActiveLights(SharedLightData* const* lights, int count, ActiveLights& active)
{
    active.hasShadowedDirectional = 0;
    const int main = FindMainLightIndex(lights, count);
    active.hasMainLight = main != -1 ? 1 : 0;
    if (main != -1)
        active.lights.push_back(SetupDirectionalActiveLight(*lights[main]));
    for (int i = 0; i < count; ++i)
    {
        // Checked before the main light is skipped, so its shadows count as well.
        if (lights[i]->m_Shadows.m_Type != 0)
            active.hasShadowedDirectional = 1;
        if (i != main)
            active.lights.push_back(SetupDirectionalActiveLight(*lights[i]));
    }
    active.directionalCount = active.lights.size();
}

// Hands the shadowed lights of records [first, end) to shadow-caster culling; answers
// how many were handed over.
int32_t HandOverShadowedLights(CullResults& results, size_t first, size_t end)
{
    int32_t added = 0;
    ActiveLights& active = results.activeLights;
    for (size_t i = first; i < end; ++i)
    {
        ActiveLight& record = active.lights[i];
        // Records skipped below are left with a null pointer, which tells readers that they have
        // no shadow casters.
        record.shadowCasters = nullptr;
        if (record.onScreen == 0 || record.shadowsVisible == 0 || record.sharedData->m_Shadows.m_Type == 0)
            continue;
        // The record is identified by its index, so records must not be reordered once they have
        // been handed over.
        record.shadowCasters = AddShadowedLight(results, static_cast<int32_t>(i));
        if (record.shadowCasters != nullptr)
            ++added;
    }
    return added;
}

// The camera values the spot and point records are measured against.
struct CameraDepthRange
{
    Plane depthPlane; // the view depth of a point
    float nearClip;
    float farClip;
};

ActiveLight SetupPointOrSpotActiveLight(SharedLightData& light, int32_t cullIndex, const Vector4f& sphere,
                                        bool onScreen, const Rectf& rect, float fade, const CameraDepthRange& camera,
                                        const ShadowCullData& shadows)
{
    ActiveLight record = MakeActiveLight(light);
    // Set here because the hand-over does not reach every record: off-screen ones are outside its
    // range, and it is skipped when shadows are off.
    record.shadowCasters = nullptr;
    record.onScreen = onScreen ? 1 : 0;
    record.screenRect = rect;
    record.fade = fade;
    record.cullIndex = cullIndex;
    record.offScreen = onScreen ? 0 : 1;
    record.spherePosition = light.GetWorldPosition();
    record.sphereRange = light.m_Range;

    const Vector3f center(sphere.x, sphere.y, sphere.z);
    const float radius = sphere.w;
    const float depth = camera.depthPlane.GetDistanceToPoint(center);
    float nearest = depth - radius;
    if (light.m_Type == kLightPoint)
    {
        record.bounds = AABB(center, Vector3f(radius, radius, radius));
        // The margins make the test err towards crossing. With near clip 0.3, depth 12 and radius
        // 10, 0.3003 is at least 12 - 12.7 = -0.7, so the light counts as crossing although its
        // sphere starts at depth 2.
        record.crossesNearPlane = camera.nearClip * 1.001f >= depth - 1.27f * radius ? 1 : 0;
        record.crossesFarPlane = camera.farClip * 0.999f <= depth + 1.27f * radius ? 1 : 0;
    }
    else
    {
        // The pyramid's apex and its four far corners; the depth extremes and the box of a convex
        // shape follow from its corners alone.
        Vector3f points[5];
        GetSpotLightPyramidPoints(light.m_LocalToWorld, light.m_Range, light.m_CotanHalfSpotAngle, points);
        float nearDepth = INFINITY;
        float farDepth = -INFINITY;
        MinMaxAABB box;
        for (const Vector3f& point : points)
        {
            const float d = camera.depthPlane.GetDistanceToPoint(point);
            nearDepth = std::min(nearDepth, d);
            farDepth = std::max(farDepth, d);
            box.Encapsulate(point);
        }
        record.crossesNearPlane = camera.nearClip * 1.001f >= nearDepth ? 1 : 0;
        record.crossesFarPlane = camera.farClip * 0.999f <= farDepth ? 1 : 0;
        // The sphere and the pyramid each give a lower bound on the depth, so the larger one is
        // the tighter.
        nearest = std::max(nearest, nearDepth);
        if (nearest > camera.farClip)
        {
            // Only the flag and the rectangle change. The caller still counts the record in its
            // on-screen group, so readers of that group have to check onScreen.
            record.onScreen = 0;
            record.screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        }
        record.bounds = box.ToAABB();
    }

    uint8_t visible = 0;
    // Shadows matter only if the light begins nearer than the shadow distance, and that distance
    // itself must lie beyond the near plane.
    if (nearest < shadows.shadowDistance)
    {
        visible = shadows.shadowDistance > camera.nearClip ? 1 : 0;
        if (visible != 0 && shadows.useSphereCulling != 0)
        {
            // The sphere test comes first and compares squares to avoid a square root: radii of 10
            // and 40 give a reach of 50, so a squared centre distance above 2500 rejects the light
            // before the box test.
            const float reach = radius + shadows.sphereRadius;
            if (SqrMagnitude(center - shadows.sphereCenter) > reach * reach)
                visible = 0;
            else
                visible = shadows.IntersectAABB(record.bounds) ? 1 : 0;
        }
    }
    record.shadowsVisible = visible;

    // Its direct light is in the light maps: only its shadows would need it on screen.
    if (record.lightmapMode == 1 && visible == 0)
    {
        record.onScreen = 0;
        record.screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    return record;
}

// Appends four groups after the directional records: on-screen spot, on-screen point, off-screen
// spot, off-screen point. The stored counts are what marks the group boundaries, so the order of
// both passes must stay in step with them.
void AddPointAndSpotActiveLights(SharedLightData* const* lights, const dynamic_array<Vector4f>& spheres,
                                 const LightCullingJobData& job, dynamic_array<int32_t>& offScreen,
                                 dynamic_array<float>& fades, const ShadowCullData& shadows, ActiveLights& active)
{
    CameraDepthRange camera;
    // The plane passes through the eye with the view direction as its normal, so a point's
    // distance to it is its view depth, negative behind the eye.
    camera.depthPlane = Plane(shadows.viewDirection, -Dot(shadows.viewDirection, shadows.eyePosition));
    // Without a camera the clip distances come from the projection values in the shadow data.
    camera.nearClip = shadows.camera != nullptr ? shadows.camera->GetNear() : shadows.projectionNear;
    camera.farClip = shadows.camera != nullptr ? shadows.camera->GetFar() : shadows.projectionFar;

    const int32_t kTypes[2] = {kLightSpot, kLightPoint};
    size_t onScreenCounts[2] = {0, 0};
    for (int t = 0; t < 2; ++t)
    {
        for (int32_t k = 0; k < job.visibleTotal; ++k)
        {
            const int32_t index = job.visible[k];
            SharedLightData& light = *lights[index];
            if (light.m_Type != kTypes[t])
                continue;
            const LightScreenRect& rect = job.rects[index];
            if (rect.hasRect != 0)
            {
                // CalculateLightScreenRect accepts a rectangle that has extent on one axis only.
                // Such a sliver is dropped here altogether and gets no off-screen record either.
                if (rect.rect.width > 0.00001f && rect.rect.height > 0.00001f)
                {
                    active.lights.push_back(SetupPointOrSpotActiveLight(light, index, spheres[index], true, rect.rect,
                                                                        1.0f, camera, shadows));
                    ++onScreenCounts[t];
                }
            }
            else
            {
                // Must happen before the off-screen pass below, which reads these entries along
                // with those of the jobs. The fade is 1 because the sphere itself reaches into the
                // view.
                offScreen.push_back(index);
                fades.push_back(1.0f);
            }
        }
    }
    active.onScreenSpotCount = onScreenCounts[0];
    active.onScreenPointCount = onScreenCounts[1];

    size_t offScreenCounts[2] = {0, 0};
    for (int t = 0; t < 2; ++t)
    {
        for (size_t k = 0; k < offScreen.size(); ++k)
        {
            const int32_t index = offScreen[k];
            SharedLightData& light = *lights[index];
            if (light.m_Type != kTypes[t])
                continue;
            active.lights.push_back(SetupPointOrSpotActiveLight(light, index, spheres[index], false,
                                                                Rectf(0.0f, 0.0f, 0.0f, 0.0f), fades[k], camera,
                                                                shadows));
            ++offScreenCounts[t];
        }
    }
    active.offScreenSpotCount = offScreenCounts[0];
    active.offScreenPointCount = offScreenCounts[1];
}
} // namespace

// Gives back the reference each record took in MakeActiveLight, so the list must not be emptied in
// another way.
void ActiveLights::Clear()
{
    for (ActiveLight& record : lights)
    {
        if (record.sharedData != nullptr)
            record.sharedData->Release();
    }
    lights.clear();
    lightSpheres.clear();
    hasMainLight = 0;
    hasShadowedDirectional = 0;
    directionalCount = onScreenSpotCount = onScreenPointCount = offScreenSpotCount = offScreenPointCount = 0;
}

// The weights add up to 1, so a white light scores its intensity; pure green at intensity 2 scores
// 1.18.
float GetLightImportanceBase(const SharedLightData& light)
{
    const ColorRGBAf& c = light.m_Color;
    return light.m_Intensity * (0.3f * c.r + 0.59f * c.g + 0.11f * c.b);
}

bool IsLightRenderable(const SharedLightData& light, uint32_t layerMask)
{
    if (light.m_Type == kLightArea)
        return false;
    if (light.m_ActuallyLightmapped && light.m_Lightmapping != kLightmappingRealtimeOnly)
        return false;
    // One shared layer bit is enough to keep the light.
    if ((light.m_CullingMask & layerMask) == 0)
        return false;
    if (light.m_Intensity < 0.001f)
        return false;
    return IsLightValid(light);
}

bool IsLightRenderable(const Light& light, uint32_t layerMask)
{
    return IsLightRenderable(light.GetLightData(), layerMask);
}

// Lights marked not important are passed over, and -1 means that no candidate was left. A tie goes
// to the earlier light, since only a greater brightness replaces the best one.
int FindMainLightIndex(const SharedLightData* const* lights, int count)
{
    int best = -1;
    float bestBrightness = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (lights[i]->m_RenderMode == kLightRenderModeNotImportant)
            continue;
        const float brightness = LightBrightness(*lights[i]);
        // The test for -1 lets a light of brightness 0 win when nothing brighter exists.
        if (best == -1 || brightness > bestBrightness)
        {
            best = i;
            bestBrightness = brightness;
        }
    }
    return best;
}

Light* FindBrightestDirectionalLight(bool renderableOnly)
{
    LightManager* manager = GetLightManager();
    if (manager == nullptr)
        return nullptr;
    // Filled in step, so an index found in data names the same light in candidates.
    dynamic_array<Light*> candidates(kMemTempAlloc);
    dynamic_array<const SharedLightData*> data(kMemTempAlloc);
    for (Light& light : *manager)
    {
        if (light.GetType() != kLightDirectional)
            continue;
        // The full mask passes any light with at least one culling bit set; a light whose mask is
        // 0 still fails.
        if (renderableOnly && !IsLightRenderable(light, 0xFFFFFFFFu))
            continue;
        candidates.push_back(&light);
        data.push_back(&light.GetLightData());
    }
    const int index = FindMainLightIndex(data.data(), static_cast<int>(data.size()));
    return index != -1 ? candidates[static_cast<size_t>(index)] : nullptr;
}

// Outlines the light's volume with polygons, clips them near the camera, projects them and
// converts the bounds to a 0 to 1 screen rectangle. The result is false when the bounds have no
// extent on either axis; out is written even then and must not be used.
bool CalculateLightScreenRect(const ShadowCullData& cullData, const SharedLightData& light,
                              const Matrix4x4f& localToWorld, Rectf& out)
{
    // Room for the larger case, the point light's box with 6 faces of 4 vertices; a spot needs 4 +
    // 4 x 3 = 16.
    Vector3f polygons[24];
    uint8_t counts[6];
    int polygonCount = 0;
    if (light.m_Type == kLightSpot)
    {
        Vector3f points[5];
        GetSpotLightPyramidPoints(localToWorld, light.m_Range, light.m_CotanHalfSpotAngle, points);
        // The far quad, then the four sides.
        polygons[0] = points[1];
        polygons[1] = points[2];
        polygons[2] = points[3];
        polygons[3] = points[4];
        counts[0] = 4;
        int cursor = 4;
        for (int side = 0; side < 4; ++side)
        {
            polygons[cursor++] = points[0];
            polygons[cursor++] = points[1 + side];
            // The modulo closes the ring: the last side joins far corners 4 and 1.
            polygons[cursor++] = points[1 + (side + 1) % 4];
            counts[1 + side] = 3;
        }
        polygonCount = 5;
    }
    else if (light.m_Type == kLightPoint)
    {
        const Vector3f c = localToWorld.GetPosition();
        const float r = light.m_Range;
        Vector3f corners[8];
        // Bits 0, 1 and 2 of the index choose the sign on x, y and z, so corner 5 is (+r, -r, +r).
        for (int i = 0; i < 8; ++i)
            corners[i] = c + Vector3f((i & 1) ? r : -r, (i & 2) ? r : -r, (i & 4) ? r : -r);
        // Each row walks round the edge of one face, so neighbouring entries share a box edge; 0,
        // 1, 3, 2 is the face at -r on z.
        static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (int f = 0; f < 6; ++f)
        {
            for (int v = 0; v < 4; ++v)
                polygons[f * 4 + v] = corners[kFaces[f][v]];
            counts[f] = 4;
        }
        polygonCount = 6;
    }

    const Vector3f& view = cullData.viewDirection;
    const float b = Dot(view, cullData.eyePosition + view * cullData.projectionNear);
    // Lies slightly beyond the near plane, by a margin that grows with the range and the plane's
    // offset: range 10 and b 0.3 put it at 0.30103. Clipping first keeps points at or behind the
    // eye out of the perspective division.
    const Plane clip(view, -b - 0.0001f * (light.m_Range + std::fabs(b)));
    MinMaxAABB bounds;
    if (polygonCount > 0)
        CalculateClippedProjectedBounds(polygons, counts, polygonCount, clip, cullData.cameraWorldToClip, bounds);
    else
    {
        // Inverted bounds for a light type without polygons, which make the function return false.
        bounds.m_Min = Vector3f(1.0f, 1.0f, 1.0f);
        bounds.m_Max = Vector3f(-1.0f, -1.0f, -1.0f);
    }
    const float minX = bounds.m_Min.x;
    const float minY = bounds.m_Min.y;
    const float maxX = bounds.m_Max.x;
    const float maxY = bounds.m_Max.y;
    // Maps clip coordinates from -1..1 to 0..1: x from -0.5 to 0.5 becomes a rectangle at 0.25
    // with width 0.5.
    out = Rectf((minX + 1.0f) * 0.5f, (minY + 1.0f) * 0.5f, (maxX - minX) * 0.5f, (maxY - minY) * 0.5f);
    return maxX > minX || maxY > minY;
}

void CullLights(SceneCullingParameters& parameters, CullResults& results)
{
    ActiveLights& active = results.activeLights;
    // Done before the early return, so a scene without lights leaves an empty result and the
    // previous cull's references are released.
    active.Clear();
    LightManager* manager = GetLightManager();
    const size_t n = manager != nullptr ? manager->GetLightCount() : 0;
    if (n == 0)
        return;

    dynamic_array<SharedLightData*> directional(kMemTempAlloc);
    dynamic_array<SharedLightData*> spotAndPoint(kMemTempAlloc);
    directional.reserve(n);
    spotAndPoint.reserve(n);
    active.lightSpheres.reserve(n);
    for (Light& light : *manager)
    {
        // No reference is taken until a record is built, so the lights must not be changed or
        // destroyed before then.
        SharedLightData& data = const_cast<SharedLightData&>(light.GetLightData());
        if (!IsLightRenderable(data, parameters.cullingMask))
            continue;
        if (data.m_Type == kLightDirectional)
        {
            directional.push_back(&data);
        }
        else if (data.m_Type == kLightSpot || data.m_Type == kLightPoint)
        {
            // A spot's sphere is centred on its apex and reaches the rim of the cone's flat end:
            // range 10 at a 30 degree angle gives 10 x 1.035 = 10.35.
            const float radius = data.m_Type == kLightSpot ? data.m_Range * data.m_InvCosHalfSpotAngle : data.m_Range;
            // Pushed in step with spotAndPoint; the shared index links a sphere, a light and its
            // rectangle, and is kept as the record's cullIndex.
            active.lightSpheres.push_back(Vector4f(data.GetWorldPosition(), radius));
            spotAndPoint.push_back(&data);
        }
        else
        {
            ErrorStringObject(kUnsupportedLightTypeError, light.GetInstanceID());
        }
    }

    // Enough for one record per light, which is the most that is added.
    active.lights.reserve(directional.size() + spotAndPoint.size());
    AddDirectionalActiveLights(directional.data(), static_cast<int>(directional.size()), active);
    const int32_t shadowedDirectional = HandOverShadowedLights(results, 0, active.directionalCount);

    const size_t count = spotAndPoint.size();
    dynamic_array<int32_t> visible(kMemTempAlloc);
    dynamic_array<int32_t> offScreen(kMemTempAlloc);
    dynamic_array<float> fades(kMemTempAlloc);
    dynamic_array<LightScreenRect> rects(kMemTempAlloc);
    // Full size from the start, because each job writes at its own range's offset.
    visible.resize(count, 0);
    offScreen.resize(count, 0);
    fades.resize(count, 0.0f);
    rects.resize(count, LightScreenRect());

    // Declared at function scope since the jobs read it through a pointer until the fence is
    // synced.
    ShadowCullData fallbackShadows;
    const ShadowCullData& shadows = results.shadowCullData != nullptr ? *results.shadowCullData : fallbackShadows;
    // Zeroed so that the totals are 0 when there are no spot or point lights and no job runs.
    LightCullingJobData job = {};
    job.parameters = &parameters;
    job.shadowCullData = &shadows;
    job.spheres = active.lightSpheres.data();
    job.lights = spotAndPoint.data();
    job.visible = visible.data();
    job.offScreen = offScreen.data();
    job.fades = fades.data();
    job.rects = rects.data();
    JobFence fence;
    if (count > 0)
    {
        job.rangeCount = ConfigureBlockRangesWithMinIndices(job.ranges, static_cast<int>(count), kMinLightsPerCullingJob);
        if (JobSystemExists())
        {
            ScheduleJobForEach(fence, &CullLightsJob, &job, job.rangeCount, &CombineCulledLightsJob);
        }
        else
        {
            // Without a job system the same ranges run here in turn, and the combine step still
            // comes last.
            for (int32_t j = 0; j < job.rangeCount; ++j)
                CullLightsJob(&job, static_cast<unsigned>(j));
            CombineCulledLightsJob(&job);
        }
    }

    // Runs while the light jobs may still be working, so nothing between the scheduling and the
    // fence may touch their arrays.
    CullDirectionalShadowCasters(shadowedDirectional, parameters, results);
    // The totals are valid only after this point. It must also come before the function ends,
    // because the jobs use its local variables.
    SyncFence(fence);

    // Cuts the lists to the packed entries; rects keeps its full size as it is indexed by light.
    visible.resize(static_cast<size_t>(job.visibleTotal), 0);
    offScreen.resize(static_cast<size_t>(job.offScreenTotal), 0);
    fades.resize(static_cast<size_t>(job.offScreenTotal), 0.0f);
    AddPointAndSpotActiveLights(spotAndPoint.data(), active.lightSpheres, job, offScreen, fades, shadows, active);

    const QualitySettings* quality = FindQualitySettings();
    // Missing quality settings count as shadows off.
    const bool shadowsOn = quality != nullptr && quality->GetCurrent().shadows != 0;
    if (shadowsOn && parameters.renderingPath != 0)
    {
        // Taken before the hand-over, so it marks where this batch starts: with 2 entries present
        // and 3 added, the range passed on is 2 to 5.
        const size_t first = results.shadowedLights.size();
        const size_t begin = active.directionalCount;
        const int32_t added = HandOverShadowedLights(results, begin, active.GetOffScreenBegin());
        if (added > 0)
            CullLocalShadowCasters(static_cast<int32_t>(first), static_cast<int32_t>(first) + added, results);
    }
}
