/*
 * Steps coroutines and calls script methods on the engine's behalf, and supplies the empty
 * animation state callbacks. InvokeMoveNext advances an enumerator and reports through a byte in
 * the caller's memory, while InvokeMember goes through reflection to reach a method by name. A
 * Coroutine is only a handle, whose finaliser notifies the native side. The wait classes have no
 * logic here, just their registration.
 */
#include "Managed/TalvoEngine/Coroutine.h"

#include "Managed/TalvoEngine/Animation.h"
#include "Managed/TalvoEngine/Animator.h"
#include "Managed/TalvoEngine/Playable.h"

#include "Managed/TalvoEngine/InternalCalls.h"

namespace TalvoEngine
{
void Coroutine::ReleaseCoroutine()
{
    // The native call receives the managed handle itself, not m_Ptr.
    AOT_ICALL(void (*)(Coroutine*), CoroutineCalls::ReleaseCoroutine)(this);
}

void Coroutine::Finalize()
{
    // The release is passed as a callback and not called directly, so the helper settles its order
    // relative to the base class's finaliser.
    ReleaseBeforeBaseFinalizer(this, [this] { ReleaseCoroutine(); });
}

void SetupCoroutine::InvokeMoveNext(System::Collections::IEnumerator* enumerator, void* returnValueAddress)
{
    // Tested before the enumerator is touched, so a null address does not consume a step. The byte
    // is stored after MoveNext returns; if that throws, the caller's byte stays unwritten.
    if (returnValueAddress == nullptr)
        aot::Raise(aot::New<System::ArgumentException>(AOT_STRING("The address of the return value is 0.\nParameter name: returnValueAddress")));
    *static_cast<uint8_t*>(returnValueAddress) = aot::Checked(enumerator)->MoveNext() ? 1 : 0;
}

System::Object* SetupCoroutine::InvokeMember(System::Object* behaviour, System::String* name, System::Object* variable)
{
    // Null stands for "no argument", so this path cannot hand a null value to a one-parameter
    // method. Any other value travels in an array of length 1.
    aot::Array<System::Object*>* arguments = nullptr;
    if (variable != nullptr)
    {
        arguments = aot::Array<System::Object*>::New(1);
        arguments->Items()[0] = variable;
    }
    // The sum is 256 + 4 + 16 + 32 = 308. The flag for static members is not in it, so the lookup
    // covers instance methods, public or not.
    constexpr int32_t kInvokeAnyInstanceMethod = aot::kBindingInvokeMethod | aot::kBindingInstance | aot::kBindingPublic | aot::kBindingNonPublic;
    static_assert(kInvokeAnyInstanceMethod == 308);
    // The lookup starts from the object's runtime type, so methods of the concrete script class
    // are found. The null after the flags selects the default binder; the last three leave
    // modifiers, culture and parameter names unset.
    return aot::Checked(behaviour)->GetType()->InvokeMember(name, kInvokeAnyInstanceMethod, nullptr, behaviour, arguments, nullptr, nullptr, nullptr);
}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::WaitForSeconds, "TalvoEngine", "WaitForSeconds")
{
    // Sequential layout goes with the fixed offset at which the engine reads m_Seconds, so the
    // field must not be moved.
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSequentialLayout);
    AOT_FIELD(m_Seconds).Flags(aot::kFieldPrivate);
    AOT_CONSTRUCTOR(float);
}

AOT_DEFINE_CLASS(TalvoEngine::WaitForEndOfFrame, "TalvoEngine", "WaitForEndOfFrame")
{
    // No fields to register: the class name is all the engine goes by.
    d.Flags(aot::kTypeAttrSealed);
}

AOT_DEFINE_CLASS(TalvoEngine::WaitForFixedUpdate, "TalvoEngine", "WaitForFixedUpdate")
{
    d.Flags(aot::kTypeAttrSealed);
}

AOT_DEFINE_CLASS(TalvoEngine::Coroutine, "TalvoEngine", "Coroutine")
{
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrSequentialLayout);
    AOT_FIELD(m_Ptr).Flags(aot::kFieldPrivate);
    AOT_METHOD(ReleaseCoroutine).Flags(aot::kMethodPrivate);
    AOT_METHOD(Finalize).Flags(aot::kMethodFamily | aot::kMethodVirtual);
}

