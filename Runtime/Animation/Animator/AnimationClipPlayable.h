#pragma once

// The leaf of an animation graph: one clip. Each frame it advances its own time (once per
// update id), and when the graph is evaluated it samples the clip's curves into the output,
// produces the clip's root motion (or, on a human avatar, its human pose), applies additive
// evaluation and loop blending, and reports the frame's window for the clip's events.

#include <cstdint>

#include "Runtime/Animation/Animator/AnimationPlayable.h"

struct ClipMuscleConstant;

class AnimationClipPlayable : public AnimationPlayable
{
public:
    AnimationClipPlayable() = default;
    ~AnimationClipPlayable() override;

    AnimationClipPlayable* GetClipPlayable() override { return this; }
    void PrepareFrame(const FrameData& frame) override;
    void SetTime(double time) override;
    double GetTime() const override { return m_Time; }
    void ReleaseScriptObject() override;

    void AllocateAnimationData(const EvaluationConstant& constant) override;
    void ProcessAnimation(const EvaluationConstant& constant, const EvaluationInput& input,
                          EvaluationOutput& output) override;
    void CollectAnimationClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectAnimationEvents(dynamic_array<AnimationEventWindow>& events, float weight) override;
    void DeallocateAnimationData() override;
    Object* GetAnimationAsset() const override;
    void StoreClipCode(int32_t code) override { m_ClipCode = code; }

    void SetClip(AnimationClip* clip) { m_Clip = clip; }
    AnimationClip* GetClip() const { return m_Clip; }
    // The clip's length in seconds (stop minus start of its muscle constant); 0 without
    // one, or when the span is not a finite number.
    float GetClipLength() const;
    void SetTimes(float time, float previousTime)
    {
        m_Time = time;
        m_PreviousTime = previousTime;
    }
    float GetPreviousTime() const { return m_PreviousTime; }
    void SetSpeed(float speed) { m_Speed = speed; }
    float GetSpeed() const { return m_Speed; }
    void SetCycleOffset(float offset) { m_CycleOffset = offset; }
    float GetCycleOffset() const { return m_CycleOffset; }
    void SetMirror(bool mirror) { m_Mirror = mirror; }
    bool GetMirror() const { return m_Mirror; }
    void SetResetToDefaults(bool reset) { m_ResetToDefaults = reset; }
    int32_t GetClipCode() const { return m_ClipCode; }
    int32_t GetFirstEval() const { return m_FirstEval; }
    void SetFirstEval(int32_t value) { m_FirstEval = value; }
    ClipStateRecord& GetStateRecord() { return m_StateRecord; }
    const ClipStateRecord& GetStateRecord() const { return m_StateRecord; }
    // Bound to a clip entry of the constant (its muscle constant found).
    bool IsBound() const { return m_Muscle != nullptr; }

private:
    void ReleaseSampling();

    // What the clip was bound to at allocation.
    const ClipMuscleConstant* m_Muscle = nullptr;
    const pelorin::ClipSetEntry* m_Entry = nullptr;
    pelorin::ClipSamplingState* m_Sampling = nullptr;

    float m_Time = 0.0f;
    float m_PreviousTime = 0.0f;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
    bool m_ResetToDefaults = true;
    int32_t m_FirstEval = 0;
    int32_t m_ClipCode = 128;
    ClipStateRecord m_StateRecord;
    AnimationClip* m_Clip = nullptr;
    float m_TimeScale = 1.0f;
    uint32_t m_LastUpdateId = 0xFFFFFFFFu;
};

// Curve values into the output's values through an entry's maps: positions and scales from
// three curves, rotations from four quaternion curves or three Euler curves in degrees,
// floats from one curve, integers through the entry's reference table. Values without a
// curve take their default and the mask value unboundMask.
void ValuesFromClip(const pelorin::ValueArray& defaults, const pelorin::ClipSetEntry& entry, const float* clipValues,
                    uint32_t clipValueCount, int32_t stride, pelorin::ValueArray& values, pelorin::ValueArrayMask& mask,
                    bool unboundMask);
// The start, stop and reference values of the curves that drive masked values.
void ClipStartStopValues(const ClipMuscleConstant& muscle, const pelorin::ClipSetEntry& entry,
                         const pelorin::ValueArrayMask& mask, pelorin::ValueArray& start, pelorin::ValueArray& stop,
                         pelorin::ValueArray& reference);
// Euler angles in degrees with a rotation order (0-5) as a quaternion.
float4 EulerDegreesToQuaternionOrdered(float x, float y, float z, int32_t order);
// Removes the root motion (motionX) from the values of the root-motion chain of a generic
// avatar, so the chain keeps its global pose under the moved root.
void RemoveRootMotionFromValues(const pelorin::AvatarConstant& avatar, const pelorin::NodeValueIndex* indices,
                                uint32_t indexCount, const xform& motionX, pelorin::ValueArray& values,
                                pelorin::memory::Allocator& allocator);
