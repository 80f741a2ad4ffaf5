#include "Runtime/Scripting/ScriptingThreadAttach.h"

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Scripting/ScriptingBackend.h"

namespace
{
struct AttachEntry
{
    uintptr_t thread = 0; // 0: free
    ScriptingThreadRef record = nullptr;
    int32_t count = 0;
};

struct AttachTable
{
    Mutex mutex;
    AttachEntry entries[kScriptingAttachTableSize];
};

// Made at the first attachment and kept for the life of the process.
AttachTable& GetAttachTable()
{
    static AttachTable table;
    return table;
}

uintptr_t CurrentThreadKey()
{
    return static_cast<uintptr_t>(GetCurrentThreadID());
}

// The calling thread's attachments that are still open: what lets it call managed code off
// the main thread (IsScriptingThreadAttached).
thread_local int32_t t_Attachments = 0;
} // namespace

uintptr_t AttachScriptingThread(ScriptingDomainRef domain)
{
    AttachTable& table = GetAttachTable();
    const uintptr_t self = CurrentThreadKey();
    Mutex::AutoLock lock(table.mutex);
    // The thread's own entry first, wherever it is: taking a free entry before it would
    // attach the thread twice, and the first detachment would then leave it unattached
    // while its other entry still counts it in.
    for (AttachEntry& entry : table.entries)
    {
        if (entry.thread == self)
        {
            ++entry.count;
            ++t_Attachments;
            return entry.thread;
        }
    }
    for (AttachEntry& entry : table.entries)
    {
        if (entry.thread == 0)
        {
            entry.thread = self;
            entry.record = ScriptingThreadAttach(domain);
            entry.count = 1;
            ++t_Attachments;
            return entry.thread;
        }
    }
    return 0;
}

bool DetachScriptingThread()
{
    AttachTable& table = GetAttachTable();
    const uintptr_t self = CurrentThreadKey();
    Mutex::AutoLock lock(table.mutex);
    for (AttachEntry& entry : table.entries)
    {
        if (entry.thread != self)
            continue;
        --t_Attachments;
        if (--entry.count <= 0)
        {
            ScriptingThreadDetach(entry.record);
            entry = AttachEntry();
        }
        return true;
    }
    return false;
}

bool IsScriptingThreadAttached()
{
    return t_Attachments > 0;
}

ScriptingThreadAttachScope::ScriptingThreadAttachScope() : m_Attached(false), m_CanCall(true)
{
    if (IsMainThread())
        return;
    m_Attached = AttachScriptingThread(ScriptingGetDomain()) != 0;
    m_CanCall = m_Attached;
}

ScriptingThreadAttachScope::~ScriptingThreadAttachScope()
{
    if (m_Attached)
        DetachScriptingThread();
}
