#pragma once

// What tests of internal calls need without the engine's scripting world: the managed
// runtime itself, and stand-ins for managed objects of handle classes.

#include <gtest/gtest.h>

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Scripting/InternalCallConventions.h"

namespace ScriptingTests
{
// A test suite over the bare managed runtime (core library only), started once per process.
class ManagedRuntimeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!aot::IsInitialized())
        {
            aot::InitOptions options;
            ASSERT_TRUE(aot::Initialize(options));
        }
    }
};

// A stand-in for a managed object of a handle class, for bindings that only read and
// write the handle: the object header, then the native record's address.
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
