#include "Runtime/Scripting/Coroutine.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Scripting/EngineScriptingClasses.h"
#include "Runtime/Scripting/InternalCallConventions.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingLog.h"
#include "Runtime/Serialize/Loading/AsyncOperation.h"

namespace
{
CoroutineDownloadWait gDownloadWait;

const char kAlreadyAwaitedText[] =
    "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!";
const char kOperationAlreadyYieldedText[] = "This asynchronous operation is already being yielded from another coroutine. "
                                            "An asynchronous operation can only be yielded once.";

void LogPlain(const char* message, int32_t instanceID)
{
    LogString(message, 0, "", 0, kLogFlagLog, instanceID);
}

bool IsOfClass(ScriptingClassRef klass, ScriptingClassRef base)
{
    return klass != nullptr && base != nullptr && ScriptingClassIsSubclassOf(klass, base);
}

// The oldest record (the far side from the head) that the test accepts.
Coroutine* FindOldest(CoroutineLink& head, DelayedCallPredicate test, void* data)
{
    for (CoroutineLink* link = head.previous; link != &head; link = link->previous)
    {
        Coroutine* record = static_cast<Coroutine*>(link);
        if (test(record, data))
            return record;
    }
    return nullptr;
}

bool RecordHasMethodName(void* userData, void* name)
{
    const Coroutine* record = static_cast<const Coroutine*>(userData);
    return record->method != nullptr && std::strcmp(ScriptingMethodGetName(record->method), static_cast<const char*>(name)) == 0;
}

bool RecordHasEnumerator(void* userData, void* enumerator)
{
    return static_cast<const Coroutine*>(userData)->enumerator == enumerator;
}

bool RecordIs(void* userData, void* record)
{
    return userData == record;
}

// Stops one record: out of the list, no behaviour, and the references held for its waits
// given back (the last of them may end and free it).
void StopRecord(Coroutine* record)
{
    record->Unlink();
    record->behaviour = nullptr;
    int32_t releases = 0;
    if (Coroutine* awaited = record->awaitedCoroutine)
    {
        awaited->waitingCoroutine = nullptr;
        record->awaitedCoroutine = nullptr;
        ++releases;
    }
    if (AsyncOperation* operation = record->awaitedOperation)
    {
        record->awaitedOperation = nullptr;
        // The completion callback holds the wait's reference: cancelling it gives that
        // reference back once, and the operation can no longer continue a stopped record.
        if (operation->HasCompletionCallback())
            ++releases;
        operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
    while (releases-- > 0)
        Coroutine::Release(record);
}

void CancelContinues(MonoBehaviour& behaviour, DelayedCallPredicate predicate, void* data)
{
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CancelDelayedCalls(behaviour.GetInstanceID(), &Coroutine::Continue, predicate, data);
}
} // namespace

// Links ----------------------------------------------------------------------------------------

void CoroutineLink::InsertAfter(CoroutineLink& head)
{
    next = head.next;
    previous = &head;
    head.next->previous = this;
    head.next = this;
}

void CoroutineLink::Unlink()
{
    if (next == nullptr)
        return;
    next->previous = previous;
    previous->next = next;
    next = previous = nullptr;
}

// Records --------------------------------------------------------------------------------------

Coroutine* CreateCoroutine(MonoBehaviour& behaviour, ScriptingObjectRef enumerator, ScriptingMethodRef method)
{
    const MonoManager* manager = FindMonoManager();
    ScriptingMethodRef moveNext = nullptr;
    ScriptingMethodRef current = nullptr;
    if (manager != nullptr && enumerator != nullptr)
    {
        moveNext = ScriptingObjectGetVirtualMethod(enumerator, manager->GetCommonClasses().iEnumeratorMoveNext);
        current = ScriptingObjectGetVirtualMethod(enumerator, manager->GetCommonClasses().iEnumeratorGetCurrent);
    }
    if (moveNext == nullptr || current == nullptr)
    {
        if (method != nullptr)
            LogPlain(FormatString("Coroutine '%s' couldn't be started!", ScriptingMethodGetName(method)).c_str(),
                     behaviour.GetInstanceID());
        else
            LogPlain("Coroutine couldn't be started!", behaviour.GetInstanceID());
        return nullptr;
    }

    Coroutine* record = new Coroutine();
    record->enumerator = enumerator;
    record->enumeratorHandle = ScriptingGCHandleNew(enumerator);
    record->method = method;
    record->moveNext = moveNext;
    record->current = current;
    record->behaviour = &behaviour;
    record->refCount = 1; // the creator's
    record->InsertAfter(behaviour.GetCoroutineList());

    record->Run();
    const int32_t count = record->refCount;
    Coroutine::Release(record);
    return count < 2 ? nullptr : record;
}

void Coroutine::Run()
{
    ++refCount; // the step's
    const int32_t context = behaviour != nullptr ? behaviour->GetInstanceID() : 0;
    ScriptingExceptionRef exception = nullptr;
    bool moved = false;
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    if (engine != nullptr && engine->invokeMoveNext != nullptr)
    {
        uint8_t result = 0;
        ScriptingInvocation invocation(engine->invokeMoveNext);
        invocation.logContextInstanceID = context;
        invocation.arguments.AddObject(enumerator);
        invocation.arguments.AddIntPtr(&result);
        invocation.Invoke(&exception);
        moved = result != 0;
    }
    else
    {
        ScriptingInvocationNoArgs invocation(moveNext);
        invocation.target = enumerator;
        invocation.logContextInstanceID = context;
        moved = invocation.InvokeBool(&exception);
    }

    const int32_t count = refCount;
    Release(this);
    // Nothing else held the coroutine (it is over, perhaps freed), or the step raised.
    if (count == 1 || exception != nullptr)
        return;

    if (!moved)
    {
        if (Coroutine* waiter = waitingCoroutine)
        {
            waitingCoroutine = nullptr;
            waiter->awaitedCoroutine = nullptr;
            if (waiter->behaviour != nullptr)
                waiter->Run();
            Release(waiter);
        }
        return;
    }
    if (behaviour == nullptr)
        return;

    ScriptingInvocationNoArgs invocation(current);
    invocation.target = enumerator;
    invocation.logContextInstanceID = context;
    const ScriptingObjectRef value = invocation.Invoke(&exception);
    if (exception != nullptr)
        return;
    if (value == nullptr)
    {
        ++refCount;
        ScheduleContinue(kCoroutineNextFrameMode, 0.0f);
        return;
    }
    HandleYieldedValue(value);
}

void Coroutine::ScheduleContinue(int32_t mode, float delaySeconds)
{
    // The caller took the reference that the call holds; its clean-up gives it back (also
    // when the call is refused).
    ScheduleDelayedCall(&Continue, behaviour->GetInstanceID(), this, &ReleaseCall, mode, delaySeconds, 0.0f);
}

void Coroutine::HandleYieldedValue(ScriptingObjectRef value)
{
    const ScriptingClassRef klass = ScriptingObjectGetClass(value);
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    const MonoManager* manager = FindMonoManager();
    const ScriptingClassRef enumeratorClass = manager != nullptr ? manager->GetCommonClasses().systemIEnumerator : nullptr;
    const int32_t context = behaviour->GetInstanceID();

    if (engine != nullptr && IsOfClass(klass, engine->waitForSeconds))
    {
        float seconds = 0.0f;
        std::memcpy(&seconds, ScriptingUnbox(value), sizeof(seconds));
        ++refCount;
        ScheduleContinue(kCoroutineNextFrameMode, seconds);
        return;
    }
    if (engine != nullptr && IsOfClass(klass, engine->waitForFixedUpdate))
    {
        ++refCount;
        ScheduleContinue(kCoroutineFixedStepMode, 0.0f);
        return;
    }
    if (engine != nullptr && IsOfClass(klass, engine->waitForEndOfFrame))
    {
        ++refCount;
        ScheduleContinue(kCoroutineEndOfFrameMode, -1.0f);
        return;
    }
    if (IsOfClass(klass, enumeratorClass))
    {
        ++refCount;
        if (Coroutine* inner = CreateCoroutine(*behaviour, value, nullptr))
        {
            inner->waitingCoroutine = this;
            awaitedCoroutine = inner;
        }
        else if (behaviour != nullptr)
            ScheduleContinue(kCoroutineNextFrameMode, 0.0f);
        else
            Release(this); // stopped by the nested one's first step
        return;
    }
    if (engine != nullptr && IsOfClass(klass, engine->coroutine))
    {
        Coroutine* awaited = GetHandleRecord<Coroutine>(value);
        if (awaited != nullptr)
        {
            if (awaited->done != 0)
            {
                Run();
                return;
            }
            if (awaited->waitingCoroutine != nullptr)
            {
                LogPlain(kAlreadyAwaitedText, context);
                return;
            }
            ++refCount;
            awaited->waitingCoroutine = this;
            awaitedCoroutine = awaited;
            return;
        }
    }
    else if (engine != nullptr && IsOfClass(klass, engine->www))
    {
        // Without the download object's wait nothing will ever resume this coroutine.
        if (gDownloadWait.wait == nullptr)
            return;
        ++refCount;
        if (!gDownloadWait.wait(value, *behaviour, *this))
            --refCount;
        return;
    }
    else if (engine != nullptr && IsOfClass(klass, engine->asyncOperation))
    {
        ++refCount;
        AsyncOperation* operation = GetHandleRecord<AsyncOperation>(value);
        if (operation != nullptr && !operation->IsDone())
        {
            if (!operation->HasCompletionCallback())
            {
                operation->SetCompletionCallback(&Continue, behaviour, this, &ReleaseCall);
                if (awaitedOperation != nullptr)
                    awaitedOperation->Release();
                operation->Retain();
                awaitedOperation = operation;
                return;
            }
            LogScriptingError(kOperationAlreadyYieldedText);
        }
        ScheduleContinue(kCoroutineNextFrameMode, 0.0f);
        return;
    }
    ++refCount;
    ScheduleContinue(kCoroutineNextFrameMode, 0.0f);
}

void Coroutine::Release(Coroutine* record)
{
    if (--record->refCount > 0)
        return;
    record->done = 1;
    if (Coroutine* waiter = record->waitingCoroutine)
    {
        record->waitingCoroutine = nullptr;
        waiter->awaitedCoroutine = nullptr;
        Release(waiter);
    }
    if (Coroutine* awaited = record->awaitedCoroutine)
    {
        awaited->waitingCoroutine = nullptr;
        record->awaitedCoroutine = nullptr;
    }
    record->Unlink();
    record->behaviour = nullptr;
    if (AsyncOperation* operation = record->awaitedOperation)
    {
        record->awaitedOperation = nullptr;
        operation->SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
    if (record->enumeratorHandle != 0)
        ScriptingGCHandleFree(record->enumeratorHandle);
    record->enumeratorHandle = 0;
    record->enumerator = nullptr;
    if (record->hasManagedObject == 0)
        delete record;
}

void Coroutine::Continue(Object* target, void* userData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    if (record->behaviour == nullptr || static_cast<Object*>(record->behaviour) != target)
    {
        LogScriptingError("Coroutine continue failure");
        return;
    }
    record->Run();
}

void Coroutine::ReleaseCall(void* userData)
{
    Release(static_cast<Coroutine*>(userData));
}

ScriptingObjectRef WrapCoroutine(Coroutine* record)
{
    const EngineScriptingClasses* engine = FindEngineScriptingClasses();
    if (record == nullptr || engine == nullptr || engine->coroutine == nullptr)
        return nullptr;
    ScriptingObjectRef object = ScriptingObjectNew(engine->coroutine);
    if (object == nullptr)
        return nullptr;
    record->hasManagedObject = 1;
    SetHandleRecord(object, record);
    return object;
}

void ReleaseCoroutine(Coroutine* record)
{
    if (record == nullptr || record->hasManagedObject == 0)
        return;
    if (record->refCount > 0)
    {
        // Still running: it frees itself when it ends.
        record->hasManagedObject = 0;
        return;
    }
    // An ended record is out of every list; one that is not would leave its behaviour's
    // list pointing at freed memory.
    if (record->IsInList())
    {
        LogScriptingError("coroutine->IsInList()");
        record->Unlink();
    }
    delete record;
}

void SetCoroutineDownloadWait(const CoroutineDownloadWait& wait)
{
    gDownloadWait = wait;
}

// MonoBehaviour's coroutines ------------------------------------------------------------------------

ScriptingObjectRef MonoBehaviour::StartCoroutineByName(const char* methodName, ScriptingObjectRef argument)
{
    if (!IsGameObjectActive())
    {
        LogScriptingError(FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!",
                                       methodName, GetName()),
                          GetInstanceID());
        return nullptr;
    }
    ScriptingMethodRef method = FindMethod(methodName);
    if (method == nullptr)
    {
        LogScriptingError(FormatString("Coroutine '%s' couldn't be started!", methodName), GetInstanceID());
        return nullptr;
    }
    return CallMethod(method, argument);
}

ScriptingObjectRef MonoBehaviour::StartCoroutineManaged(ScriptingObjectRef enumerator)
{
    if (!IsGameObjectActive())
    {
        LogScriptingError(
            FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()),
            GetInstanceID());
        return nullptr;
    }
    return WrapCoroutine(CreateCoroutine(*this, enumerator, nullptr));
}

