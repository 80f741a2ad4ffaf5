/*
 * Builds, frees and checks the runtime data of an avatar: the constant that joins its skeletons
 * through node index maps, and the input, memory, workspace and output records used to evaluate
 * it. Constants come either from CreateAvatarConstant, which computes the maps, or from
 * CheckAvatarConstantBlob, which accepts a finished block only after bounding its pointers, counts
 * and indices. GetAvatarHuman decides whether an avatar counts as human, and that answer selects
 * which poses the workspace and output hold. Creators return null when the allocator runs out,
 * after freeing what they had made, so a record must go back to its Destroy function with the same
 * allocator. AccumulateAvatarX carries root motion from the output into the memory, and the memory
 * can then be written as a pointer-free image.
 */
#include "Runtime/Animation/Pelorin/AvatarConstant.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Animation/Pelorin/BlobBounds.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Serialize/SerializedFile/OffsetBlobWriter.h"

namespace pelorin
{
namespace
{
// Raises the alignment to at least 8 and value-initialises the record. The failure paths further
// down rely on that: they pass half-filled records to the Destroy functions, which free whatever
// has been set.
template <class T>
T* NewAvatarRecord(memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(T), alignof(T) < 8 ? 8 : alignof(T));
    return memory != nullptr ? new (memory) T() : nullptr;
}

// Runs the destructor by hand because the record was made by placement new in allocator memory.
// Null is accepted, so the Destroy functions can pass members that were not made for this avatar.
template <class T>
void DeleteAvatarRecord(T* record, memory::Allocator& allocator)
{
    if (record == nullptr)
        return;
    record->~T();
    allocator.Deallocate(record);
}

// An index array of `count` entries (none allocated for zero); false only when the
// allocator ran out.
bool AllocateAvatarArray(BlobArray<int32_t>& out, uint32_t count, memory::Allocator& allocator)
{
    // The array is emptied first and gets its count only after the allocation succeeds, so a
    // failed call leaves zero and null, which FreeAvatarArray accepts. On success the entries are
    // still uninitialised and the caller must fill them all.
    out.count = 0;
    out.data.Set(nullptr);
    if (count == 0)
        return true;
    auto* entries = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * count, alignof(int32_t)));
    if (entries == nullptr)
        return false;
    out.count = count;
    out.data.Set(entries);
    return true;
}

// For each node of `from`, the first node of `to` with the same identifier, or -1.
bool FillAvatarNodeMap(BlobArray<int32_t>& out, const Skeleton* from, const Skeleton* to, memory::Allocator& allocator)
{
    // A missing source skeleton counts as zero nodes and gives an empty map with a true result;
    // false is kept for a failed allocation.
    if (!AllocateAvatarArray(out, from != nullptr ? from->m_Count : 0, allocator))
        return false;
    if (out.count == 0)
        return true;
    // With no target skeleton the map keeps its full length but names no node, so it can still be
    // indexed by every source node.
    if (to != nullptr)
        BuildSkeletonNodeMap(out.data.Get(), *from, *to);
    else
        std::fill(out.data.Get(), out.data.Get() + out.count, -1);
    return true;
}

// Resetting count and pointer after the release makes a second call on the same array do nothing.
void FreeAvatarArray(BlobArray<int32_t>& array, memory::Allocator& allocator)
{
    if (int32_t* data = array.data.Get())
        allocator.Deallocate(data);
    array.count = 0;
    array.data.Set(nullptr);
}

// Checks of a blob that arrives as bytes ---------------------------------------------------

