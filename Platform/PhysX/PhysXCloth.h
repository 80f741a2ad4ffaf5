#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysX/PhysX.h"

class btSoftBody;
struct btSoftBodyWorldInfo;

// Cloth: a fabric cooked from a triangle mesh (stretch phases along and across gravity,
// bending across each shared edge, geodesic tethers to the fixed particles) and cloth
// actors made of it, stepped by a scene. The particles live in the cloth's own frame (its
// global pose); moving the frame by a target pose passes its motion on to the particles
// by the inertia scales. Motion constraints keep each particle within a sphere, separation
// constraints outside one; collision spheres and the capsules between pairs of them push
// the particles (and, with virtual particles, points inside the triangles) out. The
// particles are a soft body of the collision library.

namespace physx
{
struct PxClothParticle
{
    PxVec3 pos;
    float invWeight = 0.0f;
};

struct PxClothParticleMotionConstraint
{
    PxVec3 pos;
    float radius = 0.0f;
};

struct PxClothParticleSeparationConstraint
{
    PxVec3 pos;
    float radius = 0.0f;
};

struct PxClothCollisionSphere
{
    PxVec3 pos;
    float radius = 0.0f;
};

namespace PxClothFabricPhaseType
{
enum Enum : uint32_t
{
    eINVALID = 0,
    eVERTICAL = 1,
    eHORIZONTAL = 2,
    eBENDING = 3,
    eSHEARING = 4,
    eCOUNT = 5,
};
}

namespace PxClothFlag
{
enum Enum : uint16_t
{
    eGPU = 1,
    eSWEPT_CONTACT = 2,
    eSCENE_COLLISION = 4,
};
}

struct PxClothStretchConfig
{
    float stiffness = 1.0f;
    float stiffnessMultiplier = 1.0f;
    float compressionLimit = 1.0f;
    float stretchLimit = 1.0f;
};

struct PxClothTetherConfig
{
    float stiffness = 1.0f;
    float stretchLimit = 1.0f;
};

namespace PxClothMeshFlag
{
enum Enum : uint16_t
{
    e16_BIT_INDICES = 2,
};
}

// Points (with their inverse masses in a stream of their own, which may share the points'
// memory) and triangles.
struct PxClothMeshDesc
{
    PxBoundedData points;
    PxBoundedData invMasses;
    PxBoundedData triangles;
    uint16_t flags = 0;
    bool isValid() const;
};

// The constraints of a cloth: per phase, particle pairs with their rest lengths; per
// particle, its tether anchor (a fixed particle) and the tether's length.
class PxClothFabric
{
public:
    struct Constraint
    {
        uint32_t first, second;
        float restLength;
    };
    void release();
    uint32_t getNbParticles() const { return mParticleCount; }
    uint32_t getNbPhases() const;
    const std::vector<Constraint>& getPhase(PxClothFabricPhaseType::Enum type) const { return mPhases[type]; }
    uint32_t getNbTethers() const { return static_cast<uint32_t>(mTetherAnchors.size()); }
    // Per tethered particle: its index, anchor and length.
    const std::vector<uint32_t>& getTetherParticles() const { return mTetherParticles; }
    const std::vector<uint32_t>& getTetherAnchors() const { return mTetherAnchors; }
    const std::vector<float>& getTetherLengths() const { return mTetherLengths; }
    uint32_t getReferenceCount() const { return mReferences; }

private:
    friend class PxClothFabricCooker;
    friend class PxCloth;
    friend PxCloth* PxCreateCloth(PxPhysics&, const PxTransform&, PxClothFabric&, const PxClothParticle*, uint16_t);
    uint32_t mParticleCount = 0;
    uint32_t mReferences = 1;
    std::vector<Constraint> mPhases[PxClothFabricPhaseType::eCOUNT];
    std::vector<uint32_t> mTetherParticles, mTetherAnchors;
    std::vector<float> mTetherLengths;
};

// Cooks a fabric from a mesh description; gravity (in the cloth's frame) tells vertical
// edges from horizontal ones, and geodesic tethers measure along the mesh's edges rather
// than straight.
class PxClothFabricCooker
{
public:
    PxClothFabricCooker(const PxClothMeshDesc& desc, const PxVec3& gravity, bool useGeodesicTether = true);
    bool isValid() const { return mValid; }
    // Null when the description was invalid.
    PxClothFabric* createClothFabric(PxPhysics& physics) const;

private:
    bool mValid = false;
    uint32_t mParticleCount = 0;
    std::vector<PxVec3> mPoints;
    std::vector<float> mInvMasses;
    std::vector<uint32_t> mTriangles;
    PxVec3 mGravity;
    bool mGeodesic = true;
};

// The particle data while locked: current and previous positions (the cloth's frame).
struct PxClothParticleData
{
    PxClothParticle* particles = nullptr;
    PxClothParticle* previousParticles = nullptr;
    void unlock();

private:
    friend class PxCloth;
    friend PxCloth* PxCreateCloth(PxPhysics&, const PxTransform&, PxClothFabric&, const PxClothParticle*, uint16_t);
    class PxCloth* mCloth = nullptr;
};

class PxCloth
{
public:
    void release();
    PxClothFabric* getFabric() const { return mFabric; }
    uint32_t getNbParticles() const { return static_cast<uint32_t>(mParticles.size()); }
    PxScene* getScene() const { return mScene; }
    void* userData = nullptr;

