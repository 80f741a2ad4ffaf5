#pragma once

// The Animator: the director player that animates a game object's hierarchy with the
// animation runtime. It binds an avatar and an animator controller (or any animation graph
// given to Play) to the hierarchy, and every frame, in two steps the director calls for
// all Animators together (AnimatorUpdate.cpp), advances the state machines, evaluates the
// graph on the job system, applies root motion, fires animation events and writes the
// animated values to transforms and properties.
//
// Stored form "Animator" (version 3): the Behaviour fields, m_Avatar, m_Controller,
// m_CullingMode, m_UpdateMode, m_ApplyRootMotion, m_LinearVelocityBlending, padding,
// m_HasTransformHierarchy, m_AllowConstantClipSamplingOptimization, padding. Data of
// version 2 or older carries m_AnimatePhysics after m_LinearVelocityBlending instead of an
// update mode.

#include <cstdint>

#include "Runtime/Animation/Animator/AnimationPlayable.h"
#include "Runtime/Animation/Animator/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Animator/AvatarPlayback.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Pelorin/AnimatorBindings.h"
#include "Runtime/Animation/Pelorin/AvatarConstant.h"
#include "Runtime/Animation/Pelorin/ClipSetBindings.h"
#include "Runtime/Animation/Pelorin/Memory.h"
#include "Runtime/Core/Containers/MutualLinkList.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Objects/PPtr.h"

class Avatar;
class Renderer;
class RuntimeAnimatorController;
class Transform;

enum AnimatorCullingMode : int32_t
{
    kAnimatorAlwaysAnimate = 0,
    kAnimatorCullUpdateTransforms = 1,
    kAnimatorCullCompletely = 2,
};

enum AnimatorUpdateMode : int32_t
{
    kAnimatorUpdateNormal = 0,
    kAnimatorUpdateAnimatePhysics = 1,
    kAnimatorUpdateUnscaledTime = 2,
};

// Re-entrance bits of an Animator.
enum AnimatorBusyFlag : uint32_t
{
    kAnimatorApplyingRootMotion = 2,
    kAnimatorInIKPass = 4,
    kAnimatorFiringEvents = 8,
};

// The steps UpdateAnimator runs.
enum AnimatorUpdateStep : int32_t
{
    kAnimatorStateMachineStep = 1,
    kAnimatorEvaluateStep = 2,
};

// The record "OnAnimatorMoveBuiltin" carries (a rigid body moves itself and marks it handled).
struct AnimatorBuiltinRootMotion
{
    Vector3f deltaPosition;
    Quaternionf rotation;
    float gravityWeight;
    bool consumed;
};

// A target-matching request: a body part of the humanoid brought to a target while the
// state with the hash plays, between two normalised times of it. Inactive while the start
// time is below 0 (no script entry makes one; the engine and tests do).
struct AnimatorMatchTarget
{
    float startTime = -1.0f;
    int32_t stateHash = -1;
    Vector3f targetPosition{0.0f, 0.0f, 0.0f};
    Quaternionf targetRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f positionWeightMask{1.0f, 1.0f, 1.0f};
    float rotationWeight = 0.0f;
    float endTime = 1.0f;
    float lastTime = -1.0f; // the state's normalised time at the last correction
    // The part matched: -1 the body; 0-3 the IK goal of that index (left foot, right foot, left
    // hand, right hand), whose target rotation is given in the goal's own axes.
    int32_t goal = -1;
};

class Animator final : public DirectorPlayer
{
    TALVO_OBJECT_CLASS(Animator, DirectorPlayer, 95, false)
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    Animator(MemoryLabel label, ObjectCreationMode mode);
    ~Animator() override;

    void AwakeAfterLoad(int32_t mode) override;
    void PrepareForDestroy() override;
    void Reset() override;
    void Deactivate(int32_t mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    void GetUpdateCallbacks(dynamic_array<DirectorCallbackDeclaration>& out) override;
    void OnGraphTopologyChanged(FrameData& frame, Playable* root, int32_t outputPort) override;
    int32_t GetTimeUpdateMode() const override;
    void Play(Playable* root, ScriptingObjectRef playerData) override;
    void OnPlayablesReset() override;
    int32_t SetUpdatePhase() override;

    // "OnTransformChanged": the avatar's place follows the transform (bits 1 position,
    // 2 rotation, 8 scale).
    void TransformChanged(int32_t changeMask);

    // Binding.
    void Rebind();
    void ClearBindings();
    void ClearControllerBindings();
    void SetBoundPlayable(Playable* root);
    Playable* GetBoundPlayable() const { return m_BoundPlayable; }
    Transform& GetAvatarRoot();
    bool IsBound() const { return m_AvatarBindings.bound; }
    bool HasControllerBindings() const { return m_ControllerBindings.values != nullptr; }
    // Rebinds when the avatar or the controller bindings are missing.
    void EnsureBound();

    // Visibility.
    void RecollectRenderers();
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }
    const dynamic_array<int32_t>& GetWatchedRenderers() const { return m_RendererIDs; }
    void OnComponentAdded(Object* component);

