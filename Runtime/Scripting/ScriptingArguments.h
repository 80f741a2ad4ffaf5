#pragma once

// The argument block of a call into managed code: up to ten arguments stored inline
// (no allocation). The runtime receives, per argument, the address of its value
// for value kinds, the reference itself for reference kinds and the caller's
// pointer for structures. The block lives inside an invocation on the stack, which
// keeps the managed strings and objects it names visible to the collector.

#include <cstdint>
#include <cstring>

#include "Runtime/Scripting/ScriptingTypes.h"

enum ScriptingArgumentKind : int32_t
{
    kScriptingArgumentBoolean = 0,
    kScriptingArgumentInt = 1,
    kScriptingArgumentFloat = 2,
    kScriptingArgumentString = 3,
    kScriptingArgumentObject = 4,
    kScriptingArgumentStruct = 5,
    kScriptingArgumentArray = 6,
    kScriptingArgumentEnum = 7,
    kScriptingArgumentLong = 8,
    kScriptingArgumentIntPtr = 9,
};

struct ScriptingArguments
{
    static constexpr int kMaxArguments = 10;

    alignas(8) unsigned char values[kMaxArguments][8];
    void* arguments[kMaxArguments];
    int32_t kinds[kMaxArguments];
    int32_t count;
    // Set when an eleventh argument was offered: the block is then refused by the
    // invocation rather than written past its end.
    bool overflowed;

    ScriptingArguments() { Clear(); }
    // The argument pointers point into this block's own storage.
    ScriptingArguments(const ScriptingArguments&) = delete;
    ScriptingArguments& operator=(const ScriptingArguments&) = delete;

    void Clear()
    {
        std::memset(values, 0, sizeof(values));
        std::memset(arguments, 0, sizeof(arguments));
        std::memset(kinds, 0, sizeof(kinds));
        count = 0;
        overflowed = false;
    }

    void AddBoolean(bool value)
    {
        uint8_t byte = value ? 1 : 0;
        AddValue(kScriptingArgumentBoolean, &byte, sizeof(byte));
    }
    void AddInt(int32_t value) { AddValue(kScriptingArgumentInt, &value, sizeof(value)); }
    void AddFloat(float value) { AddValue(kScriptingArgumentFloat, &value, sizeof(value)); }
    void AddEnum(int32_t value) { AddValue(kScriptingArgumentEnum, &value, sizeof(value)); }
    void AddLong(int64_t value) { AddValue(kScriptingArgumentLong, &value, sizeof(value)); }
    void AddIntPtr(void* value) { AddValue(kScriptingArgumentIntPtr, &value, sizeof(value)); }
    // Makes a new managed string of the text and passes it; returns that string.
    ScriptingStringRef AddString(const char* utf8);
    void AddObject(ScriptingObjectRef object) { AddPointer(kScriptingArgumentObject, object); }
    void AddArray(ScriptingArrayRef array) { AddPointer(kScriptingArgumentArray, array); }
    // The value (or, for a by-reference parameter, the slot) must outlive the call.
    void AddStruct(void* value) { AddPointer(kScriptingArgumentStruct, value); }

    int GetCount() const { return count; }
    bool MatchesParameterCount(ScriptingMethodRef method) const;

private:
    bool Reserve()
    {
        if (count >= kMaxArguments)
        {
            overflowed = true;
            return false;
        }
        return true;
    }
    void AddValue(ScriptingArgumentKind kind, const void* value, size_t size)
    {
        if (!Reserve())
            return;
        std::memset(values[count], 0, sizeof(values[count]));
        std::memcpy(values[count], value, size);
        arguments[count] = values[count];
        kinds[count] = kind;
        ++count;
    }
    void AddPointer(ScriptingArgumentKind kind, void* pointer)
    {
        if (!Reserve())
            return;
        arguments[count] = pointer;
        kinds[count] = kind;
        ++count;
    }
};
