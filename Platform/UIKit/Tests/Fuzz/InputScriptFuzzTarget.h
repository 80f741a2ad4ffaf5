#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the headless host's input script (Platform/UIKit/InputScript; see
// cmake/TalvoFuzz.cmake).
//
// Input: the text of a script as a --input file holds it.
void InputScriptFuzzInitialize();
int InputScriptFuzzOneInput(const uint8_t* data, size_t size);
