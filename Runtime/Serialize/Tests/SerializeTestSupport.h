/*
 * Provides the round-trip helpers and a byte-swapping writer that the serialization tests share.
 * WriteBytes and WriteSwappedBytes turn a value into plain bytes, ReadBytes and ReadWithTree turn
 * such bytes back into a value, and BuildTree makes the type tree that ReadWithTree needs. Each
 * helper sets up its own cache and transfer object and names the root "Base", so calls share
 * nothing but the bytes and trees passed between them. Swapped bytes must be read with a swapped
 * stream reader.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/PPtrRemapTransfer.h"
#include "Runtime/Serialize/StreamReadTransfer.h"
#include "Runtime/Serialize/StreamWriteTransfer.h"
#include "Runtime/Serialize/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/TypeTreeReadTransfer.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"

namespace serialize_test
{
using Bytes = std::vector<uint8_t>;

// Compared as a whole, line break included, so a change to the wording of the report has to be
// made here too. The pointer itself is not const, and inline lets several test files include this
// definition without a clash at link time.
inline const char* kCorruptMemoryMessage =
    "The file 'none' is corrupted! Remove it and launch talvo again!\n[Position out of bounds!]";

// One failing range check reports each of its failed conditions (the cache's end, the
// range's end, the range's start) once, and nothing is reported after it.
inline void ExpectOneCorruptionReport(const LogCapture& log)
{
    const std::vector<std::string>& messages = log.Messages();
    EXPECT_GE(messages.size(), 1u);
    EXPECT_LE(messages.size(), 3u);
    for (const std::string& message : messages)
        EXPECT_EQ(message, kCorruptMemoryMessage);
}

// The value is taken by non-const reference because the same Transfer member serves reading as
// well. The stream is finished with CompleteWriting before CopyTo takes the bytes out.
template <class T>
Bytes WriteBytes(T& value, int32_t flags = 0)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    StreamWriteTransfer transfer;
    transfer.SetFlagsAndTarget(flags);
    transfer.GetCachedWriter().InitWrite(writer);
    transfer.Transfer(value, "Base");
    transfer.GetCachedWriter().CompleteWriting();
    dynamic_array<uint8_t> out(kMemTempAlloc);
    writer.CopyTo(out);
    return Bytes(out.begin(), out.end());
}

// Reads value from bytes with a stream kind; answers the final position.
template <class TransferKind, class T>
uint64_t ReadBytes(const Bytes& bytes, T& value, int32_t flags = 0, uint64_t blockSize = 256, bool* outOfRange = nullptr)
{
    MemoryCacheReader cache(bytes.data(), bytes.size(), blockSize);
    TransferKind transfer;
    transfer.SetFlagsAndLabel(flags, kMemTempAlloc);
    transfer.GetCachedReader().InitRead(cache, 0, bytes.size());
    transfer.Transfer(value, "Base");
    if (outOfRange != nullptr)
        *outOfRange = transfer.GetCachedReader().IsOutOfRange();
    return transfer.GetCachedReader().End();
}

template <class T>
void BuildTree(T& value, TypeTree& tree, int32_t flags = 0)
{
    // Starts from an empty tree, so a tree that was used before can be passed in again.
    tree.Reset();
    TypeTreeBuildTransfer transfer(tree, flags);
    transfer.Transfer(value, "Base");
}

template <class T>
uint64_t ReadWithTree(const TypeTree& stored, const Bytes& bytes, T& value, int32_t flags = 0,
                      const RenamedFieldRegistry* renames = nullptr, uint64_t blockSize = 256)
{
    MemoryCacheReader cache(bytes.data(), bytes.size(), blockSize);
    TypeTreeReadTransfer transfer;
    transfer.Init(stored.Root(), 0, bytes.size(), flags, kMemTempAlloc).InitRead(cache, 0, bytes.size());
    transfer.SetRenamedFieldRegistry(renames);
    transfer.Transfer(value, "Base");
    return transfer.GetCachedReader().End();
}

// Reverses every multi-byte scalar as a big-endian writer would have stored it. Used to
// make swapped streams out of native ones, by re-writing with a swapping writer.
class SwappingWriteTransfer : public StreamWriteTransfer
{
public:
    // These member templates hide those of the base class and do not override them. Swapping
    // therefore works only while the static type is SwappingWriteTransfer, which is why *this is
    // handed on to FieldTraits. What is not redefined, such as Align and SetVersion, comes from
    // the base.
    template <class T>
    void Transfer(T& data, const char*, uint32_t = 0)
    {
        FieldTraits<T>::Transfer(data, *this);
    }
    template <class T>
    void TransferScalar(T& data)
    {
        // Works on a copy, so the caller's value keeps its native order. On a little-endian
        // machine 0xBEEF is then stored as BE EF instead of EF BE.
        T copy = data;
        ReverseBytes(copy);
        GetCachedWriter().Write(&copy, sizeof(T));
    }
    void TransferTypeless(int32_t& byteCount, const char*, uint32_t = 0) { TransferScalar(byteCount); }
    template <class C>
    void TransferSequence(C& data, uint32_t)
    {
        using Element = typename ContainerElement<C>::Type;
        int32_t count = static_cast<int32_t>(data.size());
        TransferScalar(count);
        // Goes element by element, as a block copy would leave the values inside the elements
        // unswapped.
        for (auto& element : data)
            FieldTraits<Element>::Transfer(element, *this);
    }
    template <class C>
    void TransferAssociative(C& data, uint32_t)
    {
        using Element = typename ContainerElement<C>::Type;
        int32_t count = static_cast<int32_t>(data.size());
        TransferScalar(count);
        for (const auto& element : data)
        {
            // Set elements and map keys are const inside their container, but Transfer needs
            // something it can change, so a copy is written.
            Element copy(element);
            FieldTraits<Element>::Transfer(copy, *this);
        }
    }
    template <class T>
    void TransferReference(PPtr<T>& data)
    {
        int32_t fileID = data.GetInstanceID();
        // A reference takes 12 bytes: its instance ID in the 4-byte file ID, then an 8-byte path
        // ID of 0.
        int64_t pathID = 0;
        TransferScalar(fileID);
        TransferScalar(pathID);
    }
};

template <class T>
Bytes WriteSwappedBytes(T& value)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    SwappingWriteTransfer transfer;
    transfer.GetCachedWriter().InitWrite(writer);
    transfer.Transfer(value, "Base");
    transfer.GetCachedWriter().CompleteWriting();
    dynamic_array<uint8_t> out(kMemTempAlloc);
    writer.CopyTo(out);
    return Bytes(out.begin(), out.end());
}

// A small structure of two floats.
struct Point
{
    static const char* GetTypeName() { return "Point"; }
    // Holds only as long as Transfer describes no reference; adding a PPtr field means changing
    // it.
    static constexpr bool kMayHoldReferences = false;
    float x = 0;
    float y = 0;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
    friend bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }
};
} // namespace serialize_test
