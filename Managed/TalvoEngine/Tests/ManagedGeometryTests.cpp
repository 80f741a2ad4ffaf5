// Rectangles, bounds, rays, planes and the hit records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Managed/TalvoEngine/Geometry.h"
#include "Managed/TalvoEngine/RaycastHit.h"
#include "Managed/TalvoEngine/Tests/ManagedTestClasses.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"

using namespace ManagedTests;
using namespace TalvoEngine;

// Exact arithmetic of rectangles, boxes, rays and planes comes first, then the getters of the 2D
// and 3D hit records. The arithmetic tests compare mainly through Equals on boxed values, and use
// the operators where tolerance or NaN is the point. The hit test replaces two engine calls with
// stubs that read local variables, so changing a local between checks changes what the next getter
// sees.
TEST(ManagedRect, ContainsOverlapsAndEdges)
{
    // Arguments are x, y, width and height. Contains includes the minimum edges and excludes the
    // maximum ones, so adjoining rectangles never share a point.
    Rect square(0, 0, 10, 10);
    EXPECT_TRUE(square.Contains(Vector2(0, 0)));
    EXPECT_TRUE(square.Contains(Vector2(9.99f, 9.99f)));
    EXPECT_FALSE(square.Contains(Vector2(10, 5)));
    EXPECT_FALSE(square.Contains(Vector2(5, 10)));
    EXPECT_TRUE(square.Contains(Vector3(5, 5, 1000))); // z is ignored

    EXPECT_FALSE(square.Overlaps(Rect(10, 0, 5, 5))); // touching
    EXPECT_TRUE(square.Overlaps(Rect(9.5f, 9.5f, 1, 1)));
    // A width of -10 from x = 10 puts xMax at 0. Unless inverse rectangles are allowed, the left
    // edge lies right of the right one and nothing overlaps.
    Rect inverted(10, 0, -10, 10);
    EXPECT_FALSE(inverted.Overlaps(Rect(5, 5, 1, 1)));
    EXPECT_TRUE(inverted.Overlaps(Rect(5, 5, 1, 1), true));
    EXPECT_FALSE(inverted.Overlaps(Rect(5, 5, 1, 1), false));
    Rect ordered = Rect::OrderMinMax(inverted);
    EXPECT_TRUE(ordered.Equals(Boxed(Rect(0, 0, 10, 10))));
    EXPECT_TRUE(Rect::OrderMinMax(Rect(3, 4, 0, kNaN)).Equals(Boxed(Rect(3, 4, 0, kNaN)))); // strict: left alone

    // Moving one edge keeps the opposite one: xMin = 4 leaves xMax at 10, so the width becomes 6.
    Rect moved = square;
    moved.set_xMin(4);
    EXPECT_TRUE(moved.Equals(Boxed(Rect(4, 0, 6, 10))));
    moved = square;
    moved.set_xMax(4);
    EXPECT_TRUE(moved.Equals(Boxed(Rect(0, 0, 4, 10))));
    moved = square;
    // yMin = -2 keeps yMax at 10, giving height 12. set_x then shifts the whole rectangle and
    // keeps the width at 10.
    moved.set_yMin(-2);
    moved.set_x(1);
    EXPECT_TRUE(moved.Equals(Boxed(Rect(1, -2, 10, 12))));
    EXPECT_TRUE(square.get_center().Equals(Boxed(Vector2(5, 5))));
    EXPECT_EQ(inverted.get_xMin(), 10.0f); // the stored edge, not the smaller one
    EXPECT_EQ(inverted.get_xMax(), 0.0f);

    // The operators compare floats with ==, under which NaN differs from itself. Equals treats two
    // NaNs as equal, which the OrderMinMax check above relies on as well.
    Rect withNaN(kNaN, 0, 1, 1);
    EXPECT_FALSE(Rect::op_Equality(withNaN, withNaN));
    EXPECT_TRUE(Rect::op_Inequality(withNaN, withNaN));
    EXPECT_TRUE(withNaN.Equals(Boxed(withNaN)));
    // Width is mixed in second, ahead of y. The left shift is done unsigned so that it cannot
    // overflow a signed value.
    EXPECT_EQ(Rect(1, 2, 3, 4).GetHashCode(), std::bit_cast<int32_t>(1.0f) ^ static_cast<int32_t>(std::bit_cast<uint32_t>(3.0f) << 2) ^
                                                  (std::bit_cast<int32_t>(2.0f) >> 2) ^ (std::bit_cast<int32_t>(4.0f) >> 1));
}

