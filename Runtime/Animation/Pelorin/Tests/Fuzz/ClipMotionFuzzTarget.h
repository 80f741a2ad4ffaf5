#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Fuzz entry of a clip's muscle constant as clip files carry it (see cmake/TalvoFuzz.cmake):
// the slot index table, start and stop values, reference pose, options and dense curves,
// driven through the generic root motion, the previous-time sampling and the human clip
// evaluation at the times, speed and target the input gives.
//
// Input: option bits (uint16: mirror, loop time, loop blend, the three loop-blend flags,
// the three keep-original flags, height from feet, input mirror), dense curve count (uint8),
// frame count (uint8), target (int8), slot pair count (uint8) and that many (slot, curve)
// byte pairs, nine floats (sample rate, start time, stop time, orientation offset, level,
// cycle offset, previous time, current time, target time), speed (float), start-value count
// (uint8) and that many float pairs, reference count (uint8) and that many floats, then the
// dense samples to the end. Arrays hold only what the input really has.
void ClipMotionFuzzInitialize();
int ClipMotionFuzzOneInput(const uint8_t* data, size_t size);

struct ClipMotionFuzzSeed
{
    uint16_t options = 0;
    uint8_t denseCurves = 0;
    uint8_t frames = 0;
    int8_t target = 0;
    std::vector<std::pair<uint8_t, uint8_t>> slots;
    float floats[9] = {};
    float speed = 1.0f;
    std::vector<float> deltas; // start, stop pairs
    std::vector<float> reference;
    std::vector<float> samples;
};
std::vector<uint8_t> MakeClipMotionFuzzInput(const ClipMotionFuzzSeed& seed);
