/*
 * Puts a PhysX-style interface on top of the Bullet library: the foundation, the SDK object and
 * what it creates, with the quaternion math and task counting they need. The foundation comes
 * first and goes last, since its allocator supplies the SDK object and Bullet's own memory.
 * PxPhysics lists what it creates, and release() takes an object off its list before destroying
 * it. A change to a shape travels to its actor, which drops and rebuilds its collision if it is in
 * a scene.
 */
#include "Platform/PhysX/PhysX.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include <LinearMath/btAlignedAllocator.h>

#include "Platform/PhysX/PhysXInternal.h"

namespace physx
{
namespace
{
// The one foundation of the process, which the free functions and Bullet's memory hooks reach
// without being handed it.
PxFoundation* gFoundation = nullptr;
bool gExtensionsOpen = false;
// The shortest quaternion that is still scaled to unit length; a shorter one has no usable
// direction.
constexpr float kQuatEpsilon = 1e-6f;

// The collision library's memory comes from the foundation's allocator while it lives.
void* KitLibraryAllocate(size_t size)
{
    // Needs no null check: the hooks are installed after gFoundation is set and taken out before
    // it is cleared.
    return gFoundation->getAllocatorCallback().allocate(size, "CollisionLibrary", __FILE__, __LINE__);
}

void KitLibraryFree(void* block)
{
    gFoundation->getAllocatorCallback().deallocate(block);
}

// Keeps the order of the rest and leaves the list alone when the value is not in it; the object
// itself is not deleted.
template <class T>
void EraseValue(std::vector<T*>& list, T* value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}
} // namespace

// A shape holds a reference to the mesh or height field of its geometry.
void AcquireGeometryMeshes(const PxGeometry& geometry)
{
    if (geometry.convexMesh != nullptr)
        geometry.convexMesh->acquire();
    if (geometry.triangleMesh != nullptr)
        geometry.triangleMesh->acquire();
    if (geometry.heightField != nullptr)
        geometry.heightField->acquire();
}

// The counterpart of AcquireGeometryMeshes, to be called once for each acquire. The last release
// may free a mesh, so the geometry's pointers must not be used afterwards.
void ReleaseGeometryMeshes(const PxGeometry& geometry)
{
    if (geometry.convexMesh != nullptr)
        geometry.convexMesh->release();
    if (geometry.triangleMesh != nullptr)
        geometry.triangleMesh->release();
    if (geometry.heightField != nullptr)
        geometry.heightField->release();
}

float PxVec3::magnitude() const
{
    return std::sqrt(magnitudeSquared());
}

bool PxVec3::isFinite() const
{
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// The product turns by q first and by this quaternion second, which is why a parent's rotation
// stands on the left.
PxQuat PxQuat::operator*(const PxQuat& q) const
{
    return {w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
            w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z};
}

PxVec3 PxQuat::rotate(const PxVec3& v) const
{
    // Shorter than two quaternion products, but right only for unit length. A quarter turn about z
    // (z and w about 0.707) takes (1, 0, 0) to t = (0, 1.414, 0); t * w adds (0, 1, 0) and the
    // last cross product adds (-1, 0, 0), which leaves (0, 1, 0).
    const PxVec3 u(x, y, z);
    const PxVec3 t = u.cross(v) * 2.0f;
    return v + t * w + u.cross(t);
}

PxVec3 PxQuat::rotateInv(const PxVec3& v) const
{
    // The conjugate is the inverse only at unit length, so this too needs a normalized quaternion.
    return getConjugate().rotate(v);
}

PxQuat PxQuat::getNormalized() const
{
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    // Written as a negated comparison so that NaN, which fails every comparison, also ends here.
    // An overflow to infinity is caught by the second test.
    if (!(length >= kQuatEpsilon) || !std::isfinite(length))
        return PxQuat();
    const float s = 1.0f / length;
    return {x * s, y * s, z * s, w * s};
}

// --------------------------------------------------------------------------- tasks

void PxLightCpuTask::setContinuation(PxTaskManager& tm, PxBaseTask* continuation)
{
    mTm = &tm;
    // The count starts with the creator's own reference, so the task cannot start while it is
    // still being set up; the creator drops it with removeReference.
    mRefCount.store(1);
    mCont = continuation;
    // Holds the continuation back until this task has finished and release() gives the reference
    // up.
    if (mCont != nullptr)
        mCont->addReference();
}

void PxLightCpuTask::addReference()
{
    mRefCount.fetch_add(1);
}

void PxLightCpuTask::removeReference()
{
    // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
    // reference. When several threads finish together, just one of them sees the 1 and submits the
    // task.
    if (mRefCount.fetch_sub(1) == 1 && mTm != nullptr)
        mTm->submit(*this);
}

// Called once the task has run. It gives up the reference taken in setContinuation, which may
// submit the continuation right here.
void PxLightCpuTask::release()
{
    if (mCont != nullptr)
        mCont->removeReference();
}

void PxTaskManager::submit(PxBaseTask& task)
{
    if (mDispatcher != nullptr)
    {
        mDispatcher->submitTask(task);
        return;
    }
    // Without a dispatcher the task runs on the calling thread. The release comes after the run,
    // so a continuation starts only when the work it waits for is done.
    task.run();
    task.release();
}

// --------------------------------------------------------------------------- kit memory and reports

void* KitAllocate(size_t size)
{
    // Without a foundation there is no allocator, so callers must be ready for null.
    return gFoundation != nullptr ? gFoundation->getAllocatorCallback().allocate(size, "PxHelper", __FILE__, __LINE__)
                                  : nullptr;
}

void KitFree(void* block)
{
    if (block != nullptr && gFoundation != nullptr)
        gFoundation->getAllocatorCallback().deallocate(block);
}

void KitReport(PxErrorCode::Enum code, const char* file, int line, const char* message)
{
    if (gFoundation != nullptr)
        gFoundation->error(code, file, line, message);
}

// --------------------------------------------------------------------------- materials

void PxMaterial::release()
{
    if (mOwner != nullptr)
    {
        // Off the owner's list first, as the object is gone after Delete and the list would keep a
        // dead pointer.
        EraseValue(mOwner->mMaterials, this);
        mOwner->Delete(this);
    }
}

// --------------------------------------------------------------------------- shapes

PxShape::~PxShape()
{
    // The collision shape was built from the geometry's meshes, so it goes before the references
    // that keep them alive.
    delete mCollisionShape;
    mCollisionShape = nullptr;
    ReleaseGeometryMeshes(mGeometry);
}

void PxShape::RebuildCollisionShape()
{
    delete mCollisionShape;
    // May be null, in which case the shape stays without collision. For eCONVEXMESH the cast below
    // relies on getting a btConvexHullShape.
    mCollisionShape = CreateCollisionShape(mGeometry, mCollisionOffset);
    if (mCollisionShape == nullptr)
        return;
    // Leads from a Bullet shape back to its PxShape; the index tag marks the shapes that carry
    // such a pointer.
    mCollisionShape->setUserPointer(this);
    mCollisionShape->setUserIndex(kKitShapeTag);
    // Faces and edges let hulls touch along faces instead of at single points.
    if (mGeometry.type == PxGeometryType::eCONVEXMESH)
        static_cast<btConvexHullShape*>(mCollisionShape)->initializePolyhedralFeatures();
}

void PxShape::GeometryChanged()
{
    RebuildCollisionShape();
    if (mActor != nullptr)
        mActor->RebuildCollision();
}

void PxShape::setGeometry(const PxGeometry& geometry)
{
    // A shape keeps the geometry type it was created with. A refused geometry is reported and the
    // old one stays in place.
    if (!geometry.isValid() || geometry.type != mGeometry.type)
    {
        KitReport(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                  "PxShape::setGeometry: the geometry is invalid or of another type");
        return;
    }
    // The new meshes are referenced before the old ones are let go (they may be the same).
    AcquireGeometryMeshes(geometry);
    ReleaseGeometryMeshes(mGeometry);
    mGeometry = geometry;
    GeometryChanged();
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    // Normalized here because the pose math needs unit length, and callers may pass a rotation
    // that has drifted.
    mLocalPose = PxTransform(pose.p, pose.q.getNormalized());
    if (mActor != nullptr)
        mActor->RebuildCollision();
}

void PxShape::setFlags(uint8_t flags)
{
    // Setting the same flags again would drop and rebuild the actor's collision for nothing.
    if (flags == mFlags)
        return;
    mFlags = flags;
    if (mActor != nullptr)
        mActor->RebuildCollision();
}

PxTransform PxShape::getGlobalPose() const
{
    // The local pose is relative to the actor; without an actor it is taken as the world pose.
    return mActor != nullptr ? mActor->getGlobalPose() * mLocalPose : mLocalPose;
}

PxBounds3 PxShape::getWorldBounds() const
{
    return GeometryBounds(mGeometry, getGlobalPose());
}

void PxShape::release()
{
    // Leaves its actor first, so that neither the actor's list nor the scene keeps a pointer to
    // the destroyed shape.
    if (mActor != nullptr)
        mActor->detachShape(*this);
    if (mOwner != nullptr)
    {
        EraseValue(mOwner->mShapes, this);
        mOwner->Delete(this);
    }
}

// --------------------------------------------------------------------------- actors

PxRigidActor::~PxRigidActor() = default;

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool)
{
    mPose = PxTransform(pose.p, pose.q.getNormalized());
}

void PxRigidActor::RebuildCollision()
{
    // Outside a scene there is no collision to drop or build, so shapes can be set up there
    // without a rebuild at each step.
    if (mScene == nullptr)
        return;
    DropCollision();
    BuildCollision();
}

bool PxRigidActor::attachShape(PxShape& shape)
{
    // A shape belongs to one actor at a time; it must be detached before another can take it.
    if (shape.mActor != nullptr)
        return false;
    // Only a dynamic, non-kinematic actor with a simulated concave shape is refused. The same
    // height field is accepted on a static actor, on a kinematic one, or without the simulation
    // flag.
    if (mType == PxActorType::eRIGID_DYNAMIC && GeometryIsConcave(shape.getGeometryType()) &&
        (shape.getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0 &&
        !static_cast<PxRigidDynamic*>(this)->IsKinematic())
    {
        KitReport(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                  "PxRigidActor::attachShape: a triangle mesh or height field cannot move a simulated body");
        return false;
    }
    shape.mActor = this;
    mShapes.push_back(&shape);
    RebuildCollision();
    return true;
}

void PxRigidActor::detachShape(PxShape& shape)
{
    auto it = std::find(mShapes.begin(), mShapes.end(), &shape);
    if (it == mShapes.end())
        return;
    if (mScene != nullptr)
    {
        // The scene forgets the shape and the collision is dropped while the shape is still
        // listed; the collision is then built again from the shapes that remain.
        mScene->ForgetShape(&shape);
        DropCollision();
    }
    mShapes.erase(it);
    shape.mActor = nullptr;
    if (mScene != nullptr)
        BuildCollision();
}

uint32_t PxRigidActor::getShapes(PxShape** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    uint32_t count = 0;
    // Allows reading in pages: with 5 shapes, a buffer of 2 and a start of 4, one shape is written
    // and 1 returned. A start past the end gives 0.
    for (size_t i = startIndex; i < mShapes.size() && count < bufferSize; ++i)
        buffer[count++] = mShapes[i];
    return count;
}

void PxRigidActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    mActorFlags = static_cast<uint8_t>(value ? (mActorFlags | flag) : (mActorFlags & ~flag));
    // Only dynamic actors are moved by gravity, so only they have to act on a changed flag at
    // once.
    if (mType == PxActorType::eRIGID_DYNAMIC)
        static_cast<PxRigidDynamic*>(this)->ApplyGravityFlag();
}

void PxRigidActor::release()
{
    // Leaves the scene while its shapes and joints are still in place, before either is taken
    // apart.
    if (mScene != nullptr)
        mScene->removeActor(*this);
    if (mOwner != nullptr)
    {
        // Joints of the actor lose it; they are released by whoever made them.
        for (PxJoint* joint : mOwner->mJoints)
            if (joint->mActors[0] == this || joint->mActors[1] == this)
                joint->Detach(this);
    }
    // Detaching shortens the list, which ends the loop, and clears the shape's actor, so its
    // release does not detach it a second time. An actor's shapes are thus destroyed with it.
    while (!mShapes.empty())
    {
        PxShape* shape = mShapes.back();
        detachShape(*shape);
        shape->release();
    }
    if (mOwner != nullptr)
    {
        EraseValue(mOwner->mActors, this);
        mOwner->Delete(this);
    }
}

// --------------------------------------------------------------------------- foundation, SDK

void PxFoundation::error(PxErrorCode::Enum code, const char* file, int line, const char* message) const
{
    // The error codes are bits, and only those set in the level mask reach the callback.
    if ((static_cast<uint32_t>(code) & mErrorLevel) != 0)
        mError->reportError(code, message, file, line);
}

void PxFoundation::release()
{
    if (gFoundation == this)
    {
        // Bullet goes back to its default allocation, so whatever it allocated through the hooks
        // must be freed before this point.
        btAlignedAllocSetCustom(nullptr, nullptr);
        gFoundation = nullptr;
    }
    // Copied out because the member is gone once the destructor has run, while the block still has
    // to go back to it.
    PxAllocatorCallback* allocator = mAllocator;
    this->~PxFoundation();
    allocator->deallocate(this);
}

PxFoundation* PxCreateFoundation(uint32_t version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback)
{
    if (version != kPxPhysicsVersion)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_PARAMETER, "PxCreateFoundation: version mismatch", __FILE__,
                                  __LINE__);
        return nullptr;
    }
    // A second foundation is refused with null; the first is not handed out in its place. Its
    // callback is not used either: the caller's own gets the report.
    if (gFoundation != nullptr)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION, "PxCreateFoundation: a foundation exists",
                                  __FILE__, __LINE__);
        return nullptr;
    }
    void* block = allocator.allocate(sizeof(PxFoundation), "PxFoundation", __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    // Built in the allocator's block, which is why release() calls the destructor by hand instead
    // of using delete. The pointer is set before the hooks, which use it.
    gFoundation = new (block) PxFoundation(allocator, errorCallback);
    btAlignedAllocSetCustom(&KitLibraryAllocate, &KitLibraryFree);
    return gFoundation;
}

