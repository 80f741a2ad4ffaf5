/*
 * Supplies the script side of the coroutine, invoke and message tests. Each Runner method that
 * returns a routine passes this to a body coroutine, which notes a step before it yields and
 * usually another after it, so the journal shows when the engine resumed it. The remaining targets
 * note one entry per call. StartCoroutine goes to the engine through internal calls found by their
 * signature strings. The class definitions at the end describe the types to the runtime, and
 * RegisterCoroutineTestImages groups them into the two images the tests load from.
 */
#include "Runtime/Scripting/Tests/CoroutineTestClasses.h"

#include "Runtime/Scripting/ScriptMessageQueue.h"

namespace ScriptingTests
{
void NoteStep(System::Object* self, const std::string& what)
{
    // The instance ID goes last, after a space: step "YieldNull 0" of object 12 becomes "YieldNull
    // 0 12", and the tests cut at the last space. The cast is unchecked, so self must be a
    // non-null TalvoEngine::Object.
    ScriptJournal().push_back(what + " " + std::to_string(static_cast<TalvoEngine::Object*>(self)->m_InstanceID));
}
} // namespace ScriptingTests

namespace Game
{
namespace
{
using ScriptingTests::NoteStep;
using Routine = System::Collections::IEnumerator*;

aot::Enumerator YieldNullBody(Runner* self)
{
    NoteStep(self, "YieldNull 0");
    co_yield nullptr;
    NoteStep(self, "YieldNull 1");
}

aot::Enumerator SecondsBody(Runner* self)
{
    NoteStep(self, "Seconds 0");
    // The tests run passes 1.0 and 1.6 seconds after the start, one on each side of this wait, so
    // a changed duration needs changed passes there.
    co_yield aot::New<TalvoEngine::WaitForSeconds>(1.5f);
    NoteStep(self, "Seconds 1");
}

aot::Enumerator EndOfFrameBody(Runner* self)
{
    NoteStep(self, "EndOfFrame 0");
    co_yield aot::New<TalvoEngine::WaitForEndOfFrame>();
    NoteStep(self, "EndOfFrame 1");
}

aot::Enumerator FixedStepBody(Runner* self)
{
    NoteStep(self, "FixedStep 0");
    co_yield aot::New<TalvoEngine::WaitForFixedUpdate>();
    NoteStep(self, "FixedStep 1");
}

aot::Enumerator ImmediateBody(Runner* self)
{
    NoteStep(self, "Immediate");
    // Nothing is yielded here, so this statement is what makes the function a coroutine at all;
    // the routine ends in its first step.
    co_return;
}

aot::Enumerator ForeverBody(Runner* self)
{
    // Never ends by itself, so a test that starts it has to stop it or destroy its behaviour.
    for (;;)
    {
        NoteStep(self, "Forever");
        co_yield nullptr;
    }
}

aot::Enumerator InnerBody(Runner* self)
{
    NoteStep(self, "Inner 0");
    co_yield nullptr;
    NoteStep(self, "Inner 1");
}

aot::Enumerator OuterBody(Runner* self)
{
    NoteStep(self, "Outer 0");
    // The inner coroutine is started while this step still runs, so "Inner 0" is noted before the
    // outer one suspends on the returned object.
    co_yield self->StartCoroutine(self->Inner());
    NoteStep(self, "Outer 1");
}

aot::Enumerator YieldSharedBody(Runner* self)
{
    NoteStep(self, "YieldShared 0");
    // Read when the step runs, not when the routine is created, so a test must set the field
    // before it starts the coroutine.
    co_yield Runner::s_Yielded;
    NoteStep(self, "YieldShared 1");
}

aot::Enumerator ThrowsBody(Runner* self)
{
    NoteStep(self, "Throws 0");
    // Yielding first puts the exception into a resumed step, run by a delayed-call pass, rather
    // than into the call that starts the coroutine.
    co_yield nullptr;
    aot::RaiseByName("System", "InvalidOperationException", "step failed");
}
} // namespace

// Shared by all Runner instances and outlives each test, so the fixture clears it before and after
// every one.
System::Object* Runner::s_Yielded = nullptr;

Routine Runner::YieldNull() { return YieldNullBody(this); }
Routine Runner::Seconds() { return SecondsBody(this); }
Routine Runner::EndOfFrame() { return EndOfFrameBody(this); }
Routine Runner::FixedStep() { return FixedStepBody(this); }
Routine Runner::Immediate() { return ImmediateBody(this); }
Routine Runner::Forever() { return ForeverBody(this); }
Routine Runner::Outer() { return OuterBody(this); }
Routine Runner::Inner() { return InnerBody(this); }
Routine Runner::YieldShared() { return YieldSharedBody(this); }
Routine Runner::Throws() { return ThrowsBody(this); }

void Runner::Ping() { NoteStep(this, "Ping"); }
void Runner::Pong() { NoteStep(this, "Pong"); }
void Runner::TakesArgument(int32_t) { NoteStep(this, "TakesArgument"); }
// There is no instance to take an ID from, so the entry is the bare name without a space.
void Runner::StaticPing() { ScriptingTests::ScriptJournal().push_back("StaticPing"); }
void Runner::Receive(System::String* text) { NoteStep(this, "Receive(" + aot::StringToUTF8(text) + ")"); }
void Runner::Requeue(System::String* text)
{
    NoteStep(this, "Requeue(" + aot::StringToUTF8(text) + ")");
    // Runs inside a delivery, so this message joins the queue while that queue is being worked
    // off.
    QueueScriptMessage("/Other", "Receive", "queued meanwhile");
}

System::Object* Runner::StartCoroutine(System::Collections::IEnumerator* routine)
{
    // The signature string selects the engine function, and the pointer type must agree with it by
    // hand: the compiler cannot check one against the other.
    return AOT_ICALL(System::Object* (*)(Runner*, System::Object*),
                     "TalvoEngine.MonoBehaviour::StartCoroutine_Auto(System.Collections.IEnumerator)")(this, aot::ToObject(routine));
}

System::Object* Runner::StartCoroutine(const char* methodName)
{
    // The last argument is the value for the started method; null, as the routines here take none.
    return AOT_ICALL(System::Object* (*)(Runner*, System::String*, System::Object*),
                     "TalvoEngine.MonoBehaviour::StartCoroutine(System.String,System.Object)")(this, System::String::New(methodName), nullptr);
}
} // namespace Game

