#pragma once

// The form an internal call crosses the managed boundary in
// (Platform/AotRuntime/AotInternalCall.h): every engine function is registered through a
// thunk of exactly that form. Engine areas reach it here, through Scripting.

#include "Platform/AotRuntime/AotInternalCall.h"

// An engine function's thunk with the type of its form, as the runtime's table keeps it.
using ScriptingInternalCallFunction = aot::InternalCallFunction;

template <auto Function>
ScriptingInternalCallFunction ScriptingNativeCall()
{
    return aot::NativeCall<Function>();
}
