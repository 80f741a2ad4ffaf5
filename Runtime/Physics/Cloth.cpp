/*
 * Simulates a skinned mesh as PhysX cloth and writes the result over the skinned vertices.
 * InitializeCloth builds particles, fabric and actor from the renderer's mesh.
 * UpdateFromSkinnedMesh then feeds the skinned pose in as constraints and remembers the output
 * buffers, which WriteBackToSkinnedMesh later fills and forgets. Particles live in the root bone's
 * frame with its scale already applied, so collision spheres are brought into that same frame.
 * Property setters store their value and pass it on while an actor exists; ApplyAllProperties
 * sends the stored values again after a build.
 */
#include "Runtime/Physics/Cloth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsConversions.h"
#include "Runtime/Physics/PhysicsCooking.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsUtilities.h"
#include "Runtime/Scene/Transform.h"

using namespace physx;

namespace
{
// Floor for a sphere's world radius: a collider scaled to zero still gets a radius above zero.
constexpr float kMinimumColliderRadius = 1e-5f;
constexpr float kThirdWeight = 0.33333334f;
// Triangles and the vertex map hold particle indices as uint16_t; 65535 particles use the indices
// 0 to 65534.
constexpr uint32_t kMaxClothParticles = 65535;

const char* const kBelowZero = "value must be greater than or equal to 0";
const char* const kAboveOne = "value must be smaller than or equal to 1";
const char* const kNotPositive = "value must be greater than 0";
const char* const kBelowOne = "value must be greater than or equal to 1";

// Clamps to [0, 1] with the two messages.
float ClampUnit(float value, int32_t context)
{
    if (value < 0.0f)
    {
        ErrorStringObject(kBelowZero, context);
        return 0.0f;
    }
    if (value > 1.0f)
    {
        ErrorStringObject(kAboveOne, context);
        return 1.0f;
    }
    return value;
}

// Has no upper bound, unlike ClampUnit; zero passes without a message.
float ClampNotNegative(float value, int32_t context)
{
    if (value < 0.0f)
    {
        ErrorStringObject(kBelowZero, context);
        return 0.0f;
    }
    return value;
}

Collider* FindCollider(int32_t instanceID)
{
    return instanceID != 0 ? ObjectCast<Collider>(FindObjectInMap(instanceID)) : nullptr;
}

// A sphere collider that is there (with its world centre and radius).
bool LiveSphere(int32_t instanceID, Vector3f& center, float& radius)
{
    Collider* collider = FindCollider(instanceID);
    Vector3f localCenter;
    float localRadius = 0.0f;
    if (collider == nullptr || collider->GetGameObjectPtr() == nullptr ||
        !collider->GetSphereGeometry(localCenter, localRadius))
        return false;
    Transform* transform = collider->GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return false;
    center = transform->TransformPoint(localCenter);
    const Vector3f scale = transform->GetWorldScale();
    // A sphere cannot be stretched, so the largest absolute axis scale counts: radius 0.5 under
    // scale (1, -3, 2) becomes 1.5.
    const float m = std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
    radius = std::max(std::fabs(localRadius * m), kMinimumColliderRadius);
    return true;
}

bool LiveCapsule(int32_t instanceID, CapsuleShape& capsule)
{
    Collider* collider = FindCollider(instanceID);
    if (collider == nullptr || collider->GetGameObjectPtr() == nullptr || !collider->GetCapsuleGeometry(capsule))
        return false;
    // Falls back to the collider's own transform when the geometry call left none, so a true
    // result comes with a transform that callers can use unchecked.
    if (capsule.transform == nullptr)
        capsule.transform = collider->GetGameObject().QueryComponent<Transform>();
    return capsule.transform != nullptr;
}

// The stride is in bytes: with a stride of 24, vertex 2 is read at byte 48. Both factors are
// widened to size_t so that the product is not cut to 32 bits.
const Vector3f& VertexAt(const uint8_t* base, int32_t stride, uint32_t index)
{
    return *reinterpret_cast<const Vector3f*>(base + size_t(index) * size_t(stride));
}
} // namespace

Cloth::Cloth(MemoryLabel label, ObjectCreationMode mode)
    : Component(label, mode), m_Coefficients(kMemPhysics), m_CapsuleColliders(kMemPhysics),
      m_SphereColliders(kMemPhysics), m_UniqueSpheres(kMemPhysics), m_CollisionSpheres(kMemPhysics),
      m_VertexToParticle(kMemPhysics), m_Triangles(kMemPhysics), m_ParticlePositions(kMemPhysics),
      m_ParticleNormals(kMemPhysics)
{
}

