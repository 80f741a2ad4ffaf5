/*
 * Picks the largest component, divides the others by it and rebuilds the unit vector and inverse
 * length from those ratios.
 */
#include "Runtime/Core/Math/Vector3.h"

Vector3f NormalizeByMajorAxis(const Vector3f& v, float& invLength)
{
    float c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = std::fabs(v[i]) <= 1e-5f ? 0.0f : v[i];

    // The earlier axis wins a tie, so only a strictly larger magnitude moves the choice.
    int major = 0;
    if (std::fabs(c[1]) > std::fabs(c[major]))
        major = 1;
    if (std::fabs(c[2]) > std::fabs(c[major]))
        major = 2;

    float m = c[major];
    if (m == 0.0f)
    {
        invLength = 0.0f;
        return Vector3f(0.0f, 1.0f, 0.0f);
    }

    int ia = major == 0 ? 1 : 0;
    int ib = major == 2 ? 1 : 2;
    // For (3, -4, 0), m = -4, the ratios are -0.75 and 0, sum = 1.5625 and k = 0.8, giving (0.6,
    // -0.8, 0) and invLength 0.2.
    float ra = c[ia] / m;
    float rb = c[ib] / m;
    float sum = ra * ra + rb * rb + 1.0f;
    float k = static_cast<float>(1.0 / std::sqrt(static_cast<double>(sum)));
    float absM = std::fabs(m);

    Vector3f result;
    result[major] = m < 0.0f ? -k : k;
    result[ia] = (c[ia] / absM) * k;
    result[ib] = (c[ib] / absM) * k;
    invLength = k / absM;
    return result;
}
