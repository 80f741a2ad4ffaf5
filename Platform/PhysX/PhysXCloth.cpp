/*
 * Turns a triangle mesh into distance constraints and tethers, runs them as links of a btSoftBody,
 * and corrects the result with tethers and collision shapes. The cooker checks and copies the mesh
 * and createClothFabric derives the constraints; PxCreateCloth then takes a reference on that
 * fabric and builds the body from it. StepCloths calls Step on each cloth of a scene, which
 * applies the frame's motion, predicts, solves the links, projects the remaining constraints and
 * copies positions back. Particle state therefore exists twice, in mParticles and mPrevious and in
 * the body's nodes under the same index, and edits to the arrays reach the solver through
 * CopyToSoftBody. Particle positions are in the cloth's own frame, with mPose mapping them to the
 * world.
 */
#include "Platform/PhysX/PhysXCloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <queue>
#include <utility>

#include <BulletSoftBody/btSoftBody.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/PhysX/PhysXInternal.h"

// Cloth over the collision library's soft bodies: the fabric's constraints become links
// of three materials (vertical, horizontal, bending), and the kit's own constraints
// (frame inertia, tethers, collision shapes, separation and motion constraints) are
// projected onto the soft body's positions after its solver ran.

namespace physx
{
namespace
{
// The largest finite float. A separation or motion radius has to be below it to take effect, and
// getWorldBounds starts its empty box from it.
constexpr float kUnconstrained = 3.4028235e38f;
// Sizes the fixed array in StepShapes. setCollisionSpheres cuts its input to this number, which is
// what keeps the copy in ProjectConstraints within the array.
constexpr uint32_t kMaxCollisionSpheres = 32;
// How long a cloth must stay below its sleep velocity before it sleeps.
constexpr float kSleepAfter = 0.4f;

// Strides are in bytes, and a stride of 0 means the elements are packed at defaultStride. The
// index is not checked here, so callers must stay below the data's count.
template <class T>
const T& Read(const PxBoundedData& data, uint32_t index, uint32_t defaultStride)
{
    const uint32_t stride = data.stride != 0 ? data.stride : defaultStride;
    return *reinterpret_cast<const T*>(static_cast<const uint8_t*>(data.data) + size_t(index) * stride);
}

// Reads one corner of a triangle from 16 or 32 bit indices and widens it to 32 bits. With packed
// 16 bit indices, corner 1 of triangle 2 is at byte 2 * 6 + 1 * 2 = 14.
uint32_t TriangleIndex(const PxClothMeshDesc& desc, uint32_t triangle, uint32_t corner)
{
    const bool small = (desc.flags & PxClothMeshFlag::e16_BIT_INDICES) != 0;
    const uint32_t stride = desc.triangles.stride != 0 ? desc.triangles.stride : (small ? 6u : 12u);
    const uint8_t* at = static_cast<const uint8_t*>(desc.triangles.data) + size_t(triangle) * stride;
    if (small)
    {
        uint16_t v;
        // Copied rather than dereferenced, because a caller's stride may leave the index
        // unaligned.
        std::memcpy(&v, at + corner * 2, sizeof(v));
        return v;
    }
    uint32_t v;
    std::memcpy(&v, at + corner * 4, sizeof(v));
    return v;
}

// Pushes p out of the sphere (centre, radius); answers whether it moved.
bool PushOutOfSphere(PxVec3& p, const PxVec3& centre, float radius)
{
    const PxVec3 d = p - centre;
    const float d2 = d.magnitudeSquared();
    // A point exactly on the surface counts as outside, so a radius of 0 moves nothing.
    if (d2 >= radius * radius)
        return false;
    const float length = std::sqrt(d2);
    // Scales the offset up to the radius: 1 away from the centre of a sphere of radius 2, the
    // offset is doubled. At the centre itself there is no direction to scale and the division
    // would blow up, so the point goes out along +Y.
    p = length > 1e-9f ? centre + d * (radius / length) : centre + PxVec3(0.0f, radius, 0.0f);
    return true;
}

// The nearest point on the capsule's axis (with its radius there; the radius runs
// linearly from one sphere to the other).
void CapsuleAxisPoint(const PxClothCollisionSphere& a, const PxClothCollisionSphere& b, const PxVec3& p, PxVec3& centre,
                      float& radius)
{
    const PxVec3 axis = b.pos - a.pos;
    const float length2 = axis.magnitudeSquared();
    // The projection of p on the axis as a fraction of its length. Two spheres at the same place
    // give t = 0, which reduces the capsule to sphere a instead of dividing by zero.
    float t = length2 > 0.0f ? (p - a.pos).dot(axis) / length2 : 0.0f;
    // Beyond either end the nearest point is the end sphere's centre. With a at x = 0, radius 1,
    // and b at x = 4, radius 3, a point at x = 1 gives t = 0.25, centre x = 1 and radius 1.5.
    t = std::clamp(t, 0.0f, 1.0f);
    centre = a.pos + axis * t;
    radius = a.radius + (b.radius - a.radius) * t;
}
} // namespace

// ------------------------------------------------------------------ fabric

bool PxClothMeshDesc::isValid() const
{
    // Presence is tested before anything is read, since the index check below walks the triangle
    // data.
    if (points.count == 0 || points.data == nullptr || triangles.count == 0 || triangles.data == nullptr)
        return false;
    if (points.stride != 0 && points.stride < sizeof(PxVec3))
        return false;
    // Inverse masses are optional, but if given there must be one for every point, because the
    // cooker reads them by point index.
    if (invMasses.data != nullptr && invMasses.count < points.count)
        return false;
    // Every corner is checked here because the cooker and createClothFabric later index the points
    // with these values without testing them again.
    for (uint32_t t = 0; t < triangles.count; ++t)
        for (uint32_t c = 0; c < 3; ++c)
            if (TriangleIndex(*this, t, c) >= points.count)
                return false;
    return true;
}

// Counts the constraint lists that hold something, not the phase types. A single triangle, for
// example, has no bending pair, so its bending list adds nothing.
uint32_t PxClothFabric::getNbPhases() const
{
    uint32_t count = 0;
    for (const auto& phase : mPhases)
        count += phase.empty() ? 0u : 1u;
    return count;
}

void PxClothFabric::release()
{
    // Each cloth made from the fabric holds a reference, so an earlier release just gives one up
    // and the fabric lives on until the last holder lets go.
    if (mReferences > 1)
    {
        --mReferences;
        return;
    }
    // The object was built by placement new in a block from KitAllocate, so it is destroyed by
    // hand and the block goes back through KitFree; a plain delete would not match.
    this->~PxClothFabric();
    KitFree(this);
}

// Copies everything it needs, so the mesh description need not outlive the constructor. mValid is
// set at the very end, after all points and indices were taken in, and createClothFabric answers
// null while it is false.
PxClothFabricCooker::PxClothFabricCooker(const PxClothMeshDesc& desc, const PxVec3& gravity, bool useGeodesicTether)
    : mGravity(gravity), mGeodesic(useGeodesicTether)
{
    if (!desc.isValid())
        return;
    mParticleCount = desc.points.count;
    mPoints.resize(mParticleCount);
    // Without mass data every particle is free with inverse mass 1, so there is no fixed particle
    // and the fabric gets no tethers.
    mInvMasses.assign(mParticleCount, 1.0f);
    for (uint32_t i = 0; i < mParticleCount; ++i)
    {
        mPoints[i] = Read<PxVec3>(desc.points, i, sizeof(PxVec3));
        if (!mPoints[i].isFinite())
            return;
        if (desc.invMasses.data != nullptr)
            mInvMasses[i] = Read<float>(desc.invMasses, i, sizeof(float));
    }
    mTriangles.reserve(size_t(desc.triangles.count) * 3);
    for (uint32_t t = 0; t < desc.triangles.count; ++t)
    {
        const uint32_t a = TriangleIndex(desc, t, 0), b = TriangleIndex(desc, t, 1), c = TriangleIndex(desc, t, 2);
        // Degenerate triangles add no constraint.
        if (a == b || b == c || a == c)
            continue;
        mTriangles.insert(mTriangles.end(), {a, b, c});
    }
    // A mesh whose triangles were all degenerate leaves nothing to constrain and counts as
    // invalid.
    mValid = !mTriangles.empty();
}

// Builds the fabric in three passes: collect the edges, turn them into stretch and bending
// constraints, then find each free particle's tether. Returns null for an invalid mesh or when the
// allocation fails.
PxClothFabric* PxClothFabricCooker::createClothFabric(PxPhysics&) const
{
    if (!mValid)
        return nullptr;
    void* block = KitAllocate(sizeof(PxClothFabric));
    if (block == nullptr)
        return nullptr;
    auto* fabric = new (block) PxClothFabric();
    fabric->mParticleCount = mParticleCount;

    // Edges, each with the third corners of the triangles that share it.
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> edges;
    for (size_t t = 0; t + 2 < mTriangles.size(); t += 3)
        for (int e = 0; e < 3; ++e)
        {
            const uint32_t a = mTriangles[t + e], b = mTriangles[t + (e + 1) % 3], c = mTriangles[t + (e + 2) % 3];
            // The key is ordered low to high, so triangles sharing an edge meet in one entry
            // whatever their winding. For triangles (0,1,2) and (2,1,3) the entry (1,2) collects
            // corners 0 and 3, which later gives the bending pair 0-3.
            edges[{std::min(a, b), std::max(a, b)}].push_back(c);
        }
    const float gravityLength = mGravity.magnitude();
    // Without gravity there is no vertical direction, and all edges then go to the horizontal
    // phase.
    const PxVec3 down = gravityLength > 0.0f ? mGravity * (1.0f / gravityLength) : PxVec3();
    std::vector<std::vector<std::pair<uint32_t, float>>> neighbours(mParticleCount);
    std::map<std::pair<uint32_t, uint32_t>, bool> bends;
    for (const auto& [key, corners] : edges)
    {
        const PxVec3 d = mPoints[key.second] - mPoints[key.first];
        const float length = d.magnitude();
        // 0.7071 is the cosine of 45 degrees: an edge closer to gravity than that is vertical, up
        // or down alike because of fabs. With gravity along -Y, edge (1,2,0) has a dot product of
        // size 2 against 0.7071 * 2.236 = 1.58, so it is vertical. Zero-length edges count as
        // horizontal.
        const bool vertical = gravityLength > 0.0f && length > 0.0f && std::fabs(d.dot(down)) > 0.7071f * length;
        fabric->mPhases[vertical ? PxClothFabricPhaseType::eVERTICAL : PxClothFabricPhaseType::eHORIZONTAL].push_back(
            {key.first, key.second, length});
        // Kept in both directions so that the geodesic search can walk an edge from either end.
        neighbours[key.first].push_back({key.second, length});
        neighbours[key.second].push_back({key.first, length});
        // Bending: across the edge, between the corners of the two triangles beside it.
        for (size_t i = 0; i < corners.size(); ++i)
            for (size_t j = i + 1; j < corners.size(); ++j)
            {
                const uint32_t p = std::min(corners[i], corners[j]), q = std::max(corners[i], corners[j]);
                // Skips a pair that is one and the same corner (two triangles over the same three
                // points), a pair already joined by an edge, and a pair already recorded through
                // another edge. The emplace comes last because it records the pair as a side
                // effect.
                if (p == q || edges.count({p, q}) != 0 || !bends.emplace(std::make_pair(p, q), true).second)
                    continue;
                fabric->mPhases[PxClothFabricPhaseType::eBENDING].push_back(
                    {p, q, (mPoints[q] - mPoints[p]).magnitude()});
            }
    }

    // Tethers: each free particle to its nearest fixed one, along the edges (geodesic)
    // or straight.
    std::vector<uint32_t> fixed;
    // The negated test also treats a negative or NaN inverse mass as fixed. If none is fixed, the
    // whole tether pass is skipped.
    for (uint32_t i = 0; i < mParticleCount; ++i)
        if (!(mInvMasses[i] > 0.0f))
            fixed.push_back(i);
    if (!fixed.empty())
    {
        std::vector<float> distance(mParticleCount, std::numeric_limits<float>::infinity());
        std::vector<uint32_t> anchor(mParticleCount, 0xFFFFFFFFu);
        if (mGeodesic)
        {
            using Entry = std::pair<float, uint32_t>;
            // A shortest-path search started from all fixed particles at once, so one run yields
            // each particle's nearest anchor. std::greater puts the smallest distance on top.
            std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
            for (uint32_t f : fixed)
            {
                distance[f] = 0.0f;
                anchor[f] = f;
                open.push({0.0f, f});
            }
            while (!open.empty())
            {
                const auto [d, at] = open.top();
                open.pop();
                // A particle is pushed again whenever a shorter way is found, and the older
                // entries stay in the queue. Those carry a larger distance than the recorded one
                // and are dropped here.
                if (d > distance[at])
                    continue;
                for (const auto& [next, length] : neighbours[at])
                {
                    const float through = d + length;
                    if (through < distance[next])
                    {
                        distance[next] = through;
                        // The anchor is handed on along the path, so it names the fixed particle
                        // where the shortest path began.
                        anchor[next] = anchor[at];
                        open.push({through, next});
                    }
                }
            }
        }
        else
        {
            // Compares each particle with each fixed one. The strict comparison keeps the
            // lowest-numbered anchor when two are equally far.
            for (uint32_t i = 0; i < mParticleCount; ++i)
                for (uint32_t f : fixed)
                {
                    const float d = (mPoints[i] - mPoints[f]).magnitude();
                    if (d < distance[i])
                    {
                        distance[i] = d;
                        anchor[i] = f;
                    }
                }
        }
        for (uint32_t i = 0; i < mParticleCount; ++i)
        {
            // Fixed particles need no tether. In the geodesic search, a piece of mesh not
            // connected to any fixed particle is never reached, keeps the empty anchor and stays
            // untethered.
            if (!(mInvMasses[i] > 0.0f) || anchor[i] == 0xFFFFFFFFu)
                continue;
            fabric->mTetherParticles.push_back(i);
            fabric->mTetherAnchors.push_back(anchor[i]);
            // The three tether lists are parallel: one index gives the particle, its anchor and
            // the distance between them at cooking time.
            fabric->mTetherLengths.push_back(distance[i]);
        }
    }
    return fabric;
}

// ------------------------------------------------------------------ cloth

PxCloth* PxCreateCloth(PxPhysics& physics, const PxTransform& globalPose, PxClothFabric& fabric,
                       const PxClothParticle* particles, uint16_t flags)
{
    // The fabric alone says how many particles are read, so the caller's array must hold at least
    // getNbParticles() entries.
    if (particles == nullptr || fabric.getNbParticles() == 0)
    {
        KitReport(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxCreateCloth: no particles");
        return nullptr;
    }
    // Checked before allocating, so a refusal leaves neither a block to free nor a reference to
    // give back.
    for (uint32_t i = 0; i < fabric.getNbParticles(); ++i)
        if (!particles[i].pos.isFinite() || !std::isfinite(particles[i].invWeight))
        {
            KitReport(PxErrorCode::eINVALID_PARAMETER, __FILE__, __LINE__, "PxCreateCloth: a particle is not finite");
            return nullptr;
        }
    void* block = KitAllocate(sizeof(PxCloth));
    if (block == nullptr)
        return nullptr;
    auto* cloth = new (block) PxCloth();
    cloth->mOwner = &physics;
    cloth->mFabric = &fabric;
    // Matched by the fabric's release in PxCloth::release, so the caller may drop its own
    // reference while the cloth is in use.
    ++fabric.mReferences;
    // Normalized because the conjugate is used as the inverse rotation later, which holds for unit
    // quaternions.
    cloth->mPose = PxTransform(globalPose.p, globalPose.q.getNormalized());
    cloth->mFlags = flags;
    cloth->mParticles.assign(particles, particles + fabric.getNbParticles());
    cloth->mPrevious = cloth->mParticles;
    // The lock data needs the way back to its cloth so that unlock can hand the edits to the
    // solver.
    cloth->mLock.mCloth = cloth;
    // Must come after the particles and the fabric are set, since nodes, links and the tether
    // table are all made from them.
    cloth->BuildSoftBody();
    return cloth;
}

PxCloth::~PxCloth()
{
    // The body keeps a pointer to the world info, so the body goes first.
    delete mBody;
    delete mWorldInfo;
}

void PxCloth::release()
{
    // Leaves the scene first, otherwise its list would keep a pointer to freed memory and
    // StepCloths would follow it.
    if (mScene != nullptr)
        mScene->removeActor(*this);
    // Taken out before the destructor runs, because the member cannot be read afterwards. The
    // fabric is released last, and this may destroy it if no one else holds it.
    PxClothFabric* fabric = mFabric;
    this->~PxCloth();
    KitFree(this);
    if (fabric != nullptr)
        fabric->release();
}

void PxCloth::BuildSoftBody()
{
    mWorldInfo = new btSoftBodyWorldInfo();
    // Starts at zero; Step writes the gravity, turned into the cloth's frame, before each
    // prediction.
    mWorldInfo->m_gravity.setValue(0, 0, 0);
    const size_t n = mParticles.size();
    std::vector<btVector3> positions(n);
    std::vector<btScalar> masses(n);
    for (size_t i = 0; i < n; ++i)
    {
        positions[i] = ToBullet(mParticles[i].pos);
        // The soft body takes masses, not inverse masses, and reads a mass of 0 as fixed. An
        // inverse weight of 4 becomes a mass of 0.25.
        masses[i] = mParticles[i].invWeight > 0.0f ? 1.0f / mParticles[i].invWeight : 0.0f;
    }
    // Nodes are created in particle order, so node i is particle i throughout this class.
    mBody = new btSoftBody(mWorldInfo, static_cast<int>(n), positions.data(), masses.data());
    // One material per phase: vertical, horizontal, bending (the default material first).
    while (mBody->m_materials.size() < 1 + 3)
        mBody->appendMaterial();
    const PxClothFabricPhaseType::Enum phases[3] = {PxClothFabricPhaseType::eVERTICAL,
                                                    PxClothFabricPhaseType::eHORIZONTAL,
                                                    PxClothFabricPhaseType::eBENDING};
    // The phase's place in the array picks its material, 1 + p. The links are appended in exactly
    // this order, and the rest length loop below counts through them the same way, so both loops
    // must change together.
    for (int p = 0; p < 3; ++p)
        for (const PxClothFabric::Constraint& c : mFabric->getPhase(phases[p]))
            mBody->appendLink(static_cast<int>(c.first), static_cast<int>(c.second), mBody->m_materials[1 + p], false);
    mBody->m_cfg.piterations = 1;
    mBody->m_cfg.kDP = 0.0f;
    // Sets rest lengths from the current node positions, so it has to run before they are
    // overwritten below.
    mBody->updateConstants();
    // The fabric's rest lengths, not whatever the particles are at now.
    size_t link = 0;
    for (int p = 0; p < 3; ++p)
        for (const PxClothFabric::Constraint& c : mFabric->getPhase(phases[p]))
        {
            btSoftBody::Link& l = mBody->m_links[static_cast<int>(link++)];
            l.m_rl = c.restLength;
            // The solver works with the squared rest length, so both values must be set together:
            // 0.5 goes with 0.25.
            l.m_c1 = c.restLength * c.restLength;
        }
    // Appending nodes and links raised this flag. Left up, the next predictMotion would call
    // updateConstants again and replace the rest lengths just written.
    mBody->m_bUpdateRtCst = false;
    // Needs the links and materials to exist. It recomputes the link constants from masses and
    // stiffness and leaves the rest lengths alone.
    ApplyStiffness();
    BuildTetherTable();
}

// Copies the stretch settings into the phase materials. The link constant is the sum of the two
// inverse masses divided by the stiffness, so it must be recomputed for a change to take effect.
void PxCloth::ApplyStiffness()
{
    if (mBody == nullptr)
        return;
    const PxClothFabricPhaseType::Enum phases[3] = {PxClothFabricPhaseType::eVERTICAL,
                                                    PxClothFabricPhaseType::eHORIZONTAL,
                                                    PxClothFabricPhaseType::eBENDING};
    for (int p = 0; p < 3; ++p)
    {
        // A stiffness of 0 would divide by zero in the link constants.
        mBody->m_materials[1 + p]->m_kLST = std::clamp(mStretch[phases[p]].stiffness, 1e-6f, 1.0f);
    }
    mBody->updateLinkConstants();
}

// A teleport: dropping the pending target and the frame velocities makes the next ApplyFrame see
// no change of motion, so the cloth is not flung by the jump. setTargetPose is the way to move it
// with inertia.
void PxCloth::setGlobalPose(const PxTransform& pose)
{
    mPose = PxTransform(pose.p, pose.q.getNormalized());
    mHasTarget = false;
    mFrameVelocity = mFrameAngularVelocity = PxVec3();
    wakeUp();
}

void PxCloth::setTargetPose(const PxTransform& pose)
{
    const PxTransform target(pose.p, pose.q.getNormalized());
    // An exact comparison, so setting the same pose again does not restart the sleep timer. The
    // target itself is recorded either way, and the next Step uses it up.
    if (!(target.p == mPose.p) || target.q.x != mPose.q.x || target.q.y != mPose.q.y || target.q.z != mPose.q.z ||
        target.q.w != mPose.q.w)
        wakeUp();
    mTarget = target;
    mHasTarget = true;
}

// Writes the particle arrays into the nodes. unlock keeps the velocities, while setParticles and
// clearInterpolation zero them because their positions start a new motion.
void PxCloth::CopyToSoftBody(bool keepVelocity)
{
    if (mBody == nullptr)
        return;
    for (size_t i = 0; i < mParticles.size(); ++i)
    {
        btSoftBody::Node& node = mBody->m_nodes[static_cast<int>(i)];
        node.m_x = ToBullet(mParticles[i].pos);
        node.m_q = ToBullet(mPrevious[i].pos);
        // Anything not above zero becomes 0, the soft body's sign for a fixed node.
        const float im = mParticles[i].invWeight > 0.0f ? mParticles[i].invWeight : 0.0f;
        if (im != node.m_im)
        {
            mBody->setMass(static_cast<int>(i), im > 0.0f ? 1.0f / im : 0.0f);
            // The mask of free particles is built from the nodes' inverse masses, so
            // ProjectConstraints must rebuild it after a change.
            mLanesStale = true;
        }
        if (!keepVelocity)
            node.m_v.setValue(0, 0, 0);
    }
    // The link constants contain the inverse masses of both ends.
    mBody->updateLinkConstants();
}

// Brings the step's result back: m_x is the new position and m_q the one the step began with.
void PxCloth::CopyFromSoftBody(float dt)
{
    const btSoftBody::Node* nodes = &mBody->m_nodes[0];
    PxClothParticle* particles = mParticles.data();
    PxClothParticle* previous = mPrevious.data();
    const size_t n = mParticles.size();
    // Without a positive sleep velocity the cloth cannot fall asleep, so the speed is not
    // measured.
    if (!(mSleepVelocity > 0.0f))
    {
        for (size_t i = 0; i < n; ++i)
        {
            particles[i].pos = FromBullet(nodes[i].m_x);
            previous[i].pos = FromBullet(nodes[i].m_q);
        }
        return;
    }
    // The fastest particle tells whether the cloth is still, in the same pass.
    float fastest = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        particles[i].pos = FromBullet(nodes[i].m_x);
        previous[i].pos = FromBullet(nodes[i].m_q);
        // Squared speeds are compared with the squared threshold, which saves a root per particle.
        // The speeds are relative to the cloth's frame.
        fastest = std::max(fastest, nodes[i].m_v.length2());
    }
    if (fastest < mSleepVelocity * mSleepVelocity)
    {
        // Still time adds up over consecutive quiet steps and one faster step clears it. At 60
        // steps a second, 0.4 seconds is about 24 quiet steps.
        mStillTime += dt;
        mSleeping = mStillTime >= kSleepAfter;
    }
    else
    {
        mStillTime = 0.0f;
    }
}

// Both arrays must hold one entry per particle. An entry whose position is not finite is skipped
// and the particle keeps its old value.
void PxCloth::setParticles(const PxClothParticle* current, const PxClothParticle* previous)
{
    if (current == nullptr)
        return;
    for (size_t i = 0; i < mParticles.size(); ++i)
        if (current[i].pos.isFinite())
            mParticles[i] = current[i];
    for (size_t i = 0; i < mPrevious.size(); ++i)
    {
        // Without previous particles the current ones are used, which is why mParticles is updated
        // first; previous and current then agree.
        const PxClothParticle& from = previous != nullptr ? previous[i] : mParticles[i];
        if (from.pos.isFinite())
            mPrevious[i] = from;
    }
    CopyToSoftBody(false);
    wakeUp();
}

// Hands out pointers to the live arrays, not copies. One lock at a time: a second call gets null
// until unlock, and Step leaves the cloth alone meanwhile.
PxClothParticleData* PxCloth::lockParticleData()
{
    if (mLocked)
        return nullptr;
    mLocked = true;
    mLock.particles = mParticles.data();
    mLock.previousParticles = mPrevious.data();
    return &mLock;
}

void PxClothParticleData::unlock()
{
    // A repeated unlock does nothing.
    if (mCloth == nullptr || !mCloth->mLocked)
        return;
    mCloth->mLocked = false;
    // What the caller wrote goes to the solver (positions that are not finite are not).
    for (size_t i = 0; i < mCloth->mParticles.size(); ++i)
        if (!mCloth->mParticles[i].pos.isFinite())
            mCloth->mParticles[i].pos = FromBullet(mCloth->mBody->m_nodes[static_cast<int>(i)].m_x);
    // Velocities are kept, so editing a few particles does not stop the rest of the cloth.
    mCloth->CopyToSoftBody(true);
}

// Brings the cloth to rest where it is: previous positions equal current ones, and both node and
// frame velocities are zero.
void PxCloth::clearInterpolation()
{
    mPrevious = mParticles;
    mFrameVelocity = mFrameAngularVelocity = PxVec3();
    CopyToSoftBody(false);
}

void PxCloth::setStretchConfig(PxClothFabricPhaseType::Enum type, const PxClothStretchConfig& config)
{
    if (type >= PxClothFabricPhaseType::eCOUNT)
        return;
    mStretch[type] = config;
    ApplyStiffness();
}

PxClothStretchConfig PxCloth::getStretchConfig(PxClothFabricPhaseType::Enum type) const
{
    return type < PxClothFabricPhaseType::eCOUNT ? mStretch[type] : PxClothStretchConfig();
}

void PxCloth::setDampingCoefficient(const PxVec3& d)
{
    mDamping = d;
    // The soft body has one damping factor for all axes, so the largest component is used: (0.1,
    // 0.3, 0.2) gives 0.3. mDamping keeps the vector as it was set.
    if (mBody != nullptr)
        mBody->m_cfg.kDP = std::clamp(std::max(d.x, std::max(d.y, d.z)), 0.0f, 1.0f);
}

void PxCloth::setFrictionCoefficient(float f)
{
    mFriction = f;
    // Only the solver's copy is limited to 0..1; mFriction keeps the caller's value.
    if (mBody != nullptr)
        mBody->m_cfg.kDF = std::clamp(f, 0.0f, 1.0f);
}

void PxCloth::setClothFlag(PxClothFlag::Enum flag, bool value)
{
    mFlags = static_cast<uint16_t>(value ? (mFlags | flag) : (mFlags & ~flag));
}

void PxCloth::setActorFlag(PxActorFlag::Enum flag, bool value)
{
    mActorFlags = static_cast<uint8_t>(value ? (mActorFlags | flag) : (mActorFlags & ~flag));
    // Step reads the gravity flag, and a sleeping cloth without a target returns before that
    // point, so it is woken to notice the change.
    wakeUp();
}

void PxCloth::setSolverFrequency(float frequency)
{
    // Kept finite and at least 1, since Step multiplies it by the step and converts the product to
    // an integer.
    mSolverFrequency = std::isfinite(frequency) ? std::max(frequency, 1.0f) : 1.0f;
}

// Both values are reset together: with the old still time left in place, a single quiet step could
// put the cloth back to sleep.
void PxCloth::wakeUp()
{
    mSleeping = false;
    mStillTime = 0.0f;
}

// Null removes the constraints; otherwise the array is copied and must hold one entry per
// particle, because ProjectConstraints indexes it by particle.
void PxCloth::setMotionConstraints(const PxClothParticleMotionConstraint* constraints)
{
    if (constraints == nullptr)
    {
        mMotion.clear();
        return;
    }
    mMotion.assign(constraints, constraints + mParticles.size());
}

// False when no constraints are set, with the buffer left untouched. The buffer needs room for one
// entry per particle.
bool PxCloth::getMotionConstraints(PxClothParticleMotionConstraint* constraints) const
{
    if (mMotion.empty() || constraints == nullptr)
        return false;
    std::copy(mMotion.begin(), mMotion.end(), constraints);
    return true;
}

// Same rules as setMotionConstraints: null clears, otherwise one entry per particle is copied.
void PxCloth::setSeparationConstraints(const PxClothParticleSeparationConstraint* constraints)
{
    if (constraints == nullptr)
    {
        mSeparation.clear();
        return;
    }
    mSeparation.assign(constraints, constraints + mParticles.size());
}

void PxCloth::setCollisionSpheres(const PxClothCollisionSphere* spheres, uint32_t count)
{
    count = std::min(count, kMaxCollisionSpheres);
    // A null pointer gives an empty range and so clears the spheres, whatever the count says.
    mSpheres.assign(spheres, spheres + (spheres != nullptr ? count : 0u));
    // Capsules past the spheres that are left go with them.
    std::vector<uint32_t> kept;
    // Capsules are stored flat as pairs of sphere indices. Going from four spheres to two keeps
    // capsule (0,1) but drops (1,3), whose second sphere is gone.
    for (size_t i = 0; i + 1 < mCapsules.size(); i += 2)
        if (mCapsules[i] < mSpheres.size() && mCapsules[i + 1] < mSpheres.size())
            kept.insert(kept.end(), {mCapsules[i], mCapsules[i + 1]});
    mCapsules.swap(kept);
    wakeUp();
}

// Either pointer may be null to skip that part. The capsule buffer needs two entries per capsule.
void PxCloth::getCollisionData(PxClothCollisionSphere* spheres, uint32_t* capsules) const
{
    if (spheres != nullptr)
        std::copy(mSpheres.begin(), mSpheres.end(), spheres);
    if (capsules != nullptr)
        std::copy(mCapsules.begin(), mCapsules.end(), capsules);
}

bool PxCloth::addCollisionCapsule(uint32_t first, uint32_t second)
{
    // The spheres must be set before the capsules that name them. These indices go into StepShapes
    // unchecked, so the test here and the filter in setCollisionSpheres keep them in range.
    if (first >= mSpheres.size() || second >= mSpheres.size())
        return false;
    mCapsules.insert(mCapsules.end(), {first, second});
    return true;
}

void PxCloth::setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t numWeights, const PxVec3* weights)
{
    mVirtualIndices.clear();
    // Stored before the entries are read, because an entry is checked against the number of
    // weights.
    mVirtualWeights.assign(weights, weights + (weights != nullptr ? numWeights : 0u));
    if (indices == nullptr)
        return;
    // Entries naming a particle or a weight that does not exist are left out.
    for (uint32_t i = 0; i < count; ++i)
    {
        // Four numbers per entry: three particle indices, then the index of their weight triple.
        // CollideVirtualParticles uses them without further checks.
        const uint32_t* entry = indices + size_t(i) * 4;
        if (entry[0] >= mParticles.size() || entry[1] >= mParticles.size() || entry[2] >= mParticles.size() ||
            entry[3] >= mVirtualWeights.size())
            continue;
        mVirtualIndices.insert(mVirtualIndices.end(), entry, entry + 4);
    }
}

