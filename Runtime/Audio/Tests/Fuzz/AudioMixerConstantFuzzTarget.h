#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the mixer constant (see cmake/TalvoFuzz.cmake).
//
// Input: the constant's bytes. A mixer runtime is made from them on a sound kit system
// mixed by hand; when the constant is taken, snapshots are moved through, mute and solo
// applied, groups looked up and a few blocks mixed before the runtime is released.
void AudioMixerConstantFuzzInitialize();
int AudioMixerConstantFuzzOneInput(const uint8_t* data, size_t size);
