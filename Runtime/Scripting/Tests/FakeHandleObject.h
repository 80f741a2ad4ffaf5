#pragma once

// A stand-in for a managed object of a handle class, for bindings that only read and
// write the handle: the object header, then the native record's address.

#include "Runtime/Scripting/InternalCallConventions.h"

namespace ScriptingTests
{
struct FakeHandleObject
{
    alignas(8) unsigned char bytes[kScriptingHandleRecordOffset + sizeof(void*)] = {};

    explicit FakeHandleObject(void* record = nullptr) { SetHandleRecord(Ref(), record); }
    ScriptingObjectRef Ref() { return reinterpret_cast<ScriptingObjectRef>(bytes); }
    template <typename T>
    T* Record()
    {
        return GetHandleRecord<T>(Ref());
    }
};
} // namespace ScriptingTests
