// The clip set's merged bindings: slots shared across clips, constant transform channels
// sorted last with their values, per-clip index maps and curve counts, the value array
// constant and the gravity-weight slot; damaged clips read nothing past their data.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Animation/Clips/Tests/ClipsTestSupport.h"
#include "Runtime/Animation/Pelorin/ClipSetBindings.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/Tests/ClipTestSupport.h"
#include "Runtime/Animation/Pelorin/ValueArray.h"

using namespace pelorin;

namespace
{
// Builds a binding of class 4, which the merge sorts into its transform list. Attribute 1 is a
// position, 2 a quaternion, 3 a scale and 4 Euler angles.
GenericBinding TransformChannel(uint32_t path, uint32_t attribute, uint8_t customType = 0)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = static_cast<int32_t>(attribute);
    binding.classID = 4;
    binding.customType = customType;
    return binding;
}

// Builds a float binding, whose attribute is the hash of its name. The cast to a signed field
// keeps the hash's bits.
GenericBinding FloatBinding(uint32_t path, const char* attribute, uint16_t classID = 319)
{
    GenericBinding binding;
    binding.path = path;
    binding.attribute = static_cast<int32_t>(ComputeAnimationNameHash(attribute));
    binding.classID = classID;
    return binding;
}

// A clip with a muscle constant built in code: `animated` streamed curves, then the
// constant curves' values.
struct CodeClip
{
    pelorin_test::ClipFixture data;
    // The constant points at data.clip, and the AnimationClip points at the constant, so both must
    // outlive any use of the clip's muscle data.
    std::unique_ptr<ClipMuscleConstant> constant = std::make_unique<ClipMuscleConstant>();
    AnimationClip* clip = nullptr;

    // Curves are numbered through the bindings in order, each taking as many as its attribute
    // needs. Numbers below `animated` are streamed and the rest index `constants`, so animated
    // bindings have to come first in the list.
    void Build(AnimationClip* made, std::vector<GenericBinding> bindings, uint32_t animated, std::vector<float> constants)
    {
        clip = made;
        data.constants = std::move(constants);
        data.Link(animated, 0, 0, 0.0f, 0.0f);
        constant->m_Clip.Set(&data.clip);
        clip->SetMuscleClip(constant.get(), sizeof(ClipMuscleConstant));
        for (const GenericBinding& binding : bindings)
            clip->GetGenericBindings().push_back(binding);
    }
};

class ClipSetBindingsTest : public clips_test::ClipsTest
{
protected:
    void TearDown() override
    {
        // The CodeClips are locals of the test bodies and are gone by now, along with their
        // constants. The clips' pointers to them are cleared before the base class tears down.
        for (AnimationClip* clip : m_Made)
            clip->SetMuscleClip(nullptr, 0);
        clips_test::ClipsTest::TearDown();
    }
    // A null entry stays in the list as an empty slot, so later clips keep their index in the
    // result. The caller destroys the returned set with m_Allocator.
    ClipSetBindings* Merge(std::vector<CodeClip*> clips)
    {
        std::vector<AnimationClip*> list;
        for (CodeClip* clip : clips)
        {
            list.push_back(clip != nullptr ? clip->clip : nullptr);
            if (clip != nullptr)
                m_Made.push_back(clip->clip);
        }
        return CreateClipSetBindings(list.data(), static_cast<uint32_t>(list.size()), 1, m_Allocator);
    }

    memory::PelorinAllocator m_Allocator{kMemAnimation};
    std::vector<AnimationClip*> m_Made;
};

