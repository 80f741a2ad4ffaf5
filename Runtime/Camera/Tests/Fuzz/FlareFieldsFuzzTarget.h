#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the lens-flare asset's stored fields (see cmake/TalvoFuzz.cmake): a flare
// read as player data stores it, loaded (elements it cannot draw dropped), then every
// element laid out as the flare manager lays it out, whose texture coordinates must stay
// inside the atlas.
//
// Input: one byte choosing the reader (0 stream, 1 byte-swapped stream, 2 the class's own
// type tree), then the field bytes.
void FlareFieldsFuzzInitialize();
int FlareFieldsFuzzOneInput(const uint8_t* data, size_t size);

// The entry's work on a flare the caller made (`tree` is its class's type tree); false when
// a texture coordinate left the atlas.
class Flare;
class TypeTree;
bool RunFlareFieldsFuzzInput(Flare& flare, const TypeTree& tree, const uint8_t* data, size_t size);
