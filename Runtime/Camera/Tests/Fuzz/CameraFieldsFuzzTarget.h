#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the camera's stored fields (see cmake/TalvoFuzz.cmake): a camera read from
// scene data, then checked and asked for its matrices, viewport and conversions.
//
// Input: one byte choosing the reader (0 stream, 1 byte-swapped stream, 2 the camera's
// own type tree), then the field bytes as a scene file stores them.
void CameraFieldsFuzzInitialize();
int CameraFieldsFuzzOneInput(const uint8_t* data, size_t size);
