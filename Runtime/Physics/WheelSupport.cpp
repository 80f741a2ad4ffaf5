/*
 * Runs wheeled rigid bodies as PhysX no-drive vehicles. Attaching or detaching a wheel remakes the
 * body's wheel data and its vehicle, which takes a place in two process-wide arrays, vehicles and
 * query results, kept in step by index. That index plus one, in the upper half of filter word 2,
 * is the vehicle's number, so a change of place queues a refresh. UpdateVehicles works off that
 * queue, fits the ray buffer to the wheel count, casts the suspension rays and then updates the
 * vehicles. CreateVehicleContainers has to run before a body can get a vehicle, and
 * FreeVehicleArrays belongs after ReleaseVehicleContainers.
 */
#include "Runtime/Physics/WheelSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/Transform.h"

using namespace physx;

namespace
{
constexpr uint32_t kReservedVehicles = 256;
constexpr uint32_t kStartRaycasts = 128;
constexpr uint32_t kRaycastSlack = 32;
constexpr uint32_t kBitsPerWord = 32;
constexpr uint32_t kExcludedShapeBit = 0x10;
// The floor for travel, radius, wheel mass and sprung mass alike, so that none of them reaches the
// vehicle library as zero or negative.
constexpr float kMinimumSuspension = 1e-5f;

// The process-wide vehicle containers.
struct VehicleContainers
{
    dynamic_array<PxVehicleNoDrive*> vehicles = dynamic_array<PxVehicleNoDrive*>(kMemPhysics);
    // Entry i belongs to vehicles[i] and points into that body's RigidbodyWheels::results, so both
    // arrays must be pushed, moved and popped together.
    dynamic_array<PxVehicleWheelQueryResult> updates = dynamic_array<PxVehicleWheelQueryResult>(kMemPhysics);
    // Indices queued by MarkVehicleForRefresh. A vehicle may be removed while its index waits
    // here, so a reader has to check the index against the array size again.
    dynamic_array<uint32_t> waiting = dynamic_array<uint32_t>(kMemPhysics);
    // Bits of the vehicles waiting for a refresh; its words grow with the vehicles.
    uint32_t* bits = nullptr;
    uint32_t bitWords = 0;
    PxVehicleDrivableSurfaceToTireFrictionPairs* friction = nullptr;
    SuspensionRaycastBuffer* buffer = nullptr;
    PxBatchQuery* query = nullptr;
    // While this is false RebuildVehicle makes no vehicle and UpdateVehicles does nothing.
    bool created = false;
};

// The function-local static is built on the first call, so its arrays are not set up during static
// initialisation.
VehicleContainers& Containers()
{
    static VehicleContainers containers;
    return containers;
}

void FreeBits(VehicleContainers& c)
{
    if (c.bits != nullptr)
        TALVO_FREE(kMemDefault, c.bits);
    c.bits = nullptr;
    c.bitWords = 0;
}

// Enough words for count vehicles (never fewer than it had).
bool GrowBits(VehicleContainers& c, uint32_t count)
{
    // Rounds up to whole words with a floor of 256 / 32 = 8: 256 vehicles need 8 words, 257 need
    // (257 + 31) / 32 = 9.
    const uint32_t words = std::max<uint32_t>((count + kBitsPerWord - 1) / kBitsPerWord, kReservedVehicles / kBitsPerWord);
    if (words <= c.bitWords && c.bits != nullptr)
        return true;
    // The new block is filled before the old one is freed, so a failed allocation leaves the old
    // bits and their word count as they were.
    auto* bits = static_cast<uint32_t*>(TALVO_MALLOC_ALIGNED(kMemDefault, words * sizeof(uint32_t), 16));
    if (bits == nullptr)
        return false;
    // Words beyond the old count must start at zero, or vehicles there would look as if they were
    // already waiting.
    std::memset(bits, 0, words * sizeof(uint32_t));
    if (c.bits != nullptr)
        std::memcpy(bits, c.bits, c.bitWords * sizeof(uint32_t));
    FreeBits(c);
    c.bits = bits;
    c.bitWords = words;
    return true;
}

Transform* TransformOf(Rigidbody& body)
{
    GameObject* go = body.GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
}

// Where the body's centre of mass is, in the world.
PxTransform MassPose(const PxRigidDynamic& actor)
{
    // Takes the mass frame from actor space to world space. Its rotation is part of the result, so
    // offsets made with transformInv follow the mass frame's axes, not just its origin.
    return actor.getGlobalPose() * actor.getCMassLocalPose();
}

uint32_t LayerOf(const Collider* collider)
{
    return collider != nullptr && collider->GetGameObjectPtr() != nullptr ? collider->GetGameObject().GetLayer() : 0u;
}

// The records' wheel data in the kit's wheel set.
void FillWheelData(RigidbodyWheels& wheels, uint32_t vehicleIndex)
{
    // Needs simData allocated for exactly wheels.size() wheels; RebuildVehicle sees to that and
    // has already set each record's index to its place. Spring, damper, mass and the enabled flag
    // are read here and not in UpdateWheelSuspension or UpdateSprungMasses, so a changed value
    // needs a rebuild.
    PxVehicleWheelsSimData& data = *wheels.simData;
    for (uint32_t i = 0; i < wheels.wheels.size(); ++i)
    {
        const WheelRecord& record = *wheels.wheels[i];
        // Read, change and write back, so the fields not named here keep their values.
        PxVehicleSuspensionData suspension = data.getSuspensionData(i);
        suspension.springStrength = record.spring;
        suspension.springDamperRate = record.damper;
        data.setSuspensionData(i, suspension);
        PxVehicleWheelData wheel = data.getWheelData(i);
        wheel.mass = std::max(record.mass, kMinimumSuspension);
        data.setWheelData(i, wheel);
        // Numbers start at 1 so that 0 can mean no vehicle: index 0 gives 0x10000, index 4 gives
        // 0x50000. An index of 0xFFFFFFFF leaves the upper half empty until a refresh fills it in.
        const uint32_t vehicleBits = vehicleIndex != 0xFFFFFFFFu ? (vehicleIndex + 1) << 16 : 0u;
        data.setSceneQueryFilterData(i, MakeColliderFilterData(record.collider, LayerOf(record.collider), vehicleBits));
        if (record.enabled)
            data.enableWheel(i);
        else
            data.disableWheel(i);
    }
}

// Keeps the arrays dense by moving the last entry into the gap. The index must be valid, since an
// empty array would wrap the subtraction below. The removed vehicle is not freed here; that is
// left to the caller.
void RemoveVehicleAt(VehicleContainers& c, uint32_t index)
{
    const uint32_t last = static_cast<uint32_t>(c.vehicles.size()) - 1;
    if (index != last)
    {
        // The last vehicle takes the free place and its number.
        c.vehicles[index] = c.vehicles[last];
        c.updates[index] = c.updates[last];
        if (auto* moved = static_cast<RigidbodyWheels*>(c.vehicles[index]->userData))
            moved->vehicleIndex = static_cast<int32_t>(index);
        // The moved vehicle's filter words still carry its old number. With five vehicles and
        // index 1 removed, the one from place 4 goes from 0x50000 to 0x20000 at the next step.
        MarkVehicleForRefresh(static_cast<int32_t>(index));
    }
    c.vehicles.pop_back();
    c.updates.pop_back();
}
} // namespace

