#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"

using namespace particles_test;

namespace
{
// Records "OnParticleCollision" as "receiver<-other" (the game objects' names).
class ParticleHitRecorder : public Component
{
    TALVO_OBJECT_CLASS(ParticleHitRecorder, Component, 114, false)
public:
    ParticleHitRecorder(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    static void InitializeClass()
    {
        RegisterMessageHandler(kClassID, kOnParticleCollision, &Record, GameObject::kClassID);
    }
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }

private:
    static void Record(Object* receiver, int32_t, MessagePayload& payload)
    {
        const GameObject* other = payload.GetPointer<GameObject>();
        Log().push_back(std::string(static_cast<Component*>(receiver)->GetGameObject().GetName()) + "<-" +
                        (other != nullptr ? other->GetName() : "null"));
    }
};

// The world below y = 0 is solid ground: a segment that crosses y = 0 downwards hits it
// there; one that starts below hits at its start when zero distances count. Every hit
// names the collider and body given.
class GroundRaycast final : public IRaycast
{
public:
    int32_t BatchRaycast(const RaycastSegment* rays, int32_t rayCount, RaycastBatchHit* hits, uint32_t layerMask,
                         bool includeDynamic, int32_t maxShapes, int32_t triggerInteraction,
                         bool acceptZeroDistance) override
    {
        ++batches;
        raysCast += rayCount;
        lastMask = layerMask;
        lastIncludeDynamic = includeDynamic;
        if (maxShapes <= 0)
            return 0;
        int32_t written = 0;
        for (int32_t i = 0; i < rayCount; ++i)
        {
            const RaycastSegment& ray = rays[i];
            Vector3f point;
            if (ray.start.y < 0.0f)
            {
                if (!acceptZeroDistance)
                    continue;
                point = ray.start;
            }
            else if (ray.end.y < 0.0f)
                point = ray.start + (ray.end - ray.start) * (ray.start.y / (ray.start.y - ray.end.y));
            else
                continue;
            hits[written++] = RaycastBatchHit{i, Vector3f(point.x, std::min(point.y, 0.0f), point.z),
                                              Vector3f(0.0f, 1.0f, 0.0f), colliderID, bodyID};
        }
        return written;
    }
    bool RaycastClosest(const Vector3f&, const Vector3f&, RaycastHitRecord&, uint32_t, int32_t, float) override
    {
        return false;
    }
    void RaycastAll(const Vector3f&, const Vector3f&, uint32_t, int32_t, float, dynamic_array<RaycastHitRecord>&) override {}
    GameObject* GetHitGameObject(const RaycastHitRecord&) override { return nullptr; }

    int32_t colliderID = 11;
    int32_t bodyID = 12;
    int32_t batches = 0;
    int32_t raysCast = 0;
    uint32_t lastMask = 0;
    bool lastIncludeDynamic = false;
};

class ParticleCollisionTest : public ParticleManagerTest
{
protected:
    void RegisterMoreClasses() override
    {
        ParticleManagerTest::RegisterMoreClasses();
        RegisterClassCallbacks(ParticleHitRecorder::kClassID, &RegisterClass<ParticleHitRecorder>,
                               &ParticleHitRecorder::InitializeClass, nullptr, nullptr);
    }
    void SetUp() override
    {
        ParticleManagerTest::SetUp();
        ParticleHitRecorder::Log().clear();
        SetIRaycast(&ground);
    }
    void TearDown() override
    {
        SetIRaycast(nullptr);
        ParticleManagerTest::TearDown();
    }

