/*
 * Supplies the bodies of the managed classes that the scripting tests call, written in C++ against
 * the ahead-of-time runtime, and makes them known to it. Native code reaches a method here through
 * the member lists near the end, and some methods call back into native code through internal
 * calls looked up by name. Static fields of the stack trace class let a test force failures and
 * see what was passed. RegisterTestImages groups the classes into images, so it has to run before
 * a class is looked up by image and name.
 */
#include "Runtime/Scripting/Tests/ScriptingTestClasses.h"

#include "Runtime/Scripting/Tests/CoroutineTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestClasses.h"
#include "Runtime/Scripting/Tests/ScriptingManagerTestClasses.h"

namespace TalvoEngine
{
// These are shared by the whole process. A nonzero throw switch stays in force for later calls
// until it is set back to 0.
int32_t StackTraceUtility::s_ThrowInExtract = 0;
int32_t StackTraceUtility::s_ThrowInPostprocess = 0;
int32_t StackTraceUtility::s_SetProjectFolderCalls = 0;
System::String* StackTraceUtility::s_ProjectFolder = nullptr;

System::String* StackTraceUtility::ExtractStackTrace()
{
    return System::String::New(aot::CurrentStackTrace().c_str());
}

System::String* StackTraceUtility::PostprocessStacktrace(System::String* text, bool strip)
{
    if (s_ThrowInPostprocess != 0)
        aot::RaiseInvalidOperation("postprocess failed");
    // The prefix tells the test which value of the flag arrived: "x" becomes "post:x" with strip
    // and "raw:x" without.
    return System::String::Concat(System::String::New(strip ? "post:" : "raw:"), text);
}

void StackTraceUtility::ExtractStringFromExceptionInternal(System::Object* exception, System::String*& message, System::String*& stackTrace)
{
    // Throws before either output is assigned, so the caller's variables keep the values they had.
    if (s_ThrowInExtract != 0)
        aot::RaiseByName("System", "FormatException", "cannot format");
    // The cast is unchecked, so the argument must be an exception. A class named N with the
    // message m gives "N: m".
    auto* e = static_cast<System::Exception*>(exception);
    System::String* name = System::String::New(aot::ClassGetName(exception->GetClass()));
    message = System::String::Concat(System::String::Concat(name, System::String::New(": ")), e->get_Message());
    stackTrace = e->get_StackTrace();
}

void StackTraceUtility::SetProjectFolder(System::String* folder)
{
    ++s_SetProjectFolderCalls;
    s_ProjectFolder = folder;
}

float Time::get_time()
{
    return AOT_ICALL(float (*)(), "TalvoEngine.Time::get_time()")();
}

AOT_DEFINE_ENUM(Mode, "TalvoEngine", "Mode", {"kOff", 0}, {"kOn", 1})
} // namespace TalvoEngine

namespace Scripts
{
int64_t Calls::Mixed(bool b, int32_t i, float f, System::String* s, System::Object* o, TalvoEngine::Vector3 v, aot::Array<int32_t>* a,
                     TalvoEngine::Mode m, int64_t l, void* p)
{
    // Each argument lands in its own decimal digit(s), so a swapped or lost one shows.
    int64_t r = (b ? 1 : 0) + i * 10 + static_cast<int64_t>(f * 100) + (s != nullptr ? s->Length() * 1000 : 0) +
                (o == nullptr ? 10000 : 0) + static_cast<int64_t>(v.x + v.y + v.z) * 100000 + (a != nullptr ? a->Length() * 1000000 : 0) +
                static_cast<int64_t>(m) * 10000000;
    // The last two arguments have no digit and decide the sign instead: unless both arrive intact,
    // the result is negative. For true, 2, 3.0, a string of four characters, null, a vector
    // summing to 5, an array of six and kOn, r is 16514321.
    return l == -1 && p == reinterpret_cast<void*>(0x1234) ? r : -r;
}

// Each component gets a different multiple, so 2 gives (2, 4, 6) and a swapped or lost one is
// noticed.
TalvoEngine::Vector3 Calls::MakeVector(float value)
{
    TalvoEngine::Vector3 v;
    v.x = value;
    v.y = value * 2;
    v.z = value * 3;
    return v;
}

System::String* Calls::Echo(System::String* text)
{
    // The added mark proves that the method ran and did not just hand its argument back.
    return System::String::Concat(text, System::String::New("!"));
}

int32_t Calls::CountThing(Thing* thing)
{
    return thing != nullptr ? thing->m_Value : -1;
}

void Calls::Throw(System::String* message)
{
    aot::Raise(aot::New<System::ArgumentException>(message));
}

void Calls::ThrowFromFrames()
{
    // The named frame has to be in place before the raise for the stack trace to contain it.
    AOT_FRAME("Scripts.Helper:Inner");
    aot::RaiseInvalidOperation("deep failure");
}

float Calls::ReadTime()
{
    return TalvoEngine::Time::get_time();
}

float Calls::ReadMissing()
{
    return AOT_ICALL(float (*)(), "TalvoEngine.Nowhere::get_nothing()")();
}

void Calls::CallRaiser(int32_t which)
{
    // The signature is stated twice, as a function pointer type and in the name. The compiler does
    // not compare the two, so change them together.
    AOT_ICALL(void (*)(int32_t), "ScriptingTests.Natives::Raise(System.Int32)")(which);
}

int32_t Calls::CallUnwrap(TalvoEngine::Object* wrapper)
{
    return AOT_ICALL(int32_t (*)(TalvoEngine::Object*), "ScriptingTests.Natives::Unwrap(TalvoEngine.Object)")(wrapper);
}

void Calls::CallLogger()
{
    AOT_ICALL(void (*)(), "ScriptingTests.Natives::Log()")();
}
} // namespace Scripts

