#pragma once

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <utility>

// Per-component access to curve values, so one curve template serves float,
// Vector3f and Quaternionf values.
template <class T>
struct CurveValueTraits;

template <>
struct CurveValueTraits<float>
{
    static constexpr int kComponents = 1;
    static float* Components(float& v) { return &v; }
    static const float* Components(const float& v) { return &v; }
    static constexpr float Zero() { return 0.0f; }
    // Stepped components are held separately.
    static constexpr bool kStepAllComponents = false;
};

template <>
struct CurveValueTraits<Vector3f>
{
    static constexpr int kComponents = 3;
    static float* Components(Vector3f& v) { return v.GetPtr(); }
    static const float* Components(const Vector3f& v) { return v.GetPtr(); }
    static constexpr Vector3f Zero() { return Vector3f(0.0f, 0.0f, 0.0f); }
    static constexpr bool kStepAllComponents = false;
};

template <>
struct CurveValueTraits<Quaternionf>
{
    static constexpr int kComponents = 4;
    static float* Components(Quaternionf& v) { return v.GetPtr(); }
    static const float* Components(const Quaternionf& v) { return v.GetPtr(); }
    static constexpr Quaternionf Zero() { return Quaternionf(0.0f, 0.0f, 0.0f, 0.0f); }
    // A rotation cannot step in some components only.
    static constexpr bool kStepAllComponents = true;
};

// One key: time, value and the tangents on either side. A slope of +infinity marks
// a step: the segment it bounds holds the left key's value.
template <class T>
struct KeyframeTpl
{
    float time;
    T value;
    T inSlope;
    T outSlope;

    KeyframeTpl()
        : time(0.0f), value(CurveValueTraits<T>::Zero()), inSlope(CurveValueTraits<T>::Zero()),
          outSlope(CurveValueTraits<T>::Zero())
    {
    }
    KeyframeTpl(float inTime, const T& inValue)
        : time(inTime), value(inValue), inSlope(CurveValueTraits<T>::Zero()), outSlope(CurveValueTraits<T>::Zero())
    {
    }
    KeyframeTpl(float inTime, const T& inValue, const T& inIn, const T& inOut)
        : time(inTime), value(inValue), inSlope(inIn), outSlope(inOut)
    {
    }

    bool operator==(const KeyframeTpl& o) const
    {
        return time == o.time && value == o.value && inSlope == o.inSlope && outSlope == o.outSlope;
    }
};

using Keyframe = KeyframeTpl<float>;
using Vector3Keyframe = KeyframeTpl<Vector3f>;
using QuaternionKeyframe = KeyframeTpl<Quaternionf>;

static_assert(sizeof(Keyframe) == 16, "a float key is four floats");
static_assert(sizeof(Vector3Keyframe) == 40, "a vector key is ten floats");
static_assert(sizeof(QuaternionKeyframe) == 52, "a quaternion key is thirteen floats");

// Wrap modes before the first and after the last key.
enum WrapMode : int32_t
{
    kWrapPingPong = 0,
    kWrapRepeat = 1,
    kWrapClamp = 2
};

// The cubic of one segment: valid for timeEnd > t >= time, where the value is
// coeff[3] + x * (coeff[2] + x * (coeff[1] + x * coeff[0])) with x = t - time.
template <class T>
struct AnimationCurveCache
{
    int32_t index;
    float time;
    float timeEnd;
    T coeff[4];

    AnimationCurveCache() { Invalidate(); }
    // No t satisfies an invalid cache.
    void Invalidate()
    {
        index = 0;
        time = kInfinity;
        timeEnd = 0.0f;
        for (T& c : coeff)
            c = CurveValueTraits<T>::Zero();
    }
    bool Contains(float t) const { return t >= time && t < timeEnd; }
    // Inline: a cache hit is the common case of every sampler.
    T Evaluate(float t) const
    {
        float x = t - time;
        return coeff[3] + (coeff[2] + (coeff[1] + coeff[0] * x) * x) * x;
    }
};

// Keyframed curve with cubic Hermite segments. Evaluation keeps the coefficients of
// the last segment used, so frame-to-frame evaluation of a slowly moving time costs
// one polynomial; a curve is therefore evaluated by one thread at a time.
template <class T>
class AnimationCurveTpl
{
public:
    typedef KeyframeTpl<T> Key;
    typedef AnimationCurveCache<T> Cache;
    typedef dynamic_array<Key> KeyframeContainer;

    explicit AnimationCurveTpl(MemoryLabel label = kMemDynamicArray)
        : m_Curve(label), m_PreInfinity(kWrapClamp), m_PostInfinity(kWrapClamp), m_RotationOrder(kEulerZXY)
    {
    }

