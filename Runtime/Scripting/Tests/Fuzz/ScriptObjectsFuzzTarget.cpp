/*
 * Builds one engine object of a class chosen by the input, reads its stored form from the
 * remaining bytes and destroys it again. ScriptObjectsFuzzInitialize registers the classes and
 * must run before the first input. ReadScriptObjectFuzzInput decodes the options and hands a new
 * object to its caller, and ScriptObjectsFuzzOneInput runs the load-time phases where they apply
 * and then destroys the object.
 */
#include "Runtime/Scripting/Tests/Fuzz/ScriptObjectsFuzzTarget.h"

#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/MonoManager.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/MonoScriptCache.h"
#include "Runtime/Scripting/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scripting/Serialization/ScriptCommands.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

// For example, a first byte of 0x0B (binary 1011) sets swap and withTree, and its bits 2-3 give 2,
// so a MonoManager is read by a swapped tree. The upper four bits are ignored.
Object* ReadScriptObjectFuzzInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return nullptr;
    const bool swap = (data[0] & 1) != 0;
    const bool withTree = (data[0] & 2) != 0;
    // The position in this table is part of the input format, so reordering it changes what saved
    // inputs mean. Four entries match the mask of 3, which keeps the index in range.
    static const int32_t kClasses[] = {MonoScript::kClassID, MonoBehaviour::kClassID, MonoManager::kClassID,
                                       RuntimeInitializeOnLoadManager::kClassID};
    const int32_t classID = kClasses[(data[0] >> 2) & 3];
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    // Reading the tree moves cursor past it, so what is left up to end is the object's data. This
    // comes before the object is created, so a bad tree returns with nothing to destroy.
    if (withTree && !tree.ReadBlob(cursor, end, swap))
        return nullptr;
    Object* object = CreateObjectOfClass(classID, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return nullptr;
    // May be 0, when the input ends after the options or the tree; the object is still created and
    // read from an empty range.
    const uint64_t objectSize = static_cast<uint64_t>(end - cursor);
    // Small blocks, so that reads cross block edges.
    MemoryCacheReader cache(cursor, objectSize, 64);
    if (withTree)
    {
        TypeTreeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, objectSize, swap ? kTransferSwapByteOrder : kTransferNone, kMemTempAlloc)
            .InitRead(cache, 0, objectSize);
        object->ReadFieldsWithTypeTree(transfer);
        transfer.GetCachedReader().End();
    }
    else if (swap)
    {
        SwappedStreamReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, objectSize);
        object->ReadFieldsSwapped(transfer);
        transfer.GetCachedReader().End();
    }
    else
    {
        StreamReadTransfer transfer;
        transfer.GetCachedReader().InitRead(cache, 0, objectSize);
        object->ReadFields(transfer);
        transfer.GetCachedReader().End();
    }
    return object;
}

void ScriptObjectsFuzzInitialize()
{
    PrepareEngineForFuzzing();
    InitializeObjectModel();
    // Registers the base classes of behaviours ahead of MonoBehaviour, and all registrations come
    // before InitializeEngineClasses.
    RegisterBehaviourClassCallbacks();
    RegisterClassCallbacks(MonoBehaviour::kClassID, &RegisterClass<MonoBehaviour>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MonoScript::kClassID, &RegisterClass<MonoScript>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(MonoManager::kClassID, &RegisterClass<MonoManager>, nullptr, nullptr, nullptr);
    RegisterClassCallbacks(RuntimeInitializeOnLoadManager::kClassID, &RegisterClass<RuntimeInitializeOnLoadManager>,
                           nullptr, nullptr, nullptr);
    InitializeEngineClasses();
    MonoScriptCache::SetCommandListsRelease(&ReleaseScriptCommandLists);
}

int ScriptObjectsFuzzOneInput(const uint8_t* data, size_t size)
{
    if (Object* object = ReadScriptObjectFuzzInput(data, size))
    {
        // The load-time tables are used by index: run both phases over what was read.
        if (RuntimeInitializeOnLoadManager* tables = ObjectCast<RuntimeInitializeOnLoadManager>(object))
        {
            tables->ExecuteInitializeOnLoad(true);
            tables->ExecuteInitializeOnLoad(false);
        }
        DestroyObject(object);
    }
    return 0;
}
