/*
 * Creates, moves and destroys capsule characters for one scene. A manager builds a controller from
 * a checked descriptor, giving it a kinematic actor and a capsule shape, and keeps it in a list
 * that is also used to recognise controllers among sweep hits. A move runs in single precision on
 * a local position, then writes the result to the controller and its actor together. Objects live
 * in kit-allocated blocks, so they must end through their release methods, and a controller leaves
 * its manager's list before it is freed.
 */
#include "Platform/PhysX/PhysXCharacter.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Platform/PhysX/PhysXInternal.h"

// Controllers over kinematic capsules: a move is a collide-and-slide of capsule sweeps.

namespace physx
{
namespace
{
// Bounds the loop in a tight corner, where each slide can run into another surface; displacement
// left after the eighth is dropped.
constexpr int kMaxSlides = 8;

// The turn from the kit's capsule axis (x) to the controller's up direction.
PxQuat TurnXTo(const PxVec3& up)
{
    // Expects a unit vector, since the dot product is used as a cosine. The cross product with 1 +
    // d as the w part, once normalised, is the shortest turn: for up (0, 1, 0), d is 0 and the
    // result is (0, 0, 1, 1) / sqrt(2), a quarter turn about z.
    const PxVec3 x(1.0f, 0.0f, 0.0f);
    const float d = x.dot(up);
    if (d > 0.99999f)
        return PxQuat();
    // Opposite directions make the cross product and 1 + d both vanish, leaving nothing to
    // normalise, so a fixed half turn about z is used.
    if (d < -0.99999f)
        return PxQuat(0.0f, 0.0f, 1.0f, 0.0f);
    const PxVec3 axis = x.cross(up);
    return PxQuat(axis.x, axis.y, axis.z, 1.0f + d).getNormalized();
}

PxVec3 ToFloat(const PxExtendedVec3& v)
{
    return PxVec3(static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z));
}

// What a sweep of the moving controller may meet: never its own actor; other
// controllers when the controller filter says they block; the rest through the caller's
// query filter.
class MoveFilter final : public PxQueryFilterCallback
{
public:
    MoveFilter(const PxController& self, const PxControllerFilters& filters) : mSelf(self), mFilters(filters) {}
    PxQueryHitType::Enum preFilter(const PxFilterData& filterData, const PxShape* shape, const PxRigidActor* actor,
                                   uint16_t& queryFlags) override
    {
        // The sweep starts inside the controller's own capsule, which would otherwise block every
        // move at once.
        if (actor == mSelf.getActor())
            return PxQueryHitType::eNONE;
        if (shape != nullptr && (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0)
            return PxQueryHitType::eNONE;
        // Tested before the caller's query filter, so that filter is not consulted about
        // controllers of this manager.
        if (PxController* other = mSelf.getManager()->controllerOfActor(actor))
        {
            if (mFilters.mCCTFilterCallback != nullptr && !mFilters.mCCTFilterCallback->filter(mSelf, *other))
                return PxQueryHitType::eNONE;
            return PxQueryHitType::eBLOCK;
        }
        if (mFilters.mFilterCallback != nullptr)
            return mFilters.mFilterCallback->preFilter(filterData, shape, actor, queryFlags);
        return PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }

private:
    // Both are references, so the filter must not outlive the move that builds it.
    const PxController& mSelf;
    const PxControllerFilters& mFilters;
};
} // namespace

bool PxCapsuleControllerDesc::isValid() const
{
    // A zero height is allowed and leaves just the two caps. The up direction must have length
    // because createController divides by it.
    return radius > 0.0f && height >= 0.0f && contactOffset > 0.0f && std::isfinite(radius) && std::isfinite(height) &&
           std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z) &&
           upDirection.magnitudeSquared() > 0.0f;
}

PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    // Placement new into a kit block pairs with the explicit destructor call and KitFree in
    // release; plain delete would not match.
    void* block = KitAllocate(sizeof(PxControllerManager));
    return block != nullptr ? new (block) PxControllerManager(scene) : nullptr;
}

void PxControllerManager::release()
{
    // Must come first: each controller's release calls back into Forget, which needs the list
    // alive.
    purgeControllers();
    this->~PxControllerManager();
    KitFree(this);
}

void PxControllerManager::purgeControllers()
{
    // The loop ends because releasing a controller removes it from this list. Iterating over the
    // list instead would be invalidated by that removal.
    while (!mControllers.empty())
        mControllers.back()->release();
}

