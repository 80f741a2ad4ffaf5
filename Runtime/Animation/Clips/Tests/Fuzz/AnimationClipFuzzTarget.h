#pragma once

#include <cstddef>
#include <cstdint>

// Fuzz entry of the animation clip's stored form (see cmake/TalvoFuzz.cmake): a clip read
// from scene data (curves of every kind, compressed rotations, the muscle constant and its
// blob arrays, bindings, events), then woken, its range, motion queries and curves
// evaluated, bound as a legacy clip against a small hierarchy (a renderer's materials, a
// skinned renderer's blend shapes, a script's fields) and sampled, its events selected,
// and written again.
//
// Input: one byte choosing the reader (bit 0: byte-swapped stream, bit 1: the clip's own
// type tree), then the field bytes as a file stores them.
void AnimationClipFuzzInitialize();
int AnimationClipFuzzOneInput(const uint8_t* data, size_t size);