    // A playing system that emits nothing and whose particles fall to the ground or a
    // plane; the test puts its particles in by hand.
    ParticleSystem* NewCollider(int32_t type, int32_t quality = kParticleCollisionHigh)
    {
        ParticleSystem* system = NewEmitter(0.0f, 10.0f);
        system->GetEmissionModule().enabled = false;
        CollisionModule& collision = system->GetCollisionModule();
        collision.enabled = true;
        collision.type = type;
        collision.quality = quality;
        system->Play();
        return system;
    }
    static size_t AddParticle(ParticleSystem& system, const Vector3f& position, const Vector3f& velocity,
                              float size = 0.0f)
    {
        ParticleSystemParticles& p = system.GetParticles();
        const size_t i = p.Count();
        p.Resize(i + 1);
        p.position[i] = position;
        p.velocity[i] = velocity;
        p.animatedVelocity[i] = Vector3f(0, 0, 0);
        p.size[i] = size;
        p.agePercent[i] = 0.0f;
        p.invStartLifetime[i] = 0.1f;
        p.randomSeed[i] = static_cast<uint32_t>(i + 1);
        p.rotation[i] = 0.0f;
        p.color[i] = ColorRGBA32(255, 255, 255, 255);
        return i;
    }
    GameObject* NewPlane(const char* name, const Vector3f& position, const Vector3f& euler = Vector3f(0, 0, 0))
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        Transform* transform = static_cast<Transform*>(go->GetTransform());
        transform->SetPosition(position);
        transform->SetLocalEulerAngles(euler);
        return go;
    }
    static void UsePlane(ParticleSystem& system, GameObject* plane, int slot = 0)
    {
        system.GetCollisionModule().planes[slot] = PPtr<Transform>(plane->GetTransform()->GetInstanceID());
    }

    GroundRaycast ground;
};

void ExpectNear(const Vector3f& expected, const Vector3f& actual, float tolerance, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

// A particle 0.05 above a floor plane meets it in a step of 0.02 s at (3, -5, 0): it had
// gone 0.05 through, touched at x = 0.03, and leaves as the contact values say.
TEST_F(ParticleCollisionTest, APlaneContactReflectsDampensBouncesAndKills)
{
    struct Case
    {
        const char* what;
        float bounce, dampen, energyLoss, minKillSpeed;
        bool survives;
        Vector3f velocity, position;
        float agePercent;
    };
    const Case cases[] = {
        {"mirror", 1.0f, 0.0f, 0.0f, 0.0f, true, {3, 5, 0}, {0.06f, 0.05f, 0}, 0.2f},
        {"no bounce slides", 0.0f, 0.0f, 0.0f, 0.0f, true, {3, 0, 0}, {0.06f, 0.0f, 0}, 0.2f},
        {"double bounce", 2.0f, 0.0f, 0.0f, 0.0f, true, {3, 10, 0}, {0.06f, 0.10f, 0}, 0.2f},
        {"half dampened", 1.0f, 0.5f, 0.0f, 0.0f, true, {1.5f, 2.5f, 0}, {0.045f, 0.025f, 0}, 0.2f},
        {"dampened to rest, kept at kill speed 0", 1.0f, 1.0f, 0.0f, 0.0f, true, {0, 0, 0}, {0.03f, 0.0f, 0}, 0.2f},
        {"dampened to rest, killed", 1.0f, 1.0f, 0.0f, 0.1f, false, {}, {}, 0},
        {"a quarter of its life lost", 1.0f, 0.0f, 0.25f, 0.0f, true, {3, 5, 0}, {0.06f, 0.05f, 0}, 25.2f},
        {"all its life lost", 1.0f, 0.0f, 1.0f, 0.0f, false, {}, {}, 0},
        {"slower than the kill speed", 1.0f, 0.0f, 0.0f, 10.0f, false, {}, {}, 0},
        {"faster than the kill speed", 1.0f, 0.0f, 0.0f, 5.0f, true, {3, 5, 0}, {0.06f, 0.05f, 0}, 0.2f},
    };
    GameObject* floor = NewPlane("floor", Vector3f(0, 0, 0));
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewCollider(kParticleCollisionPlanes);
        UsePlane(*system, floor, 3);
        CollisionModule& collision = system->GetCollisionModule();
        collision.m_Bounce.SetConstant(c.bounce);
        collision.m_Dampen.SetConstant(c.dampen);
        collision.m_EnergyLossOnCollision.SetConstant(c.energyLoss);
        collision.minKillSpeed = c.minKillSpeed;
        AddParticle(*system, Vector3f(0.0f, 0.05f, 0.0f), Vector3f(3.0f, -5.0f, 0.0f));
        const XorshiftRandom before = collision.random;
        system->UpdateImmediate(false, 0.02f);
        ASSERT_EQ(system->GetParticleCount(), c.survives ? 1u : 0u) << c.what;
        // Three draws per contact, whatever the values are.
        XorshiftRandom expected = before;
        for (int k = 0; k < 3; ++k)
            expected.Get();
        EXPECT_EQ(collision.random.w, expected.w) << c.what;
        if (!c.survives)
            continue;
        const ParticleSystemParticles& p = system->GetParticles();
        ExpectNear(c.velocity, p.velocity[0], 1e-4f, c.what);
        ExpectNear(c.position, p.position[0], 1e-5f, c.what);
        EXPECT_NEAR(c.agePercent, p.agePercent[0], 1e-4f) << c.what;
    }
}