using namespace TalvoEngine;
using namespace Scripts;

// The empty body registers the class by name without listing members of its own.
AOT_DEFINE_CLASS(TalvoException, "TalvoEngine", "TalvoException") {}
AOT_DEFINE_CLASS(StackTraceUtility, "TalvoEngine", "StackTraceUtility")
{
    AOT_METHOD(ExtractStackTrace);
    AOT_METHOD(PostprocessStacktrace);
    AOT_METHOD(ExtractStringFromExceptionInternal);
    AOT_METHOD(SetProjectFolder);
}
AOT_DEFINE_CLASS(Time, "TalvoEngine", "Time")
{
    AOT_METHOD(get_time);
}
AOT_DEFINE_CLASS(Vector3, "TalvoEngine", "Vector3")
{
    AOT_FIELD(x);
    AOT_FIELD(y);
    AOT_FIELD(z);
    AOT_METHOD(Sum);
}
AOT_DEFINE_CLASS(TalvoEngine::Object, "TalvoEngine", "Object")
{
    AOT_FIELD(m_InstanceID);
    AOT_FIELD(m_CachedPtr);
}
// A member has to be listed here to be found by name, so a new field or method needs its own
// entry.
AOT_DEFINE_CLASS(Thing, "Scripts", "Thing")
{
    AOT_FIELD(m_Value);
    AOT_FIELD(m_Mode);
    AOT_METHOD(Get);
}
AOT_DEFINE_CLASS(Other, "Scripts", "Other") {}
AOT_DEFINE_CLASS(Calls, "Scripts", "Calls")
{
    AOT_METHOD(Sum);
    AOT_METHOD(Mixed);
    AOT_METHOD(MakeVector);
    AOT_METHOD(Echo);
    AOT_METHOD(CountThing);
    AOT_METHOD(IsPositive);
    AOT_METHOD(Nothing);
    AOT_METHOD(Throw);
    AOT_METHOD(ThrowFromFrames);
    AOT_METHOD(ReadTime);
    AOT_METHOD(ReadMissing);
    AOT_METHOD(CallRaiser);
    AOT_METHOD(CallUnwrap);
    AOT_METHOD(CallLogger);
}

namespace ScriptingTests
{
void RegisterTestImages()
{
    // The enum has no StaticClass function, so a lambda supplies its class. The plus sign turns it
    // into a plain function pointer like the other entries.
    aot::RegisterImage("TalvoEngine.dll", {&TalvoException::StaticClass, &StackTraceUtility::StaticClass, &Time::StaticClass,
                                           &Vector3::StaticClass, &TalvoEngine::Object::StaticClass, +[]() -> aot::Class* { return aot::ClassOf<Mode>(); }});
    aot::RegisterImage("ScriptingTests.dll", {&Thing::StaticClass, &Other::StaticClass, &Calls::StaticClass});
    // The same image name is used a second time, so this call has to add to the classes registered
    // above, not replace them.
    aot::RegisterImage("TalvoEngine.dll", {&TalvoEngine::Component::StaticClass, &TalvoEngine::MonoBehaviour::StaticClass,
                                           &TalvoEngine::Collision::StaticClass,
                                           &TalvoEngine::UnhandledExceptionHandler::StaticClass});
    aot::RegisterImage("Game.dll", {&Game::Player::StaticClass, &Game::Boot::StaticClass, &::Startup::StaticClass});
    // The remaining groups of test classes register themselves through their own functions, so
    // this one call sets up all of them.
    RegisterScriptComponentTestImages();
    RegisterCoroutineTestImages();
    RegisterScriptDataTestImages();
}
} // namespace ScriptingTests
