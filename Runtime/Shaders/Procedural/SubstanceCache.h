#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Shaders/Procedural/ProceduralTypes.h"

// The output cache of materials loaded with a cached behaviour: one file "%u.cache" per
// output (its package UID) in a folder of the current download cache named after the
// material's hash. A file: uint32 magic 0xF0000D01, uint16 width, uint16 height, uint8 kit
// format, uint8 further, uint8 mip count, uint8 0, uint32 compressed size, uint32 raw
// size, then one LZ4 block. Files are outside data: a file whose sizes do not describe
// its bytes, or whose block does not fill its raw size exactly, is deleted and the output
// computed again. All of it runs on the substance worker.
constexpr uint32_t kSubstanceCacheMagic = 0xF0000D01u;
constexpr size_t kSubstanceCacheHeaderSize = 20;

// The folder name of a hash: each byte as three decimal digits (so two hashes never share
// a folder).
EngineString GetSubstanceCacheFolderName(const Hash128& hash);
// The folder in the current download cache (made when create is set; empty when there is
// no cache).
EngineString GetSubstanceCacheFolderPath(const ProceduralMaterialData& request, bool create);

// Reads every output of the request into results (by texture instance ID); the package
// UIDs read go into cached. True when all were read.
bool ReadCachedOutputs(ProceduralMaterialData& request, std::map<int32_t, SubstanceResult>& results,
                       std::set<uint32_t>& cached);
// One file; with validateOnly only its header and length are checked.
bool ReadCachedOutput(const char* path, std::map<int32_t, SubstanceResult>& results,
                      const ProceduralOutputDesc& output, bool validateOnly);
// The same check over bytes in memory; on success result owns the pixels (Substance label).
bool DecodeCachedOutput(const uint8_t* bytes, size_t size, SubstanceResult& result);
// Writes the results of the outputs not in cached.
void WriteCachedOutputs(ProceduralMaterialData& request, std::map<int32_t, SubstanceResult>& results,
                        const std::set<uint32_t>& cached = {});
bool WriteCachedOutput(const char* folder, const ProceduralOutputDesc& output, const SubstanceResult& result,
                       EngineString& path);
// The bytes of a cache file of a result (empty on failure).
std::vector<uint8_t> EncodeCachedOutput(const SubstanceResult& result);
