/*
 * Wraps an engine-side graph node in a managed object, covering its creation, release, links,
 * weights, time and play state. m_Ptr ties the two halves together, and while it is null the
 * object compares equal to null. The constructors draw an ID before they ask for the engine half,
 * and Dispose and the finalizer both end in Dispose(bool). The connect, disconnect and weight
 * methods check their arguments here and raise exceptions before they call the engine, while the
 * plain getters and setters go straight to it.
 */
#include "Managed/TalvoEngine/Playable.h"

#include <string>

#include "Managed/TalvoEngine/Object.h"

namespace TalvoEngine::Experimental::Director
{
namespace
{

// Goes through std::string because two numbers are put into the text: index 3 on a playable with 2
// inputs gives "Got 3 but the playable has 2 input ports."
[[noreturn]] void RaiseInputOutOfBounds(int32_t index, int32_t count)
{
    const std::string text = "Index was out of bounds. Got " + std::to_string(index) + " but the playable has " +
                             std::to_string(count) + " input ports.";
    aot::Raise(aot::New<System::IndexOutOfRangeException>(System::String::New(text.c_str())));
}
} // namespace

Playable::Playable() : m_Ptr(nullptr)
{
    // The ID is stored before the next call receives this object, so the engine does not see it
    // unset.
    m_UniqueId = AOT_ICALL(int32_t (*)(), "TalvoEngine.Experimental.Director.Playable::GenerateUniqueId()")();
    AOT_ICALL(void (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::InstantiateEnginePlayable()")(this);
}

// With false, m_Ptr stays null: the object has an ID but no engine half, compares equal to null,
// and makes no release call when disposed in that state.
Playable::Playable(bool callCppConstructor) : m_Ptr(nullptr)
{
    m_UniqueId = AOT_ICALL(int32_t (*)(), "TalvoEngine.Experimental.Director.Playable::GenerateUniqueId()")();
    if (callCppConstructor)
        AOT_ICALL(void (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::InstantiateEnginePlayable()")(this);
}

void Playable::Dispose()
{
    // True stands for an explicit release; the finalizer passes false. The base version treats
    // both alike.
    Dispose(true);
}

void Playable::Dispose(bool disposing)
{
    (void)disposing;
    // Together with the reset below, this test limits the release to once per pointer: a second
    // Dispose, or a finalizer that runs after Dispose, finds null and skips the call.
    if (m_Ptr != nullptr)
        AOT_ICALL(void (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::ReleaseEnginePlayable()")(this);
    m_Ptr = nullptr;
}

// Unlike the base version, this one makes no release call. It just drops the pointer, after which
// the object counts as null in CompareObjects.
void AnimatorControllerPlayable::Dispose(bool disposing)
{
    (void)disposing;
    m_Ptr = nullptr;
}

void Playable::Finalize()
{
    // Release for objects that were not disposed explicitly; for the others m_Ptr is already null.
    ReleaseBeforeBaseFinalizer(this, [this] { Dispose(false); });
}

bool Playable::CompareObjects(Playable* lhs, Playable* rhs)
{
    // A wrapper without an engine half counts as null. A disposed playable therefore equals
    // nullptr, and two disposed ones equal each other although they are different objects.
    const bool lhsNull = lhs == nullptr || lhs->m_Ptr == nullptr;
    const bool rhsNull = rhs == nullptr || rhs->m_Ptr == nullptr;
    if (lhsNull && rhsNull)
        return true;
    if (lhsNull || rhsNull)
        return false;
    using UniqueId = void* (*)(Playable*);
    // Both sides have a non-null m_Ptr by now. The engine's identity decides, not the wrapper's
    // address or m_UniqueId, so two wrappers of one node are equal.
    return AOT_ICALL(UniqueId, "TalvoEngine.Experimental.Director.Playable::GetUniqueIDInternal()")(lhs) ==
           AOT_ICALL(UniqueId, "TalvoEngine.Experimental.Director.Playable::GetUniqueIDInternal()")(rhs);
}

bool Playable::Equals(System::Object* other)
{
    // Follows the rule of CompareObjects, so a playable's equality can change once it is disposed.
    return CompareObjects(this, aot::As<Playable*>(other));
}

bool Playable::CheckPlayableValidity(Playable* playable, System::String* name)
{
    // The comparison with nullptr catches a missing object and a disposed one alike. The function
    // either raises or returns true, so callers can ignore the result.
    if (CompareObjects(playable, nullptr))
    {
        System::String* text = System::String::Concat(
            System::String::Concat(AOT_STRING("Playable "), name),
            AOT_STRING(" is null or has been disposed: it can no longer take part in a graph."));
        aot::Raise(aot::New<System::NullReferenceException>(text));
    }
    return true;
}

void Playable::CheckInputBounds(Playable* playable, int32_t inputIndex, bool acceptAny)
{
    // Must come before the negative test, which would otherwise reject -1 even where it is
    // allowed.
    if (inputIndex == -1 && acceptAny)
        return;
    if (inputIndex < 0)
        aot::Raise(aot::New<System::IndexOutOfRangeException>(AOT_STRING("Index must be greater than 0")));
    aot::Array<Playable*>* inputs = aot::Checked(playable)->GetInputs();
    // A missing array counts as no inputs, so index 0 then raises. With two inputs, 0 and 1 pass
    // and 2 raises.
    const int32_t count = inputs != nullptr ? inputs->Length() : 0;
    if (inputIndex >= count)
        RaiseInputOutOfBounds(inputIndex, count);
}

// Bad arguments raise, while false means that the engine answered 0, so a caller has to be ready
// for both. Either port may be -1, which passes the bounds check and reaches the engine unchanged.
bool Playable::Connect(Playable* source, Playable* target, int32_t sourceOutputPort, int32_t targetInputPort)
{
    CheckPlayableValidity(source, AOT_STRING("source"));
    // The source's output port is held against the source's inputs.
    if (!CompareObjects(source, nullptr))
        CheckInputBounds(source, sourceOutputPort, true);
    CheckInputBounds(target, targetInputPort, true);
    return AOT_ICALL(int32_t (*)(Playable*, Playable*, int32_t, int32_t),
                     "TalvoEngine.Experimental.Director.Playable::ConnectInternal(TalvoEngine.Experimental.Director.Playable,"
                     "TalvoEngine.Experimental.Director.Playable,System.Int32,System.Int32)")(source, target, sourceOutputPort,
                                                                                            targetInputPort) != 0;
}

void Playable::Disconnect(Playable* target, int32_t inputPort)
{
    CheckPlayableValidity(target, AOT_STRING("target"));
    // Here -1 raises, although Connect accepts it: a disconnect has to name one definite port.
    CheckInputBounds(target, inputPort, false);
    AOT_ICALL(void (*)(Playable*, int32_t),
              "TalvoEngine.Experimental.Director.Playable::DisconnectInternal(TalvoEngine.Experimental.Director.Playable,"
              "System.Int32)")(target, inputPort);
}

double Playable::get_time()
{
    return AOT_ICALL(double (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::get_time()")(this);
}

void Playable::set_time(double value)
{
    AOT_ICALL(void (*)(Playable*, double), "TalvoEngine.Experimental.Director.Playable::set_time(System.Double)")(this, value);
}

PlayState Playable::get_state()
{
    // The state travels as an int32_t, 0 for Paused and 1 for Playing as in the enum definition
    // below. The cast does not test the range, so another number would come out as an unnamed
    // PlayState.
    return static_cast<PlayState>(
        AOT_ICALL(int32_t (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::get_state()")(this));
}

void Playable::set_state(PlayState value)
{
    AOT_ICALL(void (*)(Playable*, int32_t),
              "TalvoEngine.Experimental.Director.Playable::set_state(TalvoEngine.Experimental.Director.PlayState)")(
        this, static_cast<int32_t>(value));
}

int32_t Playable::get_inputCount()
{
    return AOT_ICALL(int32_t (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::get_inputCount()")(this);
}

int32_t Playable::get_outputCount()
{
    return AOT_ICALL(int32_t (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::get_outputCount()")(this);
}

Playable* Playable::GetInput(int32_t inputPort)
{
    // The port goes to the engine as given, without CheckInputBounds.
    return AOT_ICALL(Playable* (*)(Playable*, int32_t),
                     "TalvoEngine.Experimental.Director.Playable::GetInput(System.Int32)")(this, inputPort);
}

Playable* Playable::GetOutput(int32_t outputPort)
{
    return AOT_ICALL(Playable* (*)(Playable*, int32_t),
                     "TalvoEngine.Experimental.Director.Playable::GetOutput(System.Int32)")(this, outputPort);
}

aot::Array<Playable*>* Playable::GetInputs()
{
    // CheckInputBounds calls this method to count the inputs, so a bounds check placed in here
    // would recurse.
    return AOT_ICALL(aot::Array<Playable*>* (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::GetInputs()")(this);
}

aot::Array<Playable*>* Playable::GetOutputs()
{
    return AOT_ICALL(aot::Array<Playable*>* (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::GetOutputs()")(
        this);
}

void Playable::GetInputs(System::Collections::Generic::List<Playable*>* inputList)
{
    // Emptied first so that entries from an earlier use do not mix with the new ones. The list
    // stays the caller's and can be reused for the next query.
    aot::Checked(inputList)->Clear();
    AOT_ICALL(void (*)(Playable*, System::Collections::Generic::List<Playable*>*),
              "TalvoEngine.Experimental.Director.Playable::GetInputsInternal(System.Object)")(this, inputList);
}

void Playable::GetOutputs(System::Collections::Generic::List<Playable*>* outputList)
{
    // Same order as in GetInputs: a null list raises here, before the engine is given it.
    aot::Checked(outputList)->Clear();
    AOT_ICALL(void (*)(Playable*, System::Collections::Generic::List<Playable*>*),
              "TalvoEngine.Experimental.Director.Playable::GetOutputsInternal(System.Object)")(this, outputList);
}

bool Playable::SetInputWeight(int32_t inputIndex, float weight)
{
    // The check fetches the inputs from the engine, so each weight access makes two engine calls,
    // which counts in loops over many inputs. The weight itself is passed on without clamping.
    CheckInputBounds(this, inputIndex, false);
    return AOT_ICALL(int32_t (*)(Playable*, int32_t, float),
                     "TalvoEngine.Experimental.Director.Playable::SetInputWeightInternal(System.Int32,System.Single)")(
               this, inputIndex, weight) != 0;
}

float Playable::GetInputWeight(int32_t inputIndex)
{
    // A weight belongs to one input, so -1 is refused here as well.
    CheckInputBounds(this, inputIndex, false);
    return AOT_ICALL(float (*)(Playable*, int32_t),
                     "TalvoEngine.Experimental.Director.Playable::GetInputWeightInternal(System.Int32)")(this, inputIndex);
}

void Playable::ClearInputs()
{
    AOT_ICALL(void (*)(Playable*), "TalvoEngine.Experimental.Director.Playable::ClearInputs()")(this);
}

// get_state and set_state cast to and from these numbers, so they have to stay in step with the
// engine's.
AOT_DEFINE_ENUM(PlayState, "TalvoEngine.Experimental.Director", "PlayState", {"Paused", 0}, {"Playing", 1})
} // namespace TalvoEngine::Experimental::Director

AOT_DEFINE_CLASS(TalvoEngine::Experimental::Director::FrameData, "TalvoEngine.Experimental.Director", "FrameData")
{
    AOT_FIELD(m_UpdateId).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_Time).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_LastTime).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_TimeScale).Flags(aot::kFieldPrivate);
    AOT_METHOD(get_updateId);
    AOT_METHOD(get_time);
    AOT_METHOD(get_lastTime);
    // The one getter here without a registered field of its own.
    AOT_METHOD(get_deltaTime);
    AOT_METHOD(get_timeScale);
}

AOT_DEFINE_CLASS(TalvoEngine::Experimental::Director::Playable, "TalvoEngine.Experimental.Director", "Playable")
{
    // Lets managed code release a playable through the interface, without knowing its class.
    d.Interface<System::IDisposable>();
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    AOT_FIELD(m_UniqueId).Flags(aot::kFieldPrivate);
    AOT_CONSTRUCTOR();
    AOT_METHOD_SIG(Dispose, void (Self::*)());
    AOT_METHOD_SIG(Dispose, void (Self::*)(bool)).Virtual();
    AOT_METHOD(Finalize).Flags(aot::kMethodFamily | aot::kMethodVirtual);
    AOT_METHOD(CompareObjects);
    AOT_METHOD(op_Equality);
    AOT_METHOD(op_Inequality);
    AOT_METHOD(op_Implicit);
    AOT_METHOD(Equals).Virtual();
    AOT_METHOD(GetHashCode).Virtual();
    AOT_METHOD(CheckPlayableValidity);
    AOT_METHOD(CheckInputBounds);
    AOT_METHOD_SIG(Connect, bool (*)(Self*, Self*));
    AOT_METHOD_SIG(Connect, bool (*)(Self*, Self*, int32_t, int32_t));
    AOT_METHOD(Disconnect);
    AOT_METHOD(GetUniqueID);
    AOT_METHOD(get_time);
    AOT_METHOD(set_time);
    AOT_METHOD(get_state);
    AOT_METHOD(set_state);
    AOT_METHOD(get_inputCount);
    AOT_METHOD(get_outputCount);
    AOT_METHOD(GetInput);
    AOT_METHOD(GetOutput);
    // The array and list forms share a name, so the signature tells them apart.
    AOT_METHOD_SIG(GetInputs, aot::Array<Self*>* (Self::*)());
    AOT_METHOD_SIG(GetOutputs, aot::Array<Self*>* (Self::*)());
    AOT_METHOD_SIG(GetInputs, void (Self::*)(System::Collections::Generic::List<Self*>*));
    AOT_METHOD_SIG(GetOutputs, void (Self::*)(System::Collections::Generic::List<Self*>*));
    AOT_METHOD(SetInputWeight);
    AOT_METHOD(GetInputWeight);
    AOT_METHOD(ClearInputs);
    AOT_METHOD(PrepareFrame).Virtual();
    AOT_METHOD(ProcessFrame).Virtual();
    AOT_METHOD(OnSetTime).Virtual();
    AOT_METHOD(OnSetPlayState).Virtual();
}

AOT_DEFINE_CLASS(TalvoEngine::Experimental::Director::AnimatorControllerPlayable, "TalvoEngine.Experimental.Director",
                 "AnimatorControllerPlayable")
{
    AOT_CONSTRUCTOR();
    // Has the base entry's signature and is virtual too, so a virtual call to Dispose(bool) on a
    // controller playable ends in this version.
    AOT_METHOD_SIG(Dispose, void (Self::*)(bool)).Virtual();
}
