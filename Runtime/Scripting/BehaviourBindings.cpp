#include "Runtime/Scripting/BehaviourBindings.h"

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/MonoBehaviour.h"

namespace
{
// The coroutine calls that name an enumerator, a coroutine or a method want a live script
// component, not just any behaviour.
MonoBehaviour* GetScriptComponentOrThrow(ScriptingObjectRef self, const char* refusal)
{
    Object* object = GetNativeObjectOrThrow<Object>(self);
    if (object->GetInstanceID() == 0 || !IsDerivedFromClassID(object->GetCachedClassID(), MonoBehaviour::kClassID))
        RaiseArgumentException("%s", refusal);
    return static_cast<MonoBehaviour*>(object);
}

MonoBehaviour* GetStartTarget(ScriptingObjectRef self)
{
    return GetScriptComponentOrThrow(self, "Coroutines can only be started from a MonoBehaviour");
}

MonoBehaviour* GetStopTarget(ScriptingObjectRef self)
{
    return GetScriptComponentOrThrow(self, "Coroutines can only be stopped on a MonoBehaviour");
}

void InvokeOrThrow(ScriptingObjectRef self, ScriptingStringArg methodName, float time, float repeatRate)
{
    MonoBehaviour* behaviour = GetNativeObjectOrThrow<MonoBehaviour>(self);
    if (!behaviour->InvokeDelayed(methodName.ToUTF8().c_str(), time, repeatRate))
        RaiseTalvoException("Invoke repeat rate has to be larger than 0.00001F)");
}
} // namespace

int32_t Behaviour_CUSTOM_get_enabled(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GetNativeObjectOrThrow<Behaviour>(self)->GetEnabled());
}

void Behaviour_CUSTOM_set_enabled(ScriptingObjectRef self, int32_t value)
{
    GetNativeObjectOrThrow<Behaviour>(self)->SetEnabled(ScriptingBoolIn(value));
}

int32_t Behaviour_CUSTOM_get_isActiveAndEnabled(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GetNativeObjectOrThrow<Behaviour>(self)->IsActiveAndEnabled());
}

void MonoBehaviour_CUSTOM_Invoke(ScriptingObjectRef self, ScriptingStringArg methodName, float time)
{
    InvokeOrThrow(self, methodName, time, 0.0f);
}

void MonoBehaviour_CUSTOM_InvokeRepeating(ScriptingObjectRef self, ScriptingStringArg methodName, float time, float repeatRate)
{
    InvokeOrThrow(self, methodName, time, repeatRate);
}

void MonoBehaviour_CUSTOM_CancelInvoke(ScriptingObjectRef self, ScriptingStringArg methodName)
{
    GetNativeObjectOrThrow<MonoBehaviour>(self)->CancelInvokeByName(methodName.ToUTF8().c_str());
}

void MonoBehaviour_CUSTOM_Internal_CancelInvokeAll(ScriptingObjectRef self)
{
    GetNativeObjectOrThrow<MonoBehaviour>(self)->CancelInvokeAll();
}

int32_t MonoBehaviour_CUSTOM_IsInvoking(ScriptingObjectRef self, ScriptingStringArg methodName)
{
    return ScriptingBoolOut(GetNativeObjectOrThrow<MonoBehaviour>(self)->IsInvokingByName(methodName.ToUTF8().c_str()));
}

int32_t MonoBehaviour_CUSTOM_Internal_IsInvokingAll(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GetNativeObjectOrThrow<MonoBehaviour>(self)->IsInvokingAll());
}

ScriptingObjectRef MonoBehaviour_CUSTOM_StartCoroutine_Auto(ScriptingObjectRef self, ScriptingObjectRef enumerator)
{
    RaiseIfNullArgument(enumerator);
    return GetStartTarget(self)->StartCoroutineManaged(enumerator);
}

ScriptingObjectRef MonoBehaviour_CUSTOM_StartCoroutine(ScriptingObjectRef self, ScriptingStringArg methodName,
                                                       ScriptingObjectRef argument)
{
    RaiseIfNullArgument(methodName.GetRaw());
    MonoBehaviour* behaviour = GetStartTarget(self);
    const EngineString name = methodName.ToUTF8();
    return behaviour->StartCoroutineByName(name.c_str(), argument);
}

void MonoBehaviour_CUSTOM_StopCoroutine(ScriptingObjectRef self, ScriptingStringArg methodName)
{
    MonoBehaviour* behaviour = GetNativeObjectOrThrow<MonoBehaviour>(self);
    behaviour->StopCoroutineByName(methodName.ToUTF8().c_str());
}

void MonoBehaviour_CUSTOM_StopCoroutineViaEnumerator_Auto(ScriptingObjectRef self, ScriptingObjectRef enumerator)
{
    RaiseIfNullArgument(enumerator);
    GetStopTarget(self)->StopCoroutineByEnumerator(enumerator);
}

void MonoBehaviour_CUSTOM_StopCoroutine_Auto(ScriptingObjectRef self, ScriptingObjectRef coroutine)
{
    Coroutine* record = RaiseIfNullArgument(GetHandleRecord<Coroutine>(coroutine));
    GetStopTarget(self)->StopCoroutineRecord(record);
}

void MonoBehaviour_CUSTOM_StopAllCoroutines(ScriptingObjectRef self)
{
    GetNativeObjectOrThrow<MonoBehaviour>(self)->StopAllCoroutines();
}

int32_t MonoBehaviour_CUSTOM_get_useGUILayout(ScriptingObjectRef self)
{
    return ScriptingBoolOut(GetNativeObjectOrThrow<MonoBehaviour>(self)->GetUseGUILayout());
}

void MonoBehaviour_CUSTOM_set_useGUILayout(ScriptingObjectRef self, int32_t value)
{
    GetNativeObjectOrThrow<MonoBehaviour>(self)->SetUseGUILayout(ScriptingBoolIn(value));
}

void Coroutine_CUSTOM_ReleaseCoroutine(ScriptingObjectRef self)
{
    Coroutine* record = GetHandleRecord<Coroutine>(self);
    if (record == nullptr)
        return;
    // The managed object lets go of the record for good: a second release finds nothing.
    SetHandleRecord(self, nullptr);
    ReleaseCoroutine(record);
}