TEST(ManagedBounds, EncapsulateAndEquality)
{
    // The second argument is the full size, so the box spans -1 to 1. Taking in x = 3 moves only
    // that maximum: x runs from -1 to 3, with centre 1 and extent 2.
    Bounds box(Vector3(0, 0, 0), Vector3(2, 2, 2));
    box.Encapsulate(Vector3(3, 0, 0));
    EXPECT_TRUE(box.get_min().Equals(Boxed(Vector3(-1, -1, -1))));
    EXPECT_TRUE(box.get_max().Equals(Boxed(Vector3(3, 1, 1))));
    EXPECT_TRUE(box.get_center().Equals(Boxed(Vector3(1, 0, 0))));
    EXPECT_TRUE(box.get_extents().Equals(Boxed(Vector3(2, 1, 1))));
    EXPECT_TRUE(box.get_size().Equals(Boxed(Vector3(4, 2, 2))));

    // The centres differ by 0.000001 in z: within the operator's tolerance, but not equal for
    // Equals, which is exact.
    Bounds near(Vector3(1, 0, 0.000001f), Vector3(4, 2, 2));
    EXPECT_TRUE(Bounds::op_Equality(box, near));
    EXPECT_FALSE(box.Equals(Boxed(near)));
    EXPECT_TRUE(box.Equals(Boxed(box)));
    EXPECT_EQ(box.GetHashCode(), box.m_Center.GetHashCode() ^ static_cast<int32_t>(static_cast<uint32_t>(box.m_Extent.GetHashCode()) << 2));
}

TEST(ManagedRay, DirectionIsNormalisedAndPlanesAreHit)
{
    // The length 5 is dropped, so GetPoint(2) gives z = 3 + 2 = 5, not 13.
    Ray ray(Vector3(1, 2, 3), Vector3(0, 0, 5));
    EXPECT_TRUE(ray.get_direction().Equals(Boxed(Vector3(0, 0, 1))));
    EXPECT_TRUE(ray.GetPoint(2).Equals(Boxed(Vector3(1, 2, 5))));
    Ray still(Vector3(1, 2, 3), Vector3(0, 0, 0));
    EXPECT_TRUE(still.GetPoint(100).Equals(Boxed(Vector3(1, 2, 3))));

    Plane floor(Vector3(0, 2, 0), Vector3(0, 1, 0)); // y = 1; distance from the unnormalised normal
    EXPECT_TRUE(floor.get_normal().Equals(Boxed(Vector3(0, 1, 0))));
    EXPECT_EQ(floor.get_distance(), -2.0f);
    // Starts at -1 so the parallel case has to write the 0 itself.
    float enter = -1.0f;
    EXPECT_FALSE(floor.Raycast(Ray(Vector3(0, 5, 0), Vector3(1, 0, 0)), enter)); // parallel
    EXPECT_EQ(enter, 0.0f);
    Plane level(Vector3(0, 1, 0), Vector3(0, 1, 0));
    EXPECT_TRUE(level.Raycast(Ray(Vector3(0, 5, 0), Vector3(0, -1, 0)), enter));
    EXPECT_EQ(enter, 4.0f);
    // The signed distance is written even on a miss, so callers must test the return value before
    // using it.
    EXPECT_FALSE(level.Raycast(Ray(Vector3(0, 5, 0), Vector3(0, 1, 0)), enter)); // pointing away
    EXPECT_EQ(enter, -4.0f);
}

TEST(ManagedRaycastHit, GettersPreferALiveRigidBody)
{
    Transform* bodyTransform = BoundWrapper<Transform>(-20);
    Transform* colliderTransform = BoundWrapper<Transform>(-22);
    Collider2D* collider = BoundWrapper<Collider2D>(-24);
    Rigidbody2D* body = nullptr;
    Stub<"TalvoEngine.Collider2D::get_attachedRigidbody()", Rigidbody2D*(Collider2D*)>::Set([&](Collider2D*) { return body; });
    // Only the collider gets its own transform, so the result shows which object the getter asked.
    Stub<"TalvoEngine.Component::get_transform()", Transform*(Component*)>::Set([&](Component* self) {
        return self == collider ? colliderTransform : bodyTransform;
    });
    RaycastHit2D hit{};
    hit.m_Collider = collider;
    hit.m_Fraction = 0.25f;
    EXPECT_EQ(hit.get_fraction(), 0.25f);
    EXPECT_EQ(hit.get_rigidbody(), nullptr);
    EXPECT_EQ(hit.get_transform(), colliderTransform);
    body = BoundWrapper<Rigidbody2D>(-26);
    EXPECT_EQ(hit.get_rigidbody(), body);
    EXPECT_EQ(hit.get_transform(), bodyTransform);
    // The stub still returns this non-null pointer. Liveness is judged by m_CachedPtr, so the
    // getter falls back to the collider.
    body->m_CachedPtr = nullptr; // a destroyed body counts as none
    EXPECT_EQ(hit.get_transform(), colliderTransform);
    collider->m_CachedPtr = nullptr; // a destroyed collider: nothing at all
    EXPECT_EQ(hit.get_rigidbody(), nullptr);
    EXPECT_EQ(hit.get_transform(), nullptr);
    hit.m_Collider = nullptr;
    EXPECT_EQ(hit.get_transform(), nullptr);

    RaycastHit hit3d{};
    hit3d.m_Point = Vector3(1, 2, 3);
    hit3d.m_Distance = 7.0f;
    EXPECT_EQ(hit3d.get_distance(), 7.0f);
    EXPECT_EQ(hit3d.get_point().z, 3.0f);
    EXPECT_EQ(hit3d.get_collider(), nullptr);
}
