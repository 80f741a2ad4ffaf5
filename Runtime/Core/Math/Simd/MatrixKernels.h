#pragma once

#include <cstddef>

class Matrix4x4f;

// Hand-vectorised 4x4 matrix kernels over column-major matrices (one 16-byte vector
// per column). Plain functions: no allocation, no locking, no error reporting; the
// caller guarantees the counts.

// dst = src.
void CopyMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst);
// dst = transpose(src); dst may be src but must not overlap it partially.
void TransposeMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst);
// out = lhs * rhs. Both inputs are read before anything is written, so out may be
// either input.
void MultiplyMatrices4x4(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out);
// out[i] = a[i] * b[i] for i < count; count >= 1.
void MultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
// out[i] = base * a[i] * b[i] for i < count; count >= 1. out may be the array a.
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out,
                                    size_t count);
