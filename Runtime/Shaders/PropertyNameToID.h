#pragma once

#include <cstdint>

namespace System
{
class String;
}

// The interned shader property index of a script's property name: -1 for a null string;
// otherwise the name is converted to UTF-8 and interned like FastPropertyName::Init does.
//
// It sits here rather than with the other small shared utilities in Runtime/Core/Containers
// because it needs both this table and the managed runtime layer, and both of those are
// built on TalvoCore.
int32_t PropertyNameToID(const System::String* name);
