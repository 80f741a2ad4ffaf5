#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the canvas's stored fields (see cmake/TalvoFuzz.cmake): a canvas read from
// scene data onto an object with a canvas renderer below it, checked and woken, then taken
// through every frame step of the canvas manager.
//
// Input: one byte choosing the reader (0 stream, 1 byte-swapped stream), then the field
// bytes as a scene file stores them.
void CanvasFieldsFuzzInitialize();
int CanvasFieldsFuzzOneInput(const uint8_t* data, size_t size);
