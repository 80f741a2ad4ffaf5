#include "Managed/TalvoEngine/Tests/Fuzz/ManagedTextsFuzzTarget.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Managed/TalvoEngine/StackTraceUtility.h"
#include "Managed/TalvoEngine/TalvoEngineImage.h"
#include "Managed/TalvoEngine/Tests/BehaviourTestClasses.h"

namespace
{
using TalvoEngine::Events::ListenerCallState;
using TalvoEngine::Events::ListenerMode;
using TalvoEngine::Events::PersistentListener;

// Reachable from static data, so the collector keeps them between inputs.
BehaviourTests::EventTarget* s_FuzzTarget = nullptr;
TalvoEngine::Object* s_FuzzStoredObjects[6] = {};

[[noreturn]] void FuzzFinding(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "ManagedTexts: %s: %s\n", what, detail.c_str());
    std::abort();
}

// The next text of the input, up to a 0 byte or the end, cut to the size limit.
std::string NextFuzzText(const uint8_t*& at, const uint8_t* end)
{
    const uint8_t* start = at;
    while (at < end && *at != 0)
        ++at;
    std::string text(reinterpret_cast<const char*>(start), std::min(static_cast<size_t>(at - start), kManagedTextsMaxText));
    if (at < end)
        ++at; // the separator
    return text;
}

void RunStoredListener(int32_t mode, uint8_t flags, const std::string& method, const std::string& typeName)
{
    BehaviourTests::Calls().clear();
    PersistentListener* listener = BehaviourTests::StoredListener(s_FuzzTarget, method.c_str(), static_cast<ListenerMode>(mode));
    listener->m_CallState = static_cast<ListenerCallState>(flags & 3);
    listener->m_Arguments->m_ObjectArgument = s_FuzzStoredObjects[((flags >> 2) & 7) % 6];
    listener->m_Arguments->m_ObjectArgumentTypeName = System::String::New(typeName.c_str());
    listener->m_Arguments->OnAfterDeserialize();
    auto* event = aot::New<TalvoEngine::Events::ScriptEvent<float>>();
    event->m_PersistentListenerGroup->m_Entries->Add(listener);
    // A refused argument raises System.ArgumentException, and whatever the called method
    // raises comes out of Invoke (an inherited engine member raises
    // System.MissingMethodException here, where no engine binds its internal calls).
    try
    {
        event->Invoke(0.5f);
    }
    catch (const aot::ManagedException&)
    {
    }
    // OnGlow takes a Glow: only the live one (-8), the destroyed one (-12) or null may arrive.
    for (const std::string& call : BehaviourTests::Calls())
        if (call.rfind("glow ", 0) == 0 && call != "glow -8" && call != "glow -12" && call != "glow null")
            FuzzFinding("a method got an argument of another class", call);
    BehaviourTests::Calls().clear();
    try
    {
        System::Type::GetType(System::String::New(typeName.c_str()), false);
    }
    catch (const aot::ManagedException& e)
    {
        FuzzFinding("Type.GetType raised", e.Get()->GetClass()->fullName);
    }
}

void RunTrace(const std::string& trace, bool strip)
{
    System::String* input = System::String::New(trace.c_str());
    int32_t lines = 1;
    for (char c : trace)
        lines += c == '\n' ? 1 : 0;
    System::String* result = nullptr;
    try
    {
        result = TalvoEngine::StackTraceUtility::PostprocessStacktrace(input, strip);
    }
    catch (const aot::ManagedException& e)
    {
        FuzzFinding("PostprocessStacktrace raised", e.Get()->GetClass()->fullName);
    }
    // Each line may gain its line end and the closing text of a location.
    if (result == nullptr || result->Length() > input->Length() + 2 * lines)
        FuzzFinding("PostprocessStacktrace grew the text", trace);
}
} // namespace

void ManagedTextsFuzzInitialize()
{
    // The engine's tests have started the runtime already when they run the seeds.
    if (!aot::IsInitialized())
    {
        RegisterTalvoEngineImage();
        ManagedTests::RegisterTestImage();
        BehaviourTests::RegisterBehaviourTestImage();
        aot::InitOptions options;
        if (!aot::Initialize(options))
            FuzzFinding("the runtime did not start", "");
    }
    BehaviourTests::RegisterBehaviourTestImage();
    s_FuzzTarget = ManagedTests::BoundWrapper<BehaviourTests::EventTarget>(-2);
    s_FuzzStoredObjects[0] = ManagedTests::BoundWrapper<ManagedTests::Glow>(-8);
    s_FuzzStoredObjects[1] = ManagedTests::BoundWrapper<ManagedTests::Rigid>(-10);
    s_FuzzStoredObjects[2] = ManagedTests::BoundWrapper<ManagedTests::Glow>(-12, 0);
    s_FuzzStoredObjects[3] = ManagedTests::BoundWrapper<ManagedTests::Rigid>(-14, 0);
    s_FuzzStoredObjects[4] = nullptr;
    s_FuzzStoredObjects[5] = s_FuzzTarget;
}

int ManagedTextsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int32_t mode = static_cast<int8_t>(data[0]);
    const uint8_t flags = data[1];
    const uint8_t* at = data + 2;
    const uint8_t* end = data + size;
    const std::string method = NextFuzzText(at, end);
    const std::string typeName = NextFuzzText(at, end);
    const std::string trace = NextFuzzText(at, end);
    RunStoredListener(mode, flags, method, typeName);
    RunTrace(trace, (flags & 0x20) != 0);
    return 0;
}
