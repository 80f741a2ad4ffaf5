/*
 * Keeps one mutex-guarded string in a lazily created holder; both functions fetch the object first
 * and give up when there is none.
 */
#include "Runtime/Core/Startup/SystemCopyBuffer.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/LazyStaticHolder.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
struct CopyBuffer
{
    Mutex mutex;
    EngineString text;
};

LazyStaticHolder<CopyBuffer> g_CopyBuffer(kMemDefault, 16, kLazyStaticCreateOnFirstAccess, 0, "Core", "CopyBuffer");
} // namespace

EngineString GetSystemCopyBuffer()
{
    CopyBuffer* buffer = g_CopyBuffer.Get();
    if (buffer == nullptr)
        return EngineString();
    Mutex::AutoLock lock(buffer->mutex);
    // The returned string is built before the lock is released, so a concurrent set cannot change
    // it midway.
    return buffer->text;
}

void SetSystemCopyBuffer(const char* text)
{
    CopyBuffer* buffer = g_CopyBuffer.Get();
    if (buffer == nullptr)
        return;
    Mutex::AutoLock lock(buffer->mutex);
    buffer->text = text != nullptr ? text : "";
}
