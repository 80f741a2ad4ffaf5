// Wheels on rigid bodies: the share of the mass each suspension carries, where each
// wheel's suspension sits under its transform's scale, the suspension rays' filter, the
// ray buffer growing with the wheels, and a car of wheel records settling on a floor
// through the manager's fixed step.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Physics/WheelSupport.h"

using namespace physics_test;
using namespace physx;

namespace
{
class VehicleWheelsTest : public PhysicsFixture
{
protected:
    // A chassis box (half extents 1, 0.25, 2) of the given mass at the height, with four
    // wheels of radius 0.35 under its corners.
    Rigidbody* MakeCar(const char* name, const Vector3f& position, float mass, std::vector<WheelRecord>& wheels)
    {
        GameObject* go = Make(name, position);
        Rigidbody* body = AddBody(go);
        TestCollider* chassis = AddBox(go, Vector3f(1.0f, 0.25f, 2.0f));
        body->SetMass(mass);
        wheels.resize(4);
        const Vector3f corners[4] = {Vector3f(-0.9f, -0.3f, 1.5f), Vector3f(0.9f, -0.3f, 1.5f),
                                     Vector3f(-0.9f, -0.3f, -1.5f), Vector3f(0.9f, -0.3f, -1.5f)};
        for (int i = 0; i < 4; ++i)
        {
            WheelRecord& wheel = wheels[size_t(i)];
            wheel.collider = chassis;
            wheel.transform = Tr(go);
            wheel.center = corners[i];
            wheel.radius = 0.35f;
            wheel.suspensionDistance = 0.3f;
            wheel.suspensionTargetPosition = 0.5f;
        }
        for (WheelRecord& wheel : wheels)
            AttachWheel(*body, wheel);
        return body;
    }

    static float SprungMass(Rigidbody& body, int wheel)
    {
        return body.GetWheels()->simData->getSuspensionData(uint32_t(wheel)).sprungMass;
    }

    GameObject* MakeFloor()
    {
        GameObject* floor = Make("Floor", Vector3f(0.0f, -0.5f, 0.0f));
        AddBox(floor, Vector3f(50.0f, 0.5f, 50.0f));
        return floor;
    }
};
} // namespace

TEST_F(VehicleWheelsTest, SprungMassesBalanceTheBodyOnItsWheels)
{
    struct Case
    {
        Vector3f centreOfMass;
        float front, back; // expected share of each front and back wheel
    };
    const Case cases[] = {
        {Vector3f(0.0f, 0.0f, 0.0f), 0.25f, 0.25f},
        // A centre of mass forward of the middle loads the front wheels more.
        {Vector3f(0.0f, 0.0f, 0.75f), 0.375f, 0.125f},
        // Outside the wheels the balance would ask a negative share: every wheel gets the
        // same.
        {Vector3f(0.0f, 0.0f, 3.0f), 0.25f, 0.25f},
    };
    for (const Case& c : cases)
    {
        std::vector<WheelRecord> wheels;
        Rigidbody* body = MakeCar("Car", Vector3f(0.0f, 5.0f, 0.0f), 1200.0f, wheels);
        body->SetCenterOfMass(c.centreOfMass);
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i)
        {
            const float expected = (i < 2 ? c.front : c.back) * 1200.0f;
            EXPECT_NEAR(expected, SprungMass(*body, i), 1.0f) << "wheel " << i << " centre z " << c.centreOfMass.z;
            sum += SprungMass(*body, i);
        }
        EXPECT_NEAR(1200.0f, sum, 0.5f);
        DestroyGameObjectHierarchy(body->GetGameObject());
    }
}

