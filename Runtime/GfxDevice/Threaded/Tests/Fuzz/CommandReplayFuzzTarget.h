#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the render thread's replay (see cmake/TalvoFuzz.cmake): the input is a
// command stream as the client writes it, replayed by a worker into a recording device,
// first as the main stream and then as a display list played at once (where every block
// is read in place). Commands that carry pointers of the writer are walked but not
// replayed. The stream is complete before the replay starts and nothing waits for a
// reply, so a stream that breaks off ends the replay instead of blocking it.
void CommandReplayFuzzInitialize();
int CommandReplayFuzzOneInput(const uint8_t* data, size_t size);