// ------------------------------------------------------------------ ray buffer and query

SuspensionRaycastBuffer* CreateSuspensionRaycastBuffer(uint32_t count)
{
    // Rounds up to a multiple of 16 so that the results, and after them the hits, start on a
    // 16-byte boundary: a 40-byte header would take 48 bytes.
    const size_t header = (sizeof(SuspensionRaycastBuffer) + 15) & ~size_t(15);
    const size_t results = (size_t(count) * sizeof(PxRaycastQueryResult) + 15) & ~size_t(15);
    const size_t bytes = header + results + size_t(count) * sizeof(PxRaycastHit);
    auto* block = static_cast<uint8_t*>(TALVO_MALLOC_ALIGNED(kMemPhysics, bytes, 16));
    if (block == nullptr)
        return nullptr;
    auto* buffer = reinterpret_cast<SuspensionRaycastBuffer*>(block);
    buffer->results = reinterpret_cast<PxRaycastQueryResult*>(block + header);
    buffer->hits = reinterpret_cast<PxRaycastHit*>(block + header + results);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The block is raw memory, so the entries are constructed in place. One free of the
        // header's address later releases all three parts.
        new (&buffer->results[i]) PxRaycastQueryResult();
        new (&buffer->hits[i]) PxRaycastHit();
    }
    buffer->preFilter = &SuspensionRaycastPreFilter;
    buffer->postFilter = nullptr;
    buffer->reserved = 0;
    buffer->capacity = count;
    return buffer;
}

