#pragma once

// The animatable values of the particle system: a number (MinMaxCurve) or a colour
// (MinMaxGradient) that is a constant, a curve over normalised time, or a random pick
// between two of either. Per-particle evaluation goes through small polynomial forms so
// that job threads never touch a curve's evaluation cache.

#include <cstdint>
#include <utility>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

// Two cubic pieces on [0, 1]: piece 0 up to `split`, piece 1 after it (in u = t - split).
struct TwoSegmentCubic
{
    float segments[2][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}}; // c3, c2, c1, c0
    float split = 1.0f;
    float tailOffset = 0.0f;

    float Evaluate(float t) const
    {
        const float* c = segments[0];
        if (t > split)
        {
            c = segments[1];
            t -= split;
        }
        return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
    }

    // Up to three keys from time 0 to time 1 (within 1e-4).
    static bool Fits(const AnimationCurve& curve);
    // False (form untouched) when the curve does not fit.
    static bool Build(TwoSegmentCubic& form, const AnimationCurve& curve, float scale);

    // In place: the coefficients become those of the integral (Integrate) or of the
    // double integral (DoubleIntegrate) from 0; evaluate them with the matching call.
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    // Lowest and highest over [0, 1] of an integrated (double-integrated) form, with the
    // value 0 at t = 0 included.
    std::pair<float, float> FindIntegralMinMax() const;
    std::pair<float, float> FindDoubleIntegralMinMax() const;
};

// Up to eight cubic pieces over [0, 1], one per pair of neighbouring keys (plus a flat
// piece before the first key and after the last); the form closed-form simulation
// integrates.
struct SegmentedCubic
{
    static constexpr int kMaxSegments = 8;
    float segments[kMaxSegments][4] = {}; // c3, c2, c1, c0 in u = t - start of the segment
    float integralAtStart[kMaxSegments] = {};
    float doubleIntegralAtStart[kMaxSegments] = {};
    float segmentEnd[kMaxSegments] = {};
    int32_t segmentCount = 0;

    // At most eight pieces, and only finite key times, values and slopes: a curve that
    // fails keeps its system on the step-by-step simulation.
    static bool Fits(const AnimationCurve& curve);
    // The curve times scale; a curve that does not fit gives the constant 0.
    void Build(const AnimationCurve& curve, float scale);
    void Integrate();
    void DoubleIntegrate();
    float EvaluateIntegral(float t) const;
    float EvaluateDoubleIntegral(float t) const;
    std::pair<float, float> FindIntegralMinMax() const;
    std::pair<float, float> FindDoubleIntegralMinMax() const;

private:
    int FindSegment(float t) const;
    float SegmentStart(int j) const { return j == 0 ? 0.0f : segmentEnd[j - 1]; }
    void ComputeIntegralAtStart();
};

// Real roots of a·u³ + b·u² + c·u + d into roots (up to three); returns how many.
int SolveParticleCubic(float a, float b, float c, float d, float roots[3]);

enum MinMaxCurveState : int16_t
{
    kMMCConstant = 0,
    kMMCCurve = 1,
    kMMCTwoCurves = 2,
    kMMCTwoConstants = 3
};

struct MinMaxCurve
{
    TwoSegmentCubic maxPoly;
    TwoSegmentCubic minPoly;
    float scalar = 1.0f;
    int16_t minMaxState = kMMCConstant;
    bool polyReady = false;
    AnimationCurve maxCurve;
    AnimationCurve minCurve;

    MinMaxCurve();

    static const char* GetTypeName() { return "MinMaxCurve"; }
    static constexpr bool kMayHoldReferences = false;

