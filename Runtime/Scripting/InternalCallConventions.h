#pragma once

// What every internal call (binding) does with its managed arguments: unwrap engine
// objects, read handle classes, fill managed lists, report misuse as a managed
// exception. Bindings are registered under "Namespace.Class::Method" (no parameter
// list) through ScriptingRegisterInternalCall, by the start-up list
// RegisterInternalCallGroups (Runtime/Startup/Lists/*.inc).

#include <cstring>

#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingExceptions.h"

// Layout of the core library's List<T>: items array, count, version.
constexpr int32_t kScriptingListItemsOffset = 16;
constexpr int32_t kScriptingListSizeOffset = 24;
constexpr int32_t kScriptingListVersionOffset = 28;
// A handle class keeps its native record pointer in its first field.
constexpr int32_t kScriptingHandleRecordOffset = 16;

// The native object behind an engine-object wrapper. A null wrapper, or one whose
// native object is gone, raises System.NullReferenceException with an empty message.
// The managed class of the wrapper guarantees the native type; nothing is checked.
template <typename T>
T* GetNativeObjectOrThrow(ScriptingObjectRef wrapper)
{
    if (wrapper == nullptr)
        RaiseNullReferenceForObject(wrapper);
    void* native = ScriptingObjectGetCachedPtr(wrapper);
    if (native == nullptr)
        RaiseNullReferenceForObject(wrapper);
    return static_cast<T*>(native);
}

// The record of a handle-class object; null for a null object or handle.
template <typename T>
T* GetHandleRecord(ScriptingObjectRef object)
{
    if (object == nullptr)
        return nullptr;
    void* record;
    std::memcpy(&record, reinterpret_cast<const char*>(object) + kScriptingHandleRecordOffset, sizeof(record));
    return static_cast<T*>(record);
}
inline void SetHandleRecord(ScriptingObjectRef object, void* record)
{
    std::memcpy(reinterpret_cast<char*>(object) + kScriptingHandleRecordOffset, &record, sizeof(record));
}

// The record of a handle class that refuses a null object or handle with
// System.NullReferenceException "GetRef" (asynchronous operations, curves).
template <typename T>
T* GetHandleRecordOrThrow(ScriptingObjectRef object)
{
    T* record = GetHandleRecord<T>(object);
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    return record;
}

// Managed bools arrive as a 32-bit word (any non-zero value is true) and go back as 0 or 1.
inline bool ScriptingBoolIn(int32_t value)
{
    return value != 0;
}
inline int32_t ScriptingBoolOut(bool value)
{
    return value ? 1 : 0;
}

inline ScriptingArrayRef ScriptingListGetItems(ScriptingObjectRef list)
{
    ScriptingArrayRef items;
    std::memcpy(&items, reinterpret_cast<const char*>(list) + kScriptingListItemsOffset, sizeof(items));
    return items;
}
inline int32_t ScriptingListGetSize(ScriptingObjectRef list)
{
    int32_t size;
    std::memcpy(&size, reinterpret_cast<const char*>(list) + kScriptingListSizeOffset, sizeof(size));
    return size;
}
inline int32_t ScriptingListGetVersion(ScriptingObjectRef list)
{
    int32_t version;
    std::memcpy(&version, reinterpret_cast<const char*>(list) + kScriptingListVersionOffset, sizeof(version));
    return version;
}

// Fills a managed List<T> of references with the results: its items array is kept
// when long enough, else replaced by a new array of exactly `count` elements of the
// element class; the count becomes `count` and the version goes up by one. With
// clearRest, elements past the results are set to null. A null list raises
// System.NullReferenceException "(null)".
void ScriptingFillList(ScriptingObjectRef list, ScriptingClassRef elementClass, const ScriptingObjectRef* results, int count,
                       bool clearRest = false);

// The items array and count of a List<T> handed over as data; a null list gives no
// data. The count is clamped to the array's length, so a list whose fields disagree
// is never read past its array.
struct ScriptingListData
{
    ScriptingArrayRef items = nullptr;
    int count = 0;
};
ScriptingListData ScriptingReadList(ScriptingObjectRef list);

// How many records of recordSize bytes a managed array's storage really holds: its length
// times its own element size, divided by recordSize (0 for a null array or an unknown
// element size). Bindings that read an array as records of a type the script chose never
// read past it.
int ScriptingArrayRecordCapacity(ScriptingArrayRef array, int recordSize);
