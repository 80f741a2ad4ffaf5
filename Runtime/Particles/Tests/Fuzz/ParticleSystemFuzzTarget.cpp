#include "Runtime/Particles/Tests/Fuzz/ParticleSystemFuzzTarget.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
TypeTree* gParticleFuzzTree = nullptr;

ParticleSystem* NewFuzzSystem()
{
    return static_cast<ParticleSystem*>(
        CreateObjectOfClass(ParticleSystem::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

void ParticleSystemFuzzInitialize()
{
    PrepareEngineForFuzzing();
    RegisterClassCallbacks(ParticleSystem::kClassID, &RegisterParticleSystemClass, nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    ParticleSystem* system = NewFuzzSystem();
    gParticleFuzzTree = new TypeTree();
    BuildObjectTypeTree(*system, *gParticleFuzzTree, 0);
    DestroyObject(system);
}

int ParticleSystemFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t reader = data[0];
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    ParticleSystem* system = NewFuzzSystem();
    if ((reader & 2) != 0)
        ReadFieldsWithTree(*system, *gParticleFuzzTree, bytes);
    else if ((reader & 1) != 0)
        ReadFields<SwappedStreamReadTransfer>(*system, bytes);
    else
        ReadFields<StreamReadTransfer>(*system, bytes);
    // Whatever was read, a few steps of simulation stay within the particle limit (kept
    // small here so that one input does not take the whole run).
    system->GetInitialModule().maxNumParticles = std::min(system->GetInitialModule().maxNumParticles, 2000);
    system->GetState().playing = true;
    system->GetState().needRestart = false;
    for (int step = 0; step < 3; ++step)
        system->UpdateSimulation(false, 0.05f);
    // The closed-form pieces over the stored curves: every bound of their integrals' ranges
    // is finite (each one: two near the largest float may sum to an infinity).
    for (const MinMaxCurve* curve : {&system->GetVelocityModule().x, &system->GetForceModule().y,
                                     &system->GetRotationModule().curve, &system->GetInitialModule().startSpeed})
    {
        const std::pair<float, float> once = curve->FindIntegralMinMax();
        const std::pair<float, float> twice = curve->FindDoubleIntegralMinMax();
        for (float v : {once.first, once.second, twice.first, twice.second})
            if (!std::isfinite(v))
                __builtin_trap();
    }
    // The closed form over the same settings: the emission recorded, the particles
    // rebuilt from it and, for a system that may be rebuilt, the box they may reach
    // without looking at them, which is never NaN whatever the curves say.
    system->GetState().settingsChanged = false;
    system->UpdateSimulation(true, 0.25f, true);
    const Vector3f lo = system->GetState().boundsMin, hi = system->GetState().boundsMax;
    for (int k = 0; k < 3 && system->IsProceduralNow(); ++k)
        if (std::isnan(lo[k]) || std::isnan(hi[k]))
            __builtin_trap();
    // The return from culling after up to 25.5 s away, whatever the cycle and lifetimes
    // (rebuilt in closed form when the settings allow it).
    system->GetState().culled = true;
    system->GetState().cullTime = -0.1 * static_cast<double>(reader >> 2);
    system->OnBecameVisible();
    WriteFields(*system);
    DestroyObject(system);
    return 0;
}
