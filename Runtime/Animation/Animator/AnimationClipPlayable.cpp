/*
 * Plays one animation clip as a node of a playable graph. AllocateAnimationData finds the clip's
 * entry in the evaluation constant and makes the sampling state, PrepareFrame moves the clock, and
 * ProcessAnimation samples the curves at the current time and writes values, masks, root motion
 * and human poses. CollectAnimationEvents turns the previous and current time into a window for
 * the clip's events. The sampling state, muscle data and entry are set together and released
 * together; without them ProcessAnimation writes a neutral result.
 */
#include "Runtime/Animation/Animator/AnimationClipPlayable.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Animation/Pelorin/ClipRootMotion.h"
#include "Runtime/Animation/Pelorin/ClipSampling.h"
#include "Runtime/Animation/Pelorin/HumanClip.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/Math.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/Skeleton.h"
#include "Runtime/Animation/Pelorin/StateMachine.h"
#include "Runtime/Animation/Pelorin/ValueArrayBlend.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

using pelorin::ValueArray;
using pelorin::ValueArrayMask;

namespace
{
// Per rotation order, the two sign vectors of the Euler conversion.
struct ClipEulerSigns
{
    // Multiplies the products that hold the cosine of y; the second vector multiplies those that
    // hold its sine.
    float4 first;
    float4 second;
};
// Indexed by rotation order. Order 0 gives x = sx*cy*cz - cx*sy*sz and w = cx*cy*cz + sx*sy*sz;
// the other orders use the same products with other signs.
const ClipEulerSigns kClipEulerSigns[6] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}}, {{1, 1, 1, 1}, {1, 1, -1, -1}}, {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}}, {{1, -1, 1, 1}, {1, 1, -1, 1}}, {{1, -1, 1, 1}, {1, 1, 1, -1}},
};

float ClipCurveValue(const float* values, uint32_t count, int32_t curve)
{
    // An unbound curve reads as 0, the same as a curve whose value is 0, so callers that must tell
    // them apart also test ClipCurvesInside.
    return curve >= 0 && static_cast<uint32_t>(curve) < count ? values[curve] : 0.0f;
}

// Whether `n` consecutive curves from `curve` lie inside the values.
bool ClipCurvesInside(int32_t curve, uint32_t count, uint32_t n)
{
    // With 10 values, three curves from 7 fit (7 + 3 = 10) and three from 8 do not. A negative
    // index means unbound, and the sum is taken in 64 bits so that it cannot wrap.
    return curve >= 0 && static_cast<uint64_t>(curve) + n <= count;
}

int16_t ClipMapEntry(const int16_t* map, uint32_t index)
{
    // A missing map leaves every value of its kind unbound. The index is not checked here, so a
    // map that is present must have an entry for each value asked for.
    return map != nullptr ? map[index] : static_cast<int16_t>(-1);
}

template <class T>
T* ClipValuesOf(const OffsetPtr<T>& pointer, uint32_t count)
{
    // Null for an empty array, which lets callers skip a whole kind of value with one test.
    return count != 0 ? pointer.Get() : nullptr;
}

// Scratch value arrays of one ProcessAnimation.
struct ClipScratchArrays
{
    pelorin::memory::Allocator& allocator;
    ValueArray* start = nullptr;
    ValueArray* stop = nullptr;
    ValueArray* reference = nullptr;

    ~ClipScratchArrays()
    {
        // Runs on every way out of ProcessAnimation, including when the arrays were never made and
        // are still null.
        pelorin::DestroyValueArray(start, allocator);
        pelorin::DestroyValueArray(stop, allocator);
        pelorin::DestroyValueArray(reference, allocator);
    }
};

// The window's clip time at a normalised time, for the clip's events.
float ClipEventTime(const ClipMuscleConstant& muscle, float normalized, bool negative, float cycleOffset, float speed)
{
    // Adds the clip's own cycle offset to the playable's, as ProcessAnimation does, so events and
    // sampled curves share one timeline.
    return pelorin::clip::ComputeClipTime(muscle.m_LoopTime, normalized, negative, muscle.m_StartTime, muscle.m_StopTime,
                                          muscle.m_CycleOffset + cycleOffset, speed)
        .time;
}
} // namespace

// ---- Value kernels ------------------------------------------------------------------------------

float4 EulerDegreesToQuaternionOrdered(float x, float y, float z, int32_t order)
{
    // Degrees to radians, halved for the quaternion, then radians to turns: 1/720 in all. A 90
    // degree angle becomes 0.125 turns, whose sine and cosine are both about 0.7071.
    const float toTurns = 0.017453292f * 0.5f * 0.15915494f;
    const float hx = x * toTurns;
    const float hy = y * toTurns;
    const float hz = z * toTurns;
    const float sx = pelorin::motion::FastSinTurns(hx), cx = pelorin::motion::FastCosTurns(hx);
    const float sy = pelorin::motion::FastSinTurns(hy), cy = pelorin::motion::FastCosTurns(hy);
    const float sz = pelorin::motion::FastSinTurns(hz), cz = pelorin::motion::FastCosTurns(hz);
    // An order outside 0 to 5 uses the nearest row; the -1 of a missing order map therefore means
    // order 0.
    const ClipEulerSigns& signs = kClipEulerSigns[std::clamp(order, 0, 5)];
    // For order 0 and x = 90 with y and z zero, this vector is (0.7071, 0, 0, 0.7071) and b is
    // zero, which is a quarter turn about x.
    const float4 a{sx * cy * cz, sx * cy * sz, cx * cy * sz, cx * cy * cz};
    const float4 b{cx * sy * sz, cx * sy * cz, sx * sy * cz, sx * sy * sz};
    return pelorin::math::Add(pelorin::math::Mul(signs.first, a), pelorin::math::Mul(signs.second, b));
}

