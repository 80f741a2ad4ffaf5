#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the property-list readers (see cmake/TalvoFuzz.cmake).
//
// Input: a property list in either form (binary or XML), as a bundle or a payload brings
// it. What reads is within the limits, and written in the binary form it reads back equal.
void PropertyListFuzzInitialize();
int PropertyListFuzzOneInput(const uint8_t* data, size_t size);
