#include "Runtime/Settings/BuildSettings.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Core/Strings/StringUtilities.h"

namespace
{
const char* const kDefaultVersion = "1.6.0";

void ToStored(const SettingsVector<EngineString>& from, SettingsVector<AlignedString>& to)
{
    to.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i)
        to[i].text = from[i];
}

void FromStored(const SettingsVector<AlignedString>& from, SettingsVector<EngineString>& to)
{
    to.resize(from.size());
    for (size_t i = 0; i < from.size(); ++i)
        to[i] = from[i].text;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Drops an extension: the text from the last '.' when that '.' lies after the last '/'.
std::string_view WithoutExtension(std::string_view path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return path;
    const size_t slash = path.rfind('/');
    if (slash != std::string_view::npos && dot < slash)
        return path;
    return path.substr(0, dot);
}

// Sorts by key and keeps the first entry of each key, so binary searches are valid
// whatever order a file stored.
template <class Table>
void SortAndDeduplicate(Table& table)
{
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto last = std::unique(table.begin(), table.end(),
                            [](const auto& a, const auto& b) { return !(a.first < b.first) && !(b.first < a.first); });
    table.erase(last, table.end());
}

template <class Table, class Key>
Hash128 FindHash(const Table& table, const Key& key)
{
    auto it = std::lower_bound(table.begin(), table.end(), key,
                               [](const auto& entry, const Key& wanted) { return entry.first < wanted; });
    return it != table.end() && !(key < it->first) ? it->second : Hash128();
}
} // namespace

template <class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // Names, flags and hashes only: nothing to remap.
    if constexpr (TransferFunction::IsRemapping())
        return;

    SettingsVector<AlignedString> names;
    ToStored(m_Scenes, names);
    transfer.Transfer(names, "scenes");
    if constexpr (TransferFunction::IsReading())
        FromStored(names, m_Scenes);

    ToStored(m_PreloadedPlugins, names);
    transfer.Transfer(names, "preloadedPlugins");
    if constexpr (TransferFunction::IsReading())
        FromStored(names, m_PreloadedPlugins);

    transfer.Transfer(m_Reserved[0], "reserved0");
    transfer.Transfer(m_Reserved[1], "reserved1");
    transfer.Transfer(m_Reserved[2], "reserved2");
    transfer.Transfer(m_Reserved[3], "reserved3");
    transfer.Transfer(m_IsEmbedded, "isEmbedded");
    transfer.Transfer(m_Reserved[4], "reserved4");
    transfer.Transfer(m_HasShadows, "hasShadows");
    transfer.Transfer(m_HasSoftShadows, "hasSoftShadows");
    transfer.Transfer(m_HasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_Reserved[5], "reserved5");
    transfer.Transfer(m_EnableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(m_IsDebugBuild, "isDebugBuild");
    transfer.Transfer(m_UsesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(m_HasClusterRendering, "hasClusterRendering");
    transfer.Align();

    transfer.Transfer(m_Version, "m_Version");
    transfer.Align();
    transfer.Transfer(m_AuthToken, "m_AuthToken");
    transfer.Align();
    transfer.Transfer(m_RuntimeClassHashes, "runtimeClassHashes");
    transfer.Transfer(m_ScriptHashes, "scriptHashes");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");

    if constexpr (TransferFunction::IsReading())
    {
        SortTables();
        RebuildDerived();
    }
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    m_Version = kDefaultVersion;
    RebuildDerived();
}

void BuildSettings::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    RebuildDerived();
}

void BuildSettings::RebuildDerived()
{
    m_LevelNames.clear();
    m_LevelNames.reserve(m_Scenes.size());
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "level%zu", i);
        m_LevelNames.emplace_back(name);
    }
    m_NumericVersion = VersionStringToNumber(std::string_view(m_Version.c_str(), m_Version.size()));
}

void BuildSettings::SortTables()
{
    SortAndDeduplicate(m_RuntimeClassHashes);
    SortAndDeduplicate(m_ScriptHashes);
}

EngineString BuildSettings::GetLevelName(int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_LevelNames.size())
        return EngineString();
    return m_LevelNames[static_cast<size_t>(index)];
}

int32_t BuildSettings::FindSceneIndex(std::string_view name) const
{
    // A path without '/' has an empty second candidate; an empty name names no scene.
    if (name.empty())
        return -1;
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        const std::string_view path(m_Scenes[i].c_str(), m_Scenes[i].size());
        const size_t lastSlash = path.rfind('/');
        const std::string_view fileName =
            WithoutExtension(lastSlash == std::string_view::npos ? path : path.substr(lastSlash + 1));
        const size_t firstSlash = path.find('/');
        const std::string_view belowFirst =
            firstSlash == std::string_view::npos ? std::string_view() : WithoutExtension(path.substr(firstSlash + 1));
        if (EqualsIgnoringAsciiCase(name, fileName) || EqualsIgnoringAsciiCase(name, belowFirst))
            return static_cast<int32_t>(i);
    }
    return -1;
}

Hash128 BuildSettings::GetRuntimeClassHash(int32_t classID) const
{
    return FindHash(m_RuntimeClassHashes, classID);
}

Hash128 BuildSettings::GetScriptHash(const Hash128& scriptID) const
{
    return FindHash(m_ScriptHashes, scriptID);
}

void BuildSettings::SetScenes(SettingsVector<EngineString> scenes)
{
    m_Scenes = std::move(scenes);
    RebuildDerived();
}

void BuildSettings::SetVersion(const char* version)
{
    m_Version = version;
    RebuildDerived();
}

void BuildSettings::SetRuntimeClassHashes(ClassHashTable hashes)
{
    m_RuntimeClassHashes = std::move(hashes);
    SortAndDeduplicate(m_RuntimeClassHashes);
}

void BuildSettings::SetScriptHashes(ScriptHashTable hashes)
{
    m_ScriptHashes = std::move(hashes);
    SortAndDeduplicate(m_ScriptHashes);
}

BuildSettings* GetBuildSettingsPtr()
{
    return ObjectCast<BuildSettings>(FindGameManager(kBuildSettingsManagerSlot));
}

BuildSettings& GetBuildSettings()
{
    return *GetBuildSettingsPtr();
}
