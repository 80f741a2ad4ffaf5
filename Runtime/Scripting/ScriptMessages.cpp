/*
 * Calls script methods by name on the components of a game object, up its parents or down its
 * children. The three senders share SendMessageToScripts, which finds the method on each script
 * component and passes it to MonoBehaviour::CallMethod. That fits the single argument to the
 * parameter, invokes the method, logs an exception and may start a coroutine from the result.
 * Script code may destroy or change objects during a call, so the senders keep instance IDs and
 * check them before they touch an object again.
 */
#include "Runtime/Scripting/ScriptMessages.h"

#include <cstring>

#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLog.h"

namespace
{
int TypeCodeOfClass(ScriptingClassRef klass)
{
    // A missing class yields kTypeEnd, a code that none of the comparisons here accept.
    return klass != nullptr ? ScriptingTypeGetTypeCode(ScriptingClassGetType(klass)) : aot::kTypeEnd;
}

bool IsPrimitiveTypeCode(int code)
{
    return code >= aot::kTypeBoolean && code <= aot::kTypeR8;
}

// A boxed number converted to the parameter's type: double from float or int, float
// from double or int, int from double or float (toward zero). Null for other pairs.
ScriptingObjectRef ConvertBoxedNumber(ScriptingObjectRef argument, int from, int to)
{
    // The classes for the new box come from the MonoManager; without one no number can be
    // converted.
    const CommonScriptingClasses* common = nullptr;
    if (const MonoManager* manager = FindMonoManager())
        common = &manager->GetCommonClasses();
    if (common == nullptr)
        return nullptr;
    // Double serves as the common form because it holds each int32 and each float exactly, so
    // precision can be lost only in the final step.
    double value = 0.0;
    if (from == aot::kTypeR8)
        std::memcpy(&value, ScriptingUnbox(argument), sizeof(double));
    else if (from == aot::kTypeR4)
    {
        float single;
        std::memcpy(&single, ScriptingUnbox(argument), sizeof(float));
        value = single;
    }
    else if (from == aot::kTypeI4)
    {
        int32_t integer;
        std::memcpy(&integer, ScriptingUnbox(argument), sizeof(int32_t));
        value = integer;
    }
    else
        return nullptr;

    if (to == aot::kTypeR8 && from != aot::kTypeR8 && common->systemDouble != nullptr)
        return ScriptingBox(common->systemDouble, &value);
    if (to == aot::kTypeR4 && from != aot::kTypeR4 && common->systemSingle != nullptr)
    {
        // Narrowing rounds to what a float can hold: the int 16777217 arrives as 16777216.
        const float single = static_cast<float>(value);
        return ScriptingBox(common->systemSingle, &single);
    }
    if (to == aot::kTypeI4 && from != aot::kTypeI4 && common->systemInt32 != nullptr)
    {
        // Out of range (or NaN) the result is not defined in the language; keep it defined.
        const double truncated = value != value ? 0.0 : value;
        // The limits are tested before the cast, which then drops the fraction: 2.9 gives 2, -2.9
        // gives -2, 3e9 gives INT32_MAX and NaN, replaced above, gives 0.
        const int32_t integer =
            truncated >= 2147483647.0 ? INT32_MAX : (truncated <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(truncated));
        return ScriptingBox(common->systemInt32, &integer);
    }
    // Reached for the remaining pairs, such as int to bool, and when the target class is unknown;
    // the caller then falls back to the reflection call.
    return nullptr;
}

// Puts the argument into the invocation as the parameter takes it; false when it does
// not fit without the reflection call.
bool AddArgumentForParameter(ScriptingInvocation& invocation, ScriptingMethodRef method, ScriptingObjectRef argument)
{
    // Only parameter 0 is examined, and the argument's class is read without a null test:
    // CallMethod comes here only with exactly one parameter and a non-null argument.
    const ScriptingTypeRef parameterType = ScriptingMethodGetParameterType(method, 0);
    const int parameterCode = ScriptingTypeGetTypeCode(parameterType);
    const ScriptingClassRef parameterClass = ScriptingClassFromType(parameterType);
    const ScriptingClassRef argumentClass = ScriptingObjectGetClass(argument);
    const int argumentCode = TypeCodeOfClass(argumentClass);

    if (IsPrimitiveTypeCode(parameterCode))
    {
        if (argumentCode == parameterCode)
        {
            // AddStruct stores the pointer and copies nothing, so the method reads its value
            // straight from the argument's box.
            invocation.arguments.AddStruct(ScriptingUnbox(argument));
            return true;
        }
        ScriptingObjectRef converted = ConvertBoxedNumber(argument, argumentCode, parameterCode);
        if (converted == nullptr)
            return false;
        // The box lives on in the invocation's argument list only by this pointer into it:
        // keep the box itself in the block as well, so the collector sees it.
        invocation.arguments.AddStruct(ScriptingUnbox(converted));
        invocation.arguments.AddObject(converted);
        return true;
    }
    switch (parameterCode)
    {
    case aot::kTypeString:
        if (argumentCode != aot::kTypeString)
            return false;
        invocation.arguments.AddObject(argument);
        return true;
    case aot::kTypeValueType:
        // Structures need the very same class, since their bytes are passed as they are, without
        // conversion.
        if (argumentClass != parameterClass)
            return false;
        invocation.arguments.AddStruct(ScriptingUnbox(argument));
        return true;
    case aot::kTypeClass:
        // A derived object may stand for its base class; an unrelated one is refused here and left
        // to the reflection call.
        if (!ScriptingClassIsSubclassOf(argumentClass, parameterClass))
            return false;
        invocation.arguments.AddObject(argument);
        return true;
    case aot::kTypeObject:
        // A parameter of type object takes the reference unchanged, so a boxed number stays boxed.
        invocation.arguments.AddObject(argument);
        return true;
    default:
        return false;
    }
}

bool IsGameObjectAlive(int32_t instanceID)
{
    // Asks by ID, because a pointer or reference kept from before a script call may no longer
    // refer to a living object.
    return FindObjectInMap(instanceID) != nullptr;
}
} // namespace

