/*
 * Casts rays in batches against a scene and uses them to hold wheeled vehicles up on their Bullet
 * bodies. A batch queues rays, then casts them in order, writing each answer to the slot of the
 * same index in the caller's result memory. PxVehicleSuspensionRaycasts queues the wheels' rays,
 * executes the batch and leaves a pointer to the answer in each cast wheel's state.
 * PxVehicleUpdates reads and clears that pointer, turns the hit distance into spring force, and
 * lets that force limit the tires' grip. The ray step precedes each update, and the result memory
 * must stay intact between them.
 */
#include "Platform/PhysX/PhysXVehicle.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Platform/PhysX/PhysXInternal.h"

// Batched rays over the scene's own ray cast, and the vehicle library on top of them.

namespace physx
{
namespace
{
// A plain flag, not a counter: one close undoes any number of inits.
bool gVehicleSDKOpen = false;

// Builds the object by placement new in kit memory, so it has to end in DeleteKitObject and not in
// a plain delete. Returns null without running the constructor when the allocation fails.
template <class T, class... Args>
T* NewKitObject(Args&&... args)
{
    void* block = KitAllocate(sizeof(T));
    return block != nullptr ? new (block) T(std::forward<Args>(args)...) : nullptr;
}

// Counterpart of NewKitObject. The destructor runs first because the object's own members have to
// be released while its block still exists.
template <class T>
void DeleteKitObject(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    KitFree(object);
}

// Hands a batched ray's candidates to the batch's shaders.
class BatchShaderFilter final : public PxQueryFilterCallback
{
public:
    // Keeps a reference to the descriptor, so the filter must not outlive it; execute builds one
    // on its stack for the length of the batch.
    BatchShaderFilter(const PxBatchQueryDesc& desc) : mDesc(desc) {}
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor*,
                                   uint16_t& queryFlags) override
    {
        // Without a shader each candidate blocks, so the ray simply stops at the nearest shape its
        // query flags admit.
        if (mDesc.preFilterShader == nullptr)
            return PxQueryHitType::eBLOCK;
        return mDesc.preFilterShader(filterData, shape->getSimulationFilterData(), mDesc.filterShaderData,
                                     mDesc.filterShaderDataSize, queryFlags);
    }
    PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) override
    {
        if (mDesc.postFilterShader == nullptr || hit.shape == nullptr)
            return PxQueryHitType::eBLOCK;
        return mDesc.postFilterShader(filterData, hit.shape->getSimulationFilterData(), mDesc.filterShaderData,
                                      mDesc.filterShaderDataSize, hit);
    }

private:
    const PxBatchQueryDesc& mDesc;
};

// Touches of one batched ray, into its share of the caller's hit memory.
class BatchTouches final : public PxRaycastCallback
{
public:
    BatchTouches(PxRaycastHit* buffer, uint32_t capacity) : PxRaycastCallback(buffer, capacity) {}
    bool processTouches(const PxRaycastHit*, uint32_t count) override
    {
        delivered += count;
        // The buffer is the ray's own: a second batch would overwrite the first.
        overflow = true;
        // Returning false ends the query after the first delivery, which keeps the touches already
        // in the slice.
        return false;
    }
    uint32_t delivered = 0;
    bool overflow = false;
};

// Half-angle quaternion rotation, so the axis has to be of unit length. A quarter turn gives h =
// 45 degrees and a quaternion of axis * 0.707 with w = 0.707. A zero angle returns v exactly,
// without trigonometry.
PxVec3 RotateAboutAxis(const PxVec3& v, const PxVec3& axis, float angle)
{
    if (angle == 0.0f)
        return v;
    const float h = 0.5f * angle;
    const float s = std::sin(h);
    return PxQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(h)).rotate(v);
}

// Takes a world-space point. Bullet wants the offset from the centre of mass, in world axes, and
// adds the spin's share to the linear velocity.
PxVec3 VelocityAtPoint(const btRigidBody& body, const PxVec3& point)
{
    const btVector3 relative = ToBullet(point) - body.getCenterOfMassPosition();
    return FromBullet(body.getVelocityInLocalPoint(relative));
}

// Expects lo <= hi. The tire code meets this because its limit is a product of values already held
// at zero or above.
float Clamp(float v, float lo, float hi)
{
    return std::min(std::max(v, lo), hi);
}
} // namespace

