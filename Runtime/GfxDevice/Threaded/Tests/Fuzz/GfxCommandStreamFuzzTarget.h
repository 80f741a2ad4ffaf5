#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the graphics command stream's reader (see cmake/TalvoFuzz.cmake): the input
// is a recorded stream (a display list's bytes), walked command by command by the skipping
// reader until it ends or stops at a command it cannot walk. Counts, sizes and flags in the
// payloads come from the input.
void GfxCommandStreamFuzzInitialize();
int GfxCommandStreamFuzzOneInput(const uint8_t* data, size_t size);
