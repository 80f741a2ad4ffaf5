// Mathf, Random and the frame time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Managed/TalvoEngine/Mathf.h"
#include "Managed/TalvoEngine/Tests/StubCalls.h"
#include "Managed/TalvoEngine/Tests/ManagedTestSupport.h"

using namespace ManagedTests;
using namespace TalvoEngine;

namespace
{
// The engine's float range with the generator's 23 random bits fixed.
uint32_t s_RandomBits = 0;
// The low 23 bits divided by 2^23 give f from 0 up to just below 1, and f weights the minimum.
// Bits of 0 therefore give max exactly, while min is never fully reached.
float FixedRange(float min, float max)
{
    float f = static_cast<float>(s_RandomBits & 0x7FFFFF) * (1.0f / 8388608.0f);
    return f * min + (1.0f - f) * max;
}
} // namespace

TEST(Mathf, RoundingAndConversions)
{
    struct Case
    {
        float value;
        float rounded;
    };
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. The value 0.49999997 must give 0;
    // rounding by adding 0.5 and taking the floor would fail, because the float sum is already 1.
    const Case rounds[] = {{2.5f, 2}, {3.5f, 4}, {-2.5f, -2}, {-3.5f, -4}, {2.4f, 2}, {-2.6f, -3}, {0.5f, 0}, {1.5f, 2}, {0.49999997f, 0}};
    for (const Case& c : rounds)
    {
        EXPECT_EQ(Mathf::Round(c.value), c.rounded) << c.value;
        EXPECT_EQ(Mathf::RoundToInt(c.value), static_cast<int32_t>(c.rounded)) << c.value;
    }
    // NaN survives in the float form but becomes 0 as an integer. Values beyond the int32_t range
    // stop at its nearest end.
    EXPECT_TRUE(std::isnan(Mathf::Round(kNaN)));
    EXPECT_EQ(Mathf::CeilToInt(kNaN), 0);
    EXPECT_EQ(Mathf::CeilToInt(1e20f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Mathf::CeilToInt(-1e20f), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
    EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
    EXPECT_EQ(Mathf::RoundToInt(3e9f), std::numeric_limits<int32_t>::max());
    // Both zeros count as positive. NaN gives -1, as it fails a "not less than zero" comparison.
    EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(-0.0f), 1.0f);
    EXPECT_EQ(Mathf::Sign(kNaN), -1.0f);
}

TEST(Mathf, ClampingInterpolationAndAngles)
{
    EXPECT_EQ(Mathf::Clamp(5.0f, 10.0f, 0.0f), 10.0f); // min > max: the lower bound wins
    EXPECT_EQ(Mathf::Clamp(-5.0f, 10.0f, 0.0f), 10.0f);
    EXPECT_EQ(Mathf::Clamp(5, 10, 0), 10);
    // NaN compares false with both bounds and so passes through.
    EXPECT_TRUE(std::isnan(Mathf::Clamp01(kNaN)));
    // The factor 2 is limited to 1, so Lerp ends at 10. InverseLerp is limited in the same way,
    // and returns 0 when both ends are equal instead of dividing by zero.
    EXPECT_EQ(Mathf::Lerp(0, 10, 2), 10.0f);
    EXPECT_EQ(Mathf::InverseLerp(3, 3, 7), 0.0f);
    EXPECT_EQ(Mathf::InverseLerp(0, 10, 15), 1.0f);
    // The difference 340 is more than half a turn, so 360 is taken off and -20 remains. Exactly
    // 180 is kept, and -180 wraps round to 180.
    EXPECT_EQ(Mathf::DeltaAngle(10, 350), -20.0f);
    EXPECT_EQ(Mathf::DeltaAngle(0, 180), 180.0f);
    EXPECT_EQ(Mathf::DeltaAngle(0, -180), 180.0f);
    EXPECT_TRUE(std::isnan(Mathf::Repeat(1, 0)));
    EXPECT_EQ(Mathf::Repeat(-1, 360), 359.0f);

    // The tolerance grows with the values: 0.5 is close enough at a million, while 0.00001 is too
    // far apart at 1.
    EXPECT_TRUE(Mathf::Approximately(0, 1e-39f));
    EXPECT_FALSE(Mathf::Approximately(1, 1.00001f));
    EXPECT_TRUE(Mathf::Approximately(1000000, 1000000.5f));
    // This bit pattern is the smallest normal float, not the smallest denormal.
    EXPECT_EQ(std::bit_cast<uint32_t>(Mathf::Epsilon), 0x00800000u);

    EXPECT_EQ(Mathf::Sin(0.5f), static_cast<float>(std::sin(0.5)));
    EXPECT_EQ(Mathf::Pow(2, 10), 1024.0f);
    EXPECT_EQ(Mathf::Log(8, 2), 3.0f);
    EXPECT_FALSE(std::signbit(Mathf::Log(1, 0.5f))); // a zero quotient is +0
    EXPECT_TRUE(std::isnan(Mathf::Log(-1, 10)));

    // An empty array gives 0 and raises nothing.
    auto* none = aot::Array<float>::New(0);
    EXPECT_EQ(Mathf::Min(none), 0.0f);
    auto* values = aot::Array<float>::New(3);
    values->Items()[0] = 3.0f;
    // NaN in the middle must not disturb the running minimum: 3 stays until 1 replaces it.
    values->Items()[1] = kNaN;
    values->Items()[2] = 1.0f;
    EXPECT_EQ(Mathf::Min(values), 1.0f);
    bool raised = false;
    try
    {
        // The cast selects the array overload; a null array raises, unlike an empty one.
        Mathf::Min(static_cast<aot::Array<float>*>(nullptr));
    }
    catch (const aot::ManagedException& e)
    {
        raised = e.Get()->GetClass()->fullName == "System.NullReferenceException";
    }
    EXPECT_TRUE(raised);
}

TEST(Mathf, SmoothDampStepsAsWorkedOutByHand)
{
    // current 0, target 10, velocity 0, smoothTime 1, unlimited speed, delta 0.1:
    // omega 2, x 0.2, decay 1 / (1.2 + 0.0192 + 0.00188) = 0.818947...
    // change -10, temp -2, output 10 + (-12) * decay = 0.17264...; velocity (0 + 4) * decay.
    float velocity = 0.0f;
    float inf = std::numeric_limits<float>::infinity();
    float output = Mathf::SmoothDamp(0.0f, 10.0f, velocity, 1.0f, inf, 0.1f);
    // The comparisons below are exact, so the constants are given as bits and the products are
    // grouped to round in the same order as the code under test.
    float decay = 1.0f / (((1.0f + 0.2f) + 0.2f * (0.2f * std::bit_cast<float>(0x3EF5C28Fu))) + 0.2f * (0.2f * (0.2f * std::bit_cast<float>(0x3E70A3D7u))));
    EXPECT_EQ(output, 10.0f + (-10.0f + -2.0f) * decay);
    EXPECT_EQ(velocity, (0.0f - 2.0f * -2.0f) * decay);
    EXPECT_NEAR(output, 0.17264f, 1e-4f);

    // The speed limit caps the change: at most 2 units away per the clamp.
    velocity = 0.0f;
    // Speed 2 times smoothTime 1 allows a change of 2, so the step aims at 2 instead of 10. The
    // result is 2 - 2.4 * 0.818947, about 0.0345.
    float limited = Mathf::SmoothDamp(0.0f, 10.0f, velocity, 1.0f, 2.0f, 0.1f);
    EXPECT_EQ(limited, 2.0f + (-2.0f + (0.0f + 2.0f * -2.0f) * 0.1f) * decay);

    // A step that would pass the target stops on it with zero velocity.
    velocity = 100.0f;
    EXPECT_EQ(Mathf::SmoothDamp(9.9f, 10.0f, velocity, 0.1f, inf, 0.5f), 10.0f);
    EXPECT_EQ(velocity, 0.0f);

    // Resting on the target while time stands still keeps a zero velocity, so the next
    // frames do not turn into NaN.
    velocity = 0.0f;
    EXPECT_EQ(Mathf::SmoothDamp(4.0f, 4.0f, velocity, 0.3f, inf, 0.0f), 4.0f);
    EXPECT_EQ(velocity, 0.0f);
    EXPECT_EQ(Mathf::SmoothDamp(4.0f, 6.0f, velocity, 0.3f, inf, 0.016f) > 4.0f, true);

    // smoothTime 0 is 0.0001.
    float v1 = 1.0f;
    // The velocity is updated in place, so each call needs its own variable starting from the same
    // value.
    float v2 = 1.0f;
    EXPECT_EQ(Mathf::SmoothDamp(0, 1, v1, 0.0f, inf, 0.00001f), Mathf::SmoothDamp(0, 1, v2, 0.0001f, inf, 0.00001f));
    EXPECT_EQ(v1, v2);

    // The angle form goes the short way round.
    float angular = 0.0f;
    // From 350 to 10 the short way is 20 degrees up, so the target becomes 370 and the result
    // matches the plain form.
    float towards = Mathf::SmoothDampAngle(350.0f, 10.0f, angular, 1.0f, inf, 0.1f);
    float direct = 0.0f;
    EXPECT_EQ(towards, Mathf::SmoothDamp(350.0f, 370.0f, direct, 1.0f, inf, 0.1f));

    // The short forms read the frame time.
    Stub<"TalvoEngine.Time::get_deltaTime()", float()>::Set([] { return 0.1f; });
    float shortVelocity = 0.0f;
    EXPECT_EQ(Mathf::SmoothDamp(0.0f, 10.0f, shortVelocity, 1.0f), output);
    float shortAngular = 0.0f;
    EXPECT_EQ(Mathf::SmoothDampAngle(350.0f, 10.0f, shortAngular, 1.0f), towards);
}

TEST(Mathf, RandomGoesToTheEngineGenerator)
{
    Stub<"TalvoEngine.Random::Range(System.Single,System.Single)", float(float, float)>::Set(&FixedRange);
    s_RandomBits = 0;
    EXPECT_EQ(Random::Range(2.0f, 6.0f), 6.0f); // no random bits: the maximum
    // Half of 2^23, so f is 0.5 and the result is 0.5 * 2 + 0.5 * 6 = 4.
    s_RandomBits = 0x400000;
    EXPECT_EQ(Random::Range(2.0f, 6.0f), 4.0f);
    s_RandomBits = 0x7FFFFF;
    EXPECT_LT(Random::Range(2.0f, 6.0f) - 2.0f, 1e-5f); // the minimum is only approached

    // Records the bounds to show that the integer form passes them on unchanged, even when they
    // are equal and there is nothing to choose from.
    std::vector<std::pair<int32_t, int32_t>> asked;
    Stub<"TalvoEngine.Random::RandomRangeInt(System.Int32,System.Int32)", int32_t(int32_t, int32_t)>::Set([&](int32_t min, int32_t max) {
        asked.emplace_back(min, max);
        return min;
    });
    EXPECT_EQ(Random::Range(5, 5), 5);
    EXPECT_EQ(Random::Range(0, 1), 0);
    EXPECT_EQ(asked, (std::vector<std::pair<int32_t, int32_t>>{{5, 5}, {0, 1}}));
}

// Each stub returns a different number, so a getter wired to the wrong engine call would be
// noticed.
TEST(Mathf, TimeGettersReadTheEngine)
{
    Stub<"TalvoEngine.Time::get_time()", float()>::Set([] { return 12.5f; });
    Stub<"TalvoEngine.Time::get_unscaledTime()", float()>::Set([] { return 13.0f; });
    Stub<"TalvoEngine.Time::get_unscaledDeltaTime()", float()>::Set([] { return 0.02f; });
    Stub<"TalvoEngine.Time::get_realtimeSinceStartup()", float()>::Set([] { return 14.0f; });
    EXPECT_EQ(Time::get_time(), 12.5f);
    EXPECT_EQ(Time::get_unscaledTime(), 13.0f);
    EXPECT_EQ(Time::get_unscaledDeltaTime(), 0.02f);
    EXPECT_EQ(Time::get_realtimeSinceStartup(), 14.0f);
}
