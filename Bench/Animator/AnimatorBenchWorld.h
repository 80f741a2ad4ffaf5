#pragma once

// The object model with the Animator's classes, the director and the binding cache, made
// once for every benchmark of the program.

#include "Runtime/Animation/Animator/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"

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
