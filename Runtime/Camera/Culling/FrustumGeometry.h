#pragma once

#include <cstdint>

#include "Runtime/Camera/Culling/Plane.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"

class Matrix4x4f;

// Frustum corner sets, polygon clipping and bounding spheres for culling and shadow
// fitting.
//
// A frustum corner set is eight points in the order of the normalized-device corners
// (-1,-1,-1), (1,-1,-1), (1,1,-1), (-1,1,-1), (-1,-1,1), (1,-1,1), (1,1,1), (-1,1,1):
// corners 0-3 on the near plane, corner i + 4 behind corner i on the far plane.

// Each normalized-device corner taken through clipToWorld and divided by its w; a
// corner whose |w| is 1e-7 or less becomes (0, 0, 0).
void GetFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8]);
// The part of the frustum between two fractions of the way from near to far.
void SliceFrustumCorners(const Vector3f corners[8], Vector3f out[8], float nearFraction, float farFraction);
// The apex (the matrix's translation) and the four far corners of a spot light's
// pyramid.
void GetSpotLightPyramidPoints(const Matrix4x4f& localToWorld, float range, float cotangent, Vector3f points[5]);

// Polygon vertex counts are bytes: a clipped polygon and a cap list hold at most this
// many points, and points past it are dropped.
inline constexpr int kMaxClipPolygonVertices = 255;

// One clipping step: keeps the part of the polygon on the plane's inner side. Every
// crossing point is also appended to the cap list (the caller provides and resets
// capCount). outVertices and capVertices must each hold kMaxClipPolygonVertices
// points. A polygon of two vertices or fewer gives 0. Returns whether anything is
// left.
bool ClipPolygonByPlane(int count, const Vector3f* vertices, const Plane& plane, uint8_t& outCount,
                        Vector3f* outVertices, uint8_t& capCount, Vector3f* capVertices);

// Clips each polygon (vertices back to back, one count per polygon) by the plane,
// projects what is left through worldToClip and grows bounds by it, then limits x and
// y to [-1, 1]. bounds keeps its starting value from the caller.
void CalculateClippedProjectedBounds(const Vector3f* polygons, const uint8_t* counts, int polygonCount,
                                     const Plane& plane, const Matrix4x4f& worldToClip, MinMaxAABB& bounds);

// The frustum clipped to the box, each remaining point followed by the point where a
// ray from it towards the light (against lightDirection) leaves the box: a point set
// whose hull holds every possible shadow caster of a directional light. Appends to
// out; leaves it alone when nothing of the frustum lies in the box.
void ClipFrustumByBoxAndExtrude(const Vector3f corners[8], const Vector3f& lightDirection, const MinMaxAABB& box,
                                dynamic_array<Vector3f>& out);

// A sphere around a frustum slice from its corners 0, 3, 5 and 7.
void CalculateBoundingSphereOfCorners(const Vector3f corners[8], Vector3f& center, float& radius);
// The sphere through four points. Four coplanar points have none: the result is then
// false and center and radius are left alone.
bool CalculateCircumsphere(const Vector3f points[4], Vector3f& center, float& radius);
