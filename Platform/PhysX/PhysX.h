#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

// The physics kit the engine's 3D physics calls: the foundation, the SDK object, scenes
// with dynamic and static actors, shapes of every geometry the engine uses (spheres,
// boxes, capsules along x, convex meshes, triangle meshes, height fields), mesh cooking
// into the kit's own stream format, ray, overlap and sweep queries through filter
// callbacks, contact, trigger and constraint-break reports, joints, and a task model run
// by a caller-supplied CPU dispatcher. Rigid-body dynamics and collision detection are
// Bullet's (a discrete dynamics world per scene, stepped single-threaded inside the
// scene's step task); nothing of Bullet shows through this header.
class btCollisionShape;
class btCollisionObject;
class btRigidBody;
class btCompoundShape;
class btTypedConstraint;
class btTriangleIndexVertexArray;
class btBvhTriangleMeshShape;
struct btJointFeedback;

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
    PxVec3 multiply(const PxVec3& o) const { return {x * o.x, y * o.y, z * o.z}; }
    float magnitudeSquared() const { return dot(*this); }
    float magnitude() const;
    bool isFinite() const;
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
    PxTransform getInverse() const { return {q.rotateInv(-p), q.getConjugate()}; }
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
// Streams and meshes.

// Where cooked data goes and where it is read back from.
class PxOutputStream
{
public:
    virtual ~PxOutputStream() = default;
    // Answers the count of bytes taken.
    virtual uint32_t write(const void* source, uint32_t count) = 0;
};

class PxInputStream
{
public:
    virtual ~PxInputStream() = default;
    // Answers the count of bytes read (fewer at the end of the data).
    virtual uint32_t read(void* destination, uint32_t count) = 0;
};

class PxPhysics;
class PxFoundation;

// A convex hull of at most 256 vertices, with its triangles and face planes; shared by
// the shapes made from it (reference counted: release() drops the creator's reference).
void AcquireGeometryMeshes(const struct PxGeometry& geometry);

class PxConvexMesh
{
public:
    void release();
    uint32_t getNbVertices() const { return static_cast<uint32_t>(mVertices.size()); }
    const PxVec3* getVertices() const { return mVertices.data(); }
    uint32_t getNbTriangles() const { return static_cast<uint32_t>(mTriangles.size() / 3); }
    const uint16_t* getTriangles() const { return mTriangles.data(); }
    PxBounds3 getLocalBounds() const;
    uint32_t getReferenceCount() const { return mReferences; }

private:
    friend class PxPhysics;
    friend class PxShape;
    friend struct PxMeshAccess;
    friend void AcquireGeometryMeshes(const struct PxGeometry& geometry);
    void acquire() { ++mReferences; }
    PxPhysics* mOwner = nullptr;
    uint32_t mReferences = 1;
    std::vector<PxVec3> mVertices;
    std::vector<uint16_t> mTriangles;
    // Outward unit normal and offset of each triangle's plane (n . p + d = 0 on it).
    std::vector<PxVec3> mPlaneNormals;
    std::vector<float> mPlaneOffsets;
};

// Triangles with 16-bit indices and the table that maps each kept triangle to its index
// in the source mesh (the face index of hits).
class PxTriangleMesh
{
public:
    ~PxTriangleMesh();
    void release();
    uint32_t getNbVertices() const { return static_cast<uint32_t>(mVertices.size()); }
    const PxVec3* getVertices() const { return mVertices.data(); }
    uint32_t getNbTriangles() const { return static_cast<uint32_t>(mTriangles.size() / 3); }
    const uint16_t* getTriangles() const { return mTriangles.data(); }
    // Null when the mesh was cooked without the table.
    const uint32_t* getTrianglesRemap() const { return mRemap.empty() ? nullptr : mRemap.data(); }
    PxBounds3 getLocalBounds() const;
    uint32_t getReferenceCount() const { return mReferences; }

private:
    friend class PxPhysics;
    friend class PxShape;
    friend struct PxMeshAccess;
    friend void AcquireGeometryMeshes(const struct PxGeometry& geometry);
    void acquire() { ++mReferences; }
    PxPhysics* mOwner = nullptr;
    uint32_t mReferences = 1;
    std::vector<PxVec3> mVertices;
    std::vector<uint16_t> mTriangles;
    std::vector<uint32_t> mRemap;
    btTriangleIndexVertexArray* mTriangleArray = nullptr;
    btBvhTriangleMeshShape* mTree = nullptr;
};