PxBounds3 PxCloth::getWorldBounds(float inflation) const
{
    PxBounds3 bounds;
    if (mParticles.empty())
    {
        // With no particles the box shrinks to the cloth's position rather than staying inside
        // out.
        bounds.minimum = bounds.maximum = mPose.p;
        return bounds;
    }
    // Starts inside out, so the first particle sets both corners.
    bounds.minimum = PxVec3(kUnconstrained, kUnconstrained, kUnconstrained);
    bounds.maximum = -bounds.minimum;
    for (const PxClothParticle& particle : mParticles)
    {
        const PxVec3 p = mPose.transform(particle.pos);
        bounds.minimum = PxVec3(std::min(bounds.minimum.x, p.x), std::min(bounds.minimum.y, p.y),
                                std::min(bounds.minimum.z, p.z));
        bounds.maximum = PxVec3(std::max(bounds.maximum.x, p.x), std::max(bounds.maximum.y, p.y),
                                std::max(bounds.maximum.z, p.z));
    }
    const PxVec3 centre = (bounds.minimum + bounds.maximum) * 0.5f;
    // The inflation is a factor on the size, not a margin: 1 leaves the box as it is, while 1.5
    // turns 2..6 into 1..7 around the same centre.
    const PxVec3 half = (bounds.maximum - bounds.minimum) * (0.5f * inflation);
    bounds.minimum = centre - half;
    bounds.maximum = centre + half;
    return bounds;
}