// ------------------------------------------------------------------ batch queries

bool PxBatchQueryDesc::isValid() const
{
    // Only rays are carried out here, so a descriptor asking for sweeps or overlaps is refused.
    // Touch memory is optional, and a batch of zero rays needs no result memory either.
    if (maxSweeps != 0 || maxOverlaps != 0)
        return false;
    return maxRaycasts == 0 || queryMemory.userRaycastResultBuffer != nullptr;
}

PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc)
{
    if (!desc.isValid())
    {
        KitReport(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                  "PxCreateBatchQuery: the descriptor has no result memory for its rays, or asks for sweeps or "
                  "overlaps");
        return nullptr;
    }
    void* block = KitAllocate(sizeof(PxBatchQuery));
    if (block == nullptr)
        return nullptr;
    auto* query = new (block) PxBatchQuery(scene, desc);
    // Room for the full batch is taken once; raycast refuses anything beyond maxRaycasts, so
    // queueing never has to grow the vector.
    query->mQueued.reserve(desc.maxRaycasts);
    return query;
}

// Destroys the object it is called on, so the pointer is dead afterwards. Rays still queued are
// dropped without being cast.
void PxBatchQuery::release()
{
    DeleteKitObject(this);
}

// Only records the ray; nothing is cast until execute. A ray beyond the limit is reported and
// dropped, and takes no result slot. The hit flags argument is ignored, as execute asks for
// position, normal and distance for each ray.
void PxBatchQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, uint16_t maxTouchHits,
                           uint16_t, const PxQueryFilterData& filterData, void* userData)
{
    if (mQueued.size() >= mDesc.maxRaycasts)
    {
        KitReport(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                  "PxBatchQuery::raycast: more rays than the batch was made for");
        return;
    }
    mQueued.push_back({origin, unitDir, distance, maxTouchHits, filterData, userData});
}

// Casts the queue in order and then empties it, so the batch can be filled again. The next run
// starts at result 0 and overwrites the earlier answers.
void PxBatchQuery::execute()
{
    BatchShaderFilter filter(mDesc);
    uint32_t touchesUsed = 0;
    for (size_t i = 0; i < mQueued.size(); ++i)
    {
        const Ray& ray = mQueued[i];
        PxRaycastQueryResult& result = mDesc.queryMemory.userRaycastResultBuffer[i];
        // Clears whatever an earlier run left in the slot, so a miss cannot show an old block.
        result = PxRaycastQueryResult();
        result.userData = ray.userData;
        // Each ray's touches get their own slice of the hit memory while it lasts.
        const uint32_t room = mDesc.queryMemory.userRaycastTouchBuffer != nullptr
                                  ? mDesc.queryMemory.raycastTouchBufferSize - touchesUsed
                                  : 0u;
        // The slice is the smaller of what the ray asked for and what is left. With 10 touches of
        // memory and 8 used, a ray asking for 4 gets 2. A capacity of 0 gives a null slice, and
        // the ray can still report its block.
        const uint32_t capacity = std::min<uint32_t>(room, ray.maxTouches);
        PxRaycastHit* slice =
            capacity != 0 ? mDesc.queryMemory.userRaycastTouchBuffer + touchesUsed : nullptr;
        BatchTouches hits(slice, capacity);
        PxQueryFilterData data = ray.filter;
        // The pre-filter is forced on whatever the caller's flags say, since that is how the
        // batch's shader gets called. The post-filter is requested only when there is a shader for
        // it.
        data.flags |= PxQueryFlag::ePREFILTER;
        if (mDesc.postFilterShader != nullptr)
            data.flags |= PxQueryFlag::ePOSTFILTER;
        mScene->raycast(ray.origin, ray.dir, ray.distance, hits,
                        PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, data, &filter);
        result.hasBlock = hits.hasBlock;
        if (hits.hasBlock)
            result.block = hits.block;
        result.touches = slice;
        result.nbTouches = std::min(hits.delivered, capacity);
        // Advances by the touches kept, not by the capacity granted, so memory a ray leaves unused
        // passes to the next one.
        touchesUsed += result.nbTouches;
        result.queryStatus = hits.overflow && hits.delivered > capacity ? PxBatchQueryStatus::eOVERFLOW
                                                                        : PxBatchQueryStatus::eSUCCESS;
    }
    mQueued.clear();
}