void FreeSuspensionRaycastBuffer(SuspensionRaycastBuffer* buffer)
{
    if (buffer != nullptr)
        TALVO_FREE(kMemPhysics, buffer);
}

PxBatchQuery* CreateSuspensionBatchQuery(SuspensionRaycastBuffer& buffer, PxScene& scene)
{
    // Room for one result and one touch per ray, with no sweeps or overlaps. The query keeps
    // pointers into the buffer, so it must not be executed once that buffer is freed.
    PxBatchQueryDesc desc(buffer.capacity, 0, 0);
    desc.queryMemory.userRaycastResultBuffer = buffer.results;
    desc.queryMemory.userRaycastTouchBuffer = buffer.hits;
    desc.queryMemory.raycastTouchBufferSize = buffer.capacity;
    desc.preFilterShader = buffer.preFilter;
    desc.postFilterShader = buffer.postFilter;
    desc.filterShaderData = nullptr;
    desc.filterShaderDataSize = 0;
    return PxCreateBatchQuery(scene, desc);
}

PxQueryHitType::Enum SuspensionRaycastPreFilter(PxFilterData q, PxFilterData o, const void*, uint32_t, uint16_t&)
{
    // The wheel's own vehicle.
    if ((q.word2 >> 16) != 0 && (q.word2 >> 16) == (o.word2 >> 16))
        return PxQueryHitType::eNONE;
    if (q.word1 == 0 && q.word3 == 0)
        return PxQueryHitType::eNONE;
    const Collider* collider = ColliderFromFilterData(o);
    // A collider that is a trigger but disabled is not turned away here; it goes on to the layer
    // and exclusion tests.
    if (collider != nullptr && collider->GetEnabled() && collider->IsTrigger())
        return PxQueryHitType::eNONE;
    if (GetIgnoreLayerCollision3D(q.word0 & 0xFF, o.word0 & 0xFF) || IsIgnoredPair3D(q, o))
        return PxQueryHitType::eNONE;
    if ((q.word2 & kExcludedShapeBit) != 0 || (o.word2 & kExcludedShapeBit) != 0)
        return PxQueryHitType::eNONE;
    // A blocking hit ends the ray at the nearest such shape, whereas the eNONE answers above let
    // it pass through.
    return PxQueryHitType::eBLOCK;
}

// ------------------------------------------------------------------ containers

void CreateVehicleContainers(PxScene& scene)
{
    VehicleContainers& c = Containers();
    c.vehicles.reserve(kReservedVehicles);
    c.updates.reserve(kReservedVehicles);
    c.waiting.reserve(kReservedVehicles);
    GrowBits(c, kReservedVehicles);
    c.buffer = CreateSuspensionRaycastBuffer(kStartRaycasts);
    c.query = c.buffer != nullptr ? CreateSuspensionBatchQuery(*c.buffer, scene) : nullptr;
    c.friction = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    if (c.friction != nullptr)
    {
        const PxMaterial* none[1] = {nullptr};
        const uint32_t types[1] = {0};
        c.friction->setup(1, 1, none, types);
    }
    // Set even if an allocation above gave null: UpdateVehicles tests the query and the friction
    // pairs itself, and makes a missing buffer again.
    c.created = true;
}

