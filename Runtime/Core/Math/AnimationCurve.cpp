/*
 * Evaluates curves made of keys sorted by time, as cubic segments between neighbouring keys and by
 * a wrap mode before the first and after the last. Evaluate and EvaluateClampedEnds each keep a
 * cache of the last segment: a time inside it is answered at once, otherwise FindSegment picks the
 * two keys and BuildSegmentCache stores their cubic. EvaluateUncached works straight from the keys
 * and also serves Evaluate for modes that a cached segment can't express. The searches depend on
 * the time order of the keys, which InsertKey keeps and SortKeys restores.
 */
#include "Runtime/Core/Math/AnimationCurve.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/StreamArrayCount.h"
#include "Runtime/Core/Strings/FormatString.h"

#include <algorithm>
#include <cstring>

namespace
{
template <class T>
using Traits = CurveValueTraits<T>;

// True when a segment leaving lhs or entering rhs is stepped, per component.
template <class T>
void FindSteps(const KeyframeTpl<T>& lhs, const KeyframeTpl<T>& rhs, bool* steps)
{
    const float* out = Traits<T>::Components(lhs.outSlope);
    const float* in = Traits<T>::Components(rhs.inSlope);
    bool any = false;
    for (int i = 0; i < Traits<T>::kComponents; ++i)
    {
        // Positive infinity alone marks a step, and it is enough on either side of the segment.
        steps[i] = out[i] == kInfinity || in[i] == kInfinity;
        any = any || steps[i];
    }
    // For these types a single stepped component holds the whole value, so that held and
    // interpolated components are never mixed.
    if (Traits<T>::kStepAllComponents)
    {
        for (int i = 0; i < Traits<T>::kComponents; ++i)
            steps[i] = any;
    }
}

// Reverses the byte order: 0x11223344 becomes 0x44332211.
inline uint32_t ByteSwap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Copies with memcpy because p may be unaligned. The caller makes sure that four bytes are there.
inline uint32_t ReadWord(const uint8_t* p, bool swapped)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return swapped ? ByteSwap32(v) : v;
}

// Appends in the machine's own byte order. The position is kept as an offset, since resize may
// move the storage.
inline void AppendWord(dynamic_array<uint8_t>& out, uint32_t v)
{
    size_t at = out.size();
    out.resize(at + sizeof(v));
    std::memcpy(out.data() + at, &v, sizeof(v));
}
} // namespace

template <class T>
std::pair<float, float> AnimationCurveTpl<T>::GetTimeRange() const
{
    // An inverted range, so that merging it with another by minimum and maximum leaves the other
    // unchanged.
    if (m_Curve.empty())
        return std::make_pair(kInfinity, -kInfinity);
    return std::make_pair(m_Curve.front().time, m_Curve.back().time);
}

// Times inside the range, both ends included, come back unchanged. Modes other than clamp and
// ping-pong are treated as repeat.
template <class T>
float AnimationCurveTpl<T>::WrapTimeIntoRange(float t) const
{
    if (m_Curve.empty())
        return t;
    const float begin = m_Curve.front().time;
    const float end = m_Curve.back().time;
    int mode;
    if (t < begin)
        mode = m_PreInfinity;
    else if (t > end)
        mode = m_PostInfinity;
    else
        return t;

    const float length = end - begin;
    // A range of zero length has nothing to repeat: hold the ends, never divide by 0.
    if (mode == kWrapClamp || !(length > 0.0f))
        return t < begin ? begin : end;

    const float x = t - begin;
    if (mode == kWrapPingPong)
    {
        // One trip there and back takes twice the length. With keys from 0 to 2, t = 3 is one unit
        // into the way back and gives 1, and so does t = -1.
        const float doubleLength = 2.0f * length;
        return begin + (length - std::fabs(x - doubleLength * std::floor(x / doubleLength) - length));
    }
    // floor, unlike truncation, keeps times before the start in range too. With keys from 1 to 3,
    // t = 6 gives 1 + (5 - 2 * 2) = 2, and t = 0 gives 1 + (-1 + 2) = 2.
    return begin + (x - length * std::floor(x / length));
}