Cloth::~Cloth()
{
    // Normally gone with PrepareForDestroy; a cloth destroyed without it still lets go.
    if (m_Cloth != nullptr)
    {
        // Fetched first, because the cloth cannot be asked for its fabric once it is released. The
        // fabric is released second, when the cloth no longer uses it.
        PxClothFabric* fabric = m_Cloth->getFabric();
        m_Cloth->release();
        if (fabric != nullptr)
            fabric->release();
        m_Cloth = nullptr;
    }
}

// An inactive component builds nothing here. An active one is rebuilt on each call, since
// InitializeCloth starts with a clean-up.
void Cloth::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if (IsActive())
        InitializeCloth();
}

void Cloth::Deactivate(int32_t mode)
{
    CleanupCloth();
    Super::Deactivate(mode);
}

// The clean-up comes before the base call because it finds the renderer through the game object.
// The destructor releases only the PhysX objects and does not unlink the renderer.
void Cloth::PrepareForDestroy()
{
    CleanupCloth();
    Super::PrepareForDestroy();
}

SkinnedMeshRenderer* Cloth::FindRenderer() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryComponent<SkinnedMeshRenderer>() : nullptr;
}

// ------------------------------------------------------------------ properties

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = ClampUnit(value, GetInstanceID());
    if (m_Cloth == nullptr)
        return;
    // The current config is read first so that its other fields keep their values when only the
    // stiffness changes.
    PxClothStretchConfig config = m_Cloth->getStretchConfig(PxClothFabricPhaseType::eBENDING);
    config.stiffness = m_BendingStiffness;
    m_Cloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, config);
}

void Cloth::SetStretchingStiffness(float value)
{
    // Zero is refused here, unlike for bending, and the negated test sends NaN the same way: both
    // end up as the smallest allowed stiffness.
    if (!(value > 0.0f))
    {
        ErrorStringObject(kNotPositive, GetInstanceID());
        value = kSmallestStretchingStiffness;
    }
    else if (value > 1.0f)
    {
        ErrorStringObject(kAboveOne, GetInstanceID());
        value = 1.0f;
    }
    m_StretchingStiffness = value;
    if (m_Cloth == nullptr)
        return;
    // One stretching value drives both the vertical and the horizontal fabric phases; bending has
    // its own setter.
    for (PxClothFabricPhaseType::Enum phase : {PxClothFabricPhaseType::eVERTICAL, PxClothFabricPhaseType::eHORIZONTAL})
    {
        PxClothStretchConfig config = m_Cloth->getStretchConfig(phase);
        config.stiffness = m_StretchingStiffness;
        m_Cloth->setStretchConfig(phase, config);
    }
}

void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value ? 1 : 0;
    if (m_Cloth == nullptr)
        return;
    PxClothTetherConfig config;
    // Tethers hold particles to fixed ones, so with no fixed particle the stiffness stays 0 even
    // when they are switched on. InitializeCloth must therefore settle m_HasFixedParticles before
    // it applies the properties.
    config.stiffness = value && m_HasFixedParticles != 0 ? 1.0f : 0.0f;
    config.stretchLimit = 1.0f;
    m_Cloth->setTetherConfig(config);
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value ? 1 : 0;
    // The actor flag disables gravity, hence the negation.
    if (m_Cloth != nullptr)
        m_Cloth->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !value);
}

void Cloth::SetDamping(float value)
{
    m_Damping = ClampUnit(value, GetInstanceID());
    if (m_Cloth != nullptr)
        m_Cloth->setDampingCoefficient(PxVec3(m_Damping, m_Damping, m_Damping));
}

void Cloth::SetInertiaScale(float value)
{
    m_InertiaScale = value;
    if (m_Cloth == nullptr)
        return;
    // Linear and angular inertia share the value: 0 keeps movement of the cloth's frame from the
    // particles, 1 passes it on in full.
    m_Cloth->setLinearInertiaScale(PxVec3(value, value, value));
    m_Cloth->setAngularInertiaScale(PxVec3(value, value, value));
}