bool CheckAvatarSkeleton(BlobBounds& bounds, const Skeleton& skeleton)
{
    const SkeletonNode* nodes = nullptr;
    const uint32_t* ids = nullptr;
    const BoneAxes* axes = nullptr;
    if (!bounds.Follow(skeleton.m_Node, skeleton.m_Count, nodes) || !bounds.Follow(skeleton.m_ID, skeleton.m_Count, ids) ||
        !bounds.Follow(skeleton.m_AxesArray, skeleton.m_AxesCount, axes))
        return false;
    // An empty skeleton may leave both arrays null, but one with nodes needs both, since the loop
    // reads the nodes without a further test.
    if (skeleton.m_Count != 0 && (nodes == nullptr || ids == nullptr))
        return false;
    // Asked before the loop, so a count that is refused is never walked.
    if (!bounds.Spend(skeleton.m_Count))
        return false;
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        // Parents come before their nodes; axes name an entry of the axes array.
        const int32_t parent = nodes[i].m_ParentId;
        // Node 0 can only have parent -1, and node 3 only -1, 0, 1 or 2. This rules out cycles and
        // lets a single forward pass find each parent already handled.
        if (parent < -1 || (parent >= 0 && static_cast<uint32_t>(parent) >= i))
            return false;
        const int32_t axis = nodes[i].m_AxesId;
        if (axis < -1 || (axis >= 0 && static_cast<uint32_t>(axis) >= skeleton.m_AxesCount))
            return false;
    }
    return true;
}

// An absent pose passes. A present one must have exactly as many transforms as the skeleton has
// nodes, so without a skeleton only an empty pose is accepted. The skeleton has to be checked
// before this call, because its count is trusted here.
bool CheckAvatarPose(BlobBounds& bounds, const OffsetPtr<SkeletonPose>& pointer, const Skeleton* skeleton)
{
    const SkeletonPose* pose = nullptr;
    if (!bounds.Record(pointer, pose, true))
        return false;
    if (pose == nullptr)
        return true;
    const uint32_t nodes = skeleton != nullptr ? skeleton->m_Count : 0;
    const xform* transforms = nullptr;
    return pose->m_Count == nodes && bounds.Follow(pose->m_X, pose->m_Count, transforms);
}

// Every entry -1 or a node of a skeleton of `limit` nodes; the count is the one given.
bool CheckAvatarMap(BlobBounds& bounds, const BlobArray<int32_t>& map, uint32_t count, uint32_t limit)
{
    // The length is compared first because code that indexes the map by node takes its range from
    // the skeleton, not from the map.
    if (map.count != count)
        return false;
    const int32_t* entries = nullptr;
    if (!bounds.Array(map, entries))
        return false;
    if (!bounds.Spend(count))
        return false;
    // With a limit of 3 the entries -1, 0 and 2 pass, while 3 and -2 fail. With a limit of 0 only
    // -1 is left.
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i] < -1 || (entries[i] >= 0 && static_cast<uint32_t>(entries[i]) >= limit))
            return false;
    return true;
}

bool CheckAvatarHuman(BlobBounds& bounds, const human::Human& human)
{
    const Skeleton* skeleton = nullptr;
    if (!bounds.Record(human.m_Skeleton, skeleton, true))
        return false;
    if (skeleton != nullptr && !CheckAvatarSkeleton(bounds, *skeleton))
        return false;
    if (!CheckAvatarPose(bounds, human.m_SkeletonPose, skeleton))
        return false;
    // Both hands are only bounded as records, so one pointer serves for both and its value is not
    // used. The flags are passed by address because reading a bool whose byte holds neither 0 nor
    // 1 is undefined in C++.
    const human::Hand* hand = nullptr;
    return bounds.Record(human.m_LeftHand, hand, true) && bounds.Record(human.m_RightHand, hand, true) &&
           ValidBools({&human.m_HasLeftHand, &human.m_HasRightHand, &human.m_HasTDoF});
}
} // namespace

