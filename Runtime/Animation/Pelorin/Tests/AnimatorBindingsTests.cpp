// An animator's clip set bound to its hierarchy: path hashes, trimming of constant
// channels at their default, human bones left to the human pose, the exposed form that sees
// only direct children, destroyed objects unbound, the rectangle-transform flag, the writers.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Clips/Tests/ClipsTestSupport.h"
#include "Runtime/Animation/Pelorin/AnimatorBindings.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Core/Startup/Checksums.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scene/RectTransform.h"

using namespace pelorin;

TALVO_IMPLEMENT_OBJECT_SERIALIZE(clips_test::BindingProbe)
TALVO_IMPLEMENT_OBJECT_SERIALIZE(clips_test::DerivedBindingProbe)

namespace
{
// A skeleton of three nodes (root, Arm, Arm/Hand) with a default pose, built in code.
struct CodeAvatar
{
    // Each entry is a parent index and an axes index. The root has parent -1, Arm has 0 and
    // Arm/Hand has 1, so a parent comes before its child; no node has axes.
    SkeletonNode nodes[3] = {{-1, -1}, {0, -1}, {1, -1}};
    // Same order as nodes. An identifier is the hash of the path below the root, and the root
    // itself is 0, so path hashes taken from the scene hierarchy can be matched against this
    // table.
    uint32_t ids[3] = {0, ComputeAnimationNameHash("Arm"), ComputeAnimationNameHash("Arm/Hand")};
    xform pose[3];
    Skeleton skeleton;
    SkeletonPose defaultPose;
    int32_t humanBones[1] = {2};  // Hand is human bone 0
    // The inverse of humanBones: bone 0 is node 2, so node 2 is bone 0 and the other nodes have
    // -1. A change to one table needs the matching change in the other.
    int32_t nodeHumanBones[3] = {-1, -1, 0};
    AvatarBindingInfo info;

    // Everything is wired by address to this object's own arrays, so an instance has to stay where
    // it was built: a copy's info would still point into the original. The arrays may be edited
    // after construction as long as the bindings have not been made yet.
    explicit CodeAvatar(bool humanoid)
    {
        skeleton.m_Count = 3;
        skeleton.m_Node.Set(nodes);
        skeleton.m_ID.Set(ids);
        defaultPose.m_Count = 3;
        defaultPose.m_X.Set(pose);
        info.skeleton = &skeleton;
        info.defaultPose = &defaultPose;
        info.nameIDCount = 3;
        info.nameIDs = ids;
        info.humanoid = humanoid;
        info.humanBoneCount = humanoid ? 1 : 0;
        info.humanBoneNodes = humanBones;
        info.nodeHumanBones = nodeHumanBones;
    }
};

// A clip set made by hand: transform channels (the first `animated` of them animated) with
// the constant values of the others, float bindings, and the value array constant.
struct CodeClipSet
{
    // Animated channels have to come first, since Build passes on only their number. The channels
    // behind them take their values from constants, three floats for a position.
    std::vector<TransformBinding> transforms;
    std::vector<float> constants;
    std::vector<GenericBinding> floats;
    ClipSetBindings bindings;
    ClipSet* set = nullptr;
    memory::PelorinAllocator* allocator = nullptr;

