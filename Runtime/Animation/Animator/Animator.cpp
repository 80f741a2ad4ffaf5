#include "Runtime/Animation/Animator/Animator.h"

#include <algorithm>

#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Pelorin/Controller.h"
#include "Runtime/Animation/Pelorin/HumanRetarget.h"
#include "Runtime/Animation/Pelorin/MotionRecord.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Animation/Pelorin/Registration.h"
#include "Runtime/Animation/Pelorin/ValueArray.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Jobs/JobSystem.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifiers.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Time/TimeManager.h"

const char* const kParameterTypeMismatchWarning = "Parameter type '%s' does not match.";
const char* const kParameterMissingWarning = "Parameter '%s' does not exist.";
const char* const kParameterControlledByCurveWarning = "Parameter '%s' is controlled by a curve.";

namespace
{
// The bool fields of the stored form carry this meta flag.
constexpr int32_t kAnimatorBoolMeta = kMetaBit23;

bool g_AnimatorJobsEnabled = true;

void AnimatorTransformChangedHandler(Object* receiver, int32_t, MessagePayload& payload)
{
    static_cast<Animator*>(receiver)->TransformChanged(payload.GetInt());
}

void AnimatorClearBindingsHandler(Object* receiver, int32_t, MessagePayload&)
{
    static_cast<Animator*>(receiver)->ClearBindings();
}

void AnimatorComponentAddedHandler(Object* receiver, int32_t, MessagePayload& payload)
{
    static_cast<Animator*>(receiver)->OnComponentAdded(payload.GetPointer<Object>());
}

// Every loaded Animator lets go of its controller bindings (the managed classes they name
// are going away).
void ClearAllControllerBindings()
{
    dynamic_array<int32_t> animators(kMemTempAlloc);
    ForEachLoadedObject(
        [](int32_t instanceID, Object* object, void* userData)
        {
            if (object != nullptr && object->GetCachedClassID() == Animator::kClassID)
                static_cast<dynamic_array<int32_t>*>(userData)->push_back(instanceID);
        },
        &animators);
    // Called after the walk: clearing must not run under the map's walk.
    for (int32_t id : animators)
        if (Animator* animator = ObjectCast<Animator>(LookupObjectByInstanceID(id, kLookupNeverLoad)))
            animator->ClearControllerBindings();
}

float4 ToFloat4(const Vector3f& v, float w)
{
    return float4{v.x, v.y, v.z, w};
}
} // namespace

void SetAnimatorJobsEnabled(bool enabled)
{
    g_AnimatorJobsEnabled = enabled;
}

bool AreAnimatorJobsEnabled()
{
    return g_AnimatorJobsEnabled;
}

// ---- Life ---------------------------------------------------------------------------------------

Animator::Animator(MemoryLabel label, ObjectCreationMode mode)
    : DirectorPlayer(label, mode), m_AvatarLink(this, kMemAnimation), m_AssetLinks(this, kMemAnimation)
{
}

Animator::~Animator()
{
    // Normally released through PrepareForDestroy; an Animator freed without it lets go here.
    StopWatchingRenderers();
    ClearAssetLinks();
    DestroyAvatarBindings();
    ClearControllerBindings();
    ReleaseOwnControllerPlayable();
}

void Animator::Reset()
{
    DirectorPlayer::Reset();
    m_CullingMode = kAnimatorAlwaysAnimate;
    m_UpdateMode = kAnimatorUpdateNormal;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
}

void Animator::AwakeAfterLoad(int32_t mode)
{
    DirectorPlayer::AwakeAfterLoad(mode);
    m_BoundPlayable = nullptr;
    Rebind();
    RecollectRenderers();
}

void Animator::PrepareForDestroy()
{
    ClearAssetLinks();
    ClearBindings();
    StopWatchingRenderers();
    DirectorPlayer::PrepareForDestroy();
    ReleaseOwnControllerPlayable();
    m_BoundPlayable = nullptr;
}

void Animator::Deactivate(int32_t mode)
{
    DirectorPlayer::Deactivate(mode);
    ReleaseMaterialTargets();
    ClearBindings();
    StopWatchingRenderers();
}

void Animator::AddToManager()
{
    if (m_OwnControllerPlayable != nullptr)
        Play(m_OwnControllerPlayable, nullptr);
    if (AnimationPlayable* bound = AsAnimationPlayable(m_BoundPlayable))
        AllocateAnimationDataInTree(bound, m_EvaluationConstant);
}

void Animator::RemoveFromManager()
{
    Stop();
}

void Animator::GetUpdateCallbacks(dynamic_array<DirectorCallbackDeclaration>& out)
{
    const bool physics = m_UpdateMode == kAnimatorUpdateAnimatePhysics;
    out.push_back(DirectorCallbackDeclaration{&Animator::StateMachineStep, physics ? kDirectorFixedStep : kDirectorAfterCoroutines});
    out.push_back(
        DirectorCallbackDeclaration{&Animator::EvaluateStep, physics ? kDirectorFixedStepEnd : kDirectorAfterLegacyAnimation});
}