// MonoBehaviour's calls by method ------------------------------------------------------------

ScriptingMethodRef MonoBehaviour::FindMethod(const char* name) const
{
    if (GetInstance() == nullptr)
        return nullptr;
    // The search covers the base classes of the script too, and static methods are not found.
    return FindScriptingMethodInHierarchy(GetClass(), name, kScriptingSearchInstanceOnly);
}

ScriptingObjectRef MonoBehaviour::CallMethod(ScriptingMethodRef method, ScriptingObjectRef argument)
{
    const ScriptingObjectRef instance = GetInstance();
    const int parameterCount = ScriptingMethodGetParameterCount(method);
    const char* methodName = ScriptingMethodGetName(method);
    // A method without parameters passes this test even when an argument was given, and the
    // argument is then dropped. One parameter without an argument, or two and more in any case,
    // ends in an error instead of a call.
    if (parameterCount >= 1 && (argument == nullptr || parameterCount >= 2))
    {
        EngineString message = FormatString("Failed to call function %s of class %s\n", methodName, GetScriptClassName().c_str());
        if (argument == nullptr)
            message += FormatString("Calling function %s with no parameters but the function requires %d.", methodName,
                                    parameterCount);
        else
            message += FormatString("Calling function %s with 1 parameter but the function requires %d.", methodName,
                                    parameterCount);
        LogScriptingError(message, GetInstanceID());
        return nullptr;
    }

    ScriptingInvocation invocation(method);
    invocation.target = instance;
    // The exception is taken through Invoke's out parameter and logged below with the script's
    // instance ID, so the invocation must not log it as well.
    invocation.logException = false;
    if (parameterCount == 1 && !AddArgumentForParameter(invocation, method, argument))
    {
        // The reflection call of the engine's managed side converts what we do not.
        const EngineScriptingClasses* engine = FindEngineScriptingClasses();
        invocation.method = engine != nullptr ? engine->invokeMember : nullptr;
        // The instance travels as the first argument of invokeMember instead of as the target,
        // followed by the method's name and the unconverted argument.
        invocation.target = nullptr;
        invocation.arguments.Clear();
        invocation.arguments.AddObject(instance);
        invocation.arguments.AddString(methodName);
        invocation.arguments.AddObject(argument);
    }
    ScriptingExceptionRef exception = nullptr;
    ScriptingObjectRef result = invocation.Invoke(&exception);
    if (exception != nullptr)
    {
        // The ID is read from the managed instance and not from this behaviour, which the call may
        // have destroyed before it threw.
        LogScriptingException(exception, ScriptingObjectGetInstanceID(instance), nullptr);
        return nullptr;
    }
    if (result == nullptr)
        return nullptr;
    // A call that destroyed this behaviour leaves nothing to run a coroutine on.
    if (ScriptingObjectGetCachedPtr(instance) == nullptr)
        return nullptr;
    // Uses this behaviour again, so it has to stay behind the cached pointer test above.
    return StartCoroutineIfEnumerator(method, result);
}

