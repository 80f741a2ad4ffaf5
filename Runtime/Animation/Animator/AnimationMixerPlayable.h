#pragma once

// Two playables that combine their inputs: the mixer makes the normalised weighted average
// (the state playables of a state machine and a blend tree's clips are mixers), the layer
// mixer stacks its inputs as layers, each overriding or adding to the layers before it
// within its masks. The mixer's scratch records come from a temporary allocator and are
// freed before ProcessAnimation returns; the layer mixer keeps one output per layer.

#include "Runtime/Animation/Animator/AnimationPlayable.h"

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    void ProcessAnimation(const EvaluationConstant& constant, const EvaluationInput& input,
                          EvaluationOutput& output) override;
};

struct LayerMixerLayer
{
    bool rootMotion = false;
    bool additive = false;
    const pelorin::ValueArrayMask* valueMask = nullptr;
    const pelorin::human::HumanPoseMask* humanMask = nullptr;
};

class AnimationLayerMixerPlayable : public AnimationPlayable
{
public:
    ~AnimationLayerMixerPlayable() override;

    AnimationLayerMixerPlayable* GetLayerMixerPlayable() override { return this; }

    bool SetInputConnection(Playable* source, int index) override;
    void ReleaseScriptObject() override;
    void AllocateAnimationData(const EvaluationConstant& constant) override;
    void ProcessAnimation(const EvaluationConstant& constant, const EvaluationInput& input,
                          EvaluationOutput& output) override;

    LayerMixerLayer* GetLayer(int index)
    {
        return index >= 0 && static_cast<size_t>(index) < m_Layers.size() ? &m_Layers[static_cast<size_t>(index)] : nullptr;
    }
    size_t GetLayerCount() const { return m_Layers.size(); }
    // The kept output of layer i (null before allocation).
    EvaluationOutput* GetLayerOutput(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_Outputs.size() ? m_Outputs[static_cast<size_t>(index)] : nullptr;
    }

private:
    void DestroyOutputs();
    EvaluationInput LayerInput(const EvaluationInput& input, size_t layer) const;

    dynamic_array<EvaluationOutput*> m_Outputs{kMemDynamicArray};
    dynamic_array<LayerMixerLayer> m_Layers{kMemDynamicArray};
    bool m_KeepInputOutputs = true;
};
