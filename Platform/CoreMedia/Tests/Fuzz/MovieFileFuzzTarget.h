#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the movie file reader of the media layers (see cmake/TalvoFuzz.cmake).
//
// Input: the bytes of a movie file as an application bundle or a download holds it; it is
// probed, then its video track decoded to BGRA for a bounded number of frames.
void MovieFileFuzzInitialize();
int MovieFileFuzzOneInput(const uint8_t* data, size_t size);
