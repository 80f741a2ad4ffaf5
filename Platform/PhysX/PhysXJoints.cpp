/*
 * Turns a pair of actor frames into a live constraint of the rigid-body library and takes it away
 * again. Creation checks the actors, lists the joint with its PxPhysics and tries Build, which
 * leaves the joint inactive until its dynamic sides have bodies in one scene;
 * PxRigidDynamic::BuildCollision calls it again with each new body. The scene's step reads the
 * constraint's feedback, stores force and torque, and marks the joint broken. Drop has to run
 * before a joined body is deleted, since the constraint refers to both bodies.
 */
#include <algorithm>

#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>

#include "Platform/PhysX/PhysX.h"
#include "Platform/PhysX/PhysXInternal.h"

// Joints: a solver constraint between two bodies, or between a body and a fixed body of
// the joint's own that stands for the world (a static actor or none).

namespace physx
{
void PxConstraint::getForce(PxVec3& linear, PxVec3& angular) const
{
    // The scene's step stores these after solving; once the joint is broken they stay at the
    // values that broke it.
    linear = mLastForce;
    angular = mLastTorque;
}

void PxConstraint::setBreakForce(float linear, float angular)
{
    // Negative and NaN limits fail the comparison and become zero, and with a zero limit the first
    // force above zero breaks the joint.
    mBreakForce = linear > 0.0f ? linear : 0.0f;
    mBreakTorque = angular > 0.0f ? angular : 0.0f;
}

void PxJoint::Build()
{
    // Starting with Drop makes a repeated call replace the constraint instead of adding a second
    // one.
    Drop();
    mConstraint.mExternal = this;
    if (mConstraint.mBroken || mDetached)
        return;
    PxScene* scene = nullptr;
    for (PxRigidActor* actor : mActors)
        if (actor != nullptr && actor->getType() == PxActorType::eRIGID_DYNAMIC && actor->getScene() != nullptr)
            scene = actor->getScene();
    if (scene == nullptr)
        return;
    btRigidBody* bodies[2] = {nullptr, nullptr};
    btTransform frames[2];
    for (int side = 0; side < 2; ++side)
    {
        PxRigidActor* actor = mActors[side];
        if (actor != nullptr && actor->getType() == PxActorType::eRIGID_DYNAMIC)
        {
            auto* dynamic = static_cast<PxRigidDynamic*>(actor);
            bodies[side] = PxShapeAccess::Body(*dynamic);
            // Both dynamic sides must have bodies in the same scene. Until then the joint stays
            // unbuilt, and the BuildCollision of the side that enters later tries again.
            if (actor->getScene() != scene || bodies[side] == nullptr)
                return;
            // The library measures a constraint frame from the centre of mass, the joint from the
            // actor's origin: with the centre at (0, 1, 0) and a frame at (0, 3, 0), unrotated,
            // the body gets (0, 2, 0).
            frames[side] = ToBullet(dynamic->getCMassLocalPose().getInverse() * mFrames[side]);
            continue;
        }
        // The world side: a fixed body at the origin holding the frame in world space.
        if (mWorldBody == nullptr)
        {
            // Zero mass makes the body immovable. Later builds reuse it, and release deletes it.
            btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
            mWorldBody = new btRigidBody(info);
        }
        bodies[side] = mWorldBody;
        frames[side] = ToBullet(actor != nullptr ? actor->getGlobalPose() * mFrames[side] : mFrames[side]);
    }
    btTypedConstraint* constraint = nullptr;
    if (mType == PxJointType::eSPHERICAL)
        constraint = new btPoint2PointConstraint(*bodies[0], *bodies[1], frames[0].getOrigin(), frames[1].getOrigin());
    else
        constraint = new btFixedConstraint(*bodies[0], *bodies[1], frames[0], frames[1]);
    mConstraint.mFeedback = new btJointFeedback();
    // Zeroed so that a read before the solver has written anything gives no force.
    mConstraint.mFeedback->m_appliedForceBodyA.setZero();
    mConstraint.mFeedback->m_appliedTorqueBodyA.setZero();
    mConstraint.mFeedback->m_appliedForceBodyB.setZero();
    mConstraint.mFeedback->m_appliedTorqueBodyB.setZero();
    constraint->setJointFeedback(mConstraint.mFeedback);
    constraint->enableFeedback(true);
    mConstraint.mSolverConstraint = constraint;
    // Relative to the first body's centre of mass; Step turns it with that body to move the torque
    // to the joint's point.
    mConstraint.mPivot = FromBullet(frames[0].getOrigin());
    // The bodies a joint holds together do not collide with each other.
    PxShapeAccess::World(*scene)->world->addConstraint(constraint, true);
    mScene = scene;
    scene->mJoints.push_back(this);
}

void PxJoint::Drop()
{
    if (mConstraint.mSolverConstraint == nullptr)
        return;
    if (mScene != nullptr)
    {
        // The world has to let go of the constraint before it is deleted, and the scene's list
        // must not keep a joint that Step would still visit.
        PxShapeAccess::World(*mScene)->world->removeConstraint(mConstraint.mSolverConstraint);
        auto& list = mScene->mJoints;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    delete mConstraint.mSolverConstraint;
    delete mConstraint.mFeedback;
    mConstraint.mSolverConstraint = nullptr;
    mConstraint.mFeedback = nullptr;
    mScene = nullptr;
}

void PxJoint::Detach(PxRigidActor* actor)
{
    Drop();
    for (PxRigidActor*& side : mActors)
        if (side == actor)
            side = nullptr;
    // Build would take the emptied side for the world, so this mark stops every later build.
    mDetached = true;
}

void PxJoint::release()
{
    // The constraint may refer to the world body, so it goes first.
    Drop();
    delete mWorldBody;
    mWorldBody = nullptr;
    if (mOwner != nullptr)
    {
        auto& list = mOwner->mJoints;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        mOwner->Delete(this);
    }
}

PxJoint* CreateJointOfType(PxPhysics& physics, PxJointType::Enum type, PxRigidActor* actor0,
                           const PxTransform& frame0, PxRigidActor* actor1, const PxTransform& frame1)
{
    const bool dynamic0 = actor0 != nullptr && actor0->getType() == PxActorType::eRIGID_DYNAMIC;
    const bool dynamic1 = actor1 != nullptr && actor1->getType() == PxActorType::eRIGID_DYNAMIC;
    const bool apart = dynamic0 && dynamic1 && actor0->getScene() != nullptr && actor1->getScene() != nullptr &&
                       actor0->getScene() != actor1->getScene();
    // Actors that are in no scene yet are accepted; their joint waits for BuildCollision.
    if ((!dynamic0 && !dynamic1) || actor0 == actor1 || apart)
    {
        physics.Report(PxErrorCode::eINVALID_PARAMETER,
                       "PxJointCreate: a joint needs a dynamic actor, two different actors and one scene");
        return nullptr;
    }
    PxJoint* joint = physics.New<PxJoint>();
    if (joint == nullptr)
        return nullptr;
    joint->mOwner = &physics;
    joint->mType = type;
    joint->mActors[0] = actor0;
    joint->mActors[1] = actor1;
    joint->mFrames[0] = PxTransform(frame0.p, frame0.q.getNormalized());
    joint->mFrames[1] = PxTransform(frame1.p, frame1.q.getNormalized());
    // Dynamic actors find the joints to drop and rebuild through this list.
    physics.mJoints.push_back(joint);
    joint->Build();
    return joint;
}

PxJoint* PxFixedJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                            PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return CreateJointOfType(physics, PxJointType::eFIXED, actor0, localFrame0, actor1, localFrame1);
}

PxJoint* PxSphericalJointCreate(PxPhysics& physics, PxRigidActor* actor0, const PxTransform& localFrame0,
                                PxRigidActor* actor1, const PxTransform& localFrame1)
{
    return CreateJointOfType(physics, PxJointType::eSPHERICAL, actor0, localFrame0, actor1, localFrame1);
}
} // namespace physx
