#pragma once

// The merged bindings of the clips one animator plays: one slot per distinct target, the
// transform channels every clip holds at one constant value sorted after the animated ones
// (their values kept), and per clip the index maps from slots to its curve numbers. Built
// once per binding of the animator, from the clips' generic bindings and muscle constants;
// everything comes from and goes back to the caller's allocator.
//
// Clip data comes from files: a binding whose curves lie past the clip's curves, or whose
// constant values lie past the constant clip's data, counts as animated and nothing past the
// data is read; a curve number that does not fit an index map is left out of it (-1).

#include <cstdint>

#include "Runtime/Animation/Clips/ClipMuscleConstant.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;

namespace pelorin
{
namespace memory
{
class Allocator;
}

// One clip of a set: where each slot's value comes from among the clip's curves (-1 for
// none) and how many of its curves the clip must evaluate.
struct ClipSetEntry
{
    AnimationClip* clip = nullptr;
    int32_t curveCount = 0;
    int16_t* positionMap = nullptr;         // by position index
    int16_t* rotationMap = nullptr;         // by rotation index: quaternion curves
    int16_t* eulerMap = nullptr;            // by rotation index: Euler curves
    int16_t* eulerOrderMap = nullptr;       // by rotation index: their rotation order (0 none)
    int16_t* scaleMap = nullptr;            // by scale index
    int16_t* floatMap = nullptr;            // by float index
    int16_t* objectReferenceMap = nullptr;  // by object-reference index
    const dynamic_array<PPtr<Object>>* objectReferenceMapping = nullptr;  // the clip's pptrCurveMapping
};

// The clips an animator evaluates into one value array.
struct ClipSet
{
    uint32_t clipCount = 0;
    ClipSetEntry* clips = nullptr;
    uint32_t layerCount = 0;
    int32_t* layerClips = nullptr;     // per layer, -1 at creation
    uint32_t parameterCount = 0;
    int32_t* parameterMap = nullptr;   // per controller parameter, -1 at creation
    int32_t evaluationMode = 0;        // set to 4 by CreateClipSetBindings; read by the animator
    ValueArrayConstant* valueArrayConstant = nullptr;
    int32_t gravityWeightIndex = -1;
    bool hasMotionCurves = false;
};

ClipSet* CreateClipSet(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount, memory::Allocator& allocator);
// Frees the set with its entries' index maps and its value array constant.
void DestroyClipSet(ClipSet* set, memory::Allocator& allocator);

// Value types of merged bindings (also those of the value array).
enum SetBindingKind : int32_t
{
    kSetBindingFloat = 1,
    kSetBindingObjectReference = 3,
    kSetBindingPosition = 6,
    kSetBindingRotation = 7,
    kSetBindingScale = 8,
    kSetBindingNone = 10,
};
// Merge states: new, constant at the same value in every clip so far, animated.
enum SetBindingState : int32_t
{
    kSetBindingNew = 0,
    kSetBindingConstant = 2,
    kSetBindingAnimated = 3,
};

struct SetBindingInfo
{
    int32_t kind = kSetBindingNone;
    int32_t index = -1;
    int32_t state = kSetBindingNew;
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The merge key: a rotation and an Euler binding of one transform are the same target
// (their custom types, the Euler orders, are then not compared).
uint32_t HashSetBinding(const GenericBinding& binding);
bool SetBindingsEqual(const GenericBinding& a, const GenericBinding& b);

struct MergedSetBinding
{
    GenericBinding binding;
    const SetBindingInfo* info = nullptr;
};
// The slot order: animated before constant, transforms by channel then path, then by
// class, number curves before references, custom type, path, script and attribute.
bool CompareSetBindings(const MergedSetBinding& x, const MergedSetBinding& y);

// Curves of a binding: 3 for a transform's position, scale and Euler rotation, 4 for its
// rotation, 1 for everything else.
int32_t GetBindingCurveCount(const GenericBinding& binding);
int32_t GetBindingCurveCount(uint32_t transformAttribute);

// A transform channel of the set: the path hash and the channel (1 position, 2 rotation,
// 3 scale, 4 Euler).
struct TransformBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
};

struct ClipSetBindings
{
    uint32_t floatBindingCount = 0;
    GenericBinding* floatBindings = nullptr;
    uint32_t objectReferenceBindingCount = 0;
    GenericBinding* objectReferenceBindings = nullptr;
    uint32_t animatedTransformCount = 0;  // the leading transform bindings that clips animate
    uint32_t transformBindingCount = 0;
    TransformBinding* transformBindings = nullptr;
    uint32_t constantValueCount = 0;      // the values of the constant transform bindings, in order
    float* constantValues = nullptr;
    ClipSet* clipSet = nullptr;
};

// One layer, no controller parameters: the form the animator uses. Entries may be null.
ClipSetBindings* CreateClipSetBindings(const dynamic_array<PPtr<AnimationClip>>& clips, memory::Allocator& allocator);
// The general form: the clip set gets layerCount layers. Null when the allocator ran out.
ClipSetBindings* CreateClipSetBindings(AnimationClip* const* clips, uint32_t clipCount, uint32_t layerCount,
                                       memory::Allocator& allocator);
// Frees the four lists, the clip set and the record.
void DestroyClipSetBindings(ClipSetBindings* bindings, memory::Allocator& allocator);
} // namespace pelorin
