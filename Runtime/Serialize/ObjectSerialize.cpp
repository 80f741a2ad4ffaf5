/*
 * Runs a single object through the transfer classes, to describe its layout as a type tree, to
 * write its fields into a block memory cache or to read them back. Reading needs the same transfer
 * flags and field order as writing. The object does the work in its own BuildTypeTree, WriteFields
 * and ReadFields.
 */
#include "Runtime/Serialize/ObjectSerialize.h"

#include "Runtime/Objects/ClassRegistry.h"

void BuildObjectTypeTree(Object& object, TypeTree& tree, int32_t transferFlags)
{
    tree.Reset();
    TypeTreeBuildTransfer transfer(tree, transferFlags, tree.GetMemoryLabel());
    const ClassInfo* info = FindClassInfo(object.GetClassID());
    // A class without registered info still gets a tree, only without the native range.
    if (info != nullptr)
        transfer.SetNativeRange(&object, info->instanceSize);
    object.BuildTypeTree(transfer);
}

void WriteObjectToMemory(Object& object, BlockMemoryCacheWriter& writer, int32_t transferFlags)
{
    StreamWriteTransfer transfer;
    transfer.SetFlagsAndTarget(transferFlags, kCurrentBuildTarget);
    transfer.GetCachedWriter().InitWrite(writer);
    object.WriteFields(transfer);
    transfer.GetCachedWriter().CompleteWriting();
}

bool ReadObjectFromMemory(Object& object, const BlockMemoryCacheWriter& writer, int32_t transferFlags)
{
    MemoryCacherReadBlocks cache(writer.GetBlocks(), writer.GetFileSize(), BlockMemoryCacheWriter::kBlockSize);
    StreamReadTransfer transfer;
    transfer.SetFlagsAndLabel(transferFlags, object.GetMemoryLabel());
    transfer.GetCachedReader().InitRead(cache, 0, writer.GetFileSize());
    object.ReadFields(transfer);
    const bool outOfRange = transfer.GetCachedReader().IsOutOfRange();
    const uint64_t end = transfer.GetCachedReader().End();
    // Succeeds only if the fields use up exactly the stored bytes: with 100 written, a reader that
    // stops at 96 returns false.
    return !outOfRange && end == writer.GetFileSize();
}