// The skeletons, poses and human are borrowed: the constant stores the pointers, and
// DestroyAvatarConstant frees only the three index maps. The caller must keep them alive as long
// as the constant. The root-motion chain is mapped only when no human is given and a root-motion
// node is named.
AvatarConstant* CreateAvatarConstant(const Skeleton* skeleton, const SkeletonPose* skeletonPose,
                                     const SkeletonPose* defaultPose, const human::Human* human,
                                     const Skeleton* rootMotionChain, int32_t rootMotionNodeIndex,
                                     const xform& rootMotionNodeX, memory::Allocator& allocator)
{
    AvatarConstant* constant = NewAvatarRecord<AvatarConstant>(allocator);
    if (constant == nullptr)
        return nullptr;
    constant->m_AvatarSkeleton.Set(const_cast<Skeleton*>(skeleton));
    constant->m_AvatarSkeletonPose.Set(const_cast<SkeletonPose*>(skeletonPose));
    constant->m_AvatarDefaultPose.Set(const_cast<SkeletonPose*>(defaultPose));
    constant->m_HumanDescription.Set(const_cast<human::Human*>(human));
    constant->m_RootMotionChain.Set(const_cast<Skeleton*>(rootMotionChain));
    constant->m_RootMotionNodeIndex = rootMotionNodeIndex;
    constant->m_RootMotionNodeX = rootMotionNodeX;
    bool made = true;
    if (human != nullptr)
    {
        const Skeleton* humanSkeleton = human->m_Skeleton.Get();
        made = FillAvatarNodeMap(constant->m_HumanToAvatarIndex, humanSkeleton, skeleton, allocator);
        // Each avatar node names the human node that maps to it (the last one when two do).
        if (made && skeleton != nullptr)
            made = AllocateAvatarArray(constant->m_AvatarToHumanIndex, skeleton->m_Count, allocator);
        // A non-zero count means the allocation above ran, which needs a skeleton, so the skeleton
        // can be dereferenced below.
        if (made && constant->m_AvatarToHumanIndex.count != 0)
        {
            int32_t* back = constant->m_AvatarToHumanIndex.data.Get();
            if (humanSkeleton != nullptr)
                InvertSkeletonNodeMap(back, constant->m_HumanToAvatarIndex.data.Get(), *humanSkeleton, *skeleton);
            else
                std::fill(back, back + constant->m_AvatarToHumanIndex.count, -1);
        }
    }
    else if (rootMotionNodeIndex != -1)
    {
        made = FillAvatarNodeMap(constant->m_RootMotionChainToAvatarIndex, rootMotionChain, skeleton, allocator);
    }
    if (!made)
    {
        // Frees the maps that were finished before the failure and leaves the caller's skeletons
        // and poses alone.
        DestroyAvatarConstant(constant, allocator);
        return nullptr;
    }
    return constant;
}

void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator)
{
    if (constant == nullptr)
        return;
    FreeAvatarArray(constant->m_HumanToAvatarIndex, allocator);
    FreeAvatarArray(constant->m_AvatarToHumanIndex, allocator);
    FreeAvatarArray(constant->m_RootMotionChainToAvatarIndex, allocator);
    DeleteAvatarRecord(constant, allocator);
}

// The constant is not read: the record has the same shape for every avatar. The same holds for
// CreateAvatarMemory.
AvatarInput* CreateAvatarInput(const AvatarConstant&, memory::Allocator& allocator)
{
    return NewAvatarRecord<AvatarInput>(allocator);
}

void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator)
{
    DeleteAvatarRecord(input, allocator);
}

AvatarMemory* CreateAvatarMemory(const AvatarConstant&, memory::Allocator& allocator)
{
    return NewAvatarRecord<AvatarMemory>(allocator);
}

void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator)
{
    DeleteAvatarRecord(memory, allocator);
}

