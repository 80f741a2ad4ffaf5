/*
 * Turns animation curves and gradients into per-particle values, running integrals and value
 * ranges. Curve segments are reduced to cubic coefficients in a two-piece form or, with more keys,
 * a form of up to eight pieces; a value that is neither constant nor held in a ready two-piece
 * form is read from the curve directly. Integrating overwrites a form's coefficients, so each form
 * is integrated once, on a copy, and then read only through the matching evaluation call. Colours
 * take a separate integer path: time becomes 16 bits, key pairs blend by weights in 256ths, and
 * two such results blend by a random byte.
 */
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
    // The coefficients land in a cache local to this call, so threads reading the same curve do
    // not share this scratch space.
    AnimationCurve::Cache cache;
    curve.BuildSegmentCache(i, i + 1, 0.0f, cache);
    out[0] = cache.coeff[0];
    out[1] = cache.coeff[1];
    out[2] = cache.coeff[2];
    out[3] = cache.coeff[3];
}

// Widens lo and hi to cover the curve between its first and last key. A cubic can overshoot its
// keys, so each segment contributes its end value and its value wherever the slope is zero. An
// empty curve changes nothing. For example, u - u² on a segment of length 1 is 0 at both keys, but
// its slope root at 0.5 raises hi to 0.25.
void ExtendMinMax(const AnimationCurve& curve, float& lo, float& hi)
{
    const int n = curve.GetKeyCount();
    if (n == 0)
        return;
    // A NaN value leaves both bounds alone, because std::min and std::max return their first
    // argument when the comparison is false.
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
        // The slope is a·u² + b·u + c[2], with a and b taken from differentiating the cubic.
        const float a = 3.0f * c[0];
        const float b = 2.0f * c[1];
        float roots[2];
        int rootCount = 0;
        // A nearly vanished square term would make the quadratic formula divide by almost zero, so
        // the slope is solved as a line. If b vanishes too, the slope is constant and the end
        // values are enough.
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
            // Roots are measured from key i, and those outside the segment belong to a stretch of
            // the cubic that the curve never shows. A root exactly at the next key is left out
            // here because the segment end is taken below.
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
    // With two or three keys the outer ones must sit at 0 and 1, since this form has no flat
    // pieces for the stretches outside them. A single key is a constant, so its time does not
    // matter, and an empty curve reads as 0.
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
    // n keys give n - 1 pieces, plus a flat one if the first key is not at 0 and another if the
    // last is not at 1. Keys at 0.25 and 0.75 give 2 - 0 + 1 = 3 pieces. Nine keys spanning
    // exactly 0 to 1 give 8 and still fit; move the first to 0.1 and the count is 9, which does
    // not. The comparison with 0 and 1 is exact, with no tolerance.
    const int pieces = n - (curve.GetKey(0).time == 0.0f ? 1 : 0) + (curve.GetKey(n - 1).time != 1.0f ? 1 : 0);
    return pieces < kMaxSegments + 1;
}

bool TwoSegmentCubic::Build(TwoSegmentCubic& form, const AnimationCurve& curve, float scale)
{
    // Checked before the first write, so that a failed build leaves the form as it was.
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
        // The value goes into both pieces and is scaled here, because this path returns before the
        // scaling loop at the end.
        form.segments[0][3] = curve.GetKey(0).value * scale;
        form.segments[1][3] = curve.GetKey(0).value * scale;
        return true;
    }
    SegmentCoefficients(curve, 0, form.segments[0]);
    if (n == 3)
    {
        SegmentCoefficients(curve, 1, form.segments[1]);
        // The middle key's time serves both as the length of piece 0 and as the origin of piece 1,
        // which holds because key 0 is within 1e-4 of time 0.
        form.split = curve.GetKey(1).time;
    }
    else
    {
        std::copy(form.segments[0], form.segments[0] + 4, form.segments[1]);
    }
    // The cubic is linear in its coefficients, so scaling all four scales the value at every t.
    for (auto& segment : form.segments)
        for (float& c : segment)
            c *= scale;
    return true;
}

