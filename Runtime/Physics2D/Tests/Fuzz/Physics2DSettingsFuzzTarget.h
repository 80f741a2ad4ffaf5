#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the 2D physics settings' stored form (see cmake/TalvoFuzz.cmake): read as
// player data stores them, checked, woken (gravity and solver limits applied to the
// world) and written again.
//
// Input: one byte choosing the reader (bit 0: byte-swapped stream, bit 1: the class's own
// type tree), then the field bytes as a file stores them.
void Physics2DSettingsFuzzInitialize();
int Physics2DSettingsFuzzOneInput(const uint8_t* data, size_t size);
