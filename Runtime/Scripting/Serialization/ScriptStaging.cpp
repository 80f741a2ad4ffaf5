/*
 * Converts a managed string to UTF-8 in a capacity-sized buffer, then trims it.
 */
#include "Runtime/Scripting/Serialization/ScriptStaging.h"

void ScriptStringToTempString(ScriptingStringRef string, TempString& out)
{
    out.clear();
    const size_t capacity = ScriptingStringUTF8Capacity(string);
    if (capacity == 0)
        return;
    out.resize(capacity);
    const size_t written = ScriptingStringToUTF8Buffer(string, &out[0]);
    // Drops unused capacity too: written bytes a, NUL, b leave length 1.
    out.resize(ScriptUTF8LengthBeforeNul(out.c_str(), written));
}
