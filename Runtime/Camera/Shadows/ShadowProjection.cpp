/*
 * Fills a shadow job header with the matrices for drawing casters into a shadow map and, for spot
 * and directional lights, for reading the map back. ComputeShadowProjections copies the light's
 * settings into the header, derives the caster bounds, then takes one path per light type. The
 * steps pass their results through the header, so their order matters: the bounds depend on the
 * light type, and the directional fit depends on the bounds. That fit builds each split, has
 * AssignCastersToSplits mark which casters each split needs, and finally places the splits as
 * tiles in one texture.
 */
#include "Runtime/Camera/Shadows/ShadowProjection.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Camera/Culling/FrustumGeometry.h"
#include "Runtime/Camera/Culling/Intersection.h"
#include "Runtime/Camera/Lights/ActiveLights.h"
#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Camera/Shadows/ShadowCasterCulling.h"

namespace
{
// Rows right, up and back of each cube face's view (+X, -X, +Y, -Y, +Z, -Z).
const Vector3f kCubeFaceAxes[6][3] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

// The near plane of spot and point shadow views: the light's setting, but never nearer
// than 1% of the range (and 0.1 at most for that floor).
float LocalShadowNearPlane(float nearPlane, float range)
{
    // With a range of 5 the floor is 0.05, so a setting of 0.02 is raised to 0.05. With a range of
    // 50 the floor stops at 0.1.
    return std::max(nearPlane, std::min(range * 0.01f, 0.1f));
}

void SetInvalidSplit(ShadowSplit& split)
{
    // The matrices get plain placeholder values, so a split that is given up halfway still holds
    // defined ones. Only the valid flag tells the two kinds apart.
    split.valid = false;
    split.lightMatrix.SetIdentity();
    split.projection.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
}

// The caster bounds: in-view casters of a directional light count, the others only
// when no caster is in view. Spot and point lights see every caster.
void CalculateCasterBounds(ShadowMapJobHeader& header)
{
    MinMaxAABB inView;
    MinMaxAABB outOfView;
    const bool directional = header.lightType == kLightDirectional;
    for (const ShadowCasterData& caster : header.casters)
    {
        const AABB& bounds = *caster.bounds;
        // For spot and point lights this is false for every caster, so all bounds gather in
        // outOfView and the fallback below hands them over.
        const bool visible = directional && IntersectAABBFrustum(bounds, header.cullData.cameraCullPlanes);
        (visible ? inView : outOfView).Encapsulate(MinMaxAABB(bounds));
    }
    if (!inView.IsValid())
    {
        inView = MinMaxAABB();
        if (outOfView.IsValid())
            inView = outOfView;
    }
    header.casterBounds = inView;
}

void ComputeSpotProjection(ShadowMapJobHeader& header)
{
    // The light looks along its +Z axis while the projection expects visible points at negative z,
    // so z is negated: a point 5 in front of the light lands at -5.
    Matrix4x4f flipZ;
    flipZ.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
    header.spotView = flipZ * header.worldToLight;
    const float zNear = LocalShadowNearPlane(header.nearPlane, header.range);
    header.spotProjection.SetPerspectiveCotan(header.spotCotangent, zNear, header.range);
    // Read from right to left: world to light view, to clip space, to texture space. A spot light
    // has one view, so only entry 0 is written.
    header.worldToShadow[0] = GetShadowTextureBiasMatrix() * header.spotProjection * header.spotView;
}

void ComputePointProjections(ShadowMapJobHeader& header)
{
    const float zNear = LocalShadowNearPlane(header.nearPlane, header.range);
    for (int face = 0; face < 6; ++face)
    {
        GetShadowCubeFaceView(face, header.lightPosition, header.faceViews[face], header.faceDirections[face]);
        // Six square views of 90 degrees meet edge to edge around the light. The far plane lies 1%
        // beyond the range, so geometry right at the range is not clipped: a range of 10 gives
        // 10.1.
        header.faceProjections[face].SetPerspective(90.0f, 1.0f, zNear, header.range * 1.01f);
    }
}

// The ratio between the shadow distance and the view depth at which the frustum's far
// corners leave the shadow sphere.
double StableFitRangeScale(const Matrix4x4f& inverseProjection, float projectionFar, float sphereFactor)
{
    // The clip-space point (1, 1, 1) taken back into view space is a far corner of the frustum.
    // The function relies on inverseProjection leading to view space, with the eye at the origin.
    const Vector4f corner = inverseProjection.MultiplyVector4(Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    if (std::fabs(corner.w) < 1e-7f || projectionFar == 0.0f)
        return 1.0;
    const double x = corner.x / corner.w;
    const double y = corner.y / corner.w;
    const double z = corner.z / corner.w;
    // l is the distance from the eye to the far corner, measured in far-plane depths. It is 1
    // straight ahead and grows with the field of view.
    const double l = std::sqrt(x * x + y * y + z * z) / projectionFar;
    const double f = sphereFactor;
    // In units of the shadow distance, the sphere has its centre at depth f and radius 1 - f. A
    // corner ray at depth s meets it where l*l*s*s - 2*f*s + f*f = (1 - f)*(1 - f), and the larger
    // solution is returned. With f = 0 and l = 1.25 it is 1.25 / 1.5625 = 0.8, so a shadow
    // distance of 100 covers view depths up to 80.
    const double root = f * f + (1.0 - f) * (1.0 - f) * l * l - f * f * l * l;
    // The tests are negated so that NaN also ends in the neutral scale of 1.
    if (!(l > 0.0) || !(root >= 0.0))
        return 1.0;
    return (f + std::sqrt(root)) / (l * l);
}

// Gives the f of StableFitRangeScale, how far ahead of the eye the sphere's centre sits. It
// shrinks as the view widens: 60 degrees gives 0.4 * (1 - 60/180), about 0.267, and 180 degrees
// gives 0, which centres the sphere on the eye.
float ShadowSphereFactor(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    const float t = 1.0f - fieldOfView / 180.0f;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 0.4f : 0.4f * t);
}

void ComputeDirectionalSplits(ShadowMapJobHeader& header)
{
    // One cascade takes the whole map, two stand side by side and four form a 2 by 2 grid. A 2048
    // by 2048 map thus gives tiles of 1024 by 2048 for two cascades and 1024 by 1024 for four.
    const int32_t cascades = header.cascadeCount;
    header.tileColumns = cascades == 1 ? 1 : 2;
    header.tileRows = cascades == 4 ? 2 : 1;
    header.tileWidth = header.width / header.tileColumns;
    header.tileHeight = header.height / header.tileRows;
    // At least 1, because the texel sizes below divide by these values.
    const float tileWidth = static_cast<float>(std::max(header.tileWidth, 1));
    const float tileHeight = static_cast<float>(std::max(header.tileHeight, 1));

    const ShadowCullData& camera = header.cullData;
    const int32_t projectionMode = header.quality.shadowProjection;
    // Mode 1 fits a sphere around each slice and mode 0 fits the slice clipped to the receivers.
    // Any other value fits the eight slice corners as they are.
    const bool stable = projectionMode == 1;
    const bool closeFit = projectionMode == 0;
    const float zNear = camera.projectionNear;
    const float zFar = camera.projectionFar;

    Matrix4x4f inverseProjection;
    double rangeScale = 1.0;
    if (stable)
    {
        // Stable fit works from a projection without the camera's placement, so its corners are in
        // view space. The spheres then depend on the lens and the distances, and turning or moving
        // the camera leaves their size alone.
        Matrix4x4f projection;
        projection.SetPerspective(header.fieldOfView, header.aspect, zNear, zFar);
        InvertMatrix4x4Full(projection, inverseProjection);
        rangeScale = StableFitRangeScale(inverseProjection, zFar,
                                         ShadowSphereFactor(header.orthographic, header.fieldOfView));
    }
    // The part of the near-to-far range that has shadows. Near 1, far 501, distance 100 and scale
    // 1 give 99 / 500 = 0.198, so a split fraction of 0.5 becomes 0.099 and a view depth of 1 +
    // 500 * 0.099 = 50.5.
    const float covered =
        static_cast<float>((camera.shadowDistance * rangeScale - zNear) / static_cast<double>(zFar - zNear));

    Vector3f corners[8];
    // These corners are in view space for stable fit and in world space otherwise, which is why
    // only the stable branch below applies cameraToWorld.
    GetFrustumCorners(stable ? inverseProjection : camera.frustumClipToWorld, corners);

    const Vector3f right = NormalizeSafe(header.lightToWorld.GetAxisX());
    const Vector3f up = NormalizeSafe(header.lightToWorld.GetAxisY());
    const Vector3f forward = NormalizeSafe(header.lightToWorld.GetAxisZ());
    const Matrix4x4f bias = GetShadowTextureBiasMatrix();

    // Receivers widen the depth range only. The light's position is still taken from the casters
    // alone.
    MinMaxAABB casterAndReceivers = header.casterBounds;
    if (header.receiverBounds.IsValid())
        casterAndReceivers.Encapsulate(header.receiverBounds);
    dynamic_array<Vector3f> hull(kMemTempJobAlloc);

    // Counts the entries written, including splits that stay invalid, so it is not a count of
    // usable splits.
    header.splitsFilled = 0;
    for (int32_t row = 0; row < header.tileRows; ++row)
    {
        for (int32_t column = 0; column < header.tileColumns; ++column)
        {
            const int32_t k = row * header.tileColumns + column;
            ShadowSplit& split = header.splits[k];
            split = ShadowSplit();
            SetInvalidSplit(split);
            split.sphereCenter = Vector3f::zero;
            split.sphereRadius = -1e9f;
            ++header.splitsFilled;
            if (!header.casterBounds.IsValid())
                continue;
            // Zero or less means the shadow distance ends before the near plane. The negated test
            // also catches NaN, and the split stays invalid.
            if (!(covered > 1e-5f))
                continue;

            const float nearFraction = covered * header.splitFractions[k];
            const float farFraction = covered * header.splitFractions[k + 1];
            Vector3f slice[8];
            SliceFrustumCorners(corners, slice, nearFraction, farFraction);
            split.splitNear = zNear + (zFar - zNear) * nearFraction;
            split.splitFar = zNear + (zFar - zNear) * farFraction;

            if (closeFit)
            {
                hull.clear();
                ClipFrustumByBoxAndExtrude(slice, forward, header.receiverBounds, hull);
                if (hull.empty())
                    continue;
            }

            // The light sits behind the casters, looking along its direction.
            const Vector3f casterCenter = header.casterBounds.GetCenter();
            // No point of the caster box is farther than halfDiagonal from its centre, so standing
            // back 1.2 times that keeps every caster in front. With a half diagonal of 10 the
            // light stands 12 back and caster depths lie between 2 and 22.
            const float halfDiagonal = Magnitude(header.casterBounds.m_Max - header.casterBounds.m_Min) * 0.5f;
            const Vector3f lightPosition = casterCenter - forward * (halfDiagonal * 1.2f);

            Vector3f boxCorners[8];
            casterAndReceivers.GetCorners(boxCorners);
            // Depth along a direction is linear, so its extremes over a box lie at the corners and
            // eight samples are enough.
            float minDepth = std::numeric_limits<float>::infinity();
            float maxDepth = -std::numeric_limits<float>::infinity();
            for (const Vector3f& corner : boxCorners)
            {
                const float depth = Dot(corner - lightPosition, forward);
                minDepth = std::min(minDepth, depth);
                maxDepth = std::max(maxDepth, depth);
            }
            const float midDepth = (minDepth + maxDepth) * 0.5f;
            const float halfDepth = (maxDepth - minDepth) * 0.5f;

            float midX = 0.0f, midY = 0.0f, width = 0.0f, height = 0.0f;
            if (stable)
            {
                Vector3f center;
                float radius = 0.0f;
                CalculateBoundingSphereOfCorners(slice, center, radius);
                // The sphere reaches deeper than the slice it encloses, so the split's far depth
                // grows to match, capped at the shadow distance. AssignCastersToSplits later uses
                // this value for the split's far plane.
                split.splitFar = std::min(std::fabs(center.z) + radius, camera.shadowDistance);
                const Vector3f worldCenter = header.cameraToWorld.MultiplyPoint3(center);
                split.sphereCenter = worldCenter;
                split.sphereRadius = radius;
                midX = Dot(worldCenter - lightPosition, right);
                midY = Dot(worldCenter - lightPosition, up);
                // A sphere looks equally wide from every direction, so neither the light's nor the
                // camera's rotation changes the texel size.
                width = height = 2.0f * radius;
            }
            else
            {
                const Vector3f* points = closeFit ? hull.data() : slice;
                const size_t count = closeFit ? hull.size() : 8;
                float minX = std::numeric_limits<float>::infinity(), maxX = -minX;
                float minY = minX, maxY = -minX;
                for (size_t i = 0; i < count; ++i)
                {
                    const float x = Dot(points[i] - lightPosition, right);
                    const float y = Dot(points[i] - lightPosition, up);
                    minX = std::min(minX, x);
                    maxX = std::max(maxX, x);
                    minY = std::min(minY, y);
                    maxY = std::max(maxY, y);
                }
                midX = (minX + maxX) * 0.5f;
                midY = (minY + maxY) * 0.5f;
                width = maxX - minX;
                height = maxY - minY;
            }
            // A single cascade has no neighbouring tile and needs no border. For a tile of 1024
            // texels, a width of 100 grows by 100 / 1024 * 10 to about 100.98.
            if (cascades >= 2)
            {
                // A border of ten texels keeps filtering inside the tile.
                width += width / tileWidth * 10.0f;
                height += height / tileHeight * 10.0f;
            }
            // A flat or non-finite volume would give an unusable projection. The comparisons are
            // negated so that NaN fails them too.
            if (!(width > 0.0f) || !(height > 0.0f) || !(halfDepth > 0.0f) || !std::isfinite(width + height + midDepth))
                continue;
            // Measured after the border is added, since the projection spans the widened area and
            // the snapping below must use its real texel size.
            split.texelWidth = width / tileWidth;
            split.texelHeight = height / tileHeight;

            // Whole texels: the map's grid stays put in the world as the camera moves.
            const Vector3f center = lightPosition + right * midX + up * midY + forward * midDepth;
            // The remainder is what the centre lies past a texel boundary: a texel of 0.1 and a
            // centre at 12.34 give 0.04, so the centre moves to 12.30. This steadies the grid only
            // while the texel size stays the same from frame to frame, as the sphere of stable fit
            // ensures.
            const double dx = std::fmod(static_cast<double>(Dot(center, right)), static_cast<double>(split.texelWidth));
            const double dy = std::fmod(static_cast<double>(Dot(center, up)), static_cast<double>(split.texelHeight));
            const Vector3f position = center - right * static_cast<float>(dx) - up * static_cast<float>(dy) -
                                      forward * (halfDepth * 1.1f);

            // The position lies 1.1 half depths before the middle, so the contents span 0.1 to 2.1
            // half depths. A half depth of 50 puts them at 5 to 105, between a near plane of 5 and
            // a far plane of 110. A positive offset pulls the near plane back and may make it
            // negative, which an orthographic projection allows. A negative offset is ignored.
            split.lightNear = halfDepth * 0.1f - std::max(header.quality.shadowNearPlaneOffset, 0.0f);
            split.lightFar = halfDepth * 2.2f;
            split.projection.SetOrtho(-width * 0.5f, width * 0.5f, -height * 0.5f, height * 0.5f, split.lightNear,
                                      split.lightFar);
            split.lightMatrix.SetOriginAndAxes(position, right, up, forward);
            Matrix4x4f looking;
            // The view matrix looks along -Z, so it is built from axes with forward negated, while
            // lightMatrix keeps the light's own +Z direction.
            looking.SetOriginAndAxes(position, right, up, -forward);
            looking.InvertGeneral3D(split.viewMatrix);
            split.viewProjection = split.projection * split.viewMatrix;
            // Maps this split to the full 0..1 square. Its place in the shared map is applied
            // after all splits are done.
            split.splitMatrix = bias * split.viewProjection;
            // w holds the squared radius, the form SetCascadedShadowParams reads from its
            // splitSpheres argument.
            header.splitSpheres[k] =
                Vector4f(split.sphereCenter.x, split.sphereCenter.y, split.sphereCenter.z,
                         split.sphereRadius * split.sphereRadius);
            // Set last, so every early continue above leaves the split marked invalid.
            split.valid = true;
        }
    }

    // Needs the final split depths and spheres, so it must follow the loop. The axes must be the
    // ones the splits were fitted with.
    AssignCastersToSplits(header.casters.data(), header.casters.size(), header.splits, cascades, right, up, forward,
                          camera, header.orthographic, projectionMode);

    int32_t firstValid = -1;
    for (int32_t k = 0; k < kMaxShadowCascades; ++k)
    {
        if (k >= cascades || !header.splits[k].valid)
            continue;
        if (firstValid < 0)
            firstValid = k;
        // Split 3 of a 2 by 2 grid has column 1 and row 1. Its 0..1 square is halved and moved by
        // 0.5 on both axes, ending at 0.5..1.
        const int32_t column = k % header.tileColumns;
        const int32_t row = k / header.tileColumns;
        Matrix4x4f tile;
        tile.SetScale(Vector3f(1.0f / static_cast<float>(header.tileColumns),
                               1.0f / static_cast<float>(header.tileRows), 1.0f));
        tile.Get(0, 3) = static_cast<float>(column) / static_cast<float>(header.tileColumns);
        tile.Get(1, 3) = static_cast<float>(row) / static_cast<float>(header.tileRows);
        header.worldToShadow[k] = tile * header.splits[k].splitMatrix;
    }
    // Receivers never read a zero matrix: absent and invalid splits repeat the first valid
    // one (the last one's when none is valid).
    const int32_t source = firstValid >= 0 ? firstValid : kMaxShadowCascades - 1;
    // With two cascades of which only split 1 is valid, entries 0, 2 and 3 take matrix 1. The
    // source is itself valid then, so it is not overwritten during the loop.
    for (int32_t k = 0; k < kMaxShadowCascades; ++k)
        if (k >= cascades || !header.splits[k].valid)
            header.worldToShadow[k] = header.worldToShadow[source];
}
} // namespace

