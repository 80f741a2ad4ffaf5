#pragma once

// The growable array of the engine's script language and the language's join routine,
// from the script language's runtime library ("TalvoScript.Lang.dll").

#include "Platform/AotRuntime/AotCorlib.h"

namespace TalvoScript::Lang
{
class Builtins final : public System::Object
{
    AOT_CLASS(Builtins, System::Object)
    // The elements' texts with the separator between them; a null element is empty text.
    static System::String* join(System::Collections::ArrayList* items, System::String* separator);
};

class Array final : public System::Collections::CollectionBase
{
    AOT_CLASS(Array, System::Collections::CollectionBase)
    Array() {}

    // Appends the value; the new count.
    int32_t Add(System::Object* value);
    System::String* Join(System::String* separator) { return Builtins::join(get_InnerList(), separator); }
    System::String* join(System::String* separator) { return Join(separator); }
    System::String* ToString() override;
};
} // namespace TalvoScript::Lang
