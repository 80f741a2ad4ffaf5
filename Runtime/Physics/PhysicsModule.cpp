/*
 * Forwards the calls other modules make through IPhysics to the rigidbody, collider, cloth and
 * cooking code, and owns the one module object that serves them. InitializePhysicsModule creates
 * that object and registers it; CleanupPhysicsModule takes it out of the interface before deleting
 * it. The calls themselves keep no state here. Mesh and height field handles cross the interface
 * as untyped pointers, so a caller has to hand each one back to the release call of its own kind.
 */
#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Physics/Cloth.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsCooking.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsReports.h"
#include "Runtime/Physics/PhysicsScripting.h"
#include "Runtime/Physics/PhysicsUtilities.h"
#include "Runtime/Physics/Rigidbody.h"

namespace
{
// Null outside the span between InitializePhysicsModule and CleanupPhysicsModule; both test it, so
// a repeated call of either does nothing.
PhysicsModule* gModule = nullptr;
}

void PhysicsModule::SetRigidbodyState(Rigidbody& body, const RigidbodyState& state)
{
    body.SetPosition(state.position);
    body.SetRotation(state.rotation);
    body.SetVelocity(state.velocity);
    body.SetAngularVelocity(state.angularVelocity);
}

void PhysicsModule::GetRigidbodyState(Rigidbody& body, RigidbodyState& state)
{
    state.position = body.GetPosition();
    state.rotation = body.GetRotation();
    state.velocity = body.GetVelocity();
    state.angularVelocity = body.GetAngularVelocity();
}

Vector3f PhysicsModule::GetRigidbodyVelocity(Rigidbody& body)
{
    return body.GetVelocity();
}

Vector3f PhysicsModule::GetGravity()
{
    // Without a manager the answer is the fixed vector (0, -9.81, 0), so callers get a usable
    // gravity before the manager exists.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr ? manager->GetGravity() : Vector3f(0.0f, -9.81f, 0.0f);
}

void PhysicsModule::SetCapsuleHeight(CapsuleShape& capsule, float height)
{
    ::SetCapsuleHeight(capsule, height);
}

System::Object* PhysicsModule::ConvertCollisionToScripting(const MessagePayload& payload)
{
    // The returned pointer is tested because a payload may yield no contact record; the scripting
    // side then gets null instead of a collision.
    const ContactRecord* record = payload.GetPointer<ContactRecord>();
    return record != nullptr ? ConvertContactToCollision(*record) : nullptr;
}

int32_t PhysicsModule::GetColliderMaterial(Collider& collider)
{
    return collider.GetMaterialID();
}

int32_t PhysicsModule::GetMeshColliderMesh(Collider& collider)
{
    return collider.GetSharedMeshID();
}

void* PhysicsModule::CreateMeshFromMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int32_t transformFlags)
{
    // The leading :: picks the free function. Without it the member's own name would be found
    // first and the call would recurse without end.
    return ::CreateMeshFromMesh(mesh, convex, matrix, transformFlags);
}

void PhysicsModule::CookMeshToBuffer(Mesh& mesh, bool convex, int32_t targetPlatform, dynamic_array<uint8_t>& bytes)
{
    ::CookMeshToBuffer(mesh, convex, targetPlatform, bytes);
}

// The object a skinned renderer feeds is its cloth; anything else it might hold is not
// this module's and is left alone.
void PhysicsModule::UpdateClothFromSkinnedMesh(Object& object, const void* vertices, const void* normals,
                                               const void*, int32_t stride, bool writeBack)
{
    Cloth* cloth = ObjectCast<Cloth>(&object);
    if (cloth == nullptr)
        return;
    // The unnamed fourth parameter is not passed on: the cloth takes positions and normals only.
    // Write-back comes after the update, so it works from the new input.
    cloth->UpdateFromSkinnedMesh(vertices, normals, stride);
    if (writeBack)
        cloth->WriteBackToSkinnedMesh();
}

bool PhysicsModule::GetClothWorldBounds(Object& object, Vector3f& center, Vector3f& extents)
{
    Cloth* cloth = ObjectCast<Cloth>(&object);
    // For an object that is not a cloth the answer is false and center and extents are left as the
    // caller had them.
    return cloth != nullptr && cloth->GetWorldBounds(center, extents);
}

void PhysicsModule::ReleaseTriangleMesh(void* mesh)
{
    // The cast from void* checks nothing, so the handle must really be a triangle mesh. A null
    // handle or an absent SDK makes the call do nothing, as in the two other release calls.
    if (mesh != nullptr && GetPhysXSDK() != nullptr)
        static_cast<physx::PxTriangleMesh*>(mesh)->release();
}

void* PhysicsModule::CreateHeightField(const physx::PxHeightFieldDesc& desc)
{
    physx::PxPhysics* sdk = GetPhysXSDK();
    return sdk != nullptr ? sdk->createHeightField(desc) : nullptr;
}

void PhysicsModule::ReleaseConvexMesh(void* mesh)
{
    if (mesh != nullptr && GetPhysXSDK() != nullptr)
        static_cast<physx::PxConvexMesh*>(mesh)->release();
}

void PhysicsModule::ReleaseHeightField(void* field)
{
    if (field != nullptr && GetPhysXSDK() != nullptr)
        static_cast<physx::PxHeightField*>(field)->release();
}

void* PhysicsModule::CreateMeshFromCookedData(bool convex, const void* data, size_t length)
{
    return ::CreateMeshFromCookedData(convex, data, length);
}

void PhysicsModule::FreeCookedBytes(void* block)
{
    // The block is freed under the kMemPhysics label, so it has to come from an allocation made
    // under that label.
    if (block != nullptr)
        TALVO_FREE(kMemPhysics, block);
}

void InitializePhysicsModule()
{
    if (gModule != nullptr)
        return;
    gModule = TALVO_NEW(PhysicsModule, kMemPhysics)();
    SetIPhysics(gModule);
}

void CleanupPhysicsModule()
{
    if (gModule == nullptr)
        return;
    // Cleared only while it still points here, so another implementation registered since then
    // stays in place. It has to happen before the delete, or GetIPhysics would hand out a dangling
    // pointer.
    if (GetIPhysics() == gModule)
        SetIPhysics(nullptr);
    TALVO_DELETE(gModule, kMemPhysics);
    gModule = nullptr;
}
