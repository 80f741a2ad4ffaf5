// The parts of the player loop and the shell entries that need no running engine.
#include <gtest/gtest.h>

#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/ShellEntries.h"

TEST(FramePacingTest, RateFollowsVSyncElseTargetAndIsBounded)
{
    struct Case
    {
        int32_t vSync;
        float refresh;
        int32_t target;
        float rate;
    };
    const Case cases[] = {
        {0, 60.0f, -1, 1000.0f},                       // no target: as fast as allowed
        {2, 60.0f, -1, 30.0f},   {1, 0.0f, 45, 60.0f}, // unknown refresh rate counts as 60
        {0, 60.0f, 45, 45.0f},   {0, 60.0f, 5000, 1000.0f}, {3, 120.0f, 10, 40.0f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.rate, ComputeFrameRate(c.vSync, c.refresh, c.target))
            << c.vSync << " " << c.refresh << " " << c.target;
}

TEST(ShellEntriesTest, TargetFrameRateIsThirtyWhenUnsetAndAtMostSixty)
{
    const int32_t cases[][2] = {{-1, 30}, {0, 30}, {120, 60}, {45, 45}, {60, 60}};
    for (const auto& c : cases)
    {
        SetApplicationTargetFrameRate(c[0]);
        EXPECT_EQ(c[1], ShellTargetFrameRate()) << c[0];
    }
    SetApplicationTargetFrameRate(-1);
}

TEST(ShellEntriesTest, PreferredRenderingApisDefaultToGles2WithoutBuildSettings)
{
    int32_t out[3] = {-1, -1, -1};
    EXPECT_EQ(1, ShellPreferredRenderingAPIs(3, out));
    EXPECT_EQ(2, out[0]);
    EXPECT_EQ(-1, out[1]);
    EXPECT_EQ(0, ShellPreferredRenderingAPIs(0, out)) << "no room, nothing written";
}
