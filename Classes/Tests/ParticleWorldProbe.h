#pragma once

// The managed half of the player's particle-world test: a script that counts the
// "OnParticleCollision" messages its game object hears and keeps the name of the first
// other object. Kept apart from the engine's headers (the managed API has classes of the
// same names); objects cross as managed wrappers.
#include <cstdint>
#include <string>

#include "Platform/AotRuntime/AotCore.h"

namespace particle_world
{
aot::Class* ParticleHitProbeClass();
// Adds the probe to the game object of that managed wrapper; "ok" or what went wrong.
std::string AddParticleHitProbe(System::Object* gameObject);

struct ParticleHitProbeState
{
    int32_t messages = 0;
    int32_t nullOthers = 0;
    std::string firstOther;
};
const ParticleHitProbeState& GetParticleHitProbeState();
} // namespace particle_world
