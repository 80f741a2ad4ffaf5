/*
 * Serves the managed Animator's internal calls and keeps one heap record of the managed animation
 * classes that native code looks up. The first request for the record builds it and registers a
 * build and release pair with the scripting class cache, which then drives the same two functions
 * when assemblies load or go. The trigger calls take a name from script, turn it into a UTF-8 copy
 * and a hash, hand the hash to the native animator and turn the result code into a warning naming
 * that text.
 */
#include "Runtime/Animation/Animator/AnimatorScriptBindings.h"

#include <new>

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/RuntimeAnimatorController.h"
#include "Runtime/Animation/Pelorin/NameHash.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingClassCache.h"
#include "Runtime/Scripting/ScriptingLog.h"
#include "Runtime/Scripting/ScriptingLookup.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
AnimationScriptingClasses* g_AnimationClasses = nullptr;
constexpr const char kAnimationEngineAssembly[] = "TalvoEngine.dll";

// Runs both on first use and as the class cache's build callback, so it must cope with a record
// that already exists: that one is refilled in place and its address stays the same.
void BuildAnimationScriptingClasses()
{
    if (g_AnimationClasses == nullptr)
    {
        void* memory = AllocateLabelled(sizeof(AnimationScriptingClasses), 16, kMemScriptManager, kAllocateOptionNone,
                                        __FILE__, __LINE__);
        g_AnimationClasses = new (memory) AnimationScriptingClasses();
    }
    AnimationScriptingClasses& classes = *g_AnimationClasses;
    const char* assembly = kAnimationEngineAssembly;
    classes.animationEvent = RequireScriptingClass(assembly, "TalvoEngine", "AnimationEvent");
    classes.animationState = FindScriptingClass(assembly, "TalvoEngine", "AnimationState");
    classes.animator = FindScriptingClass(assembly, "TalvoEngine", "Animator");
    classes.animatorClipInfo = FindScriptingClass(assembly, "TalvoEngine", "AnimatorClipInfo");
    classes.animatorStateInfo = RequireScriptingClass(assembly, "TalvoEngine", "AnimatorStateInfo");
    classes.animatorTransitionInfo = RequireScriptingClass(assembly, "TalvoEngine", "AnimatorTransitionInfo");
    classes.animatorControllerPlayable =
        FindScriptingClass(assembly, "TalvoEngine.Experimental.Director", "AnimatorControllerPlayable");
    classes.humanBone = RequireScriptingClass(assembly, "TalvoEngine", "HumanBone");
    classes.skeletonBone = RequireScriptingClass(assembly, "TalvoEngine", "SkeletonBone");
}

// The record was made with placement new in labelled memory, so its destructor is called by hand
// and the block is freed under the same label. Clearing the pointer lets the next request build
// afresh.
void ReleaseAnimationScriptingClasses()
{
    if (g_AnimationClasses == nullptr)
        return;
    g_AnimationClasses->~AnimationScriptingClasses();
    FreeLabelled(g_AnimationClasses, kMemScriptManager);
    g_AnimationClasses = nullptr;
}

// The warning of a parameter result, bound to the Animator; codes 1, 8 and 64 say nothing.
void WarnParameterResult(int32_t result, const EngineString& name, const Animator& animator)
{
    const char* text = nullptr;
    if (result == kParameterKindMismatch)
        text = kParameterTypeMismatchWarning;
    else if (result == kParameterMissing)
        text = kParameterMissingWarning;
    else if (result == kParameterControlledByCurve)
        text = kParameterControlledByCurveWarning;
    // The chosen text is itself the format string, with the parameter's name as its one argument.
    if (text != nullptr)
        LogScriptingWarning(FormatString(text, name.c_str()), animator.GetInstanceID());
}

// Hands back the UTF-8 text beside the hash so that callers can name the parameter in a warning. A
// null name hashes to 0 and leaves the text untouched.
int32_t HashOfScriptName(ScriptingStringRef name, EngineString& utf8)
{
    if (name == nullptr)
        return 0;
    utf8 = ScriptingStringToUTF8(name);
    return pelorin::StringToHash(utf8.c_str(), utf8.size());
}
} // namespace

const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    if (g_AnimationClasses == nullptr)
    {
        BuildAnimationScriptingClasses();
        // Releasing clears the record but not the registration, so a later call can come through
        // here with the pair still registered. The check keeps it from being added twice.
        if (!IsScriptingClassCacheInitCallbackRegistered(&BuildAnimationScriptingClasses))
            RegisterScriptingClassCacheCallbacks(&BuildAnimationScriptingClasses, &ReleaseAnimationScriptingClasses);
    }
    return *g_AnimationClasses;
}

const AnimationScriptingClasses* FindAnimationScriptingClasses()
{
    return g_AnimationClasses;
}

ScriptingObjectRef Animator_Get_runtimeAnimatorController(ScriptingObjectRef self)
{
    Animator* animator = GetNativeObjectOrThrow<Animator>(self);
    RuntimeAnimatorController* controller = animator->GetController();
    return controller != nullptr ? GetOrCreateScriptingObject(controller) : nullptr;
}

// Uses the same hashing as the calls that take a name, so a hash a script keeps equals the one
// they compute.
int32_t Animator_CUSTOM_StringToHash(ScriptingStringRef name)
{
    EngineString utf8;
    return HashOfScriptName(name, utf8);
}

void Animator_CUSTOM_SetTriggerString(ScriptingObjectRef self, ScriptingStringRef name)
{
    Animator* animator = GetNativeObjectOrThrow<Animator>(self);
    // Called for its effect alone: the class record exists from here on, and the returned
    // reference is not needed.
    GetAnimationScriptingClasses();
    EngineString utf8;
    const int32_t hash = HashOfScriptName(name, utf8);
    // A null name still reaches the animator, as hash 0; only the warning is skipped for it.
    const int32_t result = animator->SetTrigger(hash);
    // A null name has no text to report.
    if (name != nullptr)
        WarnParameterResult(result, utf8, *animator);
}

void Animator_CUSTOM_ResetTriggerString(ScriptingObjectRef self, ScriptingStringRef name)
{
    Animator* animator = GetNativeObjectOrThrow<Animator>(self);
    GetAnimationScriptingClasses();
    EngineString utf8;
    const int32_t hash = HashOfScriptName(name, utf8);
    const int32_t result = animator->ResetTrigger(hash);
    if (name != nullptr)
        WarnParameterResult(result, utf8, *animator);
}
