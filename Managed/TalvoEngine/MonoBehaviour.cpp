/*
 * Gives script behaviours delayed method calls and coroutines by forwarding to the engine, under
 * call names kept in MonoBehaviourCalls. The public overloads sort requests by what identifies
 * them: a method name, an enumerator or a Coroutine handle, each with its own engine call. Nothing
 * is recorded on this side, so questions such as IsInvoking are answered by the engine as well.
 * Booleans are converted at the boundary in both directions, and enumerators are turned into
 * object references first.
 */
#include "Managed/TalvoEngine/Coroutine.h"
#include "Managed/TalvoEngine/Debug.h"
#include "Managed/TalvoEngine/GameObject.h"

namespace TalvoEngine
{
void MonoBehaviour::Invoke(System::String* methodName, float time)
{
    AOT_ICALL(void (*)(MonoBehaviour*, System::String*, float), MonoBehaviourCalls::Invoke)(this, methodName, time);
}

void MonoBehaviour::InvokeRepeating(System::String* methodName, float time, float repeatRate)
{
    AOT_ICALL(void (*)(MonoBehaviour*, System::String*, float, float), MonoBehaviourCalls::InvokeRepeating)(this, methodName, time, repeatRate);
}

// Without a name it cancels everything through a separate engine call; it is not the named form
// with a null name.
void MonoBehaviour::CancelInvoke()
{
    Internal_CancelInvokeAll();
}

void MonoBehaviour::CancelInvoke(System::String* methodName)
{
    AOT_ICALL(void (*)(MonoBehaviour*, System::String*), MonoBehaviourCalls::CancelInvoke)(this, methodName);
}

bool MonoBehaviour::IsInvoking()
{
    return Internal_IsInvokingAll();
}

bool MonoBehaviour::IsInvoking(System::String* methodName)
{
    // The engine returns its own boolean type, so the result must pass through FromNative before
    // it is used as a C++ bool.
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(MonoBehaviour*, System::String*), MonoBehaviourCalls::IsInvoking)(this, methodName));
}

void MonoBehaviour::Internal_CancelInvokeAll()
{
    AOT_ICALL(void (*)(MonoBehaviour*), MonoBehaviourCalls::Internal_CancelInvokeAll)(this);
}

bool MonoBehaviour::Internal_IsInvokingAll()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(MonoBehaviour*), MonoBehaviourCalls::Internal_IsInvokingAll)(this));
}

// Overload resolution picks the route by pointer type, so a bare nullptr is ambiguous between this
// form and the one that takes a name; cast it if it is ever needed.
Coroutine* MonoBehaviour::StartCoroutine(System::Collections::IEnumerator* routine)
{
    return StartCoroutine_Auto(routine);
}

// Enumerators cross to the engine as the objects they are (an interface reference in C++
// points into the object).
Coroutine* MonoBehaviour::StartCoroutine_Auto(System::Collections::IEnumerator* routine)
{
    return AOT_ICALL(Coroutine* (*)(MonoBehaviour*, System::Object*), MonoBehaviourCalls::StartCoroutine_Auto)(this, aot::ToObject(routine));
}

Coroutine* MonoBehaviour::StartCoroutine(System::String* methodName)
{
    // Starting by name alone is the two-argument form with a null value, so both end in the same
    // engine call.
    return StartCoroutine(methodName, nullptr);
}

Coroutine* MonoBehaviour::StartCoroutine(System::String* methodName, System::Object* value)
{
    return AOT_ICALL(Coroutine* (*)(MonoBehaviour*, System::String*, System::Object*), MonoBehaviourCalls::StartCoroutine)(this, methodName, value);
}

void MonoBehaviour::StopCoroutine(System::String* methodName)
{
    AOT_ICALL(void (*)(MonoBehaviour*, System::String*), MonoBehaviourCalls::StopCoroutine)(this, methodName);
}

// Stops by the enumerator itself, so the caller passes the object it started with and needs no
// Coroutine handle.
void MonoBehaviour::StopCoroutine(System::Collections::IEnumerator* routine)
{
    StopCoroutineViaEnumerator_Auto(routine);
}

