#pragma once

#include <pthread.h>

typedef pthread_t ThreadID;

// The calling thread's POSIX identifier.
ThreadID GetCurrentThreadID();
// The thread that ran the program's static initialisation.
ThreadID GetMainThreadID();
bool IsMainThread();
// Records the calling thread as the main thread. Static initialisation does this
// once; tests and embedders that start the engine on another thread may call it.
void CaptureMainThreadID();
// This platform never reports an attached debugger.
bool IsDebuggerAttached();
