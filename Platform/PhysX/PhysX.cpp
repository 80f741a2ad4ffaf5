#include "Platform/PhysX/PhysX.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <thread>
#include <utility>

namespace physx
{
namespace
{
PxFoundation* gFoundation = nullptr;
bool gExtensionsOpen = false;
constexpr float kEpsilon = 1e-6f;
} // namespace

float PxVec3::magnitude() const
{
    return std::sqrt(magnitudeSquared());
}

PxQuat PxQuat::operator*(const PxQuat& q) const
{
    return {w * q.x + q.w * x + y * q.z - q.y * z, w * q.y + q.w * y + z * q.x - q.z * x,
            w * q.z + q.w * z + x * q.y - q.x * y, w * q.w - x * q.x - y * q.y - z * q.z};
}

PxVec3 PxQuat::rotate(const PxVec3& v) const
{
    const PxVec3 u(x, y, z);
    const PxVec3 t = u.cross(v) * 2.0f;
    return v + t * w + u.cross(t);
}

PxVec3 PxQuat::rotateInv(const PxVec3& v) const
{
    return getConjugate().rotate(v);
}

PxQuat PxQuat::getNormalized() const
{
    const float length = std::sqrt(x * x + y * y + z * z + w * w);
    if (length < kEpsilon)
        return PxQuat();
    const float s = 1.0f / length;
    return {x * s, y * s, z * s, w * s};
}

// --------------------------------------------------------------------------- tasks

void PxLightCpuTask::setContinuation(PxTaskManager& tm, PxBaseTask* continuation)
{
    mTm = &tm;
    mRefCount.store(1);
    mCont = continuation;
    if (mCont != nullptr)
        mCont->addReference();
}

void PxLightCpuTask::addReference()
{
    mRefCount.fetch_add(1);
}

void PxLightCpuTask::removeReference()
{
    if (mRefCount.fetch_sub(1) == 1 && mTm != nullptr)
        mTm->submit(*this);
}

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
    task.run();
    task.release();
}

// --------------------------------------------------------------------------- geometry

PxGeometry PxGeometry::sphere(float r)
{
    PxGeometry g;
    g.type = PxGeometryType::eSPHERE;
    g.radius = r;
    return g;
}

PxGeometry PxGeometry::box(const PxVec3& halfExtents)
{
    PxGeometry g;
    g.type = PxGeometryType::eBOX;
    g.halfExtents = halfExtents;
    return g;
}

PxGeometry PxGeometry::capsule(float r, float halfHeight)
{
    PxGeometry g;
    g.type = PxGeometryType::eCAPSULE;
    g.radius = r;
    g.halfHeight = halfHeight;
    return g;
}

bool PxGeometry::isValid() const
{
    auto positive = [](float v) { return std::isfinite(v) && v > 0.0f; };
    switch (type)
    {
        case PxGeometryType::eSPHERE:
            return positive(radius);
        case PxGeometryType::eBOX:
            return positive(halfExtents.x) && positive(halfExtents.y) && positive(halfExtents.z);
        case PxGeometryType::eCAPSULE:
            return positive(radius) && std::isfinite(halfHeight) && halfHeight >= 0.0f;
        default:
            return false;
    }
}

namespace
{
PxVec3 HalfSize(const PxGeometry& g)
{
    switch (g.type)
    {
        case PxGeometryType::eSPHERE:
            return {g.radius, g.radius, g.radius};
        case PxGeometryType::eBOX:
            return g.halfExtents;
        case PxGeometryType::eCAPSULE:
            return {g.radius + g.halfHeight, g.radius, g.radius};
        default:
            return {};
    }
}

PxBounds3 BoundsOf(const PxGeometry& g, const PxTransform& pose)
{
    const PxVec3 h = HalfSize(g);
    // The box of a rotated box: each world axis sums the absolute projections.
    const PxVec3 ax = pose.q.rotate({1, 0, 0}), ay = pose.q.rotate({0, 1, 0}), az = pose.q.rotate({0, 0, 1});
    const PxVec3 e(std::fabs(ax.x) * h.x + std::fabs(ay.x) * h.y + std::fabs(az.x) * h.z,
                   std::fabs(ax.y) * h.x + std::fabs(ay.y) * h.y + std::fabs(az.y) * h.z,
                   std::fabs(ax.z) * h.x + std::fabs(ay.z) * h.y + std::fabs(az.z) * h.z);
    return {pose.p - e, pose.p + e};
}

bool RaySphere(const PxVec3& o, const PxVec3& d, const PxVec3& c, float r, float maxDist, float& t, PxVec3& n)
{
    const PxVec3 m = o - c;
    const float b = m.dot(d);
    const float cc = m.magnitudeSquared() - r * r;
    if (cc > 0.0f && b > 0.0f)
        return false;
    const float disc = b * b - cc;
    if (disc < 0.0f)
        return false;
    t = std::max(0.0f, -b - std::sqrt(disc));
    if (t > maxDist)
        return false;
    const PxVec3 p = o + d * t;
    n = t == 0.0f ? -d : (p - c) * (1.0f / r);
    return true;
}
} // namespace

