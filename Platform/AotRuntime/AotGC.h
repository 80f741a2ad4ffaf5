#pragma once

// Private to the runtime's sources: the collector's header with the settings
// every source must agree on.

#define GC_THREADS
#define GC_NO_THREAD_REDIRECTS
#include <gc/gc.h>
#include <gc/gc_mark.h>

namespace aot
{
struct ThreadRecord;
void EnsureCollector();
void RegisterVTable(const void* vtable, Class* klass);
Class* ClassOfVTable(const void* vtable);
// A copy of a compiled table (offset to top, type information and the virtual slots)
// that gives a class made at run time a class word of its own.
void* CloneVTable(const void* source, int32_t virtualSlots = System::Object::kVirtualSlotCount);
// Closes a generic definition's shared form over reference-type arguments (under the
// metadata lock); null when there is no shared form or an argument is not a reference.
Class* CloseSharedGenericInstance(Class* definition, const std::vector<Class*>& arguments);
void RegisterCorlibClasses(Image* corlib);
void FinalizerProc(void* object, void* clientData);
System::Exception* MakeException(const char* nameSpace, const char* name, const char* message);
} // namespace aot
