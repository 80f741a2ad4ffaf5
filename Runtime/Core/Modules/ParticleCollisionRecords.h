#pragma once

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

// The records the particle system exchanges with the physics modules' batched queries.

// One movement segment (32 bytes): the particle's index (carried into its hit), the
// segment's start and end, and the particle's radius.
struct ParticleCollisionQuery
{
    int32_t index;
    Vector3f start;
    Vector3f end;
    float radius;
};
static_assert(sizeof(ParticleCollisionQuery) == 32);

// One hit (36 bytes): the query's index, the hit point and the surface normal, the
// collider's instance ID and that of its attached body (the collider's again without one).
struct ParticleCollisionHit
{
    int32_t index;
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID;
    int32_t bodyInstanceID;
};
static_assert(sizeof(ParticleCollisionHit) == 36);
