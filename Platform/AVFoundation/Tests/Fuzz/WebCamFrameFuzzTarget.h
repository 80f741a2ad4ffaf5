#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the camera frame conversion (see cmake/TalvoFuzz.cmake).
//
// Input: a 16-byte header of four little-endian 32-bit words (the agreed width, height,
// bytes per line and pixel format, as a driver reports them), a 4-byte output size (two
// 16-bit words, width and height), then the frame's bytes as a camera hands them over.
void WebCamFrameFuzzInitialize();
int WebCamFrameFuzzOneInput(const uint8_t* data, size_t size);