Matrix4x4f GetShadowTextureBiasMatrix()
{
    Matrix4x4f bias;
    // Scale and offset turn -1, 0 and 1 into 0, 0.5 and 1. The offset is multiplied by w, so the
    // result also holds for perspective matrices once the division by w is done.
    bias.SetScale(Vector3f(0.5f, 0.5f, 0.5f));
    bias.Get(0, 3) = 0.5f;
    bias.Get(1, 3) = 0.5f;
    bias.Get(2, 3) = 0.5f;
    return bias;
}

void GetShadowCubeFaceView(int face, const Vector3f& position, Matrix4x4f& view, Vector3f& direction)
{
    // The index is used unchecked, so face must be 0 to 5.
    const Vector3f* axes = kCubeFaceAxes[face];
    Matrix4x4f rotation;
    rotation.SetIdentity();
    rotation.SetRow(0, Vector4f(axes[0], 0.0f));
    rotation.SetRow(1, Vector4f(axes[1], 0.0f));
    rotation.SetRow(2, Vector4f(axes[2], 0.0f));
    Matrix4x4f translation;
    translation.SetTranslate(-position);
    // The translation acts first and makes points relative to the viewpoint. The rows then measure
    // them along right, up and back, which is why the looking direction is the negated third row.
    view = rotation * translation;
    direction = -axes[2];
}