PxFoundation* PxGetFoundation()
{
    return gFoundation;
}

PxPhysics* PxCreatePhysics(uint32_t version, PxFoundation& foundation, const PxTolerancesScale& scale, bool, void*)
{
    if (version != kPxPhysicsVersion)
    {
        foundation.error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxCreatePhysics: version mismatch");
        return nullptr;
    }
    void* block = foundation.getAllocatorCallback().allocate(sizeof(PxPhysics), "PxPhysics", __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    return new (block) PxPhysics(foundation, scale);
}

void PxPhysics::Report(PxErrorCode::Enum code, const char* message) const
{
    mFoundation->error(code, __FILE__, __LINE__, message);
}

void PxPhysics::release()
{
    // What refers to others goes first: joints before actors, shapes before the materials and
    // meshes they use. Each loop ends only because release() takes the object off its list.
    while (!mJoints.empty())
        mJoints.back()->release();
    while (!mScenes.empty())
        mScenes.back()->release();
    while (!mActors.empty())
        mActors.back()->release();
    while (!mShapes.empty())
        mShapes.back()->release();
    while (!mMaterials.empty())
        mMaterials.back()->release();
    // Meshes still referenced only by their creators' references.
    while (!mConvexMeshes.empty())
    {
        PxConvexMesh* mesh = mConvexMeshes.back();
        // The shapes are gone and their references with them. Setting the count to 1 lets a single
        // release free the mesh, however many references its creators still hold.
        mesh->mReferences = 1;
        mesh->release();
    }
    while (!mTriangleMeshes.empty())
    {
        PxTriangleMesh* mesh = mTriangleMeshes.back();
        mesh->mReferences = 1;
        mesh->release();
    }
    while (!mHeightFields.empty())
    {
        PxHeightField* field = mHeightFields.back();
        field->mReferences = 1;
        field->release();
    }
    // Read before the destructor runs, as the block goes back to the foundation's allocator
    // afterwards.
    PxFoundation* foundation = mFoundation;
    this->~PxPhysics();
    foundation->getAllocatorCallback().deallocate(this);
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    if (!desc.isValid())
    {
        Report(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createScene: invalid scene descriptor");
        return nullptr;
    }
    PxScene* scene = New<PxScene>(desc);
    if (scene == nullptr)
        return nullptr;
    scene->mOwner = this;
    // The scene knows its owner before its Bullet world is created from it, and the world exists
    // before gravity and the bounce threshold are set.
    scene->mWorld = New<PxSceneWorld>();
    scene->mWorld->Create(*scene);
    // How long a body stays below its sleep threshold before it sleeps. The library keeps
    // one such time for the process: the last scene made sets it.
    gDeactivationTime = desc.wakeCounterResetValue;
    scene->setGravity(desc.gravity);
    scene->setBounceThresholdVelocity(desc.bounceThresholdVelocity);
    mScenes.push_back(scene);
    return scene;
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    PxRigidDynamic* actor = New<PxRigidDynamic>(PxTransform(pose.p, pose.q.getNormalized()));
    if (actor == nullptr)
        return nullptr;
    actor->mOwner = this;
    // Actors and shapes draw from the same counter, so serials follow the order of creation across
    // both.
    actor->mSerial = mNextSerial++;
    mActors.push_back(actor);
    return actor;
}

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    PxRigidStatic* actor = New<PxRigidStatic>(PxTransform(pose.p, pose.q.getNormalized()));
    if (actor == nullptr)
        return nullptr;
    actor->mOwner = this;
    actor->mSerial = mNextSerial++;
    mActors.push_back(actor);
    return actor;
}

PxMaterial* PxPhysics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    PxMaterial* material = New<PxMaterial>();
    if (material == nullptr)
        return nullptr;
    material->mOwner = this;
    material->mStaticFriction = staticFriction;
    material->mDynamicFriction = dynamicFriction;
    material->mRestitution = restitution;
    mMaterials.push_back(material);
    return material;
}