struct PxHeightFieldSample
{
    int16_t height = 0;
    uint8_t materialIndex0 = 0;
    uint8_t materialIndex1 = 0;
};

// Rows run along x, columns along z; sample (row, column) is at samples[row * nbColumns +
// column], and the grid's first sample sits at the shape's origin.
struct PxHeightFieldDesc
{
    uint32_t nbRows = 0;
    uint32_t nbColumns = 0;
    const PxHeightFieldSample* samples = nullptr;
    uint32_t sampleStride = sizeof(PxHeightFieldSample);
    float convexEdgeThreshold = 0.0f;
    bool isValid() const;
};

class PxHeightField
{
public:
    void release();
    uint32_t getNbRows() const { return mRows; }
    uint32_t getNbColumns() const { return mColumns; }
    float getHeight(uint32_t row, uint32_t column) const;
    float getMinHeight() const { return mMinHeight; }
    float getMaxHeight() const { return mMaxHeight; }
    uint32_t getReferenceCount() const { return mReferences; }

private:
    friend class PxPhysics;
    friend class PxShape;
    friend struct PxMeshAccess;
    friend void AcquireGeometryMeshes(const struct PxGeometry& geometry);
    void acquire() { ++mReferences; }
    PxPhysics* mOwner = nullptr;
    uint32_t mReferences = 1;
    uint32_t mRows = 0, mColumns = 0;
    float mMinHeight = 0.0f, mMaxHeight = 0.0f;
    // Heights laid out column-major (column * rows + row), as the collision grid reads them.
    std::vector<float> mHeights;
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

// Spheres (radius), boxes (half extents), capsules along x (radius, half height), convex
// and triangle meshes (with a per-axis scale) and height fields (height, row and column
// scales). A geometry refers to its mesh without owning it; a shape made from it does.
struct PxGeometry
{
    PxGeometryType::Enum type = PxGeometryType::eINVALID;
    float radius = 0.0f;
    float halfHeight = 0.0f;
    PxVec3 halfExtents;
    PxConvexMesh* convexMesh = nullptr;
    PxTriangleMesh* triangleMesh = nullptr;
    PxHeightField* heightField = nullptr;
    PxVec3 meshScale{1.0f, 1.0f, 1.0f};
    float heightScale = 1.0f;
    float rowScale = 1.0f;
    float columnScale = 1.0f;

