#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the sound kit's file decoders (see cmake/TalvoFuzz.cmake).
//
// Input: the bytes of a sound file as player data or a download holds it (WAV or Ogg
// Vorbis); it is decoded with a bounded frame count, then played through a system that
// mixes a few blocks by hand.
void SoundFileFuzzInitialize();
int SoundFileFuzzOneInput(const uint8_t* data, size_t size);