    // Call it once, after the three vectors are filled: bindings keeps pointers into them, and a
    // later push_back could move their storage. The value array lists the floats first, then the
    // transforms in their own order.
    void Build(memory::PelorinAllocator& alloc, uint32_t animated)
    {
        allocator = &alloc;
        set = CreateClipSet(0, 1, 0, alloc);
        const uint32_t count = static_cast<uint32_t>(floats.size() + transforms.size());
        set->valueArrayConstant = CreateValueArrayConstant(kValueFloat, count, alloc);
        ValueConstant* values = set->valueArrayConstant->m_ValueArray.begin();
        uint32_t v = 0;
        for (uint32_t k = 0; k < floats.size(); ++k)
            values[v++] = ValueConstant{static_cast<uint32_t>(floats[k].attribute), 0, kValueFloat, k};
        // Each value type counts its own indices. A root position, an Arm position and a root
        // scale become position 0, position 1 and scale 0, and the tests store their values in
        // those slots.
        uint32_t channel[3] = {0, 0, 0};
        for (const TransformBinding& t : transforms)
        {
            // Attribute 1 is a position and 3 a scale; anything else, 2 in these tests, becomes a
            // rotation. The slots of channel are position, rotation, scale.
            const uint32_t c = t.attribute == 1 ? 0 : t.attribute == 3 ? 2 : 1;
            const uint32_t type = c == 0 ? kValuePosition : c == 1 ? kValueQuaternion : kValueScale;
            values[v++] = ValueConstant{t.path, 0, type, channel[c]++};
        }
        bindings.floatBindingCount = static_cast<uint32_t>(floats.size());
        bindings.floatBindings = floats.data();
        bindings.animatedTransformCount = animated;
        bindings.transformBindingCount = static_cast<uint32_t>(transforms.size());
        bindings.transformBindings = transforms.data();
        bindings.constantValueCount = static_cast<uint32_t>(constants.size());
        bindings.constantValues = constants.data();
        bindings.clipSet = set;
    }
    // Build may not have run, so set can be null. The allocator is a fixture member and outlives
    // the locals of a test body, and the tests destroy their value bindings before this runs at
    // the end of the scope.
    ~CodeClipSet()
    {
        if (set != nullptr)
            DestroyClipSet(set, *allocator);
    }
};

GenericBinding ProbeSpeed(const char* path)
{
    GenericBinding binding;
    binding.path = ComputeAnimationNameHash(path);
    // Attribute names are hashed like paths. The cast to a signed integer keeps the bits, and
    // Build casts back to unsigned for the value's identifier.
    binding.attribute = static_cast<int32_t>(ComputeAnimationNameHash("m_Speed"));
    binding.classID = clips_test::BindingProbe::kClassID;
    return binding;
}

class AnimatorBindingsTest : public clips_test::ClipsTest
{
protected:
    void SetUp() override
    {
        // One test creates its panel by the class name RectTransform, so the class has to be
        // registered before a test body runs.
        RegisterClassCallbacks(UI::RectTransform::kClassID, &UI::RectTransform::RegisterClassAndParent, nullptr, nullptr,
                               nullptr);
        ClipsTest::SetUp();
        root = Make("animator");
        arm = Make("Arm", root);
        hand = Make("Hand", arm);
    }

    memory::PelorinAllocator allocator{kMemAnimation};
    GameObject* root = nullptr;
    GameObject* arm = nullptr;
    GameObject* hand = nullptr;
};

TEST_F(AnimatorBindingsTest, PathHashesJoinNamesBelowTheAnimator)
{
    dynamic_array<TransformPathRecord> records(kMemTempAlloc);
    CodeAvatar avatar(false);
    // The walk is given the starting CRC state. The root adds no name and so has path 0, while
    // Hand's hash must equal that of the joined string Arm/Hand, separator included.
    CollectTransformPaths(*Tr(root), CRC32Begin(), records, &avatar.info, true);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].path, 0u);
    EXPECT_EQ(records[0].transform, Tr(root));
    EXPECT_EQ(records[1].path, ComputeAnimationNameHash("Arm"));
    EXPECT_EQ(records[2].path, ComputeAnimationNameHash("Arm/Hand"));
    EXPECT_EQ(records[2].node, 2);
}

TEST_F(AnimatorBindingsTest, TrailingConstantsAtTheirDefaultAreDropped)
{
    struct Case
    {
        float x;
        uint32_t kept;
    };
    // The hand's constant position has 0 as its default. With x at 0 the channel matches and only
    // the arm's rotation stays; with x at 0.00002 the difference already counts and both channels
    // stay.
    for (const Case& c : {Case{0.0f, 1u}, Case{0.00002f, 2u}})
    {
        CodeClipSet clips;
        clips.transforms = {{ComputeAnimationNameHash("Arm"), 2}, {ComputeAnimationNameHash("Arm/Hand"), 1}};
        clips.constants = {c.x, 0.0f, 0.0f};
        clips.Build(allocator, 1);
        CodeAvatar avatar(false);
        AnimatorValueBindings* bindings =
            CreateAnimatorValueBindings(clips.bindings, *Tr(root), avatar.info, nullptr, true, allocator);
        ASSERT_NE(bindings, nullptr);
        EXPECT_EQ(bindings->transformCount, c.kept) << c.x;
        EXPECT_EQ(bindings->reducedEvaluation, c.kept == 1u) << c.x;
        EXPECT_EQ(bindings->memory->valueArrayConstant->m_ValueArray.count, c.kept);
        // The mask is the same in both cases, so dropping the position channel does not change it.
        EXPECT_EQ(bindings->changeMask, 3);
        DestroyAnimatorValueBindings(bindings, allocator);
    }
}

