#pragma once

#include <cstdint>
#include <string>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/GameManager.h"

// What the loading of the project-wide managers needs of the persistent manager. The
// loaders take it as an interface so that they can be driven by stand-ins;
// PersistentManagerGameManagerStorage below adapts the real manager, and the overloads
// without a storage argument use it over GetPersistentManager().
class IGlobalGameManagerStorage
{
public:
    virtual ~IGlobalGameManagerStorage() = default;
    // The instance ID of the object with the local identifier in the file (0 for none).
    virtual int32_t GetInstanceID(const char* path, int64_t localIdentifier) = 0;
    // The loaded object, else read from its file; null when there is none.
    virtual Object* FindOrLoadObject(int32_t instanceID) = 0;
    // The instance IDs listed by a preload-data object; false when it is not one.
    virtual bool GetPreloadAssetInstanceIDs(Object& preloadData, dynamic_array<int32_t>& out) = 0;
    // Reads the listed objects, in list order.
    virtual void LoadObjects(const int32_t* instanceIDs, int32_t count) = 0;
    // Reads every object of the file not loaded yet; false on failure.
    virtual bool LoadFileCompletely(const char* path) = 0;
    // Persistent IDs continue from at least 10000.
    virtual void ReserveInstanceIDRanges() = 0;
};

constexpr int32_t kClassIDPreloadData = 150;
constexpr uint32_t kAllGlobalGameManagers = 0xFFFFFFFFu;

// First start-up pass: the six settings managers (slots 0, 1, 10, 6, 11, 19). Empty on
// success, else the error text; the slots filled before a failure keep their managers.
EngineString LoadGlobalGameManagerSettings(IGlobalGameManagerStorage& storage, const char* fileName);

// Second pass: every selected project-wide slot (bit k of the mask selects slot k), then
// the global assets (preload list first), then the instance-ID floors. Empty on success.
EngineString LoadGlobalGameManagers(IGlobalGameManagerStorage& storage, const char* managersFileName,
                                    const char* assetsFileName, uint32_t slotMask);

// The player's calls: the same passes over GetPersistentManager() and PreloadData.
// Start-up calls LoadGlobalGameManagerSettings("globalgamemanagers") before the graphics
// device exists and LoadGlobalGameManagers("globalgamemanagers",
// "globalgamemanagers.assets", kAllGlobalGameManagers) after it; a non-empty result
// stops the start-up.
EngineString LoadGlobalGameManagerSettings(const char* fileName);
EngineString LoadGlobalGameManagers(const char* managersFileName, const char* assetsFileName, uint32_t slotMask);

// Adapter over a persistent manager and a preload-data class: needs
// SerializedObjectIdentifierToInstanceID(std::string, int64_t), FindOrLoadObject(int32_t),
// LoadFileCompletely(std::string) (0 on success) and ReserveInstanceIDRanges(), and
// TPreloadData::kClassID with GetAssetInstanceIDs(dynamic_array<int32_t>&).
template <class TPersistentManager, class TPreloadData>
class PersistentManagerGameManagerStorage : public IGlobalGameManagerStorage
{
public:
    explicit PersistentManagerGameManagerStorage(TPersistentManager& manager) : m_Manager(manager) {}

    int32_t GetInstanceID(const char* path, int64_t localIdentifier) override
    {
        return m_Manager.SerializedObjectIdentifierToInstanceID(std::string(path), localIdentifier);
    }
    Object* FindOrLoadObject(int32_t instanceID) override
    {
        return instanceID != 0 ? m_Manager.FindOrLoadObject(instanceID) : nullptr;
    }
    bool GetPreloadAssetInstanceIDs(Object& preloadData, dynamic_array<int32_t>& out) override
    {
        TPreloadData* data = ObjectCast<TPreloadData>(&preloadData);
        if (data == nullptr)
            return false;
        data->GetAssetInstanceIDs(out);
        return true;
    }
    void LoadObjects(const int32_t* instanceIDs, int32_t count) override
    {
        for (int32_t i = 0; i < count; ++i)
            FindOrLoadObject(instanceIDs[i]);
    }
    bool LoadFileCompletely(const char* path) override { return m_Manager.LoadFileCompletely(std::string(path)) == 0; }
    void ReserveInstanceIDRanges() override { m_Manager.ReserveInstanceIDRanges(); }

private:
    TPersistentManager& m_Manager;
};
