/*
 * Exercises keyframe curves of floats, vectors and quaternions: evaluation with and without the
 * segment cache, wrap modes, key editing and the byte stream. Expected values are either worked
 * out by hand or taken from a Hermite formula in double precision. The stream tests share a
 * fixture that routes logged errors into one global list, which is cleared before each case that
 * counts its errors.
 */
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/StreamArrayCount.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Global because the log handler is a free function and has no object to write into.
std::vector<std::string> g_CurveErrors;

void CaptureErrors(const char* message, const char*, LogType type, bool)
{
    if (type == kLogTypeError)
        g_CurveErrors.push_back(message);
}

// Clears the list before the handler is registered, so messages from an earlier test are not
// counted, and unregisters the handler afterwards so that later tests do not add to it.
class AnimationCurveStreamTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_CurveErrors.clear();
        RegisterLogHandler(CaptureErrors);
    }
    void TearDown() override { UnregisterLogHandler(CaptureErrors); }
};

// Keys are assigned in the order given, so callers list them by ascending time. Both ends clamp
// unless a mode is passed.
AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys, int pre = kWrapClamp, int post = kWrapClamp)
{
    AnimationCurve curve;
    curve.Assign(keys.begin(), keys.end());
    curve.SetPreInfinity(pre);
    curve.SetPostInfinity(post);
    return curve;
}

// Cubic Hermite in double as an independent reference.
double HermiteReference(const Keyframe& a, const Keyframe& b, double t)
{
    // Widened before the subtraction, so dx carries no float rounding. The two keys must have
    // different times, as dx is a divisor below.
    double dx = static_cast<double>(b.time) - a.time;
    double s = (t - a.time) / dx;
    double h00 = 2 * s * s * s - 3 * s * s + 1, h10 = s * s * s - 2 * s * s + s;
    double h01 = -2 * s * s * s + 3 * s * s, h11 = s * s * s - s * s;
    // Slopes are per unit of time while s runs from 0 to 1, hence the factor dx on both slope
    // terms.
    return h00 * a.value + h10 * dx * a.outSlope + h01 * b.value + h11 * dx * b.inSlope;
}

// Emits the word byte by byte with shifts, so the result does not depend on the host's byte order.
// 0x01020304 becomes 04 03 02 01, or 01 02 03 04 when swapped.
void AppendWord(std::vector<uint8_t>& bytes, uint32_t word, bool swapped)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(swapped ? word >> (24 - 8 * i) : word >> (8 * i)));
}
} // namespace

TEST(AnimationCurveTests, OneKeyHoldsItsValueWithoutCaching)
{
    AnimationCurve curve = MakeCurve({Keyframe(2.0f, 7.5f)}, kWrapRepeat, kWrapPingPong);
    for (float t : {-100.0f, 0.0f, 2.0f, 3.0f, 1e6f})
    {
        EXPECT_EQ(curve.Evaluate(t), 7.5f);
        EXPECT_EQ(curve.EvaluateClampedEnds(t), 7.5f);
        EXPECT_EQ(curve.EvaluateUncached(t), 7.5f);
    }
    // An infinite time marks a cache that holds no segment. One key has no segment to store, so
    // the evaluations above must leave both caches in that state.
    EXPECT_EQ(curve.GetEvaluationCache().time, kInfinity);
    EXPECT_EQ(curve.GetClampCache().time, kInfinity);

    AnimationCurve empty;
    EXPECT_EQ(empty.Evaluate(1.0f), 0.0f);
    EXPECT_EQ(empty.EvaluateClampedEnds(1.0f), 0.0f);
    EXPECT_EQ(empty.EvaluateUncached(1.0f), 0.0f);
    // With no keys the range is inverted, its start above its end, so it cannot be mistaken for a
    // real interval.
    EXPECT_EQ(empty.GetTimeRange(), std::make_pair(kInfinity, -kInfinity));
    EXPECT_EQ(empty.m_PreInfinity, kWrapClamp);
    EXPECT_EQ(empty.m_PostInfinity, kWrapClamp);
    EXPECT_EQ(empty.m_RotationOrder, kEulerZXY);
}

