/*
 * Merges the bindings of several clips into one numbered list of targets and records, for each
 * clip, which of its curves drives each target. CreateClipSetBindings gathers the targets in a
 * hash table that marks each as animated or constant, sorts them, numbers them by kind, and then
 * fills the per-clip maps and the value array description from those numbers. Every pass over a
 * clip's bindings counts curves with GetBindingCurveCount, which is what keeps the curve numbers
 * in step. The returned ClipSetBindings owns its ClipSet and its lists, but not the clips.
 */
#include "Runtime/Animation/Pelorin/ClipSetBindings.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/ChainedAllocator.h"
#include "Runtime/Animation/Pelorin/ValueArray.h"

namespace pelorin
{
namespace
{
constexpr uint16_t kClipSetTransformClass = 4;

bool IsTransformSetBinding(const GenericBinding& binding)
{
    return binding.classID == kClipSetTransformClass;
}

uint32_t ClipSetAttributeOf(const GenericBinding& binding)
{
    return static_cast<uint32_t>(binding.attribute);
}

// Rotation and Euler rotation are one channel.
uint32_t ClipSetChannelOf(uint32_t attribute)
{
    return attribute == kBindTransformEuler ? kBindTransformRotation : attribute;
}

// Null means either a count of 0 or a failed allocation, so callers have to test the count as
// well. The elements are raw memory that the caller must fill or construct.
template <class T>
T* AllocateClipSetArray(memory::Allocator& allocator, size_t count)
{
    if (count == 0)
        return nullptr;
    void* memory = allocator.Allocate(sizeof(T) * count, alignof(T) > 4 ? alignof(T) : 4);
    return static_cast<T*>(memory);
}

// Clears the caller's pointer, so freeing the same field twice does nothing the second time. No
// element destructors run.
template <class T>
void FreeClipSetArray(memory::Allocator& allocator, T*& array)
{
    if (array != nullptr)
        allocator.Deallocate(array);
    array = nullptr;
}

struct SetBindingHasher
{
    size_t operator()(const GenericBinding& binding) const { return HashSetBinding(binding); }
};
struct SetBindingEquality
{
    bool operator()(const GenericBinding& a, const GenericBinding& b) const { return SetBindingsEqual(a, b); }
};
// Keyed by target rather than by exact binding: a rotation and an Euler rotation of the same
// transform find the same entry.
typedef std::unordered_map<GenericBinding, SetBindingInfo, SetBindingHasher, SetBindingEquality> SetBindingTable;

// The clip's curves: streamed, then dense, then constant.
struct ClipSetCurveCounts
{
    uint32_t animated = 0;  // streamed + dense
    uint32_t constant = 0;  // floats in the constant clip's data
    // Points into the clip's own data, so it is valid only as long as the clip is.
    const float* constantData = nullptr;
};

// Without a clip all counts stay 0, and MergeClipSetBinding then treats every target of that
// constant as animated.
ClipSetCurveCounts CountClipSetCurves(const ClipMuscleConstant& constant)
{
    ClipSetCurveCounts counts;
    const Clip* clip = constant.m_Clip.Get();
    if (clip == nullptr)
        return counts;
    // Summed in 64 bits because both counts come from the clip's data and could wrap a 32-bit sum.
    const uint64_t animated = static_cast<uint64_t>(clip->m_StreamedClip.curveCount) + clip->m_DenseClip.m_CurveCount;
    counts.animated = static_cast<uint32_t>(std::min<uint64_t>(animated, 0x7FFFFFFF));
    counts.constant = clip->m_ConstantClip.data.data.IsNull() ? 0 : clip->m_ConstantClip.data.count;
    counts.constantData = clip->m_ConstantClip.data.begin();
    return counts;
}

// Moves a target through its states: new, then constant with the first clip's values, then
// animated as soon as a clip disagrees. Two clips holding a position at (0, 1, 0) leave it
// constant, and a third with (0, 2, 0) makes it animated. Animated is final, since no branch leads
// back from it. A target that is not a transform is animated at once.
void MergeClipSetBinding(SetBindingTable& table, const GenericBinding& binding, uint64_t curve, int32_t curveCount,
                         const ClipSetCurveCounts& counts)
{
    SetBindingInfo& info = table[binding];
    if (!IsTransformSetBinding(binding) || curve < counts.animated)
    {
        info.state = kSetBindingAnimated;
        return;
    }
    const uint64_t first = curve - counts.animated;
    // Values past the constant clip's data: nothing to compare, so the target counts as
    // animated and nothing past the data is read.
    if (first + static_cast<uint64_t>(curveCount) > counts.constant || curveCount > 4)
    {
        info.state = kSetBindingAnimated;
        return;
    }
    const float* values = counts.constantData + first;
    // The first clip to hold the target supplies the values that later clips are compared with.
    if (info.state == kSetBindingNew)
    {
        std::memcpy(info.values, values, sizeof(float) * static_cast<size_t>(curveCount));
        info.state = kSetBindingConstant;
    }
    else if (info.state == kSetBindingConstant &&
             std::memcmp(info.values, values, sizeof(float) * static_cast<size_t>(curveCount)) != 0)
    {
        info.state = kSetBindingAnimated;
    }
}

// The maps hold 16-bit numbers. A curve past 32767, such as 40000, becomes -1, the same value as a
// target without a curve.
int16_t ClipSetCurveIndex(uint64_t curve)
{
    return curve <= 0x7FFF ? static_cast<int16_t>(curve) : static_cast<int16_t>(-1);
}

// Stops at the first failed allocation. The maps made before it stay in the entry, and
// DestroyClipSet frees them with the set. Rotation, Euler and Euler order maps share one length
// because both kinds of rotation share one numbering.
bool AllocateClipSetEntryMaps(ClipSetEntry& entry, uint32_t positions, uint32_t rotations, uint32_t scales,
                              uint32_t floats, uint32_t references, memory::Allocator& allocator)
{
    auto make = [&](int16_t*& map, uint32_t count, int16_t fill) {
        map = AllocateClipSetArray<int16_t>(allocator, count);
        if (count != 0 && map == nullptr)
            return false;
        std::fill(map, map + count, fill);
        return true;
    };
    return make(entry.positionMap, positions, -1) && make(entry.rotationMap, rotations, -1) &&
           make(entry.eulerMap, rotations, -1) && make(entry.eulerOrderMap, rotations, 0) &&
           make(entry.scaleMap, scales, -1) && make(entry.floatMap, floats, -1) &&
           make(entry.objectReferenceMap, references, -1);
}

void FreeClipSetEntryMaps(ClipSetEntry& entry, memory::Allocator& allocator)
{
    FreeClipSetArray(allocator, entry.positionMap);
    FreeClipSetArray(allocator, entry.rotationMap);
    FreeClipSetArray(allocator, entry.eulerMap);
    FreeClipSetArray(allocator, entry.eulerOrderMap);
    FreeClipSetArray(allocator, entry.scaleMap);
    FreeClipSetArray(allocator, entry.floatMap);
    FreeClipSetArray(allocator, entry.objectReferenceMap);
}
} // namespace

// Returns a set with no curves mapped: layer and parameter entries start at -1. Returns null if
// any allocation fails.
ClipSet* CreateClipSet(uint32_t clipCount, uint32_t layerCount, uint32_t parameterCount, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipSet), alignof(ClipSet));
    if (memory == nullptr)
        return nullptr;
    ClipSet* set = new (memory) ClipSet();
    set->clips = AllocateClipSetArray<ClipSetEntry>(allocator, clipCount);
    set->layerClips = AllocateClipSetArray<int32_t>(allocator, layerCount);
    set->parameterMap = AllocateClipSetArray<int32_t>(allocator, parameterCount);
    if ((clipCount != 0 && set->clips == nullptr) || (layerCount != 0 && set->layerClips == nullptr) ||
        (parameterCount != 0 && set->parameterMap == nullptr))
    {
        DestroyClipSet(set, allocator);
        return nullptr;
    }
    // The counts are stored after all three arrays exist, so the cleanup above does not walk
    // entries that were never constructed.
    set->clipCount = clipCount;
    set->layerCount = layerCount;
    set->parameterCount = parameterCount;
    for (uint32_t i = 0; i < clipCount; ++i)
        new (&set->clips[i]) ClipSetEntry();
    std::fill(set->layerClips, set->layerClips + layerCount, -1);
    std::fill(set->parameterMap, set->parameterMap + parameterCount, -1);
    return set;
}