void AssignCastersToSplits(ShadowCasterData* casters, size_t casterCount, const ShadowSplit* splits,
                           int32_t splitCount, const Vector3f& right, const Vector3f& up,
                           const Vector3f& lightDirection, const ShadowCullData& cullData, bool orthographic,
                           int32_t shadowProjection)
{
    const bool stable = shadowProjection == 1;
    // A single split with close fit has nothing to sort out, and the casters keep the masks they
    // came with.
    if (splitCount == 1 && shadowProjection == 0)
        return;
    // Keeps the index within the fixed-size arrays below.
    splitCount = std::clamp(splitCount, 1, kMaxShadowCascades);

    Plane planes[kMaxShadowCascades][kMaxShadowCasterCullPlanes];
    int planeCounts[kMaxShadowCascades] = {};
    Vector3f sphereCenters[kMaxShadowCascades];
    float sphereRadii[kMaxShadowCascades] = {};
    const Vector3f& eye = cullData.eyePosition;
    const Vector3f& view = cullData.viewDirection;
    for (int32_t k = 0; k < splitCount; ++k)
    {
        const ShadowSplit& split = splits[k];
        if (!split.valid)
            continue;
        if (stable)
        {
            // Only the position across the light matters, so the centre is reduced to its right
            // and up coordinates.
            sphereCenters[k] = Vector3f(Dot(split.sphereCenter, right), Dot(split.sphereCenter, up), 0.0f);
            sphereRadii[k] = split.sphereRadius;
        }
        if (splitCount > 1)
        {
            Plane frustum[kFrustumPlaneCount];
            std::copy(cullData.shadowCullPlanes, cullData.shadowCullPlanes + kFrustumPlaneCount, frustum);
            // The near and far planes of the copied frustum are moved to the split's own depths,
            // with normals facing each other so that the slice lies on the positive side of both.
            frustum[kFrustumPlaneNear] = Plane(view, -(Dot(view, eye) + split.splitNear));
            frustum[kFrustumPlaneFar] = Plane(-view, Dot(view, eye) + split.splitFar);
            // Flags the four side planes, plus the near plane of the first split and the far plane
            // of the last. What stays unflagged are the boundaries between neighbouring splits.
            const bool skip[kFrustumPlaneCount] = {true, true, true, true, k == 0, k == splitCount - 1};
            const float nearRatio = cullData.projectionNear != 0.0f ? split.splitNear / cullData.projectionNear : 1.0f;
            const float farRatio = cullData.projectionFar != 0.0f ? split.splitFar / cullData.projectionFar : 1.0f;
            planeCounts[k] = CalculateShadowCasterCullPlanes(orthographic, frustum, cullData.frustumClipToWorld, eye,
                                                             kLightDirectional, lightDirection, planes[k], skip,
                                                             nearRatio, farRatio);
        }
    }

    // One bit per split: four splits give 15. Each caster starts with all bits and the tests only
    // clear them, so an invalid split, which skips the tests, keeps its bit.
    const uint32_t all = (1u << splitCount) - 1u;
    for (size_t c = 0; c < casterCount; ++c)
    {
        ShadowCasterData& caster = casters[c];
        caster.splitMask = all;
        const AABB& bounds = *caster.bounds;
        const Vector3f center = bounds.GetCenter();
        const float reach = Magnitude(bounds.GetExtent());
        for (int32_t k = 0; k < splitCount; ++k)
        {
            if (!splits[k].valid)
                continue;
            if (stable)
            {
                // The distance is taken across the light only, because a caster anywhere along the
                // light's direction can throw its shadow into the sphere. With a reach of 2 and a
                // radius of 10, a caster 13 away is dropped, as 169 exceeds 144.
                const float dx = Dot(center, right) - sphereCenters[k].x;
                const float dy = Dot(center, up) - sphereCenters[k].y;
                const float limit = reach + sphereRadii[k];
                if (dx * dx + dy * dy > limit * limit)
                    caster.splitMask &= ~(1u << k);
            }
            if (splitCount > 1 && !IntersectAABBPlaneBounds(bounds, planes[k], planeCounts[k]))
                caster.splitMask &= ~(1u << k);
        }
    }
}

