#pragma once

// The native side of a script coroutine: a managed enumerator that the engine steps over
// several frames for a script component. Each record is listed in its behaviour (the
// newest right after the head), reference-counted by everything that may resume it, and
// resumed through the delayed-call manager. Managed code sees a TalvoEngine.Coroutine
// whose first field is the record's address. Main thread only.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

class AsyncOperation;
class MonoBehaviour;
class Object;

// A link of a behaviour's circular coroutine list. The head lives in the behaviour and
// points to itself when the list is empty; a record that is in no list has null links.
struct CoroutineLink
{
    CoroutineLink* next = nullptr;
    CoroutineLink* previous = nullptr;

    void MakeEmptyHead() { next = previous = this; }
    bool IsEmptyHead() const { return next == this; }
    bool IsInList() const { return next != nullptr; }
    // Inserts this link right after the head.
    void InsertAfter(CoroutineLink& head);
    void Unlink();
};

// Delayed-call modes of a coroutine's resumption.
constexpr int32_t kCoroutineNextFrameMode = 10; // after Update / LateUpdate, not before the next frame
constexpr int32_t kCoroutineFixedStepMode = 1;
constexpr int32_t kCoroutineEndOfFrameMode = 32;

struct Coroutine : CoroutineLink
{
    ScriptingObjectRef enumerator = nullptr;
    ScriptingGCHandle enumeratorHandle = 0; // keeps the enumerator alive while the record is
    ScriptingMethodRef method = nullptr;    // the script method that made the enumerator, or null
    ScriptingMethodRef moveNext = nullptr;  // the enumerator class's IEnumerator.MoveNext
    ScriptingMethodRef current = nullptr;   // and its IEnumerator.get_Current
    MonoBehaviour* behaviour = nullptr;     // cleared when the coroutine is stopped
    int32_t refCount = 0;
    int32_t hasManagedObject = 0;           // a TalvoEngine.Coroutine refers to the record
    uint8_t done = 0;                       // the count reached 0
    Coroutine* waitingCoroutine = nullptr;  // resumed when this one ends
    Coroutine* awaitedCoroutine = nullptr;  // what this one waits for
    AsyncOperation* awaitedOperation = nullptr; // retained while this one waits for it

    // One step: MoveNext, then the yielded value decides the next one.
    void Run();
    // Drops one reference; at 0 the coroutine is over (and the record freed unless a
    // managed object still refers to it).
    static void Release(Coroutine* record);
    // The delayed-call function that resumes a coroutine and its clean-up (Release).
    static void Continue(Object* target, void* userData);
    static void ReleaseCall(void* userData);

private:
    void HandleYieldedValue(ScriptingObjectRef value);
    void ScheduleContinue(int32_t mode, float delaySeconds);
};

// Starts a coroutine on the behaviour: finds the enumerator's MoveNext and Current, lists
// the record and runs its first step at once. Null when it cannot start (logged) or ended
// in that first step.
Coroutine* CreateCoroutine(MonoBehaviour& behaviour, ScriptingObjectRef enumerator, ScriptingMethodRef method);

// The managed TalvoEngine.Coroutine of a record (null for null); the record then waits
// for that object's finaliser before it is freed.
ScriptingObjectRef WrapCoroutine(Coroutine* record);

// The finaliser's release of a record (internal call "TalvoEngine.Coroutine::ReleaseCoroutine").
void ReleaseCoroutine(Coroutine* record);

// The wait on a download, installed by the download object. `wait` answers false when the
// yielded object has no download behind it (the coroutine is then not resumed); else it
// took over the reference it is given and calls Coroutine::Continue, then
// Coroutine::ReleaseCall, once the download is done. `poll` is its delayed-call function,
// cancelled with the coroutines of a behaviour.
struct CoroutineDownloadWait
{
    bool (*wait)(ScriptingObjectRef download, MonoBehaviour& behaviour, Coroutine& record) = nullptr;
    void (*poll)(Object* target, void* userData) = nullptr;
};
void SetCoroutineDownloadWait(const CoroutineDownloadWait& wait);