// The maps hang off the entries and must be freed before the clips array. The clips that the
// entries point to are left alone.
void DestroyClipSet(ClipSet* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->clipCount; ++i)
        FreeClipSetEntryMaps(set->clips[i], allocator);
    FreeClipSetArray(allocator, set->clips);
    FreeClipSetArray(allocator, set->layerClips);
    FreeClipSetArray(allocator, set->parameterMap);
    DestroyValueArrayConstant(set->valueArrayConstant, allocator);
    set->~ClipSet();
    allocator.Deallocate(set);
}

// Equal bindings must hash alike, so both rotation attributes give the same value. Script, class
// and custom type are left out; bindings that differ just there collide and are told apart by
// SetBindingsEqual.
uint32_t HashSetBinding(const GenericBinding& binding)
{
    const uint32_t attribute = ClipSetAttributeOf(binding);
    const uint32_t mixed = attribute == kBindTransformRotation || attribute == kBindTransformEuler ? 2u * 65537u
                                                                                                    : attribute * 65537u;
    return binding.path ^ mixed;
}

bool SetBindingsEqual(const GenericBinding& a, const GenericBinding& b)
{
    const uint32_t x = ClipSetAttributeOf(a);
    const uint32_t y = ClipSetAttributeOf(b);
    // Two rotations match whatever their custom types. For Euler curves that field carries the
    // rotation order, which each clip keeps in its own eulerOrderMap.
    const bool bothRotations = (x == kBindTransformRotation || x == kBindTransformEuler) &&
                               (y == kBindTransformRotation || y == kBindTransformEuler);
    if (a.path != b.path || a.script != b.script || a.classID != b.classID ||
        a.isObjectReference != b.isObjectReference)
        return false;
    if (bothRotations)
        return true;
    return x == y && a.customType == b.customType;
}