namespace
{
float HornerCubic(const float c[4], float u)
{
    return ((c[0] * u + c[1]) * u + c[2]) * u + c[3];
}

// Non-finite results (a huge range, a wild curve) read as 0 so that no NaN reaches the
// particles built from them.
float FiniteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

void TakeMinMax(std::pair<float, float>& range, float v)
{
    // Skipping non-finite values keeps one overflowing sample from stretching the range to
    // infinity.
    if (!std::isfinite(v))
        return;
    range.first = std::min(range.first, v);
    range.second = std::max(range.second, v);
}

// Integrates c3·u³ + c2·u² + c1·u + c0 from 0 and stores the result with one factor u taken out,
// so the integral is u · HornerCubic(c, u). For 3u², c[1] goes from 3 to 1 and the result is u ·
// u² = u³.
void IntegrateCoefficients(float c[4])
{
    c[0] /= 4.0f;
    c[1] /= 3.0f;
    c[2] /= 2.0f;
}

// Integrates twice from 0 and takes out a factor u², so the result is u · u · HornerCubic(c, u). A
// constant 1 stores c[3] = 0.5, giving u² / 2.
void DoubleIntegrateCoefficients(float c[4])
{
    c[0] /= 20.0f;
    c[1] /= 12.0f;
    c[2] /= 6.0f;
    c[3] /= 2.0f;
}

// The double integral's range, sampled at twenty points from 0.05 to 1.
template <class Form>
std::pair<float, float> SampleDoubleIntegralRange(const Form& form)
{
    // Starts at (0, 0) because the double integral is 0 at t = 0, a point the loop does not
    // sample.
    std::pair<float, float> range(0.0f, 0.0f);
    float t = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        // Adding 0.05 repeatedly can finish a rounding error above 1. The segmented form still
        // finds a piece for that time because its last piece ends at 1.01.
        t += 0.05f;
        TakeMinMax(range, form.EvaluateDoubleIntegral(t));
    }
    return range;
}

// Extremes of an integral over [start, end) of one segment: where the segment's own
// cubic (recovered from the integrated coefficients) crosses zero, and at the end.
void SegmentIntegralExtremes(const float c[4], float start, float end, float startValue,
                             std::pair<float, float>& range)
{
    float roots[3];
    // Multiplying by 4, 3 and 2 undoes IntegrateCoefficients. An integral can turn only where the
    // function being integrated is zero, so these roots are the candidates inside the segment.
    // This works only on coefficients integrated once, not twice.
    const int count = SolveParticleCubic(4.0f * c[0], 3.0f * c[1], 2.0f * c[2], c[3], roots);
    const auto at = [&](float u) { return startValue + u * HornerCubic(c, u); };
    for (int i = 0; i < count; ++i)
    {
        const float t = roots[i] + start;
        if (t >= start && t < end)
            TakeMinMax(range, at(roots[i]));
    }
    TakeMinMax(range, at(end - start));
}
} // namespace

// Roots come back unsorted, and a repeated root can appear twice. Terms with near-zero leading
// coefficients are dropped, so the equation falls back to a quadratic and then to a line. A
// constant reports no roots, even when it is zero everywhere.
int SolveParticleCubic(float a, float b, float c, float d, float roots[3])
{
    if (std::fabs(a) < 1e-4f)
    {
        if (std::fabs(b) < 1e-5f)
        {
            if (std::fabs(c) <= 1e-5f)
                return 0;
            roots[0] = -d / c;
            return 1;
        }
        const float discriminant = c * c - 4.0f * b * d;
        if (discriminant < 0.0f)
            return 0;
        const float s = std::sqrt(discriminant);
        roots[0] = (-c + s) / (2.0f * b);
        roots[1] = (-c - s) / (2.0f * b);
        return 2;
    }
    // One real root by Cardano (the trigonometric form for three real roots), then the
    // quadratic left after dividing it out.
    const double A = static_cast<double>(b) / a, B = static_cast<double>(c) / a, C = static_cast<double>(d) / a;
    // Substituting u = y - A/3 removes the square term and leaves y³ + p·y + q = 0; the sign of
    // disc then tells one real root from three. For u³ - 6u² + 11u - 6, p = -1, q = 0 and disc =
    // -1/27, so the cosine branch gives y = 1 and the root 1 + 2 = 3.
    const double p = B - A * A / 3.0;
    const double q = 2.0 * A * A * A / 27.0 - A * B / 3.0 + C;
    const double disc = q * q / 4.0 + p * p * p / 27.0;
    double y;
    if (disc >= 0.0)
    {
        const double s = std::sqrt(disc);
        y = std::cbrt(-q / 2.0 + s) + std::cbrt(-q / 2.0 - s);
    }
    else
    {
        // disc below 0 requires p below 0, so this square root is real and r is not zero.
        const double r = std::sqrt(-p / 3.0);
        // Rounding can push the ratio just past 1 or -1, where acos would return NaN.
        const double phi = std::acos(std::clamp(-q / (2.0 * r * r * r), -1.0, 1.0));
        y = 2.0 * r * std::cos(phi / 3.0);
    }
    const float root = static_cast<float>(y - A / 3.0);
    roots[0] = root;
    // Coefficients of the quadratic left after dividing by (u - root). In the example above they
    // are 1, -3 and 2, which give the remaining roots 2 and 1.
    const float qa = a, qb = root * a + b, qc = root * b + c + root * root * a;
    const float discriminant = qb * qb - 4.0f * qa * qc;
    if (discriminant < 0.0f)
        return 1;
    const float s = std::sqrt(discriminant);
    roots[1] = (-qb + s) / (2.0f * qa);
    roots[2] = (-qb - s) / (2.0f * qa);
    return 3;
}