// ------------------------------------------------------------------ vehicle library

bool PxInitVehicleSDK(PxPhysics&)
{
    gVehicleSDKOpen = true;
    return true;
}

void PxCloseVehicleSDK()
{
    gVehicleSDKOpen = false;
}

bool PxVehicleSDKIsOpen()
{
    return gVehicleSDKOpen;
}

PxVehicleWheelsSimData* PxVehicleWheelsSimData::allocate(uint32_t nbWheels)
{
    PxVehicleWheelsSimData* data = NewKitObject<PxVehicleWheelsSimData>();
    if (data != nullptr)
        data->mWheels.resize(nbWheels);
    return data;
}

void PxVehicleWheelsSimData::free()
{
    DeleteKitObject(this);
}

PxVehicleNoDrive* PxVehicleNoDrive::allocate(uint32_t nbWheels)
{
    PxVehicleNoDrive* vehicle = NewKitObject<PxVehicleNoDrive>();
    if (vehicle != nullptr)
    {
        // The wheel data and the wheel states are sized together, because both are indexed by the
        // same wheel number.
        vehicle->mWheels.mWheels.resize(nbWheels);
        vehicle->mState.resize(nbWheels);
    }
    return vehicle;
}

void PxVehicleNoDrive::free()
{
    DeleteKitObject(this);
}

// Binds the vehicle to its actor and wheel data. The wheel count is fixed by allocate, and a set
// of another size is refused because the states would no longer match the wheels. On failure the
// earlier setup stays untouched.
bool PxVehicleNoDrive::setup(PxPhysics&, PxRigidDynamic* actor, const PxVehicleWheelsSimData& wheelsData)
{
    if (actor == nullptr || wheelsData.getNbWheels() != mState.size())
    {
        KitReport(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                  "PxVehicleNoDrive::setup: no dynamic actor, or a wheel set of another size");
        return false;
    }
    mActor = actor;
    mWheels = wheelsData;
    // Steering, drive, brake, suspension history and ray pointers return to their defaults, so
    // nothing from an earlier actor reaches the next update.
    for (WheelState& state : mState)
        state = WheelState();
    return true;
}

