#pragma once

#include <cstdint>

// The scripting backend's string handle (Runtime/Scripting/ScriptingTypes.h), declared
// here so that users of property names do not take in the managed runtime's headers.
namespace System
{
class String;
}
typedef System::String* ScriptingStringRef;

// The interned shader property index of a script's property name: -1 for a null string;
// otherwise the name is converted to UTF-8 (through the scripting backend) and interned
// like FastPropertyName::Init does.
//
// It sits here rather than with the other small shared utilities in Runtime/Core/Containers
// because it needs both this table and the scripting backend, and both of those are built
// on TalvoCore.
int32_t PropertyNameToID(ScriptingStringRef name);
