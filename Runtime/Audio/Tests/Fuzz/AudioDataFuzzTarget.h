#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the audio classes' stored fields (see cmake/TalvoFuzz.cmake).
//
// Input: an options byte (bits 0-1: the class — audio settings, clip or source; bit 2:
// byte-swapped stream; bit 3: read against the class's own type tree), then the
// object's bytes as player data holds them. The object is read, checked for consistency
// and queried; nothing is played.
void AudioDataFuzzInitialize();
int AudioDataFuzzOneInput(const uint8_t* data, size_t size);