// The frame's motion over the step passes to the particles as a change of their velocity
// in the frame, by the inertia scales.
void PxCloth::ApplyFrame(float dt)
{
    PxVec3 velocity, angular;
    PxQuat turn;
    // A target is used for one step. Without one the frame counts as standing still, so a frame
    // that stops also passes a change of velocity to the particles.
    if (mHasTarget)
    {
        velocity = (mTarget.p - mPose.p) * (1.0f / dt);
        turn = (mTarget.q * mPose.q.getConjugate()).getNormalized();
        // q and -q are the same rotation; choosing the one with w >= 0 takes the short way round,
        // at most half a turn.
        if (turn.w < 0.0f)
            turn = PxQuat(-turn.x, -turn.y, -turn.z, -turn.w);
        const float s = std::sqrt(turn.x * turn.x + turn.y * turn.y + turn.z * turn.z);
        if (s > 1e-7f)
        {
            const float angle = 2.0f * std::atan2(s, turn.w);
            // The vector part has length s, so dividing by s leaves the unit axis. A quarter turn
            // about Y in 0.5 seconds has s = w = 0.7071 and an angle of 1.571, which gives 3.14
            // radians a second about Y.
            angular = PxVec3(turn.x, turn.y, turn.z) * (angle / (s * dt));
        }
        // The pose moves to the target before the changes are turned into the frame, so they are
        // expressed in the new orientation.
        mPose = mTarget;
        mHasTarget = false;
    }
    // Only the change of velocity counts, so a frame moving evenly in a straight line does not
    // disturb the cloth.
    const PxVec3 dv = mPose.q.rotateInv(velocity - mFrameVelocity);
    const PxVec3 dw = mPose.q.rotateInv(angular - mFrameAngularVelocity);
    mFrameVelocity = velocity;
    mFrameAngularVelocity = angular;
    if (dv.magnitudeSquared() == 0.0f && dw.magnitudeSquared() == 0.0f)
        return;
    // Particles lag behind the frame, hence the minus. A frame going from 0 to 2 along its x axis
    // with an inertia scale of 0.5 gives each free particle -1 along x.
    const PxVec3 linear = -dv.multiply(mLinearInertia);
    const PxVec3 spin = -dw.multiply(mAngularInertia);
    for (int i = 0; i < mBody->m_nodes.size(); ++i)
    {
        btSoftBody::Node& node = mBody->m_nodes[i];
        // Fixed particles ride along with the frame and get no velocity of their own.
        if (node.m_im <= 0.0f)
            continue;
        node.m_v += ToBullet(linear + spin.cross(FromBullet(node.m_x)));
    }
}

