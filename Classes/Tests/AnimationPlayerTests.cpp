// Legacy animation on the player's start-up path: the animation module and the Animation
// class come up through the start-up lists, the composition root installs the event
// invoker, and the player loop's animation step moves an animated transform.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "Classes/PlayerServices.h"
#include "Classes/PlayerStartup.h"
#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Animation/Legacy/AnimationEventInvoker.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Startup/RegistrationLists.h"

namespace
{
// Scans the registration list linearly for an exact, case-sensitive match of the full
// "Namespace.Class::Method" text. An empty list gives false, so a true result also shows that
// something has filled the list by the time of the call.
bool HasInternalCall(const char* name)
{
    for (const InternalCallRegistration& call : GetInternalCallRegistrations())
    {
        if (std::strcmp(call.name, name) == 0)
            return true;
    }
    return false;
}

// x runs from 1 to 5 over one second and holds 5 after it.
AnimationClip* SlideClip()
{
    // The cast is unchecked; it holds because the class ID asked for is AnimationClip's own.
    auto* clip = static_cast<AnimationClip*>(
        CreateObjectOfClass(AnimationClip::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    // The test plays the clip by this name, so it must stay the same as the string given to Play.
    clip->SetName("slide");
    clip->SetLegacy(true);
    clip->SetWrapMode(8);
    ClipVector3Curve position;
    // Both keys carry slope 4, which is (5 - 1) / 1 s, so the curve between them is a straight
    // line: at 0.25 s x is 2, at 0.5 s it is 3. With no overshoot, x stays between 1 and 5 at
    // whatever time the test samples it.
    position.curve.GetKeys().push_back(Vector3Keyframe(0.0f, Vector3f(1, 0, 0), Vector3f(4, 0, 0), Vector3f(4, 0, 0)));
    position.curve.GetKeys().push_back(Vector3Keyframe(1.0f, Vector3f(5, 0, 0), Vector3f(4, 0, 0), Vector3f(4, 0, 0)));
    // The list receives a copy, so both keys have to be in the curve before this point.
    clip->GetPositionCurves().push_back(position);
    // Comes last, when the name, flags and curve are already set.
    clip->AwakeAfterLoad(kAwakeFromLoadCreatedFromCode);
    return clip;
}
} // namespace

// The transform starts at x = 9, outside the curve's 1 to 5, so an x inside that range after five
// loops shows that the animation step wrote it. A range is checked rather than one value because
// the test does not fix the frame time.
TEST(AnimationPlayerDeathTest, TheLoopAnimatesATransformThroughTheStartUpPath)
{
    // The body runs in a child process, which keeps start-up state out of the other tests. It
    // exits with 0 even when a check is false; the verdict is the printed flags. The pattern is
    // anchored at both ends, so any further output on stderr fails the test too. _exit does not
    // flush stdio, hence the fflush before it.
    EXPECT_EXIT(
        {
            InstallPlayerServices();
            SetGfxDeviceBackEnds(GfxDeviceBackEnds());
            PlayerInitializeRuntime();
            GetEngineStartupHooks().createGraphicsDevice();
            const bool module = GetIAnimation() != nullptr && GetAnimationBindingCache() != nullptr;
            const bool hook = GetPlayerLoopHooks().animationStep == &Animation::UpdateScheduler;
            const bool invoker = GetAnimationEventInvoker() == &InvokeAnimationEventOnScripts;
            const bool calls = HasInternalCall("TalvoEngine.Animation::Play") &&
                               HasInternalCall("TalvoEngine.Animation::get_isPlaying") &&
                               HasInternalCall("TalvoEngine.Animation::GetStateCount");

            AnimationClip* clip = SlideClip();
            GameObject* go = CreateGameObject("panel", "Transform", "Animation", nullptr);
            auto* animation = static_cast<Animation*>(go->FindComponentOfClass(Animation::kClassID));
            dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
            clips.push_back(PPtr<AnimationClip>(clip));
            animation->SetClips(clips);
            Transform* transform = static_cast<Transform*>(go->GetTransform());
            transform->SetLocalPosition(Vector3f(9, 9, 9));
            animation->Play("slide", kStopSameLayer);
            const bool listed = animation->GetSchedulerList() == 0;
            for (int frame = 0; frame < 5; ++frame)
                PlayerLoop();
            const float x = transform->GetLocalPosition().x;
            const bool animated = x >= 1.0f && x <= 5.0f;
            std::fprintf(stderr, "module=%d hook=%d invoker=%d calls=%d listed=%d animated=%d playing=%d\n", module,
                         hook, invoker, calls, listed, animated, animation->IsPlaying());
            RemovePlayerServices();
            std::fprintf(stderr, "invoker after=%d\n", GetAnimationEventInvoker() != nullptr);
            std::fflush(nullptr);
            _exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^module=1 hook=1 invoker=1 calls=1 listed=1 animated=1 playing=1\ninvoker after=0\n$");
}
