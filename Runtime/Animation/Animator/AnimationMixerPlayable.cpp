#include "Runtime/Animation/Animator/AnimationMixerPlayable.h"

#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/HumanPose.h"
#include "Runtime/Animation/Pelorin/HumanRetarget.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/ValueArray.h"
#include "Runtime/Animation/Pelorin/ValueArrayBlend.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

namespace
{
const pelorin::human::HumanPoseMask& MixerFullMask()
{
    static const pelorin::human::HumanPoseMask full = pelorin::human::FullHumanPoseMask();
    return full;
}

const pelorin::human::HumanPoseMask& MaskOrFull(const pelorin::human::HumanPoseMask* mask)
{
    return mask != nullptr ? *mask : MixerFullMask();
}

struct MixerInput
{
    AnimationPlayable* playable;
    float weight;
};
} // namespace

// ---- Mixer ------------------------------------------------------------------------------------

void AnimationMixerPlayable::ProcessAnimation(const EvaluationConstant& constant, const EvaluationInput& input,
                                              EvaluationOutput& output)
{
    const bool wantsMotion = constant.rootMotion || constant.human;
    // The active inputs: connected, weight above 0, in input order. A mixer rarely has
    // more than a handful; the list lives on the stack up to that.
    MixerInput active[8];
    dynamic_array<MixerInput> more(kMemTempAlloc);
    int activeCount = 0;
    for (int i = 0; i < GetInputCount(); ++i)
    {
        AnimationPlayable* source = GetAnimationInput(i);
        const float weight = GetInputWeight(this, i);
        if (source == nullptr || !(weight > 0.0f))
            continue;
        if (activeCount < 8)
            active[activeCount] = MixerInput{source, weight};
        else
            more.push_back(MixerInput{source, weight});
        ++activeCount;
    }
    auto activeAt = [&](int k) -> const MixerInput& { return k < 8 ? active[k] : more[static_cast<size_t>(k - 8)]; };

    if (activeCount == 0)
    {
        if (output.mask != nullptr)
            pelorin::ValueArrayMaskClear(*output.mask);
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
    if (activeCount == 1 && activeAt(0).weight == 1.0f)
    {
        activeAt(0).playable->ProcessAnimation(constant, input, output);
        return;
    }
    if (output.values == nullptr || output.mask == nullptr)
        return;

    pelorin::memory::PelorinAllocator scratch(kMemTempAlloc);
    pelorin::ValueArrayMaskClear(*output.mask);
    if (wantsMotion && output.motion != nullptr)
        output.motion->ResetAccumulator();
    if (constant.human)
    {
        if (output.humanPose != nullptr)
            pelorin::human::HumanPoseZero(*output.humanPose);
        if (output.secondaryPose != nullptr)
            pelorin::human::HumanPoseZero(*output.secondaryPose);
    }
    static const ValueArrayConstant kNoValues;
    const ValueArrayConstant& values = constant.values != nullptr ? *constant.values : kNoValues;
    // Counted once for the three scratch records (weights, values and mask).
    const pelorin::ValueKindCounts counts = pelorin::CountValueKinds(values);
    pelorin::ValueArrayWeight* weights = pelorin::CreateValueArrayWeight(counts, scratch);
    EvaluationOutput* work =
        CreateEvaluationOutput(counts, constant.rootMotion, constant.human, constant.noSecondaryPose, scratch);
    if (weights == nullptr || work == nullptr)
    {
        pelorin::DestroyValueArrayWeight(weights, scratch);
        DestroyEvaluationOutput(work, scratch);
        return;
    }
    const pelorin::human::HumanPoseMask& mask = MaskOrFull(input.humanMask);
    float sum = 0.0f;
    for (int k = 0; k < activeCount; ++k)
    {
        const MixerInput& entry = activeAt(k);
        const float w = entry.weight;
        sum += w;
        entry.playable->ProcessAnimation(constant, input, *work);
        pelorin::ValueArrayAccumulate(*output.values, *weights, *output.mask, *work->values, *work->mask, w);
        if (wantsMotion && output.motion != nullptr && work->motion != nullptr)
            output.motion->AddWeighted(*work->motion, constant.rootMotion, constant.human, mask, w);
        if (constant.human)
        {
            if (output.humanPose != nullptr && work->humanPose != nullptr)
                pelorin::human::HumanPoseAccumulate(*output.humanPose, *work->humanPose, w);
            if (output.secondaryPose != nullptr && work->secondaryPose != nullptr)
                pelorin::human::HumanPoseAccumulate(*output.secondaryPose, *work->secondaryPose, w);
        }
    }
    pelorin::ValueArrayAccumulateFinish(*output.values, *output.mask, *weights, constant.defaultValues);
    if (wantsMotion && output.motion != nullptr)
        output.motion->Normalize(constant.rootMotion, constant.human, mask, sum);
    if (constant.human)
    {
        if (output.humanPose != nullptr)
            pelorin::human::HumanPoseAccumulateFinish(*output.humanPose, sum);
        if (output.secondaryPose != nullptr)
            pelorin::human::HumanPoseAccumulateFinish(*output.secondaryPose, sum);
    }
    pelorin::DestroyValueArrayWeight(weights, scratch);
    DestroyEvaluationOutput(work, scratch);
}

// ---- Layer mixer ------------------------------------------------------------------------------

AnimationLayerMixerPlayable::~AnimationLayerMixerPlayable()
{
    DestroyOutputs();
}

void AnimationLayerMixerPlayable::DestroyOutputs()
{
    for (EvaluationOutput* output : m_Outputs)
        DestroyEvaluationOutput(output, GetNodeAllocator());
    m_Outputs.clear();
}

bool AnimationLayerMixerPlayable::SetInputConnection(Playable* source, int index)
{
    if (!AnimationPlayable::SetInputConnection(source, index))
        return false;
    if (m_Layers.size() < static_cast<size_t>(GetInputCount()))
        m_Layers.resize(static_cast<size_t>(GetInputCount()), LayerMixerLayer());
    return true;
}

void AnimationLayerMixerPlayable::ReleaseScriptObject()
{
    SetDataAllocated(false);
    DestroyOutputs();
    AnimationPlayable::ReleaseScriptObject();
}

void AnimationLayerMixerPlayable::AllocateAnimationData(const EvaluationConstant& constant)
{
    if (IsDataAllocated())
        return;
    DestroyOutputs();
    for (int i = 0; i < GetInputCount(); ++i)
    {
        EvaluationOutput* output = CreateEvaluationOutput(constant.values, constant.rootMotion, constant.human,
                                                          constant.noSecondaryPose, GetNodeAllocator());
        if (output != nullptr && output->values != nullptr && constant.defaultValues != nullptr)
            pelorin::ValueArrayCopy(*constant.defaultValues, *output->values);
        m_Outputs.push_back(output);
    }
    SetDataAllocated(true);
}

EvaluationInput AnimationLayerMixerPlayable::LayerInput(const EvaluationInput& input, size_t layer) const
{
    EvaluationInput layerInput = input;
    const LayerMixerLayer* record = layer < m_Layers.size() ? &m_Layers[layer] : nullptr;
    layerInput.additive = record != nullptr && record->additive;
    layerInput.humanMask = record != nullptr && record->humanMask != nullptr ? record->humanMask : input.humanMask;
    layerInput.reference = !m_Outputs.empty() ? m_Outputs[0] : nullptr;
    return layerInput;
}

void AnimationLayerMixerPlayable::ProcessAnimation(const EvaluationConstant& constant, const EvaluationInput& input,
                                                   EvaluationOutput& output)
{
    const bool wantsMotion = constant.rootMotion || constant.human;
    if (GetInputCount() == 1)
    {
        const EvaluationInput layerInput = LayerInput(input, 0);
        if (AnimationPlayable* source = GetAnimationInput(0))
            source->ProcessAnimation(constant, layerInput, output);
        const pelorin::human::HumanPoseMask& mask = MaskOrFull(layerInput.humanMask);
        if (constant.human && output.humanPose != nullptr)
            pelorin::human::HumanPoseApplyMask(*output.humanPose, mask);
        if (EvaluationOutput* kept = GetLayerOutput(0))
            CopyEvaluationOutput(output, *kept, constant.rootMotion, constant.human, mask);
        return;
    }
    if (output.values == nullptr || output.mask == nullptr)
        return;

    // While layering, a set mask entry means that no layer wrote the value yet.
    pelorin::ValueArrayMaskFill(*output.mask, 1);
    if (wantsMotion && output.motion != nullptr)
        output.motion->Reset();
    if (constant.human)
    {
        if (output.humanPose != nullptr)
            pelorin::human::HumanPoseClear(*output.humanPose);
        if (output.secondaryPose != nullptr)
            pelorin::human::HumanPoseClear(*output.secondaryPose);
    }
    const pelorin::human::Human* human = constant.avatar != nullptr ? pelorin::GetAvatarHuman(*constant.avatar) : nullptr;
    static const pelorin::ValueArray kNoDefaults;
    const pelorin::ValueArray& defaults = constant.defaultValues != nullptr ? *constant.defaultValues : kNoDefaults;
    for (int i = 0; i < GetInputCount(); ++i)
    {
        const float weight = GetInputWeight(this, i);
        AnimationPlayable* source = GetAnimationInput(i);
        EvaluationOutput* work = GetLayerOutput(i);
        if (!(weight > 0.0f) || source == nullptr || work == nullptr || work->values == nullptr || work->mask == nullptr)
            continue;
        const EvaluationInput layerInput = LayerInput(input, static_cast<size_t>(i));
        source->ProcessAnimation(constant, layerInput, *work);
        pelorin::ValueArrayBlendLayer(defaults, *work->values, *work->mask, layerInput.additive, *output.values,
                                      *output.mask, weight);
        const pelorin::human::HumanPoseMask& layerMask = MaskOrFull(layerInput.humanMask);
        if (!layerInput.additive && wantsMotion && output.motion != nullptr && work->motion != nullptr)
            output.motion->Lerp(*work->motion, false, constant.human, layerMask, weight);
        if (constant.human && output.humanPose != nullptr && work->humanPose != nullptr)
        {
            // Finger bits count only for the hands the avatar has.
            pelorin::human::HumanPoseMask mask = layerMask;
            if (human == nullptr || !human->m_HasLeftHand)
                mask.Set(pelorin::human::kMaskLeftFingersBit, false);
            if (human == nullptr || !human->m_HasRightHand)
                mask.Set(pelorin::human::kMaskRightFingersBit, false);
            const bool secondary = mask.Test(pelorin::human::kMaskRootBit) && output.secondaryPose != nullptr &&
                                   work->secondaryPose != nullptr;
            if (layerInput.additive)
            {
                pelorin::human::HumanPoseAddAdditive(*output.humanPose, *work->humanPose, mask, weight);
                if (secondary)
                    pelorin::human::HumanPoseAddAdditive(*output.secondaryPose, *work->secondaryPose, mask, weight);
            }
            else
            {
                pelorin::human::HumanPoseBlend(*output.humanPose, *work->humanPose, mask, weight);
                if (secondary)
                    pelorin::human::HumanPoseBlend(*output.secondaryPose, *work->secondaryPose, mask, weight);
            }
        }
    }
    // A set entry means again that the value was written.
    pelorin::ValueArrayMaskInvert(*output.mask);
}
