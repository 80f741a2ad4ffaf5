#pragma once

// The sway of one tree kind (or one tree) under the wind: a direction and a strength that
// follow their targets over the tree's response times, gusts drawn from one engine-wide
// random stream, oscillators whose speeds follow the wind amount, and the fifteen vectors
// the tree shaders read.

#include <cstdint>

namespace treewind
{
constexpr int32_t kTuningCount = 333;
constexpr int32_t kOutputVectorCount = 15;

struct TreeWindParameters
{
    float strengthResponse = 0.0f;  // Ts, seconds
    float directionResponse = 0.0f; // Td, seconds
    float anchorOffset = 0.0f;
    float anchorDistanceScale = 1.0f;
    float tuning[kTuningCount] = {}; // P
    bool scaleFirst = false;         // scales vector 7's y by P[332]
    bool scaleSecond = false;        // scales vector 7's z by P[332]
};

struct TreeWindState
{
    TreeWindParameters parameters;

    float strength = 0.0f;
    float direction[3] = {1.0f, 0.0f, 0.0f};
    double lastTime = -1.0;
    bool gustsEnabled = true;
    float gust = 0.0f;
    float gustTarget = 0.0f;
    float gustStartValue = 0.0f;
    double gustStart = 0.0;
    double gustRiseEnd = 0.0;
    double gustHoldEnd = 0.0;
    double gustFallEnd = 0.0;
    float strengthTarget = 0.0f;
    float strengthStartValue = 0.0f;
    double strengthChangeStart = 0.0;
    double strengthChangeEnd = 0.0;
    float directionTarget[3] = {1.0f, 0.0f, 0.0f};
    float directionMidpoint[3] = {1.0f, 0.0f, 0.0f};
    float directionStartValue[3] = {1.0f, 0.0f, 0.0f};
    double directionChangeStart = 0.0;
    double directionChangeEnd = 0.0;
    float drift[2] = {0.0f, 0.0f};
    float oscillatorDelta[10] = {};
    float oscillatorAccumulator[10] = {};

    float outputs[kOutputVectorCount][4] = {};
};

// A 10-sample curve of the tuning values from P[first] at wind amount a (0-1).
float SampleWindCurve(const float* samples, float amount);
// The engine-wide gust random stream: [0, 1) in steps of 2^-23. Reset returns it to its seed.
float DrawWindRandom();
void ResetWindRandom();

void SetWindTime(TreeWindState& state, double time);
void SetWindTarget(TreeWindState& state, const float direction[3], float strength);
void AdvanceWind(TreeWindState& state, bool enabled, double time);
} // namespace treewind
