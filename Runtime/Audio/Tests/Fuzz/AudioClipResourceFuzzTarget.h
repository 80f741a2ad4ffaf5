#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of an audio clip's resource (see cmake/TalvoFuzz.cmake): a stored AudioClip
// read as a file stores it, its resource's path replaced by the entry's own file (which
// holds the input's last bytes) and its offset and size kept; then woken as the loading
// and main threads wake a loaded clip, its audio data loaded, a channel made and a few
// blocks mixed by hand, and the clip destroyed.
//
// Input: one byte of options (bit 0: byte-swapped stream, bit 1: the clip's audio data
// loaded by a script call as well); two bytes, little-endian, giving the length of the
// field bytes; the field bytes; then the resource file's bytes.
void AudioClipResourceFuzzInitialize();
int AudioClipResourceFuzzOneInput(const uint8_t* data, size_t size);
