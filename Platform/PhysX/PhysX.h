#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Our own rigid-body kit in place of the device's: the foundation, the SDK object, scenes
// with dynamic and static actors, sphere and box shapes, ray queries through filter
// callbacks, contact and trigger reports and a task model run by a caller-supplied CPU
// dispatcher. The engine reaches it only through what is declared here.
namespace physx
{
constexpr uint32_t kPxPhysicsVersion = 0x03030100;

struct PxVec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    PxVec3() = default;
    constexpr PxVec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    PxVec3 operator+(const PxVec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    PxVec3 operator-(const PxVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    PxVec3 operator-() const { return {-x, -y, -z}; }
    PxVec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    PxVec3& operator+=(const PxVec3& o) { x += o.x; y += o.y; z += o.z; return *this; }
    PxVec3& operator-=(const PxVec3& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    float dot(const PxVec3& o) const { return x * o.x + y * o.y + z * o.z; }
    PxVec3 cross(const PxVec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float magnitudeSquared() const { return dot(*this); }
    float magnitude() const;
    bool operator==(const PxVec3& o) const { return x == o.x && y == o.y && z == o.z; }
};

struct PxQuat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    PxQuat() = default;
    constexpr PxQuat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    PxQuat operator*(const PxQuat& q) const;
    PxVec3 rotate(const PxVec3& v) const;
    PxVec3 rotateInv(const PxVec3& v) const;
    PxQuat getConjugate() const { return {-x, -y, -z, w}; }
    PxQuat getNormalized() const;
};

struct PxTransform
{
    PxQuat q;
    PxVec3 p;
    PxTransform() = default;
    explicit PxTransform(const PxVec3& position) : p(position) {}
    PxTransform(const PxVec3& position, const PxQuat& rotation) : q(rotation), p(position) {}
    PxVec3 transform(const PxVec3& v) const { return q.rotate(v) + p; }
    PxVec3 transformInv(const PxVec3& v) const { return q.rotateInv(v - p); }
    PxTransform operator*(const PxTransform& o) const { return {transform(o.p), q * o.q}; }
};

struct PxBounds3
{
    PxVec3 minimum, maximum;
    bool intersects(const PxBounds3& o) const
    {
        return minimum.x <= o.maximum.x && o.minimum.x <= maximum.x && minimum.y <= o.maximum.y &&
               o.minimum.y <= maximum.y && minimum.z <= o.maximum.z && o.minimum.z <= maximum.z;
    }
};

struct PxTolerancesScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
};

// ---------------------------------------------------------------------------------------
// Services the caller supplies.

class PxAllocatorCallback
{
public:
    virtual ~PxAllocatorCallback() = default;
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

namespace PxErrorCode
{
enum Enum : int32_t
{
    eNO_ERROR = 0,
    eDEBUG_INFO = 1,
    eDEBUG_WARNING = 2,
    eINVALID_PARAMETER = 4,
    eINVALID_OPERATION = 8,
    eOUT_OF_MEMORY = 16,
    eINTERNAL_ERROR = 32,
    eABORT = 64,
    ePERF_WARNING = 128,
    eMASK_ALL = -1,
};
}

class PxErrorCallback
{
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

class PxTaskManager;

// A unit of work. The kit runs a task once its references drop to zero; release() is
// called right after run() by whoever ran it.
class PxBaseTask
{
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    virtual void addReference() = 0;
    virtual void removeReference() = 0;
    virtual int32_t getReference() const = 0;
    virtual void release() = 0;

    PxTaskManager* getTaskManager() const { return mTm; }

protected:
    PxTaskManager* mTm = nullptr;
};

// A task with one continuation: releasing it removes a reference from the continuation.
class PxLightCpuTask : public PxBaseTask
{
public:
    void setContinuation(PxTaskManager& tm, PxBaseTask* continuation);
    PxBaseTask* getContinuation() const { return mCont; }
    void addReference() override;
    void removeReference() override;
    int32_t getReference() const override { return mRefCount.load(); }
    void release() override;

protected:
    uint32_t mEventID = 0xFFFFFFFFu;
    uint16_t mProfileStat = 0;
    PxBaseTask* mCont = nullptr;
    std::atomic<int32_t> mRefCount{0};
};

class PxCpuDispatcher
{
public:
    virtual ~PxCpuDispatcher() = default;
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual uint32_t getWorkerCount() const = 0;
};

// Hands ready tasks to the scene's dispatcher (run inline when there is none).
class PxTaskManager
{
public:
    explicit PxTaskManager(PxCpuDispatcher* dispatcher) : mDispatcher(dispatcher) {}
    void submit(PxBaseTask& task);
    PxCpuDispatcher* getCpuDispatcher() const { return mDispatcher; }

private:
    PxCpuDispatcher* mDispatcher;
};

// ---------------------------------------------------------------------------------------
// Geometry, materials, shapes.

namespace PxGeometryType
{
enum Enum : int32_t
{
    eSPHERE = 0,
    ePLANE = 1,
    eCAPSULE = 2,
    eBOX = 3,
    eCONVEXMESH = 4,
    eTRIANGLEMESH = 5,
    eHEIGHTFIELD = 6,
    eINVALID = -1,
};
}

// Spheres (radius), boxes (half extents) and capsules along x (radius, half height).
struct PxGeometry
{
    PxGeometryType::Enum type = PxGeometryType::eINVALID;
    float radius = 0.0f;
    float halfHeight = 0.0f;
    PxVec3 halfExtents;

    static PxGeometry sphere(float r);
    static PxGeometry box(const PxVec3& halfExtents);
    static PxGeometry capsule(float r, float halfHeight);
    bool isValid() const;
};

class PxMaterial
{
public:
    void release();
    float getStaticFriction() const { return mStaticFriction; }
    float getDynamicFriction() const { return mDynamicFriction; }
    float getRestitution() const { return mRestitution; }
    void setStaticFriction(float v) { mStaticFriction = v; }
    void setDynamicFriction(float v) { mDynamicFriction = v; }
    void setRestitution(float v) { mRestitution = v; }
    uint16_t getFlags() const { return mFlags; }
    void setFlags(uint16_t flags) { mFlags = flags; }
    int32_t getFrictionCombineMode() const { return mFrictionCombine; }
    int32_t getRestitutionCombineMode() const { return mRestitutionCombine; }
    void setFrictionCombineMode(int32_t mode) { mFrictionCombine = mode; }
    void setRestitutionCombineMode(int32_t mode) { mRestitutionCombine = mode; }
    void* userData = nullptr;

private:
    friend class PxPhysics;
    class PxPhysics* mOwner = nullptr;
    float mStaticFriction = 0.0f, mDynamicFriction = 0.0f, mRestitution = 0.0f;
    uint16_t mFlags = 0;
    int32_t mFrictionCombine = 0, mRestitutionCombine = 0;
};

struct PxFilterData
{
    uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    PxFilterData() = default;
    PxFilterData(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) : word0(w0), word1(w1), word2(w2), word3(w3) {}
};

namespace PxShapeFlag
{
enum Enum : uint8_t
{
    eSIMULATION_SHAPE = 1,
    eSCENE_QUERY_SHAPE = 2,
    eTRIGGER_SHAPE = 4,
};
}

class PxRigidActor;

class PxShape
{
public:
    void release();
    PxGeometryType::Enum getGeometryType() const { return mGeometry.type; }
    const PxGeometry& getGeometry() const { return mGeometry; }
    void setGeometry(const PxGeometry& geometry) { mGeometry = geometry; }
    const PxTransform& getLocalPose() const { return mLocalPose; }
    void setLocalPose(const PxTransform& pose) { mLocalPose = pose; }
    PxFilterData getSimulationFilterData() const { return mSimulationFilter; }
    void setSimulationFilterData(const PxFilterData& data) { mSimulationFilter = data; }
    PxFilterData getQueryFilterData() const { return mQueryFilter; }
    void setQueryFilterData(const PxFilterData& data) { mQueryFilter = data; }
    uint8_t getFlags() const { return mFlags; }
    void setFlags(uint8_t flags) { mFlags = flags; }
    void setFlag(PxShapeFlag::Enum flag, bool value) { mFlags = value ? (mFlags | flag) : (mFlags & ~flag); }
    PxMaterial* getMaterial() const { return mMaterial; }
    PxRigidActor* getActor() const { return mActor; }
    // World bounds of the shape on its actor (or at its local pose without one).
    PxBounds3 getWorldBounds() const;
    PxTransform getGlobalPose() const;
    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxRigidActor;
    PxGeometry mGeometry;
    PxTransform mLocalPose;
    PxFilterData mSimulationFilter, mQueryFilter;
    uint8_t mFlags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE;
    PxMaterial* mMaterial = nullptr;
    PxRigidActor* mActor = nullptr;
    class PxPhysics* mOwner = nullptr;
};

// ---------------------------------------------------------------------------------------
// Actors.

namespace PxActorType
{
enum Enum : int32_t
{
    eRIGID_STATIC = 0,
    eRIGID_DYNAMIC = 1,
};
}
namespace PxActorTypeSelectionFlag
{
enum Enum : uint32_t
{
    eRIGID_STATIC = 1,
    eRIGID_DYNAMIC = 2,
    eCLOTH = 32,
};
}
namespace PxActorFlag
{
enum Enum : uint8_t
{
    eDISABLE_GRAVITY = 2,
};
}
namespace PxRigidBodyFlag
{
enum Enum : uint8_t
{
    eKINEMATIC = 1,
};
}
namespace PxForceMode
{
enum Enum : int32_t
{
    eFORCE = 0,
    eIMPULSE = 1,
    eVELOCITY_CHANGE = 2,
    eACCELERATION = 3,
};
}

class PxScene;

class PxRigidActor
{
public:
    virtual ~PxRigidActor();
    void release();
    PxActorType::Enum getType() const { return mType; }
    PxScene* getScene() const { return mScene; }
    PxTransform getGlobalPose() const { return mPose; }
    virtual void setGlobalPose(const PxTransform& pose, bool autowake = true);
    // The actor takes a reference to the shape; the shape stays with the actor until
    // detached or the actor is released.
    bool attachShape(PxShape& shape);
    void detachShape(PxShape& shape);
    uint32_t getNbShapes() const { return static_cast<uint32_t>(mShapes.size()); }
    // Copies up to bufferSize shapes from startIndex; answers the count written.
    uint32_t getShapes(PxShape** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;
    uint8_t getActorFlags() const { return mActorFlags; }
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    void* userData = nullptr;

protected:
    friend class PxScene;
    friend class PxPhysics;
    PxRigidActor(PxActorType::Enum type, const PxTransform& pose) : mType(type), mPose(pose) {}
    PxActorType::Enum mType;
    PxTransform mPose;
    PxScene* mScene = nullptr;
    std::vector<PxShape*> mShapes;
    uint8_t mActorFlags = 0;
    class PxPhysics* mOwner = nullptr;
};

class PxRigidStatic : public PxRigidActor
{
private:
    friend class PxPhysics;
    explicit PxRigidStatic(const PxTransform& pose) : PxRigidActor(PxActorType::eRIGID_STATIC, pose) {}
};

class PxRigidDynamic : public PxRigidActor
{
public:
    void setGlobalPose(const PxTransform& pose, bool autowake = true) override;
    PxVec3 getLinearVelocity() const { return mLinearVelocity; }
    PxVec3 getAngularVelocity() const { return mAngularVelocity; }
    void setLinearVelocity(const PxVec3& v, bool autowake = true);
    void setAngularVelocity(const PxVec3& v, bool autowake = true);
    float getMass() const { return mMass; }
    void setMass(float mass) { mMass = mass; }
    PxVec3 getMassSpaceInertiaTensor() const { return mInertia; }
    void setMassSpaceInertiaTensor(const PxVec3& inertia) { mInertia = inertia; }
    PxTransform getCMassLocalPose() const { return mCMassLocalPose; }
    void setCMassLocalPose(const PxTransform& pose) { mCMassLocalPose = pose; }
    float getLinearDamping() const { return mLinearDamping; }
    void setLinearDamping(float d) { mLinearDamping = d; }
    float getAngularDamping() const { return mAngularDamping; }
    void setAngularDamping(float d) { mAngularDamping = d; }
    uint8_t getRigidBodyFlags() const { return mBodyFlags; }
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    void setSolverIterationCounts(uint32_t position, uint32_t velocity)
    {
        mPositionIterations = position;
        mVelocityIterations = velocity;
    }
    void getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const
    {
        position = mPositionIterations;
        velocity = mVelocityIterations;
    }
    float getSleepThreshold() const { return mSleepThreshold; }
    void setSleepThreshold(float t) { mSleepThreshold = t; }
    bool isSleeping() const { return mSleeping; }
    void wakeUp();
    void putToSleep();
    bool getKinematicTarget(PxTransform& target) const;
    void setKinematicTarget(const PxTransform& target);
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    // Mass from the mass given, centre of mass and inertia from the solid shapes (unit
    // density, scaled to the mass); massLocalPose, when given, keeps the centre of mass.
    void setMassAndUpdateInertia(float mass, const PxVec3* massLocalPose = nullptr);

private:
    friend class PxPhysics;
    friend class PxScene;
    explicit PxRigidDynamic(const PxTransform& pose) : PxRigidActor(PxActorType::eRIGID_DYNAMIC, pose) {}
    PxVec3 mLinearVelocity, mAngularVelocity, mForce, mImpulse;
    float mMass = 1.0f;
    PxVec3 mInertia{1.0f, 1.0f, 1.0f};
    PxTransform mCMassLocalPose;
    float mLinearDamping = 0.0f, mAngularDamping = 0.05f;
    uint8_t mBodyFlags = 0;
    uint32_t mPositionIterations = 4, mVelocityIterations = 1;
    float mSleepThreshold = 0.005f;
    bool mSleeping = true;
    float mWakeCounter = 0.0f;
    bool mHasTarget = false;
    PxTransform mTarget;
};

// ---------------------------------------------------------------------------------------
// Simulation filtering and reports.

namespace PxFilterFlag
{
enum Enum : uint16_t
{
    eKILL = 1,
    eSUPPRESS = 2,
};
}
namespace PxPairFlag
{
enum Enum : uint32_t
{
    eSOLVE_CONTACT = 1,
    eNOTIFY_TOUCH_FOUND = 4,
    eNOTIFY_TOUCH_PERSISTS = 8,
    eNOTIFY_TOUCH_LOST = 16,
    eNOTIFY_CONTACT_POINTS = 1024,
    eDETECT_CCD_CONTACT = 2048,
};
}
// Attribute bit of a trigger shape as the filter shader sees it.
constexpr uint32_t kPxFilterObjectTrigger = 0x20;

typedef uint16_t (*PxSimulationFilterShader)(uint32_t attributes0, PxFilterData filterData0, uint32_t attributes1,
                                              PxFilterData filterData1, uint32_t& pairFlags,
                                              const void* constantBlock, uint32_t constantBlockSize);
// Lets every pair collide and asks for default reports.
uint16_t PxDefaultSimulationFilterShader(uint32_t attributes0, PxFilterData filterData0, uint32_t attributes1,
                                         PxFilterData filterData1, uint32_t& pairFlags, const void* constantBlock,
                                         uint32_t constantBlockSize);

struct PxContactPairPoint
{
    PxVec3 position;
    float separation = 0.0f;
    PxVec3 normal;
    uint32_t internalFaceIndex0 = 0xFFFFFFFFu, internalFaceIndex1 = 0xFFFFFFFFu;
    PxVec3 impulse;
};

namespace PxContactPairFlag
{
enum Enum : uint16_t
{
    eREMOVED_SHAPE_0 = 1,
    eREMOVED_SHAPE_1 = 2,
    eINTERNAL_HAS_IMPULSES = 8,
};
}

struct PxContactPair
{
    PxShape* shapes[2] = {nullptr, nullptr};
    uint32_t events = 0;
    uint16_t flags = 0;
    std::vector<PxContactPairPoint> points;
    uint32_t contactCount = 0;
    // Copies up to bufferSize points; answers the count written.
    uint32_t extractContacts(PxContactPairPoint* buffer, uint32_t bufferSize) const;
};

struct PxContactPairHeader
{
    PxRigidActor* actors[2] = {nullptr, nullptr};
    uint16_t flags = 0; // 1 and 2: actor 0 or 1 was deleted
};

struct PxTriggerPair
{
    PxShape* triggerShape = nullptr;
    PxShape* otherShape = nullptr;
    uint32_t status = 0; // eNOTIFY_TOUCH_FOUND or eNOTIFY_TOUCH_LOST
    uint8_t flags = 0;   // 1: trigger shape removed, 2: other shape removed
};

struct PxConstraintInfo
{
    void* externalReference = nullptr;
    uint32_t type = 0;
};

class PxSimulationEventCallback
{
public:
    virtual void onConstraintBreak(PxConstraintInfo* constraints, uint32_t count) = 0;
    virtual void onWake(PxRigidActor** actors, uint32_t count) = 0;
    virtual void onSleep(PxRigidActor** actors, uint32_t count) = 0;
    virtual void onContact(const PxContactPairHeader& pairHeader, const PxContactPair* pairs, uint32_t nbPairs) = 0;
    virtual void onTrigger(PxTriggerPair* pairs, uint32_t count) = 0;
    virtual ~PxSimulationEventCallback() = default;
};

// ---------------------------------------------------------------------------------------
// Scene queries.

namespace PxQueryHitType
{
enum Enum : int32_t
{
    eNONE = 0,
    eTOUCH = 1,
    eBLOCK = 2,
};
}
namespace PxQueryFlag
{
enum Enum : uint16_t
{
    eSTATIC = 1,
    eDYNAMIC = 2,
    ePREFILTER = 4,
    ePOSTFILTER = 8,
};
}
namespace PxHitFlag
{
enum Enum : uint16_t
{
    ePOSITION = 1,
    eNORMAL = 2,
    eDISTANCE = 4,
    eUV = 8,
};
}

struct PxQueryFilterData
{
    PxFilterData data;
    uint16_t flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC;
};

struct PxQueryHit
{
    PxRigidActor* actor = nullptr;
    PxShape* shape = nullptr;
    uint32_t faceIndex = 0xFFFFFFFFu;
};
struct PxRaycastHit : PxQueryHit
{
    PxVec3 position;
    PxVec3 normal;
    float distance = 0.0f;
    float u = 0.0f, v = 0.0f;
};
struct PxOverlapHit : PxQueryHit
{
};
struct PxSweepHit : PxRaycastHit
{
};

class PxQueryFilterCallback
{
public:
    virtual PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape,
                                           const PxRigidActor* actor, uint16_t& queryFlags) = 0;
    virtual PxQueryHitType::Enum postFilter(const PxFilterData& filterData, const PxQueryHit& hit) = 0;
    virtual ~PxQueryFilterCallback() = default;
};

// Receives the hits of one query: the nearest blocking hit in block, touching hits in the
// caller's buffer, handed over through processTouches whenever the buffer fills and at the
// end. Answering false from processTouches stops the query.
template <class HitType>
class PxHitCallback
{
public:
    PxHitCallback(HitType* touchBuffer, uint32_t maxTouches) : touches(touchBuffer), maxNbTouches(maxTouches) {}
    virtual ~PxHitCallback() = default;
    virtual bool processTouches(const HitType* buffer, uint32_t nbHits) = 0;
    virtual void finalizeQuery() {}

    HitType block;
    bool hasBlock = false;
    HitType* touches;
    uint32_t maxNbTouches;
    uint32_t nbTouches = 0;
};
typedef PxHitCallback<PxRaycastHit> PxRaycastCallback;
typedef PxHitCallback<PxOverlapHit> PxOverlapCallback;

// A callback with one blocking hit and no touches.
template <class HitType>
class PxHitBuffer : public PxHitCallback<HitType>
{
public:
    PxHitBuffer() : PxHitCallback<HitType>(nullptr, 0) {}
    bool processTouches(const HitType*, uint32_t) override { return false; }
};

// Ray against one geometry at a pose: true with the hit (distance along the unit
// direction, at most maxDistance).
bool PxGeometryRaycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                       const PxTransform& pose, float maxDistance, PxRaycastHit& hit);

// ---------------------------------------------------------------------------------------
// Scene.

namespace PxSceneFlag
{
enum Enum : uint32_t
{
    eENABLE_CCD = 4,
    eADAPTIVE_FORCE = 16,
};
}

struct PxSceneDesc
{
    explicit PxSceneDesc(const PxTolerancesScale& scale) : tolerancesScale(scale) {}
    PxTolerancesScale tolerancesScale;
    PxVec3 gravity;
    PxSimulationEventCallback* simulationEventCallback = nullptr;
    PxSimulationFilterShader filterShader = nullptr;
    const void* filterShaderData = nullptr;
    uint32_t filterShaderDataSize = 0;
    PxCpuDispatcher* cpuDispatcher = nullptr;
    uint32_t flags = 0;
    float meshContactMargin = 0.01f;
    float frictionOffsetThreshold = 0.04f;
    float contactCorrelationDistance = 0.025f;
    float bounceThresholdVelocity = 2.0f;
    int32_t staticStructure = 1, dynamicStructure = 1;
    uint32_t dynamicTreeRebuildRateHint = 100;
    uint32_t solverBatchSize = 128;
    uint32_t nbContactDataBlocks = 0;
    uint32_t maxNbContactDataBlocks = 65536;
    uint32_t contactReportStreamBufferSize = 8192;
    uint32_t ccdMaxPasses = 1;
    float wakeCounterResetValue = 0.4f;
    bool isValid() const;
};

class PxScene
{
public:
    void release();
    void addActor(PxRigidActor& actor);
    void removeActor(PxRigidActor& actor, bool wakeOnLostTouch = true);
    uint32_t getNbActors(uint32_t typeSelection) const;
    uint32_t getActors(uint32_t typeSelection, PxRigidActor** buffer, uint32_t bufferSize,
                       uint32_t startIndex = 0) const;
    PxVec3 getGravity() const { return mGravity; }
    void setGravity(const PxVec3& gravity) { mGravity = gravity; }
    float getBounceThresholdVelocity() const { return mBounceThreshold; }
    void setBounceThresholdVelocity(float v) { mBounceThreshold = v; }
    uint32_t getFlags() const { return mFlags; }
    PxSimulationEventCallback* getSimulationEventCallback() const { return mCallback; }
    void setSimulationEventCallback(PxSimulationEventCallback* callback) { mCallback = callback; }
    PxTaskManager* getTaskManager() { return &mTaskManager; }
    PxCpuDispatcher* getCpuDispatcher() const { return mTaskManager.getCpuDispatcher(); }

    // Starts a step of elapsedTime; the step's work runs as a task on the dispatcher and,
    // when it ends, removes a reference from completionTask (which the scene referenced).
    void simulate(float elapsedTime, PxBaseTask* completionTask = nullptr);
    // Waits for a started step when block is set; delivers its reports on this thread.
    // Answers whether a step was finished.
    bool fetchResults(bool block = false);
    bool isSimulating() const { return mSimulating; }

    bool raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxRaycastCallback& hits,
                 uint16_t hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
                 const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filterCall = nullptr) const;
    // Shapes whose bounds overlap a box (world bounds; rotation ignored).
    bool overlapBounds(const PxBounds3& box, PxOverlapCallback& hits,
                       const PxQueryFilterData& filterData = PxQueryFilterData(),
                       PxQueryFilterCallback* filterCall = nullptr) const;

private:
    friend class PxPhysics;
    friend class PxRigidActor;
    friend class PxRigidDynamic;
    class StepTask;
    explicit PxScene(const PxSceneDesc& desc);
    ~PxScene();
    void Step(float dt);
    void DeliverReports();
    void ForgetShape(PxShape* shape);
    void ForgetActor(PxRigidActor* actor);

    struct PairKey
    {
        PxShape* a;
        PxShape* b;
        bool operator<(const PairKey& o) const { return a != o.a ? a < o.a : b < o.b; }
    };
    struct TouchingPair
    {
        PairKey key;
        uint32_t pairFlags;
        bool trigger;
        bool touchingNow;
    };

    PxVec3 mGravity;
    float mBounceThreshold;
    uint32_t mFlags;
    PxSimulationEventCallback* mCallback;
    PxSimulationFilterShader mFilterShader;
    PxTaskManager mTaskManager;
    float mWakeCounterReset;
    std::vector<PxRigidActor*> mActors;
    std::vector<TouchingPair> mPairs;
    // Reports gathered by the step and handed over in fetchResults.
    std::vector<std::pair<PxContactPairHeader, PxContactPair>> mContactReports;
    std::vector<PxTriggerPair> mTriggerReports;
    StepTask* mStepTask;
    std::atomic<bool> mStepDone{true};
    bool mSimulating = false;
    class PxPhysics* mOwner = nullptr;
};

// ---------------------------------------------------------------------------------------
// Foundation and SDK.

class PxFoundation
{
public:
    void release();
    void setErrorLevel(uint32_t mask) { mErrorLevel = mask; }
    uint32_t getErrorLevel() const { return mErrorLevel; }
    PxAllocatorCallback& getAllocatorCallback() const { return *mAllocator; }
    PxErrorCallback& getErrorCallback() const { return *mError; }
    // Reports through the error callback when the code passes the error level.
    void error(PxErrorCode::Enum code, const char* file, int line, const char* message) const;

private:
    friend PxFoundation* PxCreateFoundation(uint32_t, PxAllocatorCallback&, PxErrorCallback&);
    PxFoundation(PxAllocatorCallback& allocator, PxErrorCallback& error) : mAllocator(&allocator), mError(&error) {}
    PxAllocatorCallback* mAllocator;
    PxErrorCallback* mError;
    uint32_t mErrorLevel = 0xFFFFFFFFu;
};

// Null when the version is not this kit's or a foundation already exists.
PxFoundation* PxCreateFoundation(uint32_t version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);
PxFoundation* PxGetFoundation();

class PxPhysics
{
public:
    void release();
    const PxTolerancesScale& getTolerancesScale() const { return mScale; }
    PxFoundation& getFoundation() const { return *mFoundation; }
    // Null (with an invalid-parameter report) for an invalid descriptor.
    PxScene* createScene(const PxSceneDesc& desc);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    PxMaterial* createMaterial(float staticFriction, float dynamicFriction, float restitution);
    uint32_t getNbMaterials() const { return static_cast<uint32_t>(mMaterials.size()); }
    uint32_t getMaterials(PxMaterial** buffer, uint32_t bufferSize) const;
    // Null for an invalid geometry.
    PxShape* createShape(const PxGeometry& geometry, PxMaterial& material,
                         uint8_t flags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    uint32_t getNbScenes() const { return static_cast<uint32_t>(mScenes.size()); }

    // Kit memory through the foundation's allocator.
    template <class T, class... Args>
    T* New(Args&&... args);
    template <class T>
    void Delete(T* object);

private:
    friend PxPhysics* PxCreatePhysics(uint32_t, PxFoundation&, const PxTolerancesScale&, bool, void*);
    friend class PxScene;
    friend class PxRigidActor;
    friend class PxShape;
    friend class PxMaterial;
    PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale) : mFoundation(&foundation), mScale(scale) {}
    PxFoundation* mFoundation;
    PxTolerancesScale mScale;
    std::vector<PxScene*> mScenes;
    std::vector<PxMaterial*> mMaterials;
    std::vector<PxRigidActor*> mActors;
    std::vector<PxShape*> mShapes;
};

// Null when the version is not this kit's.
PxPhysics* PxCreatePhysics(uint32_t version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackOutstandingAllocations = false, void* profileZoneManager = nullptr);
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();

} // namespace physx