PxVehicleDrivableSurfaceToTireFrictionPairs* PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(
    uint32_t maxNbTireTypes, uint32_t maxNbSurfaceTypes)
{
    auto* pairs = NewKitObject<PxVehicleDrivableSurfaceToTireFrictionPairs>();
    if (pairs != nullptr)
    {
        pairs->mMaxTireTypes = maxNbTireTypes;
        pairs->mMaxSurfaceTypes = maxNbSurfaceTypes;
    }
    return pairs;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::release()
{
    DeleteKitObject(this);
}

// Counts above the limits given to allocate are cut down to them. Every call resets all frictions
// to 1, so setTypePairFriction belongs after it.
void PxVehicleDrivableSurfaceToTireFrictionPairs::setup(uint32_t nbTireTypes, uint32_t nbSurfaceTypes,
                                                        const PxMaterial** materials, const uint32_t* types)
{
    mTireTypes = std::min(nbTireTypes, mMaxTireTypes);
    mSurfaceTypes = std::min(nbSurfaceTypes, mMaxSurfaceTypes);
    mMaterials.assign(mSurfaceTypes, nullptr);
    mMaterialTypes.assign(mSurfaceTypes, 0);
    for (uint32_t i = 0; i < mSurfaceTypes; ++i)
    {
        mMaterials[i] = materials != nullptr ? materials[i] : nullptr;
        // Without a type list each material is its own surface type. Given types are held to the
        // last valid one: with 3 surfaces, a type of 7 becomes 2. The loop body needs at least one
        // surface, so the subtraction cannot wrap.
        mMaterialTypes[i] = types != nullptr ? std::min(types[i], mSurfaceTypes - 1) : i;
    }
    mFriction.assign(size_t(mTireTypes) * mSurfaceTypes, 1.0f);
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setTypePairFriction(uint32_t surfaceType, uint32_t tireType,
                                                                      float value)
{
    // One row per surface, one column per tire type: with 3 tire types, surface 2 and tire 1 land
    // at 2 * 3 + 1 = 7. Pairs out of range are ignored.
    if (surfaceType < mSurfaceTypes && tireType < mTireTypes)
        mFriction[size_t(surfaceType) * mTireTypes + tireType] = value;
}

float PxVehicleDrivableSurfaceToTireFrictionPairs::getTypePairFriction(uint32_t surfaceType, uint32_t tireType) const
{
    // The table is empty when either count is zero, so this test also keeps the two subtractions
    // below from wrapping. Unlike the setter, out-of-range types are read as the last valid one.
    if (mFriction.empty())
        return 1.0f;
    surfaceType = std::min(surfaceType, mSurfaceTypes - 1);
    tireType = std::min(tireType, mTireTypes - 1);
    return mFriction[size_t(surfaceType) * mTireTypes + tireType];
}

// The first matching entry wins. Empty slots never match, so a null or unknown material falls back
// to type 0.
uint32_t PxVehicleDrivableSurfaceToTireFrictionPairs::getSurfaceType(const PxMaterial* material) const
{
    for (size_t i = 0; i < mMaterials.size(); ++i)
        if (mMaterials[i] != nullptr && mMaterials[i] == material)
            return mMaterialTypes[i];
    return 0;
}

// Shares the total mass among the wheels so that their loads balance about the centre of mass. Two
// wheels at -1 and +3 along one axis get 0.75 and 0.25 of the mass, since -1 * 0.75 + 3 * 0.25 =
// 0.
void PxVehicleComputeSprungMasses(uint32_t n, const PxVec3* coordinates, const PxVec3& centreOfMass, float totalMass,
                                  uint32_t gravityDirection, float* sprungMasses)
{
    if (n == 0)
        return;
    // The two axes across the up axis.
    const uint32_t a0 = (gravityDirection + 1) % 3, a1 = (gravityDirection + 2) % 3;
    // Picks a component by axis number. With gravityDirection 1 (y), the two axes across are 2 (z)
    // and 0 (x).
    auto along = [](const PxVec3& v, uint32_t axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); };
    // Rows: sum m = M, sum m (u - cu) = 0, sum m (w - cw) = 0. The least-norm solution is
    // m = A^T (A A^T)^-1 b; rows that the wheels do not span are dropped.
    std::vector<float> rows[3];
    for (auto& row : rows)
        row.resize(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        rows[0][i] = 1.0f;
        rows[1][i] = along(coordinates[i], a0) - along(centreOfMass, a0);
        rows[2][i] = along(coordinates[i], a1) - along(centreOfMass, a1);
    }
    const float b[3] = {totalMass, 0.0f, 0.0f};
    auto dot = [n](const std::vector<float>& x, const std::vector<float>& y) {
        double sum = 0.0;
        for (uint32_t i = 0; i < n; ++i)
            sum += double(x[i]) * y[i];
        return sum;
    };
    // Gram-Schmidt over the rows keeps those that add a direction.
    std::vector<std::vector<float>> basis;
    std::vector<double> rhs;
    for (int r = 0; r < 3; ++r)
    {
        std::vector<float> v = rows[r];
        // The right-hand side goes through the same steps as its row, so each kept equation stays
        // true while the rows are made orthogonal.
        double value = b[r];
        for (size_t k = 0; k < basis.size(); ++k)
        {
            const double projection = dot(v, basis[k]);
            for (uint32_t i = 0; i < n; ++i)
                v[i] = static_cast<float>(v[i] - projection * basis[k][i]);
            value -= projection * rhs[k];
        }
        const double length = std::sqrt(dot(v, v));
        // What is left of a row is near zero when earlier rows already cover it, and dividing by
        // it would blow up. A single wheel loses both balance rows this way and takes the whole
        // mass, wherever it stands.
        if (length < 1e-6 * std::sqrt(double(n)))
            continue;
        for (uint32_t i = 0; i < n; ++i)
            v[i] = static_cast<float>(v[i] / length);
        basis.push_back(v);
        rhs.push_back(value / length);
    }
    // Sums the basis vectors weighted by their right-hand sides. For four symmetric wheels and
    // 1200 of mass, the first vector is 0.5 each with weight 1200 / 2 = 600 and the others weigh
    // 0, giving 300 per wheel.
    for (uint32_t i = 0; i < n; ++i)
    {
        double m = 0.0;
        for (size_t k = 0; k < basis.size(); ++k)
            m += rhs[k] * basis[k][i];
        sprungMasses[i] = static_cast<float>(m);
    }
}

// Expects an empty batch whose result memory is sceneQueryResults, because the answers are matched
// to wheels by queue position alone.
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, uint32_t nbVehicles, PxVehicleNoDrive** vehicles,
                                 uint32_t nbSceneQueryResults, PxRaycastQueryResult* sceneQueryResults,
                                 const bool* vehiclesToRaycast)
{
    if (batchQuery == nullptr || vehicles == nullptr || sceneQueryResults == nullptr)
        return;
    uint32_t slot = 0;
    std::vector<std::pair<PxVehicleNoDrive*, uint32_t>> cast;
    for (uint32_t v = 0; v < nbVehicles; ++v)
    {
        PxVehicleNoDrive* vehicle = vehicles[v];
        if (vehicle == nullptr)
            continue;
        // Old pointers go first, even for vehicles that are then skipped. A wheel left without a
        // ray counts as in the air in the next update.
        for (auto& state : vehicle->mState)
            state.ray = nullptr;
        if ((vehiclesToRaycast != nullptr && !vehiclesToRaycast[v]) || vehicle->mActor == nullptr ||
            vehicle->mActor->getScene() == nullptr)
            continue;
        // Wheel offsets and travel directions are given in the centre-of-mass frame, hence the
        // actor pose times its mass pose.
        const PxTransform massPose = vehicle->mActor->getGlobalPose() * vehicle->mActor->getCMassLocalPose();
        for (uint32_t w = 0; w < vehicle->getNbWheels(); ++w)
        {
            if (vehicle->mWheels.getIsWheelDisabled(w))
                continue;
            // Both limits are tested before queueing, so each entry in cast has exactly one queued
            // ray; a refused ray would shift the results of all later wheels. The break leaves
            // only this vehicle's loop, so later vehicles can report too.
            if (slot >= nbSceneQueryResults || batchQuery->getNbQueued() >= batchQuery->getDesc().maxRaycasts)
            {
                KitReport(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                          "PxVehicleSuspensionRaycasts: fewer results than wheels");
                break;
            }
            const PxVehicleSuspensionData& suspension = vehicle->mWheels.getSuspensionData(w);
            const float radius = vehicle->mWheels.getWheelData(w).radius;
            PxVec3 dir = massPose.q.rotate(vehicle->mWheels.getSuspTravelDirection(w));
            const float length = dir.magnitude();
            // A travel direction of zero length falls back to straight down in world space.
            dir = length > 0.0f ? dir * (1.0f / length) : PxVec3(0.0f, -1.0f, 0.0f);
            const PxVec3 centre = massPose.transform(vehicle->mWheels.getWheelCentreOffset(w));
            auto& state = vehicle->mState[w];
            // From the top of the wheel at full compression to its bottom at full droop.
            state.rayOrigin = centre - dir * (suspension.maxCompression + radius);
            state.rayDir = dir;
            // With compression 0.1, droop 0.2 and radius 0.3, the ray starts 0.4 above the wheel
            // centre's rest position and is 0.1 + 0.2 + 0.6 = 0.9 long.
            state.rayLength = suspension.maxCompression + suspension.maxDroop + 2.0f * radius;
            PxQueryFilterData filter;
            filter.data = vehicle->mWheels.getSceneQueryFilterData(w);
            filter.flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
            // No touches are requested, since the suspension needs just the blocking hit.
            batchQuery->raycast(state.rayOrigin, dir, state.rayLength, 0,
                                PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, filter, nullptr);
            cast.push_back({vehicle, w});
            ++slot;
        }
    }
    batchQuery->execute();
    for (size_t i = 0; i < cast.size(); ++i)
        cast[i].first->mState[cast[i].second].ray = &sceneQueryResults[i];
}

