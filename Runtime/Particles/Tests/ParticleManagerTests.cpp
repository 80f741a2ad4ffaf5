#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Shaders/WindZones.h"

using namespace particles_test;

namespace
{
TEST_F(ParticleManagerTest, ListedSystemsAreUpdatedOnceAFrameUntilStoppedAndEmpty)
{
    ASSERT_GT(time->GetDeltaTime(), 0.0f);
    ParticleSystem* a = NewEmitter(30.0f, 0.5f, 1);
    ParticleSystem* b = NewEmitter(30.0f, 0.5f, 2);
    b->GetCollisionModule().enabled = true; // completed before the update phase returns
    a->Play();
    b->Play();
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 2);
    for (int i = 0; i < 15; ++i)
        Frame(1.0 / 30.0);
    EXPECT_GT(a->GetParticleCount(), 5u);
    EXPECT_GT(b->GetParticleCount(), 5u);
    EXPECT_TRUE(a->GetRenderer()->GetStoredBounds().Contains(a->GetParticles().position[0]));

    a->Stop();
    for (int i = 0; i < 30; ++i)
        Frame(1.0 / 30.0);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_EQ(a->GetParticleCount(), 0u);
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 1);
    EXPECT_TRUE(b->IsPlaying());
}

TEST_F(ParticleManagerTest, APausedFrameStartsNothing)
{
    ParticleSystem* a = NewEmitter(30.0f, 2.0f, 1);
    a->Play();
    Frame(0.1);
    const size_t count = a->GetParticleCount();
    const float systemTime = a->GetState().systemTime;
    time->SetTimeScale(0.0f);
    Frame(0.1);
    EXPECT_EQ(a->GetParticleCount(), count);
    EXPECT_EQ(a->GetState().systemTime, systemTime);
}
} // namespace

namespace
{
// A parent whose particles die after a fifth of a second, each handing five particles to
// a death target through the target's burst at time 0.
class SubEmitterTest : public ParticleManagerTest
{
protected:
    ParticleSystem* MakeDeathPair(ParticleSystem*& target)
    {
        target = NewEmitter(0.0f, 5.0f, 3);
        EmissionModule& burst = target->GetEmissionModule();
        burst.m_BurstCount = 1;
        burst.time[0] = 0.0f;
        burst.cnt[0] = burst.cntmax[0] = 5;
        ParticleSystem* parent = NewEmitter(10.0f, 0.2f, 4);
        parent->GetSubModule().enabled = true;
        parent->GetSubModule().subEmitterDeath1 = PPtr<ParticleSystem>(target->GetInstanceID());
        return parent;
    }
};

TEST_F(SubEmitterTest, DeathTargetsReceiveParticlesWhereParentsDie)
{
    for (bool deferred : {false, true})
    {
        ParticleSystem* target = nullptr;
        ParticleSystem* parent = MakeDeathPair(target);
        parent->Play();
        if (deferred)
        {
            // The frame's phase: the parent runs as a job and its hand-offs wait for the flush.
            for (int i = 0; i < 12; ++i)
                Frame(1.0 / 30.0);
        }
        else
        {
            Step(*parent, 1.0f / 30.0f, 12);
            Step(*target, 0.0f, 1); // merges what was handed over
        }
        const size_t born = parent->GetParticleCount();
        ASSERT_GT(born, 0u);
        // Some parents have died by now, five target particles each.
        EXPECT_GT(target->GetParticleCount(), 0u) << deferred;
        EXPECT_EQ(target->GetParticleCount() % 5, 0u) << deferred;
        EXPECT_TRUE(target->IsPlaying()) << "a receiver plays until its particles died";
        EXPECT_TRUE(target->IsStopping());
        DestroyObject(parent->GetGameObjectPtr());
        DestroyObject(target->GetGameObjectPtr());
    }
}

// A birth target emits from every living parent particle at its own rate over time: 20 a
// second from each of the parents born over half a second (about 30 in all), none once
// the sub-emitter is switched off.
TEST_F(SubEmitterTest, BirthTargetsEmitFromLivingParentsAtTheirRate)
{
    for (bool enabled : {true, false})
    {
        ParticleSystem* target = NewEmitter(20.0f, 5.0f, 5);
        ParticleSystem* parent = NewEmitter(10.0f, 2.0f, 6);
        parent->GetSubModule().enabled = enabled;
        parent->GetSubModule().subEmitterBirth = PPtr<ParticleSystem>(target->GetInstanceID());
        parent->Play();
        Step(*parent, 1.0f / 30.0f, 15);
        Step(*target, 0.0f, 1); // merges what was handed over
        ASSERT_GE(parent->GetParticleCount(), 4u);
        if (enabled)
        {
            EXPECT_GE(target->GetParticleCount(), 15u);
            EXPECT_LE(target->GetParticleCount(), 60u);
            EXPECT_TRUE(target->IsPlaying());
        }
        else
            EXPECT_EQ(target->GetParticleCount(), 0u) << "a switched-off sub-emitter hands nothing over";
        DestroyObject(parent->GetGameObjectPtr());
        DestroyObject(target->GetGameObjectPtr());
    }
}

TEST_F(SubEmitterTest, ATargetThatIsGoneIsSkipped)
{
    ParticleSystem* target = nullptr;
    ParticleSystem* parent = MakeDeathPair(target);
    parent->Play();
    DestroyObject(target->GetGameObjectPtr());
    for (int i = 0; i < 12; ++i)
        Frame(1.0 / 30.0);
    EXPECT_GT(parent->GetParticleCount(), 0u);
}
} // namespace

