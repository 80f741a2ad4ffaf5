// Avatar constants and the animator's avatar records: the empty generic avatar, the
// human-to-avatar maps (missing nodes, duplicate identifiers), the records each avatar gets,
// the memory image's layout, and constant blobs that arrive damaged refused whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/Tests/ControllerTestSupport.h"
#include "Runtime/Animation/Pelorin/Tests/HumanTestSupport.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Serialize/SerializedFile/OffsetBlobWriter.h"

using namespace pelorin;

namespace
{
// An avatar skeleton of `ids.size()` nodes in a chain.
struct ChainSkeleton
{
    // The skeleton points into these two vectors, so they must not grow after construction, and an
    // instance should not be copied or moved.
    std::vector<SkeletonNode> nodes;
    std::vector<uint32_t> ids;
    Skeleton skeleton;

    explicit ChainSkeleton(std::vector<uint32_t> identifiers) : ids(std::move(identifiers))
    {
        // Node i has parent i - 1: node 0 gets -1 and is the root, node 2 gets 1. The addresses
        // are taken after the loop, because push_back can move the vector's storage.
        for (size_t i = 0; i < ids.size(); ++i)
            nodes.push_back(SkeletonNode{static_cast<int32_t>(i) - 1, -1});
        skeleton.m_Count = static_cast<uint32_t>(ids.size());
        skeleton.m_Node.Set(nodes.data());
        skeleton.m_ID.Set(ids.data());
    }
};

class AvatarBlobTest : public ::testing::Test
{
protected:
    // The fixture derives from the plain test class, so it prepares the memory manager for the
    // thread itself, before a test body allocates.
    void SetUp() override { GetMemoryManager().ThreadInitialize(); }
    // The next case of the program starts with the memory manager as it found it.
    void TearDown() override { GetMemoryManager().ThreadCleanup(); }
    memory::PelorinAllocator allocator{kMemAnimation};
};

TEST_F(AvatarBlobTest, WithoutAnAvatarTheConstantIsTheEmptyGenericOne)
{
    // Null skeletons and a root-motion index of -1 stand for an animator without an avatar. The
    // result is still a real constant, with null references and empty maps, and the record
    // functions below accept it.
    AvatarConstant* constant = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform{}, allocator);
    ASSERT_NE(constant, nullptr);
    EXPECT_TRUE(constant->m_AvatarSkeleton.IsNull());
    EXPECT_TRUE(constant->m_HumanDescription.IsNull());
    EXPECT_EQ(constant->m_RootMotionNodeIndex, -1);
    EXPECT_EQ(constant->m_HumanToAvatarIndex.count, 0u);
    EXPECT_TRUE(constant->m_HumanToAvatarIndex.data.IsNull()) << "zero-length arrays are not allocated";
    EXPECT_FALSE(IsHuman(constant));

    // Its output has no poses and no motion unless the root-motion flag asks for one.
    for (const bool rootMotion : {false, true})
    {
        // The third argument asks for root motion. The poses stay null although the second
        // argument asks for them, as there is no avatar skeleton to size them by.
        AvatarOutput* output = CreateAvatarOutput(*constant, true, rootMotion, allocator);
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output->m_SkeletonPoseOutput, nullptr);
        EXPECT_EQ(output->m_SkeletonMatrixOutput, nullptr);
        EXPECT_EQ(output->m_HumanPose, nullptr);
        EXPECT_EQ(output->m_MotionOutput != nullptr, rootMotion);
        DestroyAvatarOutput(output, allocator);
    }
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*constant, allocator);
    ASSERT_NE(workspace, nullptr);
    // The workspace record itself exists; its human pose is null because the constant has no human
    // skeleton.
    EXPECT_EQ(workspace->m_HumanSkeletonPoseA, nullptr);
    DestroyAvatarWorkspace(workspace, allocator);
    AvatarMemory* memory = CreateAvatarMemory(*constant, allocator);
    // Fresh records are not simply zeroed: the first evaluation is marked as pending and the pivot
    // weight is 0.5. Likewise the input below starts with target -1 and a normalized time of 1.
    EXPECT_TRUE(memory->m_FirstEval);
    EXPECT_EQ(memory->m_PivotWeight, 0.5f);
    DestroyAvatarMemory(memory, allocator);
    AvatarInput* input = CreateAvatarInput(*constant, allocator);
    EXPECT_EQ(input->m_TargetIndex, -1);
    EXPECT_EQ(input->m_TargetNormalizedTime, 1.0f);
    DestroyAvatarInput(input, allocator);
    DestroyAvatarConstant(constant, allocator);
}