void Animator::OnGraphTopologyChanged(FrameData&, Playable*, int32_t)
{
    if (m_OwnControllerPlayable != nullptr && m_OwnControllerPlayable->GetController() == nullptr)
        return;
    AnimationPlayable* bound = AsAnimationPlayable(m_BoundPlayable);
    if (bound != nullptr && bound->HasGraphChanged())
    {
        WriteDefaultPose();
        ClearControllerBindings();
        m_ControllerPlayables.clear();
        BindController();
        BindControllerPlayable();
    }
    else if (!IsBound())
    {
        WriteDefaultPose();
        Rebind();
    }
    if (AnimationPlayable* root = AsAnimationPlayable(m_BoundPlayable))
        AllocateAnimationDataInTree(root, m_EvaluationConstant);
}

int32_t Animator::GetTimeUpdateMode() const
{
    return m_UpdateMode == kAnimatorUpdateUnscaledTime ? kDirectorTimeUnscaled : kDirectorTimeGame;
}

void Animator::Play(Playable* root, ScriptingObjectRef playerData)
{
    DirectorPlayer::Play(root, playerData);
    if (root != nullptr)
        SetBoundPlayable(root);
}

void Animator::OnPlayablesReset()
{
    ClearBindings();
    m_BoundPlayable = nullptr;
}

int32_t Animator::SetUpdatePhase()
{
    return m_UpdateMode == kAnimatorUpdateAnimatePhysics ? kDirectorFixedStep : kDirectorAfterCoroutines;
}

void Animator::SetCullingMode(int32_t mode)
{
    m_CullingMode = std::clamp(mode, 0, 2);
    RecollectRenderers();
}

void Animator::SetUpdateMode(int32_t mode)
{
    m_UpdateMode = std::clamp(mode, 0, 2);
    // The phases and the time mode are the binding's: play again to take them.
    if (IsActiveAndEnabled() && m_OwnControllerPlayable != nullptr && GetBinding() != nullptr)
        Play(m_OwnControllerPlayable, nullptr);
}

RuntimeAnimatorController* Animator::GetController() const
{
    return m_Controller;
}

void Animator::SetController(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    ClearBindings();
    Rebind();
}

void Animator::SetStoredFields(RuntimeAnimatorController* controller, Avatar* avatar, int32_t cullingMode,
                               int32_t updateMode, bool applyRootMotion, bool hasTransformHierarchy)
{
    m_Controller = controller;
    m_Avatar = avatar;
    m_CullingMode = std::clamp(cullingMode, 0, 2);
    m_UpdateMode = std::clamp(updateMode, 0, 2);
    m_ApplyRootMotion = applyRootMotion;
    m_HasTransformHierarchy = hasTransformHierarchy;
}

Avatar* Animator::GetAvatar() const
{
    return m_Avatar;
}

void Animator::SetAvatar(Avatar* avatar)
{
    m_Avatar = avatar;
    ClearBindings();
    Rebind();
}

void Animator::TransformChanged(int32_t changeMask)
{
    pelorin::AvatarMemory* memory = m_AvatarBindings.memory;
    if (!IsBound() || memory == nullptr || GetGameObjectPtr() == nullptr)
        return;
    Transform* transform = static_cast<Transform*>(GetGameObject().GetTransform());
    if (transform == nullptr)
        return;
    if ((changeMask & kPositionChanged) != 0 && (changeMask & kRotationChanged) != 0)
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        memory->m_AvatarX.t = ToFloat4(position, 0.0f);
        memory->m_AvatarX.q = float4{rotation.x, rotation.y, rotation.z, rotation.w};
    }
    else if ((changeMask & kPositionChanged) != 0)
    {
        memory->m_AvatarX.t = ToFloat4(transform->GetPosition(), 0.0f);
    }
    else if ((changeMask & kRotationChanged) != 0)
    {
        const Quaternionf rotation = transform->GetRotation();
        memory->m_AvatarX.q = float4{rotation.x, rotation.y, rotation.z, rotation.w};
    }
    if ((changeMask & kScaleChanged) != 0)
        memory->m_AvatarX.s = ToFloat4(transform->GetWorldScale(), 1.0f);
}

// ---- Binding ------------------------------------------------------------------------------------

void Animator::ClearAssetLinks()
{
    MutualLinkList::Clear(m_AvatarLink);
    MutualLinkList::Clear(m_AssetLinks);
}