// Finds the keys around t, with keys[lhs].time <= t < keys[rhs].time inside the range. From the
// last key on, both indices are n - 1. Needs at least one key and keys sorted by time. The cache
// serves as a starting hint and is not changed.
template <class T>
void AnimationCurveTpl<T>::FindSegment(const Cache& cache, float t, int& lhs, int& rhs) const
{
    const int n = static_cast<int>(m_Curve.size());
    const Key* keys = m_Curve.data();
    const int h = cache.index;

    // The neighbours of the cached segment first: evaluation time usually moves slowly.
    if (h >= 0 && h < n)
    {
        if (t > keys[h].time)
        {
            // The first hit is the right segment, because the failed test before it showed that t
            // is not below keys[h + i]. With h = 4 and t between keys 5 and 6, i = 0 fails and i =
            // 1 gives 5 and 6.
            for (int i = 0; i < 3; ++i)
            {
                if (h + i + 1 < n && t < keys[h + i + 1].time)
                {
                    lhs = h + i;
                    rhs = h + i + 1;
                    return;
                }
            }
        }
        else
        {
            for (int i = 0; i < 3; ++i)
            {
                if (h - i >= 0 && t >= keys[h - i].time)
                {
                    lhs = h - i;
                    // If the cached key is the last one and t is equal to its time, there is no
                    // key to the right, so both indices name it.
                    rhs = std::min(h - i + 1, n - 1);
                    return;
                }
            }
        }
    }

    // u = number of keys whose time is <= t.
    const Key* upper =
        std::upper_bound(keys, keys + n, t, [](float value, const Key& key) { return value < key.time; });
    // With key times 0, 1, 2 and t = 1 this is 2, so the segment runs from key 1 to key 2.
    const int u = static_cast<int>(upper - keys);
    // A time before every key (or NaN) stays on the first key rather than index -1.
    lhs = std::max(u - 1, 0);
    rhs = std::min(u, n - 1);
}

// Stores the segment as a cubic in the time elapsed since its left key, not in a 0 to 1 fraction.
// timeOffset moves the span to where the caller's unwrapped time lies: with keys at 1 and 3, a
// repeating t = 6 wraps to 2, the offset is 4, and the cache covers 5 to 7.
template <class T>
void AnimationCurveTpl<T>::BuildSegmentCache(int lhs, int rhs, float timeOffset, Cache& cache) const
{
    const Key& left = m_Curve[lhs];
    const Key& right = m_Curve[rhs];
    cache.time = left.time + timeOffset;
    cache.timeEnd = right.time + timeOffset;
    cache.index = lhs;

    float dx = right.time - left.time;
    // Keeps the divisions below finite when both keys share a time or are the same key, as happens
    // at the last key.
    if (dx < 0.0001f)
        dx = 0.0001f;
    const float length = 1.0f / (dx * dx);

    bool steps[Traits<T>::kComponents];
    FindSteps(left, right, steps);

    const float* v0 = Traits<T>::Components(left.value);
    const float* v1 = Traits<T>::Components(right.value);
    const float* out = Traits<T>::Components(left.outSlope);
    const float* in = Traits<T>::Components(right.inSlope);
    float* c0 = Traits<T>::Components(cache.coeff[0]);
    float* c1 = Traits<T>::Components(cache.coeff[1]);
    float* c2 = Traits<T>::Components(cache.coeff[2]);
    float* c3 = Traits<T>::Components(cache.coeff[3]);
    for (int i = 0; i < Traits<T>::kComponents; ++i)
    {
        if (steps[i])
        {
            // A stepped component becomes the constant left value; its infinite slope would
            // otherwise spoil the coefficients.
            c0[i] = 0.0f;
            c1[i] = 0.0f;
            c2[i] = 0.0f;
            c3[i] = v0[i];
            continue;
        }
        const float m1 = out[i];
        const float m2 = in[i];
        const float dy = v1[i] - v0[i];
        // These meet both values and both slopes at the ends. For dx = 2, values 0 to 4 and flat
        // slopes, length is 0.25, c0 = 0.25 * -8 / 2 = -1 and c1 = 0.25 * 12 = 3, so elapsed time
        // 1 gives -1 + 3 = 2 and elapsed time 2 gives -8 + 12 = 4.
        c0[i] = length * (dx * m1 + dx * m2 - dy - dy) / dx;
        c1[i] = length * (3.0f * dy - 2.0f * dx * m1 - dx * m2);
        c2[i] = m1;
        c3[i] = v0[i];
    }
}

