/*
 * Fills the global game manager table from serialized files in two passes and reports failure as
 * text, an empty string meaning success. Both passes go through one helper that maps a slot to an
 * object in the file and checks its class before the table sees it. The settings pass stops at the
 * first slot left empty, while the second pass tolerates empty slots but not a missing preload
 * object or a failed assets load. The overloads without a storage argument wrap the persistent
 * manager and forward.
 */
#include "Runtime/Objects/GlobalGameManagerLoading.h"

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile/PreloadData.h"

namespace
{
// Slots load in this order, so when several are bad the error names the first one listed: slot 10
// is reported before slot 6.
const int32_t kSettingsSlots[] = {0, 1, 10, 6, 11, 19};

typedef PersistentManagerGameManagerStorage<PersistentManager, PreloadData> PlayerStorage;
static_assert(PreloadData::kClassID == kClassIDPreloadData, "the loader tests for this class ID");

// The manager at the slot's place in the file when its class is the slot's, else null.
GameManager* LoadManagerForSlot(IGlobalGameManagerStorage& storage, const char* fileName, int32_t slot)
{
    const int32_t expectedClassID = GetGameManagerTable().classIDs[slot];
    // A class ID of -1 leaves nothing to check an object against, so the file is not consulted.
    if (expectedClassID == -1)
        return nullptr;
    // Local identifiers start at 1 and slots at 0: slot 0 is object 1 of the file, slot 19 is
    // object 20.
    Object* object = storage.FindOrLoadObject(storage.GetInstanceID(fileName, slot + 1));
    if (object == nullptr || !IsDerivedFromClassID(object->GetCachedClassID(), expectedClassID))
        return nullptr;
    return ObjectCast<GameManager>(object);
}
} // namespace

EngineString LoadGlobalGameManagerSettings(IGlobalGameManagerStorage& storage, const char* fileName)
{
    for (int32_t slot : kSettingsSlots)
    {
        // A wrongly typed object never enters the table: typed accessors would cast it.
        SetGameManager(slot, LoadManagerForSlot(storage, fileName, slot));
        // A failed load has just stored null in the slot, so whatever manager was there before is
        // gone too.
        if (FindGameManager(slot) == nullptr)
        {
            const int32_t expectedClassID = GetGameManagerTable().classIDs[slot];
            // With no class ID to look a name up by, the text falls back to the name kept for the
            // slot.
            const char* className = expectedClassID != -1 ? ClassNameFromID(expectedClassID)
                                                          : GetGameManagerSlotClassName(slot);
            return FormatString("Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or "
                                "built with mismatching\r\neditor and platform support versions.",
                                className, slot);
        }
    }
    return EngineString();
}

EngineString LoadGlobalGameManagers(IGlobalGameManagerStorage& storage, const char* managersFileName,
                                    const char* assetsFileName, uint32_t slotMask)
{
    for (int32_t slot = 0; slot < kGlobalGameManagerSlotCount; ++slot)
    {
        // Bit and slot match one to one: a mask of 5 selects slots 0 and 2. The shift is only
        // defined while the slot count is at most 32. Skipped slots keep their current manager.
        if ((slotMask & (1u << slot)) == 0 || GetGameManagerTable().classIDs[slot] == -1)
            continue;
        SetGameManager(slot, LoadManagerForSlot(storage, managersFileName, slot));
    }

    dynamic_array<int32_t> preloadIDs(kMemTempAlloc);
    Object* preloadData = storage.FindOrLoadObject(storage.GetInstanceID(assetsFileName, 1));
    if (preloadData == nullptr || !IsDerivedFromClassID(preloadData->GetCachedClassID(), kClassIDPreloadData) ||
        !storage.GetPreloadAssetInstanceIDs(*preloadData, preloadIDs))
        return EngineString("PreloadData is missing. It should always be there.");

    // The listed objects must come first and in order; the complete load below then picks up those
    // not loaded yet.
    storage.LoadObjects(preloadIDs.data(), static_cast<int32_t>(preloadIDs.size()));
    if (!storage.LoadFileCompletely(assetsFileName))
        return EngineString("PlayerInitEngineGraphics: Loading game manager assets failed");

    // Reached only after every load succeeded; an earlier error return leaves both reservations
    // undone.
    storage.ReserveInstanceIDRanges();
    ReserveLowRuntimeInstanceIDs();
    return EngineString();
}

EngineString LoadGlobalGameManagerSettings(const char* fileName)
{
    PlayerStorage storage(GetPersistentManager());
    return LoadGlobalGameManagerSettings(storage, fileName);
}

EngineString LoadGlobalGameManagers(const char* managersFileName, const char* assetsFileName, uint32_t slotMask)
{
    PlayerStorage storage(GetPersistentManager());
    return LoadGlobalGameManagers(storage, managersFileName, assetsFileName, slotMask);
}
