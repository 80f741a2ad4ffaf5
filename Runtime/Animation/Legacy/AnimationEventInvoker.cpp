#include "Runtime/Animation/Legacy/AnimationEventInvoker.h"

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingLog.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// The argument the method's single parameter takes; false for a parameter type events
// cannot fill.
bool ArgumentFor(ScriptingMethodRef method, const AnimationEvent& event, ScriptingObjectRef& argument)
{
    const MonoManager* manager = FindMonoManager();
    if (manager == nullptr)
        return false;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    const ScriptingTypeRef type = ScriptingMethodGetParameterType(method, 0);
    const ScriptingClassRef klass = ScriptingClassFromType(type);
    switch (ScriptingTypeGetTypeCode(type))
    {
    case aot::kTypeR4:
        argument = ScriptingBox(common.systemSingle, &event.floatParameter);
        return true;
    case aot::kTypeI4:
        argument = ScriptingBox(common.systemInt32, &event.intParameter);
        return true;
    case aot::kTypeString:
        argument = ScriptingStringNew(event.data.c_str());
        return true;
    default:
        break;
    }
    if (klass != nullptr && ScriptingClassIsEnum(klass))
    {
        argument = ScriptingBox(common.systemInt32, &event.intParameter);
        return true;
    }
    if (klass != nullptr && !ScriptingClassIsValueType(klass))
    {
        // An engine object reference: its wrapper, or null when it does not resolve.
        Object* object = event.objectReferenceParameter;
        argument = object != nullptr ? GetOrCreateScriptingObject(object) : nullptr;
        const ScriptingClassRef argumentClass = argument != nullptr ? ScriptingObjectGetClass(argument) : nullptr;
        if (argumentClass != nullptr && argumentClass != klass && !ScriptingClassIsSubclassOf(argumentClass, klass))
            return false;
        return true;
    }
    return false;
}
} // namespace

void InvokeAnimationEventOnScripts(AnimationEvent& event, const AnimationEventTarget& target)
{
    Component* component = ObjectCast<Component>(target.component);
    GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    if (go == nullptr)
        return;
    for (int32_t i = 0; i < go->GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = ObjectCast<MonoBehaviour>(&go->GetComponentAtIndex(i));
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        const ScriptingMethodRef method = behaviour->FindMethod(event.functionName.c_str());
        if (method == nullptr)
            continue;
        const int parameters = ScriptingMethodGetParameterCount(method);
        ScriptingObjectRef argument = nullptr;
        if (parameters > 1 || (parameters == 1 && !ArgumentFor(method, event, argument)))
        {
            LogScriptingError(FormatString("Failed to call AnimationEvent %s of class %s.\nThe function must have "
                                           "either 0 or 1 parameters and the parameter can only be: string, float, "
                                           "int, enum, Object and AnimationEvent.",
                                           ScriptingMethodGetName(method), behaviour->GetScriptClassName().c_str()),
                              behaviour->GetInstanceID());
            continue;
        }
        // A method must not destroy objects immediately: the sampler is in the middle of
        // advancing the component and its states.
        const bool forbidden = IsImmediateDestroyForbidden();
        SetImmediateDestroyForbidden(true);
        behaviour->CallMethod(method, argument);
        SetImmediateDestroyForbidden(forbidden);
        // The component list may have changed under the call.
        if (i >= go->GetComponentCount())
            break;
    }
}