TEST_F(AnimatorBindingsTest, HumanBonesAreLeftToTheHumanPose)
{
    CodeClipSet clips;
    // With the hand first, the unbound channel takes position index 0 and the arm gets 1, so the
    // test also shows that an unbound record does not shift the ones after it.
    clips.transforms = {{ComputeAnimationNameHash("Arm/Hand"), 1}, {ComputeAnimationNameHash("Arm"), 1}};
    clips.Build(allocator, 2);
    CodeAvatar avatar(true);
    AnimatorValueBindings* bindings =
        CreateAnimatorValueBindings(clips.bindings, *Tr(root), avatar.info, nullptr, false, allocator);
    ASSERT_NE(bindings, nullptr);
    // The record stays in the array with a null object instead of being removed, which keeps the
    // later records at their indices.
    EXPECT_EQ(bindings->transforms[0].object, nullptr) << "the hand is a human bone";
    EXPECT_EQ(bindings->transforms[1].object, Tr(arm));
    // The arm's value index is 1 among the positions; the hand's node has none.
    EXPECT_EQ(bindings->memory->nodeValueIndices[1].position, 1);
    EXPECT_EQ(bindings->memory->nodeValueIndices[2].position, -1);

    ValueArray* values = CreateValueArray(*bindings->memory->valueArrayConstant, allocator);
    values->m_PositionValues.Get()[0] = float4{7, 7, 7, 0};
    values->m_PositionValues.Get()[1] = float4{1, 2, 3, 0};
    WriteTransformValues(*bindings, *values, nullptr);
    EXPECT_EQ(Tr(hand)->GetLocalPosition(), Vector3f(0, 0, 0)) << "never written";
    EXPECT_EQ(Tr(arm)->GetLocalPosition(), Vector3f(1, 2, 3));
    DestroyValueArray(values, allocator);
    DestroyAnimatorValueBindings(bindings, allocator);

    // The avatar's transform bindings take the human bone and its ancestors.
    AvatarTransformBindings* nodes = CreateAvatarTransformBindings(*Tr(root), avatar.info, allocator);
    ASSERT_NE(nodes, nullptr);
    ASSERT_EQ(nodes->nodeCount, 3u);
    EXPECT_EQ(nodes->nodes[2], Tr(hand));
    EXPECT_EQ(nodes->nodes[1], Tr(arm));
    EXPECT_EQ(nodes->nodes[0], Tr(root));
    EXPECT_EQ(nodes->boundMask, 3);
    // The hand is destroyed while the bindings still exist, so its entry has to be cleared at that
    // moment; otherwise it would keep a pointer to a dead object.
    DestroyObjectImmediate(hand, false);
    EXPECT_EQ(nodes->nodes[2], nullptr) << "a destroyed transform leaves its node";
    DestroyAvatarTransformBindings(nodes, allocator);
}

