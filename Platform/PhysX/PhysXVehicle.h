#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysX/PhysX.h"

// Batched ray casts and the kit's vehicle library: wheel sets on rigid bodies, vehicles
// without a drive train, sprung-mass computation, suspension rays cast through a batch
// query, and the vehicle update that turns the rays' hits into suspension and tire
// forces on the bodies.

namespace physx
{
// ---------------------------------------------------------------------------------------
// Batch queries.

// Decides a candidate shape of a batched query from the query's filter data and the
// shape's simulation filter data (what the engine marks colliders and vehicles with).
typedef PxQueryHitType::Enum (*PxBatchQueryPreFilterShader)(PxFilterData queryFilterData,
                                                             PxFilterData objectFilterData,
                                                             const void* constantBlock, uint32_t constantBlockSize,
                                                             uint16_t& hitFlags);
typedef PxQueryHitType::Enum (*PxBatchQueryPostFilterShader)(PxFilterData queryFilterData,
                                                              PxFilterData objectFilterData,
                                                              const void* constantBlock, uint32_t constantBlockSize,
                                                              const PxQueryHit& hit);

namespace PxBatchQueryStatus
{
enum Enum : uint8_t
{
    ePENDING = 0,
    eSUCCESS = 1,
    eOVERFLOW = 2,
};
}

// The result of one batched ray: its nearest blocking hit, and touches in the caller's
// hit memory.
struct PxRaycastQueryResult
{
    PxRaycastHit block;
    PxRaycastHit* touches = nullptr;
    uint32_t nbTouches = 0;
    void* userData = nullptr;
    uint8_t queryStatus = PxBatchQueryStatus::ePENDING;
    bool hasBlock = false;
};

struct PxBatchQueryMemory
{
    PxRaycastQueryResult* userRaycastResultBuffer = nullptr;
    PxRaycastHit* userRaycastTouchBuffer = nullptr;
    uint32_t raycastTouchBufferSize = 0;
};

struct PxBatchQueryDesc
{
    PxBatchQueryDesc(uint32_t maxRaycasts, uint32_t maxSweeps, uint32_t maxOverlaps)
        : maxRaycasts(maxRaycasts), maxSweeps(maxSweeps), maxOverlaps(maxOverlaps)
    {
    }
    uint32_t maxRaycasts, maxSweeps, maxOverlaps;
    PxBatchQueryMemory queryMemory;
    PxBatchQueryPreFilterShader preFilterShader = nullptr;
    PxBatchQueryPostFilterShader postFilterShader = nullptr;
    const void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
    bool isValid() const;
};

// Ray casts queued on a scene and run together by execute(), each into its own slot of
// the caller's result memory. Sweeps and overlaps are not batched by this kit.
class PxBatchQuery
{
public:
    void release();
    // Queues a ray; refused (with a report) once maxRaycasts are queued.
    void raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, uint16_t maxTouchHits = 0,
                 uint16_t hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
                 const PxQueryFilterData& filterData = PxQueryFilterData(), void* userData = nullptr);
    // Runs the queued rays and empties the queue.
    void execute();
    uint32_t getNbQueued() const { return static_cast<uint32_t>(mQueued.size()); }
    const PxBatchQueryDesc& getDesc() const { return mDesc; }
    PxScene* getScene() const { return mScene; }

private:
    friend PxBatchQuery* PxCreateBatchQuery(PxScene&, const PxBatchQueryDesc&);
    PxBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc) : mScene(&scene), mDesc(desc) {}
    struct Ray
    {
        PxVec3 origin, dir;
        float distance;
        uint16_t maxTouches;
        PxQueryFilterData filter;
        void* userData;
    };
    PxScene* mScene;
    PxBatchQueryDesc mDesc;
    std::vector<Ray> mQueued;
};

// Null (with an invalid-parameter report) for a descriptor without result memory for its
// rays or with sweeps or overlaps.
PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc);

// ---------------------------------------------------------------------------------------
// Vehicles.

bool PxInitVehicleSDK(PxPhysics& physics);
void PxCloseVehicleSDK();
bool PxVehicleSDKIsOpen();

// Spring and travel of one wheel's suspension. Compression and droop are measured from
// the rest position (the wheel centre offset), where the spring holds the sprung mass.
struct PxVehicleSuspensionData
{
    float springStrength = 35000.0f;
    float springDamperRate = 4500.0f;
    float maxCompression = 0.3f;
    float maxDroop = 0.1f;
    float sprungMass = 0.0f;
};

