#pragma once

#include <cstdint>
#include <string_view>
#include <utility>

#include "Runtime/Core/Containers/Hash128.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Settings/SettingsFields.h"

// What the build contains and how it was made: the ordered scenes (scene n is the
// player data file "level<n>"), plugins to load early, the rendering options of the
// build, the version text and the hashes of the classes and scripts compiled into it
// (asset bundles are checked against them). Read from the global managers file; the
// player never writes it.
//
// Serialized record, version 2: "scenes", "preloadedPlugins" (vectors of aligned
// strings), fourteen bools (six of them reserved and only carried), padding to 4,
// "m_Version", "m_AuthToken" (aligned strings), "runtimeClassHashes" (map int ->
// Hash128), "scriptHashes" (map Hash128 -> Hash128), "m_GraphicsAPIs" (vector of int).
class BuildSettings : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(BuildSettings, GlobalGameManager, 141, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    typedef SortedPairTable<int32_t, Hash128> ClassHashTable;
    typedef SortedPairTable<Hash128, Hash128> ScriptHashTable;

    BuildSettings(MemoryLabel label, ObjectCreationMode mode);

    // Rebuilds the level names and the numeric version.
    void AwakeAfterLoad(int32_t mode) override;

    // "level<index>"; empty when the index is not a scene's.
    EngineString GetLevelName(int32_t index) const;
    // The first scene whose file name or whose path below its first folder (both
    // without extension) equals the name, ignoring ASCII case; -1 when none does.
    int32_t FindSceneIndex(std::string_view name) const;
    // The stored hashes; all zero when absent.
    Hash128 GetRuntimeClassHash(int32_t classID) const;
    Hash128 GetScriptHash(const Hash128& scriptID) const;

    const SettingsVector<EngineString>& GetScenes() const { return m_Scenes; }
    size_t GetSceneCount() const { return m_Scenes.size(); }
    const SettingsVector<EngineString>& GetLevelNames() const { return m_LevelNames; }
    const SettingsVector<EngineString>& GetPreloadedPlugins() const { return m_PreloadedPlugins; }
    const EngineString& GetVersion() const { return m_Version; }
    uint32_t GetNumericVersion() const { return m_NumericVersion; }
    const EngineString& GetAuthToken() const { return m_AuthToken; }
    const SettingsVector<int32_t>& GetGraphicsAPIs() const { return m_GraphicsAPIs; }
    const ClassHashTable& GetRuntimeClassHashes() const { return m_RuntimeClassHashes; }
    const ScriptHashTable& GetScriptHashes() const { return m_ScriptHashes; }

    bool IsEmbedded() const { return m_IsEmbedded; }
    bool HasShadows() const { return m_HasShadows; }
    bool HasSoftShadows() const { return m_HasSoftShadows; }
    bool HasLocalLightShadows() const { return m_HasLocalLightShadows; }
    bool IsDynamicBatchingEnabled() const { return m_EnableDynamicBatching; }
    bool IsDebugBuild() const { return m_IsDebugBuild; }
    bool UsesOnMouseEvents() const { return m_UsesOnMouseEvents; }
    bool HasClusterRendering() const { return m_HasClusterRendering; }

    // For building the record in code (tools, tests). The tables are put in key order
    // (duplicate keys keep their first entry); AwakeAfterLoad refreshes the derived values.
    void SetScenes(SettingsVector<EngineString> scenes);
    void SetPreloadedPlugins(SettingsVector<EngineString> plugins) { m_PreloadedPlugins = std::move(plugins); }
    void SetVersion(const char* version);
    void SetAuthToken(const char* token) { m_AuthToken = token; }
    void SetGraphicsAPIs(SettingsVector<int32_t> apis) { m_GraphicsAPIs = std::move(apis); }
    void SetRuntimeClassHashes(ClassHashTable hashes);
    void SetScriptHashes(ScriptHashTable hashes);
    void SetIsDebugBuild(bool value) { m_IsDebugBuild = value; }
    void SetHasShadows(bool value) { m_HasShadows = value; }
    void SetEnableDynamicBatching(bool value) { m_EnableDynamicBatching = value; }
    void SetUsesOnMouseEvents(bool value) { m_UsesOnMouseEvents = value; }

private:
    void RebuildDerived();
    void SortTables();

    SettingsVector<EngineString> m_Scenes;
    SettingsVector<EngineString> m_PreloadedPlugins;
    // Stored by older tools; no meaning here, written back unchanged.
    bool m_Reserved[6] = {};
    bool m_IsEmbedded = false;
    bool m_HasShadows = true;
    bool m_HasSoftShadows = true;
    bool m_HasLocalLightShadows = true;
    bool m_EnableDynamicBatching = true;
    bool m_IsDebugBuild = true;
    bool m_UsesOnMouseEvents = true;
    bool m_HasClusterRendering = false;
    EngineString m_Version;
    EngineString m_AuthToken;
    ClassHashTable m_RuntimeClassHashes;
    ScriptHashTable m_ScriptHashes;
    SettingsVector<int32_t> m_GraphicsAPIs;

    SettingsVector<EngineString> m_LevelNames;
    uint32_t m_NumericVersion = 0;
};

// The manager in slot 10; only once the global managers are loaded.
BuildSettings& GetBuildSettings();
// Null when no build settings are loaded.
BuildSettings* GetBuildSettingsPtr();