bool PxGeometryRaycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry,
                       const PxTransform& pose, float maxDistance, PxRaycastHit& hit)
{
    float t = 0.0f;
    PxVec3 normal;
    if (geometry.type == PxGeometryType::eSPHERE)
    {
        if (!RaySphere(origin, unitDir, pose.p, geometry.radius, maxDistance, t, normal))
            return false;
    }
    else if (geometry.type == PxGeometryType::eBOX)
    {
        // Slabs in the box's own frame.
        const PxVec3 o = pose.transformInv(origin);
        const PxVec3 d = pose.q.rotateInv(unitDir);
        const float oc[3] = {o.x, o.y, o.z}, dc[3] = {d.x, d.y, d.z};
        const float hc[3] = {geometry.halfExtents.x, geometry.halfExtents.y, geometry.halfExtents.z};
        float tMin = 0.0f, tMax = maxDistance;
        int axis = -1;
        float sign = 0.0f;
        for (int i = 0; i < 3; ++i)
        {
            if (std::fabs(dc[i]) < kEpsilon)
            {
                if (oc[i] < -hc[i] || oc[i] > hc[i])
                    return false;
                continue;
            }
            const float inv = 1.0f / dc[i];
            float t1 = (-hc[i] - oc[i]) * inv, t2 = (hc[i] - oc[i]) * inv;
            float s = -1.0f;
            if (t1 > t2)
            {
                std::swap(t1, t2);
                s = 1.0f;
            }
            if (t1 > tMin)
            {
                tMin = t1;
                axis = i;
                sign = s;
            }
            tMax = std::min(tMax, t2);
            if (tMin > tMax)
                return false;
        }
        t = tMin;
        PxVec3 local;
        if (axis == 0)
            local = {sign, 0, 0};
        else if (axis == 1)
            local = {0, sign, 0};
        else if (axis == 2)
            local = {0, 0, sign};
        normal = axis < 0 ? -unitDir : pose.q.rotate(local);
    }
    else if (geometry.type == PxGeometryType::eCAPSULE)
    {
        // The nearest of the two end spheres and the cylinder between them, sampled as
        // spheres along the axis: capsules only serve queries here.
        const PxVec3 axisDir = pose.q.rotate({1, 0, 0});
        bool found = false;
        const int samples = 17;
        for (int i = 0; i < samples; ++i)
        {
            const float f = samples == 1 ? 0.0f : -1.0f + 2.0f * static_cast<float>(i) / (samples - 1);
            float ti;
            PxVec3 ni;
            if (RaySphere(origin, unitDir, pose.p + axisDir * (f * geometry.halfHeight), geometry.radius,
                          maxDistance, ti, ni) &&
                (!found || ti < t))
            {
                found = true;
                t = ti;
                normal = ni;
            }
        }
        if (!found)
            return false;
    }
    else
    {
        return false;
    }
    hit.distance = t;
    hit.position = origin + unitDir * t;
    hit.normal = normal;
    hit.faceIndex = 0xFFFFFFFFu;
    hit.u = hit.v = 0.0f;
    return true;
}

// --------------------------------------------------------------------------- materials, shapes

void PxMaterial::release()
{
    if (mOwner != nullptr)
    {
        auto& list = mOwner->mMaterials;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        mOwner->Delete(this);
    }
}

PxTransform PxShape::getGlobalPose() const
{
    return mActor != nullptr ? mActor->getGlobalPose() * mLocalPose : mLocalPose;
}

PxBounds3 PxShape::getWorldBounds() const
{
    return BoundsOf(mGeometry, getGlobalPose());
}

void PxShape::release()
{
    if (mActor != nullptr)
        mActor->detachShape(*this);
    if (mOwner != nullptr)
    {
        auto& list = mOwner->mShapes;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        mOwner->Delete(this);
    }
}

// --------------------------------------------------------------------------- actors

PxRigidActor::~PxRigidActor() = default;

void PxRigidActor::setGlobalPose(const PxTransform& pose, bool)
{
    mPose = PxTransform(pose.p, pose.q.getNormalized());
}

bool PxRigidActor::attachShape(PxShape& shape)
{
    if (shape.mActor != nullptr)
        return false;
    shape.mActor = this;
    mShapes.push_back(&shape);
    return true;
}

void PxRigidActor::detachShape(PxShape& shape)
{
    auto it = std::find(mShapes.begin(), mShapes.end(), &shape);
    if (it == mShapes.end())
        return;
    if (mScene != nullptr)
        mScene->ForgetShape(&shape);
    mShapes.erase(it);
    shape.mActor = nullptr;
}

uint32_t PxRigidActor::getShapes(PxShape** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    uint32_t count = 0;
    for (size_t i = startIndex; i < mShapes.size() && count < bufferSize; ++i)
        buffer[count++] = mShapes[i];
    return count;
}

void PxRigidActor::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    mActorFlags = value ? (mActorFlags | flag) : (mActorFlags & ~flag);
}

void PxRigidActor::release()
{
    if (mScene != nullptr)
        mScene->removeActor(*this);
    while (!mShapes.empty())
    {
        PxShape* shape = mShapes.back();
        detachShape(*shape);
        shape->release();
    }
    if (mOwner != nullptr)
    {
        auto& list = mOwner->mActors;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        mOwner->Delete(this);
    }
}

