// The collision module: contacts with up to six planes given by transforms, or with the
// colliders of the 3D or 2D physics world found by one batched query per update, and
// each particle's response to its contact.

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Containers/CollisionVoxelCache.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/ParticleCollisionRecords.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleRandom.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Scene/Transform.h"

using namespace particles;

namespace
{
constexpr float kFloatEpsilon = 1.1920929e-7f;
// A contact point sits this far off the surface, so that the next step starts outside.
constexpr float kSurfaceOffset = 1e-5f;

// The distance is scaled by the same factor as the normal, so the plane keeps its points. A normal
// of (0, 2, 0) with distance -4 becomes (0, 1, 0) with -2, and both describe y = 2.
Plane NormalizedPlane(const Vector3f& normal, float distance)
{
    float inverseLength = 0.0f;
    const Vector3f unit = NormalizeRobust(normal, inverseLength);
    return Plane(unit, distance * inverseLength);
}

// The contact searches subtract this velocity times dt from the position to find where the step
// began, so it has to be the velocity that the particle was moved with.
Vector3f TotalVelocity(const ParticleSystemParticles& p, size_t i)
{
    return p.velocity[i] + p.animatedVelocity[i];
}

float ParticleRadius(const ParticleSystemParticles& p, size_t i, float radiusScale)
{
    return p.size[i] * 0.5f * radiusScale;
}

bool IsFiniteSegment(const Vector3f& a, const Vector3f& b)
{
    return IsFinite(a) && IsFinite(b);
}
} // namespace

// Rebuilds the plane list in world space. The plane passes through the transform's position with
// the transform's up axis as normal, and Dot(normal, x) + distance is the signed height of x. An
// unrotated transform at y = 3 gives distance -3, so a point at y = 5 has height 2.
void CollisionModule::PreparePlanes(ParticleSystemRuntimeState& state) const
{
    state.collisionPlanes.clear();
    if (type != kParticleCollisionPlanes)
        return;
    for (const PPtr<Transform>& reference : planes)
    {
        if (reference.GetInstanceID() == 0)
            continue;
        // A reference to an object that is gone counts as none.
        Transform* transform = reference;
        if (transform == nullptr)
            continue;
        const Vector3f normal = RotateVectorByQuat(transform->GetRotation(), Vector3f(0.0f, 1.0f, 0.0f));
        state.collisionPlanes.push_back(NormalizedPlane(normal, -Dot(normal, transform->GetPosition())));
    }
}

// Converts the list in place for systems that simulate in local space. It must run once after each
// PreparePlanes, because a second pass would transform planes that are already local.
void CollisionModule::TransformPlanesToLocal(const ParticleSystemMainSettings& settings,
                                             ParticleSystemRuntimeState& state) const
{
    if (type != kParticleCollisionPlanes || !settings.moveWithTransform)
        return;
    const Matrix4x4f& w = state.worldToLocal;
    for (Plane& plane : state.collisionPlanes)
    {
        const Vector3f normal = w.MultiplyVector3(plane.normal);
        // The point of the plane nearest the origin lies on it in the new space as well.
        const Vector3f point = w.MultiplyPoint3(plane.normal * -plane.distance);
        plane = NormalizedPlane(normal, -Dot(normal, point));
    }
}

void CollisionModule::FreePlanes(ParticleSystemRuntimeState& state)
{
    state.collisionPlanes.clear_dealloc();
}

// Gives each particle the first plane in list order that its sphere reaches, which need not be the
// nearest one. Only the position is tested here; Update checks the velocity.
void CollisionModule::FindPlaneContacts(const ParticleSystemRuntimeState& state,
                                        const ParticleSystemParticles& particles, size_t from,
                                        ParticleCollisionResults& results) const
{
    const size_t count = particles.Count();
    for (size_t i = from; i < count; ++i)
    {
        ParticleCollisionEntry& entry = results.entries[i];
        entry.distance = ParticleCollisionEntry::kNoPlane;
        const Vector3f& p = particles.position[i];
        const float r = ParticleRadius(particles, i, radiusScale);
        for (const Plane& plane : state.collisionPlanes)
        {
            // Written as a negated comparison so that a NaN height skips the plane. Testing for
            // height > r instead would let NaN through as a contact.
            if (!(Dot(plane.normal, p) + plane.distance <= r))
                continue;
            entry.normal = plane.normal;
            entry.distance = plane.distance;
            // Clears the collider ID, which makes CollideParticle leave without recording an event
            // for plane contacts.
            entry.packed &= 1;
            entry.secondID = 0;
            ++results.planeContacts;
            break;
        }
    }
}