// Sorting by state first keeps the transforms of one state together, so a single count can mark
// where the animated ones end. Within a state, transforms come before everything else, ordered by
// channel and then path; the rest go by class, with plain values ahead of object references.
// Bindings that tie on every field compare false both ways, as std::sort requires.
bool CompareSetBindings(const MergedSetBinding& x, const MergedSetBinding& y)
{
    if (x.info->state != y.info->state)
        return x.info->state > y.info->state;
    const GenericBinding& a = x.binding;
    const GenericBinding& b = y.binding;
    const uint32_t ax = ClipSetChannelOf(ClipSetAttributeOf(a));
    const uint32_t bx = ClipSetChannelOf(ClipSetAttributeOf(b));
    if (IsTransformSetBinding(a) && IsTransformSetBinding(b))
    {
        if (ax != bx)
            return ax < bx;
        return a.path < b.path;
    }
    if (a.classID != b.classID)
    {
        // Puts transforms ahead even of lower class numbers: class 4 sorts before class 1.
        if (IsTransformSetBinding(a) != IsTransformSetBinding(b))
            return IsTransformSetBinding(a);
        return a.classID < b.classID;
    }
    if (a.isObjectReference != b.isObjectReference)
        return !a.isObjectReference;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script != b.script)
        return a.script < b.script;
    return ax < bx;
}

// These widths define where each binding's curves start. A position, a rotation and a float in
// that order start at curves 0, 3 and 7.
int32_t GetBindingCurveCount(uint32_t transformAttribute)
{
    switch (transformAttribute)
    {
    case kBindTransformPosition:
    case kBindTransformScale:
    case kBindTransformEuler:
        return 3;
    case kBindTransformRotation:
        return 4;
    default:
        return 1;
    }
}

int32_t GetBindingCurveCount(const GenericBinding& binding)
{
    return IsTransformSetBinding(binding) ? GetBindingCurveCount(ClipSetAttributeOf(binding)) : 1;
}

// Resolves the pointers into a temporary array and builds for a single layer. A pointer that
// resolves to null keeps its place, so clip indices match the input.
ClipSetBindings* CreateClipSetBindings(const dynamic_array<PPtr<AnimationClip>>& clips, memory::Allocator& allocator)
{
    dynamic_array<AnimationClip*> resolved(kMemTempAlloc);
    resolved.reserve(clips.size());
    for (const PPtr<AnimationClip>& clip : clips)
        resolved.push_back(clip);
    return CreateClipSetBindings(resolved.data(), static_cast<uint32_t>(resolved.size()), 1, allocator);
}

