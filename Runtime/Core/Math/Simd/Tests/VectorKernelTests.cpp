// The vector kernels against their scalar references over random data. Inputs live in
// heap blocks of exactly their size (so the sanitizer catches any read past them) and
// outputs are followed by guard bytes that must survive.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Simd/KernelReferences.h"
#include "Runtime/Core/Math/Simd/MatrixKernels.h"
#include "Runtime/Core/Math/Simd/VertexKernels.h"

namespace
{
// Fills the whole output block before a kernel runs, so a byte past the end that no longer holds
// this value shows an overrun.
constexpr uint8_t kGuard = 0xCD;
// Two 16-byte vectors wide. A kernel that stored four lanes where the last vertex needs three
// would spill 4 bytes into this zone and be seen.
constexpr size_t kGuardBytes = 32;

// One generator serves every helper here, so the values a test gets depend on how many draws came
// before it. Adding a draw or running a single test changes the data that later code sees.
std::mt19937& Random()
{
    // The fixed seed makes the same sequence of draws repeat from run to run, so a failure can be
    // reproduced.
    static std::mt19937 random(1234);
    return random;
}

// Draws from lo up to but not including hi. The small default range keeps sums of products modest,
// which suits the relative tolerance used by the comparisons.
float RandomFloat(float lo = -4.0f, float hi = 4.0f)
{
    return std::uniform_real_distribution<float>(lo, hi)(Random());
}

// All sixteen elements are random, the bottom row included, so the matrix is not affine. A fourth
// lane that leaked into a three-lane output would then differ from the reference.
Matrix4x4f RandomMatrix()
{
    Matrix4x4f m;
    for (float& e : m.m_Data)
        e = RandomFloat();
    return m;
}

// n random floats as bytes, in a block of exactly that size.
std::vector<uint8_t> RandomFloatBytes(size_t floats)
{
    std::vector<uint8_t> bytes(floats * 4);
    for (size_t i = 0; i < floats; ++i)
    {
        const float v = RandomFloat();
        // Copied as bytes because the vertex streams are untyped. Words that stand for copied data
        // are also made this way and merely compared differently.
        std::memcpy(bytes.data() + i * 4, &v, 4);
    }
    return bytes;
}

// The payload is filled with the guard value too, not just the tail. An output word the kernel
// forgets to write therefore keeps the fill and disagrees with the reference.
std::vector<uint8_t> GuardedOutput(size_t size)
{
    return std::vector<uint8_t>(size + kGuardBytes, kGuard);
}

// The size must be the one given to GuardedOutput: with 60, bytes 60 to 91 are checked. A failed
// ASSERT leaves this helper only, and the calling test goes on.
void ExpectGuardIntact(const std::vector<uint8_t>& out, size_t size)
{
    for (size_t i = size; i < out.size(); ++i)
        ASSERT_EQ(out[i], kGuard) << "byte " << (i - size) << " past the output was written";
}

// Floats compared with a tolerance (fused and unfused products may differ in the last
// bits); any other byte compared exactly. floatMask marks, per 4-byte word of one
// vertex, whether it holds a float.
void ExpectVerticesNear(const uint8_t* a, const uint8_t* b, size_t vertexCount, size_t vertexSize,
                        const std::vector<bool>& floatMask)
{
    // Stops at the first bad word, since ASSERT returns from the function. vertexSize must be a
    // multiple of 4, and floatMask needs one entry for each word of a vertex.
    for (size_t v = 0; v < vertexCount; ++v)
    {
        for (size_t w = 0; w < vertexSize / 4; ++w)
        {
            const uint8_t* x = a + v * vertexSize + w * 4;
            const uint8_t* y = b + v * vertexSize + w * 4;
            if (floatMask[w])
            {
                float fx;
                float fy;
                std::memcpy(&fx, x, 4);
                std::memcpy(&fy, y, 4);
                // The margin grows with the reference value in b: 0.0001 around 0 and 0.01 around
                // 99. A purely relative margin would shrink to nothing where terms cancel out.
                ASSERT_NEAR(fx, fy, 1e-4f * (1.0f + std::fabs(fy))) << "vertex " << v << " word " << w;
            }
            else
            {
                ASSERT_EQ(0, std::memcmp(x, y, 4)) << "vertex " << v << " word " << w;
            }
        }
    }
}

// Takes the reference as b, since b scales the tolerance. EXPECT lets all sixteen elements report,
// which shows whether a whole column or a single element is off.
void ExpectMatricesNear(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m_Data[i], b.m_Data[i], 1e-4f * (1.0f + std::fabs(b.m_Data[i]))) << "element " << i;
}
} // namespace

