#pragma once

// The invoke of a parameterless method made inline, for the loop that makes one for every
// behaviour every frame (the behaviour managers' passes).

#include <atomic>
#include <cstdint>

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Whether a call without arguments of the method on the target passes the invoke's checks
// because one on a receiver of the same class did: they read only the method and the
// receiver's class. Only receivers of reference classes are kept, so the target is an
// object with a class word.
inline bool ScriptingReceiverPassedBefore(ScriptingMethodRef method, ScriptingObjectRef target)
{
    const void* checked = method->checkedReceiverWord.load(std::memory_order_relaxed);
    return checked != nullptr && checked == *reinterpret_cast<const void* const*>(target);
}

// ScriptingMethodInvokeNoArgsLogged, the same calls and the same log. Debug and sanitizer
// builds take the out-of-line call, which also stops a call off the main thread.
inline void ScriptingMethodInvokeNoArgsLoggedInline(ScriptingMethodRef method, ScriptingObjectRef target,
                                                    int32_t logContextInstanceID)
{
#if defined(NDEBUG)
    if (method != nullptr && target != nullptr && ScriptingReceiverPassedBefore(method, target)) [[likely]]
    {
        ScriptingExceptionRef exception = nullptr;
        aot::MethodInvoke(method, target, nullptr, &exception);
        if (exception != nullptr) [[unlikely]]
            LogScriptingException(exception, logContextInstanceID, nullptr);
        return;
    }
#endif
    ScriptingMethodInvokeNoArgsLogged(method, target, logContextInstanceID);
}
