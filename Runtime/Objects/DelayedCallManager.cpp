#include "Runtime/Objects/DelayedCallManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"

template <class TransferFunction>
void DelayedCallManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(DelayedCallManager)

namespace
{
ManualDelayedCallClock gDefaultClock;
IDelayedCallClock* gClock = nullptr;
} // namespace

void SetDelayedCallClock(IDelayedCallClock* clock)
{
    gClock = clock;
}

IDelayedCallClock& GetDelayedCallClock()
{
    return gClock != nullptr ? *gClock : gDefaultClock;
}

ManualDelayedCallClock& GetDefaultDelayedCallClock()
{
    return gDefaultClock;
}

DelayedCallManager::DelayedCallManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

DelayedCallManager::~DelayedCallManager()
{
    FreeAllRecords();
}

void DelayedCallManager::FreeAllRecords()
{
    for (DelayedCall* call : m_Calls)
        delete call;
    m_Calls.clear();
    for (PassCursor* cursor = m_Cursors; cursor != nullptr; cursor = cursor->outer)
        cursor->next = m_Calls.end();
}

void DelayedCallManager::PrepareForDestroy()
{
    ClearAll();
    GlobalGameManager::PrepareForDestroy();
    // The calls made by the clear may have scheduled more. Out of the table, nothing
    // reaches this manager any more: those records only get their clean-ups, so that
    // what they own is not lost.
    Container calls;
    calls.swap(m_Calls);
    for (DelayedCall* call : calls)
    {
        if (call->cleanup != nullptr)
            call->cleanup(call->userData);
        delete call;
    }
}

bool DelayedCallManager::ScheduleCall(DelayedCallFunction function, int32_t targetInstanceID, void* userData,
                                      DelayedCallCleanupFunction cleanup, int32_t mode, float delaySeconds,
                                      float repeatRate)
{
    // A negative rate would move the call back in time forever; a NaN would break the
    // time order of the whole set.
    if (!(repeatRate >= 0.0f) || std::isinf(repeatRate) || std::isnan(delaySeconds))
    {
        ErrorString(FormatString("Delayed call refused: invalid delay %g or repeat rate %g (the repeat rate must be "
                                 "zero or positive)",
                                 static_cast<double>(delaySeconds), static_cast<double>(repeatRate)));
        if (cleanup != nullptr)
            cleanup(userData);
        return false;
    }

    const IDelayedCallClock& clock = GetDelayedCallClock();
    double timeBase = std::numeric_limits<double>::max();
    if ((mode & kRunFixedStep) != 0)
        timeBase = clock.GetFixedStepTime();
    if ((mode & kRunAfterUpdate) != 0)
        timeBase = std::min(timeBase, clock.GetFrameTime());
    if ((mode & (kRunFixedStep | kRunAfterUpdate)) == 0)
        timeBase = clock.GetCurrentTime();

    DelayedCall* call = new DelayedCall();
    call->dueTime = timeBase + static_cast<double>(delaySeconds);
    call->scheduledFrame = clock.GetFrameCount();
    call->waitsForNextFrame = (mode & kWaitNextFrame) != 0;
    call->repeatRate = repeatRate;
    call->repeat = repeatRate != 0.0f;
    call->userData = userData;
    call->function = function;
    call->cleanup = cleanup;
    call->target = targetInstanceID;
    call->mode = mode;
    call->passStamp = m_PassCounter;
    // A multiset inserts after the records with an equal key.
    m_Calls.insert(call);
    return true;
}

void DelayedCallManager::Erase(Container::iterator it)
{
    for (PassCursor* cursor = m_Cursors; cursor != nullptr; cursor = cursor->outer)
    {
        if (cursor->next == it)
            ++cursor->next;
    }
    m_Calls.erase(it);
}

void DelayedCallManager::CancelDelayedCalls(int32_t targetInstanceID, DelayedCallFunction function,
                                            DelayedCallPredicate predicate, void* predicateData)
{
    // Take the records out first: a clean-up function may itself schedule or cancel.
    dynamic_array<DelayedCall*> removed(kMemTempAlloc);
    for (Container::iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        DelayedCall* call = *it;
        Container::iterator next = std::next(it);
        if (call->target == targetInstanceID && call->function == function &&
            (predicate == nullptr || predicate(call->userData, predicateData)))
        {
            Erase(it);
            removed.push_back(call);
        }
        it = next;
    }
    for (DelayedCall* call : removed)
    {
        if (call->cleanup != nullptr)
            call->cleanup(call->userData);
        delete call;
    }
}

