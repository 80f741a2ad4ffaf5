#pragma once

#include "Runtime/Core/Math/Vector3.h"

// A plane by its normal and distance. A point p lies on the inner side when
// Dot(normal, p) + distance >= 0. Sets of planes are plain arrays; a frustum is six
// planes in the order left, right, bottom, top, near, far.
struct Plane
{
    Vector3f normal;
    float distance = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(const Vector3f& n, float d) : normal(n), distance(d) {}
    constexpr Plane(float a, float b, float c, float d) : normal(a, b, c), distance(d) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};

enum FrustumPlaneIndex
{
    kFrustumPlaneLeft = 0,
    kFrustumPlaneRight = 1,
    kFrustumPlaneBottom = 2,
    kFrustumPlaneTop = 3,
    kFrustumPlaneNear = 4,
    kFrustumPlaneFar = 5,
    kFrustumPlaneCount = 6
};

// Four planes regrouped for the four-at-a-time tests: the x, y and z of the four
// normals and the four distances, each as one 4-float vector.
struct alignas(16) OptimizedPlaneGroup
{
    float nx[4];
    float ny[4];
    float nz[4];
    float d[4];
};

// Groups needed for count planes (none for count <= 0).
constexpr int OptimizedPlaneGroupCount(int count)
{
    return count > 0 ? (count + 3) / 4 : 0;
}

struct Sphere
{
    Vector3f center;
    float radius = 0.0f;

    constexpr Sphere() = default;
    constexpr Sphere(const Vector3f& c, float r) : center(c), radius(r) {}
};

struct Ray
{
    Vector3f origin;
    Vector3f direction;

    constexpr Ray() = default;
    constexpr Ray(const Vector3f& o, const Vector3f& d) : origin(o), direction(d) {}
};