void Cloth::SetFriction(float value)
{
    m_Friction = ClampUnit(value, GetInstanceID());
    if (m_Cloth != nullptr)
        m_Cloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = ClampNotNegative(value, GetInstanceID());
    if (m_Cloth != nullptr)
        m_Cloth->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value ? 1 : 0;
    if (m_Cloth != nullptr)
        m_Cloth->setClothFlag(PxClothFlag::eSWEPT_CONTACT, value);
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value ? 1 : 0;
    if (m_Cloth != nullptr)
        ApplyVirtualParticles();
}

// Gives every triangle one extra collision point at its centre. Needs a live m_Cloth, which the
// caller checks, and the triangle list of the current build.
void Cloth::ApplyVirtualParticles()
{
    const PxVec3 weights[1] = {PxVec3(kThirdWeight, kThirdWeight, kThirdWeight)};
    if (m_UseVirtualParticles == 0)
    {
        // A count of zero removes the virtual particles set earlier.
        m_Cloth->setVirtualParticles(0, nullptr, 1, weights);
        return;
    }
    const uint32_t triangles = static_cast<uint32_t>(m_Triangles.size() / 3);
    dynamic_array<uint32_t> entries(kMemTempAlloc);
    // Four numbers per triangle: three particle indices, then an index into the weight table.
    // Triangle (5, 6, 7) becomes 5, 6, 7, 0, where 0 picks the single row of equal thirds.
    entries.resize(size_t(triangles) * 4);
    for (uint32_t t = 0; t < triangles; ++t)
    {
        entries[t * 4 + 0] = m_Triangles[t * 3 + 0];
        entries[t * 4 + 1] = m_Triangles[t * 3 + 1];
        entries[t * 4 + 2] = m_Triangles[t * 3 + 2];
        entries[t * 4 + 3] = 0;
    }
    m_Cloth->setVirtualParticles(triangles, entries.data(), 1, weights);
}

void Cloth::SetSolverFrequency(uint32_t value)
{
    // The value is unsigned, so zero is the only one below the minimum.
    if (value == 0)
    {
        ErrorStringObject(kBelowOne, GetInstanceID());
        value = 1;
    }
    m_SolverFrequency = value;
    if (m_Cloth != nullptr)
        m_Cloth->setSolverFrequency(static_cast<float>(value));
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = ClampNotNegative(value, GetInstanceID());
    if (m_Cloth != nullptr)
        m_Cloth->setSleepLinearVelocity(m_SleepThreshold);
}

// Goes through the setters rather than straight to PhysX, so stored values are range-checked again
// and a bad one is corrected and reported here.
void Cloth::ApplyAllProperties()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    SetUseTethers(m_UseTethers != 0);
    SetUseGravity(m_UseGravity != 0);
    SetDamping(m_Damping);
    SetInertiaScale(m_InertiaScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision != 0);
    SetUseVirtualParticles(m_UseVirtualParticles != 0);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

void Cloth::SetCoefficients(const dynamic_array<ClothConstrainCoefficients>& coefficients)
{
    // With a built cloth the list is cut or padded to one entry per particle: 2 entries for 4
    // particles leave the last two unconstrained. Without one, it is stored at the length given
    // and InitializeCloth fits it later. Distances are read at the next skinned update, but which
    // particles are fixed is decided in InitializeCloth.
    const size_t count = m_ParticleCount != 0 ? m_ParticleCount : coefficients.size();
    m_Coefficients.resize(count);
    for (size_t i = 0; i < count; ++i)
        m_Coefficients[i] = i < coefficients.size() ? coefficients[i]
                                                    : ClothConstrainCoefficients{kUnconstrained, kUnconstrained};
}

void Cloth::SetSphereColliders(const dynamic_array<ClothSphereColliderPair>& pairs)
{
    // Stored even without a cloth; the set-up then returns at once and runs again during the next
    // build.
    m_SphereColliders = pairs;
    SetupCollisionSpheres();
}

void Cloth::SetCapsuleColliders(const dynamic_array<int32_t>& colliders)
{
    m_CapsuleColliders = colliders;
    SetupCollisionSpheres();
}

// ------------------------------------------------------------------ life

void Cloth::CleanupCloth()
{
    if (m_Cloth != nullptr)
    {
        PxClothFabric* fabric = m_Cloth->getFabric();
        m_Cloth->release();
        if (fabric != nullptr)
            fabric->release();
        m_Cloth = nullptr;
        m_ClothScene = nullptr;
    }
    // Unlinks only a renderer that still points at this cloth, so a link to another one is left
    // alone.
    if (SkinnedMeshRenderer* renderer = FindRenderer())
        if (renderer->GetCloth() == this)
            renderer->SetCloth(nullptr);
    // Coefficients and the mesh identity are kept, which lets a rebuild on the same mesh reuse the
    // coefficients.
    m_ParticleCount = 0;
    m_VertexCount = 0;
    m_OutputVertices = m_OutputNormals = nullptr;
}

