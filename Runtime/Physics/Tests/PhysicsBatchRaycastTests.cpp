// The batch raycast of IRaycast against the single raycasts over the same colliders, and
// its own rules: distance-0 hits, enabled triggers, dynamic shapes, the shape budget,
// segments too short to cast and height fields taken after the other shapes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsQueries.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"

using namespace physics_test;
using namespace physx;

namespace
{
class PhysicsBatchRaycastTest : public PhysicsFixture
{
protected:
    RaycastSegment Segment(const Vector3f& start, const Vector3f& end) { return RaycastSegment{0.0f, start, end, 0.0f}; }

    struct Batch
    {
        int32_t count = 0;
        std::vector<RaycastBatchHit> hits;
    };
    Batch Cast(const std::vector<RaycastSegment>& rays, bool includeDynamic = true, int32_t maxShapes = 64,
               bool acceptZero = false, int32_t triggers = kQueryTriggerCollide)
    {
        Batch batch;
        batch.hits.resize(rays.size());
        batch.count = GetIRaycast()->BatchRaycast(rays.data(), static_cast<int32_t>(rays.size()), batch.hits.data(),
                                                  ~0u, includeDynamic, maxShapes, triggers, acceptZero);
        batch.hits.resize(static_cast<size_t>(std::clamp<int32_t>(batch.count, 0, static_cast<int32_t>(rays.size()))));
        return batch;
    }

    // Every ray of the batch hits what a single closest raycast along it hits; answers how
    // many hit.
    size_t ExpectSingleRaycastHits(const std::vector<RaycastSegment>& rays)
    {
        const Batch batch = Cast(rays, true, 256);
        size_t matched = 0;
        for (size_t i = 0; i < rays.size(); ++i)
        {
            const Vector3f delta = rays[i].end - rays[i].start;
            const float length = Magnitude(delta);
            RaycastHitRecord single;
            const bool hit =
                GetIRaycast()->RaycastClosest(rays[i].start, delta / length, single, ~0u, kQueryTriggerCollide, length);
            const RaycastBatchHit* found = nullptr;
            for (const RaycastBatchHit& h : batch.hits)
                if (h.rayIndex == static_cast<int32_t>(i))
                    found = &h;
            EXPECT_EQ(hit, found != nullptr) << "ray " << i;
            if (!hit || found == nullptr)
                continue;
            ++matched;
            EXPECT_EQ(found->colliderInstanceID, single.collider->GetInstanceID());
            // Static colliders have no body: the collider stands for it.
            EXPECT_EQ(found->bodyInstanceID, found->colliderInstanceID);
            EXPECT_NEAR(found->point.x, single.point.x, 1e-4f);
            EXPECT_NEAR(found->point.z, single.point.z, 1e-4f);
            EXPECT_NEAR(found->normal.z, single.normal.z, 1e-4f);
        }
        // Hits are written in ray order.
        for (size_t i = 1; i < batch.hits.size(); ++i)
            EXPECT_LT(batch.hits[i - 1].rayIndex, batch.hits[i].rayIndex);
        return matched;
    }
};
} // namespace

TEST_F(PhysicsBatchRaycastTest, BatchHitsAreTheNearestSingleRaycastHits)
{
    // A field of boxes and spheres.
    for (int i = 0; i < 5; ++i)
    {
        GameObject* box = Make("Box", Vector3f(2.0f * static_cast<float>(i), 0, 0));
        AddBox(box, Vector3f(0.4f, 0.4f, 0.4f));
        GameObject* ball = Make("Ball", Vector3f(2.0f * static_cast<float>(i), 2, 0));
        AddSphere(ball, 0.5f);
    }
    std::vector<RaycastSegment> rays;
    uint32_t seed = 12345u;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 200; ++i)
    {
        const Vector3f start(-1.0f + 10.0f * next(), -1.0f + 4.0f * next(), -2.0f);
        rays.push_back(Segment(start, start + Vector3f(next() - 0.5f, next() - 0.5f, 4.0f)));
    }
    EXPECT_GT(ExpectSingleRaycastHits(rays), 10u);
}

// A lattice of 108 balls: the batch bins its candidates in cells and each ray looks only
// at the cells its box meets, short rays and rays across the whole lattice alike.
TEST_F(PhysicsBatchRaycastTest, ALargeFieldGivesTheSameHitsAsSingleRaycasts)
{
    for (int x = 0; x < 6; ++x)
        for (int y = 0; y < 3; ++y)
            for (int z = 0; z < 6; ++z)
                AddSphere(Make("Ball", Vector3f(1.5f * x, 1.5f * y, 1.5f * z)), 0.45f);
    std::vector<RaycastSegment> rays;
    uint32_t seed = 777u;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (int i = 0; i < 400; ++i)
    {
        const Vector3f start(-0.5f + 9.0f * next(), -0.5f + 4.0f * next(), -0.5f + 9.0f * next());
        const float reach = i % 4 == 0 ? 12.0f : 0.8f;
        rays.push_back(Segment(start, start + Vector3f(next() - 0.5f, next() - 0.5f, next() - 0.5f) * reach));
    }
    EXPECT_GT(ExpectSingleRaycastHits(rays), 40u);
}