TEST(AnimationCurveTests, WrapModes)
{
    // With flat slopes the curve between the two keys is 3s^2 - 2s^3, which gives 0.15625 at s =
    // 0.25 and 0.84375 at s = 0.75. Time 1.25 therefore wraps to 0.25 under repeat but is mirrored
    // to 0.75 under ping-pong, and 3.75 mirrors back to 0.25.
    struct Case
    {
        int mode;
        float t;
        float expected;
    } cases[] = {
        {kWrapClamp, 0.5f, 0.5f},         {kWrapClamp, 5.0f, 1.0f},          {kWrapClamp, -5.0f, 0.0f},
        {kWrapRepeat, 1.25f, 0.15625f},   {kWrapRepeat, -0.75f, 0.15625f},   {kWrapRepeat, 7.5f, 0.5f},
        {kWrapPingPong, 1.25f, 0.84375f}, {kWrapPingPong, -0.25f, 0.15625f}, {kWrapPingPong, 2.25f, 0.15625f},
        {kWrapPingPong, 3.75f, 0.15625f},
    };
    for (const Case& c : cases)
    {
        AnimationCurve curve = MakeCurve({Keyframe(0, 0), Keyframe(1, 1)}, c.mode, c.mode);
        EXPECT_NEAR(curve.Evaluate(c.t), c.expected, 1e-6f) << "mode " << c.mode << " t " << c.t;
        EXPECT_NEAR(curve.EvaluateUncached(c.t), c.expected, 1e-6f) << "mode " << c.mode << " t " << c.t;
        // A second evaluation through the filled cache gives the same.
        EXPECT_NEAR(curve.Evaluate(c.t), c.expected, 1e-6f);
    }

    // At exactly the last key, repeat starts the next cycle; the uncached path keeps
    // the last key.
    AnimationCurve repeat = MakeCurve({Keyframe(0, 0), Keyframe(1, 1)}, kWrapRepeat, kWrapRepeat);
    EXPECT_EQ(repeat.Evaluate(1.0f), 0.0f);
    EXPECT_EQ(repeat.EvaluateUncached(1.0f), 1.0f);

    // Clamped ends ignore the wrap modes.
    EXPECT_EQ(repeat.EvaluateClampedEnds(1.25f), 1.0f);
    EXPECT_EQ(repeat.EvaluateClampedEnds(-3.0f), 0.0f);
}

TEST(AnimationCurveTests, CachedEvaluationMatchesUncachedInEveryMode)
{
    // All nine pairs are run, because the times before the first key and after the last one follow
    // separate modes.
    const int modes[] = {kWrapPingPong, kWrapRepeat, kWrapClamp};
    for (int pre : modes)
    {
        for (int post : modes)
        {
            AnimationCurve curve = MakeCurve(
                {Keyframe(-1, 2, 0, 1), Keyframe(0.5f, -1, -3, 2), Keyframe(0.75f, 0.5f, 4, 4), Keyframe(3, 1, -1, 0)},
                pre, post);
            // Forwards, then backwards: both directions of the neighbour search.
            for (int i = 0; i <= 200; ++i)
            {
                // Times run from -9.3 to about 8.96 over keys spanning -1 to 3, so the sweep
                // covers two whole cycles before the first key and nearly one and a half after the
                // last.
                float t = -9.3f + i * 0.0913f;
                EXPECT_NEAR(curve.Evaluate(t), curve.EvaluateUncached(t), 2e-4f) << pre << post << " t " << t;
            }
            for (int i = 200; i >= 0; --i)
            {
                float t = -9.3f + i * 0.0913f;
                EXPECT_NEAR(curve.Evaluate(t), curve.EvaluateUncached(t), 2e-4f) << pre << post << " t " << t;
            }
        }
    }
}