void TwoSegmentCubic::Integrate()
{
    for (auto& segment : segments)
        IntegrateCoefficients(segment);
}

void TwoSegmentCubic::DoubleIntegrate()
{
    // The plain integral of piece 0 up to the split. It must be computed while the coefficients
    // are still the original ones, before the loop below replaces them. The double integral keeps
    // growing by this amount per unit of time throughout piece 1.
    const float* c = segments[0];
    const float s = split;
    tailOffset = s * (c[3] + s * (c[2] / 2.0f + s * (c[1] / 3.0f + s * c[0] / 4.0f)));
    for (auto& segment : segments)
        DoubleIntegrateCoefficients(segment);
}

float TwoSegmentCubic::EvaluateIntegral(float t) const
{
    // a is the time spent in piece 0 and b the time spent in piece 1. Before the split b is 0 and
    // the second term vanishes; after it a stays at split, so the first term is the whole integral
    // of piece 0.
    const float a = std::min(t, split);
    const float b = std::max(t - split, 0.0f);
    return FiniteOrZero(a * HornerCubic(segments[0], a) + b * HornerCubic(segments[1], b));
}

float TwoSegmentCubic::EvaluateDoubleIntegral(float t) const
{
    const float a = std::min(t, split);
    const float b = std::max(t - split, 0.0f);
    // For a constant 1 with split 0.5, tailOffset is 0.5, and at t = 1 the sum is 0.5 · 0.5 + 0.25
    // · 0.5 + 0.25 · 0.5 = 0.5, which matches t² / 2.
    return FiniteOrZero(b * tailOffset + a * a * HornerCubic(segments[0], a) + b * b * HornerCubic(segments[1], b));
}

std::pair<float, float> TwoSegmentCubic::FindIntegralMinMax() const
{
    std::pair<float, float> range(0.0f, 0.0f);
    SegmentIntegralExtremes(segments[0], 0.0f, split, 0.0f, range);
    const float atSplit = EvaluateIntegral(split);
    // The second piece runs to 1 inclusive: its end is taken as well.
    SegmentIntegralExtremes(segments[1], split, 1.0f, atSplit, range);
    TakeMinMax(range, EvaluateIntegral(1.0f));
    return range;
}

std::pair<float, float> TwoSegmentCubic::FindDoubleIntegralMinMax() const
{
    return SampleDoubleIntegralRange(*this);
}

// SegmentedCubic ----------------------------------------------------------------------------