// Returns null if any allocation fails, after freeing what was built. Clips that are null or have
// no muscle constant keep their entry in the set but contribute no bindings and get no maps.
ClipSetBindings* CreateClipSetBindings(AnimationClip* const* clips, uint32_t clipCount, uint32_t layerCount,
                                       memory::Allocator& allocator)
{
    ClipSet* set = CreateClipSet(clipCount, layerCount, 0, allocator);
    if (set == nullptr)
        return nullptr;
    set->evaluationMode = 4;

    // The clips that take part: those with a muscle constant.
    dynamic_array<const ClipMuscleConstant*> constants(kMemTempAlloc);
    // Stays parallel to clips; a null entry makes the later loops skip that clip.
    constants.resize(clipCount, nullptr);
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        AnimationClip* clip = clips[i];
        set->clips[i].clip = clip;
        const ClipMuscleConstant* constant = clip != nullptr ? clip->GetMuscleClip() : nullptr;
        if (constant == nullptr)
            continue;
        constants[i] = constant;
        // Stores an address inside the clip, so the clip must outlive the set.
        set->clips[i].objectReferenceMapping = &clip->GetPPtrCurveMapping();
        bool motion = false;
        // The first seven slots are those before the root slots, and -1 marks a slot without a
        // curve. One clip with one such curve is enough to set the flag.
        for (int32_t k = 0; k < 7; ++k)
            motion = motion || constant->m_IndexArray[k] != -1;
        set->hasMotionCurves = set->hasMotionCurves || motion;
    }

    // Merge.
    SetBindingTable table;
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        if (constants[i] == nullptr)
            continue;
        const ClipSetCurveCounts counts = CountClipSetCurves(*constants[i]);
        uint64_t curve = 0;
        for (const GenericBinding& binding : clips[i]->GetGenericBindings())
        {
            const int32_t n = GetBindingCurveCount(binding);
            // Passes where the binding's curves start in this clip, which decides between animated
            // and constant data.
            MergeClipSetBinding(table, binding, curve, n, counts);
            curve += static_cast<uint64_t>(n);
        }
    }

    dynamic_array<MergedSetBinding> sorted(kMemDynamicArray);
    sorted.reserve(table.size());
    // The pointers to the table's values stay valid because nothing is inserted or erased after
    // this. The states must be final here, since the sort reads them through these pointers.
    for (auto& entry : table)
        sorted.push_back(MergedSetBinding{entry.first, &entry.second});
    std::sort(sorted.begin(), sorted.end(), CompareSetBindings);

    // Kinds and indices in sorted order.
    uint32_t positions = 0, rotations = 0, scales = 0, floats = 0, references = 0;
    // Writes kind and index back into the table, where the per-clip pass finds them by binding.
    // Each kind counts on its own from 0. State is not touched, so the sorted order still holds.
    for (MergedSetBinding& merged : sorted)
    {
        SetBindingInfo& info = const_cast<SetBindingInfo&>(*merged.info);
        const GenericBinding& binding = merged.binding;
        if (IsTransformSetBinding(binding))
        {
            switch (ClipSetAttributeOf(binding))
            {
            case kBindTransformPosition:
                info.kind = kSetBindingPosition;
                info.index = static_cast<int32_t>(positions++);
                break;
            case kBindTransformRotation:
            // Shares the rotation counter, so one index serves both rotationMap and eulerMap.
            case kBindTransformEuler:
                info.kind = kSetBindingRotation;
                info.index = static_cast<int32_t>(rotations++);
                break;
            case kBindTransformScale:
                info.kind = kSetBindingScale;
                info.index = static_cast<int32_t>(scales++);
                break;
            default:
                info.kind = kSetBindingNone;
                info.index = -1;
                break;
            }
        }
        else if (binding.isObjectReference)
        {
            info.kind = kSetBindingObjectReference;
            info.index = static_cast<int32_t>(references++);
        }
        else if (IsAnimatorHumanBinding(binding))
        {
            // Human curves reach the animator through the muscle constant's index table.
            info.kind = kSetBindingNone;
            info.index = -1;
        }
        else
        {
            info.kind = kSetBindingFloat;
            info.index = static_cast<int32_t>(floats++);
        }
    }

    // The lists.
    dynamic_array<GenericBinding> floatList(kMemTempAlloc);
    dynamic_array<GenericBinding> referenceList(kMemTempAlloc);
    dynamic_array<TransformBinding> transformList(kMemTempAlloc);
    dynamic_array<float> constantValues(kMemTempAlloc);
    uint32_t animatedTransforms = 0;
    // Walks the same order as the numbering above, so entry k of floatList is the float target
    // with index k, and likewise for references. Human bindings have no kind and join no list.
    for (const MergedSetBinding& merged : sorted)
    {
        const GenericBinding& binding = merged.binding;
        if (IsTransformSetBinding(binding))
        {
            transformList.push_back(TransformBinding{binding.path, ClipSetAttributeOf(binding)});
            // Ends as the length of the list up to its last animated transform. Constant
            // transforms add their values without padding, 3 or 4 floats each, so a reader needs
            // the attribute to know the width. Two animated positions followed by a constant scale
            // give a count of 2 and 3 stored floats.
            if (merged.info->state == kSetBindingAnimated)
                animatedTransforms = static_cast<uint32_t>(transformList.size());
            else
                for (int32_t k = 0; k < GetBindingCurveCount(binding) && k < 4; ++k)
                    constantValues.push_back(merged.info->values[k]);
        }
        else if (merged.info->kind == kSetBindingFloat)
            floatList.push_back(binding);
        else if (merged.info->kind == kSetBindingObjectReference)
            referenceList.push_back(binding);
    }

    // Per clip: the index maps and the curve count to evaluate.
    bool failed = false;
    for (uint32_t i = 0; i < clipCount && !failed; ++i)
    {
        if (constants[i] == nullptr)
            continue;
        ClipSetEntry& entry = set->clips[i];
        // The failure is handled at the end, where DestroyClipSet also frees the maps of earlier
        // clips.
        if (!AllocateClipSetEntryMaps(entry, positions, rotations, scales, floats, references, allocator))
        {
            failed = true;
            break;
        }
        // Advances exactly as in the merge pass; a different step would map targets to the wrong
        // curves.
        uint64_t curve = 0;
        uint64_t lastAnimatedEnd = 0;
        for (const GenericBinding& binding : clips[i]->GetGenericBindings())
        {
            const int32_t n = GetBindingCurveCount(binding);
            auto found = table.find(binding);
            if (found != table.end())
            {
                const SetBindingInfo& info = found->second;
                const int16_t number = ClipSetCurveIndex(curve);
                switch (info.kind)
                {
                case kSetBindingFloat:
                    entry.floatMap[info.index] = number;
                    break;
                case kSetBindingObjectReference:
                    entry.objectReferenceMap[info.index] = number;
                    break;
                case kSetBindingPosition:
                    entry.positionMap[info.index] = number;
                    break;
                case kSetBindingScale:
                    entry.scaleMap[info.index] = number;
                    break;
                case kSetBindingRotation:
                    // A clip fills either the Euler map or the rotation map for this binding, and
                    // the -1 left in the other shows which form its curves have. The order entry
                    // keeps its initial 0 for plain rotations.
                    if (ClipSetAttributeOf(binding) == kBindTransformEuler)
                    {
                        entry.eulerMap[info.index] = number;
                        entry.eulerOrderMap[info.index] = static_cast<int16_t>(binding.customType - 10);
                    }
                    else
                    {
                        entry.rotationMap[info.index] = number;
                    }
                    break;
                default:
                    break;
                }
                // Targets that ended up constant do not extend the range, because their values are
                // already in constantValues.
                if (info.state == kSetBindingAnimated)
                    lastAnimatedEnd = curve + static_cast<uint64_t>(n);
            }
            curve += static_cast<uint64_t>(n);
        }
        // With an animated position on curves 0-2 and a constant scale on 3-5 the count is 3, but
        // a muscle slot driven by curve 6 raises it to 7. Slots holding -1 add nothing, and the
        // 64-bit sum keeps the + 1 from overflowing.
        int64_t count = static_cast<int64_t>(std::min<uint64_t>(lastAnimatedEnd, 0x7FFFFFFF));
        for (int32_t index : constants[i]->m_IndexArray)
            count = std::max<int64_t>(count, static_cast<int64_t>(index) + 1);
        entry.curveCount = static_cast<int32_t>(std::min<int64_t>(count, 0x7FFFFFFF));
    }

    // The value array constant: floats, references, then transforms.
    const uint32_t valueCount = static_cast<uint32_t>(floatList.size() + referenceList.size() + transformList.size());
    if (!failed)
    {
        set->valueArrayConstant = CreateValueArrayConstant(kValueFloat, valueCount, allocator);
        // A null result with no values to describe is not treated as a failure.
        failed = valueCount != 0 && set->valueArrayConstant == nullptr;
    }
    if (!failed && set->valueArrayConstant != nullptr)
    {
        ValueConstant* values = set->valueArrayConstant->m_ValueArray.begin();
        // One running index covers all three groups, while the last field of each entry counts
        // within its own type. Two floats, one reference and three transforms take entries 0-1, 2
        // and 3-5.
        uint32_t v = 0;
        for (uint32_t k = 0; k < floatList.size(); ++k, ++v)
            values[v] = ValueConstant{ClipSetAttributeOf(floatList[k]), 0, kValueFloat, k};
        for (uint32_t k = 0; k < referenceList.size(); ++k, ++v)
            values[v] = ValueConstant{ClipSetAttributeOf(referenceList[k]), 0, kValueInt, k};
        uint32_t position = 0, rotation = 0, scale = 0;
        for (const TransformBinding& transform : transformList)
        {
            ValueConstant& value = values[v++];
            // Set first so that a transform with any other attribute still carries its path as ID;
            // the branches below overwrite the whole entry.
            value.m_ID = transform.path;
            if (transform.attribute == kBindTransformPosition)
                value = ValueConstant{transform.path, 0, kValuePosition, position++};
            else if (transform.attribute == kBindTransformRotation || transform.attribute == kBindTransformEuler)
                value = ValueConstant{transform.path, 0, kValueQuaternion, rotation++};
            else if (transform.attribute == kBindTransformScale)
                value = ValueConstant{transform.path, 0, kValueScale, scale++};
        }
        // The lookup gives a place in the whole array, but the set stores the index within the
        // value's type, or -1 when no clip binds it.
        const int32_t gravity = FindValueIndex(set->valueArrayConstant, GetPredefinedValueID(kPredefinedGravityWeight));
        set->gravityWeightIndex = gravity >= 0 ? static_cast<int32_t>(values[gravity].m_Index) : -1;
    }

    ClipSetBindings* result = nullptr;
    if (!failed)
    {
        void* memory = allocator.Allocate(sizeof(ClipSetBindings), alignof(ClipSetBindings));
        result = memory != nullptr ? new (memory) ClipSetBindings() : nullptr;
    }
    if (result != nullptr)
    {
        // Assigned before the arrays are allocated, so from here on DestroyClipSetBindings frees
        // the set too and the failure path below must not destroy it again.
        result->clipSet = set;
        result->floatBindings = AllocateClipSetArray<GenericBinding>(allocator, floatList.size());
        result->objectReferenceBindings = AllocateClipSetArray<GenericBinding>(allocator, referenceList.size());
        result->transformBindings = AllocateClipSetArray<TransformBinding>(allocator, transformList.size());
        result->constantValues = AllocateClipSetArray<float>(allocator, constantValues.size());
        if ((!floatList.empty() && result->floatBindings == nullptr) ||
            (!referenceList.empty() && result->objectReferenceBindings == nullptr) ||
            (!transformList.empty() && result->transformBindings == nullptr) ||
            (!constantValues.empty() && result->constantValues == nullptr))
        {
            DestroyClipSetBindings(result, allocator);
            return nullptr;
        }
        // Each count is stored together with its filled array, once all four allocations have
        // succeeded.
        result->floatBindingCount = static_cast<uint32_t>(floatList.size());
        std::copy(floatList.begin(), floatList.end(), result->floatBindings);
        result->objectReferenceBindingCount = static_cast<uint32_t>(referenceList.size());
        std::copy(referenceList.begin(), referenceList.end(), result->objectReferenceBindings);
        result->animatedTransformCount = animatedTransforms;
        result->transformBindingCount = static_cast<uint32_t>(transformList.size());
        std::copy(transformList.begin(), transformList.end(), result->transformBindings);
        result->constantValueCount = static_cast<uint32_t>(constantValues.size());
        std::copy(constantValues.begin(), constantValues.end(), result->constantValues);
        return result;
    }
    // Reached when an earlier step failed or the result could not be allocated; the set still has
    // no other owner here.
    DestroyClipSet(set, allocator);
    return nullptr;
}

// Frees the set along with the lists, so a caller must not destroy clipSet itself. The allocator
// has to be the one given at creation.
void DestroyClipSetBindings(ClipSetBindings* bindings, memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    FreeClipSetArray(allocator, bindings->floatBindings);
    FreeClipSetArray(allocator, bindings->objectReferenceBindings);
    FreeClipSetArray(allocator, bindings->transformBindings);
    FreeClipSetArray(allocator, bindings->constantValues);
    DestroyClipSet(bindings->clipSet, allocator);
    bindings->~ClipSetBindings();
    allocator.Deallocate(bindings);
}
} // namespace pelorin
