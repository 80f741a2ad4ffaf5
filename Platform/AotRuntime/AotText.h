#pragma once

// Text encodings by name and the ordinal case-insensitive string comparison of the core
// library, as far as downloads need them: a body decoded as the charset its headers name.

#include "Platform/AotRuntime/AotCore.h"
#include "Platform/AotRuntime/AotDeclare.h"

namespace System
{
class StringComparer : public Object
{
    AOT_CLASS(StringComparer, Object)
    StringComparer() {}
    virtual bool Equals(String* a, String* b) = 0;
    virtual int32_t GetHashCode(String* text) = 0;
    // Compares code units after mapping a-z to A-Z (as the ordinal comparison does for ASCII)
    // and every other unit to itself.
    static StringComparer* get_OrdinalIgnoreCase();
};

namespace Text
{
class Encoding : public Object
{
    AOT_CLASS(Encoding, Object)
    Encoding() {}
    virtual String* GetString(aot::Array<uint8_t>* bytes) = 0;
    virtual String* get_WebName() = 0;
    static Encoding* get_UTF8();
    // "utf-8", "utf-16" (little-endian, also "utf-16le" and "unicode"), "utf-16be",
    // "us-ascii" ("ascii"), "iso-8859-1" ("latin1") and "windows-1252", in any case;
    // System.ArgumentException for any other name.
    static Encoding* GetEncoding(String* name);
};
} // namespace Text
} // namespace System

namespace aot
{
// Index of the first occurrence of needle in text at or after start, comparing without
// regard to ASCII case; -1 when absent.
int32_t IndexOfIgnoreCase(const System::String* text, const char* needle, int32_t start = 0);
} // namespace aot