void Animator::FillAvatarBindingInfo()
{
    pelorin::AvatarBindingInfo& info = m_AvatarBindings.info;
    info = pelorin::AvatarBindingInfo();
    m_AvatarBindings.humanBoneNodes.clear();
    m_AvatarBindings.nodeHumanBones.clear();
    const pelorin::AvatarConstant* constant = m_AvatarBindings.constant;
    if (constant == nullptr)
        return;
    const pelorin::Skeleton* skeleton = constant->m_AvatarSkeleton.Get();
    info.skeleton = skeleton;
    info.defaultPose = constant->m_AvatarDefaultPose.IsNull() ? constant->m_AvatarSkeletonPose.Get()
                                                              : constant->m_AvatarDefaultPose.Get();
    if (skeleton != nullptr && skeleton->m_Count != 0)
    {
        info.nameIDCount = skeleton->m_Count;
        info.nameIDs = skeleton->m_ID.Get();
    }
    const pelorin::human::Human* human = pelorin::GetAvatarHuman(*constant);
    if (human == nullptr || skeleton == nullptr)
        return;
    info.humanoid = true;
    m_AvatarBindings.humanBoneNodes.resize(pelorin::human::kHumanBoneCount, -1);
    m_AvatarBindings.nodeHumanBones.resize(skeleton->m_Count, -1);
    const BlobArray<int32_t>& toAvatar = constant->m_HumanToAvatarIndex;
    for (int32_t bone = 0; bone < pelorin::human::kHumanBoneCount; ++bone)
    {
        const int32_t humanNode = pelorin::human::HumanBoneNode(*human, bone);
        if (humanNode < 0 || static_cast<uint32_t>(humanNode) >= toAvatar.count)
            continue;
        const int32_t avatarNode = toAvatar.data.Get()[humanNode];
        if (avatarNode < 0 || static_cast<uint32_t>(avatarNode) >= skeleton->m_Count)
            continue;
        m_AvatarBindings.humanBoneNodes[bone] = avatarNode;
        if (m_AvatarBindings.nodeHumanBones[avatarNode] == -1)
            m_AvatarBindings.nodeHumanBones[avatarNode] = bone;
    }
    info.humanBoneCount = pelorin::human::kHumanBoneCount;
    info.humanBoneNodes = m_AvatarBindings.humanBoneNodes.data();
    info.nodeHumanBones = m_AvatarBindings.nodeHumanBones.data();
}

void Animator::Rebind()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    ClearBindings();
    const pelorin::AvatarConstant* constant = nullptr;
    if (Avatar* avatar = m_Avatar)
    {
        constant = avatar->GetAvatarConstant();
        MutualLinkList::Link(m_AvatarLink, avatar->GetUserList());
    }
    BindAvatar(constant);
    BindController();
    BindControllerPlayable();
    CollectMaterialTargets();
}

void Animator::EnsureBound()
{
    if (!IsBound() || !HasControllerBindings())
        Rebind();
}

void Animator::BindAvatar(const pelorin::AvatarConstant* constant)
{
    pelorin::memory::Allocator& allocator = m_RuntimeAllocator;
    m_AvatarBindings.ownsConstant = false;
    if (constant == nullptr)
    {
        constant = pelorin::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform{}, allocator);
        m_AvatarBindings.ownsConstant = constant != nullptr;
    }
    if (constant == nullptr)
        return;
    m_AvatarBindings.constant = constant;
    m_AvatarBindings.memory = pelorin::CreateAvatarMemory(*constant, allocator);
    m_AvatarBindings.input = pelorin::CreateAvatarInput(*constant, allocator);
    m_AvatarBindings.workspace = pelorin::CreateAvatarWorkspace(*constant, allocator);
    m_AvatarBindings.output = pelorin::CreateAvatarOutput(*constant, m_HasTransformHierarchy, m_ApplyRootMotion, allocator);
    if (m_AvatarBindings.memory == nullptr || m_AvatarBindings.input == nullptr || m_AvatarBindings.workspace == nullptr ||
        m_AvatarBindings.output == nullptr)
    {
        DestroyAvatarBindings();
        return;
    }
    FillAvatarBindingInfo();
    Transform& root = GetAvatarRoot();
    if (m_HasTransformHierarchy)
        m_AvatarBindings.skeleton = pelorin::CreateAvatarTransformBindings(root, m_AvatarBindings.info, m_BindingAllocator);
    else
        m_AvatarBindings.skeleton = pelorin::CreateExposedTransformBindings(root, m_AvatarBindings.info, m_BindingAllocator);

    // The avatar starts where the game object is.
    Transform* transform = static_cast<Transform*>(GetGameObject().GetTransform());
    if (transform != nullptr)
    {
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        m_AvatarBindings.memory->m_AvatarX.t = ToFloat4(position, 0.0f);
        m_AvatarBindings.memory->m_AvatarX.q = float4{rotation.x, rotation.y, rotation.z, rotation.w};
        m_AvatarBindings.memory->m_AvatarX.s = ToFloat4(transform->GetWorldScale(), 1.0f);
    }
    m_AvatarBindings.bound = true;
}