void PxRigidDynamic::setGlobalPose(const PxTransform& pose, bool autowake)
{
    PxRigidActor::setGlobalPose(pose, autowake);
    if (autowake)
        wakeUp();
}

void PxRigidDynamic::setLinearVelocity(const PxVec3& v, bool autowake)
{
    mLinearVelocity = v;
    if (autowake && v.magnitudeSquared() > 0.0f)
        wakeUp();
}

void PxRigidDynamic::setAngularVelocity(const PxVec3& v, bool autowake)
{
    mAngularVelocity = v;
    if (autowake && v.magnitudeSquared() > 0.0f)
        wakeUp();
}

void PxRigidDynamic::setRigidBodyFlag(PxRigidBodyFlag::Enum flag, bool value)
{
    mBodyFlags = value ? (mBodyFlags | flag) : (mBodyFlags & ~flag);
    if (flag == PxRigidBodyFlag::eKINEMATIC && !value)
        mHasTarget = false;
}

void PxRigidDynamic::wakeUp()
{
    if (mScene == nullptr)
        return;
    mSleeping = false;
    mWakeCounter = mScene->mWakeCounterReset;
}

void PxRigidDynamic::putToSleep()
{
    mSleeping = true;
    mWakeCounter = 0.0f;
    mLinearVelocity = PxVec3();
    mAngularVelocity = PxVec3();
}

bool PxRigidDynamic::getKinematicTarget(PxTransform& target) const
{
    if (!mHasTarget)
        return false;
    target = mTarget;
    return true;
}

void PxRigidDynamic::setKinematicTarget(const PxTransform& target)
{
    if ((mBodyFlags & PxRigidBodyFlag::eKINEMATIC) == 0 || mScene == nullptr)
        return;
    mTarget = PxTransform(target.p, target.q.getNormalized());
    mHasTarget = true;
    wakeUp();
}

void PxRigidDynamic::addForce(const PxVec3& force, PxForceMode::Enum mode, bool autowake)
{
    if ((mBodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0)
        return;
    switch (mode)
    {
        case PxForceMode::eFORCE:
            mForce += force;
            break;
        case PxForceMode::eACCELERATION:
            mForce += force * mMass;
            break;
        case PxForceMode::eIMPULSE:
            mImpulse += force;
            break;
        case PxForceMode::eVELOCITY_CHANGE:
            mImpulse += force * mMass;
            break;
    }
    if (autowake)
        wakeUp();
}

void PxRigidDynamic::setMassAndUpdateInertia(float mass, const PxVec3* massLocalPose)
{
    mMass = mass;
    // Unit-density volumes of the solid shapes give the centre of mass and the inertia.
    float volume = 0.0f;
    PxVec3 centre;
    PxVec3 inertia;
    for (PxShape* shape : mShapes)
    {
        if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0)
            continue;
        const PxGeometry& g = shape->getGeometry();
        const PxVec3 h = HalfSize(g);
        float v = 0.0f;
        PxVec3 i;
        if (g.type == PxGeometryType::eSPHERE)
        {
            v = 4.18879f * g.radius * g.radius * g.radius;
            const float k = 0.4f * v * g.radius * g.radius;
            i = {k, k, k};
        }
        else
        {
            v = 8.0f * h.x * h.y * h.z;
            i = {v * (h.y * h.y + h.z * h.z) / 3.0f, v * (h.x * h.x + h.z * h.z) / 3.0f,
                 v * (h.x * h.x + h.y * h.y) / 3.0f};
        }
        centre += shape->getLocalPose().p * v;
        inertia += i;
        volume += v;
    }
    if (volume <= 0.0f)
    {
        mInertia = {mass, mass, mass};
        return;
    }
    if (massLocalPose != nullptr)
        mCMassLocalPose.p = *massLocalPose;
    else
        mCMassLocalPose.p = centre * (1.0f / volume);
    mInertia = inertia * (mass / volume);
}

// --------------------------------------------------------------------------- scene

uint16_t PxDefaultSimulationFilterShader(uint32_t attributes0, PxFilterData, uint32_t attributes1, PxFilterData,
                                         uint32_t& pairFlags, const void*, uint32_t)
{
    if (((attributes0 | attributes1) & kPxFilterObjectTrigger) != 0)
        pairFlags = PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST;
    else
        pairFlags = PxPairFlag::eSOLVE_CONTACT;
    return 0;
}

uint32_t PxContactPair::extractContacts(PxContactPairPoint* buffer, uint32_t bufferSize) const
{
    const uint32_t count = std::min<uint32_t>(bufferSize, static_cast<uint32_t>(points.size()));
    std::copy_n(points.begin(), count, buffer);
    return count;
}

bool PxSceneDesc::isValid() const
{
    return filterShader != nullptr && std::isfinite(gravity.x) && std::isfinite(gravity.y) &&
           std::isfinite(gravity.z) && bounceThresholdVelocity > 0.0f && wakeCounterResetValue > 0.0f;
}

// The step's work as one task; its continuation is the caller's completion task.
class PxScene::StepTask final : public PxLightCpuTask
{
public:
    explicit StepTask(PxScene& scene) : mScene(scene) {}
    void run() override
    {
        mScene.Step(mDt);
        mScene.mStepDone.store(true);
    }
    const char* getName() const override { return "PxScene.step"; }
    void Start(float dt, PxBaseTask* continuation)
    {
        mDt = dt;
        setContinuation(*mScene.getTaskManager(), continuation);
        removeReference();
    }

private:
    PxScene& mScene;
    float mDt = 0.0f;
};