AOT_DEFINE_CLASS(TalvoEngine::SetupCoroutine, "TalvoEngine", "SetupCoroutine")
{
    // Sealed and abstract together is how .NET metadata marks a static class.
    d.Flags(aot::kTypeAttrSealed | aot::kTypeAttrAbstract);
    AOT_METHOD(InvokeMoveNext);
    AOT_METHOD(InvokeMember);
}

namespace TalvoEngine
{
// The empty callbacks: a script that does not override one is never called for it.
#define TALVO_STATE_CALLBACKS(Name)                                                                                    \
    void StateMachineBehaviour::Name(Animator*, AnimatorStateInfo, int32_t) {}                                         \
    void StateMachineBehaviour::Name(Animator*, AnimatorStateInfo, int32_t, ControllerPlayable*) {}
// Each use defines both overloads of one callback, so these five lines yield ten methods. The
// state machine callbacks below are written out because they take a path hash in place of the
// state info and layer.
TALVO_STATE_CALLBACKS(OnStateEnter)
TALVO_STATE_CALLBACKS(OnStateUpdate)
TALVO_STATE_CALLBACKS(OnStateExit)
TALVO_STATE_CALLBACKS(OnStateMove)
TALVO_STATE_CALLBACKS(OnStateIK)
#undef TALVO_STATE_CALLBACKS
void StateMachineBehaviour::OnStateMachineEnter(Animator*, int32_t) {}
void StateMachineBehaviour::OnStateMachineEnter(Animator*, int32_t, ControllerPlayable*) {}
void StateMachineBehaviour::OnStateMachineExit(Animator*, int32_t) {}
void StateMachineBehaviour::OnStateMachineExit(Animator*, int32_t, ControllerPlayable*) {}
} // namespace TalvoEngine

AOT_DEFINE_CLASS(TalvoEngine::StateMachineBehaviour, "TalvoEngine", "StateMachineBehaviour")
{
    using TalvoEngine::Animator;
    using TalvoEngine::AnimatorStateInfo;
    using Controller = TalvoEngine::Experimental::Director::AnimatorControllerPlayable;
    // Abstract for the runtime although every C++ method has a body: scripts derive from it.
    d.Flags(aot::kTypeAttrAbstract);
    // Each callback name is overloaded, so the name alone would be ambiguous; the spelled-out
    // signature picks the overload. Both forms need their own line, and the signature has to match
    // the declaration in the header.
    AOT_METHOD_SIG(OnStateEnter, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
    AOT_METHOD_SIG(OnStateEnter, void (Self::*)(Animator*, AnimatorStateInfo, int32_t, Controller*)).Virtual();
    AOT_METHOD_SIG(OnStateUpdate, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
    AOT_METHOD_SIG(OnStateUpdate, void (Self::*)(Animator*, AnimatorStateInfo, int32_t, Controller*)).Virtual();
    AOT_METHOD_SIG(OnStateExit, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
    AOT_METHOD_SIG(OnStateExit, void (Self::*)(Animator*, AnimatorStateInfo, int32_t, Controller*)).Virtual();
    AOT_METHOD_SIG(OnStateMove, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
    AOT_METHOD_SIG(OnStateMove, void (Self::*)(Animator*, AnimatorStateInfo, int32_t, Controller*)).Virtual();
    AOT_METHOD_SIG(OnStateIK, void (Self::*)(Animator*, AnimatorStateInfo, int32_t)).Virtual();
    AOT_METHOD_SIG(OnStateIK, void (Self::*)(Animator*, AnimatorStateInfo, int32_t, Controller*)).Virtual();
    AOT_METHOD_SIG(OnStateMachineEnter, void (Self::*)(Animator*, int32_t)).Virtual();
    AOT_METHOD_SIG(OnStateMachineEnter, void (Self::*)(Animator*, int32_t, Controller*)).Virtual();
    AOT_METHOD_SIG(OnStateMachineExit, void (Self::*)(Animator*, int32_t)).Virtual();
    AOT_METHOD_SIG(OnStateMachineExit, void (Self::*)(Animator*, int32_t, Controller*)).Virtual();
}
