#pragma once

// An object model with Transform, Behaviour, the two networking managers and NetworkView
// registered as start-up registers them, and helpers to drive managers over loopback.

#include <functional>
#include <string>
#include <vector>

#include "Platform/RakNet/RakPeer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Network/Multiplayer/MasterServerInterface.h"
#include "Runtime/Network/Multiplayer/NetworkManager.h"
#include "Runtime/Network/Multiplayer/NetworkView.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace multiplayer_test
{
inline void RegisterTransformForNetworkTests()
{
    Transform::RegisterClassAndHooks();
}

inline void StartNetworkObjectModel()
{
    InitializeObjectModel();
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForNetworkTests, nullptr, nullptr, nullptr);
    RegisterBehaviourClassCallbacks();
    RegisterClassCallbacks(NetworkManager::kClassID, &RegisterClass<NetworkManager>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MasterServerInterface::kClassID, &RegisterClass<MasterServerInterface>, nullptr, nullptr,
                           nullptr);
    RegisterClassCallbacks(NetworkView::kClassID, &RegisterClass<NetworkView>, &NetworkView::InitializeClass, nullptr,
                           nullptr);
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    RegisterBasicTypeConversions();
}

inline void StopNetworkObjectModel()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindLoadedInstanceIDsOfClass(kClassIDObject, ids, false);
    for (int32_t id : ids)
        DestroyObjectByInstanceID(id);
    ClearConversionFunctions();
    DestroyMessageDispatchTable();
    ReleaseMessageDefinitions();
    ResetComponentRequirements();
    SetTransformHierarchyHooks(nullptr);
    RunClassCleanupCallbacks();
    CleanupObjectModel();
}

inline NetworkManager* NewNetworkManager()
{
    auto* manager = static_cast<NetworkManager*>(
        CreateObjectOfClass(NetworkManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    manager->Reset();
    manager->AwakeAfterLoad(0);
    return manager;
}

// A view on a new active game object, observing its Transform, owned by the manager.
inline NetworkView* NewNetworkView(NetworkManager& manager, const char* name, const NetworkViewID& viewID)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    auto* view = static_cast<NetworkView*>(
        CreateObjectOfClass(NetworkView::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    go->AddComponentInternal(view);
    view->Reset();
    view->SetManager(&manager);
    view->AwakeAfterLoad(0);
    view->SetViewID(viewID);
    if (!view->IsActiveAndEnabled())
        view->AddToManager();
    return view;
}

// Updates the managers until the condition holds (about two seconds at most).
inline bool PumpUntil(const std::vector<NetworkManager*>& managers, const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000; ++i)
    {
        for (NetworkManager* manager : managers)
            manager->UpdateNetwork();
        if (condition())
            return true;
        RakNet::RakSleep(2);
    }
    return false;
}
} // namespace multiplayer_test
