#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"

class Rigidbody;
class Collider;

// One contact point of a pair, as the collision messages carry it.
struct ContactPointRecord
{
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
    Vector3f point;
    Vector3f normal;
};

// One contact pair of the main scene: the payload of the collision messages. The
// flipped byte tells the receiver which side it is (0 while delivered to side 0).
struct ContactRecord
{
    static constexpr uint32_t kTouchFound = 4;
    static constexpr uint32_t kTouchPersists = 8;
    static constexpr uint32_t kTouchLost = 16;
    static constexpr size_t kMaxPoints = 16;

    uint32_t pairEvents = 0;
    uint8_t flipped = 0;
    Rigidbody* bodies[2] = {nullptr, nullptr};
    Collider* colliders[2] = {nullptr, nullptr};
    Vector3f totalImpulse;
    float reserved[3] = {0.0f, 0.0f, 0.0f};
    Vector3f relativeVelocity;
    std::vector<ContactPointRecord> points;
};

struct TriggerEvent
{
    uint32_t status = 0; // 4 found, 16 lost
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

// (trigger shape, other shape), compared by the first handle and then the second.
typedef std::pair<const physx::PxShape*, const physx::PxShape*> TriggerPairKey;
struct TriggerPairValue
{
    Collider* colliders[2] = {nullptr, nullptr};
    uint8_t removed = 0;
};
typedef std::map<TriggerPairKey, TriggerPairValue> TriggerPairMap;

// Scratch of the script queries, made once per manager so that queries do not allocate.
struct QueryBuffers
{
    static constexpr size_t kSize = 128;
    QueryBuffers()
        : sweepHits(kSize), raycastHits(kSize), overlapHits(kSize), colliders(kSize), results()
    {
        results.reserve(kSize);
    }
    std::vector<physx::PxSweepHit> sweepHits;
    std::vector<physx::PxRaycastHit> raycastHits;
    std::vector<physx::PxOverlapHit> overlapHits;
    std::vector<Collider*> colliders;
    std::vector<RaycastHitRecord> results;
};
