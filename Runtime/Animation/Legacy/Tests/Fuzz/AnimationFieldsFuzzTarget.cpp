/*
 * Takes a legacy Animation component through its whole life for one fuzz input. The initialise
 * function must run first: it starts the engine and makes the two clips and the type tree, which
 * later inputs share through the globals below. An input then builds a fresh owner and child,
 * fills the component's fields from its bytes, runs a fixed series of play calls and time steps,
 * and destroys the two objects again.
 */
#include "Runtime/Animation/Legacy/Tests/Fuzz/AnimationFieldsFuzzTarget.h"

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/Tests/Fuzz/LegacyAnimationFuzzSetup.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"
#include "Tests/Fuzz/FuzzFieldReaders.h"

namespace
{
TypeTree* g_AnimationFieldsTree = nullptr;
AnimationClip* g_AnimationFieldsClips[2] = {};

// A legacy clip moving its object's position linearly to `to` over `length` seconds.
AnimationClip* MakeFieldsClip(const char* name, float length, const Vector3f& to, int32_t wrap)
{
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    clip->SetName(name);
    clip->SetLegacy(true);
    clip->SetWrapMode(wrap);
    ClipVector3Curve position;
    position.curve.GetKeys().push_back(Vector3Keyframe(0.0f, Vector3f(0, 0, 0)));
    position.curve.GetKeys().push_back(Vector3Keyframe(length, to));
    clip->GetPositionCurves().push_back(position);
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    return clip;
}
} // namespace

void AnimationFieldsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    StartLegacyAnimationFuzzObjectModel();
    // The object model must be up before a clip can be made. "slide" loops over 2 seconds and
    // "rise" plays once over 1, so the steps below meet both wrap modes.
    g_AnimationFieldsClips[0] = MakeFieldsClip("slide", 2.0f, Vector3f(4, 0, 0), 2);
    g_AnimationFieldsClips[1] = MakeFieldsClip("rise", 1.0f, Vector3f(0, 2, 0), 1);
    g_AnimationFieldsTree = BuildComponentTypeTree(Animation::kClassID);
}

int AnimationFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int reader = data[0] % 3;
    // A first byte of 11 gives reader 2 and references 3, which maps both the default clip and the
    // listed clips.
    const int references = data[0] / 3;
    GameObject* owner = CreateGameObject("fields", "Transform", nullptr);
    GameObject* child = CreateGameObject("Body", "Transform", "MeshRenderer", nullptr);
    static_cast<Transform*>(child->GetTransform())->SetParent(static_cast<Transform*>(owner->GetTransform()), false);
    auto* animation = static_cast<Animation*>(AddComponent(*owner, Animation::kClassID, nullptr, nullptr));
    if (animation == nullptr)
    {
        // The objects made for this input go even when the component could not be added.
        DestroyGameObjectHierarchy(*owner);
        return 0;
    }
    ReadFuzzComponentFields(*animation, *owner, reader, g_AnimationFieldsTree, data + 1, size - 1);
    if ((references & 1) != 0)
        animation->SetDefaultClip(g_AnimationFieldsClips[0]);
    if ((references & 2) != 0)
    {
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        // Keeps the length of the list that was read, up to 64 entries, and alternates the clips:
        // entry 0 is "slide", entry 1 "rise", entry 2 "slide" again.
        for (size_t i = 0; i < animation->GetClips().size() && i < 64; ++i)
            clips.push_back(PPtr<AnimationClip>(g_AnimationFieldsClips[i % 2]));
        animation->SetClips(clips);
    }
    animation->CheckConsistency();
    animation->AwakeAfterLoad(kAwakeFromLoadDefault);

    animation->PlayDefaultClip(0);
    animation->Play("rise", 1);
    animation->CrossFade("slide", 0.3f, 0);
    // The step to 2.5 passes the ends of both clips, and the short one after it updates what is
    // left playing.
    for (double time : {0.0, 0.1, 0.7, 2.5, 2.6})
    {
        animation->Advance(time);
        animation->ApplyStates();
    }
    for (int32_t i = 0; i < animation->GetStateCount() && i < 64; ++i)
        animation->GetStateAtIndex(i);
    animation->StopAllStates();
    // The clips do not belong to this hierarchy and stay for the next input.
    DestroyGameObjectHierarchy(*owner);
    return 0;
}