    static PxGeometry sphere(float r);
    static PxGeometry box(const PxVec3& halfExtents);
    static PxGeometry capsule(float r, float halfHeight);
    static PxGeometry convex(PxConvexMesh& mesh, const PxVec3& scale = PxVec3(1.0f, 1.0f, 1.0f));
    static PxGeometry triangles(PxTriangleMesh& mesh, const PxVec3& scale = PxVec3(1.0f, 1.0f, 1.0f));
    static PxGeometry heights(PxHeightField& field, float heightScale, float rowScale, float columnScale);
    bool isValid() const;
};

namespace PxCombineMode
{
// When two materials meet, the mode of higher value wins.
enum Enum : int32_t
{
    eAVERAGE = 0,
    eMIN = 1,
    eMULTIPLY = 2,
    eMAX = 3,
};
}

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
class PxScene;

class PxShape
{
public:
    void release();
    PxGeometryType::Enum getGeometryType() const { return mGeometry.type; }
    const PxGeometry& getGeometry() const { return mGeometry; }
    // Refused (with a report) for an invalid geometry or one of another type.
    void setGeometry(const PxGeometry& geometry);
    const PxTransform& getLocalPose() const { return mLocalPose; }
    void setLocalPose(const PxTransform& pose);
    PxFilterData getSimulationFilterData() const { return mSimulationFilter; }
    void setSimulationFilterData(const PxFilterData& data) { mSimulationFilter = data; }
    PxFilterData getQueryFilterData() const { return mQueryFilter; }
    void setQueryFilterData(const PxFilterData& data) { mQueryFilter = data; }
    uint8_t getFlags() const { return mFlags; }
    void setFlags(uint8_t flags);
    void setFlag(PxShapeFlag::Enum flag, bool value)
    {
        setFlags(static_cast<uint8_t>(value ? (mFlags | flag) : (mFlags & ~flag)));
    }
    PxMaterial* getMaterial() const { return mMaterial; }
    void setMaterial(PxMaterial& material) { mMaterial = &material; }
    PxRigidActor* getActor() const { return mActor; }
    // World bounds of the shape on its actor (or at its local pose without one).
    PxBounds3 getWorldBounds() const;
    PxTransform getGlobalPose() const;
    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxRigidActor;
    friend class PxRigidDynamic;
    friend class PxRigidStatic;
    friend class PxScene;
    friend struct PxShapeAccess;
    ~PxShape();
    void RebuildCollisionShape();
    void GeometryChanged();
    PxGeometry mGeometry;
    PxTransform mLocalPose;
    PxFilterData mSimulationFilter, mQueryFilter;
    uint8_t mFlags = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE;
    PxMaterial* mMaterial = nullptr;
    PxRigidActor* mActor = nullptr;
    class PxPhysics* mOwner = nullptr;
    // Creation order: reports are handed over in a fixed order whatever the addresses.
    uint64_t mSerial = 0;
    // The geometry for the collision library; for height fields centred on mCollisionOffset.
    btCollisionShape* mCollisionShape = nullptr;
    PxVec3 mCollisionOffset;
    // Shapes that are not a child of their body's compound (every shape of a static actor,
    // and triggers and mesh shapes of dynamic actors) have a collision object of their own.
    btCollisionObject* mObject = nullptr;
    int32_t mChildIndex = -1;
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

class PxRigidActor
{
public:
    virtual ~PxRigidActor();
    void release();
    PxActorType::Enum getType() const { return mType; }
    PxScene* getScene() const { return mScene; }
    virtual PxTransform getGlobalPose() const { return mPose; }
    virtual void setGlobalPose(const PxTransform& pose, bool autowake = true);
    // The actor takes a reference to the shape; the shape stays with the actor until
    // detached or the actor is released. Mesh and height-field shapes that take part in
    // the simulation are refused on moving (non-kinematic) bodies.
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
    friend class PxShape;
    friend struct PxShapeAccess;
    PxRigidActor(PxActorType::Enum type, const PxTransform& pose) : mType(type), mPose(pose) {}
    // The collision library's objects of the actor, made when it enters a scene and
    // remade when its shapes change.
    virtual void BuildCollision() = 0;
    virtual void DropCollision() = 0;
    void RebuildCollision();
    PxActorType::Enum mType;
    PxTransform mPose;
    PxScene* mScene = nullptr;
    std::vector<PxShape*> mShapes;
    uint8_t mActorFlags = 0;
    class PxPhysics* mOwner = nullptr;
    uint64_t mSerial = 0;
};

class PxRigidStatic : public PxRigidActor
{
public:
    void setGlobalPose(const PxTransform& pose, bool autowake = true) override;

private:
    friend class PxPhysics;
    explicit PxRigidStatic(const PxTransform& pose) : PxRigidActor(PxActorType::eRIGID_STATIC, pose) {}
    void BuildCollision() override;
    void DropCollision() override;
};

class PxRigidDynamic : public PxRigidActor
{
public:
    ~PxRigidDynamic() override;
    PxTransform getGlobalPose() const override;
    void setGlobalPose(const PxTransform& pose, bool autowake = true) override;
    PxVec3 getLinearVelocity() const;
    PxVec3 getAngularVelocity() const;
    void setLinearVelocity(const PxVec3& v, bool autowake = true);
    void setAngularVelocity(const PxVec3& v, bool autowake = true);
    float getMass() const { return mMass; }
    void setMass(float mass);
    PxVec3 getMassSpaceInertiaTensor() const { return mInertia; }
    void setMassSpaceInertiaTensor(const PxVec3& inertia);
    PxTransform getCMassLocalPose() const { return mCMassLocalPose; }
    void setCMassLocalPose(const PxTransform& pose);
    float getLinearDamping() const { return mLinearDamping; }
    void setLinearDamping(float d) { mLinearDamping = d; }
    float getAngularDamping() const { return mAngularDamping; }
    void setAngularDamping(float d) { mAngularDamping = d; }
    uint8_t getRigidBodyFlags() const { return mBodyFlags; }
    void setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value);
    void setSolverIterationCounts(uint32_t position, uint32_t velocity);
    void getSolverIterationCounts(uint32_t& position, uint32_t& velocity) const
    {
        position = mPositionIterations;
        velocity = mVelocityIterations;
    }
    float getSleepThreshold() const { return mSleepThreshold; }
    void setSleepThreshold(float t);
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();
    bool getKinematicTarget(PxTransform& target) const;
    void setKinematicTarget(const PxTransform& target);
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    // Mass from the mass given; centre of mass, principal axes and inertia from the solid
    // shapes (unit density scaled to the mass); massLocalPose, when given, keeps the
    // centre of mass.
    void setMassAndUpdateInertia(float mass, const PxVec3* massLocalPose = nullptr);

private:
    friend class PxPhysics;
    friend class PxScene;
    friend class PxShape;
    friend class PxRigidActor;
    friend struct PxShapeAccess;
    explicit PxRigidDynamic(const PxTransform& pose) : PxRigidActor(PxActorType::eRIGID_DYNAMIC, pose) {}
    void BuildCollision() override;
    void DropCollision() override;
    bool IsKinematic() const { return (mBodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0; }
    void ApplyMassToBody();
    void ApplyGravityFlag();
    // Places the shapes that have collision objects of their own on the actor's pose.
    void MoveSatellites();
    // The damping rates of the kit per step of dt, as the collision library takes them.
    void ApplyDamping(float dt);
    // Keeps the body's state in the actor while its collision objects are remade.
    void CaptureState();
    // Takes the body out of the world around a change of what it is made of.
    template <class Change>
    void ChangeBody(Change&& change)
    {
        if (mScene != nullptr)
            DropCollision();
        change();
        if (mScene != nullptr)
            BuildCollision();
    }

    PxVec3 mLinearVelocity, mAngularVelocity;
    float mMass = 1.0f;
    PxVec3 mInertia{1.0f, 1.0f, 1.0f};
    PxTransform mCMassLocalPose;
    float mLinearDamping = 0.0f, mAngularDamping = 0.05f;
    float mDampingStep = -1.0f;
    float mAppliedLinearDamping = -1.0f, mAppliedAngularDamping = -1.0f;
    uint8_t mBodyFlags = 0;
    uint32_t mPositionIterations = 4, mVelocityIterations = 1;
    float mSleepThreshold = 0.005f;
    bool mSleeping = true;
    bool mHasTarget = false;
    PxTransform mTarget;
    PxVec3 mPendingForce, mPendingTorque;
    btRigidBody* mBody = nullptr;
    btCompoundShape* mCompound = nullptr;
    // The body's shape while it has no solid shape.
    btCollisionShape* mPlaceholder = nullptr;
    // The one solid shape that is the body's collision shape itself (it sits on the centre
    // of mass): no compound around it.
    PxShape* mDirectShape = nullptr;
    uint32_t mChildCount = 0;
    bool mHasSatellites = false;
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
    // From the second shape towards the first.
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
    class PxConstraint* constraint = nullptr;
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
// Joints.

namespace PxJointType
{
enum Enum : uint32_t
{
    eFIXED = 1,
    eSPHERICAL = 2,
};
}

// The solver's side of a joint: the force it applied in the last step, and the force and
// torque above which it breaks.
class PxConstraint
{
public:
    // World-space force and torque (about the joint's point) the joint applied to its first
    // actor in the last step it was solved (for a broken joint, the step that broke it);
    // zero before any step.
    void getForce(PxVec3& linear, PxVec3& angular) const;
    void setBreakForce(float linear, float angular);
    void getBreakForce(float& linear, float& angular) const
    {
        linear = mBreakForce;
        angular = mBreakTorque;
    }
    bool isBroken() const { return mBroken; }
    // The joint that owns this constraint (what break reports name).
    void* getExternalReference() const { return mExternal; }

private:
    friend class PxJoint;
    friend class PxScene;
    void* mExternal = nullptr;
    float mBreakForce = 3.4028235e38f, mBreakTorque = 3.4028235e38f;
    bool mBroken = false;
    float mLastStep = 0.0f;
    PxVec3 mLastForce, mLastTorque;
    // The joint's point on the first side, from that side's centre of mass, in its frame.
    PxVec3 mPivot;
    btTypedConstraint* mSolverConstraint = nullptr;
    btJointFeedback* mFeedback = nullptr;
};

// Two actors held together at a frame on each; a null or static actor stands for the world.
class PxJoint
{
public:
    void release();
    PxJointType::Enum getType() const { return mType; }
    PxConstraint* getConstraint() { return &mConstraint; }
    void getActors(PxRigidActor*& actor0, PxRigidActor*& actor1) const
    {
        actor0 = mActors[0];
        actor1 = mActors[1];
    }
    void setBreakForce(float linear, float angular) { mConstraint.setBreakForce(linear, angular); }
    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxScene;
    friend class PxRigidActor;
    friend class PxRigidDynamic;
    friend PxJoint* CreateJointOfType(PxPhysics&, PxJointType::Enum, PxRigidActor*, const PxTransform&, PxRigidActor*,
                                      const PxTransform&);
    void Build();
    void Drop();
    // The actor is going: the joint holds nothing from now on and stays until its owner
    // releases it (whoever made it keeps a valid pointer).
    void Detach(PxRigidActor* actor);
    bool mDetached = false;
    PxJointType::Enum mType = PxJointType::eFIXED;
    PxRigidActor* mActors[2] = {nullptr, nullptr};
    PxTransform mFrames[2];
    PxConstraint mConstraint;
    PxPhysics* mOwner = nullptr;
    PxScene* mScene = nullptr;
    // Static sides are held by a fixed body of the joint's own.
    btRigidBody* mWorldBody = nullptr;
};

// Null (with a report) when neither actor is dynamic, when both are missing or when they
// are in different scenes.
PxJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                            PxRigidActor* actor1, const PxTransform& localFrame1);
PxJoint* PxSphericalJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                PxRigidActor* actor1, const PxTransform& localFrame1);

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
typedef PxHitCallback<PxSweepHit> PxSweepCallback;

// A callback with one blocking hit and no touches.
template <class HitType>
class PxHitBuffer : public PxHitCallback<HitType>
{
public:
    PxHitBuffer() : PxHitCallback<HitType>(nullptr, 0) {}
    bool processTouches(const HitType*, uint32_t) override { return false; }
};

// Ray against one geometry at a pose: true with the hit (distance along the unit
// direction, at most maxDistance). A ray that starts inside a solid geometry hits it at
// distance 0 with the normal against the ray; meshes and height fields are hit from their
// front side only, and their hits carry the triangle's index in the kit's mesh (the remap
// table of a triangle mesh gives the source mesh's) and, for triangle meshes, its
// barycentric u and v.
bool PxGeometryRaycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                       const PxTransform& pose, float maxDistance, PxRaycastHit& hit);
// Whether two geometries at their poses overlap (touching counts).
bool PxGeometryOverlap(const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1,
                       const PxTransform& pose1);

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

