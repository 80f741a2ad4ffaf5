#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the EXIF orientation reader (see cmake/TalvoFuzz.cmake).
//
// Input: a picked photo's file. Its orientation is read; then a small picture whose sides
// come from the file's last two bytes is turned as that orientation says, and every pixel
// must land exactly once.
void PictureOrientationFuzzInitialize();
int PictureOrientationFuzzOneInput(const uint8_t* data, size_t size);
