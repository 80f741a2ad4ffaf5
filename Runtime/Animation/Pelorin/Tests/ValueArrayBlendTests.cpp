/*
 * Runs the blend kernels on records that hold a single slot of each kind, so the expected results
 * can be worked out by hand. Each test asks the fixture for arrays, masks and weights built from
 * one shared constant, calls a kernel and compares slot 0 of the kinds it cares about. The fixture
 * keeps every record it hands out and frees them after the test, so the bodies hold plain
 * references. Accumulation is tested as a sequence, with inputs first and the finishing call after
 * them, while layers, reference deltas and the quaternion maths are checked call by call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/ValueArrayBlend.h"
#include "Runtime/Animation/Pelorin/Tests/PelorinTestSupport.h"

namespace
{
using namespace pelorin;

// One value of every mixed kind (and a bool no kernel may touch), with the arrays, masks
// and weights of one call made from the same constant.
class BlendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The slot number is 0 in all six entries because each belongs to a different kind, and
        // slots are counted separately in each kind's array.
        m_Entries = {{1, 0, kValueInt, 0},        {2, 0, kValueFloat, 0}, {3, 0, kValuePosition, 0},
                     {4, 0, kValueQuaternion, 0}, {5, 0, kValueScale, 0}, {6, 0, kValueBool, 0}};
        m_Constant.m_ValueArray.count = static_cast<uint32_t>(m_Entries.size());
        // The constant refers to the vector's storage and does not own it, so m_Entries must not
        // grow or shrink after this line.
        m_Constant.m_ValueArray.data.Set(m_Entries.data());
    }
    void TearDown() override
    {
        // The records came from m_Allocator and go back to it here, while that member is still
        // alive.
        for (ValueArray* values : m_Arrays)
            DestroyValueArray(values, m_Allocator);
        for (ValueArrayMask* mask : m_Masks)
            DestroyValueArrayMask(mask, m_Allocator);
        for (ValueArrayWeight* weights : m_Weights)
            DestroyValueArrayWeight(weights, m_Allocator);
    }

    // Builds a record and sets slot 0 of each kind. The reference stays valid until TearDown, even
    // when more records are added, because the vector holds pointers and not the records
    // themselves.
    ValueArray& Values(int32_t integer, float f, float4 position, float4 rotation, float4 scale)
    {
        ValueArray* values = CreateValueArray(m_Constant, m_Allocator);
        m_Arrays.push_back(values);
        values->m_IntValues.Get()[0] = integer;
        values->m_FloatValues.Get()[0] = f;
        values->m_PositionValues.Get()[0] = position;
        values->m_QuaternionValues.Get()[0] = rotation;
        values->m_ScaleValues.Get()[0] = scale;
        // New bools start false, so true makes a kernel that cleared them visible.
        values->m_BoolValues.Get()[0] = true;
        return *values;
    }
    // An accumulator has to start from zero in every kind. A freshly created array would not do,
    // since its quaternion starts at w = 1 and its scale at 1, and both would leak into the sums.
    ValueArray& Zero() { return Values(0, 0.0f, float4{}, float4{}, float4{}); }
    ValueArrayMask& Mask(uint8_t value)
    {
        ValueArrayMask* mask = CreateValueArrayMask(m_Constant, m_Allocator);
        m_Masks.push_back(mask);
        // New masks are all 0, so the fill is what switches the slots on when value is 1.
        ValueArrayMaskFill(*mask, value);
        return *mask;
    }
    // The weights are left at the 0 they are created with, meaning that nothing has been
    // accumulated yet.
    ValueArrayWeight& Weights()
    {
        m_Weights.push_back(CreateValueArrayWeight(m_Constant, m_Allocator));
        return *m_Weights.back();
    }

    static void ExpectNear(const float4& expected, const float4& actual) { pelorin_test::ExpectFloat4Near(expected, actual); }

    memory::PelorinAllocator m_Allocator{kMemAnimation};
    std::vector<ValueConstant> m_Entries;
    ValueArrayConstant m_Constant;
    std::vector<ValueArray*> m_Arrays;
    std::vector<ValueArrayMask*> m_Masks;
    std::vector<ValueArrayWeight*> m_Weights;
};

// A quaternion stores the sine and cosine of half the angle. For 90 degrees both are those of 45
// degrees, about 0.7071.
const float kHalfSqrt2 = std::sqrt(0.5f);
const float4 kTurnZ{0.0f, 0.0f, kHalfSqrt2, kHalfSqrt2}; // 90 degrees about z

// An input of weight 0.25 leaves 0.75 for the defaults. The float becomes 1 + 6 = 7, the position
// takes 0.25 * 4 = 1 in x and 0.75 * 8 = 6 in y, and the scale is 0.5 + 0.75 = 1.25. With no
// defaults the weighted sum is left as it is.
TEST_F(BlendTest, OneQuarterInputIsCompletedByTheDefaults)
{
    const ValueArray& input = Values(7, 4.0f, float4{4, 0, 0, 0}, kTurnZ, float4{2, 2, 2, 2});
    const ValueArray& defaults = Values(1, 8.0f, float4{0, 8, 0, 0}, math::QuatIdentity(), float4{1, 1, 1, 1});
    for (const bool withDefaults : {true, false})
    {
        // Finishing writes into the accumulator, so each pass needs a new one, along with new
        // weights and a new touched mask.
        ValueArray& acc = Zero();
        ValueArrayWeight& weights = Weights();
        ValueArrayMask& touched = Mask(0);
        ValueArrayAccumulate(acc, weights, touched, input, Mask(1), 0.25f);
        ValueArrayAccumulateFinish(acc, touched, weights, withDefaults ? &defaults : nullptr);
        EXPECT_EQ(7, acc.m_IntValues.Get()[0]) << "integers are never completed";
        if (withDefaults)
        {
            EXPECT_FLOAT_EQ(0.25f * 4.0f + 0.75f * 8.0f, acc.m_FloatValues.Get()[0]);
            ExpectNear(float4{1, 6, 0, 0}, acc.m_PositionValues.Get()[0]);
            ExpectNear(float4{1.25f, 1.25f, 1.25f, 1.25f}, acc.m_ScaleValues.Get()[0]);
        }
        else
        {
            EXPECT_FLOAT_EQ(1.0f, acc.m_FloatValues.Get()[0]);
            ExpectNear(float4{1, 0, 0, 0}, acc.m_PositionValues.Get()[0]);
            // A quarter of a unit quaternion has length 0.25, so getting kTurnZ back shows that
            // the length was restored.
            ExpectNear(kTurnZ, acc.m_QuaternionValues.Get()[0]); // normalised even without defaults
        }
        EXPECT_TRUE(acc.m_BoolValues.Get()[0]) << "bools are outside every kernel";
    }
}

// Negating a quaternion gives the same rotation, yet 0.5 * q plus 0.5 * -q would be zero and have
// no direction left. The result must be q, so the second input has to be brought to the first
// one's sign before it is added.
TEST_F(BlendTest, IntegerTakesTheHeaviestInputAndOppositeQuaternionsAgree)
{
    ValueArray& acc = Zero();
    ValueArrayWeight& weights = Weights();
    ValueArrayMask& touched = Mask(0);
    const ValueArrayMask& all = Mask(1);
    const float4 q = kTurnZ;
    ValueArrayAccumulate(acc, weights, touched, Values(1, 0, float4{}, q, float4{}), all, 0.5f);
    ValueArrayAccumulate(acc, weights, touched, Values(2, 0, float4{}, math::Negate(q), float4{}), all, 0.5f);
    EXPECT_EQ(1, acc.m_IntValues.Get()[0]) << "the earliest of equal weights";
    ValueArrayAccumulateFinish(acc, touched, weights, nullptr);
    ExpectNear(q, acc.m_QuaternionValues.Get()[0]);
    // The weight 0.75 is greater than the earlier 0.5, so 3 replaces 1, even though the
    // accumulator has already been finished once.
    ValueArrayAccumulate(acc, weights, touched, Values(3, 0, float4{}, q, float4{}), all, 0.75f);
    EXPECT_EQ(3, acc.m_IntValues.Get()[0]);
}

// Covers the override layer at full and half weight, a second layer on top of the first, an
// additive layer of weight 0, and a layer whose own mask is empty.
TEST_F(BlendTest, LayerOverrideAndAdditive)
{
    const ValueArray& defaults = Values(1, 1.0f, float4{1, 1, 1, 0}, math::QuatIdentity(), float4{1, 1, 1, 1});
    const ValueArray& layer = Values(9, 3.0f, float4{3, 1, 1, 0}, kTurnZ, float4{2, 2, 2, 2});

    ValueArray& full = Zero();
    ValueArrayBlendLayer(defaults, layer, Mask(1), false, full, Mask(1), 1.0f);
    EXPECT_EQ(9, full.m_IntValues.Get()[0]);
    EXPECT_EQ(3.0f, full.m_FloatValues.Get()[0]);
    EXPECT_EQ(kTurnZ.z, full.m_QuaternionValues.Get()[0].z) << "weight 1 copies exactly";

    ValueArray& half = Zero();
    ValueArrayMask& first = Mask(1);
    // The mask is kept in a variable because the kernel changes it and the next layer needs the
    // changed state. From defaults 1 and layer 3, half weight gives 2 for the float and for the
    // position's x.
    ValueArrayBlendLayer(defaults, layer, Mask(1), false, half, first, 0.5f);
    EXPECT_EQ(1, half.m_IntValues.Get()[0]) << "0.5 is not above one half";
    EXPECT_FLOAT_EQ(2.0f, half.m_FloatValues.Get()[0]);
    ExpectNear(float4{2, 1, 1, 0}, half.m_PositionValues.Get()[0]);
    EXPECT_EQ(0, first.m_FloatValues.Get()[0]) << "written values leave the first-write mask";
    // A second layer blends over the output now, not over the defaults.
    ValueArrayBlendLayer(defaults, layer, Mask(1), false, half, first, 0.5f);
    // Halfway from the 2 already written to the layer's 3. Starting again from the defaults would
    // give 2 a second time.
    EXPECT_FLOAT_EQ(2.5f, half.m_FloatValues.Get()[0]);

    ValueArray& additive = Zero();
    // Weight 0 adds nothing of the layer, yet the output must move from zero to the defaults
    // because its values have not been written before.
    ValueArrayBlendLayer(defaults, layer, Mask(1), true, additive, Mask(1), 0.0f);
    ExpectNear(float4{1, 1, 1, 0}, additive.m_PositionValues.Get()[0]);
    ExpectNear(math::QuatIdentity(), additive.m_QuaternionValues.Get()[0]);

    ValueArray& untouched = Values(5, 5.0f, float4{5, 5, 5, 5}, kTurnZ, float4{5, 5, 5, 5});
    // The layer's mask is 0 throughout, so the output keeps its own fives. The defaults must not
    // be written either, although the first-write mask would allow it.
    ValueArrayBlendLayer(defaults, layer, Mask(0), false, untouched, Mask(1), 1.0f);
    EXPECT_EQ(5, untouched.m_IntValues.Get()[0]);
    EXPECT_EQ(5.0f, untouched.m_ScaleValues.Get()[0].x);
}

TEST_F(BlendTest, ReferenceOperations)
{
    ValueArray& values = Values(4, 2.0f, float4{1, 2, 3, 0}, kTurnZ, float4{2, 2, 2, 2});
    const ValueArray& same = Values(4, 2.0f, float4{1, 2, 3, 0}, kTurnZ, float4{2, 2, 2, 2});
    // Taking a record away from an equal one leaves no difference: 0 for floats, positions and
    // scales, and the identity for the quaternion. The integer stays at 4, as integers have no
    // delta here.
    ValueArraySubtractReference(same, values, Mask(1));
    EXPECT_EQ(4, values.m_IntValues.Get()[0]);
    EXPECT_EQ(0.0f, values.m_FloatValues.Get()[0]);
    ExpectNear(float4{}, values.m_PositionValues.Get()[0]);
    ExpectNear(float4{}, values.m_ScaleValues.Get()[0]);
    ExpectNear(math::QuatIdentity(), values.m_QuaternionValues.Get()[0]);

    // Half of a 90-degree delta: the weight scales the vector part against w, so the turn
    // is 2 atan(0.5), a little more than half.
    ValueArray& output = Values(0, 1.0f, float4{}, math::QuatIdentity(), float4{1, 1, 1, 1});
    const ValueArray& a = Values(0, 3.0f, float4{2, 0, 0, 0}, kTurnZ, float4{1, 1, 1, 1});
    const ValueArray& b = Values(0, 1.0f, float4{}, math::QuatIdentity(), float4{1, 1, 1, 1});
    // The float delta is 3 - 1 = 2, and half of it on top of the output's 1 gives 2. The position
    // delta of 2 in x adds 1 in the same way.
    ValueArrayAddWeightedDelta(a, b, output, Mask(1), 0.5f);
    EXPECT_FLOAT_EQ(2.0f, output.m_FloatValues.Get()[0]);
    ExpectNear(float4{1, 0, 0, 0}, output.m_PositionValues.Get()[0]);
    // The turn is about z alone, so z and w hold the sine and cosine of its half angle. The result
    // is about 53.1 degrees, where an exact half would be 45.
    const float angle = 2.0f * std::atan2(output.m_QuaternionValues.Get()[0].z, output.m_QuaternionValues.Get()[0].w);
    EXPECT_NEAR(2.0 * std::atan(0.5), angle, 1e-5);
}

// The vector (0, 3, 0, 4) has length 5, which gives 0.6 and 0.8. A zero vector has no direction:
// its reciprocal length is infinite, and zero times infinity is not a number, so callers must
// expect NaN from it.
TEST(PelorinMathTest, NormalisationRefinesTheEstimateAndLeavesZeroUnnumbered)
{
    const float4 q = math::Normalize4(float4{0.0f, 3.0f, 0.0f, 4.0f});
    EXPECT_NEAR(0.6f, q.y, 1e-6f);
    EXPECT_NEAR(0.8f, q.w, 1e-6f);
    EXPECT_TRUE(std::isinf(math::Rsqrt(0.0f)));
    EXPECT_TRUE(std::isnan(math::Normalize4(float4{}).x));
    // Weight 0 has to give the identity whatever the input was, so that a delta without weight
    // turns nothing.
    const float4 identity = math::QuatWeight(float4{0.3f, 0.1f, 0.2f, 0.9f}, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, identity.w);
    EXPECT_FLOAT_EQ(0.0f, identity.x);
}
} // namespace
