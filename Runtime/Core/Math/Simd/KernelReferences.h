#pragma once

#include <cstddef>
#include <cstdint>

class Matrix4x4f;

// Plain scalar forms of the vector kernels, one vertex or matrix at a time: the oracle
// the kernels are tested against and the peer they are measured against. Same
// arguments and the same output layouts as the kernels they mirror.

void ReferenceMultiplyMatrices4x4(const Matrix4x4f* lhs, const Matrix4x4f* rhs, Matrix4x4f* out);
void ReferenceTransposeMatrix4x4(const Matrix4x4f* src, Matrix4x4f* dst);
void ReferenceMultiplyMatrixArray4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* out, size_t count);
void ReferenceMultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b,
                                             Matrix4x4f* out, size_t count);

// kind 0 position, 1 and normal, 2 and tangent; copyBytes 0 to 20.
void ReferenceTransformVertices(int kind, int copyBytes, const uint8_t* in, const uint8_t* inEnd,
                                const uint8_t* copySrc, const Matrix4x4f* m, uint8_t* out, int stride,
                                const uint8_t* tangentSrc);
// kind 0 P, 1 PN, 2 PNT.
void ReferenceTransformSpriteVertices(int kind, const uint8_t* in, const uint8_t* inEnd, const Matrix4x4f* m,
                                      uint8_t* out, uint32_t colour);
// bones 1, 2 or 4; channels 1 P, 2 PN, 3 PNT.
void ReferenceSkinVertices(int bones, int channels, const Matrix4x4f* boneMatrices, const uint8_t* in,
                           const uint8_t* inEnd, const void* influences, uint8_t* out);
