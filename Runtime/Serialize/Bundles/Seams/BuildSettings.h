#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/Hash128.h"

// Stand-in for the build-settings manager until the player's own lands: only the two
// hash lookups that the asset-bundle checks read. The real manager replaces this header
// and its source as a whole; nothing else lives in this folder.
class BuildSettings
{
public:
    // Both held in ascending key order, as the global managers file stores them.
    std::vector<std::pair<int32_t, Hash128>> runtimeClassHashes;
    std::vector<std::pair<Hash128, Hash128>> scriptHashes;

    // The stored hash, all zero when absent.
    Hash128 GetRuntimeClassHash(int32_t classID) const;
    Hash128 GetScriptHash(const Hash128& scriptID) const;
};

BuildSettings& GetBuildSettings();
