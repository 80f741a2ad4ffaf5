/*
 * Checks the matrix form of skeleton poses against the transform form and against values worked
 * out by hand. The tests build a four-node skeleton, fill its local transforms, turn them into
 * matrices and run the global and local passes over them. Local matrices have to be filled before
 * a global pass, and a chain call relies on the global of the parent above its first node being
 * current. Results that must stay untouched are compared with tolerance 0, computed ones with a
 * small tolerance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/Skeleton.h"
#include "Runtime/Animation/Pelorin/Tests/PelorinTestSupport.h"

namespace
{
using namespace pelorin;
using pelorin_test::ExpectFloat4Near;

// A chain root - a - b plus a second child c of the root, with its poses.
struct MatrixFixture
{
    // The first number is the parent's index, -1 for the root, and a parent stands before its
    // children. The second is the axes index, -1 for none.
    std::vector<SkeletonNode> nodes{{-1, -1}, {0, -1}, {1, -1}, {0, -1}};
    std::vector<uint32_t> ids{10, 11, 12, 13};
    Skeleton skeleton;
    memory::PelorinAllocator allocator{kMemAnimation};
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    SkeletonMatrixPose* matrices = nullptr;
    SkeletonMatrixPose* globals = nullptr;

    // The skeleton only points into the two vectors, so they must not be resized once this has
    // run. The poses take their size from the skeleton, so its count has to be set before they are
    // created.
    MatrixFixture()
    {
        skeleton.m_Count = static_cast<uint32_t>(nodes.size());
        skeleton.m_Node.Set(nodes.data());
        skeleton.m_ID.Set(ids.data());
        local = CreateSkeletonPose(skeleton, allocator);
        global = CreateSkeletonPose(skeleton, allocator);
        matrices = CreateSkeletonMatrixPose(skeleton, allocator);
        globals = CreateSkeletonMatrixPose(skeleton, allocator);
    }
    // The body runs before the members are destroyed, so the allocator is still alive when the
    // poses go back to it.
    ~MatrixFixture()
    {
        DestroySkeletonPose(local, allocator);
        DestroySkeletonPose(global, allocator);
        DestroySkeletonMatrixPose(matrices, allocator);
        DestroySkeletonMatrixPose(globals, allocator);
    }
    // A copy would hold the same four pose pointers, and both destructors would destroy them.
    MatrixFixture(const MatrixFixture&) = delete;

    xform* L() { return local->m_X.Get(); }
    float4x4* M() { return matrices->m_X.Get(); }
    float4x4* G() { return globals->m_X.Get(); }
};

// Builds the quaternion of a rotation by an angle in radians; the axis may have any length except
// zero, since the sine is divided by it. For axis (0, 1, 0) and angle 1 the result is (0, 0.479,
// 0, 0.878).
float4 AxisAngle(float x, float y, float z, float angle)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    const float s = std::sin(0.5f * angle) / length;
    return float4{x * s, y * s, z * s, std::cos(0.5f * angle)};
}

void ExpectMatrixNear(const float4x4& expected, const float4x4& actual, float tolerance = 1e-4f)
{
    ExpectFloat4Near(expected.c0, actual.c0, tolerance);
    ExpectFloat4Near(expected.c1, actual.c1, tolerance);
    ExpectFloat4Near(expected.c2, actual.c2, tolerance);
    ExpectFloat4Near(expected.c3, actual.c3, tolerance);
}

// The same rotation, whichever sign the quaternion has.
void ExpectRotationNear(const float4& expected, const float4& actual, float tolerance = 1e-4f)
{
    ExpectFloat4Near(expected, math::SignAligned(expected, actual), tolerance);
}

TEST(SkeletonMatrixPoseTest, CreatedPosesHoldIdentityMatricesWithAZeroFourthColumn)
{
    MatrixFixture f;
    ASSERT_EQ(4u, f.matrices->m_Count);
    for (uint32_t i = 0; i < 4; ++i)
    {
        ExpectFloat4Near(float4{1, 0, 0, 0}, f.M()[i].c0, 0.0f);
        ExpectFloat4Near(float4{0, 1, 0, 0}, f.M()[i].c1, 0.0f);
        ExpectFloat4Near(float4{0, 0, 1, 0}, f.M()[i].c2, 0.0f);
        // The fourth column holds the translation, and its w is 0, not the 1 of a usual
        // homogeneous matrix.
        ExpectFloat4Near(float4{0, 0, 0, 0}, f.M()[i].c3, 0.0f);
    }
    // A skeleton without nodes still gets a pose object, with a null array, and that object has to
    // be destroyed like the others.
    Skeleton empty;
    SkeletonMatrixPose* none = CreateSkeletonMatrixPose(empty, f.allocator);
    ASSERT_NE(nullptr, none);
    EXPECT_EQ(0u, none->m_Count);
    EXPECT_TRUE(none->m_X.IsNull());
    DestroySkeletonMatrixPose(none, f.allocator);
    DestroySkeletonMatrixPose(nullptr, f.allocator);
}

TEST(SkeletonMatrixPoseTest, LocalToGlobalToLocalMatchesTheTransformPose)
{
    // The fixed seed repeats the same generator sequence on each run, so a failing round can be
    // reproduced.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 20; ++round)
    {
        MatrixFixture f;
        for (uint32_t i = 0; i < 4; ++i)
        {
            xform& x = f.L()[i];
            x.t = float4{unit(random), unit(random), unit(random), 0.0f};
            // Adding 2 keeps the axis z between 1 and 3, so the axis never has zero length.
            x.q = AxisAngle(unit(random), unit(random), unit(random) + 2.0f, 3.0f * unit(random));
            // Uniform scales: the matrix and transform compositions then agree.
            const float s = 0.5f + 0.5f * (unit(random) + 1.0f);
            // The scale lies between 0.5 and 1.5, so each parent matrix can be inverted on the way
            // back to local.
            x.s = float4{s, s, s, 1.0f};
        }
        SkeletonPoseToMatrices(*f.local, *f.matrices);
        SkeletonMatrixPoseComputeGlobal(f.skeleton, *f.matrices, *f.globals);
        SkeletonPoseComputeGlobal(f.skeleton, *f.local, *f.global);
        for (uint32_t i = 0; i < 4; ++i)
            ExpectMatrixNear(math::MatrixFromXform(f.global->m_X.Get()[i]), f.G()[i], 2e-4f);

        // Back to local along the chain b - a - root, in place; the root's sibling stays global.
        const float4x4 sibling = f.G()[3];
        // Input and output are the same pose, so a node must be converted while its parent still
        // holds its global matrix: first 2, then 1, then 0. Top-down order would invert a parent
        // that is already local.
        SkeletonMatrixPoseComputeLocalChain(f.skeleton, *f.globals, *f.globals, 2, 0);
        for (uint32_t i = 0; i < 3; ++i)
        {
            ExpectMatrixNear(f.M()[i], f.G()[i], 2e-4f);
            const xform back = math::XformFromMatrix(f.G()[i]);
            ExpectFloat4Near(f.L()[i].t, back.t, 2e-4f);
            ExpectRotationNear(f.L()[i].q, back.q, 2e-4f);
            ExpectFloat4Near(f.L()[i].s, back.s, 2e-4f);
        }
        ExpectMatrixNear(sibling, f.G()[3], 0.0f);

        // The global chain refreshes exactly the nodes from the ancestor down to the node.
        SkeletonMatrixPoseComputeGlobal(f.skeleton, *f.matrices, *f.globals);
        const float4x4 expected = f.G()[2];
        // Overwriting both nodes shows which one the chain call writes: node 2 must come back,
        // while node 3 must keep the default matrix. Node 0 is outside the chain, so its global
        // has to be current from the full pass above.
        f.G()[2] = float4x4();
        f.G()[3] = float4x4();
        SkeletonMatrixPoseComputeGlobalChain(f.skeleton, *f.matrices, *f.globals, 2, 1);
        ExpectMatrixNear(expected, f.G()[2], 2e-4f);
        ExpectMatrixNear(float4x4(), f.G()[3], 0.0f);
    }
}

TEST(SkeletonMatrixPoseTest, AZeroScaleParentIsInvertedAsTheIdentity)
{
    MatrixFixture f;
    f.L()[0].t = float4{1, 2, 3, 0};
    f.L()[0].s = float4{0, 0, 0, 1};
    f.L()[1].t = float4{0, 1, 0, 0};
    SkeletonPoseToMatrices(*f.local, *f.matrices);
    // The child's global: the parent collapses it onto the parent's place.
    SkeletonMatrixPoseComputeGlobal(f.skeleton, *f.matrices, *f.globals);
    // The collapsed child sits at (1, 2, 3); moving it to (1, 5, 3) gives an offset of (0, 3, 0)
    // from the parent that can be recognised after the conversion.
    f.G()[1].c3 = float4{1, 5, 3, 0};
    // Node and ancestor are both 1, so only the child becomes local and the parent stays global.
    SkeletonMatrixPoseComputeLocalChain(f.skeleton, *f.globals, *f.globals, 1, 1);
    // Dividing by the zero determinant of the parent's 3x3 would leave infinities or NaNs here.
    const float4x4& child = f.G()[1];
    for (const float4& column : {child.c0, child.c1, child.c2, child.c3})
        for (float value : {column.x, column.y, column.z, column.w})
            EXPECT_TRUE(std::isfinite(value));
    // An identity 3x3 inverse leaves the offset from the parent as it is.
    ExpectFloat4Near(float4{0, 3, 0, 0}, child.c3);
    // The child's global axes were already zero through the parent's scale, and an identity
    // inverse keeps them zero.
    ExpectFloat4Near(float4{}, child.c0);
}

TEST(SkeletonMatrixPoseTest, MatricesAtIndicesTouchOnlyTheGivenNodes)
{
    MatrixFixture f;
    SkeletonPose* source = CreateSkeletonPose(f.skeleton, f.allocator);
    source->m_X.Get()[0].t = float4{1, 0, 0, 0};
    source->m_X.Get()[1].t = float4{2, 0, 0, 0};
    float4x4 marker;
    // No source transform has this translation, so a node that still shows it was not written.
    marker.c3 = float4{9, 9, 9, 0};
    for (uint32_t i = 0; i < 4; ++i)
        f.M()[i] = marker;
    // Two sources into nodes 3 and 1; an index outside the pose is passed over.
    const int32_t indices[] = {3, 1, 17};
    // Entry i of the source goes to node indices[i]: source 0 to node 3 and source 1 to node 1.
    // Source 2 would go to node 17 of a four-node pose.
    SkeletonPoseToMatricesAtIndices(*source, *f.matrices, 3, indices);
    ExpectFloat4Near(float4{1, 0, 0, 0}, f.M()[3].c3, 0.0f);
    ExpectFloat4Near(float4{2, 0, 0, 0}, f.M()[1].c3, 0.0f);
    ExpectMatrixNear(marker, f.M()[0], 0.0f);
    ExpectMatrixNear(marker, f.M()[2], 0.0f);
    DestroySkeletonPose(source, f.allocator);
}

TEST(SkeletonMatrixPoseTest, ScaleIsTheColumnLengthsWithTheFloorAndRotationTheOrthonormalColumns)
{
    xform x;
    x.q = AxisAngle(0, 1, 0, 1.0f);
    // Three different scales reveal swapped columns; the matrix columns then have the lengths 2, 3
    // and 0.5.
    x.s = float4{2.0f, 3.0f, 0.5f, 1.0f};
    x.t = float4{4, 5, 6, 0};
    const xform back = math::XformFromMatrix(math::MatrixFromXform(x));
    ExpectFloat4Near(x.s, back.s, 1e-5f);
    ExpectRotationNear(x.q, back.q, 1e-5f);
    ExpectFloat4Near(x.t, back.t, 0.0f);

    // A column below 0.000001 counts as zero: its axis comes from the other two.
    float4x4 flat = math::MatrixFromXform(x);
    // The column had length 0.5 and now has 5e-8, which is below the floor. Dividing by such a
    // length would not give a dependable axis.
    flat.c2 = math::Scale(flat.c2, 1e-7f);
    const xform squashed = math::XformFromMatrix(flat);
    EXPECT_NEAR(0.0f, squashed.s.z, 1e-6f);
    // The x and y columns are intact, and their cross product gives back the z axis, so the full
    // rotation survives.
    ExpectRotationNear(x.q, squashed.q, 1e-5f);
}
} // namespace
