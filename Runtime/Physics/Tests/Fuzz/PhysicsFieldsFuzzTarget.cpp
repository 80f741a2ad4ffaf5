/*
 * Loads arbitrary bytes into a fresh physics manager or rigid body through one of three readers,
 * then checks, uses and rewrites the object. Initialization has to come before the first input,
 * because it registers the classes that object creation relies on and builds the two type trees
 * held in globals. Each input with at least one byte creates its own object and destroys it before
 * returning, so the trees and the registered manager are shared between inputs.
 */
#include "Runtime/Physics/Tests/Fuzz/PhysicsFieldsFuzzTarget.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Time/TimeManager.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
TypeTree* gManagerTree = nullptr;
TypeTree* gBodyTree = nullptr;

void RegisterTransformForFuzzing()
{
    Transform::RegisterClassAndHooks();
}

Object* NewObject(int32_t classID)
{
    return CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
}

// Builds the tree from a throwaway instance, which is destroyed once its fields have been
// described. The tree itself is heap-allocated and handed to the caller, who keeps it.
TypeTree* TreeOf(int32_t classID)
{
    Object* object = NewObject(classID);
    TypeTree* tree = new TypeTree();
    BuildObjectTypeTree(*object, *tree, 0);
    DestroyObject(object);
    return tree;
}
} // namespace

void PhysicsFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForFuzzing, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(TimeManager::kClassID, &RegisterClass<TimeManager>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Rigidbody::kClassID, &RegisterClass<Rigidbody>, &Rigidbody::InitializeClass, nullptr,
                           nullptr);
    RegisterClassCallbacks(Collider::kClassID, &RegisterClass<Collider>, &Collider::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(PhysicsManager::kClassID, &RegisterClass<PhysicsManager>, &InitializePhysics, nullptr,
                           &CleanupPhysics);
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    InitializeEngineClasses();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    Object* manager = NewObject(PhysicsManager::kClassID);
    // Fills the manager slot with a default instance. The managers created per input are separate
    // objects and are not put in the slot here.
    SetGameManager(kPhysicsManagerManagerSlot, static_cast<GameManager*>(manager));
    gManagerTree = TreeOf(PhysicsManager::kClassID);
    gBodyTree = TreeOf(Rigidbody::kClassID);
}

int PhysicsFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    const bool body = (choice & 4) != 0;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    Object* object = NewObject(body ? Rigidbody::kClassID : PhysicsManager::kClassID);
    // Bit 1 wins over bit 0: a choice of 3 reads a manager through its type tree, while 5 reads a
    // body from a swapped stream.
    if ((choice & 2) != 0)
        ReadFieldsWithTree(*object, body ? *gBodyTree : *gManagerTree, bytes);
    else if ((choice & 1) != 0)
        ReadFields<SwappedStreamReadTransfer>(*object, bytes);
    else
        ReadFields<StreamReadTransfer>(*object, bytes);
    // Runs before the awake and the getters, so they see the values as this call leaves them, not
    // as the bytes gave them.
    object->CheckConsistency();
    if (body)
    {
        Rigidbody* rigidbody = static_cast<Rigidbody*>(object);
        rigidbody->AwakeAfterLoad(0);
        rigidbody->SetMass(rigidbody->GetMass());
        // The XOR hands the setter a changed value, whereas the mass and interpolation setters get
        // back what the body already reports.
        rigidbody->SetConstraints(rigidbody->GetConstraints() ^ Rigidbody::kFreezeRotation);
        rigidbody->SetInterpolation(rigidbody->GetInterpolation());
    }
    else
    {
        PhysicsManager* manager = static_cast<PhysicsManager*>(object);
        const SettingsVector<uint32_t>& matrix = manager->GetLayerCollisionMatrix();
        uint32_t bits = 0;
        for (uint32_t word : matrix)
            bits ^= word;
        (void)bits;
        manager->GetGravity();
    }
    WriteFields(*object);
    DestroyObject(object);
    return 0;
}