// Splits the particles from the given start into a traced window [first, last) and the rest.
// Without a cache the window covers them all; with one, the rest is answered from planes that
// earlier rays stored.
void CollisionModule::FindWorldContacts(const ParticleSystemMainSettings& settings,
                                        const ParticleSystemRuntimeState& state,
                                        const ParticleSystemParticles& particles, size_t from, float dt,
                                        const ParticleCollisionParameters& parameters,
                                        ParticleCollisionResults& results)
{
    const size_t count = particles.Count();
    CollisionVoxelCache* voxels = parameters.cache;
    const float v = parameters.voxelSize;
    // Cells of no size (stored data may say so) hold no planes and make no segments.
    if (voxels != nullptr && !(v > 0.0f && std::isfinite(v)))
        return;
    size_t first = from, last = count;
    if (voxels != nullptr)
    {
        // With from = 10, count = 100, firstTraced = 40 and a budget of 25, the window is [40,
        // 65). That traces 25 particles and looks up (40 - 10) + (100 - 65) = 65.
        first = static_cast<size_t>(std::min<uint64_t>(parameters.firstTraced, count));
        last = static_cast<size_t>(std::min<uint64_t>(count, parameters.firstTraced + parameters.rayBudget));
        // The 64-bit sum above can wrap for a huge budget. The window then becomes empty, where
        // last - first would otherwise wrap to an enormous size.
        last = std::max(last, first);
    }
    results.traced = last - first;
    results.lookedUp = (first - from) + (count - last);
    const bool local = settings.moveWithTransform;
    const Matrix4x4f& toWorld = state.localToWorld;
    const Matrix4x4f& toLocal = state.worldToLocal;

    // One segment per traced particle: where it came from this step to where it is now
    // (with the cache, a fixed reach of four cells along the movement).
    dynamic_array<ParticleCollisionQuery> queries(kMemTempAlloc);
    queries.resize(last - first);
    for (size_t i = first; i < last; ++i)
    {
        const Vector3f p = particles.position[i];
        const Vector3f start = p - TotalVelocity(particles, i) * dt;
        Vector3f end = p;
        if (voxels != nullptr)
        {
            const Vector3f along = p - start;
            const float length = Magnitude(along);
            // A particle that did not move keeps a segment of zero length, which avoids dividing
            // by zero.
            end = length > 0.0f ? start + along * (std::max(v, 4.0f * v) / length) : start;
        }
        ParticleCollisionQuery& query = queries[i - first];
        // Indices count from the start of the window, not from particle 0, so first is added back
        // when a hit is stored.
        query.index = static_cast<int32_t>(i - first);
        query.start = local ? toWorld.MultiplyPoint3(start) : start;
        query.end = local ? toWorld.MultiplyPoint3(end) : end;
        query.radius = ParticleRadius(particles, i, radiusScale);
        // The exact flag is set only without a cache. With one, the ray reaches four cells
        // whatever the speed, so its plane may lie beyond this step and Update has to test for
        // that.
        results.entries[i].Reset(voxels == nullptr);
    }

    // One query for all of them.
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    hits.resize(queries.size());
    int32_t hitCount = 0;
    const int32_t queryCount = static_cast<int32_t>(queries.size());
    if (queryCount > 0 && collisionMode == kParticleCollision3D && parameters.raycast != nullptr)
    {
        dynamic_array<RaycastSegment> rays(kMemTempAlloc);
        rays.resize(queries.size());
        for (size_t k = 0; k < queries.size(); ++k)
            rays[k] = RaycastSegment{0.0f, queries[k].start, queries[k].end, queries[k].radius};
        dynamic_array<RaycastBatchHit> rayHits(kMemTempAlloc);
        rayHits.resize(queries.size());
        hitCount = parameters.raycast->BatchRaycast(rays.data(), queryCount, rayHits.data(), collidesWith.m_Bits,
                                                    collidesWithDynamic, maxCollisionShapes, 0, interiorCollisions);
        // The count comes from the physics module and bounds the loops over rayHits and hits,
        // which hold one element per query.
        hitCount = std::clamp(hitCount, 0, queryCount);
        for (int32_t k = 0; k < hitCount; ++k)
        {
            const RaycastBatchHit& from3D = rayHits[static_cast<size_t>(k)];
            hits[static_cast<size_t>(k)] = ParticleCollisionHit{from3D.rayIndex, from3D.point, from3D.normal,
                                                                from3D.colliderInstanceID, from3D.bodyInstanceID};
        }
    }
    else if (queryCount > 0 && collisionMode == kParticleCollision2D && parameters.physics2D != nullptr)
    {
        hitCount = parameters.physics2D->CastParticleSegments(queries.data(), queryCount, hits.data(),
                                                              collidesWith.m_Bits, maxCollisionShapes);
        hitCount = std::clamp(hitCount, 0, queryCount);
    }

    for (int32_t k = 0; k < hitCount; ++k)
    {
        ParticleCollisionHit hit = hits[static_cast<size_t>(k)];
        // The index comes back from the physics module: it must name a query sent.
        if (hit.index < 0 || hit.index >= queryCount)
            continue;
        // Queries went out in world space, but the response works in the space of the particle
        // positions. The plane distance must be computed after this conversion.
        if (local)
        {
            hit.point = toLocal.MultiplyPoint3(hit.point);
            hit.normal = toLocal.MultiplyVector3(hit.normal);
        }
        ParticleCollisionEntry& entry = results.entries[first + static_cast<size_t>(hit.index)];
        entry.normal = hit.normal;
        // Chosen so that Dot(normal, x) + distance is 0 at the hit point, the same form as the
        // transform planes use.
        entry.distance = -Dot(hit.point, hit.normal);
        entry.SetColliderID(hit.colliderInstanceID);
        entry.secondID = hit.bodyInstanceID;
        if (voxels != nullptr)
        {
            const ParticleCollisionQuery& query = queries[static_cast<size_t>(hit.index)];
            // The cache is addressed with the world-space segment. The lookup below converts its
            // segment to world space too, so that both address the same cells.
            voxels->Insert(query.start, query.end - query.start, CollisionVoxelPlane{entry.normal, entry.distance},
                           entry.packed, entry.secondID, v);
        }
    }

    // The particles without a ray this step collide with what the cache remembers.
    if (voxels == nullptr)
        return;
    // Resets the entry without the exact flag, because a remembered plane came from some other
    // segment. A miss, or a segment that is not finite, leaves the entry empty and the particle
    // without a contact.
    const auto lookUp = [&](size_t i) {
        ParticleCollisionEntry& entry = results.entries[i];
        entry.Reset(false);
        const Vector3f p = particles.position[i];
        Vector3f start = p - TotalVelocity(particles, i) * dt;
        Vector3f end = p;
        if (local)
        {
            start = toWorld.MultiplyPoint3(start);
            end = toWorld.MultiplyPoint3(end);
        }
        if (!IsFiniteSegment(start, end))
            return;
        CollisionVoxelPlane plane;
        int32_t packed = 0, second = 0;
        if (!voxels->Lookup(start, end - start, plane, packed, second, v))
            return;
        entry.normal = plane.normal;
        entry.distance = plane.distance;
        entry.packed = packed;
        entry.secondID = second;
    };
    for (size_t i = from; i < first; ++i)
        lookUp(i);
    for (size_t i = last; i < count; ++i)
        lookUp(i);
}

