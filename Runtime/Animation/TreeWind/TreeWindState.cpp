/*
 * Moves a tree's wind direction and strength towards their targets, adds random gusts and turns
 * the result into shader vectors. SetWindTarget opens a blend at lastTime; AdvanceWind evaluates
 * the blends, lets UpdateGust add its share, and samples the tuning curves at the summed amount to
 * drive the oscillators before SetOutputs reads them. All states draw gusts from one global
 * generator, so the order in which they advance decides which numbers each one gets.
 */
#include "Runtime/Animation/TreeWind/TreeWindState.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace treewind
{
namespace
{
struct Xorshift128
{
    uint32_t x, y, z, w;
};
// At least one word must be nonzero: from an all-zero state the generator would yield zero for
// ever.
constexpr Xorshift128 kWindRandomSeed{0u, 1u, 1812433254u, 1900727103u};
Xorshift128 g_WindRandom = kWindRandomSeed;

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}

// A ratio of elapsed to total time in [0, 1], or `degenerate` when the span is empty (or
// the ratio is not a number).
float Progress(double now, double start, double end, float degenerate)
{
    const double span = end - start;
    // Written as a negation so that a NaN span also takes this branch.
    if (!(span > 0.0))
        return degenerate;
    const double g = (now - start) / span;
    return g == g ? static_cast<float>(std::clamp(g, 0.0, 1.0)) : degenerate;
}

void Normalize3(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int i = 0; i < 3; ++i)
        v[i] = length > 0.0f ? v[i] / length : 0.0f;
}

float Sigmoid(float g)
{
    // The exponent is 12g - 6, so g = 0, 0.5 and 1 give about 0.0025, 0.5 and 0.9975: the curve
    // comes close to its ends but does not reach them.
    return 1.0f / (1.0f + std::exp(-(6.0f * g - 6.0f * (1.0f - g))));
}

void UpdateGust(TreeWindState& s, double t, float dt)
{
    const float* P = s.parameters.tuning;
    // A new gust may start after the last one has faded or while it holds its peak, but not while
    // it rises or falls.
    const bool idle = t > s.gustFallEnd || (t > s.gustRiseEnd && t < s.gustHoldEnd);
    if (idle)
    {
        const float r = DrawWindRandom();
        // For a positive dt this reduces to 1 - r < P[322] / 100, so P[322] = 5 starts a gust on
        // about one idle advance in twenty. With dt = 0 both sides are 0 and none starts.
        if (r * 0.0f + dt * (1.0f - r) < P[322] * dt * 0.0099999998f)
        {
            s.gustStart = t;
            s.gustStartValue = s.gust;
            const float r2 = DrawWindRandom();
            // The cap keeps gust plus the current strength within 1.
            s.gustTarget = std::min(P[323] * r2 + P[324] * (1.0f - r2), 1.0f - s.strength);
            const float u = std::fabs(s.gustTarget - s.strength);
            // Between half and all of the response time, growing with u. With a response of 2,
            // strength 0.3 and gust target 0.5, u is 0.2 and tau 1.2, so a factor of 1 gives a
            // rise of 1.2 to 2.4 seconds.
            const float tau = s.parameters.strengthResponse * (u + 0.5f * (1.0f - u));
            const float factor = s.gustTarget > s.gust ? P[327] : P[328];
            const float r3 = DrawWindRandom();
            s.gustRiseEnd = t + factor * (tau * r3 + 2.0f * tau * (1.0f - r3));
            const float r4 = DrawWindRandom();
            s.gustHoldEnd = s.gustRiseEnd + P[325] * r4 + P[326] * (1.0f - r4);
            const float r5 = DrawWindRandom();
            s.gustFallEnd = s.gustHoldEnd + P[328] * (2.0f * tau * r5 + 3.0f * tau * (1.0f - r5));
        }
    }
    if (t < s.gustRiseEnd)
    {
        const float g = Progress(t, s.gustStart, s.gustRiseEnd, 1.0f);
        const float sigma = Sigmoid(g);
        s.gust = s.gustTarget * sigma + s.gustStartValue * (1.0f - sigma);
    }
    else if (t > s.gustHoldEnd && s.gustFallEnd > 0.0)
    {
        // During the hold neither branch runs and the gust keeps its value. After the fall g stays
        // at 1, which leaves about 0.1% of the target.
        const float g = Progress(t, s.gustHoldEnd, s.gustFallEnd, 1.0f);
        const float sigma = g / 2.0f + Sigmoid(g) / 2.0f;
        s.gust = s.gustTarget * (1.0f - sigma);
    }
    s.gust = s.gust == s.gust ? Clamp01(s.gust) : 0.0f;
}