// Rebuilds from nothing. Every early return leaves m_Cloth null, which the other methods take to
// mean that there is nothing to simulate.
void Cloth::InitializeCloth()
{
    CleanupCloth();
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Missing SkinnedMeshRenderer component", GetInstanceID());
        return;
    }
    // Linked before the mesh is looked at, so the link stands even when the build stops on a
    // missing mesh.
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform& root = renderer->GetRootBoneTransform();
    m_RootPosition = root.GetPosition();
    // Coefficients are stored per particle, so those of another mesh or vertex count would land on
    // the wrong particles.
    if (m_MeshID != mesh->GetInstanceID() || mesh->GetVertexCount() != m_MeshVertexCount)
        m_Coefficients.clear();
    m_MeshID = mesh->GetInstanceID();
    m_MeshVertexCount = mesh->GetVertexCount();

    dynamic_array<Vector3f> positions(kMemTempAlloc);
    m_Triangles.clear();
    m_VertexToParticle.clear();
    const bool extracted = ExtractCollisionMeshData(*mesh, positions, m_Triangles, m_VertexToParticle);
    // The kit's particles are indexed in 16 bits: more cannot be a cloth.
    bool usable = extracted && !positions.empty() && positions.size() <= kMaxClothParticles &&
                  m_VertexToParticle.size() == mesh->GetVertexCount();
    // The per-frame loops index particles through this map with no check of their own, so an index
    // out of range has to be rejected here. The triangles get the same test below.
    for (size_t i = 0; usable && i < m_VertexToParticle.size(); ++i)
        usable = m_VertexToParticle[i] < positions.size();
    for (size_t i = 0; usable && i < m_Triangles.size(); ++i)
        usable = m_Triangles[i] < positions.size();
    if (!usable)
    {
        ErrorStringObject("Cannot initialize Cloth: Unable to extract collision mesh", GetInstanceID());
        m_Triangles.clear();
        m_VertexToParticle.clear();
        return;
    }
    m_ParticleCount = static_cast<uint32_t>(positions.size());
    m_VertexCount = static_cast<uint32_t>(m_VertexToParticle.size());

    // Degenerate triangles go: the last triangle takes each one's place.
    size_t triangleCount = m_Triangles.size() / 3;
    for (size_t t = 0; t < triangleCount;)
    {
        const uint16_t a = m_Triangles[t * 3], b = m_Triangles[t * 3 + 1], c = m_Triangles[t * 3 + 2];
        if (a != b && b != c && a != c)
        {
            ++t;
            continue;
        }
        // t does not advance, so the triangle moved in is tested next. With 5 triangles and number
        // 1 degenerate, number 4 is copied into slot 1 and 4 remain. Only the order of the
        // triangles changes.
        --triangleCount;
        for (int k = 0; k < 3; ++k)
            m_Triangles[t * 3 + k] = m_Triangles[triangleCount * 3 + k];
    }
    m_Triangles.resize(triangleCount * 3);

    m_ParticlePositions = positions;
    m_ParticleNormals.resize(m_ParticleCount, Vector3f::zero);
    CalculateNormals();
    PxScene* scene = GetOrCreateClothScene();
    if (scene == nullptr)
        return;
    const PxVec3 gravity = scene->getGravity();

    // Entries already there are kept; particles beyond them start out unconstrained, and therefore
    // free.
    const size_t oldCount = m_Coefficients.size();
    m_Coefficients.resize(m_ParticleCount);
    for (size_t i = oldCount; i < m_ParticleCount; ++i)
        m_Coefficients[i] = {kUnconstrained, kUnconstrained};
    m_HasFixedParticles = 0;

    const Matrix3x3f scale = root.GetWorldScaleMatrix();
    dynamic_array<PxClothParticle> particles(kMemTempAlloc);
    particles.resize(m_ParticleCount);
    bool anyFree = false;
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        // The root's scale goes into the positions because the actor's pose carries only position
        // and rotation.
        particles[i].pos = ToPx(scale.MultiplyVector3(m_ParticlePositions[i]));
        // A maximum distance of 0 pins the particle: an inverse weight of 0 is infinite mass to
        // the solver. Any positive distance gives weight 1 and leaves the limit to the motion
        // constraints.
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        particles[i].invWeight = free ? 1.0f : 0.0f;
        anyFree |= free;
        if (!free)
            m_HasFixedParticles = 1;
    }
    if (!anyFree)
    {
        WarningStringObject("All cloth particles are fixed so the Cloth component is not initialized", GetInstanceID());
        return;
    }

    PxClothMeshDesc desc;
    // Positions and inverse masses are read from the same interleaved array, so both use the
    // particle size as their stride.
    desc.points.count = m_ParticleCount;
    desc.points.stride = sizeof(PxClothParticle);
    desc.points.data = &particles[0].pos;
    desc.invMasses.count = m_ParticleCount;
    desc.invMasses.stride = sizeof(PxClothParticle);
    desc.invMasses.data = &particles[0].invWeight;
    desc.triangles.count = static_cast<uint32_t>(m_Triangles.size() / 3);
    desc.triangles.stride = 3 * sizeof(uint16_t);
    desc.triangles.data = m_Triangles.data();
    desc.flags = PxClothMeshFlag::e16_BIT_INDICES;
    // The cooker compares gravity with particle positions, so it must be in the root's frame: the
    // inverse rotation takes it there from world space.
    const PxVec3 localGravity = ToPx(root.GetRotation()).rotateInv(gravity);
    PxClothFabricCooker cooker(desc, localGravity, true);
    PxPhysics* sdk = GetPhysXSDK();
    PxClothFabric* fabric = sdk != nullptr ? cooker.createClothFabric(*sdk) : nullptr;
    if (fabric == nullptr)
    {
        ErrorStringObject("Cannot initialize Cloth: Could not create PhysX PxClothFabric", GetInstanceID());
        return;
    }
    m_Cloth = PxCreateCloth(*sdk, PxTransform(), *fabric, particles.data(), 0);
    if (m_Cloth == nullptr)
    {
        // No cloth took the fabric over, so it would leak if it were not released here.
        fabric->release();
        ErrorStringObject("Cannot initialize Cloth: Could not create PhysX PxClothFabric", GetInstanceID());
        return;
    }
    // Comes after the actor is created, as the set-up does nothing while m_Cloth is null.
    SetupCollisionSpheres();
    m_Cloth->userData = this;
    scene->addActor(*m_Cloth);
    m_ClothScene = scene;
    m_OutputVertices = m_OutputNormals = nullptr;
    m_OutputStride = 0;
    UpdateBounds();
    // Runs once the actor, the triangles and m_HasFixedParticles are ready, since the virtual
    // particles and tethers depend on them.
    ApplyAllProperties();
    // The first skinned update puts the particles on the skinned pose, with the frame on
    // the root bone, so that the cloth does not start by flying in from the origin.
    m_Teleport = 1;
}