// Turns the wheels' ray answers into impulses on each body, to be taken up by the next simulation
// step. A vehicle skipped here gets no wheel results, so its entries keep what they held.
void PxVehicleUpdates(float timestep, const PxVec3& gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, uint32_t nbVehicles,
                      PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* results)
{
    // Written as a negation so that a NaN timestep is turned away along with zero and negative
    // ones.
    if (!(timestep > 0.0f) || vehicles == nullptr)
        return;
    const float g = gravity.magnitude();
    for (uint32_t v = 0; v < nbVehicles; ++v)
    {
        PxVehicleNoDrive* vehicle = vehicles[v];
        if (vehicle == nullptr || vehicle->mActor == nullptr || vehicle->mActor->getScene() == nullptr)
            continue;
        PxRigidDynamic& actor = *vehicle->mActor;
        btRigidBody* body = PxShapeAccess::Body(actor);
        // A sleeping actor is left asleep, so pedal or steering input takes effect only once
        // something else has woken it. Kinematic bodies do not respond to impulses.
        if (body == nullptr || actor.isSleeping() || (actor.getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0)
            continue;
        const PxTransform massPose = actor.getGlobalPose() * actor.getCMassLocalPose();
        PxWheelQueryResult* out = results != nullptr ? results[v].wheelQueryResults : nullptr;
        const uint32_t outCount = out != nullptr ? results[v].nbWheelQueryResults : 0;
        // Every wheel works from the body's motion at the start of the update: the
        // impulses are applied together afterwards, so no wheel answers another's push.
        struct Push
        {
            PxVec3 impulse, at;
        };
        std::vector<Push> pushes;
        pushes.reserve(size_t(vehicle->getNbWheels()) * 2);
        for (uint32_t w = 0; w < vehicle->getNbWheels(); ++w)
        {
            auto& state = vehicle->mState[w];
            PxWheelQueryResult wheelResult;
            const PxVehicleSuspensionData& suspension = vehicle->mWheels.getSuspensionData(w);
            const PxVehicleWheelData& wheel = vehicle->mWheels.getWheelData(w);
            const PxRaycastQueryResult* ray = state.ray;
            // Each answer serves one update. A second update without new rays finds null and
            // treats the wheel as airborne, instead of pushing from an outdated distance.
            state.ray = nullptr;
            if (vehicle->mWheels.getIsWheelDisabled(w) || ray == nullptr || !ray->hasBlock)
            {
                // Forgets the compression history, so the next landing does not read the jump from
                // full droop as a huge damper speed.
                state.hadJounce = false;
                state.jounce = -suspension.maxDroop;
                if (w < outCount)
                    out[w] = wheelResult;
                continue;
            }
            const float radius = wheel.radius;
            // Compression above the rest position (positive) or droop below it.
            const float reach = suspension.maxCompression + 2.0f * radius;
            // At rest the hit lies at reach. With compression 0.1, droop 0.2 and radius 0.3, reach
            // is 0.7: a hit at 0.65 gives 0.05 of compression, and one at the ray's end, 0.9,
            // gives -0.2, full droop.
            float jounce = reach - ray->block.distance;
            if (jounce < -suspension.maxDroop)
            {
                state.hadJounce = false;
                state.jounce = -suspension.maxDroop;
                if (w < outCount)
                    out[w] = wheelResult;
                continue;
            }
            // The spring cannot be squeezed past its stop: in the same example a hit at 0.5 would
            // give 0.2 and is held at 0.1.
            jounce = std::min(jounce, suspension.maxCompression);
            const float jounceSpeed = state.hadJounce ? (jounce - state.jounce) / timestep : 0.0f;
            state.jounce = jounce;
            state.hadJounce = true;
            const PxVec3 up = -state.rayDir;
            // A damper stronger than the sprung mass can take in one step would overshoot.
            const float damper = std::min(suspension.springDamperRate,
                                          std::max(suspension.sprungMass, 1e-5f) / timestep);
            // The sprung mass's weight is the base load, so a wheel at rest height carries its
            // share with no spring deflection. The damper is capped at mass over timestep: 300 at
            // 1/60 s allows 18000, where its impulse just cancels the compression speed.
            float spring = suspension.sprungMass * g + suspension.springStrength * jounce + damper * jounceSpeed;
            // The ground can push the wheel but not pull it, so a fast rebound ends at zero force.
            spring = std::max(spring, 0.0f);
            const PxVec3 suspensionPoint = massPose.transform(vehicle->mWheels.getSuspForceAppPointOffset(w));
            PxVec3 tireImpulse;

            // Tires: the contact's sliding across and along the wheel is taken out within
            // what friction allows under the spring's load.
            PxVec3 normal = ray->block.normal;
            const float normalLength = normal.magnitude();
            normal = normalLength > 0.0f ? normal * (1.0f / normalLength) : up;
            const PxVec3 tirePoint = massPose.transform(vehicle->mWheels.getTireForceAppPointOffset(w));
            // The heading is the actor's own +Z, turned about the suspension's up axis by the
            // steer angle. The mass frame is avoided here because its rotation need not match the
            // actor's.
            PxVec3 forward = RotateAboutAxis(actor.getGlobalPose().q.rotate(PxVec3(0.0f, 0.0f, 1.0f)), up, state.steer);
            forward = forward - normal * forward.dot(normal);
            const float forwardLength = forward.magnitude();
            // Nothing is left of the heading when it runs along the contact normal, and
            // normalising it would divide by almost zero.
            if (forwardLength > 1e-6f)
            {
                forward = forward * (1.0f / forwardLength);
                const PxVec3 side = normal.cross(forward);
                const PxVec3 contactVelocity = VelocityAtPoint(*body, tirePoint);
                uint32_t surface = 0;
                if (ray->block.shape != nullptr)
                    surface = frictionPairs.getSurfaceType(ray->block.shape->getMaterial());
                const float mu = frictionPairs.getTypePairFriction(surface, vehicle->mWheels.getTireData(w).type);
                const float load = spring * timestep;
                // Friction is applied as an impulse, so the limit is force times timestep. A
                // spring force of 3000 over 1/60 s with friction 1 allows 50; cancelling a side
                // slip of 0.5 with 300 of mass would need 150 and is cut to 50.
                const float limit = std::max(mu, 0.0f) * load;
                const float share = std::max(suspension.sprungMass, 1e-5f);
                // Across the wheel: grip up to the friction limit.
                const float lateral = Clamp(-contactVelocity.dot(side) * share, -limit, limit);
                // Along it: drive pushes, brakes hold up to their torque, a free wheel rolls.
                const float longitudinalSpeed = contactVelocity.dot(forward);
                // Torque over radius is the force at the contact, and the timestep makes it an
                // impulse. A wheel without a radius gets neither drive nor brake.
                float longitudinal = wheel.radius > 0.0f ? state.drive / wheel.radius * timestep : 0.0f;
                if (state.brake > 0.0f && wheel.radius > 0.0f)
                {
                    // The brake is capped at the impulse that stops the wheel's share of mass, so
                    // it cannot push the vehicle backwards by itself.
                    const float hold = std::min(state.brake / wheel.radius * timestep,
                                                std::fabs(longitudinalSpeed) * share);
                    longitudinal -= longitudinalSpeed > 0.0f ? hold : -hold;
                }
                longitudinal = Clamp(longitudinal, -limit, limit);
                tireImpulse = side * lateral + forward * longitudinal;
                // A braked wheel is shown as locked however light the brake; a free one rolls at
                // ground speed. In the air the last value is kept.
                state.rotationSpeed = state.brake > 0.0f ? 0.0f : longitudinalSpeed / std::max(wheel.radius, 1e-5f);
            }
            pushes.push_back({up * (spring * timestep), suspensionPoint});
            pushes.push_back({tireImpulse, tirePoint});
            if (w < outCount)
            {
                wheelResult.isInAir = false;
                wheelResult.tireContactActor = ray->block.actor;
                wheelResult.tireContactShape = ray->block.shape;
                wheelResult.tireContactPoint = ray->block.position;
                wheelResult.tireContactNormal = normal;
                wheelResult.suspJounce = jounce;
                wheelResult.suspSpringForce = spring;
                // Compression moves the wheel against its travel direction, in the same
                // centre-of-mass frame as the offsets.
                wheelResult.localPose = vehicle->mWheels.getWheelCentreOffset(w) - vehicle->mWheels.getSuspTravelDirection(w) * jounce;
                out[w] = wheelResult;
            }
        }
        // Bullet takes the point of application relative to the centre of mass, in world axes.
        for (const Push& push : pushes)
            body->applyImpulse(ToBullet(push.impulse), ToBullet(push.at) - body->getCenterOfMassPosition());
        // Restarts Bullet's sleep timer while at least one wheel is in contact, so the body is not
        // put to sleep while its suspension is working.
        if (!pushes.empty())
            body->activate(false);
    }
}
} // namespace physx
