/*
 * Splits fuzz input into an option byte, a stored type tree and an object, then reads the object
 * through that tree. TypeTreeReadFuzzInitialize has to run first, as it registers the conversions
 * and the renamed field for the read. The record is discarded and the result is 0 for every input.
 */
#include "Runtime/Serialize/Tests/Fuzz/TypeTreeReadFuzzTarget.h"

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/RenamedFields.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Tests/Fuzz/FuzzEngineSetup.h"

void TypeTreeReadFuzzInitialize()
{
    PrepareEngineForFuzzing();
    RegisterBasicTypeConversions();
    // One renamed field, so that the second search pass has something to find.
    RegisterRenamedField("FuzzRecord", "oldCount", "count");
}

int TypeTreeReadFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool swap = (data[0] & 1) != 0;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    // ReadBlob moves cursor past the tree, so the bytes left up to end, possibly none, are the
    // object.
    if (!tree.ReadBlob(cursor, end, swap))
        return 0;
    const uint64_t objectSize = static_cast<uint64_t>(end - cursor);
    // Small blocks, so that reads cross block edges.
    MemoryCacheReader cache(cursor, objectSize, 64);
    TypeTreeReadTransfer transfer;
    transfer.Init(tree.Root(), 0, objectSize, swap ? kTransferSwapByteOrder : kTransferNone, kMemTempAlloc)
        .InitRead(cache, 0, objectSize);
    TypeTreeFuzzRecord record;
    transfer.Transfer(record, "Base");
    // Closes the cursor while cache, which it reads from, still exists.
    transfer.GetCachedReader().End();
    return 0;
}