void ValuesFromClip(const ValueArray& defaults, const pelorin::ClipSetEntry& entry, const float* clipValues,
                    uint32_t clipValueCount, int32_t stride, ValueArray& values, ValueArrayMask& mask, bool unboundMask)
{
    (void)stride;
    // What the mask says of values the clip does not drive. They receive the fallback either way;
    // this decides whether they count as written.
    const uint8_t unbound = unboundMask ? 1 : 0;
    // Positions and scales: three curves each.
    auto vectors = [&](uint32_t count, float4* out, const float4* fallback, uint32_t fallbackCount, uint8_t* outMask,
                       const int16_t* map, float w)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const int32_t curve = ClipMapEntry(map, i);
            // The three curves must all be present. With map entry 7 and 9 values, 7 + 3 exceeds 9
            // and the fallback is used.
            if (ClipCurvesInside(curve, clipValueCount, 3))
            {
                out[i] = float4{clipValues[curve], clipValues[curve + 1], clipValues[curve + 2], w};
                outMask[i] = 1;
            }
            else
            {
                // A value past the end of the defaults keeps whatever the output already held.
                if (i < fallbackCount)
                    out[i] = fallback[i];
                outMask[i] = unbound;
            }
        }
    };
    // The loop covers the shorter of values and mask, so neither is overrun. The last argument
    // fills the unused fourth component: 0 for positions, 1 for scales.
    if (float4* out = ClipValuesOf(values.m_PositionValues, values.m_PositionCount))
        vectors(std::min(values.m_PositionCount, mask.m_PositionCount), out,
                ClipValuesOf(defaults.m_PositionValues, defaults.m_PositionCount), defaults.m_PositionCount,
                mask.m_PositionValues.Get(), entry.positionMap, 0.0f);
    if (float4* out = ClipValuesOf(values.m_ScaleValues, values.m_ScaleCount))
        vectors(std::min(values.m_ScaleCount, mask.m_ScaleCount), out,
                ClipValuesOf(defaults.m_ScaleValues, defaults.m_ScaleCount), defaults.m_ScaleCount,
                mask.m_ScaleValues.Get(), entry.scaleMap, 1.0f);

    if (float4* out = ClipValuesOf(values.m_QuaternionValues, values.m_QuaternionCount))
    {
        const float4* fallback = ClipValuesOf(defaults.m_QuaternionValues, defaults.m_QuaternionCount);
        uint8_t* outMask = mask.m_QuaternionValues.Get();
        const uint32_t count = std::min(values.m_QuaternionCount, mask.m_QuaternionCount);
        for (uint32_t i = 0; i < count; ++i)
        {
            const int32_t quaternion = ClipMapEntry(entry.rotationMap, i);
            const int32_t euler = ClipMapEntry(entry.eulerMap, i);
            // Quaternion curves win when a rotation has both kinds bound; Euler curves are read
            // only when the quaternion ones do not fit.
            if (ClipCurvesInside(quaternion, clipValueCount, 4))
            {
                out[i] = float4{clipValues[quaternion], clipValues[quaternion + 1], clipValues[quaternion + 2],
                                clipValues[quaternion + 3]};
                outMask[i] = 1;
            }
            else if (ClipCurvesInside(euler, clipValueCount, 3))
            {
                // The curves hold degrees about x, y and z in that sequence, whatever the rotation
                // order is.
                out[i] = EulerDegreesToQuaternionOrdered(clipValues[euler], clipValues[euler + 1], clipValues[euler + 2],
                                                         ClipMapEntry(entry.eulerOrderMap, i));
                outMask[i] = 1;
            }
            else
            {
                if (i < defaults.m_QuaternionCount)
                    out[i] = fallback[i];
                outMask[i] = unbound;
            }
        }
    }

    if (float* out = ClipValuesOf(values.m_FloatValues, values.m_FloatCount))
    {
        const float* fallback = ClipValuesOf(defaults.m_FloatValues, defaults.m_FloatCount);
        uint8_t* outMask = mask.m_FloatValues.Get();
        const uint32_t count = std::min(values.m_FloatCount, mask.m_FloatCount);
        for (uint32_t i = 0; i < count; ++i)
        {
            // Floats need no conversion, but follow the same rule: bound values set the mask to 1,
            // others take the fallback and the caller's choice of mask.
            const int32_t curve = ClipMapEntry(entry.floatMap, i);
            if (ClipCurvesInside(curve, clipValueCount, 1))
            {
                out[i] = clipValues[curve];
                outMask[i] = 1;
            }
            else
            {
                if (i < defaults.m_FloatCount)
                    out[i] = fallback[i];
                outMask[i] = unbound;
            }
        }
    }

    if (int32_t* out = ClipValuesOf(values.m_IntValues, values.m_IntCount))
    {
        const int32_t* fallback = ClipValuesOf(defaults.m_IntValues, defaults.m_IntCount);
        uint8_t* outMask = mask.m_IntValues.Get();
        const uint32_t count = std::min(values.m_IntCount, mask.m_IntCount);
        const dynamic_array<PPtr<Object>>* table = entry.objectReferenceMapping;
        for (uint32_t i = 0; i < count; ++i)
        {
            const int32_t curve = ClipMapEntry(entry.objectReferenceMap, i);
            // Reads 0 when unbound, which would pass as the first table entry; the separate test
            // for the curve below prevents that.
            const float key = ClipCurveValue(clipValues, clipValueCount, curve);
            // The curve's value picks an entry of the clip's reference table.
            if (ClipCurvesInside(curve, clipValueCount, 1) && table != nullptr && key >= 0.0f &&
                key < static_cast<float>(table->size()))
            {
                // The fraction is dropped after the range test: with three entries, 2.7 picks
                // entry 2, while 3.0 and NaN take the fallback.
                out[i] = (*table)[static_cast<size_t>(key)].GetInstanceID();
                outMask[i] = 1;
            }
            else
            {
                if (i < defaults.m_IntCount)
                    out[i] = fallback[i];
                outMask[i] = unbound;
            }
        }
    }
}

