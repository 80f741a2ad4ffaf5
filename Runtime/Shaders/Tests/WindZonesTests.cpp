// Wind zones (directional and spherical) and the tree wind manager's frame: which winds
// are pointed, which only keep time, and the global wind computed once per update time;
// the start-up names, pools and slots of the wind and terrain renderers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Memory/MemoryPool.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/TerrainShaderNames.h"
#include "Runtime/Shaders/WindZones.h"

namespace
{
void RegisterTransform()
{
    Transform::RegisterClassAndHooks();
}

// A wind that notes every call made on it.
class RecordingWind : public ITreeWind
{
public:
    explicit RecordingWind(const Vector3f& own = Vector3f(1, 0, 0)) : direction(own) {}
    void SetDirectionAndStrength(const Vector3f& d, float s) override
    {
        direction = d;
        strength = s;
        calls.push_back("point");
    }
    void SetTime(float t) override
    {
        time = t;
        calls.push_back("time");
    }
    void Advance(bool enabled, float t) override
    {
        time = t;
        calls.push_back(enabled ? "advance" : "advance off");
    }
    Vector3f GetDirection() const override { return direction; }

    Vector3f direction;
    float strength = -1.0f;
    float time = -1.0f;
    std::vector<std::string> calls;
};

class WindTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitializeObjectModel();
        RegisterClassCallbacks(Transform::kClassID, &RegisterTransform, nullptr, nullptr, nullptr);
        InitializeEngineClasses();
        // The real start-up: the zone list (order 0) and the manager (order 1). The registry
        // runs each init once per process; a later test of the process makes the manager
        // that the test before it removed.
        InitCleanupRegistry::RunInits();
        InitSpeedTreeWind();
        ASSERT_NE(GetWindZoneList(), nullptr);
        ASSERT_NE(GetSpeedTreeWindManager(), nullptr);
    }
    void TearDown() override
    {
        zones.clear();
        dynamic_array<Object*> objects(kMemTempAlloc);
        FindLoadedObjectsOfClass(kClassIDObject, objects, false);
        for (Object* object : objects)
            DestroyObject(object);
        CleanupSpeedTreeWind();
        RunClassCleanupCallbacks();
        CleanupObjectModel();
    }

    WindZone& AddZone(int32_t mode, const Vector3f& position, float strength, float radius = 10.0f,
                      const Quaternionf& rotation = Quaternionf::identity)
    {
        auto* transform =
            static_cast<Transform*>(CreateObjectOfClass(Transform::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        transform->SetLocalPosition(position);
        transform->SetLocalRotation(rotation);
        zones.push_back(std::make_unique<WindZone>());
        WindZone& zone = *zones.back();
        zone.transform = transform;
        zone.mode = mode;
        zone.windMain = strength;
        zone.radius = radius;
        GetWindZoneList()->Add(zone.node);
        return zone;
    }

    static void ExpectVector(const Vector3f& actual, const Vector3f& expected)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-5f);
        EXPECT_NEAR(actual.y, expected.y, 1e-5f);
        EXPECT_NEAR(actual.z, expected.z, 1e-5f);
    }

    std::vector<std::unique_ptr<WindZone>> zones;
};

