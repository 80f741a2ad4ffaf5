#pragma once

// The handle types through which the engine talks about managed things. They are
// the runtime's own pointers; a null handle means "none". Managed objects, strings
// and arrays are read in place through the fixed layouts (see ScriptingBackend.h).

#include <cstdint>

#include "Platform/AotRuntime/AotCore.h"

typedef aot::Class* ScriptingClassRef;
typedef aot::Method* ScriptingMethodRef;
typedef aot::Field* ScriptingFieldRef;
typedef const aot::Type* ScriptingTypeRef;
typedef aot::Image* ScriptingImageRef;
typedef aot::Domain* ScriptingDomainRef;
typedef aot::ThreadRecord* ScriptingThreadRef;
typedef System::Object* ScriptingObjectRef;
typedef System::String* ScriptingStringRef;
typedef System::Array* ScriptingArrayRef;
typedef System::Exception* ScriptingExceptionRef;
// (slot * 8) | (kind + 1): never 0 for a valid handle; 0 means no handle.
typedef uint32_t ScriptingGCHandle;

// Offsets fixed by the runtime's object layouts.
constexpr int32_t kScriptingObjectHeaderSize = 16;
constexpr int32_t kScriptingStringLengthOffset = 16;
constexpr int32_t kScriptingStringCharsOffset = 20;
constexpr int32_t kScriptingArrayLengthOffset = 24;
constexpr int32_t kScriptingArrayElementsOffset = 32;
constexpr int32_t kScriptingWrapperInstanceIDOffset = 16;
constexpr int32_t kScriptingWrapperCachedPtrOffset = 24;