void ClipStartStopValues(const ClipMuscleConstant& muscle, const pelorin::ClipSetEntry& entry, const ValueArrayMask& mask,
                         ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    // One delta per curve, holding the curve's value at the clip's start and at its stop. Without
    // deltas the three arrays stay as the caller filled them.
    const uint32_t deltaCount = muscle.m_ValueArrayDelta.count;
    const ValueDelta* deltas = deltaCount != 0 ? muscle.m_ValueArrayDelta.data.Get() : nullptr;
    const uint32_t referenceCount = muscle.m_ValueArrayReferencePose.count;
    const float* referencePose = referenceCount != 0 ? muscle.m_ValueArrayReferencePose.data.Get() : nullptr;
    if (deltas == nullptr)
        return;
    auto startAt = [&](int32_t c) { return deltas[c].m_Start; };
    auto stopAt = [&](int32_t c) { return deltas[c].m_Stop; };
    auto referenceAt = [&](int32_t c)
    {
        // A curve beyond the stored reference pose uses its start value. With five reference
        // values, a position from curve 3 takes 3 and 4 from the pose and 5 from its delta's
        // start.
        return referencePose != nullptr && static_cast<uint32_t>(c) < referenceCount ? referencePose[c] : deltas[c].m_Start;
    };
    // Gathers consecutive curves into one vector; with three curves the fourth component is the
    // constant w.
    auto vector = [&](auto at, int32_t c, uint32_t n, float w)
    { return float4{at(c), at(c + 1), at(c + 2), n == 4 ? at(c + 3) : w}; };

    struct Kind
    {
        // Taken from the start array and the mask only, so start, stop and reference must have the
        // same layout. ProcessAnimation creates all three from one constant.
        uint32_t count;
        const uint8_t* mask;
        const int16_t* map;
        uint32_t n;
        float w;
        // Where the start, stop and reference vectors of this kind are written.
        float4* s;
        float4* e;
        float4* r;
    };
    const Kind kinds[] = {
        {std::min(mask.m_PositionCount, start.m_PositionCount), mask.m_PositionValues.Get(), entry.positionMap, 3, 0.0f,
         start.m_PositionValues.Get(), stop.m_PositionValues.Get(), reference.m_PositionValues.Get()},
        {std::min(mask.m_QuaternionCount, start.m_QuaternionCount), mask.m_QuaternionValues.Get(), entry.rotationMap, 4,
         0.0f, start.m_QuaternionValues.Get(), stop.m_QuaternionValues.Get(), reference.m_QuaternionValues.Get()},
        {std::min(mask.m_ScaleCount, start.m_ScaleCount), mask.m_ScaleValues.Get(), entry.scaleMap, 3, 1.0f,
         start.m_ScaleValues.Get(), stop.m_ScaleValues.Get(), reference.m_ScaleValues.Get()},
    };
    for (const Kind& kind : kinds)
    {
        for (uint32_t i = 0; i < kind.count; ++i)
        {
            int32_t c = ClipMapEntry(kind.map, i);
            // A rotation driven by Euler curves reads its deltas from the first Euler curve.
            if (c < 0 && kind.n == 4)
                c = ClipMapEntry(entry.eulerMap, i);
            // A set mask alone is not enough, since ValuesFromClip can also mark unbound values;
            // those have no curve and keep the defaults already in the arrays.
            if (kind.mask[i] == 0 || !ClipCurvesInside(c, deltaCount, kind.n))
                continue;
            kind.s[i] = vector(startAt, c, kind.n, kind.w);
            kind.e[i] = vector(stopAt, c, kind.n, kind.w);
            kind.r[i] = vector(referenceAt, c, kind.n, kind.w);
        }
    }
    const uint32_t floats = std::min(mask.m_FloatCount, start.m_FloatCount);
    for (uint32_t i = 0; i < floats; ++i)
    {
        const int32_t c = ClipMapEntry(entry.floatMap, i);
        // The same two tests as for the vectors, here for a single curve.
        if (mask.m_FloatValues.Get()[i] == 0 || !ClipCurvesInside(c, deltaCount, 1))
            continue;
        start.m_FloatValues.Get()[i] = startAt(c);
        stop.m_FloatValues.Get()[i] = stopAt(c);
        reference.m_FloatValues.Get()[i] = referenceAt(c);
    }
}

