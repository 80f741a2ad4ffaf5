#pragma once

// A humanoid built in code as avatar data carries it: a skeleton of the root and the 24
// human bones whose node IDs are the transform paths below the Animator, shared by the
// avatar and its human (every bone with its axes and a unit mass), and human clips whose
// curves drive muscle-curve slots (root, goals, muscles) of the clip's muscle constant.

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Animation/Pelorin/HumanRetarget.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/Tests/ControllerTestSupport.h"

namespace animator_test
{
struct HumanoidNode
{
    const char* name;
    int32_t parent;
    float x, y, z;
    int32_t bone; // human bone, -1 for the root
};

// Node 0 is the Animator's own transform. The knees bend a little forward, so that a leg's
// solve knows its plane.
inline const std::vector<HumanoidNode>& HumanoidNodes()
{
    using namespace pelorin::human;
    static const std::vector<HumanoidNode> nodes = {
        {"", -1, 0, 0, 0, -1},
        {"Hips", 0, 0, 1.0f, 0, kHips},
        {"LeftUpperLeg", 1, -0.1f, 0, 0, kLeftUpperLeg},
        {"LeftLowerLeg", 2, 0, -0.45f, 0.03f, kLeftLowerLeg},
        {"LeftFoot", 3, 0, -0.45f, -0.03f, kLeftFoot},
        {"LeftToes", 4, 0, -0.05f, 0.1f, kLeftToes},
        {"RightUpperLeg", 1, 0.1f, 0, 0, kRightUpperLeg},
        {"RightLowerLeg", 6, 0, -0.45f, 0.03f, kRightLowerLeg},
        {"RightFoot", 7, 0, -0.45f, -0.03f, kRightFoot},
        {"RightToes", 8, 0, -0.05f, 0.1f, kRightToes},
        {"Spine", 1, 0, 0.1f, 0, kSpine},
        {"Chest", 10, 0, 0.2f, 0, kChest},
        {"Neck", 11, 0, 0.2f, 0, kNeck},
        {"Head", 12, 0, 0.1f, 0, kHead},
        {"LeftEye", 13, -0.03f, 0.05f, 0.08f, kLeftEye},
        {"RightEye", 13, 0.03f, 0.05f, 0.08f, kRightEye},
        {"Jaw", 13, 0, -0.03f, 0.05f, kJaw},
        {"LeftShoulder", 11, -0.05f, 0.15f, 0, kLeftShoulder},
        {"LeftUpperArm", 17, -0.15f, 0, 0, kLeftUpperArm},
        {"LeftLowerArm", 18, -0.25f, 0, 0, kLeftLowerArm},
        {"LeftHand", 19, -0.25f, 0, 0, kLeftHand},
        {"RightShoulder", 11, 0.05f, 0.15f, 0, kRightShoulder},
        {"RightUpperArm", 21, 0.15f, 0, 0, kRightUpperArm},
        {"RightLowerArm", 22, 0.25f, 0, 0, kRightLowerArm},
        {"RightHand", 23, 0.25f, 0, 0, kRightHand},
    };
    return nodes;
}

// "Hips/LeftUpperLeg/…" below the Animator ("" for the root).
inline std::string HumanoidNodePath(int32_t node)
{
    const std::vector<HumanoidNode>& nodes = HumanoidNodes();
    std::string path;
    for (int32_t n = node; n > 0; n = nodes[n].parent)
        path = path.empty() ? std::string(nodes[n].name) : std::string(nodes[n].name) + "/" + path;
    return path;
}

inline int32_t HumanoidNodeOf(const char* name)
{
    const std::vector<HumanoidNode>& nodes = HumanoidNodes();
    for (size_t i = 0; i < nodes.size(); ++i)
        if (std::string(nodes[i].name) == name)
            return static_cast<int32_t>(i);
    return -1;
}

inline uint32_t HumanoidNodeID(int32_t node)
{
    return node == 0 ? 0u : ComputeAnimationNameHash(HumanoidNodePath(node).c_str());
}

// Where a bone points: towards its first child, else along its own offset.
inline float4 HumanoidBoneDirection(int32_t node)
{
    const std::vector<HumanoidNode>& nodes = HumanoidNodes();
    for (size_t i = 1; i < nodes.size(); ++i)
        if (nodes[i].parent == node)
            return float4{nodes[i].x, nodes[i].y, nodes[i].z, 0.0f};
    return float4{nodes[static_cast<size_t>(node)].x, nodes[static_cast<size_t>(node)].y, nodes[static_cast<size_t>(node)].z,
                  0.0f};
}

// A bone's axes frame: x along the bone (the twist axis), so that muscles and IK turn it
// about its own length.
inline float4 HumanoidBoneFrame(int32_t node)
{
    const float4 d = HumanoidBoneDirection(node);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length == 0.0f)
        return pelorin::math::QuatIdentity();
    const float4 u{d.x / length, d.y / length, d.z / length, 0.0f};
    if (u.x < -0.9999f)
        return float4{0.0f, 1.0f, 0.0f, 0.0f};
    // The shortest turn of +x onto u.
    return pelorin::math::Normalize4(float4{0.0f, -u.z, u.y, 1.0f + u.x});
}

