/*
 * Answers hash lookups by binary search in two vectors held in ascending key order; out of that
 * order, a stored key can be missed.
 */
#include "Runtime/Serialize/Bundles/Seams/BuildSettings.h"

#include <algorithm>

Hash128 BuildSettings::GetRuntimeClassHash(int32_t classID) const
{
    auto it = std::lower_bound(runtimeClassHashes.begin(), runtimeClassHashes.end(), classID,
                               [](const std::pair<int32_t, Hash128>& entry, int32_t key) { return entry.first < key; });
    // The search stops at the first key not below classID: with keys 28 and 142, asking for 100
    // lands on 142, so equality decides.
    return it != runtimeClassHashes.end() && it->first == classID ? it->second : Hash128();
}

Hash128 BuildSettings::GetScriptHash(const Hash128& scriptID) const
{
    auto it = std::lower_bound(scriptHashes.begin(), scriptHashes.end(), scriptID,
                               [](const std::pair<Hash128, Hash128>& entry, const Hash128& key)
                               { return entry.first < key; });
    return it != scriptHashes.end() && it->first == scriptID ? it->second : Hash128();
}

BuildSettings& GetBuildSettings()
{
    static BuildSettings settings;
    return settings;
}