namespace
{
// The particles of one step's projection as lanes: x, y and z, its tether anchor's x, y, z
// and the tether's limit (infinite without a tether); and whether the particle moves
// (inverse mass above 0: all bits set, else 0). Each lane is padded to a multiple of four
// with particles that stay put (fixed, no tether).
enum Lane
{
    kLaneX,
    kLaneY,
    kLaneZ,
    kLaneAnchorX,
    kLaneAnchorY,
    kLaneAnchorZ,
    kLaneLimit,
    // Must stay last, as it is the number of lanes and sizes mScratch.
    kLaneCount
};

// A view into the cloth's mScratch and mScratchFree. It owns nothing and is set up anew in each
// projection.
struct Lanes
{
    float* lane[kLaneCount];
    uint32_t* free;
    size_t stride;

    PxVec3 Get(size_t i) const { return PxVec3(lane[kLaneX][i], lane[kLaneY][i], lane[kLaneZ][i]); }
    void Set(size_t i, const PxVec3& p)
    {
        lane[kLaneX][i] = p.x;
        lane[kLaneY][i] = p.y;
        lane[kLaneZ][i] = p.z;
    }
    bool Free(size_t i) const { return free[i] != 0; }
};

#if defined(__SSE2__)
// a where the mask is set, else b.
inline __m128 Select(__m128 mask, __m128 a, __m128 b)
{
    // Works bit by bit, so each mask element must be all ones or all zeros, as the comparisons
    // deliver them.
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
#endif

// Tethers hold each free particle within its limit of its anchor: four particles at a
// time, with the arithmetic (and its order) of one.
void ApplyTethers(Lanes& lanes, float stiffness)
{
    float* __restrict x = lanes.lane[kLaneX];
    float* __restrict y = lanes.lane[kLaneY];
    float* __restrict z = lanes.lane[kLaneZ];
    const float* __restrict ax = lanes.lane[kLaneAnchorX];
    const float* __restrict ay = lanes.lane[kLaneAnchorY];
    const float* __restrict az = lanes.lane[kLaneAnchorZ];
    const float* __restrict limit = lanes.lane[kLaneLimit];
#if defined(__SSE2__)
    const __m128 k = _mm_set1_ps(stiffness);
    const __m128 zero = _mm_setzero_ps();
    for (size_t i = 0; i < lanes.stride; i += 4)
    {
        const __m128 px = _mm_loadu_ps(x + i), py = _mm_loadu_ps(y + i), pz = _mm_loadu_ps(z + i);
        const __m128 dx = _mm_sub_ps(px, _mm_loadu_ps(ax + i));
        const __m128 dy = _mm_sub_ps(py, _mm_loadu_ps(ay + i));
        const __m128 dz = _mm_sub_ps(pz, _mm_loadu_ps(az + i));
        const __m128 length2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const __m128 lim = _mm_loadu_ps(limit + i);
        // Applies where the particle is beyond its limit and not exactly on its anchor, which
        // would mean a division by zero. An infinite limit is never exceeded, and that keeps
        // padding and untethered particles in place.
        const __m128 apply = _mm_andnot_ps(_mm_cmple_ps(length2, _mm_mul_ps(lim, lim)), _mm_cmpgt_ps(length2, zero));
        if (_mm_movemask_ps(apply) == 0)
            continue;
        const __m128 length = _mm_sqrt_ps(length2);
        // The share of the offset to take back. At distance 5 with limit 4 and stiffness 0.5 it is
        // 1 / 5 * 0.5 = 0.1, which brings the particle to 4.5. Elements that do not apply may hold
        // infinities or NaN here, and Select discards them.
        const __m128 f = _mm_mul_ps(_mm_div_ps(_mm_sub_ps(length, lim), length), k);
        _mm_storeu_ps(x + i, Select(apply, _mm_sub_ps(px, _mm_mul_ps(dx, f)), px));
        _mm_storeu_ps(y + i, Select(apply, _mm_sub_ps(py, _mm_mul_ps(dy, f)), py));
        _mm_storeu_ps(z + i, Select(apply, _mm_sub_ps(pz, _mm_mul_ps(dz, f)), pz));
    }
#else
    for (size_t i = 0; i < lanes.stride; ++i)
    {
        const PxVec3 d(x[i] - ax[i], y[i] - ay[i], z[i] - az[i]);
        const float length2 = d.magnitudeSquared();
        // The same two conditions as the mask in the branch above, so both branches move the same
        // particles.
        if (length2 <= limit[i] * limit[i] || !(length2 > 0.0f))
            continue;
        const float length = std::sqrt(length2);
        const float f = (length - limit[i]) / length * stiffness;
        x[i] -= d.x * f;
        y[i] -= d.y * f;
        z[i] -= d.z * f;
    }
#endif
}

// Pushes the free particles out of one sphere, as PushOutOfSphere does one particle.
void PushFreeOutOfSphere(Lanes& lanes, const PxClothCollisionSphere& sphere)
{
    float* __restrict x = lanes.lane[kLaneX];
    float* __restrict y = lanes.lane[kLaneY];
    float* __restrict z = lanes.lane[kLaneZ];
#if defined(__SSE2__)
    const uint32_t* __restrict free = lanes.free;
    const __m128 cx = _mm_set1_ps(sphere.pos.x), cy = _mm_set1_ps(sphere.pos.y), cz = _mm_set1_ps(sphere.pos.z);
    const __m128 r = _mm_set1_ps(sphere.radius);
    const __m128 r2 = _mm_set1_ps(sphere.radius * sphere.radius);
    const __m128 tiny = _mm_set1_ps(1e-9f);
    const __m128 zero = _mm_setzero_ps();
    // Where the particle sits on the centre: straight up by the radius.
    const __m128 upX = _mm_add_ps(cx, zero), upY = _mm_add_ps(cy, r), upZ = _mm_add_ps(cz, zero);
    for (size_t i = 0; i < lanes.stride; i += 4)
    {
        const __m128 px = _mm_loadu_ps(x + i), py = _mm_loadu_ps(y + i), pz = _mm_loadu_ps(z + i);
        const __m128 dx = _mm_sub_ps(px, cx), dy = _mm_sub_ps(py, cy), dz = _mm_sub_ps(pz, cz);
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        // Combines "nearer than the radius" with the free mask, so fixed and padding particles are
        // never moved.
        const __m128 inside = _mm_andnot_ps(
            _mm_cmpge_ps(d2, r2), _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(free + i))));
        if (_mm_movemask_ps(inside) == 0)
            continue;
        const __m128 length = _mm_sqrt_ps(d2);
        // At the centre the division below gives no usable value, so those elements take the
        // straight-up position instead.
        const __m128 far = _mm_cmpgt_ps(length, tiny);
        const __m128 s = _mm_div_ps(r, length);
        const __m128 nx = Select(far, _mm_add_ps(cx, _mm_mul_ps(dx, s)), upX);
        const __m128 ny = Select(far, _mm_add_ps(cy, _mm_mul_ps(dy, s)), upY);
        const __m128 nz = Select(far, _mm_add_ps(cz, _mm_mul_ps(dz, s)), upZ);
        _mm_storeu_ps(x + i, Select(inside, nx, px));
        _mm_storeu_ps(y + i, Select(inside, ny, py));
        _mm_storeu_ps(z + i, Select(inside, nz, pz));
    }
#else
    for (size_t i = 0; i < lanes.stride; ++i)
    {
        if (!lanes.Free(i))
            continue;
        PxVec3 p(x[i], y[i], z[i]);
        if (PushOutOfSphere(p, sphere.pos, sphere.radius))
            lanes.Set(i, p);
    }
#endif
}

