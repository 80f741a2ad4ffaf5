#include "Runtime/Particles/ParticleCurves.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// The cubic a curve itself uses between keys i and i + 1, as c3, c2, c1, c0 in
// u = t - time of key i.
void SegmentCoefficients(const AnimationCurve& curve, int i, float out[4])
{
    AnimationCurve::Cache cache;
    curve.BuildSegmentCache(i, i + 1, 0.0f, cache);
    out[0] = cache.coeff[0];
    out[1] = cache.coeff[1];
    out[2] = cache.coeff[2];
    out[3] = cache.coeff[3];
}

void ExtendMinMax(const AnimationCurve& curve, float& lo, float& hi)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    const auto take = [&](float v)
    {
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    };
    take(curve.GetKey(0).value);
    for (int i = 0; i + 1 < n; ++i)
    {
        float c[4];
        SegmentCoefficients(curve, i, c);
        const float length = curve.GetKey(i + 1).time - curve.GetKey(i).time;
        const auto value = [&](float u) { return ((c[0] * u + c[1]) * u + c[2]) * u + c[3]; };
        const float a = 3.0f * c[0];
        const float b = 2.0f * c[1];
        float roots[2];
        int rootCount = 0;
        if (std::fabs(a) < 1e-5f)
        {
            if (std::fabs(b) > 1e-5f)
                roots[rootCount++] = -c[2] / b;
        }
        else
        {
            const float d = b * b - 4.0f * a * c[2];
            if (d >= 0.0f)
            {
                const float s = std::sqrt(d);
                roots[rootCount++] = (s - b) / (2.0f * a);
                roots[rootCount++] = (-s - b) / (2.0f * a);
            }
        }
        for (int r = 0; r < rootCount; ++r)
        {
            if (roots[r] >= 0.0f && curve.GetKey(i).time + roots[r] < curve.GetKey(i + 1).time)
                take(value(roots[r]));
        }
        take(value(length));
    }
}
} // namespace

// TwoSegmentCubic ---------------------------------------------------------------------------

bool TwoSegmentCubic::Fits(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n > 3)
        return false;
    if (n <= 1)
        return true;
    return std::fabs(curve.GetKey(0).time) <= 1e-4f && std::fabs(curve.GetKey(n - 1).time - 1.0f) <= 1e-4f;
}

bool SegmentedCubic::Fits(const AnimationCurve& curve)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    for (int i = 0; i < n; ++i)
    {
        const auto& key = curve.GetKey(i);
        if (!std::isfinite(key.time) || !std::isfinite(key.value) || !std::isfinite(key.inSlope) ||
            !std::isfinite(key.outSlope))
            return false;
    }
    const int pieces = n - (curve.GetKey(0).time == 0.0f ? 1 : 0) + (curve.GetKey(n - 1).time != 1.0f ? 1 : 0);
    return pieces < kMaxSegments + 1;
}

bool TwoSegmentCubic::Build(TwoSegmentCubic& form, const AnimationCurve& curve, float scale)
{
    if (!Fits(curve))
        return false;
    form.split = 1.0f;
    for (auto& segment : form.segments)
        std::fill(segment, segment + 4, 0.0f);
    const int n = curve.GetKeyCount();
    if (n == 0)
        return true;
    if (n == 1)
    {
        form.segments[0][3] = curve.GetKey(0).value * scale;
        form.segments[1][3] = curve.GetKey(0).value * scale;
        return true;
    }
    SegmentCoefficients(curve, 0, form.segments[0]);
    if (n == 3)
    {
        SegmentCoefficients(curve, 1, form.segments[1]);
        form.split = curve.GetKey(1).time;
    }
    else
    {
        std::copy(form.segments[0], form.segments[0] + 4, form.segments[1]);
    }
    for (auto& segment : form.segments)
        for (float& c : segment)
            c *= scale;
    return true;
}

// MinMaxCurve -------------------------------------------------------------------------------

