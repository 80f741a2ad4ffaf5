#pragma once

// Threads other than the main thread that must touch managed objects (the loading
// thread, audio callbacks, completion handlers) attach to the runtime through a small
// table of four entries, each counted so that nested attachments of one thread pair up.

#include <cstdint>

#include "Runtime/Scripting/ScriptingTypes.h"

constexpr int kScriptingAttachTableSize = 4;

// Attaches the calling thread to the domain, or counts one more attachment of a thread
// already in the table. Answers the thread's identifier in the table, or 0 when all
// four entries belong to other threads (the thread then must not call managed code).
uintptr_t AttachScriptingThread(ScriptingDomainRef domain);
// Counts one attachment of the calling thread off; the last one detaches it from the
// runtime and frees its entry. False when the thread is not in the table.
bool DetachScriptingThread();

// Attaches for its lifetime when created off the main thread (on the main thread it does
// nothing); detaches at the end only when it attached.
class ScriptingThreadAttachScope
{
public:
    ScriptingThreadAttachScope();
    ~ScriptingThreadAttachScope();
    ScriptingThreadAttachScope(const ScriptingThreadAttachScope&) = delete;
    ScriptingThreadAttachScope& operator=(const ScriptingThreadAttachScope&) = delete;

    // False when the thread could not be attached: it must not call managed code.
    bool CanCallManagedCode() const { return m_CanCall; }

private:
    bool m_Attached;
    bool m_CanCall;
};
