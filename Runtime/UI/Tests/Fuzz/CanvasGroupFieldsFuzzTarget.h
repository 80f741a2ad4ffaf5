#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the canvas group's and the rect transform's stored fields (see
// cmake/TalvoFuzz.cmake): a canvas with a panel (a canvas renderer and a canvas group)
// and a label below it is made for every input; one of the panel's components is read
// from scene data, the fixture checked as the loader checks a file and the component
// woken, then the canvas manager runs its frame steps, the group announces a change, and
// everything is destroyed.
//
// Input: one byte: bit 0 chooses the reader (0 stream, 1 byte-swapped stream), bit 1 the
// component (0 the canvas group, 1 the panel's rect transform, whose stored father,
// children and game object are instance IDs that may name any object of the fixture);
// then the field bytes as a scene file stores them.
void CanvasGroupFieldsFuzzInitialize();
int CanvasGroupFieldsFuzzOneInput(const uint8_t* data, size_t size);