void ReleaseVehicleContainers()
{
    VehicleContainers& c = Containers();
    FreeSuspensionRaycastBuffer(c.buffer);
    c.buffer = nullptr;
    if (c.query != nullptr)
        c.query->release();
    c.query = nullptr;
    if (c.friction != nullptr)
        c.friction->release();
    c.friction = nullptr;
    for (PxVehicleNoDrive* vehicle : c.vehicles)
    {
        if (auto* wheels = static_cast<RigidbodyWheels*>(vehicle->userData))
        {
            // The wheel sets outlive this call, so their links are cut. ReleaseVehicleOfBody then
            // returns early instead of freeing the vehicle a second time. The bodies keep their
            // wheel records, and RebuildVehicle can make new vehicles once the containers exist
            // again.
            wheels->vehicle = nullptr;
            wheels->vehicleIndex = -1;
        }
        vehicle->free();
    }
    c.vehicles.clear();
    c.updates.clear();
    c.waiting.clear();
    FreeBits(c);
    c.created = false;
}

// Drops the vehicle pointers without freeing the vehicles, which is why ReleaseVehicleContainers
// has to come first.
void FreeVehicleArrays()
{
    VehicleContainers& c = Containers();
    c.vehicles.clear_dealloc();
    c.updates.clear_dealloc();
    c.waiting.clear_dealloc();
    FreeBits(c);
}

VehicleContainerState GetVehicleContainerState()
{
    const VehicleContainers& c = Containers();
    VehicleContainerState state;
    state.vehicles = static_cast<uint32_t>(c.vehicles.size());
    state.reserved = static_cast<uint32_t>(c.vehicles.capacity());
    state.bitWords = c.bitWords;
    state.bufferCapacity = c.buffer != nullptr ? c.buffer->capacity : 0u;
    state.batchQuery = c.query != nullptr;
    state.frictionPairs = c.friction != nullptr;
    state.waiting = static_cast<uint32_t>(c.waiting.size());
    return state;
}

const SuspensionRaycastBuffer* GetSuspensionRaycastBuffer()
{
    return Containers().buffer;
}

// Only queues the vehicle; the filter words change in UpdateVehicles. Indices outside the array,
// such as the -1 of a body without a vehicle, are ignored.
void MarkVehicleForRefresh(int32_t vehicleIndex)
{
    VehicleContainers& c = Containers();
    if (vehicleIndex < 0 || static_cast<uint32_t>(vehicleIndex) >= c.vehicles.size())
        return;
    const uint32_t index = static_cast<uint32_t>(vehicleIndex);
    if (!GrowBits(c, static_cast<uint32_t>(c.vehicles.size())) || index / kBitsPerWord >= c.bitWords)
        return;
    uint32_t& word = c.bits[index / kBitsPerWord];
    // Index 40 is bit 8 of word 1. The bit keeps an index from being queued twice, so repeated
    // marks within one step cost nothing.
    const uint32_t bit = 1u << (index % kBitsPerWord);
    if ((word & bit) != 0)
        return;
    word |= bit;
    c.waiting.push_back(index);
}

// ------------------------------------------------------------------ wheels on bodies

void ReleaseVehicleOfBody(Rigidbody& body)
{
    RigidbodyWheels* wheels = body.GetWheels();
    if (wheels == nullptr || wheels->vehicle == nullptr)
        return;
    VehicleContainers& c = Containers();
    // The slot must really hold this vehicle before it is removed; a stale index would otherwise
    // take out another body's vehicle.
    if (wheels->vehicleIndex >= 0 && static_cast<uint32_t>(wheels->vehicleIndex) < c.vehicles.size() &&
        c.vehicles[static_cast<uint32_t>(wheels->vehicleIndex)] == wheels->vehicle)
        RemoveVehicleAt(c, static_cast<uint32_t>(wheels->vehicleIndex));
    wheels->vehicle->free();
    wheels->vehicle = nullptr;
    wheels->vehicleIndex = -1;
}

