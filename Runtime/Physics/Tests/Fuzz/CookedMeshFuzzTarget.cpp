/*
 * Reads a mesh from cooked bytes, then uses it for a raycast and as the shape of a static actor
 * before releasing it. CookedMeshFuzzInitialize must run first to bring up physics; without an SDK
 * each input is skipped. The first byte picks the mesh kind, and that choice decides every later
 * cast of the untyped pointer.
 */
#include "Runtime/Physics/Tests/Fuzz/CookedMeshFuzzTarget.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsCooking.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

using namespace physx;

void CookedMeshFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(Collider::kClassID, &RegisterClass<Collider>, &Collider::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(PhysicsManager::kClassID, &RegisterClass<PhysicsManager>, &InitializePhysics, nullptr,
                           &CleanupPhysics);
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    InitializeEngineClasses();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
}

int CookedMeshFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || GetPhysXSDK() == nullptr)
        return 0;
    // Only the lowest bit counts: 3 selects a convex mesh, 2 a triangle mesh.
    const bool convex = (data[0] & 1) != 0;
    void* made = CreateMeshFromCookedData(convex, data + 1, size - 1);
    // Null means that no mesh could be made from the bytes, an ordinary outcome here.
    if (made == nullptr)
        return 0;
    // What the engine does with a mesh it read: cast at it and put it in the scene.
    const PxGeometry geometry = convex ? PxGeometry::convex(*static_cast<PxConvexMesh*>(made))
                                       : PxGeometry::triangles(*static_cast<PxTriangleMesh*>(made));
    PxRaycastHit hit;
    // The ray runs straight down from y 100 to y -100, slightly off the axis.
    PxGeometryRaycast(PxVec3(0.25f, 100.0f, 0.25f), PxVec3(0, -1, 0), geometry, PxTransform(), 200.0f, hit);
    // A miss leaves the face index at 0xFFFFFFFF.
    if (!convex && hit.faceIndex != 0xFFFFFFFFu)
    {
        const PxTriangleMesh& mesh = *static_cast<PxTriangleMesh*>(made);
        if (const uint32_t* remap = mesh.getTrianglesRemap(); remap != nullptr && hit.faceIndex < mesh.getNbTriangles())
            (void)remap[hit.faceIndex];
    }
    PxRigidStatic* holder = GetPhysXSDK()->createRigidStatic(PxTransform());
    if (PxShape* shape = GetPhysXSDK()->createShape(geometry, *GetPhysXDefaultMaterial()))
        holder->attachShape(*shape);
    GetPhysXScene()->addActor(*holder);
    // Releasing the actor also takes it out of the scene.
    holder->release();
    if (convex)
        static_cast<PxConvexMesh*>(made)->release();
    else
        static_cast<PxTriangleMesh*>(made)->release();
    return 0;
}
