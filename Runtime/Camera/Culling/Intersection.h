#pragma once

#include <cstdint>

#include "Runtime/Camera/Culling/Plane.h"
#include "Runtime/Core/Math/AABB.h"

class Matrix4x4f;

// Small allocation-free tests on boxes, planes, spheres, rays and triangles. Culling,
// light culling and shadow fitting depend on the exact strictness of every
// comparison, so each is documented where it is not the obvious one.

// Transforms the eight corners (affine part) and returns the box around them.
void TransformAABBByCorners(const AABB& box, const Matrix4x4f& m, AABB& out);
void TransformMinMaxBox(const MinMaxAABB& box, const Matrix4x4f& m, MinMaxAABB& out);

// Every face of inner on or inside the matching face of outer.
bool IsAABBInside(const AABB& inner, const AABB& outer);
// Strict overlap: touching boxes do not intersect.
bool IntersectAABBAABB(const AABB& a, const AABB& b);
// Touching boxes intersect.
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b);
// Touching boxes overlap.
bool OverlapMinMaxBoxes(const MinMaxAABB& a, const MinMaxAABB& b);
// When the boxes overlap, out is their common part and the result true; otherwise
// out is left alone.
bool IntersectionOfMinMaxBoxes(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB& out);

// False when the box lies wholly behind one of the planes; a box touching a plane
// from behind passes, and so does every box for count <= 0.
bool IntersectAABBPlaneBounds(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
// Tests plane i only when bit i of the mask is set.
bool IntersectAABBPlaneBoundsMasked(const AABB& box, const Plane* planes, uint32_t mask);

// Regroups the planes four at a time into out (OptimizedPlaneGroupCount(count)
// groups), filling the last group up with the last plane. Returns count rounded up
// to a multiple of 4, or 0 for count <= 0.
int PrepareOptimizedPlanes(const Plane* planes, int count, OptimizedPlaneGroup* out);
// IntersectAABBPlaneBounds over a prepared set, four planes a step.
bool IntersectAABBOptimizedPlanes(const AABB& box, const OptimizedPlaneGroup* planes, int count);
// False when the sphere lies wholly behind a plane (distance below -radius).
bool IntersectSphereOptimizedPlanes(const Sphere& sphere, const OptimizedPlaneGroup* planes, int count);

// Strict: a sphere that just touches the box does not intersect.
bool IntersectAABBSphere(const AABB& box, const Sphere& sphere);
// A box given in local space and placed by a world matrix against a world sphere.
// transformType holds the scale bits of the transform (1 uniform, 2 non-uniform,
// 4 mirrored).
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& worldMatrix, uint32_t transformType,
                                    const Sphere& sphere);

// The smallest distance by which the point lies outside any of the planes; 0 when it
// is inside them all.
float PointDistanceOutsidePlanes(const Vector3f& point, const Plane* planes, int count);

// A ray parallel to the plane gives false and leaves t alone; otherwise t is stored
// and the result says whether it is positive.
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float& t);
// Accepts the crossing anywhere from a (t = 0) to b (t = 1).
bool IntersectSegmentPlane(const Vector3f& a, const Vector3f& b, const Plane& plane, Vector3f& out);
// Two-sided; t is stored only on a hit.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float& t);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
float TriangleArea(const Vector3f& a, const Vector3f& b, const Vector3f& c);
