#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Fuzz entry of clip sampling over clip data as files carry it (see cmake/TalvoFuzz.cmake):
// a clip's streamed key stream, dense frames and constants with the counts the data claims,
// sampled forward, backward and one curve at a time.
//
// Input: streamed curve count (uint8), dense curve count (uint8), declared frame count
// (uint8), requested curve count (uint8), sample rate and begin time (float each), the
// constant count (uint8) and that many floats, the dense sample count (uint8) and that many
// floats, then the key stream's words to the end. Arrays hold only what the input really has.
void ClipSamplingFuzzInitialize();
int ClipSamplingFuzzOneInput(const uint8_t* data, size_t size);

// The input bytes for a clip of these parts (the tests' seeds).
std::vector<uint8_t> MakeClipSamplingFuzzInput(uint8_t streamedCurves, uint8_t denseCurves, uint8_t frames,
                                               uint8_t requestedCurves, float sampleRate, float beginTime,
                                               const std::vector<float>& constants, const std::vector<float>& samples,
                                               const std::vector<uint32_t>& stream);
