/*
 * Turns arbitrary bytes into stored Animator, controller or avatar fields and drives the resulting
 * object through load, use and writing. The initializer brings up the engine and builds the type
 * trees, which stay in file-level pointers and are shared by later inputs, so it has to run first.
 * Each input then creates a fresh object, reads it with the chosen reader, wakes it, writes it
 * back and destroys it. The seed maker writes hand-built objects into byte vectors with a choice
 * byte in front, and it too creates engine objects, so it needs the engine set up.
 */
#include "Runtime/Animation/Animator/Tests/Fuzz/AnimatorDataFuzzTarget.h"

#include <algorithm>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Animator/StateMachineBehaviours.h"
#include "Runtime/Animation/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/Animator/Tests/OlderAnimatorFields.h"
#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/Tests/ObjectFieldsTestSupport.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

namespace
{
// Null until AnimatorDataFuzzInitialize fills them. The input function dereferences the tree of
// the chosen object even when the reader is a plain stream, so no input may come before that.
TypeTree* gAnimatorTree = nullptr;
TypeTree* gOldAnimatorTree = nullptr;
TypeTree* gControllerTree = nullptr;
TypeTree* gAvatarTree = nullptr;

// The caller owns the result and has to destroy it or attach it to a game object that is
// destroyed.
Object* NewAnimatorFuzzObject(int32_t classID)
{
    return CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
}

// Takes the layout from a throwaway live object, which can go as soon as the tree is built. The
// caller owns the tree.
TypeTree* AnimatorFuzzTreeOf(int32_t classID)
{
    Object* object = NewAnimatorFuzzObject(classID);
    TypeTree* tree = new TypeTree();
    BuildObjectTypeTree(*object, *tree, 0);
    DestroyObject(object);
    return tree;
}

// The values equal the remainders of the choice byte divided by 3, so a further kind needs a
// larger divisor in AnimatorDataFuzzOneInput and its own branch there.
enum AnimatorFuzzObject : uint8_t
{
    kFuzzAnimator = 0,
    kFuzzController = 1,
    kFuzzAvatar = 2,
};

// Reads the bytes into the object with the reader the choice names.
void ReadAnimatorFuzzFields(Object& object, uint8_t reader, const TypeTree& tree, const dynamic_array<uint8_t>& bytes)
{
    // Readers 2 and 3 both end in the tree reader. They differ only for an Animator, where the
    // caller passes the older tree for 3.
    if (reader == 0)
        ReadFields<StreamReadTransfer>(object, bytes);
    else if (reader == 1)
        ReadFields<SwappedStreamReadTransfer>(object, bytes);
    else
        ReadFieldsWithTree(object, tree, bytes);
}

// Takes over the animator: it becomes a component of the root and goes with the hierarchy at the
// end, so the caller must not destroy or use it afterwards.
void WakeAnimator(Animator& animator)
{
    GameObject* root = CreateGameObject("fuzzed", "Transform", nullptr);
    GameObject* child = CreateGameObject("Arm", "Transform", nullptr);
    static_cast<Transform*>(child->GetTransform())->SetParent(static_cast<Transform*>(root->GetTransform()), false);
    // Attached before the wake-up, so that waking and updating find a game object with a child
    // beneath it.
    root->AddComponentInternal(&animator);
    animator.AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    animator.UpdateAnimator(kAnimatorStateMachineStep | kAnimatorEvaluateStep, true);
    animator.SetTrigger(0);
    // The written bytes are dropped; the call is there to run the writer on the state left by the
    // updates.
    WriteFields(animator);
    DestroyGameObjectHierarchy(*root);
}
} // namespace

void AnimatorDataFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    animator_test::RegisterAnimatorSceneClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    InitializeEngineClasses();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    CreateAnimationBindingCache();
    // The trees come after the class setup because building them creates real objects of these
    // classes.
    gAnimatorTree = AnimatorFuzzTreeOf(Animator::kClassID);
    gControllerTree = AnimatorFuzzTreeOf(PelorinController::kClassID);
    gAvatarTree = AnimatorFuzzTreeOf(Avatar::kClassID);
    gOldAnimatorTree = new TypeTree();
    animator_test::OlderAnimatorFields layout;
    // Only the tree is wanted here, hence no byte buffer. The seed maker passes the same default
    // layout and the same 2, so its bytes fit this tree.
    animator_test::BuildOlderAnimatorFields(layout, 2, *gOldAnimatorTree, nullptr);
}

int AnimatorDataFuzzOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no choice byte to read. An input of one byte goes on, with an empty field
    // array.
    if (size < 1)
        return 0;
    // For example, 12 gives 12 % 3 = 0 and (12 >> 2) % 4 = 3, an Animator read with the older
    // tree; 5 gives 2 and 1, an avatar read byte-swapped.
    const uint8_t which = static_cast<uint8_t>(data[0] % 3);
    const uint8_t reader = static_cast<uint8_t>((data[0] >> 2) % 4);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data + 1, data + size);
    if (which == kFuzzAnimator)
    {
        auto* animator = static_cast<Animator*>(NewAnimatorFuzzObject(Animator::kClassID));
        ReadAnimatorFuzzFields(*animator, reader, reader == 3 ? *gOldAnimatorTree : *gAnimatorTree, bytes);
        WakeAnimator(*animator);
        return 0;
    }
    Object* asset = NewAnimatorFuzzObject(which == kFuzzController ? PelorinController::kClassID : Avatar::kClassID);
    ReadAnimatorFuzzFields(*asset, reader, which == kFuzzController ? *gControllerTree : *gAvatarTree, bytes);
    asset->AwakeAfterLoad(0);
    if (which == kFuzzController)
    {
        // The map the load kept is looked up the way the dispatch does.
        const StateMachineBehaviourMap map = static_cast<PelorinController*>(asset)->GetStateMachineBehaviourMap();
        const size_t behaviours = static_cast<PelorinController*>(asset)->GetStateMachineBehaviours().size();
        for (uint32_t r = 0; r < map.rangeCount; ++r)
        {
            // Looked up by state and layer rather than taken from ranges[r], so the check below
            // covers the span a lookup really returns. An index at or past the behaviour count
            // traps, which ends the run as a crash.
            const BehaviourSpan span = FindBehaviourRange(map, map.ranges[r].stateID, map.ranges[r].layerIndex);
            for (uint32_t i = 0; i < span.count; ++i)
                if (map.indices[span.start + i] >= behaviours)
                    __builtin_trap();
        }
    }
    WriteFields(*asset);
    DestroyObject(asset);
    return 0;
}