uint32_t PxPhysics::getMaterials(PxMaterial** buffer, uint32_t bufferSize) const
{
    // Copies the oldest materials first: with 3 of them and a buffer of 2, the first two are
    // written and 2 is returned.
    const uint32_t count = std::min<uint32_t>(bufferSize, static_cast<uint32_t>(mMaterials.size()));
    std::copy_n(mMaterials.begin(), count, buffer);
    return count;
}

PxShape* PxPhysics::createShape(const PxGeometry& geometry, PxMaterial& material, uint8_t flags)
{
    if (!geometry.isValid())
    {
        Report(PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createShape: invalid geometry");
        return nullptr;
    }
    PxShape* shape = New<PxShape>();
    if (shape == nullptr)
        return nullptr;
    shape->mOwner = this;
    shape->mSerial = mNextSerial++;
    shape->mGeometry = geometry;
    // Taken only once the shape exists, so a failed allocation leaves no reference behind; the
    // destructor gives them back.
    AcquireGeometryMeshes(geometry);
    // A plain pointer without a reference count, so the material has to outlive the shape.
    shape->mMaterial = &material;
    shape->mFlags = flags;
    // Needs the geometry set above. No actor has the shape yet, so there is no collision to
    // rebuild beyond its own.
    shape->RebuildCollisionShape();
    mShapes.push_back(shape);
    return shape;
}

// The extensions need no setup here: the call only notes that they are open and succeeds each
// time.
bool PxInitExtensions(PxPhysics&)
{
    gExtensionsOpen = true;
    return true;
}

void PxCloseExtensions()
{
    gExtensionsOpen = false;
}

} // namespace physx
