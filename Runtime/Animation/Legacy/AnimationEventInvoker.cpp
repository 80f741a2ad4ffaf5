/*
 * Turns a fired animation event into calls on the scripts of the firing component's game object.
 * For each script component with a method of the event's name, InvokeAnimationEventOnScripts
 * checks the signature, ArgumentFor builds the argument if the method takes one, and the call runs
 * while immediate destruction is forbidden. A parameter of the managed AnimationEvent class gets
 * an object that NewManagedAnimationEvent fills through StoreAnimationEventField. That object is
 * made anew for each method, so two scripts do not share one.
 */
#include "Runtime/Animation/Legacy/AnimationEventInvoker.h"

#include <cstring>

#include "Runtime/Animation/Legacy/AnimationBindings.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingLog.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// Copies the bytes to the offset the scripting class reports for the field; a field the class does
// not have is passed over. The native type behind value must have the width of the managed field,
// since size alone decides how much is written.
void StoreAnimationEventField(ScriptingObjectRef object, ScriptingClassRef klass, const char* name, const void* value,
                              size_t size)
{
    ScriptingFieldRef field = ScriptingClassGetFieldByName(klass, name);
    if (field == nullptr)
        return;
    std::memcpy(reinterpret_cast<char*>(object) + ScriptingFieldGetOffset(field), value, size);
}

// A new managed AnimationEvent holding the event and its firing context, filled in field
// order: the record's values, the source (1 a legacy state, 2 an animator's clip
// information), the firing state's wrapper and the animator's records.
ScriptingObjectRef NewManagedAnimationEvent(ScriptingClassRef klass, const AnimationEvent& event,
                                           const AnimationEventTarget& target)
{
    ScriptingObjectRef object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    const float time = event.time;
    StoreAnimationEventField(object, klass, "m_Time", &time, sizeof(time));
    ScriptingStringRef functionName = ScriptingStringNew(event.functionName.c_str());
    StoreAnimationEventField(object, klass, "m_FunctionName", &functionName, sizeof(functionName));
    ScriptingStringRef data = ScriptingStringNew(event.data.c_str());
    StoreAnimationEventField(object, klass, "m_StringParameter", &data, sizeof(data));
    Object* referenced = event.objectReferenceParameter;
    ScriptingObjectRef reference = referenced != nullptr ? GetOrCreateScriptingObject(referenced) : nullptr;
    StoreAnimationEventField(object, klass, "m_ObjectReferenceParameter", &reference, sizeof(reference));
    StoreAnimationEventField(object, klass, "m_FloatParameter", &event.floatParameter, sizeof(event.floatParameter));
    StoreAnimationEventField(object, klass, "m_IntParameter", &event.intParameter, sizeof(event.intParameter));
    StoreAnimationEventField(object, klass, "m_MessageOptions", &event.messageOptions, sizeof(event.messageOptions));
    // The state takes precedence: with both a state and clip information the source is 1, with
    // clip information alone 2, with neither 0.
    const int32_t source = target.state != nullptr ? 1 : (target.clipInfo != nullptr ? 2 : 0);
    StoreAnimationEventField(object, klass, "m_Source", &source, sizeof(source));
    ScriptingObjectRef state = target.state != nullptr ? GetAnimationStateScriptingWrapper(*target.state) : nullptr;
    StoreAnimationEventField(object, klass, "m_StateSender", &state, sizeof(state));
    // Starts as zeros, so an event without animator information still stores a defined record. The
    // managed field must span kAnimatorStateInfoSize bytes, as the whole buffer is stored.
    uint8_t stateInfo[kAnimatorStateInfoSize] = {};
    if (target.stateInfo != nullptr)
        std::memcpy(stateInfo, target.stateInfo, sizeof(stateInfo));
    StoreAnimationEventField(object, klass, "m_AnimatorStateInfo", stateInfo, sizeof(stateInfo));
    // A local copy, so that clearing the ID below leaves the caller's record as it is.
    int32_t clipInfo[2] = {0, 0};
    if (target.clipInfo != nullptr)
    {
        std::memcpy(clipInfo, target.clipInfo, sizeof(clipInfo));
        // The clip's instance ID only while that clip is there.
        if (LookupObjectByInstanceID(clipInfo[0], kLookupMayLoad) == nullptr)
            clipInfo[0] = 0;
    }
    StoreAnimationEventField(object, klass, "m_AnimatorClipInfo", clipInfo, sizeof(clipInfo));
    return object;
}

// The argument the method's single parameter takes; false for a parameter type events
// cannot fill.
bool ArgumentFor(ScriptingMethodRef method, const AnimationEvent& event, const AnimationEventTarget& target,
                 ScriptingObjectRef& argument)
{
    const MonoManager* manager = FindMonoManager();
    if (manager == nullptr)
        return false;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    const ScriptingTypeRef type = ScriptingMethodGetParameterType(method, 0);
    const ScriptingClassRef klass = ScriptingClassFromType(type);
    // The basic types are settled by type code alone; the others need the class and are tested
    // from the most specific to the most general.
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
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    // The event class must be recognised before the reference test further down, which would hand
    // over the event's object reference instead.
    if (klass != nullptr && engine != nullptr && klass == engine->animationEvent)
    {
        argument = NewManagedAnimationEvent(klass, event, target);
        return argument != nullptr;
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
        // A null reference suits every class. A wrapper must be of the parameter's class or derive
        // from it, otherwise the method would receive an object of the wrong type.
        if (argumentClass != nullptr && argumentClass != klass && !ScriptingClassIsSubclassOf(argumentClass, klass))
            return false;
        return true;
    }
    return false;
}
} // namespace

void InvokeAnimationEventOnScripts(AnimationEvent& event, const AnimationEventTarget& target)
{
    // A target that is no component, or one without a game object, has no scripts to call, and the
    // event is dropped.
    Component* component = ObjectCast<Component>(target.component);
    GameObject* go = component != nullptr ? component->GetGameObjectPtr() : nullptr;
    if (go == nullptr)
        return;
    // The count is read again in each round, because a called method may add or remove components.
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
        // The order of the tests matters: ArgumentFor reads parameter 0, so it runs only when
        // there is exactly one. A method without parameters is called with a null argument.
        if (parameters > 1 || (parameters == 1 && !ArgumentFor(method, event, target, argument)))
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
        // Puts back the earlier value instead of plain false: when this event was fired inside
        // another event's method, the outer call still needs the ban.
        SetImmediateDestroyForbidden(forbidden);
        // The component list may have changed under the call.
        if (i >= go->GetComponentCount())
            break;
    }
}
