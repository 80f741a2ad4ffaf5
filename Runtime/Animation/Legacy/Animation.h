#pragma once

#include <cstddef>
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
    kLegacyMaterialFloat = 12,
    kLegacyMaterialColorComponent = 13,
    kLegacyMaterialScaleOffsetComponent = 14,
};

// The kind word of a bound curve: bits 0-3 the kind, bits 4-27 an index (a blend shape
// channel, or a material property's name id), bits 28-31 a component (0-3).
constexpr int32_t MakeLegacyKindWord(int32_t kind, int32_t index, int32_t component)
{
    return static_cast<int32_t>((static_cast<uint32_t>(kind) & 0xFu) | ((static_cast<uint32_t>(index) & 0xFFFFFFu) << 4) |
                                (static_cast<uint32_t>(component) << 28));
}
constexpr int32_t LegacyKindOf(int32_t word)
{
    return word & 0xF;
}
constexpr int32_t LegacyIndexOf(int32_t word)
{
    return static_cast<int32_t>((static_cast<uint32_t>(word) >> 4) & 0xFFFFFFu);
}
constexpr int32_t LegacyComponentOf(int32_t word)
{
    return static_cast<int32_t>(static_cast<uint32_t>(word) >> 28);
}

// One target of the legacy sampler: where a blended value goes.
// For material properties (kinds 12-14) the address holds the material index instead.
struct LegacyBoundCurve
{
    int32_t targetInstanceID = 0;
    void* targetAddress = nullptr;
    int32_t kindWord = kLegacyUnbound;
    int32_t contributionMask = 0;
    Object* targetObject = nullptr;
    BoundProperty customBinding;

    int32_t Kind() const { return LegacyKindOf(kindWord); }
};

struct AnimationQueueEntry
{
    int32_t mode = 0;
    int32_t reserved = 0;
    float fadeLength = 0.0f;
    AnimationState* state = nullptr;
};

// Finds what a legacy curve animates: by class (game object active state, transform
// channels, a renderer's material properties as "[n]._Name.c", a skinned mesh renderer's
// "blendShape." channels) or by field path in the class's layout (for a script component
// the script's fields in its managed instance). outKind is the kind word; false when
// nothing binds.
bool BindLegacyProperty(int32_t classID, Object& target, const char* attribute, void*& outAddress, int32_t& outKind);
// Writes a blended float into a bound curve of kind 5 and above; false for other kinds
// and for a material index past the renderer's materials.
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
    // The fast path's active set: at most 32 weighted blending states in sort order, each
    // bound curve's mask of the active states that animate it. False when more could
    // take part (the general path then blends every state).
    bool CollectActiveStates();
    void BlendActiveStates();
    void BlendAllStates();
    int32_t GetActiveStateCount() const { return m_ActiveStateCount; }
    // How often the masks and the fast path's normalisation were recomputed.
    uint32_t GetMaskRecomputations() const { return m_MaskRecomputations; }
    uint32_t GetNormalisations() const { return m_Normalisations; }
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
    // Type 1 watches the renderers below the component and animates only while one is
    // visible.
    void SetCullingType(int32_t type);
    const dynamic_array<LegacyBoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const dynamic_array<Transform*>& GetAnimatedTransforms() const { return m_AnimatedTransforms; }
    int32_t GetChannelMask() const { return m_ChannelMask; }
    size_t GetQueueLength() const { return m_Queue.size(); }
    // Which list of the scheduler the component is in: -1 none, 0 frame, 1 fixed step.
    int32_t GetSchedulerList() const { return m_SchedulerList; }
    // Some renderer of the culling list is visible.
    bool ComputeVisibility() const;
    bool IsVisible() const { return m_Visible; }
    const dynamic_array<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }
    // Culling type 1: the first renderer of every game object at and below the component,
    // watched for its visibility events.
    void RebuildCullingRenderers();
    void StopWatchingRenderers();
    // Stores the flag; a component that joins its list again catches up at once.
    void SetVisible(bool visible);

    // The class's start-up: state notification of clips, the scheduler and its hook.
    static void InitializeClass();
    static void CleanupClass();
    // One walk of the scheduler: the fixed-step list inside a fixed step, else the frame
    // list. Installed as the player loop's animation hook.
    static void UpdateScheduler();

private:
    static void OnCullingRendererEvent(void* userData, Object* sender, int32_t kind);
    void SortStates();
    void ProcessQueue(bool& needsSampling);
    float LongestRemainingTime(const AnimationState& entryState, int32_t mode) const;
    void DestroyAllStates();
    void ApplyAdditiveStates();
    void NotifyAnimatedTransforms();
    // Lays out the fast path's segment copies for the current masks, none known yet.
    void ResetSegments();
    static size_t SegmentBytes(int32_t kind);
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
    dynamic_array<Renderer*> m_CullingRenderers{kMemAnimation};
    dynamic_array<LegacyBoundCurve> m_BoundCurves;
    dynamic_array<AnimationState*> m_States{kMemAnimation};
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    int32_t m_ActiveStateCount = 0;
    uint32_t m_MaskRecomputations = 0;
    uint32_t m_Normalisations = 0;
    // The fast path's copies of the curve segments that held each active state's last
    // time, one for each target and bit of its mask (m_SegmentOffsets: where a target's
    // start, in bytes). Laid out anew with the masks.
    dynamic_array<uint8_t> m_Segments = dynamic_array<uint8_t>(kMemAnimation);
    dynamic_array<size_t> m_SegmentOffsets = dynamic_array<size_t>(kMemAnimation);
    bool m_SegmentsValid = false;
    uint32_t m_ChangeFlags = 0;
    int32_t m_SchedulerList = -1;
    uint32_t m_WalkToken = 0;
    PPtr<AnimationClip> m_Animation;
    dynamic_array<PPtr<AnimationClip>> m_Animations{kMemAnimation};
    dynamic_array<AnimationQueueEntry> m_Queue{kMemAnimation};
};

void RegisterAnimationClass();