// Writes a calm pose, pointing along x with amount 0. Strength, gust and oscillators keep their
// values for when the wind is enabled again.
void SetDisabledOutputs(TreeWindState& s)
{
    const float* P = s.parameters.tuning;
    float(&o)[kOutputVectorCount][4] = s.outputs;
    for (auto& vector : o)
        std::fill(std::begin(vector), std::end(vector), 0.0f);
    o[0][0] = 1.0f;
    o[1][2] = 1.0f;
    o[1][3] = P[101];
    o[8][2] = P[243];
    o[11][2] = P[299];
    o[14][3] = P[311];
}

float InverseOrOne(float v)
{
    return v == 0.0f ? 1.0f : 1.0f / v;
}

float RatioOfCurve(float numerator, float curveValue)
{
    // A curve value below float epsilon, negative ones included, gives 0 instead of a huge or
    // infinite ratio.
    return curveValue < 1.1920929e-7f ? 0.0f : 10.0f * numerator / curveValue;
}

void SetOutputs(TreeWindState& s, float a)
{
    const float* P = s.parameters.tuning;
    const float* acc = s.oscillatorAccumulator;
    auto curve = [P, a](int32_t first) { return SampleWindCurve(P + first, a); };
    float(&o)[kOutputVectorCount][4] = s.outputs;
    auto set = [&o](int32_t vector, float x, float y, float z, float w) {
        o[vector][0] = x;
        o[vector][1] = y;
        o[vector][2] = z;
        o[vector][3] = w;
    };
    set(0, s.direction[0], s.direction[1], s.direction[2], a);
    set(1, acc[0], curve(102), InverseOrOne(P[100]), P[101]);
    set(2, acc[1], curve(122), acc[2], curve(155));
    set(3, P[153], P[154], P[186], P[187]);
    o[4][0] = curve(142);
    o[4][1] = curve(175);

    float v[3] = {s.direction[0], s.direction[1] + s.parameters.anchorOffset, s.direction[2]};
    Normalize3(v);
    float anchor[3];
    for (int i = 0; i < 3; ++i)
        anchor[i] = P[329 + i] + v[i] * P[332] * s.parameters.anchorDistanceScale;
    // The length has to be taken before Normalize3 overwrites the anchor, because vector 5 carries
    // unit direction and distance separately.
    const float length = std::sqrt(anchor[0] * anchor[0] + anchor[1] * anchor[1] + anchor[2] * anchor[2]);
    Normalize3(anchor);
    set(5, anchor[0], anchor[1], anchor[2], length > 0.0f ? length : 0.0f);

    o[6][0] = curve(112);
    o[6][1] = curve(132) * (s.parameters.scaleFirst ? P[332] : 1.0f);
    o[6][2] = curve(165) * (s.parameters.scaleSecond ? P[332] : 1.0f);
    o[7][0] = P[152];
    o[7][1] = P[185];
    o[8][0] = acc[3];
    o[8][1] = curve(188);
    o[8][2] = P[243];
    set(9, acc[4], curve(198), curve(208), curve(218));
    o[10][0] = curve(228);
    o[10][1] = RatioOfCurve(P[238], curve(50));
    o[10][2] = acc[5];
    o[11][0] = acc[6];
    o[11][1] = curve(244);
    o[11][2] = P[299];
    set(12, acc[7], curve(254), curve(264), curve(274));
    o[13][0] = curve(284);
    o[13][1] = RatioOfCurve(P[294], curve(80));
    o[13][2] = acc[8];
    set(14, acc[9], curve(300), P[310], P[311]);
}
} // namespace

float SampleWindCurve(const float* samples, float amount)
{
    const float scaled = 9.0f * amount;
    const float c = std::floor(scaled);
    // An amount of 1 scales to 9 and must stop here, or samples[i + 1] would read past the tenth
    // sample. An amount of 0.5 scales to 4.5 and averages samples 4 and 5.
    if (c > 8.0f)
        return samples[9];
    // Also catches NaN, which must not reach the integer cast.
    if (!(c >= 0.0f))
        return samples[0];
    const int32_t i = static_cast<int32_t>(c);
    const float f = scaled - c;
    return (1.0f - f) * samples[i] + f * samples[i + 1];
}

