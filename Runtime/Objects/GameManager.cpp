/*
 * Keeps one fixed table that maps slot numbers to manager pointers and to the class ID expected in
 * each slot. SetGameManager fills or empties a slot, the lookups read it back, and a manager being
 * destroyed takes itself out, so the table is not left pointing at it. The class IDs come from a
 * parallel list of names looked up in the class registry, so classes have to be registered before
 * FillManagerTableClassIDs can find them.
 */
#include "Runtime/Objects/GameManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

namespace
{
GameManagerTable gGameManagerTable = {};
bool gIsGameRunning = true;

// Indexed by slot, so the order must match GameManagerSlot: entry 7 is TimeManager because
// kTimeManagerManagerSlot is 7.
const char* const kSlotClassNames[kGameManagerSlotCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NetworkManager",
    "MasterServerInterface",
    "NavMeshAreas",
    "Physics2DSettings",
    "TalvoAdsSettings",
    "ClusterInputManager",
    "RuntimeInitializeOnLoadManager",
    "CloudWebServicesManager",
    "TalvoAnalyticsManager",
    "TalvoConnectSettings",
    "SceneSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

bool IsValidSlot(int32_t slot)
{
    return slot >= 0 && slot < kGameManagerSlotCount;
}

void ResolveSlots(int32_t first, int32_t last)
{
    for (int32_t slot = first; slot <= last; ++slot)
        gGameManagerTable.classIDs[slot] = ClassIDFromName(kSlotClassNames[slot]);
}
} // namespace

void GameManager::PrepareForDestroy()
{
    Object::PrepareForDestroy();
    for (int32_t slot = 0; slot < kGameManagerSlotCount; ++slot)
    {
        // Compared by pointer, so a slot that has since been given to another manager stays as it
        // is.
        if (gGameManagerTable.managers[slot] == this)
            SetGameManager(slot, nullptr);
    }
}

GameManagerTable& GetGameManagerTable()
{
    return gGameManagerTable;
}

GameManager& GetGameManager(int32_t slot)
{
    return *gGameManagerTable.managers[slot];
}

GameManager* FindGameManager(int32_t slot)
{
    return IsValidSlot(slot) ? gGameManagerTable.managers[slot] : nullptr;
}

bool HasGameManager(int32_t slot)
{
    return FindGameManager(slot) != nullptr;
}

void SetGameManager(int32_t slot, GameManager* manager)
{
    if (!IsValidSlot(slot))
    {
        ErrorString(FormatString("SetGameManager: slot %d is outside the manager table", slot));
        return;
    }
    gGameManagerTable.managers[slot] = manager;
}

const char* GetGameManagerSlotClassName(int32_t slot)
{
    return IsValidSlot(slot) ? kSlotClassNames[slot] : "";
}

void FillManagerTableClassIDs()
{
    for (int32_t slot = 0; slot < kGameManagerSlotCount; ++slot)
        gGameManagerTable.classIDs[slot] = -1;
    // Both ends are inclusive: 19 slots, then 4, then 4, which together cover the 27 exactly once.
    ResolveSlots(0, 18);
    ResolveSlots(23, 26);
    ResolveSlots(19, 22);
}

void UpdateNetworkManagers()
{
    if (GameManager* manager = FindGameManager(kNetworkManagerManagerSlot))
        manager->UpdateNetwork();
    // This lookup happens after the first update, so a slot emptied by that call is seen as empty.
    if (GameManager* manager = FindGameManager(kMasterServerInterfaceManagerSlot))
        manager->UpdateNetwork();
}

void ShutdownNetworkManagersOnQuit()
{
    if (GameManager* manager = FindGameManager(kNetworkManagerManagerSlot))
        manager->ShutdownNetworkOnQuit();
    if (GameManager* manager = FindGameManager(kMasterServerInterfaceManagerSlot))
        manager->ShutdownNetworkOnQuit();
}

bool IsGameRunning()
{
    return gIsGameRunning;
}

void RegisterGameManagerClasses()
{
    RegisterClass<GlobalGameManager>();
    RegisterClass<LevelGameManager>();
}
