/*
 * Maps tag, layer and sorting-layer names to numbers and carries them through serialization.
 * Transfer moves everything through a plain TagManagerData: writing fills it with WriteTo first,
 * while reading seeds it with defaults, overwrites what the data holds and passes it to ReadFrom.
 * Reset and ReadFrom both enter names through RegisterTag and RegisterLayer, which keep the first
 * registration and log a clash. The tables must therefore be cleared before the built-in names are
 * registered again.
 */
#include "Runtime/Objects/TagManager.h"

#include <cstdio>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Serialize/AlignedString.h"

namespace
{
const EngineString& EmptyString()
{
    // Static storage keeps the references returned by the lookups valid after they return.
    static const EngineString empty;
    return empty;
}

// Whether the field just transferred was present: the stream kinds always carry the
// current layout, a read against a stored type tree may not find it.
template <class TransferFunction>
bool FieldWasPresent(TransferFunction& transfer)
{
    // Call this straight after the transfer in question, since the answer concerns the latest
    // field only.
    if constexpr (TransferFunction::IsReadingWithTypeTree())
        return transfer.DidReadLastField();
    else
        return true;
}

void ToNames(const dynamic_array<EngineString>& from, dynamic_array<AlignedString>& to)
{
    // Resizing to the source drops leftovers, which lets Transfer reuse one scratch array for tags
    // and then layers.
    to.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i)
        to[i].text = from[i];
}

void FromNames(const dynamic_array<AlignedString>& from, dynamic_array<EngineString>& to)
{
    to.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i)
        to[i] = from[i].text;
}
} // namespace

// Serialized version 2 ("tags", "layers", "m_SortingLayers"); version 1 data, with one
// field per layer, is read against its stored type tree and never written.
template <class TransferFunction>
void TagManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Names only: nothing to remap.
    if constexpr (TransferFunction::IsRemapping())
        return;

    TagManagerData data;
    if constexpr (TransferFunction::IsReading())
    {
        // Fields that the data lacks keep the defaults.
        Reset();
        // Seeding with the default names means that a missing "layers" field leaves usable values
        // behind.
        for (const EngineString& name : m_LayerNames)
            data.layers.push_back(name);
        data.sortingLayers = m_SortingLayers;
    }
    else
    {
        WriteTo(data);
    }

    dynamic_array<AlignedString> names(kMemTempAlloc);
    ToNames(data.tags, names);
    transfer.Transfer(names, "tags", kMetaIntegerAsBool);
    data.hasTags = FieldWasPresent(transfer);
    if constexpr (TransferFunction::IsReading())
        FromNames(names, data.tags);

    if (transfer.IsStoredVersion(1))
    {
        data.version = 1;
        for (int32_t i = 0; i < 32; ++i)
        {
            char fieldName[64];
            // The old field names carry the layer number: 3 gives "Builtin Layer 3" and 8 gives
            // "User Layer 8". They must stay as they are to match stored data.
            std::snprintf(fieldName, sizeof(fieldName), i < 8 ? "Builtin Layer %d" : "User Layer %d", i);
            EngineString name(m_LayerNames[i]);
            transfer.Transfer(name, fieldName);
            // Presence is recorded per layer, so ReadFrom can tell a missing field from one that
            // holds an empty name.
            data.hasLayerField[i] = FieldWasPresent(transfer);
            transfer.Align();
            data.layerFields[i] = name;
        }
    }
    else
    {
        ToNames(data.layers, names);
        transfer.Transfer(names, "layers", kMetaIntegerAsBool);
        data.hasLayers = FieldWasPresent(transfer);
        if constexpr (TransferFunction::IsReading())
            FromNames(names, data.layers);
    }

    transfer.Transfer(data.sortingLayers, "m_SortingLayers");

    // The members change only here, once all fields are in; until then they hold the defaults from
    // Reset.
    if constexpr (TransferFunction::IsReading())
        ReadFrom(data);
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(TagManager)

TagManager::TagManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    Reset();
}

void TagManager::Log(const EngineString& message) const
{
    LogString(message.c_str(), 0, "", 0, 4, GetInstanceID());
}

// Returns to the built-in state, with a single sorting layer "Default" of unique ID 0. Clearing
// comes first because RegisterLayer does not replace a name that is already set. Numbers without a
// built-in name, such as tag 4 or layer 3, stay unnamed.
void TagManager::Reset()
{
    m_TagNames.clear();
    m_TagIDs.clear();
    m_LayerIDs.clear();
    for (EngineString& name : m_LayerNames)
        name = "";
    m_SortingLayers.clear();
    SortingLayerEntry entry;
    entry.name = "Default";
    m_SortingLayers.push_back(entry);
    m_DefaultSortingLayerIndex = 0;

    RegisterTag(0, "Untagged");
    RegisterTag(1, "Respawn");
    RegisterTag(2, "Finish");
    RegisterTag(3, "EditorOnly");
    RegisterTag(5, "MainCamera");
    RegisterTag(7, "GameController");
    RegisterTag(6, "Player");
    RegisterLayer(0, "Default");
    RegisterLayer(1, "TransparentFX");
    RegisterLayer(2, "Ignore Raycast");
    RegisterLayer(4, "Water");
    RegisterLayer(5, "UI");
}