    // Full evaluation honouring the wrap modes, through the evaluation cache.
    T Evaluate(float t);
    // Holds the end values outside the key range, through the clamp cache.
    T EvaluateClampedEnds(float t);
    // Wrap, search and Hermite evaluation without touching the caches.
    T EvaluateUncached(float t) const;

    float WrapTimeIntoRange(float t) const;
    // Segment around t, trying the cached segment's neighbours before a binary search.
    void FindSegment(const Cache& cache, float t, int& lhs, int& rhs) const;
    void BuildSegmentCache(int lhs, int rhs, float timeOffset, Cache& cache) const;
    // (first time, last time); (+infinity, -infinity) without keys.
    std::pair<float, float> GetTimeRange() const;

    void InvalidateCache()
    {
        m_Cache.Invalidate();
        m_ClampCache.Invalidate();
    }

    // Index of the inserted key; -1 and no change when a key has exactly that time.
    int InsertKey(const Key& key);
    // Removes the keys in [first, last).
    void EraseKeys(int first, int last);
    // Removes keys whose time or value is infinite or not a number. The caches are
    // left alone: callers invalidate afterwards.
    void StripInvalidKeys();
    // Times multiplied and slopes divided by factor.
    void ScaleTimes(float factor);
    // Puts keys given in any order into ascending time order (keys of equal time in
    // no particular order) and drops the caches.
    void SortKeys();

    void Assign(const Key* first, const Key* last)
    {
        m_Curve.assign(first, last);
        InvalidateCache();
    }
    void Clear()
    {
        m_Curve.clear();
        InvalidateCache();
    }

    int GetKeyCount() const { return static_cast<int>(m_Curve.size()); }
    const Key& GetKey(int index) const { return m_Curve[index]; }
    // Editing keys through this reference must be followed by InvalidateCache.
    KeyframeContainer& GetKeys() { return m_Curve; }
    const KeyframeContainer& GetKeys() const { return m_Curve; }

    int GetPreInfinity() const { return m_PreInfinity; }
    int GetPostInfinity() const { return m_PostInfinity; }
    void SetPreInfinity(int mode)
    {
        m_PreInfinity = mode;
        InvalidateCache();
    }
    void SetPostInfinity(int mode)
    {
        m_PostInfinity = mode;
        InvalidateCache();
    }
    int GetRotationOrder() const { return m_RotationOrder; }
    void SetRotationOrder(int order) { m_RotationOrder = order; }

    const Cache& GetEvaluationCache() const { return m_Cache; }
    const Cache& GetClampCache() const { return m_ClampCache; }

    // The streamed form: int32 key count, each key as raw floats (time, then value,
    // inSlope, outSlope), then m_PreInfinity, m_PostInfinity and m_RotationOrder as
    // int32, without padding. swapped reads byte-reversed numbers. A key count the
    // bytes cannot hold, or data cut short, logs an error, leaves the curve as it
    // was and returns false. On success bytesRead (when given) receives the size.
    bool ReadStream(const void* data, size_t size, bool swapped, size_t* bytesRead = nullptr);
    void WriteStream(dynamic_array<uint8_t>& out) const;
    static constexpr size_t kStreamKeyBytes = sizeof(Key);

    // Names other parts of the engine use for the same operations.
    int AddKey(const Key& key) { return InsertKey(key); }
    void RemoveKeys(int first, int last) { EraseKeys(first, last); }
    void ScaleTime(float factor) { ScaleTimes(factor); }
    std::pair<float, float> GetRange() const { return GetTimeRange(); }
    T EvaluateClamp(float t) { return EvaluateClampedEnds(t); }
    // The same value as EvaluateClampedEnds, with the hit of the clamp cache inline.
    T EvaluateClampInline(float t)
    {
        if (m_Curve.size() != 1 && m_ClampCache.Contains(t))
            return m_ClampCache.Evaluate(t);
        return EvaluateClampedEnds(t);
    }

private:
    Cache m_Cache;
    Cache m_ClampCache;

public:
    // Serialized fields; their names are the keys of the stored form.
    KeyframeContainer m_Curve;
    int32_t m_PreInfinity;
    int32_t m_PostInfinity;
    int32_t m_RotationOrder;
};

using AnimationCurve = AnimationCurveTpl<float>;
using Vector3Curve = AnimationCurveTpl<Vector3f>;
using QuaternionCurve = AnimationCurveTpl<Quaternionf>;

extern template struct AnimationCurveCache<float>;
extern template struct AnimationCurveCache<Vector3f>;
extern template struct AnimationCurveCache<Quaternionf>;
extern template class AnimationCurveTpl<float>;
extern template class AnimationCurveTpl<Vector3f>;
extern template class AnimationCurveTpl<Quaternionf>;
