#pragma once

#include <cstdint>

// 16-bit floats for image conversion and resampling. Encoding rounds halfway
// cases away from zero. Per-pixel writes from scripts use the truncating
// encoder instead (FloatToHalfTruncating in PixelAccess.h): the two give
// different results and are kept apart on purpose.

// Exact decoding: zero keeps its sign, subnormals are normalised, infinity and
// NaN keep their bits.
float DecodeHalfFloat(uint16_t half);
uint32_t DecodeHalfFloatBits(uint16_t half);

// Rounding encoder: +-0 gives +0, values past the largest half give infinity,
// NaN keeps its top ten mantissa bits (a NaN without them becomes infinity).
uint16_t FloatToHalfRounding(float value);

void DecodeHalfFloatArray(const uint16_t* src, float* dst, int32_t count);
void FloatToHalfRoundingArray(const float* src, uint16_t* dst, int32_t count);
