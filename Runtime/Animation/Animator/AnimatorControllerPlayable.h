#pragma once

// An animator controller run as a playable: the controller's per-instance records, a layer
// mixer with one state-machine mixer per layer built beneath it, the state machines
// evaluated every frame over real clip, mixer and pose playables (the controller's
// IStatePlayableGraph), the layer weights and blending modes fed to the layer mixer, and
// the parameters, layers and state information the animator reads and writes. The pose
// playable holds one stored pose: the state machines freeze an interrupted transition's
// pose in one.

#include <cstdint>
#include <initializer_list>

#include "Runtime/Animation/Animator/AnimationMixerPlayable.h"
#include "Runtime/Animation/Animator/AnimationPlayable.h"
#include "Runtime/Animation/Animator/StateMachineBehaviours.h"
#include "Runtime/Animation/Pelorin/Controller.h"
#include "Runtime/Animation/Pelorin/StateMachine.h"

class AnimationClipPlayable;
class RuntimeAnimatorController;

class AnimationPosePlayable : public AnimationPlayable
{
public:
    ~AnimationPosePlayable() override;

    void ReleaseScriptObject() override;
    void AllocateAnimationData(const EvaluationConstant& constant) override;
    void ProcessAnimation(const EvaluationConstant& constant, const EvaluationInput& input,
                          EvaluationOutput& output) override;
    void PrepareEvaluation(const EvaluationConstant& constant, EvaluationOutput* output) override;

    // The next evaluation's output (the blended pose of that moment) is kept.
    void RequestCapture() { m_CaptureRequested = true; }
    bool IsCaptureRequested() const { return m_CaptureRequested; }
    const EvaluationOutput* GetStoredOutput() const { return m_Stored; }

private:
    void DestroyStored();

    EvaluationOutput* m_Stored = nullptr;
    bool m_CaptureRequested = false;
};

// Parameter operation results.
enum ParameterResult : int32_t
{
    kParameterDone = 1,
    kParameterKindMismatch = 2,
    kParameterMissing = 4,
    kParameterNoMemory = 8,
    kParameterControlledByCurve = 16,
    kParameterNoControllerPlayable = 64,
};

// An animator's view of a state (36 bytes, as the managed AnimatorStateInfo holds it):
// the three lookup identifiers, normalised time, duration, speed, speed modifier, the
// extra identifier and the state's info flag.
struct AnimatorStateInfoRecord
{
    uint32_t identifiers[3] = {0, 0, 0};
    float normalizedTime = 0.0f;
    float duration = 0.0f;
    float speed = 0.0f;
    float speedModifier = 0.0f;
    uint32_t extraID = 0;
    uint32_t infoFlag = 0;
};
static_assert(sizeof(AnimatorStateInfoRecord) == 36, "the managed record is 36 bytes");

extern const char* const kInvalidLayerIndexWarning;

class AnimatorControllerPlayable : public AnimationPlayable, public IStateMachineBehaviourSender
{
public:
    // The controller's per-instance records.
    struct Memory
    {
        virtual ~Memory() = default;
        const pelorin::ControllerConstant* constant = nullptr;
        pelorin::ControllerInput* input = nullptr;
        pelorin::ControllerMemory* memory = nullptr;
        pelorin::ControllerWorkspace* workspace = nullptr;
        uint64_t memoryBlockSize = 0;
    };

    AnimatorControllerPlayable();
    ~AnimatorControllerPlayable() override;

    void SetController(RuntimeAnimatorController* controller);
    RuntimeAnimatorController* GetController() const { return m_Controller; }
    void Rebind();
    void ReleaseControllerData();
    void CheckControllerChanged();