void Animator::DestroyAvatarBindings()
{
    pelorin::memory::Allocator& allocator = m_RuntimeAllocator;
    pelorin::DestroyAvatarTransformBindings(m_AvatarBindings.skeleton, m_BindingAllocator);
    pelorin::DestroyAvatarOutput(m_AvatarBindings.output, allocator);
    pelorin::DestroyAvatarWorkspace(m_AvatarBindings.workspace, allocator);
    pelorin::DestroyAvatarInput(m_AvatarBindings.input, allocator);
    pelorin::DestroyAvatarMemory(m_AvatarBindings.memory, allocator);
    if (m_AvatarBindings.ownsConstant)
        pelorin::DestroyAvatarConstant(const_cast<pelorin::AvatarConstant*>(m_AvatarBindings.constant), allocator);
    m_AvatarBindings.skeleton = nullptr;
    m_AvatarBindings.output = nullptr;
    m_AvatarBindings.workspace = nullptr;
    m_AvatarBindings.input = nullptr;
    m_AvatarBindings.memory = nullptr;
    m_AvatarBindings.constant = nullptr;
    m_AvatarBindings.ownsConstant = false;
    m_AvatarBindings.info = pelorin::AvatarBindingInfo();
    m_AvatarBindings.bound = false;
}

void Animator::BindController()
{
    RuntimeAnimatorController* controller = m_Controller;
    AnimationPlayable* bound = AsAnimationPlayable(m_BoundPlayable);
    const bool graphBound = bound != nullptr && bound != m_OwnControllerPlayable;
    m_Clips.clear();
    if (graphBound)
        bound->CollectAnimationClips(m_Clips);
    else if (controller != nullptr)
        for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
            m_Clips.push_back(static_cast<AnimationClip*>(clip));
    const pelorin::ControllerConstant* constant = nullptr;
    if (controller != nullptr && !graphBound)
    {
        MutualLinkList::Link(m_AssetLinks, controller->GetUserList());
        constant = controller->GetControllerConstant();
    }
    else if (graphBound)
    {
        bound->LinkAssetUsers(m_AssetLinks);
    }
    else
    {
        return;
    }
    for (AnimationClip* clip : m_Clips)
        if (clip != nullptr)
            clip->AddUser(m_AssetLinks);
    CreateControllerBindings(m_Clips, constant);
    RefreshEvaluationConstant();
}

void Animator::CreateControllerBindings(const dynamic_array<AnimationClip*>& clips,
                                        const pelorin::ControllerConstant* controller)
{
    // The list may be the Animator's own, which clearing empties.
    dynamic_array<AnimationClip*> list(clips.begin(), clips.end(), kMemTempAlloc);
    ClearControllerBindings();
    m_Clips.assign(list.begin(), list.end());
    if (!IsBound())
        return;
    pelorin::memory::Allocator& allocator = m_BindingAllocator;
    m_ControllerBindings.clipSet =
        pelorin::CreateClipSetBindings(m_Clips.data(), static_cast<uint32_t>(m_Clips.size()), 1, allocator);
    if (m_ControllerBindings.clipSet == nullptr)
        return;
    Transform& root = GetAvatarRoot();
    if (m_HasTransformHierarchy || m_AvatarBindings.skeleton == nullptr)
        m_ControllerBindings.values =
            pelorin::CreateAnimatorValueBindings(*m_ControllerBindings.clipSet, root, m_AvatarBindings.info, controller,
                                                 m_AllowConstantClipSamplingOptimization, allocator);
    else
        m_ControllerBindings.values = pelorin::CreateAnimatorValueBindings(
            *m_ControllerBindings.clipSet, root, m_AvatarBindings.info, controller, *m_AvatarBindings.skeleton,
            m_AllowConstantClipSamplingOptimization, allocator);
    if (m_ControllerBindings.values == nullptr || m_ControllerBindings.values->memory == nullptr)
    {
        ClearControllerBindings();
        return;
    }

    // A motion output when the avatar moves its root or the clips carry motion curves.
    pelorin::AvatarOutput& output = *m_AvatarBindings.output;
    const pelorin::AvatarConstant& avatar = *m_AvatarBindings.constant;
    const bool motion = pelorin::IsHuman(&avatar) || pelorin::HasRootMotionNode(avatar) ||
                        (m_ControllerBindings.clipSet->clipSet != nullptr && m_ControllerBindings.clipSet->clipSet->hasMotionCurves);
    if (motion && output.m_MotionOutput == nullptr)
    {
        void* memory = m_RuntimeAllocator.Allocate(sizeof(pelorin::MotionRecord), alignof(pelorin::MotionRecord));
        if (memory != nullptr)
            output.m_MotionOutput = new (memory) pelorin::MotionRecord();
    }
    const pelorin::AnimatorValueMemory& values = *m_ControllerBindings.values->memory;
    static const ValueArrayConstant kNoValues;
    const ValueArrayConstant& valueConstant = values.valueArrayConstant != nullptr ? *values.valueArrayConstant : kNoValues;
    pelorin::DestroyValueArray(output.m_Values, m_RuntimeAllocator);
    pelorin::DestroyValueArrayMask(output.m_ValuesMask, m_RuntimeAllocator);
    output.m_Values = pelorin::CreateValueArray(valueConstant, m_RuntimeAllocator);
    output.m_ValuesMask = pelorin::CreateValueArrayMask(valueConstant, m_RuntimeAllocator);
    if (output.m_Values != nullptr && values.defaultValues != nullptr)
        pelorin::ValueArrayCopy(*values.defaultValues, *output.m_Values);

    // Which bound value drives each controller parameter (animator curves named after it).
    const ValueArrayConstant* parameters = controller != nullptr ? controller->m_Values.Get() : nullptr;
    const uint32_t parameterCount = parameters != nullptr ? parameters->m_ValueArray.count : 0;
    m_ControllerBindings.parameterMap.resize(parameterCount, -1);
    for (uint32_t i = 0; i < parameterCount; ++i)
    {
        const ValueConstant& parameter = parameters->m_ValueArray.begin()[i];
        const int32_t index = pelorin::FindValueIndex(values.valueArrayConstant, parameter.m_ID);
        const bool numeric = parameter.m_Type == pelorin::kValueFloat;
        m_ControllerBindings.parameterMap[i] =
            index >= 0 && numeric && values.valueArrayConstant->m_ValueArray.begin()[index].m_Type == pelorin::kValueFloat
                ? index
                : -1;
    }
}

