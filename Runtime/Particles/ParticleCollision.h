#pragma once

// The records of particle collisions: what one collision update passes down, the contact
// plane found for each particle, and what a contact hands the response. The queries and
// hits exchanged with the physics modules are in ParticleCollisionRecords.h.

#include <cstdint>
#include <limits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Modules/ParticleCollisionRecords.h"

struct MinMaxCurve;
class CollisionVoxelCache;
class IRaycast;
class IPhysics2D;

enum ParticleCollisionType : int32_t
{
    kParticleCollisionPlanes = 0,
    kParticleCollisionWorld = 1 // and every other value
};

enum ParticleCollisionMode : int32_t
{
    kParticleCollision3D = 0,
    kParticleCollision2D = 1
};

enum ParticleCollisionQuality : int32_t
{
    kParticleCollisionHigh = 0,
    kParticleCollisionMedium = 1,
    kParticleCollisionLow = 2
};

// What one collision update passes down.
struct ParticleCollisionParameters
{
    const MinMaxCurve* bounce = nullptr;
    const MinMaxCurve* energyLoss = nullptr;
    const MinMaxCurve* dampen = nullptr;
    float minKillSpeedSquared = 0.0f;
    float radiusScale = 1.0f;
    // Set below the highest quality: planes found by earlier rays.
    CollisionVoxelCache* cache = nullptr;
    IRaycast* raycast = nullptr;
    IPhysics2D* physics2D = nullptr;
    uint64_t rayBudget = 0;
    uint64_t firstTraced = 0;
    float voxelSize = 0.5f;
};

// The contact plane of one particle. The distance of an entry without a plane is the
// largest float; the packed word holds the exact flag in bit 0 (the plane comes from a
// ray cast along this very segment) and the collider's instance ID above it.
struct ParticleCollisionEntry
{
    static constexpr float kNoPlane = std::numeric_limits<float>::max();

    Vector3f normal = Vector3f(0.0f, 0.0f, 0.0f);
    float distance = kNoPlane;
    int32_t packed = 0;
    int32_t secondID = 0;

    bool IsEmpty() const { return distance == kNoPlane; }
    bool IsExact() const { return (packed & 1) != 0; }
    int32_t ColliderID() const { return packed >> 1; }
    void SetColliderID(int32_t id) { packed = static_cast<int32_t>((static_cast<uint32_t>(id) << 1) | (packed & 1)); }
    // Empty, with the exact flag given, every collider bit set and no receiver.
    void Reset(bool exact)
    {
        distance = kNoPlane;
        packed = exact ? -1 : -2;
        secondID = -1;
    }
};

// The outcome of one contact search.
struct ParticleCollisionResults
{
    uint64_t traced = 0;
    uint64_t lookedUp = 0;
    uint64_t planeContacts = 0;
    dynamic_array<ParticleCollisionEntry> entries{kMemTempAlloc};
};

// What the contact response of one particle receives.
struct ParticleCollisionContact
{
    Vector3f point;
    Vector3f normal;
    int32_t colliderInstanceID = 0;
    int32_t secondInstanceID = 0;
};
