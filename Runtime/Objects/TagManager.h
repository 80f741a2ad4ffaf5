#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/ObjectSerialize.h"

struct SortingLayerEntry
{
    static const char* GetTypeName() { return "SortingLayerEntry"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 8;

    EngineString name;
    uint32_t uniqueID = 0;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.Align();
        transfer.Transfer(uniqueID, "uniqueID");
    }
};

// The serialized form of the tag manager (version 2): "tags" (vector of string, meta
// flag 0x800; user tags 20000..30000 in ID order), "layers" (vector of string, 0x800;
// the 32 layer names), "m_SortingLayers" (vector of {"name" string, "uniqueID"
// unsigned int}). Version 1 has 32 string fields "Builtin Layer %d" (0..7) and
// "User Layer %d" (8..31) instead of "layers". Fields absent from the data are
// marked not present.
struct TagManagerData
{
    int32_t version = 2;
    bool hasTags = true;
    dynamic_array<EngineString> tags;
    bool hasLayers = true;
    dynamic_array<EngineString> layers;
    // Version 1 only: one field per layer.
    bool hasLayerField[32] = {};
    EngineString layerFields[32];
    dynamic_array<SortingLayerEntry> sortingLayers;
};

constexpr uint32_t kFirstUserTag = 20000;
constexpr uint32_t kLastWrittenUserTag = 30000;
constexpr int32_t kTagManagerSlot = 2;

// Project-wide names of tags, layers and sorting layers.
class TagManager : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(TagManager, GlobalGameManager, 78, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    TagManager(MemoryLabel label, ObjectCreationMode mode);

    void Reset() override;
    bool IgnoresGarbageDependencies() const override { return true; }

    void RegisterTag(uint32_t tag, const char* name);
    void RegisterLayer(uint32_t index, const char* name);
    // -1 when the name is not a tag.
    int32_t StringToTag(const char* name) const;
    // The static empty string for an unknown tag.
    const EngineString& TagToString(uint32_t tag) const;
    const EngineString& LayerToString(uint32_t layer) const;
    int32_t SortingLayerValueFromUniqueID(uint32_t uniqueID) const;
    bool IsSortingLayerUniqueIDValid(uint32_t uniqueID) const;
    const dynamic_array<SortingLayerEntry>& GetSortingLayers() const { return m_SortingLayers; }
    int32_t GetDefaultSortingLayerIndex() const { return m_DefaultSortingLayerIndex; }

    // Field reading and writing of the serialized form above; Transfer runs them.
    void ReadFrom(const TagManagerData& data);
    void WriteTo(TagManagerData& data) const;

private:
    void Log(const EngineString& message) const;

    std::map<uint32_t, EngineString> m_TagNames;
    std::map<EngineString, uint32_t> m_TagIDs;
    std::map<EngineString, uint32_t> m_LayerIDs;
    EngineString m_LayerNames[32];
    dynamic_array<SortingLayerEntry> m_SortingLayers;
    int32_t m_DefaultSortingLayerIndex = 0;
};

// The manager in slot 2 of the manager table, or null.
TagManager* GetTagManager();