void RebuildVehicle(Rigidbody& body)
{
    RigidbodyWheels* wheels = body.GetWheels();
    if (wheels == nullptr)
        return;
    // Has to come before the results are reassigned below, because the old entry in the updates
    // array points into that vector.
    ReleaseVehicleOfBody(body);
    if (wheels->simData != nullptr)
        wheels->simData->free();
    wheels->simData = nullptr;
    const uint32_t count = static_cast<uint32_t>(wheels->wheels.size());
    // Renumbers the records in order. After the wheel at 1 of four is detached, the former 2 and 3
    // become 1 and 2.
    for (uint32_t i = 0; i < count; ++i)
        wheels->wheels[i]->index = static_cast<int32_t>(i);
    VehicleContainers& c = Containers();
    PxPhysics* sdk = GetPhysXSDK();
    // Without an actor, an SDK or the containers the records stay attached with their new indices
    // but have no wheel data or vehicle, and a later call can make both.
    if (count == 0 || sdk == nullptr || body.GetActor() == nullptr || !c.created)
        return;
    wheels->simData = PxVehicleWheelsSimData::allocate(count);
    if (wheels->simData == nullptr)
        return;
    // The place in the arrays is not known yet, so the rays' filter words go in without a vehicle
    // number.
    FillWheelData(*wheels, 0xFFFFFFFFu);
    wheels->vehicle = PxVehicleNoDrive::allocate(count);
    if (wheels->vehicle == nullptr)
        return;
    wheels->vehicle->userData = wheels;
    wheels->results.assign(count, PxWheelQueryResult());
    if (!wheels->vehicle->setup(*sdk, body.GetActor(), *wheels->simData))
    {
        wheels->vehicle->free();
        wheels->vehicle = nullptr;
        return;
    }
    // The new place is the current size, so it is read before the push. Both pushes come before
    // the mark below, which ignores an index beyond the array.
    wheels->vehicleIndex = static_cast<int32_t>(c.vehicles.size());
    c.vehicles.push_back(wheels->vehicle);
    PxVehicleWheelQueryResult update;
    update.wheelQueryResults = wheels->results.data();
    update.nbWheelQueryResults = count;
    c.updates.push_back(update);
    UpdateSprungMasses(body);
    // UpdateSprungMasses returns before its own mark when no wheel is enabled, so the new vehicle
    // is marked here as well.
    MarkVehicleForRefresh(wheels->vehicleIndex);
}

void AttachWheel(Rigidbody& body, WheelRecord& wheel)
{
    RigidbodyWheels* wheels = body.GetWheels();
    if (wheels == nullptr)
    {
        wheels = new RigidbodyWheels();
        body.SetWheels(wheels);
    }
    // A record that is already attached is not added twice, though the vehicle is still remade,
    // which picks up changed record values.
    if (std::find(wheels->wheels.begin(), wheels->wheels.end(), &wheel) == wheels->wheels.end())
        wheels->wheels.push_back(&wheel);
    RebuildVehicle(body);
}

void DetachWheel(Rigidbody& body, WheelRecord& wheel)
{
    RigidbodyWheels* wheels = body.GetWheels();
    if (wheels == nullptr)
        return;
    auto it = std::find(wheels->wheels.begin(), wheels->wheels.end(), &wheel);
    if (it == wheels->wheels.end())
        return;
    wheels->wheels.erase(it);
    wheel.index = -1;
    // A set without wheels is not kept: taking off the last wheel deletes it, and the next
    // AttachWheel makes a new one.
    if (wheels->wheels.empty())
    {
        DestroyWheels(body);
        return;
    }
    RebuildVehicle(body);
}

void DestroyWheels(Rigidbody& body)
{
    RigidbodyWheels* wheels = body.GetWheels();
    if (wheels == nullptr)
        return;
    ReleaseVehicleOfBody(body);
    if (wheels->simData != nullptr)
        wheels->simData->free();
    // The records are their owners'; a body going away does not touch them.
    delete wheels;
    body.SetWheels(nullptr);
}