void RemoveRootMotionFromValues(const pelorin::AvatarConstant& avatar, const pelorin::NodeValueIndex* indices,
                                uint32_t indexCount, const xform& motionX, ValueArray& values,
                                pelorin::memory::Allocator& allocator)
{
    // The chain runs from the root, node 0, to the root-motion node, its last. Without a chain, or
    // with an avatar index list shorter than it, the values are left unchanged.
    const pelorin::Skeleton* chain = avatar.m_RootMotionChain.Get();
    if (chain == nullptr || chain->m_Count == 0 || avatar.m_RootMotionChainToAvatarIndex.count < chain->m_Count)
        return;
    const int32_t* toAvatar = avatar.m_RootMotionChainToAvatarIndex.data.Get();
    const pelorin::SkeletonPose* avatarPose = avatar.m_AvatarSkeletonPose.Get();
    pelorin::SkeletonPose* local = pelorin::CreateSkeletonPose(*chain, allocator);
    pelorin::SkeletonPose* global = pelorin::CreateSkeletonPose(*chain, allocator);
    // One of the two may have been created, so both are handed back before leaving.
    if (local == nullptr || global == nullptr)
    {
        pelorin::DestroySkeletonPose(local, allocator);
        pelorin::DestroySkeletonPose(global, allocator);
        return;
    }
    const uint32_t n = chain->m_Count;
    auto valueIndex = [&](uint32_t node) -> const pelorin::NodeValueIndex*
    {
        // Chain nodes that are not in the avatar, or are past the index table, have no animated
        // values.
        const int32_t a = toAvatar[node];
        return a >= 0 && static_cast<uint32_t>(a) < indexCount && indices != nullptr ? &indices[a] : nullptr;
    };
    // Null when the node does not bind this kind of value, so the same test guards both the
    // reading and the writing loop.
    auto valueAt = [](const OffsetPtr<float4>& array, uint32_t count, int32_t index) -> float4*
    { return index >= 0 && static_cast<uint32_t>(index) < count ? array.Get() + index : nullptr; };
    xform* x = local->m_X.Get();
    for (uint32_t node = 1; node < n; ++node)
    {
        // The avatar's own pose comes first and the animated values replace parts of it, so a node
        // with, say, only rotation values keeps its default position and scale.
        const int32_t a = toAvatar[node];
        if (avatarPose != nullptr && a >= 0 && static_cast<uint32_t>(a) < avatarPose->m_Count)
            x[node] = avatarPose->m_X.Get()[a];
        if (const pelorin::NodeValueIndex* index = valueIndex(node))
        {
            if (float4* p = valueAt(values.m_PositionValues, values.m_PositionCount, index->position))
                x[node].t = *p;
            if (float4* q = valueAt(values.m_QuaternionValues, values.m_QuaternionCount, index->rotation))
                x[node].q = *q;
            if (float4* s = valueAt(values.m_ScaleValues, values.m_ScaleCount, index->scale))
                x[node].s = *s;
        }
    }
    // Global transforms are needed as they were before the motion is put on the root; the last
    // node's must survive the next steps.
    pelorin::SkeletonPoseComputeGlobal(*chain, *local, *global);
    x[0] = motionX;
    if (n >= 2)
    {
        // Recomputes the nodes above the last one under the moved root. Stopping at n - 2 leaves
        // the last node's global transform as first computed. Unrotated and unscaled, a two-node
        // chain with motion (3, 0, 0) and its last node at (3, 1, 0) ends with a local position of
        // (0, 1, 0).
        pelorin::SkeletonPoseComputeGlobalChain(*chain, *local, *global, static_cast<int32_t>(n - 2), 0);
        // The root-motion node keeps its global transform under the moved root.
        pelorin::SkeletonPoseComputeLocalChain(*chain, *global, *local, static_cast<int32_t>(n - 1),
                                               static_cast<int32_t>(n - 1));
    }
    x[0] = xform{};
    // Writes back into the same slots the pose was read from. Stopping at 1 leaves out the root
    // and keeps the unsigned counter from wrapping; a one-node chain writes nothing.
    for (uint32_t node = n - 1; node >= 1; --node)
    {
        if (const pelorin::NodeValueIndex* index = valueIndex(node))
        {
            if (float4* p = valueAt(values.m_PositionValues, values.m_PositionCount, index->position))
                *p = x[node].t;
            if (float4* q = valueAt(values.m_QuaternionValues, values.m_QuaternionCount, index->rotation))
                *q = x[node].q;
            if (float4* s = valueAt(values.m_ScaleValues, values.m_ScaleCount, index->scale))
                *s = x[node].s;
        }
    }
    pelorin::DestroySkeletonPose(local, allocator);
    pelorin::DestroySkeletonPose(global, allocator);
}