struct PxSceneWorld;
class PxCloth;

class PxScene
{
public:
    void release();
    void addActor(PxRigidActor& actor);
    void removeActor(PxRigidActor& actor, bool wakeOnLostTouch = true);
    // Cloths step with the scene (see PhysXCloth.h).
    void addActor(PxCloth& cloth);
    void removeActor(PxCloth& cloth);
    uint32_t getCloths(PxCloth** buffer, uint32_t bufferSize, uint32_t startIndex = 0) const;
    uint32_t getNbActors(uint32_t typeSelection) const;
    uint32_t getActors(uint32_t typeSelection, PxRigidActor** buffer, uint32_t bufferSize,
                       uint32_t startIndex = 0) const;
    PxVec3 getGravity() const { return mGravity; }
    void setGravity(const PxVec3& gravity);
    float getBounceThresholdVelocity() const { return mBounceThreshold; }
    void setBounceThresholdVelocity(float v);
    uint32_t getFlags() const { return mFlags; }
    PxSimulationEventCallback* getSimulationEventCallback() const { return mCallback; }
    void setSimulationEventCallback(PxSimulationEventCallback* callback) { mCallback = callback; }
    PxTaskManager* getTaskManager() { return &mTaskManager; }
    PxPhysics& getPhysics() const { return *mOwner; }
    PxCpuDispatcher* getCpuDispatcher() const { return mTaskManager.getCpuDispatcher(); }
    uint32_t getNbConstraints() const { return static_cast<uint32_t>(mJoints.size()); }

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
    // Shapes that overlap the geometry at the pose (the exact shapes, not their bounds).
    bool overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hits,
                 const PxQueryFilterData& filterData = PxQueryFilterData(),
                 PxQueryFilterCallback* filterCall = nullptr) const;
    // Shapes whose world bounds overlap a box (rotation ignored).
    bool overlapBounds(const PxBounds3& box, PxOverlapCallback& hits,
                       const PxQueryFilterData& filterData = PxQueryFilterData(),
                       PxQueryFilterCallback* filterCall = nullptr) const;
    // A convex geometry (sphere, box, capsule or convex mesh) moved from the pose along the
    // unit direction over the distance; hits are the first contacts, shapes overlapping at
    // the start are hit at distance 0.
    bool sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, float distance,
               PxSweepCallback& hits, uint16_t hitFlags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE,
               const PxQueryFilterData& filterData = PxQueryFilterData(),
               PxQueryFilterCallback* filterCall = nullptr) const;

