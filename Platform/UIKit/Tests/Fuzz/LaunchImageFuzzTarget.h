#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the UIKit layer's PNG reader (see cmake/TalvoFuzz.cmake).
//
// Input: the bytes of a PNG file as the bundle holds it.
void LaunchImageFuzzInitialize();
int LaunchImageFuzzOneInput(const uint8_t* data, size_t size);
