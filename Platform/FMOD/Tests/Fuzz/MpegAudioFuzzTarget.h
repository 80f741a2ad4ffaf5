#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the MPEG audio decoder (see cmake/TalvoFuzz.cmake).
//
// Input: the bytes of an MP3 or MP2 download. It is decoded whole with a bounded frame
// count, then again as a stream that arrives in three parts fed to one decoder: its frames
// are of the stream's layout, as many as the whole's when neither hit the bound.
void MpegAudioFuzzInitialize();
int MpegAudioFuzzOneInput(const uint8_t* data, size_t size);