TEST(VectorKernels, MatrixKernelsMatchTheirReferences)
{
    for (int round = 0; round < 20; ++round)
    {
        const Matrix4x4f a = RandomMatrix();
        const Matrix4x4f b = RandomMatrix();
        Matrix4x4f kernel;
        Matrix4x4f reference;

        MultiplyMatrices4x4(&a, &b, &kernel);
        ReferenceMultiplyMatrices4x4(&a, &b, &reference);
        ExpectMatricesNear(kernel, reference);

        TransposeMatrix4x4(&a, &kernel);
        ReferenceTransposeMatrix4x4(&a, &reference);
        // Exact equality is right here: transposing and copying only move floats, so no rounding
        // can separate the two results.
        EXPECT_EQ(kernel, reference);

        CopyMatrix4x4(&b, &kernel);
        EXPECT_EQ(kernel, b);
    }
}

TEST(VectorKernels, ProductsMayWriteOverEitherInput)
{
    const Matrix4x4f x = RandomMatrix();
    const Matrix4x4f y = RandomMatrix();
    Matrix4x4f expected;
    // Computed from x and y before any aliased call. The calls below work on copies, because each
    // one destroys the input it writes over.
    ReferenceMultiplyMatrices4x4(&x, &y, &expected);

    Matrix4x4f left = x;
    MultiplyMatrices4x4(&left, &y, &left);
    ExpectMatricesNear(left, expected);

    Matrix4x4f right = y;
    MultiplyMatrices4x4(&x, &right, &right);
    ExpectMatricesNear(right, expected);

    // The reference-taking form is the same kernel.
    Matrix4x4f viaReference = x;
    MultiplyMatrices4x4(viaReference, y, viaReference);
    ExpectMatricesNear(viaReference, expected);

    Matrix4x4f inPlace = x;
    // Works in place because the kernel loads all sixteen floats into registers before its first
    // store.
    TransposeMatrix4x4(&inPlace, &inPlace);
    Matrix4x4f transposed;
    ReferenceTransposeMatrix4x4(&x, &transposed);
    EXPECT_EQ(inPlace, transposed);
}

TEST(VectorKernels, MatrixArraysMatchTheirReferencesAndStayInside)
{
    // One is the smallest count the kernels accept. Seven leaves a remainder for a loop that takes
    // two or four matrices at a time, so such a change would still be covered.
    for (size_t count : {size_t(1), size_t(2), size_t(7)})
    {
        // Exactly sized arrays: a read past either one is caught by the sanitizer.
        std::vector<Matrix4x4f> a(count);
        std::vector<Matrix4x4f> b(count);
        for (size_t i = 0; i < count; ++i)
        {
            a[i] = RandomMatrix();
            b[i] = RandomMatrix();
        }
        const Matrix4x4f base = RandomMatrix();

        std::vector<Matrix4x4f> kernel(count);
        std::vector<Matrix4x4f> reference(count);
        MultiplyMatrixArray4x4(a.data(), b.data(), kernel.data(), count);
        ReferenceMultiplyMatrixArray4x4(a.data(), b.data(), reference.data(), count);
        for (size_t i = 0; i < count; ++i)
            ExpectMatricesNear(kernel[i], reference[i]);

        // The reference writes to its own array and reads the untouched a, so its result is the
        // same whatever aliasing the kernel call below uses.
        ReferenceMultiplyMatrixArrayWithBase4x4(&base, a.data(), b.data(), reference.data(), count);
        // The output may be the array a (skinning writes the bone matrices in place).
        std::vector<Matrix4x4f> inPlace = a;
        MultiplyMatrixArrayWithBase4x4(&base, inPlace.data(), b.data(), inPlace.data(), count);
        for (size_t i = 0; i < count; ++i)
            ExpectMatricesNear(inPlace[i], reference[i]);
    }
}