TEST_F(AvatarBlobTest, HumanNodesMapToTheFirstAvatarNodeOfTheirIdentifier)
{
    pelorin_test::HumanFixture human;
    // The avatar has the human's root twice and lacks everything after the hips.
    ChainSkeleton avatar({human.ids[0], 7, human.ids[0], human.ids[1]});
    AvatarConstant* constant =
        CreateAvatarConstant(&avatar.skeleton, nullptr, nullptr, &human.human, nullptr, -1, xform{}, allocator);
    ASSERT_NE(constant, nullptr);
    EXPECT_TRUE(IsHuman(constant));
    ASSERT_EQ(constant->m_HumanToAvatarIndex.count, human.skeleton.m_Count);
    // Indexed by human node and giving an avatar node. A human node without a counterpart gets -1,
    // which here means those from index 2 on.
    const int32_t* forward = constant->m_HumanToAvatarIndex.data.Get();
    EXPECT_EQ(forward[0], 0) << "the first of two avatar nodes with the root's identifier";
    EXPECT_EQ(forward[1], 3);
    for (uint32_t i = 2; i < human.skeleton.m_Count; ++i)
        EXPECT_EQ(forward[i], -1) << i;
    ASSERT_EQ(constant->m_AvatarToHumanIndex.count, 4u);
    // The inverse table, indexed by avatar node. Node 2 carries the root's identifier but gets -1,
    // so the table follows the forward map's choice of node 0 and is not a second search by
    // identifier.
    const int32_t* back = constant->m_AvatarToHumanIndex.data.Get();
    EXPECT_EQ(back[0], 0);
    EXPECT_EQ(back[1], -1);
    EXPECT_EQ(back[2], -1);
    EXPECT_EQ(back[3], 1);
    EXPECT_EQ(constant->m_RootMotionChainToAvatarIndex.count, 0u) << "a human avatar has no root-motion chain map";

    // A human gets its poses, its motion output and its workspace poses.
    AvatarOutput* output = CreateAvatarOutput(*constant, true, false, allocator);
    ASSERT_NE(output, nullptr);
    EXPECT_NE(output->m_SkeletonPoseOutput, nullptr);
    EXPECT_NE(output->m_MotionOutput, nullptr);
    EXPECT_NE(output->m_HumanPose, nullptr);
    EXPECT_NE(output->m_HumanPoseSecondary, nullptr);
    DestroyAvatarOutput(output, allocator);
    // With false as the second argument the output holds matrices instead of poses, one for each
    // of the 4 avatar nodes.
    AvatarOutput* matrices = CreateAvatarOutput(*constant, false, false, allocator);
    EXPECT_EQ(matrices->m_SkeletonPoseOutput, nullptr);
    ASSERT_NE(matrices->m_SkeletonMatrixOutput, nullptr);
    EXPECT_EQ(matrices->m_SkeletonMatrixOutput->m_Count, 4u);
    DestroyAvatarOutput(matrices, allocator);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*constant, allocator);
    ASSERT_NE(workspace->m_HumanSkeletonPoseC, nullptr);
    // Workspace poses are sized by the human skeleton, not by the avatar's 4 nodes.
    EXPECT_EQ(workspace->m_HumanSkeletonPoseC->m_Count, human.skeleton.m_Count);
    DestroyAvatarWorkspace(workspace, allocator);
    DestroyAvatarConstant(constant, allocator);

    // Two human nodes with the hips' identifier: both find the avatar's node, which names
    // the later of them.
    human.ids[2] = human.ids[1];
    // The maps are computed when a constant is created, so the edited identifier takes effect only
    // in a new one.
    constant = CreateAvatarConstant(&avatar.skeleton, nullptr, nullptr, &human.human, nullptr, -1, xform{}, allocator);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->m_HumanToAvatarIndex.data.Get()[1], 3);
    EXPECT_EQ(constant->m_HumanToAvatarIndex.data.Get()[2], 3);
    EXPECT_EQ(constant->m_AvatarToHumanIndex.data.Get()[3], 2);
    EXPECT_EQ(constant->m_AvatarToHumanIndex.data.Get()[0], 0);
    DestroyAvatarConstant(constant, allocator);
}

