#pragma once

// What a coroutine may yield (the engine tells them apart by class name), the managed
// handle of a running coroutine, the class through which the engine steps enumerators
// and calls methods by name, and the script base class of animation state callbacks.

#include "Managed/TalvoEngine/Object.h"
#include "Platform/AotRuntime/AotCorlib.h"

namespace TalvoEngine
{
// Resumes once this many seconds of game time have passed, in a later frame.
class WaitForSeconds final : public YieldInstruction
{
    AOT_CLASS(WaitForSeconds, YieldInstruction)
    explicit WaitForSeconds(float seconds) { m_Seconds = seconds; }

    float m_Seconds; // read by the engine
};
static_assert(AOT_OFFSETOF(WaitForSeconds, m_Seconds) == 16, "the engine reads the seconds at +16");

// Resumes at the end of the current frame.
class WaitForEndOfFrame final : public YieldInstruction
{
    AOT_CLASS(WaitForEndOfFrame, YieldInstruction)
    WaitForEndOfFrame() {}
};

// Resumes at the next fixed time step.
class WaitForFixedUpdate final : public YieldInstruction
{
    AOT_CLASS(WaitForFixedUpdate, YieldInstruction)
    WaitForFixedUpdate() {}
};

// A started coroutine. Made by the engine (without a constructor), which writes the
// native record; dropping the handle does not stop the coroutine.
class Coroutine final : public YieldInstruction
{
    AOT_CLASS(Coroutine, YieldInstruction)

    // Tells the engine that managed code no longer holds the record. Runs in the
    // runtime's finaliser pass on the main thread, never beside the scheduler.
    void Finalize() override;
    void ReleaseCoroutine();

    void* m_Ptr; // the native coroutine record
};
static_assert(AOT_OFFSETOF(Coroutine, m_Ptr) == 16, "a handle class keeps its native record first");

// Called by the engine by name.
class SetupCoroutine final : public System::Object
{
    AOT_CLASS(SetupCoroutine, System::Object)

    // Steps the enumerator and writes whether it yielded again (1) or ended (0) as one
    // byte at the address; an address of 0 raises System.ArgumentException.
    static void InvokeMoveNext(System::Collections::IEnumerator* enumerator, void* returnValueAddress);
    // Calls the behaviour's method of that name (any access) with the value as its only
    // argument, or with none for null; returns the method's result.
    static System::Object* InvokeMember(System::Object* behaviour, System::String* name, System::Object* variable);
};

class Animator;
struct AnimatorStateInfo;
namespace Experimental::Director
{
class AnimatorControllerPlayable;
}

// Base of the scripts that the animation state machine calls back. Every callback exists in
// its two accepted forms and does nothing here: a script overrides the ones it needs (and
// lists them in its class), and only those are called.
class StateMachineBehaviour : public ScriptableObject
{
    AOT_CLASS(StateMachineBehaviour, ScriptableObject)
    StateMachineBehaviour() {}

    using ControllerPlayable = Experimental::Director::AnimatorControllerPlayable;
    virtual void OnStateEnter(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex);
    virtual void OnStateEnter(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex,
                              ControllerPlayable* controller);
    virtual void OnStateUpdate(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex);
    virtual void OnStateUpdate(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex,
                               ControllerPlayable* controller);
    virtual void OnStateExit(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex);
    virtual void OnStateExit(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex,
                             ControllerPlayable* controller);
    virtual void OnStateMove(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex);
    virtual void OnStateMove(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex,
                             ControllerPlayable* controller);
    virtual void OnStateIK(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex);
    virtual void OnStateIK(Animator* animator, AnimatorStateInfo stateInfo, int32_t layerIndex,
                           ControllerPlayable* controller);
    virtual void OnStateMachineEnter(Animator* animator, int32_t stateMachinePathHash);
    virtual void OnStateMachineEnter(Animator* animator, int32_t stateMachinePathHash, ControllerPlayable* controller);
    virtual void OnStateMachineExit(Animator* animator, int32_t stateMachinePathHash);
    virtual void OnStateMachineExit(Animator* animator, int32_t stateMachinePathHash, ControllerPlayable* controller);
};
} // namespace TalvoEngine
