/*
 * Checks the vertex transforms and the strip conversion against results worked out by hand. The
 * transform tests share one matrix that maps x to 2x + 10, so positions, normals and default axes
 * each show a different effect of it. Output buffers are prefilled with 0xEE and made longer than
 * the vertices need, and the first byte behind the vertices is read back to catch writes past the
 * end. The strip cases run through counting, both list writers and the appending form, which must
 * agree with one another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Meshes/TriangleStrip.h"
#include "Runtime/Meshes/VertexTransform.h"

namespace
{
// Copies the bytes out with memcpy, so the offset needs no float alignment. The caller keeps
// offset + 4 * count within the buffer.
std::vector<float> ReadFloats(const std::vector<uint8_t>& bytes, size_t offset, size_t count)
{
    std::vector<float> values(count);
    std::memcpy(values.data(), bytes.data() + offset, count * 4);
    return values;
}

// Under this matrix the position (1, 2, 3) becomes (12, 2, 3), while a tangent along x only
// doubles, as directions take no translation.
Matrix4x4f ScaleXTranslate()
{
    Matrix4x4f m;
    m.SetScale(Vector3f(2.0f, 1.0f, 1.0f));
    m.SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    return m;
}
} // namespace

TEST(VertexTransform, KernelAndPerVertexPathsAgree)
{
    // Position, normal, 8 copied bytes, tangent: 48-byte vertices.
    const float vertex[12] = {1, 2, 3, 0, 0, 1, 0.25f, 0.5f, 0, 1, 0, -1};
    // Two equal vertices, so that the second one also proves the stepping of the input and output
    // pointers.
    std::vector<uint8_t> in(48 * 2);
    std::memcpy(in.data(), vertex, 48);
    std::memcpy(in.data() + 48, vertex, 48);
    const Matrix4x4f m = ScaleXTranslate();

    std::vector<uint8_t> fast(48 * 2 + 8, 0xEE);
    // Normal at 12, no flags and a copy stride equal to the input stride of 48 meet the conditions
    // for the kernel path.
    TransformVerticesStrided(fast.data(), m, 2, in.data(), 12, 32, 48, in.data() + 24, 8, 48, 0);
    // Copy stride differing from the input stride forces the per-vertex path.
    std::vector<uint8_t> slowSource(in);
    std::vector<uint8_t> slow(48 * 2 + 8, 0xEE);
    // One call per vertex, because a copy stride of 12 would take the second vertex's copied bytes
    // from the wrong place. With a single vertex the stride is never used to reach data, so it
    // changes the path but not the result.
    TransformVerticesStrided(slow.data(), m, 1, in.data(), 12, 32, 48, slowSource.data() + 24, 8, 12, 0);
    TransformVerticesStrided(slow.data() + 48, m, 1, in.data() + 48, 12, 32, 48, slowSource.data() + 72, 8, 12, 0);
    EXPECT_EQ(fast, slow);
    // Only x of the position changes, 1 * 2 + 10 = 12. The normal lies along z and the tangent
    // along y, which the scale in x leaves alone, and the tangent's w of -1 is carried over.
    EXPECT_EQ(ReadFloats(fast, 0, 12), (std::vector<float>{12, 2, 3, 0, 0, 1, 0.25f, 0.5f, 0, 1, 0, -1}));
    EXPECT_EQ(fast[96], 0xEE);
}

TEST(VertexTransform, PerVertexPathWritesFlagsInOrder)
{
    // Position and normal, colour and uv written by flag, 8 copied bytes: 44 bytes.
    const float vertex[6] = {1, 1, 1, 1, 0, 0};
    const uint8_t copied[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint8_t> out(64, 0xEE);
    // Any flag rules out the kernels, so this runs vertex by vertex. The output offsets are
    // position 0, normal 12, colour 24, uv 28 and copied bytes 36, ending at 44.
    TransformVerticesStrided(
        out.data(), ScaleXTranslate(), 1, reinterpret_cast<const uint8_t*>(vertex), 12, -1, 24, copied, 8, 8,
        kTransformWriteDefaultColor | kTransformWriteDefaultUV | kTransformNormalsInverseTranspose);
    EXPECT_EQ(ReadFloats(out, 0, 3), (std::vector<float>{12, 1, 1}));
    // The inverse transpose halves a normal's x under a scale of 2 in x.
    EXPECT_EQ(ReadFloats(out, 12, 3), (std::vector<float>{0.5f, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 24, out.begin() + 28), std::vector<uint8_t>(4, 0xFF));
    EXPECT_EQ(ReadFloats(out, 28, 2), (std::vector<float>{0, 0}));
    EXPECT_EQ(0, std::memcmp(out.data() + 36, copied, 8));
    EXPECT_EQ(out[44], 0xEE);

    // Defaults for a vertex without normal and tangent: +z and x axes of the matrix.
    std::vector<uint8_t> defaults(44, 0xEE);
    // The output is position at 0, normal at 12 and tangent at 24, 40 bytes in all. The x axis
    // comes out as (2, 0, 0), which shows that defaults keep the matrix's scale.
    TransformVerticesStrided(defaults.data(), ScaleXTranslate(), 1, reinterpret_cast<const uint8_t*>(vertex), -1, -1,
                             12, nullptr, 0, 0, kTransformWriteDefaultNormal | kTransformWriteDefaultTangent);
    EXPECT_EQ(ReadFloats(defaults, 12, 3), (std::vector<float>{0, 0, 1}));
    EXPECT_EQ(ReadFloats(defaults, 24, 4), (std::vector<float>{2, 0, 0, 1}));
    EXPECT_EQ(defaults[40], 0xEE);

    // No vertices write nothing (the kernels would otherwise run once).
    std::vector<uint8_t> untouched(16, 0xEE);
    TransformVerticesStrided(untouched.data(), ScaleXTranslate(), 0, reinterpret_cast<const uint8_t*>(vertex), -1, -1,
                             12, nullptr, 0, 0, 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(16, 0xEE));
}

TEST(VertexTransform, SpriteVerticesPickTheirKernelByChannels)
{
    const float record[5] = {1, 2, 3, 0.5f, 0.75f};
    const ColorRGBA32 color(10, 20, 30, 40);
    for (int kind = 0; kind < 3; ++kind)
    {
        // Position 12, colour 4 and uv 8 make 24 bytes; a normal adds 12 and a tangent 16 more.
        // Colour and uv come last in each kind, so they are found by counting back from the end.
        const size_t size = kind == 0 ? 24 : (kind == 1 ? 36 : 52);
        std::vector<uint8_t> out(size + 4, 0xEE);
        TransformSpriteVertices(out.data(), Matrix4x4f::identity, 1, reinterpret_cast<const uint8_t*>(record), color,
                                kind >= 1, kind == 2);
        EXPECT_EQ(0, std::memcmp(out.data() + size - 12, &color, 4)) << kind;
        EXPECT_EQ(ReadFloats(out, size - 8, 2), (std::vector<float>{0.5f, 0.75f}));
        EXPECT_EQ(out[size], 0xEE);
        if (kind >= 1)
        {
            // Float comparison treats -0 and 0 as equal, so this does not pin down the sign of the
            // zeros.
            EXPECT_EQ(ReadFloats(out, 12, 3), (std::vector<float>{-0.0f, -0.0f, -1.0f}));
        }
        if (kind == 2)
        {
            EXPECT_EQ(ReadFloats(out, 24, 4), (std::vector<float>{1, 0, 0, -1}));
        }
    }
}

TEST(TriangleStrip, ConversionKeepsParityByPositionAndDropsDegenerates)
{
    struct Case
    {
        std::vector<uint16_t> strip;
        std::vector<uint32_t> triangles;
    };
    // In the second case the triangles at positions 1 and 2 are degenerate. (2, 3, 4) is the
    // second one written but sits at odd position 3, so it comes out as 3, 2, 4.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 2, 2, 3, 4}, {0, 1, 2, 3, 2, 4}},
        {{0, 1}, {}},
        {{5, 5, 5, 5}, {}},
    };
    for (const Case& c : cases)
    {
        const int count = static_cast<int>(c.strip.size());
        EXPECT_EQ(CountTrianglesInStrip(c.strip.data(), count) * 3, static_cast<int>(c.triangles.size()));
        std::vector<uint16_t> list16(c.triangles.size());
        StripToTriangleList(c.strip.data(), count, list16.data());
        EXPECT_EQ(std::vector<uint32_t>(list16.begin(), list16.end()), c.triangles);
        std::vector<uint32_t> list32(c.triangles.size());
        StripToTriangleList32(c.strip.data(), count, list32.data());
        EXPECT_EQ(list32, c.triangles);
        // Appended behind what the array held.
        dynamic_array<uint32_t> appended(kMemTempAlloc);
        // A value already in the array shows that appending neither overwrites nor moves it.
        appended.push_back(99);
        AppendStripAsTriangles(c.strip.data(), count, appended);
        // An assertion that ends the test, since the comparison below would read past the array if
        // it were too short.
        ASSERT_EQ(appended.size(), c.triangles.size() + 1);
        EXPECT_EQ(appended[0], 99u);
        EXPECT_TRUE(std::equal(c.triangles.begin(), c.triangles.end(), appended.begin() + 1));
    }
}