TEST(AnimationCurveTests, EvaluatesAtAndBetweenKeys)
{
    // The segments last 1, 1.5 and 1.5 and the slopes differ on each side of a key, so mixing up
    // in and out slopes or leaving out the segment length changes the results.
    const Keyframe keys[] = {Keyframe(0, 1, 0, 2), Keyframe(1, 3, -1, 0.5f), Keyframe(2.5f, -2, 1, 1),
                             Keyframe(4, 0, 3, 0)};
    AnimationCurve curve;
    curve.Assign(keys, keys + 4);
    for (const Keyframe& key : keys)
    {
        EXPECT_FLOAT_EQ(curve.Evaluate(key.time), key.value);
        EXPECT_FLOAT_EQ(curve.EvaluateClampedEnds(key.time), key.value);
    }
    for (int segment = 0; segment < 3; ++segment)
    {
        for (float s : {0.1f, 0.5f, 0.9f})
        {
            const Keyframe& a = keys[segment];
            const Keyframe& b = keys[segment + 1];
            float t = a.time + (b.time - a.time) * s;
            double expected = HermiteReference(a, b, t);
            EXPECT_NEAR(curve.Evaluate(t), expected, 1e-5) << t;
            EXPECT_NEAR(curve.EvaluateUncached(t), expected, 1e-5) << t;
            EXPECT_NEAR(curve.EvaluateClampedEnds(t), expected, 1e-5) << t;
        }
    }
    // Jumping far away uses the binary search and lands on the right segment.
    EXPECT_NEAR(curve.Evaluate(0.2f), HermiteReference(keys[0], keys[1], 0.2f), 1e-5);
    EXPECT_NEAR(curve.Evaluate(3.9f), HermiteReference(keys[2], keys[3], 3.9f), 1e-5);
    // Time 3.9 lies between the keys at 2.5 and 4, so the cached segment is the one that starts at
    // key 2.
    EXPECT_EQ(curve.GetEvaluationCache().index, 2);
}

TEST(AnimationCurveTests, StepsAndShortSegments)
{
    // An infinite out slope makes the segment a step: the left value holds right up to the next
    // key, and at that key's own time the new value applies.
    AnimationCurve step = MakeCurve({Keyframe(0, 1, 0, kInfinity), Keyframe(1, 5), Keyframe(2, 0)});
    EXPECT_EQ(step.Evaluate(0.0f), 1.0f);
    EXPECT_EQ(step.Evaluate(0.999f), 1.0f);
    EXPECT_EQ(step.EvaluateUncached(0.5f), 1.0f);
    EXPECT_EQ(step.EvaluateClampedEnds(0.7f), 1.0f);
    EXPECT_EQ(step.Evaluate(1.0f), 5.0f);

    // Keys 0.00005 apart: the cached cubic spreads over 0.0001.
    AnimationCurve tight = MakeCurve({Keyframe(0, 0), Keyframe(0.00005f, 1)});
    // 0.000025 is a quarter of 0.0001, and 3 * 0.25^2 - 2 * 0.25^3 = 0.15625. The uncached path
    // uses the true length of 0.00005, so the same time is halfway and gives 0.5.
    EXPECT_NEAR(tight.Evaluate(0.000025f), 0.15625f, 1e-4f);
    EXPECT_NEAR(tight.EvaluateUncached(0.000025f), 0.5f, 1e-4f);
}

TEST(AnimationCurveTests, ZeroLengthRangeWithWrappingHoldsTheEnds)
{
    for (int mode : {kWrapRepeat, kWrapPingPong})
    {
        // Both keys sit at time 1, so the range has no length and wrapping has no period to work
        // with. Times from 1 onwards give the last key's value and earlier ones the first key's.
        AnimationCurve curve = MakeCurve({Keyframe(1, 2), Keyframe(1, 5)}, mode, mode);
        for (float t : {3.0f, 1.0f, 100.0f})
        {
            EXPECT_EQ(curve.Evaluate(t), 5.0f) << mode << " " << t;
            EXPECT_EQ(curve.EvaluateUncached(t), 5.0f) << mode << " " << t;
        }
        EXPECT_EQ(curve.Evaluate(0.0f), 2.0f);
        EXPECT_EQ(curve.EvaluateUncached(-7.0f), 2.0f);
        // The only time inside a range of zero length is the shared key time.
        EXPECT_EQ(curve.WrapTimeIntoRange(9.0f), 1.0f);
    }
}

