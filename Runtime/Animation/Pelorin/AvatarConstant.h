#pragma once

// What an animator evaluates against: the read-only AvatarConstant (the avatar's skeleton
// and poses, an optional human, the root-motion node and its chain) and the animator's own
// four records, AvatarInput (this evaluation's settings), AvatarMemory (what survives from
// frame to frame: where the avatar and its feet are), AvatarWorkspace (scratch poses) and
// AvatarOutput (values, poses and root motion). Constants that arrive as bytes are checked
// whole by CheckAvatarConstantBlob before anything follows their offsets.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Animation/Pelorin/HumanRetarget.h"
#include "Runtime/Animation/Pelorin/Skeleton.h"
#include "Runtime/Animation/Pelorin/ValueArray.h"

class OffsetBlobWriter;

namespace pelorin
{
namespace memory
{
class Allocator;
}
struct MotionRecord;

struct alignas(16) AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_AvatarDefaultPose;
    BlobArray<int32_t> m_AuxiliaryArray;
    OffsetPtr<human::Human> m_HumanDescription;
    BlobArray<int32_t> m_HumanToAvatarIndex;
    BlobArray<int32_t> m_AvatarToHumanIndex;
    int32_t m_RootMotionNodeIndex = -1;
    xform m_RootMotionNodeX;
    OffsetPtr<Skeleton> m_RootMotionChain;
    OffsetPtr<SkeletonPose> m_RootMotionChainPose;
    BlobArray<int32_t> m_RootMotionChainToAvatarIndex;
};

struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    int32_t m_TargetIndex = -1;
    float m_TargetNormalizedTime = 1.0f;
    float m_PivotScale = 1.0f;
    bool m_InputFlag0 = false;
    bool m_SkipSecondaryPose = false;
    bool m_KeepPerFrameMotion = false;
    bool m_StateMachineFlag = false;
};

struct alignas(16) AvatarMemory
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float4 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;
};

struct alignas(16) AvatarWorkspace
{
    SkeletonPose* m_HumanSkeletonPoseA = nullptr;
    SkeletonPose* m_HumanSkeletonPoseB = nullptr;
    SkeletonPose* m_HumanSkeletonPoseC = nullptr;
    xform m_NewAvatarX;
    bool m_UpdateFlag0 = false;
    bool m_UpdateFlag1 = false;
    bool m_PoseWritePending = false;
};

struct AvatarOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValuesMask = nullptr;
    SkeletonPose* m_SkeletonPoseOutput = nullptr;
    SkeletonMatrixPose* m_SkeletonMatrixOutput = nullptr;
    MotionRecord* m_MotionOutput = nullptr;
    HumanPose* m_HumanPoseSecondary = nullptr;
    HumanPose* m_HumanPose = nullptr;
};

// Any reference may be null; the all-null call with index -1 and the identity makes the
// empty generic avatar. Null when the allocator runs out.
AvatarConstant* CreateAvatarConstant(const Skeleton* skeleton, const SkeletonPose* skeletonPose,
                                     const SkeletonPose* defaultPose, const human::Human* human,
                                     const Skeleton* rootMotionChain, int32_t rootMotionNodeIndex,
                                     const xform& rootMotionNodeX, memory::Allocator& allocator);
// Only for constants made by CreateAvatarConstant: the index arrays and the record.
void DestroyAvatarConstant(AvatarConstant* constant, memory::Allocator& allocator);

AvatarInput* CreateAvatarInput(const AvatarConstant& constant, memory::Allocator& allocator);
void DestroyAvatarInput(AvatarInput* input, memory::Allocator& allocator);
AvatarMemory* CreateAvatarMemory(const AvatarConstant& constant, memory::Allocator& allocator);
void DestroyAvatarMemory(AvatarMemory* memory, memory::Allocator& allocator);
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& constant, memory::Allocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, memory::Allocator& allocator);
AvatarOutput* CreateAvatarOutput(const AvatarConstant& constant, bool xformPoseFlag, bool rootMotionFlag,
                                 memory::Allocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, memory::Allocator& allocator);

// The human description of a constant whose human skeleton has nodes, else null.
const human::Human* GetAvatarHuman(const AvatarConstant& constant);
bool IsHuman(const AvatarConstant* constant);
bool HasRootMotionNode(const AvatarConstant& constant);

// Checks an avatar constant blob that starts at `block` and lies within `size` bytes:
// every offset inside the block and aligned, every count within the bytes, skeleton
// parents before their nodes, poses as long as their skeletons, map entries inside the
// skeletons they name, the human's skeleton and hands inside the block. Answers the
// constant when it can be used, null otherwise.
const AvatarConstant* CheckAvatarConstantBlob(const void* block, size_t size);

// m_AvatarX := m_AvatarX composed with the motion output's delta (its translation scaled
// by the human's scale on a human avatar). Nothing without a motion output.
void AccumulateAvatarX(const AvatarConstant& constant, const AvatarInput& input, const AvatarOutput& output,
                       AvatarMemory& memory, AvatarWorkspace& workspace);

// Memory images of AvatarMemory (root "Base"; xforms as t, q, s; float4s as x, y, z, w).
uint64_t AvatarMemoryBlobSize(bool widePointers);
void WriteAvatarMemoryBlob(OffsetBlobWriter& writer, const AvatarMemory& memory);
void WriteXformBlob(OffsetBlobWriter& writer, const xform& value);
void WriteFloat4Blob(OffsetBlobWriter& writer, const float4& value);
} // namespace pelorin
