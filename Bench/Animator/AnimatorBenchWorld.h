#pragma once

// The object model with the Animator's classes, the director and the binding cache, made
// once for every benchmark of the program; one director frame; and the scope in which a
// benchmark steps only its own Animators.

#include <algorithm>
#include <vector>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"

constexpr float kAnimatorBenchDeltaTime = 1.0f / 60.0f;

inline void StartAnimatorBenchWorld()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    InitializeObjectModel();
    RegisterGameObjectClasses();
    RegisterBehaviourClassCallbacks();
    RegisterDelayedCallManagerClass();
    animator_test::RegisterAnimatorSceneClasses();
    InitializeEngineClasses();
    RegisterMessageDefinitions();
    CreateMessageDispatchTable();
    RunClassInitCallbacks();
    BuildMessageDispatchTable();
    FillManagerTableClassIDs();
    CreateAnimationBindingCache();
    pelorin::clip::BuildMuscleCurveNameTable();
}

// One director frame: the time advance, the state-machine step and the evaluate step.
inline void StepDirectorFrame()
{
    DirectorManager& manager = *GetDirectorManagerPtr();
    manager.AdvanceGameTime(kAnimatorBenchDeltaTime, kAnimatorBenchDeltaTime, 1.0f);
    manager.ProcessPhase(kDirectorAfterCoroutines);
    manager.ProcessPhase(kDirectorAfterLegacyAnimation);
}

// For one run of a benchmark that steps the director: its own Animators enabled and every
// other one disabled, each put back as it was when the scope ends. A director frame steps
// every enabled Animator, so without this a benchmark would also step the Animators of
// whichever benchmarks ran before it, and its figure would depend on the order. One frame
// is stepped before the run, so that the bindings the switch makes and drops are not timed.
class OnlyTheseAnimators
{
public:
    explicit OnlyTheseAnimators(const std::vector<Animator*>& own)
    {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        FindLoadedInstanceIDsOfClass(Animator::kClassID, ids, false);
        std::vector<Animator*> all;
        for (int32_t id : ids)
            all.push_back(static_cast<Animator*>(FindObjectInMap(id)));
        for (Animator* animator : own)
            if (!animator->GetEnabled())
            {
                animator->SetEnabled(true);
                m_Enabled.push_back(animator);
            }
        for (Animator* animator : all)
            if (animator->GetEnabled() && std::find(own.begin(), own.end(), animator) == own.end())
            {
                animator->SetEnabled(false);
                m_Disabled.push_back(animator);
            }
        StepDirectorFrame();
    }
    ~OnlyTheseAnimators()
    {
        for (Animator* animator : m_Enabled)
            animator->SetEnabled(false);
        for (Animator* animator : m_Disabled)
            animator->SetEnabled(true);
    }
    OnlyTheseAnimators(const OnlyTheseAnimators&) = delete;
    OnlyTheseAnimators& operator=(const OnlyTheseAnimators&) = delete;

private:
    std::vector<Animator*> m_Enabled;
    std::vector<Animator*> m_Disabled;
};
