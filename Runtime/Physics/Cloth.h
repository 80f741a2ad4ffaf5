#pragma once

#include <cstdint>

#include "Platform/PhysX/PhysXCloth.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameObject.h"

class SkinnedMeshRenderer;

// A sphere collider pair of a cloth: a sphere (second 0 or the same) or the capsule
// between two spheres (instance IDs).
struct ClothSphereColliderPair
{
    int32_t first = 0;
    int32_t second = 0;
};

// Per particle: how far it may leave its skinned position, and how far its separation
// sphere sits behind it. kUnconstrained means no limit.
struct ClothConstrainCoefficients
{
    float maxDistance;
    float collisionSphereDistance;
};

// The cloth side of the physics system: it turns the mesh of the skinned renderer on its
// game object into a kit cloth in the cloth scene, keeps the particles near the skinned
// pose, collides them with sphere and capsule colliders and writes the simulated
// positions and normals back into the renderer's vertices. No cloth class is registered
// by the engine's class list; whoever uses it registers it (RegisterClothClass).
class Cloth : public Component
{
    TALVO_OBJECT_CLASS(Cloth, Component, 195, false)

public:
    static constexpr float kUnconstrained = 3.4028235e38f;
    // Left to us: what a stretching stiffness of 0 or below leaves behind its message.
    static constexpr float kSmallestStretchingStiffness = 1e-4f;

    Cloth(MemoryLabel label, ObjectCreationMode mode);
    ~Cloth() override;

    void AwakeAfterLoad(int32_t mode) override;
    void Deactivate(int32_t mode) override;
    void PrepareForDestroy() override;

    // Properties: each stores (clamped, with its message) and, with a cloth, applies.
    void SetBendingStiffness(float value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetStretchingStiffness(float value);
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetUseTethers(bool value);
    bool GetUseTethers() const { return m_UseTethers != 0; }
    void SetUseGravity(bool value);
    bool GetUseGravity() const { return m_UseGravity != 0; }
    void SetDamping(float value);
    float GetDamping() const { return m_Damping; }
    void SetInertiaScale(float value);
    float GetInertiaScale() const { return m_InertiaScale; }
    void SetFriction(float value);
    float GetFriction() const { return m_Friction; }
    void SetCollisionMassScale(float value);
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    void SetUseContinuousCollision(bool value);
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision != 0; }
    void SetUseVirtualParticles(bool value);
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles != 0; }
    void SetSolverFrequency(uint32_t value);
    uint32_t GetSolverFrequency() const { return m_SolverFrequency; }
    void SetSleepThreshold(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void ApplyAllProperties();

    bool GetEnabled() const { return m_Enabled != 0; }
    void SetEnabled(bool enabled) { m_Enabled = enabled ? 1 : 0; }
    // The share of the simulated position in the written one (1: fully simulated).
    void SetBlend(float blend) { m_Blend = blend; }
    float GetBlend() const { return m_Blend; }
    // The next skinned update moves the particles to the skinned pose.
    void SetTeleport() { m_Teleport = 1; }

    const dynamic_array<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    // Entries past the particles are ignored; missing ones are unconstrained.
    void SetCoefficients(const dynamic_array<ClothConstrainCoefficients>& coefficients);
    void SetSphereColliders(const dynamic_array<ClothSphereColliderPair>& pairs);
    void SetCapsuleColliders(const dynamic_array<int32_t>& colliders);

    void InitializeCloth();
    void CleanupCloth();
    // After skinning: the skinned positions (and normals, or null) at the stride drive the
    // cloth; the simulated result is written there after the cloth scene's step.
    void UpdateFromSkinnedMesh(const void* vertices, const void* normals, int32_t stride);
    void WriteBackToSkinnedMesh();
    void SetupCollisionSpheres();
    void UpdateCollisionSpheres();
    void CalculateNormals();

    physx::PxCloth* GetPxCloth() const { return m_Cloth; }
    uint32_t GetParticleCount() const { return m_ParticleCount; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    const dynamic_array<Vector3f>& GetParticlePositions() const { return m_ParticlePositions; }
    const dynamic_array<Vector3f>& GetParticleNormals() const { return m_ParticleNormals; }
    const dynamic_array<uint16_t>& GetTriangles() const { return m_Triangles; }
    uint32_t GetUniqueSphereCount() const { return static_cast<uint32_t>(m_UniqueSpheres.size()); }
    // World bounds from the last step (or creation); false without a cloth.
    bool GetWorldBounds(Vector3f& center, Vector3f& extents) const;

private:
    SkinnedMeshRenderer* FindRenderer() const;
    void UpdateBounds();
    void ApplyVirtualParticles();

    uint8_t m_Enabled = 1;
    float m_BendingStiffness = 0.0f;
    float m_StretchingStiffness = 1.0f;
    uint8_t m_UseTethers = 1;
    uint8_t m_UseGravity = 1;
    float m_Damping = 0.0f;
    float m_InertiaScale = 1.0f;
    float m_Friction = 0.5f;
    float m_CollisionMassScale = 0.0f;
    uint8_t m_UseContinuousCollision = 1;
    uint8_t m_UseVirtualParticles = 0;
    uint32_t m_SolverFrequency = 120;
    float m_SleepThreshold = 0.1f;
    AABB m_Bounds;
    dynamic_array<ClothConstrainCoefficients> m_Coefficients;
    dynamic_array<int32_t> m_CapsuleColliders;
    dynamic_array<ClothSphereColliderPair> m_SphereColliders;
    dynamic_array<int32_t> m_UniqueSpheres;
    dynamic_array<physx::PxClothCollisionSphere> m_CollisionSpheres;
    physx::PxCloth* m_Cloth = nullptr;
    physx::PxScene* m_ClothScene = nullptr;
    int32_t m_MeshID = 0;
    // The vertex count of that mesh when the cloth was made (kept through clean-ups).
    uint32_t m_MeshVertexCount = 0;
    uint32_t m_ParticleCount = 0;
    uint32_t m_VertexCount = 0;
    dynamic_array<uint16_t> m_VertexToParticle;
    dynamic_array<uint16_t> m_Triangles;
    dynamic_array<Vector3f> m_ParticlePositions;
    dynamic_array<Vector3f> m_ParticleNormals;
    uint8_t* m_OutputVertices = nullptr;
    uint8_t* m_OutputNormals = nullptr;
    int32_t m_OutputStride = 0;
    float m_Blend = 1.0f;
    uint8_t m_Teleport = 0;
    uint8_t m_HasFixedParticles = 0;
    Vector3f m_RootPosition = Vector3f::zero;
};

// For users of the cloth (the engine registers no cloth class).
void RegisterClothClass();
