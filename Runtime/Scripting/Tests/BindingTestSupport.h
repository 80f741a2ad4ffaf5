#pragma once

// What tests of internal calls need without the engine's scripting world: the managed
// runtime itself, and stand-ins for managed objects of handle classes.

#include <gtest/gtest.h>

#include <string>

#include "Platform/AotRuntime/AotRuntime.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/ScriptingBackend.h"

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

// A stand-in for the managed wrapper of an engine object, for bindings that only unwrap
// it: the native object and its instance ID at the engine's offsets.
struct FakeEngineWrapper
{
    alignas(8) unsigned char bytes[32] = {};

    explicit FakeEngineWrapper(Object* native)
    {
        ScriptingObjectSetCachedPtr(Ref(), native);
        ScriptingObjectSetInstanceID(Ref(), native != nullptr ? native->GetInstanceID() : 0);
    }
    ScriptingObjectRef Ref() { return reinterpret_cast<ScriptingObjectRef>(bytes); }
};

// The message of the managed exception a call raises, "" when it raises none. The engine's
// own exception classes come with the engine image, which binding tests seldom load, so
// the class is left out.
template <class Function>
std::string RaisedMessage(Function call)
{
    try
    {
        call();
    }
    catch (const aot::ManagedException& exception)
    {
        return ScriptingStringToUTF8(exception.Get()->m_Message).c_str();
    }
    return "";
}
} // namespace ScriptingTests
