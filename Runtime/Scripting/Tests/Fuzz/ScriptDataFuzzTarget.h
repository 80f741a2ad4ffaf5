#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of script data read from a stream (see cmake/TalvoFuzz.cmake): the input is
// the stored fields of one script object of a class with every structural kind (numbers,
// a bool, a string, a vector, arrays and a list of values and strings, a nested class,
// an array of nested classes, references and an array of them). Each input is read
// into one new object: as on the main thread, as on the loading thread, as bytes of the
// other byte order, and by name against two stored layouts (the class's own and an older
// one with moved, removed and retyped fields) in either byte order, through blocks of 64
// bytes so that reads cross block edges.

void ScriptDataFuzzInitialize();
int ScriptDataFuzzOneInput(const uint8_t* data, size_t size);
