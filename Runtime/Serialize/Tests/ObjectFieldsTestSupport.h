#pragma once

#include <cstdint>
#include <type_traits>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/ObjectSerialize.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"

// Test helpers that write an object's fields to memory and read them back through the
// object's own field operations, as the persistent manager and instantiation do.

inline dynamic_array<uint8_t> WriteFields(Object& object, int32_t flags = 0)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    WriteObjectToMemory(object, writer, flags);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    writer.CopyTo(bytes);
    return bytes;
}

// True when the read stayed inside the bytes and used them all. The transfer may be
// the byte-swapped stream reader.
template <class Transfer = StreamReadTransfer>
bool ReadFields(Object& object, const dynamic_array<uint8_t>& bytes, int32_t flags = 0)
{
    MemoryCacheReader cache(bytes.data(), bytes.size());
    Transfer transfer;
    transfer.SetFlagsAndLabel(flags, object.GetMemoryLabel());
    transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
    if constexpr (std::is_same_v<Transfer, StreamReadTransfer>)
        object.ReadFields(transfer);
    else
        object.ReadFieldsSwapped(transfer);
    const bool outOfRange = transfer.GetCachedReader().IsOutOfRange();
    return !outOfRange && transfer.GetCachedReader().End() == bytes.size();
}

// Reads bytes written in the layout of `stored` (as an older build would have).
inline void ReadFieldsWithTree(Object& object, const TypeTree& stored, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader cache(bytes.data(), bytes.size());
    TypeTreeReadTransfer transfer;
    transfer.Init(stored.Root(), 0, bytes.size(), 0, object.GetMemoryLabel()).InitRead(cache, 0, bytes.size());
    object.ReadFieldsWithTypeTree(transfer);
    transfer.GetCachedReader().End();
}
