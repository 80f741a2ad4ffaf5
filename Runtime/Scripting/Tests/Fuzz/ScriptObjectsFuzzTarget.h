#pragma once

#include <cstddef>
#include <cstdint>

class Object;

// Fuzz entry of the stored forms of script assets, script components and the two
// scripting managers of the player data (see cmake/TalvoFuzz.cmake).
//
// Input: one byte of options (bit 0: the bytes and tree are byte-swapped; bit 1: a type
// tree in its stored blob form follows and the object is read against it; bits 2-3: the
// class, 0 script asset, 1 script component, 2 the assembly list manager, 3 the load-time
// method tables, whose two phases are then run), the tree when present, then the
// object's bytes.

// Decodes one input and reads a new object from it; null when the input holds no object.
// The caller destroys the object.
Object* ReadScriptObjectFuzzInput(const uint8_t* data, size_t size);

void ScriptObjectsFuzzInitialize();
int ScriptObjectsFuzzOneInput(const uint8_t* data, size_t size);
