#pragma once

#include "Runtime/Scripting/InternalCallForm.h"

// From the scripting runtime's start-up, before its root domain exists: every internal
// call of the start-up lists through the runtime's registration function. Declared here,
// beside the runtime that calls it; the start-up lists, which name every area, define it
// (Runtime/Startup/RegistrationLists.cpp).
typedef void (*InternalCallRegisterFunction)(const char* name, ScriptingInternalCallFunction implementation);
void RegisterInternalCallGroups(InternalCallRegisterFunction registerInternalCall);
