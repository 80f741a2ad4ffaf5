/*
 * Runs a rigid-body scene on the Bullet library. Actors entering a scene build collision objects
 * tagged with their PxShape or PxRigidDynamic, and through those tags the pair filters, the
 * contact callback and the queries find their way back. simulate starts a task that steps the
 * world and fills report queues; fetchResults then waits for it and calls the event callback. A
 * dynamic actor's pose and velocities live in its Bullet body while there is one and in the
 * actor's members otherwise, so DropCollision copies them back before BuildCollision makes a new
 * body.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include "Platform/PhysX/PhysX.h"
#include "Platform/PhysX/PhysXInternal.h"

// Scenes over the collision library's discrete dynamics world: actors and their collision
// objects, the pair filter, the step with its reports, and the scene queries.

namespace physx
{
namespace
{
// Upper limit for the length of rays and sweeps, so that an infinite or huge distance still gives
// a finite end point.
constexpr float kSceneRayLimit = 1e8f;

// ------------------------------------------------------------------ objects and shapes

PxShape* KitShapeOfCollisionShape(const btCollisionShape* shape)
{
    // The tag has to be checked before the cast: compounds and single mesh triangles also arrive
    // here, and their user pointer is no PxShape.
    if (shape == nullptr || shape->getUserIndex() != kKitShapeTag)
        return nullptr;
    return static_cast<PxShape*>(shape->getUserPointer());
}

// The shape behind a wrapper of the narrow phase: compound children and the triangles of
// meshes are wrapped below their shape's own wrapper.
PxShape* KitShapeOfWrapper(const btCollisionObjectWrapper* wrapper)
{
    // Climbs from the innermost wrapper towards the object and stops at the first tagged shape. A
    // mesh triangle carries no tag, so the loop goes on to the mesh that holds it.
    for (; wrapper != nullptr; wrapper = wrapper->m_parent)
        if (PxShape* shape = KitShapeOfCollisionShape(wrapper->m_shape))
            return shape;
    return nullptr;
}

// How many shapes stand behind the object's collision shape.
uint32_t KitShapeCount(const btCollisionObject& object)
{
    // An object of a single shape counts as one. A body counts its solid convex children, which
    // can be zero when it has nothing but triggers, query shapes or meshes.
    if (object.getUserIndex() == kKitObjectShape)
        return 1;
    if (object.getUserIndex() == kKitObjectBody)
        return PxShapeAccess::ChildCount(*static_cast<const PxRigidDynamic*>(object.getUserPointer()));
    return 0;
}

// Calls visit for the shape or shapes behind an object, and not at all for an untagged one. The
// visitor cannot end the walk, so callers that want to stop early keep a flag of their own.
template <class Visit>
void ForEachShapeOfObject(const btCollisionObject& object, Visit&& visit)
{
    if (object.getUserIndex() == kKitObjectShape)
    {
        visit(static_cast<PxShape*>(object.getUserPointer()));
        return;
    }
    if (object.getUserIndex() != kKitObjectBody)
        return;
    const auto* actor = static_cast<const PxRigidDynamic*>(object.getUserPointer());
    // The compound still holds its one child while a direct shape is set, so without the early
    // return that shape would be visited twice.
    if (PxShape* direct = PxShapeAccess::DirectShape(*actor))
    {
        visit(direct);
        return;
    }
    const btCompoundShape* compound = PxShapeAccess::Compound(*actor);
    if (compound == nullptr || PxShapeAccess::ChildCount(*actor) == 0)
        return;
    for (int i = 0; i < compound->getNumChildShapes(); ++i)
        if (PxShape* shape = KitShapeOfCollisionShape(compound->getChildShape(i)))
            visit(shape);
}

float CombineMaterialValues(int32_t mode0, int32_t mode1, float a, float b)
{
    switch (std::max(mode0, mode1))
    {
        case PxCombineMode::eMIN:
            return std::min(a, b);
        case PxCombineMode::eMULTIPLY:
            return a * b;
        case PxCombineMode::eMAX:
            return std::max(a, b);
        default:
            return 0.5f * (a + b);
    }
}

// Friction and bounciness of a new contact point from the two shapes' materials.
bool KitContactAdded(btManifoldPoint& point, const btCollisionObjectWrapper* wrapper0, int, int,
                     const btCollisionObjectWrapper* wrapper1, int, int)
{
    const PxShape* shape0 = KitShapeOfWrapper(wrapper0);
    const PxShape* shape1 = KitShapeOfWrapper(wrapper1);
    // Without two kit shapes with materials the point keeps the values the library has already
    // combined from the objects.
    if (shape0 == nullptr || shape1 == nullptr || shape0->getMaterial() == nullptr || shape1->getMaterial() == nullptr)
        return false;
    const PxMaterial& m0 = *shape0->getMaterial();
    const PxMaterial& m1 = *shape1->getMaterial();
    // The contact point holds one friction value, and the dynamic friction of both materials goes
    // into it. The library calls this only for objects flagged CF_CUSTOM_MATERIAL_CALLBACK, which
    // is why both BuildCollision methods set that flag.
    point.m_combinedFriction = CombineMaterialValues(m0.getFrictionCombineMode(), m1.getFrictionCombineMode(),
                                                     m0.getDynamicFriction(), m1.getDynamicFriction());
    point.m_combinedRestitution = CombineMaterialValues(m0.getRestitutionCombineMode(), m1.getRestitutionCombineMode(),
                                                        m0.getRestitution(), m1.getRestitution());
    return true;
}

// Children of compounds are filtered one by one when a body holds several shapes.
bool KitChildPairAllowed(const btCollisionShape* child0, const btCollisionShape* child1)
{
    // An unknown shape, or one without an actor or scene, lets the library go on with the pair.
    PxShape* shape0 = KitShapeOfCollisionShape(child0);
    PxShape* shape1 = KitShapeOfCollisionShape(child1);
    if (shape0 == nullptr || shape1 == nullptr || shape0->getActor() == nullptr || shape1->getActor() == nullptr ||
        shape0->getActor()->getScene() == nullptr)
        return true;
    const btCollisionObject* object0 = PxShapeAccess::Object(*shape0);
    const btCollisionObject* object1 = PxShapeAccess::Object(*shape1);
    // Shapes with a collision object of their own stand alone. The others are children of a
    // dynamic body's compound, so the cast to PxRigidDynamic is reached for them alone.
    const uint32_t count0 = object0 != nullptr ? 1u
                                               : PxShapeAccess::ChildCount(*static_cast<PxRigidDynamic*>(shape0->getActor()));
    const uint32_t count1 = object1 != nullptr ? 1u
                                               : PxShapeAccess::ChildCount(*static_cast<PxRigidDynamic*>(shape1->getActor()));
    // One shape on each side: the pair callback has decided already.
    if (count0 <= 1 && count1 <= 1)
        return true;
    uint32_t flags = 0;
    // The object pair got through because at least one shape pair was allowed, so each child pair
    // has to be asked again here. The pair flags are not needed; GatherReports asks for them
    // itself.
    return RunFilterShader(*shape0->getActor()->getScene(), *shape0, *shape1, flags);
}

// Whether any shape pair of the two objects passes the scene's filter shader.
bool KitObjectPairAllowed(const PxScene& scene, const btCollisionObject& a, const btCollisionObject& b)
{
    // One accepted shape pair is enough for the whole object pair. The flag makes the remaining
    // visits return at once, so the shader is not called again after the first acceptance.
    bool allowed = false;
    ForEachShapeOfObject(a, [&](PxShape* shapeA) {
        if (allowed)
            return;
        ForEachShapeOfObject(b, [&](PxShape* shapeB) {
            uint32_t flags = 0;
            if (!allowed && RunFilterShader(scene, *shapeA, *shapeB, flags))
                allowed = true;
        });
    });
    return allowed;
}

void KitNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    // The cast holds because PxSceneWorld::Create installs this callback on a KitDispatcher and
    // nowhere else.
    auto& kit = static_cast<KitDispatcher&>(dispatcher);
    const auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
    const auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
    if (!dispatcher.needsCollision(a, b))
        return;
    // The shader is asked in every step for each overlapping pair, so a change in filter data
    // takes effect without adding the objects again.
    if (!KitObjectPairAllowed(*kit.scene, *a, *b))
    {
        // A pair the shader now refuses keeps no contacts from earlier steps.
        if (pair.m_algorithm != nullptr)
        {
            btManifoldArray manifolds;
            // The manifolds are emptied but the algorithm stays. GatherReports skips empty
            // manifolds, so a pair that was touching is then reported as lost.
            pair.m_algorithm->getAllContactManifolds(manifolds);
            for (int i = 0; i < manifolds.size(); ++i)
                manifolds[i]->clearManifold();
        }
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// Collects the objects whose broad-phase boxes lie along a ray. The broad phase reads the inverse
// direction, signs and length prepared here, and exact tests come after the walk, so filter
// callbacks do not run inside it.
struct KitRayCandidates : btBroadphaseRayCallback
{
    KitRayCandidates(const btVector3& from, const btVector3& to)
    {
        btVector3 direction = to - from;
        const btScalar length = direction.length();
        // A ray of zero length keeps the zero direction instead of dividing by zero. All inverse
        // components then become BT_LARGE_FLOAT and the walk has length zero.
        if (length > 0.0f)
            direction /= length;
        // Zero components would divide by zero and take a large number instead. From (0, 10, 0) to
        // (0, 0, 0) the direction is (0, -1, 0), the inverse (large, -1, large), the signs 0, 1, 0
        // and the length 10.
        m_rayDirectionInverse.setValue(direction.x() == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction.x(),
                                       direction.y() == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction.y(),
                                       direction.z() == 0.0f ? BT_LARGE_FLOAT : 1.0f / direction.z());
        m_signs[0] = m_rayDirectionInverse.x() < 0.0f;
        m_signs[1] = m_rayDirectionInverse.y() < 0.0f;
        m_signs[2] = m_rayDirectionInverse.z() < 0.0f;
        m_lambda_max = length;
    }
    bool process(const btBroadphaseProxy* proxy) override
    {
        objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        // True keeps the walk going; the nearest hit is not known until the exact tests.
        return true;
    }
    std::vector<const btCollisionObject*> objects;
};

// Collects the objects whose broad-phase boxes meet a query box, for ForEachQueryShape to test
// afterwards.
struct KitBoxCandidates : btBroadphaseAabbCallback
{
    bool process(const btBroadphaseProxy* proxy) override
    {
        objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
    std::vector<const btCollisionObject*> objects;
};

bool ActorPassesQueryFlags(const PxRigidActor& actor, uint16_t queryFlags)
{
    // Kinematic bodies are dynamic actors by type, so they answer to eDYNAMIC.
    const bool isStatic = actor.getType() == PxActorType::eRIGID_STATIC;
    return (queryFlags & (isStatic ? PxQueryFlag::eSTATIC : PxQueryFlag::eDYNAMIC)) != 0;
}

bool ShapeServesQueries(const PxShape& shape)
{
    // A trigger answers queries even when its scene-query flag is off.
    return (shape.getFlags() & (PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)) != 0;
}

// Touching hits go out in buffer-sized batches; hits behind the blocking one do not count.
template <class Hit>
bool DeliverQueryHits(PxHitCallback<Hit>& hits, const std::vector<Hit>& touches, float blockDistance)
{
    // Touches arrive in broad-phase order, not by distance. With room for two touches, hits at 1,
    // 5 and 3 and a block at 4, the hit at 5 is dropped and 1 and 3 go out as one batch. A hit at
    // exactly the blocking distance is kept.
    bool go = true;
    for (const Hit& hit : touches)
    {
        if (!go)
            break;
        if (hits.hasBlock && hit.distance > blockDistance)
            continue;
        // A caller without a touch buffer gets no touches, though the return value still tells
        // that there were some.
        if (hits.maxNbTouches == 0)
            break;
        hits.touches[hits.nbTouches++] = hit;
        if (hits.nbTouches == hits.maxNbTouches)
        {
            // The callback can end the delivery by returning false. Resetting the count makes the
            // next batch start at the front of the same buffer.
            go = hits.processTouches(hits.touches, hits.nbTouches);
            hits.nbTouches = 0;
        }
    }
    // The last, partly filled batch goes out here. Its count is not reset, so nbTouches still
    // tells how many entries of the buffer are valid.
    if (go && hits.nbTouches > 0)
        hits.processTouches(hits.touches, hits.nbTouches);
    hits.finalizeQuery();
    return hits.hasBlock || !touches.empty();
}

PxBounds3 UnionBounds(const PxBounds3& a, const PxBounds3& b)
{
    return {{std::min(a.minimum.x, b.minimum.x), std::min(a.minimum.y, b.minimum.y), std::min(a.minimum.z, b.minimum.z)},
            {std::max(a.maximum.x, b.maximum.x), std::max(a.maximum.y, b.maximum.y), std::max(a.maximum.z, b.maximum.z)}};
}
} // namespace

// ------------------------------------------------------------------ shared helpers

PxRigidActor* ActorOfObject(const btCollisionObject& object)
{
    // The kind decides which type the user pointer has, so it must be read before the cast.
    // Objects with neither tag have no actor.
    if (object.getUserIndex() == kKitObjectBody)
        return static_cast<PxRigidDynamic*>(object.getUserPointer());
    if (object.getUserIndex() == kKitObjectShape)
        return static_cast<PxShape*>(object.getUserPointer())->getActor();
    return nullptr;
}

void ShapesOfObject(const btCollisionObject& object, std::vector<PxShape*>& out)
{
    // Earlier contents of the vector are dropped, so a caller can reuse one vector for several
    // objects.
    out.clear();
    ForEachShapeOfObject(object, [&](PxShape* shape) { out.push_back(shape); });
}

// Resolves one side of a contact point to its shape. The index matters only for bodies with
// several children; otherwise there is a single candidate and the index, which may number a mesh
// triangle, is ignored.
PxShape* ShapeOfObjectPart(const btCollisionObject& object, int childIndex)
{
    if (object.getUserIndex() == kKitObjectShape)
        return static_cast<PxShape*>(object.getUserPointer());
    if (object.getUserIndex() != kKitObjectBody)
        return nullptr;
    const auto* actor = static_cast<const PxRigidDynamic*>(object.getUserPointer());
    // The direct shape is what the library collided with, without a compound around it, so no
    // child index applies.
    if (PxShape* direct = PxShapeAccess::DirectShape(*actor))
        return direct;
    const btCompoundShape* compound = PxShapeAccess::Compound(*actor);
    if (compound == nullptr || PxShapeAccess::ChildCount(*actor) == 0)
        return nullptr;
    if (PxShapeAccess::ChildCount(*actor) == 1)
        return KitShapeOfCollisionShape(compound->getChildShape(0));
    // An index outside the compound gives null, and GatherReports then skips the point.
    if (childIndex < 0 || childIndex >= compound->getNumChildShapes())
        return nullptr;
    return KitShapeOfCollisionShape(compound->getChildShape(childIndex));
}

bool RunFilterShader(const PxScene& scene, const PxShape& shape0, const PxShape& shape1, uint32_t& pairFlags)
{
    // Cleared first so that a shader that writes no flags leaves none from an earlier pair.
    pairFlags = 0;
    const uint32_t attributes0 = ShapeIsTrigger(shape0) ? kPxFilterObjectTrigger : 0u;
    const uint32_t attributes1 = ShapeIsTrigger(shape1) ? kPxFilterObjectTrigger : 0u;
    const uint16_t filter =
        PxShapeAccess::Shader(scene)(attributes0, shape0.getSimulationFilterData(), attributes1,
                                     shape1.getSimulationFilterData(), pairFlags, PxShapeAccess::ShaderData(scene),
                                     PxShapeAccess::ShaderDataSize(scene));
    // Suppressed and killed pairs are treated alike: both are refused now and asked about again in
    // the next step.
    return (filter & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) == 0;
}

bool KitPairFilter::needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const
{
    // Each side must accept the other's group. A body without solid shapes enters the world with a
    // mask of zero and is turned down here.
    if ((proxy0->m_collisionFilterGroup & proxy1->m_collisionFilterMask) == 0 ||
        (proxy1->m_collisionFilterGroup & proxy0->m_collisionFilterMask) == 0)
        return false;
    const auto* a = static_cast<const btCollisionObject*>(proxy0->m_clientObject);
    const auto* b = static_cast<const btCollisionObject*>(proxy1->m_clientObject);
    const PxRigidActor* actorA = ActorOfObject(*a);
    const PxRigidActor* actorB = ActorOfObject(*b);
    // A body and the separate objects of its triggers, query shapes and meshes share one actor and
    // overlap by design, so they must not form pairs.
    if (actorA == nullptr || actorB == nullptr || actorA == actorB)
        return false;
    // Only pairs with a body the solver moves: static and kinematic shapes never meet.
    if (!PxShapeAccess::IsMoving(*actorA) && !PxShapeAccess::IsMoving(*actorB))
        return false;
    // Only objects of a single shape need the checks below. A body's own collision shape is built
    // from solid shapes alone, so for a body the pointer stays null and the checks pass.
    const PxShape* shapeA = a->getUserIndex() == kKitObjectShape ? static_cast<const PxShape*>(a->getUserPointer()) : nullptr;
    const PxShape* shapeB = b->getUserIndex() == kKitObjectShape ? static_cast<const PxShape*>(b->getUserPointer()) : nullptr;
    if ((shapeA != nullptr && !ShapeCollides(*shapeA)) || (shapeB != nullptr && !ShapeCollides(*shapeB)))
        return false;
    // Two triggers would give no physical response and no useful report, so the pair is not kept.
    if (shapeA != nullptr && shapeB != nullptr && ShapeIsTrigger(*shapeA) && ShapeIsTrigger(*shapeB))
        return false;
    return true;
}

void PxSceneWorld::Create(PxScene& scene)
{
    // The parts are made in the order in which they need each other. The dispatcher takes the
    // configuration, and the world takes pointers to all four parts without owning them, which is
    // why Destroy deletes each one.
    configuration = new btDefaultCollisionConfiguration();
    dispatcher = new KitDispatcher(configuration, scene);
    dispatcher->setNearCallback(&KitNearCallback);
    broadphase = new btDbvtBroadphase();
    pairFilter = new KitPairFilter();
    // The filter has to be in place before the first object is added, because pairs are formed as
    // soon as objects overlap in the broad phase.
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(pairFilter);
    solver = new btSequentialImpulseConstraintSolver();
    world = new btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration);
    // Process-wide hooks of the collision library: they act on the kit's own shapes only.
    gContactAddedCallback = &KitContactAdded;
    // Two hooks are needed because the library uses one for a compound against a single shape and
    // the other for two compounds. Every scene stores the same function pointers, so creating
    // another scene changes nothing for those that exist.
    gCompoundChildShapePairCallback = &KitChildPairAllowed;
    gCompoundCompoundChildShapePairCallback = &KitChildPairAllowed;
}

void PxSceneWorld::Destroy()
{
    // The world goes first because its destructor still uses the broad phase and the dispatcher to
    // take down remaining proxies. The dispatcher goes before the configuration, whose memory
    // pools it uses.
    delete world;
    delete solver;
    delete broadphase;
    delete dispatcher;
    delete configuration;
    delete pairFilter;
    // Cleared pointers make a second call delete nothing.
    world = nullptr;
    solver = nullptr;
    broadphase = nullptr;
    dispatcher = nullptr;
    configuration = nullptr;
    pairFilter = nullptr;
}

// ------------------------------------------------------------------ static actors

void PxRigidStatic::BuildCollision()
{
    // Each shape of a static actor gets a collision object of its own, so no compound is needed
    // and contacts lead straight to the shape. The actor must already have its scene.
    btDiscreteDynamicsWorld* world = PxShapeAccess::World(*mScene)->world;
    for (PxShape* shape : mShapes)
    {
        // A static actor's shape is never a compound child, and -1 says so.
        shape->mChildIndex = -1;
        if (shape->mCollisionShape == nullptr)
            continue;
        auto* object = new btCollisionObject();
        object->setCollisionShape(shape->mCollisionShape);
        // The actor's pose and the shape's local pose give the shape's place in the world;
        // CollisionShapePose adds the offset of geometries whose collision shape is centred
        // elsewhere.
        object->setWorldTransform(CollisionShapePose(*shape, mPose * shape->getLocalPose()));
        int flags = btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        // Contacts are still found for these objects, which trigger reports depend on, but the
        // solver does not push anything with them.
        if (ShapeIsTrigger(*shape) || (shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) == 0)
            flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        object->setCollisionFlags(flags);
        object->setUserPointer(shape);
        object->setUserIndex(kKitObjectShape);
        if (PxMaterial* material = shape->getMaterial())
        {
            // The object's own values serve as a fallback for contact points that KitContactAdded
            // leaves alone.
            object->setFriction(material->getDynamicFriction());
            object->setRestitution(material->getRestitution());
        }
        // Marked asleep so that GatherReports sees a resting body on static ground as a pair with
        // both sides inactive.
        object->setActivationState(ISLAND_SLEEPING);
        // The mask accepts every group and leaves it to KitPairFilter to refuse pairs without a
        // moving body.
        world->addCollisionObject(object, btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter);
        shape->mObject = object;
    }
}

void PxRigidStatic::DropCollision()
{
    btDiscreteDynamicsWorld* world = PxShapeAccess::World(*mScene)->world;
    for (PxShape* shape : mShapes)
    {
        if (shape->mObject == nullptr)
            continue;
        // The world must drop the object and its pairs before the memory goes. The collision shape
        // itself is not deleted here.
        world->removeCollisionObject(shape->mObject);
        delete shape->mObject;
        shape->mObject = nullptr;
    }
}

void PxRigidStatic::setGlobalPose(const PxTransform& pose, bool autowake)
{
    // The object poses below are composed from mPose, so the base call comes first.
    PxRigidActor::setGlobalPose(pose, autowake);
    if (mScene == nullptr)
        return;
    btDiscreteDynamicsWorld* world = PxShapeAccess::World(*mScene)->world;
    for (PxShape* shape : mShapes)
    {
        if (shape->mObject == nullptr)
            continue;
        shape->mObject->setWorldTransform(CollisionShapePose(*shape, mPose * shape->getLocalPose()));
        // Refreshing the bounds at once lets queries made before the next step find the shape at
        // its new place.
        world->updateSingleAabb(shape->mObject);
    }
}

// ------------------------------------------------------------------ dynamic actors

PxRigidDynamic::~PxRigidDynamic()
{
    // After DropCollision the body and the compound are null and deleting them does nothing. The
    // placeholder is kept through rebuilds and goes here.
    delete mBody;
    delete mCompound;
    delete mPlaceholder;
}

void PxRigidDynamic::CaptureState()
{
    // Without a body the members already hold the state.
    if (mBody == nullptr)
        return;
    // Has to run while the body exists, because getGlobalPose and the velocities read from it.
    // BuildCollision puts all of this into the next body.
    mPose = getGlobalPose();
    mLinearVelocity = FromBullet(mBody->getLinearVelocity());
    mAngularVelocity = FromBullet(mBody->getAngularVelocity());
    mSleeping = mBody->getActivationState() == ISLAND_SLEEPING;
    // Forces added since the last step would be lost with the body, so they are carried over too.
    mPendingForce = FromBullet(mBody->getTotalForce());
    mPendingTorque = FromBullet(mBody->getTotalTorque());
}

void PxRigidDynamic::BuildCollision()
{
    btDiscreteDynamicsWorld* world = PxShapeAccess::World(*mScene)->world;
    // Bullet places a body's origin at its centre of mass, so children are positioned relative to
    // that and not to the actor's origin.
    const PxTransform massInverse = mCMassLocalPose.getInverse();
    // The first argument turns off the compound's own bounding-box tree, and the second reserves
    // room for every shape.
    mCompound = new btCompoundShape(false, static_cast<int>(mShapes.size()));
    mChildCount = 0;
    mHasSatellites = false;
    for (PxShape* shape : mShapes)
    {
        shape->mChildIndex = -1;
        shape->mObject = nullptr;
        if (shape->mCollisionShape == nullptr)
            continue;
        // A shape with both the simulation and the trigger flag counts as a trigger, not as solid.
        const bool solid = (shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) != 0 && !ShapeIsTrigger(*shape);
        if (solid && !GeometryIsConcave(shape->getGeometryType()))
        {
            // With the centre of mass at (0, 1, 0) and a shape at (0, 3, 0), both unrotated, the
            // child lies at (0, 2, 0).
            mCompound->addChildShape(ToBullet(massInverse * shape->getLocalPose()), shape->mCollisionShape);
            // Children are appended, so the running count equals the child's index in the
            // compound. Skipped shapes take no number.
            shape->mChildIndex = static_cast<int32_t>(mChildCount++);
            continue;
        }
        // Triggers, query-only shapes and meshes of kinematic bodies follow the body.
        auto* object = new btCollisionObject();
        object->setCollisionShape(shape->mCollisionShape);
        int flags = btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
        // A solid mesh keeps its contact response; triggers and query-only shapes lose theirs.
        if (!solid)
            flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        object->setCollisionFlags(flags);
        object->setUserPointer(shape);
        object->setUserIndex(kKitObjectShape);
        object->setWorldTransform(CollisionShapePose(*shape, mPose * shape->getLocalPose()));
        // The library derives a kinematic object's velocity from the difference between this
        // transform and the world transform, so both start equal.
        object->setInterpolationWorldTransform(object->getWorldTransform());
        object->setActivationState(mSleeping ? ISLAND_SLEEPING : ACTIVE_TAG);
        // The objects are in the world before the body itself exists. KitPairFilter keeps them
        // from pairing with it later, since they share the actor.
        world->addCollisionObject(object, btBroadphaseProxy::KinematicFilter, btBroadphaseProxy::AllFilter);
        shape->mObject = object;
        mHasSatellites = true;
    }
    // The body takes one of three shapes: the compound, the placeholder when there are no
    // children, or the single child itself when it sits exactly on the centre of mass.
    btCollisionShape* bodyShape = mCompound;
    mDirectShape = nullptr;
    if (mChildCount == 0)
    {
        // A body has to have some shape. The empty one collides with nothing, and it is made once
        // and reused by later builds.
        if (mPlaceholder == nullptr)
            mPlaceholder = new btEmptyShape();
        bodyShape = mPlaceholder;
    }
    else if (mChildCount == 1)
    {
        // One shape on the centre of mass needs no compound around it.
        const btTransform& child = mCompound->getChildTransform(0);
        // The comparison is exact on purpose of keeping the pose: the direct shape has no child
        // transform, so even a small offset needs the compound.
        if (child.getOrigin() == btVector3(0, 0, 0) && child.getBasis() == btMatrix3x3::getIdentity())
        {
            // Finds the PxShape with child index 0, which exists because exactly one child was
            // added.
            for (PxShape* shape : mShapes)
                if (shape->mChildIndex == 0)
                    mDirectShape = shape;
            bodyShape = mDirectShape->mCollisionShape;
        }
    }
    const btTransform pose = ToBullet(mPose * mCMassLocalPose);
    // Zero mass and inertia are the library's way of marking a body that forces do not move.
    btRigidBody::btRigidBodyConstructionInfo info(IsKinematic() ? 0.0f : mMass, nullptr, bodyShape,
                                                  IsKinematic() ? btVector3(0, 0, 0) : ToBullet(mInertia));
    info.m_startWorldTransform = pose;
    mBody = new btRigidBody(info);
    mBody->setUserPointer(this);
    mBody->setUserIndex(kKitObjectBody);
    mBody->setInterpolationWorldTransform(pose);
    // Runs before the body enters the world, so that a kinematic body of zero mass is filed as
    // kinematic and not as static.
    ApplyMassToBody();
    mBody->setLinearVelocity(ToBullet(mLinearVelocity));
    mBody->setAngularVelocity(ToBullet(mAngularVelocity));
    // The threshold is an energy per unit of mass, v * v / 2, while the library compares speeds,
    // hence the square root of twice the value.
    mBody->setSleepingThresholds(std::sqrt(2.0f * mSleepThreshold), std::sqrt(2.0f * mSleepThreshold));
    // Without children the mask is zero, so the body still moves but forms no pairs.
    world->addRigidBody(mBody, IsKinematic() ? btBroadphaseProxy::KinematicFilter : btBroadphaseProxy::DefaultFilter,
                        mChildCount == 0 ? 0 : btBroadphaseProxy::AllFilter);
    mBody->setCollisionFlags(mBody->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    // Must follow addRigidBody, which gives the body the world's gravity and would overwrite an
    // earlier setting.
    ApplyGravityFlag();
    // No step length is negative, so the next ApplyDamping cannot take its early return and sets
    // the damping on the new body.
    mDampingStep = -1.0f;
    if (mPendingForce.magnitudeSquared() > 0.0f)
        mBody->applyCentralForce(ToBullet(mPendingForce));
    if (mPendingTorque.magnitudeSquared() > 0.0f)
        mBody->applyTorque(ToBullet(mPendingTorque));
    // Cleared after being handed over, so that another rebuild does not apply the same force
    // twice.
    mPendingForce = mPendingTorque = PxVec3();
    // Comes after the velocities and forces so that the sleep state captured from the old body has
    // the last word.
    if (mSleeping)
        mBody->setActivationState(ISLAND_SLEEPING);
    else
        mBody->activate(true);
    // The joints' constraints refer to a body by address, so each is built anew on this one. Build
    // changes the scene's joint list and not the owner's list walked here.
    for (PxJoint* joint : mOwner->mJoints)
        if (joint->mActors[0] == this || joint->mActors[1] == this)
            joint->Build();
}

void PxRigidDynamic::DropCollision()
{
    // The constraints go first because they refer to the body deleted below.
    for (PxJoint* joint : mOwner->mJoints)
        if (joint->mActors[0] == this || joint->mActors[1] == this)
            joint->Drop();
    // Last chance to read the body; everything the next BuildCollision restores comes from here.
    CaptureState();
    btDiscreteDynamicsWorld* world = PxShapeAccess::World(*mScene)->world;
    for (PxShape* shape : mShapes)
    {
        if (shape->mObject == nullptr)
            continue;
        world->removeCollisionObject(shape->mObject);
        delete shape->mObject;
        shape->mObject = nullptr;
    }
    if (mBody != nullptr)
    {
        world->removeRigidBody(mBody);
        delete mBody;
        mBody = nullptr;
    }
    // The compound goes after the body that used it. The shapes inside belong to the PxShape
    // objects and are left alone.
    delete mCompound;
    mCompound = nullptr;
    mDirectShape = nullptr;
    mChildCount = 0;
    mHasSatellites = false;
}

void PxRigidDynamic::ApplyMassToBody()
{
    if (mBody == nullptr)
        return;
    // Read before setMassProps and written back after it, because setMassProps changes the static
    // flag by itself.
    int flags = mBody->getCollisionFlags();
    if (IsKinematic())
    {
        mBody->setMassProps(0.0f, btVector3(0, 0, 0));
        // A mass of zero makes the library call the body static. Swapping that flag for the
        // kinematic one lets the body be moved by targets and carry a velocity into contacts.
        flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
    }
    else
    {
        mBody->setMassProps(mMass, ToBullet(mInertia));
        flags &= ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    }
    mBody->setCollisionFlags(flags);
    // The inverse inertia in world axes is stored separately in the body and has to follow the new
    // values.
    mBody->updateInertiaTensor();
}

void PxRigidDynamic::ApplyGravityFlag()
{
    if (mBody == nullptr || mScene == nullptr)
        return;
    // Kinematic bodies follow their targets, so gravity is taken from them as well.
    if ((mActorFlags & PxActorFlag::eDISABLE_GRAVITY) != 0 || IsKinematic())
    {
        // The flag keeps a later setGravity on the world from giving this body gravity again; the
        // zero vector removes what it already has.
        mBody->setFlags(mBody->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        mBody->setGravity(btVector3(0, 0, 0));
    }
    else
    {
        mBody->setFlags(mBody->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        mBody->setGravity(ToBullet(mScene->getGravity()));
    }
}

void PxRigidDynamic::ApplyDamping(float dt)
{
    if (mBody == nullptr)
        return;
    // Computing the rates takes a power for each value, so it is skipped while the step length and
    // both dampings are unchanged.
    if (dt == mDampingStep && mLinearDamping == mAppliedLinearDamping && mAngularDamping == mAppliedAngularDamping)
        return;
    mDampingStep = dt;
    mAppliedLinearDamping = mLinearDamping;
    mAppliedAngularDamping = mAngularDamping;
    // The kit divides velocities by (1 + dt c) each step; the library multiplies them by
    // (1 - d) to the power dt.
    auto rate = [dt](float c) {
        // Written as negated comparisons so that NaN also means no damping, as do zero and
        // negative values.
        if (!(c > 0.0f) || !(dt > 0.0f))
            return 0.0f;
        // For dt = 0.5 and c = 2 the velocity should be divided by 2. The rate is 1 - 2^-2 = 0.75,
        // and the library multiplies by 0.25^0.5 = 0.5, which is the same. The clamp keeps
        // rounding inside the range the library accepts.
        return std::clamp(1.0f - std::pow(1.0f + dt * c, -1.0f / dt), 0.0f, 1.0f);
    };
    mBody->setDamping(rate(mLinearDamping), rate(mAngularDamping));
}

void PxRigidDynamic::MoveSatellites()
{
    // Bodies whose shapes are all in the compound have nothing to move.
    if (!mHasSatellites || mScene == nullptr)
        return;
    btDiscreteDynamicsWorld* world = PxShapeAccess::World(*mScene)->world;
    const PxTransform pose = getGlobalPose();
    const bool sleeping = isSleeping();
    for (PxShape* shape : mShapes)
    {
        if (shape->mObject == nullptr)
            continue;
        const btTransform at = CollisionShapePose(*shape, pose * shape->getLocalPose());
        shape->mObject->setWorldTransform(at);
        // Setting both transforms places the object without giving it a velocity.
        shape->mObject->setInterpolationWorldTransform(at);
        // The objects share the body's sleep state, so pairs with them are judged stale or active
        // as the body is.
        shape->mObject->setActivationState(sleeping ? ISLAND_SLEEPING : ACTIVE_TAG);
        world->updateSingleAabb(shape->mObject);
    }
}

PxTransform PxRigidDynamic::getGlobalPose() const
{
    if (mBody == nullptr)
        return mPose;
    // The body's transform is that of the centre of mass. With the body at (0, 5, 0) and a local
    // centre of (0, 1, 0), unrotated, the actor is at (0, 4, 0).
    const PxTransform body = FromBullet(mBody->getWorldTransform());
    return body * mCMassLocalPose.getInverse();
}

void PxRigidDynamic::setGlobalPose(const PxTransform& pose, bool autowake)
{
    // The rotation is normalized once here, since every pose derived from it expects a unit
    // quaternion.
    mPose = PxTransform(pose.p, pose.q.getNormalized());
    if (mBody != nullptr)
    {
        const btTransform at = ToBullet(mPose * mCMassLocalPose);
        mBody->setWorldTransform(at);
        // With both transforms equal, a kinematic body is placed without a velocity. Step sets the
        // world transform alone for a target, and there the difference becomes the velocity.
        mBody->setInterpolationWorldTransform(at);
        PxShapeAccess::World(*mScene)->world->updateSingleAabb(mBody);
        // Comes after the body's transform, which MoveSatellites reads through getGlobalPose.
        MoveSatellites();
    }
    if (autowake)
        wakeUp();
}

PxVec3 PxRigidDynamic::getLinearVelocity() const
{
    // The body has the current value after a step; the member may be older and counts only without
    // a body.
    return mBody != nullptr ? FromBullet(mBody->getLinearVelocity()) : mLinearVelocity;
}

PxVec3 PxRigidDynamic::getAngularVelocity() const
{
    return mBody != nullptr ? FromBullet(mBody->getAngularVelocity()) : mAngularVelocity;
}

void PxRigidDynamic::setLinearVelocity(const PxVec3& v, bool autowake)
{
    // Kept in the member as well, so a velocity set outside a scene reaches the body when
    // BuildCollision makes one.
    mLinearVelocity = v;
    if (mBody != nullptr)
        mBody->setLinearVelocity(ToBullet(v));
    // Setting a zero velocity does not wake the body, even with autowake.
    if (autowake && v.magnitudeSquared() > 0.0f)
        wakeUp();
}

void PxRigidDynamic::setAngularVelocity(const PxVec3& v, bool autowake)
{
    mAngularVelocity = v;
    if (mBody != nullptr)
        mBody->setAngularVelocity(ToBullet(v));
    // As for the linear velocity, a zero value wakes nothing.
    if (autowake && v.magnitudeSquared() > 0.0f)
        wakeUp();
}

void PxRigidDynamic::setMass(float mass)
{
    // The inertia stays as it was; setMassAndUpdateInertia changes both together.
    mMass = mass;
    ApplyMassToBody();
}

void PxRigidDynamic::setMassSpaceInertiaTensor(const PxVec3& inertia)
{
    mInertia = inertia;
    ApplyMassToBody();
}

void PxRigidDynamic::setCMassLocalPose(const PxTransform& pose)
{
    const PxTransform normalized(pose.p, pose.q.getNormalized());
    // An equal pose returns early, because a rebuild would cost the body its contacts. The
    // comparison is made after normalizing, so scaled versions of one quaternion count as equal
    // where rounding agrees.
    if (normalized.p == mCMassLocalPose.p && normalized.q.x == mCMassLocalPose.q.x &&
        normalized.q.y == mCMassLocalPose.q.y && normalized.q.z == mCMassLocalPose.q.z &&
        normalized.q.w == mCMassLocalPose.q.w)
        return;
    // Children and joint frames are stored relative to the centre of mass, so the member cannot
    // simply be overwritten under an existing body.
    ChangeBody([&] { mCMassLocalPose = normalized; });
}

void PxRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    const uint8_t flags = static_cast<uint8_t>(value ? (mBodyFlags | flag) : (mBodyFlags & ~flag));
    // Setting a flag to the value it already has must not disturb the body.
    if (flags == mBodyFlags)
        return;
    // The broad phase files kinematic bodies apart: the body enters the world again.
    ChangeBody([&] {
        mBodyFlags = flags;
        // A target left from the kinematic time would otherwise be taken for the actor's pose at
        // the end of the next step.
        if (flag == PxRigidBodyFlag::eKINEMATIC && !value)
            mHasTarget = false;
    });
}

void PxRigidDynamic::setSolverIterationCounts(uint32_t position, uint32_t velocity)
{
    // At least one iteration is kept. Step uses the largest position count among the scene's
    // dynamic actors for the whole world.
    mPositionIterations = std::clamp<uint32_t>(position, 1u, 255u);
    mVelocityIterations = std::clamp<uint32_t>(velocity, 1u, 255u);
}

void PxRigidDynamic::setSleepThreshold(float t)
{
    mSleepThreshold = t;
    if (mBody != nullptr)
    {
        // A threshold of 0.02 gives a speed of sqrt(0.04) = 0.2 for both linear and angular
        // motion. A negative threshold becomes zero.
        const float speed = std::sqrt(std::max(0.0f, 2.0f * t));
        mBody->setSleepingThresholds(speed, speed);
    }
}

bool PxRigidDynamic::isSleeping() const
{
    // A body that the library merely wants to deactivate is still awake by this test.
    return mBody != nullptr ? mBody->getActivationState() == ISLAND_SLEEPING : mSleeping;
}

void PxRigidDynamic::wakeUp()
{
    // Outside a scene there is nothing to wake, and addActor clears the sleep mark anyway.
    if (mScene == nullptr)
        return;
    mSleeping = false;
    // The argument forces activation, which the library otherwise refuses for kinematic bodies.
    if (mBody != nullptr)
        mBody->activate(true);
    MoveSatellites();
}

void PxRigidDynamic::putToSleep()
{
    mSleeping = true;
    // The members are cleared along with the body, so a rebuild does not bring back the old
    // motion.
    mLinearVelocity = PxVec3();
    mAngularVelocity = PxVec3();
    if (mBody != nullptr)
    {
        mBody->setLinearVelocity(btVector3(0, 0, 0));
        mBody->setAngularVelocity(btVector3(0, 0, 0));
        mBody->setActivationState(ISLAND_SLEEPING);
    }
    MoveSatellites();
}

bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    // The target is left untouched when there is none. Step clears the mark, so a target is
    // visible from setKinematicTarget until the next step has used it.
    if (!mHasTarget)
        return false;
    target = mTarget;
    return true;
}

void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    if (!IsKinematic() || mScene == nullptr)
        return;
    // Stored and not applied: the body moves in the next step, and of several targets set before
    // it the last one counts.
    mTarget = PxTransform(target.p, target.q.getNormalized());
    mHasTarget = true;
    wakeUp();
}

void PxRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    // Without a body the force is dropped, not kept for later.
    if (IsKinematic() || mBody == nullptr)
        return;
    // The library takes forces and impulses, so the two modes that ignore mass are multiplied by
    // it first. With a mass of 2, a velocity change of 3 becomes an impulse of 6, and 6 / 2 gives
    // back 3.
    switch (mode)
    {
        case PxForceMode::eFORCE:
            mBody->applyCentralForce(ToBullet(force));
            break;
        case PxForceMode::eACCELERATION:
            mBody->applyCentralForce(ToBullet(force * mMass));
            break;
        case PxForceMode::eIMPULSE:
            mBody->applyCentralImpulse(ToBullet(force));
            break;
        case PxForceMode::eVELOCITY_CHANGE:
            mBody->applyCentralImpulse(ToBullet(force * mMass));
            break;
    }
    // Waking after the force also covers a zero force: unlike the velocity setters, this does not
    // look at the size.
    if (autowake)
        wakeUp();
}

void PxRigidDynamic::setMassAndUpdateInertia(float mass, const PxVec3* massLocalPose)
{
    mMass = mass;
    // Unit-density volumes of the solid shapes, each at its place on the actor.
    struct Part
    {
        float volume;
        PxVec3 centre;
        btMatrix3x3 inertia;
    };
    // The first pass collects the parts and their total volume; the inertia can be summed only
    // after that, because the common centre depends on all of them.
    std::vector<Part> parts;
    float volume = 0.0f;
    PxVec3 weighted;
    for (PxShape* shape : mShapes)
    {
        if (ShapeIsTrigger(*shape) || (shape->getFlags() & PxShapeFlag::eSIMULATION_SHAPE) == 0)
            continue;
        float v = 0.0f;
        PxVec3 centre;
        float local[3][3];
        // Geometries without mass properties, such as meshes, and those without a positive volume
        // add nothing.
        if (!GeometryMassProperties(shape->getGeometry(), v, centre, local) || !(v > 0.0f))
            continue;
        const btMatrix3x3 rotation(ToBullet(shape->getLocalPose().q));
        const btMatrix3x3 own(local[0][0], local[0][1], local[0][2], local[1][0], local[1][1], local[1][2], local[2][0],
                              local[2][1], local[2][2]);
        // R * I * R^T turns the inertia from the shape's axes to the actor's axes, still about the
        // part's own centre, and the centre is moved into the actor's frame as well.
        parts.push_back({v, shape->getLocalPose().transform(centre), rotation * own * rotation.transpose()});
        weighted += parts.back().centre * v;
        volume += v;
    }
    // With no solid volume there is no shape to derive an inertia from. The mass is used on all
    // three axes, and the centre of mass stays where it was.
    if (!(volume > 0.0f))
    {
        mInertia = {mass, mass, mass};
        ApplyMassToBody();
        return;
    }
    // Volumes of 1 at x = 0 and 3 at x = 4 give a weighted sum of 12 and a centre at x = 12 / 4 =
    // 3. A centre given by the caller replaces this, and the inertia is then taken about that
    // point.
    const PxVec3 centreOfMass = massLocalPose != nullptr ? *massLocalPose : weighted * (1.0f / volume);
    // Every part's inertia carried to the common centre (parallel axes), scaled to the mass.
    btMatrix3x3 total(0, 0, 0, 0, 0, 0, 0, 0, 0);
    for (const Part& part : parts)
    {
        const PxVec3 d = part.centre - centreOfMass;
        const float d2 = d.magnitudeSquared();
        // This is d2 times the identity minus the product of d with itself. For d = (2, 0, 0) the
        // diagonal is (0, 4, 4), and a part of volume 3 adds (0, 12, 12).
        const btMatrix3x3 shift(d2 - d.x * d.x, -d.x * d.y, -d.x * d.z, -d.y * d.x, d2 - d.y * d.y, -d.y * d.z,
                                -d.z * d.x, -d.z * d.y, d2 - d.z * d.z);
        total = total + part.inertia + shift.scaled(btVector3(part.volume, part.volume, part.volume));
    }
    // The sums so far are for unit density, so one factor brings them to the wanted mass.
    const float density = mass / volume;
    total = total.scaled(btVector3(density, density, density));
    btMatrix3x3 axes;
    // Leaves the principal moments on the diagonal of total and their axes in the rotation. The
    // body stores three moments only, so the rotation must go into the centre-of-mass pose.
    total.diagonalize(axes, 1e-5f, 32);
    btQuaternion orientation;
    axes.getRotation(orientation);
    // The library reads a zero moment as an axis that cannot turn, so each moment is kept slightly
    // above zero.
    const PxVec3 principal(std::max(total[0][0], 1e-9f), std::max(total[1][1], 1e-9f), std::max(total[2][2], 1e-9f));
    const PxTransform massPose(centreOfMass, FromBullet(orientation).getNormalized());
    // The same centre of mass needs no new collision objects: contacts and sleep stay.
    if (massPose.p == mCMassLocalPose.p && massPose.q.x == mCMassLocalPose.q.x && massPose.q.y == mCMassLocalPose.q.y &&
        massPose.q.z == mCMassLocalPose.q.z && massPose.q.w == mCMassLocalPose.q.w)
    {
        mInertia = principal;
        ApplyMassToBody();
        return;
    }
    // Inertia and pose change together, since the moments are valid only along the axes of the new
    // pose.
    ChangeBody([&] {
        mInertia = principal;
        mCMassLocalPose = massPose;
    });
}

// ------------------------------------------------------------------ scene

uint16_t PxDefaultSimulationFilterShader(uint32_t attributes0, PxFilterData, uint32_t attributes1, PxFilterData,
                                         uint32_t& pairFlags, const void*, uint32_t)
{
    // Ordinary pairs ask for no touch notice, so GatherReports leaves them out; a game that wants
    // contact reports needs a shader that sets those flags.
    if (((attributes0 | attributes1) & kPxFilterObjectTrigger) != 0)
        pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else
        pairFlags = PxPairFlag::eSOLVE_CONTACT;
    // Zero contains neither the kill nor the suppress flag, so every pair is allowed.
    return 0;
}

uint32_t PxContactPair::extractContacts(PxContactPairPoint* buffer, uint32_t bufferSize) const
{
    // Points beyond the buffer are left out; contactCount tells how many there are.
    const uint32_t count = std::min<uint32_t>(bufferSize, static_cast<uint32_t>(points.size()));
    std::copy_n(points.begin(), count, buffer);
    return count;
}

bool PxSceneDesc::isValid() const
{
    // The comparisons are also false for NaN, so such values are refused.
    return filterShader != nullptr && gravity.isFinite() && bounceThresholdVelocity > 0.0f &&
           wakeCounterResetValue > 0.0f;
}

// The step's work as one task; its continuation is the caller's completion task.
class PxScene::StepTask final : public PxLightCpuTask
{
public:
    // The scene makes one task and starts it again for every step.
    explicit StepTask(PxScene& scene) : mScene(scene) {}
    void run() override
    {
        // The step has to be finished before the flag is set, because fetchResults reads the
        // queues as soon as it sees true, possibly on another thread.
        mScene.Step(mDt);
        mScene.mStepDone.store(true);
    }
    const char* getName() const override { return "PxScene.step"; }
    void Start(float dt, PxBaseTask* continuation)
    {
        mDt = dt;
        // Setting the continuation gives this task its first reference and holds the caller's task
        // back. Dropping that reference hands the step to the dispatcher, and the caller's task
        // can run after it.
        setContinuation(*mScene.getTaskManager(), continuation);
        removeReference();
    }

private:
    PxScene& mScene;
    float mDt = 0.0f;
};

PxScene::PxScene(const PxSceneDesc& desc)
    : mGravity(desc.gravity), mBounceThreshold(desc.bounceThresholdVelocity), mFlags(desc.flags),
      mCallback(desc.simulationEventCallback), mFilterShader(desc.filterShader),
      mFilterShaderData(desc.filterShaderData), mFilterShaderDataSize(desc.filterShaderDataSize),
      mTaskManager(desc.cpuDispatcher), mWakeCounterReset(desc.wakeCounterResetValue), mStepTask(nullptr)
{
}

PxScene::~PxScene() = default;

void PxScene::release()
{
    // Waits for a running step and delivers its reports, so nothing below is taken from under the
    // task.
    fetchResults(true);
    // removeActor takes the actor out of the list, so the loop ends. It needs the collision world,
    // which is therefore destroyed later.
    while (!mActors.empty())
        removeActor(*mActors.back(), false);
    while (!mCloths.empty())
        removeActor(*mCloths.back());
    if (mOwner != nullptr)
    {
        auto& list = mOwner->mScenes;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (mWorld != nullptr)
        {
            mWorld->Destroy();
            mOwner->Delete(mWorld);
            mWorld = nullptr;
        }
        if (mStepTask != nullptr)
            mOwner->Delete(mStepTask);
        // Deletes the scene itself, so no member may be used after this.
        mOwner->Delete(this);
    }
}

void PxScene::addActor(PxRigidActor& actor)
{
    // An actor already in a scene, this one or another, is left where it is.
    if (actor.mScene != nullptr)
        return;
    // Set before BuildCollision, which reaches the collision world through it.
    actor.mScene = this;
    mActors.push_back(&actor);
    // An actor enters awake even if it was asleep when it left its previous scene.
    if (actor.getType() == PxActorType::eRIGID_DYNAMIC)
        static_cast<PxRigidDynamic&>(actor).mSleeping = false;
    actor.BuildCollision();
    if (actor.getType() == PxActorType::eRIGID_DYNAMIC)
        static_cast<PxRigidDynamic&>(actor).wakeUp();
}

void PxScene::removeActor(PxRigidActor& actor, bool)
{
    if (actor.mScene != this)
        return;
    // Runs first, while the shapes still know their actor, because it may call the event callback.
    ForgetActor(&actor);
    actor.DropCollision();
    mActors.erase(std::remove(mActors.begin(), mActors.end(), &actor), mActors.end());
    // Cleared last, since DropCollision still needs the scene.
    actor.mScene = nullptr;
}

void PxScene::setGravity(const PxVec3& gravity)
{
    // Stored first because ApplyGravityFlag reads the gravity back from the scene.
    mGravity = gravity;
    if (mWorld == nullptr)
        return;
    mWorld->world->setGravity(ToBullet(gravity));
    // Sleeping bodies too: they fall by the new gravity when they wake.
    for (PxRigidActor* actor : mActors)
        if (actor->getType() == PxActorType::eRIGID_DYNAMIC)
            static_cast<PxRigidDynamic*>(actor)->ApplyGravityFlag();
}

void PxScene::setBounceThresholdVelocity(float v)
{
    mBounceThreshold = v;
    // Contacts that approach more slowly than this do not bounce in the solver.
    if (mWorld != nullptr)
        mWorld->world->getSolverInfo().m_restitutionVelocityThreshold = v;
}

// Removes each remembered pair with this shape, so that the next GatherReports does not follow a
// pointer to a shape that has left. Solid pairs vanish without a report; trigger pairs may still
// produce one.
void PxScene::ForgetShape(PxShape* shape)
{
    // A trigger pair that loses a shape while touching ends with a removed-shape report.
    for (auto it = mPairs.begin(); it != mPairs.end();)
    {
        if (it->key.a != shape && it->key.b != shape)
        {
            ++it;
            continue;
        }
        if (it->trigger && mCallback != nullptr && (it->pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
        {
            PxTriggerPair pair;
            const bool aIsTrigger = ShapeIsTrigger(*it->key.a);
            pair.triggerShape = aIsTrigger ? it->key.a : it->key.b;
            pair.otherShape = aIsTrigger ? it->key.b : it->key.a;
            pair.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
            // 1 means that the trigger shape itself went away, 2 that the other one did.
            pair.flags = pair.triggerShape == shape ? 1 : 2;
            // Called at once and not queued, while both shapes still exist.
            mCallback->onTrigger(&pair, 1);
        }
        // Erasing keeps the remaining pairs in order, which the binary search in GatherReports
        // relies on.
        it = mPairs.erase(it);
    }
}

void PxScene::ForgetActor(PxRigidActor* actor)
{
    for (PxShape* shape : actor->mShapes)
        ForgetShape(shape);
}

uint32_t PxScene::getNbActors(uint32_t typeSelection) const
{
    uint32_t count = 0;
    for (PxRigidActor* actor : mActors)
    {
        const uint32_t bit = actor->getType() == PxActorType::eRIGID_STATIC ? PxActorTypeSelectionFlag::eRIGID_STATIC
                                                                             : PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
        if ((typeSelection & bit) != 0)
            ++count;
    }
    // Cloths are kept in a list of their own, so they are added as a whole.
    if ((typeSelection & PxActorTypeSelectionFlag::eCLOTH) != 0)
        count += static_cast<uint32_t>(mCloths.size());
    return count;
}

uint32_t PxScene::getActors(uint32_t typeSelection, PxRigidActor** buffer, uint32_t bufferSize,
                            uint32_t startIndex) const
{
    uint32_t index = 0, count = 0;
    for (PxRigidActor* actor : mActors)
    {
        const uint32_t bit = actor->getType() == PxActorType::eRIGID_STATIC ? PxActorTypeSelectionFlag::eRIGID_STATIC
                                                                             : PxActorTypeSelectionFlag::eRIGID_DYNAMIC;
        if ((typeSelection & bit) == 0)
            continue;
        // startIndex counts matching actors, not list positions, which allows reading in pages.
        // With five matches, a start of 2 and a buffer of 2, the third and fourth come back.
        if (index++ < startIndex)
            continue;
        if (count == bufferSize)
            break;
        buffer[count++] = actor;
    }
    return count;
}

void PxScene::simulate(float elapsedTime, PxBaseTask* completionTask)
{
    // The negated comparison refuses NaN as well as zero and negative lengths; infinity needs its
    // own test.
    if (mSimulating || !(elapsedTime > 0.0f) || !std::isfinite(elapsedTime))
    {
        KitReport(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                  "PxScene::simulate: a step is running or the step length is not positive");
        if (completionTask != nullptr)
        {
            // The caller still expects its task to run once.
            completionTask->addReference();
            // Adding and dropping one reference brings the count back to zero, which releases the
            // task to run.
            completionTask->removeReference();
        }
        return;
    }
    // Made on the first step and kept for later ones; release deletes it.
    if (mStepTask == nullptr)
        mStepTask = mOwner->New<StepTask>(*this);
    mSimulating = true;
    // Both flags are set before the start. A quick task could otherwise finish first, and its true
    // would be overwritten.
    mStepDone.store(false);
    mStepTask->Start(elapsedTime, completionTask);
}

bool PxScene::fetchResults(bool block)
{
    if (!mSimulating)
        return false;
    while (!mStepDone.load())
    {
        // A caller that does not want to wait can ask again; the step stays pending.
        if (!block)
            return false;
        std::this_thread::yield();
    }
    // Cleared before the reports, so a callback already finds the scene idle. The callbacks run on
    // the thread that calls fetchResults.
    mSimulating = false;
    DeliverReports();
    return true;
}

void PxScene::Step(float dt)
{
    btDiscreteDynamicsWorld* world = mWorld->world;
    // The solver has one iteration count for the whole world, so the largest request wins: bodies
    // asking for 4 and 8 are both solved with 8.
    uint32_t iterations = 1;
    for (PxRigidActor* actor : mActors)
    {
        if (actor->getType() != PxActorType::eRIGID_DYNAMIC)
            continue;
        auto* body = static_cast<PxRigidDynamic*>(actor);
        if (body->mBody == nullptr)
            continue;
        iterations = std::max(iterations, body->mPositionIterations);
        // Done in each step because the rate depends on dt.
        body->ApplyDamping(dt);
        if (body->IsKinematic() && body->mHasTarget)
        {
            // The library takes the kinematic body's velocity from the pose it is moved to.
            body->mBody->setWorldTransform(ToBullet(body->mTarget * body->mCMassLocalPose));
            // A sleeping kinematic body would not carry its motion to the bodies it touches.
            body->mBody->activate(true);
        }
    }
    world->getSolverInfo().m_numIterations = static_cast<int>(iterations);
    for (PxJoint* joint : mJoints)
        joint->mConstraint.mLastStep = dt;
    // Joints break after the step on what they applied (below): the library's own break,
    // within the solver, would clamp the force at the limit.
    for (PxJoint* joint : mJoints)
        if (joint->mConstraint.mSolverConstraint != nullptr)
            joint->mConstraint.mSolverConstraint->setBreakingImpulseThreshold(BT_LARGE_FLOAT);
    // A scene of cloth alone (the cloth scene) has no rigid world to step.
    if (world->getNumCollisionObjects() != 0 || !mJoints.empty())
        world->stepSimulation(dt, 0, dt);
    // The rigid world above took a single step of exactly dt, since zero sub-steps turn off the
    // library's division into fixed steps.
    StepCloths(dt);
    for (PxRigidActor* actor : mActors)
    {
        if (actor->getType() != PxActorType::eRIGID_DYNAMIC)
            continue;
        auto* body = static_cast<PxRigidDynamic*>(actor);
        if (body->mHasTarget)
        {
            // The target is stored exactly as given and then forgotten, so it drives one step
            // only.
            body->mPose = body->mTarget;
            body->mHasTarget = false;
        }
        // The bodies have their new poses now, and the separate objects of triggers and meshes
        // follow them.
        if (body->mHasSatellites)
            body->MoveSatellites();
    }
    GatherReports();
    for (PxJoint* joint : mJoints)
    {
        PxConstraint& constraint = joint->mConstraint;
        // Broken joints are reported once and then skipped; unbuilt ones have no feedback to read.
        if (constraint.mBroken || constraint.mSolverConstraint == nullptr)
            continue;
        // The library's torque is about the first body's centre of mass; the joint's is about
        // its point: the force's moment about that point comes off.
        const btRigidBody& first = constraint.mSolverConstraint->getRigidBodyA();
        // The pivot is stored in the body's axes, so the body's rotation turns it into world axes.
        const btVector3 arm = first.getWorldTransform().getBasis() * ToBullet(constraint.mPivot);
        const btVector3 force = constraint.mFeedback->m_appliedForceBodyA;
        constraint.mLastForce = FromBullet(force);
        // With an arm of (0, 1, 0) and a force of (10, 0, 0) the force's moment is (0, 0, -10). If
        // the library's torque is the same, nothing is left about the joint's point.
        constraint.mLastTorque = FromBullet(constraint.mFeedback->m_appliedTorqueBodyA - arm.cross(force));
        // The limits are exclusive: a force exactly at the limit holds.
        const bool over = constraint.mLastForce.magnitude() > constraint.mBreakForce ||
                          constraint.mLastTorque.magnitude() > constraint.mBreakTorque;
        if (constraint.mSolverConstraint->isEnabled() && !over)
            continue;
        // The constraint is disabled but stays in the world until Drop removes it. mBroken keeps
        // Build from making a new one.
        constraint.mSolverConstraint->setEnabled(false);
        constraint.mBroken = true;
        PxConstraintInfo info;
        info.constraint = &constraint;
        info.externalReference = joint;
        info.type = joint->getType();
        mBrokenReports.push_back(info);
    }
}

// Turns the manifolds of the step into found, persisting and lost reports. Points are collected
// with their shape pair, sorted so that the points of a pair stand together, compared with the
// pairs of the previous step, and the new pairs then replace the old ones.
void PxScene::GatherReports()
{
    struct PointRecord
    {
        PairKey key;
        uint32_t pairFlags;
        bool trigger;
        bool stale;
        const btPersistentManifold* manifold;
        int index;
        bool swapped; // the key's first shape is on the manifold's second object
    };
    std::vector<PointRecord> records;
    btCollisionDispatcher* dispatcher = mWorld->dispatcher;
    for (int m = 0; m < dispatcher->getNumManifolds(); ++m)
    {
        const btPersistentManifold* manifold = dispatcher->getManifoldByIndexInternal(m);
        const int count = manifold->getNumContacts();
        if (count == 0)
            continue;
        const btCollisionObject& object0 = *manifold->getBody0();
        const btCollisionObject& object1 = *manifold->getBody1();
        // Both sides are inactive, as with a sleeping body on static ground.
        const bool stale = !object0.isActive() && !object1.isActive();
        // With one shape on each side the point's indices are not needed, and they may number mesh
        // triangles instead of children.
        const bool single = KitShapeCount(object0) <= 1 && KitShapeCount(object1) <= 1;
        PxShape* lastA = nullptr;
        PxShape* lastB = nullptr;
        uint32_t lastFlags = 0;
        bool lastPasses = false;
        for (int i = 0; i < count; ++i)
        {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            PxShape* a = ShapeOfObjectPart(object0, single ? 0 : point.m_index0);
            PxShape* b = ShapeOfObjectPart(object1, single ? 0 : point.m_index1);
            if (a == nullptr || b == nullptr || a == b)
                continue;
            // Neighbouring points mostly belong to the same two shapes, so the shader's answer is
            // reused until the shapes change.
            if (a != lastA || b != lastB)
            {
                lastA = a;
                lastB = b;
                lastPasses = RunFilterShader(*this, *a, *b, lastFlags);
            }
            const bool trigger = ShapeIsTrigger(*a) || ShapeIsTrigger(*b);
            constexpr uint32_t kNotify = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                                         PxPairFlag::eNOTIFY_TOUCH_LOST;
            // Pairs that asked for no touch notice are dropped here and are not remembered as
            // touching either.
            if (!lastPasses || (lastFlags & kNotify) == 0)
                continue;
            // Ordering by serial gives a pair the same key whichever way round the library lists
            // its objects. The flag remembers the exchange, because the normal depends on it.
            const bool swapped = PxShapeAccess::Serial(*b) < PxShapeAccess::Serial(*a);
            PairKey key = swapped ? PairKey{b, a, PxShapeAccess::Serial(*b), PxShapeAccess::Serial(*a)}
                                  : PairKey{a, b, PxShapeAccess::Serial(*a), PxShapeAccess::Serial(*b)};
            records.push_back({key, lastFlags, trigger, stale, manifold, i, swapped});
        }
    }
    // One shape pair can have points in several manifolds; sorting brings them together, and a
    // stable sort keeps their order within the pair.
    std::stable_sort(records.begin(), records.end(),
                     [](const PointRecord& x, const PointRecord& y) { return x.key < y.key; });

    std::vector<TouchingPair> pairs;
    auto wasTouching = [this](const PairKey& key) {
        // Works because mPairs was built from sorted records and keeps that order.
        auto it = std::lower_bound(mPairs.begin(), mPairs.end(), key,
                                   [](const TouchingPair& p, const PairKey& k) { return p.key < k; });
        return it != mPairs.end() && it->key == key;
    };
    for (size_t begin = 0; begin < records.size();)
    {
        size_t end = begin;
        // Finds the end of the run of records with the same key; it contains at least the record
        // at begin.
        while (end < records.size() && records[end].key == records[begin].key)
            ++end;
        const PointRecord& first = records[begin];
        const bool before = wasTouching(first.key);
        if (first.trigger)
        {
            bool overlapping = false;
            // The library keeps points that are close but still apart. A trigger counts as touched
            // only with a point at distance zero or below, and otherwise the pair is left out and
            // ends as lost.
            for (size_t i = begin; i < end; ++i)
                overlapping |= records[i].manifold->getContactPoint(records[i].index).getDistance() <= 0.0f;
            if (overlapping)
            {
                pairs.push_back({first.key, first.pairFlags, true});
                if (!before && (first.pairFlags & PxPairFlag::eNOTIFY_TOUCH_FOUND) != 0)
                {
                    // The pair's order comes from the serials, so the trigger can be on either
                    // side.
                    const bool aIsTrigger = ShapeIsTrigger(*first.key.a);
                    PxTriggerPair report;
                    report.triggerShape = aIsTrigger ? first.key.a : first.key.b;
                    report.otherShape = aIsTrigger ? first.key.b : first.key.a;
                    report.status = PxPairFlag::eNOTIFY_TOUCH_FOUND;
                    mTriggerReports.push_back(report);
                }
            }
            begin = end;
            continue;
        }
        // Solid pairs count as touching with any point, even one that is still slightly apart.
        pairs.push_back({first.key, first.pairFlags, false});
        uint32_t event = before ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS : PxPairFlag::eNOTIFY_TOUCH_FOUND;
        // Sleeping pairs did not take part in the step: they report nothing new.
        if (before && first.stale)
            event = 0;
        // Leaves the event only if the shader asked for it; at zero the pair is remembered without
        // a report.
        event &= first.pairFlags;
        if (event != 0)
        {
            PendingContact report;
            report.header.actors[0] = first.key.a->getActor();
            report.header.actors[1] = first.key.b->getActor();
            report.pair.shapes[0] = first.key.a;
            report.pair.shapes[1] = first.key.b;
            report.pair.events = event;
            report.pair.flags = PxContactPairFlag::eINTERNAL_HAS_IMPULSES;
            for (size_t i = begin; i < end; ++i)
            {
                const btManifoldPoint& point = records[i].manifold->getContactPoint(records[i].index);
                PxContactPairPoint out;
                // The library's normal points from its second object to its first.
                const PxVec3 normal = FromBullet(point.m_normalWorldOnB);
                // The report's normal points from its second shape to its first. When the key
                // exchanged the objects, the library's normal points the other way and is turned
                // round.
                out.normal = records[i].swapped ? -normal : normal;
                // The library gives one point on each surface; the middle is the same whichever
                // shape comes first.
                out.position = (FromBullet(point.getPositionWorldOnA()) + FromBullet(point.getPositionWorldOnB())) * 0.5f;
                out.separation = point.getDistance();
                // Only the part along the normal is reported, without friction.
                out.impulse = out.normal * point.getAppliedImpulse();
                report.pair.points.push_back(out);
            }
            report.pair.contactCount = static_cast<uint32_t>(report.pair.points.size());
            mContactReports.push_back(std::move(report));
        }
        begin = end;
    }
    // Pairs that touched before and do not now are lost.
    for (const TouchingPair& old : mPairs)
    {
        // The new pairs come from sorted records, so they can be searched by key.
        const bool still = std::binary_search(pairs.begin(), pairs.end(), old,
                                              [](const TouchingPair& x, const TouchingPair& y) { return x.key < y.key; });
        // The flags remembered from the earlier step decide, since there are no records of this
        // pair now to ask the shader about.
        if (still || (old.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST) == 0)
            continue;
        if (old.trigger)
        {
            const bool aIsTrigger = ShapeIsTrigger(*old.key.a);
            PxTriggerPair report;
            report.triggerShape = aIsTrigger ? old.key.a : old.key.b;
            report.otherShape = aIsTrigger ? old.key.b : old.key.a;
            report.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
            mTriggerReports.push_back(report);
            continue;
        }
        // A lost contact has no points, only the two shapes and actors.
        PendingContact report;
        report.header.actors[0] = old.key.a->getActor();
        report.header.actors[1] = old.key.b->getActor();
        report.pair.shapes[0] = old.key.a;
        report.pair.shapes[1] = old.key.b;
        report.pair.events = PxPairFlag::eNOTIFY_TOUCH_LOST;
        mContactReports.push_back(std::move(report));
    }
    // Replaced only after the search for lost pairs, which needs both lists.
    mPairs = std::move(pairs);
}

void PxScene::DeliverReports()
{
    std::vector<PxTriggerPair> triggers;
    // The queues are swapped out first, so reports that a callback causes go into fresh queues,
    // and nothing piles up when there is no callback.
    triggers.swap(mTriggerReports);
    std::vector<PendingContact> contacts;
    contacts.swap(mContactReports);
    std::vector<PxConstraintInfo> broken;
    broken.swap(mBrokenReports);
    if (mCallback == nullptr)
        return;
    // Broken joints go first, then contacts one pair at a time, then triggers in one array.
    if (!broken.empty())
        mCallback->onConstraintBreak(broken.data(), static_cast<uint32_t>(broken.size()));
    for (PendingContact& report : contacts)
        mCallback->onContact(report.header, &report.pair, 1);
    if (!triggers.empty())
        mCallback->onTrigger(triggers.data(), static_cast<uint32_t>(triggers.size()));
}

// ------------------------------------------------------------------ queries

template <class Visit>
void PxScene::ForEachQueryShape(const PxBounds3& bounds, uint16_t queryFlags, Visit&& visit) const
{
    // The broad phase compares whole objects. A body with several shapes is visited for all of
    // them even if only one is near the box, so each visitor has to make its own exact test.
    KitBoxCandidates candidates;
    mWorld->broadphase->aabbTest(ToBullet(bounds.minimum), ToBullet(bounds.maximum), candidates);
    for (const btCollisionObject* object : candidates.objects)
    {
        ForEachShapeOfObject(*object, [&](PxShape* shape) {
            PxRigidActor* actor = shape->getActor();
            if (actor == nullptr || !ActorPassesQueryFlags(*actor, queryFlags) || !ShapeServesQueries(*shape))
                return;
            visit(*shape, *actor);
        });
    }
}

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxRaycastCallback& hits, uint16_t,
                      const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    hits.hasBlock = false;
    hits.nbTouches = 0;
    // The negated comparison also refuses NaN. A distance of zero is allowed.
    if (!(distance >= 0.0f) || !origin.isFinite() || !unitDir.isFinite())
        return false;
    const float reach = std::min(distance, kSceneRayLimit);
    // unitDir has to have length one, since hit distances and this end point are measured with it.
    const btVector3 from = ToBullet(origin), to = ToBullet(origin + unitDir * reach);
    KitRayCandidates candidates(from, to);
    mWorld->broadphase->rayTest(from, to, candidates);
    std::vector<PxRaycastHit> touches;
    float blockDistance = distance;
    for (const btCollisionObject* object : candidates.objects)
    {
        ForEachShapeOfObject(*object, [&](PxShape* shape) {
            PxRigidActor* actor = shape->getActor();
            if (actor == nullptr || !ActorPassesQueryFlags(*actor, filterData.flags) || !ShapeServesQueries(*shape))
                return;
            PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
            uint16_t flags = filterData.flags;
            // The early filter runs before the exact test, so refused shapes cost no ray test.
            if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePREFILTER) != 0)
                type = filterCall->preFilter(filterData.data, shape, actor, flags);
            if (type == PxQueryHitType::eNONE)
                return;
            PxRaycastHit hit;
            if (!PxGeometryRaycast(origin, unitDir, shape->getGeometry(), shape->getGlobalPose(), distance, hit))
                return;
            hit.actor = actor;
            hit.shape = shape;
            // The late filter sees the finished hit, and its answer replaces the earlier type.
            if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePOSTFILTER) != 0)
                type = filterCall->postFilter(filterData.data, hit);
            if (type == PxQueryHitType::eNONE)
                return;
            if (type == PxQueryHitType::eBLOCK)
            {
                // Objects come in broad-phase order, so the nearest block is searched for. Of two
                // blocks at the same distance the first one found stays.
                if (!hits.hasBlock || hit.distance < blockDistance)
                {
                    hits.block = hit;
                    hits.hasBlock = true;
                    blockDistance = hit.distance;
                }
                return;
            }
            // Kept until the end, because a nearer block may still turn up; DeliverQueryHits then
            // drops the touches behind it.
            touches.push_back(hit);
        });
    }
    return DeliverQueryHits(hits, touches, blockDistance);
}

// Shared by both overlap queries, which differ in their exact test. Hits are touches unless a
// filter says otherwise, and a full buffer is passed on during the walk because there is no
// distance to sort out later.
template <class Test>
bool PxScene::OverlapQuery(const PxBounds3& bounds, PxOverlapCallback& hits, const PxQueryFilterData& filterData,
                           PxQueryFilterCallback* filterCall, Test&& overlaps) const
{
    hits.hasBlock = false;
    hits.nbTouches = 0;
    bool any = false;
    bool go = true;
    ForEachQueryShape(bounds, filterData.flags, [&](PxShape& shape, PxRigidActor& actor) {
        // Once the callback has asked to stop, the remaining shapes are passed over.
        if (!go)
            return;
        PxQueryHitType::Enum type = PxQueryHitType::eTOUCH;
        uint16_t flags = filterData.flags;
        if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePREFILTER) != 0)
            type = filterCall->preFilter(filterData.data, &shape, &actor, flags);
        // The filter's refusal is checked first, which spares the exact test.
        if (type == PxQueryHitType::eNONE || !overlaps(shape))
            return;
        PxOverlapHit hit;
        hit.actor = &actor;
        hit.shape = &shape;
        any = true;
        if (type == PxQueryHitType::eBLOCK)
        {
            // Overlaps have no order of distance: a later block replaces an earlier one, and the
            // search goes on for touches.
            hits.block = hit;
            hits.hasBlock = true;
            return;
        }
        // Without a buffer the touch still makes the query return true.
        if (hits.maxNbTouches == 0)
            return;
        hits.touches[hits.nbTouches++] = hit;
        if (hits.nbTouches == hits.maxNbTouches)
        {
            go = hits.processTouches(hits.touches, hits.nbTouches);
            hits.nbTouches = 0;
        }
    });
    if (go && hits.nbTouches > 0)
        hits.processTouches(hits.touches, hits.nbTouches);
    hits.finalizeQuery();
    return any;
}

bool PxScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hits,
                      const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    if (!geometry.isValid())
    {
        hits.hasBlock = false;
        hits.nbTouches = 0;
        return false;
    }
    // The bounds only choose the candidates; the geometries themselves decide.
    return OverlapQuery(GeometryBounds(geometry, pose), hits, filterData, filterCall, [&](const PxShape& shape) {
        return PxGeometryOverlap(geometry, pose, shape.getGeometry(), shape.getGlobalPose());
    });
}

bool PxScene::overlapBounds(const PxBounds3& box, PxOverlapCallback& hits, const PxQueryFilterData& filterData,
                            PxQueryFilterCallback* filterCall) const
{
    // Compares bounds with bounds, so it can report more than the exact query. A unit sphere at
    // the origin is hit by a box starting at (0.9, 0.9, 0.9), although that corner is about 1.56
    // from the centre.
    return OverlapQuery(box, hits, filterData, filterCall,
                        [&](const PxShape& shape) { return shape.getWorldBounds().intersects(box); });
}

bool PxScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, float distance,
                    PxSweepCallback& hits, uint16_t, const PxQueryFilterData& filterData,
                    PxQueryFilterCallback* filterCall) const
{
    hits.hasBlock = false;
    hits.nbTouches = 0;
    // The library casts convex shapes only, so planes, meshes and height fields cannot be swept.
    const bool convex = geometry.type == PxGeometryType::eSPHERE || geometry.type == PxGeometryType::eBOX ||
                        geometry.type == PxGeometryType::eCAPSULE || geometry.type == PxGeometryType::eCONVEXMESH;
    if (!convex || !geometry.isValid() || !(distance >= 0.0f) || !unitDir.isFinite() || !pose.p.isFinite())
        return false;
    const float reach = std::min(distance, kSceneRayLimit);
    const PxTransform end(pose.p + unitDir * reach, pose.q);
    PxVec3 castOffset;
    // Owned by this call and deleted after the last candidate has been tested.
    btCollisionShape* castShape = CreateCollisionShape(geometry, castOffset);
    if (castShape == nullptr)
        return false;
    const btTransform fromAt = ToBullet(pose), toAt = ToBullet(end);
    std::vector<PxSweepHit> touches;
    float blockDistance = distance;
    // The pose keeps its rotation along the way, so the box around the start and end bounds covers
    // the whole path.
    ForEachQueryShape(UnionBounds(GeometryBounds(geometry, pose), GeometryBounds(geometry, end)), filterData.flags,
                      [&](PxShape& shape, PxRigidActor& actor) {
                          PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
                          uint16_t flags = filterData.flags;
                          if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePREFILTER) != 0)
                              type = filterCall->preFilter(filterData.data, &shape, &actor, flags);
                          if (type == PxQueryHitType::eNONE)
                              return;
                          PxSweepHit hit;
                          hit.actor = &actor;
                          hit.shape = &shape;
                          const PxTransform shapePose = shape.getGlobalPose();
                          if (PxGeometryOverlap(geometry, pose, shape.getGeometry(), shapePose))
                          {
                              // Shapes that overlap at the start are handled apart: the hit is at
                              // distance zero, and as there is no surface being reached the normal
                              // points against the motion.
                              hit.distance = 0.0f;
                              hit.position = pose.p;
                              hit.normal = -unitDir;
                          }
                          else
                          {
                              btCollisionShape* target = PxShapeAccess::CollisionShape(shape);
                              if (target == nullptr)
                                  return;
                              const btTransform targetAt = CollisionShapePose(shape, shapePose);
                              // A child of a compound has no collision object of its own, so a
                              // temporary one carries the single shape through the library's test.
                              // It is not added to the world.
                              btCollisionObject object;
                              object.setCollisionShape(target);
                              object.setWorldTransform(targetAt);
                              btCollisionWorld::ClosestConvexResultCallback result(fromAt.getOrigin(), toAt.getOrigin());
                              btCollisionWorld::objectQuerySingle(static_cast<btConvexShape*>(castShape), fromAt, toAt,
                                                                  &object, target, targetAt, result, 0.0f);
                              if (!result.hasHit())
                                  return;
                              // The fraction refers to the shortened path: 0.25 of a reach of 8 is
                              // a distance of 2.
                              hit.distance = result.m_closestHitFraction * reach;
                              hit.position = FromBullet(result.m_hitPointWorld);
                              PxVec3 normal = FromBullet(result.m_hitNormalWorld);
                              const float length = normal.magnitude();
                              // A normal of zero length cannot be scaled to one, so the reversed
                              // direction stands in for it.
                              hit.normal = length > 0.0f ? normal * (1.0f / length) : -unitDir;
                          }
                          if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePOSTFILTER) != 0)
                              type = filterCall->postFilter(filterData.data, hit);
                          if (type == PxQueryHitType::eNONE)
                              return;
                          if (type == PxQueryHitType::eBLOCK)
                          {
                              // The nearest block is kept as in raycast, and touches wait for the
                              // final blocking distance.
                              if (!hits.hasBlock || hit.distance < blockDistance)
                              {
                                  hits.block = hit;
                                  hits.hasBlock = true;
                                  blockDistance = hit.distance;
                              }
                              return;
                          }
                          touches.push_back(hit);
                      });
    delete castShape;
    return DeliverQueryHits(hits, touches, blockDistance);
}
} // namespace physx