void TagManager::RegisterTag(uint32_t tag, const char* name)
{
    EngineString text(name);
    // emplace leaves an existing entry alone, so a repeated name keeps its first tag. The second
    // map is still filled: if "Player" is registered again as 20000, StringToTag("Player") stays 6
    // while TagToString(20000) gives "Player".
    if (!m_TagIDs.emplace(text, tag).second && !text.empty())
        Log(EngineString("Default GameObject Tag: ") + text + " already registered");
    if (!m_TagNames.emplace(tag, text).second)
        Log(EngineString("Default GameObject Tag for name: ") + text + " already registered");
}

void TagManager::RegisterLayer(uint32_t index, const char* name)
{
    if (index >= 32)
        return;
    EngineString text(name);
    // Many layers may be unnamed, so a repeated empty name is not reported.
    if (!m_LayerIDs.emplace(text, index).second && !text.empty())
        Log(EngineString("Default GameObject BitMask: ") + text + " already registered");
    if (m_LayerNames[index].empty())
        m_LayerNames[index] = text;
    else
        Log(EngineString("Default GameObject BitMask for name: ") + text + " already registered");
}

int32_t TagManager::StringToTag(const char* name) const
{
    auto found = m_TagIDs.find(EngineString(name));
    return found != m_TagIDs.end() ? static_cast<int32_t>(found->second) : -1;
}

const EngineString& TagManager::TagToString(uint32_t tag) const
{
    auto found = m_TagNames.find(tag);
    return found != m_TagNames.end() ? found->second : EmptyString();
}

const EngineString& TagManager::LayerToString(uint32_t layer) const
{
    if (layer >= 32)
    {
        LogString("Layer index out of bounds", 0, "", 0, 1, GetInstanceID());
        return EmptyString();
    }
    return m_LayerNames[layer];
}

// Gives a layer's position relative to the default layer. With the order Back, Default, Front the
// default index is 1, so Back yields -1 and Front 1. An unknown ID yields 0, the same as the
// default layer; use IsSortingLayerUniqueIDValid to tell them apart.
int32_t TagManager::SortingLayerValueFromUniqueID(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == uniqueID)
            return static_cast<int32_t>(i) - m_DefaultSortingLayerIndex;
    }
    return 0;
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t uniqueID) const
{
    if (uniqueID == 0)
        return true;
    for (const SortingLayerEntry& entry : m_SortingLayers)
    {
        if (entry.uniqueID == uniqueID)
            return true;
    }
    return false;
}

// Rebuilds all tables from the data on top of the built-in names. Tag numbers are not stored: they
// follow from the order of the list, counting up from kFirstUserTag.
void TagManager::ReadFrom(const TagManagerData& data)
{
    Reset();
    if (data.hasTags)
    {
        uint32_t next = kFirstUserTag;
        for (const EngineString& name : data.tags)
        {
            // An empty name uses up no number: "A", "", "B" become A = 20000 and B = 20001.
            if (!name.empty())
                RegisterTag(next++, name.c_str());
        }
    }
    if (data.version == 1)
    {
        for (uint32_t i = 8; i < 32; ++i)
        {
            if (data.hasLayerField[i])
                RegisterLayer(i, data.layerFields[i].c_str());
        }
    }
    else if (data.hasLayers)
    {
        // Built-in layers 0-7 always keep their names; extra entries are ignored.
        size_t count = data.layers.size() < 32 ? data.layers.size() : 32;
        for (size_t j = 8; j < count; ++j)
            RegisterLayer(static_cast<uint32_t>(j), data.layers[j].c_str());
    }
    m_SortingLayers = data.sortingLayers;
    bool hasDefault = false;
    for (const SortingLayerEntry& entry : m_SortingLayers)
        hasDefault = hasDefault || entry.uniqueID == 0;
    // Lookups treat unique ID 0 as the default layer, so the list must contain it. When it is
    // absent it goes to the front, which gives the other layers positive values.
    if (!hasDefault)
    {
        SortingLayerEntry entry;
        entry.name = "Default";
        m_SortingLayers.insert(m_SortingLayers.begin(), entry);
    }
    m_DefaultSortingLayerIndex = 0;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
    {
        if (m_SortingLayers[i].uniqueID == 0)
        {
            // The first entry with ID 0 wins. The index has to be found after the insertion above,
            // which shifts the entries.
            m_DefaultSortingLayerIndex = static_cast<int32_t>(i);
            break;
        }
    }
}

void TagManager::WriteTo(TagManagerData& data) const
{
    data.version = 2;
    data.hasTags = true;
    data.tags.clear();
    // The map iterates in ascending tag order, which ReadFrom relies on to number the names again.
    // Built-in tags lie below the range and are left out, because Reset supplies them.
    for (const auto& entry : m_TagNames)
    {
        if (entry.first >= kFirstUserTag && entry.first <= kLastWrittenUserTag)
            data.tags.push_back(entry.second);
    }
    data.hasLayers = true;
    data.layers.clear();
    // All 32 slots are written, empty ones included, since a layer's position in the list is its
    // number.
    for (const EngineString& name : m_LayerNames)
        data.layers.push_back(name);
    data.sortingLayers = m_SortingLayers;
}

TagManager* GetTagManager()
{
    // The cast is unchecked, so this slot must hold nothing but a TagManager.
    return static_cast<TagManager*>(FindGameManager(kTagManagerSlot));
}
