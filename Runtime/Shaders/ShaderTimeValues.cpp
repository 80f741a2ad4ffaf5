/*
 * Computes time and colour-space vectors on the CPU and writes them by name into the graphics
 * device's built-in values. Each write goes through SetBuiltinVector, which first turns the name
 * into a number, so the names used here have to match the built-in name tables. Without a graphics
 * device nothing is written; without a time manager both frame times fall to the lower clamp
 * limit.
 */
#include "Runtime/Shaders/ShaderTimeValues.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
// Frame times far outside a normal frame would make shaders that divide by them jump.
float ClampFrameTime(float seconds)
{
    // Holds the result between 0.005 s and 0.2 s (200 to 5 frames a second). A delta of 0 becomes
    // 0.005, so the reciprocals taken below do not divide by zero.
    return std::min(std::max(seconds, 0.005f), 0.2f);
}

void SetBuiltinVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& value)
{
    int number = -1;
    // A name the tables do not know, or a lookup made before they are built, drops the value
    // without a message.
    if (FindBuiltinVectorParam(name, number))
        values.SetVectorParam(number, value);
}
} // namespace

void SetShaderTimeParameters(float time)
{
    if (!HasGfxDevice())
        return;
    TimeManager* timeManager = GetTimeManagerPtr();
    if (time < 0.0f)
        time = timeManager != nullptr ? static_cast<float>(timeManager->GetCurTime()) : 0.0f;
    const float delta = ClampFrameTime(timeManager != nullptr ? timeManager->GetDeltaTime() : 0.0f);
    const float smoothDelta = ClampFrameTime(timeManager != nullptr ? timeManager->GetSmoothDeltaTime() : 0.0f);
    const bool linear = GetActiveColorSpace() == 1;
    constexpr float kPi = 3.14159265358979323846f;

    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    SetBuiltinVector(values, "_Time", Vector4f(time / 20.0f, time, time * 2.0f, time * 3.0f));
    SetBuiltinVector(values, "_SinTime",
                     Vector4f(std::sin(time / 8.0f), std::sin(time / 4.0f), std::sin(time / 2.0f), std::sin(time)));
    SetBuiltinVector(values, "_CosTime",
                     Vector4f(std::cos(time / 8.0f), std::cos(time / 4.0f), std::cos(time / 2.0f), std::cos(time)));
    // Each component wraps at pi on its own: a time of 4 gives about 0.858, 1.717, 2.575 and
    // 0.292.
    SetBuiltinVector(values, "_PiTime",
                     Vector4f(std::fmod(time, kPi), std::fmod(time * 2.0f, kPi), std::fmod(time * 3.0f, kPi),
                              std::fmod(time * 4.0f, kPi)));
    SetBuiltinVector(values, "talvo_DeltaTime", Vector4f(delta, 1.0f / delta, smoothDelta, 1.0f / smoothDelta));
    if (linear)
    {
        // In linear space the grey is 0.5 decoded from sRGB (0.214) and the double is 2 to the
        // power 2.2 (4.595); w keeps the gamma-space figure of both.
        SetBuiltinVector(values, "talvo_ColorSpaceGrey", Vector4f(0.21404114f, 0.21404114f, 0.21404114f, 0.5f));
        SetBuiltinVector(values, "talvo_ColorSpaceDouble", Vector4f(4.5947938f, 4.5947938f, 4.5947938f, 2.0f));
        SetBuiltinVector(values, "talvo_ColorSpaceDielectricSpec", Vector4f(0.04f, 0.04f, 0.04f, 0.96f));
        SetBuiltinVector(values, "talvo_ColorSpaceLuminance", Vector4f(0.0396819152f, 0.4580218f, 0.0060965f, 1.0f));
    }
    else
    {
        SetBuiltinVector(values, "talvo_ColorSpaceGrey", Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
        SetBuiltinVector(values, "talvo_ColorSpaceDouble", Vector4f(2.0f, 2.0f, 2.0f, 2.0f));
        // 0.2209 is the linear 0.04 encoded as sRGB; in both branches w is one minus the colour
        // value.
        SetBuiltinVector(values, "talvo_ColorSpaceDielectricSpec",
                         Vector4f(0.2209163f, 0.2209163f, 0.2209163f, 0.7790837f));
        SetBuiltinVector(values, "talvo_ColorSpaceLuminance", Vector4f(0.22f, 0.707f, 0.071f, 0.0f));
    }
}