// The avatar's bytes: the skeleton (with the rest pose as its poses) shared by the human.
inline std::vector<uint8_t> BuildHumanoidAvatarImage(float feetSpacing = 0.0f)
{
    using namespace pelorin;
    const std::vector<HumanoidNode>& layout = HumanoidNodes();
    const uint32_t count = static_cast<uint32_t>(layout.size());
    pelorin_test::BlobBlock block(65536);
    AvatarConstant* avatar = block.New<AvatarConstant>();
    Skeleton* skeleton = block.New<Skeleton>();
    SkeletonNode* nodes = block.NewArray<SkeletonNode>(count);
    uint32_t* ids = block.NewArray<uint32_t>(count);
    BoneAxes* axes = block.NewArray<BoneAxes>(count - 1);
    for (uint32_t i = 0; i < count; ++i)
    {
        nodes[i] = SkeletonNode{layout[i].parent, i == 0 ? -1 : static_cast<int32_t>(i) - 1};
        ids[i] = HumanoidNodeID(static_cast<int32_t>(i));
        if (i == 0)
            continue;
        BoneAxes& a = axes[i - 1];
        a.m_PreQ = a.m_PostQ = HumanoidBoneFrame(static_cast<int32_t>(i));
        a.m_Sgn = float4{1, 1, 1, 1};
        a.m_LimitMin = float4{-1, -1, -1, 0};
        a.m_LimitMax = float4{1, 1, 1, 0};
        const float4 d = HumanoidBoneDirection(static_cast<int32_t>(i));
        a.m_Length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        a.m_Type = kAxesCombined;
    }
    skeleton->m_Count = count;
    skeleton->m_Node.Set(nodes);
    skeleton->m_ID.Set(ids);
    skeleton->m_AxesCount = count - 1;
    skeleton->m_AxesArray.Set(axes);
    SkeletonPose* pose = block.New<SkeletonPose>();
    xform* rest = block.NewArray<xform>(count);
    for (uint32_t i = 0; i < count; ++i)
        rest[i].t = float4{layout[i].x, layout[i].y, layout[i].z, 0.0f};
    pose->m_Count = count;
    pose->m_X.Set(rest);

    human::Human* human = block.New<human::Human>();
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(pose);
    human->m_FeetSpacing = feetSpacing;
    human->m_LegStretch = 0.0f;
    human->m_ArmStretch = 0.0f;
    // The body's mass sits in the hips, so the body carries them as the clip's root moves
    // whatever the muscles do to the limbs.
    for (uint32_t i = 1; i < count; ++i)
        human->m_HumanBoneIndex[layout[i].bone] = static_cast<int32_t>(i);
    human->m_HumanBoneMass[human::kHips] = 1.0f;

    avatar->m_AvatarSkeleton.Set(skeleton);
    avatar->m_AvatarSkeletonPose.Set(pose);
    avatar->m_AvatarDefaultPose.Set(pose);
    avatar->m_HumanDescription.Set(human);
    int32_t* toAvatar = block.NewArray<int32_t>(count);
    int32_t* toHuman = block.NewArray<int32_t>(count);
    for (uint32_t i = 0; i < count; ++i)
        toAvatar[i] = toHuman[i] = static_cast<int32_t>(i);
    avatar->m_HumanToAvatarIndex.count = count;
    avatar->m_HumanToAvatarIndex.data.Set(toAvatar);
    avatar->m_AvatarToHumanIndex.count = count;
    avatar->m_AvatarToHumanIndex.data.Set(toHuman);
    return block.Bytes();
}

// One curve of a human clip: the slot it drives and its value at each frame.
struct HumanCurve
{
    int32_t slot;
    std::vector<float> frames;
};

