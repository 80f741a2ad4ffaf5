#include "Runtime/Scripting/Serialization/ScriptStaging.h"

void ScriptStringToTempString(ScriptingStringRef string, TempString& out)
{
    out.clear();
    if (string == nullptr)
        return;
    const EngineString text = ScriptingStringToUTF8(string);
    if (text.empty())
        return;
    out.assign(text.c_str(), std::strlen(text.c_str()));
}
