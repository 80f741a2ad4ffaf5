#include "Runtime/Shaders/PropertyNameToID.h"

#include "Platform/AotRuntime/AotCore.h"
#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Core/Strings/EngineString.h"
#include "Runtime/Shaders/FastPropertyName.h"

int32_t PropertyNameToID(const System::String* name)
{
    if (name == nullptr)
        return -1;
    TempString utf8;
    const int32_t length = name->Length();
    if (length > 0)
    {
        // At most three bytes per UTF-16 unit (a surrogate pair's two units give four).
        utf8.resize(static_cast<size_t>(length) * 3);
        utf8.resize(aot::UTF16ToUTF8(name->Chars(), length, utf8.data()));
    }
    // GetPropertyNameID interns exactly as FastPropertyName::Init does once the table
    // exists, but never queues: a queued registration would keep pointers to this
    // function's id and to the temporary text.
    return GetPropertyNameID(utf8.c_str()).index;
}
