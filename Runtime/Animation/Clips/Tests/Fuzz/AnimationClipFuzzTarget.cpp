/*
 * Feeds arbitrary bytes through the whole life of an animation clip: reading, waking, evaluating,
 * binding, sampling, selecting events and writing. AnimationClipFuzzInitialize must run once
 * before the first input, because it builds the type tree and the scene that later inputs use
 * without checking. Each input makes its own clip and destroys it at the end, while the scene's
 * Animation component is shared and is emptied of clips after sampling. Script fields are reached
 * through a table of callbacks that present a plain struct as a managed instance.
 */
#include "Runtime/Animation/Clips/Tests/Fuzz/AnimationClipFuzzTarget.h"

#include <cmath>

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/Material.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Animation/Legacy/Tests/Fuzz/LegacyAnimationFuzzSetup.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// Built once from a default clip and reused by each input that selects the type tree reader.
TypeTree* gClipFuzzTree = nullptr;

// The hierarchy a read clip binds against: a renderer with two materials on the root, a
// skinned renderer with two blend shapes on "Body", and a script stand-in on "Body/Lamp"
// whose managed instance holds a float and a bool (any script reference selects it).
struct ClipFuzzScene
{
    GameObject* root = nullptr;
    Animation* animation = nullptr;
    Object* script = nullptr;
};
ClipFuzzScene gClipFuzzScene;
// The 16 header bytes put glow at offset 16 and lit at offset 20, so neither field sits at the
// start of the instance.
struct ClipFuzzInstance
{
    uint8_t header[16] = {};
    float glow = 0.0f;
    uint8_t lit = 0;
};
ClipFuzzInstance gClipFuzzInstance;

// The script is null until BuildClipFuzzScene adds it, and the callbacks are installed before
// that, hence the first test. Other game objects get null, so only "Body/Lamp" appears to have a
// script.
Object* ClipFuzzScriptComponent(GameObject& gameObject, int32_t)
{
    return gClipFuzzScene.script != nullptr && &static_cast<Component*>(gClipFuzzScene.script)->GetGameObject() == &gameObject
               ? gClipFuzzScene.script
               : nullptr;
}
void* ClipFuzzScriptInstance(Object&)
{
    return &gClipFuzzInstance;
}
// The instance's address serves as the class identity: it is non-null and the same on each call.
const void* ClipFuzzScriptClass(Object&)
{
    return &gClipFuzzInstance;
}
// Describes the instance by transferring its real fields. The range start and the field references
// must come from the same object, since the distance between them (16 for glow, 20 for lit) is
// where the values live.
void ClipFuzzScriptLayout(Object& component, TypeTree& tree)
{
    tree.Reset();
    TypeTreeBuildTransfer transfer(tree, 0, tree.GetMemoryLabel());
    transfer.SetScriptRange(&gClipFuzzInstance, sizeof(gClipFuzzInstance));
    transfer.BeginTransfer("Base", "MonoBehaviour", nullptr, 0);
    transfer.Transfer(gClipFuzzInstance.glow, "glow");
    transfer.Transfer(gClipFuzzInstance.lit, "lit");
    transfer.EndTransfer();
}
// The entries are positional: the four functions fill the first four slots and the remaining three
// stay null. The table has static storage because its address is handed to the engine.
const ScriptBindingSupport kClipFuzzScriptSupport = {&ClipFuzzScriptComponent, &ClipFuzzScriptInstance,
                                                     &ClipFuzzScriptClass,     &ClipFuzzScriptLayout,
                                                     nullptr,                  nullptr,
                                                     nullptr};

GameObject* ClipFuzzChild(const char* name, GameObject& parent)
{
    GameObject* go = CreateGameObject(name, "Transform", nullptr);
    static_cast<Transform*>(go->GetTransform())->SetParent(static_cast<Transform*>(parent.GetTransform()), false);
    return go;
}

