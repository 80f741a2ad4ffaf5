/*
 * Checks that separate colour and alpha keys are merged into one ascending list of times with
 * complete colours, and that integer interpolation over that list gives exact bytes. Times are
 * 16-bit, so 65535 is the end of the gradient. A fixture collects logged errors in a global list,
 * which the repair test reads.
 */
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/Gradient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> g_GradientErrors;

void CaptureGradientErrors(const char* message, const char*, LogType type, bool)
{
    if (type == kLogTypeError)
        g_GradientErrors.push_back(message);
}

// The handler is registered only while a test runs, and each test starts with an empty list.
class GradientTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_GradientErrors.clear();
        RegisterLogHandler(CaptureGradientErrors);
    }
    void TearDown() override { UnregisterLogHandler(CaptureGradientErrors); }
};

const ColorRGBA32 kWhite(255, 255, 255, 255);
} // namespace

TEST_F(GradientTests, DefaultPreprocess)
{
    Gradient g;
    EXPECT_EQ(g.m_NumColorKeys, 2);
    EXPECT_EQ(g.m_NumAlphaKeys, 2);
    PreprocessedGradient p;
    g.Preprocess(p);
    ASSERT_EQ(p.count, 2u);
    EXPECT_EQ(p.times[0], 0u);
    EXPECT_EQ(p.times[1], 65535u);
    EXPECT_EQ(p.colors[0], kWhite);
    EXPECT_EQ(p.colors[1], kWhite);
    // 16777216 / 65535 rounds down to 256, and 1 is added.
    EXPECT_EQ(p.rcp[1], 257u);
    EXPECT_EQ(p.Evaluate(30000), kWhite);
}

TEST_F(GradientTests, SharedTimesAppearOnceAndAlphaIsInterpolatedApart)
{
    Gradient g;
    // Each entry of m_Keys serves two lists: its RGB goes with m_ColorTimes and its alpha with
    // m_AlphaTimes at the same index.
    g.m_Keys[0] = ColorRGBA32(0, 0, 0, 255);
    g.m_Keys[1] = ColorRGBA32(255, 255, 255, 0);
    g.m_Keys[2] = ColorRGBA32(9, 9, 9, 255); // only its alpha is used
    g.m_ColorTimes[0] = 0;
    g.m_ColorTimes[1] = 65535;
    g.m_AlphaTimes[0] = 0;
    g.m_AlphaTimes[1] = 32768;
    g.m_AlphaTimes[2] = 65535;
    g.m_NumAlphaKeys = 3;

    PreprocessedGradient p;
    g.Preprocess(p);
    ASSERT_EQ(p.count, 3u);
    EXPECT_EQ(p.times[0], 0u);
    EXPECT_EQ(p.times[1], 32768u);
    EXPECT_EQ(p.times[2], 65535u);
    EXPECT_EQ(p.colors[0], ColorRGBA32(0, 0, 0, 255));
    // At the alpha key the colour weight is 128 of 256, and 255 * 128 / 256 = 127.5 is floored to
    // 127.
    EXPECT_EQ(p.colors[1], ColorRGBA32(127, 127, 127, 0));
    EXPECT_EQ(p.colors[2], ColorRGBA32(255, 255, 255, 255));
    // A fixed-point reciprocal of the gap to the previous time, which lets interpolation multiply
    // instead of divide. Both gaps give 512 + 1 = 513.
    EXPECT_EQ(p.rcp[1], 16777216u / 32768 + 1);
    EXPECT_EQ(p.rcp[2], 16777216u / 32767 + 1);

    // The consumer's 8-bit interpolation between the stored colours.
    EXPECT_EQ(p.Evaluate(0), p.colors[0]);
    EXPECT_EQ(p.Evaluate(32768), p.colors[1]);
    EXPECT_EQ(p.Evaluate(65535), p.colors[2]);
    // Halfway through the first gap the weight is 128: 127 / 2 floors to 63, and alpha is 255 +
    // floor(-127.5) = 127.
    EXPECT_EQ(p.Evaluate(16384), ColorRGBA32(63, 63, 63, 127));
    EXPECT_EQ(p.Evaluate(99999), p.colors[2]);
}

TEST_F(GradientTests, DescendingChannelsFloor)
{
    Gradient g;
    g.m_Keys[0] = ColorRGBA32(255, 10, 0, 255);
    g.m_Keys[1] = ColorRGBA32(0, 11, 0, 255);
    g.m_ColorTimes[1] = 65535;
    g.m_AlphaTimes[0] = 0;
    g.m_AlphaTimes[1] = 1000;
    PreprocessedGradient p;
    g.Preprocess(p);
    ASSERT_EQ(p.count, 3u);
    // At 1000 the weight is floor(floor(1000 * 65536 / 65535) / 256) = 3:
    // 255 + floor(-255 * 3 / 256) = 252 and 10 + floor(3 / 256) = 10.
    EXPECT_EQ(p.times[1], 1000u);
    // Rounding toward zero instead of down would give 253 for red.
    EXPECT_EQ(p.colors[1], ColorRGBA32(252, 10, 0, 255));
}

TEST_F(GradientTests, KeysAtOneTimeNeverDivideByZero)
{
    Gradient g;
    g.m_Keys[0] = ColorRGBA32(10, 20, 30, 40);
    g.m_Keys[1] = ColorRGBA32(50, 60, 70, 80);
    g.m_ColorTimes[0] = 30000;
    g.m_ColorTimes[1] = 30000;
    g.m_AlphaTimes[0] = 30000;
    g.m_AlphaTimes[1] = 30000;
    PreprocessedGradient p;
    g.Preprocess(p);
    // All four keys share one time, so they merge into a single entry with the first key's colour
    // and alpha, and there is no gap to divide by.
    ASSERT_EQ(p.count, 1u);
    EXPECT_EQ(p.times[0], 30000u);
    EXPECT_EQ(p.colors[0], ColorRGBA32(10, 20, 30, 40));
    EXPECT_EQ(p.Evaluate(0), p.colors[0]);
    EXPECT_EQ(p.Evaluate(65535), p.colors[0]);
}

// The serialized reads clamp stored counts (see the transfer tests of Runtime/Serialize);
// a gradient given a bad count in code still reads only its own tables.
TEST_F(GradientTests, RepairClampsCountsAndPreprocessStaysInItsTables)
{
    Gradient g;
    for (int i = 0; i < Gradient::kMaxKeys; ++i)
    {
        g.m_Keys[i] = ColorRGBA32(static_cast<uint8_t>(i * 30), 0, 0, 255);
        g.m_ColorTimes[i] = static_cast<uint16_t>(i * 9000);
    }
    Gradient repaired = g;
    repaired.m_NumColorKeys = 200;
    repaired.m_NumAlphaKeys = 9;
    repaired.RepairAfterRead();
    EXPECT_EQ(repaired.m_NumColorKeys, 8);
    EXPECT_EQ(repaired.m_NumAlphaKeys, 8);
    // One error for each of the two counts that were too large.
    ASSERT_EQ(g_GradientErrors.size(), 2u);
    EXPECT_EQ(g_GradientErrors[0], "Gradient has 200 colour keys, more than the 8 it can hold; using 8");

    Gradient direct = g;
    direct.m_NumColorKeys = 255;
    direct.m_NumAlphaKeys = 255;
    PreprocessedGradient p;
    direct.Preprocess(p);
    // Eight colour times and eight alpha times give at most 16 distinct entries.
    EXPECT_LE(p.count, 16u);
    // The last usable colour key is index 7, whose red is 7 * 30 = 210.
    EXPECT_EQ(p.colors[p.count - 1].r, 210);
}
