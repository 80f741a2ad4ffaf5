#include "Runtime/Scripting/InternalCallConventions.h"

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
    const int32_t version = ScriptingListGetVersion(list) + 1;
    std::memcpy(reinterpret_cast<char*>(list) + kScriptingListSizeOffset, &count, sizeof(count));
    std::memcpy(reinterpret_cast<char*>(list) + kScriptingListVersionOffset, &version, sizeof(version));
}

ScriptingListData ScriptingReadList(ScriptingObjectRef list)
{
    ScriptingListData data;
    if (list == nullptr)
        return data;
    data.items = ScriptingListGetItems(list);
    int size = ScriptingListGetSize(list);
    const int length = ScriptingArrayLength(data.items);
    data.count = size < 0 ? 0 : (size > length ? length : size);
    return data;
}
