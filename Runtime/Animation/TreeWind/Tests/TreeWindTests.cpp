/*
 * Drives the wind with explicit times and checks its output lanes against numbers worked out from
 * a synthetic tuning table. The table's samples follow from their curve and position, so reading a
 * wrong curve or sample shows up as a wrong number. Most state tests advance once to set the time,
 * give a target through Blow and advance again to see the change. That order matters, because a
 * change is timed from the last advance. The random stream belongs to no single state, so tests
 * that rely on its draws reset it first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Animation/TreeWind/TreeWind.h"
#include "Runtime/Animation/TreeWind/TreeWindState.h"

namespace
{
using namespace treewind;

// Oscillator curve c rises from c to c + 9 (sample k is c + k); the other curves hold
// their first index as every sample; no gusts unless a test asks.
TreeWindParameters Tuning(float strengthResponse = 1.0f, float directionResponse = 2.0f)
{
    // Curves in the second loop climb by 0.5 per sample, so the one at 102 ends at 106.5. Ten
    // samples rise by only 4.5 in total, which keeps the values of neighbouring curves apart.
    TreeWindParameters p;
    p.strengthResponse = strengthResponse;
    p.directionResponse = directionResponse;
    for (int32_t c = 0; c < 10; ++c)
    {
        for (int32_t k = 0; k < 10; ++k)
            p.tuning[10 * c + k] = static_cast<float>(c + k);
    }
    for (int32_t first : {102, 112, 122, 132, 142, 155, 165, 175, 188, 198, 208, 218, 228, 244, 254, 264, 274, 284, 300})
    {
        for (int32_t k = 0; k < 10; ++k)
            p.tuning[first + k] = static_cast<float>(first) + 0.5f * static_cast<float>(k);
    }
    // Both numbers are exact in binary, and so is the reciprocal 1 / 4 that a test expects.
    p.tuning[100] = 4.0f;
    p.tuning[101] = 0.25f;
    p.tuning[322] = 0.0f;
    return p;
}

// Only sets the target; strength and direction follow at later calls of AdvanceWind.
void Blow(TreeWindState& state, float x, float y, float z, float strength)
{
    const float d[3] = {x, y, z};
    SetWindTarget(state, d, strength);
}

TEST(TreeWindCurveTest, SamplesByWindAmount)
{
    const float samples[10] = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    // The amount spans nine intervals: 0.95 * 9 = 8.55 lies between samples 8 and 9 and gives 80 +
    // 0.55 * 10 = 85.5. Amounts outside 0 ... 1 take the end samples, and a NaN reads as 0.
    const struct
    {
        float amount, value;
    } cases[] = {{0.0f, 0.0f}, {1.0f, 90.0f}, {0.5f, 45.0f}, {2.0f, 90.0f}, {-1.0f, 0.0f}, {0.95f, 85.5f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(c.value, SampleWindCurve(samples, c.amount), 1e-4f) << c.amount;
}

TEST(TreeWindRandomTest, OneSeededStreamInUnitSteps)
{
    ResetWindRandom();
    float first[8];
    for (float& value : first)
    {
        value = DrawWindRandom();
        EXPECT_GE(value, 0.0f);
        EXPECT_LT(value, 1.0f);
        // Scaling by 2 to the 23rd, rounding and scaling back must change nothing, so each draw is
        // a whole multiple of 2 to the -23rd.
        EXPECT_EQ(value, std::ldexp(std::round(std::ldexp(value, 23)), -23));
    }
    ResetWindRandom();
    for (float value : first)
        EXPECT_EQ(value, DrawWindRandom());
}

TEST(TreeWindStateTest, FirstAdvanceDoesNotMoveTheOscillators)
{
    TreeWindState state;
    state.parameters = Tuning();
    Blow(state, 0, 0, 1, 1.0f);
    // The first advance has no earlier time to measure from. If it took the 5 seconds as a step,
    // the oscillators would jump at the start; only the next call, half a second later, may move
    // them.
    AdvanceWind(state, true, 5.0);
    for (float accumulator : state.oscillatorAccumulator)
        EXPECT_EQ(0.0f, accumulator);
    AdvanceWind(state, true, 5.5);
    EXPECT_GT(state.oscillatorAccumulator[3], 0.0f);
}

TEST(TreeWindStateTest, FullStrengthWithoutGustsReadsTheLastSamples)
{
    TreeWindState state;
    state.parameters = Tuning(1.0f);
    // Sets the time to 0 before the target is given, so that the strength change runs from 0 to 1.
    AdvanceWind(state, true, 0.0);
    Blow(state, 0, 0, 1, 1.0f);
    AdvanceWind(state, true, 0.5);
    EXPECT_GT(state.strength, 0.0f);
    EXPECT_LT(state.strength, 1.0f);
    AdvanceWind(state, true, 1.0); // the change lasts Ts * 1
    // The strength is full from 1.0 on, so this whole half second runs at the last samples and the
    // expected oscillator step is 11 * 0.5 = 5.5.
    AdvanceWind(state, true, 1.5);
    EXPECT_FLOAT_EQ(1.0f, state.outputs[0][3]);
    EXPECT_FLOAT_EQ(102.0f + 4.5f, state.outputs[1][1]); // curve P[102] at sample 9
    EXPECT_FLOAT_EQ(0.25f, state.outputs[1][2]);          // 1 / P[100]
    EXPECT_FLOAT_EQ(0.25f, state.outputs[1][3]);
    // Oscillator 2 runs at its last sample (2 + 9) for the half second.
    EXPECT_NEAR(11.0f * 0.5f, state.oscillatorDelta[2], 1e-5f);
    EXPECT_FLOAT_EQ(state.oscillatorAccumulator[2], state.outputs[2][2]);
    EXPECT_FLOAT_EQ(0.0f, state.gust);
}

TEST(TreeWindStateTest, DirectionTurnsOverTheResponseTime)
{
    TreeWindState state;
    state.parameters = Tuning(1.0f, 2.0f);
    AdvanceWind(state, true, 0.0);
    Blow(state, 1, 0, 0, 0.5f); // the same direction: no turn
    EXPECT_EQ(state.directionChangeEnd, state.directionChangeStart);
    Blow(state, -1, 0, 0, 0.5f); // opposite: the whole Td
    EXPECT_DOUBLE_EQ(2.0, state.directionChangeEnd);
    // The turn runs from 0 to 2 with its midpoint at 1. Opposite directions have no diagonal
    // between them to pass through, so at 0.9 the old direction still stands unchanged.
    AdvanceWind(state, true, 0.9);
    EXPECT_FLOAT_EQ(1.0f, state.direction[0]); // still on the start's side of the midpoint
    AdvanceWind(state, true, 2.0);
    EXPECT_FLOAT_EQ(-1.0f, state.direction[0]);
    EXPECT_FLOAT_EQ(-1.0f, state.outputs[0][0]);
    // A quarter turn takes three quarters of Td, through the diagonal.
    Blow(state, 0, 0, 1, 0.5f);
    EXPECT_DOUBLE_EQ(2.0 + 1.5, state.directionChangeEnd);
    // The turn runs from 2.0 to 3.5, so 2.75 is its midpoint, where x and z have equal size. At
    // 3.0 it is past the diagonal but not yet complete.
    AdvanceWind(state, true, 2.75);
    EXPECT_NEAR(-std::sqrt(0.5f), state.direction[0], 1e-5f);
    EXPECT_NEAR(std::sqrt(0.5f), state.direction[2], 1e-5f);
    AdvanceWind(state, true, 3.0);
    EXPECT_GT(state.direction[2], std::sqrt(0.5f));
    EXPECT_LT(state.direction[2], 1.0f);
}

TEST(TreeWindStateTest, ZeroResponseTimesApplyTargetsAtOnce)
{
    TreeWindState state;
    state.parameters = Tuning(0.0f, 0.0f);
    AdvanceWind(state, true, 1.0);
    Blow(state, 0, 1, 0, 0.75f);
    // The time does not move between the two advances, which shows that a response time of 0 needs
    // no elapsed time at all.
    AdvanceWind(state, true, 1.0);
    EXPECT_FLOAT_EQ(0.75f, state.strength);
    EXPECT_FLOAT_EQ(1.0f, state.direction[1]);
}

TEST(TreeWindStateTest, GustsNeedTheirFrequency)
{
    TreeWindState quiet;
    quiet.parameters = Tuning();
    TreeWindState gusty;
    gusty.parameters = Tuning();
    float* P = gusty.parameters.tuning;
    P[322] = 100.0f; // a gust whenever one may start
    P[323] = P[324] = 0.5f;
    P[325] = P[326] = 0.5f;
    P[327] = P[328] = 1.0f;
    // Starts the draws from the same point on each run, so the bounds on the highest gust are
    // tested on a repeatable sequence.
    ResetWindRandom();
    float highest = 0.0f;
    // Covers 0 to 10 seconds in steps of 0.05. Both states see the same times, so the difference
    // in gusts comes from the tuning alone.
    for (int frame = 0; frame <= 200; ++frame)
    {
        AdvanceWind(quiet, true, frame * 0.05);
        AdvanceWind(gusty, true, frame * 0.05);
        EXPECT_EQ(0.0f, quiet.gust);
        EXPECT_GE(gusty.gust, 0.0f);
        EXPECT_LE(gusty.gust, 1.0f);
        highest = std::max(highest, gusty.gust);
    }
    EXPECT_GT(highest, 0.25f);
    // The gust has to rise visibly but stay within 0.5; the small margin allows for rounding.
    EXPECT_LE(highest, 0.5f + 1e-5f);
}

TEST(TreeWindStateTest, DisabledWindWritesItsRestValues)
{
    TreeWindState state;
    state.parameters = Tuning();
    state.parameters.tuning[243] = 3.0f;
    state.parameters.tuning[299] = 4.0f;
    state.parameters.tuning[311] = 5.0f;
    AdvanceWind(state, true, 0.0);
    Blow(state, 0, 0, 1, 1.0f);
    // By now the quarter turn to z, which takes 1.5 seconds, is over. The 1 expected below in lane
    // 0 of vector 0 therefore shows that disabling replaces the current direction instead of
    // keeping it.
    AdvanceWind(state, true, 3.0);
    AdvanceWind(state, false, 3.5);
    for (int32_t vector = 0; vector < kOutputVectorCount; ++vector)
    {
        for (int32_t lane = 0; lane < 4; ++lane)
        {
            // Lanes without a case of their own must be exactly 0, so values left over from the
            // enabled frames would fail here.
            float expected = 0.0f;
            if (vector == 0 && lane == 0)
                expected = 1.0f;
            else if (vector == 1 && lane == 2)
                expected = 1.0f;
            else if (vector == 1 && lane == 3)
                expected = 0.25f;
            else if (vector == 8 && lane == 2)
                expected = 3.0f;
            else if (vector == 11 && lane == 2)
                expected = 4.0f;
            else if (vector == 14 && lane == 3)
                expected = 5.0f;
            EXPECT_EQ(expected, state.outputs[vector][lane]) << vector << "." << lane;
        }
    }
}

TEST(TreeWindStateTest, AnchorAndCurveRatios)
{
    TreeWindState state;
    state.parameters = Tuning(0.0f, 0.0f);
    float* P = state.parameters.tuning;
    P[329] = 0.0f;
    P[330] = 1.0f;
    P[331] = 0.0f;
    P[332] = 2.0f;
    P[238] = 3.0f;
    state.parameters.anchorOffset = 0.0f;
    state.parameters.anchorDistanceScale = 0.5f;
    state.parameters.scaleFirst = true;
    AdvanceWind(state, true, 0.0);
    Blow(state, 1, 0, 0, 1.0f);
    AdvanceWind(state, true, 1.0);
    // (0, 1, 0) + (1, 0, 0) * 2 * 0.5
    EXPECT_NEAR(std::sqrt(0.5f), state.outputs[5][0], 1e-5f);
    // The sum is (1, 1, 0): its normalised parts are about 0.7071 and the last lane holds its
    // length, about 1.4142.
    EXPECT_NEAR(std::sqrt(0.5f), state.outputs[5][1], 1e-5f);
    EXPECT_NEAR(std::sqrt(2.0f), state.outputs[5][3], 1e-5f);
    // With scaleFirst set, the first of these two lanes is doubled, 136.5 * 2 = 273, while the
    // second stays at the plain sample 169.5.
    EXPECT_FLOAT_EQ((132.0f + 4.5f) * 2.0f, state.outputs[6][1]);
    EXPECT_FLOAT_EQ(165.0f + 4.5f, state.outputs[6][2]);
    // 10 * P[238] / curve P[50] (oscillator 5 at its last sample, 14).
    EXPECT_FLOAT_EQ(10.0f * 3.0f / 14.0f, state.outputs[10][1]);
    // Entry 59 is the last sample of the curve at 50 and thus the divisor at full strength. A
    // divisor of 0 has to give 0, not infinity.
    state.parameters.tuning[59] = 0.0f;
    AdvanceWind(state, true, 2.0);
    EXPECT_EQ(0.0f, state.outputs[10][1]);
}

TEST(TreeWindTest, TheManagerPointsAndAdvancesIt)
{
    // Zero response times let a single Advance show the target in full, so the manager's
    // forwarding is tested without any transition.
    TreeWind wind(Tuning(0.0f, 0.0f));
    wind.SetDirectionAndStrength(Vector3f(0, 0, 1), 0.5f);
    wind.Advance(true, 2.0f);
    EXPECT_FLOAT_EQ(1.0f, wind.GetOutput(0)[2]);
    EXPECT_FLOAT_EQ(0.5f, wind.GetOutput(0)[3]);
    EXPECT_FLOAT_EQ(1.0f, wind.GetDirection().z);
    wind.SetTime(4.0f);
    EXPECT_EQ(4.0, wind.GetState().lastTime);
}
} // namespace