void SegmentedCubic::Build(const AnimationCurve& curve, float scale)
{
    *this = SegmentedCubic();
    // One all-zero piece is set up first, so an empty or unfitting curve can return at once and
    // still evaluate to 0.
    segmentCount = 1;
    segmentEnd[0] = 1.01f;
    const int n = curve.GetKeyCount();
    if (n == 0 || !Fits(curve))
        return;
    if (n == 1)
    {
        segments[0][3] = curve.GetKey(0).value * scale;
        return;
    }
    int count = 0;
    // Appends a constant piece. The value is stored unscaled, because the loop at the end scales
    // every piece.
    const auto flat = [&](float value, float end) {
        segments[count][3] = value;
        segmentEnd[count++] = end;
    };
    if (curve.GetKey(0).time != 0.0f)
        flat(curve.GetKey(0).value, curve.GetKey(0).time);
    for (int i = 0; i + 1 < n && count < kMaxSegments; ++i)
    {
        SegmentCoefficients(curve, i, segments[count]);
        segmentEnd[count++] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(n - 1).time != 1.0f && count < kMaxSegments)
        flat(curve.GetKey(n - 1).value, 1.01f);
    segmentCount = count;
    // The last piece runs a little past 1, so a time that rounding has pushed just over 1 still
    // finds a segment.
    segmentEnd[count - 1] = 1.01f;
    for (int j = 0; j < count; ++j)
        for (float& c : segments[j])
            c *= scale;
}

// Accumulates the plain integral up to the start of each piece. It needs the original
// coefficients, so it integrates a copy of each piece and has to run before the callers convert
// the segments in place.
void SegmentedCubic::ComputeIntegralAtStart()
{
    integralAtStart[0] = 0.0f;
    for (int j = 0; j + 1 < segmentCount; ++j)
    {
        // A piece whose end lies before its start counts as length 0, not as a negative length.
        const float length = std::max(segmentEnd[j] - SegmentStart(j), 0.0f);
        float c[4] = {segments[j][0], segments[j][1], segments[j][2], segments[j][3]};
        IntegrateCoefficients(c);
        integralAtStart[j + 1] = integralAtStart[j] + length * HornerCubic(c, length);
    }
}

void SegmentedCubic::Integrate()
{
    ComputeIntegralAtStart();
    for (int j = 0; j < segmentCount; ++j)
        IntegrateCoefficients(segments[j]);
}

void SegmentedCubic::DoubleIntegrate()
{
    ComputeIntegralAtStart();
    for (int j = 0; j < segmentCount; ++j)
        DoubleIntegrateCoefficients(segments[j]);
    // This loop reads the double-integrated coefficients, so it follows their conversion. Over a
    // piece the double integral grows by the length times the integral already reached at its
    // start, plus the piece's own double integral.
    doubleIntegralAtStart[0] = 0.0f;
    for (int j = 0; j + 1 < segmentCount; ++j)
    {
        const float length = std::max(segmentEnd[j] - SegmentStart(j), 0.0f);
        doubleIntegralAtStart[j + 1] = doubleIntegralAtStart[j] + length * integralAtStart[j] +
                                       length * length * HornerCubic(segments[j], length);
    }
}

// A time equal to a piece's end belongs to that piece, not to the next. The result is -1 for a
// time beyond the last end and for NaN, which fails every comparison; the evaluation calls then
// return 1.
int SegmentedCubic::FindSegment(float t) const
{
    for (int j = 0; j < segmentCount; ++j)
        if (t <= segmentEnd[j])
            return j;
    return -1;
}

float SegmentedCubic::EvaluateIntegral(float t) const
{
    const int j = FindSegment(t);
    if (j < 0)
        return 1.0f;
    const float u = t - SegmentStart(j);
    return FiniteOrZero(integralAtStart[j] + u * HornerCubic(segments[j], u));
}

float SegmentedCubic::EvaluateDoubleIntegral(float t) const
{
    const int j = FindSegment(t);
    if (j < 0)
        return 1.0f;
    const float u = t - SegmentStart(j);
    return FiniteOrZero(doubleIntegralAtStart[j] + u * integralAtStart[j] + u * u * HornerCubic(segments[j], u));
}

std::pair<float, float> SegmentedCubic::FindIntegralMinMax() const
{
    std::pair<float, float> range(0.0f, 0.0f);
    // The last piece is cut at 1 so that its margin up to 1.01 does not enter the range.
    for (int j = 0; j < segmentCount; ++j)
        SegmentIntegralExtremes(segments[j], SegmentStart(j), std::min(segmentEnd[j], 1.0f), integralAtStart[j], range);
    return range;
}

