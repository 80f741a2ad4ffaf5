#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Fuzz entries of the controller blobs that arrive as bytes (see cmake/TalvoFuzz.cmake).
//
// ControllerConstant: the input is a controller constant blob (its root at byte 0); when
// it passes the check, a user's memory, input and workspace are made from it and every
// state machine is evaluated over a few frames with its parameters set from the input's
// first bytes and a goto request to the first state's ID.
void ControllerConstantFuzzInitialize();
int ControllerConstantFuzzOneInput(const uint8_t* data, size_t size);

// ControllerMemoryImage: the input is a memory image; it is read back alone and against
// the tests' controller, and an image that passes against the controller is evaluated
// over a few frames and written out again.
void ControllerMemoryImageFuzzInitialize();
int ControllerMemoryImageFuzzOneInput(const uint8_t* data, size_t size);

// Seeds: the tests' controller in its variants, and images of its memory along a run.
std::vector<std::vector<uint8_t>> MakeControllerConstantFuzzSeeds();
std::vector<std::vector<uint8_t>> MakeControllerMemoryImageFuzzSeeds();
