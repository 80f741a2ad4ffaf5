#include "Runtime/Animation/Legacy/AnimationBindings.h"

#include "Runtime/Animation/Legacy/Animation.h"
#include "Runtime/Scripting/InternalCallConventions.h"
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
