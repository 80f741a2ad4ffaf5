#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Fuzz entry of avatar constants that arrive as bytes (see cmake/TalvoFuzz.cmake).
//
// AvatarConstant: the input is an avatar constant blob (its root at byte 0); when it passes
// the check, an animator's records are made from it (both output forms, with and without a
// motion output), its avatar moved by a motion taken from the input, its skeleton pose
// written into values through a node table and its memory written as an image.
void AvatarConstantFuzzInitialize();
int AvatarConstantFuzzOneInput(const uint8_t* data, size_t size);

// Seeds: generic avatars with and without a root-motion node, and a human one.
std::vector<std::vector<uint8_t>> MakeAvatarConstantFuzzSeeds();
