#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Meshes/Tests/MeshRenderingTestSupport.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Time/TimeManager.h"

namespace particles_test
{
// The mesh rendering fixture with the particle classes registered as start-up does,
// and a helper that puts a system (and its renderer) on a new game object.
class ParticleTest : public meshes_test::MeshRenderingTest
{
protected:
    // Drawing runs geometry jobs.
    void SetUp() override
    {
        if (!JobSystemExists())
        {
            CreateJobSystem("ParticleTestJobs", "ParticleTestWorker", 3);
            ownsJobSystem = true;
        }
        MeshRenderingTest::SetUp();
    }
    void TearDown() override
    {
        MeshRenderingTest::TearDown();
        if (ownsJobSystem)
            DestroyJobSystem();
    }

    void RegisterMoreClasses() override
    {
        RegisterClassCallbacks(ParticleSystem::kClassID, &RegisterParticleSystemClass, &ParticleSystem::InitializeClass,
                               nullptr, &ParticleSystem::CleanupClass);
        RegisterClassCallbacks(ParticleSystemRenderer::kClassID, &RegisterParticleSystemRendererClass, nullptr, nullptr,
                               nullptr);
    }

    ParticleSystem* NewSystem(bool withRenderer = true, const char* name = "smoke")
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        ParticleSystem* system =
            static_cast<ParticleSystem*>(AddComponent(*go, ParticleSystem::kClassID, nullptr, nullptr));
        if (withRenderer)
            AddComponent(*go, ParticleSystemRenderer::kClassID, nullptr, nullptr);
        return system;
    }

    // A system that emits rate particles per second of lifetime seconds, seeded.
    ParticleSystem* NewEmitter(float rate, float lifetime, uint32_t seed = 7)
    {
        ParticleSystem* system = NewSystem();
        system->GetSettings().randomSeed = seed;
        system->GetSettings().playOnAwake = false;
        system->GetEmissionModule().rate.SetConstant(rate);
        system->GetInitialModule().startLifetime.SetConstant(lifetime);
        system->GetInitialModule().CheckConsistency();
        // Woken systems play on awake: stopped and emptied so that the test's Play starts
        // afresh with the seed set here.
        system->Stop();
        system->Clear(false, false);
        return system;
    }

    static void Step(ParticleSystem& system, float dt, int count)
    {
        for (int i = 0; i < count; ++i)
            system.UpdateImmediate(false, dt);
    }

    bool ownsJobSystem = false;
};

// The clock the time manager of ParticleManagerTest reads.
inline double& FakeNow()
{
    static double now = 100.0;
    return now;
}
inline double FakeClock()
{
    return FakeNow();
}

// The frame's particle phase over a time manager that follows a fake clock: updates run
// as jobs on the workers and are completed by the end of the phase.
class ParticleManagerTest : public ParticleTest
{
protected:
    void RegisterMoreClasses() override
    {
        ParticleTest::RegisterMoreClasses();
        RegisterClassCallbacks(TimeManager::kClassID, &RegisterClass<TimeManager>, nullptr, nullptr, nullptr);
    }
    void SetUp() override
    {
        FakeNow() = 100.0;
        SetTimeManagerClock(&FakeClock);
        ParticleTest::SetUp();
        time = static_cast<TimeManager*>(
            CreateObjectOfClass(TimeManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        SetGameManager(kTimeManagerManagerSlot, time);
        time->ResetTime(true);
        Frame(0.0, false);
        Frame(1.0 / 30.0, false);
    }
    void TearDown() override
    {
        SetGameManager(kTimeManagerManagerSlot, nullptr);
        ParticleTest::TearDown();
        SetTimeManagerClock(nullptr);
    }
    // One frame: the clock moves on, then the particle phase as the player loop runs it.
    void Frame(double gap, bool particles = true)
    {
        FakeNow() += gap;
        time->Update();
        if (!particles)
            return;
        ParticleSystemManager::BeginUpdateAll();
        ParticleSystemManager::EndUpdateAll();
    }

    TimeManager* time = nullptr;
};
// Settings that each keep a system from being simulated in closed form (and so from
// being culled), one change per case, applied to an emitter with a renderer.
struct ProceduralBlocker
{
    const char* what;
    void (*change)(ParticleSystem&);
};
inline const std::vector<ProceduralBlocker>& ProceduralBlockers()
{
    static const std::vector<ProceduralBlocker> blockers = {
        {"world simulation", [](ParticleSystem& s) { s.GetSettings().moveWithTransform = false; }},
        {"emission by distance", [](ParticleSystem& s) { s.GetEmissionModule().m_Type = 1; }},
        {"external forces", [](ParticleSystem& s) { s.GetExternalForcesModule().enabled = true; }},
        {"velocity limit", [](ParticleSystem& s) { s.GetClampVelocityModule().enabled = true; }},
        {"rotation by speed", [](ParticleSystem& s) { s.GetRotationBySpeedModule().enabled = true; }},
        {"collision", [](ParticleSystem& s) { s.GetCollisionModule().enabled = true; }},
        {"sub-emitters", [](ParticleSystem& s) { s.GetSubModule().enabled = true; }},
        {"force randomized per frame",
         [](ParticleSystem& s) {
             s.GetForceModule().enabled = true;
             s.GetForceModule().randomizePerFrame = true;
         }},
        {"velocity curve of ten keys",
         [](ParticleSystem& s) {
             VelocityModule& velocity = s.GetVelocityModule();
             velocity.enabled = true;
             velocity.x.minMaxState = kMMCCurve;
             velocity.x.maxCurve = AnimationCurve();
             for (int k = 0; k < 10; ++k)
                 velocity.x.maxCurve.AddKey(AnimationCurve::Key(k / 9.0f, static_cast<float>(k)));
         }},
        {"rotation curve with a key at NaN",
         [](ParticleSystem& s) {
             RotationModule& rotation = s.GetRotationModule();
             rotation.enabled = true;
             rotation.curve.minMaxState = kMMCCurve;
             rotation.curve.maxCurve = AnimationCurve();
             rotation.curve.maxCurve.AddKey(AnimationCurve::Key(0.0f, 1.0f));
             rotation.curve.maxCurve.AddKey(AnimationCurve::Key(0.5f, std::nanf("")));
         }},
        {"stretched billboards", [](ParticleSystem& s) { s.GetRenderer()->SetRenderMode(kParticleRenderStretched); }},
    };
    return blockers;
}
} // namespace particles_test