TEST_F(WindTest, ZonesBlowByModeAndReach)
{
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 2, 1));
    // No zones: nothing blows.
    ExpectVector(ComputeWindAtBox(box, kWindZoneDirectional), Vector3f(0, 0, 0));

    // A directional zone blows along its forward axis wherever it stands.
    AddZone(kWindZoneDirectional, Vector3f(100, 5, -40), 2.0f, 10.0f,
            AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707964f));
    ExpectVector(ComputeWindAtBox(box, kWindZoneDirectional), Vector3f(2, 0, 0));
    ExpectVector(ComputeWindAtBox(box, kWindZoneSpherical), Vector3f(0, 0, 0));

    // A spherical zone 5 from the box's face: radius 5.01 reaches it with full strength
    // (towards the point half way up the box's top half), radius 5 does not.
    WindZone& sphere = AddZone(kWindZoneSpherical, Vector3f(6, 1, 0), 3.0f, 5.01f);
    WindForce force;
    ASSERT_TRUE(WindZone::ComputeWindForce(sphere, box, force));
    EXPECT_FLOAT_EQ(3.0f, force.strength);
    ExpectVector(force.direction, Vector3f(-1, 0, 0));
    sphere.radius = 5.0f;
    EXPECT_FALSE(WindZone::ComputeWindForce(sphere, box, force));
    sphere.radius = 0.0f;
    EXPECT_FALSE(WindZone::ComputeWindForce(sphere, box, force));
    // A zone gone from the scene leaves the list.
    zones.pop_back();
    ExpectVector(ComputeWindAtBox(box, kWindZoneSpherical), Vector3f(0, 0, 0));
}

TEST_F(WindTest, OpposingDirectionalZonesSumToTheGlobalWind)
{
    SpeedTreeWindManager& manager = *GetSpeedTreeWindManager();
    AddZone(kWindZoneDirectional, Vector3f(0, 0, 0), 1.0f);
    AddZone(kWindZoneDirectional, Vector3f(0, 0, 0), 2.0f, 10.0f, AxisAngleToQuaternion(Vector3f(0, 1, 0), 3.1415927f));
    RecordingWind wind;
    manager.AddSharedWind(&wind);
    manager.Update(1.0f);
    ExpectVector(manager.GetGlobalWind(), Vector3f(0, 0, -1));
    ExpectVector(wind.direction, Vector3f(0, 0, -1));
    EXPECT_FLOAT_EQ(1.0f, wind.strength);
    EXPECT_EQ(wind.calls, (std::vector<std::string>{"point", "advance"}));
    EXPECT_FLOAT_EQ(1.0f, wind.time);
}