// Runs after the particles have moved by dt: it finds a contact entry per particle, moves the
// trace window on, then applies the responses and removes the particles that die of them.
// Particles before the start index are left alone.
void CollisionModule::Update(ParticleSystem& system, const ParticleSystemMainSettings& settings,
                             ParticleSystemRuntimeState& state, ParticleSystemParticles& particles, size_t from,
                             float dt)
{
    if (from >= particles.Count())
        return;
    particles.SetUsesCollisionEvents(collisionMessages);

    ParticleCollisionParameters parameters;
    parameters.bounce = &m_Bounce;
    parameters.energyLoss = &m_EnergyLossOnCollision;
    parameters.dampen = &m_Dampen;
    parameters.minKillSpeedSquared = minKillSpeed * minKillSpeed;
    parameters.radiusScale = radiusScale;
    // A null cache means that world collisions trace every particle in the range, whatever the ray
    // budget.
    parameters.cache = quality > kParticleCollisionHigh ? &cache : nullptr;
    parameters.raycast = collisionMode == kParticleCollision3D ? GetIRaycast() : nullptr;
    parameters.physics2D = collisionMode == kParticleCollision2D ? GetIPhysics2D() : nullptr;
    parameters.rayBudget = state.rayBudget;
    const size_t count = particles.Count();
    // Tracing resumes where the previous update stopped and starts over once that position is past
    // the last particle. With 100 particles, from = 0 and 40 rays per update, the windows start at
    // 0, 40, 80 and then 0 again.
    parameters.firstTraced =
        state.nextParticleToTrace < count ? std::max<uint64_t>(state.nextParticleToTrace, from) : from;
    parameters.voxelSize = voxelSize;

    ParticleCollisionResults results;
    // Entries are indexed by particle, so the array covers those before the start index too.
    // Default entries are empty.
    results.entries.resize(count, ParticleCollisionEntry());
    if (type == kParticleCollisionPlanes)
        FindPlaneContacts(state, particles, from, results);
    else if (parameters.raycast != nullptr || parameters.physics2D != nullptr)
        FindWorldContacts(settings, state, particles, from, dt, parameters, results);

    state.nextParticleToTrace = parameters.rayBudget + parameters.firstTraced;
    // Without a cache more particles may be traced than the budget allows, and the unsigned
    // subtraction would then wrap.
    state.rayBudget = parameters.rayBudget > results.traced ? parameters.rayBudget - results.traced : 0;
    if (results.traced == 0 && results.lookedUp == 0 && results.planeContacts == 0)
        return;

    const bool world = type != kParticleCollisionPlanes;
    size_t live = particles.Count();
    // There is no step in the loop header: after a kill the same index holds another particle that
    // still has to be handled.
    for (size_t i = from; i < live;)
    {
        const ParticleCollisionEntry& entry = results.entries[i];
        if (entry.IsEmpty())
        {
            ++i;
            continue;
        }
        const Vector3f p = particles.position[i];
        const Vector3f velocity = TotalVelocity(particles, i);
        const Vector3f& n = entry.normal;
        ParticleCollisionContact contact;
        contact.normal = n;
        contact.colliderInstanceID = entry.ColliderID();
        contact.secondInstanceID = entry.secondID;
        bool touches = false;
        if (world)
        {
            const Vector3f d = velocity * dt;
            // Movement along the normal during this step, negative when approaching the surface.
            // It is also the divisor for t, hence the epsilon test.
            const float h = Dot(n, d);
            // Moving away from a plane that was not traced for this very segment: no contact.
            if (std::fabs(h) >= kFloatEpsilon && (h < 0.0f || entry.IsExact()))
            {
                // Solves for the fraction of the step at which the path meets the plane. For the
                // plane y = 0, a step from y = 3 to y = -1 has h = -4 and t = -(0 + 3) / -4 =
                // 0.75. A cached plane counts only when t lies within the step.
                const float t = -(entry.distance + Dot(n, p - d)) / h;
                if (entry.IsExact() || (t >= 0.0f && t <= 1.0f))
                {
                    contact.point = (p - d) + d * t + n * kSurfaceOffset;
                    touches = true;
                }
            }
        }
        else
        {
            const float r = ParticleRadius(particles, i, radiusScale);
            const float e = Dot(n, p) + entry.distance;
            const float k = Dot(n, velocity);
            // The contact is found by moving along the velocity until the centre is one radius
            // from the plane. With r = 0.5, e = 0.2 and k = -3 the time is -(0.2 - 0.5) / -3 =
            // -0.1, so the particle goes back 0.1 seconds to height 0.5.
            if (e <= r && std::fabs(k) >= kFloatEpsilon)
            {
                // Where the particle's sphere touches the plane.
                contact.point = p + velocity * (-(e - r) / k);
                touches = true;
            }
        }
        if (!touches)
        {
            ++i;
            continue;
        }
        CollideParticle(system, settings, state, particles, i, parameters, velocity, contact);
        // Both tests use the values that the response has just written, so a hit can kill through
        // lifetime loss or through lost speed.
        if (particles.agePercent[i] > 100.0f ||
            SqrMagnitude(TotalVelocity(particles, i)) < parameters.minKillSpeedSquared)
        {
            // The last live particle moves into this slot with its contact: look at it again.
            results.entries[i] = results.entries[live - 1];
            // The entry is copied before this call, while live - 1 still names the last live
            // particle.
            particles.Kill(i, live);
            continue;
        }
        ++i;
    }
    particles.Resize(live);
    if (particles.UsesCollisionEvents())
        particles.collisionEvents.SortCurrent();
}

