#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the screen GUI elements' stored fields (see cmake/TalvoFuzz.cmake): a
// GUIText or a GUITexture read from scene data onto an active object, its font, material
// and texture references optionally mapped onto the fixture's bitmap font, material and
// texture; checked and woken as the loader does, then its screen rectangle asked for and
// the element drawn through the recording device for two screen sizes, and the object
// destroyed.
//
// Input: one byte choosing the element (value / 3 mod 2: 0 GUITexture, 1 GUIText) and the
// reader (value mod 3: 0 stream, 1 byte-swapped stream, 2 the element's own type tree);
// one byte of references (bit 0: the texture or the font, bit 1: the material, mapped
// onto the fixture's); then the field bytes as a file stores them (references as
// instance IDs, which may name any of the fixture's objects).
void GUIElementFieldsFuzzInitialize();
int GUIElementFieldsFuzzOneInput(const uint8_t* data, size_t size);