// ---- The playable ---------------------------------------------------------------------------

AnimationClipPlayable::~AnimationClipPlayable()
{
    ReleaseSampling();
}

void AnimationClipPlayable::ReleaseSampling()
{
    // The state goes back to the node allocator that AllocateAnimationData took it from.
    pelorin::DestroyClipSamplingState(m_Sampling, GetNodeAllocator());
    m_Sampling = nullptr;
    // Both point at data this playable does not own, so they must not outlive the sampling state
    // they were chosen with.
    m_Muscle = nullptr;
    m_Entry = nullptr;
    // Lets the next AllocateAnimationData search and allocate again.
    SetDataAllocated(false);
}

void AnimationClipPlayable::PrepareFrame(const FrameData& frame)
{
    // A node reached twice in one update carries the same updateId and must advance only once. A
    // paused one keeps its time and clip code.
    if (GetPlayState() == kPlayStatePaused || frame.updateId == m_LastUpdateId)
        return;
    m_PreviousTime = m_Time;
    // Subtracted in double and narrowed afterwards, so a small step survives late in a long run. A
    // step of 0.2 at time scale 0.5 moves the clip by 0.1.
    const double step = frame.time - frame.previousTime;
    m_Time += m_TimeScale * static_cast<float>(step);
    m_LastUpdateId = frame.updateId;
    StoreClipCode(pelorin::kClipCodeNone);
    // 0 means the clip has not moved yet, 1 its first moving frame, 2 any later frame. Steps of 0,
    // 0.02 and 0.02 leave it at 0, 1 and 2, and code 1 is stored on the middle frame only.
    if (m_FirstEval == 1)
        m_FirstEval = 2;
    else if (m_FirstEval == 0 && step != 0.0)
    {
        StoreClipCode(1);
        m_FirstEval = 1;
    }
}

void AnimationClipPlayable::SetTime(double time)
{
    // The old time becomes the previous one, so an evaluation before the next PrepareFrame covers
    // the jump: from 1.0 to 3.0 it spans both. PrepareFrame then starts the next span at 3.0.
    m_PreviousTime = m_Time;
    m_Time = static_cast<float>(time);
}

void AnimationClipPlayable::ReleaseScriptObject()
{
    // Done before the base class releases its part, because it still uses the node's allocator.
    ReleaseSampling();
    AnimationPlayable::ReleaseScriptObject();
}

void AnimationClipPlayable::DeallocateAnimationData()
{
    ReleaseSampling();
}

float AnimationClipPlayable::GetClipLength() const
{
    const ClipMuscleConstant* muscle = m_Clip != nullptr ? m_Clip->GetClipMuscleConstant() : nullptr;
    if (muscle == nullptr)
        return 0.0f;
    const float length = muscle->m_StopTime - muscle->m_StartTime;
    // No clip, no muscle data and an infinite or NaN range all give 0, so callers must test for 0
    // before dividing. A range from 0.5 to 2.0 gives 1.5.
    return std::isfinite(length) ? length : 0.0f;
}

Object* AnimationClipPlayable::GetAnimationAsset() const
{
    return m_Clip;
}

void AnimationClipPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    // This node's clip goes ahead of those the base class adds.
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectAnimationClips(clips);
}

void AnimationClipPlayable::AllocateAnimationData(const EvaluationConstant& constant)
{
    // Repeated calls are harmless; existing sampling state is kept until ReleaseSampling clears
    // the flag.
    if (IsDataAllocated())
        return;
    for (uint32_t i = 0; i < constant.clipCount && m_Clip != nullptr; ++i)
    {
        const pelorin::ClipSetEntry& entry = constant.clips[i];
        const ClipMuscleConstant* muscle = entry.clip != nullptr ? entry.clip->GetClipMuscleConstant() : nullptr;
        // The entry has to name this very clip and have curve data; the first that does is used.
        if (entry.clip != m_Clip || muscle == nullptr || muscle->m_Clip.IsNull())
            continue;
        // Either the curves the entry binds, with a negative count taken as 0, or all of the
        // clip's. ProcessAnimation must size its value buffer by the same choice.
        const uint32_t curves = constant.useEntryCounts ? static_cast<uint32_t>(std::max(entry.curveCount, 0))
                                                        : pelorin::GetClipCurveCount(*muscle);
        m_Sampling = pelorin::CreateClipSamplingState(*muscle->m_Clip.Get(), curves, GetNodeAllocator());
        if (m_Sampling != nullptr)
        {
            m_Muscle = muscle;
            // Points into the constant's clip array, which therefore has to stay in place until
            // ReleaseSampling.
            m_Entry = &entry;
        }
        break;
    }
    // Set even when no entry matched or the state could not be made, so the search is not repeated
    // every frame.
    SetDataAllocated(true);
}

