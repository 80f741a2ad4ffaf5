#pragma once

// Private to the runtime's sources: the collector's header with the settings
// every source must agree on.

#define GC_THREADS
#define GC_NO_THREAD_REDIRECTS
#include <gc/gc.h>

namespace aot
{
struct ThreadRecord;
void EnsureCollector();
void RegisterVTable(const void* vtable, Class* klass);
Class* ClassOfVTable(const void* vtable);
void* CloneVTable(const void* source);
void RegisterCorlibClasses(Image* corlib);
void FinalizerProc(void* object, void* clientData);
System::Exception* MakeException(const char* nameSpace, const char* name, const char* message);
} // namespace aot
