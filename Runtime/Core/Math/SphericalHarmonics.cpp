/*
 * Accumulates ambient and directional light into one array of 27 floats, laid out channel after
 * channel. Every contribution is a plain sum into that array, so lights can be added in any order,
 * apart from float rounding, on top of the zeros the constructor writes.
 */
#include "Runtime/Core/Math/SphericalHarmonics.h"

void SphericalHarmonicsL2::SetZero()
{
    for (float& v : sh)
        v = 0.0f;
}

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kFloatCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    // Ambient light has no direction, so only the constant term of each channel grows: indices 0,
    // 9 and 18. Alpha is not used.
    sh[0] += color.r;
    sh[kCoeffCount] += color.g;
    sh[2 * kCoeffCount] += color.b;
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    const float x = direction.x, y = direction.y, z = direction.z;

    // Basis values in the light's direction (index 0 is handled apart).
    float basis[kCoeffCount];
    basis[0] = 0.2820948f;
    basis[1] = -0.48860252f * y;
    basis[2] = 0.48860252f * z;
    basis[3] = -0.48860252f * x;
    basis[4] = 1.0925485f * x * y;
    basis[5] = -1.0925485f * y * z;
    basis[6] = 0.94617468f * (z * z - 0.33333334f);
    basis[7] = -1.0925485f * x * z;
    basis[8] = 0.54627424f * (x * x - y * y);

    // Convolution with the clamped cosine lobe and the basis normalisation.
    static const float kWeights[kCoeffCount] = {0.28209478f,  -0.32573497f, 0.32573497f,  -0.32573497f, 0.27313709f,
                                                -0.27313709f, 0.07884789f,  -0.27313709f, 0.13656855f};

    // 16 pi / 17: the scale that makes a directional light match its diffuse lighting.
    const float kNormalization = 2.956793f;
    const float channels[kColorChannels] = {color.r, color.g, color.b};
    for (int c = 0; c < kColorChannels; ++c)
    {
        float k = channels[c] * kNormalization;
        // Points at the nine values of one channel; for green, c = 1 starts at sh[9].
        float* coeffs = sh + c * kCoeffCount;
        coeffs[0] += k * 0.2820948f * 0.28209478f;
        for (int i = 1; i < kCoeffCount; ++i)
            coeffs[i] += k * basis[i] * kWeights[i];
    }
}

bool SphericalHarmonicsL2::operator==(const SphericalHarmonicsL2& other) const
{
    // Comparison is exact, without a tolerance: a NaN makes a set differ even from itself, while 0
    // and -0 count as equal.
    for (int i = 0; i < kFloatCount; ++i)
        if (sh[i] != other.sh[i])
            return false;
    return true;
}
