#pragma once

// Managed classes of the coroutine, invoke and native-message tests: the yield
// instructions and handle classes of the test "TalvoEngine.dll", and a script of
// "Game.dll" whose coroutines and methods note what they do. The scripts reach the
// engine through its internal calls by name, as compiled scripts do.

#include <string>
#include <vector>

#include "Platform/AotRuntime/AotCoroutine.h"
#include "Runtime/Scripting/Tests/ScriptComponentTestClasses.h"

namespace TalvoEngine
{
class YieldInstruction : public System::Object
{
    AOT_CLASS(YieldInstruction, System::Object)
    YieldInstruction() {}
};

class WaitForSeconds final : public YieldInstruction
{
    AOT_CLASS(WaitForSeconds, YieldInstruction)
    explicit WaitForSeconds(float seconds) { m_Seconds = seconds; }
    float m_Seconds;
};

class WaitForFixedUpdate final : public YieldInstruction
{
    AOT_CLASS(WaitForFixedUpdate, YieldInstruction)
    WaitForFixedUpdate() {}
};

class WaitForEndOfFrame final : public YieldInstruction
{
    AOT_CLASS(WaitForEndOfFrame, YieldInstruction)
    WaitForEndOfFrame() {}
};

class Coroutine final : public YieldInstruction
{
    AOT_CLASS(Coroutine, YieldInstruction)
    void* m_Ptr;
};

class AsyncOperation : public YieldInstruction
{
    AOT_CLASS(AsyncOperation, YieldInstruction)
    AsyncOperation() {}
    void* m_Ptr;
};

class ResourceRequest final : public AsyncOperation
{
    AOT_CLASS(ResourceRequest, AsyncOperation)
    ResourceRequest() {}
    System::String* m_Path;
    System::Type* m_Type;
};
} // namespace TalvoEngine

namespace Game
{
// Coroutines and invoke targets; every step notes "<what> <instance ID>" in the script
// journal (ScriptingTests::ScriptJournal).
class Runner final : public TalvoEngine::MonoBehaviour
{
    AOT_CLASS(Runner, TalvoEngine::MonoBehaviour)
    Runner() {}

    System::Collections::IEnumerator* YieldNull();
    System::Collections::IEnumerator* Seconds();
    System::Collections::IEnumerator* EndOfFrame();
    System::Collections::IEnumerator* FixedStep();
    System::Collections::IEnumerator* Immediate();
    System::Collections::IEnumerator* Forever();
    System::Collections::IEnumerator* Outer();
    System::Collections::IEnumerator* Inner();
    // Yields the object in s_Yielded (a coroutine or an operation).
    System::Collections::IEnumerator* YieldShared();
    System::Collections::IEnumerator* Throws();

    void Ping();
    void Pong();
    void TakesArgument(int32_t value);
    static void StaticPing();
    void Receive(System::String* text);
    // Queues a message to "/Other" while a delivery runs.
    void Requeue(System::String* text);

    // The engine's calls as the managed API makes them.
    System::Object* StartCoroutine(System::Collections::IEnumerator* routine);
    System::Object* StartCoroutine(const char* methodName);

    static System::Object* s_Yielded;
};
} // namespace Game

namespace ScriptingTests
{
void RegisterCoroutineTestImages();
// Notes "<what> <instance ID>" of the object in the script journal.
void NoteStep(System::Object* self, const std::string& what);
} // namespace ScriptingTests
