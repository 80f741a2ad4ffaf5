/*
 * Checks blend tree evaluation at two levels: the weight functions called straight on hand-built
 * tables, and whole trees run through EvaluateBlendTree. TreeFixture stores the nodes and tables
 * and ties them together with pointers, so a tree must be complete and linked before it is
 * evaluated. BlendTreeTest supplies the float parameters, the clips and the one leaf list and
 * workspace that evaluations within a test share. Results are read from that leaf list: clip,
 * weight, speed factor, ordinal and the blended duration. The last test feeds seeded random trees
 * through the same path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <vector>

#include "Runtime/Animation/Pelorin/BlendTree.h"
#include "Runtime/Animation/Pelorin/Memory.h"

namespace
{
using namespace pelorin;

// Trees built in code: every record and array lives in the fixture's stable storage.
struct TreeFixture
{
    // These are deques because emplace_back on a deque leaves existing elements where they are.
    // The references handed out by Leaf, Inner and Layout, and the pointers stored in the records,
    // would dangle if a vector regrew.
    std::deque<BlendNode> nodes;
    std::deque<std::vector<uint32_t>> indexArrays;
    std::deque<std::vector<float>> floatArrays;
    std::deque<std::vector<float2>> pairArrays;
    std::deque<Blend1DThresholds> thresholds;
    std::deque<Blend2DLayout> layouts;
    std::deque<std::vector<NeighbourList>> neighbourArrays;
    std::deque<BlendDirectParameters> directs;
    std::vector<OffsetPtr<BlendNode>> nodePointers;
    BlendTreeNodeSet tree;

    template <class T>
    static void Point(BlobArray<T>& array, std::vector<T>& values)
    {
        // The array borrows the vector's storage and takes its size as it is now. The vector must
        // outlive the array and must not grow afterwards; an empty one gives count 0 and a null
        // pointer.
        array.count = static_cast<uint32_t>(values.size());
        array.data.Set(values.empty() ? nullptr : values.data());
    }

    // A node's index is its place in creation order, and child lists refer to that index. With an
    // Inner first and two leaves after it, the leaves are children 1 and 2. The clip number is an
    // index into the test's clip table.
    BlendNode& Leaf(int32_t clip, float durationFactor = 1.0f)
    {
        BlendNode& node = nodes.emplace_back();
        node.clipIndex = clip;
        node.durationFactor = durationFactor;
        return node;
    }
    // The child indices may name nodes that are created later, or that never exist; nothing is
    // checked here.
    BlendNode& Inner(int32_t type, uint32_t parameter, uint32_t parameterY, std::vector<uint32_t> children)
    {
        BlendNode& node = nodes.emplace_back();
        node.blendType = type;
        node.parameterID = parameter;
        node.parameterYID = parameterY;
        // The list is moved into the fixture before it is pointed at, because the parameter itself
        // is gone when the function returns.
        Point(node.childIndices, indexArrays.emplace_back(std::move(children)));
        return node;
    }
    void Thresholds(BlendNode& node, std::vector<float> values)
    {
        Point(thresholds.emplace_back().values, floatArrays.emplace_back(std::move(values)));
        node.thresholds.Set(&thresholds.back());
    }
    Blend2DLayout& Layout(BlendNode& node, std::vector<float2> positions)
    {
        Blend2DLayout& layout = layouts.emplace_back();
        // Taken now because positions is moved from further down, while n is still needed for the
        // table sizes.
        const size_t n = positions.size();
        std::vector<float> magnitudes;
        for (const float2& p : positions)
            magnitudes.push_back(std::sqrt(p.x * p.x + p.y * p.y));
        // Pair (i, j): the vector from child i to child j and the inverse of its squared
        // length; every child's neighbours are all the others.
        std::vector<float2> pairs(n * n);
        std::vector<float> scales(n * n, 0.0f);
        std::vector<NeighbourList>& lists = neighbourArrays.emplace_back(n);
        for (size_t i = 0; i < n; ++i)
        {
            // Filled completely before Point is called on it, since push_back may move the
            // vector's storage.
            std::vector<uint32_t>& neighbours = indexArrays.emplace_back();
            for (size_t j = 0; j < n; ++j)
            {
                const float2 v{positions[j].x - positions[i].x, positions[j].y - positions[i].y};
                // The row is the target child j and the column the source child i. For positions
                // (0,0), (1,0), (0,1), the pair i = 1, j = 2 has the vector (-1, 1) in slot 2 * 3
                // + 1 = 7.
                pairs[j * n + i] = v;
                const float squared = v.x * v.x + v.y * v.y;
                // A child paired with itself, or with another at the same position, has length 0;
                // it gets 0 instead of a division by zero. The vector (-1, 1) has squared length 2
                // and so gets 0.5.
                scales[j * n + i] = squared > 0.0f ? 1.0f / squared : 0.0f;
                if (j != i)
                    neighbours.push_back(static_cast<uint32_t>(j));
            }
            Point(lists[i].neighbours, neighbours);
        }
        // The moves come last because the magnitudes and pair tables above are computed from
        // positions.
        Point(layout.positions, pairArrays.emplace_back(std::move(positions)));
        Point(layout.magnitudes, floatArrays.emplace_back(std::move(magnitudes)));
        Point(layout.pairVectors, pairArrays.emplace_back(std::move(pairs)));
        Point(layout.pairInverseScales, floatArrays.emplace_back(std::move(scales)));
        Point(layout.neighbourLists, lists);
        node.layout2D.Set(&layout);
        // Returned writable so that a test can replace pair data or shorten a table after it is
        // built.
        return layout;
    }
    // The IDs pair up with the node's children by position: the first ID's parameter is the first
    // child's weight.
    void Direct(BlendNode& node, std::vector<uint32_t> ids, bool normalize)
    {
        BlendDirectParameters& direct = directs.emplace_back();
        Point(direct.parameterIDs, indexArrays.emplace_back(std::move(ids)));
        direct.normalize = normalize;
        node.directParameters.Set(&direct);
    }
    // Call once all nodes exist, in array order.
    void Link()
    {
        // Sized in full before the pointers are set, so that the tree's array refers to storage
        // that no longer moves.
        nodePointers.resize(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
            nodePointers[i].Set(&nodes[i]);
        Point(tree.nodes, nodePointers);
    }
};

// Float parameters with IDs 1, 2, 3 (slots 0, 1, 2).
class BlendTreeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // m_Constant points into this vector, so it must keep its size for the rest of the test.
        m_Entries = {{1, 0, kValueFloat, 0}, {2, 0, kValueFloat, 1}, {3, 0, kValueFloat, 2}};
        m_Constant.m_ValueArray.count = 3;
        m_Constant.m_ValueArray.data.Set(m_Entries.data());
        m_Values = CreateValueArray(m_Constant, m_Allocator);
        m_Leaves = CreateBlendTreeLeafList(8, m_Allocator);
        m_Workspace = CreateBlendTreeWorkspace(16, m_Allocator);
        m_Clip.m_StartTime = 0.0f;
        // Start 0 and stop 2 give the length of 2 that the expected durations are computed from.
        m_Clip.m_StopTime = 2.0f;
        // Clips 0, 1 and 3 share one record, and index 2 is deliberately a null entry.
        m_Clips = {&m_Clip, &m_Clip, nullptr, &m_Clip};
    }
    void TearDown() override
    {
        DestroyBlendTreeWorkspace(m_Workspace, m_Allocator);
        DestroyBlendTreeLeafList(m_Leaves, m_Allocator);
        DestroyValueArray(m_Values, m_Allocator);
    }
    // Takes the slot, not the ID: the parameter with ID 1 is slot 0.
    void SetParameter(uint32_t slot, float value) { m_Values->m_FloatValues.Get()[slot] = value; }
    // The fixture must have been linked. Each call writes to the same leaf list, so read the
    // results of one evaluation before starting the next.
    void Evaluate(const TreeFixture& fixture)
    {
        EvaluateBlendTree(fixture.tree, BlendTreeParameterSource{&m_Constant, m_Values}, *m_Leaves, *m_Workspace,
                          BlendTreeClipSet{m_Clips.data(), static_cast<uint32_t>(m_Clips.size())});
    }

    memory::PelorinAllocator m_Allocator{kMemAnimation};
    std::vector<ValueConstant> m_Entries;
    ValueArrayConstant m_Constant;
    ValueArray* m_Values = nullptr;
    BlendTreeLeafList* m_Leaves = nullptr;
    BlendTreeWorkspace* m_Workspace = nullptr;
    ClipMuscleConstant m_Clip;
    std::vector<const ClipMuscleConstant*> m_Clips;
};

TEST(BlendWeightsTest, OneDimensionalThresholds)
{
    struct Case
    {
        std::vector<float> thresholds;
        float x;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {{0.0f, 1.0f, 2.0f}, -5.0f, {1, 0, 0}},
        {{0.0f, 1.0f, 2.0f}, 1.0f, {0, 1, 0}},
        {{0.0f, 1.0f, 2.0f}, 1.25f, {0, 0.75f, 0.25f}},
        {{0.0f, 1.0f, 2.0f}, 9.0f, {0, 0, 1}},
        {{0.0f, 1.0f, 1.0f}, 1.0f, {0, 1, 1}}, // equal thresholds both weigh 1
    };
    for (const Case& c : cases)
    {
        std::vector<float> values = c.thresholds;
        Blend1DThresholds thresholds;
        TreeFixture::Point(thresholds.values, values);
        // Starts at -1, which is not an expected weight, so a child that is never written fails
        // the comparison.
        std::vector<float> out(values.size(), -1.0f);
        // Inputs outside the thresholds give the end child everything. Between two thresholds the
        // share is linear: 1.25 lies a quarter of the way from 1 to 2, so the upper child gets
        // 0.25 and the lower 0.75.
        Weights1D(thresholds, out.data(), c.x);
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ(c.weights[i], out[i]) << c.x << " child " << i;
    }
}

TEST(BlendWeightsTest, SimpleDirectional)
{
    TreeFixture f;
    BlendNode& node = f.Inner(kBlend2DSimpleDirectional, 1, 2, {});
    const Blend2DLayout& layout = f.Layout(node, {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    float out[5];
    WeightsSimpleDirectional2D(layout, out, 0.0f, 0.0f);
    EXPECT_EQ(1.0f, out[0]);
    // (0.5, 0.5) is the midpoint of the line between children 1 and 2, so they take half each and
    // nothing is left for the centre child.
    WeightsSimpleDirectional2D(layout, out, 0.5f, 0.5f);
    EXPECT_NEAR(0.0f, out[0], 1e-6f);
    EXPECT_NEAR(0.5f, out[1], 1e-6f);
    EXPECT_NEAR(0.5f, out[2], 1e-6f);
    // A quarter of the way out to child 1, which gets 0.25; the centre child takes the remaining
    // 0.75.
    WeightsSimpleDirectional2D(layout, out, 0.25f, 0.0f);
    EXPECT_NEAR(0.75f, out[0], 1e-6f);
    EXPECT_NEAR(0.25f, out[1], 1e-6f);

    TreeFixture twice;
    BlendNode& doubled = twice.Inner(kBlend2DSimpleDirectional, 1, 2, {});
    const Blend2DLayout& twoCentres = twice.Layout(doubled, {{0, 0}, {1, 0}, {0, 0}});
    // Preset to 9 so that a sum of 0 shows the weights were cleared, not just left alone.
    float three[3] = {9, 9, 9};
    WeightsSimpleDirectional2D(twoCentres, three, 0.5f, 0.5f);
    EXPECT_EQ(0.0f, three[0] + three[1] + three[2]) << "two centre children: nothing";
}

TEST(BlendWeightsTest, FreeformCartesianOnAChildGivesItAll)
{
    TreeFixture f;
    BlendNode& node = f.Inner(kBlend2DFreeformCartesian, 1, 2, {});
    const Blend2DLayout& layout = f.Layout(node, {{0, 0}, {1, 0}, {0, 1}});
    float out[3];
    float2 scratch[3];
    WeightsFreeformCartesian2D(layout, out, scratch, 1.0f, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, out[1]);
    EXPECT_FLOAT_EQ(0.0f, out[0]);
    EXPECT_FLOAT_EQ(0.0f, out[2]);
    WeightsFreeformCartesian2D(layout, out, scratch, 0.25f, 0.25f);
    // Away from the children only the sum is checked: the weights must still add up to 1.
    EXPECT_NEAR(1.0f, out[0] + out[1] + out[2], 1e-6f);

    // Freeform directional over four children on the unit circle, the pair data holding
    // the angle from child i to child j (wrapped into a half turn either way) and no
    // magnitude difference: an input on a child's own direction gives it everything.
    TreeFixture d;
    BlendNode& directional = d.Inner(kBlend2DFreeformDirectional, 1, 2, {});
    Blend2DLayout& polar = d.Layout(directional, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}});
    const float angles[4] = {0.0f, 0.5f * float(M_PI), float(M_PI), 1.5f * float(M_PI)};
    for (uint32_t i = 0; i < 4; ++i)
    {
        for (uint32_t j = 0; j < 4; ++j)
        {
            // The remainder falls between minus and plus a half turn. From child 0 at angle 0 to
            // child 3 at 1.5 pi it gives -0.5 pi, the short way round. This overwrites the plain
            // position differences that Layout stored.
            float delta = std::remainder(angles[j] - angles[i], 2.0f * float(M_PI));
            polar.pairVectors.begin()[j * 4 + i] = float2{delta, 0.0f};
            polar.pairInverseScales.begin()[j * 4 + i] = 0.0f;
        }
    }
    float w[4];
    float2 pairScratch[4];
    // Twice as far out as child 0 but in the same direction, so distance does not take weight from
    // it.
    WeightsFreeformDirectional2D(polar, w, pairScratch, 2.0f, 0.0f);
    EXPECT_NEAR(1.0f, w[0], 1e-5f);
    EXPECT_NEAR(0.0f, w[1] + w[2] + w[3], 1e-5f);
    // The direction is 45 degrees, halfway between child 0 and child 1, so they share equally.
    WeightsFreeformDirectional2D(polar, w, pairScratch, 1.0f, 1.0f);
    EXPECT_NEAR(0.5f, w[0], 1e-4f);
    EXPECT_NEAR(0.5f, w[1], 1e-4f);
}

TEST_F(BlendTreeTest, OneDimensionalTreeWritesItsLeavesAndDuration)
{
    TreeFixture f;
    BlendNode& root = f.Inner(kBlend1D, 1, 0, {1, 2, 3});
    f.Thresholds(root, {0.0f, 1.0f, 2.0f});
    f.Leaf(0, 1.0f).mirror = true;
    f.Leaf(1, 2.0f);
    f.Leaf(3, 0.0f);
    f.Link();
    // Halfway between thresholds 0 and 1: the first two leaves weigh 0.5 each and the third 0.
    SetParameter(0, 0.5f);
    Evaluate(f);
    ASSERT_EQ(0, m_Leaves->leaves[0].clipIndex);
    EXPECT_FLOAT_EQ(0.5f, m_Leaves->leaves[0].weight);
    EXPECT_TRUE(m_Leaves->leaves[0].mirror);
    EXPECT_EQ(0, m_Leaves->leaves[0].leafOrdinal);
    EXPECT_EQ(1, m_Leaves->leaves[1].clipIndex);
    // The speed factor is the inverse of the duration factor: 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, m_Leaves->leaves[1].speedFactor);
    EXPECT_EQ(1, m_Leaves->leaves[1].leafOrdinal);
    // A clip index of -1 marks the end of the listed leaves.
    EXPECT_EQ(-1, m_Leaves->leaves[2].clipIndex) << "a leaf of weight 0 is not listed";
    // Each leaf adds clip length * duration factor * weight: 2 * 1 * 0.5 + 2 * 2 * 0.5 = 3.
    EXPECT_FLOAT_EQ(2.0f * 1.0f * 0.5f + 2.0f * 2.0f * 0.5f, m_Leaves->duration);

    SetParameter(0, 2.0f);
    Evaluate(f);
    EXPECT_EQ(3, m_Leaves->leaves[0].clipIndex);
    // The ordinal is the leaf's place among the tree's leaves, not in the list: the third leaf is
    // listed first here yet keeps ordinal 2.
    EXPECT_EQ(2, m_Leaves->leaves[0].leafOrdinal) << "leaves of weight 0 still count";
    EXPECT_FLOAT_EQ(1.0f, m_Leaves->leaves[0].speedFactor) << "a factor of 0 plays at speed 1";
}

TEST_F(BlendTreeTest, DirectWeightsAndDurations)
{
    struct Case
    {
        float a, b;
        bool normalize;
        float wa, wb;
    };
    // Normalising divides by the total only when that exceeds 1: 0.5 + 0.8 = 1.3 is scaled down. A
    // negative parameter counts in the total but its own leaf ends up with weight 0.
    const Case cases[] = {{0.5f, 0.8f, true, 0.5f / 1.3f, 0.8f / 1.3f},
                          {0.5f, 0.8f, false, 0.5f, 0.8f},
                          // -0.4 lowers the total to 0.8: no normalisation.
                          {-0.4f, 1.2f, true, 0.0f, 1.2f}};
    for (const Case& c : cases)
    {
        TreeFixture f;
        BlendNode& root = f.Inner(kBlendDirect, 0, 0, {1, 2});
        f.Direct(root, {1, 2}, c.normalize);
        f.Leaf(0);
        f.Leaf(1);
        f.Link();
        SetParameter(0, c.a);
        SetParameter(1, c.b);
        Evaluate(f);
        // Leaves of weight 0 are not listed, so the second child's leaf can be first in the list,
        // as in the case with -0.4. The clip index tells which leaf an entry is.
        const float first = m_Leaves->leaves[0].clipIndex == 0 ? m_Leaves->leaves[0].weight : 0.0f;
        const float second = m_Leaves->leaves[0].clipIndex == 1 ? m_Leaves->leaves[0].weight : m_Leaves->leaves[1].weight;
        EXPECT_NEAR(c.wa, first, 1e-5f) << c.a;
        EXPECT_NEAR(c.wb, second, 1e-5f) << c.b;
    }

    // Every leaf at weight 0: nothing listed, duration 1. One leaf of weight 0.5, length
    // 2, factor 1: duration (2 * 0.5) / 0.5.
    TreeFixture f;
    BlendNode& root = f.Inner(kBlendDirect, 0, 0, {1, 2});
    f.Direct(root, {1, 2}, false);
    f.Leaf(0);
    // Clip 2 is the null entry; this leaf's parameter stays 0 in both evaluations, so it is never
    // listed.
    f.Leaf(2);
    f.Link();
    SetParameter(0, 0.0f);
    SetParameter(1, 0.0f);
    Evaluate(f);
    EXPECT_EQ(-1, m_Leaves->leaves[0].clipIndex);
    EXPECT_EQ(1.0f, m_Leaves->duration);
    SetParameter(0, 0.5f);
    Evaluate(f);
    EXPECT_FLOAT_EQ(2.0f, m_Leaves->duration);
}

TEST_F(BlendTreeTest, MissingParameterKeepsTheScratchAndBrokenIndicesAreNotFollowed)
{
    TreeFixture f;
    // No parameter has ID 99. Of the children, 1 is the leaf, 0 is the root itself, which would
    // loop, and 42 is past the two nodes.
    BlendNode& root = f.Inner(kBlend1D, 99, 0, {1, 0, 42});
    f.Thresholds(root, {0.0f, 1.0f, 2.0f});
    f.Leaf(0);
    f.Link();
    // Must be set before evaluating: without an input value the root computes no weights, and its
    // first child takes whatever this slot holds.
    m_Workspace->childWeights[0] = 0.25f;
    Evaluate(f);
    EXPECT_EQ(0, m_Leaves->leaves[0].clipIndex);
    EXPECT_FLOAT_EQ(0.25f, m_Leaves->leaves[0].weight) << "the weight left in the workspace";
    EXPECT_EQ(-1, m_Leaves->leaves[1].clipIndex);

    // A layout whose tables are shorter than its children claim gives no weights.
    Blend2DLayout& broken = f.Layout(f.Inner(kBlend2DFreeformCartesian, 1, 2, {}), {{0, 0}, {1, 0}});
    // Two children need 2 * 2 = 4 pair entries, so 1 is too few. The node was added after Link,
    // which does not matter because only its layout is used.
    broken.pairVectors.count = 1;
    float out[2] = {7.0f, 7.0f};
    float2 scratch[2];
    WeightsFreeformCartesian2D(broken, out, scratch, 0.5f, 0.0f);
    // The preset 7 is still there, so the function gave up before writing a weight.
    EXPECT_EQ(7.0f, out[0]);
}
} // namespace

namespace
{
// Trees and layouts as controller data may carry them: any node kind, child indices
// anywhere (backwards, past the end), tables shorter than their children, neighbours that
// are not children. Evaluation stays within every array.
TEST_F(BlendTreeTest, ArbitraryTreesStayInBounds)
{
    // A fixed seed, so a failing round comes back when the same build runs again.
    std::mt19937 random(4242);
    for (int round = 0; round < 200; ++round)
    {
        TreeFixture f;
        const int nodeCount = 1 + static_cast<int>(random() % 10);
        for (int i = 0; i < nodeCount; ++i)
        {
            if (random() % 3 == 0)
            {
                // Clips run from -1 to 4, which takes in the null entry 2 and index 4, one past
                // the table. Duration factors run from -1 to 3, so zero and negative ones occur.
                f.Leaf(static_cast<int32_t>(random() % 6) - 1, static_cast<float>(random() % 5) - 1.0f);
                continue;
            }
            std::vector<uint32_t> children(random() % 5);
            // Indices go up to 13 while a tree has at most 10 nodes, so a child can be the node
            // itself, an earlier node or one past the end.
            for (uint32_t& child : children)
                child = static_cast<uint32_t>(random() % 14);
            // Parameter IDs run from 1 to 4, and 4 is not defined. Every inner node gets a layout,
            // thresholds and direct parameters whatever its type, with sizes drawn independently
            // of its child count.
            BlendNode& node = f.Inner(static_cast<int32_t>(random() % 6), 1 + random() % 4, 1 + random() % 4, children);
            std::vector<float2> positions(random() % 5);
            // Coordinates are whole numbers from -2 to 2, so children often share a position and
            // have inverse scale 0.
            for (float2& p : positions)
                p = float2{static_cast<float>(static_cast<int>(random() % 5) - 2), static_cast<float>(static_cast<int>(random() % 5) - 2)};
            Blend2DLayout& layout = f.Layout(node, positions);
            if (random() % 4 == 0 && layout.pairVectors.count > 0)
                --layout.pairVectors.count;
            // There are at most 4 positions, so 77 names no child. The inner check is needed
            // because a single position has no neighbours to overwrite.
            if (random() % 4 == 0 && layout.neighbourLists.count > 0 && layout.neighbourLists.begin()[0].neighbours.count > 0)
                layout.neighbourLists.begin()[0].neighbours.begin()[0] = 77;
            std::vector<float> thresholds(random() % 5);
            // Left unsorted and with possible repeats, from -3 to 3.
            for (float& t : thresholds)
                t = static_cast<float>(random() % 7) - 3.0f;
            f.Thresholds(node, thresholds);
            std::vector<uint32_t> ids(random() % 5);
            for (uint32_t& id : ids)
                id = random() % 5 == 0 ? UINT32_MAX : 1 + random() % 4;
            f.Direct(node, ids, random() % 2 == 0);
        }
        f.Link();
        // Steps of 0.5 from -2 to 2 land exactly on positions and thresholds as well as between
        // them.
        SetParameter(0, static_cast<float>(random() % 9) * 0.5f - 2.0f);
        SetParameter(1, static_cast<float>(random() % 9) * 0.5f - 2.0f);
        SetParameter(2, static_cast<float>(random() % 9) * 0.25f - 1.0f);
        Evaluate(f);
        // Only leaves that carry weight are listed, each naming a leaf node's clip.
        for (uint32_t k = 0; k < m_Leaves->capacity && m_Leaves->leaves[k].clipIndex != -1; ++k)
            EXPECT_GT(m_Leaves->leaves[k].weight, 0.0f);
    }
}
} // namespace
