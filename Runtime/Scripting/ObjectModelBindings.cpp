#include "Runtime/Scripting/ObjectModelBindings.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/ComponentQueries.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptMessages.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// The result slot is the pointer-sized word before the address the caller passes. The
// slot is written before a null receiver raises, so the caller never reads a stale value.
void FastPathInto(GameObject* gameObject, ScriptingObjectRef self, ScriptingObjectRef type, void* resultEnd)
{
    ScriptingObjectRef* slot = static_cast<ScriptingObjectRef*>(resultEnd) - 1;
    if (gameObject == nullptr)
    {
        *slot = nullptr;
        RaiseNullReferenceForObject(self);
    }
    *slot = GetComponentFastPath(*gameObject, type);
}

GameObject* GameObjectOfComponent(ScriptingObjectRef self)
{
    Component* component = self != nullptr ? static_cast<Component*>(ScriptingObjectGetCachedPtr(self)) : nullptr;
    return component != nullptr ? component->GetGameObjectPtr() : nullptr;
}
} // namespace

ScriptingObjectRef Component_CUSTOM_get_gameObject(ScriptingObjectRef self)
{
    GameObject* gameObject = GetNativeObjectOrThrow<Component>(self)->GetGameObjectPtr();
    return gameObject != nullptr ? GetOrCreateScriptingObject(gameObject) : nullptr;
}

void Component_CUSTOM_GetComponentFastPath(ScriptingObjectRef self, ScriptingObjectRef type, void* resultEnd)
{
    FastPathInto(GameObjectOfComponent(self), self, type, resultEnd);
}

void GameObject_CUSTOM_GetComponentFastPath(ScriptingObjectRef self, ScriptingObjectRef type, void* resultEnd)
{
    GameObject* gameObject = self != nullptr ? static_cast<GameObject*>(ScriptingObjectGetCachedPtr(self)) : nullptr;
    FastPathInto(gameObject, self, type, resultEnd);
}

void Component_CUSTOM_SendMessage(ScriptingObjectRef self, ScriptingStringArg methodName, ScriptingObjectRef value,
                                  int32_t)
{
    GameObject* gameObject = GetNativeObjectOrThrow<Component>(self)->GetGameObjectPtr();
    if (gameObject != nullptr)
        SendMessageToScripts(*gameObject, methodName.ToUTF8().c_str(), value);
}

void GameObject_CUSTOM_SendMessage(ScriptingObjectRef self, ScriptingStringArg methodName, ScriptingObjectRef value,
                                   int32_t)
{
    SendMessageToScripts(*GetNativeObjectOrThrow<GameObject>(self), methodName.ToUTF8().c_str(), value);
}