struct PxVehicleWheelData
{
    float radius = 0.5f;
    float width = 0.25f;
    float mass = 20.0f;
    float moi = 2.5f;
    float dampingRate = 0.25f;
    float maxBrakeTorque = 1500.0f;
    float maxSteer = 0.0f;
};

struct PxVehicleTireData
{
    // Lateral stiffness per unit load, and the load share at which it saturates.
    float latStiffX = 2.0f;
    float latStiffY = 17.8f;
    float longitudinalStiffnessPerUnitGravity = 1000.0f;
    uint32_t type = 0;
};

// The wheels of one vehicle: per wheel its suspension, wheel and tire data, where it sits
// on the body (offsets from the centre of mass, in the body's axes) and the filter data
// of its suspension ray. Wheels can be disabled one by one.
class PxVehicleWheelsSimData
{
public:
    static PxVehicleWheelsSimData* allocate(uint32_t nbWheels);
    void free();
    uint32_t getNbWheels() const { return static_cast<uint32_t>(mWheels.size()); }

    const PxVehicleSuspensionData& getSuspensionData(uint32_t id) const { return mWheels[id].suspension; }
    void setSuspensionData(uint32_t id, const PxVehicleSuspensionData& data) { mWheels[id].suspension = data; }
    const PxVehicleWheelData& getWheelData(uint32_t id) const { return mWheels[id].wheel; }
    void setWheelData(uint32_t id, const PxVehicleWheelData& data) { mWheels[id].wheel = data; }
    const PxVehicleTireData& getTireData(uint32_t id) const { return mWheels[id].tire; }
    void setTireData(uint32_t id, const PxVehicleTireData& data) { mWheels[id].tire = data; }
    const PxVec3& getSuspTravelDirection(uint32_t id) const { return mWheels[id].travelDirection; }
    void setSuspTravelDirection(uint32_t id, const PxVec3& dir) { mWheels[id].travelDirection = dir; }
    const PxVec3& getWheelCentreOffset(uint32_t id) const { return mWheels[id].centreOffset; }
    void setWheelCentreOffset(uint32_t id, const PxVec3& offset) { mWheels[id].centreOffset = offset; }
    const PxVec3& getSuspForceAppPointOffset(uint32_t id) const { return mWheels[id].suspensionForcePoint; }
    void setSuspForceAppPointOffset(uint32_t id, const PxVec3& offset) { mWheels[id].suspensionForcePoint = offset; }
    const PxVec3& getTireForceAppPointOffset(uint32_t id) const { return mWheels[id].tireForcePoint; }
    void setTireForceAppPointOffset(uint32_t id, const PxVec3& offset) { mWheels[id].tireForcePoint = offset; }
    const PxFilterData& getSceneQueryFilterData(uint32_t id) const { return mWheels[id].queryFilter; }
    void setSceneQueryFilterData(uint32_t id, const PxFilterData& data) { mWheels[id].queryFilter = data; }
    bool getIsWheelDisabled(uint32_t id) const { return mWheels[id].disabled; }
    void disableWheel(uint32_t id) { mWheels[id].disabled = true; }
    void enableWheel(uint32_t id) { mWheels[id].disabled = false; }

private:
    friend class PxVehicleNoDrive;
    struct Wheel
    {
        PxVehicleSuspensionData suspension;
        PxVehicleWheelData wheel;
        PxVehicleTireData tire;
        PxVec3 travelDirection{0.0f, -1.0f, 0.0f};
        PxVec3 centreOffset, suspensionForcePoint, tireForcePoint;
        PxFilterData queryFilter;
        bool disabled = false;
    };
    std::vector<Wheel> mWheels;
};

// What the vehicle update found for one wheel.
struct PxWheelQueryResult
{
    bool isInAir = true;
    PxRigidActor* tireContactActor = nullptr;
    PxShape* tireContactShape = nullptr;
    PxVec3 tireContactPoint;
    PxVec3 tireContactNormal;
    float suspJounce = 0.0f;
    float suspSpringForce = 0.0f;
    PxVec3 localPose;
};

// One vehicle's per-wheel results, in the caller's memory (16 bytes: where and how many).
struct PxVehicleWheelQueryResult
{
    PxWheelQueryResult* wheelQueryResults = nullptr;
    uint32_t nbWheelQueryResults = 0;
};