std::pair<float, float> SegmentedCubic::FindDoubleIntegralMinMax() const
{
    return SampleDoubleIntegralRange(*this);
}

// MinMaxCurve -------------------------------------------------------------------------------

void MakeConstantCurve(AnimationCurve& curve, TwoSegmentCubic& form, float v)
{
    const Keyframe keys[2] = {Keyframe(0.0f, v), Keyframe(1.0f, v)};
    // A non-finite v drops both keys, which leaves an empty curve and a form that reads as 0.
    dynamic_array<Keyframe> kept(kMemTempAlloc);
    for (const Keyframe& key : keys)
        if (std::isfinite(key.time) && std::isfinite(key.value))
            kept.push_back(key);
    curve.Assign(kept.data(), kept.data() + kept.size());
    // Segments cached from the previous keys would otherwise outlive them.
    curve.InvalidateCache();
    TwoSegmentCubic::Build(form, curve, 1.0f);
}

// The two curves start flat at 1 and 0. polyReady stays false even though both forms are built; it
// is set where the result of BuildPolys is stored.
MinMaxCurve::MinMaxCurve()
{
    MakeConstantCurve(maxCurve, maxPoly, 1.0f);
    MakeConstantCurve(minCurve, minPoly, 0.0f);
}

// The result has to be kept in polyReady: on failure one or both forms may still describe earlier
// curves or an earlier scalar.
bool MinMaxCurve::BuildPolys()
{
    if (!TwoSegmentCubic::Build(maxPoly, maxCurve, scalar))
        return false;
    // Outside the two-value states the min form is built from maxCurve as well. Evaluate can then
    // blend the two forms without checking the state, since mixing equal values gives the same
    // value for any r.
    const bool two = minMaxState == kMMCTwoCurves || minMaxState == kMMCTwoConstants;
    return TwoSegmentCubic::Build(minPoly, two ? minCurve : maxCurve, scalar);
}

void MinMaxCurve::SetConstant(float value)
{
    // State and scalar are set before BuildPolys because it reads both.
    minMaxState = kMMCConstant;
    scalar = value;
    polyReady = BuildPolys();
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    // Two constants are the values of the curves' first keys; the key times and t play no part.
    // With min 2, max 4, scalar 0.5 and r = 0.25 the result is 0.75 · 1 + 0.25 · 2 = 1.25.
    if (minMaxState == kMMCTwoConstants)
    {
        const float lo = minCurve.GetKeyCount() > 0 ? minCurve.GetKey(0).value * scalar : 0.0f;
        const float hi = maxCurve.GetKeyCount() > 0 ? maxCurve.GetKey(0).value * scalar : 0.0f;
        return (1.0f - r) * lo + r * hi;
    }
    // Has to come before the polyReady test. SetConstant leaves maxCurve as it is, so a ready form
    // holds that curve times the scalar, which need not be the constant.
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
    // A non-finite scalar fails in every state, constants included, since it would spoil every
    // coefficient it multiplies.
    if (!std::isfinite(scalar))
        return false;
    if (minMaxState == kMMCConstant || minMaxState == kMMCTwoConstants)
        return true;
    return SegmentedCubic::Fits(maxCurve) && (minMaxState != kMMCTwoCurves || SegmentedCubic::Fits(minCurve));
}

void MinMaxCurve::BuildSegmented(SegmentedCubic& maxForm, SegmentedCubic& minForm) const
{
    // Constants integrate as one flat piece of their value.
    const auto constant = [](SegmentedCubic& form, float value) {
        form = SegmentedCubic();
        form.segmentCount = 1;
        form.segmentEnd[0] = 1.01f;
        form.segments[0][3] = value;
    };
    if (minMaxState == kMMCConstant)
    {
        constant(maxForm, scalar);
        constant(minForm, scalar);
        return;
    }
    if (minMaxState == kMMCTwoConstants)
    {
        constant(maxForm, maxCurve.GetKeyCount() > 0 ? maxCurve.GetKey(0).value * scalar : 0.0f);
        constant(minForm, minCurve.GetKeyCount() > 0 ? minCurve.GetKey(0).value * scalar : 0.0f);
        return;
    }
    maxForm.Build(maxCurve, scalar);
    minForm.Build(minMaxState == kMMCTwoCurves ? minCurve : maxCurve, scalar);
}

