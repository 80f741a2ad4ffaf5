#pragma once

// The falloff of point and spot lights over x, the squared distance divided by the
// squared range: 1 / (1 + 25x), faded linearly to 0 between x = 0.64 and x = 1, and 0
// beyond. The built-in attenuation texture holds it; the lights read the same curve.
inline float LightAttenuation(float x)
{
    const float a = 1.0f / (1.0f + 25.0f * x);
    if (x < 0.64000005f)
        return a;
    if (x > 1.0f)
        return 0.0f;
    return a * (1.0f + (x - 0.64000005f) / -0.35999995f);
}