PxScene::PxScene(const PxSceneDesc& desc)
    : mGravity(desc.gravity), mBounceThreshold(desc.bounceThresholdVelocity), mFlags(desc.flags),
      mCallback(desc.simulationEventCallback), mFilterShader(desc.filterShader), mTaskManager(desc.cpuDispatcher),
      mWakeCounterReset(desc.wakeCounterResetValue), mStepTask(nullptr)
{
}

PxScene::~PxScene() = default;

void PxScene::release()
{
    fetchResults(true);
    while (!mActors.empty())
        removeActor(*mActors.back(), false);
    if (mOwner != nullptr)
    {
        auto& list = mOwner->mScenes;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (mStepTask != nullptr)
            mOwner->Delete(mStepTask);
        mOwner->Delete(this);
    }
}

void PxScene::addActor(PxRigidActor& actor)
{
    if (actor.mScene != nullptr)
        return;
    actor.mScene = this;
    mActors.push_back(&actor);
    if (actor.getType() == PxActorType::eRIGID_DYNAMIC)
        static_cast<PxRigidDynamic&>(actor).wakeUp();
}

void PxScene::removeActor(PxRigidActor& actor, bool)
{
    if (actor.mScene != this)
        return;
    ForgetActor(&actor);
    mActors.erase(std::remove(mActors.begin(), mActors.end(), &actor), mActors.end());
    actor.mScene = nullptr;
}

