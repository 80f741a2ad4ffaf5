/*
 * Supplies the frame times, the longer scalar functions and the random numbers of the managed API.
 * Time and Random only forward to the engine, while Mathf computes here and reads Time just for
 * the short smoothing overloads. Angle smoothing reduces to plain smoothing by way of DeltaAngle,
 * and the integer roundings of the header go through RoundToEven or the C++ library and then
 * SaturatingToInt. The smoothing functions keep no state of their own: the velocity lives in the
 * caller's variable between steps.
 */
#include "Managed/TalvoEngine/Mathf.h"

#include <limits>

#include "Platform/AotRuntime/AotCorlib.h"

namespace TalvoEngine
{
// ---- Time ----------------------------------------------------------------------------------

float Time::get_time()
{
    return AOT_ICALL(float (*)(), "TalvoEngine.Time::get_time()")();
}
float Time::get_deltaTime()
{
    return AOT_ICALL(float (*)(), "TalvoEngine.Time::get_deltaTime()")();
}
float Time::get_unscaledTime()
{
    return AOT_ICALL(float (*)(), "TalvoEngine.Time::get_unscaledTime()")();
}
float Time::get_unscaledDeltaTime()
{
    return AOT_ICALL(float (*)(), "TalvoEngine.Time::get_unscaledDeltaTime()")();
}
float Time::get_realtimeSinceStartup()
{
    return AOT_ICALL(float (*)(), "TalvoEngine.Time::get_realtimeSinceStartup()")();
}

// ---- Mathf ---------------------------------------------------------------------------------

float Mathf::Log(float f, float p)
{
    // The logarithm of 1 over a negative one gives -0: Log(1, 0.5) is 0 / -0.69. The comparison
    // holds for both zeros, so the next line turns -0 into +0.
    double quotient = std::log(static_cast<double>(f)) / std::log(static_cast<double>(p));
    return static_cast<float>(quotient == 0.0 ? 0.0 : quotient); // a zero quotient is +0
}

float Mathf::Min(aot::Array<float>* values)
{
    // A null array is refused here, before its length is read; an empty one gives 0.
    aot::Checked(values);
    if (values->Length() == 0)
        return 0.0f;
    // Comparisons with NaN are false, so a NaN in the first slot stays the result, while a later
    // one is passed over.
    float smallest = values->Items()[0];
    for (int32_t i = 1; i < values->Length(); ++i)
        if (values->Items()[i] < smallest)
            smallest = values->Items()[i];
    return smallest;
}

double Mathf::RoundToEven(float f)
{
    // The sum with 0.5 must be made in double: 0.49999997f + 0.5 stays below 1 there and floors to
    // 0, while in single precision it would round up to 1.
    double value = f;
    double integral = 0.0;
    double fraction = std::modf(value, &integral);
    if (value >= 0.0)
    {
        if (fraction != 0.5)
            return std::floor(value + 0.5);
        // An exact half lies between integral and the next number, and the even one wins: 2.5 has
        // integral 2 and gives 2, 3.5 has integral 3 and gives 4.
        return std::fmod(integral, 2.0) != 0.0 ? integral + 1.0 : integral;
    }
    // Negative, or NaN.
    if (fraction != -0.5)
        return std::ceil(value - 0.5);
    // The mirror case, with modf's parts carrying the sign of the value: -2.5 gives -2, and -3.5
    // has the odd integral -3 and gives -4.
    return std::fmod(integral, 2.0) != 0.0 ? integral - 1.0 : integral;
}

int32_t Mathf::SaturatingToInt(double value)
{
    // NaN must be caught first: it fails both range tests below and would reach the cast, which is
    // undefined for it.
    if (std::isnan(value))
        return 0;
    // Double holds both int32 limits exactly, so whatever passes the two tests fits the cast. The
    // cast drops a fraction, so callers round beforehand.
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

bool Mathf::Approximately(float a, float b)
{
    constexpr float kRelative = std::bit_cast<float>(0x358637BDu); // 1e-6
    // The tolerance grows with the larger magnitude: 1000 and 1000.0005 differ by less than 0.001
    // and count as equal. The Epsilon term keeps it above zero, without which 0 and 0 would fail
    // the strict comparison.
    return Abs(b - a) < Max(kRelative * Max(Abs(a), Abs(b)), Epsilon * 8.0f);
}

float Mathf::DeltaAngle(float current, float target)
{
    // Repeat brings the difference into one turn, and anything above a half turn becomes the
    // shorter way back. From 350 to 10: -340 becomes 20. From 10 to 350: 340 becomes -20. Exactly
    // 180 stays positive.
    float delta = Repeat(target - current, 360.0f);
    return delta > 180.0f ? delta - 360.0f : delta;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
{
    constexpr float kMinimumTime = std::bit_cast<float>(0x38D1B717u); // 0.0001
    constexpr float kSecondOrder = std::bit_cast<float>(0x3EF5C28Fu); // 0.48
    constexpr float kThirdOrder = std::bit_cast<float>(0x3E70A3D7u);  // 0.235
    // The floor keeps omega finite, at most about 20000, when smoothTime is zero or negative.
    smoothTime = Max(kMinimumTime, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    // Approximates exp(-x) by a cubic in the denominator: x = 1 gives 1 / 2.715 = 0.3683, against
    // 0.3679. Keep the parentheses, since another grouping can change the last bits.
    float decay = 1.0f / (((1.0f + x) + x * (x * kSecondOrder)) + x * (x * (x * kThirdOrder)));
    float change = current - target;
    // The real goal is saved because target is moved below, and the overshoot test needs the
    // original.
    float requestedTarget = target;
    float maxChange = maxSpeed * smoothTime;
    // Limits the gap that drives the step, and so the speed. With maxSpeed 10 and smoothTime 0.5,
    // going from 0 to 20 gives a change of -20, clamped to -5, and a temporary target of 5.
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (currentVelocity + omega * change) * deltaTime;
    float output = target + (change + temp) * decay;
    float velocity;
    // The step reached or passed the requested target: stop there, at rest. (The speed
    // would be zero over the frame time, which is 0/0 while time stands still and would
    // turn every later step into NaN.)
    if ((requestedTarget - current > 0.0f) == (output > requestedTarget))
    {
        output = requestedTarget;
        velocity = 0.0f;
    }
    else
        velocity = (currentVelocity - omega * temp) * decay;
    // The caller must pass the same variable again on the next step, one for each smoothed value.
    currentVelocity = velocity;
    return output;
}

float Mathf::SmoothDamp(float current, float target, float& currentVelocity, float smoothTime)
{
    // An infinite speed makes the limit on the gap infinite too, so the clamp has no effect.
    return SmoothDamp(current, target, currentVelocity, smoothTime, std::numeric_limits<float>::infinity(), Time::get_deltaTime());
}

float Mathf::SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
{
    // The target is restated as the equivalent angle nearest to current: from 350 to 10 the goal
    // is 370. The result is therefore not wrapped into 0 to 360.
    return SmoothDamp(current, current + DeltaAngle(current, target), currentVelocity, smoothTime, maxSpeed, deltaTime);
}

float Mathf::SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime)
{
    return SmoothDampAngle(current, target, currentVelocity, smoothTime, std::numeric_limits<float>::infinity(), Time::get_deltaTime());
}

// ---- Random --------------------------------------------------------------------------------

float Random::Range(float min, float max)
{
    return AOT_ICALL(float (*)(float, float), "TalvoEngine.Random::Range(System.Single,System.Single)")(min, max);
}

// The integer Range of the header ends here as well; the order of min and max is not checked on
// the way.
int32_t Random::RandomRangeInt(int32_t min, int32_t max)
{
    return AOT_ICALL(int32_t (*)(int32_t, int32_t), "TalvoEngine.Random::RandomRangeInt(System.Int32,System.Int32)")(min, max);
}
} // namespace TalvoEngine

using namespace TalvoEngine;

AOT_DEFINE_CLASS(MathfLimits, "TalvoEngine", "MathfLimits")
{
    // Abstract and sealed together are how the metadata marks a static class.
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSealed);
    d.AddStaticField("minNormal", &MathfLimits::minNormal).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
    d.AddStaticField("minDenormal", &MathfLimits::minDenormal).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
    d.AddStaticField("flushToZero", &MathfLimits::flushToZero).Flags(aot::kFieldPrivate | aot::kFieldInitOnly);
}

AOT_DEFINE_CLASS(TalvoEngine::Time, "TalvoEngine", "Time")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD(get_time);
    AOT_METHOD(get_deltaTime);
    AOT_METHOD(get_unscaledTime);
    AOT_METHOD(get_unscaledDeltaTime);
    AOT_METHOD(get_realtimeSinceStartup);
}