void Cloth::UpdateBounds()
{
    if (m_Cloth == nullptr)
        return;
    const PxBounds3 bounds = m_Cloth->getWorldBounds(1.0f);
    // Centre and half size from the two corners: minimum (-1, 0, 0) and maximum (3, 2, 0) give
    // centre (1, 1, 0) and extents (2, 1, 0).
    m_Bounds = AABB(FromPx((bounds.minimum + bounds.maximum) * 0.5f), FromPx((bounds.maximum - bounds.minimum) * 0.5f));
}

// Returns the box cached by the last UpdateBounds, after a build or a write-back, without asking
// PhysX. With no cloth it returns false and leaves both outputs as they were.
bool Cloth::GetWorldBounds(Vector3f& center, Vector3f& extents) const
{
    if (m_Cloth == nullptr)
        return false;
    center = m_Bounds.GetCenter();
    extents = m_Bounds.GetExtent();
    return true;
}

void Cloth::CalculateNormals()
{
    // Cleared first because the faces are summed into the same array.
    for (Vector3f& normal : m_ParticleNormals)
        normal = Vector3f::zero;
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        const uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        const Vector3f& p0 = m_ParticlePositions[a];
        // The cross product is left unnormalised: its length is twice the triangle's area, so
        // large faces weigh more in the shared normals.
        const Vector3f face = Cross(m_ParticlePositions[b] - p0, m_ParticlePositions[c] - p0);
        m_ParticleNormals[a] += face;
        m_ParticleNormals[b] += face;
        m_ParticleNormals[c] += face;
    }
    for (Vector3f& normal : m_ParticleNormals)
    {
        const float length = Magnitude(normal);
        // Particles in no triangle, or whose faces cancel out, get a zero normal instead of a
        // division by almost nothing.
        normal = length > 0.00001f ? normal / length : Vector3f::zero;
    }
}

