#pragma once

#include <gtest/gtest.h>

#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Meshes/Tests/MeshRenderingTestSupport.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"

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
} // namespace particles_test