    // Where the frame is, and where the next step moves it to (with inertia).
    PxTransform getGlobalPose() const { return mPose; }
    void setGlobalPose(const PxTransform& pose);
    void setTargetPose(const PxTransform& pose);
    // Positions now and one step ago (null previous: the same as current).
    void setParticles(const PxClothParticle* currentParticles, const PxClothParticle* previousParticles);
    // Current positions and inverse masses, previous positions; answers null while locked.
    PxClothParticleData* lockParticleData();
    // Forgets the particles' motion (the previous positions become the current ones).
    void clearInterpolation();

    void setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config);
    PxClothStretchConfig getStretchConfig(PxClothFabricPhaseType::Enum type) const;
    void setTetherConfig(const PxClothTetherConfig& config) { mTether = config; }
    PxClothTetherConfig getTetherConfig() const { return mTether; }
    void setDampingCoefficient(const PxVec3& d);
    PxVec3 getDampingCoefficient() const { return mDamping; }
    void setLinearInertiaScale(const PxVec3& s) { mLinearInertia = s; }
    PxVec3 getLinearInertiaScale() const { return mLinearInertia; }
    void setAngularInertiaScale(const PxVec3& s) { mAngularInertia = s; }
    PxVec3 getAngularInertiaScale() const { return mAngularInertia; }
    void setFrictionCoefficient(float f);
    float getFrictionCoefficient() const { return mFriction; }
    void setCollisionMassScale(float s) { mCollisionMassScale = s; }
    float getCollisionMassScale() const { return mCollisionMassScale; }
    void setClothFlag(PxClothFlag::Enum flag, bool value);
    uint16_t getClothFlags() const { return mFlags; }
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    uint8_t getActorFlags() const { return mActorFlags; }
    // Solver iterations per second.
    void setSolverFrequency(float frequency);
    float getSolverFrequency() const { return mSolverFrequency; }
    void setSleepLinearVelocity(float threshold) { mSleepVelocity = threshold; }
    float getSleepLinearVelocity() const { return mSleepVelocity; }
    bool isSleeping() const { return mSleeping; }
    void wakeUp();