TEST_F(PhysicsBatchRaycastTest, TheBatchRules)
{
    GameObject* wall = Make("Wall", Vector3f(0, 0, 5));
    TestCollider* wallCollider = AddBox(wall, Vector3f(3, 3, 0.5f));
    GameObject* zone = Make("Zone", Vector3f(0, 0, 2));
    AddBox(zone, Vector3f(3, 3, 0.5f), true);
    GameObject* mover = Make("Mover", Vector3f(2, 0, 3.5f));
    Rigidbody* body = AddBody(mover);
    body->SetUseGravity(false);
    TestCollider* moverCollider = AddSphere(mover, 0.4f);
    // A height field under everything, on a static actor of its own.
    PxHeightFieldSample samples[4];
    PxHeightFieldDesc desc;
    desc.nbRows = 2;
    desc.nbColumns = 2;
    desc.samples = samples;
    PxHeightField* field = GetPhysXSDK()->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    PxRigidStatic* ground = GetPhysXSDK()->createRigidStatic(PxTransform(PxVec3(-10, -5, -10)));
    ground->attachShape(*GetPhysXSDK()->createShape(PxGeometry::heights(*field, 1, 20, 20), *GetPhysXDefaultMaterial()));
    GetPhysXScene()->addActor(*ground);
    field->release();

    const RaycastSegment throughZone = Segment(Vector3f(0, 0, 0), Vector3f(0, 0, 8));
    const RaycastSegment insideWall = Segment(Vector3f(0, 0, 5), Vector3f(0, 0, 8));
    const RaycastSegment atMover = Segment(Vector3f(2, 0, 0), Vector3f(2, 0, 8));
    const RaycastSegment down = Segment(Vector3f(5, 0, -8), Vector3f(5, -8, -8));
    const RaycastSegment tiny = Segment(Vector3f(0, 0, 4.4f), Vector3f(0, 0, 4.4f + 1e-7f));
    struct Case
    {
        const char* name;
        std::vector<RaycastSegment> rays;
        bool includeDynamic;
        int32_t maxShapes;
        bool acceptZero;
        int32_t expectedHits;
        int32_t colliderID; // of the first hit (0: not checked)
        float z;            // of the first hit's point
        int32_t triggers = kQueryTriggerCollide;
    } cases[] = {
        {"an enabled trigger is passed through", {throughZone}, true, 64, false, 1, wallCollider->GetInstanceID(), 4.5f},
        {"a start inside is dropped", {insideWall}, true, 64, false, 0, 0, 0},
        {"a start inside counts when asked", {insideWall}, true, 64, true, 1, wallCollider->GetInstanceID(), 5.0f},
        {"dynamic shapes are taken", {atMover}, true, 64, false, 1, moverCollider->GetInstanceID(), 3.1f},
        {"dynamic shapes are left out", {atMover}, false, 64, false, 1, wallCollider->GetInstanceID(), 4.5f},
        {"no shapes to gather", {throughZone, atMover}, true, 0, false, 0, 0, 0},
        {"a segment too short to cast", {tiny}, true, 64, false, 0, 0, 0},
        {"the height field is found", {down}, true, 64, false, 1, 0, -8.0f},
        // One shape of room: the others come first and the height field is left out.
        {"height fields come after the others", {throughZone, down}, false, 1, false, 1, wallCollider->GetInstanceID(),
         4.5f, kQueryTriggerIgnore},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Batch batch = Cast(c.rays, c.includeDynamic, c.maxShapes, c.acceptZero, c.triggers);
        ASSERT_EQ(batch.count, c.expectedHits);
        if (batch.count == 0)
            continue;
        if (c.colliderID != 0)
        {
            EXPECT_EQ(batch.hits[0].colliderInstanceID, c.colliderID);
        }
        EXPECT_NEAR(batch.hits[0].point.z, c.z, 1e-3f);
    }
    // A hit on a body's collider names the body too.
    const Batch onMover = Cast({atMover});
    ASSERT_EQ(onMover.count, 1);
    EXPECT_EQ(onMover.hits[0].bodyInstanceID, body->GetInstanceID());
    ground->release();
}