namespace
{
// The range of one form's integral (or double integral), integrated on a copy.
template <class Form>
std::pair<float, float> FormIntegralRange(Form form, bool twice)
{
    if (twice)
    {
        form.DoubleIntegrate();
        return form.FindDoubleIntegralMinMax();
    }
    form.Integrate();
    return form.FindIntegralMinMax();
}

std::pair<float, float> FindCurveIntegralMinMax(const MinMaxCurve& curve, bool twice)
{
    // Starting from (0, 0) includes the integral's value at t = 0. It is also the answer when the
    // curves do not fit.
    std::pair<float, float> range(0.0f, 0.0f);
    const auto merge = [&range](std::pair<float, float> r) {
        range.first = std::min(range.first, r.first);
        range.second = std::max(range.second, r.second);
    };
    // Constant states skip the two-piece forms even when these are ready and go through
    // BuildSegmented, which uses the same constants as Evaluate.
    if (curve.polyReady && curve.minMaxState != kMMCConstant && curve.minMaxState != kMMCTwoConstants)
    {
        merge(FormIntegralRange(curve.maxPoly, twice));
        merge(FormIntegralRange(curve.minPoly, twice));
        return range;
    }
    if (!curve.SegmentedFits())
        return range;
    SegmentedCubic forms[2];
    curve.BuildSegmented(forms[0], forms[1]);
    merge(FormIntegralRange(forms[0], twice));
    merge(FormIntegralRange(forms[1], twice));
    return range;
}
} // namespace

std::pair<float, float> MinMaxCurve::FindIntegralMinMax() const
{
    return FindCurveIntegralMinMax(*this, false);
}

std::pair<float, float> MinMaxCurve::FindDoubleIntegralMinMax() const
{
    return FindCurveIntegralMinMax(*this, true);
}

// Must run before Evaluate: a default object has no segments, so both of its forms would read as
// 1. The choice of single or double integral is remembered in m_Twice, so that Evaluate reads the
// coefficients the way they were integrated.
bool MinMaxCurveIntegral::Prepare(const MinMaxCurve& value, bool twice)
{
    m_Twice = twice;
    const bool constant = value.minMaxState == kMMCConstant || value.minMaxState == kMMCTwoConstants;
    m_Fast = value.polyReady && !constant;
    if (m_Fast)
    {
        // Copies are integrated, so the source value keeps its plain forms for Evaluate.
        m_FastMax = value.maxPoly;
        m_FastMin = value.minPoly;
        if (twice)
        {
            m_FastMax.DoubleIntegrate();
            m_FastMin.DoubleIntegrate();
        }
        else
        {
            m_FastMax.Integrate();
            m_FastMin.Integrate();
        }
        return true;
    }
    const bool fits = value.SegmentedFits();
    if (fits)
        value.BuildSegmented(m_Max, m_Min);
    else
    {
        // Flat zero: a system whose curves do not fit is never rebuilt in closed form, and
        // whoever asks anyway gets no motion rather than garbage.
        m_Max.Build(AnimationCurve(), 0.0f);
        m_Min.Build(AnimationCurve(), 0.0f);
    }
    if (twice)
    {
        m_Max.DoubleIntegrate();
        m_Min.DoubleIntegrate();
    }
    else
    {
        m_Max.Integrate();
        m_Min.Integrate();
    }
    return fits;
}

float MinMaxCurveIntegral::Evaluate(float t, float r) const
{
    float lo, hi;
    if (m_Fast)
    {
        lo = m_Twice ? m_FastMin.EvaluateDoubleIntegral(t) : m_FastMin.EvaluateIntegral(t);
        hi = m_Twice ? m_FastMax.EvaluateDoubleIntegral(t) : m_FastMax.EvaluateIntegral(t);
    }
    else
    {
        lo = m_Twice ? m_Min.EvaluateDoubleIntegral(t) : m_Min.EvaluateIntegral(t);
        hi = m_Twice ? m_Max.EvaluateDoubleIntegral(t) : m_Max.EvaluateIntegral(t);
    }
    // lo and hi are already finite; this catches a non-finite r or a blend that overflows.
    return FiniteOrZero((1.0f - r) * lo + r * hi);
}

