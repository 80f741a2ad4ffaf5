#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of game objects, transforms and rect transforms loaded from a file through
// the persistent manager (see cmake/TalvoFuzz.cmake): the input is a serialized file that
// the manager loads completely, checking and repairing every object before it wakes
// (fathers and children that disagree, loops, components their game object does not
// list). Then every transform's world values and every rect transform's rectangle are
// asked for, and every game object is destroyed, then whatever is left.
void HierarchyFileFuzzInitialize();
int HierarchyFileFuzzOneInput(const uint8_t* data, size_t size);
