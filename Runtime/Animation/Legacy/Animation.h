#pragma once

#include <cstdint>

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationState.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Transform;
class Renderer;

// How Animation::Play treats the other states.
enum PlayMode : int32_t
{
    kStopSameLayer = 0,
    kPlayAfterOthers = 1,
    kStopAllLayers = 4,
};

// Kinds of legacy bound curves.
enum LegacyBoundKind : int32_t
{
    kLegacyUnbound = 0,
    kLegacyPosition = 1,
    kLegacyRotation = 2,
    kLegacyScale = 3,
    kLegacyEuler = 4,
    kLegacyFloat = 5,
    kLegacyBool = 6,
    kLegacyBlendShape = 7,
    kLegacyGameObjectActive = 8,
    kLegacyGeneric = 9,
    kLegacyMaterialReference = 10,
    kLegacySpriteReference = 11,
};

// One target of the legacy sampler: where a blended value goes.
struct LegacyBoundCurve
{
    int32_t targetInstanceID = 0;
    void* targetAddress = nullptr;
    int32_t kind = kLegacyUnbound;
    int32_t contributionMask = 0;
    Object* targetObject = nullptr;
    BoundProperty customBinding;
};

struct AnimationQueueEntry
{
    int32_t mode = 0;
    int32_t reserved = 0;
    float fadeLength = 0.0f;
    AnimationState* state = nullptr;
};

// Finds the field a legacy curve animates: by class (game object active state,
// transform channels) or by field path in the class's layout. False when nothing binds.
bool BindLegacyProperty(int32_t classID, Object& target, const char* attribute, void*& outAddress, int32_t& outKind);
// Writes a blended float into a bound curve of kind 5 and above; false for other kinds.
bool WriteBoundValue(const LegacyBoundCurve& bound, float value);
// Layer groups take their share first; the result adds up to 1 (or is all 0).
void NormalizeWeights(AnimationState* const* states, int32_t count, const bool* contributes, float* weights);
void ReleaseLegacyBindingTypeTrees();

// The legacy animation component: plays, fades, queues and blends the clips of its list
// on its game object, each frame (or each fixed step when it animates physics).
//
// Stored form "Animation" (version 3): the Behaviour fields, m_Animation, m_Animations,
// m_WrapMode, m_PlayAutomatically, m_AnimatePhysics, padding, m_CullingType.
class Animation : public Behaviour
{
    TALVO_OBJECT_CLASS(Animation, Behaviour, 111, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kMaxActiveStates = 32;

    Animation(MemoryLabel label, ObjectCreationMode mode);
    ~Animation() override;

    void AwakeAfterLoad(int32_t mode) override;
    void PrepareForDestroy() override;
    void Deactivate(int32_t mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Mode 1 queues the play behind the running states; other modes play at once.
    bool Play(const char* name, int32_t mode);
    void PlayQueuedByName(const char* name);
    void PlayState(AnimationState& target, int32_t mode, bool dropQueued, float fadeLength);
    AnimationState* EnqueueState(AnimationState& state, bool playNow, int32_t mode, float fadeLength);
    bool PlayDefaultClip(int32_t mode);
    void CrossFade(const char* name, float fadeLength, int32_t mode);
    AnimationState* FindStateByName(const char* name);
    AnimationState* FindStateByClip(const AnimationClip* clip);
    void BuildStates();
    void StopAllStates();
    void Advance(double time);
    bool IsPlaying() const;
    int32_t GetStateCount();
    AnimationState* GetStateAtIndex(int32_t index);

    void ApplyStates();
    void RebuildBindings();
    void ReleaseBindings();
    void ValidateBindings();

    void SetClips(const dynamic_array<PPtr<AnimationClip>>& clips);
    void SetDefaultClip(AnimationClip* clip) { m_Animation = clip; }
    AnimationClip* GetDefaultClip() const { return m_Animation; }
    const dynamic_array<PPtr<AnimationClip>>& GetClips() const { return m_Animations; }
    int32_t GetWrapMode() const { return m_WrapMode; }
    void SetWrapMode(int32_t mode) { m_WrapMode = mode; }
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    void SetAnimatePhysics(bool physics);
    int32_t GetCullingType() const { return m_CullingType; }
    void SetCullingType(int32_t type) { m_CullingType = type; }
    const dynamic_array<LegacyBoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAnimatedTransforms() const { return m_AnimatedTransforms; }
    int32_t GetChannelMask() const { return m_ChannelMask; }
    size_t GetQueueLength() const { return m_Queue.size(); }
    // Which list of the scheduler the component is in: -1 none, 0 frame, 1 fixed step.
    int32_t GetSchedulerList() const { return m_SchedulerList; }
    // Some renderer below the component is visible (culling type 1 reads it each walk).
    bool ComputeVisibility() const;

    // The class's start-up: state notification of clips, the scheduler and its hook.
    static void InitializeClass();
    static void CleanupClass();
    // One walk of the scheduler: the fixed-step list inside a fixed step, else the frame
    // list. Installed as the player loop's animation hook.
    static void UpdateScheduler();

private:
    void SortStates();
    void ProcessQueue(bool& needsSampling);
    float LongestRemainingTime(const AnimationState& entryState, int32_t mode) const;
    void DestroyAllStates();
    void BlendAllStates();
    void ApplyAdditiveStates();
    void NotifyAnimatedTransforms();
    void BindKey(size_t index, const char* path, int32_t classID, const char* attribute, int32_t scriptInstanceID,
                 int32_t source, Transform& root);
    void JoinScheduler(int32_t list);
    void LeaveScheduler();
    bool IsStateInList(const AnimationState* state) const;
    void LogStateNotFound(const char* name) const;
    void LogStateNotAttached(const AnimationState& state) const;

    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    bool m_Visible = false;
    int32_t m_CullingType = 0;
    dynamic_array<Transform*> m_AnimatedTransforms{kMemAnimation};
    int32_t m_ChannelMask = 0;
    dynamic_array<LegacyBoundCurve> m_BoundCurves;
    dynamic_array<AnimationState*> m_States{kMemAnimation};
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int32_t m_ActiveStateCount = 0;
    uint32_t m_ChangeFlags = 0;
    int32_t m_SchedulerList = -1;
    uint32_t m_WalkToken = 0;
    PPtr<AnimationClip> m_Animation;
    dynamic_array<PPtr<AnimationClip>> m_Animations{kMemAnimation};
    dynamic_array<AnimationQueueEntry> m_Queue{kMemAnimation};
};

void RegisterAnimationClass();