TEST_F(ClipSetBindingsTest, ConstantChannelsEqualInEveryClipSortLastWithTheirValues)
{
    const uint32_t arm = ComputeAnimationNameHash("Arm");
    const uint32_t leg = ComputeAnimationNameHash("Leg");
    CodeClip a, b, c;
    // Leg's position animated (3 streamed curves), Arm's position constant at (0, 1, 0).
    a.Build(NewClip("a"), {TransformChannel(leg, 1), TransformChannel(arm, 1)}, 3, {0.0f, 1.0f, 0.0f});
    // Here the arm takes curves 0 to 2, while in the first clip it follows the leg's three and
    // takes 3 to 5. The maps must hold each clip's own numbers.
    b.Build(NewClip("b"), {TransformChannel(arm, 1)}, 0, {0.0f, 1.0f, 0.0f});
    c.Build(NewClip("c"), {TransformChannel(arm, 1)}, 0, {0.0f, 1.0f, 0.0001f});

    ClipSetBindings* same = Merge({&a, &b});
    ASSERT_NE(same, nullptr);
    ASSERT_EQ(same->transformBindingCount, 2u);
    // The leg is animated and sorts first, so slot 1 is the arm, whose three constant values are
    // the only ones stored.
    EXPECT_EQ(same->animatedTransformCount, 1u);
    EXPECT_EQ(same->transformBindings[0].path, leg);
    EXPECT_EQ(same->transformBindings[1].path, arm);
    ASSERT_EQ(same->constantValueCount, 3u);
    EXPECT_EQ(same->constantValues[1], 1.0f);
    // Both clips map the arm's slot to their curve of it.
    EXPECT_EQ(same->clipSet->clips[0].positionMap[1], 3);
    EXPECT_EQ(same->clipSet->clips[1].positionMap[1], 0);
    // This clip has no curve for the leg, which the map records as -1.
    EXPECT_EQ(same->clipSet->clips[1].positionMap[0], -1);
    DestroyClipSetBindings(same, m_Allocator);

    ClipSetBindings* differ = Merge({&a, &c});
    ASSERT_NE(differ, nullptr);
    // One component off by 0.0001 is enough to make the arm count as animated, and its values are
    // then no longer stored.
    EXPECT_EQ(differ->animatedTransformCount, 2u) << "(0, 1, 0.0001) is not (0, 1, 0)";
    EXPECT_EQ(differ->constantValueCount, 0u);
    DestroyClipSetBindings(differ, m_Allocator);
}

TEST_F(ClipSetBindingsTest, QuaternionAndEulerCurvesShareOneRotationSlot)
{
    const uint32_t head = ComputeAnimationNameHash("Head");
    CodeClip quaternion, euler;
    quaternion.Build(NewClip("q"), {TransformChannel(head, 2)}, 4, {});
    // The custom type carries the rotation order on top of 10, so 14 gives the order 4 expected in
    // eulerOrderMap.
    euler.Build(NewClip("e"), {TransformChannel(head, 4, 10 + 4)}, 3, {});
    ClipSetBindings* set = Merge({&quaternion, &euler});
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->transformBindingCount, 1u);
    const ClipSetEntry& first = set->clipSet->clips[0];
    const ClipSetEntry& second = set->clipSet->clips[1];
    // Each clip fills just one of the two maps for the shared slot, which tells how its curves are
    // to be read: four quaternion components or three angles.
    EXPECT_EQ(first.rotationMap[0], 0);
    EXPECT_EQ(first.eulerMap[0], -1);
    EXPECT_EQ(second.rotationMap[0], -1);
    EXPECT_EQ(second.eulerMap[0], 0);
    EXPECT_EQ(second.eulerOrderMap[0], 4);
    const ValueConstant& value = set->clipSet->valueArrayConstant->m_ValueArray.begin()[0];
    EXPECT_EQ(value.m_ID, head);
    // The slot's value is a quaternion even though one of the clips supplies angles.
    EXPECT_EQ(value.m_Type, static_cast<uint32_t>(kValueQuaternion));
    DestroyClipSetBindings(set, m_Allocator);
}

TEST_F(ClipSetBindingsTest, FloatsReferencesHumanCurvesAndGravityWeight)
{
    GenericBinding human = FloatBinding(0, "Spine Front-Back", 95);
    human.customType = kCustomTypeAnimatorCurve;
    GenericBinding gravity = FloatBinding(0, "GravityWeight", 95);
    GenericBinding glow = FloatBinding(ComputeAnimationNameHash("Lamp"), "m_Speed");
    GenericBinding sprite = FloatBinding(0, "m_Sprite", 212);
    sprite.isObjectReference = true;
    CodeClip clip, bare, extra;
    // Curve numbers follow this list: human 0, glow 1, gravity 2, sprite 3. The maps checked below
    // hold these numbers, although the merged floats are sorted differently.
    clip.Build(NewClip("curves"), {human, glow, gravity, sprite}, 4, {});
    // The human index table names curve 20: the clip evaluates 21 curves.
    clip.constant->m_IndexArray[30] = 20;
    // This clip skips Build and so has no muscle constant, yet it still takes up entry 2 of the
    // set.
    bare.clip = NewClip("bare");
    ClipSetBindings* set = Merge({&clip, nullptr, &bare});
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->floatBindingCount, 2u) << "the human curve is in no list";
    EXPECT_EQ(set->objectReferenceBindingCount, 1u);
    EXPECT_EQ(set->transformBindingCount, 0u);
    EXPECT_EQ(set->clipSet->clips[0].curveCount, 21);
    // Class 95 sorts before the probe's class: gravity is float 0.
    EXPECT_EQ(set->clipSet->gravityWeightIndex, 0);
    EXPECT_EQ(set->clipSet->evaluationMode, 4);
    // Two floats and one object reference make three values; the reference comes last and is
    // stored as an integer.
    ASSERT_EQ(set->clipSet->valueArrayConstant->m_ValueArray.count, 3u);
    EXPECT_EQ(set->clipSet->valueArrayConstant->m_ValueArray.begin()[2].m_Type, static_cast<uint32_t>(kValueInt));
    // Empty slots and clips without a muscle constant take no part.
    EXPECT_EQ(set->clipSet->clips[1].floatMap, nullptr);
    EXPECT_EQ(set->clipSet->clips[2].floatMap, nullptr);
    EXPECT_EQ(set->clipSet->clips[2].objectReferenceMapping, nullptr);
    // Sorting puts gravity first, so float 0 reads curve 2 and float 1, the glow, reads curve 1.
    EXPECT_EQ(set->clipSet->clips[0].floatMap[0], 2);
    EXPECT_EQ(set->clipSet->clips[0].floatMap[1], 1);
    EXPECT_EQ(set->clipSet->clips[0].objectReferenceMap[0], 3);
    DestroyClipSetBindings(set, m_Allocator);
}