std::pair<float, float> MinMaxCurve::FindMinMax() const
{
    // Inverted infinities let the first key value replace both bounds.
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
    // Written as a negated test so that NaN also gives 0. Halfway, 0.5 · 65535 + 0.5 gives 32768.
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
    // Bytes 0 and 2 are blended in one word and bytes 1 and 3 in another, leaving eight spare bits
    // above each byte for the product. The subtraction may wrap; the masks then discard borrows
    // and fraction bits. With b = 255 a blend from 0 to 255 gives 255 · 255 >> 8 = 254, so the far
    // colour is fully reached only at b = 256.
    const uint32_t evenA = a & 0x00FF00FFu, oddA = (a >> 8) & 0x00FF00FFu;
    const uint32_t evenC = c & 0x00FF00FFu, oddC = (c >> 8) & 0x00FF00FFu;
    const uint32_t even = (evenA + (((evenC - evenA) * b) >> 8)) & 0x00FF00FFu;
    const uint32_t odd = ((oddA + (((oddC - oddA) * b) >> 8)) << 8) & 0xFF00FF00u;
    return ColorRGBA32::FromUInt32(even | odd);
}

ColorRGBA32 MultiplyColor32(ColorRGBA32 c, ColorRGBA32 k)
{
    // Adding 1 to k makes 255 an exact identity, c · 256 >> 8 = c, while 0 still gives 0. For c =
    // 200 and k = 127 the result is 200 · 128 >> 8 = 100.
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
    // Times outside the keys are held at the nearest end key. Taking the larger of first and last
    // keeps the upper bound from falling below the lower one.
    q = std::min(std::max(q, first), std::max(first, last));
    i = 0;
    // Stops at count - 2 so that i + 1 is always a valid key. A time exactly on an inner key stays
    // with the pair that ends there.
    while (i < count - 2 && timeAt(i + 1) < q)
        ++i;
    uint32_t d = timeAt(i + 1) >= timeAt(i) ? timeAt(i + 1) - timeAt(i) : 0;
    // Keys that share a time would otherwise cause a division by zero.
    if (d == 0)
        d = 1;
    const uint32_t offset = q >= timeAt(i) ? q - timeAt(i) : 0;
    // The weight is in 256ths. Between 0 and 65535, q = 32768 gives 128, and q = 65535 gives the
    // full 256, so the second key's value is reached exactly.
    f = std::min<uint32_t>(((offset << 16) / d) >> 8, 256);
    return true;
}

uint8_t LerpByte(uint8_t x, uint8_t y, uint32_t f)
{
    // Signed arithmetic lets the blend go downwards, and the shift rounds down: from 3 to 0 at f =
    // 128, -384 >> 8 is -2 and the result is 1.
    return static_cast<uint8_t>(static_cast<int32_t>(x) +
                                ((static_cast<int32_t>(y) - x) * static_cast<int32_t>(f) >> 8));
}
} // namespace

ColorRGBA32 EvaluateGradientKeys(const Gradient& gradient, uint32_t q)
{
    // White and opaque is the fallback: with fewer than two colour keys the colour stays white,
    // and with fewer than two alpha keys the alpha stays 255, each independently of the other.
    ColorRGBA32 out(255, 255, 255, 255);
    // Capping the counts keeps every key index below kMaxKeys.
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
    // Alpha is read from the same m_Keys array as the colours but placed by its own times, so the
    // alpha in entry i need not belong to the time of the colour in entry i.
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
    // A state value outside the enum also ends up here and is treated as two gradients.
    default:
        return EvaluateTwoGradients(b, t);
    }
}

void MinMaxGradient::BuildOptimized(PreprocessedGradient& first, PreprocessedGradient& second) const
{
    maxGradient.InitializeOptimized(first);
    // In the other states second is not written, so the caller must not expect a result in it.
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
    // first comes from the max gradient and second from the min one in BuildOptimized, so second
    // is the b = 0 end, the same direction as EvaluateTwoGradients.
    return LerpColor32(EvaluateOptimized(second, t), EvaluateOptimized(first, t), b);
}