    bool BuildPolys();
    // Complete per-particle evaluation at normalised time t with random number r.
    float Evaluate(float t, float r) const;
    // (scalar x lowest, scalar x highest) over the curves in use.
    std::pair<float, float> FindMinMax() const;
    // True when the curves in use (the max curve, and the min curve of the two-curve
    // state) fit the segmented form; constants always fit.
    bool SegmentedFits() const;
    // The max form (from maxCurve) and the min form (from minCurve in the two-curve
    // state, else maxCurve), both times scalar. Requires SegmentedFits.
    void BuildSegmented(SegmentedCubic& maxForm, SegmentedCubic& minForm) const;
    // Lowest and highest over [0, 1] of the integral (double integral) of the value, over
    // both the max and the min form; (0, 0) for a value that does not fit the forms.
    std::pair<float, float> FindIntegralMinMax() const;
    std::pair<float, float> FindDoubleIntegralMinMax() const;
    // Sets a constant value and rebuilds the fast forms.
    void SetConstant(float value);

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The integral (or double integral) from 0 of a value, prepared once for a batch of
// particles and evaluated per particle: the two-piece fast forms of a curve when they are
// ready, else its segmented forms; constants integrate as one flat piece each, so the
// integral agrees with Evaluate on every state.
struct MinMaxCurveIntegral
{
    // False (and evaluating to 0) for a curve that fits neither form.
    bool Prepare(const MinMaxCurve& value, bool twice);
    // (1 - r) x the min form's integral at t + r x the max form's; never NaN.
    float Evaluate(float t, float r) const;

private:
    bool m_Fast = false;
    bool m_Twice = false;
    TwoSegmentCubic m_FastMax;
    TwoSegmentCubic m_FastMin;
    SegmentedCubic m_Max;
    SegmentedCubic m_Min;
};

// Sets `curve` to the flat keys (0, v) and (1, v) and builds its fast form.
void MakeConstantCurve(AnimationCurve& curve, TwoSegmentCubic& form, float v);

enum MinMaxGradientState : int16_t
{
    kMMGColor = 0,
    kMMGGradient = 1,
    kMMGTwoColors = 2,
    kMMGTwoGradients = 3
};

struct MinMaxGradient
{
    Gradient maxGradient;
    Gradient minGradient;
    ColorRGBA32 minColor = ColorRGBA32(255, 255, 255, 255);
    ColorRGBA32 maxColor = ColorRGBA32(255, 255, 255, 255);
    int16_t minMaxState = kMMGColor;

    static const char* GetTypeName() { return "MinMaxGradient"; }
    static constexpr bool kMayHoldReferences = false;

    ColorRGBA32 Evaluate(uint8_t b, float t) const;
    ColorRGBA32 EvaluateTwoGradients(uint8_t b, float t) const;
    // The first from maxGradient; the second from minGradient in state TwoGradients only.
    void BuildOptimized(PreprocessedGradient& first, PreprocessedGradient& second) const;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Gradient colour at a 16-bit time, colour and alpha keys interpolated apart.
ColorRGBA32 EvaluateGradientKeys(const Gradient& gradient, uint32_t q);
// lerp(pair second, pair first, b); towards white when the first has fewer than 2 keys.
ColorRGBA32 EvaluateTwoOptimized(const PreprocessedGradient& first, const PreprocessedGradient& second, uint8_t b,
                                 float t);
ColorRGBA32 EvaluateOptimized(const PreprocessedGradient& gradient, float t);
// Per byte x + ((y - x) x b >> 8).
ColorRGBA32 LerpColor32(ColorRGBA32 x, ColorRGBA32 y, uint32_t b);
// Per channel (c x (k + 1)) >> 8.
ColorRGBA32 MultiplyColor32(ColorRGBA32 c, ColorRGBA32 k);
// t in [0, 1] to 0 ... 65535, clamped.
uint32_t NormalizedTimeTo16(float t);

template <class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar, "scalar");
    transfer.Transfer(maxCurve, "maxCurve");
    transfer.Transfer(minCurve, "minCurve");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        polyReady = BuildPolys();
}

template <class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(maxGradient, "maxGradient");
    transfer.Transfer(minGradient, "minGradient");
    transfer.Transfer(minColor, "minColor");
    transfer.Transfer(maxColor, "maxColor");
    transfer.Transfer(minMaxState, "minMaxState");
    transfer.Align();
}