void PxControllerManager::Forget(PxController* controller)
{
    mControllers.erase(std::remove(mControllers.begin(), mControllers.end(), controller), mControllers.end());
}

PxController* PxControllerManager::controllerOfActor(const PxRigidActor* actor) const
{
    if (actor == nullptr)
        return nullptr;
    for (PxController* controller : mControllers)
        if (controller->mActor == actor)
            return controller;
    return nullptr;
}

PxController* PxControllerManager::createController(const PxCapsuleControllerDesc& desc)
{
    if (!desc.isValid())
    {
        KitReport(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                  "PxControllerManager::createController: invalid capsule controller descriptor");
        return nullptr;
    }
    PxPhysics& physics = mScene->getPhysics();
    PxMaterial* material = desc.material;
    // Without a material in the descriptor, the first one the physics object lists is used; if
    // there is none, creation fails.
    if (material == nullptr)
    {
        PxMaterial* first = nullptr;
        if (physics.getMaterials(&first, 1) == 0 || first == nullptr)
        {
            KitReport(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                      "PxControllerManager::createController: no material");
            return nullptr;
        }
        material = first;
    }
    void* block = KitAllocate(sizeof(PxController));
    if (block == nullptr)
        return nullptr;
    auto* controller = new (block) PxController();
    controller->mManager = this;
    controller->mPosition = desc.position;
    const float upLength = desc.upDirection.magnitude();
    // Kept at unit length so that dot products with it are cosines, as TurnXTo and the slope test
    // need.
    controller->mUp = desc.upDirection * (1.0f / upLength);
    controller->mRadius = desc.radius;
    controller->mHeight = desc.height;
    controller->mContactOffset = desc.contactOffset;
    controller->mSlopeLimit = desc.slopeLimit;
    controller->mReport = desc.reportCallback;
    controller->mUserData = desc.userData;
    controller->mActor = physics.createRigidDynamic(PxTransform(ToFloat(desc.position)));
    // The geometry takes half the cap distance: height 1.0 and radius 0.5 give a half height of
    // 0.5 and a capsule 2.0 tall overall.
    controller->mShape =
        physics.createShape(PxGeometry::capsule(desc.radius, 0.5f * desc.height), *material,
                            PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE);
    // The shape is not attached yet, so both objects are released separately. The controller is
    // not in the list either, so there is nothing to forget.
    if (controller->mActor == nullptr || controller->mShape == nullptr)
    {
        if (controller->mShape != nullptr)
            controller->mShape->release();
        if (controller->mActor != nullptr)
            controller->mActor->release();
        controller->~PxController();
        KitFree(controller);
        return nullptr;
    }
    controller->mActor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    // The turn sits in the shape, so the actor's own pose carries no rotation. CapsulePose applies
    // the same turn to sweeps, which keeps the swept and the simulated capsule aligned.
    controller->mShape->setLocalPose(PxTransform(PxVec3(), TurnXTo(controller->mUp)));
    // The actor's user object stays empty: the engine reads an actor's as its rigid body,
    // and a controller's owner is the controller's own user data.
    controller->mActor->attachShape(*controller->mShape);
    mScene->addActor(*controller->mActor);
    mControllers.push_back(controller);
    return controller;
}

void PxController::release()
{
    // Leaving the list first keeps lookups from finding a dying controller and lets
    // purgeControllers finish.
    if (mManager != nullptr)
        mManager->Forget(this);
    // The actor takes its shape with it.
    if (mActor != nullptr)
        mActor->release();
    mActor = nullptr;
    mShape = nullptr;
    this->~PxController();
    KitFree(this);
}

PxScene* PxController::getScene() const
{
    return mActor != nullptr ? mActor->getScene() : nullptr;
}

PxTransform PxController::CapsulePose(const PxVec3& centre) const
{
    return PxTransform(centre, TurnXTo(mUp));
}

bool PxController::setPosition(const PxExtendedVec3& position)
{
    // A rejected position leaves both the stored position and the actor unchanged.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z))
        return false;
    mPosition = position;
    if (mActor != nullptr)
        mActor->setGlobalPose(PxTransform(ToFloat(position)));
    return true;
}