// The collision shapes of one step, copied out of the cloth so that the per-particle
// loops keep them in registers rather than reloading them after each store.
struct StepShapes
{
    PxClothCollisionSphere spheres[kMaxCollisionSpheres];
    uint32_t sphereCount = 0;
    // Points into the cloth's own capsule list, unlike the copied spheres, so the list must not
    // change while this object is in use.
    const uint32_t* capsules = nullptr;
    size_t capsuleEntries = 0;

    bool PushOutOfCapsules(PxVec3& p) const
    {
        bool moved = false;
        for (size_t c = 0; c + 1 < capsuleEntries; c += 2)
        {
            PxVec3 centre;
            float radius;
            CapsuleAxisPoint(spheres[capsules[c]], spheres[capsules[c + 1]], p, centre, radius);
            // The non-short-circuit |= makes every capsule act on p even after an earlier one
            // moved it. It is a single pass, so a later shape may push p back into an earlier one.
            moved |= PushOutOfSphere(p, centre, radius);
        }
        return moved;
    }
    // Spheres then capsules; answers whether p moved.
    bool Collide(PxVec3& p) const
    {
        bool moved = false;
        for (uint32_t s = 0; s < sphereCount; ++s)
            moved |= PushOutOfSphere(p, spheres[s].pos, spheres[s].radius);
        // The capsule call stands first so that it runs even when a sphere already moved p.
        return PushOutOfCapsules(p) || moved;
    }
};

