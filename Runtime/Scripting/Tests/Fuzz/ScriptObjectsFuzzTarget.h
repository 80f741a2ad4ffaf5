#pragma once

#include <cstddef>
#include <cstdint>

class Object;

// Fuzz entry of the stored forms of script assets and script components (see
// cmake/TalvoFuzz.cmake).
//
// Input: one byte of options (bit 0: the bytes and tree are byte-swapped; bit 1: a type
// tree in its stored blob form follows and the object is read against it; bit 2: the
// object is a script component, else a script asset), the tree when present, then the
// object's bytes.

// Decodes one input and reads a new object from it; null when the input holds no object.
// The caller destroys the object.
Object* ReadScriptObjectFuzzInput(const uint8_t* data, size_t size);

void ScriptObjectsFuzzInitialize();
int ScriptObjectsFuzzOneInput(const uint8_t* data, size_t size);
