#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysX/PhysX.h"

// Character controllers: upright capsules on kinematic actors that a caller moves by a
// displacement. A move sweeps the capsule through the scene, slides along what it meets,
// tells the hit report about every shape and controller it touches, and asks the
// controller filter whether two controllers block each other.

namespace physx
{
// Positions of controllers are kept in double precision.
struct PxExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
    PxExtendedVec3() = default;
    constexpr PxExtendedVec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};

class PxController;
class PxControllerManager;

struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal;
    PxVec3 dir;
    float length = 0.0f;
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    uint32_t triangleIndex = 0xFFFFFFFFu;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

struct PxControllerObstacleHit : PxControllerHit
{
    const void* userData = nullptr;
};

class PxUserControllerHitReport
{
public:
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
    virtual void onObstacleHit(const PxControllerObstacleHit& hit) = 0;
    virtual ~PxUserControllerHitReport() = default;
};

class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    // True when the two controllers block each other.
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

// What a move collides with: the scene's shapes through the query filter callback (its
// pre-filter), other controllers through the controller filter (both block without one).
struct PxControllerFilters
{
    explicit PxControllerFilters(const PxFilterData* filterData = nullptr, PxQueryFilterCallback* callback = nullptr,
                                 PxControllerFilterCallback* cctFilterCallback = nullptr)
        : mFilterData(filterData), mFilterCallback(callback), mCCTFilterCallback(cctFilterCallback)
    {
    }
    const PxFilterData* mFilterData;
    PxQueryFilterCallback* mFilterCallback;
    PxControllerFilterCallback* mCCTFilterCallback;
};

namespace PxControllerCollisionFlag
{
enum Enum : uint8_t
{
    eCOLLISION_SIDES = 1,
    eCOLLISION_UP = 2,
    eCOLLISION_DOWN = 4,
};
}

// An upright capsule: height is the length between the centres of its two caps.
struct PxCapsuleControllerDesc
{
    PxExtendedVec3 position;
    PxVec3 upDirection{0.0f, 1.0f, 0.0f};
    float radius = 0.5f;
    float height = 1.0f;
    float slopeLimit = 0.707f;
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    PxMaterial* material = nullptr;
    PxUserControllerHitReport* reportCallback = nullptr;
    void* userData = nullptr;
    bool isValid() const;
};

class PxController
{
public:
    void release();
    // Moves by disp (in at most a few slides along what is met); answers what was hit.
    uint8_t move(const PxVec3& disp, float minDist, float elapsedTime, const PxControllerFilters& filters);
    const PxExtendedVec3& getPosition() const { return mPosition; }
    // Teleports without collision.
    bool setPosition(const PxExtendedVec3& position);
    PxRigidDynamic* getActor() const { return mActor; }
    PxShape* getShape() const { return mShape; }
    PxScene* getScene() const;
    float getRadius() const { return mRadius; }
    float getHeight() const { return mHeight; }
    float getContactOffset() const { return mContactOffset; }
    void* getUserData() const { return mUserData; }
    void setUserData(void* data) { mUserData = data; }
    PxControllerManager* getManager() const { return mManager; }

private:
    friend class PxControllerManager;
    PxController() = default;
    PxTransform CapsulePose(const PxVec3& centre) const;
    PxControllerManager* mManager = nullptr;
    PxRigidDynamic* mActor = nullptr;
    PxShape* mShape = nullptr;
    PxExtendedVec3 mPosition;
    PxVec3 mUp{0.0f, 1.0f, 0.0f};
    float mRadius = 0.5f, mHeight = 1.0f, mContactOffset = 0.1f, mSlopeLimit = 0.707f;
    PxUserControllerHitReport* mReport = nullptr;
    void* mUserData = nullptr;
};

// The controllers of one scene; releasing the manager releases them.
class PxControllerManager
{
public:
    void release();
    PxScene& getScene() const { return *mScene; }
    // Null (with a report) for an invalid descriptor.
    PxController* createController(const PxCapsuleControllerDesc& desc);
    uint32_t getNbControllers() const { return static_cast<uint32_t>(mControllers.size()); }
    PxController* getController(uint32_t index) const
    {
        return index < mControllers.size() ? mControllers[index] : nullptr;
    }
    void purgeControllers();
    // The controller whose actor this is, or null.
    PxController* controllerOfActor(const PxRigidActor* actor) const;

private:
    friend PxControllerManager* PxCreateControllerManager(PxScene&);
    friend class PxController;
    explicit PxControllerManager(PxScene& scene) : mScene(&scene) {}
    void Forget(PxController* controller);
    PxScene* mScene;
    std::vector<PxController*> mControllers;
};

PxControllerManager* PxCreateControllerManager(PxScene& scene);
} // namespace physx
