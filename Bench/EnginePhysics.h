#pragma once

// The engine's 3D physics as the player starts it, for the benches that measure it against
// Bullet: the physics manager's class initialisation makes the kit, its scene and IRaycast.
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"

// The collider and physics manager classes with their init and cleanup callbacks, for a
// start-up that registers its other classes itself.
inline void RegisterEnginePhysicsClasses()
{
    RegisterClassCallbacks(Collider::kClassID, &RegisterClass<Collider>, &Collider::InitializeClass, nullptr, nullptr);
    RegisterClassCallbacks(PhysicsManager::kClassID, &RegisterClass<PhysicsManager>, &InitializePhysics, nullptr,
                           &CleanupPhysics);
}

// The physics manager in its game-manager slot, where the physics module finds it.
inline void CreateEnginePhysicsManager()
{
    Object* manager = CreateObjectOfClass(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    SetGameManager(kPhysicsManagerManagerSlot, static_cast<GameManager*>(manager));
}

// The object model with the physics classes alone, their class initialisation run and the
// physics manager made; once per program.
inline void StartEnginePhysics()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    InitializeObjectModel();
    RegisterEnginePhysicsClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    InitializeEngineClasses();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    CreateEnginePhysicsManager();
}