TEST(AnimationCurveTests, KeyEditing)
{
    AnimationCurve curve;
    // InsertKey returns the index at which the key lands in time order, so the key at time 2 goes
    // between those at 1 and 3.
    EXPECT_EQ(curve.InsertKey(Keyframe(1, 10)), 0);
    EXPECT_EQ(curve.InsertKey(Keyframe(3, 30)), 1);
    EXPECT_EQ(curve.InsertKey(Keyframe(2, 20)), 1);
    EXPECT_EQ(curve.InsertKey(Keyframe(0, 0)), 0);
    // A key at a time already taken is refused with -1. The stored value stays 20, as the loop
    // below confirms.
    EXPECT_EQ(curve.InsertKey(Keyframe(2, 99)), -1);
    ASSERT_EQ(curve.GetKeyCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(curve.GetKey(i).value, i * 10.0f);

    // Every edit drops the cached segment.
    curve.Evaluate(2.5f);
    EXPECT_NE(curve.GetEvaluationCache().time, kInfinity);
    // The end index is exclusive: keys 1 and 2 go, leaving those at times 0 and 3. Time 1.5 is
    // then halfway between the values 0 and 30.
    curve.EraseKeys(1, 3);
    EXPECT_EQ(curve.GetEvaluationCache().time, kInfinity);
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_EQ(curve.GetKey(1).value, 30.0f);
    EXPECT_EQ(curve.Evaluate(1.5f), 15.0f);

    // An empty range removes the keys that were there.
    curve.Assign(nullptr, nullptr);
    curve.InsertKey(Keyframe(1, 0, 4, 8));
    curve.InsertKey(Keyframe(2, 1, 2, 6));
    // Doubling the times halves the slopes, since a slope is value per unit of time: times 1 and 2
    // become 2 and 4, in slope 4 becomes 2 and out slope 6 becomes 3.
    curve.ScaleTimes(2.0f);
    EXPECT_EQ(curve.GetKey(0).time, 2.0f);
    EXPECT_EQ(curve.GetKey(0).inSlope, 2.0f);
    EXPECT_EQ(curve.GetKey(1).outSlope, 3.0f);
    EXPECT_EQ(curve.GetTimeRange(), std::make_pair(2.0f, 4.0f));

    const Keyframe unsorted[] = {Keyframe(3, 3), Keyframe(-1, -1), Keyframe(2, 2)};
    curve.Assign(unsorted, unsorted + 3);
    // The keys go in unordered. The segment search needs ascending times, so sorting has to come
    // before Evaluate.
    curve.SortKeys();
    EXPECT_EQ(curve.GetKey(0).time, -1.0f);
    EXPECT_EQ(curve.GetKey(2).time, 3.0f);
    EXPECT_EQ(curve.Evaluate(2.0f), 2.0f);
}

TEST(AnimationCurveTests, StripInvalidKeysKeepsOrder)
{
    const float nan = std::nanf("");
    AnimationCurve curve =
        MakeCurve({Keyframe(0, 1), Keyframe(nan, 2), Keyframe(1, kInfinity), Keyframe(2, 3), Keyframe(kInfinity, 4),
                   Keyframe(3, -kInfinity), Keyframe(4, nan), Keyframe(5, 6, kInfinity, nan)});
    // Drops keys whose time or value is NaN or infinite, here five of eight; those at times 0, 2
    // and 5 stay. Infinite slopes have to pass, because they are how steps are expressed.
    curve.StripInvalidKeys();
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).value, 1.0f);
    EXPECT_EQ(curve.GetKey(1).value, 3.0f);
    EXPECT_EQ(curve.GetKey(2).value, 6.0f); // slopes are not checked
}