TEST_F(VehicleWheelsTest, ChangesOfMassReachTheSuspensions)
{
    std::vector<WheelRecord> wheels;
    Rigidbody* body = MakeCar("Car", Vector3f(0.0f, 5.0f, 0.0f), 800.0f, wheels);
    EXPECT_NEAR(200.0f, SprungMass(*body, 0), 0.5f);
    body->SetMass(2000.0f);
    EXPECT_NEAR(500.0f, SprungMass(*body, 3), 0.5f);
    // A body of (almost) no mass still leaves every wheel its floor.
    body->SetMass(0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_GE(SprungMass(*body, i), 1e-5f);
}

TEST_F(VehicleWheelsTest, SuspensionsFollowTheWheelTransformsScale)
{
    GameObject* go = Make("Car", Vector3f(0.0f, 5.0f, 0.0f));
    Rigidbody* body = AddBody(go);
    AddBox(go, Vector3f(1.0f, 0.25f, 2.0f));
    struct Case
    {
        float scaleY;
        float travel, radius;
    };
    const Case cases[] = {{1.0f, 0.4f, 0.5f}, {2.0f, 0.8f, 1.0f}, {0.0f, 1e-5f, 1e-5f}};
    for (const Case& c : cases)
    {
        GameObject* hub = Make("Hub", Vector3f(1.0f, 4.5f, 1.0f), go);
        Tr(hub)->SetLocalScale(Vector3f(1.0f, c.scaleY, 1.0f));
        WheelRecord wheel;
        wheel.transform = Tr(hub);
        wheel.radius = 0.5f;
        wheel.suspensionDistance = 0.4f;
        wheel.suspensionTargetPosition = 0.25f;
        AttachWheel(*body, wheel);
        const PxVehicleWheelsSimData& data = *body->GetWheels()->simData;
        const PxVehicleSuspensionData& suspension = data.getSuspensionData(0);
        EXPECT_NEAR(c.travel, suspension.maxCompression + suspension.maxDroop, 1e-6f) << "scale " << c.scaleY;
        EXPECT_NEAR(c.travel * 0.75f, suspension.maxCompression, 1e-6f);
        EXPECT_NEAR(c.radius, data.getWheelData(0).radius, 1e-6f);
        // The rest point sits down the travel by the part above the target; the force
        // point a radius further down.
        const PxVec3 centre = data.getWheelCentreOffset(0);
        const PxVec3 relative = PxVec3(1.0f, -0.5f, 1.0f) - body->GetActor()->getCMassLocalPose().p;
        EXPECT_NEAR(relative.x, centre.x, 1e-4f);
        EXPECT_NEAR(relative.y - c.travel * 0.75f, centre.y, 1e-4f);
        EXPECT_NEAR(centre.y - c.radius, data.getSuspForceAppPointOffset(0).y, 1e-4f);
        EXPECT_TRUE(std::isfinite(SprungMass(*body, 0)));
        DetachWheel(*body, wheel);
        EXPECT_EQ(nullptr, body->GetWheels());
        DestroyGameObjectHierarchy(*hub);
    }
}

TEST_F(VehicleWheelsTest, SuspensionRaysNeverMeetTheirOwnVehicle)
{
    MakeFloor();
    std::vector<WheelRecord> first, second;
    Rigidbody* a = MakeCar("A", Vector3f(0.0f, 1.0f, 0.0f), 1000.0f, first);
    Rigidbody* b = MakeCar("B", Vector3f(10.0f, 1.0f, 0.0f), 1000.0f, second);
    // The next step gives each vehicle's shapes and rays its number.
    Step();
    const PxFilterData ray = a->GetWheels()->vehicle->getWheelsSimData().getSceneQueryFilterData(0);
    PxShape* own = nullptr;
    PxShape* other = nullptr;
    a->GetActor()->getShapes(&own, 1, 0);
    b->GetActor()->getShapes(&other, 1, 0);
    EXPECT_NE(0u, ray.word2 >> 16);
    EXPECT_EQ(ray.word2 >> 16, own->getSimulationFilterData().word2 >> 16);
    uint16_t flags = 0;
    EXPECT_EQ(PxQueryHitType::eNONE,
              SuspensionRaycastPreFilter(ray, own->getSimulationFilterData(), nullptr, 0, flags));
    EXPECT_EQ(PxQueryHitType::eBLOCK,
              SuspensionRaycastPreFilter(ray, other->getSimulationFilterData(), nullptr, 0, flags));
    // A ray that names no collider of its own meets nothing.
    EXPECT_EQ(PxQueryHitType::eNONE,
              SuspensionRaycastPreFilter(PxFilterData(0, 0, 0, 0), other->getSimulationFilterData(), nullptr, 0,
                                         flags));
    // The rays start inside the chassis, and still find the floor under it.
    Step(10);
    for (const PxWheelQueryResult& result : a->GetWheels()->results)
    {
        EXPECT_FALSE(result.isInAir);
        EXPECT_NE(static_cast<PxRigidActor*>(a->GetActor()), result.tireContactActor);
    }
}

TEST_F(VehicleWheelsTest, ContainersGrowWithTheWheelsAndVehicles)
{
    const VehicleContainerState start = GetVehicleContainerState();
    EXPECT_EQ(128u, start.bufferCapacity);
    EXPECT_EQ(8u, start.bitWords);
    EXPECT_GE(start.reserved, 256u);
    EXPECT_TRUE(start.batchQuery);
    EXPECT_TRUE(start.frictionPairs);
    // 33 cars of 4 wheels: 132 rays do not fit the first buffer.
    std::vector<std::vector<WheelRecord>> cars(33);
    for (size_t i = 0; i < cars.size(); ++i)
        MakeCar("Car", Vector3f(float(i) * 5.0f, 3.0f, 0.0f), 1000.0f, cars[i]);
    Step();
    EXPECT_EQ(132u + 32u, GetVehicleContainerState().bufferCapacity);
    EXPECT_EQ(0u, GetVehicleContainerState().waiting);
    // Past 256 vehicles the waiting bits grow with them.
    std::vector<std::unique_ptr<WheelRecord>> single;
    for (int i = 0; i < 240; ++i)
    {
        GameObject* go = Make("Cart", Vector3f(float(i) * 3.0f, 3.0f, 20.0f));
        Rigidbody* body = AddBody(go);
        single.push_back(std::make_unique<WheelRecord>());
        single.back()->transform = Tr(go);
        AttachWheel(*body, *single.back());
    }
    const VehicleContainerState grown = GetVehicleContainerState();
    EXPECT_EQ(273u, grown.vehicles);
    EXPECT_GE(grown.bitWords * 32u, 273u);
    EXPECT_EQ(240u, grown.waiting);
    Step();
    EXPECT_EQ(0u, GetVehicleContainerState().waiting);
    EXPECT_EQ(372u + 32u, GetVehicleContainerState().bufferCapacity);
}

TEST_F(VehicleWheelsTest, ACarOfWheelRecordsSettlesAtItsSuspensionHeight)
{
    MakeFloor();
    std::vector<WheelRecord> wheels;
    Rigidbody* body = MakeCar("Car", Vector3f(0.0f, 1.5f, 0.0f), 1500.0f, wheels);
    Step(150);
    const PxTransform massPose = body->GetActor()->getGlobalPose() * body->GetActor()->getCMassLocalPose();
    const PxVehicleWheelsSimData& data = *body->GetWheels()->simData;
    // At rest every spring holds its share with no compression: each wheel's rest point
    // is a radius above the floor (its top at y 0).
    for (uint32_t i = 0; i < 4; ++i)
    {
        const PxVec3 restPoint = massPose.transform(data.getWheelCentreOffset(i));
        EXPECT_NEAR(0.35f, restPoint.y, 0.03f) << "wheel " << i;
    }
    EXPECT_LT(body->GetActor()->getLinearVelocity().magnitude(), 0.05f);
    // The chassis itself never touched the floor.
    EXPECT_GT(massPose.p.y - 0.25f, 0.05f);
}