// Three kinds by six copy sizes reach all eighteen table entries, each with a single vertex and
// with several.
TEST(VectorKernels, StridedTransformKernelsMatchTheReferenceWithExactWidths)
{
    const Matrix4x4f m = RandomMatrix();
    for (int kind = 0; kind < 3; ++kind)
    {
        for (int copyBytes = 0; copyBytes <= 20; copyBytes += 4)
        {
            for (size_t vertexCount : {size_t(1), size_t(5)})
            {
                // Input: position, normal when the kind has one, the copied bytes, then
                // the tangent; the last vertex ends the block.
                const int stride = 12 + (kind >= 1 ? 12 : 0) + copyBytes + (kind == 2 ? 16 : 0);
                // For kind 2 with 8 copied bytes the stride is 12 + 12 + 8 + 16 = 48, with the
                // copied bytes at 24 and the tangent at 32.
                const std::vector<uint8_t> in = RandomFloatBytes(size_t(stride) / 4 * vertexCount);
                // Null when nothing is copied: the kernels for size 0 contain no code that reads
                // or advances this pointer. The same holds for tangentSrc below kind 2.
                const uint8_t* copySrc = copyBytes > 0 ? in.data() + 12 + (kind >= 1 ? 12 : 0) : nullptr;
                const uint8_t* tangentSrc = kind == 2 ? in.data() + stride - 16 : nullptr;
                // The input has no padding, so the packed output takes exactly as many bytes as
                // the input.
                const size_t outSize = size_t(stride) * vertexCount;

                std::vector<uint8_t> kernelOut = GuardedOutput(outSize);
                std::vector<uint8_t> referenceOut = GuardedOutput(outSize);
                // Kind 1 with 12 copied bytes gives 1 * 6 + 3 = 9, the entry TransformPN12.
                TransformVerticesKernelTable[kind * 6 + copyBytes / 4](in.data(), in.data() + in.size(), copySrc, &m,
                                                                       kernelOut.data(), stride, tangentSrc);
                ReferenceTransformVertices(kind, copyBytes, in.data(), in.data() + in.size(), copySrc, &m,
                                           referenceOut.data(), stride, tangentSrc);

                // Copied words are compared bit for bit, the transformed ones with a tolerance.
                // For kind 1 with 8 copied bytes, words 6 and 7 are the exact ones.
                std::vector<bool> floats(size_t(stride) / 4, true);
                for (int w = 0; w < copyBytes / 4; ++w)
                    floats[size_t((12 + (kind >= 1 ? 12 : 0)) / 4 + w)] = false;
                ExpectVerticesNear(kernelOut.data(), referenceOut.data(), vertexCount, size_t(stride), floats);
                ExpectGuardIntact(kernelOut, outSize);
                // The comparison above would accept a w that is merely close; this check demands
                // the same bits. The tangent comes last in both layouts, so w is the final 4 bytes
                // of each vertex.
                if (kind == 2)
                {
                    // The tangent's w passes through untouched.
                    for (size_t v = 0; v < vertexCount; ++v)
                        EXPECT_EQ(0, std::memcmp(kernelOut.data() + v * stride + stride - 4,
                                                 in.data() + v * stride + stride - 4, 4));
                }
            }
        }
    }
}

TEST(VectorKernels, SpriteKernelsExpandRecordsWithConstantNormalAndTangent)
{
    const Matrix4x4f m = RandomMatrix();
    const uint32_t colour = 0x80FF4020u;
    const size_t count = 3;
    // Five floats a record: three for the position and two for the texture coordinate.
    const std::vector<uint8_t> in = RandomFloatBytes(5 * count);
    typedef void (*SpriteKernel)(const uint8_t*, const uint8_t*, const Matrix4x4f*, uint8_t*, uint32_t);
    const SpriteKernel kernels[3] = {&TransformSpriteVerticesP, &TransformSpriteVerticesPN,
                                     &TransformSpriteVerticesPNT};
    // Position, colour and texture coordinate take 12 + 4 + 8 = 24 bytes; the normal adds 12 and
    // the tangent another 16.
    const size_t sizes[3] = {24, 36, 52};
    for (int kind = 0; kind < 3; ++kind)
    {
        const size_t outSize = sizes[kind] * count;
        std::vector<uint8_t> kernelOut = GuardedOutput(outSize);
        std::vector<uint8_t> referenceOut = GuardedOutput(outSize);
        kernels[kind](in.data(), in.data() + in.size(), &m, kernelOut.data(), colour);
        ReferenceTransformSpriteVertices(kind, in.data(), in.data() + in.size(), &m, referenceOut.data(), colour);
        std::vector<bool> floats(sizes[kind] / 4, true);
        // The colour is followed by two texture words, so it is third from the end: word 6 of the
        // nine in a 36-byte vertex.
        floats[sizes[kind] / 4 - 3] = false; // the colour word
        ExpectVerticesNear(kernelOut.data(), referenceOut.data(), count, sizes[kind], floats);
        ExpectGuardIntact(kernelOut, outSize);
        // Looks at the first vertex only: the normal starts at byte 12 and the tangent at 24. Both
        // values can be compared exactly, as one is a constant and the other a plain negation.
        if (kind == 2)
        {
            float w;
            std::memcpy(&w, kernelOut.data() + 24 + 12, 4);
            EXPECT_EQ(w, -1.0f);
            float nz;
            std::memcpy(&nz, kernelOut.data() + 12 + 8, 4);
            EXPECT_EQ(nz, -m.m_Data[10]);
        }
    }
}

