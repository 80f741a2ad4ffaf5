#pragma once

// An animator's clip set bound to its own hierarchy: transforms found by path hash below
// the animator, skeleton nodes bound to transforms, every merged binding of the clip set
// bound to a transform channel or a property (through the generic bindings), the trailing
// constant channels that already hold their default dropped, the defaults recorded, and the
// writers that put evaluated values back. Objects destroyed while bound are unbound (their
// records cleared) through their destroy event. Two modes: with a transform hierarchy
// (every transform of the character exists) and without one (only the animator's direct
// children are exposed; the skeleton lives in the avatar). Main thread only.

#include <cstdint>

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Pelorin/ClipSetBindings.h"
#include "Runtime/Animation/Pelorin/Skeleton.h"
#include "Runtime/Animation/Pelorin/ValueArray.h"
#include "Runtime/Core/Containers/dynamic_array.h"

class Transform;

namespace pelorin
{
struct ControllerConstant;

// What the bindings read of an avatar; the animator fills it from its avatar constant.
// Every pointer may be null (a generic avatar has no human part, an animator without an
// avatar has nothing).
struct AvatarBindingInfo
{
    const Skeleton* skeleton = nullptr;
    const SkeletonPose* defaultPose = nullptr;  // one transform per skeleton node
    uint32_t nameIDCount = 0;                   // the node name-ID table (path hashes)
    const uint32_t* nameIDs = nullptr;
    bool humanoid = false;                      // a human part with a non-empty skeleton
    uint32_t humanBoneCount = 0;                // the skeleton node of each human bone, -1 none
    const int32_t* humanBoneNodes = nullptr;
    const int32_t* nodeHumanBones = nullptr;    // per skeleton node, its human bone or -1
    int32_t layerTestNode = -1;                 // the node the controller's layer test looks at
};

// A transform below the animator with its path hash and its skeleton (or name-ID) node.
struct TransformPathRecord
{
    uint32_t path = 0;
    Transform* transform = nullptr;
    int32_t node = -1;
};

// Appends the transform and, in pre-order, every transform below it. Start on the animator's
// transform with the register 0xFFFFFFFF (its path hash is 0). skeletonMode finds nodes in
// the avatar's skeleton, otherwise in its name-ID table.
void CollectTransformPaths(Transform& transform, uint32_t pathRegister, dynamic_array<TransformPathRecord>& records,
                           const AvatarBindingInfo* avatar, bool skeletonMode);

struct ExposedTransform
{
    Transform* transform = nullptr;
    int32_t node = -1;          // from the name-ID table
    int32_t skinRootNode = -1;  // the skeleton node of its skinned mesh's root bone, else node
};

struct AvatarTransformBindings
{
    uint32_t nodeCount = 0;
    Transform** nodes = nullptr;  // per skeleton node, null where no transform is bound
    int32_t boundMask = 0;        // 3 when a node is bound
    int32_t gameObjectInstanceID = 0;
    uint32_t exposedCount = 0;
    ExposedTransform* exposed = nullptr;
    SkeletonPose* pose = nullptr;  // the bound nodes' local pose at binding time
};

// With a transform hierarchy: the human bones' nodes (and the ancestors of bone 0) bound to
// the first transform of each node's path.
AvatarTransformBindings* CreateAvatarTransformBindings(Transform& root, const AvatarBindingInfo& avatar,
                                                       memory::Allocator& allocator);
// Without one: the animator's direct children that name a node.
AvatarTransformBindings* CreateExposedTransformBindings(Transform& root, const AvatarBindingInfo& avatar,
                                                        memory::Allocator& allocator);
void DestroyAvatarTransformBindings(AvatarTransformBindings* bindings, memory::Allocator& allocator);

// Per skeleton node, the value indices of its kept position, rotation and scale bindings.
struct NodeValueIndex
{
    int32_t position = -1;
    int32_t rotation = -1;
    int32_t scale = -1;
};

struct AnimatorValueMemory
{
    ValueArrayConstant* valueArrayConstant = nullptr;  // the first n entries of the clip set's
    ValueArray* defaultValues = nullptr;
    uint32_t nodeCount = 0;
    NodeValueIndex* nodeValueIndices = nullptr;  // none without a skeleton
    AvatarBindingInfo avatar;
    ClipSet* clipSet = nullptr;
    uint32_t layerCount = 0;
    uint8_t* layerUsesSkeleton = nullptr;  // per controller layer: 1 when no skeleton mask hides the test node
};

struct AnimatorValueBindings
{
    uint32_t transformCount = 0;  // kept transform bindings: kind = channel, object = the transform
    BoundProperty* transforms = nullptr;
    uint32_t floatCount = 0;
    BoundProperty* floats = nullptr;
    uint32_t objectReferenceCount = 0;
    BoundProperty* objectReferences = nullptr;
    uint32_t scaleMaskCount = 0;  // without a hierarchy: per exposed transform
    uint8_t* scaleMask = nullptr;
    int32_t changeMask = 0;       // 1 position, 2 rotation, 8 scale
    bool rectTransform = false;
    AnimatorValueMemory* memory = nullptr;
    bool reducedEvaluation = false;  // every constant transform binding was dropped
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
};

// With a transform hierarchy. The controller (none for playables) is handed to the memory.
AnimatorValueBindings* CreateAnimatorValueBindings(const ClipSetBindings& clipSet, Transform& root,
                                                   const AvatarBindingInfo& avatar, const ControllerConstant* controller,
                                                   bool trim, memory::Allocator& allocator);
// Without one: transforms come from the exposed records.
AnimatorValueBindings* CreateAnimatorValueBindings(const ClipSetBindings& clipSet, Transform& root,
                                                   const AvatarBindingInfo& avatar, const ControllerConstant* controller,
                                                   const AvatarTransformBindings& exposed, bool trim,
                                                   memory::Allocator& allocator);
void DestroyAnimatorValueBindings(AnimatorValueBindings* bindings, memory::Allocator& allocator);

// The kept transform bindings end with the last constant binding whose value differs from
// its target's default (from the transforms through map, or from the avatar's default pose).
int32_t CountTransformBindingsToKeep(const ClipSetBindings& clipSet, const dynamic_array<TransformPathRecord>& records,
                                     const int32_t* map, const AvatarBindingInfo& avatar, bool fromTransforms);
AnimatorValueMemory* CreateAnimatorValueMemory(const ControllerConstant* controller, ClipSet* clipSet,
                                               const ValueArrayConstant& constant, uint32_t count,
                                               const AvatarBindingInfo& avatar, memory::Allocator& allocator);
void DestroyAnimatorValueMemory(AnimatorValueMemory* memory, memory::Allocator& allocator);
void FillNodeValueIndexTable(const ClipSetBindings& clipSet, const Skeleton* skeleton, uint32_t kept, const int32_t* map,
                             const dynamic_array<TransformPathRecord>& records, AnimatorValueMemory& memory);
void InitializeDefaultValues(AnimatorValueBindings& bindings, const AvatarBindingInfo& avatar, bool fromTransforms);

// For each node, its position, rotation and scale into the values at its indices.
void SkeletonPoseToValues(const Skeleton& skeleton, const SkeletonPose& pose, const NodeValueIndex* indices,
                          ValueArray& values);

// Writers: records of kind 0 (unbound or destroyed) are passed over.
void WriteFloatValues(const AnimatorValueBindings& bindings, const ValueArray& values);
void WriteObjectReferenceValues(const AnimatorValueBindings& bindings, const ValueArray& values);
void WriteTransformValues(const AnimatorValueBindings& bindings, const ValueArray& values, const Transform* skip);
void WriteRootTransform(const AnimatorValueBindings& bindings, const ValueArray& values, Transform& root, bool scaleOnly);
bool RootTransformNeedsWrite(const AnimatorValueBindings& bindings, bool scaleOnly);
void WriteSkeletonPose(const AvatarTransformBindings& bindings, const SkeletonPose& pose, uint32_t firstNode);
// Without a hierarchy: every exposed transform placed under the animator's transform from a
// global matrix pose whose node 0 stands for the animator (decomposed, changes marked).
void WriteExposedTransforms(const AvatarTransformBindings& bindings, const SkeletonMatrixPose& global);
void SendTransformChanges(Transform& transform);
} // namespace pelorin
