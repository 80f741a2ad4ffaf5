#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of a 2D collider's stored fields (see cmake/TalvoFuzz.cmake): the fields a
// file stores for every 2D collider (its game object and enabled flag) read onto the
// tests' collider of a circle and a box, on an object with or without a 2D body and under
// a parent with or without one; the object then checked and woken as the loader does,
// stepped, asked for a point, moved, and destroyed.
//
// Input: one byte choosing the reader (value mod 3: 0 stream, 1 byte-swapped stream, 2 the
// class's own type tree) and the fixture (value / 3: bit 0 a 2D body on the object, bit 1
// a parent with a 2D body, bit 2 the object inactive), then the field bytes as a file
// stores them (references as instance IDs, which may name any of the fixture's objects).
void Collider2DFieldsFuzzInitialize();
int Collider2DFieldsFuzzOneInput(const uint8_t* data, size_t size);