// Not const, as a miss replaces m_Cache. A single key holds for all times, so it is returned
// before the cache is looked at.
template <class T>
T AnimationCurveTpl<T>::Evaluate(float t)
{
    const size_t n = m_Curve.size();
    if (n == 1)
        return m_Curve[0].value;
    if (m_Cache.Contains(t))
        return m_Cache.Evaluate(t);
    if (n == 0)
        return Traits<T>::Zero();

    const float begin = m_Curve.front().time;
    const float end = m_Curve.back().time;
    const float length = end - begin;
    const float x = t - begin;
    int lhs, rhs;

    // The end itself belongs to this branch. With kWrapRepeat and keys at 1 and 3, t = 3 therefore
    // wraps to 1 and yields the first key's value, while WrapTimeIntoRange leaves 3 as it is.
    if (t >= end)
    {
        // With all keys at one time there is nothing to repeat: hold the end.
        int mode = length > 0.0f ? m_PostInfinity : kWrapClamp;
        if (mode == kWrapRepeat)
        {
            float wrapped = begin + (x - length * std::floor(x / length));
            // Rounding in the division can push the wrapped time slightly past either end.
            wrapped = Clamp(wrapped, begin, end);
            FindSegment(m_Cache, wrapped, lhs, rhs);
            BuildSegmentCache(lhs, rhs, t - wrapped, m_Cache);
        }
        else if (mode == kWrapClamp)
        {
            m_Cache.Invalidate();
            m_Cache.index = static_cast<int32_t>(n - 1);
            m_Cache.time = end;
            // An endless span, so every later time is a hit and gets the last value held in
            // coeff[3]. The index lets the next search start from the last key.
            m_Cache.timeEnd = kInfinity;
            m_Cache.coeff[3] = m_Curve.back().value;
        }
        else
        {
            // On a ping-pong's way back the curve runs in reverse, which a segment merely shifted
            // in time can't express, so the cache is left alone.
            return EvaluateUncached(t);
        }
    }
    else if (t < begin)
    {
        int mode = length > 0.0f ? m_PreInfinity : kWrapClamp;
        if (mode == kWrapRepeat)
        {
            float wrapped = begin + (x - length * std::floor(x / length));
            FindSegment(m_Cache, wrapped, lhs, rhs);
            BuildSegmentCache(lhs, rhs, t - wrapped, m_Cache);
        }
        else if (mode == kWrapClamp)
        {
            m_Cache.Invalidate();
            // A finite start keeps the time elapsed since it finite. For t = -5 the span reaches
            // from -1005 to the first key, and an earlier time rebuilds it.
            m_Cache.time = t - 1000.0f;
            m_Cache.timeEnd = begin;
            m_Cache.coeff[3] = m_Curve.front().value;
        }
        else
        {
            return EvaluateUncached(t);
        }
    }
    else
    {
        FindSegment(m_Cache, t, lhs, rhs);
        BuildSegmentCache(lhs, rhs, 0.0f, m_Cache);
    }
    return m_Cache.Evaluate(t);
}

// Same curve from the keys alone. It reads the cached index as a search hint but writes nothing,
// so it can be const.
template <class T>
T AnimationCurveTpl<T>::EvaluateUncached(float t) const
{
    const size_t n = m_Curve.size();
    if (n == 0)
        return Traits<T>::Zero();
    if (n == 1)
        return m_Curve[0].value;

    const float begin = m_Curve.front().time;
    const float end = m_Curve.back().time;
    // With all keys at one time there is no length to wrap by, so the nearer end is held.
    if (!(end - begin > 0.0f))
        return t < begin ? m_Curve.front().value : m_Curve.back().value;

    const float w = WrapTimeIntoRange(t);
    int lhs, rhs;
    FindSegment(m_Cache, w, lhs, rhs);
    const Key& left = m_Curve[lhs];
    const Key& right = m_Curve[rhs];

    bool steps[Traits<T>::kComponents];
    FindSteps(left, right, steps);

    const float dx = right.time - left.time;
    // At the last key both indices are the same and dx is 0. s = 0 then gives h00 = 1 and the
    // other weights 0, which is that key's value.
    float s = 0.0f;
    if (dx != 0.0f)
        s = (w - left.time) / dx;
    const float s2 = s * s;
    const float s3 = s2 * s;
    // Note the pairing: h01 weighs the right key's slope and h11 its value. At s = 0.5 the values
    // each get 0.5 and the slopes 0.125 and -0.125.
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = s3 - s2;
    const float h11 = 3.0f * s2 - 2.0f * s3;

    T result = Traits<T>::Zero();
    float* r = Traits<T>::Components(result);
    const float* p0 = Traits<T>::Components(left.value);
    const float* p1 = Traits<T>::Components(right.value);
    const float* out = Traits<T>::Components(left.outSlope);
    const float* in = Traits<T>::Components(right.inSlope);
    for (int i = 0; i < Traits<T>::kComponents; ++i)
    {
        if (steps[i])
        {
            r[i] = p0[i];
            continue;
        }
        // Slopes are per unit of time, while s runs from 0 to 1 over the segment, so they are
        // scaled by its duration.
        const float m1 = dx != 0.0f ? out[i] * dx : 0.0f;
        const float m2 = dx != 0.0f ? in[i] * dx : 0.0f;
        r[i] = p0[i] * h00 + m1 * h10 + m2 * h01 + p1[i] * h11;
    }
    return result;
}