private:
    friend class PxPhysics;
    friend class PxRigidActor;
    friend class PxRigidStatic;
    friend class PxRigidDynamic;
    friend class PxShape;
    friend class PxJoint;
    friend struct PxShapeAccess;
    friend struct PxSceneWorld;
    class StepTask;
    explicit PxScene(const PxSceneDesc& desc);
    ~PxScene();
    void Step(float dt);
    void StepCloths(float dt);
    void GatherReports();
    void DeliverReports();
    void ForgetShape(PxShape* shape);
    void ForgetActor(PxRigidActor* actor);
    template <class Visit>
    void ForEachQueryShape(const PxBounds3& bounds, uint16_t queryFlags, Visit&& visit) const;
    // The shapes near the bounds that pass the filter and the test, as overlap hits.
    template <class Test>
    bool OverlapQuery(const PxBounds3& bounds, PxOverlapCallback& hits, const PxQueryFilterData& filterData,
                      PxQueryFilterCallback* filterCall, Test&& overlaps) const;

    struct PairKey
    {
        PxShape* a;
        PxShape* b;
        uint64_t serialA, serialB;
        bool operator<(const PairKey& o) const { return serialA != o.serialA ? serialA < o.serialA : serialB < o.serialB; }
        bool operator==(const PairKey& o) const { return serialA == o.serialA && serialB == o.serialB; }
    };
    struct TouchingPair
    {
        PairKey key;
        uint32_t pairFlags;
        bool trigger;
    };
    struct PendingContact
    {
        PxContactPairHeader header;
        PxContactPair pair;
    };

    PxVec3 mGravity;
    float mBounceThreshold;
    uint32_t mFlags;
    PxSimulationEventCallback* mCallback;
    PxSimulationFilterShader mFilterShader;
    const void* mFilterShaderData;
    uint32_t mFilterShaderDataSize;
    PxTaskManager mTaskManager;
    float mWakeCounterReset;
    std::vector<PxRigidActor*> mActors;
    std::vector<PxJoint*> mJoints;
    std::vector<PxCloth*> mCloths;
    std::vector<TouchingPair> mPairs;
    // Reports gathered by the step and handed over in fetchResults.
    std::vector<PendingContact> mContactReports;
    std::vector<PxTriggerPair> mTriggerReports;
    std::vector<PxConstraintInfo> mBrokenReports;
    StepTask* mStepTask;
    std::atomic<bool> mStepDone{true};
    bool mSimulating = false;
    class PxPhysics* mOwner = nullptr;
    PxSceneWorld* mWorld = nullptr;
};