ScriptingObjectRef MonoBehaviour::StartCoroutineIfEnumerator(ScriptingMethodRef method, ScriptingObjectRef result)
{
    const MonoManager* manager = FindMonoManager();
    const ScriptingClassRef enumerator = manager != nullptr ? manager->GetCommonClasses().systemIEnumerator : nullptr;
    if (result == nullptr || enumerator == nullptr ||
        ScriptingClassFromType(ScriptingMethodGetReturnType(method)) != enumerator)
        return nullptr;
    return WrapCoroutine(CreateCoroutine(*this, result, method));
}

void MonoBehaviour::StopCoroutineByName(const char* methodName)
{
    if (methodName == nullptr)
        return;
    void* name = const_cast<char*>(methodName);
    CancelContinues(*this, &RecordHasMethodName, name);
    if (Coroutine* record = FindOldest(m_Coroutines, &RecordHasMethodName, name))
        StopRecord(record);
}

void MonoBehaviour::StopCoroutineByEnumerator(ScriptingObjectRef enumerator)
{
    if (enumerator == nullptr)
        return;
    CancelContinues(*this, &RecordHasEnumerator, enumerator);
    if (Coroutine* record = FindOldest(m_Coroutines, &RecordHasEnumerator, enumerator))
        StopRecord(record);
}

void MonoBehaviour::StopCoroutineRecord(Coroutine* record)
{
    if (record == nullptr)
        return;
    CancelContinues(*this, &RecordIs, record);
    StopRecord(record);
}

void MonoBehaviour::StopAllCoroutines()
{
    if (m_Coroutines.IsEmptyHead())
        return;
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
    {
        DelayedCallFunction poll = gDownloadWait.poll != nullptr ? gDownloadWait.poll : &Coroutine::Continue;
        manager->CancelDelayedCallsMatching(GetInstanceID(), &Coroutine::Continue, poll);
    }
    while (!m_Coroutines.IsEmptyHead())
        StopRecord(static_cast<Coroutine*>(m_Coroutines.previous));
}
