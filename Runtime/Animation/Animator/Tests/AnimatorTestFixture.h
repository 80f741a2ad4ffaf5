/*
 * Builds small Animator scenes and steps them frame by frame for the tests. A test makes objects,
 * puts clips and a controller spec into a controller, gives that to an Animator, calls Frame and
 * reads the transforms back. The builders are static and keep no state, so a test with another
 * base can use them too; the fixture adds the world they need. Set-up and tear-down mirror each
 * other: the objects go first, then the director's queues, then the tables the objects relied on.
 */
#pragma once

// The object model with transforms, clips, the director and the Animator's classes, the
// animation binding cache and the message tables; frames driven through the director's
// own time advance and phases.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <string>
#include <vector>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Director/DirectorPlayer.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Tests/BehaviourTestSupport.h"
#include "Runtime/Scene/Transform.h"

namespace animator_test
{
// What the Animator tests build their scenes with, whichever world they run in.
struct AnimatorBuilders
{
    static Transform* Tr(GameObject* go) { return static_cast<Transform*>(go->GetTransform()); }

    // A transform's local position and rotation appended as bits (for bit-equal comparisons).
    static void AppendLocalBits(const Transform& t, std::vector<uint32_t>& bits)
    {
        // Position x, y, z and then rotation x, y, z, w: seven words for each transform, so 200
        // arms give 1400. Callers index into the result by this stride.
        const float values[7] = {t.GetLocalPosition().x, t.GetLocalPosition().y, t.GetLocalPosition().z,
                                 t.GetLocalRotation().x, t.GetLocalRotation().y, t.GetLocalRotation().z,
                                 t.GetLocalRotation().w};
        for (float value : values)
        {
            uint32_t word;
            // Comparing words is stricter than comparing floats: 0 and -0 differ, and a NaN equals
            // itself when its bits do.
            std::memcpy(&word, &value, sizeof(word));
            bits.push_back(word);
        }
    }

    static GameObject* MakeObject(const char* name, GameObject* parent = nullptr)
    {
        GameObject* go = CreateGameObject(name, "Transform", nullptr);
        if (parent != nullptr)
            Tr(go)->SetParent(Tr(parent), false);
        return go;
    }

    static Animator* AddAnimator(GameObject* go)
    {
        return static_cast<Animator*>(AddComponent(*go, Animator::kClassID, nullptr, nullptr));
    }

    // At the default rate of one frame a second, a curve's frames are its values at 0 s, 1 s, 2 s
    // and so on.
    static AnimationClip* MakeClip(const char* name, const std::vector<CurveSpec>& curves, float sampleRate = 1.0f,
                                   bool loop = true)
    {
        auto* clip = static_cast<AnimationClip*>(
            CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName(name);
        SetDenseMuscleClip(*clip, curves, sampleRate, loop);
        return clip;
    }

    static PelorinController* MakeController(const ControllerSpec& spec, const std::vector<AnimationClip*>& clips)
    {
        auto* controller = static_cast<PelorinController*>(
            CreateObjectOfClass(PelorinController::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        controller->SetName("Controller");
        // The order of this list matters: the clip indices in the spec's states count along it.
        dynamic_array<PPtr<AnimationClip>> list(kMemTempAlloc);
        for (AnimationClip* clip : clips)
            list.push_back(PPtr<AnimationClip>(clip));
        controller->SetAnimationClips(list);
        const std::vector<uint8_t> image = BuildControllerImage(spec);
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value. A
        // rejected image therefore fails the test but still returns the controller.
        EXPECT_TRUE(controller->SetControllerImage(image.data(), image.size()));
        return controller;
    }

    // One frame of dt seconds through the director: time, the state-machine phase, the
    // evaluate-and-write phase.
    static void Frame(float dt, bool physics = false)
    {
        DirectorManager& manager = *GetDirectorManagerPtr();
        if (physics)
        {
            // A physics frame advances fixed time only. It returns before the game-time phases, so
            // an Animator driven by those does not move in it.
            manager.AdvanceFixedTime(dt, 1.0f);
            manager.ProcessPhase(kDirectorFixedStep);
            manager.ProcessPhase(kDirectorFixedStepEnd);
            return;
        }
        manager.AdvanceGameTime(dt, dt, 1.0f);
        // The state machines have to step before the later phase evaluates and writes; in the
        // other order a frame would write the state of the frame before.
        manager.ProcessPhase(kDirectorAfterCoroutines);
        manager.ProcessPhase(kDirectorAfterLegacyAnimation);
    }
};

class AnimatorFixture : public behaviour_test::BehaviourTest, public AnimatorBuilders
{
protected:
    void RegisterExtraClasses() override
    {
        RegisterAnimatorSceneClasses();
        // Test classes come last, when the scene classes are already registered.
        RegisterMoreClasses();
    }

    void SetUp() override
    {
        GetMemoryManager().ThreadInitialize();
        BehaviourTest::SetUp();
        CreateAnimationBindingCache();
        pelorin::clip::BuildMuscleCurveNameTable();
    }

    void TearDown() override
    {
        // Instance IDs are gathered instead of pointers, because destroying a game object takes
        // its components and children with it, and pointers to those would dangle later in the
        // loop.
        dynamic_array<int32_t> ids(kMemTempAlloc);
        FindLoadedInstanceIDsOfClass(kClassIDObject, ids, false);
        for (int32_t id : ids)
            DestroyObjectByInstanceID(id);
        // Drained after the objects are gone and before the base tear-down, so that nothing queued
        // for them is carried further. There may be no manager at all.
        if (DirectorManager* manager = GetDirectorManagerPtr())
            manager->DrainQueues();
        pelorin::clip::ClearMuscleCurveNameTable();
        DestroyAnimationBindingCache();
        BehaviourTest::TearDown();
    }

    // An empty hook rather than a pure one, so tests without classes of their own can use the
    // fixture as it is.
    virtual void RegisterMoreClasses() {}
};
} // namespace animator_test