void Animator::ClearControllerBindings()
{
    SyncFence(m_JobFence);
    if (m_OwnControllerPlayable != nullptr)
        m_OwnControllerPlayable->SetParameterMap(nullptr, 0);
    pelorin::DestroyAnimatorValueBindings(m_ControllerBindings.values, m_BindingAllocator);
    pelorin::DestroyClipSetBindings(m_ControllerBindings.clipSet, m_BindingAllocator);
    m_ControllerBindings.values = nullptr;
    m_ControllerBindings.clipSet = nullptr;
    m_ControllerBindings.parameterMap.clear();
    m_Clips.clear();
    RefreshEvaluationConstant();
}

void Animator::RefreshEvaluationConstant()
{
    EvaluationConstant constant;
    const pelorin::AnimatorValueBindings* values = m_ControllerBindings.values;
    if (values != nullptr && values->memory != nullptr)
    {
        constant.values = values->memory->valueArrayConstant;
        constant.defaultValues = values->memory->defaultValues;
        constant.skeletonValueIndices = values->memory->nodeValueIndices;
        constant.skeletonValueIndexCount = values->memory->nodeCount;
    }
    if (const pelorin::ClipSetBindings* clipSet = m_ControllerBindings.clipSet)
        if (const pelorin::ClipSet* set = clipSet->clipSet)
        {
            constant.clips = set->clips;
            constant.clipCount = set->clipCount;
            constant.gravityWeightIndex = set->gravityWeightIndex;
        }
    constant.avatar = m_AvatarBindings.constant;
    constant.integerStride = static_cast<int32_t>(sizeof(PPtr<Object>));
    constant.rootMotion = m_AvatarBindings.output != nullptr && m_AvatarBindings.output->m_MotionOutput != nullptr;
    constant.human = pelorin::IsHuman(m_AvatarBindings.constant);
    constant.noSecondaryPose = m_AvatarBindings.input != nullptr && m_AvatarBindings.input->m_SkipSecondaryPose;
    m_EvaluationConstant = constant;
}

void Animator::BindControllerPlayable()
{
    RuntimeAnimatorController* controller = m_Controller;
    if (controller != nullptr)
    {
        if (m_OwnControllerPlayable == nullptr)
            m_OwnControllerPlayable = NewAnimationPlayable<AnimatorControllerPlayable>(m_RuntimeAllocator);
        if (m_OwnControllerPlayable != nullptr)
        {
            m_OwnControllerPlayable->SetController(controller);
            m_BoundPlayable = m_OwnControllerPlayable;
            m_OwnControllerPlayable->CollectStateMachineBehaviours(*this);
            if (IsActiveAndEnabled() &&
                (GetBinding() == nullptr || GetBinding()->roots.empty() || GetBinding()->roots[0] != m_OwnControllerPlayable))
                Play(m_OwnControllerPlayable, nullptr);
            m_OwnControllerPlayable->SetParameterMap(m_ControllerBindings.parameterMap.data(),
                                                     static_cast<uint32_t>(m_ControllerBindings.parameterMap.size()));
        }
    }
    else if (AnimationPlayable* bound = AsAnimationPlayable(m_BoundPlayable))
    {
        bound->CollectStateMachineBehaviours(*this);
    }
    RefreshEvaluationConstant();
    if (AnimationPlayable* bound = AsAnimationPlayable(m_BoundPlayable))
    {
        AllocateAnimationDataInTree(bound, m_EvaluationConstant);
        if (m_ControllerPlayables.empty())
            bound->CollectControllerPlayables(m_ControllerPlayables);
    }
}