TEST_F(AvatarBlobTest, ARootMotionNodeMapsItsChainAndMovesTheAvatar)
{
    ChainSkeleton avatar({0, 11, 12});
    // The chain shares 0 and 11 with the avatar, while 99 is unknown to it, so the third map entry
    // is -1. The index 1 passed below is the root-motion node counted in the avatar's skeleton.
    ChainSkeleton chain({0, 11, 99});
    AvatarConstant* constant =
        CreateAvatarConstant(&avatar.skeleton, nullptr, nullptr, nullptr, &chain.skeleton, 1, xform{}, allocator);
    ASSERT_NE(constant, nullptr);
    ASSERT_EQ(constant->m_RootMotionChainToAvatarIndex.count, 3u);
    EXPECT_EQ(constant->m_RootMotionChainToAvatarIndex.data.Get()[1], 1);
    EXPECT_EQ(constant->m_RootMotionChainToAvatarIndex.data.Get()[2], -1);

    // AccumulateAvatarX composes the motion's delta onto the avatar.
    AvatarOutput* output = CreateAvatarOutput(*constant, true, false, allocator);
    AvatarMemory* memory = CreateAvatarMemory(*constant, allocator);
    AvatarInput* input = CreateAvatarInput(*constant, allocator);
    AvatarWorkspace* workspace = CreateAvatarWorkspace(*constant, allocator);
    ASSERT_NE(output->m_MotionOutput, nullptr) << "a root-motion node asks for a motion output";
    // Velocity 2 over 0.5 seconds is a delta of 1 along x. The avatar starts at 1 and no rotation
    // is set, so it ends at 2.
    output->m_MotionOutput->deltaTime = 0.5f;
    output->m_MotionOutput->velocity = float4{2.0f, 0.0f, 0.0f, 0.0f};
    memory->m_AvatarX.t = float4{1.0f, 0.0f, 0.0f, 0.0f};
    AccumulateAvatarX(*constant, *input, *output, *memory, *workspace);
    EXPECT_NEAR(memory->m_AvatarX.t.x, 2.0f, 1e-6f);
    DestroyAvatarWorkspace(workspace, allocator);
    DestroyAvatarInput(input, allocator);
    DestroyAvatarMemory(memory, allocator);
    DestroyAvatarOutput(output, allocator);
    DestroyAvatarConstant(constant, allocator);
}