// Points inside the triangles: their correction is shared by the three corners by their
// weights.
void CollideVirtualParticles(const std::vector<uint32_t>& indices, const std::vector<PxVec3>& weights,
                             const StepShapes& shapes, Lanes& lanes)
{
    // Done one at a time and in order, since two virtual particles may share corners and the later
    // one must see what the earlier one moved.
    for (size_t v = 0; v + 3 < indices.size(); v += 4)
    {
        const uint32_t i0 = indices[v], i1 = indices[v + 1], i2 = indices[v + 2];
        const PxVec3& w = weights[indices[v + 3]];
        const PxVec3 point = lanes.Get(i0) * w.x + lanes.Get(i1) * w.y + lanes.Get(i2) * w.z;
        PxVec3 moved = point;
        if (!shapes.Collide(moved))
            continue;
        const float norm = w.x * w.x + w.y * w.y + w.z * w.z;
        if (!(norm > 0.0f))
            continue;
        // Dividing by the sum of squared weights makes the point itself move by the whole
        // correction. With weights (0.5, 0.5, 0) the sum is 0.5, delta is twice the correction and
        // both corners move by once the correction. A fixed corner stays put, and the point then
        // moves less.
        const PxVec3 delta = (moved - point) * (1.0f / norm);
        if (lanes.Free(i0))
            lanes.Set(i0, lanes.Get(i0) + delta * w.x);
        if (lanes.Free(i1))
            lanes.Set(i1, lanes.Get(i1) + delta * w.y);
        if (lanes.Free(i2))
            lanes.Set(i2, lanes.Get(i2) + delta * w.z);
    }
}
} // namespace