void DelayedCallManager::CancelDelayedCallsMatching(int32_t targetInstanceID, DelayedCallFunction first,
                                                    DelayedCallFunction second)
{
    dynamic_array<DelayedCall*> removed(kMemTempAlloc);
    for (Container::iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        DelayedCall* call = *it;
        Container::iterator next = std::next(it);
        if (call->target == targetInstanceID && (call->function == first || call->function == second))
        {
            Erase(it);
            removed.push_back(call);
        }
        it = next;
    }
    for (DelayedCall* call : removed)
    {
        if (call->cleanup != nullptr)
            call->cleanup(call->userData);
        delete call;
    }
}

bool DelayedCallManager::HasDelayedCall(int32_t targetInstanceID, DelayedCallFunction function,
                                        DelayedCallPredicate predicate, void* predicateData) const
{
    for (const DelayedCall* call : m_Calls)
    {
        if (call->target == targetInstanceID && call->function == function &&
            (predicate == nullptr || predicate(call->userData, predicateData)))
            return true;
    }
    return false;
}

void DelayedCallManager::Update(int32_t modeMask)
{
    const IDelayedCallClock& clock = GetDelayedCallClock();
    const double time = clock.GetCurrentTime();
    const int32_t frame = clock.GetFrameCount();
    const int64_t pass = ++m_PassCounter;

    PassCursor cursor = {m_Calls.end(), m_Cursors};
    m_Cursors = &cursor;
    Container::iterator it = m_Calls.begin();
    while (it != m_Calls.end() && (*it)->dueTime <= time)
    {
        cursor.next = std::next(it);
        DelayedCall* call = *it;
        // Records scheduled or re-run during this pass (or a pass started from one of its
        // calls) carry a stamp at or after it and wait for the next pass.
        if ((call->mode & modeMask) == 0 || call->passStamp >= pass ||
            (call->waitsForNextFrame && call->scheduledFrame == frame))
        {
            it = cursor.next;
            continue;
        }

        Object* target = FindObjectInMap(call->target);
        if (target == nullptr)
        {
            Erase(it);
            if (call->cleanup != nullptr)
                call->cleanup(call->userData);
            delete call;
        }
        else if (call->repeat)
        {
            call->dueTime += static_cast<double>(call->repeatRate);
            call->scheduledFrame = frame;
            // Stamped with this pass so that a rate shorter than the time the pass covers
            // runs once per pass instead of again and again within it.
            call->passStamp = pass;
            Erase(it);
            m_Calls.insert(call);
            call->function(target, call->userData);
        }
        else
        {
            Erase(it);
            call->function(target, call->userData);
            if (call->cleanup != nullptr)
                call->cleanup(call->userData);
            delete call;
        }
        it = cursor.next;
    }
    m_Cursors = cursor.outer;
}

void DelayedCallManager::ClearAll()
{
    // Detach the records first: the calls and clean-ups may cancel or schedule.
    Container calls;
    calls.swap(m_Calls);
    for (PassCursor* cursor = m_Cursors; cursor != nullptr; cursor = cursor->outer)
        cursor->next = m_Calls.end();
    for (DelayedCall* call : calls)
    {
        if ((call->mode & kRunOnClear) != 0)
        {
            if (Object* target = FindObjectInMap(call->target))
                call->function(target, call->userData);
        }
        if (call->cleanup != nullptr)
            call->cleanup(call->userData);
    }
    for (DelayedCall* call : calls)
        delete call;
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return ObjectCast<DelayedCallManager>(FindGameManager(kDelayedCallManagerSlot));
}

DelayedCallManager& GetDelayedCallManager()
{
    return *GetDelayedCallManagerPtr();
}

bool ScheduleDelayedCall(DelayedCallFunction function, int32_t targetInstanceID, void* userData,
                         DelayedCallCleanupFunction cleanup, int32_t mode, float delaySeconds, float repeatRate)
{
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    if (manager == nullptr)
    {
        ErrorString("Delayed call refused: no delayed call manager is loaded");
        if (cleanup != nullptr)
            cleanup(userData);
        return false;
    }
    return manager->ScheduleCall(function, targetInstanceID, userData, cleanup, mode, delaySeconds, repeatRate);
}

void RegisterDelayedCallManagerClass()
{
    RegisterClassCallbacks(DelayedCallManager::kClassID, &RegisterClass<DelayedCallManager>, nullptr, nullptr,
                           nullptr);
}