namespace
{
// Systems whose renderer goes out of sight leave the frame's update and are caught up when
// it comes back.
class ParticleCullingTest : public ParticleManagerTest
{
protected:
    // A looping emitter of the given cycle length, played and run for a few frames.
    ParticleSystem* PlayedEmitter(float length, bool looping, float lifetime = 1.0f)
    {
        ParticleSystem* system = NewEmitter(10.0f, lifetime, 5);
        system->GetSettings().lengthInSec = length;
        system->GetSettings().looping = looping;
        system->Play();
        for (int i = 0; i < 9; ++i)
            Frame(1.0 / 30.0);
        // The renderer, enabled by the system's first bounds, joins the renderer scene as
        // a frame's culling would have it.
        Renderer::ProcessPendingRenderers(true);
        return system;
    }
    // Frames of 0.1 s spanning the given seconds.
    void Wait(double seconds)
    {
        for (int i = 0; i < static_cast<int>(seconds * 10.0 + 0.5); ++i)
            Frame(0.1);
    }
};

TEST_F(ParticleCullingTest, ACulledLoopingSystemLeavesTheUpdateAndReturnsFastForwardedByTheElapsedTimeInItsCycle)
{
    ParticleSystem* system = PlayedEmitter(5.0f, true);
    ASSERT_TRUE(system->GetState().supportsProcedural);
    ASSERT_TRUE(system->GetRenderer()->IsInScene());
    system->GetRenderer()->BecameInvisible();
    EXPECT_TRUE(system->GetState().culled);
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 0);
    const float before = system->GetState().systemTime;
    const size_t countBefore = system->GetParticleCount();

    Wait(12.5);
    EXPECT_EQ(before, system->GetState().systemTime) << "simulated while culled";
    EXPECT_EQ(countBefore, system->GetParticleCount());

    system->GetRenderer()->BecameVisible();
    EXPECT_FALSE(system->GetState().culled);
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 1);
    EXPECT_TRUE(system->IsPlaying());
    // 12.5 s in a 5 s cycle is 2.5 s on.
    EXPECT_NEAR(std::fmod(before + 2.5f, 5.0f), system->GetState().systemTime, 0.03f);
    // A second of lifetime at ten a second.
    EXPECT_NEAR(10.0, static_cast<double>(system->GetParticleCount()), 1.0);
}

TEST_F(ParticleCullingTest, ASystemCulledForDaysReturnsWithinOneCycle)
{
    ParticleSystem* system = PlayedEmitter(5.0f, true);
    const float before = system->GetState().systemTime;
    system->GetRenderer()->BecameInvisible();
    // A frame's game time is clamped: the days pass in the cull time instead.
    system->GetState().cullTime -= 3.0 * 86400.0 + 2.25;
    system->GetRenderer()->BecameVisible();
    EXPECT_NEAR(std::fmod(before + 2.25f, 5.0f), system->GetState().systemTime, 0.05f);
    // A second of lifetime at ten a second.
    EXPECT_NEAR(10.0, static_cast<double>(system->GetParticleCount()), 1.0);
}