// ------------------------------------------------------------------ collision spheres

void Cloth::SetupCollisionSpheres()
{
    if (m_Cloth == nullptr)
        return;
    // Sphere indices follow a fixed layout: unique spheres first, then two per capsule collider.
    // Pairs (A, B) and (B, C) give A, B, C as 0, 1, 2 and the capsules 0-1 and 1-2; one capsule
    // collider then takes 3 and 4. UpdateCollisionSpheres must fill its list in this same order.
    m_UniqueSpheres.clear();
    dynamic_array<uint32_t> capsules(kMemTempAlloc);
    auto indexOf = [this](int32_t id) -> int32_t {
        for (size_t i = 0; i < m_UniqueSpheres.size(); ++i)
            if (m_UniqueSpheres[i] == id)
                return static_cast<int32_t>(i);
        return -1;
    };
    for (const ClothSphereColliderPair& pair : m_SphereColliders)
    {
        // Only the liveness result counts here; centre and radius are worked out again in
        // UpdateCollisionSpheres.
        Vector3f center;
        float radius = 0.0f;
        const bool liveA = LiveSphere(pair.first, center, radius);
        const bool liveB = LiveSphere(pair.second, center, radius);
        if (liveA && indexOf(pair.first) < 0)
            m_UniqueSpheres.push_back(pair.first);
        if (liveB && indexOf(pair.second) < 0)
            m_UniqueSpheres.push_back(pair.second);
        // A pair with one live end, or the same collider twice, stays a plain sphere with no
        // capsule.
        if (liveA && liveB && pair.first != pair.second)
        {
            capsules.push_back(static_cast<uint32_t>(indexOf(pair.first)));
            capsules.push_back(static_cast<uint32_t>(indexOf(pair.second)));
        }
    }
    uint32_t next = static_cast<uint32_t>(m_UniqueSpheres.size());
    for (int32_t id : m_CapsuleColliders)
    {
        CapsuleShape capsule;
        if (!LiveCapsule(id, capsule))
            continue;
        capsules.push_back(next);
        capsules.push_back(next + 1);
        next += 2;
    }
    // The spheres are filled and sent before the capsules, which refer to them by index.
    UpdateCollisionSpheres();
    m_Cloth->setCollisionSpheres(m_CollisionSpheres.data(), static_cast<uint32_t>(m_CollisionSpheres.size()));
    for (size_t i = 0; i + 1 < capsules.size(); i += 2)
        m_Cloth->addCollisionCapsule(capsules[i], capsules[i + 1]);
}

void Cloth::UpdateCollisionSpheres()
{
    m_CollisionSpheres.clear();
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    // Leaves the scale out because particle positions already contain it; radii stay in world size
    // for the same reason.
    const Matrix4x4f worldToRoot = renderer->GetRootBoneTransform().GetWorldToLocalMatrixNoScale();
    for (int32_t id : m_UniqueSpheres)
    {
        Vector3f center;
        float radius = 0.0f;
        if (!LiveSphere(id, center, radius))
        {
            // A sphere gone since the set-up keeps its place, out of the way.
            m_CollisionSpheres.push_back({PxVec3(), 0.0f});
            continue;
        }
        m_CollisionSpheres.push_back({ToPx(worldToRoot.MultiplyPoint3(center)), radius});
    }
    for (int32_t id : m_CapsuleColliders)
    {
        CapsuleShape capsule;
        if (!LiveCapsule(id, capsule))
            continue;
        float radius = 0.0f, straight = 0.0f;
        GetScaledCapsuleSize(capsule, Vector3f(1.0f, 1.0f, 1.0f), radius, straight);
        const Matrix4x4f world = GetCapsuleWorldMatrix(capsule);
        const Vector3f axis = world.MultiplyVector3(Vector3f(1.0f, 0.0f, 0.0f));
        const Vector3f centre = world.GetPosition();
        // A capsule becomes two spheres at the ends of its straight part, along the shape's local
        // x axis. A straight length of 2 puts them 1 unit either side of the centre.
        m_CollisionSpheres.push_back({ToPx(worldToRoot.MultiplyPoint3(centre - axis * (0.5f * straight))), radius});
        m_CollisionSpheres.push_back({ToPx(worldToRoot.MultiplyPoint3(centre + axis * (0.5f * straight))), radius});
    }
}

