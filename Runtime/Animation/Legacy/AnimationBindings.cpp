/*
 * Script calls on the legacy Animation component arrive here as plain functions. Each
 * Animation_CUSTOM function first resolves the managed self to its native component, throwing when
 * there is none, then forwards the call and converts the result. A state goes back to scripts as a
 * managed wrapper that is kept through a slot in the state itself.
 */
#include "Runtime/Animation/Legacy/AnimationBindings.h"

#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

int32_t Animation_CUSTOM_get_isPlaying(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GetNativeObjectOrThrow<Animation>(self)->IsPlaying());
}

int32_t Animation_CUSTOM_Play(ScriptingObjectRef self, ScriptingStringRef animation, int32_t mode)
{
    Animation* component = GetNativeObjectOrThrow<Animation>(self);
    return ScriptingBoolOut(component->Play(ScriptingStringToUTF8(animation).c_str(), mode));
}

int32_t Animation_CUSTOM_GetStateCount(ScriptingObjectRef self)
{
    return GetNativeObjectOrThrow<Animation>(self)->GetStateCount();
}

ScriptingObjectRef GetAnimationStateScriptingWrapper(AnimationState& state)
{
    const EngineScriptingClasses* classes = FindEngineScriptingClasses();
    if (classes == nullptr || classes->animationState == nullptr)
        return nullptr;
    return GetOrCreateScriptingWrapperForRecord(state.GetManagedWrapperSlot(), &state, classes->animationState);
}

ScriptingObjectRef Animation_CUSTOM_GetStateAtIndex(ScriptingObjectRef self, int32_t index)
{
    Animation* component = GetNativeObjectOrThrow<Animation>(self);
    AnimationState* state = component->GetStateAtIndex(index);
    // The raise must not return, because the wrapper call below dereferences the state.
    if (state == nullptr)
        RaiseTalvoException("Animation State out of bounds!");
    return GetAnimationStateScriptingWrapper(*state);
}