// Writes only to the body's own simData. The running vehicle has its own copy and sees the change
// once UpdateSprungMasses hands the data over.
void UpdateWheelSuspension(Rigidbody& body, WheelRecord& wheel)
{
    RigidbodyWheels* wheels = body.GetWheels();
    PxRigidDynamic* actor = body.GetActor();
    if (wheels == nullptr || wheels->simData == nullptr || actor == nullptr || wheel.index < 0 ||
        static_cast<uint32_t>(wheel.index) >= wheels->simData->getNbWheels())
        return;
    const uint32_t id = static_cast<uint32_t>(wheel.index);
    Transform* transform = wheel.transform != nullptr ? wheel.transform : TransformOf(body);
    if (transform == nullptr)
        return;
    // Only the y scale counts, for the radius as well as the travel, and its sign is dropped so
    // that a mirrored transform gives positive lengths.
    const float s = std::fabs(transform->GetWorldScale().y);
    const float travel = std::max(wheel.suspensionDistance * s, kMinimumSuspension);
    const float radius = std::max(wheel.radius * s, kMinimumSuspension);
    const float forceDistance = wheel.forceAppPointDistance * s;
    const PxTransform massPose = MassPose(*actor);
    // The wheel travels down its own transform, in the body's mass frame.
    PxVec3 down = massPose.q.rotateInv(ToPx(-transform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f))));
    const float downLength = down.magnitude();
    // A zero scale or a degenerate transform can leave no direction; the mass frame's own down
    // axis then stands in, which avoids a division by zero.
    down = downLength > 0.0f ? down * (1.0f / downLength) : PxVec3(0.0f, -1.0f, 0.0f);
    const float target = std::clamp(wheel.suspensionTargetPosition, 0.0f, 1.0f);
    PxVec3 p = massPose.transformInv(ToPx(transform->TransformPoint(wheel.center)));
    // The centre on the transform is the top of the travel, and the rest point lies below it. With
    // a travel of 0.3 and a target of 0.25 the offset is 0.225 down.
    p += down * (travel * (1.0f - target));
    // With a force distance of 0 the forces act at the bottom of the wheel at rest; a larger
    // distance raises that point towards the centre and past it.
    const PxVec3 p2 = p + down * (radius - forceDistance);
    PxVehicleWheelsSimData& data = *wheels->simData;
    data.setSuspTravelDirection(id, down);
    data.setWheelCentreOffset(id, p);
    data.setSuspForceAppPointOffset(id, p2);
    data.setTireForceAppPointOffset(id, p2);
    PxVehicleSuspensionData suspension = data.getSuspensionData(id);
    // The two limits add up to the travel: 0.3 at a target of 0.25 gives 0.225 up and 0.075 down
    // from the rest point.
    suspension.maxCompression = travel * (1.0f - target);
    suspension.maxDroop = travel * target;
    data.setSuspensionData(id, suspension);
    PxVehicleWheelData wheelData = data.getWheelData(id);
    wheelData.radius = radius;
    data.setWheelData(id, wheelData);
}

void UpdateSprungMasses(Rigidbody& body)
{
    RigidbodyWheels* wheels = body.GetWheels();
    PxRigidDynamic* actor = body.GetActor();
    if (wheels == nullptr || wheels->simData == nullptr || actor == nullptr)
        return;
    PxVehicleWheelsSimData& data = *wheels->simData;
    std::vector<PxVec3> offsets;
    std::vector<uint32_t> ids;
    for (WheelRecord* wheel : wheels->wheels)
    {
        // Disabled wheels carry no share. They keep their index, so ids maps the compacted lists
        // back to wheel numbers.
        if (wheel->index < 0 || data.getIsWheelDisabled(static_cast<uint32_t>(wheel->index)))
            continue;
        // Has to run before the offset is read, since the shares depend on where each wheel hangs.
        UpdateWheelSuspension(body, *wheel);
        offsets.push_back(data.getWheelCentreOffset(static_cast<uint32_t>(wheel->index)));
        ids.push_back(static_cast<uint32_t>(wheel->index));
    }
    if (ids.empty())
        return;
    const float mass = body.GetMass();
    std::vector<float> masses(ids.size());
    PxVehicleComputeSprungMasses(static_cast<uint32_t>(ids.size()), offsets.data(), PxVec3(), mass, 1, masses.data());
    // One negative share discards the whole result, because the remaining shares would no longer
    // add up to the body's mass. A mass of 1200 on four wheels then gives 300 each.
    if (std::any_of(masses.begin(), masses.end(), [](float m) { return m < 0.0f; }))
        std::fill(masses.begin(), masses.end(), mass / static_cast<float>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i)
    {
        PxVehicleSuspensionData suspension = data.getSuspensionData(ids[i]);
        suspension.sprungMass = std::max(masses[i], kMinimumSuspension);
        data.setSuspensionData(ids[i], suspension);
    }
    if (wheels->vehicle != nullptr)
    {
        // The vehicle keeps its own copy; the rays' filter words it already has stay.
        for (uint32_t id = 0; id < data.getNbWheels(); ++id)
            data.setSceneQueryFilterData(id, wheels->vehicle->getWheelsSimData().getSceneQueryFilterData(id));
        wheels->vehicle->getWheelsSimData() = data;
        // A change of mass often comes with new shapes: they get the vehicle's number too.
        MarkVehicleForRefresh(wheels->vehicleIndex);
    }
}