TEST_F(AnimatorBindingsTest, WithoutAHierarchyOnlyDirectChildrenAreFound)
{
    clips_test::BindingProbe* armProbe = Add<clips_test::BindingProbe>(arm);
    // The hand gets a probe as well, so its unbound channel below is due to the lookup and not to
    // a missing component.
    Add<clips_test::BindingProbe>(hand);
    CodeClipSet clips;
    clips.floats = {ProbeSpeed("Arm"), ProbeSpeed("Arm/Hand")};
    clips.Build(allocator, 0);
    CodeAvatar avatar(false);
    AvatarTransformBindings* exposed = CreateExposedTransformBindings(*Tr(root), avatar.info, allocator);
    ASSERT_NE(exposed, nullptr);
    ASSERT_EQ(exposed->exposedCount, 1u);
    EXPECT_EQ(exposed->exposed[0].transform, Tr(arm));
    AnimatorValueBindings* bindings =
        CreateAnimatorValueBindings(clips.bindings, *Tr(root), avatar.info, nullptr, *exposed, false, allocator);
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->floats[0].object, armProbe);
    EXPECT_EQ(bindings->floats[1].kind, kBoundUnbound) << "a grandchild is never found";
    EXPECT_EQ(bindings->transformCount, 0u);
    EXPECT_EQ(bindings->rootPositionIndex, -1);
    // Nothing has written to the probe yet, so 1.5 is the value the component was created with,
    // picked up while binding.
    EXPECT_FLOAT_EQ(bindings->memory->defaultValues->m_FloatValues.Get()[0], 1.5f) << "the default is the field's";
    DestroyAnimatorValueBindings(bindings, allocator);
    DestroyAvatarTransformBindings(exposed, allocator);
}

TEST_F(AnimatorBindingsTest, DestroyedObjectsClearTheirRecords)
{
    clips_test::BindingProbe* probe = Add<clips_test::BindingProbe>(arm);
    CodeClipSet clips;
    clips.floats = {ProbeSpeed("Arm")};
    clips.Build(allocator, 0);
    CodeAvatar avatar(false);
    AnimatorValueBindings* bindings =
        CreateAnimatorValueBindings(clips.bindings, *Tr(root), avatar.info, nullptr, false, allocator);
    ASSERT_NE(bindings, nullptr);
    ASSERT_EQ(bindings->floats[0].object, probe);
    ValueArray* values = CreateValueArray(*bindings->memory->valueArrayConstant, allocator);
    values->m_FloatValues.Get()[0] = 4.0f;
    WriteFloatValues(*bindings, *values);
    EXPECT_EQ(probe->m_Speed, 4.0f);
    DestroyObjectImmediate(probe, false);
    EXPECT_EQ(bindings->floats[0].kind, kBoundUnbound);
    EXPECT_EQ(bindings->floats[0].object, nullptr);
    // No check follows: the write has to pass over the cleared record. With the old pointer still
    // in place it would store into the destroyed probe.
    WriteFloatValues(*bindings, *values);
    DestroyValueArray(values, allocator);
    DestroyAnimatorValueBindings(bindings, allocator);
}

TEST_F(AnimatorBindingsTest, RectTransformFieldsSetTheAnimationFlagOnChange)
{
    GameObject* panel = CreateGameObject("Panel", "RectTransform", nullptr);
    Tr(panel)->SetParent(Tr(root), false);
    UI::RectTransform* rect = static_cast<UI::RectTransform*>(Tr(panel));
    GenericBinding anchor;
    anchor.path = ComputeAnimationNameHash("Panel");
    anchor.attribute = static_cast<int32_t>(ComputeAnimationNameHash("m_AnchorMin.x"));
    anchor.classID = UI::RectTransform::kClassID;
    CodeClipSet clips;
    clips.floats = {anchor};
    clips.transforms = {{ComputeAnimationNameHash("Panel"), 1}};
    clips.Build(allocator, 1);
    CodeAvatar avatar(false);
    AnimatorValueBindings* bindings =
        CreateAnimatorValueBindings(clips.bindings, *Tr(root), avatar.info, nullptr, false, allocator);
    ASSERT_NE(bindings, nullptr);
    EXPECT_TRUE(bindings->rectTransform);
    ASSERT_EQ(bindings->floats[0].kind, kBoundFloatField);
    ValueArray* values = CreateValueArray(*bindings->memory->valueArrayConstant, allocator);
    // The value has to differ from the panel's current anchor, because the flag is raised by a
    // change and not by the write itself.
    values->m_FloatValues.Get()[0] = 0.25f;
    WriteFloatValues(*bindings, *values);
    EXPECT_TRUE(rect->IsChangedByAnimation());
    // Clearing the flag by hand separates the two writes; the second finds 0.25 already in the
    // field and must leave the flag down.
    rect->SetChangedByAnimation(false);
    WriteFloatValues(*bindings, *values);
    EXPECT_FALSE(rect->IsChangedByAnimation()) << "the same value again changes nothing";
    DestroyValueArray(values, allocator);
    DestroyAnimatorValueBindings(bindings, allocator);
}

