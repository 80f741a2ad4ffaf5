/*
 * Checks node lookup, pose chains, copies, muscle values and the fast math functions on small
 * skeletons built in code. Each skeleton points into vectors owned by its fixture, while the poses
 * belong to the test class, which destroys them after the test body. Most tests set local
 * transforms, run a global or local pass and compare with results worked out by hand. The later
 * skeleton tests feed in parents, axes and node indices that are out of range, and poses of a
 * different size.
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

// A skeleton built in code: its arrays live in the fixture.
struct SkeletonFixture
{
    std::vector<SkeletonNode> nodes;
    std::vector<uint32_t> ids;
    std::vector<BoneAxes> axes;
    Skeleton skeleton;

    // The vectors are moved into the members before the body takes their addresses, so the
    // skeleton points at the fixture's own storage. The count comes from the nodes alone, so there
    // must be at least as many IDs as nodes.
    SkeletonFixture(std::vector<SkeletonNode> n, std::vector<uint32_t> i, std::vector<BoneAxes> a = {})
        : nodes(std::move(n)), ids(std::move(i)), axes(std::move(a))
    {
        skeleton.m_Count = static_cast<uint32_t>(nodes.size());
        skeleton.m_Node.Set(nodes.data());
        skeleton.m_ID.Set(ids.data());
        skeleton.m_AxesCount = static_cast<uint32_t>(axes.size());
        skeleton.m_AxesArray.Set(axes.empty() ? nullptr : axes.data());
    }
    // The skeleton's pointers were set for this object's vectors; a copy would have vectors of its
    // own that its skeleton was never set to.
    SkeletonFixture(const SkeletonFixture&) = delete;
};

// The limits differ between the negative and positive side of y and z, so a mix-up of the two
// sides shows in the results. The y range, -0.5 to 0, leaves no room at all on the positive side.
BoneAxes MakeAxes(int32_t kind, float4 pre = math::QuatIdentity(), float4 post = math::QuatIdentity())
{
    BoneAxes axes{};
    axes.m_PreQ = pre;
    axes.m_PostQ = post;
    axes.m_Sgn = float4{1, 1, 1, 1};
    axes.m_LimitMin = float4{-1.0f, -0.5f, -1.2f, 0};
    axes.m_LimitMax = float4{1.0f, 0.0f, 0.8f, 0};
    axes.m_Type = kind;
    return axes;
}

void ExpectNear(const float4& expected, const float4& actual, float tolerance = 1e-4f)
{
    pelorin_test::ExpectFloat4Near(expected, actual, tolerance);
}

// Owns the poses of a test, so a test body can create them freely and return early on a failed
// assertion without leaking them.
class SkeletonTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (SkeletonPose* pose : m_Poses)
            DestroySkeletonPose(pose, m_Allocator);
    }
    // The returned reference stays valid when more poses are added, since growing the vector moves
    // only the pointers, not the poses.
    SkeletonPose& Pose(const Skeleton& skeleton)
    {
        m_Poses.push_back(CreateSkeletonPose(skeleton, m_Allocator));
        return *m_Poses.back();
    }

    memory::PelorinAllocator m_Allocator{kMemAnimation};
    std::vector<SkeletonPose*> m_Poses;
};

TEST_F(SkeletonTest, NodeLookupAndMaps)
{
    SkeletonFixture a({{-1, -1}, {0, -1}, {1, -1}}, {10, 20, 30});
    SkeletonFixture b({{-1, -1}, {0, -1}, {0, -1}, {2, -1}}, {30, 10, 99, 10});
    EXPECT_EQ(2, FindSkeletonNode(a.skeleton, 30));
    EXPECT_EQ(-1, FindSkeletonNode(a.skeleton, 31));
    int32_t map[3];
    // The map has one entry per node of a, holding the index in b of the same ID. ID 10 occurs in
    // b at 1 and 3 and maps to 1; ID 20 is missing there and gives -1.
    BuildSkeletonNodeMap(map, a.skeleton, b.skeleton);
    EXPECT_EQ(1, map[0]) << "the first node with the ID";
    EXPECT_EQ(-1, map[1]);
    EXPECT_EQ(0, map[2]);
    int32_t inverse[4];
    // The inverse has one entry per node of b. It follows the map and not the IDs, so node 3 of b
    // gets -1 although its ID 10 also occurs in a.
    InvertSkeletonNodeMap(inverse, map, a.skeleton, b.skeleton);
    EXPECT_EQ(2, inverse[0]);
    EXPECT_EQ(0, inverse[1]);
    EXPECT_EQ(-1, inverse[2]);
    EXPECT_EQ(-1, inverse[3]);
}

TEST_F(SkeletonTest, GlobalAndLocalChainsInvertEachOther)
{
    SkeletonFixture chain({{-1, -1}, {0, -1}, {1, -1}}, {1, 2, 3});
    SkeletonPose& local = Pose(chain.skeleton);
    SkeletonPose& global = Pose(chain.skeleton);
    // The square root of one half is both the sine and the cosine of 45 degrees, the half angle of
    // a 90 degree turn.
    const float h = std::sqrt(0.5f);
    local.m_X.Get()[0].t = float4{1, 0, 0, 0};
    local.m_X.Get()[0].q = float4{0, 0, h, h}; // 90 degrees about z
    local.m_X.Get()[1].t = float4{1, 0, 0, 0};
    local.m_X.Get()[1].s = float4{2, 2, 2, 1};
    local.m_X.Get()[2].t = float4{1, 0, 0, 0};
    SkeletonPoseComputeGlobal(chain.skeleton, local, global);
    // The root turns the offset (1, 0, 0) into (0, 1, 0) and adds its own position (1, 0, 0).
    ExpectNear(float4{1, 1, 0, 0}, global.m_X.Get()[1].t);
    // The parent's scale stretches the child's offset.
    ExpectNear(float4{1, 3, 0, 0}, global.m_X.Get()[2].t);

    SkeletonPose& back = Pose(chain.skeleton);
    SkeletonPoseComputeLocalChain(chain.skeleton, global, back, 2, 0);
    for (int i = 0; i < 3; ++i)
    {
        ExpectNear(local.m_X.Get()[i].t, back.m_X.Get()[i].t);
        // Quaternions are compared component by component here, so the sign has to come back as
        // well as the rotation.
        ExpectNear(local.m_X.Get()[i].q, back.m_X.Get()[i].q);
    }

    // A chain from node 1 leaves the root's global transform as it was.
    SkeletonPose& partial = Pose(chain.skeleton);
    partial.m_X.Get()[0].t = float4{100, 0, 0, 0};
    SkeletonPoseComputeGlobalChain(chain.skeleton, local, partial, 2, 1);
    ExpectNear(float4{100, 0, 0, 0}, partial.m_X.Get()[0].t);
    // Node 1 lands at 100 + 1 = 101, and its scale of 2 stretches node 2's offset of 1 to 2, which
    // gives 103. The root's local translation plays no part.
    ExpectNear(float4{103, 0, 0, 0}, partial.m_X.Get()[2].t);
    // The root's chain refreshes only the root.
    SkeletonPoseComputeGlobalChain(chain.skeleton, local, partial, 0, 0);
    ExpectNear(float4{1, 0, 0, 0}, partial.m_X.Get()[0].t);
    // Node 2 keeps the position it got from the old root: a chain call does not update nodes below
    // its end.
    ExpectNear(float4{103, 0, 0, 0}, partial.m_X.Get()[2].t);
}

TEST_F(SkeletonTest, CopiesTakeTheCommonPrefix)
{
    SkeletonFixture small({{-1, -1}}, {1});
    SkeletonFixture large({{-1, -1}, {0, -1}}, {1, 2});
    SkeletonPose& a = Pose(small.skeleton);
    SkeletonPose& b = Pose(large.skeleton);
    a.m_X.Get()[0].t = float4{5, 0, 0, 0};
    b.m_X.Get()[1].t = float4{7, 0, 0, 0};
    // The source has one node and the target two, so only node 0 is copied and node 1 keeps its 7.
    SkeletonPoseCopy(a, b);
    EXPECT_EQ(5.0f, b.m_X.Get()[0].t.x);
    EXPECT_EQ(7.0f, b.m_X.Get()[1].t.x);
    const int32_t index[] = {1};
    // The index list names target nodes: source entry 0 is written to node 1 of b.
    SkeletonPoseCopyToIndices(a, b, 1, index);
    EXPECT_EQ(5.0f, b.m_X.Get()[1].t.x);
    // Index 9 lies past the two nodes of b, so the transform has no place to go.
    const int32_t outside[] = {9};
    SkeletonPoseCopyToIndices(a, b, 1, outside);
}

TEST_F(SkeletonTest, MusclesRoundTripThroughTheBoneAxes)
{
    const float4 pre = math::Normalize4(float4{0.1f, 0.2f, 0.0f, 0.95f});
    const float4 post = math::Normalize4(float4{0.0f, -0.1f, 0.3f, 0.9f});
    for (const int32_t kind : {kAxesCombined, kAxesSwingAfterTwist, kAxesTwistAfterSwing})
    {
        SkeletonFixture bone({{-1, -1}, {0, 0}}, {1, 2}, {MakeAxes(kind, pre, post)});
        SkeletonPose& local = Pose(bone.skeleton);
        SkeletonSetDoF(bone.skeleton, local, float4{}, 1);
        // With all muscles at zero the bone rests at pre times the conjugate of post, for each of
        // the three kinds.
        ExpectNear(math::Normalize4(math::QuatMul(pre, math::QuatConj(post))), local.m_X.Get()[1].q);

        // The y value has to be negative to survive the round trip: the positive side of y has no
        // range, so a positive value could not be read back.
        const float4 muscles{0.5f, -0.75f, 0.25f, 0.0f};
        SkeletonSetDoF(bone.skeleton, local, muscles, 1);
        const float4 read = SkeletonGetDoF(bone.skeleton, local, 1);
        EXPECT_NEAR(muscles.x, read.x, 2e-3f) << kind;
        EXPECT_NEAR(muscles.y, read.y, 2e-3f) << kind;
        EXPECT_NEAR(muscles.z, read.z, 2e-3f) << kind;

        // The y limit maximum is 0: a positive y muscle adds no rotation.
        SkeletonSetDoF(bone.skeleton, local, float4{0, 1, 0, 0}, 1);
        ExpectNear(math::Normalize4(math::QuatMul(pre, math::QuatConj(post))), local.m_X.Get()[1].q);
    }
    SkeletonFixture euler({{-1, 0}}, {1}, {MakeAxes(kAxesEuler)});
    SkeletonPose& pose = Pose(euler.skeleton);
    SkeletonSetDoF(euler.skeleton, pose, float4{0.3f, -0.2f, 0.5f, 0}, 0);
    ExpectNear(float4{0.3f, -0.2f, 0.5f, 0}, SkeletonGetDoF(euler.skeleton, pose, 0), 2e-3f);
}

TEST_F(SkeletonTest, BrokenSkeletonsAreReadSafely)
{
    // A parent after its child, a parent outside the nodes, axes outside the axes.
    SkeletonFixture broken({{-1, 5}, {2, -1}, {40, 0}}, {1, 2, 3}, {MakeAxes(kAxesCombined)});
    // A parent index that does not come before the child, or lies outside the nodes, reads as -1,
    // so the node is treated as a root.
    EXPECT_EQ(-1, SkeletonParent(broken.skeleton, 1));
    EXPECT_EQ(-1, SkeletonParent(broken.skeleton, 2));
    EXPECT_EQ(nullptr, SkeletonAxes(broken.skeleton, 0));
    EXPECT_NE(nullptr, SkeletonAxes(broken.skeleton, 2));
    SkeletonPose& local = Pose(broken.skeleton);
    SkeletonPose& global = Pose(broken.skeleton);
    SkeletonPoseComputeGlobal(broken.skeleton, local, global);
    // Node 2 counts as a root, so walking up from it never meets the ancestor 0; the walk has to
    // end at the missing parent.
    SkeletonPoseComputeGlobalChain(broken.skeleton, local, global, 2, 0);
    // Node 7 does not exist in this three-node skeleton.
    SkeletonPoseComputeLocalChain(broken.skeleton, global, local, 7, 0);
    SkeletonSetDoF(broken.skeleton, local, float4{1, 1, 1, 0}, 0);
    // A node without valid axes is left alone.
    ExpectNear(math::QuatIdentity(), local.m_X.Get()[0].q);
    // A node index outside the skeleton reads as zero muscles.
    ExpectNear(float4{}, SkeletonGetDoF(broken.skeleton, local, 9));
}

TEST(PelorinFastMathTest, PolynomialsFollowTheirFunctions)
{
    // The argument counts full turns, so 0.25 is 90 degrees, and the range covers two turns each
    // way to exercise the wrapping. The step is a power of two, so the sum stays exact and the
    // loop reaches 2.0.
    for (float turns = -2.0f; turns <= 2.0f; turns += 0.0625f)
    {
        EXPECT_NEAR(std::cos(2.0 * M_PI * turns), math::FastCosTurns(turns), 1e-3) << turns;
        EXPECT_NEAR(std::sin(2.0 * M_PI * turns), math::FastSinTurns(turns), 1e-3) << turns;
    }
    // The exact step of 1/8 makes the loop include both ends, where the slope of the arcsine is
    // infinite and a polynomial has most trouble following it.
    for (float x = -1.0f; x <= 1.0f; x += 0.125f)
        EXPECT_NEAR(std::asin(x), math::FastAsin(x), 1e-3) << x;
    // The arctangent is only meant near 0: about five thousandths off within one half.
    for (float x = -0.5f; x <= 0.5f; x += 0.125f)
        EXPECT_NEAR(std::atan(x), math::FastAtanNearZero(x), 6e-3) << x;
    // Pins the polynomial itself: at 0.5 it gives about 0.4616, while the true arctangent is about
    // 0.4636.
    EXPECT_FLOAT_EQ(0.5f * (0.97056276f - 0.18951416f * 0.25f), math::FastAtanNearZero(0.5f));
}
} // namespace

namespace
{
// Skeletons as avatar data may carry them: parents anywhere, axes indices anywhere, poses
// of other sizes. Every operation stays within its arrays.
TEST_F(SkeletonTest, ArbitrarySkeletonsStayInBounds)
{
    // Nothing is compared in these rounds; a round passes once its calls have returned. The poses
    // of all rounds stay allocated until TearDown.
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round)
    {
        // Counts run from 0 to 7, so skeletons without nodes occur too.
        const int count = static_cast<int>(random() % 8);
        std::vector<SkeletonNode> nodes(count);
        std::vector<uint32_t> ids(count);
        for (int i = 0; i < count; ++i)
        {
            // Parents range from -2 to 9 and axes indices from -2 to 3, while there are at most 7
            // nodes and 2 axes. The cast comes before the subtraction because the generator's
            // numbers are unsigned, and 0 - 2 would wrap round.
            nodes[i] = SkeletonNode{static_cast<int32_t>(random() % 12) - 2, static_cast<int32_t>(random() % 6) - 2};
            ids[i] = random() % 4;
        }
        std::vector<BoneAxes> axes(random() % 3, MakeAxes(static_cast<int32_t>(random() % 5)));
        SkeletonFixture skeleton(nodes, ids, axes);
        SkeletonFixture other({{-1, -1}, {0, -1}}, {1, 2});
        SkeletonPose& local = Pose(skeleton.skeleton);
        SkeletonPose& global = Pose(other.skeleton); // another size on purpose
        SkeletonPoseComputeGlobal(skeleton.skeleton, local, global);
        // Node and ancestor range from -1 to 8, which goes past both ends of the largest skeleton,
        // and the ancestor may well lie below the node.
        const int32_t node = static_cast<int32_t>(random() % 10) - 1;
        const int32_t ancestor = static_cast<int32_t>(random() % 10) - 1;
        SkeletonPoseComputeGlobalChain(skeleton.skeleton, local, global, node, ancestor);
        SkeletonPoseComputeLocalChain(skeleton.skeleton, global, local, node, ancestor);
        SkeletonPoseComputeGlobalRotationChain(skeleton.skeleton, local, global, node, ancestor);
        SkeletonPoseComputeLocalRotationChain(skeleton.skeleton, global, local, node, ancestor);
        // The muscles -2 and 7 lie outside the usual range of -1 to 1.
        SkeletonSetDoF(skeleton.skeleton, local, float4{0.5f, -2.0f, 7.0f, 0}, node);
        (void)SkeletonGetDoF(skeleton.skeleton, local, node);
        // The map needs one entry per node of the random skeleton, the inverse one for each of the
        // other skeleton's two nodes.
        std::vector<int32_t> map(count), inverse(2);
        BuildSkeletonNodeMap(map.data(), skeleton.skeleton, other.skeleton);
        InvertSkeletonNodeMap(inverse.data(), map.data(), skeleton.skeleton, other.skeleton);
    }
}
} // namespace
