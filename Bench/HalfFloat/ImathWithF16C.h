#pragma once
// Imath's float-to-half conversion compiled for processors with F16C (see its source).
#include <cstddef>
#include <cstdint>

void ImathHalvesWithF16C(const float* src, uint16_t* dst, size_t count);