uint8_t PxController::move(const PxVec3& disp, float minDist, float, const PxControllerFilters& filters)
{
    uint8_t flags = 0;
    PxScene* scene = getScene();
    // With no scene to sweep or a non-finite displacement, nothing moves and no flags are set.
    if (scene == nullptr || !disp.isFinite())
        return flags;
    const PxGeometry capsule = PxGeometry::capsule(mRadius, 0.5f * mHeight);
    PxVec3 position = ToFloat(mPosition);
    PxVec3 remaining = disp;
    const float totalLength = disp.magnitude();
    // Hit reports carry the direction and length of the whole requested move, not those of the
    // current slide.
    const PxVec3 totalDir = totalLength > 0.0f ? disp * (1.0f / totalLength) : PxVec3();
    MoveFilter filter(*this, filters);
    PxQueryFilterData data;
    if (filters.mFilterData != nullptr)
        data.data = *filters.mFilterData;
    data.flags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    for (int slide = 0; slide < kMaxSlides; ++slide)
    {
        const float length = remaining.magnitude();
        // Written as a negated test so that a NaN length also stops the loop. The small floor
        // protects the division below when minDist is zero.
        if (!(length > std::max(minDist, 1e-7f)))
            break;
        const PxVec3 dir = remaining * (1.0f / length);
        PxHitBuffer<PxSweepHit> hit;
        // The sweep reaches further than the move by the contact offset, so a surface just past
        // the end is still met and the gap to it kept.
        scene->sweep(capsule, CapsulePose(position), dir, length + mContactOffset, hit,
                     PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE, data, &filter);
        if (!hit.hasBlock)
        {
            position += remaining;
            break;
        }
        // Stops one contact offset short of the surface. With length 1.0 and offset 0.1, a hit at
        // 0.65 advances 0.55, while a hit at 0.05 advances 0 rather than backing away.
        const float advance = std::clamp(hit.block.distance - mContactOffset, 0.0f, length);
        position += dir * advance;
        PxVec3 normal = hit.block.normal;
        const float normalLength = normal.magnitude();
        // A hit without a usable normal counts as facing straight against the motion, which
        // cancels the rest of the move.
        normal = normalLength > 0.0f ? normal * (1.0f / normalLength) : -dir;
        // The cosine between normal and up. With a limit of 0.707, about 45 degrees, a flat floor
        // gives 1 and sets DOWN, a ceiling gives -1 and sets UP, a wall gives 0 and sets SIDES.
        // Flags add up over the slides.
        const float upness = normal.dot(mUp);
        if (upness >= mSlopeLimit)
            flags |= PxControllerCollisionFlag::eCOLLISION_DOWN;
        else if (upness <= -mSlopeLimit)
            flags |= PxControllerCollisionFlag::eCOLLISION_UP;
        else
            flags |= PxControllerCollisionFlag::eCOLLISION_SIDES;
        // Reports go out in the middle of the move: getPosition still returns the starting
        // position during the callback.
        if (mReport != nullptr)
        {
            const PxExtendedVec3 at(hit.block.position.x, hit.block.position.y, hit.block.position.z);
            if (PxController* other = mManager->controllerOfActor(hit.block.actor))
            {
                PxControllersHit report;
                report.controller = this;
                report.other = other;
                report.worldPos = at;
                report.worldNormal = normal;
                report.dir = totalDir;
                report.length = totalLength;
                mReport->onControllerHit(report);
            }
            else
            {
                PxControllerShapeHit report;
                report.controller = this;
                report.shape = hit.block.shape;
                report.actor = hit.block.actor;
                report.triangleIndex = hit.block.faceIndex;
                report.worldPos = at;
                report.worldNormal = normal;
                report.dir = totalDir;
                report.length = totalLength;
                mReport->onShapeHit(report);
            }
        }
        // Slide: what is left of the move, without its part into the surface.
        remaining = remaining - dir * advance;
        // Only a part pointing into the surface is removed: (1, -1, 0) against normal (0, 1, 0)
        // gives -1 and leaves (1, 0, 0). Motion already leading away is kept.
        const float into = remaining.dot(normal);
        if (into < 0.0f)
            remaining = remaining - normal * into;
    }
    mPosition = PxExtendedVec3(position.x, position.y, position.z);
    if (mActor != nullptr)
    {
        // The kinematic target matches the pose just set, so no older target remains to pull the
        // actor elsewhere.
        mActor->setGlobalPose(PxTransform(position), false);
        mActor->setKinematicTarget(PxTransform(position));
    }
    return flags;
}
} // namespace physx
