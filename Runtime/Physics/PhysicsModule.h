/*
 * Declares the 3D physics implementation of IPhysics and the two functions that control its
 * lifetime. The class has no data members, so its overrides work on what the caller passes in and
 * on the physics manager and SDK.
 */
#pragma once

#include "Runtime/Core/Modules/ModuleInterfaces.h"

// What the core and other modules reach 3D physics by.
class PhysicsModule : public IPhysics
{
public:
    void SetRigidbodyState(Rigidbody& body, const RigidbodyState& state) override;
    void GetRigidbodyState(Rigidbody& body, RigidbodyState& state) override;
    Vector3f GetRigidbodyVelocity(Rigidbody& body) override;
    Vector3f GetGravity() override;
    void SetCapsuleHeight(CapsuleShape& capsule, float height) override;
    // Null when the payload holds no contact record.
    System::Object* ConvertCollisionToScripting(const MessagePayload& payload) override;
    int32_t GetColliderMaterial(Collider& collider) override;
    int32_t GetMeshColliderMesh(Collider& collider) override;
    void* CreateMeshFromMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int32_t transformFlags) override;
    void CookMeshToBuffer(Mesh& mesh, bool convex, int32_t targetPlatform, dynamic_array<uint8_t>& bytes) override;
    // Acts only when the object is a cloth; the tangents are accepted for the interface but not
    // used.
    void UpdateClothFromSkinnedMesh(Object& cloth, const void* vertices, const void* normals, const void* tangents,
                                    int32_t stride, bool writeBack) override;
    bool GetClothWorldBounds(Object& cloth, Vector3f& center, Vector3f& extents) override;
    // Takes a triangle mesh only: the pointer is cast without a check, so convex meshes and height
    // fields need their own release calls.
    void ReleaseTriangleMesh(void* mesh) override;
    void* CreateHeightField(const physx::PxHeightFieldDesc& desc) override;
    void ReleaseConvexMesh(void* mesh) override;
    void ReleaseHeightField(void* field) override;
    void* CreateMeshFromCookedData(bool convex, const void* data, size_t length) override;
    void FreeCookedBytes(void* block) override;
};

// The module list's creation and destruction of the module (registered as IPhysics).
void InitializePhysicsModule();
// Callers must fetch the interface anew after this: a pointer kept from before refers to a deleted
// object.
void CleanupPhysicsModule();