// Only a human avatar that also has an avatar skeleton gets the three scratch poses, each sized to
// the human skeleton. For other avatars they stay unset, and the workspace is still a valid
// result.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, memory::Allocator& allocator)
{
    AvatarWorkspace* workspace = NewAvatarRecord<AvatarWorkspace>(allocator);
    if (workspace == nullptr)
        return nullptr;
    const human::Human* human = GetAvatarHuman(constant);
    if (human != nullptr && !constant.m_AvatarSkeleton.IsNull())
    {
        // GetAvatarHuman returns only humans whose skeleton exists and has nodes, so the pointer
        // needs no test here.
        const Skeleton& skeleton = *human->m_Skeleton.Get();
        workspace->m_HumanSkeletonPoseA = CreateSkeletonPose(skeleton, allocator);
        workspace->m_HumanSkeletonPoseB = CreateSkeletonPose(skeleton, allocator);
        workspace->m_HumanSkeletonPoseC = CreateSkeletonPose(skeleton, allocator);
        if (workspace->m_HumanSkeletonPoseA == nullptr || workspace->m_HumanSkeletonPoseB == nullptr ||
            workspace->m_HumanSkeletonPoseC == nullptr)
        {
            DestroyAvatarWorkspace(workspace, allocator);
            return nullptr;
        }
    }
    return workspace;
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroySkeletonPose(workspace->m_HumanSkeletonPoseA, allocator);
    DestroySkeletonPose(workspace->m_HumanSkeletonPoseB, allocator);
    DestroySkeletonPose(workspace->m_HumanSkeletonPoseC, allocator);
    DeleteAvatarRecord(workspace, allocator);
}

SkeletonMatrixPose* CreateSkeletonMatrixPose(const Skeleton& skeleton, memory::Allocator& allocator)
{
    SkeletonMatrixPose* pose = NewAvatarRecord<SkeletonMatrixPose>(allocator);
    // One return covers two results: null when the record could not be allocated, and a valid pose
    // with count 0 for an empty skeleton.
    if (pose == nullptr || skeleton.m_Count == 0)
        return pose;
    auto* matrices = static_cast<float4x4*>(allocator.Allocate(sizeof(float4x4) * skeleton.m_Count, alignof(float4x4)));
    if (matrices == nullptr)
    {
        // The matrices are not attached yet, so only the record itself has to be released.
        DeleteAvatarRecord(pose, allocator);
        return nullptr;
    }
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        new (matrices + i) float4x4();
    pose->m_Count = skeleton.m_Count;
    pose->m_X.Set(matrices);
    return pose;
}

void DestroySkeletonMatrixPose(SkeletonMatrixPose* pose, memory::Allocator& allocator)
{
    if (pose == nullptr)
        return;
    if (float4x4* matrices = pose->m_X.Get())
        allocator.Deallocate(matrices);
    DeleteAvatarRecord(pose, allocator);
}

// The output holds at most one kind of skeleton pose. With xformPoseFlag a human avatar gets a
// transform pose and a generic one gets none; without the flag, any avatar with nodes gets a
// matrix pose. The motion record exists for humans, for avatars with a root-motion node, or when
// rootMotionFlag asks for it.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool xformPoseFlag, bool rootMotionFlag,
                                 memory::Allocator& allocator)
{
    AvatarOutput* output = NewAvatarRecord<AvatarOutput>(allocator);
    if (output == nullptr)
        return nullptr;
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    const bool human = IsHuman(&constant);
    const bool hasNodes = skeleton != nullptr && skeleton->m_Count != 0;
    bool made = true;
    if (xformPoseFlag && human && hasNodes)
        made = (output->m_SkeletonPoseOutput = CreateSkeletonPose(*skeleton, allocator)) != nullptr;
    if (made && !xformPoseFlag && hasNodes)
        made = (output->m_SkeletonMatrixOutput = CreateSkeletonMatrixPose(*skeleton, allocator)) != nullptr;
    if (made && (human || HasRootMotionNode(constant) || rootMotionFlag))
        made = (output->m_MotionOutput = NewAvatarRecord<MotionRecord>(allocator)) != nullptr;
    if (made && human)
    {
        // Both poses are allocated before either is tested, so if just one succeeds it is already
        // stored in the output and DestroyAvatarOutput releases it.
        output->m_HumanPoseSecondary = NewAvatarRecord<HumanPose>(allocator);
        output->m_HumanPose = NewAvatarRecord<HumanPose>(allocator);
        made = output->m_HumanPoseSecondary != nullptr && output->m_HumanPose != nullptr;
        if (made)
        {
            human::HumanPoseInit(*output->m_HumanPoseSecondary);
            human::HumanPoseInit(*output->m_HumanPose);
        }
    }
    if (!made)
    {
        DestroyAvatarOutput(output, allocator);
        return nullptr;
    }
    return output;
}