void Animator::ClearBindings()
{
    // Dependants drop what they hold of the runtime data.
    InvokeEvent(kAnimatorEvent);
    SyncFence(m_JobFence);
    DestroyAvatarBindings();
    ClearControllerBindings();
    if (m_OwnControllerPlayable != nullptr)
    {
        m_OwnControllerPlayable->ReleaseScriptObject();
        m_OwnControllerPlayable->SetController(nullptr);
    }
    if (AnimationPlayable* bound = AsAnimationPlayable(m_BoundPlayable))
    {
        bound->DeallocateAnimationData();
        bound->ReleaseStateMachineBehaviours();
    }
    m_ControllerPlayables.clear();
    m_PendingEvents.clear();
    if (!IsActiveAndEnabled())
        Stop();
    ClearAssetLinks();
}

void Animator::ReleaseOwnControllerPlayable()
{
    if (m_OwnControllerPlayable == nullptr)
        return;
    if (m_BoundPlayable == m_OwnControllerPlayable)
        m_BoundPlayable = nullptr;
    ReleaseAnimationDataInTree(m_OwnControllerPlayable);
    m_OwnControllerPlayable->DestroyTree(m_RuntimeAllocator);
    m_OwnControllerPlayable = nullptr;
    m_ControllerPlayables.clear();
}

void Animator::SetBoundPlayable(Playable* root)
{
    if (root == m_BoundPlayable)
        return;
    ClearBindings();
    if (m_BoundPlayable != nullptr && m_BoundPlayable == m_OwnControllerPlayable)
    {
        // A graph of the scripts' replaces the controller's.
        Stop();
        ReleaseOwnControllerPlayable();
    }
    m_BoundPlayable = root;
}

void Animator::WriteDefaultPose()
{
    const pelorin::AnimatorValueBindings* bindings = m_ControllerBindings.values;
    if (bindings == nullptr || bindings->memory == nullptr || bindings->memory->defaultValues == nullptr)
        return;
    SyncFence(m_JobFence);
    const pelorin::ValueArray& defaults = *bindings->memory->defaultValues;
    pelorin::WriteTransformValues(*bindings, defaults, nullptr);
    pelorin::WriteFloatValues(*bindings, defaults);
    pelorin::WriteObjectReferenceValues(*bindings, defaults);
    pelorin::SendTransformChanges(GetAvatarRoot());
}

Transform& Animator::GetAvatarRoot()
{
    Transform& own = *static_cast<Transform*>(GetGameObject().GetTransform());
    const pelorin::AvatarConstant* constant = m_AvatarBindings.constant;
    const pelorin::Skeleton* skeleton = constant != nullptr ? constant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton == nullptr || skeleton->m_Count == 0 || skeleton->m_ID.IsNull() || skeleton->m_Node.IsNull())
        return own;
    const uint32_t* ids = skeleton->m_ID.Get();
    const pelorin::SkeletonNode* nodes = skeleton->m_Node.Get();

    // Every transform below the game object, pre-order.
    dynamic_array<Transform*> candidates(kMemTempAlloc);
    candidates.reserve(static_cast<size_t>(skeleton->m_Count) * 2);
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(&own);
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        candidates.push_back(t);
        for (int32_t i = t->GetChildrenCount() - 1; i >= 0; --i)
            stack.push_back(&t->GetChild(i));
    }

    // Score with a hierarchy: the skeleton nodes found below the candidate by path hash,
    // walking the skeleton from its root.
    struct Walk
    {
        int32_t node;
        Transform* transform;
        uint32_t pathRegister;
    };
    auto scoreWithHierarchy = [&](Transform& candidate) -> int32_t
    {
        int32_t score = 0;
        dynamic_array<Walk> pending(kMemTempAlloc);
        pending.push_back(Walk{0, &candidate, pelorin::kEmptyPathHashState});
        while (!pending.empty())
        {
            const Walk current = pending.back();
            pending.pop_back();
            int32_t searchFrom = 0;
            for (uint32_t node = 0; node < skeleton->m_Count; ++node)
            {
                if (nodes[node].m_ParentId != current.node)
                    continue;
                const int32_t count = current.transform->GetChildrenCount();
                for (int32_t k = searchFrom; k < count; ++k)
                {
                    Transform& child = current.transform->GetChild(k);
                    const uint32_t reg = pelorin::AppendPathHash(current.pathRegister, child.GetGameObject().GetName());
                    if (pelorin::FinishPathHash(reg) == ids[node])
                    {
                        ++score;
                        searchFrom = k + 1;
                        pending.push_back(Walk{static_cast<int32_t>(node), &child, reg});
                        break;
                    }
                }
            }
        }
        return score;
    };
    auto scoreWithoutHierarchy = [&](Transform& candidate) -> int32_t
    {
        int32_t score = 0;
        for (int32_t k = 0; k < candidate.GetChildrenCount(); ++k)
        {
            const uint32_t hash = ComputeAnimationNameHash(candidate.GetChild(k).GetGameObject().GetName());
            for (uint32_t node = 0; node < skeleton->m_Count; ++node)
                if (ids[node] == hash)
                    ++score;
        }
        return score;
    };

    Transform* best = &own;
    int32_t bestScore = 0;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        const int32_t remaining = static_cast<int32_t>(candidates.size() - i);
        if (bestScore > remaining)
            break;
        const int32_t score = m_HasTransformHierarchy ? scoreWithHierarchy(*candidates[i]) : scoreWithoutHierarchy(*candidates[i]);
        if (score > bestScore)
        {
            bestScore = score;
            best = candidates[i];
        }
    }
    return *best;
}

