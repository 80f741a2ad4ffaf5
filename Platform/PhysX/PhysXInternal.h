#pragma once

// What the kit's source files share about the collision library behind it. Only the
// kit's own .cpp files include this header.

#include <new>
#include <utility>

#include <btBulletDynamicsCommon.h>

#include "Platform/PhysX/PhysX.h"

namespace physx
{
// btCollisionShape::getUserIndex() of the kit's shapes: their user pointer is the PxShape.
constexpr int kKitShapeTag = 0x54564B;

// btCollisionObject::getUserIndex() of the kit's objects; the user pointer is then the
// PxRigidDynamic (a body) or the PxShape (a shape with an object of its own).
enum KitObjectKind : int
{
    kKitObjectBody = 1,
    kKitObjectShape = 2,
};

inline btVector3 ToBullet(const PxVec3& v)
{
    return btVector3(v.x, v.y, v.z);
}
inline PxVec3 FromBullet(const btVector3& v)
{
    return PxVec3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBullet(const PxQuat& q)
{
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline PxQuat FromBullet(const btQuaternion& q)
{
    return PxQuat(q.x(), q.y(), q.z(), q.w());
}
inline btTransform ToBullet(const PxTransform& t)
{
    return btTransform(ToBullet(t.q), ToBullet(t.p));
}
inline PxTransform FromBullet(const btTransform& t)
{
    return PxTransform(FromBullet(t.getOrigin()), FromBullet(t.getRotation()));
}

// The dispatcher that knows its scene, so that the pair callback can ask the filter shader.
class KitDispatcher : public btCollisionDispatcher
{
public:
    KitDispatcher(btCollisionConfiguration* configuration, PxScene& scene)
        : btCollisionDispatcher(configuration), scene(&scene)
    {
    }
    PxScene* scene;
};

// Broad-phase pairs the kit never wants: shapes of one actor, pairs without a moving body,
// two triggers, shapes that only serve queries.
struct KitPairFilter : public btOverlapFilterCallback
{
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override;
};

// The collision world of one scene.
struct PxSceneWorld
{
    btDefaultCollisionConfiguration* configuration = nullptr;
    KitDispatcher* dispatcher = nullptr;
    btDbvtBroadphase* broadphase = nullptr;
    btSequentialImpulseConstraintSolver* solver = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;
    KitPairFilter* pairFilter = nullptr;

    void Create(PxScene& scene);
    void Destroy();
};

// Private parts of shapes and actors for the kit's helpers in other files.
struct PxShapeAccess
{
    static btCollisionShape* CollisionShape(const PxShape& shape) { return shape.mCollisionShape; }
    static const PxVec3& CollisionOffset(const PxShape& shape) { return shape.mCollisionOffset; }
    static btCollisionObject* Object(const PxShape& shape) { return shape.mObject; }
    static uint64_t Serial(const PxShape& shape) { return shape.mSerial; }
    static int32_t ChildIndex(const PxShape& shape) { return shape.mChildIndex; }
    static const std::vector<PxShape*>& Shapes(const PxRigidActor& actor) { return actor.mShapes; }
    static btRigidBody* Body(const PxRigidDynamic& actor) { return actor.mBody; }
    static btCompoundShape* Compound(const PxRigidDynamic& actor) { return actor.mCompound; }
    static uint32_t ChildCount(const PxRigidDynamic& actor) { return actor.mChildCount; }
    static PxShape* DirectShape(const PxRigidDynamic& actor) { return actor.mDirectShape; }
    // A dynamic body that the solver moves (not kinematic).
    static bool IsMoving(const PxRigidActor& actor)
    {
        return actor.getType() == PxActorType::eRIGID_DYNAMIC && !static_cast<const PxRigidDynamic&>(actor).IsKinematic();
    }
    static PxSceneWorld* World(const PxScene& scene) { return scene.mWorld; }
    static PxSimulationFilterShader Shader(const PxScene& scene) { return scene.mFilterShader; }
    static const void* ShaderData(const PxScene& scene) { return scene.mFilterShaderData; }
    static uint32_t ShaderDataSize(const PxScene& scene) { return scene.mFilterShaderDataSize; }
};

struct PxMeshAccess
{
    static const std::vector<PxVec3>& PlaneNormals(const PxConvexMesh& mesh) { return mesh.mPlaneNormals; }
    static const std::vector<float>& PlaneOffsets(const PxConvexMesh& mesh) { return mesh.mPlaneOffsets; }
    static btBvhTriangleMeshShape* Tree(const PxTriangleMesh& mesh) { return mesh.mTree; }
    static const std::vector<float>& Heights(const PxHeightField& field) { return field.mHeights; }
};

// Whether the shape takes part in contacts (solid, or a trigger) or only in queries.
inline bool ShapeCollides(const PxShape& shape)
{
    return (shape.getFlags() & (PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)) != 0;
}
inline bool ShapeIsTrigger(const PxShape& shape)
{
    return (shape.getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0;
}
inline bool GeometryIsConcave(PxGeometryType::Enum type)
{
    return type == PxGeometryType::eTRIANGLEMESH || type == PxGeometryType::eHEIGHTFIELD;
}

// The collision library's shape for a geometry (null for an invalid one); offset receives
// where its centre lies in the geometry's own frame (height fields are centred).
btCollisionShape* CreateCollisionShape(const PxGeometry& geometry, PxVec3& offset);
// Where the collision shape of a shape at a pose lies in the world.
btTransform CollisionShapePose(const PxShape& shape, const PxTransform& globalPose);

// Volume, centre and inertia (about the centre, in the geometry's frame) of a solid
// geometry of unit density; false for meshes and height fields, which have no mass.
bool GeometryMassProperties(const PxGeometry& geometry, float& volume, PxVec3& centre, float inertia[3][3]);

// World bounds of a geometry at a pose.
PxBounds3 GeometryBounds(const PxGeometry& geometry, const PxTransform& pose);

// The shapes of a collision object: the body's compound children or the object's own shape.
void ShapesOfObject(const btCollisionObject& object, std::vector<PxShape*>& out);
// The shape behind a manifold point's side: the object's own, or its compound child.
PxShape* ShapeOfObjectPart(const btCollisionObject& object, int childIndex);
PxRigidActor* ActorOfObject(const btCollisionObject& object);

// Runs the scene's filter shader for two shapes: false when the pair is suppressed or killed.
bool RunFilterShader(const PxScene& scene, const PxShape& shape0, const PxShape& shape1, uint32_t& pairFlags);

// Kit memory for small helpers that are not PhysX objects (through the foundation).
void* KitAllocate(size_t size);
void KitFree(void* block);
void KitReport(PxErrorCode::Enum code, const char* file, int line, const char* message);
} // namespace physx

namespace physx
{
template <class T, class... Args>
T* PxPhysics::New(Args&&... args)
{
    void* block = mFoundation->getAllocatorCallback().allocate(sizeof(T), "PxObject", __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    return new (block) T(std::forward<Args>(args)...);
}

template <class T>
void PxPhysics::Delete(T* object)
{
    if (object == nullptr)
        return;
    object->~T();
    mFoundation->getAllocatorCallback().deallocate(object);
}
} // namespace physx