    // The behaviours of the own controller playable (null without a controller).
    const dynamic_array<int32_t>* GetStateMachineBehaviours() const;

    // Parameters (the warning texts are the script entries').
    int32_t SetTrigger(int32_t hash);
    int32_t ResetTrigger(int32_t hash);
    RuntimeAnimatorController* GetController() const;
    void SetController(RuntimeAnimatorController* controller);
    Avatar* GetAvatar() const;
    void SetAvatar(Avatar* avatar);

    // What writers of data store: the references and settings, without binding (the
    // Animator binds when it wakes).
    void SetStoredFields(RuntimeAnimatorController* controller, Avatar* avatar, int32_t cullingMode, int32_t updateMode,
                         bool applyRootMotion, bool hasTransformHierarchy);

    // The two steps for this Animator alone (SetVisible's immediate update).
    void UpdateAnimator(int32_t steps, bool force);

    // Settings.
    int32_t GetCullingMode() const { return m_CullingMode; }
    void SetCullingMode(int32_t mode);
    int32_t GetUpdateMode() const { return m_UpdateMode; }
    void SetUpdateMode(int32_t mode);
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool apply) { m_ApplyRootMotion = apply; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    void SetHasTransformHierarchy(bool has) { m_HasTransformHierarchy = has; }
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed) { m_Speed = speed; }
    bool GetFireEvents() const { return m_FireEvents; }
    void SetFireEvents(bool fire) { m_FireEvents = fire; }

    // Target matching (checked and applied in the state-machine job of a humanoid).
    void SetMatchTarget(const AnimatorMatchTarget& request) { m_MatchTarget = request; }
    const AnimatorMatchTarget& GetMatchTarget() const { return m_MatchTarget; }

    // The recorder: mode (offline, playback, record), its frames, the playback time. A
    // negative speed while recording plays the recording back.
    void SetRecorderMode(int32_t mode);
    int32_t GetRecorderMode() const { return m_RecorderMode; }
    AvatarPlayback& GetRecorder() { return m_Recorder; }
    float GetPlaybackTime() const { return m_PlaybackTime; }
    bool IsPlayingBack() const;

    // What the update produced.
    const Vector3f& GetDeltaPosition() const { return m_DeltaPosition; }
    const Quaternionf& GetDeltaRotation() const { return m_DeltaRotation; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Vector3f& GetAngularVelocity() const { return m_AngularVelocity; }
    // A humanoid's body after this frame and its pivot, in world space.
    const Vector3f& GetBodyPosition() const { return m_BodyPosition; }
    const Quaternionf& GetBodyRotation() const { return m_BodyRotation; }
    const Vector3f& GetPivotPosition() const { return m_Pivot; }
    bool IsHumanoid() const;
    const pelorin::AvatarConstant* GetAvatarConstant() const { return m_AvatarBindings.constant; }
    pelorin::AvatarMemory* GetAvatarMemory() const { return m_AvatarBindings.memory; }
    pelorin::AvatarOutput* GetAvatarOutput() const { return m_AvatarBindings.output; }
    pelorin::AvatarInput* GetAvatarInput() const { return m_AvatarBindings.input; }
    pelorin::AvatarWorkspace* GetAvatarWorkspace() const { return m_AvatarBindings.workspace; }
    const EvaluationConstant& GetEvaluationConstant() const { return m_EvaluationConstant; }
    AnimatorControllerPlayable* GetOwnControllerPlayable() const { return m_OwnControllerPlayable; }
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    const pelorin::AnimatorValueBindings* GetValueBindings() const { return m_ControllerBindings.values; }
    const dynamic_array<int32_t>& GetMaterialTargets() const { return m_MaterialTargetIDs; }
    size_t GetPendingEventCount() const { return m_PendingEvents.size(); }

    static void InitializeClass();
    static void CleanupClass();

    // The director callbacks (AnimatorUpdate.cpp).
    static void StateMachineStep(const dynamic_array<DirectorBindingEntry>& entries);
    static void EvaluateStep(const dynamic_array<DirectorBindingEntry>& entries);

    // Internal to the update (AnimatorUpdate.cpp).
    struct UpdateContext;
    void SetDeltaTime(float deltaTime);
    void StateMachineJob();
    void FireAnimationEvents();
    void ApplyRootMotion();
    void ApplyBuiltinRootMotion();
    void WritePose();
    // The humanoid's pose: retargeted, given its IK and written into the avatar pose
    // (retarget false: the IK and the write only, after an IK pass), then WritePose.
    void HumanPoseJob(bool retarget);
    void IKPass(int32_t layer);
    void RecordFrame();
    void WriteBoundValues();
    void WriteDefaultPose();
    bool WantsStateMachineStep(bool force) const;
    bool WantsEvaluateStep(bool force) const;
    JobFence& GetJobFence() { return m_JobFence; }
    // What skinned renderers read of the pose: the job fence above.
    const AnimatorSkinningData& GetSkinningData() const { return m_SkinningData; }
    uint32_t GetBusyFlags() const { return m_BusyFlags; }
    int32_t GetLargestLayerCount() const;

private:
    struct AvatarBindings
    {
        const pelorin::AvatarConstant* constant = nullptr;
        bool ownsConstant = false;
        pelorin::AvatarInput* input = nullptr;
        pelorin::AvatarOutput* output = nullptr;
        pelorin::AvatarMemory* memory = nullptr;
        pelorin::AvatarWorkspace* workspace = nullptr;
        pelorin::AvatarTransformBindings* skeleton = nullptr;
        pelorin::AvatarBindingInfo info;
        dynamic_array<int32_t> humanBoneNodes = dynamic_array<int32_t>(kMemAnimation);
        dynamic_array<int32_t> nodeHumanBones = dynamic_array<int32_t>(kMemAnimation);
        bool bound = false;
    };
    struct ControllerBindings
    {
        pelorin::ClipSetBindings* clipSet = nullptr;
        pelorin::AnimatorValueBindings* values = nullptr;
        dynamic_array<int32_t> parameterMap = dynamic_array<int32_t>(kMemAnimation);
    };

    void BindAvatar(const pelorin::AvatarConstant* constant);
    void BindController();
    void CreateControllerBindings(const dynamic_array<AnimationClip*>& clips,
                                  const pelorin::ControllerConstant* controller);
    void BindControllerPlayable();
    void DestroyAvatarBindings();
    void RefreshEvaluationConstant();
    void ReleaseOwnControllerPlayable();
    void CollectMaterialTargets();
    void ReleaseMaterialTargets();
    void StopWatchingRenderers();
    bool AnyWatchedRendererVisible() const;
    void ClearAssetLinks();
    void FillAvatarBindingInfo();
    static void OnRendererEvent(void* userData, Object* sender, int32_t kind);
    void MatchTargetStep(const HumanPose& pose);
    // The recorder's delta: the frame at the cursor time + dt restored into the records.
    void PlaybackStep(float deltaTime);
    void WriteMatrixPose();
    bool SingleHumanLayer() const;

    EvaluationConstant m_EvaluationConstant;
    bool m_Visible = false;
    int32_t m_CullingMode = kAnimatorAlwaysAnimate;
    int32_t m_UpdateMode = kAnimatorUpdateNormal;
    PPtr<Avatar> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    AvatarBindings m_AvatarBindings;
    pelorin::memory::PelorinAllocator m_RuntimeAllocator{kMemAnimation};
    ControllerBindings m_ControllerBindings;
    pelorin::memory::PelorinAllocator m_BindingAllocator{kMemAnimation};
    JobFence m_JobFence;
    AnimatorSkinningData m_SkinningData{&m_JobFence};
    Vector3f m_DeltaPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_DeltaRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f m_Velocity{0.0f, 0.0f, 0.0f};
    Vector3f m_AngularVelocity{0.0f, 0.0f, 0.0f};
    Vector3f m_BodyPosition{0.0f, 0.0f, 0.0f};
    Quaternionf m_BodyRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f m_Pivot{0.0f, 0.0f, 0.0f};
    AnimatorMatchTarget m_MatchTarget;
    float m_Speed = 1.0f;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_FireEvents = true;
    dynamic_array<int32_t> m_RendererIDs = dynamic_array<int32_t>(kMemAnimation);
    dynamic_array<int32_t> m_MaterialTargetIDs = dynamic_array<int32_t>(kMemAnimation);
    MutualLinkList m_AvatarLink;
    MutualLinkList m_AssetLinks;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_HasTransformHierarchy = true;
    dynamic_array<AnimationEventWindow> m_PendingEvents{kMemTempJobAlloc};
    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables{kMemAnimation};
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation};
    AnimatorControllerPlayable* m_OwnControllerPlayable = nullptr;
    Playable* m_BoundPlayable = nullptr;
    uint32_t m_BusyFlags = 0;
    AvatarPlayback m_Recorder;
    int32_t m_RecorderMode = kRecorderOffline;
    float m_RecorderDelta = 0.0f;
    float m_PlaybackTime = 0.0f;
    // The AvatarMemory is held as a recorded image block (from the first playback on).
    bool m_AvatarMemoryIsImage = false;
};

void RegisterAnimatorClass();

// Script-entry warning texts.
extern const char* const kParameterTypeMismatchWarning;
extern const char* const kParameterMissingWarning;
extern const char* const kParameterControlledByCurveWarning;

// Whether the update runs its per-Animator work on the job system (the default) or on the
// calling thread; tests compare both.
void SetAnimatorJobsEnabled(bool enabled);
bool AreAnimatorJobsEnabled();
