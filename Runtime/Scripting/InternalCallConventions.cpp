/*
 * Reads and fills managed arrays and List<T> objects straight through their memory, at the field
 * offsets the header fixes, without calling managed code. ScriptingFillList writes results into a
 * caller's list, ScriptingReadList gives a clamped view of one, and ScriptingArrayRecordCapacity
 * limits how far a raw array may be read.
 */
#include "Runtime/Scripting/InternalCallConventions.h"

#include "Platform/AotRuntime/AotRuntime.h"

void ScriptingFillList(ScriptingObjectRef list, ScriptingClassRef elementClass, const ScriptingObjectRef* results, int count,
                       bool clearRest)
{
    RaiseIfNullArgument(list);
    if (count < 0)
        count = 0;
    ScriptingArrayRef items = ScriptingListGetItems(list);
    if (ScriptingArrayLength(items) < count)
    {
        items = ScriptingArrayNew(elementClass, sizeof(void*), count);
        if (items == nullptr)
            RaiseManagedException("System", "OutOfMemoryException", "Out of memory.");
        std::memcpy(reinterpret_cast<char*>(list) + kScriptingListItemsOffset, &items, sizeof(items));
    }
    for (int i = 0; i < count; ++i)
        ScriptingArraySetElement(items, i, results[i]);
    if (clearRest)
    {
        const int length = ScriptingArrayLength(items);
        for (int i = count; i < length; ++i)
            ScriptingArraySetElement(items, i, nullptr);
    }
    // A managed List<T> enumerator compares versions, so a script that is still looping over the
    // list notices that its contents changed.
    const int32_t version = ScriptingListGetVersion(list) + 1;
    std::memcpy(reinterpret_cast<char*>(list) + kScriptingListSizeOffset, &count, sizeof(count));
    std::memcpy(reinterpret_cast<char*>(list) + kScriptingListVersionOffset, &version, sizeof(version));
}

int ScriptingArrayRecordCapacity(ScriptingArrayRef array, int recordSize)
{
    if (array == nullptr || recordSize <= 0)
        return 0;
    const ScriptingClassRef arrayClass = ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectRef>(array));
    const int elementSize =
        arrayClass != nullptr ? ScriptingClassArrayElementSize(arrayClass->elementClass) : -1;
    if (elementSize <= 0)
        return 0;
    // The product is taken in 64 bits because length times element size can pass the int range.
    // Ten elements of 12 bytes make 120 bytes, which hold 7 whole records of 16.
    const int64_t bytes = static_cast<int64_t>(ScriptingArrayLength(array)) * elementSize;
    return static_cast<int>(bytes / recordSize);
}

ScriptingListData ScriptingReadList(ScriptingObjectRef list)
{
    ScriptingListData data;
    if (list == nullptr)
        return data;
    data.items = ScriptingListGetItems(list);
    int size = ScriptingListGetSize(list);
    const int length = ScriptingArrayLength(data.items);
    // A stored size of 5 over an array of 3 gives 3, and a size of -1 gives 0.
    data.count = size < 0 ? 0 : (size > length ? length : size);
    return data;
}
