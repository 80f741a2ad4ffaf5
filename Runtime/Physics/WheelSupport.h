#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysX/PhysXVehicle.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"

class Collider;
class Rigidbody;
class Transform;

// Wheels of rigid bodies, simulated by the kit's vehicle library: the process-wide vehicle
// containers, the batch query that casts the suspension rays, and the share of a body's
// mass that each wheel's suspension carries.

// One wheel as a body's wheel set reads it. The wheel component that would own it is not
// part of this engine: whoever attaches wheels fills these records and keeps them alive
// while attached.
struct WheelRecord
{
    // The collider that stands for the wheel in filtering (its pointer and layer go into
    // the suspension ray's filter data; a ray without one hits nothing).
    Collider* collider = nullptr;
    // Where the wheel hangs; its centre is a point on this transform.
    Transform* transform = nullptr;
    Vector3f center = Vector3f::zero;
    float radius = 0.5f;
    float suspensionDistance = 0.3f;
    // Where the wheel rests along its travel: 0 fully down, 1 fully up.
    float suspensionTargetPosition = 0.5f;
    float forceAppPointDistance = 0.0f;
    float mass = 20.0f;
    float spring = 35000.0f;
    float damper = 4500.0f;
    bool enabled = true;
    // The wheel's place in its body's wheel set (set when attached).
    int32_t index = -1;
};

// The wheel set a body keeps while it has wheels: the kit's wheel data, the vehicle made of
// it on the body's actor, and the records in wheel order.
struct RigidbodyWheels
{
    physx::PxVehicleWheelsSimData* simData = nullptr;
    physx::PxVehicleNoDrive* vehicle = nullptr;
    std::vector<WheelRecord*> wheels;
    std::vector<physx::PxWheelQueryResult> results;
    // The vehicle's place in the process-wide arrays (-1 while it has none).
    int32_t vehicleIndex = -1;
};

// The suspension rays' memory in one block: this header, then the results and the hits.
struct SuspensionRaycastBuffer
{
    physx::PxRaycastQueryResult* results;
    physx::PxRaycastHit* hits;
    physx::PxBatchQueryPreFilterShader preFilter;
    physx::PxBatchQueryPostFilterShader postFilter;
    uint32_t reserved;
    uint32_t capacity;
};

// Null when the memory is not there.
SuspensionRaycastBuffer* CreateSuspensionRaycastBuffer(uint32_t count);
void FreeSuspensionRaycastBuffer(SuspensionRaycastBuffer* buffer);
physx::PxBatchQuery* CreateSuspensionBatchQuery(SuspensionRaycastBuffer& buffer, physx::PxScene& scene);

// A wheel's ray meets no shape of its own vehicle, no enabled trigger, nothing the layer
// matrix or an ignored pair keeps apart and nothing excluded from contacts; a ray without
// a collider of its own meets nothing.
physx::PxQueryHitType::Enum SuspensionRaycastPreFilter(physx::PxFilterData queryFilterData,
                                                       physx::PxFilterData objectFilterData,
                                                       const void* constantBlock, uint32_t constantBlockSize,
                                                       uint16_t& hitFlags);

// The process-wide containers, made with the main scene and released with it.
void CreateVehicleContainers(physx::PxScene& scene);
void ReleaseVehicleContainers();
// At shutdown: the arrays' memory too.
void FreeVehicleArrays();

// Vehicle bookkeeping that the tests and the player look at.
struct VehicleContainerState
{
    uint32_t vehicles = 0;
    uint32_t reserved = 0;
    uint32_t bitWords = 0;
    uint32_t bufferCapacity = 0;
    bool batchQuery = false;
    bool frictionPairs = false;
    uint32_t waiting = 0;
};
VehicleContainerState GetVehicleContainerState();
const SuspensionRaycastBuffer* GetSuspensionRaycastBuffer();

// Puts a wheel on a body (its index follows the wheels already there) and takes it off;
// the body's vehicle is remade for its new wheel count.
void AttachWheel(Rigidbody& body, WheelRecord& wheel);
void DetachWheel(Rigidbody& body, WheelRecord& wheel);
// The body's vehicle after its actor changed (made again on the new actor), and its end.
void RebuildVehicle(Rigidbody& body);
void ReleaseVehicleOfBody(Rigidbody& body);
void DestroyWheels(Rigidbody& body);
// The vehicle's shapes and rays get its number again at the next step.
void MarkVehicleForRefresh(int32_t vehicleIndex);

// Spreads the body's mass over its enabled wheels (evenly when the balance would ask a
// negative share of one; at least 1e-5 each) after placing each wheel's suspension.
void UpdateSprungMasses(Rigidbody& body);
// The wheel's suspension under the transform's scale: its rest point, travel and radius.
void UpdateWheelSuspension(Rigidbody& body, WheelRecord& wheel);

// The fixed step's vehicle work: filter data of refreshed vehicles, the ray buffer grown
// to the wheels (plus 32), the suspension rays and the vehicle update with the scene's
// gravity.
void UpdateVehicles(float dt);
