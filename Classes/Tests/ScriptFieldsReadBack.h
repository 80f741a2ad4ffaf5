#pragma once

// Script fields stored by a native record (its Transfer lists the stored keys and values),
// then read by name into a managed script object, as a script component's read against a
// stored layout does: the way data written under other or older keys reaches a script.

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/Serialization/TransferScriptInstance.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

namespace script_fields_read_back
{
// The bytes and the stored layout of a record, rooted at "Base" as a script's fields are.
template <class Stored>
std::vector<uint8_t> StoreWithLayout(Stored& stored, TypeTree& tree)
{
    {
        TypeTreeBuildTransfer build(tree, 0);
        build.BeginTransfer("Base", "Script", nullptr, 0);
        stored.Transfer(build);
        build.EndTransfer();
    }
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    {
        StreamWriteTransfer write;
        write.SetFlagsAndTarget(0);
        write.GetCachedWriter().InitWrite(writer);
        stored.Transfer(write);
        write.GetCachedWriter().CompleteWriting();
    }
    dynamic_array<uint8_t> collected(kMemTempAlloc);
    writer.CopyTo(collected);
    return std::vector<uint8_t>(collected.begin(), collected.end());
}

// Reads bytes laid out as the tree says into the managed instance, field by name; false
// when the tree has no root.
inline bool ReadWithLayout(const TypeTree& tree, const std::vector<uint8_t>& bytes, ScriptingObjectRef instance)
{
    MemoryCacheReader reader(bytes.data(), bytes.size());
    TypeTreeReadTransfer read;
    read.Init(tree.Root(), 0, bytes.size(), 0, kMemBaseObject).InitRead(reader, 0, bytes.size());
    ScriptingClassRef klass = ScriptingObjectGetClass(instance);
    if (read.BeginTransfer("Base", "Script", nullptr, true) == TypeTreeReadTransfer::kNotFound)
        return false;
    read.SetCurrentTypeName(ScriptingClassGetName(klass));
    TransferScriptInstance(read, instance, klass, nullptr);
    read.EndTransfer();
    read.GetCachedReader().End();
    return true;
}

template <class Stored>
bool ReadStoredInto(Stored& stored, ScriptingObjectRef instance)
{
    TypeTree tree(kMemTypeTree);
    const std::vector<uint8_t> bytes = StoreWithLayout(stored, tree);
    return ReadWithLayout(tree, bytes, instance);
}
} // namespace script_fields_read_back