float DrawWindRandom()
{
    Xorshift128& r = g_WindRandom;
    const uint32_t t = r.x ^ (r.x << 11);
    r.x = r.y;
    r.y = r.z;
    r.z = r.w;
    r.w = r.w ^ (r.w >> 19) ^ (t ^ (t >> 8));
    // 23 bits fit a float exactly, so the largest result stays below 1 without rounding up.
    return static_cast<float>(r.w & 0x7FFFFFu) * (1.0f / 8388608.0f);
}

void ResetWindRandom()
{
    g_WindRandom = kWindRandomSeed;
}

void SetWindTime(TreeWindState& state, double time)
{
    state.lastTime = time;
}

void SetWindTarget(TreeWindState& s, const float d[3], float strength)
{
    // Compares with the target, not the current direction, so repeating the same target does not
    // restart a running blend.
    if (d[0] != s.directionTarget[0] || d[1] != s.directionTarget[1] || d[2] != s.directionTarget[2])
    {
        float mid[3];
        for (int i = 0; i < 3; ++i)
        {
            s.directionStartValue[i] = s.direction[i];
            s.directionTarget[i] = d[i];
            mid[i] = (s.direction[i] + d[i]) / 2.0f;
        }
        Normalize3(mid);
        std::copy(std::begin(mid), std::end(mid), s.directionMidpoint);
        s.directionChangeStart = s.lastTime;
        const float dot = s.direction[0] * d[0] + s.direction[1] * d[1] + s.direction[2] * d[2];
        // For unit vectors k runs from 0 (same direction) to 1 (opposite). A right angle gives k =
        // 0.5 and a blend of 0.75 of the response time.
        const float k = 1.0f - (dot + 1.0f) / 2.0f;
        s.directionChangeEnd = s.lastTime + s.parameters.directionResponse * (k + 0.5f * (1.0f - k));
    }
    if (strength != s.strengthTarget)
    {
        s.strengthChangeStart = s.lastTime;
        const float k = std::fabs(strength - s.strength);
        s.strengthChangeEnd = s.lastTime + s.parameters.strengthResponse * (k + 0.5f * (1.0f - k));
        s.strengthStartValue = s.strength;
        s.strengthTarget = strength;
    }
}

void AdvanceWind(TreeWindState& s, bool enabled, double t)
{
    // -1 marks a state that has had no time yet; its first step is 0 instead of a jump.
    const float dt = s.lastTime == -1.0 ? 0.0f : static_cast<float>(t - s.lastTime);
    // Stored before the enabled check, so time spent disabled does not pile up into one large step
    // later.
    s.lastTime = t;
    if (!enabled)
    {
        SetDisabledOutputs(s);
        return;
    }
    if (s.gustsEnabled)
        UpdateGust(s, t, dt);

    const float g = Progress(t, s.directionChangeStart, s.directionChangeEnd, 1.0f);
    // The mean of a linear and a smoothstep ramp. The first half runs from start to midpoint, the
    // second on to the target: g = 0.25 gives h of about 0.203 and w of about 0.406.
    const float h = g / 2.0f + g * g * (3.0f - 2.0f * g) / 2.0f;
    const float* from = h < 0.5f ? s.directionStartValue : s.directionMidpoint;
    const float* to = h < 0.5f ? s.directionMidpoint : s.directionTarget;
    const float w = h < 0.5f ? 2.0f * h : 2.0f * (h - 0.5f);
    for (int i = 0; i < 3; ++i)
        s.direction[i] = from[i] + (to[i] - from[i]) * w;
    // Blending in a straight line shortens the vector, so unit length is restored.
    Normalize3(s.direction);

    // An empty change span means the target applies at once (a zero response time).
    const float v = Progress(t, s.strengthChangeStart, s.strengthChangeEnd, 1.0f);
    const float b = v * v * (3.0f - 2.0f * v);
    s.strength = s.strengthTarget * b + s.strengthStartValue * (1.0f - b);

    const float a = Clamp01(s.gust + s.strength);
    const float* P = s.parameters.tuning;
    s.drift[0] += dt * P[316] * s.direction[0] * a;
    s.drift[1] += dt * P[316] * s.direction[1] * a;
    for (int32_t c = 0; c < 10; ++c)
    {
        // The first ten curves, at P[0], P[10] up to P[90], are the oscillator speeds at this wind
        // amount.
        s.oscillatorDelta[c] = dt * SampleWindCurve(P + 10 * c, a);
        s.oscillatorAccumulator[c] += s.oscillatorDelta[c];
    }
    SetOutputs(s, a);
}
} // namespace treewind
