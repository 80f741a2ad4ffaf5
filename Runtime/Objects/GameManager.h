#pragma once

#include <cstdint>

#include "Runtime/Objects/ClassRegistry.h"

// Slots of the manager table: 0-22 hold project-wide managers, 23-26 per-scene ones.
constexpr int32_t kGameManagerSlotCount = 27;
constexpr int32_t kGlobalGameManagerSlotCount = 23;
constexpr int32_t kFirstLevelGameManagerSlot = 23;

enum GameManagerSlot : int32_t
{
    kPlayerSettingsManagerSlot = 0,
    kInputManagerManagerSlot = 1,
    kTagManagerManagerSlot = 2,
    kAudioManagerManagerSlot = 3,
    kScriptMapperManagerSlot = 4,
    kMonoManagerManagerSlot = 5,
    kGraphicsSettingsManagerSlot = 6,
    kTimeManagerManagerSlot = 7,
    kDelayedCallManagerSlot = 8,
    kPhysicsManagerManagerSlot = 9,
    kBuildSettingsManagerSlot = 10,
    kQualitySettingsManagerSlot = 11,
    kResourceManagerManagerSlot = 12,
    kNetworkManagerManagerSlot = 13,
    kMasterServerInterfaceManagerSlot = 14,
    kNavMeshAreasManagerSlot = 15,
    kPhysics2DSettingsManagerSlot = 16,
    kTalvoAdsSettingsManagerSlot = 17,
    kClusterInputManagerManagerSlot = 18,
    kRuntimeInitializeOnLoadManagerSlot = 19,
    kCloudWebServicesManagerSlot = 20,
    kTalvoAnalyticsManagerSlot = 21,
    kTalvoConnectSettingsManagerSlot = 22,
    // Per scene: set when a scene's managers are activated.
    kSceneSettingsManagerSlot = 23,
    kRenderSettingsManagerSlot = 24,
    kLightmapSettingsManagerSlot = 25,
    kNavMeshSettingsManagerSlot = 26,
};

// An engine object of which at most one instance exists, reached through its slot.
class GameManager : public Object
{
    TALVO_OBJECT_CLASS(GameManager, Object, 9, true)

public:
    GameManager(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}

    // Clears every table slot that still holds this manager.
    void PrepareForDestroy() override;

    virtual bool IsManagerAvailable() const { return true; }
    // The networking managers (slots 13 and 14) override these two.
    virtual void ShutdownNetworkOnQuit() {}
    virtual void UpdateNetwork() {}
};

// A manager stored in the project-wide managers file.
class GlobalGameManager : public GameManager
{
    TALVO_OBJECT_CLASS(GlobalGameManager, GameManager, 6, true)

public:
    GlobalGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return GetClassName(); }
};

// A manager stored with each scene.
class LevelGameManager : public GameManager
{
    TALVO_OBJECT_CLASS(LevelGameManager, GameManager, 3, true)

public:
    LevelGameManager(MemoryLabel label, ObjectCreationMode mode) : GameManager(label, mode) {}
    const char* GetName() const override { return GetClassName(); }
};
struct GameManagerTable
{
    GameManager* managers[kGameManagerSlotCount];
    // The class each slot expects; -1 for a class this engine does not have.
    int32_t classIDs[kGameManagerSlotCount];
};

GameManagerTable& GetGameManagerTable();
// Only where the slot is known to be filled.
GameManager& GetGameManager(int32_t slot);
// Null for an empty or out-of-range slot.
GameManager* FindGameManager(int32_t slot);
bool HasGameManager(int32_t slot);
// An out-of-range slot is refused with an error.
void SetGameManager(int32_t slot, GameManager* manager);
// The class name each slot expects ("" outside 0-26).
const char* GetGameManagerSlotClassName(int32_t slot);
// All expected class IDs to -1, then resolved by class name through the registry.
void FillManagerTableClassIDs();

// Called by the player loop each frame and at quit: only the networking slots that are
// filled are reached.
void UpdateNetworkManagers();
void ShutdownNetworkManagersOnQuit();

bool IsGameRunning();

// Registers GameManager, GlobalGameManager and LevelGameManager (abstract, no factory).
void RegisterGameManagerClasses();
