/*
 * Runs calls into managed code and turns a thrown exception into a null result. The two Invoke
 * variants pass method and target to the backend, one without and one with arguments, and hand a
 * failed call to Finish, which records and logs it. The typed variants go through the virtual
 * Invoke, so on a ScriptingInvocation they send its arguments too. A process-wide provider, held
 * in an atomic, supplies managed wrappers for native objects.
 */
#include "Runtime/Scripting/ScriptingInvocation.h"

#include <atomic>
#include <cstring>

#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingLookup.h"

ScriptingObjectRef ScriptingInvocationNoArgs::Finish(ScriptingObjectRef result, ScriptingExceptionRef* exceptionOut)
{
    if (*exceptionOut == nullptr)
        return result;
    // A later successful call leaves lastException as it is, so on a reused invocation only
    // *exceptionOut tells how the latest call went.
    lastException = *exceptionOut;
    if (logException)
        LogScriptingException(*exceptionOut, logContextInstanceID, nullptr);
    return nullptr;
}

ScriptingObjectRef ScriptingInvocationNoArgs::Invoke(ScriptingExceptionRef* exceptionOut)
{
    ScriptingExceptionRef local = nullptr;
    // The caller may pass null; the local slot still catches the exception, so it is recorded and
    // logged all the same.
    if (exceptionOut == nullptr)
        exceptionOut = &local;
    *exceptionOut = nullptr;
    ScriptingObjectRef result = ScriptingMethodInvokeNoArgs(method, target, exceptionOut);
    return *exceptionOut == nullptr ? result : Finish(result, exceptionOut);
}

ScriptingObjectRef ScriptingInvocationNoArgs::InvokeIgnoringException()
{
    ScriptingExceptionRef exception = nullptr;
    return Invoke(&exception);
}

namespace
{
// A boxed result of the expected primitive class, or null (no result, or another
// class: reading it as the primitive would read past a smaller box).
ScriptingObjectRef BoxedPrimitive(ScriptingObjectRef result, int typeCode)
{
    // Also covers a call that threw, since Invoke then returned null.
    if (result == nullptr)
        return nullptr;
    ScriptingClassRef klass = ScriptingObjectGetClass(result);
    return ScriptingTypeGetTypeCode(ScriptingClassGetType(klass)) == typeCode ? result : nullptr;
}
} // namespace

bool ScriptingInvocationNoArgs::InvokeBool(ScriptingExceptionRef* exceptionOut)
{
    ScriptingExceptionRef local = nullptr;
    if (exceptionOut == nullptr)
        exceptionOut = &local;
    ScriptingObjectRef result = BoxedPrimitive(Invoke(exceptionOut), aot::kTypeBoolean);
    if (*exceptionOut != nullptr || result == nullptr)
        return false;
    // The type check above makes this one-byte read fit the box; any nonzero byte counts as true.
    return *static_cast<const uint8_t*>(ScriptingUnbox(result)) != 0;
}

int32_t ScriptingInvocationNoArgs::InvokeInt(ScriptingExceptionRef* exceptionOut)
{
    ScriptingExceptionRef local = nullptr;
    if (exceptionOut == nullptr)
        exceptionOut = &local;
    ScriptingObjectRef result = BoxedPrimitive(Invoke(exceptionOut), aot::kTypeI4);
    // 0 stands for an exception, no result or a result of another type, so a caller that must tell
    // a real 0 apart has to look at *exceptionOut, which reveals only the first case.
    if (*exceptionOut != nullptr || result == nullptr)
        return 0;
    int32_t value;
    std::memcpy(&value, ScriptingUnbox(result), sizeof(value));
    return value;
}

ScriptingInvocation::ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName)
    : ScriptingInvocationNoArgs(FindScriptingMethod(assemblyName, nameSpace, className, methodName))
{
}

ScriptingInvocation::ScriptingInvocation(ScriptingClassRef klass, const char* methodName)
    : ScriptingInvocationNoArgs(ScriptingClassGetMethodByName(klass, methodName, -1))
{
}

ScriptingObjectRef ScriptingInvocation::Invoke(ScriptingExceptionRef* exceptionOut)
{
    ScriptingExceptionRef local = nullptr;
    if (exceptionOut == nullptr)
        exceptionOut = &local;
    *exceptionOut = nullptr;
    ScriptingObjectRef result = ScriptingMethodInvoke(method, target, arguments, exceptionOut);
    return Finish(result, exceptionOut);
}

bool ScriptingInvocation::Check() const
{
    return arguments.MatchesParameterCount(method);
}

ScriptingObjectRef ScriptingInvocation::InvokeIfArgumentsMatch()
{
    // A mismatch returns null with no log entry and leaves lastException untouched.
    if (!Check())
        return nullptr;
    ScriptingExceptionRef exception = nullptr;
    return Invoke(&exception);
}

// Only ever shrinks the list: with 3 arguments and a method taking 1, the count becomes 1; with 2
// arguments and a method taking 4, it stays 2 and Check still fails.
void ScriptingInvocation::AdjustArgumentCount()
{
    const int parameterCount = ScriptingMethodGetParameterCount(method);
    // A negative count gives nothing to adjust to, so the arguments stay as they are.
    if (parameterCount < 0)
        return;
    if (parameterCount < arguments.count)
        arguments.count = parameterCount;
    // Arguments beyond the eleventh were never stored; once dropped they no longer matter.
    if (parameterCount <= arguments.count)
        arguments.overflowed = false;
}

namespace
{
std::atomic<ScriptingWrapperProvider> s_WrapperProvider{nullptr};
}

void SetScriptingWrapperProvider(ScriptingWrapperProvider provider)
{
    s_WrapperProvider.store(provider);
}

ScriptingWrapperProvider GetScriptingWrapperProvider()
{
    return s_WrapperProvider.load();
}

void InvokeStaticWithEngineObject(ScriptingMethodRef method, Object* nativeObject)
{
    // Loaded once into a local, so the null test and the call below use the same provider even if
    // another thread replaces it.
    ScriptingWrapperProvider provider = s_WrapperProvider.load();
    ScriptingInvocation invocation(method);
    // Without a provider or a native object the method is still called, with a null argument.
    invocation.arguments.AddObject(provider != nullptr && nativeObject != nullptr ? provider(nativeObject) : nullptr);
    invocation.logContextInstanceID = 0;
    ScriptingExceptionRef exception = nullptr;
    invocation.Invoke(&exception);
}