AOT_DEFINE_CLASS(Mathf, "TalvoEngine", "Mathf")
{
    d.Flags(aot::kTypeAttrSealed);
    d.AddStaticField("Epsilon", &Mathf::Epsilon).Flags(aot::kFieldPublic | aot::kFieldInitOnly);
    AOT_METHOD(Sin);
    AOT_METHOD(Cos);
    // Clamp and SmoothDamp are overloaded; the signatures choose the float Clamp and the
    // SmoothDamp that takes maxSpeed and deltaTime.
    AOT_METHOD_SIG(Clamp, float (*)(float, float, float));
    AOT_METHOD(Clamp01);
    AOT_METHOD(Lerp);
    AOT_METHOD(Approximately);
    AOT_METHOD_SIG(SmoothDamp, float (*)(float, float, float&, float, float, float));
}

AOT_DEFINE_CLASS(TalvoEngine::Random, "TalvoEngine", "Random")
{
    d.Flags(aot::kTypeAttrSealed);
    AOT_METHOD_SIG(Range, float (*)(float, float));
    AOT_METHOD_SIG(Range, int32_t (*)(int32_t, int32_t));
    AOT_METHOD(RandomRangeInt);
}

AOT_DEFINE_CLASS(TextFormatter, "TalvoEngine", "TextFormatter")
{
    d.Flags(aot::kTypeAttrAbstract | aot::kTypeAttrSealed);
    AOT_METHOD(Format);
}