// Ignores the wrap modes and holds the end values. It needs a cache of its own, since m_Cache may
// hold a repeated segment for a time beyond the ends.
template <class T>
T AnimationCurveTpl<T>::EvaluateClampedEnds(float t)
{
    const size_t n = m_Curve.size();
    if (n == 1)
        return m_Curve[0].value;
    if (m_ClampCache.Contains(t))
        return m_ClampCache.Evaluate(t);
    if (n == 0)
        return Traits<T>::Zero();

    const float begin = m_Curve.front().time;
    const float end = m_Curve.back().time;
    if (t > end)
    {
        m_ClampCache.Invalidate();
        m_ClampCache.index = static_cast<int32_t>(n - 1);
        m_ClampCache.time = end;
        m_ClampCache.timeEnd = kInfinity;
        m_ClampCache.coeff[3] = m_Curve.back().value;
    }
    else if (t < begin)
    {
        m_ClampCache.Invalidate();
        m_ClampCache.time = t - 1000.0f;
        m_ClampCache.timeEnd = begin;
        m_ClampCache.coeff[3] = m_Curve.front().value;
    }
    else
    {
        int lhs, rhs;
        FindSegment(m_ClampCache, t, lhs, rhs);
        BuildSegmentCache(lhs, rhs, 0.0f, m_ClampCache);
    }
    return m_ClampCache.Evaluate(t);
}

// Returns the new key's index, or -1 if a key has exactly this time already; that key is then kept
// as it is. With times 0, 1 and 2, a key at 1.5 gets index 2.
template <class T>
int AnimationCurveTpl<T>::InsertKey(const Key& key)
{
    InvalidateCache();
    auto it = std::lower_bound(m_Curve.begin(), m_Curve.end(), key.time,
                               [](const Key& k, float time) { return k.time < time; });
    if (it != m_Curve.end() && it->time == key.time)
        return -1;
    // Taken before the insertion, which invalidates the iterator.
    int index = static_cast<int>(it - m_Curve.begin());
    m_Curve.insert(it, key);
    return index;
}

// Removes the half-open range from first up to but not including last, cut to the existing keys.
// With 3 keys, 1 and 10 remove the last two; a last below first removes nothing.
template <class T>
void AnimationCurveTpl<T>::EraseKeys(int first, int last)
{
    InvalidateCache();
    const int n = static_cast<int>(m_Curve.size());
    first = Clamp(first, 0, n);
    last = Clamp(last, first, n);
    m_Curve.erase(m_Curve.begin() + first, m_Curve.begin() + last);
}

template <class T>
void AnimationCurveTpl<T>::StripInvalidKeys()
{
    auto invalid = [](const Key& key)
    {
        if (IsNonFinite(key.time))
            return true;
        // Slopes are not tested, because an infinite slope is the regular mark of a stepped
        // segment.
        const float* v = Traits<T>::Components(key.value);
        for (int i = 0; i < Traits<T>::kComponents; ++i)
            if (IsNonFinite(v[i]))
                return true;
        return false;
    };
    auto kept = std::remove_if(m_Curve.begin(), m_Curve.end(), invalid);
    m_Curve.erase(kept, m_Curve.end());
}

