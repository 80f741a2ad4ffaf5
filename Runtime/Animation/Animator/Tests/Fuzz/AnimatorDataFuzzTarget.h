#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Fuzz entry of the Animator's stored data (see cmake/TalvoFuzz.cmake).
//
// AnimatorData: the first byte picks the object (an Animator, a controller asset, an
// avatar asset) and the reader (the stream, the byte-swapped stream, the type tree of the
// current layout, and for the Animator the older layout with its physics flag); the rest is
// read as that object's stored fields. The object is then woken (an Animator on a game
// object over a child, bound and updated through both steps; an asset checking its
// constant) and written back.
void AnimatorDataFuzzInitialize();
int AnimatorDataFuzzOneInput(const uint8_t* data, size_t size);

// Seeds: each object written by its own writer, in each reader's form.
std::vector<std::vector<uint8_t>> MakeAnimatorDataFuzzSeeds();
