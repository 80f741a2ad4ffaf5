#include "Runtime/Animation/Legacy/Tests/Fuzz/AnimationFieldsFuzzTarget.h"

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
TypeTree* g_AnimationFieldsTree = nullptr;
AnimationClip* g_AnimationFieldsClips[2] = {};

void RegisterTransformForAnimationFuzzing()
{
    Transform::RegisterClassAndHooks();
}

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
    InitializeObjectModel();
    RegisterClassCallbacks(AnimationClip::kClassID, &RegisterAnimationClipClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Transform::kClassID, &RegisterTransformForAnimationFuzzing, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Animation::kClassID, &RegisterAnimationClass, &Animation::InitializeClass, nullptr,
                           &Animation::CleanupClass);
    RegisterClassCallbacks(Renderer::kClassID, &RegisterClass<Renderer>, &Renderer::InitializeClass, nullptr,
                           &Renderer::CleanupClass);
    RegisterClassCallbacks(MeshRenderer::kClassID, &RegisterMeshRendererClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Material::kClassID, &RegisterMaterialClass, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(Mesh::kClassID, &RegisterMeshClass, nullptr, nullptr, nullptr);
    InitPropertyNameTable();
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    CreateAnimationBindingCache();
    g_AnimationFieldsClips[0] = MakeFieldsClip("slide", 2.0f, Vector3f(4, 0, 0), 2);
    g_AnimationFieldsClips[1] = MakeFieldsClip("rise", 1.0f, Vector3f(0, 2, 0), 1);
    GameObject* probe = CreateGameObject("probe", "Transform", nullptr);
    g_AnimationFieldsTree = new TypeTree();
    BuildObjectTypeTree(*AddComponent(*probe, Animation::kClassID, nullptr, nullptr), *g_AnimationFieldsTree, 0);
    DestroyGameObjectHierarchy(*probe);
}

int AnimationFieldsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int reader = data[0] % 3;
    const int references = data[0] / 3;
    GameObject* owner = CreateGameObject("fields", "Transform", nullptr);
    GameObject* child = CreateGameObject("Body", "Transform", "MeshRenderer", nullptr);
    static_cast<Transform*>(child->GetTransform())->SetParent(static_cast<Transform*>(owner->GetTransform()), false);
    auto* animation = static_cast<Animation*>(AddComponent(*owner, Animation::kClassID, nullptr, nullptr));
    if (animation == nullptr)
    {
        DestroyGameObjectHierarchy(*owner);
        return 0;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    if (reader == 2)
        ReadFieldsWithTree(*animation, *g_AnimationFieldsTree, bytes);
    else if (reader == 1)
        ReadFields<SwappedStreamReadTransfer>(*animation, bytes);
    else
        ReadFields<StreamReadTransfer>(*animation, bytes);
    // The stored owner reference is the scene's business: the component stays on its object.
    animation->SetGameObjectInternal(owner);
    if ((references & 1) != 0)
        animation->SetDefaultClip(g_AnimationFieldsClips[0]);
    if ((references & 2) != 0)
    {
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        for (size_t i = 0; i < animation->GetClips().size() && i < 64; ++i)
            clips.push_back(PPtr<AnimationClip>(g_AnimationFieldsClips[i % 2]));
        animation->SetClips(clips);
    }
    animation->CheckConsistency();
    animation->AwakeAfterLoad(kAwakeFromLoadDefault);

    animation->PlayDefaultClip(0);
    animation->Play("rise", 1);
    animation->CrossFade("slide", 0.3f, 0);
    for (double time : {0.0, 0.1, 0.7, 2.5, 2.6})
    {
        animation->Advance(time);
        animation->ApplyStates();
    }
    for (int32_t i = 0; i < animation->GetStateCount() && i < 64; ++i)
        animation->GetStateAtIndex(i);
    animation->StopAllStates();
    DestroyGameObjectHierarchy(*owner);
    return 0;
}
