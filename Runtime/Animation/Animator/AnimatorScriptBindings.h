#pragma once

// The internal calls of the managed TalvoEngine.Animator and the animation module's cache
// of the managed classes its native code creates or checks.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

// In this order; the required ones log "Unable to find type" when the engine assembly
// lacks them.
struct AnimationScriptingClasses
{
    ScriptingClassRef animationEvent = nullptr;         // required
    ScriptingClassRef animationState = nullptr;         // optional
    ScriptingClassRef animator = nullptr;               // optional
    ScriptingClassRef animatorClipInfo = nullptr;       // optional
    ScriptingClassRef animatorStateInfo = nullptr;      // required
    ScriptingClassRef animatorTransitionInfo = nullptr; // required
    ScriptingClassRef animatorControllerPlayable = nullptr; // optional
    ScriptingClassRef humanBone = nullptr;              // required
    ScriptingClassRef skeletonBone = nullptr;           // required
};

// Built on first use; rebuilt after the assemblies load again and freed when they go
// (through the scripting class-cache callbacks, registered at the first build).
const AnimationScriptingClasses& GetAnimationScriptingClasses();
// The current record without building one (null before the first build).
const AnimationScriptingClasses* FindAnimationScriptingClasses();

ScriptingObjectRef Animator_Get_runtimeAnimatorController(ScriptingObjectRef self);
int32_t Animator_CUSTOM_StringToHash(ScriptingStringRef name);
void Animator_CUSTOM_SetTriggerString(ScriptingObjectRef self, ScriptingStringRef name);
void Animator_CUSTOM_ResetTriggerString(ScriptingObjectRef self, ScriptingStringRef name);
