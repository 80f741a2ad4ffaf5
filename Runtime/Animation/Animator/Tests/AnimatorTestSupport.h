/*
 * Turns short specs into the binary constants that controllers, clips and avatars read at run
 * time. Controllers and avatars are laid out in a single block whose bytes are returned, while a
 * clip's records go straight into that clip's allocator. Names and paths become hashes on the way,
 * so specs and tests must spell them alike. Indices tie the parts together: states name clips by
 * position in the controller's list, transitions name states, and layers name state machines. The
 * specs are mostly not checked, so a wrong index or an uneven list goes into the data as given.
 */
#pragma once

// Animator data built in code as files carry it: controller constants laid out in one
// block (parameters, states playing one clip or a 1D blend tree of clips, transitions on
// conditions or exit times), clips whose muscle constant (dense or streamed curves, start and
// stop values) lives in the clip's own allocator, and generic avatar constants with a skeleton.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/Controller.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Animation/Pelorin/Skeleton.h"
#include "Runtime/Animation/Pelorin/Tests/ControllerTestSupport.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scene/Transform.h"

namespace animator_test
{
using namespace pelorin;

inline void RegisterTransformForAnimatorSetUps()
{
    Transform::RegisterClassAndHooks();
}

// The classes an Animator scene needs beside game objects: transforms, clips, the director
// player, the Animator, its controllers and avatars.
inline void RegisterAnimatorSceneClasses()
{
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForAnimatorSetUps, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(AnimationClip::kClassID, &RegisterAnimationClipClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(DirectorPlayer::kClassID, &RegisterDirectorPlayerClass, &DirectorPlayer::InitializeClass,
                           nullptr, &DirectorPlayer::CleanupClass);
    RegisterClassCallbacks(Animator::kClassID, &RegisterAnimatorClass, &Animator::InitializeClass, nullptr,
                           &Animator::CleanupClass);
    RegisterClassCallbacks(RuntimeAnimatorController::kClassID, &RegisterRuntimeAnimatorControllerClass, nullptr,
                           nullptr, nullptr);
    RegisterClassCallbacks(PelorinController::kClassID, &RegisterPelorinControllerClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Avatar::kClassID, &RegisterAvatarClass, nullptr, nullptr, nullptr);
}

struct ParameterSpec
{
    std::string name;
    uint32_t kind = kValueFloat;
    float value = 0.0f; // default: the float, the integer or the bool (non-zero)
};

// A non-empty blendClips wins over clip. With neither given, the state gets a blend tree without
// nodes, that is, a state that plays nothing.
struct StateSpec
{
    std::string name;
    // One clip (index into the controller's clips), or a 1D blend tree over blendClips
    // at thresholds, driven by blendParameter.
    int32_t clip = -1;
    std::vector<int32_t> blendClips;
    // One threshold for each entry of blendClips, in the same order; the builder does not compare
    // the two lengths.
    std::vector<float> thresholds;
    std::string blendParameter;
    float speed = 1.0f;
    // Empty means no speed parameter and is written as ID 0.
    std::string speedParameter;
    bool resetToDefaults = true;
    // Written to the state's infoFlag. It is separate from the loop setting of the clip, which is
    // given when the clip is made.
    bool loop = true;
};

struct ConditionSpec
{
    uint32_t mode = kConditionIf;
    // Matched to a parameter by name hash alone, so a misspelt name still builds and shows only
    // when the controller runs.
    std::string parameter;
    float threshold = 0.0f;
};

// from and to are positions in ControllerSpec::states. A from at or beyond the number of states
// matches no state, and the transition is left out of the image.
struct TransitionSpec
{
    int32_t from = -1; // -1: from any state
    uint32_t to = 0;
    std::vector<ConditionSpec> conditions;
    float duration = 0.0f;
    bool hasExitTime = false;
    float exitTime = 0.0f;
    bool fixedDuration = false;
    int32_t interruptionSource = kInterruptionNone;
    bool canTransitionToSelf = false;
};

struct LayerSpec
{
    float weight = 1.0f;
    int32_t blendingMode = kLayerOverride;
    // The highest index used decides how many state machines are built, so gaps cost a machine:
    // layers on machines 0 and 2 produce three.
    uint32_t stateMachine = 0;
    bool ikPass = false;
};

struct ControllerSpec
{
    std::vector<ParameterSpec> parameters;
    std::vector<StateSpec> states;
    std::vector<TransitionSpec> transitions;
    uint32_t defaultState = 0;
    // One layer over the one state machine unless given.
    std::vector<LayerSpec> layers;
    // Names the first layer and also prefixes the full names of the states in every machine.
    std::string layerName = "Base Layer";
};

inline ParameterSpec Parameter(const char* name, uint32_t kind, float value = 0.0f)
{
    ParameterSpec spec;
    spec.name = name;
    spec.kind = kind;
    spec.value = value;
    return spec;
}

inline StateSpec ClipState(const char* name, int32_t clip)
{
    StateSpec spec;
    spec.name = name;
    spec.clip = clip;
    return spec;
}

inline StateSpec BlendState(const char* name, const char* parameter, std::vector<int32_t> clips,
                            std::vector<float> thresholds)
{
    StateSpec spec;
    spec.name = name;
    spec.blendParameter = parameter;
    spec.blendClips = std::move(clips);
    spec.thresholds = std::move(thresholds);
    return spec;
}

// The condition keeps its default mode, kConditionIf, which suits a trigger or a bool. The
// parameter must also be listed in the spec under the same name.
inline TransitionSpec TriggerTransition(int32_t from, uint32_t to, const char* trigger, float duration)
{
    TransitionSpec spec;
    spec.from = from;
    spec.to = to;
    ConditionSpec condition;
    condition.parameter = trigger;
    spec.conditions.push_back(condition);
    spec.duration = duration;
    return spec;
}

// The controller's bytes: the ControllerConstant is the block's first record.
inline std::vector<uint8_t> BuildControllerImage(const ControllerSpec& spec)
{
    // All records are made in this block, and raw pointers to them are held and filled while more
    // are added. The block must therefore be large enough for the whole controller and must not
    // move its records.
    pelorin_test::BlobBlock block(65536);
    ControllerConstant* controller = block.New<ControllerConstant>();

    // Parameters: one slot per kind, in order.
    ValueArrayConstant* values = block.New<ValueArrayConstant>();
    // Each parameter gets an entry here, while its default goes into the list of its kind. The
    // index in the entry counts within that kind, not over all parameters.
    std::vector<ValueConstant> entries;
    std::vector<bool> bools;
    std::vector<int32_t> ints;
    std::vector<float> floats;
    for (const ParameterSpec& parameter : spec.parameters)
    {
        // For the kinds float, bool, float, trigger the indices become 0, 0, 1, 1: triggers share
        // the list of the bools.
        ValueConstant entry{NameHash(parameter.name.c_str()), 0, parameter.kind, 0};
        if (parameter.kind == kValueBool || parameter.kind == kValueTrigger)
        {
            entry.m_Index = static_cast<uint32_t>(bools.size());
            bools.push_back(parameter.value != 0.0f);
        }
        else if (parameter.kind == kValueInt)
        {
            entry.m_Index = static_cast<uint32_t>(ints.size());
            // The spec keeps defaults as floats, so the conversion cuts off a fraction: 2.7
            // becomes 2.
            ints.push_back(static_cast<int32_t>(parameter.value));
        }
        else
        {
            entry.m_Index = static_cast<uint32_t>(floats.size());
            floats.push_back(parameter.value);
        }
        entries.push_back(entry);
    }
    block.SetArray(values->m_ValueArray, entries);
    controller->m_Values.Set(values);
    ValueArray* defaults = block.New<ValueArray>();
    // A kind without parameters gets no array; its count and pointer stay as the new record has
    // them.
    if (!bools.empty())
    {
        // Copied one by one, because std::vector<bool> packs its values and has no bool array to
        // copy from.
        bool* data = block.NewArray<bool>(static_cast<uint32_t>(bools.size()));
        for (size_t i = 0; i < bools.size(); ++i)
            data[i] = bools[i];
        defaults->m_BoolCount = static_cast<uint32_t>(bools.size());
        defaults->m_BoolValues.Set(data);
    }
    if (!ints.empty())
    {
        int32_t* data = block.NewArray<int32_t>(static_cast<uint32_t>(ints.size()));
        std::memcpy(data, ints.data(), sizeof(int32_t) * ints.size());
        defaults->m_IntCount = static_cast<uint32_t>(ints.size());
        defaults->m_IntValues.Set(data);
    }
    if (!floats.empty())
    {
        float* data = block.NewArray<float>(static_cast<uint32_t>(floats.size()));
        std::memcpy(data, floats.data(), sizeof(float) * floats.size());
        defaults->m_FloatCount = static_cast<uint32_t>(floats.size());
        defaults->m_FloatValues.Set(data);
    }
    controller->m_ValueDefaults.Set(defaults);

    // Layers.
    std::vector<LayerSpec> layers = spec.layers.empty() ? std::vector<LayerSpec>{LayerSpec()} : spec.layers;
    std::vector<LayerConstant*> layerRecords;
    uint32_t machineCount = 0;
    for (size_t l = 0; l < layers.size(); ++l)
    {
        LayerConstant* layer = block.New<LayerConstant>();
        layer->stateMachineIndex = layers[l].stateMachine;
        layer->motionSetIndex = 0;
        layer->bodyMask = human::FullHumanPoseMask();
        // Only the first layer takes the spec's name; the second is "Layer 1", the third "Layer
        // 2". The temporary string lives until the end of this statement, long enough for the
        // hash.
        layer->layerID = NameHash(l == 0 ? spec.layerName.c_str() : ("Layer " + std::to_string(l)).c_str());
        layer->blendingMode = layers[l].blendingMode;
        layer->defaultWeight = layers[l].weight;
        layer->ikPass = layers[l].ikPass;
        layerRecords.push_back(layer);
        // Sized by the largest index plus one, so that every layer's index is valid in the machine
        // array made further down.
        machineCount = std::max(machineCount, layers[l].stateMachine + 1);
    }
    // The array holds pointers, not the layers themselves. Each pointer is set on its own element
    // in the block, after the array has its final place.
    OffsetPtr<LayerConstant>* layerArray = block.NewArray<OffsetPtr<LayerConstant>>(static_cast<uint32_t>(layerRecords.size()));
    for (size_t l = 0; l < layerRecords.size(); ++l)
        layerArray[l].Set(layerRecords[l]);
    controller->m_LayerCount = static_cast<uint32_t>(layerRecords.size());
    controller->m_LayerArray.Set(layerArray);

    // Makes new condition records on each call, in the spec's order.
    auto conditionsOf = [&](const std::vector<ConditionSpec>& conditions)
    {
        std::vector<ConditionConstant*> made;
        for (const ConditionSpec& condition : conditions)
        {
            ConditionConstant* record = block.New<ConditionConstant>();
            *record = ConditionConstant{condition.mode, NameHash(condition.parameter.c_str()), condition.threshold};
            made.push_back(record);
        }
        return made;
    };
    // Returns a fresh record for each call, so the same spec transition in two state machines
    // gives two records and nothing is shared between machines.
    auto transitionOf = [&](const TransitionSpec& transition)
    {
        TransitionConstant* record = block.New<TransitionConstant>();
        block.SetPointers(record->conditions, conditionsOf(transition.conditions));
        record->destination = transition.to;
        record->duration = transition.duration;
        record->hasExitTime = transition.hasExitTime;
        record->exitTime = transition.exitTime;
        record->hasFixedDuration = transition.fixedDuration;
        record->interruptionSource = transition.interruptionSource;
        record->canTransitionToSelf = transition.canTransitionToSelf;
        return record;
    };

    // Every state machine holds the same states (one per layer in the tests' uses).
    std::vector<StateMachineConstant*> machines;
    // Also runs for machines that no layer names, since the indices have to stay without gaps.
    for (uint32_t m = 0; m < machineCount; ++m)
    {
        StateMachineConstant* machine = block.New<StateMachineConstant>();
        std::vector<StateConstant*> states;
        for (const StateSpec& stateSpec : spec.states)
        {
            StateConstant* state = block.New<StateConstant>();
            // The full name is for example "Base Layer.Walk". It uses the first layer's name in
            // every machine, so a state under a second layer is also found by "Base Layer.Walk"
            // and not by "Layer 1.Walk".
            const std::string full = spec.layerName + "." + stateSpec.name;
            // The first ID is the hash of the short name, and the other two are both the hash of
            // the full name, so a state can be looked up either way.
            state->lookupIDs[0] = NameHash(stateSpec.name.c_str());
            state->lookupIDs[1] = NameHash(full.c_str());
            state->lookupIDs[2] = NameHash(full.c_str());
            state->speed = stateSpec.speed;
            state->speedParamID = stateSpec.speedParameter.empty() ? 0 : NameHash(stateSpec.speedParameter.c_str());
            state->resetToDefaults = stateSpec.resetToDefaults;
            state->infoFlag = stateSpec.loop;
            BlendTreeNodeSet* tree = block.New<BlendTreeNodeSet>();
            std::vector<BlendNode*> nodes;
            if (stateSpec.blendClips.empty())
            {
                // A negative clip index adds no leaf, which leaves the tree empty.
                if (stateSpec.clip >= 0)
                {
                    BlendNode* leaf = block.New<BlendNode>();
                    leaf->clipIndex = stateSpec.clip;
                    leaf->durationFactor = 1.0f;
                    nodes.push_back(leaf);
                }
            }
            else
            {
                // The root has to be node 0 and the leaves have to follow in the order of
                // blendClips, because the child indices below are written before the leaves exist.
                BlendNode* root = block.New<BlendNode>();
                root->blendType = kBlend1D;
                root->parameterID = NameHash(stateSpec.blendParameter.c_str());
                // With two blend clips the children are nodes 1 and 2. The clip indices themselves
                // are stored in the leaves, so clips 4 and 2 would still be children 1 and 2.
                std::vector<uint32_t> children;
                for (size_t k = 0; k < stateSpec.blendClips.size(); ++k)
                    children.push_back(static_cast<uint32_t>(k + 1));
                block.SetArray(root->childIndices, children);
                Blend1DThresholds* thresholds = block.New<Blend1DThresholds>();
                // The thresholds line up with the children: threshold k belongs to node k + 1.
                block.SetArray(thresholds->values, stateSpec.thresholds);
                root->thresholds.Set(thresholds);
                nodes.push_back(root);
                for (int32_t clip : stateSpec.blendClips)
                {
                    BlendNode* leaf = block.New<BlendNode>();
                    leaf->clipIndex = clip;
                    leaf->durationFactor = 1.0f;
                    nodes.push_back(leaf);
                }
            }
            block.SetPointers(tree->nodes, nodes);
            // The single motion set uses tree 0. This goes with the motionSetIndex of 0 in each
            // layer and the motionSetCount of 1 below; a second set would need all three changed.
            block.SetArray(state->blendTreeIndices, std::vector<int32_t>{0});
            block.SetPointers(state->blendTrees, std::vector<BlendTreeNodeSet*>{tree});
            states.push_back(state);
        }
        // A second pass over the states hands each one its outgoing transitions, in the order the
        // spec lists them. A state without any gets an empty array.
        for (size_t s = 0; s < spec.states.size(); ++s)
        {
            std::vector<TransitionConstant*> own;
            for (const TransitionSpec& transition : spec.transitions)
                if (transition.from == static_cast<int32_t>(s))
                    own.push_back(transitionOf(transition));
            block.SetPointers(states[s]->transitions, own);
        }
        // Any negative from counts as "any state". These transitions belong to the machine and not
        // to a state.
        std::vector<TransitionConstant*> any;
        for (const TransitionSpec& transition : spec.transitions)
            if (transition.from < 0)
                any.push_back(transitionOf(transition));
        block.SetPointers(machine->anyStateTransitions, any);
        block.SetPointers(machine->states, states);
        // An index into the states above; it is copied unchecked and is the same for each machine.
        machine->defaultState = spec.defaultState;
        machine->motionSetCount = 1;
        machines.push_back(machine);
    }
    OffsetPtr<StateMachineConstant>* machineArray =
        block.NewArray<OffsetPtr<StateMachineConstant>>(static_cast<uint32_t>(machines.size()));
    for (size_t m = 0; m < machines.size(); ++m)
        machineArray[m].Set(machines[m]);
    controller->m_StateMachineCount = static_cast<uint32_t>(machines.size());
    controller->m_StateMachines.Set(machineArray);
    return block.Bytes();
}

// The muscle constant of a clip, made in the clip's allocator so that the clip stores it:
// each binding's curves (3 for a position or scale, 4 for a rotation, 1 otherwise) given by
// their value at each frame, sampleRate frames a second. Dense clips keep the frames as
// rows; streamed clips carry them as a key stream of linear segments, one frame of keys
// (every curve) at each frame time.
struct CurveSpec
{
    // The binding is appended to the clip as it is, and its curves take the next free curve
    // numbers. The number of curves has to fit what the binding stands for.
    GenericBinding binding;
    // Every curve of a clip needs the same number of frames, across bindings too, because the
    // first curve's count is used for all.
    std::vector<std::vector<float>> curves; // per curve of the binding, its frames
};

inline CurveSpec Curves(const GenericBinding& binding, std::vector<std::vector<float>> curves)
{
    CurveSpec spec;
    spec.binding = binding;
    spec.curves = std::move(curves);
    return spec;
}

enum class ClipStorage
{
    kDense,
    kStreamed,
};

// Flattens the bindings' curves into one numbered list, stores it in the chosen form and hangs it
// under a new muscle constant. An empty clip still gets all its records, only without samples and
// deltas.
inline void SetMuscleClip(AnimationClip& clip, const std::vector<CurveSpec>& bindings, float sampleRate, bool loop,
                          ClipStorage storage)
{
    // Cleared before the first allocation, since the new records are made in the same clip's
    // allocator.
    clip.ClearMuscleClip();
    pelorin::memory::ChainedAllocator& allocator = clip.GetAllocator();
    // Curves are numbered through all bindings in order. After a position on curves 0 to 2, the
    // next binding starts at 3; tests that point at curves by number rely on this.
    std::vector<std::vector<float>> curves;
    for (const CurveSpec& spec : bindings)
    {
        clip.GetGenericBindings().push_back(spec.binding);
        for (const std::vector<float>& curve : spec.curves)
            curves.push_back(curve);
    }
    // The first curve stands for all of them. No curves, or curves without frames, give 0 and skip
    // the sample data.
    const size_t frames = curves.empty() ? 0 : curves[0].size();
    // The records are made in place in the clip's allocator, so the pointers between them stay
    // good for as long as the clip keeps that memory. Nothing here frees them.
    auto* constant = new (allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    auto* data = new (allocator.Allocate(sizeof(Clip), 16)) Clip();
    auto* binding = new (allocator.Allocate(sizeof(ValueArrayConstant), 8)) ValueArrayConstant();
    data->m_Binding.Set(binding);
    const uint32_t curveCount = static_cast<uint32_t>(curves.size());
    // Empty clips fail both this test and the next, so the stream branch is reached only by
    // streamed clips that have data.
    if (frames != 0 && curveCount != 0 && storage == ClipStorage::kDense)
    {
        auto* samples = static_cast<float*>(allocator.Allocate(sizeof(float) * frames * curveCount, 4));
        // One row for each frame, with all curves side by side. With three curves, curve 2 of
        // frame 1 lies at 1 * 3 + 2 = 5.
        for (size_t f = 0; f < frames; ++f)
            for (uint32_t c = 0; c < curveCount; ++c)
                samples[f * curveCount + c] = curves[c][f];
        data->m_DenseClip.m_FrameCount = static_cast<int32_t>(frames);
        data->m_DenseClip.m_CurveCount = curveCount;
        data->m_DenseClip.m_SampleRate = sampleRate;
        data->m_DenseClip.m_SampleArray.count = static_cast<uint32_t>(frames * curveCount);
        data->m_DenseClip.m_SampleArray.data.Set(samples);
    }
    else if (frames != 0 && curveCount != 0)
    {
        // Per frame: its time, the key count, then per curve its index and the segment's
        // cubic coefficients (c3 the value at the frame, c2 the slope to the next one).
        const size_t words = frames * (2 + 5 * static_cast<size_t>(curveCount));
        // Two header words for each frame and five for each curve in it. Two frames of three
        // curves take 2 * (2 + 15) = 34 words, which the loop below must fill exactly.
        auto* stream = static_cast<uint32_t*>(allocator.Allocate(sizeof(uint32_t) * words, 4));
        size_t w = 0;
        for (size_t f = 0; f < frames; ++f)
        {
            // The stream mixes floats and integers in 32-bit words: times and coefficients are
            // stored by their bits, the key count and curve index as plain integers. The sample
            // rate must not be 0.
            stream[w++] = std::bit_cast<uint32_t>(static_cast<float>(f) / sampleRate);
            stream[w++] = curveCount;
            for (uint32_t c = 0; c < curveCount; ++c)
            {
                // The slope is per second, not per frame. From 0 to 1 at two frames a second it is
                // 2, and after the half second between the frames the segment has reached 1. The
                // last frame has no next one, so its value is held.
                const float slope = f + 1 < frames ? (curves[c][f + 1] - curves[c][f]) * sampleRate : 0.0f;
                stream[w++] = c;
                // The cubic and quadratic terms are zero, which makes each segment a straight line
                // through the frame values.
                stream[w++] = std::bit_cast<uint32_t>(0.0f);
                stream[w++] = std::bit_cast<uint32_t>(0.0f);
                stream[w++] = std::bit_cast<uint32_t>(slope);
                stream[w++] = std::bit_cast<uint32_t>(curves[c][f]);
            }
        }
        data->m_StreamedClip.data.count = static_cast<uint32_t>(words);
        data->m_StreamedClip.data.data.Set(stream);
        data->m_StreamedClip.curveCount = curveCount;
    }
    if (frames != 0 && curveCount != 0)
    {
        auto* deltas = static_cast<ValueDelta*>(allocator.Allocate(sizeof(ValueDelta) * curveCount, 4));
        // The first and last value of each curve, the clip's start and stop values. For a curve of
        // {0, 1} they are 0 and 1, so one full loop moves it by 1.
        for (uint32_t c = 0; c < curveCount; ++c)
            deltas[c] = ValueDelta{curves[c].front(), curves[c].back()};
        constant->m_ValueArrayDelta.count = curveCount;
        constant->m_ValueArrayDelta.data.Set(deltas);
    }
    constant->m_Clip.Set(data);
    constant->m_StartTime = 0.0f;
    // Frames are the ends of intervals, so three frames at two a second last (3 - 1) / 2 = 1 s.
    // With one frame or none the length would be 0, and 1 s is used instead.
    constant->m_StopTime = frames > 1 ? static_cast<float>(frames - 1) / sampleRate : 1.0f;
    constant->m_LoopTime = loop;
    // The size is that of the top record alone; the clip data, samples and deltas are reached
    // through its pointers.
    clip.SetMuscleClip(constant, sizeof(ClipMuscleConstant));
}

// Shortcut for tests that do not care about the storage; those that compare both forms call
// SetMuscleClip themselves.
inline void SetDenseMuscleClip(AnimationClip& clip, const std::vector<CurveSpec>& bindings, float sampleRate, bool loop)
{
    SetMuscleClip(clip, bindings, sampleRate, loop, ClipStorage::kDense);
}

inline GenericBinding ChannelBinding(const char* path, uint32_t channel)
{
    GenericBinding binding;
    // Only the hash is kept, so the path must match the transform's path below the Animator's
    // object exactly. "Arm" binds a direct child of that name.
    binding.path = ComputeAnimationNameHash(path);
    binding.attribute = static_cast<int32_t>(channel);
    binding.classID = 4;
    return binding;
}

// A generic avatar: a skeleton whose nodes are the given transform paths below the
// Animator (node 0, the root, has the empty path), each parented to the previous unless
// parents are given, posed at the identity; optionally a root-motion node.
inline std::vector<uint8_t> BuildGenericAvatarImage(const std::vector<std::string>& paths,
                                                    const std::vector<int32_t>& parents = {},
                                                    int32_t rootMotionNode = -1)
{
    // As with the controller, records are filled through raw pointers while others are added, so
    // all of them have to fit into this size.
    pelorin_test::BlobBlock block(16384);
    AvatarConstant* avatar = block.New<AvatarConstant>();
    const uint32_t count = static_cast<uint32_t>(paths.size());
    Skeleton* skeleton = block.New<Skeleton>();
    SkeletonNode* nodes = block.NewArray<SkeletonNode>(count);
    uint32_t* ids = block.NewArray<uint32_t>(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        // Without parents the nodes form a chain: three paths get the parents -1, 0 and 1, and the
        // first one is the root. Given parents need an entry for each path.
        nodes[i] = SkeletonNode{parents.empty() ? static_cast<int32_t>(i) - 1 : parents[i], -1};
        // The root's empty path is not hashed but gets the ID 0.
        ids[i] = paths[i].empty() ? 0 : ComputeAnimationNameHash(paths[i].c_str());
    }
    skeleton->m_Count = count;
    // An avatar without nodes gets null pointers beside its count of 0, so no pointer refers to an
    // array without elements.
    skeleton->m_Node.Set(count != 0 ? nodes : nullptr);
    skeleton->m_ID.Set(count != 0 ? ids : nullptr);
    SkeletonPose* pose = block.New<SkeletonPose>();
    xform* transforms = block.NewArray<xform>(count);
    pose->m_Count = count;
    pose->m_X.Set(count != 0 ? transforms : nullptr);
    avatar->m_AvatarSkeleton.Set(skeleton);
    avatar->m_AvatarSkeletonPose.Set(pose);
    // Both poses point to the same record, so a change to one in the built image would change the
    // other as well.
    avatar->m_AvatarDefaultPose.Set(pose);
    avatar->m_RootMotionNodeIndex = rootMotionNode;
    if (rootMotionNode >= 0)
    {
        // The chain from the root to the root-motion node, mapped onto the avatar's nodes.
        std::vector<int32_t> chainNodes;
        // Climbs from the root-motion node to its root and puts each node in front, so the chain
        // starts at the root. With the parents {-1, 0, 0}, node 2 gives {0, 2} and leaves out its
        // sibling. The node must be a valid index, and the parents must not form a loop.
        for (int32_t n = rootMotionNode; n >= 0; n = nodes[n].m_ParentId)
            chainNodes.insert(chainNodes.begin(), n);
        const uint32_t chainCount = static_cast<uint32_t>(chainNodes.size());
        Skeleton* chain = block.New<Skeleton>();
        SkeletonNode* chainRecords = block.NewArray<SkeletonNode>(chainCount);
        uint32_t* chainIds = block.NewArray<uint32_t>(chainCount);
        int32_t* map = block.NewArray<int32_t>(chainCount);
        for (uint32_t i = 0; i < chainCount; ++i)
        {
            // Nodes are renumbered within the chain, each parented to the one before. In the chain
            // {0, 2} avatar node 2 becomes chain node 1 with parent 0, and the map keeps the way
            // back: {0, 2}.
            chainRecords[i] = SkeletonNode{static_cast<int32_t>(i) - 1, -1};
            // The IDs are taken over from the avatar's nodes, so a chain node has the same ID as
            // the node it stands for.
            chainIds[i] = ids[chainNodes[i]];
            map[i] = chainNodes[i];
        }
        chain->m_Count = chainCount;
        chain->m_Node.Set(chainRecords);
        chain->m_ID.Set(chainIds);
        avatar->m_RootMotionChain.Set(chain);
        avatar->m_RootMotionChainToAvatarIndex.count = chainCount;
        avatar->m_RootMotionChainToAvatarIndex.data.Set(map);
    }
    return block.Bytes();
}
} // namespace animator_test