// Sending by name ------------------------------------------------------------------------------

bool SendMessageToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectRef argument)
{
    if (!gameObject.IsActive() || gameObject.GetComponentCount() == 0)
        return false;
    // Taken before the first call, as gameObject itself must not be touched once a script has
    // destroyed it.
    const int32_t gameObjectID = gameObject.GetInstanceID();
    bool received = false;
    // The count is read again in each round because a called method may add or remove components.
    for (int32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // This test is what makes the static_cast below valid.
        if (gameObject.GetComponentClassIDAtIndex(i) != kClassIDMonoBehaviour)
            continue;
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(gameObject.GetComponentAtIndex(i));
        if (behaviour.GetInstance() == nullptr)
            continue;
        ScriptingMethodRef method = behaviour.FindMethod(methodName);
        if (method == nullptr)
            continue;
        // Set before the call: finding the method counts as receiving, even if CallMethod then
        // refuses the argument or the method throws.
        received = true;
        behaviour.CallMethod(method, argument);
        if (!IsGameObjectAlive(gameObjectID))
            return true;
    }
    return received;
}

bool SendMessageUpwardsToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectRef argument)
{
    bool received = false;
    for (GameObject* current = &gameObject; current != nullptr;)
    {
        const int32_t id = current->GetInstanceID();
        // The |= evaluates its right side each time, so parents still get the message after a
        // first receiver was found. An inactive object contributes false but does not stop the
        // climb.
        received |= SendMessageToScripts(*current, methodName, argument);
        if (!IsGameObjectAlive(id))
            break;
        // The parent is read after the delivery, so a script that moves its object to another
        // parent redirects the rest of the walk.
        current = GetParentGameObject(*current);
    }
    return received;
}

bool BroadcastMessageToScripts(GameObject& gameObject, const char* methodName, ScriptingObjectRef argument)
{
    const int32_t id = gameObject.GetInstanceID();
    // The object's own scripts run before its children are listed, so children they create or
    // remove are taken into account.
    bool received = SendMessageToScripts(gameObject, methodName, argument);
    if (!IsGameObjectAlive(id))
        return received;
    // The children first, so that calls changing the hierarchy do not disturb the walk.
    dynamic_array<int32_t> children(kMemTempAlloc);
    const TransformHierarchyHooks* hooks = GetTransformHierarchyHooks();
    Component* transform = gameObject.GetTransform();
    // Without hooks or a transform the list stays empty and the message ends at this object.
    for (int32_t i = 0; hooks != nullptr && transform != nullptr && i < hooks->getChildCount(transform); ++i)
    {
        Component* child = hooks->getChild(transform, i);
        if (child != nullptr && child->GetGameObjectPtr() != nullptr)
            children.push_back(child->GetGameObjectPtr()->GetInstanceID());
    }
    for (int32_t childID : children)
    {
        // Each ID is resolved only when its turn comes. If A has the children B and C and a script
        // on B destroys C, the lookup for C gives null and it is skipped.
        if (GameObject* child = ObjectCast<GameObject>(FindObjectInMap(childID)))
            received |= BroadcastMessageToScripts(*child, methodName, argument);
    }
    return received;
}
