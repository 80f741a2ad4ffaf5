#pragma once

#include <cstdint>
#include <vector>

#include "Platform/PhysX/PhysX.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialize/ObjectSerialize.h"

class Rigidbody;
struct CapsuleShape;

// The base of every 3D collider. A concrete collider owns one kit shape on the actor of
// its rigid body (or on a static actor of its own) and rebuilds it when asked to
// re-attach; this base holds what the physics system needs of every collider.
class Collider : public Component
{
    TALVO_OBJECT_CLASS(Collider, Component, 56, true)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Collider(MemoryLabel label, ObjectCreationMode mode);
    ~Collider() override;

    static void InitializeClass();

    // Puts the collider's shape on the body's actor (null: on its own static actor).
    virtual void ReattachToRigidbody(Rigidbody* body) {}
    // The transform moved; concrete colliders move or rebuild their shapes.
    virtual void TransformChanged(int32_t mask) {}

    physx::PxShape* GetShape() const { return m_Shape; }
    void SetShape(physx::PxShape* shape) { m_Shape = shape; }
    bool GetEnabled() const { return m_Enabled != 0; }
    void SetEnabledFlag(bool enabled) { m_Enabled = enabled ? 1 : 0; }
    bool IsTrigger() const;
    int32_t GetMaterialID() const { return m_Material.GetInstanceID(); }
    void SetMaterialID(int32_t instanceID) { m_Material = PPtr<Object>(instanceID); }
    // The mesh a mesh collider is made of (instance ID); 0 for the other shapes.
    virtual int32_t GetSharedMeshID() const { return 0; }
    // A sphere collider's centre (on its transform) and radius; false for other shapes.
    virtual bool GetSphereGeometry(Vector3f& center, float& radius) const { return false; }
    // A capsule collider's capsule; false for other shapes.
    virtual bool GetCapsuleGeometry(CapsuleShape& capsule) const { return false; }

    // The body whose actor holds this collider's shape, or null.
    Rigidbody* GetRigidbody() const;

    // Pairs with these colliders are ignored; kept sorted by pointer value.
    void IgnoreCollisionWith(Collider& other, bool ignore);
    bool IsIgnoring(const Collider* other) const;

    // Rewrites the low byte of word 0 of the shape's filter data to the object's layer.
    void UpdateFilterData();

private:
    PPtr<Object> m_Material;
    physx::PxShape* m_Shape = nullptr;
    uint8_t m_Enabled = 1;
    std::vector<Collider*> m_IgnoredColliders;
};

// Re-attaches an active, enabled collider to a body (used when a body's actor changes).
void ReattachCollider(Collider& collider, Rigidbody* body);
// The mass of the body that holds the collider's shape follows the shape.
void UpdateOwnerMass(Collider& collider);

// Filter data of a collider's shape: word0 low byte = layer (higher bits: extra pair
// flags), word1/word3 = low/high halves of the collider pointer, word2 = flag bits (0x10
// excludes the shape from every contact; high half: a vehicle number).
physx::PxFilterData MakeColliderFilterData(const Collider* collider, uint32_t layer, uint32_t word2);
Collider* ColliderFromFilterData(const physx::PxFilterData& data);
// Whether the second collider is in the first one's ignored list.
bool IsIgnoredPair3D(const physx::PxFilterData& a, const physx::PxFilterData& b);

// The main scene's pair filter: the layer matrix, the exclude bit and ignored pairs.
uint16_t SimulationFilterShader(uint32_t attributes0, physx::PxFilterData filterData0, uint32_t attributes1,
                                physx::PxFilterData filterData1, uint32_t& pairFlags, const void* constantBlock,
                                uint32_t constantBlockSize);
