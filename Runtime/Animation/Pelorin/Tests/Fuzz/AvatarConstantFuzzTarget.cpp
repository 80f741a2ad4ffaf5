/*
 * Copies the input into an aligned block, has it checked as an avatar constant and, when the check
 * hands one back, runs the animation code over it. The block stays alive for the whole run,
 * because the constant may point into it. The motion values come from the same input bytes, so one
 * byte can shape both the blob and the movement. The records are built and freed twice per input,
 * once for each output form. The seed builders lay out small valid-shaped avatars in the same kind
 * of block, so that mutation starts from linked skeletons instead of random bytes.
 */
#include "Runtime/Animation/Pelorin/Tests/Fuzz/AvatarConstantFuzzTarget.h"

#include <cstring>

#include "Runtime/Animation/Pelorin/AnimatorBindings.h"
#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/Tests/ControllerTestSupport.h"
#include "Runtime/Serialize/SerializedFile/OffsetBlobWriter.h"

namespace
{
using namespace pelorin;
using pelorin_test::BlobBlock;

// Reads one byte as a signed number of eighths, so the result is finite and lies between -16 and
// 15.875: 0x04 gives 0.5 and 0xFC gives -0.5. An offset past the end gives 0, so callers need no
// length check.
float AvatarFuzzFloat(const uint8_t* data, size_t size, size_t at)
{
    return size > at ? static_cast<float>(static_cast<int8_t>(data[at])) / 8.0f : 0.0f;
}

void RunAvatar(const AvatarConstant& constant, const uint8_t* data, size_t size)
{
    memory::PelorinAllocator allocator(kMemAnimation);
    // The flag and its negation go to CreateAvatarOutput, so each pass asks for exactly one of the
    // two output forms.
    for (const bool xformPose : {true, false})
    {
        AvatarInput* input = CreateAvatarInput(constant, allocator);
        AvatarMemory* memory = CreateAvatarMemory(constant, allocator);
        AvatarWorkspace* workspace = CreateAvatarWorkspace(constant, allocator);
        AvatarOutput* output = CreateAvatarOutput(constant, xformPose, !xformPose, allocator);
        // A create call may return null, and the movement needs all four records. The destroy
        // calls at the end of the pass stand outside this check, so a partly built set is still
        // released.
        if (input != nullptr && memory != nullptr && workspace != nullptr && output != nullptr)
        {
            if (output->m_MotionOutput != nullptr)
            {
                // Offsets 1 to 4 lie inside the blob itself. The time step can be negative: a byte
                // of 0x80 gives -16.
                output->m_MotionOutput->deltaTime = AvatarFuzzFloat(data, size, 1);
                output->m_MotionOutput->velocity = float4{AvatarFuzzFloat(data, size, 2), AvatarFuzzFloat(data, size, 3), 0, 0};
                output->m_MotionOutput->angularVelocity = float4{0, AvatarFuzzFloat(data, size, 4), 0, 0};
            }
            AccumulateAvatarX(constant, *input, *output, *memory, *workspace);
            // The image is taken after the movement, so it holds the updated memory. Its bytes are
            // dropped at the end of the scope; only the writing is exercised.
            dynamic_array<char> image(kMemTempAlloc);
            OffsetBlobWriter writer(image, 0, -2);
            WriteAvatarMemoryBlob(writer, *memory);
        }
        // The skeleton's pose into values through a table that names every node's channels.
        const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
        const SkeletonPose* pose = constant.m_AvatarDefaultPose.Get();
        // The node count comes from the input, so this limit bounds the allocations and loops
        // below. A larger skeleton skips only this step.
        if (skeleton != nullptr && pose != nullptr && skeleton->m_Count <= 4096)
        {
            dynamic_array<NodeValueIndex> indices(kMemTempAlloc);
            indices.resize(skeleton->m_Count);
            for (uint32_t i = 0; i < skeleton->m_Count; ++i)
                indices[i] = NodeValueIndex{static_cast<int32_t>(i), static_cast<int32_t>(i), -1};
            ValueArrayConstant* valueConstant = CreateValueArrayConstant(kValuePosition, skeleton->m_Count, allocator);
            if (valueConstant != nullptr)
            {
                // Entry i carries index i, the same number the table holds for node i. This has to
                // be done before the value array is created from the constant.
                for (uint32_t i = 0; i < skeleton->m_Count; ++i)
                    valueConstant->m_ValueArray.begin()[i].m_Index = i;
                if (ValueArray* values = CreateValueArray(*valueConstant, allocator))
                {
                    SkeletonPoseToValues(*skeleton, *pose, indices.data(), *values);
                    // The values go first, then the constant they were made from.
                    DestroyValueArray(values, allocator);
                }
                DestroyValueArrayConstant(valueConstant, allocator);
            }
        }
        DestroyAvatarOutput(output, allocator);
        DestroyAvatarWorkspace(workspace, allocator);
        DestroyAvatarMemory(memory, allocator);
        DestroyAvatarInput(input, allocator);
    }
}

// A generic avatar of `count` nodes in a chain; a root-motion node and its chain when asked.
std::vector<uint8_t> GenericAvatarSeed(uint32_t count, int32_t rootMotionNode)
{
    BlobBlock block(8192);
    // The avatar is the first thing taken from the block, because the input format expects the
    // root at byte 0.
    AvatarConstant* avatar = block.New<AvatarConstant>();
    Skeleton* skeleton = block.New<Skeleton>();
    SkeletonNode* nodes = block.NewArray<SkeletonNode>(count);
    uint32_t* ids = block.NewArray<uint32_t>(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // The parent is the node just before, so three nodes get parents -1, 0 and 1. Node 0 is
        // the root, and a parent always precedes its child.
        nodes[i] = SkeletonNode{static_cast<int32_t>(i) - 1, -1};
        ids[i] = 1000 + i;
    }
    skeleton->m_Count = count;
    skeleton->m_Node.Set(nodes);
    skeleton->m_ID.Set(ids);
    SkeletonPose* pose = block.New<SkeletonPose>();
    pose->m_Count = count;
    xform* transforms = block.NewArray<xform>(count);
    for (uint32_t i = 0; i < count; ++i)
        transforms[i].t = float4{0.0f, static_cast<float>(i), 0.0f, 0.0f};
    pose->m_X.Set(transforms);
    avatar->m_AvatarSkeleton.Set(skeleton);
    // Both pose references share one pose object.
    avatar->m_AvatarSkeletonPose.Set(pose);
    avatar->m_AvatarDefaultPose.Set(pose);
    avatar->m_RootMotionNodeIndex = rootMotionNode;
    // A negative index means no root-motion node, and the chain and its map are then left unset.
    if (rootMotionNode >= 0)
    {
        // The chain runs from node 0 to the root-motion node inclusive, so node 2 gives 3 entries.
        // Since the avatar is itself a single chain, the entries have the same ids and parents as
        // the first avatar nodes, and the map is the identity.
        const uint32_t chainCount = static_cast<uint32_t>(rootMotionNode) + 1;
        Skeleton* chain = block.New<Skeleton>();
        SkeletonNode* chainNodes = block.NewArray<SkeletonNode>(chainCount);
        uint32_t* chainIds = block.NewArray<uint32_t>(chainCount);
        int32_t* map = block.NewArray<int32_t>(chainCount);
        for (uint32_t i = 0; i < chainCount; ++i)
        {
            chainNodes[i] = SkeletonNode{static_cast<int32_t>(i) - 1, -1};
            chainIds[i] = ids[i];
            map[i] = static_cast<int32_t>(i);
        }
        chain->m_Count = chainCount;
        chain->m_Node.Set(chainNodes);
        chain->m_ID.Set(chainIds);
        avatar->m_RootMotionChain.Set(chain);
        avatar->m_RootMotionChainToAvatarIndex.count = chainCount;
        avatar->m_RootMotionChainToAvatarIndex.data.Set(map);
    }
    return block.Bytes();
}

// A human of two nodes over an avatar of three.
std::vector<uint8_t> HumanAvatarSeed()
{
    BlobBlock block(8192);
    AvatarConstant* avatar = block.New<AvatarConstant>();
    Skeleton* skeleton = block.New<Skeleton>();
    SkeletonNode* nodes = block.NewArray<SkeletonNode>(3);
    uint32_t* ids = block.NewArray<uint32_t>(3);
    for (int32_t i = 0; i < 3; ++i)
    {
        // Nodes 0, 1 and 2 form a chain with ids 20, 21 and 22.
        nodes[i] = SkeletonNode{i - 1, -1};
        ids[i] = static_cast<uint32_t>(20 + i);
    }
    skeleton->m_Count = 3;
    skeleton->m_Node.Set(nodes);
    skeleton->m_ID.Set(ids);
    SkeletonPose* pose = block.New<SkeletonPose>();
    pose->m_Count = 3;
    pose->m_X.Set(block.NewArray<xform>(3));
    avatar->m_AvatarSkeleton.Set(skeleton);
    avatar->m_AvatarSkeletonPose.Set(pose);
    avatar->m_AvatarDefaultPose.Set(pose);
    human::Human* human = block.New<human::Human>();
    Skeleton* humanSkeleton = block.New<Skeleton>();
    SkeletonNode* humanNodes = block.NewArray<SkeletonNode>(2);
    humanNodes[0] = SkeletonNode{-1, -1};
    humanNodes[1] = SkeletonNode{0, -1};
    uint32_t* humanIds = block.NewArray<uint32_t>(2);
    // The human takes ids 20 and 22 and leaves out avatar node 1, so its second node hangs
    // directly from its first.
    humanIds[0] = 20;
    humanIds[1] = 22;
    humanSkeleton->m_Count = 2;
    humanSkeleton->m_Node.Set(humanNodes);
    humanSkeleton->m_ID.Set(humanIds);
    SkeletonPose* humanPose = block.New<SkeletonPose>();
    humanPose->m_Count = 2;
    humanPose->m_X.Set(block.NewArray<xform>(2));
    human->m_Skeleton.Set(humanSkeleton);
    human->m_SkeletonPose.Set(humanPose);
    avatar->m_HumanDescription.Set(human);
    // The two index tables must be inverses of each other. Human node 1 maps to avatar node 2, and
    // entry 2 of the table back holds 1; avatar node 1 has no human node, so its entry is -1.
    int32_t* forward = block.NewArray<int32_t>(2);
    forward[0] = 0;
    forward[1] = 2;
    avatar->m_HumanToAvatarIndex.count = 2;
    avatar->m_HumanToAvatarIndex.data.Set(forward);
    int32_t* back = block.NewArray<int32_t>(3);
    back[0] = 0;
    back[1] = -1;
    back[2] = 1;
    avatar->m_AvatarToHumanIndex.count = 3;
    avatar->m_AvatarToHumanIndex.data.Set(back);
    return block.Bytes();
}
} // namespace

void AvatarConstantFuzzInitialize() {}

int AvatarConstantFuzzOneInput(const uint8_t* data, size_t size)
{
    // The input in a 16-byte aligned block of its own size.
    BlobBlock block(size == 0 ? 16 : size);
    // An empty input may come with a null pointer, so nothing is copied then. The check is still
    // told the true size of 0, not the 16 bytes of the block.
    if (size > 0)
        std::memcpy(block.Data(), data, size);
    const AvatarConstant* constant = CheckAvatarConstantBlob(block.Data(), size);
    if (constant != nullptr)
        RunAvatar(*constant, data, size);
    return 0;
}

std::vector<std::vector<uint8_t>> MakeAvatarConstantFuzzSeeds()
{
    // The second seed has four nodes with root motion on node 2, which leaves node 3 below the end
    // of the chain.
    return {GenericAvatarSeed(3, -1), GenericAvatarSeed(4, 2), HumanAvatarSeed()};
}
