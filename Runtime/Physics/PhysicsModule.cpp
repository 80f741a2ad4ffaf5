#include "Runtime/Physics/PhysicsModule.h"

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
PhysicsModule* gModule = nullptr;
CollisionConverter gCollisionConverter = nullptr;
}

System::Object* PhysicsModule::ConvertCollisionToScripting(const MessagePayload& payload)
{
    return gCollisionConverter != nullptr ? gCollisionConverter(payload) : nullptr;
}

void SetCollisionConverter(CollisionConverter converter)
{
    gCollisionConverter = converter;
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
    if (GetIPhysics() == gModule)
        SetIPhysics(nullptr);
    TALVO_DELETE(gModule, kMemPhysics);
    gModule = nullptr;
}
