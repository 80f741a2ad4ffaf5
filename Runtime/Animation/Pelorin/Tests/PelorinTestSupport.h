/*
 * Gives the pose tests one shared check that two float4 values agree in each component within an
 * absolute tolerance, 1e-5 by default.
 */
#pragma once

#include <gtest/gtest.h>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"

namespace pelorin_test
{
inline void ExpectFloat4Near(const float4& expected, const float4& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}
} // namespace pelorin_test
