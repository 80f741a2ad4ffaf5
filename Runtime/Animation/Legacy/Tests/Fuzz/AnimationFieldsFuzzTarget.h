#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the legacy Animation component's stored fields (see
// cmake/TalvoFuzz.cmake): the component read from scene data (default clip, clip list,
// wrap mode, play automatically, physics, culling) onto an active object with a child
// that holds a renderer; its clip references optionally mapped onto the fixture's two
// legacy clips; checked and woken as the loader does, then played, cross-faded, advanced
// and applied over a few frames, and the object destroyed.
//
// Input: one byte choosing the reader (value mod 3: 0 stream, 1 byte-swapped stream, 2 the
// component's own type tree) and the references (value / 3: bit 0 the default clip, bit 1
// each listed clip, mapped onto the fixture's clips); then the field bytes as a file
// stores them (references as instance IDs, which may name any of the fixture's objects).
void AnimationFieldsFuzzInitialize();
int AnimationFieldsFuzzOneInput(const uint8_t* data, size_t size);