    // One constraint per particle; null removes them.
    void setMotionConstraints(const PxClothParticleMotionConstraint* constraints);
    bool getMotionConstraints(PxClothParticleMotionConstraint* constraints) const;
    uint32_t getNbMotionConstraints() const { return static_cast<uint32_t>(mMotion.size()); }
    void setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints);
    uint32_t getNbSeparationConstraints() const { return static_cast<uint32_t>(mSeparation.size()); }

    // Spheres in the cloth's frame (at most 32); capsules join two of them.
    void setCollisionSpheres(const PxClothCollisionSphere* spheres, uint32_t count);
    uint32_t getNbCollisionSpheres() const { return static_cast<uint32_t>(mSpheres.size()); }
    void getCollisionData(PxClothCollisionSphere* spheres, uint32_t* capsules) const;
    // Refused (false) for an index past the spheres.
    bool addCollisionCapsule(uint32_t first, uint32_t second);
    uint32_t getNbCollisionCapsules() const { return static_cast<uint32_t>(mCapsules.size() / 2); }

    // Points inside triangles that collide too: four indices each (three particles and a
    // weight triple), and the weight triples.
    void setVirtualParticles(uint32_t numVirtualParticles, const uint32_t* indices, uint32_t numWeights,
                             const PxVec3* weights);
    uint32_t getNbVirtualParticles() const { return static_cast<uint32_t>(mVirtualIndices.size() / 4); }
    uint32_t getNbVirtualParticleWeights() const { return static_cast<uint32_t>(mVirtualWeights.size()); }

    // World bounds of the particles, scaled about their centre by inflation.
    PxBounds3 getWorldBounds(float inflation = 1.01f) const;

    // One step of dt (the scene runs it).
    void Step(float dt);

private:
    friend PxCloth* PxCreateCloth(PxPhysics&, const PxTransform&, PxClothFabric&, const PxClothParticle*, uint16_t);
    friend class PxScene;
    friend struct PxClothParticleData;
    PxCloth() = default;
    ~PxCloth();
    void BuildSoftBody();
    void ApplyStiffness();
    void ApplyFrame(float dt);
    void ProjectConstraints(float dt);
    void BuildTetherTable();
    // The positions (current and previous) out of the soft body; with a sleep velocity,
    // also whether the cloth is still.
    void CopyFromSoftBody(float dt);
    void CopyToSoftBody(bool keepVelocity);

    PxPhysics* mOwner = nullptr;
    PxScene* mScene = nullptr;
    PxClothFabric* mFabric = nullptr;
    PxTransform mPose;
    PxTransform mTarget;
    bool mHasTarget = false;
    PxVec3 mFrameVelocity, mFrameAngularVelocity;
    std::vector<PxClothParticle> mParticles, mPrevious;
    PxClothParticleData mLock;
    bool mLocked = false;
    PxClothStretchConfig mStretch[PxClothFabricPhaseType::eCOUNT];
    PxClothTetherConfig mTether;
    PxVec3 mDamping;
    PxVec3 mLinearInertia{1.0f, 1.0f, 1.0f}, mAngularInertia{1.0f, 1.0f, 1.0f};
    float mFriction = 0.0f;
    float mCollisionMassScale = 0.0f;
    uint16_t mFlags = 0;
    uint8_t mActorFlags = 0;
    float mSolverFrequency = 60.0f;
    float mSleepVelocity = 0.0f;
    float mStillTime = 0.0f;
    bool mSleeping = false;
    std::vector<PxClothParticleMotionConstraint> mMotion;
    std::vector<PxClothParticleSeparationConstraint> mSeparation;
    std::vector<PxClothCollisionSphere> mSpheres;
    std::vector<uint32_t> mCapsules;
    std::vector<uint32_t> mVirtualIndices;
    std::vector<PxVec3> mVirtualWeights;
    btSoftBodyWorldInfo* mWorldInfo = nullptr;
    btSoftBody* mBody = nullptr;
    // Per particle, its tether's anchor slot (kNoTether: none) and length; the anchors
    // (fixed particles) once each, and their positions when the step's projection starts.
    static constexpr uint32_t kNoTether = 0xFFFFFFFFu;
    std::vector<uint32_t> mTetherSlot;
    std::vector<float> mTetherLength;
    std::vector<uint32_t> mTetherAnchors;
    std::vector<PxVec3> mAnchorPositions;
    // The step's particle lanes, kept to spare allocations.
    std::vector<float> mScratch;
    std::vector<uint32_t> mScratchFree;
    // The free lane is out of date (a mass changed); whether the anchor lanes were filled,
    // and with which stretch limit.
    bool mLanesStale = true;
    bool mAnchorLanesFilled = false;
    float mAnchorLaneStretch = 0.0f;
};

// Null (with a report) when the particles are not the fabric's count.
PxCloth* PxCreateCloth(PxPhysics& physics, const PxTransform& globalPose, PxClothFabric& fabric,
                       const PxClothParticle* particles, uint16_t flags);
} // namespace physx