TEST_F(ParticleCullingTest, ALongCycleIsCaughtUpByRebuildingItsLastLifetime)
{
    // A 1000 s cycle away for 600 s: the clock moves on by 600 s, and only the last
    // second of emission is made (and shows), from its records.
    ParticleSystem* system = PlayedEmitter(1000.0f, true);
    const float before = system->GetState().systemTime;
    system->GetRenderer()->BecameInvisible();
    system->GetState().cullTime -= 600.0;
    system->GetRenderer()->BecameVisible();
    EXPECT_NEAR(before + 600.0f, system->GetState().systemTime, 0.05f);
    EXPECT_NEAR(10.0, static_cast<double>(system->GetParticleCount()), 1.0);
    for (size_t i = 0; i < system->GetParticleCount(); ++i)
        EXPECT_LE(system->GetParticles().agePercent[i], 100.0f) << i;
    EXPECT_FALSE(system->GetState().emissionRecords.empty());
}

TEST_F(ParticleCullingTest, AReturnWhoseFixedStepNoLongerMovesTheClockSaysSoAndComesBackEmpty)
{
    ParticleSystem* system = PlayedEmitter(100000.0f, true);
    system->GetRenderer()->BecameInvisible();
    ASSERT_TRUE(system->GetState().culled);
    // Late in a cycle of a day and more, with the finest fixed step: past 65536 s a float
    // clock moves by at least 1/128 s, so a step of 0.0001 s is lost.
    time->SetFixedDeltaTime(0.0001f);
    system->GetState().systemTime = 99990.0f;
    system->GetState().cullTime -= 5.0;
    meshes_test::RenderingLog().clear();
    system->GetRenderer()->BecameVisible();
    const std::vector<std::string>& log = meshes_test::RenderingLog();
    EXPECT_NE(log.end(), std::find_if(log.begin(), log.end(), [](const std::string& line) {
                  return line.find("Precision issue while prewarming particle system") != std::string::npos;
              }));
    EXPECT_EQ(0u, system->GetParticleCount());
    EXPECT_FALSE(system->IsPlaying());
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 0);
}

TEST_F(ParticleCullingTest, ANonLoopingSystemThatFinishedWhileCulledComesBackEmptyAndStopped)
{
    ParticleSystem* system = PlayedEmitter(2.0f, false);
    ASSERT_GT(system->GetParticleCount(), 0u);
    system->GetRenderer()->BecameInvisible();
    Wait(4.0); // duration 2 s plus lifetime 1 s are over
    system->GetRenderer()->BecameVisible();
    EXPECT_EQ(0u, system->GetParticleCount());
    EXPECT_FALSE(system->IsPlaying());
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 0);
}

TEST_F(ParticleCullingTest, ASystemStoppedWhileCulledEmitsUntilItsStopAndKeepsStopping)
{
    ParticleSystem* system = PlayedEmitter(5.0f, true);
    system->GetRenderer()->BecameInvisible();
    Wait(1.0);
    system->Stop();
    Wait(0.5);
    system->GetRenderer()->BecameVisible();
    // Emitted up to the stop, then half a second without: the last half second of
    // emission is alive (lifetime 1 s).
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_TRUE(system->GetState().stopping);
    EXPECT_NEAR(5.0, static_cast<double>(system->GetParticleCount()), 1.0);
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 1);
    // It runs empty and stops as any stopping system does.
    Wait(1.5);
    EXPECT_FALSE(system->IsPlaying());
    EXPECT_EQ(0u, system->GetParticleCount());
}

TEST_F(ParticleCullingTest, PlayWhileCulledKeepsTheSystemOutOfTheUpdateUntilItIsSeen)
{
    ParticleSystem* system = PlayedEmitter(5.0f, true);
    system->GetRenderer()->BecameInvisible();
    system->Stop();
    Wait(2.0);
    system->Play();
    EXPECT_TRUE(system->IsPlaying());
    EXPECT_TRUE(system->GetState().culled);
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 0);
    Wait(0.5);
    system->GetRenderer()->BecameVisible();
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 1);
    // Restarted at the Play: half a second of its new cycle.
    EXPECT_NEAR(0.5, system->GetState().systemTime, 0.05);
    EXPECT_NEAR(5.0, static_cast<double>(system->GetParticleCount()), 1.0);
}