void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    // The values and their mask are not made by CreateAvatarOutput. Whoever stores them here hands
    // them over, and they must come from this same allocator.
    DestroyValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_ValuesMask, allocator);
    DestroySkeletonPose(output->m_SkeletonPoseOutput, allocator);
    DestroySkeletonMatrixPose(output->m_SkeletonMatrixOutput, allocator);
    DeleteAvatarRecord(output->m_MotionOutput, allocator);
    DeleteAvatarRecord(output->m_HumanPoseSecondary, allocator);
    DeleteAvatarRecord(output->m_HumanPose, allocator);
    DeleteAvatarRecord(output, allocator);
}

// A human description whose skeleton is missing or empty is treated as no human at all. Callers
// may therefore dereference the skeleton of a non-null result.
const human::Human* GetAvatarHuman(const AvatarConstant& constant)
{
    const human::Human* human = constant.m_HumanDescription.Get();
    if (human == nullptr)
        return nullptr;
    const Skeleton* skeleton = human->m_Skeleton.Get();
    return skeleton != nullptr && skeleton->m_Count != 0 ? human : nullptr;
}

bool IsHuman(const AvatarConstant* constant)
{
    return constant != nullptr && GetAvatarHuman(*constant) != nullptr;
}

bool HasRootMotionNode(const AvatarConstant& constant)
{
    return constant.m_RootMotionNodeIndex != -1;
}

// Accepts a block of bytes as a constant, or returns null at the first check that fails. The order
// matters: each skeleton is checked before the poses and maps whose lengths and entries are
// measured against its node count.
const AvatarConstant* CheckAvatarConstantBlob(const void* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    BlobBounds bounds(block, size);
    const AvatarConstant* constant = bounds.Root<AvatarConstant>();
    if (constant == nullptr)
        return nullptr;
    const Skeleton* skeleton = nullptr;
    if (!bounds.Record(constant->m_AvatarSkeleton, skeleton, true) ||
        (skeleton != nullptr && !CheckAvatarSkeleton(bounds, *skeleton)))
        return nullptr;
    const uint32_t avatarNodes = skeleton != nullptr ? skeleton->m_Count : 0;
    if (!CheckAvatarPose(bounds, constant->m_AvatarSkeletonPose, skeleton) ||
        !CheckAvatarPose(bounds, constant->m_AvatarDefaultPose, skeleton))
        return nullptr;
    const int32_t* auxiliary = nullptr;
    if (!bounds.Array(constant->m_AuxiliaryArray, auxiliary))
        return nullptr;

    const human::Human* human = nullptr;
    if (!bounds.Record(constant->m_HumanDescription, human, true) || (human != nullptr && !CheckAvatarHuman(bounds, *human)))
        return nullptr;
    // The human's skeleton is followed only now, after CheckAvatarHuman has bounded it.
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    const uint32_t humanNodes = humanSkeleton != nullptr ? humanSkeleton->m_Count : 0;
    // A human's maps are as long as the skeletons they join; without a human there are none.
    const uint32_t backCount = humanNodes != 0 ? avatarNodes : 0;
    // The two maps swap length and limit. With 60 avatar nodes and 25 human nodes, the first needs
    // 25 entries below 60 and the second 60 entries below 25.
    if (!CheckAvatarMap(bounds, constant->m_HumanToAvatarIndex, humanNodes, avatarNodes) ||
        !CheckAvatarMap(bounds, constant->m_AvatarToHumanIndex, backCount, humanNodes))
        return nullptr;

    // With 5 avatar nodes the index may run from -1 to 4; without a skeleton only -1 passes.
    if (constant->m_RootMotionNodeIndex < -1 ||
        (constant->m_RootMotionNodeIndex >= 0 && static_cast<uint32_t>(constant->m_RootMotionNodeIndex) >= avatarNodes))
        return nullptr;
    const Skeleton* chain = nullptr;
    if (!bounds.Record(constant->m_RootMotionChain, chain, true) || (chain != nullptr && !CheckAvatarSkeleton(bounds, *chain)))
        return nullptr;
    const uint32_t chainNodes = chain != nullptr ? chain->m_Count : 0;
    if (!CheckAvatarPose(bounds, constant->m_RootMotionChainPose, chain))
        return nullptr;
    // Built only for a generic avatar with a root-motion node.
    const bool chainMapped = humanNodes == 0 && constant->m_RootMotionNodeIndex != -1;
    // When the chain is not mapped the expected count is 0, so a map that is present anyway makes
    // the blob fail.
    if (!CheckAvatarMap(bounds, constant->m_RootMotionChainToAvatarIndex, chainMapped ? chainNodes : 0, avatarNodes))
        return nullptr;
    return constant;
}