// Slopes are value per time, so they shrink as times grow: with factor 2 a key at 3 with slope 4
// moves to 6 with slope 2. Infinite slopes stay infinite for a positive factor, so steps survive.
template <class T>
void AnimationCurveTpl<T>::ScaleTimes(float factor)
{
    for (Key& key : m_Curve)
    {
        key.time *= factor;
        key.inSlope = key.inSlope / factor;
        key.outSlope = key.outSlope / factor;
    }
    InvalidateCache();
}

// Gives the searches the order they need, for instance after ReadStream, which takes the keys in
// stream order. Keys with equal times may end up in either order.
template <class T>
void AnimationCurveTpl<T>::SortKeys()
{
    std::sort(m_Curve.begin(), m_Curve.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
    InvalidateCache();
}

// Reads a key count, the keys as plain floats, then the two wrap modes and the rotation order. On
// failure the curve and bytesRead stay untouched.
template <class T>
bool AnimationCurveTpl<T>::ReadStream(const void* data, size_t size, bool swapped, size_t* bytesRead)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const size_t kTailBytes = 3 * sizeof(int32_t);
    // Even an empty curve takes 16 bytes: 4 for the count and 12 for the tail.
    if (size < sizeof(int32_t) + kTailBytes)
    {
        ErrorString(FormatString("Curve data is cut short (%zu bytes, at least %zu needed)", size,
                                 sizeof(int32_t) + kTailBytes));
        return false;
    }
    const int32_t count = static_cast<int32_t>(ReadWord(bytes, swapped));
    // The count comes from the data, so it is compared with the bytes left for keys before resize
    // allocates by it and the loop reads by it.
    if (!ValidateStreamArrayCount(count, kStreamKeyBytes, size - sizeof(int32_t) - kTailBytes))
        return false;

    // Treats a key as an unbroken run of floats, here and in WriteStream. A member of another type
    // or size would change the stream layout.
    constexpr size_t kFloatsPerKey = sizeof(Key) / sizeof(float);
    KeyframeContainer keys(m_Curve.get_memory_label());
    keys.resize(static_cast<size_t>(count));
    const uint8_t* p = bytes + sizeof(int32_t);
    for (Key& key : keys)
    {
        float floats[kFloatsPerKey];
        for (size_t i = 0; i < kFloatsPerKey; ++i, p += sizeof(uint32_t))
            floats[i] = BitsAsFloat(ReadWord(p, swapped));
        std::memcpy(static_cast<void*>(&key), floats, sizeof(floats));
    }

    // Swapped in after all keys have been read, so no half-read curve is ever visible.
    m_Curve.swap(keys);
    m_PreInfinity = static_cast<int32_t>(ReadWord(p, swapped));
    m_PostInfinity = static_cast<int32_t>(ReadWord(p + 4, swapped));
    m_RotationOrder = static_cast<int32_t>(ReadWord(p + 8, swapped));
    p += kTailBytes;
    InvalidateCache();
    if (bytesRead != nullptr)
        *bytesRead = static_cast<size_t>(p - bytes);
    return true;
}

// Mirrors the layout of ReadStream and appends to what out already holds. Words are in the
// machine's own byte order, so reading them back on the same machine needs swapped = false.
template <class T>
void AnimationCurveTpl<T>::WriteStream(dynamic_array<uint8_t>& out) const
{
    constexpr size_t kFloatsPerKey = sizeof(Key) / sizeof(float);
    AppendWord(out, static_cast<uint32_t>(m_Curve.size()));
    for (const Key& key : m_Curve)
    {
        float floats[kFloatsPerKey];
        std::memcpy(floats, static_cast<const void*>(&key), sizeof(floats));
        for (float f : floats)
            AppendWord(out, FloatAsBits(f));
    }
    AppendWord(out, static_cast<uint32_t>(m_PreInfinity));
    AppendWord(out, static_cast<uint32_t>(m_PostInfinity));
    AppendWord(out, static_cast<uint32_t>(m_RotationOrder));
}

// The member bodies above are visible in this source file alone, so other files can link against
// just the value types listed here. A new value type needs its own lines.
template struct AnimationCurveCache<float>;
template struct AnimationCurveCache<Vector3f>;
template struct AnimationCurveCache<Quaternionf>;
template class AnimationCurveTpl<float>;
template class AnimationCurveTpl<Vector3f>;
template class AnimationCurveTpl<Quaternionf>;