// A vehicle whose wheels each take a drive torque, a brake torque and a steer angle
// directly, on one dynamic actor.
class PxVehicleNoDrive
{
public:
    static PxVehicleNoDrive* allocate(uint32_t nbWheels);
    void free();
    // Copies the wheel set; false (with a report) without a dynamic actor or with another
    // wheel count.
    bool setup(PxPhysics& physics, PxRigidDynamic* actor, const PxVehicleWheelsSimData& wheelsData);
    PxRigidDynamic* getRigidDynamicActor() const { return mActor; }
    PxVehicleWheelsSimData& getWheelsSimData() { return mWheels; }
    const PxVehicleWheelsSimData& getWheelsSimData() const { return mWheels; }
    uint32_t getNbWheels() const { return mWheels.getNbWheels(); }
    void setDriveTorque(uint32_t id, float torque) { mState[id].drive = torque; }
    void setBrakeTorque(uint32_t id, float torque) { mState[id].brake = torque; }
    void setSteerAngle(uint32_t id, float angle) { mState[id].steer = angle; }
    float getWheelRotationSpeed(uint32_t id) const { return mState[id].rotationSpeed; }
    float getSuspensionJounce(uint32_t id) const { return mState[id].jounce; }
    void* userData = nullptr;

private:
    friend void PxVehicleSuspensionRaycasts(PxBatchQuery*, uint32_t, PxVehicleNoDrive**, uint32_t,
                                            PxRaycastQueryResult*, const bool*);
    friend void PxVehicleUpdates(float, const PxVec3&, const class PxVehicleDrivableSurfaceToTireFrictionPairs&,
                                 uint32_t, PxVehicleNoDrive**, PxVehicleWheelQueryResult*);
    struct WheelState
    {
        float drive = 0.0f, brake = 0.0f, steer = 0.0f;
        float rotationSpeed = 0.0f;
        float jounce = 0.0f;
        bool hadJounce = false;
        // The ray's result for this wheel (null: none cast since the last update).
        const PxRaycastQueryResult* ray = nullptr;
        PxVec3 rayOrigin, rayDir;
        float rayLength = 0.0f;
    };
    PxVehicleWheelsSimData mWheels;
    std::vector<WheelState> mState;
    PxRigidDynamic* mActor = nullptr;
};

// Friction of each tire type on each surface type (1 unless set).
class PxVehicleDrivableSurfaceToTireFrictionPairs
{
public:
    static PxVehicleDrivableSurfaceToTireFrictionPairs* allocate(uint32_t maxNbTireTypes, uint32_t maxNbSurfaceTypes);
    void release();
    // The surface types' materials (null entries allowed); every pair starts at 1.
    void setup(uint32_t nbTireTypes, uint32_t nbSurfaceTypes, const PxMaterial** drivableSurfaceMaterials,
               const uint32_t* drivableSurfaceTypes);
    void setTypePairFriction(uint32_t surfaceType, uint32_t tireType, float value);
    float getTypePairFriction(uint32_t surfaceType, uint32_t tireType) const;
    // The surface type of a material: its index in the set-up list, else 0.
    uint32_t getSurfaceType(const PxMaterial* material) const;
    uint32_t getNbTireTypes() const { return mTireTypes; }
    uint32_t getNbSurfaceTypes() const { return mSurfaceTypes; }

private:
    uint32_t mMaxTireTypes = 0, mMaxSurfaceTypes = 0;
    uint32_t mTireTypes = 0, mSurfaceTypes = 0;
    std::vector<const PxMaterial*> mMaterials;
    std::vector<uint32_t> mMaterialTypes;
    std::vector<float> mFriction;
};

// The up axis of vehicles (y) and the sprung masses that hold a body of totalMass with
// its centre of mass at centreOfMass on the wheels at sprungMassCoordinates: they add up to
// the mass and balance it about both horizontal axes (the least-squares share when more
// wheels than needed carry it). gravityDirection is the up axis' index (1 for y). A mass
// can come out negative when the centre of mass lies outside the wheels.
void PxVehicleComputeSprungMasses(uint32_t nbSprungMasses, const PxVec3* sprungMassCoordinates,
                                  const PxVec3& centreOfMass, float totalMass, uint32_t gravityDirection,
                                  float* sprungMasses);

// Queues one ray per enabled wheel of every vehicle (from the wheel at full compression
// down along its travel direction past full droop) and runs them; results go in wheel
// order into sceneQueryResults, which must hold that many.
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, uint32_t nbVehicles, PxVehicleNoDrive** vehicles,
                                 uint32_t nbSceneQueryResults, PxRaycastQueryResult* sceneQueryResults,
                                 const bool* vehiclesToRaycast = nullptr);
// Suspension and tire forces of every vehicle over timestep from the last rays, as
// impulses on the bodies. Sleeping bodies are left alone.
void PxVehicleUpdates(float timestep, const PxVec3& gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, uint32_t nbVehicles,
                      PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* vehicleWheelQueryResults);
} // namespace physx
