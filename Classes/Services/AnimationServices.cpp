#include "Classes/Services/AnimationServices.h"

#include "Runtime/Animation/Clips/AnimationBinding.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Legacy/AnimationEventInvoker.h"
#include "Runtime/Animation/Pelorin/ClipMuscle.h"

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