TEST_F(AvatarBlobTest, TheMemoryImageStartsWithThreeAlignedTransformsAndEndsWithTwoBools)
{
    AvatarMemory memory;
    // The numbers are distinct and the two bools are opposites, so a field written at the wrong
    // offset or a swapped pair shows up in the checks.
    memory.m_AvatarX.t = float4{1.0f, 2.0f, 3.0f, 0.0f};
    memory.m_Pivot = float4{4.0f, 5.0f, 6.0f, 7.0f};
    memory.m_PivotWeight = 0.25f;
    memory.m_FirstEval = false;
    memory.m_SkeletonPoseOutputReady = true;
    dynamic_array<char> image(kMemTempAlloc);
    OffsetBlobWriter writer(image, 0, -2);
    WriteAvatarMemoryBlob(writer, memory);
    ASSERT_EQ(image.size(), AvatarMemoryBlobSize(true));
    // The three transforms fill 144 bytes, the pivot ends at 160, the weight at 164, and the two
    // bools make 166. No padding follows them, so the last two bytes of the image are the bools.
    ASSERT_EQ(image.size(), 3u * 48u + 16u + 4u + 2u);
    float values[4];
    // Copying the bytes out reads floats from a char buffer without relying on its alignment.
    std::memcpy(values, image.data(), sizeof(values));
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[2], 3.0f);
    std::memcpy(values, image.data() + 3 * 48, sizeof(values));
    EXPECT_EQ(values[3], 7.0f) << "m_Pivot follows the three xforms";
    float weight = 0.0f;
    std::memcpy(&weight, image.data() + 3 * 48 + 16, sizeof(weight));
    EXPECT_EQ(weight, 0.25f);
    EXPECT_EQ(image[image.size() - 2], 0) << "m_FirstEval";
    EXPECT_EQ(image[image.size() - 1], 1) << "m_SkeletonPoseOutputReady";
}

// A whole avatar constant laid out in one block, as a stored avatar carries it.
struct AvatarImage
{
    // The objects live in this one block and refer to each other by offsets, so the check can hold
    // a reference against the block's bounds. 8192 is the capacity; Used() tells how much of it is
    // filled.
    pelorin_test::BlobBlock block{8192};
    AvatarConstant* constant = nullptr;
    Skeleton* skeleton = nullptr;
    SkeletonNode* nodes = nullptr;
    SkeletonPose* pose = nullptr;
    human::Human* human = nullptr;
    int32_t* humanMap = nullptr;

    AvatarImage()
    {
        // This has to be the first object: the check is handed the start of the block and expects
        // the constant there.
        constant = block.New<AvatarConstant>();
        skeleton = block.New<Skeleton>();
        nodes = block.NewArray<SkeletonNode>(3);
        uint32_t* ids = block.NewArray<uint32_t>(3);
        for (int32_t i = 0; i < 3; ++i)
        {
            nodes[i] = SkeletonNode{i - 1, -1};
            ids[i] = static_cast<uint32_t>(20 + i);
        }
        skeleton->m_Count = 3;
        skeleton->m_Node.Set(nodes);
        skeleton->m_ID.Set(ids);
        pose = block.New<SkeletonPose>();
        pose->m_Count = 3;
        pose->m_X.Set(block.NewArray<xform>(3));
        constant->m_AvatarSkeleton.Set(skeleton);
        // Both references lead to the same pose object, so the case that shortens the pose damages
        // the skeleton pose and the default pose together.
        constant->m_AvatarSkeletonPose.Set(pose);
        constant->m_AvatarDefaultPose.Set(pose);
        // A human of two nodes mapped onto avatar nodes 0 and 2.
        human = block.New<human::Human>();
        Skeleton* humanSkeleton = block.New<Skeleton>();
        SkeletonNode* humanNodes = block.NewArray<SkeletonNode>(2);
        humanNodes[0] = SkeletonNode{-1, -1};
        humanNodes[1] = SkeletonNode{0, -1};
        uint32_t* humanIds = block.NewArray<uint32_t>(2);
        // Identifiers 20 and 22 are those of avatar nodes 0 and 2; 21, avatar node 1, has no human
        // node.
        humanIds[0] = 20;
        humanIds[1] = 22;
        humanSkeleton->m_Count = 2;
        humanSkeleton->m_Node.Set(humanNodes);
        humanSkeleton->m_ID.Set(humanIds);
        human->m_Skeleton.Set(humanSkeleton);
        constant->m_HumanDescription.Set(human);
        humanMap = block.NewArray<int32_t>(2);
        humanMap[0] = 0;
        humanMap[1] = 2;
        constant->m_HumanToAvatarIndex.count = 2;
        constant->m_HumanToAvatarIndex.data.Set(humanMap);
        // The inverse of humanMap: human node 1 is avatar node 2, so entry 2 is 1, and avatar node
        // 1 has no human node, so its entry is -1.
        int32_t* back = block.NewArray<int32_t>(3);
        back[0] = 0;
        back[1] = -1;
        back[2] = 1;
        constant->m_AvatarToHumanIndex.count = 3;
        constant->m_AvatarToHumanIndex.data.Set(back);
    }
    const AvatarConstant* Check() const { return CheckAvatarConstantBlob(block.Data(), block.Used()); }
};

