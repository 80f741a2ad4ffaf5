// Imath's half conversion built with F16C, as Imath converts when its user targets a processor
// that has the instructions. This file alone is compiled so; it runs only where they exist.
#include <Imath/half.h>

#include <cstddef>
#include <cstdint>

#include "Bench/HalfFloat/ImathWithF16C.h"

void ImathHalvesWithF16C(const float* src, uint16_t* dst, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        dst[i] = Imath::half(src[i]).bits();
}