void Animator::CollectMaterialTargets()
{
    m_MaterialTargetIDs.clear();
    const pelorin::AnimatorValueBindings* bindings = m_ControllerBindings.values;
    if (bindings == nullptr)
        return;
    for (uint32_t i = 0; i < bindings->floatCount; ++i)
    {
        const BoundProperty& record = bindings->floats[i];
        if (record.kind == kBoundUnbound || record.binding == nullptr || ObjectCast<Renderer>(record.object) == nullptr)
            continue;
        const int32_t id = record.object->GetInstanceID();
        if (std::find(m_MaterialTargetIDs.begin(), m_MaterialTargetIDs.end(), id) == m_MaterialTargetIDs.end())
            m_MaterialTargetIDs.push_back(id);
    }
}

void Animator::ReleaseMaterialTargets()
{
    for (int32_t id : m_MaterialTargetIDs)
        if (Renderer* renderer = ObjectCast<Renderer>(LookupObjectByInstanceID(id, kLookupNeverLoad)))
            renderer->ClearPropertyBlock();
    m_MaterialTargetIDs.clear();
}

// ---- Visibility ---------------------------------------------------------------------------------

void Animator::StopWatchingRenderers()
{
    for (int32_t id : m_RendererIDs)
        if (Object* renderer = LookupObjectByInstanceID(id, kLookupNeverLoad))
            renderer->RemoveEvent(&Animator::OnRendererEvent, this);
    m_RendererIDs.clear();
}

bool Animator::AnyWatchedRendererVisible() const
{
    for (int32_t id : m_RendererIDs)
        if (Renderer* renderer = ObjectCast<Renderer>(LookupObjectByInstanceID(id, kLookupNeverLoad)))
            if (renderer->IsVisible())
                return true;
    return false;
}

void Animator::RecollectRenderers()
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive())
        return;
    StopWatchingRenderers();
    if (m_CullingMode == kAnimatorAlwaysAnimate)
    {
        m_Visible = true;
        return;
    }
    dynamic_array<Transform*> stack(kMemTempAlloc);
    if (Transform* root = static_cast<Transform*>(go->GetTransform()))
        stack.push_back(root);
    while (!stack.empty())
    {
        Transform* t = stack.back();
        stack.pop_back();
        if (Renderer* renderer = t->GetGameObject().QueryComponent<Renderer>())
        {
            m_RendererIDs.push_back(renderer->GetInstanceID());
            renderer->AddEvent(&Animator::OnRendererEvent, this);
        }
        for (int32_t i = t->GetChildrenCount() - 1; i >= 0; --i)
            stack.push_back(&t->GetChild(i));
    }
    m_Visible = AnyWatchedRendererVisible();
}

void Animator::OnRendererEvent(void* userData, Object* sender, int32_t kind)
{
    Animator& animator = *static_cast<Animator*>(userData);
    if (kind == kRendererBecameVisible)
    {
        animator.SetVisible(true);
        return;
    }
    if (kind == kObjectWillBeDestroyed && sender != nullptr)
    {
        dynamic_array<int32_t>& ids = animator.m_RendererIDs;
        const auto found = std::find(ids.begin(), ids.end(), sender->GetInstanceID());
        if (found != ids.end())
        {
            *found = ids.back();
            ids.pop_back();
        }
    }
    if (kind == kRendererBecameInvisible || kind == kObjectWillBeDestroyed)
        animator.SetVisible(animator.AnyWatchedRendererVisible());
}

void Animator::OnComponentAdded(Object* component)
{
    if (component != nullptr && IsDerivedFromClassID(component->GetCachedClassID(), Renderer::kClassID))
        RecollectRenderers();
}

void Animator::SetVisible(bool visible)
{
    const bool wasVisible = m_Visible;
    m_Visible = visible;
    if (!visible || wasVisible || !IsGameRunning())
        return;
    TimeManager* time = GetTimeManagerPtr();
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    if (delta == 0.0f || GetBinding() == nullptr || !IsBound() || m_AvatarBindings.memory == nullptr)
        return;
    const bool firstEvalWasSet = m_AvatarBindings.memory->m_FirstEval;
    m_AvatarBindings.memory->m_FirstEval = true;
    if (m_OwnControllerPlayable == nullptr)
        return;
    GetBinding()->frame.Advance(delta, time->GetTimeScale());
    int32_t steps = kAnimatorEvaluateStep;
    if (m_CullingMode == kAnimatorCullCompletely || firstEvalWasSet)
        steps |= kAnimatorStateMachineStep;
    UpdateAnimator(steps, true);
}

