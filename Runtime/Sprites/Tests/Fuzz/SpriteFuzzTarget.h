#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the sprite's stored form (see cmake/TalvoFuzz.cmake): a sprite read from
// scene data (rectangles, scale, render data with its mesh), then pointed at a small
// texture, woken (texture coordinates for every packing rotation) and queried as
// renderers and the UI query it, then written again.
//
// Input: one byte choosing the reader (bit 0: byte-swapped stream, bit 1: the sprite's
// own type tree), then the field bytes as a file stores them.
void SpriteFuzzInitialize();
int SpriteFuzzOneInput(const uint8_t* data, size_t size);