AOT_DEFINE_CLASS(TalvoEngine::YieldInstruction, "TalvoEngine", "YieldInstruction") {}
AOT_DEFINE_CLASS(TalvoEngine::WaitForSeconds, "TalvoEngine", "WaitForSeconds")
{
    AOT_FIELD(m_Seconds).Flags(aot::kFieldPrivate);
}
AOT_DEFINE_CLASS(TalvoEngine::WaitForFixedUpdate, "TalvoEngine", "WaitForFixedUpdate") {}
AOT_DEFINE_CLASS(TalvoEngine::WaitForEndOfFrame, "TalvoEngine", "WaitForEndOfFrame") {}
AOT_DEFINE_CLASS(TalvoEngine::Coroutine, "TalvoEngine", "Coroutine")
{
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
}
AOT_DEFINE_CLASS(TalvoEngine::AsyncOperation, "TalvoEngine", "AsyncOperation")
{
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
}
AOT_DEFINE_CLASS(TalvoEngine::ResourceRequest, "TalvoEngine", "ResourceRequest")
{
    AOT_FIELD(m_Path).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Type).Flags(aot::kFieldPrivate);
}

AOT_DEFINE_CLASS(Game::Runner, "Game", "Runner")
{
    // The tests name these methods in plain strings, so renaming one means changing those strings
    // too.
    AOT_METHOD(YieldNull);
    AOT_METHOD(Seconds);
    AOT_METHOD(EndOfFrame);
    AOT_METHOD(FixedStep);
    AOT_METHOD(Immediate);
    AOT_METHOD(Forever);
    AOT_METHOD(Outer);
    AOT_METHOD(Inner);
    AOT_METHOD(YieldShared);
    AOT_METHOD(Throws);
    AOT_METHOD(Ping);
    AOT_METHOD(Pong);
    AOT_METHOD(TakesArgument);
    AOT_METHOD(StaticPing);
    AOT_METHOD(Receive);
    AOT_METHOD(Requeue);
    AOT_STATIC_FIELD(s_Yielded);
}

namespace ScriptingTests
{
void RegisterCoroutineTestImages()
{
    aot::RegisterImage("TalvoEngine.dll",
                       {&TalvoEngine::YieldInstruction::StaticClass, &TalvoEngine::WaitForSeconds::StaticClass,
                        &TalvoEngine::WaitForFixedUpdate::StaticClass, &TalvoEngine::WaitForEndOfFrame::StaticClass,
                        &TalvoEngine::Coroutine::StaticClass, &TalvoEngine::AsyncOperation::StaticClass,
                        &TalvoEngine::ResourceRequest::StaticClass});
    aot::RegisterImage("Game.dll", {&Game::Runner::StaticClass});
}
} // namespace ScriptingTests
