/*
 * Transforms vertex streams into packed output, through precompiled kernels where the layout
 * allows it and through a general loop otherwise. The general loop appends each attribute at a
 * running output pointer, so the order of its steps is the output layout. Sprite vertices have a
 * fixed input record and go straight to one of three kernels.
 */
#include "Runtime/Meshes/VertexTransform.h"

#include <cstring>

#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Simd/VertexKernels.h"

namespace
{
// Takes the pointer by reference and moves it past the 12 bytes written, which is how the loop
// packs attributes without computing offsets.
void WriteVector3(uint8_t*& out, const Vector3f& v)
{
    std::memcpy(out, &v.x, 12);
    out += 12;
}

Vector3f ReadVector3(const uint8_t* p)
{
    Vector3f v;
    std::memcpy(&v.x, p, 12);
    return v;
}

// Leaves out translation, as normals and tangents are directions.
Vector3f Multiply3x3(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z,
                    m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}
} // namespace

void TransformVerticesStrided(uint8_t* out, const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* in,
                              int32_t normalOffset, int32_t tangentOffset, int32_t inStride, const uint8_t* copySrc,
                              int32_t copyBytes, int32_t copyStride, uint32_t flags)
{
    // The kernels always process at least one vertex.
    if (vertexCount == 0)
        return;
    const bool hasNormal = normalOffset >= 0;
    const bool hasTangent = tangentOffset >= 0;
    if (copyBytes < 0 || copySrc == nullptr)
        copyBytes = 0;
    // Only whole words are copied: 10 bytes give 2 words, and the last 2 bytes are dropped.
    const int32_t copyWords = copyBytes / 4;

    // The kernels read the normal right after the position; other layouts go the slow way.
    if (copyBytes <= 23 && (copySrc == nullptr || copyStride == inStride) && flags == 0 && (!hasTangent || hasNormal) &&
        (!hasNormal || normalOffset == 12))
    {
        // The table holds six entries per kind, for 0 to 5 copied words. Normal and tangent with 8
        // copied bytes give 2 * 6 + 2 = 14; the limit of 23 bytes keeps the word count at 5 or
        // less, so an index never runs into the next kind.
        const int kind = hasTangent ? 2 : (hasNormal ? 1 : 0);
        const TransformVerticesKernel kernel = TransformVerticesKernelTable[kind * 6 + copyWords];
        // The kernel receives a single stride and no flags, which is why the condition above
        // demands equal strides and flags of 0.
        kernel(in, in + int64_t(inStride) * vertexCount, copySrc, &matrix, out, inStride,
               kind == 2 ? in + tangentOffset : nullptr);
        return;
    }

    // Tangents use the plain upper 3x3 part even when normals use its inverse transpose.
    const Matrix3x3f upper(matrix);
    Matrix3x3f normalMatrix(matrix);
    if ((flags & kTransformNormalsInverseTranspose) != 0)
        normalMatrix.InvertTranspose();
    // The third column is the matrix applied to (0, 0, 1), so the default normal follows the
    // inverse transpose too when that flag is set.
    const Vector3f defaultNormal(normalMatrix.Get(0, 2), normalMatrix.Get(1, 2), normalMatrix.Get(2, 2));
    const Vector3f xAxis = matrix.GetAxisX();
    const uint32_t white = 0xFFFFFFFFu;
    const uint8_t zeroUV[8] = {};

    for (uint32_t v = 0; v < vertexCount; ++v, in += inStride)
    {
        WriteVector3(out, matrix.MultiplyPoint3(ReadVector3(in)));
        if (hasNormal)
            WriteVector3(out, Multiply3x3(normalMatrix, ReadVector3(in + normalOffset)));
        else if ((flags & kTransformWriteDefaultNormal) != 0)
            WriteVector3(out, defaultNormal);
        if ((flags & kTransformWriteDefaultColor) != 0)
        {
            std::memcpy(out, &white, 4);
            out += 4;
        }
        if ((flags & kTransformWriteDefaultUV) != 0)
        {
            std::memcpy(out, zeroUV, 8);
            out += 8;
        }
        // copySrc moves only when something is copied, so a null source is never advanced.
        if (copyWords > 0)
        {
            std::memcpy(out, copySrc, size_t(copyWords) * 4);
            out += copyWords * 4;
            copySrc += copyStride;
        }
        if (hasTangent)
        {
            const uint8_t* t = in + tangentOffset;
            WriteVector3(out, Multiply3x3(upper, ReadVector3(t)));
            // The tangent's w is copied untransformed, right behind its xyz.
            std::memcpy(out, t + 12, 4);
            out += 4;
        }
        else if ((flags & kTransformWriteDefaultTangent) != 0)
        {
            WriteVector3(out, xAxis);
            const float one = 1.0f;
            std::memcpy(out, &one, 4);
            out += 4;
        }
    }
}

void TransformSpriteVertices(uint8_t* out, const Matrix4x4f& matrix, uint32_t vertexCount, const uint8_t* in,
                             ColorRGBA32 color, bool withNormal, bool withTangent)
{
    if (vertexCount == 0)
        return;
    // The kernels take the colour as a 32-bit word; copying the bytes keeps their order in memory.
    uint32_t colour;
    std::memcpy(&colour, &color, 4);
    // Input records are 20 bytes: a 12-byte position and an 8-byte texture coordinate. Asking for
    // a tangent without a normal selects the position-only kernel.
    const uint8_t* inEnd = in + 20 * size_t(vertexCount);
    if (withNormal && withTangent)
        TransformSpriteVerticesPNT(in, inEnd, &matrix, out, colour);
    else if (withNormal)
        TransformSpriteVerticesPN(in, inEnd, &matrix, out, colour);
    else
        TransformSpriteVerticesP(in, inEnd, &matrix, out, colour);
}