// ------------------------------------------------------------------ the fixed step

void UpdateVehicles(float dt)
{
    VehicleContainers& c = Containers();
    PxScene* scene = GetPhysXScene();
    if (!c.created || scene == nullptr)
        return;
    for (uint32_t index : c.waiting)
    {
        // The vehicle at this index may have been removed since it was marked.
        if (index >= c.vehicles.size() || index / kBitsPerWord >= c.bitWords)
            continue;
        uint32_t& word = c.bits[index / kBitsPerWord];
        const uint32_t bit = 1u << (index % kBitsPerWord);
        if ((word & bit) == 0)
            continue;
        word &= ~bit;
        PxVehicleNoDrive& vehicle = *c.vehicles[index];
        // Must match the numbering in FillWheelData: place plus one, in the upper half.
        const uint32_t number = (index + 1) << 16;
        if (PxRigidDynamic* actor = vehicle.getRigidDynamicActor())
        {
            PxShape* shapes[8];
            // Reads the shapes in groups of eight until a group comes back short: 19 shapes take
            // reads of 8, 8 and 3, and 16 take 8, 8 and 0.
            for (uint32_t start = 0;; start += 8)
            {
                const uint32_t count = actor->getShapes(shapes, 8, start);
                for (uint32_t i = 0; i < count; ++i)
                {
                    PxFilterData data = shapes[i]->getSimulationFilterData();
                    // Only the upper half is replaced; the lower 16 bits hold other flags, among
                    // them kExcludedShapeBit.
                    data.word2 = number | (data.word2 & 0xFFFF);
                    shapes[i]->setSimulationFilterData(data);
                }
                if (count < 8)
                    break;
            }
        }
        PxVehicleWheelsSimData& data = vehicle.getWheelsSimData();
        for (uint32_t w = 0; w < data.getNbWheels(); ++w)
        {
            PxFilterData filter = data.getSceneQueryFilterData(w);
            filter.word2 = number | (filter.word2 & 0xFFFF);
            data.setSceneQueryFilterData(w, filter);
        }
    }
    c.waiting.clear();
    // Also clears the bits of entries skipped above. One left set with the queue empty would make
    // MarkVehicleForRefresh ignore a later vehicle at that index.
    if (c.bits != nullptr)
        std::memset(c.bits, 0, c.bitWords * sizeof(uint32_t));

    uint32_t wheelCount = 0;
    for (PxVehicleNoDrive* vehicle : c.vehicles)
        wheelCount += vehicle->getNbWheels();
    // The buffer needs a result for each wheel. It never shrinks, and the slack saves remaking it
    // for every added wheel: 130 wheels outgrow 128 and give 162, which lasts until the 163rd.
    if (c.buffer == nullptr || c.buffer->capacity < wheelCount)
    {
        // The query points into the old buffer, so it goes first and a new one is made on the new
        // memory.
        if (c.query != nullptr)
            c.query->release();
        FreeSuspensionRaycastBuffer(c.buffer);
        c.buffer = CreateSuspensionRaycastBuffer(wheelCount + kRaycastSlack);
        c.query = c.buffer != nullptr ? CreateSuspensionBatchQuery(*c.buffer, *scene) : nullptr;
    }
    if (c.vehicles.empty() || c.query == nullptr || c.friction == nullptr)
        return;
    // The rays come before the update, which works out the suspension forces from their hits. Both
    // calls take the vehicles in array order, and the updates array has to match that order.
    PxVehicleSuspensionRaycasts(c.query, static_cast<uint32_t>(c.vehicles.size()), c.vehicles.data(),
                                c.buffer->capacity, c.buffer->results);
    PxVehicleUpdates(dt, scene->getGravity(), *c.friction, static_cast<uint32_t>(c.vehicles.size()),
                     c.vehicles.data(), c.updates.data());
}