void MakeConstantCurve(AnimationCurve& curve, TwoSegmentCubic& form, float v)
{
    const Keyframe keys[2] = {Keyframe(0.0f, v), Keyframe(1.0f, v)};
    dynamic_array<Keyframe> kept(kMemTempAlloc);
    for (const Keyframe& key : keys)
        if (std::isfinite(key.time) && std::isfinite(key.value))
            kept.push_back(key);
    curve.Assign(kept.data(), kept.data() + kept.size());
    curve.InvalidateCache();
    TwoSegmentCubic::Build(form, curve, 1.0f);
}

MinMaxCurve::MinMaxCurve()
{
    MakeConstantCurve(maxCurve, maxPoly, 1.0f);
    MakeConstantCurve(minCurve, minPoly, 0.0f);
}

bool MinMaxCurve::BuildPolys()
{
    if (!TwoSegmentCubic::Build(maxPoly, maxCurve, scalar))
        return false;
    const bool two = minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants;
    return TwoSegmentCubic::Build(minPoly, two ? minCurve : maxCurve, scalar);
}

void MinMaxCurve::SetConstant(float value)
{
    minMaxState = kMMCConstant;
    scalar = value;
    polyReady = BuildPolys();
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    if (minMaxState == kMMCTwoConstants)
    {
        const float lo = minCurve.GetKeyCount() > 0 ? minCurve.GetKey(0).value * scalar : 0.0f;
        const float hi = maxCurve.GetKeyCount() > 0 ? maxCurve.GetKey(0).value * scalar : 0.0f;
        return (1.0f - r) * lo + r * hi;
    }
    if (minMaxState == kMMCConstant)
        return scalar;
    if (polyReady)
        return (1.0f - r) * minPoly.Evaluate(t) + r * maxPoly.Evaluate(t);
    // Slow path: the uncached evaluation, since job threads evaluate the same curve at once.
    float v = maxCurve.GetKeyCount() > 0 ? maxCurve.EvaluateUncached(t) * scalar : 0.0f;
    if (minMaxState == kMMCTwoCurves)
    {
        const float lo = minCurve.GetKeyCount() > 0 ? minCurve.EvaluateUncached(t) * scalar : 0.0f;
        v = (1.0f - r) * lo + r * v;
    }
    return v;
}

bool MinMaxCurve::SegmentedFits() const
{
    if (!std::isfinite(scalar))
        return false;
    if (minMaxState == kMMCConstant || minMaxState == kMMCTwoConstants)
        return true;
    return SegmentedCubic::Fits(maxCurve) && (minMaxState != kMMCTwoCurves || SegmentedCubic::Fits(minCurve));
}

std::pair<float, float> MinMaxCurve::FindMinMax() const
{
    float lo = std::numeric_limits<float>::infinity();
    float hi = -std::numeric_limits<float>::infinity();
    ExtendMinMax(maxCurve, lo, hi);
    if (minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants)
        ExtendMinMax(minCurve, lo, hi);
    return {scalar * lo, scalar * hi};
}

// Colours ---------------------------------------------------------------------------------

uint32_t NormalizedTimeTo16(float t)
{
    if (!(t > 0.0f))
        return 0;
    if (t > 1.0f)
        return 65535;
    return static_cast<uint32_t>(t * 65535.0f + 0.5f);
}

ColorRGBA32 LerpColor32(ColorRGBA32 x, ColorRGBA32 y, uint32_t b)
{
    const uint32_t a = x.AsUInt32();
    const uint32_t c = y.AsUInt32();
    const uint32_t evenA = a & 0x00FF00FFu, oddA = (a >> 8) & 0x00FF00FFu;
    const uint32_t evenC = c & 0x00FF00FFu, oddC = (c >> 8) & 0x00FF00FFu;
    const uint32_t even = (evenA + (((evenC - evenA) * b) >> 8)) & 0x00FF00FFu;
    const uint32_t odd = ((oddA + (((oddC - oddA) * b) >> 8)) << 8) & 0xFF00FF00u;
    return ColorRGBA32::FromUInt32(even | odd);
}

