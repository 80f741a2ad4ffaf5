#pragma once

#include "Runtime/Core/Modules/ModuleInterfaces.h"

// What the core and other modules reach 3D physics by.
class PhysicsModule : public IPhysics
{
public:
    System::Object* ConvertCollisionToScripting(const MessagePayload& payload) override;
};

// The module list's creation and destruction of the module (registered as IPhysics).
void InitializePhysicsModule();
void CleanupPhysicsModule();

// The managed collision object is built by the script bindings, which install their
// converter here (the physics library itself does not depend on the managed API).
typedef System::Object* (*CollisionConverter)(const MessagePayload& payload);
void SetCollisionConverter(CollisionConverter converter);