void AnimationClipPlayable::ProcessAnimation(const EvaluationConstant& constant, const EvaluationInput& input,
                                             EvaluationOutput& output)
{
    // Human avatars always need the motion record, even without root motion requested.
    const bool wantsMotion = constant.rootMotion || constant.human;
    if (m_Muscle == nullptr || m_Entry == nullptr || m_Sampling == nullptr || output.values == nullptr ||
        output.mask == nullptr)
    {
        if (output.mask != nullptr)
        {
            // With reset on, an empty mask says that nothing was written. Otherwise everything is
            // marked written and filled from the reference values, or from the defaults when there
            // is no reference.
            if (m_ResetToDefaults)
                pelorin::ValueArrayMaskClear(*output.mask);
            else
            {
                pelorin::ValueArrayMaskFill(*output.mask, 1);
                const ValueArray* from = input.reference != nullptr && input.reference->values != nullptr
                                             ? input.reference->values
                                             : constant.defaultValues;
                if (from != nullptr && output.values != nullptr)
                    pelorin::ValueArrayCopy(*from, *output.values);
            }
        }
        // Motion and poses are cleared as well, so that nothing from an earlier evaluation is
        // passed on.
        if (wantsMotion && output.motion != nullptr)
            output.motion->Reset();
        if (constant.human)
        {
            if (output.humanPose != nullptr)
                pelorin::human::HumanPoseClear(*output.humanPose);
            if (output.secondaryPose != nullptr)
                pelorin::human::HumanPoseClear(*output.secondaryPose);
        }
        return;
    }

    pelorin::memory::PelorinAllocator scratch(kMemTempAlloc);
    const ClipMuscleConstant& muscle = *m_Muscle;
    const float length = GetClipLength();
    pelorin::clip::ClipEvaluationInput in;
    // Time in clip lengths: 3.0 seconds of a 1.5 second clip is 2.0, two whole passes. A clip
    // without length stays at 0.
    in.normalizedTime = length != 0.0f ? m_Time / length : 0.0f;
    in.previousNormalizedTime = length != 0.0f ? m_PreviousTime / length : 0.0f;
    const int32_t target = input.avatarInput != nullptr ? input.avatarInput->m_TargetIndex : -1;
    // Without avatar input the target is -1, which becomes 0.
    in.target = std::clamp(target, 0, 5);
    in.targetNormalizedTime = input.avatarInput != nullptr ? input.avatarInput->m_TargetNormalizedTime : 1.0f;
    in.speed = m_Speed;
    in.mirror = m_Mirror;
    in.cycleOffset = m_CycleOffset;

    const pelorin::clip::ClipTime clipTime =
        pelorin::clip::ComputeClipTime(muscle.m_LoopTime, in.normalizedTime, in.normalizedTime < 0.0f, muscle.m_StartTime,
                                       muscle.m_StopTime, muscle.m_CycleOffset + m_CycleOffset, m_Speed);

    // For a human avatar only the previous motion is sampled at this point; EvaluateHumanClip
    // continues below once the current curve values are known. Generic root motion is computed
    // here, and its motionX is taken out of the values later.
    if (constant.human && output.motion != nullptr)
        pelorin::clip::SamplePreviousHumanMotion(muscle, in, *output.motion, *m_Sampling);
    else if (constant.rootMotion && output.motion != nullptr)
        pelorin::clip::ComputeGenericRootMotion(muscle, in, *output.motion, *m_Sampling);

    const Clip& clip = *muscle.m_Clip.Get();
    // As many values as the sampling state was made for: the bound curves, or all of the clip's.
    pelorin::ClipValueBuffer* buffer =
        constant.useEntryCounts
            ? pelorin::CreateClipValueBufferOfSize(static_cast<uint32_t>(std::max(m_Entry->curveCount, 0)), scratch)
            : pelorin::CreateClipValueBuffer(clip, scratch);
    if (buffer == nullptr)
        return;
    pelorin::EvaluateClipCurves(clip, clipTime.time, *m_Sampling, *buffer);

    // Where undriven values come from: the defaults when resetting, otherwise the reference values
    // if the input has them.
    const ValueArray* unboundFrom = m_ResetToDefaults ? constant.defaultValues
                                                      : (input.reference != nullptr && input.reference->values != nullptr
                                                             ? input.reference->values
                                                             : constant.defaultValues);
    ValueArray emptyDefaults;
    // Undriven values are masked as written only when not resetting. This call also fills the mask
    // that the later steps read, so it has to come before them.
    ValuesFromClip(unboundFrom != nullptr ? *unboundFrom : emptyDefaults, *m_Entry, buffer->values, buffer->count,
                   constant.integerStride, *output.values, *output.mask, !m_ResetToDefaults);

    const bool loopBlend = muscle.m_LoopTime && muscle.m_LoopBlend;
    // Declared after the allocator, so its arrays are destroyed before the allocator is.
    ClipScratchArrays scratchArrays{scratch};
    const ValueArrayConstant* valueConstant = constant.values;
    // Additive output needs the reference pose and loop blending needs start and stop; other clips
    // skip these allocations.
    if ((input.additive || loopBlend) && valueConstant != nullptr)
    {
        scratchArrays.start = pelorin::CreateValueArray(*valueConstant, scratch);
        scratchArrays.stop = pelorin::CreateValueArray(*valueConstant, scratch);
        scratchArrays.reference = pelorin::CreateValueArray(*valueConstant, scratch);
        if (scratchArrays.start != nullptr && scratchArrays.stop != nullptr && scratchArrays.reference != nullptr)
        {
            // Starting all three from the same defaults means a value without a delta is equal in
            // start and stop.
            if (constant.defaultValues != nullptr)
            {
                pelorin::ValueArrayCopy(*constant.defaultValues, *scratchArrays.start);
                pelorin::ValueArrayCopy(*constant.defaultValues, *scratchArrays.stop);
                pelorin::ValueArrayCopy(*constant.defaultValues, *scratchArrays.reference);
            }
            ClipStartStopValues(muscle, *m_Entry, *output.mask, *scratchArrays.start, *scratchArrays.stop,
                                *scratchArrays.reference);
        }
    }

    if (wantsMotion && output.motion != nullptr)
    {
        pelorin::MotionRecord& motion = *output.motion;
        if (constant.human && output.humanPose != nullptr)
        {
            pelorin::clip::EvaluateHumanClip(muscle, in, buffer->values, buffer->count, motion, *output.humanPose,
                                             *m_Sampling);
            if (input.additive)
            {
                HumanPose reference;
                pelorin::human::HumanPoseInit(reference);
                pelorin::clip::GetClipReferencePose(muscle, reference);
                if (muscle.m_Mirror)
                    pelorin::human::HumanPoseMirror(reference);
                // A reference into the motion record, so the record may be reset only after the
                // lines that use it.
                const xform& m = motion.motionX;
                xform& root = reference.m_RootX;
                // Carries the reference root along with the current motion, scaling first, then
                // rotating, then moving. With scale 2, no rotation and motion (1, 0, 0), a root at
                // (0, 1, 0) goes to (1, 2, 0). The subtraction then compares two poses placed the
                // same way.
                root.t = pelorin::math::Add(m.t, pelorin::math::Rotate(m.q, pelorin::math::Mul(m.s, root.t)));
                root.q = pelorin::math::Normalize4(pelorin::math::QuatMul(m.q, root.q));
                root.s = pelorin::math::Mul(m.s, root.s);
                pelorin::human::HumanPoseSub(*output.humanPose, *output.humanPose, reference);
                // The goals take no part in an additive pose, so the differences are replaced by
                // default transforms.
                for (HumanGoal& goal : output.humanPose->m_GoalArray)
                    goal.m_X = xform{};
                // An additive clip adds to a pose and must not move the root as well.
                motion.Reset();
            }
            // Copied after the additive step, so both poses hold the same result.
            if (output.secondaryPose != nullptr)
                pelorin::human::HumanPoseCopy(*output.secondaryPose, *output.humanPose);
        }
        else if (constant.avatar != nullptr && constant.avatar->m_RootMotionNodeIndex != -1)
        {
            if (input.additive)
                motion.Reset();
            else
            {
                // The motion is reported in the record; left in the values too, it would be
                // applied twice.
                RemoveRootMotionFromValues(*constant.avatar, constant.skeletonValueIndices,
                                           constant.skeletonValueIndexCount, motion.motionX, *output.values, scratch);
                if (loopBlend && scratchArrays.start != nullptr && scratchArrays.stop != nullptr)
                {
                    // Start and stop lose the motion of their own moment. Otherwise the loop blend
                    // would see the distance travelled as a gap to close.
                    RemoveRootMotionFromValues(*constant.avatar, constant.skeletonValueIndices,
                                               constant.skeletonValueIndexCount, motion.motionStartX, *scratchArrays.start,
                                               scratch);
                    RemoveRootMotionFromValues(*constant.avatar, constant.skeletonValueIndices,
                                               constant.skeletonValueIndexCount, motion.motionStopX, *scratchArrays.stop,
                                               scratch);
                }
            }
        }
        // Gravity weight: the animated value when there is one, else from the clip's options.
        const int32_t gravity = constant.gravityWeightIndex;
        // The index is checked against both arrays before the mask is read, since their lengths
        // are separate.
        const bool gravityWritten = gravity >= 0 && static_cast<uint32_t>(gravity) < output.values->m_FloatCount &&
                                    static_cast<uint32_t>(gravity) < output.mask->m_FloatCount &&
                                    output.mask->m_FloatValues.Get()[gravity] != 0;
        if (gravityWritten)
            motion.gravityWeight = output.values->m_FloatValues.Get()[gravity];
        else if (constant.human || (constant.avatar != nullptr && constant.avatar->m_RootMotionNodeIndex != -1))
            motion.gravityWeight = muscle.m_LoopBlendPositionY ? 1.0f : 0.0f;
        else
            motion.gravityWeight = 1.0f;
        const bool keep = input.avatarInput != nullptr && input.avatarInput->m_KeepPerFrameMotion;
        if (!keep)
        {
            // Scales the rates by the frame's time, so a velocity of 2 over 0.5 seconds becomes 1.
            // With m_KeepPerFrameMotion set they stay as computed.
            motion.velocity = pelorin::math::Scale(motion.velocity, motion.deltaTime);
            motion.angularVelocity = pelorin::math::Scale(motion.angularVelocity, motion.deltaTime);
        }
    }

    // Comes after root motion has been handled, when the values are final but for the blend. The
    // null tests cover a missing value constant and failed allocations.
    if (input.additive && scratchArrays.reference != nullptr)
        pelorin::ValueArraySubtractReference(*scratchArrays.reference, *output.values, *output.mask);
    // Uses the sampled position in the clip as the weight for the difference between start and
    // stop.
    if (loopBlend && scratchArrays.start != nullptr && scratchArrays.stop != nullptr)
        pelorin::ValueArrayAddWeightedDelta(*scratchArrays.start, *scratchArrays.stop, *output.values, *output.mask,
                                            clipTime.position);
    // The buffer is freed by hand, unlike the scratch arrays, which free themselves.
    pelorin::DestroyClipValueBuffer(buffer, scratch);
}

