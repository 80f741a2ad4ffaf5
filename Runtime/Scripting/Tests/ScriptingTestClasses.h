#pragma once

// Managed classes the scripting tests call: a small "TalvoEngine.dll" (the engine
// exception, the stack-trace helpers, Time with its internal calls) and a script
// assembly. Managed code: it includes the runtime layer only.

#include "Platform/AotRuntime/AotCorlib.h"

namespace TalvoEngine
{
class TalvoException final : public System::Exception
{
    AOT_CLASS(TalvoException, System::Exception)
    TalvoException() {}
};

// The engine's helpers that turn managed stack traces into log text. Their test
// behaviour is switchable so that the failure paths can be driven.
class StackTraceUtility final : public System::Object
{
    AOT_CLASS(StackTraceUtility, System::Object)
    static System::String* ExtractStackTrace();
    static System::String* PostprocessStacktrace(System::String* text, bool strip);
    static void ExtractStringFromExceptionInternal(System::Object* exception, System::String*& message, System::String*& stackTrace);
    static void SetProjectFolder(System::String* folder);

    static int32_t s_ThrowInExtract;     // 1: ExtractStringFromExceptionInternal throws
    static int32_t s_ThrowInPostprocess; // 1: PostprocessStacktrace throws
    static int32_t s_SetProjectFolderCalls;
    static System::String* s_ProjectFolder;
};

class Time final : public System::Object
{
    AOT_CLASS(Time, System::Object)
    static float get_time();
};

struct Vector3
{
    AOT_STRUCT(Vector3)
    float x;
    float y;
    float z;
    float Sum() { return x + y + z; }
};

enum class Mode : int32_t
{
    kOff = 0,
    kOn = 1,
};
AOT_ENUM(Mode)

// An engine-object wrapper: instance ID at +16, native pointer at +24.
class Object : public System::Object
{
    AOT_CLASS(Object, System::Object)
    Object() {}
    int32_t m_InstanceID;
    void* m_CachedPtr;
};
} // namespace TalvoEngine

namespace Scripts
{
class Thing final : public System::Object
{
    AOT_CLASS(Thing, System::Object)
    Thing() { m_Value = 5; }
    int32_t Get() { return m_Value; }
    int32_t m_Value;
    TalvoEngine::Mode m_Mode;
};

class Other final : public System::Object
{
    AOT_CLASS(Other, System::Object)
    Other() {}
};

class Calls final : public System::Object
{
    AOT_CLASS(Calls, System::Object)
    static int32_t Sum(int32_t a, int32_t b) { return a + b; }
    static int64_t Mixed(bool b, int32_t i, float f, System::String* s, System::Object* o, TalvoEngine::Vector3 v,
                         aot::Array<int32_t>* a, TalvoEngine::Mode m, int64_t l, void* p);
    static TalvoEngine::Vector3 MakeVector(float value);
    static System::String* Echo(System::String* text);
    static int32_t CountThing(Thing* thing);
    static bool IsPositive(int32_t value) { return value > 0; }
    static void Nothing() {}
    static void Throw(System::String* message);
    static void ThrowFromFrames();
    static float ReadTime();
    static float ReadMissing();
    // Call the test's internal calls (registered by the tests themselves).
    static void CallRaiser(int32_t which);
    static int32_t CallUnwrap(TalvoEngine::Object* wrapper);
    static void CallLogger();
};
} // namespace Scripts

namespace ScriptingTests
{
void RegisterTestImages();
void RegisterScriptDataTestImages();
}
