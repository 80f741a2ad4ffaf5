#pragma once

// Threads other than the main thread that must touch managed objects attach to the
// runtime through a small table of four entries, each counted so that nested attachments
// of one thread pair up. Scripts run on the main thread; attaching is what lets another
// thread call them, and only the places the engine lets run scripts elsewhere attach: the
// loading thread, the mixer's audio filters, and log forwarding. Anything else
// (a kit's completion handler, a job) hands its work to the main thread instead. The debug
// and sanitizer builds stop at a call into managed code from a thread that is neither
// (ScriptingBackend.cpp).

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
// True while the calling thread holds an attachment of its own.
bool IsScriptingThreadAttached();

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
