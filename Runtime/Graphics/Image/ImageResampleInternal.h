#pragma once

#include "Runtime/Graphics/Image/ImageReference.h"

// The filtered resize of two images already in the same resize format (Alpha8,
// RGB24, BGR24, RGBA32, BGRA32, ARGB32, RGBFloat, ARGBFloat or RGBAFloat):
// Mitchell on an axis that shrinks, cubic B-spline otherwise, clamped edges,
// colour weighted by alpha. False when the resize is refused (destination unchanged).
bool ResizeWithFilters(const ImageReference& source, const ImageReference& destination, bool srgb);
