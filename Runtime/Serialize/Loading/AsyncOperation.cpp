#include "Runtime/Serialize/Loading/AsyncOperation.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Objects/BaseObject.h"

void* AsyncOperation::operator new(size_t size)
{
    return TALVO_MALLOC(kMemSerialization, size);
}

void AsyncOperation::operator delete(void* pointer)
{
    TALVO_FREE(kMemSerialization, pointer);
}

void AsyncOperation::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, Object* target, void* userData,
                                           CleanupFunction cleanup)
{
    m_Callback = callback;
    m_TargetInstanceID = target != nullptr ? target->GetInstanceID() : 0;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::InvokeCompletionCallback()
{
    if (m_Callback == nullptr)
        return;
    // Cleared first: the callback may set a new one or release this operation's users.
    CompletionCallback callback = m_Callback;
    CleanupFunction cleanup = m_Cleanup;
    void* userData = m_UserData;
    const int32_t targetID = m_TargetInstanceID;
    SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
    // The callback runs on behalf of its target (a persistent one is loaded); without a
    // target, or when it has gone, only the clean-up runs.
    Object* target = targetID != 0 ? LookupObjectByInstanceID(targetID, kLookupMayLoad) : nullptr;
    if (target != nullptr)
        callback(target, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::CancelCompletionCallback()
{
    if (m_Callback == nullptr)
        return;
    CleanupFunction cleanup = m_Cleanup;
    void* userData = m_UserData;
    SetCompletionCallback(nullptr, nullptr, nullptr, nullptr);
    if (cleanup != nullptr)
        cleanup(userData);
}

int32_t ScriptPriorityOrZero(int32_t priority)
{
    if (priority >= 0)
        return priority;
    ErrorString("Priority can't be set to negative value");
    return 0;
}

