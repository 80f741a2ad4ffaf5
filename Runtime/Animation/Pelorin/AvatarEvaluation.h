#pragma once

// The avatar-level steps an animator runs after its graph has filled the AvatarOutput: the
// humanoid's pivot and new avatar transform (EvaluateAvatarX, in the state-machine job), then
// in the evaluate step's human jobs the retargeting of the human pose onto the human
// skeleton with its feet goals, the IK step and the human skeleton written into the avatar's
// output pose (a transform pose with a transform hierarchy, a matrix pose without one). A
// generic avatar is left alone by all of them. Each touches one animator's records only.

#include "Runtime/Animation/Pelorin/AvatarConstant.h"

namespace pelorin
{
// Foot speeds, the pivot correction of the motion (not on the first evaluation), the new
// pivot and its weight (towards the foot that moves less), and m_NewAvatarX.
void EvaluateAvatarX(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
                     AvatarWorkspace& workspace, AvatarOutput& output);

// The human pose onto the human skeleton (workspace poses A local, B global); the IK weights
// cleared; both feet goals at full weight when the state machines asked for foot IK.
// singleLayer: the pose itself (copied into the secondary pose) is retargeted without a
// separate goal pose.
void RetargetHumanPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                       AvatarMemory& memory, AvatarWorkspace& workspace, bool singleLayer);

// One foot goal (left or right) at full weight, moved sideways by the human's feet spacing.
void FootGoal(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
              AvatarWorkspace& workspace, AvatarOutput& output);

// IK when a goal, hint or look-at weight asks for it (hints computed first when asked);
// the feet goals are stored in memory either way, then the weights are cleared.
void ApplyHumanIK(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                  AvatarWorkspace& workspace, bool computeHints);

// The human skeleton pose (twist spread over the limbs) placed in the avatar's output pose,
// under the avatar node that carries the human root.
void WriteHumanSkeletonToAvatarPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
                                    AvatarMemory& memory, AvatarWorkspace& workspace);
} // namespace pelorin
