#pragma once

// Every call from native code into managed code: names the method and the target,
// runs the call through the backend and catches a managed exception so that it
// never unwinds through engine code. Built on the stack for one call (or a few
// calls of the same method); used by one attached thread.

#include "Runtime/Scripting/ScriptingArguments.h"
#include "Runtime/Scripting/ScriptingTypes.h"

class ScriptingInvocationNoArgs
{
public:
    ScriptingInvocationNoArgs() = default;
    explicit ScriptingInvocationNoArgs(ScriptingMethodRef m) : method(m) {}
    virtual ~ScriptingInvocationNoArgs() = default;

    // Null on an exception (stored in *exceptionOut and in lastException, and logged
    // with logContextInstanceID unless logException is off) or a refused call.
    virtual ScriptingObjectRef Invoke(ScriptingExceptionRef* exceptionOut);
    virtual bool Check() const { return true; }

    // Defined here so that a caller that made the invocation calls its Invoke directly.
    ScriptingObjectRef InvokeObject()
    {
        ScriptingExceptionRef exception = nullptr;
        return Invoke(&exception);
    }
    ScriptingObjectRef InvokeIgnoringException();
    bool InvokeBool(ScriptingExceptionRef* exceptionOut);
    int32_t InvokeInt(ScriptingExceptionRef* exceptionOut);

    ScriptingMethodRef method = nullptr;
    ScriptingObjectRef target = nullptr; // null: a static call
    int32_t logContextInstanceID = 0;
    bool logException = true;
    ScriptingExceptionRef lastException = nullptr;

protected:
    ScriptingObjectRef Finish(ScriptingObjectRef result, ScriptingExceptionRef* exceptionOut);
};

class ScriptingInvocation : public ScriptingInvocationNoArgs
{
public:
    ScriptingInvocation() = default;
    explicit ScriptingInvocation(ScriptingMethodRef m) : ScriptingInvocationNoArgs(m) {}
    // The method found by name (FindScriptingMethod); stays null, silently, when absent.
    ScriptingInvocation(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
    // The first method of that name with any parameter count, bases included.
    ScriptingInvocation(ScriptingClassRef klass, const char* methodName);

    ScriptingObjectRef Invoke(ScriptingExceptionRef* exceptionOut) override;
    // True when the argument count equals the method's parameter count.
    bool Check() const override;

    // Null without calling when Check fails, else Invoke with a private exception slot.
    ScriptingObjectRef InvokeIfArgumentsMatch();
    // Drops arguments from the end when the method takes fewer.
    void AdjustArgumentCount();

    ScriptingArguments& Arguments() { return arguments; }

    ScriptingArguments arguments;
};

// Invokes a static method with one argument, the managed wrapper of the native
// object; exceptions are logged with context 0. The wrapper lookup belongs to the
// object binding layer, which installs it (SetScriptingWrapperProvider).
class Object;
typedef ScriptingObjectRef (*ScriptingWrapperProvider)(Object* nativeObject);
void SetScriptingWrapperProvider(ScriptingWrapperProvider provider);
ScriptingWrapperProvider GetScriptingWrapperProvider();
void InvokeStaticWithEngineObject(ScriptingMethodRef method, Object* nativeObject);