void AnimationClipPlayable::CollectAnimationEvents(dynamic_array<AnimationEventWindow>& events, float weight)
{
    // The two bits are independent, so one frame can both enter and leave the clip.
    const bool entering = (m_ClipCode & 1) != 0;
    const bool leaving = (m_ClipCode & 2) != 0;
    const ClipMuscleConstant* muscle = m_Clip != nullptr ? m_Clip->GetClipMuscleConstant() : nullptr;
    // No window before the clip has first moved. A weight of 0 silences events too, except on a
    // frame that enters or leaves.
    if (m_FirstEval != 0 && m_Clip != nullptr && m_Clip->HasEvents() && (weight > 0.0f || entering || leaving))
    {
        AnimationEventWindow window;
        window.clip = m_Clip;
        float length = GetClipLength();
        // Avoids a division by zero; times are then used as if the clip were one second long.
        if (length == 0.0f)
            length = 1.0f;
        if (muscle != nullptr)
        {
            // Both ends are mapped with the sign of the current time, so a window that crosses
            // zero is not mapped by two different rules.
            window.previousTime =
                ClipEventTime(*muscle, m_PreviousTime / length, m_Time < 0.0f, m_CycleOffset, m_Speed);
            window.time = ClipEventTime(*muscle, m_Time / length, m_Time < 0.0f, m_CycleOffset, m_Speed);
        }
        else
        {
            // Without muscle data there is no loop or offset to apply, so the raw times are the
            // window.
            window.previousTime = m_PreviousTime;
            window.time = m_Time;
        }
        std::copy(std::begin(m_StateRecord.identifiers), std::end(m_StateRecord.identifiers), window.identifiers);
        std::copy(std::begin(m_StateRecord.timing), std::end(m_StateRecord.timing), window.timing);
        window.flags = m_StateRecord.flags;
        window.clipInstanceID = m_Clip->GetInstanceID();
        window.weight = weight;
        window.effectiveSpeed = m_Speed * m_StateRecord.timing[2];
        bool finished = false;
        if (entering)
        {
            // An event at the window's edge fires on entering.
            if (window.time == 0.0f || window.previousTime == 0.0f)
            {
                // Puts the start just outside the clip: a window from 0 to 0.02 begins at
                // -0.000001, and an event at 0 lies within it.
                window.previousTime = -0.000001f;
                finished = true;
            }
            else if (window.time == 1.0f || window.previousTime == 1.0f)
            {
                // The same at the other end, for a clip entered at 1, as when it plays backwards
                // from there.
                window.previousTime = 1.000001f;
                finished = true;
            }
        }
        // Leaving a looping clip through a transition: events should stop where the transition
        // ends, even if this frame's time is already past it. A window adjusted for entering is
        // left alone.
        if (!finished && leaving && muscle != nullptr && muscle->m_LoopTime && m_StateRecord.memory != nullptr)
        {
            const pelorin::StateMachineMemory& memory = *m_StateRecord.memory;
            const pelorin::clip::ClipTime s = pelorin::clip::ComputeClipTime(
                true, memory.m_TransitionStartTime, memory.m_TransitionStartTime < 0.0f, muscle->m_StartTime,
                muscle->m_StopTime, muscle->m_CycleOffset + m_CycleOffset, m_Speed);
            // A transition that starts exactly on a loop seam maps to time 0 of the next pass. One
            // clip length is added, so it counts as the end of the pass before.
            const float c = (s.time == 0.0f && s.cycles != 0.0f) ? 1.0f : 0.0f;
            // A fixed duration is used as it is; otherwise it is a fraction of the clip, so 0.25
            // of a 2 second clip is 0.5.
            const float span = memory.m_FixedTransition ? memory.m_TransitionDuration : memory.m_TransitionDuration * length;
            const float end = span + s.time + length * c;
            // With a start time of 1.0 and a span of 0.5 the window ends at 1.5. An end beyond the
            // clip's stop time would fall into another pass, and the window then stays as it was.
            if (!(end > muscle->m_StopTime))
            {
                window.time = end;
                // Keeps the window from running backwards: a previous time of 1.7 is pulled down
                // to an end of 1.5, which leaves it empty.
                if (window.previousTime > end)
                    window.previousTime = end;
            }
        }
        events.push_back(window);
    }
    AnimationPlayable::CollectAnimationEvents(events, weight);
}