// ------------------------------------------------------------------ the skinned side

void Cloth::UpdateFromSkinnedMesh(const void* vertices, const void* normals, int32_t stride)
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
        return;
    Mesh* mesh = renderer->GetMesh();
    // A swapped or resized mesh makes the vertex map stale, so the cloth is rebuilt before the
    // buffers are read through it.
    if (mesh == nullptr || mesh->GetInstanceID() != m_MeshID || mesh->GetVertexCount() != m_MeshVertexCount)
        InitializeCloth();
    // A rebuild may have failed, so m_Cloth is tested only now. A stride below the size of one
    // vector cannot hold a position per vertex.
    if (m_Cloth == nullptr || vertices == nullptr || stride < static_cast<int32_t>(sizeof(Vector3f)))
        return;
    Transform& root = renderer->GetRootBoneTransform();
    const Vector3f rootPosition = root.GetPosition();
    const Quaternionf rootRotation = root.GetRotation();
    // Moves the frame over the coming step, so that its motion acts on the particles through the
    // inertia scales.
    m_Cloth->setTargetPose(ToPx(rootPosition, rootRotation));
    const auto* skinned = static_cast<const uint8_t*>(vertices);

    if (m_Teleport != 0)
    {
        m_Teleport = 0;
        if (PxClothParticleData* data = m_Cloth->lockParticleData())
        {
            for (uint32_t v = 0; v < m_VertexCount; ++v)
            {
                const Vector3f& p = VertexAt(skinned, stride, v);
                // A position that is not finite never reaches the solver.
                if (IsFinite(p))
                    data->particles[m_VertexToParticle[v]].pos = ToPx(p);
            }
            dynamic_array<PxClothParticle> copy(kMemTempAlloc);
            copy.assign(data->particles, data->particles + m_ParticleCount);
            data->unlock();
            // The same array serves as current and previous particles, so they start with no
            // velocity.
            m_Cloth->setParticles(copy.data(), copy.data());
        }
        // Jumps the frame instead of sweeping it, and clearing the interpolation drops the earlier
        // constraint and collision states, so the teleport is not felt as motion.
        m_Cloth->setGlobalPose(ToPx(rootPosition, rootRotation));
        m_Cloth->clearInterpolation();
    }

    const Vector3f scale = root.GetWorldScale();
    // Coefficient distances are unscaled while the positions are scaled, so distances take the
    // mean axis scale: scale (1, 2, 3) gives 2, and a distance of 0.5 becomes 1.
    const float u = (scale.x + scale.y + scale.z) / 3.0f;
    dynamic_array<PxClothParticleMotionConstraint> motion(kMemTempAlloc);
    motion.resize(m_ParticleCount);
    PxClothParticleData* current = m_Cloth->lockParticleData();
    // Starting value for particles that no finite vertex reaches below: their present position,
    // with no limit.
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
        motion[i] = {current != nullptr ? current->particles[i].pos : PxVec3(), kUnconstrained};
    if (current != nullptr)
        current->unlock();
    bool anyFinite = false;
    for (uint32_t v = 0; v < m_VertexCount; ++v)
    {
        const uint16_t particle = m_VertexToParticle[v];
        const Vector3f& p = VertexAt(skinned, stride, v);
        if (!IsFinite(p))
            continue;
        const float maxDistance = m_Coefficients[particle].maxDistance;
        // Vertices sharing a particle write to the same slot, so the last finite one decides.
        motion[particle].pos = ToPx(p);
        // The unconstrained marker is passed on unscaled so that it keeps its meaning.
        motion[particle].radius = maxDistance < kUnconstrained ? maxDistance * u : kUnconstrained;
        anyFinite |= maxDistance < kUnconstrained;
    }
    // A partial blend needs the constraints even when no distance is limited, since
    // WriteBackToSkinnedMesh reads the skinned positions back from them.
    if (anyFinite || m_Blend != 1.0f)
        m_Cloth->setMotionConstraints(motion.data());
    else
        m_Cloth->setMotionConstraints(nullptr);

    if (normals != nullptr)
    {
        const auto* skinnedNormals = static_cast<const uint8_t*>(normals);
        const float g = Magnitude(mesh->GetBounds().GetExtent());
        dynamic_array<PxClothParticleSeparationConstraint> separation(kMemTempAlloc);
        separation.resize(m_ParticleCount);
        for (uint32_t i = 0; i < m_ParticleCount; ++i)
            separation[i] = {motion[i].pos, kUnconstrained};
        bool anySeparation = false;
        for (uint32_t v = 0; v < m_VertexCount; ++v)
        {
            const uint16_t particle = m_VertexToParticle[v];
            const Vector3f& p = VertexAt(skinned, stride, v);
            const Vector3f& n = VertexAt(skinnedNormals, stride, v);
            const ClothConstrainCoefficients& c = m_Coefficients[particle];
            // Besides unconstrained entries, the negated test skips a NaN distance.
            if (!IsFinite(p) || !IsFinite(n) || !(c.collisionSphereDistance < kUnconstrained))
                continue;
            // The sphere grows with the allowed travel but is capped by the length of the mesh
            // bounds' extents.
            const float e = std::min(g, 2.0f * c.maxDistance);
            // Keeps the particle out of a sphere behind the surface. With g 3, maxDistance 0.5,
            // collisionSphereDistance 0.1 and u 1, e is 1: the centre lies 1.1 behind the vertex
            // with radius 1, so the sphere's near side is 0.1 behind it.
            separation[particle] = {ToPx(p - n * (c.collisionSphereDistance + e)), e * u};
            anySeparation = true;
        }
        m_Cloth->setSeparationConstraints(anySeparation ? separation.data() : nullptr);
    }

    // Kept for WriteBackToSkinnedMesh, so the caller's buffers must stay valid and writable until
    // then.
    m_OutputVertices = const_cast<uint8_t*>(skinned);
    m_OutputNormals = normals != nullptr ? const_cast<uint8_t*>(static_cast<const uint8_t*>(normals)) : nullptr;
    m_OutputStride = stride;
    if (!m_CollisionSpheres.empty())
    {
        UpdateCollisionSpheres();
        // Only the spheres are sent again; capsules refer to them by index and follow along.
        m_Cloth->setCollisionSpheres(m_CollisionSpheres.data(), static_cast<uint32_t>(m_CollisionSpheres.size()));
    }
}

