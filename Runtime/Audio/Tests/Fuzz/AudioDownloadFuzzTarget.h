#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the download file callbacks (see cmake/TalvoFuzz.cmake).
//
// Input: a seed byte (chunk sizes, progress values and seeks), then the downloaded bytes.
// The bytes arrive in chunks of random size; the kit's file callbacks open, read and seek
// the download while it grows, and what they read goes to the sound decoders. Then the same
// bytes arrive again, in other chunks, as a streamed sound of a kit system mixed by hand that
// plays while they come in.
void AudioDownloadFuzzInitialize();
int AudioDownloadFuzzOneInput(const uint8_t* data, size_t size);
