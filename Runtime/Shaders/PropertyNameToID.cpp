#include "Runtime/Shaders/PropertyNameToID.h"

#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Shaders/FastPropertyName.h"

int32_t PropertyNameToID(ScriptingStringRef name)
{
    if (name == nullptr)
        return -1;
    const EngineString utf8 = ScriptingStringToUTF8(name);
    // GetPropertyNameID interns exactly as FastPropertyName::Init does once the table
    // exists, but never queues: a queued registration would keep pointers to this
    // function's id and to the temporary text.
    return GetPropertyNameID(utf8.c_str()).index;
}