// Takes the handle that StartCoroutine returned, whichever form started the routine.
void MonoBehaviour::StopCoroutine(Coroutine* routine)
{
    StopCoroutine_Auto(routine);
}

void MonoBehaviour::StopCoroutineViaEnumerator_Auto(System::Collections::IEnumerator* routine)
{
    // ToObject is needed here as in StartCoroutine_Auto: both calls must hand over the same object
    // reference for one enumerator, and the raw interface pointer would be a different address.
    AOT_ICALL(void (*)(MonoBehaviour*, System::Object*), MonoBehaviourCalls::StopCoroutineViaEnumerator_Auto)(this, aot::ToObject(routine));
}

void MonoBehaviour::StopCoroutine_Auto(Coroutine* routine)
{
    // Coroutine is a class and not an interface, so its pointer crosses without conversion.
    AOT_ICALL(void (*)(MonoBehaviour*, Coroutine*), MonoBehaviourCalls::StopCoroutine_Auto)(this, routine);
}

void MonoBehaviour::StopAllCoroutines()
{
    AOT_ICALL(void (*)(MonoBehaviour*), MonoBehaviourCalls::StopAllCoroutines)(this);
}

bool MonoBehaviour::get_useGUILayout()
{
    return icall::FromNative(AOT_ICALL(icall::Bool (*)(MonoBehaviour*), MonoBehaviourCalls::get_useGUILayout)(this));
}

void MonoBehaviour::set_useGUILayout(bool value)
{
    // The mirror of the getter: ToNative on the way in, FromNative on the way out.
    AOT_ICALL(void (*)(MonoBehaviour*, icall::Bool), MonoBehaviourCalls::set_useGUILayout)(this, icall::ToNative(value));
}

// Accepts any object and leaves the handling of it, null included, to Debug::Log.
void MonoBehaviour::print(System::Object* message)
{
    Debug::Log(message);
}
} // namespace TalvoEngine

// No sealed flag is set, unlike for Mesh and Material, so the metadata leaves the class open to
// derived types.
AOT_DEFINE_CLASS(TalvoEngine::MonoBehaviour, "TalvoEngine", "MonoBehaviour")
{
    AOT_METHOD(Invoke);
    AOT_METHOD(InvokeRepeating);
    AOT_METHOD_SIG(CancelInvoke, void (Self::*)());
    AOT_METHOD_SIG(CancelInvoke, void (Self::*)(System::String*));
    AOT_METHOD_SIG(IsInvoking, bool (Self::*)());
    AOT_METHOD_SIG(IsInvoking, bool (Self::*)(System::String*));
    // The Internal methods and the two stop helpers below are flagged private, as the public
    // overloads are the way to them. StartCoroutine_Auto keeps the default flags.
    AOT_METHOD(Internal_CancelInvokeAll).Flags(aot::kMethodPrivate);
    AOT_METHOD(Internal_IsInvokingAll).Flags(aot::kMethodPrivate);
    // A signature must name the return type too, here the Coroutine handle, and match the C++
    // overload exactly, or the member pointer cannot be resolved.
    AOT_METHOD_SIG(StartCoroutine, TalvoEngine::Coroutine* (Self::*)(System::Collections::IEnumerator*));
    AOT_METHOD(StartCoroutine_Auto);
    AOT_METHOD_SIG(StartCoroutine, TalvoEngine::Coroutine* (Self::*)(System::String*));
    AOT_METHOD_SIG(StartCoroutine, TalvoEngine::Coroutine* (Self::*)(System::String*, System::Object*));
    AOT_METHOD_SIG(StopCoroutine, void (Self::*)(System::String*));
    AOT_METHOD_SIG(StopCoroutine, void (Self::*)(System::Collections::IEnumerator*));
    AOT_METHOD_SIG(StopCoroutine, void (Self::*)(TalvoEngine::Coroutine*));
    AOT_METHOD(StopCoroutineViaEnumerator_Auto).Flags(aot::kMethodPrivate);
    AOT_METHOD(StopCoroutine_Auto).Flags(aot::kMethodPrivate);
    AOT_METHOD(StopAllCoroutines);
    AOT_METHOD(get_useGUILayout);
    AOT_METHOD(set_useGUILayout);
    AOT_METHOD(print);
}