TEST(AnimationCurveTests, VectorAndQuaternionCurvesClampTheirEnds)
{
    const float inf = kInfinity;
    Vector3Curve v;
    // Only the y component of the first key's out slope is infinite.
    const Vector3Keyframe vkeys[] = {
        Vector3Keyframe(0, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, inf, 0)),
        Vector3Keyframe(2, Vector3f(2, 4, 6)),
    };
    v.Assign(vkeys, vkeys + 2);
    // Only the stepped component holds; the others interpolate.
    Vector3f mid = v.EvaluateClampedEnds(1.0f);
    EXPECT_FLOAT_EQ(mid.x, 1.0f);
    EXPECT_EQ(mid.y, 0.0f);
    EXPECT_FLOAT_EQ(mid.z, 3.0f);
    EXPECT_EQ(v.EvaluateClampedEnds(-1.0f), Vector3f(0, 0, 0));
    EXPECT_EQ(v.EvaluateClampedEnds(9.0f), Vector3f(2, 4, 6));
    // Time 0.5 is a quarter of the way, where the blend is 0.15625: 2 * 0.15625 = 0.3125 and 6 *
    // 0.15625 = 0.9375, while y still holds 0.
    EXPECT_TRUE(CompareApproximately(v.EvaluateUncached(0.5f), Vector3f(0.3125f, 0, 0.9375f), 1e-6f));

    QuaternionCurve q;
    const Quaternionf zero(0, 0, 0, 0);
    QuaternionKeyframe qkeys[] = {
        QuaternionKeyframe(0, Quaternionf(0, 0, 0, 1)),
        QuaternionKeyframe(1, Quaternionf(1, 0, 0, 0)),
    };
    q.Assign(qkeys, qkeys + 2);
    // Not normalised: the plain component-wise cubic.
    Quaternionf half = q.EvaluateClampedEnds(0.5f);
    // Halfway the length is about 0.707 instead of 1, so the result needs normalising before it
    // serves as a rotation.
    EXPECT_TRUE(CompareApproximately(half, Quaternionf(0.5f, 0, 0, 0.5f), 1e-6f));
    EXPECT_EQ(q.EvaluateClampedEnds(2.0f), Quaternionf(1, 0, 0, 0));

    // A step in one component holds all four.
    qkeys[0].outSlope = Quaternionf(0, 0, inf, 0);
    q.Assign(qkeys, qkeys + 2);
    EXPECT_EQ(q.EvaluateClampedEnds(0.5f), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(q.GetTimeRange(), std::make_pair(0.0f, 1.0f));
}

TEST_F(AnimationCurveStreamTests, StreamRoundTripBothByteOrders)
{
    AnimationCurve curve = MakeCurve({Keyframe(0, 1, 2, 3), Keyframe(4, 5, 6, 7)}, kWrapRepeat, kWrapPingPong);
    curve.SetRotationOrder(kEulerYXZ);
    dynamic_array<uint8_t> written;
    curve.WriteStream(written);
    // The key count takes 4 bytes, each key 16 (time, value and two slopes), and the wrap modes
    // and rotation order 12, which makes 48 in all.
    ASSERT_EQ(written.size(), 4u + 2 * 16 + 12);

    for (bool swapped : {false, true})
    {
        std::vector<uint8_t> bytes;
        AppendWord(bytes, 2, swapped);
        for (const Keyframe& k : curve.GetKeys())
            for (float f : {k.time, k.value, k.inSlope, k.outSlope})
                AppendWord(bytes, FloatAsBits(f), swapped);
        for (int32_t v : {int32_t(kWrapRepeat), int32_t(kWrapPingPong), int32_t(kEulerYXZ)})
            AppendWord(bytes, static_cast<uint32_t>(v), swapped);
        // WriteStream is expected to give the least significant byte first, so only the unswapped
        // bytes can match it.
        if (!swapped)
        {
            EXPECT_EQ(0, std::memcmp(bytes.data(), written.data(), bytes.size()));
        }

        AnimationCurve read;
        read.Evaluate(0.0f);
        size_t used = 0;
        ASSERT_TRUE(read.ReadStream(bytes.data(), bytes.size(), swapped, &used));
        EXPECT_EQ(used, bytes.size());
        EXPECT_TRUE(read.GetKeys() == curve.GetKeys());
        EXPECT_EQ(read.m_PreInfinity, kWrapRepeat);
        EXPECT_EQ(read.m_PostInfinity, kWrapPingPong);
        EXPECT_EQ(read.m_RotationOrder, kEulerYXZ);
        // Reading replaces the keys, so no segment from the earlier ones may remain cached.
        EXPECT_EQ(read.GetEvaluationCache().time, kInfinity);
    }

    // No keys: an empty array and the three ints.
    std::vector<uint8_t> empty;
    for (uint32_t v : {0u, 1u, 0u, 2u})
        AppendWord(empty, v, false);
    // Starts from a copy with two keys, so the test shows that an empty array removes them.
    AnimationCurve read = curve;
    ASSERT_TRUE(read.ReadStream(empty.data(), empty.size(), false));
    EXPECT_EQ(read.GetKeyCount(), 0);
    EXPECT_EQ(read.m_PreInfinity, 1);
    EXPECT_EQ(read.m_PostInfinity, 0);
    EXPECT_EQ(read.m_RotationOrder, 2);
    EXPECT_TRUE(g_CurveErrors.empty());
}