TEST_F(ParticleCullingTest, PlayAfterTheSettingsChangedWhileCulledRunsTheSystemAndItsReturnAddsNoTime)
{
    ParticleSystem* system = PlayedEmitter(5.0f, true);
    system->GetRenderer()->BecameInvisible();
    ASSERT_TRUE(system->GetState().culled);
    system->GetState().settingsChanged = true; // a script changed a module meanwhile
    system->Play();
    EXPECT_FALSE(system->GetState().culled);
    EXPECT_EQ(ParticleSystemManager::GetListedCount(), 1);
    const float before = system->GetState().systemTime;
    Wait(1.0);
    system->GetRenderer()->BecameVisible();
    EXPECT_NEAR(before + 1.0f, system->GetState().systemTime, 0.05f);
}

TEST_F(ParticleCullingTest, SystemsThatCannotBeRebuiltInClosedFormAreNeverCulled)
{
    for (const ProceduralBlocker& c : ProceduralBlockers())
    {
        ParticleSystem* system = NewEmitter(10.0f, 1.0f, 5);
        c.change(*system);
        system->Play();
        Frame(1.0 / 30.0);
        Renderer::ProcessPendingRenderers(true);
        system->GetRenderer()->BecameInvisible();
        EXPECT_FALSE(system->GetState().culled) << c.what;
        system->Stop();
        system->Clear(false, false);
    }
    // Curves within eight pieces, and a force that does not change per frame, still allow it.
    ParticleSystem* system = NewEmitter(10.0f, 1.0f, 5);
    ForceModule& force = system->GetForceModule();
    force.enabled = true;
    force.y.minMaxState = kMMCTwoCurves;
    for (AnimationCurve* curve : {&force.y.maxCurve, &force.y.minCurve})
    {
        *curve = AnimationCurve();
        for (int k = 0; k < 8; ++k)
            curve->AddKey(AnimationCurve::Key(k / 7.0f, static_cast<float>(k)));
    }
    system->Play();
    Frame(1.0 / 30.0);
    Renderer::ProcessPendingRenderers(true);
    system->GetRenderer()->BecameInvisible();
    EXPECT_TRUE(system->GetState().culled);
}
} // namespace

namespace
{
// The wind a particle system reads blows in gusts over the zone's main strength, at the
// time manager's time since the scene loaded.
class ParticleWindPulseTest : public ParticleManagerTest
{
};

TEST_F(ParticleWindPulseTest, TheGustsFollowTheZonesPulseAtTheGameTime)
{
    const double pi = 3.14159265358979;
    struct Case
    {
        float magnitude;
        float frequency;
        double time;
        float expected; // for windMain 2
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0.7, 2.0f},                    // no pulse: steady
        {0.5f, 0.0f, 0.7, 2.0f * (0.5f * 0.999f + 1.0f)}, // no frequency: the peak of the three waves
        {0.5f, 1.0f, 1.0, 2.0f * (0.5f * static_cast<float>((std::cos(pi) + std::cos(0.375 * pi) + std::cos(0.05 * pi)) * 0.333) + 1.0f)},
        {1.0f, 0.25f, 6.0, 2.0f * (static_cast<float>((std::cos(1.5 * pi) + std::cos(0.5625 * pi) + std::cos(0.075 * pi)) * 0.333) + 1.0f)},
    };
    for (const Case& c : cases)
    {
        WindZone zone;
        zone.windMain = 2.0f;
        zone.pulseMagnitude = c.magnitude;
        zone.pulseFrequency = c.frequency;
        EXPECT_NEAR(c.expected, WindZonePulseStrength(zone, c.time), 1e-5f) << c.magnitude << " " << c.frequency;
    }

    // A system's update fills its cache with the strength at the game time.
    // The zone list is made by the start-up registry, as in the player.
    InitCleanupRegistry::RunInits();
    ASSERT_NE(nullptr, GetWindZoneList());
    GameObject* holder = CreateGameObject("wind", "Transform", nullptr);
    WindZone zone;
    zone.transform = static_cast<Transform*>(holder->GetTransform());
    zone.windMain = 2.0f;
    zone.pulseMagnitude = 0.5f;
    zone.pulseFrequency = 1.0f;
    GetWindZoneList()->Add(zone.node);
    ParticleSystemRuntimeState state;
    ExternalForcesModule::FillWindZoneCache(state);
    ASSERT_EQ(1u, state.windZoneCache.size());
    EXPECT_NEAR(WindZonePulseStrength(zone, time->GetTimeSinceSceneLoad()), state.windZoneCache[0].strength, 1e-6f);
    EXPECT_NE(2.0f, state.windZoneCache[0].strength);
    zone.node.Unlink();
}
} // namespace