void AccumulateAvatarX(const AvatarConstant& constant, const AvatarInput&, const AvatarOutput& output,
                       AvatarMemory& memory, AvatarWorkspace&)
{
    // An output made for a generic avatar without a root-motion node or rootMotionFlag has no
    // motion record, and the avatar's transform then stays as it was.
    if (output.m_MotionOutput == nullptr)
        return;
    xform delta = output.m_MotionOutput->GetDeltaX();
    // A human's motion translation is multiplied by the human's scale, so a step of 1 at scale 0.9
    // moves the avatar 0.9. Rotation and scale of the delta are left alone, and generic avatars
    // use the delta unchanged.
    if (const human::Human* human = GetAvatarHuman(constant))
        delta.t = math::Scale(delta.t, human->m_Scale);
    // The delta is the right-hand factor. Transform products do not commute, so swapping the
    // arguments would change the path whenever the avatar is rotated.
    memory.m_AvatarX = math::XformMul(memory.m_AvatarX, delta);
}

// Memory images ----------------------------------------------------------------------------

uint64_t AvatarMemoryBlobSize(bool)
{
    // Three xforms (16-byte aligned), a float4, a float and two bools; no offset pointers.
    uint64_t size = 3 * sizeof(xform) + sizeof(float4);
    // The xforms take 144 bytes and the float4 ends at 160, the float at 164 and the two bools at
    // 166. WriteAvatarMemoryBlob must write exactly these fields, so the two functions have to
    // change together.
    size += sizeof(float);
    size += 2;
    return size;
}

void WriteFloat4Blob(OffsetBlobWriter& writer, const float4& value)
{
    // The argument is a mask, one less than the alignment: 15 for 16 bytes here, 3 for 4 bytes
    // before the pivot weight.
    writer.AlignCursor(15);
    writer.Write(value.x);
    writer.Write(value.y);
    writer.Write(value.z);
    writer.Write(value.w);
}

void WriteXformBlob(OffsetBlobWriter& writer, const xform& value)
{
    WriteFloat4Blob(writer, value.t);
    WriteFloat4Blob(writer, value.q);
    WriteFloat4Blob(writer, value.s);
}

void WriteAvatarMemoryBlob(OffsetBlobWriter& writer, const AvatarMemory& memory)
{
    // The size is fixed before any field is written, and it is the same for both pointer widths
    // because the image holds no pointers. The matching Pop must follow the last field.
    writer.Push(AvatarMemoryBlobSize(writer.UsesWidePointers()), &memory, 16);
    WriteXformBlob(writer, memory.m_AvatarX);
    WriteXformBlob(writer, memory.m_LeftFootX);
    WriteXformBlob(writer, memory.m_RightFootX);
    WriteFloat4Blob(writer, memory.m_Pivot);
    writer.AlignCursor(3);
    writer.Write(memory.m_PivotWeight);
    // Each flag is written as one byte holding exactly 0 or 1, which matches the two bytes counted
    // in the size.
    writer.Write(static_cast<uint8_t>(memory.m_FirstEval ? 1 : 0));
    writer.Write(static_cast<uint8_t>(memory.m_SkeletonPoseOutputReady ? 1 : 0));
    writer.Pop();
}
} // namespace pelorin