void BuildClipFuzzScene()
{
    gClipFuzzScene.root = CreateGameObject("root", "Transform", "MeshRenderer", "Animation", nullptr);
    MeshRenderer* renderer = gClipFuzzScene.root->QueryComponent<MeshRenderer>();
    // The slots must exist before the loop fills indices 0 and 1.
    renderer->SetMaterialCount(2);
    for (int32_t i = 0; i < 2; ++i)
        renderer->SetMaterial(i, PPtr<Material>(Material::CreateMaterial(nullptr, 0)));
    GameObject* body = ClipFuzzChild("Body", *gClipFuzzScene.root);
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(Mesh::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The channels are named before the mesh reaches the skinned renderer, so the blend shapes are
    // there from the moment it is assigned.
    for (const char* name : {"smile", "blink"})
    {
        MeshBlendShapeChannel channel;
        channel.name.SetText(name, kMemString);
        mesh->GetBlendShapeData().channels.push_back(channel);
    }
    EngineString error;
    SkinnedMeshRenderer* skin =
        static_cast<SkinnedMeshRenderer*>(AddComponent(*body, SkinnedMeshRenderer::kClassID, nullptr, &error));
    if (skin != nullptr)
        skin->SetMesh(mesh);
    GameObject* lamp = ClipFuzzChild("Lamp", *body);
    // A MeshRenderer plays the script's part here. What makes it one is ClipFuzzScriptComponent
    // returning it, not its class.
    gClipFuzzScene.script = AddComponent(*lamp, MeshRenderer::kClassID, nullptr, &error);
    gClipFuzzScene.animation = gClipFuzzScene.root->QueryComponent<Animation>();
}

// Binds the clip as a legacy clip of the scene's component and samples it at a few times.
void BindAndSampleFuzzClip(AnimationClip& clip, float start, float stop)
{
    Animation* animation = gClipFuzzScene.animation;
    clip.SetLegacy(true);
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(&clip));
    animation->SetClips(clips);
    if (AnimationState* state = animation->GetStateAtIndex(0))
    {
        state->SetEnabled(true);
        state->SetWeight(1.0f);
        for (const float t : {start, (start + stop) * 0.5f, stop})
        {
            // A range read from arbitrary bytes can be infinite or NaN, and the midpoint of two
            // finite ends can overflow, so such times are replaced by 0.
            state->SetTime(std::isfinite(t) ? t : 0.0f);
            animation->ApplyStates();
        }
    }
    // The next clip gets states and bindings of its own.
    dynamic_array<PPtr<AnimationClip>> none(kMemTempAlloc);
    // Must happen before the caller destroys the clip, as the component outlives it.
    animation->SetClips(none);
}

AnimationClip* NewFuzzClip()
{
    return static_cast<AnimationClip*>(
        CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

void AnimationClipFuzzInitialize()
{
    PrepareEngineForFuzzing();
    StartLegacyAnimationFuzzObjectModel();
    SetScriptBindingSupport(&kClipFuzzScriptSupport);
    BuildClipFuzzScene();
    // This clip exists only to describe its fields; the tree stays after it is destroyed.
    AnimationClip* clip = NewFuzzClip();
    gClipFuzzTree = new TypeTree();
    BuildObjectTypeTree(*clip, *gClipFuzzTree, 0);
    DestroyObject(clip);
}

// The first byte picks the reader and the rest is field data, so a one-byte input still reads a
// clip from an empty buffer.
int AnimationClipFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t reader = data[0];
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    AnimationClip* clip = NewFuzzClip();
    // Bit 1 is tested first and wins over bit 0: 0 gives the plain stream, 1 the swapped stream,
    // and both 2 and 3 the type tree. Higher bits are ignored, so 4 reads like 0.
    if ((reader & 2) != 0)
        ReadFieldsWithTree(*clip, *gClipFuzzTree, bytes);
    else if ((reader & 1) != 0)
        ReadFields<SwappedStreamReadTransfer>(*clip, bytes);
    else
        ReadFields<StreamReadTransfer>(*clip, bytes);
    clip->AwakeAfterLoad(0);
    const std::pair<float, float> range = clip->GetRange();
    (void)clip->GetApparentSpeed();
    (void)clip->IsHumanMotion();
    (void)clip->IsLooping();
    const float middle = (range.first + range.second) * 0.5f;
    for (ClipQuaternionCurve& curve : clip->GetRotationCurves())
        (void)curve.curve.Evaluate(middle);
    for (ClipVector3Curve& curve : clip->GetPositionCurves())
        (void)curve.curve.Evaluate(middle);
    for (ClipFloatCurve& curve : clip->GetFloatCurves())
        (void)curve.curve.Evaluate(middle);
    if (const ClipMuscleConstant* constant = clip->GetMuscleClip())
    {
        // Walk what the animator reads of the blob.
        float sum = 0.0f;
        if (const Clip* curves = constant->m_Clip.Get())
        {
            for (const float value : curves->m_ConstantClip.data)
                sum += value;
            if (const ValueArrayConstant* values = curves->m_Binding.Get())
            {
                for (const ValueConstant& value : values->m_ValueArray)
                    sum += static_cast<float>(value.m_Index);
            }
        }
        for (const ValueDelta& delta : constant->m_ValueArrayDelta)
            sum += delta.m_Start;
        (void)sum;
    }
    BindAndSampleFuzzClip(*clip, range.first, range.second);
    dynamic_array<int32_t> selected(kMemTempAlloc);
    clip->SelectAnimationEvents(false, range.second, range.first, selected);
    clip->SelectAnimationEvents(true, range.first, range.second, selected);
    // Writing comes last, so it covers the clip as waking and sampling left it, with the legacy
    // flag set.
    WriteFields(*clip);
    DestroyObject(clip);
    return 0;
}