// ---------------------------------------------------------------------------------------
// Cooking.

struct PxBoundedData
{
    uint32_t count = 0;
    uint32_t stride = 0;
    const void* data = nullptr;
};

namespace PxConvexFlag
{
enum Enum : uint16_t
{
    eCOMPUTE_CONVEX = 4,
};
}
namespace PxMeshFlag
{
enum Enum : uint16_t
{
    eFLIPNORMALS = 1,
    e16_BIT_INDICES = 2,
};
}

struct PxConvexMeshDesc
{
    PxBoundedData points;
    PxBoundedData polygons;
    PxBoundedData indices;
    uint16_t flags = 0;
    uint16_t vertexLimit = 256;
};

struct PxTriangleMeshDesc
{
    PxBoundedData points;
    // Three indices per triangle: 16-bit with e16_BIT_INDICES, else 32-bit.
    PxBoundedData triangles;
    PxBoundedData materialIndices;
    uint16_t flags = 0;
    float convexEdgeThreshold = 0.0f;
};

struct PxCookingParams
{
    explicit PxCookingParams(const PxTolerancesScale& sc) : scale(sc) {}
    uint32_t targetPlatform = 0;
    float skinWidth = 0.025f;
    float areaTestEpsilon = 0.06f;
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
    PxTolerancesScale scale;
    float meshWeldTolerance = 0.0f;
    uint32_t meshPreprocessParams = 0;
    uint32_t gaussMapLimit = 0;
    float meshSizePerformanceTradeOff = 0.55f;
};