TEST_F(ClipSetBindingsTest, CurvesPastTheClipsDataCountAsAnimated)
{
    const uint32_t arm = ComputeAnimationNameHash("Arm");
    CodeClip shortData;
    // A position and a scale constant, but only four constant values: the scale's three
    // would lie past the data.
    shortData.Build(NewClip("short"), {TransformChannel(arm, 1), TransformChannel(arm, 3)}, 0, {1.0f, 2.0f, 3.0f, 4.0f});
    ClipSetBindings* set = Merge({&shortData});
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->transformBindingCount, 2u);
    // The position uses constants 0 to 2. The scale would need 3 to 5 but only 3 exists, so it is
    // treated as animated and sorts ahead of the position.
    EXPECT_EQ(set->animatedTransformCount, 1u);
    EXPECT_EQ(set->transformBindings[0].attribute, 3u) << "the scale is animated, the position constant";
    EXPECT_EQ(set->constantValueCount, 3u);
    DestroyClipSetBindings(set, m_Allocator);
}

TEST(ClipSetBindingOrder, CurveCountsHashesAndEquality)
{
    EXPECT_EQ(GetBindingCurveCount(1u), 3);
    EXPECT_EQ(GetBindingCurveCount(2u), 4);
    EXPECT_EQ(GetBindingCurveCount(3u), 3);
    EXPECT_EQ(GetBindingCurveCount(4u), 3);
    // An attribute outside 1 to 4 takes a single curve.
    EXPECT_EQ(GetBindingCurveCount(7u), 1);
    const GenericBinding rotation = TransformChannel(5, 2);
    const GenericBinding euler = TransformChannel(5, 4, 14);
    // Bindings that compare equal must hash alike, or a hash lookup would give the two rotation
    // forms separate slots.
    EXPECT_EQ(HashSetBinding(rotation), HashSetBinding(euler));
    EXPECT_TRUE(SetBindingsEqual(rotation, euler));
    EXPECT_FALSE(SetBindingsEqual(TransformChannel(5, 1), TransformChannel(5, 3)));
    GenericBinding other = FloatBinding(5, "m_Speed");
    other.customType = 21;
    // Path, attribute and class match here; the custom type alone keeps the two apart.
    EXPECT_FALSE(SetBindingsEqual(FloatBinding(5, "m_Speed"), other));

    SetBindingInfo animated, constant;
    animated.state = kSetBindingAnimated;
    constant.state = kSetBindingConstant;
    // The keys are checked from strongest to weakest. An animated binding precedes a constant one
    // even with the higher path and attribute.
    EXPECT_TRUE(CompareSetBindings({TransformChannel(9, 3), &animated}, {TransformChannel(1, 1), &constant}));
    // Among animated transforms the channel kind outranks the path: a position on path 9 comes
    // before a rotation on path 1.
    EXPECT_TRUE(CompareSetBindings({TransformChannel(9, 1), &animated}, {TransformChannel(1, 4), &animated}));
    EXPECT_TRUE(CompareSetBindings({TransformChannel(1, 2), &animated}, {TransformChannel(2, 2), &animated}));
    // Transforms precede floats even when the float has the lower class number, here 1 against 4,
    // and the lower path.
    EXPECT_TRUE(CompareSetBindings({TransformChannel(9, 3), &animated}, {FloatBinding(1, "a", 1), &animated}));
}
} // namespace