std::vector<std::vector<uint8_t>> MakeAnimatorDataFuzzSeeds()
{
    std::vector<std::vector<uint8_t>> seeds;
    // Puts the choice byte in front of the fields, the same split AnimatorDataFuzzOneInput undoes.
    auto seed = [&](uint8_t choice, const dynamic_array<uint8_t>& fields)
    {
        std::vector<uint8_t> input{choice};
        input.insert(input.end(), fields.begin(), fields.end());
        seeds.push_back(std::move(input));
    };
    auto* animator = static_cast<Animator*>(NewAnimatorFuzzObject(Animator::kClassID));
    animator->SetStoredFields(nullptr, nullptr, kAnimatorCullUpdateTransforms, kAnimatorUpdateUnscaledTime, true, true);
    const dynamic_array<uint8_t> animatorFields = WriteFields(*animator);
    seed(kFuzzAnimator, animatorFields);
    seed(static_cast<uint8_t>(kFuzzAnimator | (2 << 2)), animatorFields);
    DestroyObject(animator);
    animator_test::OlderAnimatorFields layout;
    TypeTree olderTree;
    dynamic_array<uint8_t> older(kMemTempAlloc);
    animator_test::BuildOlderAnimatorFields(layout, 2, olderTree, &older);
    seed(static_cast<uint8_t>(kFuzzAnimator | (3 << 2)), older);

    auto* controller = static_cast<PelorinController*>(NewAnimatorFuzzObject(PelorinController::kClassID));
    animator_test::ControllerSpec spec;
    spec.parameters = {animator_test::Parameter("Go", pelorin::kValueTrigger), animator_test::Parameter("Blend", pelorin::kValueFloat)};
    spec.states = {animator_test::ClipState("Idle", 0), animator_test::BlendState("Move", "Blend", {0, 1}, {0.0f, 1.0f})};
    // State 0 (Idle) goes to state 1 (Move) on the trigger Go, so the image holds a transition,
    // both parameter types and a blend state.
    spec.transitions = {animator_test::TriggerTransition(0, 1, "Go", 0.25f)};
    const std::vector<uint8_t> image = animator_test::BuildControllerImage(spec);
    controller->SetControllerImage(image.data(), image.size());
    const dynamic_array<uint8_t> controllerFields = WriteFields(*controller);
    seed(kFuzzController, controllerFields);
    seed(static_cast<uint8_t>(kFuzzController | (2 << 2)), controllerFields);
    // With behaviours on both states (the controller stands in for the behaviour objects):
    // a map the load keeps, in both readers.
    dynamic_array<PPtr<Object>> behaviours(kMemTempAlloc);
    behaviours.push_back(PPtr<Object>(controller));
    behaviours.push_back(PPtr<Object>(controller));
    dynamic_array<StateMachineBehaviourRange> ranges(kMemTempAlloc);
    for (const char* state : {"Base Layer.Idle", "Base Layer.Move"})
    {
        StateMachineBehaviourRange range;
        range.stateID = pelorin::NameHash(state);
        // The size before the push is the range's own slot in the index list: 0 for Idle, 1 for
        // Move.
        range.startIndex = static_cast<uint32_t>(ranges.size());
        range.count = 1;
        ranges.push_back(range);
    }
    // Orders the ranges by state hash. Each keeps the startIndex it was given, so whichever hash
    // is smaller, a state still reaches its own index.
    std::sort(ranges.begin(), ranges.end(),
              [](const StateMachineBehaviourRange& a, const StateMachineBehaviourRange& b) { return a.stateID < b.stateID; });
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    // Crossed on purpose of the indirection: Idle's slot 0 names behaviour 1 and Move's slot 1
    // names behaviour 0, both below the count of 2.
    indices.push_back(1);
    indices.push_back(0);
    controller->SetStateMachineBehaviours(behaviours, ranges, indices);
    const dynamic_array<uint8_t> withBehaviours = WriteFields(*controller);
    seed(kFuzzController, withBehaviours);
    seed(static_cast<uint8_t>(kFuzzController | (2 << 2)), withBehaviours);
    DestroyObject(controller);

    auto* avatar = static_cast<Avatar*>(NewAnimatorFuzzObject(Avatar::kClassID));
    const std::vector<uint8_t> avatarImage = animator_test::BuildGenericAvatarImage({"", "Arm"}, {}, 1);
    avatar->SetAvatarImage(avatarImage.data(), avatarImage.size());
    const dynamic_array<uint8_t> avatarFields = WriteFields(*avatar);
    seed(kFuzzAvatar, avatarFields);
    seed(static_cast<uint8_t>(kFuzzAvatar | (2 << 2)), avatarFields);
    DestroyObject(avatar);
    return seeds;
}