// ---- Parameters ---------------------------------------------------------------------------------

int32_t Animator::SetTrigger(int32_t hash)
{
    if (m_BoundPlayable == nullptr)
        return kParameterNoControllerPlayable;
    if (m_ControllerPlayables.empty())
        if (AnimationPlayable* bound = AsAnimationPlayable(m_BoundPlayable))
            bound->CollectControllerPlayables(m_ControllerPlayables);
    if (m_ControllerPlayables.empty())
        return kParameterNoControllerPlayable;
    SyncFence(m_JobFence);
    return m_ControllerPlayables[0]->SetTrigger(static_cast<uint32_t>(hash));
}

int32_t Animator::ResetTrigger(int32_t hash)
{
    if (m_BoundPlayable == nullptr)
        return kParameterNoControllerPlayable;
    if (m_ControllerPlayables.empty())
        if (AnimationPlayable* bound = AsAnimationPlayable(m_BoundPlayable))
            bound->CollectControllerPlayables(m_ControllerPlayables);
    if (m_ControllerPlayables.empty())
        return kParameterNoControllerPlayable;
    SyncFence(m_JobFence);
    return m_ControllerPlayables[0]->ResetTrigger(static_cast<uint32_t>(hash));
}

int32_t Animator::GetLargestLayerCount() const
{
    int32_t largest = 0;
    for (const AnimatorControllerPlayable* playable : m_ControllerPlayables)
        largest = std::max(largest, playable->GetLayerCount());
    return largest;
}

// ---- Registration and stored form ------------------------------------------------------------

void Animator::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &AnimatorTransformChangedHandler, kMessageParameterInt);
    RegisterMessageHandler(kClassID, kOnDidModifyAnimatorController, &AnimatorClearBindingsHandler, 0);
    RegisterMessageHandler(kClassID, kOnDidModifyMotion, &AnimatorClearBindingsHandler, 0);
    RegisterMessageHandler(kClassID, kOnDidDeleteMotion, &AnimatorClearBindingsHandler, 0);
    RegisterMessageHandler(kClassID, kOnDidModifyAvatar, &AnimatorClearBindingsHandler, 0);
    RegisterMessageHandler(kClassID, kOnDidAddComponent, &AnimatorComponentAddedHandler, 0);
    // The runtime's older field names and the name-hash table.
    pelorin::RegisterControllerRuntime();
    if (!GetEngineEventCallbacks().event01.IsRegistered(&ClearAllControllerBindings))
        GetEngineEventCallbacks().event01.Register(&ClearAllControllerBindings);
}

void Animator::CleanupClass()
{
    GetEngineEventCallbacks().event01.Unregister(&ClearAllControllerBindings);
}

template <class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Avatar, "m_Avatar");
    transfer.Transfer(m_Controller, "m_Controller");
    if constexpr (TransferFunction::IsRemapping())
        return;
    transfer.Transfer(m_CullingMode, "m_CullingMode");
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Transfer(m_ApplyRootMotion, "m_ApplyRootMotion", kAnimatorBoolMeta);
    transfer.Transfer(m_LinearVelocityBlending, "m_LinearVelocityBlending", kAnimatorBoolMeta);
    if constexpr (TransferFunction::IsReadingWithTypeTree())
    {
        // Older data said whether the Animator follows the physics step.
        if (transfer.IsStoredVersionAtMost(2))
        {
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics", kAnimatorBoolMeta);
            m_UpdateMode = animatePhysics ? kAnimatorUpdateAnimatePhysics : kAnimatorUpdateNormal;
        }
    }
    transfer.Align();
    transfer.Transfer(m_HasTransformHierarchy, "m_HasTransformHierarchy", kAnimatorBoolMeta);
    transfer.Transfer(m_AllowConstantClipSamplingOptimization, "m_AllowConstantClipSamplingOptimization",
                      kAnimatorBoolMeta);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        // Stored values outside the modes read as the defaults.
        if (m_CullingMode < kAnimatorAlwaysAnimate || m_CullingMode > kAnimatorCullCompletely)
            m_CullingMode = kAnimatorAlwaysAnimate;
        if (m_UpdateMode < kAnimatorUpdateNormal || m_UpdateMode > kAnimatorUpdateUnscaledTime)
            m_UpdateMode = kAnimatorUpdateNormal;
    }
}

void RegisterAnimatorClass()
{
    if (FindClassInfo(Animator::kClassID) == nullptr)
        RegisterClass<Animator>();
}

TALVO_IMPLEMENT_OBJECT_SERIALIZE(Animator)
