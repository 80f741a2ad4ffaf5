/*
 * Computes matrix products, transposes and vertex transforms, including skinning, with plain
 * scalar loops. Matrices are column-major and vertex data is read from and written to raw byte
 * streams. The vertex functions share one point-or-direction transform and differ in how they lay
 * out a vertex and where its matrix comes from. Callers must supply consistent sizes and strides,
 * as nothing here checks them.
 */
#include "Runtime/Core/Math/Simd/KernelReferences.h"

#include <cstring>

#include "Runtime/Core/Math/Matrix4x4.h"

namespace
{
inline void ReadFloats(const uint8_t* p, float* out, int count)
{
    // Copying bytes lets p have any alignment.
    std::memcpy(out, p, sizeof(float) * static_cast<size_t>(count));
}
inline void WriteFloats(uint8_t* p, const float* values, int count)
{
    std::memcpy(p, values, sizeof(float) * static_cast<size_t>(count));
}

void ScalarProduct(const float* a, const float* b, float* out)
{
    // The local result lets out be a or b. Terms are added in the order k = 0 to 3, which fixes
    // the rounding.
    float r[16];
    for (int c = 0; c < 4; ++c)
    {
        for (int row = 0; row < 4; ++row)
        {
            float sum = a[row] * b[c * 4];
            for (int k = 1; k < 4; ++k)
                sum += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = sum;
        }
    }
    std::memcpy(out, r, sizeof(r));
}

// m * (v, w) over rows 0 to 2.
void ScalarTransform(const float* m, const float* v, float w, float* out)
{
    // w = 1 adds the translation and w = 0 leaves it out. out must not overlap v, since v is read
    // again for later rows.
    for (int row = 0; row < 3; ++row)
        out[row] = m[row] * v[0] + m[4 + row] * v[1] + m[8 + row] * v[2] + m[12 + row] * w;
}
} // namespace

void ReferenceMultiplyMatrices4x4(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out)
{
    ScalarProduct(lhs->m_Data, rhs->m_Data, out->m_Data);
}

void ReferenceTransposeMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst)
{
    // Filled completely before the copy, so dst may be src.
    float r[16];
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c)
            r[row * 4 + c] = src->m_Data[c * 4 + row];
    std::memcpy(dst->m_Data, r, sizeof(r));
}

void ReferenceMultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        ScalarProduct(a[i].m_Data, b[i].m_Data, out[i].m_Data);
}

void ReferenceMultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                             Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        float t[16];
        // The product is (base * a) * b. base is read again on later rounds, so out must not
        // overlap it.
        ScalarProduct(base->m_Data, a[i].m_Data, t);
        ScalarProduct(t, b[i].m_Data, out[i].m_Data);
    }
}

void ReferenceTransformVertices(int kind, int copyBytes, const uint8_t* in, const uint8_t* inEnd,
                                const uint8_t* copySrc, const Matrix4x4f* m, uint8_t* out, int stride,
                                const uint8_t* tangentSrc)
{
    const float* mat = m->m_Data;
    // Input, copySrc and tangentSrc advance by stride, which must be positive, while out is
    // packed. Kind 2 with copyBytes 8 writes 12 + 12 + 8 + 16 = 48 bytes a vertex.
    for (; in < inEnd; in += stride)
    {
        float v[4];
        float r[4];
        ReadFloats(in, v, 3);
        ScalarTransform(mat, v, 1.0f, r);
        WriteFloats(out, r, 3);
        out += 12;
        if (kind >= 1)
        {
            ReadFloats(in + 12, v, 3);
            // The direction goes through the same 3x3 part as the position and is not
            // renormalised.
            ScalarTransform(mat, v, 0.0f, r);
            WriteFloats(out, r, 3);
            out += 12;
        }
        if (copyBytes > 0)
        {
            std::memcpy(out, copySrc, static_cast<size_t>(copyBytes));
            out += copyBytes;
            copySrc += stride;
        }
        if (kind == 2)
        {
            ReadFloats(tangentSrc, v, 4);
            ScalarTransform(mat, v, 0.0f, r);
            // The transform writes three values, so the fourth is carried over unchanged.
            r[3] = v[3];
            WriteFloats(out, r, 4);
            out += 16;
            tangentSrc += stride;
        }
    }
}

void ReferenceTransformSpriteVertices(int kind, const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m,
                                      uint8_t* out, uint32_t colour)
{
    const float* mat = m->m_Data;
    // An input vertex is 20 bytes: a 12-byte position and 8 bytes copied as they are. Output takes
    // 24, 36 or 52 bytes for kind 0, 1 or 2.
    for (; in < inEnd; in += 20)
    {
        float v[3];
        float r[3];
        ReadFloats(in, v, 3);
        ScalarTransform(mat, v, 1.0f, r);
        WriteFloats(out, r, 3);
        out += 12;
        if (kind >= 1)
        {
            // The negated third column is the direction (0, 0, -1) after the matrix, so it is the
            // same for all vertices.
            const float normal[3] = {-mat[8], -mat[9], -mat[10]};
            WriteFloats(out, normal, 3);
            out += 12;
        }
        if (kind == 2)
        {
            const float tangent[4] = {mat[0], mat[1], mat[2], -1.0f};
            WriteFloats(out, tangent, 4);
            out += 16;
        }
        std::memcpy(out, &colour, 4);
        std::memcpy(out + 4, in + 12, 8);
        out += 12;
    }
}

void ReferenceSkinVertices(int bones, int channels, const Matrix4x4f* boneMatrices, const uint8_t* in,
                           const uint8_t* inEnd, const void* influences, uint8_t* out)
{
    const int vertexSize = channels == 1 ? 12 : (channels == 2 ? 24 : 40);
    // One bone stores just an index. Otherwise all weights come first, then all indices: with four
    // bones, weights fill bytes 0 to 15 and indices 16 to 31.
    const int influenceSize = bones == 1 ? 4 : 8 * bones;
    const uint8_t* influence = static_cast<const uint8_t*>(influences);
    for (; in < inEnd; in += vertexSize, out += vertexSize, influence += influenceSize)
    {
        // The blend below accumulates into m, so it has to start at zero.
        float m[16] = {};
        if (bones == 1)
        {
            int32_t index;
            std::memcpy(&index, influence, 4);
            std::memcpy(m, boneMatrices[index].m_Data, sizeof(m));
        }
        else
        {
            for (int k = 0; k < bones; ++k)
            {
                float w;
                int32_t index;
                std::memcpy(&w, influence + 4 * k, 4);
                std::memcpy(&index, influence + 4 * bones + 4 * k, 4);
                // Weights are used as given; if they do not add up to 1, the result is scaled.
                for (int e = 0; e < 16; ++e)
                    m[e] += w * boneMatrices[index].m_Data[e];
            }
        }
        float v[4];
        float r[4];
        ReadFloats(in, v, 3);
        ScalarTransform(m, v, 1.0f, r);
        WriteFloats(out, r, 3);
        if (channels >= 2)
        {
            ReadFloats(in + 12, v, 3);
            ScalarTransform(m, v, 0.0f, r);
            WriteFloats(out + 12, r, 3);
        }
        if (channels == 3)
        {
            // Each channel is read before the same offset is written, so out may equal in.
            ReadFloats(in + 24, v, 4);
            ScalarTransform(m, v, 0.0f, r);
            r[3] = v[3];
            WriteFloats(out + 24, r, 4);
        }
    }
}