    // Behaviours' state-machine messages call scripts during the evaluation: a controller
    // that has behaviours is evaluated on the main thread.
    bool IsThreadSafe() const override;
    void PrepareFrame(const FrameData& frame) override;
    void ReleaseScriptObject() override;
    void ProcessAnimation(const EvaluationConstant& constant, const EvaluationInput& input,
                          EvaluationOutput& output) override;
    void PrepareEvaluation(const EvaluationConstant& constant, EvaluationOutput* output) override;
    void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables) override;
    void CollectStateMachineBehaviours(Animator& animator) override;
    void ReleaseStateMachineBehaviours() override;
    void DeallocateAnimationData() override;
    void LinkAssetUsers(MutualLinkList& users) override;
    Object* GetAnimationAsset() const override;
    void DestroyWithAllocator(pelorin::memory::Allocator& allocator) override;

    // One evaluation of every state machine (the frame's PrepareFrame calls it; the
    // animator too when it drives the controller itself).
    void EvaluateStateMachines(float deltaTime);
    void FinishFirstEvaluation();
    // The factor handed to every state-machine evaluation (the animator's speed).
    void SetSpeed(float speed);

    bool ValidateLayerIndex(int32_t index) const;
    int32_t GetLayerCount() const;
    bool IsInTransition(int32_t layer) const;
    const pelorin::StateMachineConstant* GetLayerStateMachine(int32_t layer) const;
    bool GetStateInfo(int32_t layer, uint32_t stateIndex, AnimatorStateInfoRecord& out) const;
    // Kind 0 the current state, 1 the next state (during a transition), 2 the exit state.
    bool GetStateInfoOfKind(int32_t layer, int32_t kind, AnimatorStateInfoRecord& out) const;

    int32_t GetFloat(uint32_t id, float& value) const;
    int32_t SetFloat(uint32_t id, float value);
    int32_t GetInteger(uint32_t id, int32_t& value) const;
    int32_t SetInteger(uint32_t id, int32_t value);
    int32_t GetBool(uint32_t id, bool& value) const;
    int32_t SetBool(uint32_t id, bool value);
    int32_t ResetTrigger(uint32_t id);
    int32_t SetTrigger(uint32_t id);

    // Sender operations: the behaviours this playable uses (its clones of the controller's,
    // or the shared ones), in the controller's order.
    bool IsValid() const override { return m_Memory.memory != nullptr; }
    bool HasStateMachineBehaviours() const override { return !m_Behaviours.empty(); }
    const dynamic_array<int32_t>& GetStateMachineBehaviours() const override { return m_Behaviours; }
    StateMachineBehaviourMap GetStateMachineBehaviourRanges() const override;
    const BehaviourMessageHook& GetBehaviourHook() const { return m_Hook; }
    // The managed TalvoEngine.Experimental.Director.AnimatorControllerPlayable standing for
    // this node, made on first request (null when the engine assembly has no such class).
    ScriptingObjectRef GetManagedObject();

    // The animator's controller bindings: per controller parameter, the bound value that
    // drives it (-1 none). The array stays the animator's.
    void SetParameterMap(const int32_t* map, uint32_t count)
    {
        m_ParameterMap = map;
        m_ParameterMapCount = count;
    }

    // Recorder: the memory as one block, and a recorded image standing in for it (both
    // through this playable's allocator).
    bool MakeMemoryContiguous();
    bool SetRecordedMemory(const pelorin::ControllerMemory& source);

    // The controller's clip at a clip index (null when it names none).
    AnimationClip* ClipAt(int32_t index) const;

    const Memory& GetMemory() const { return m_Memory; }
    AnimationLayerMixerPlayable* GetLayerMixer() const;
    // The state-machine mixer of a state machine's motion set (null where none).
    AnimationMixerPlayable* GetStateMachineMixer(uint32_t stateMachine, uint32_t motionSet) const;

private:
    class StatePlayables;

    struct ParameterSlot
    {
        uint32_t kind = 0;
        uint32_t index = 0;
        int32_t entry = -1;
    };
    int32_t FindParameter(uint32_t id, ParameterSlot& slot) const;
    bool DrivenByCurve(int32_t entry) const;
    // The value of parameter `id` when it is of one of the kinds (and, for writing, no curve
    // drives it); else null, with the reason answered.
    template <class T>
    int32_t FindParameterValue(uint32_t id, std::initializer_list<uint32_t> kinds, bool writing, T*& element) const;
    template <class T>
    int32_t ReadParameter(uint32_t id, std::initializer_list<uint32_t> kinds, T& value) const;
    template <class T>
    int32_t WriteParameter(uint32_t id, std::initializer_list<uint32_t> kinds, T value);
    void BuildGraph();
    void FreeStatePlayables();
    void DestroyInputs();
    void RefreshClipConstants();
    void DropStateMixerInputs();

    RuntimeAnimatorController* m_Controller = nullptr;
    Memory m_Memory;
    dynamic_array<int32_t> m_Behaviours = dynamic_array<int32_t>(kMemDynamicArray);
    BehaviourMessageHook m_Hook{this, this};
    ScriptingGCHandle m_ManagedHandle = 0;
    // Per state machine: its mixers (one per motion set) behind the state-graph interface.
    StatePlayables** m_StatePlayables = nullptr;
    int32_t m_StatePlayableCount = 0;
    // The clips' muscle constants by clip index, for the blend trees' durations: looked up
    // through the clips' references only when the controller or the clips' generation
    // (GetClipConstantsGeneration) changed since, not every frame.
    dynamic_array<const ClipMuscleConstant*> m_ClipConstants{kMemAnimation};
    const RuntimeAnimatorController* m_ClipConstantsController = nullptr;
    uint32_t m_ClipConstantsGeneration = 0;
    bool m_ClipConstantsValid = false;
    dynamic_array<float> m_MotionSetWeights = dynamic_array<float>(kMemAnimation);
    const int32_t* m_ParameterMap = nullptr;
    uint32_t m_ParameterMapCount = 0;
};