void Cloth::WriteBackToSkinnedMesh()
{
    // Without a fresh update, or when disabled, the skinned vertices stay as skinning left them.
    if (m_OutputVertices == nullptr || m_Cloth == nullptr || m_Enabled == 0)
        return;
    PxClothParticleData* data = m_Cloth->lockParticleData();
    if (data == nullptr)
        return;
    dynamic_array<PxClothParticleMotionConstraint> motion(kMemTempAlloc);
    // The count test covers a blend changed after the update, when no constraints may have been
    // set to blend with.
    const bool blend = m_Blend != 1.0f && m_Cloth->getNbMotionConstraints() == m_ParticleCount;
    if (blend)
    {
        motion.resize(m_ParticleCount);
        m_Cloth->getMotionConstraints(motion.data());
    }
    for (uint32_t i = 0; i < m_ParticleCount; ++i)
    {
        Vector3f p = FromPx(data->particles[i].pos);
        // A blend of 0.25 gives a quarter of the simulated position and three quarters of the
        // skinned one.
        if (blend)
            p = p * m_Blend + FromPx(motion[i].pos) * (1.0f - m_Blend);
        m_ParticlePositions[i] = p;
    }
    // Vertices that share a particle get identical positions, so seams stay closed. Only the
    // position bytes are written; the rest of each stride is untouched.
    for (uint32_t v = 0; v < m_VertexCount; ++v)
        std::memcpy(m_OutputVertices + size_t(v) * size_t(m_OutputStride), &m_ParticlePositions[m_VertexToParticle[v]],
                    sizeof(Vector3f));
    if (m_OutputNormals != nullptr)
    {
        // Uses the positions stored just above, so the normals match the blended surface rather
        // than the raw simulation.
        CalculateNormals();
        for (uint32_t v = 0; v < m_VertexCount; ++v)
            std::memcpy(m_OutputNormals + size_t(v) * size_t(m_OutputStride), &m_ParticleNormals[m_VertexToParticle[v]],
                        sizeof(Vector3f));
    }
    data->unlock();
    UpdateBounds();
    // The output belongs to this frame's skinning: a later step without a new update has
    // nothing to write into.
    m_OutputVertices = m_OutputNormals = nullptr;
}

void RegisterClothClass()
{
    RegisterClass<Cloth>();
}