void ComputeShadowProjections(ShadowMapJobHeader* header)
{
    ShadowMapJobHeader& h = *header;
    // Without a light or its shared data, the values already in the header are used.
    if (h.light != nullptr && h.light->sharedData != nullptr)
    {
        const SharedLightData& light = *h.light->sharedData;
        h.lightType = light.m_Type;
        h.range = light.m_Range;
        h.shadowType = light.m_Shadows.m_Type;
        h.bias = light.m_Shadows.m_Bias;
        h.normalBias = light.m_Shadows.m_NormalBias;
        h.nearPlane = light.m_Shadows.m_NearPlane;
        h.lightPosition = light.GetWorldPosition();
        h.lightDirection = light.GetWorldForward();
        h.lightToWorld = light.m_LocalToWorld;
        h.worldToLight = light.m_WorldToLocal;
        h.spotCotangent = light.m_CotanHalfSpotAngle;
    }
    // Runs before the check for casters, so casterBounds is refreshed even when the list is empty.
    // The projections are then left untouched.
    CalculateCasterBounds(h);
    if (h.casters.empty())
        return;
    switch (h.lightType)
    {
    case kLightSpot: ComputeSpotProjection(h); break;
    case kLightPoint: ComputePointProjections(h); break;
    case kLightDirectional: ComputeDirectionalSplits(h); break;
    default: break;
    }
}

void ComputeShadowProjectionsJob(void* header)
{
    // The pointer must be a ShadowMapJobHeader, as the cast does no checking.
    ComputeShadowProjections(static_cast<ShadowMapJobHeader*>(header));
}