void PxCloth::BuildTetherTable()
{
    const size_t n = mParticles.size();
    mTetherSlot.assign(n, kNoTether);
    mTetherLength.assign(n, 0.0f);
    mTetherAnchors.clear();
    const auto& particles = mFabric->getTetherParticles();
    const auto& anchors = mFabric->getTetherAnchors();
    const auto& lengths = mFabric->getTetherLengths();
    for (size_t t = 0; t < particles.size(); ++t)
    {
        if (particles[t] >= n || anchors[t] >= n)
            continue;
        // The anchors are few (the fixed particles): each gets one slot.
        const auto found = std::find(mTetherAnchors.begin(), mTetherAnchors.end(), anchors[t]);
        // Read before the push_back, which may invalidate the iterator. For a new anchor the
        // difference equals the current size, exactly the slot it is about to get: with anchors 7
        // and 9 listed, 9 gives slot 1 and 12 gives slot 2.
        mTetherSlot[particles[t]] = static_cast<uint32_t>(found - mTetherAnchors.begin());
        if (found == mTetherAnchors.end())
            mTetherAnchors.push_back(anchors[t]);
        mTetherLength[particles[t]] = lengths[t];
    }
    // Runs parallel to mTetherAnchors: the same slot gives the anchor's particle and its last seen
    // position.
    mAnchorPositions.resize(mTetherAnchors.size());
}