TEST_F(AnimatorBindingsTest, TheRootIsWrittenApartOrSkipped)
{
    CodeClipSet clips;
    // Path 0 is the root. Its position and scale surround the arm's position, so the root's
    // channels are not adjacent and have to be found by index.
    clips.transforms = {{0, 1}, {ComputeAnimationNameHash("Arm"), 1}, {0, 3}};
    clips.Build(allocator, 3);
    CodeAvatar avatar(false);
    AnimatorValueBindings* bindings =
        CreateAnimatorValueBindings(clips.bindings, *Tr(root), avatar.info, nullptr, false, allocator);
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->rootPositionIndex, 0);
    // Indices count within a value type: this channel is third in the list but the first scale,
    // hence 0. The root has no rotation channel, hence -1 below.
    EXPECT_EQ(bindings->rootScaleIndex, 0);
    EXPECT_EQ(bindings->rootRotationIndex, -1);
    EXPECT_EQ(bindings->changeMask, 0xB);
    EXPECT_TRUE(RootTransformNeedsWrite(*bindings, false));
    EXPECT_TRUE(RootTransformNeedsWrite(*bindings, true));
    ValueArray* values = CreateValueArray(*bindings->memory->valueArrayConstant, allocator);
    values->m_PositionValues.Get()[0] = float4{5, 0, 0, 0};
    values->m_PositionValues.Get()[1] = float4{0, 6, 0, 0};
    values->m_ScaleValues.Get()[0] = float4{2, 2, 2, 1};
    // The last argument names a transform to leave out. The root is left to WriteRootTransform,
    // but its position slot 0 still has to be counted so that the arm reads slot 1.
    WriteTransformValues(*bindings, *values, Tr(root));
    EXPECT_EQ(Tr(root)->GetLocalPosition(), Vector3f(0, 0, 0)) << "skipped";
    EXPECT_EQ(Tr(arm)->GetLocalPosition(), Vector3f(0, 6, 0)) << "counters advance past the skipped root";
    WriteRootTransform(*bindings, *values, *Tr(root), true);
    EXPECT_EQ(Tr(root)->GetLocalPosition(), Vector3f(0, 0, 0)) << "scale only";
    EXPECT_EQ(Tr(root)->GetLocalScale(), Vector3f(2, 2, 2));
    WriteRootTransform(*bindings, *values, *Tr(root), false);
    EXPECT_EQ(Tr(root)->GetLocalPosition(), Vector3f(5, 0, 0));
    DestroyValueArray(values, allocator);
    DestroyAnimatorValueBindings(bindings, allocator);
}

TEST_F(AnimatorBindingsTest, DefaultsFromTheAvatarPoseThroughTheNodeTable)
{
    CodeAvatar avatar(false);
    // Only the avatar's pose is changed, not the arm in the scene, so 3 and 4 can reach the
    // defaults only from here. The edit has to come before the bindings are created.
    avatar.pose[1].t = float4{0, 3, 0, 0};
    avatar.pose[1].s = float4{4, 4, 4, 1};
    CodeClipSet clips;
    clips.transforms = {{ComputeAnimationNameHash("Arm"), 1}, {ComputeAnimationNameHash("Arm"), 3}};
    clips.Build(allocator, 2);
    AvatarTransformBindings* exposed = CreateExposedTransformBindings(*Tr(root), avatar.info, allocator);
    AnimatorValueBindings* bindings =
        CreateAnimatorValueBindings(clips.bindings, *Tr(root), avatar.info, nullptr, *exposed, false, allocator);
    ASSERT_NE(bindings, nullptr);
    const ValueArray& defaults = *bindings->memory->defaultValues;
    EXPECT_EQ(defaults.m_PositionValues.Get()[0].y, 3.0f);
    EXPECT_EQ(defaults.m_ScaleValues.Get()[0].x, 4.0f);
    ASSERT_EQ(bindings->scaleMaskCount, 1u);
    EXPECT_EQ(bindings->scaleMask[0], 1) << "the arm carries a scale curve";
    DestroyAnimatorValueBindings(bindings, allocator);
    DestroyAvatarTransformBindings(exposed, allocator);
}
} // namespace
