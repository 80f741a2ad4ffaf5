#include "Classes/Services/AnimationServices.h"

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Legacy/AnimationEventInvoker.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"
#include "Runtime/Core/Modules/PlayerLoopHooks.h"

// The director advances graph time and processes its players at the loop's nine director
// points: time after the time manager's update and at each fixed step's start, then one
// phase after FixedUpdate, after the fixed step, after Update, after the coroutines, after
// the legacy animation, after LateUpdate and before rendering.
static void ConnectDirectorFrameHooks(bool install)
{
    const DirectorFrameHooks& director = GetDirectorFrameHooks();
    PlayerLoopHooks& hooks = GetPlayerLoopHooks();
    hooks.directorPrepareFrame = install ? director.advanceGameTime : nullptr;
    hooks.directorFixedStep = install ? director.advanceFixedTime : nullptr;
    hooks.directorFixedUpdate = install ? director.phase[kDirectorFixedStep] : nullptr;
    hooks.directorAfterFixedStep = install ? director.phase[kDirectorFixedStepEnd] : nullptr;
    hooks.directorUpdate = install ? director.phase[kDirectorAfterUpdate] : nullptr;
    hooks.directorAnimationBegin = install ? director.phase[kDirectorAfterCoroutines] : nullptr;
    hooks.directorAnimationEnd = install ? director.phase[kDirectorAfterLegacyAnimation] : nullptr;
    hooks.directorLateUpdate = install ? director.phase[kDirectorAfterLateUpdate] : nullptr;
    hooks.directorAfterMessages = install ? director.phase[kDirectorBeforeRender] : nullptr;
}

void InstallDirectorFrameHooks()
{
    ConnectDirectorFrameHooks(true);
}

void RemoveDirectorFrameHooks()
{
    ConnectDirectorFrameHooks(false);
}

void InstallAnimationServices()
{
    // Animation events call their methods on the animated game object's scripts.
    SetAnimationEventInvoker(&InvokeAnimationEventOnScripts);
    // Animator curves named after muscle-curve slots bind as human curves.
    SetHumanCurveIndexFunction(&pelorin::clip::FindMuscleCurveSlot);
}

void RemoveAnimationServices()
{
    SetAnimationEventInvoker(nullptr);
    SetHumanCurveIndexFunction(nullptr);
}