// In order: tethers, collision shapes (spheres, capsules, virtual particles), separation,
// motion constraints; then the solver's positions move there and the velocities follow.
// Every stage but the virtual particles touches one particle alone (tethers read their
// anchors, fixed particles, as they were when the projection started), so each runs over
// all particles before the next, the tethers and spheres four particles at a time.
void PxCloth::ProjectConstraints(float dt)
{
    const int n = mBody->m_nodes.size();
    const bool tethers = mTether.stiffness > 0.0f && !mTetherAnchors.empty();
    // Nothing of the kit's own to apply: the solver's positions stand.
    if (!tethers && mSpheres.empty() && mSeparation.empty() && mMotion.empty())
        return;
    btSoftBody::Node* nodes = &mBody->m_nodes[0];

    Lanes lanes;
    // Rounds up to a multiple of four so that the four-wide loops need no remainder: 10 particles
    // give a stride of 12.
    lanes.stride = (size_t(n) + 3) & ~size_t(3);
    // Which particles are free changes only with their masses, and the anchor lanes only
    // with the anchors' positions and the stretch limit: those lanes are kept from the
    // last step unless one of these changed.
    if (mScratch.size() != lanes.stride * kLaneCount || mScratchFree.size() != lanes.stride)
    {
        // New storage holds neither a mask nor anchors, so both must be filled again below.
        mScratch.assign(lanes.stride * kLaneCount, 0.0f);
        mScratchFree.assign(lanes.stride, 0u);
        mLanesStale = true;
        mAnchorLanesFilled = false;
    }
    for (int l = 0; l < kLaneCount; ++l)
        lanes.lane[l] = mScratch.data() + size_t(l) * lanes.stride;
    lanes.free = mScratchFree.data();
    const bool refill = mLanesStale;
    if (refill)
        for (size_t i = 0; i < lanes.stride; ++i)
            lanes.free[i] = i < size_t(n) && nodes[i].m_im > 0.0f ? 0xFFFFFFFFu : 0u;
    // Positions change with every solve, so unlike the other lanes they are loaded each time.
    for (int i = 0; i < n; ++i)
    {
        const btVector3& p = nodes[i].m_x;
        lanes.lane[kLaneX][i] = p.x();
        lanes.lane[kLaneY][i] = p.y();
        lanes.lane[kLaneZ][i] = p.z();
    }
    mLanesStale = false;
    if (tethers)
    {
        bool anchorsMoved = !mAnchorLanesFilled || !(mAnchorLaneStretch == mTether.stretchLimit);
        for (size_t a = 0; a < mTetherAnchors.size(); ++a)
        {
            const PxVec3 at = FromBullet(nodes[mTetherAnchors[a]].m_x);
            // Bit for bit, so that a change of sign of a zero counts too.
            anchorsMoved = anchorsMoved || std::memcmp(&at, &mAnchorPositions[a], sizeof(at)) != 0;
            mAnchorPositions[a] = at;
        }
        const float stretchLimit = mTether.stretchLimit;
        mAnchorLaneStretch = stretchLimit;
        mAnchorLanesFilled = true;
        for (size_t i = 0; anchorsMoved && i < lanes.stride; ++i)
        {
            // Padding past the last particle gets no tether and so an infinite limit.
            const uint32_t slot = i < size_t(n) ? mTetherSlot[i] : kNoTether;
            const PxVec3 anchor = slot != kNoTether ? mAnchorPositions[slot] : PxVec3();
            lanes.lane[kLaneAnchorX][i] = anchor.x;
            lanes.lane[kLaneAnchorY][i] = anchor.y;
            lanes.lane[kLaneAnchorZ][i] = anchor.z;
            lanes.lane[kLaneLimit][i] =
                slot != kNoTether ? mTetherLength[i] * stretchLimit : std::numeric_limits<float>::infinity();
        }
        // Capped at 1, because more would pull particles past the limit towards their anchor.
        ApplyTethers(lanes, std::min(mTether.stiffness, 1.0f));
    }

    // Capsules and virtual particles are handled in here too: capsules are made of spheres, so
    // without spheres there is nothing to collide with.
    if (!mSpheres.empty())
    {
        StepShapes shapes;
        shapes.sphereCount = static_cast<uint32_t>(mSpheres.size());
        std::copy(mSpheres.begin(), mSpheres.end(), shapes.spheres);
        shapes.capsules = mCapsules.data();
        shapes.capsuleEntries = mCapsules.size();
        for (uint32_t s = 0; s < shapes.sphereCount; ++s)
            PushFreeOutOfSphere(lanes, shapes.spheres[s]);
        if (shapes.capsuleEntries >= 2)
            for (size_t i = 0; i < size_t(n); ++i)
            {
                if (!lanes.Free(i))
                    continue;
                PxVec3 p = lanes.Get(i);
                if (shapes.PushOutOfCapsules(p))
                    lanes.Set(i, p);
            }
        CollideVirtualParticles(mVirtualIndices, mVirtualWeights, shapes, lanes);
    }

    const PxClothParticleSeparationConstraint* separation = mSeparation.empty() ? nullptr : mSeparation.data();
    const PxClothParticleMotionConstraint* motion = mMotion.empty() ? nullptr : mMotion.data();
    const float inverseDt = 1.0f / dt;
    for (int i = 0; i < n; ++i)
    {
        PxVec3 p = lanes.Get(size_t(i));
        // This stage and the next do not ask whether the particle is free, so a constraint can
        // also move a fixed particle.
        if (separation != nullptr && separation[i].radius < kUnconstrained)
            PushOutOfSphere(p, separation[i].pos, separation[i].radius);
        // Comes after separation, so where the two conflict the motion constraint has the last
        // word.
        if (motion != nullptr)
        {
            const PxClothParticleMotionConstraint& c = motion[i];
            if (c.radius < kUnconstrained && c.pos.isFinite())
            {
                // No room to move: the particle is placed on the constraint's position, without a
                // division by its distance.
                if (c.radius <= 0.0f)
                {
                    p = c.pos;
                }
                else
                {
                    const PxVec3 d = p - c.pos;
                    const float length2 = d.magnitudeSquared();
                    // Inside the sphere the particle is left alone, outside it is pulled back to
                    // the surface: radius 2 at distance 5 scales the offset by 0.4.
                    if (length2 > c.radius * c.radius)
                        p = c.pos + d * (c.radius / std::sqrt(length2));
                }
            }
        }
        btSoftBody::Node& node = nodes[i];
        const btVector3 target = ToBullet(p);
        if (!lanes.Free(size_t(i)))
        {
            // Fixed particles go where their constraint puts them, without speed.
            node.m_x = target;
            node.m_v.setValue(0, 0, 0);
            continue;
        }
        const btVector3 delta = target - node.m_x;
        // A particle no stage moved keeps the velocity the solver gave it.
        if (delta.isZero())
            continue;
        node.m_x = target;
        // The shift happened within this step, so it counts as extra speed: 0.01 in a step of 0.02
        // adds 0.5. Without this the next prediction would carry the particle back into what it
        // was pushed out of.
        node.m_v += delta * inverseDt;
    }
}

void PxCloth::Step(float dt)
{
    // Refuses a zero, negative or NaN step, since dt is a divisor further down, and stays off the
    // arrays while a caller holds the lock.
    if (mBody == nullptr || !(dt > 0.0f) || mLocked)
        return;
    // A pending target is still carried out while asleep, otherwise the pose would not follow it.
    if (mSleeping && !mHasTarget)
        return;
    // Comes before gravity, which is turned by the pose this call has just updated.
    ApplyFrame(dt);
    btVector3 gravity(0, 0, 0);
    if (mScene != nullptr && (mActorFlags & PxActorFlag::eDISABLE_GRAVITY) == 0)
        gravity = ToBullet(mPose.q.rotateInv(mScene->getGravity()));
    mWorldInfo->m_gravity = gravity;
    // The solver frequency becomes a number of iterations for this step: 300 over 1/60 second
    // gives 5. The small subtraction keeps a product rounded slightly above 5 from becoming 6, and
    // the cap of 64 bounds the cost of long steps.
    mBody->m_cfg.piterations = std::clamp(static_cast<int>(std::ceil(mSolverFrequency * dt - 1e-3f)), 1, 64);
    mBody->predictMotion(dt);
    mBody->solveConstraints();
    // Must follow solveConstraints, which derives the node velocities from the positions; the
    // corrections are added on top of those.
    ProjectConstraints(dt);
    mBody->integrateMotion();
    CopyFromSoftBody(dt);
}

// ------------------------------------------------------------------ the scene's cloths

void PxScene::addActor(PxCloth& cloth)
{
    // A cloth belongs to one scene at a time. It must be removed before it can join another, and
    // adding it twice has no effect.
    if (cloth.mScene != nullptr)
        return;
    cloth.mScene = this;
    mCloths.push_back(&cloth);
    cloth.wakeUp();
}

void PxScene::removeActor(PxCloth& cloth)
{
    // A cloth of another scene is left alone, so its own scene's list and its mScene stay in
    // agreement.
    if (cloth.mScene != this)
        return;
    mCloths.erase(std::remove(mCloths.begin(), mCloths.end(), &cloth), mCloths.end());
    cloth.mScene = nullptr;
}

// Copies a page of the list and returns how many were written: with 5 cloths, a start index of 4
// and room for 2, that is 1. A start past the end gives 0.
uint32_t PxScene::getCloths(PxCloth** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    uint32_t count = 0;
    for (size_t i = startIndex; i < mCloths.size() && count < bufferSize; ++i)
        buffer[count++] = mCloths[i];
    return count;
}

void PxScene::StepCloths(float dt)
{
    // Steps in the order the cloths were added. The list must not change during the loop, as
    // adding or removing a cloth would invalidate the iteration.
    for (PxCloth* cloth : mCloths)
        cloth->Step(dt);
}
} // namespace physx
