#pragma once

#include <cstdint>
#include <set>

#include "Runtime/Core/Memory/StlAllocator.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Serialize/ObjectSerialize.h"

// When a delayed call may run; a pass runs the due calls whose mode shares a bit with
// its mask.
enum DelayedCallMode : int32_t
{
    kRunFixedStep = 1,      // passes after fixed steps; due time on the fixed-step clock
    kRunAfterUpdate = 2,    // the pass after the script update; due time on the frame clock
    kRunAtTimeAdvance = 4,  // the pass at the time advance at the start of a frame
    kWaitNextFrame = 8,     // not before the next frame (also after each repeat)
    kRunAfterSceneLoad = 16,
    kRunAtEndOfFrame = 32,
    kRunOnClear = 64,       // still made when the manager is cleared, if the target is loaded
};

typedef void (*DelayedCallFunction)(Object* target, void* userData);
typedef void (*DelayedCallCleanupFunction)(void* userData);
typedef bool (*DelayedCallPredicate)(void* userData, void* predicateData);

// The clocks a delayed call is timed against. The time manager installs its own; until
// then a manual clock that tests (and headless tools) set by hand is used.
class IDelayedCallClock
{
public:
    virtual ~IDelayedCallClock() = default;
    virtual double GetFixedStepTime() const = 0;
    virtual double GetFrameTime() const = 0;
    // The fixed-step time inside a fixed step, the frame time elsewhere.
    virtual double GetCurrentTime() const = 0;
    virtual int32_t GetFrameCount() const = 0;
};

class ManualDelayedCallClock : public IDelayedCallClock
{
public:
    double GetFixedStepTime() const override { return fixedStepTime; }
    double GetFrameTime() const override { return frameTime; }
    double GetCurrentTime() const override { return inFixedStep ? fixedStepTime : frameTime; }
    int32_t GetFrameCount() const override { return frameCount; }

    // Both clocks to seconds.
    void SetTime(double seconds)
    {
        fixedStepTime = seconds;
        frameTime = seconds;
    }

    double fixedStepTime = 0.0;
    double frameTime = 0.0;
    bool inFixedStep = false;
    int32_t frameCount = 0;
};

// Null restores the built-in manual clock.
void SetDelayedCallClock(IDelayedCallClock* clock);
IDelayedCallClock& GetDelayedCallClock();
// The built-in clock (what GetDelayedCallClock answers until another is installed).
ManualDelayedCallClock& GetDefaultDelayedCallClock();

// Runs functions on objects later, named by instance ID so that a destroyed target just
// drops its calls. The project-wide manager in slot 8.
class DelayedCallManager : public GlobalGameManager
{
    TALVO_OBJECT_CLASS(DelayedCallManager, GlobalGameManager, 98, false)
    // No fields of its own, but a stored record (the root alone) so that the managers
    // file can hold it.
    TALVO_DECLARE_OBJECT_SERIALIZE()

public:
    DelayedCallManager(MemoryLabel label, ObjectCreationMode mode);
    // Frees every record without calling anything.
    ~DelayedCallManager() override;

    // Clears the calls (see ClearAll), then leaves the manager table.
    void PrepareForDestroy() override;

    // False (after an error, with the clean-up run) for a negative or non-finite repeat
    // rate or a NaN delay.
    bool ScheduleCall(DelayedCallFunction function, int32_t targetInstanceID, void* userData,
                      DelayedCallCleanupFunction cleanup, int32_t mode, float delaySeconds, float repeatRate);

    // Removes the target's records of the function (and, with a predicate, only those it
    // accepts for (user data, predicate data)); runs their clean-up functions.
    void CancelDelayedCalls(int32_t targetInstanceID, DelayedCallFunction function, DelayedCallPredicate predicate,
                            void* predicateData);
    void CancelDelayedCallsMatching(int32_t targetInstanceID, DelayedCallFunction first, DelayedCallFunction second);
    bool HasDelayedCall(int32_t targetInstanceID, DelayedCallFunction function, DelayedCallPredicate predicate,
                        void* predicateData) const;

    // One pass over the due calls that the mask selects.
    virtual void Update(int32_t modeMask);

    // Makes the calls with kRunOnClear whose target is loaded, runs every clean-up and
    // empties the manager.
    void ClearAll();

    int64_t GetPassCounter() const { return m_PassCounter; }
    int32_t GetPendingCallCount() const { return static_cast<int32_t>(m_Calls.size()); }

private:
    struct DelayedCall
    {
        double dueTime;
        // With kWaitNextFrame: the frame the call was (re)scheduled in; it runs only in
        // another one. Compared for equality so that a wrapping frame count never gates a
        // call for good.
        int32_t scheduledFrame;
        bool waitsForNextFrame;
        float repeatRate;
        bool repeat;
        void* userData;
        DelayedCallFunction function;
        DelayedCallCleanupFunction cleanup;
        int32_t target;
        int32_t mode;
        int64_t passStamp; // the pass counter when scheduled (or last run, for a repeat)
    };
    struct EarlierDueTime
    {
        bool operator()(const DelayedCall* a, const DelayedCall* b) const { return a->dueTime < b->dueTime; }
    };
    typedef std::multiset<DelayedCall*, EarlierDueTime, StlAllocator<DelayedCall*, kMemBaseObject>> Container;

    // The record a running pass looks at next. A call may start another pass, so the
    // cursors of the passes in progress form a chain, innermost first.
    struct PassCursor
    {
        Container::iterator next;
        PassCursor* outer;
    };

    // Erases the record, first moving every running pass's cursor off it.
    void Erase(Container::iterator it);
    void FreeAllRecords();

    Container m_Calls;
    PassCursor* m_Cursors = nullptr;
    // 64 bits: never wraps, so stamps compare by plain order.
    int64_t m_PassCounter = 0;
};

// Null while no manager is in slot 8.
DelayedCallManager* GetDelayedCallManagerPtr();
DelayedCallManager& GetDelayedCallManager();

// Schedules on the manager in slot 8 (without one: an error, and the clean-up runs).
bool ScheduleDelayedCall(DelayedCallFunction function, int32_t targetInstanceID, void* userData,
                         DelayedCallCleanupFunction cleanup, int32_t mode, float delaySeconds, float repeatRate);

void RegisterDelayedCallManagerClass();