TEST_F(WindTest, WithoutZonesWindsKeepTheirDirectionAndCleanOnesOnlyKeepTime)
{
    SpeedTreeWindManager& manager = *GetSpeedTreeWindManager();
    RecordingWind shared(Vector3f(0, 0, 1));
    RecordingWind local(Vector3f(0, 1, 0));
    manager.AddSharedWind(&shared);
    LocalTreeWind* record = manager.AddLocalWind(&local, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(GetSpeedTreeLocalWindPool()->OwnsBlock(record));

    manager.Update(0.5f);
    ExpectVector(manager.GetGlobalWind(), Vector3f(0, 0, 0));
    ExpectVector(shared.direction, Vector3f(0, 0, 1));
    EXPECT_EQ(0.0f, shared.strength);
    ExpectVector(local.direction, Vector3f(0, 1, 0));
    EXPECT_EQ(0.0f, local.strength);

    // Clean now: only their time moves.
    shared.calls.clear();
    local.calls.clear();
    manager.Update(0.75f);
    EXPECT_EQ(shared.calls, std::vector<std::string>{"time"});
    EXPECT_EQ(local.calls, std::vector<std::string>{"time"});
    EXPECT_FLOAT_EQ(0.75f, local.time);

    // A local wind also feels the spherical zones over its bounds.
    AddZone(kWindZoneSpherical, Vector3f(0, 0, 3), 4.0f, 5.0f);
    manager.MarkAllDirty();
    manager.Update(1.0f);
    EXPECT_FLOAT_EQ(4.0f, local.strength);
    ExpectVector(local.direction, NormalizeSafe(Vector3f(0, 0.5f, -3)));
    EXPECT_EQ(0.0f, shared.strength);
    manager.RemoveLocalWind(record);
    EXPECT_TRUE(manager.GetLocalWinds().empty());
}

TEST_F(WindTest, TheGlobalWindIsComputedOncePerUpdateTime)
{
    SpeedTreeWindManager& manager = *GetSpeedTreeWindManager();
    manager.Update(1.0f);
    ExpectVector(manager.GetGlobalWind(), Vector3f(0, 0, 0));
    // A zone added between two queries of the same update time is not seen yet ...
    AddZone(kWindZoneDirectional, Vector3f(0, 0, 0), 1.0f);
    ExpectVector(manager.GetGlobalWind(), Vector3f(0, 0, 0));
    // ... the next frame's time computes it anew.
    manager.Update(2.0f);
    ExpectVector(manager.GetGlobalWind(), Vector3f(0, 0, 1));
    // The player loop's hook advances the manager with the frame's time.
    RecordingWind wind;
    manager.AddSharedWind(&wind);
    SpeedTreeWindUpdateHook(3.0);
    EXPECT_FLOAT_EQ(3.0f, wind.time);
    manager.RemoveSharedWind(&wind);
    EXPECT_TRUE(manager.GetSharedWinds().empty());
}

TEST_F(WindTest, StartUpNamesHashesPoolsAndSlots)
{
    const SpeedTreeWindPropertyNames& wind = GetSpeedTreeWindPropertyNames();
    EXPECT_STREQ("_WindEnabled", FastPropertyName::GetName(wind.windEnabled));
    EXPECT_STREQ("_ST_WindFrondRipple", FastPropertyName::GetName(wind.windFrondRipple));
    EXPECT_STREQ("_ST_WindAnimation", FastPropertyName::GetName(wind.windAnimation));
    EXPECT_NE(0u, GetSpeedTreeWindFullLayoutHash());
    EXPECT_NE(0u, GetSpeedTreeWindReducedLayoutHash());
    EXPECT_NE(GetSpeedTreeWindFullLayoutHash(), GetSpeedTreeWindReducedLayoutHash());
    EXPECT_EQ(1904, GetSpeedTreeLocalWindPool()->GetBlockSize());

    // Interned ids: the same name from several modules is one id.
    EXPECT_EQ(GetTerrainMainTexPropertyName(), GetTerrainDetailPropertyNames().mainTex);
    EXPECT_EQ(GetTerrainMainTexPropertyName(), GetTerrainSplatPropertyNames().mainTex);
    EXPECT_EQ(GetTerrainTreePropertyNames().windQuality, GetTerrainTreePropertyNames().qualityWindQuality);
    EXPECT_EQ(GetTerrainTreePropertyNames().windEnabled, wind.windEnabled);
    EXPECT_STREQ("_Smoothness3", FastPropertyName::GetName(GetTerrainSplatPropertyNames().smoothnessN[3]));
    EXPECT_STREQ("_TreeBillboardDistances",
                 FastPropertyName::GetName(GetTerrainTreePropertyNames().billboardDistances));
    EXPECT_STREQ("_CameraUp", FastPropertyName::GetName(GetTerrainDetailPropertyNames().cameraUp));

    MemoryPool* pool = GetQuadTreeNodeRendererPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(264, pool->GetBlockSize());
    EXPECT_EQ(kMemTerrain, pool->GetMemoryLabel());
    for (int i = 0; i < kTerrainBufferSlotCount; ++i)
    {
        ASSERT_NE(GetTerrainBufferSlot(i), nullptr);
        EXPECT_EQ(0, GetTerrainBufferSlot(i)->count);
        EXPECT_EQ(nullptr, GetTerrainBufferSlot(i)->buffer);
    }
    EXPECT_EQ(nullptr, GetTerrainBufferSlot(kTerrainBufferSlotCount));

    const Vector3f* offsets = GetTerrainNeighbourOffsets();
    ExpectVector(offsets[0], Vector3f(-1, 0, 1));
    ExpectVector(offsets[4], Vector3f(0, 0, 0));
    ExpectVector(offsets[8], Vector3f(1, 0, -1));

    // Shutdown frees them (the leak check sees the rest).
    CleanupTerrainRendererStartup();
    EXPECT_EQ(nullptr, GetQuadTreeNodeRendererPool());
    EXPECT_EQ(nullptr, GetTerrainBufferSlot(0));
}
} // namespace
