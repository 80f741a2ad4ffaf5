#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of talvo-player's command line (Classes/PlayerOptions; see cmake/TalvoFuzz.cmake).
//
// Input: the arguments after the program's name, each ended by a NUL byte (the last one
// may run to the end of the input).
void PlayerOptionsFuzzInitialize();
int PlayerOptionsFuzzOneInput(const uint8_t* data, size_t size);