// The sphere of a particle touches a plane when its signed distance is at most its radius
// (size x 0.5 x radius scale), and only when it moves along the normal.
TEST_F(ParticleCollisionTest, ThePlaneIsMetAtTheParticlesRadius)
{
    GameObject* floor = NewPlane("floor", Vector3f(0, 0, 0));
    struct Case
    {
        const char* what;
        float height;
        Vector3f velocity;
        bool contact;
    };
    const Case cases[] = {
        {"at its radius", 0.25f, {0, -1, 0}, true},
        {"just above it", 0.2501f, {0, -1, 0}, false},
        {"overlapping but moving along the plane", 0.1f, {1, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* system = NewCollider(kParticleCollisionPlanes);
        UsePlane(*system, floor);
        CollisionModule& collision = system->GetCollisionModule();
        collision.radiusScale = 0.5f;
        AddParticle(*system, Vector3f(0.0f, c.height, 0.0f), c.velocity, 1.0f);
        ParticleSystemRuntimeState& state = system->GetState();
        collision.PreparePlanes(state);
        collision.Update(*system, system->GetSettings(), state, system->GetParticles(), 0, 0.02f);
        CollisionModule::FreePlanes(state);
        const Vector3f after = system->GetParticles().velocity[0];
        EXPECT_EQ(c.contact, after.x != c.velocity.x || after.y != c.velocity.y) << c.what;
    }
    // A stored radius scale of 0 reads back as 0.01.
    ParticleSystem* system = NewCollider(kParticleCollisionPlanes);
    system->GetCollisionModule().radiusScale = 0.0f;
    system->GetCollisionModule().CheckConsistency();
    EXPECT_FLOAT_EQ(0.01f, system->GetCollisionModule().radiusScale);
}

// A system simulating in its own space, hung upside down at y = 5, drops a particle along
// its +z onto the world's floor plane; a tilted wall plane turns a second one back.
TEST_F(ParticleCollisionTest, ALocalSystemBouncesOffWorldPlanes)
{
    GameObject* floor = NewPlane("floor", Vector3f(0, 0, 0));
    GameObject* wall = NewPlane("wall", Vector3f(2, 0, 0), Vector3f(0, 0, 90)); // its y axis points along -x
    ParticleSystem* system = NewCollider(kParticleCollisionPlanes);
    UsePlane(*system, floor, 0);
    UsePlane(*system, wall, 5);
    Transform* transform = static_cast<Transform*>(system->GetGameObject().GetTransform());
    transform->SetPosition(Vector3f(0, 5, 0));
    transform->SetLocalEulerAngles(Vector3f(90, 0, 0)); // local +z is world -y
    ASSERT_TRUE(system->GetSettings().moveWithTransform);
    AddParticle(*system, Vector3f(0, 0, 4.95f), Vector3f(0, 0, 5)); // world (0, 0.05, 0), falling
    AddParticle(*system, Vector3f(1.95f, 0, 1), Vector3f(5, 0, 0)); // world x 1.95, towards the wall
    system->UpdateImmediate(false, 0.02f);
    ASSERT_EQ(system->GetParticleCount(), 2u);
    const ParticleSystemParticles& p = system->GetParticles();
    ExpectNear(Vector3f(0, 0, 4.95f), p.position[0], 1e-4f, "back above the floor");
    ExpectNear(Vector3f(0, 0, -5), p.velocity[0], 1e-4f, "rising again");
    ExpectNear(Vector3f(1.95f, 0, 1), p.position[1], 1e-4f, "back before the wall");
    ExpectNear(Vector3f(-5, 0, 0), p.velocity[1], 1e-4f, "turned back by the wall");
    // The planes lived for the update only.
    EXPECT_TRUE(system->GetState().collisionPlanes.empty());

    // A plane transform destroyed meanwhile is no plane.
    DestroyGameObjectHierarchy(*floor);
    AddParticle(*system, Vector3f(0, 0, 4.95f), Vector3f(0, 0, 5));
    system->UpdateImmediate(false, 0.02f);
    EXPECT_NEAR(system->GetParticles().position[2].z, 5.05f, 1e-4f);
}

// At the highest quality every particle casts its step at the world; a particle that
// starts inside a collider collides only with interior collisions on.
TEST_F(ParticleCollisionTest, AtHighQualityEveryParticleIsTracedAndInteriorHitsCountWhenAsked)
{
    ParticleSystem* system = NewCollider(kParticleCollisionWorld);
    system->GetSettings().moveWithTransform = false;
    CollisionModule& collision = system->GetCollisionModule();
    collision.collidesWith.m_Bits = 0x5u;
    collision.collidesWithDynamic = false;
    for (int i = 0; i < 4; ++i)
        AddParticle(*system, Vector3f(static_cast<float>(i), 0.05f, 0.0f), Vector3f(0, -5, 0));
    const size_t inside = AddParticle(*system, Vector3f(9, -0.5f, 0), Vector3f(0, 5, 0));
    system->UpdateImmediate(false, 0.02f);
    EXPECT_EQ(ground.batches, 1);
    EXPECT_EQ(ground.raysCast, 5);
    EXPECT_EQ(ground.lastMask, 0x5u);
    EXPECT_FALSE(ground.lastIncludeDynamic);
    const ParticleSystemParticles& p = system->GetParticles();
    for (int i = 0; i < 4; ++i)
    {
        // Back where it came from, less the step it travelled into the ground, off the surface.
        EXPECT_NEAR(p.velocity[i].y, 5.0f, 1e-4f);
        EXPECT_NEAR(p.position[i].y, 0.05f, 1e-4f);
    }
    EXPECT_NEAR(p.velocity[inside].y, -5.0f, 1e-4f) << "the exact plane holds even moving away";

    collision.interiorCollisions = false;
    const size_t second = AddParticle(*system, Vector3f(9, -0.5f, 1), Vector3f(0, 5, 0));
    system->UpdateImmediate(false, 0.02f);
    EXPECT_NEAR(system->GetParticles().velocity[second].y, 5.0f, 1e-4f);

    // No shapes to consider: no contact.
    collision.maxCollisionShapes = -3;
    const size_t third = AddParticle(*system, Vector3f(20, 0.05f, 0), Vector3f(0, -5, 0));
    system->UpdateImmediate(false, 0.02f);
    EXPECT_NEAR(system->GetParticles().velocity[third].y, -5.0f, 1e-4f);
}

// Below the highest quality only the budget's particles cast rays; the planes they find are
// kept by cell and direction, and the other particles collide with them.
TEST_F(ParticleCollisionTest, LowerQualitiesShareRaysThroughTheCache)
{
    ParticleSystem* system = NewCollider(kParticleCollisionWorld, kParticleCollisionMedium);
    system->GetSettings().moveWithTransform = false;
    system->GetCollisionModule().voxelSize = 0.5f;
    // Two particles in one cell falling alike: one ray serves both.
    AddParticle(*system, Vector3f(0.1f, 0.05f, 0.1f), Vector3f(0, -5, 0));
    AddParticle(*system, Vector3f(0.2f, 0.05f, 0.2f), Vector3f(0, -5, 0));
    system->UpdateImmediate(false, 0.02f, false, 1);
    EXPECT_EQ(ground.raysCast, 1);
    EXPECT_EQ(system->GetCollisionModule().cache.Size(), 1u);
    const ParticleSystemParticles& p = system->GetParticles();
    EXPECT_NEAR(p.velocity[0].y, 5.0f, 1e-4f);
    EXPECT_NEAR(p.velocity[1].y, 5.0f, 1e-4f);
    // The next traced particle is the one after the budget.
    EXPECT_EQ(system->GetState().nextParticleToTrace, 1u);
    EXPECT_EQ(system->GetState().rayBudget, 0u);

    // Without rays, particles of that cell moving the same way still collide; one in a
    // cell nothing was found in passes through.
    const size_t sameCell = AddParticle(*system, Vector3f(0.3f, 0.05f, 0.3f), Vector3f(0, -5, 0));
    const size_t otherCell = AddParticle(*system, Vector3f(7.3f, 0.05f, 0.3f), Vector3f(0, -5, 0));
    const int32_t raysBefore = ground.raysCast;
    system->UpdateImmediate(false, 0.02f, false, 0);
    EXPECT_EQ(ground.raysCast, raysBefore);
    EXPECT_NEAR(p.velocity[sameCell].y, 5.0f, 1e-4f);
    EXPECT_NEAR(p.velocity[otherCell].y, -5.0f, 1e-4f);

    // A cell of no size holds nothing and traces nothing.
    system->GetCollisionModule().voxelSize = 0.0f;
    const size_t noCell = AddParticle(*system, Vector3f(0.3f, 0.05f, 0.3f), Vector3f(0, -5, 0));
    system->UpdateImmediate(false, 0.02f, false, 10);
    EXPECT_NEAR(p.velocity[noCell].y, -5.0f, 1e-4f);
}

TEST_F(ParticleCollisionTest, TheFramesRaysAreSharedByTheSystemsBelowTheHighestQuality)
{
    // Three medium systems of 100, 500 and 1000 particles share 900 rays: 300 each, the
    // 200 the first leaves go to the second.
    std::vector<ParticleSystem*> systems;
    for (int count : {100, 500, 1000})
    {
        ParticleSystem* system = NewCollider(kParticleCollisionWorld, kParticleCollisionMedium);
        for (int i = 0; i < count; ++i)
            AddParticle(*system, Vector3f(0, 10, 0), Vector3f(0, 0, 0));
        systems.push_back(system);
    }
    ParticleSystem* high = NewCollider(kParticleCollisionWorld, kParticleCollisionHigh);
    for (int i = 0; i < 7; ++i)
        AddParticle(*high, Vector3f(0, 10, 0), Vector3f(0, 0, 0));
    ParticleSystem* planes = NewCollider(kParticleCollisionPlanes, kParticleCollisionMedium);
    AddParticle(*planes, Vector3f(0, 10, 0), Vector3f(0, 0, 0));
    systems.push_back(high);
    systems.push_back(planes);
    ParticleSystem::SetCollisionBudgets(systems.data(), systems.size(), 900);
    EXPECT_EQ(systems[0]->GetCollisionBudget(), 100);
    EXPECT_EQ(systems[1]->GetCollisionBudget(), 500);
    EXPECT_EQ(systems[2]->GetCollisionBudget(), 300);
    EXPECT_EQ(high->GetCollisionBudget(), 7);
    EXPECT_EQ(planes->GetCollisionBudget(), 0);

    // Switched to the lowest quality, a system gets rays in the fifth frame counting the
    // switch, then every fifth; back at medium, in every frame again.
    ParticleSystem* low = systems[0];
    low->GetCollisionModule().quality = kParticleCollisionLow;
    std::string frames;
    for (int frame = 1; frame <= 11; ++frame)
    {
        ParticleSystem::SetCollisionBudgets(&low, 1, 900);
        frames += low->GetCollisionBudget() > 0 ? 'r' : '.';
    }
    EXPECT_EQ(frames, "....r....r.");
    low->GetCollisionModule().quality = kParticleCollisionMedium;
    ParticleSystem::SetCollisionBudgets(&low, 1, 900);
    EXPECT_EQ(low->GetCollisionBudget(), 100);
}

// Two systems cast no more rays than they were given, and successive frames walk through
// a system's particles, starting again at the front once past the end.
TEST_F(ParticleCollisionTest, TwoSystemsCastNoMoreRaysThanTheyShare)
{
    ParticleSystem* a = NewCollider(kParticleCollisionWorld, kParticleCollisionMedium);
    ParticleSystem* b = NewCollider(kParticleCollisionWorld, kParticleCollisionLow);
    for (ParticleSystem* system : {a, b})
    {
        system->GetSettings().moveWithTransform = false;
        for (int i = 0; i < 6; ++i)
            AddParticle(*system, Vector3f(static_cast<float>(i) * 3.0f, 10.0f, 0), Vector3f(0, -1, 0));
    }
    ParticleSystem* both[2] = {a, b};
    std::string rays, budgets;
    for (int frame = 1; frame <= 5; ++frame)
    {
        ParticleSystem::SetCollisionBudgets(both, 2, 5);
        const int32_t before = ground.raysCast;
        a->UpdateImmediate(false, 0.02f, false, a->GetCollisionBudget());
        b->UpdateImmediate(false, 0.02f, false, b->GetCollisionBudget());
        rays += std::to_string(ground.raysCast - before);
        budgets += std::to_string(a->GetCollisionBudget()) + std::to_string(b->GetCollisionBudget()) + " ";
    }
    // The low system shares only in the fifth frame; the medium one traces 0-4, 5, 0-4, 5, 0-2.
    EXPECT_EQ(budgets, "50 50 50 50 32 ");
    EXPECT_EQ(rays, "51515");
}

// World contacts are kept as events while the frame's updates run; after all of them,
// "OnParticleCollision" reaches the system's object and each receiver's once, however
// many particles hit it. Plane contacts make no events.
TEST_F(ParticleCollisionTest, CollisionMessagesFollowTheFrameOncePerReceiver)
{
    GameObject* rock = CreateGameObject("rock", "Transform", nullptr);
    auto* rockRecorder = static_cast<ParticleHitRecorder*>(AddComponent(*rock, ParticleHitRecorder::kClassID, nullptr, nullptr));
    ground.colliderID = rock->GetTransform()->GetInstanceID();
    ground.bodyID = rockRecorder->GetInstanceID();
    ParticleSystem* system = NewCollider(kParticleCollisionWorld);
    system->GetGameObject().SetName("sparks");
    AddComponent(system->GetGameObject(), ParticleHitRecorder::kClassID, nullptr, nullptr);
    system->GetCollisionModule().collisionMessages = true;
    for (int i = 0; i < 3; ++i)
        AddParticle(*system, Vector3f(static_cast<float>(i), 0.05f, 0), Vector3f(0, -6, 0));

    ParticleSystemManager::BeginUpdateAll();
    EXPECT_TRUE(ParticleHitRecorder::Log().empty()) << "nothing while the updates run";
    const dynamic_array<ParticleCollisionEvent>& filled = system->GetParticles().collisionEvents.Current();
    ASSERT_EQ(filled.size(), 3u);
    EXPECT_EQ(filled[0].colliderInstanceID, ground.colliderID);
    EXPECT_EQ(filled[0].receiverInstanceID, ground.bodyID);
    EXPECT_NEAR(filled[0].velocity.y, -6.0f, 1e-5f) << "the velocity before the response";
    ParticleSystemManager::EndUpdateAll();
    EXPECT_EQ(ParticleHitRecorder::Log(), (std::vector<std::string>{"sparks<-rock", "rock<-sparks"}));

    // A frame without contacts sends nothing more.
    ParticleHitRecorder::Log().clear();
    Frame(1.0 / 30.0);
    EXPECT_TRUE(ParticleHitRecorder::Log().empty());

    // A receiver that is gone gets nothing, and nothing is logged.
    AddParticle(*system, Vector3f(5, 0.05f, 0), Vector3f(0, -6, 0));
    ground.bodyID = 987654;
    LogCapture log;
    Frame(1.0 / 30.0);
    EXPECT_TRUE(ParticleHitRecorder::Log().empty());
    EXPECT_TRUE(log.Messages().empty());

    // Planes: contacts, but no events even with messages on.
    ParticleSystem* onPlane = NewCollider(kParticleCollisionPlanes);
    onPlane->GetCollisionModule().collisionMessages = true;
    UsePlane(*onPlane, rock);
    AddParticle(*onPlane, Vector3f(0, 0.05f, 0), Vector3f(0, -6, 0));
    onPlane->UpdateImmediate(false, 0.02f);
    EXPECT_NEAR(onPlane->GetParticles().velocity[0].y, 6.0f, 1e-4f);
    EXPECT_TRUE(onPlane->GetParticles().collisionEvents.Current().empty());

    // A script's Simulate delivers what it simulated as a frame does.
    ParticleHitRecorder::Log().clear();
    ground.bodyID = rockRecorder->GetInstanceID();
    AddParticle(*system, Vector3f(8, 0.05f, 0), Vector3f(0, -6, 0));
    system->Simulate(false, 0.02f);
    EXPECT_EQ(ParticleHitRecorder::Log(), (std::vector<std::string>{"sparks<-rock", "rock<-sparks"}));

    // Messages off: the event arrays go.
    system->Play();
    system->GetCollisionModule().collisionMessages = false;
    AddParticle(*system, Vector3f(9, 0.05f, 0), Vector3f(0, -6, 0));
    system->UpdateImmediate(false, 0.02f);
    EXPECT_FALSE(system->GetParticles().UsesCollisionEvents());
    EXPECT_EQ(system->GetParticles().collisionEvents.events[0].capacity(), 0u);
}

// Each contact fires the collision sub-emitters once: a target whose emission is a burst
// of 5 at time 0 and 10 a second gets 5 particles a contact.
TEST_F(ParticleCollisionTest, CollisionSubEmittersFireOncePerContact)
{
    ParticleSystem* target = NewEmitter(10.0f, 1.0f, 3);
    EmissionModule& emission = target->GetEmissionModule();
    emission.m_BurstCount = 1;
    emission.time[0] = 0.0f;
    emission.cnt[0] = emission.cntmax[0] = 5;
    ParticleSystem* system = NewCollider(kParticleCollisionWorld);
    SubModule& sub = system->GetSubModule();
    sub.enabled = true;
    sub.subEmitterCollision1 = PPtr<ParticleSystem>(target->GetInstanceID());
    AddParticle(*system, Vector3f(0, 0.05f, 0), Vector3f(0, -3, 0));
    AddParticle(*system, Vector3f(1, 0.05f, 0), Vector3f(0, -3, 0));
    AddParticle(*system, Vector3f(2, 3.0f, 0), Vector3f(0, -3, 0)); // still in the air
    ParticleSystemManager::BeginUpdateAll();
    ParticleSystemManager::EndUpdateAll();
    EXPECT_EQ(target->GetParticleCount(), 10u);
    EXPECT_TRUE(target->IsPlaying());
    // Born at the contacts, in world space.
    const ParticleSystemParticles& t = target->GetParticles();
    for (size_t i = 0; i < t.Count(); ++i)
        EXPECT_LT(std::fabs(t.position[i].y), 0.2f);
}
} // namespace

namespace
{
// The physics module's gravity, as the physics manager holds it.
class GravityOnly final : public IPhysics
{
public:
    Vector3f GetGravity() override
    {
        ++queries;
        return gravity;
    }
    Vector3f gravity = Vector3f(0.0f, -2.0f, 0.0f);
    int queries = 0;
};

class ParticleGravityTest : public ParticleTest
{
protected:
    void TearDown() override
    {
        SetIPhysics(nullptr);
        particles::ResetGravityWarning();
        ParticleTest::TearDown();
    }
    static std::vector<std::string> GravityWarnings(const LogCapture& log)
    {
        std::vector<std::string> found;
        for (const LogCapture::Message& m : log.messages())
            if (m.text.find("gravityModifier") != std::string::npos)
                found.push_back(m.text);
        return found;
    }
};

TEST_F(ParticleGravityTest, ParticlesFallWithThePhysicsModulesGravity)
{
    GravityOnly physics;
    SetIPhysics(&physics);
    LogCapture log;
    ParticleSystem* system = NewEmitter(50.0f, 5.0f);
    system->GetInitialModule().gravityModifier = 1.5f;
    system->GetInitialModule().startSpeed.SetConstant(0.0f);
    system->GetShapeModule().enabled = false;
    // Simulated in a space turned a quarter about z: the world's down is the system's -x.
    Transform* transform = static_cast<Transform*>(system->GetGameObject().GetTransform());
    transform->SetLocalEulerAngles(Vector3f(0, 0, 90));
    system->Play();
    Step(*system, 0.02f, 25);
    ASSERT_GT(system->GetParticleCount(), 10u);
    const ParticleSystemParticles& p = system->GetParticles();
    for (size_t i = 0; i < p.Count(); ++i)
    {
        const float age = p.agePercent[i] * 0.01f / p.invStartLifetime[i];
        EXPECT_NEAR(p.velocity[i].x, -3.0f * age, 0.031f) << i;
        EXPECT_NEAR(p.velocity[i].y, 0.0f, 1e-4f) << i;
    }
    EXPECT_GT(physics.queries, 0);
    EXPECT_TRUE(GravityWarnings(log).empty());

    // Without gravity the module is not asked.
    const int asked = physics.queries;
    system->GetInitialModule().gravityModifier = 0.0f;
    Step(*system, 0.02f, 3);
    EXPECT_EQ(physics.queries, asked);
}

TEST_F(ParticleGravityTest, OnlyWithoutAPhysicsModuleTheDefaultIsUsedAndSaidOnce)
{
    particles::ResetGravityWarning();
    LogCapture log;
    ParticleSystem* system = NewEmitter(50.0f, 5.0f);
    system->GetInitialModule().gravityModifier = 1.0f;
    system->GetSettings().moveWithTransform = false;
    const Vector3f g = system->GetInitialModule().GetGravity(system->GetSettings(), system->GetState());
    EXPECT_EQ(g.y, -9.81f);
    system->GetInitialModule().GetGravity(system->GetSettings(), system->GetState());
    ASSERT_EQ(GravityWarnings(log).size(), 1u);
    EXPECT_EQ(GravityWarnings(log)[0], kParticleGravityStrippedWarning);

    // With the module: its gravity, and nothing said.
    particles::ResetGravityWarning();
    GravityOnly physics;
    physics.gravity = Vector3f(1.0f, -2.0f, 0.5f);
    SetIPhysics(&physics);
    system->GetInitialModule().gravityModifier = 2.0f;
    const Vector3f h = system->GetInitialModule().GetGravity(system->GetSettings(), system->GetState());
    EXPECT_EQ(h.x, 2.0f);
    EXPECT_EQ(h.y, -4.0f);
    EXPECT_EQ(h.z, 1.0f);
    EXPECT_EQ(GravityWarnings(log).size(), 1u);
}
} // namespace