void PxScene::ForgetShape(PxShape* shape)
{
    // A pair that loses a shape while touching ends with a removed-shape report.
    for (auto it = mPairs.begin(); it != mPairs.end();)
    {
        if (it->key.a != shape && it->key.b != shape)
        {
            ++it;
            continue;
        }
        if (it->trigger && mCallback != nullptr)
        {
            PxTriggerPair pair;
            pair.triggerShape = it->key.a;
            pair.otherShape = it->key.b;
            pair.status = PxPairFlag::eNOTIFY_TOUCH_LOST;
            pair.flags = it->key.a == shape ? 1 : 2;
            mCallback->onTrigger(&pair, 1);
        }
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
    if (mSimulating || !(elapsedTime > 0.0f) || !std::isfinite(elapsedTime))
    {
        if (gFoundation != nullptr)
            gFoundation->error(PxErrorCode::eINVALID_OPERATION, __FILE__, __LINE__,
                               "PxScene::simulate: a step is running or the step length is not positive");
        if (completionTask != nullptr)
        {
            // The caller still expects its task to run once.
            completionTask->addReference();
            completionTask->removeReference();
        }
        return;
    }
    if (mStepTask == nullptr)
        mStepTask = mOwner->New<StepTask>(*this);
    mSimulating = true;
    mStepDone.store(false);
    mStepTask->Start(elapsedTime, completionTask);
}

bool PxScene::fetchResults(bool block)
{
    if (!mSimulating)
        return false;
    while (!mStepDone.load())
    {
        if (!block)
            return false;
        std::this_thread::yield();
    }
    mSimulating = false;
    DeliverReports();
    return true;
}

namespace
{
struct ContactResult
{
    PxVec3 normal; // from shape 0 to shape 1
    float depth = 0.0f;
    PxVec3 point;
};

PxVec3 ClosestPointOnBox(const PxVec3& p, const PxTransform& pose, const PxVec3& h, bool& inside)
{
    PxVec3 l = pose.transformInv(p);
    inside = std::fabs(l.x) <= h.x && std::fabs(l.y) <= h.y && std::fabs(l.z) <= h.z;
    l.x = std::clamp(l.x, -h.x, h.x);
    l.y = std::clamp(l.y, -h.y, h.y);
    l.z = std::clamp(l.z, -h.z, h.z);
    return pose.transform(l);
}

bool SphereSphere(const PxVec3& c0, float r0, const PxVec3& c1, float r1, ContactResult& out)
{
    const PxVec3 d = c1 - c0;
    const float dist = d.magnitude();
    if (dist >= r0 + r1)
        return false;
    out.normal = dist > kEpsilon ? d * (1.0f / dist) : PxVec3(0, 1, 0);
    out.depth = r0 + r1 - dist;
    out.point = c0 + out.normal * (r0 - out.depth * 0.5f);
    return true;
}

bool SphereBox(const PxVec3& c, float r, const PxTransform& pose, const PxVec3& h, ContactResult& out)
{
    bool inside = false;
    const PxVec3 q = ClosestPointOnBox(c, pose, h, inside);
    if (inside)
    {
        // Out through the nearest face.
        const PxVec3 l = pose.transformInv(c);
        const float gaps[3] = {h.x - std::fabs(l.x), h.y - std::fabs(l.y), h.z - std::fabs(l.z)};
        const int axis = static_cast<int>(std::min_element(gaps, gaps + 3) - gaps);
        PxVec3 n;
        if (axis == 0)
            n = {l.x < 0 ? -1.0f : 1.0f, 0, 0};
        else if (axis == 1)
            n = {0, l.y < 0 ? -1.0f : 1.0f, 0};
        else
            n = {0, 0, l.z < 0 ? -1.0f : 1.0f};
        out.normal = -pose.q.rotate(n); // from the sphere to the box
        out.depth = gaps[axis] + r;
        out.point = c;
        return true;
    }
    const PxVec3 d = q - c;
    const float dist = d.magnitude();
    if (dist >= r)
        return false;
    out.normal = dist > kEpsilon ? d * (1.0f / dist) : PxVec3(0, -1, 0);
    out.depth = r - dist;
    out.point = q;
    return true;
}

bool BoundsBounds(const PxBounds3& a, const PxBounds3& b, ContactResult& out)
{
    if (!a.intersects(b))
        return false;
    const float overlaps[3] = {std::min(a.maximum.x, b.maximum.x) - std::max(a.minimum.x, b.minimum.x),
                               std::min(a.maximum.y, b.maximum.y) - std::max(a.minimum.y, b.minimum.y),
                               std::min(a.maximum.z, b.maximum.z) - std::max(a.minimum.z, b.minimum.z)};
    const int axis = static_cast<int>(std::min_element(overlaps, overlaps + 3) - overlaps);
    const PxVec3 ca = (a.minimum + a.maximum) * 0.5f, cb = (b.minimum + b.maximum) * 0.5f;
    const float diff[3] = {cb.x - ca.x, cb.y - ca.y, cb.z - ca.z};
    const float s = diff[axis] < 0.0f ? -1.0f : 1.0f;
    out.normal = axis == 0 ? PxVec3(s, 0, 0) : axis == 1 ? PxVec3(0, s, 0) : PxVec3(0, 0, s);
    out.depth = overlaps[axis];
    const PxVec3 lo(std::max(a.minimum.x, b.minimum.x), std::max(a.minimum.y, b.minimum.y),
                    std::max(a.minimum.z, b.minimum.z));
    const PxVec3 hi(std::min(a.maximum.x, b.maximum.x), std::min(a.maximum.y, b.maximum.y),
                    std::min(a.maximum.z, b.maximum.z));
    out.point = (lo + hi) * 0.5f;
    return true;
}

// Spheres exactly, spheres against boxes exactly, everything else by world bounds.
bool Collide(const PxShape& s0, const PxShape& s1, ContactResult& out)
{
    const PxGeometry& g0 = s0.getGeometry();
    const PxGeometry& g1 = s1.getGeometry();
    const PxTransform p0 = s0.getGlobalPose(), p1 = s1.getGlobalPose();
    if (g0.type == PxGeometryType::eSPHERE && g1.type == PxGeometryType::eSPHERE)
        return SphereSphere(p0.p, g0.radius, p1.p, g1.radius, out);
    if (g0.type == PxGeometryType::eSPHERE && g1.type == PxGeometryType::eBOX)
        return SphereBox(p0.p, g0.radius, p1, g1.halfExtents, out);
    if (g0.type == PxGeometryType::eBOX && g1.type == PxGeometryType::eSPHERE)
    {
        if (!SphereBox(p1.p, g1.radius, p0, g0.halfExtents, out))
            return false;
        out.normal = -out.normal;
        return true;
    }
    return BoundsBounds(BoundsOf(g0, p0), BoundsOf(g1, p1), out);
}

PxRigidDynamic* MovingBody(PxRigidActor* actor)
{
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return nullptr;
    auto* body = static_cast<PxRigidDynamic*>(actor);
    return (body->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0 ? nullptr : body;
}
} // namespace

void PxScene::Step(float dt)
{
    // Integrate: forces and gravity into velocities, then velocities into poses.
    for (PxRigidActor* actor : mActors)
    {
        if (actor->getType() != PxActorType::eRIGID_DYNAMIC)
            continue;
        auto* body = static_cast<PxRigidDynamic*>(actor);
        if ((body->mBodyFlags & PxRigidBodyFlag::eKINEMATIC) != 0)
        {
            if (body->mHasTarget)
            {
                const PxVec3 delta = body->mTarget.p - body->mPose.p;
                body->mLinearVelocity = delta * (1.0f / dt);
                body->mPose = body->mTarget;
                body->mHasTarget = false;
            }
            else
            {
                body->mLinearVelocity = PxVec3();
            }
            continue;
        }
        if (body->mSleeping)
            continue;
        const float inverseMass = body->mMass > 0.0f ? 1.0f / body->mMass : 0.0f;
        PxVec3 v = body->mLinearVelocity + body->mImpulse * inverseMass + body->mForce * (inverseMass * dt);
        if ((body->mActorFlags & PxActorFlag::eDISABLE_GRAVITY) == 0)
            v += mGravity * dt;
        v = v * (1.0f / (1.0f + dt * body->mLinearDamping));
        PxVec3 w = body->mAngularVelocity * (1.0f / (1.0f + dt * body->mAngularDamping));
        body->mLinearVelocity = v;
        body->mAngularVelocity = w;
        body->mForce = PxVec3();
        body->mImpulse = PxVec3();
        body->mPose.p += v * dt;
        const PxQuat spin(w.x * dt * 0.5f, w.y * dt * 0.5f, w.z * dt * 0.5f, 0.0f);
        const PxQuat q = body->mPose.q;
        body->mPose.q = PxQuat(q.x + (spin * q).x, q.y + (spin * q).y, q.z + (spin * q).z, q.w + (spin * q).w)
                            .getNormalized();
    }

    // Pairs: every shape of every actor against the shapes of the actors after it.
    std::vector<TouchingPair> pairs;
    for (size_t i = 0; i < mActors.size(); ++i)
    {
        for (size_t j = i + 1; j < mActors.size(); ++j)
        {
            PxRigidActor* a0 = mActors[i];
            PxRigidActor* a1 = mActors[j];
            PxRigidDynamic* m0 = MovingBody(a0);
            PxRigidDynamic* m1 = MovingBody(a1);
            if (m0 == nullptr && m1 == nullptr && a0->getType() == PxActorType::eRIGID_STATIC &&
                a1->getType() == PxActorType::eRIGID_STATIC)
                continue;
            for (PxShape* s0 : a0->mShapes)
            {
                for (PxShape* s1 : a1->mShapes)
                {
                    const uint8_t f0 = s0->getFlags(), f1 = s1->getFlags();
                    const bool trigger0 = (f0 & PxShapeFlag::eTRIGGER_SHAPE) != 0;
                    const bool trigger1 = (f1 & PxShapeFlag::eTRIGGER_SHAPE) != 0;
                    if (!trigger0 && (f0 & PxShapeFlag::eSIMULATION_SHAPE) == 0)
                        continue;
                    if (!trigger1 && (f1 & PxShapeFlag::eSIMULATION_SHAPE) == 0)
                        continue;
                    if (trigger0 && trigger1)
                        continue;
                    if (!s0->getWorldBounds().intersects(s1->getWorldBounds()))
                        continue;
                    ContactResult contact;
                    if (!Collide(*s0, *s1, contact))
                        continue;
                    uint32_t pairFlags = 0;
                    const uint16_t filter =
                        mFilterShader(trigger0 ? kPxFilterObjectTrigger : 0, s0->getSimulationFilterData(),
                                      trigger1 ? kPxFilterObjectTrigger : 0, s1->getSimulationFilterData(),
                                      pairFlags, nullptr, 0);
                    if ((filter & (PxFilterFlag::eKILL | PxFilterFlag::eSUPPRESS)) != 0)
                        continue;
                    const bool trigger = trigger0 || trigger1;
                    PairKey key = trigger1 && !trigger0 ? PairKey{s1, s0} : PairKey{s0, s1};
                    pairs.push_back({key, pairFlags, trigger, true});
                    if (trigger)
                        continue;
                    if ((pairFlags & PxPairFlag::eSOLVE_CONTACT) != 0 && (m0 != nullptr || m1 != nullptr))
                    {
                        // Push apart by inverse mass and remove the approaching speed.
                        const float w0 = m0 != nullptr ? 1.0f / m0->mMass : 0.0f;
                        const float w1 = m1 != nullptr ? 1.0f / m1->mMass : 0.0f;
                        const float total = w0 + w1;
                        const PxVec3 n = contact.normal;
                        if (m0 != nullptr)
                            m0->mPose.p -= n * (contact.depth * w0 / total);
                        if (m1 != nullptr)
                            m1->mPose.p += n * (contact.depth * w1 / total);
                        const PxVec3 v0 = m0 != nullptr ? m0->mLinearVelocity : PxVec3();
                        const PxVec3 v1 = m1 != nullptr ? m1->mLinearVelocity : PxVec3();
                        const float approach = (v1 - v0).dot(n);
                        if (approach < 0.0f)
                        {
                            const float impulse = -approach / total;
                            if (m0 != nullptr)
                                m0->mLinearVelocity -= n * (impulse * w0);
                            if (m1 != nullptr)
                                m1->mLinearVelocity += n * (impulse * w1);
                        }
                    }
                    if ((pairFlags & (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_PERSISTS |
                                      PxPairFlag::eNOTIFY_TOUCH_LOST)) != 0)
                    {
                        PxContactPair pair;
                        pair.shapes[0] = s0;
                        pair.shapes[1] = s1;
                        PxContactPairPoint point;
                        point.position = contact.point;
                        point.separation = -contact.depth;
                        point.normal = contact.normal;
                        pair.points.push_back(point);
                        pair.contactCount = 1;
                        PxContactPairHeader header;
                        header.actors[0] = a0;
                        header.actors[1] = a1;
                        mContactReports.push_back({header, std::move(pair)});
                    }
                }
            }
        }
    }

    // Events against the previous step's touching pairs.
    std::sort(pairs.begin(), pairs.end(), [](const TouchingPair& x, const TouchingPair& y) { return x.key < y.key; });
    auto previous = mPairs.begin();
    for (TouchingPair& now : pairs)
    {
        while (previous != mPairs.end() && previous->key < now.key)
            ++previous;
        const bool wasTouching = previous != mPairs.end() && !(now.key < previous->key);
        const uint32_t event = wasTouching ? PxPairFlag::eNOTIFY_TOUCH_PERSISTS : PxPairFlag::eNOTIFY_TOUCH_FOUND;
        if (now.trigger)
        {
            if (!wasTouching && (now.pairFlags & PxPairFlag::eNOTIFY_TOUCH_FOUND) != 0)
                mTriggerReports.push_back({now.key.a, now.key.b, PxPairFlag::eNOTIFY_TOUCH_FOUND, 0});
            continue;
        }
        for (auto& report : mContactReports)
        {
            PxContactPair& pair = report.second;
            if (PairKey{pair.shapes[0], pair.shapes[1]} < now.key || now.key < PairKey{pair.shapes[0], pair.shapes[1]})
                continue;
            pair.events = now.pairFlags & event;
        }
    }
    for (const TouchingPair& old : mPairs)
    {
        const bool still = std::binary_search(pairs.begin(), pairs.end(), old,
                                              [](const TouchingPair& x, const TouchingPair& y) { return x.key < y.key; });
        if (still)
            continue;
        if (old.trigger)
        {
            if ((old.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
                mTriggerReports.push_back({old.key.a, old.key.b, PxPairFlag::eNOTIFY_TOUCH_LOST, 0});
        }
        else if ((old.pairFlags & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
        {
            PxContactPair pair;
            pair.shapes[0] = old.key.a;
            pair.shapes[1] = old.key.b;
            pair.events = PxPairFlag::eNOTIFY_TOUCH_LOST;
            PxContactPairHeader header;
            header.actors[0] = old.key.a->getActor();
            header.actors[1] = old.key.b->getActor();
            mContactReports.push_back({header, std::move(pair)});
        }
    }
    mPairs = std::move(pairs);
    // Reports of pairs that asked for no event of this kind are dropped.
    mContactReports.erase(std::remove_if(mContactReports.begin(), mContactReports.end(),
                                         [](const auto& report) { return report.second.events == 0; }),
                          mContactReports.end());

    // Sleep: a body slower than its threshold for the wake counter's time falls asleep.
    for (PxRigidActor* actor : mActors)
    {
        PxRigidDynamic* body = MovingBody(actor);
        if (body == nullptr || body->mSleeping)
            continue;
        const float energy =
            0.5f * (body->mLinearVelocity.magnitudeSquared() + body->mAngularVelocity.magnitudeSquared());
        if (energy < body->mSleepThreshold)
        {
            body->mWakeCounter -= dt;
            if (body->mWakeCounter <= 0.0f)
                body->putToSleep();
        }
        else
        {
            body->mWakeCounter = mWakeCounterReset;
        }
    }
}

void PxScene::DeliverReports()
{
    std::vector<PxTriggerPair> triggers;
    triggers.swap(mTriggerReports);
    std::vector<std::pair<PxContactPairHeader, PxContactPair>> contacts;
    contacts.swap(mContactReports);
    if (mCallback == nullptr)
        return;
    for (auto& report : contacts)
        mCallback->onContact(report.first, &report.second, 1);
    if (!triggers.empty())
        mCallback->onTrigger(triggers.data(), static_cast<uint32_t>(triggers.size()));
}

bool PxScene::raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, PxRaycastCallback& hits,
                      uint16_t hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall) const
{
    hits.hasBlock = false;
    hits.nbTouches = 0;
    if (!(distance >= 0.0f))
        return false;
    struct Candidate
    {
        PxRaycastHit hit;
        PxQueryHitType::Enum type;
    };
    std::vector<Candidate> found;
    float blockDistance = distance;
    for (PxRigidActor* actor : mActors)
    {
        const bool isStatic = actor->getType() == PxActorType::eRIGID_STATIC;
        if ((filterData.flags & (isStatic ? PxQueryFlag::eSTATIC : PxQueryFlag::eDYNAMIC)) == 0)
            continue;
        for (PxShape* shape : actor->mShapes)
        {
            if ((shape->getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0 &&
                (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) == 0)
                continue;
            PxQueryHitType::Enum type = PxQueryHitType::eBLOCK;
            uint16_t flags = filterData.flags;
            if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePREFILTER) != 0)
                type = filterCall->preFilter(filterData.data, shape, actor, flags);
            if (type == PxQueryHitType::eNONE)
                continue;
            PxRaycastHit hit;
            if (!PxGeometryRaycast(origin, unitDir, shape->getGeometry(), shape->getGlobalPose(), distance, hit))
                continue;
            hit.actor = actor;
            hit.shape = shape;
            if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePOSTFILTER) != 0)
                type = filterCall->postFilter(filterData.data, hit);
            if (type == PxQueryHitType::eNONE)
                continue;
            if (type == PxQueryHitType::eBLOCK)
            {
                if (!hits.hasBlock || hit.distance < blockDistance)
                {
                    hits.block = hit;
                    hits.hasBlock = true;
                    blockDistance = hit.distance;
                }
                continue;
            }
            found.push_back({hit, type});
        }
    }
    (void)hitFlags;
    // Touches beyond the block do not count; the rest go out in buffer-sized batches.
    bool go = true;
    for (const Candidate& c : found)
    {
        if (!go)
            break;
        if (hits.hasBlock && c.hit.distance > blockDistance)
            continue;
        if (hits.maxNbTouches == 0)
            break;
        hits.touches[hits.nbTouches++] = c.hit;
        if (hits.nbTouches == hits.maxNbTouches)
        {
            go = hits.processTouches(hits.touches, hits.nbTouches);
            hits.nbTouches = 0;
        }
    }
    if (go && hits.nbTouches > 0)
        hits.processTouches(hits.touches, hits.nbTouches);
    hits.finalizeQuery();
    return hits.hasBlock || !found.empty();
}

bool PxScene::overlapBounds(const PxBounds3& box, PxOverlapCallback& hits, const PxQueryFilterData& filterData,
                            PxQueryFilterCallback* filterCall) const
{
    hits.hasBlock = false;
    hits.nbTouches = 0;
    bool any = false;
    for (PxRigidActor* actor : mActors)
    {
        const bool isStatic = actor->getType() == PxActorType::eRIGID_STATIC;
        if ((filterData.flags & (isStatic ? PxQueryFlag::eSTATIC : PxQueryFlag::eDYNAMIC)) == 0)
            continue;
        for (PxShape* shape : actor->mShapes)
        {
            if (!shape->getWorldBounds().intersects(box))
                continue;
            PxQueryHitType::Enum type = PxQueryHitType::eTOUCH;
            uint16_t flags = filterData.flags;
            if (filterCall != nullptr && (filterData.flags & PxQueryFlag::ePREFILTER) != 0)
                type = filterCall->preFilter(filterData.data, shape, actor, flags);
            if (type == PxQueryHitType::eNONE)
                continue;
            PxOverlapHit hit;
            hit.actor = actor;
            hit.shape = shape;
            any = true;
            if (type == PxQueryHitType::eBLOCK)
            {
                hits.block = hit;
                hits.hasBlock = true;
                continue;
            }
            if (hits.maxNbTouches == 0)
                continue;
            hits.touches[hits.nbTouches++] = hit;
            if (hits.nbTouches == hits.maxNbTouches)
            {
                const bool go = hits.processTouches(hits.touches, hits.nbTouches);
                hits.nbTouches = 0;
                if (!go)
                    return true;
            }
        }
    }
    if (hits.nbTouches > 0)
        hits.processTouches(hits.touches, hits.nbTouches);
    hits.finalizeQuery();
    return any;
}

// --------------------------------------------------------------------------- foundation, SDK

void PxFoundation::error(PxErrorCode::Enum code, const char* file, int line, const char* message) const
{
    if ((static_cast<uint32_t>(code) & mErrorLevel) != 0)
        mError->reportError(code, message, file, line);
}

void PxFoundation::release()
{
    if (gFoundation == this)
        gFoundation = nullptr;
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
    if (gFoundation != nullptr)
    {
        errorCallback.reportError(PxErrorCode::eINVALID_OPERATION, "PxCreateFoundation: a foundation exists",
                                  __FILE__, __LINE__);
        return nullptr;
    }
    void* block = allocator.allocate(sizeof(PxFoundation), "PxFoundation", __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    gFoundation = new (block) PxFoundation(allocator, errorCallback);
    return gFoundation;
}

PxFoundation* PxGetFoundation()
{
    return gFoundation;
}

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

void PxPhysics::release()
{
    while (!mScenes.empty())
        mScenes.back()->release();
    while (!mActors.empty())
        mActors.back()->release();
    while (!mShapes.empty())
        mShapes.back()->release();
    while (!mMaterials.empty())
        mMaterials.back()->release();
    PxFoundation* foundation = mFoundation;
    this->~PxPhysics();
    foundation->getAllocatorCallback().deallocate(this);
}

PxScene* PxPhysics::createScene(const PxSceneDesc& desc)
{
    if (!desc.isValid())
    {
        mFoundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxPhysics::createScene: invalid scene descriptor");
        return nullptr;
    }
    PxScene* scene = New<PxScene>(desc);
    if (scene == nullptr)
        return nullptr;
    scene->mOwner = this;
    mScenes.push_back(scene);
    return scene;
}

PxRigidDynamic* PxPhysics::createRigidDynamic(const PxTransform& pose)
{
    PxRigidDynamic* actor = New<PxRigidDynamic>(PxTransform(pose.p, pose.q.getNormalized()));
    if (actor == nullptr)
        return nullptr;
    actor->mOwner = this;
    mActors.push_back(actor);
    return actor;
}

PxRigidStatic* PxPhysics::createRigidStatic(const PxTransform& pose)
{
    PxRigidStatic* actor = New<PxRigidStatic>(PxTransform(pose.p, pose.q.getNormalized()));
    if (actor == nullptr)
        return nullptr;
    actor->mOwner = this;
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
    const uint32_t count = std::min<uint32_t>(bufferSize, static_cast<uint32_t>(mMaterials.size()));
    std::copy_n(mMaterials.begin(), count, buffer);
    return count;
}

PxShape* PxPhysics::createShape(const PxGeometry& geometry, PxMaterial& material, uint8_t flags)
{
    if (!geometry.isValid())
    {
        mFoundation->error(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__,
                           "PxPhysics::createShape: invalid geometry");
        return nullptr;
    }
    PxShape* shape = New<PxShape>();
    if (shape == nullptr)
        return nullptr;
    shape->mOwner = this;
    shape->mGeometry = geometry;
    shape->mMaterial = &material;
    shape->mFlags = flags;
    mShapes.push_back(shape);
    return shape;
}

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