// Cooks meshes into the kit's stream format: a 4-byte magic, the format version, the
// kind (0 triangles, 1 convex), a flag word (1: remap table follows), the vertex and
// triangle counts, the vertices as float triples, the triangles as 16-bit index triples
// (padded to 4 bytes) and the remap table (one 32-bit source index per triangle).
class PxCooking
{
public:
    static constexpr uint32_t kMagic = 0x4D435654u; // "TVCM" read as bytes
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kMaxConvexVertices = 256;

    void release();
    void setParams(const PxCookingParams& params) { mParams = params; }
    const PxCookingParams& getParams() const { return mParams; }
    // The hull of the points (at most vertexLimit vertices, never more than 256).
    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream) const;
    // Degenerate triangles and triangles on non-finite vertices are left out; the remap
    // table keeps the source index of every kept triangle.
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) const;

private:
    friend PxCooking* PxCreateCooking(uint32_t, PxFoundation&, const PxCookingParams&);
    PxCooking(PxFoundation& foundation, const PxCookingParams& params) : mFoundation(&foundation), mParams(params) {}
    PxFoundation* mFoundation;
    PxCookingParams mParams;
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

// Null when the version is not this kit's or a foundation already exists. While it lives,
// the collision library's memory also comes from its allocator.
PxFoundation* PxCreateFoundation(uint32_t version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);
PxFoundation* PxGetFoundation();

// Null (with a report) when the version is not this kit's.
PxCooking* PxCreateCooking(uint32_t version, PxFoundation& foundation, const PxCookingParams& params);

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
    // Meshes read back from cooked streams; null (with an invalid-parameter report naming
    // what is wrong) for data that is not a whole, consistent stream of that kind.
    PxConvexMesh* createConvexMesh(PxInputStream& stream);
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream);
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc);
    uint32_t getNbConvexMeshes() const;
    uint32_t getNbTriangleMeshes() const;
    uint32_t getNbHeightFields() const;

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
    friend class PxConvexMesh;
    friend class PxTriangleMesh;
    friend class PxHeightField;
    friend class PxJoint;
    friend class PxRigidDynamic;
    friend class PxRigidStatic;
    friend PxJoint* CreateJointOfType(PxPhysics&, PxJointType::Enum, PxRigidActor*, const PxTransform&, PxRigidActor*,
                                      const PxTransform&);
    PxPhysics(PxFoundation& foundation, const PxTolerancesScale& scale) : mFoundation(&foundation), mScale(scale) {}
    void Report(PxErrorCode::Enum code, const char* message) const;
    PxFoundation* mFoundation;
    PxTolerancesScale mScale;
    uint64_t mNextSerial = 1;
    std::vector<PxScene*> mScenes;
    std::vector<PxMaterial*> mMaterials;
    std::vector<PxRigidActor*> mActors;
    std::vector<PxShape*> mShapes;
    // Meshes are made on loading threads too: their lists are kept under this lock.
    mutable std::mutex mMeshLock;
    std::vector<PxConvexMesh*> mConvexMeshes;
    std::vector<PxTriangleMesh*> mTriangleMeshes;
    std::vector<PxHeightField*> mHeightFields;
    std::vector<PxJoint*> mJoints;
};

PxJoint* CreateJointOfType(PxPhysics& physics, PxJointType::Enum type, PxRigidActor* actor0,
                           const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1);

// Null when the version is not this kit's.
PxPhysics* PxCreatePhysics(uint32_t version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackOutstandingAllocations = false, void* profileZoneManager = nullptr);
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();

} // namespace physx
