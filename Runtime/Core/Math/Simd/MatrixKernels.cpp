#include "Runtime/Core/Math/Simd/MatrixKernels.h"

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Simd/NeonVector.h"

namespace
{
struct MatrixColumns
{
    neon::float4 c[4];
};

inline MatrixColumns LoadMatrixColumns(const Matrix4x4f* m)
{
    const float* p = m->m_Data;
    return MatrixColumns{{simde_vld1q_f32(p), simde_vld1q_f32(p + 4), simde_vld1q_f32(p + 8), simde_vld1q_f32(p + 12)}};
}

inline void StoreMatrixColumns(Matrix4x4f* m, const MatrixColumns& columns)
{
    float* p = m->m_Data;
    simde_vst1q_f32(p, columns.c[0]);
    simde_vst1q_f32(p + 4, columns.c[1]);
    simde_vst1q_f32(p + 8, columns.c[2]);
    simde_vst1q_f32(p + 12, columns.c[3]);
}

// Column j of lhs * rhs from rhs's column j in memory: one multiply, then three fused
// multiply-adds in column order, each by a broadcast element.
inline neon::float4 KernelProductColumn(const MatrixColumns& lhs, const float* rhsColumn)
{
    neon::float4 r = simde_vmulq_n_f32(lhs.c[0], rhsColumn[0]);
    r = simde_vfmaq_n_f32(r, lhs.c[1], rhsColumn[1]);
    r = simde_vfmaq_n_f32(r, lhs.c[2], rhsColumn[2]);
    r = simde_vfmaq_n_f32(r, lhs.c[3], rhsColumn[3]);
    return r;
}

inline MatrixColumns KernelProduct(const MatrixColumns& lhs, const Matrix4x4f* rhs)
{
    const float* p = rhs->m_Data;
    return MatrixColumns{
        {KernelProductColumn(lhs, p), KernelProductColumn(lhs, p + 4), KernelProductColumn(lhs, p + 8), KernelProductColumn(lhs, p + 12)}};
}
} // namespace

void CopyMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst)
{
    StoreMatrixColumns(dst, LoadMatrixColumns(src));
}

void TransposeMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst)
{
    // A de-interleaving load of four lanes yields the rows as vectors.
    const simde_float32x4x4_t rows = simde_vld4q_f32(src->m_Data);
    float* p = dst->m_Data;
    simde_vst1q_f32(p, rows.val[0]);
    simde_vst1q_f32(p + 4, rows.val[1]);
    simde_vst1q_f32(p + 8, rows.val[2]);
    simde_vst1q_f32(p + 12, rows.val[3]);
}

void MultiplyMatrices4x4(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out)
{
    // Every column is computed before the first store, so out may be either input.
    StoreMatrixColumns(out, KernelProduct(LoadMatrixColumns(lhs), rhs));
}

void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        StoreMatrixColumns(out + i, KernelProduct(LoadMatrixColumns(a + i), b + i));
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    size_t count)
{
    const MatrixColumns baseColumns = LoadMatrixColumns(base);
    // base * a[i] is complete in registers before out[i] is written, so out may be a.
    for (size_t i = 0; i < count; ++i)
    {
        const MatrixColumns t = KernelProduct(baseColumns, a + i);
        MatrixColumns result = KernelProduct(t, b + i);
        StoreMatrixColumns(out + i, result);
    }
}
