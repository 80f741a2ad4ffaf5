/*
 * Turns a vertex or index count into a primitive count by integer arithmetic, so vertices of an
 * incomplete trailing list primitive are dropped.
 */
#include "Runtime/Graphics/GfxDeviceTypes.h"

int32_t GetPrimitiveCount(int32_t count, PrimitiveTopology topology, bool quadsAsTriangles)
{
    switch (topology)
    {
    case kPrimitiveTriangles:
        return count / 3;
    case kPrimitiveTriangleStrip:
        return count - 2;
    case kPrimitiveQuads:
        // 10 vertices give 2 quads or 4 triangles.
        return quadsAsTriangles ? count / 4 * 2 : count / 4;
    case kPrimitiveLines:
        return count / 2;
    case kPrimitiveLineStrip:
        return count - 1;
    case kPrimitivePoints:
        return count;
    default:
        return 0;
    }
}