TEST_F(AvatarBlobTest, HostileImagesAreRefusedWhole)
{
    {
        // The intact image has to pass first; otherwise a refusal below could come from the image
        // and not from the damage. The result is the constant inside the block, not a copy.
        AvatarImage image;
        ASSERT_EQ(image.Check(), image.constant) << "the intact image is used";
        EXPECT_TRUE(IsHuman(image.Check()));
    }
    // Each case changes one field of an intact image whose avatar has nodes 0 to 2. A parent must
    // come before its node, so node 1 cannot have parent 2, and no parent index may be lower than
    // -1. A map entry or root-motion index of 3 is one past the end, and an axes index of 0
    // already fails because the skeleton has no axes.
    const struct
    {
        const char* what;
        std::function<void(AvatarImage&)> damage;
    } cases[] = {
        {"a parent after its node", [](AvatarImage& i) { i.nodes[1].m_ParentId = 2; }},
        {"a parent below -1", [](AvatarImage& i) { i.nodes[2].m_ParentId = -5; }},
        {"axes past the axes array", [](AvatarImage& i) { i.nodes[1].m_AxesId = 0; }},
        {"a node count past the block", [](AvatarImage& i) { i.skeleton->m_Count = 1000000; }},
        {"a skeleton outside the block", [](AvatarImage& i) { i.constant->m_AvatarSkeleton.offset = 1 << 30; }},
        {"a skeleton before the block", [](AvatarImage& i) { i.constant->m_AvatarSkeleton.offset = -64; }},
        {"a misaligned pose", [](AvatarImage& i) { i.constant->m_AvatarSkeletonPose.offset += 4; }},
        {"a pose shorter than its skeleton", [](AvatarImage& i) { i.pose->m_Count = 2; }},
        {"a map entry outside the avatar", [](AvatarImage& i) { i.humanMap[1] = 3; }},
        {"a map shorter than the human", [](AvatarImage& i) { i.constant->m_HumanToAvatarIndex.count = 1; }},
        {"a human skeleton outside the block", [](AvatarImage& i) { i.human->m_Skeleton.offset = 1 << 20; }},
        {"a bool that is no bool", [](AvatarImage& i) { reinterpret_cast<uint8_t*>(&i.human->m_HasTDoF)[0] = 7; }},
        {"a root-motion node outside the avatar", [](AvatarImage& i) { i.constant->m_RootMotionNodeIndex = 3; }},
    };
    for (const auto& c : cases)
    {
        // A fresh image for each case, so that damage does not carry over from one to the next.
        AvatarImage image;
        c.damage(image);
        // A refusal is a null result; the caller never gets a partly usable constant.
        EXPECT_EQ(image.Check(), nullptr) << c.what;
    }
    // Too short for the record itself, and nothing at all.
    AvatarImage image;
    // One byte less than the record must already fail, and a null block must fail even when it
    // comes with a nonzero size.
    EXPECT_EQ(CheckAvatarConstantBlob(image.block.Data(), sizeof(AvatarConstant) - 1), nullptr);
    EXPECT_EQ(CheckAvatarConstantBlob(nullptr, 64), nullptr);
}
} // namespace