ColorRGBA32 MultiplyColor32(ColorRGBA32 c, ColorRGBA32 k)
{
    return ColorRGBA32(static_cast<uint8_t>((c.r * (k.r + 1u)) >> 8), static_cast<uint8_t>((c.g * (k.g + 1u)) >> 8),
                       static_cast<uint8_t>((c.b * (k.b + 1u)) >> 8), static_cast<uint8_t>((c.a * (k.a + 1u)) >> 8));
}

namespace
{
// The interpolation weight between keys of times[i] and times[i + 1] at q, and i.
template <class TimeAt>
bool FindKeyPair(int count, uint32_t q, TimeAt timeAt, int& i, uint32_t& f)
{
    if (count < 2)
        return false;
    const uint32_t first = timeAt(0);
    const uint32_t last = timeAt(count - 1);
    q = std::min(std::max(q, first), std::max(first, last));
    i = 0;
    while (i < count - 2 && timeAt(i + 1) < q)
        ++i;
    uint32_t d = timeAt(i + 1) >= timeAt(i) ? timeAt(i + 1) - timeAt(i) : 0;
    if (d == 0)
        d = 1;
    const uint32_t offset = q >= timeAt(i) ? q - timeAt(i) : 0;
    f = std::min<uint32_t>(((offset << 16) / d) >> 8, 256);
    return true;
}

uint8_t LerpByte(uint8_t x, uint8_t y, uint32_t f)
{
    return static_cast<uint8_t>(static_cast<int32_t>(x) +
                                ((static_cast<int32_t>(y) - x) * static_cast<int32_t>(f) >> 8));
}
} // namespace

ColorRGBA32 EvaluateGradientKeys(const Gradient& gradient, uint32_t q)
{
    ColorRGBA32 out(255, 255, 255, 255);
    const int colorCount = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxKeys);
    const int alphaCount = std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);
    int i = 0;
    uint32_t f = 0;
    if (FindKeyPair(
            colorCount, q, [&](int k) { return static_cast<uint32_t>(gradient.m_ColorTimes[k]); }, i, f))
    {
        const ColorRGBA32& a = gradient.m_Keys[i];
        const ColorRGBA32& b = gradient.m_Keys[i + 1];
        out.r = LerpByte(a.r, b.r, f);
        out.g = LerpByte(a.g, b.g, f);
        out.b = LerpByte(a.b, b.b, f);
    }
    if (FindKeyPair(
            alphaCount, q, [&](int k) { return static_cast<uint32_t>(gradient.m_AlphaTimes[k]); }, i, f))
        out.a = LerpByte(gradient.m_Keys[i].a, gradient.m_Keys[i + 1].a, f);
    return out;
}

ColorRGBA32 MinMaxGradient::EvaluateTwoGradients(uint8_t b, float t) const
{
    const uint32_t q = NormalizedTimeTo16(t);
    return LerpColor32(EvaluateGradientKeys(minGradient, q), EvaluateGradientKeys(maxGradient, q), b);
}

ColorRGBA32 MinMaxGradient::Evaluate(uint8_t b, float t) const
{
    switch (minMaxState)
    {
    case kMMGTwoColors:
        return LerpColor32(minColor, maxColor, b);
    case kMMGColor:
        return maxColor;
    case kMMGGradient:
        return EvaluateGradientKeys(maxGradient, NormalizedTimeTo16(t));
    default:
        return EvaluateTwoGradients(b, t);
    }
}

void MinMaxGradient::BuildOptimized(PreprocessedGradient& first, PreprocessedGradient& second) const
{
    maxGradient.InitializeOptimized(first);
    if (minMaxState == kMMGTwoGradients)
        minGradient.InitializeOptimized(second);
}

ColorRGBA32 EvaluateOptimized(const PreprocessedGradient& gradient, float t)
{
    if (gradient.count < 2)
        return ColorRGBA32(255, 255, 255, 255);
    return gradient.Evaluate(NormalizedTimeTo16(t));
}

ColorRGBA32 EvaluateTwoOptimized(const PreprocessedGradient& first, const PreprocessedGradient& second, uint8_t b,
                                 float t)
{
    return LerpColor32(EvaluateOptimized(second, t), EvaluateOptimized(first, t), b);
}