TEST(VectorKernels, SkinKernelsMatchTheReference)
{
    const int boneCount = 6;
    std::vector<Matrix4x4f> bones(boneCount);
    for (Matrix4x4f& bone : bones)
        bone = RandomMatrix();
    // Rows follow boneCounts, columns follow the channel count less one.
    const SkinVerticesKernel kernels[3][3] = {
        {&SkinVertices1BoneP, &SkinVertices1BonePN, &SkinVertices1BonePNT},
        {&SkinVertices2BonesP, &SkinVertices2BonesPN, &SkinVertices2BonesPNT},
        {&SkinVertices4BonesP, &SkinVertices4BonesPN, &SkinVertices4BonesPNT},
    };
    const int boneCounts[3] = {1, 2, 4};
    const size_t vertexCount = 9;
    for (int b = 0; b < 3; ++b)
    {
        const int perVertex = boneCounts[b];
        // A lone bone is stored as a bare 4-byte index with no weight; otherwise each bone takes a
        // 4-byte weight and a 4-byte index.
        const size_t influenceSize = perVertex == 1 ? 4 : 8 * size_t(perVertex);
        std::vector<uint8_t> influences(influenceSize * vertexCount);
        for (size_t v = 0; v < vertexCount; ++v)
        {
            uint8_t* influence = influences.data() + v * influenceSize;
            for (int k = 0; k < perVertex; ++k)
            {
                // The upper bound of this distribution is inclusive, hence boneCount - 1. One
                // vertex may draw the same bone twice.
                const int32_t index = std::uniform_int_distribution<int32_t>(0, boneCount - 1)(Random());
                if (perVertex == 1)
                {
                    std::memcpy(influence, &index, 4);
                    continue;
                }
                // The weights are not made to sum to one. The kernels use them as stored, so a
                // kernel that normalised them would fail here.
                const float weight = RandomFloat(0.0f, 1.0f);
                std::memcpy(influence + 4 * k, &weight, 4);
                // All weights come before all indices: with four bones, bone 2 has its weight at
                // byte 8 and its index at byte 24.
                std::memcpy(influence + 4 * perVertex + 4 * k, &index, 4);
            }
        }
        for (int channels = 1; channels <= 3; ++channels)
        {
            const size_t vertexSize = channels == 1 ? 12 : (channels == 2 ? 24 : 40);
            const std::vector<uint8_t> in = RandomFloatBytes(vertexSize / 4 * vertexCount);
            const size_t outSize = vertexSize * vertexCount;
            std::vector<uint8_t> kernelOut = GuardedOutput(outSize);
            std::vector<uint8_t> referenceOut = GuardedOutput(outSize);
            kernels[b][channels - 1](bones.data(), in.data(), in.data() + in.size(), influences.data(),
                                     kernelOut.data());
            ReferenceSkinVertices(perVertex, channels, bones.data(), in.data(), in.data() + in.size(),
                                  influences.data(), referenceOut.data());
            // Every word is a float here, the tangent's w included.
            ExpectVerticesNear(kernelOut.data(), referenceOut.data(), vertexCount, vertexSize,
                               std::vector<bool>(vertexSize / 4, true));
            ExpectGuardIntact(kernelOut, outSize);
        }
    }
}

// Ties the one-bone and two-bone paths to each other without going through the reference.
TEST(VectorKernels, TwoBonesWeightedOneAndZeroEqualOneBone)
{
    std::vector<Matrix4x4f> bones = {RandomMatrix(), RandomMatrix(), RandomMatrix()};
    // Ten floats make one 40-byte vertex of position, normal and tangent, so two vertices fill 80
    // bytes.
    const std::vector<uint8_t> in = RandomFloatBytes(10 * 2);
    const int32_t one[2] = {2, 1};
    uint8_t two[32];
    const float weights[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    const int32_t indices[4] = {2, 0, 1, 2};
    // Two vertices: (w 1, 0; bones 2, 0) and (w 1, 0; bones 1, 2).
    std::memcpy(two, weights, 8);
    // Each 16-byte influence holds its two weights and then its two indices, so the second vertex
    // starts at byte 16.
    std::memcpy(two + 8, indices, 8);
    std::memcpy(two + 16, weights + 2, 8);
    std::memcpy(two + 24, indices + 2, 8);

    std::vector<uint8_t> oneBone(80);
    std::vector<uint8_t> twoBones(80);
    SkinVertices1BonePNT(bones.data(), in.data(), in.data() + in.size(), one, oneBone.data());
    SkinVertices2BonesPNT(bones.data(), in.data(), in.data() + in.size(), two, twoBones.data());
    // Compared byte for byte: a weight of 1 keeps the first matrix and a weight of 0 adds nothing,
    // so both kernels go on to do the same arithmetic on the same columns.
    EXPECT_EQ(oneBone, twoBones);
}