TEST_F(AnimationCurveStreamTests, StreamKeyCountIsBoundedByTheBytes)
{
    struct Case
    {
        uint32_t count;
        size_t keyBytes;
    } cases[] = {
        {0x7FFFFFFFu, 16}, // would ask for 32 GiB
        {3, 32},           // one key short
        {0xFFFFFFFFu, 0},  // negative
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes;
        AppendWord(bytes, c.count, false);
        // Adds the 12 bytes of the trailing ints. For count 3, 44 bytes then follow the count,
        // still fewer than the 48 that three keys take.
        bytes.resize(bytes.size() + c.keyBytes + 12, 0);
        AnimationCurve curve = MakeCurve({Keyframe(0, 1), Keyframe(1, 2)});
        g_CurveErrors.clear();
        EXPECT_FALSE(curve.ReadStream(bytes.data(), bytes.size(), false));
        // A refused read leaves the two existing keys in place.
        EXPECT_EQ(curve.GetKeyCount(), 2);
        ASSERT_EQ(g_CurveErrors.size(), 1u);
        EXPECT_NE(g_CurveErrors[0].find("does not fit"), std::string::npos) << g_CurveErrors[0];
    }

    // Too short for even the count and the three ints.
    uint8_t tiny[8] = {};
    AnimationCurve curve;
    g_CurveErrors.clear();
    EXPECT_FALSE(curve.ReadStream(tiny, sizeof(tiny), false));
    EXPECT_EQ(g_CurveErrors.size(), 1u);

    // Four elements of 16 bytes fill 64 bytes exactly and pass; five would need 80, one more than
    // the 79 given.
    EXPECT_TRUE(ValidateStreamArrayCount(4, 16, 64));
    EXPECT_FALSE(ValidateStreamArrayCount(5, 16, 79));
}

TEST_F(AnimationCurveStreamTests, QuaternionCurveStreamUsesWholeKeys)
{
    QuaternionCurve curve;
    QuaternionKeyframe keys[] = {QuaternionKeyframe(0, Quaternionf(1, 2, 3, 4)),
                                 QuaternionKeyframe(1, Quaternionf(5, 6, 7, 8))};
    curve.Assign(keys, keys + 2);
    dynamic_array<uint8_t> bytes;
    curve.WriteStream(bytes);
    // A quaternion key takes 52 bytes: 4 for the time and 16 each for the value, in slope and out
    // slope.
    ASSERT_EQ(bytes.size(), 4u + 2 * 52 + 12);
    QuaternionCurve read;
    ASSERT_TRUE(read.ReadStream(bytes.data(), bytes.size(), false));
    EXPECT_TRUE(read.GetKeys() == curve.GetKeys());
    // With one byte less both keys still fit, but the three ints after them do not, and the read
    // has to fail for that as well.
    EXPECT_FALSE(read.ReadStream(bytes.data(), bytes.size() - 1, false));
}