// A human clip: dense frames, sampleRate a second, each curve through its slot; the body
// height from the feet. The start transforms are frame 0's.
inline void SetHumanClip(AnimationClip& clip, const std::vector<HumanCurve>& curves, float sampleRate, bool loop)
{
    using namespace pelorin;
    clip.ClearMuscleClip();
    memory::ChainedAllocator& allocator = clip.GetAllocator();
    const size_t frames = curves.empty() ? 0 : curves[0].frames.size();
    const uint32_t curveCount = static_cast<uint32_t>(curves.size());
    auto* constant = new (allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    auto* data = new (allocator.Allocate(sizeof(Clip), 16)) Clip();
    auto* binding = new (allocator.Allocate(sizeof(ValueArrayConstant), 8)) ValueArrayConstant();
    data->m_Binding.Set(binding);
    auto* samples = static_cast<float*>(allocator.Allocate(sizeof(float) * frames * curveCount, 4));
    auto* deltas = static_cast<ValueDelta*>(allocator.Allocate(sizeof(ValueDelta) * curveCount, 4));
    for (uint32_t c = 0; c < curveCount; ++c)
    {
        for (size_t f = 0; f < frames; ++f)
            samples[f * curveCount + c] = curves[c].frames[f];
        deltas[c] = ValueDelta{curves[c].frames.front(), curves[c].frames.back()};
        constant->m_IndexArray[curves[c].slot] = static_cast<int32_t>(c);
    }
    data->m_DenseClip.m_FrameCount = static_cast<int32_t>(frames);
    data->m_DenseClip.m_CurveCount = curveCount;
    data->m_DenseClip.m_SampleRate = sampleRate;
    data->m_DenseClip.m_SampleArray.count = static_cast<uint32_t>(frames * curveCount);
    data->m_DenseClip.m_SampleArray.data.Set(samples);
    constant->m_ValueArrayDelta.count = curveCount;
    constant->m_ValueArrayDelta.data.Set(deltas);
    constant->m_Clip.Set(data);
    constant->m_StartTime = 0.0f;
    constant->m_StopTime = frames > 1 ? static_cast<float>(frames - 1) / sampleRate : 1.0f;
    constant->m_LoopTime = loop;
    constant->m_HeightFromFeet = true;
    auto first = [&](int32_t slot)
    {
        for (const HumanCurve& curve : curves)
            if (curve.slot == slot)
                return curve.frames.front();
        return 0.0f;
    };
    using namespace pelorin::clip;
    constant->m_StartX.t = float4{first(kRootSlot), first(kRootSlot + 1), first(kRootSlot + 2), 0};
    constant->m_LeftFootStartX.t = float4{first(kGoalSlot), first(kGoalSlot + 1), first(kGoalSlot + 2), 0};
    constant->m_RightFootStartX.t = float4{first(kGoalSlot + 7), first(kGoalSlot + 8), first(kGoalSlot + 9), 0};
    clip.SetMuscleClip(constant, sizeof(ClipMuscleConstant));
}

// The body's bob over a walk's second at its normalised position u: up 0.05 at the middle.
inline float HumanWalkBob(float u)
{
    return 0.05f * (1.0f - std::fabs(2.0f * u - 1.0f));
}

// A second of walking, three frames: the body goes one unit forward and bobs, the feet stay
// on the ground (0.05 up) a step apart, swinging past each other, and the spine nods.
inline std::vector<HumanCurve> HumanWalkCurves()
{
    using namespace pelorin::clip;
    const float y0 = 0.78f, y1 = y0 + HumanWalkBob(0.5f);
    const float ground = 0.05f;
    // The feet keep their rest frames (the goals' rotations are the feet's frames).
    const float4 left = HumanoidBoneFrame(HumanoidNodeOf("LeftFoot"));
    const float4 right = HumanoidBoneFrame(HumanoidNodeOf("RightFoot"));
    return {
        {kGoalSlot + 3, {left.x, left.x, left.x}},
        {kGoalSlot + 4, {left.y, left.y, left.y}},
        {kGoalSlot + 5, {left.z, left.z, left.z}},
        {kGoalSlot + 6, {left.w, left.w, left.w}},
        {kGoalSlot + 7 + 3, {right.x, right.x, right.x}},
        {kGoalSlot + 7 + 4, {right.y, right.y, right.y}},
        {kGoalSlot + 7 + 5, {right.z, right.z, right.z}},
        {kGoalSlot + 7 + 6, {right.w, right.w, right.w}},
        {kRootSlot + 0, {0.0f, 0.0f, 0.0f}},
        {kRootSlot + 1, {y0, y1, y0}},
        {kRootSlot + 2, {0.0f, 0.5f, 1.0f}},
        {kGoalSlot + 0, {-0.1f, -0.1f, -0.1f}},
        {kGoalSlot + 1, {ground - y0, ground - y1, ground - y0}},
        {kGoalSlot + 2, {0.2f, -0.2f, 0.2f}},
        {kGoalSlot + 7 + 0, {0.1f, 0.1f, 0.1f}},
        {kGoalSlot + 7 + 1, {ground - y0, ground - y1, ground - y0}},
        {kGoalSlot + 7 + 2, {-0.2f, 0.2f, -0.2f}},
        {kBodyMuscleSlot + 0, {0.0f, 0.3f, 0.0f}},
    };
}
} // namespace animator_test
