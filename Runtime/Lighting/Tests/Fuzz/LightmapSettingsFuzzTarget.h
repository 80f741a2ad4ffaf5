#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the scene lighting manager's stored fields (see cmake/TalvoFuzz.cmake): a
// manager read from scene data, awoken, its real-time lighting mapping queried, merged
// into another manager and cut out again.
//
// Input: one byte choosing the reader (0 stream, 1 byte-swapped stream, 2 the manager's
// own type tree), then the field bytes as a scene file stores them.
void LightmapSettingsFuzzInitialize();
int LightmapSettingsFuzzOneInput(const uint8_t* data, size_t size);

// The entry's work on managers the caller made: `stored` reads the input (`tree` is its
// class's type tree), `active` takes it in twice and gives it up again.
class LightmapSettings;
class TypeTree;
void RunLightmapSettingsFuzzInput(LightmapSettings& stored, LightmapSettings& active, const TypeTree& tree,
                                  const uint8_t* data, size_t size);