// Rewrites one particle's position, velocity and age after a contact, and records an event if
// wanted. It never removes the particle; Update does that from the new values.
void CollisionModule::CollideParticle(ParticleSystem& system, const ParticleSystemMainSettings& settings,
                                      const ParticleSystemRuntimeState& state, ParticleSystemParticles& particles,
                                      size_t index, const ParticleCollisionParameters& parameters,
                                      const Vector3f& velocity, const ParticleCollisionContact& contact)
{
    // Three draws whatever the values are, so that the stream does not depend on them.
    const float bounce = parameters.bounce->Evaluate(0.0f, FloatOfDraw(random.Get()));
    const float energyLoss = parameters.energyLoss->Evaluate(0.0f, FloatOfDraw(random.Get()));
    const float dampen = parameters.dampen->Evaluate(0.0f, FloatOfDraw(random.Get()));
    const float keep = 1.0f - dampen;
    const float lose = 1.0f - bounce;
    const Vector3f& n = contact.normal;
    // Dampen shrinks the whole reflected vector, while bounce scales only its part along the
    // normal. For x = (3, -4, 0), n = (0, 1, 0), dampen 0.1 and bounce 0.5, the reflection is
    // (2.7, 3.6, 0) and the result (2.7, 1.8, 0).
    const auto respond = [&](const Vector3f& x) {
        const Vector3f reflected = (x - n * (2.0f * Dot(x, n))) * keep;
        return reflected - n * (lose * Dot(reflected, n));
    };
    // What overshot the surface comes back out, reflected like the velocity.
    particles.position[index] = contact.point + respond(particles.position[index] - contact.point);
    // The animated part is taken off because TotalVelocity adds it again; the total then equals
    // the response.
    particles.velocity[index] = respond(velocity) - particles.animatedVelocity[index];
    // Called after the new position and velocity are stored, so sub-emitters start from the state
    // after the bounce.
    system.TriggerCollisionSubEmitters(particles, index);
    // The loss is a fraction of the whole lifetime: 0.25 adds 25 points, and Update kills the
    // particle above 100.
    particles.agePercent[index] += energyLoss * 100.0f;
    if (!particles.UsesCollisionEvents() || contact.colliderInstanceID == 0)
        return;
    ParticleCollisionEvent event;
    event.intersection = contact.point;
    event.normal = n;
    // Events carry the velocity from before the response, not the one just stored in the particle.
    event.velocity = velocity;
    // Events are reported in world space. The normal and velocity are directions, so they go
    // through the vector transform, without the translation that the point needs.
    if (settings.moveWithTransform)
    {
        event.intersection = state.localToWorld.MultiplyPoint3(event.intersection);
        event.normal = state.localToWorld.MultiplyVector3(event.normal);
        event.velocity = state.localToWorld.MultiplyVector3(event.velocity);
    }
    event.colliderInstanceID = contact.colliderInstanceID;
    event.receiverInstanceID = contact.secondInstanceID;
    particles.collisionEvents.Add(event);
}
