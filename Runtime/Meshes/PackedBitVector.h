#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Serialize/FieldTraits.h"

// Items of a fixed bit size packed into one bit stream, least significant bit first:
// stream bit k is bit k % 8 of byte k / 8. Three in-memory forms share the stored type
// "PackedBitVector". Data read from files is checked (IsConsistent) before it is unpacked:
// the bytes must hold every item and a bit size is at most 32.

// A zero-bit vector holds no bytes whatever its item count: no real data needs more
// than this many such items, so a larger count is taken as damage.
constexpr uint32_t kMaxZeroBitItems = 1u << 20;

class PackedFloatVector
{
public:
    PackedFloatVector() : m_Data(kMemDynamicArray) {}

    // numChunks chunks of itemCountInChunk floats, chunk k chunkStride bytes after chunk
    // k - 1, quantised over the range of all items. adjustBitSize adds ceil(log2(range)).
    void PackFloats(const float* data, int itemCountInChunk, int chunkStride, int numChunks, int bitSize,
                    bool adjustBitSize);
    // numChunks chunks (-1: all items) from item `start` on. False, writing nothing, when the
    // vector is inconsistent or holds fewer items.
    bool UnpackFloats(float* data, int itemCountInChunk, int chunkStride, int start = 0, int numChunks = -1) const;
    bool IsConsistent() const;
    void Clear();

    static const char* GetTypeName() { return "PackedBitVector"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 20;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Range, "m_Range");
        transfer.Transfer(m_Start, "m_Start");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;
};

class PackedIntVector
{
public:
    PackedIntVector() : m_Data(kMemDynamicArray) {}

    // The bit size is that of the largest value (0 when all are 0).
    template <class T>
    void PackInts(const T* data, int count);
    // m_NumItems values; false, writing nothing, when the vector is inconsistent.
    template <class T>
    bool UnpackInts(T* data) const;
    bool IsConsistent() const;
    void Clear();

    static const char* GetTypeName() { return "PackedBitVector"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 12;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(m_BitSize, "m_BitSize");
        transfer.Align();
    }

    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;
};

// Quaternions in 32 bits: a 3-bit code (index of the largest component, its sign), then
// the other three components in index order, the one after the largest in 9 bits and the
// other two in 10.
class PackedQuatVector
{
public:
    PackedQuatVector() : m_Data(kMemDynamicArray) {}

    void PackQuats(const Quaternionf* data, int count);
    bool UnpackQuats(Quaternionf* data) const;
    bool IsConsistent() const { return uint64_t(m_Data.size()) >= uint64_t(m_NumItems) * 4; }
    void Clear();

    static const char* GetTypeName() { return "PackedBitVector"; }
    static constexpr bool kMayHoldReferences = false;
    static constexpr uint64_t kMinimumStreamSize = 8;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_NumItems, "m_NumItems");
        transfer.Transfer(m_Data, "m_Data");
        transfer.Align();
    }

    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;
};

// Bit-stream primitives shared by the three forms.
namespace bitpacking
{
// Maximum value of a bit size (2^bits - 1), without overflow up to 32 bits.
inline uint64_t MaxValue(uint32_t bits)
{
    return bits >= 64 ? ~uint64_t(0) : (uint64_t(1) << bits) - 1;
}
// Bytes that count items of `bits` bits take.
inline uint64_t ByteCount(uint64_t count, uint32_t bits)
{
    return (count * bits + 7) / 8;
}
// Bits of a stream of `size` bytes; the caller keeps the bits inside it. Values wider than
// `bits` are cut to it.
void WriteBits(uint8_t* data, size_t size, uint64_t bitPosition, uint64_t value, uint32_t bits);
uint64_t ReadBits(const uint8_t* data, size_t size, uint64_t bitPosition, uint32_t bits);
} // namespace bitpacking

template <class T>
void PackedIntVector::PackInts(const T* data, int count)
{
    m_NumItems = count > 0 ? uint32_t(count) : 0;
    uint64_t largest = 0;
    for (uint32_t i = 0; i < m_NumItems; ++i)
        largest = std::max<uint64_t>(largest, uint64_t(data[i]));
    uint32_t bits = 0;
    while (bits < 32 && (largest >> bits) != 0)
        ++bits;
    m_BitSize = static_cast<uint8_t>(bits);
    m_Data.clear();
    m_Data.resize(size_t(bitpacking::ByteCount(m_NumItems, bits)), 0);
    for (uint32_t i = 0; i < m_NumItems && bits != 0; ++i)
        bitpacking::WriteBits(m_Data.data(), m_Data.size(), uint64_t(i) * bits, uint64_t(data[i]), bits);
}

template <class T>
bool PackedIntVector::UnpackInts(T* data) const
{
    if (!IsConsistent())
        return false;
    for (uint32_t i = 0; i < m_NumItems; ++i)
    {
        const uint64_t bitPosition = uint64_t(i) * m_BitSize;
        data[i] = m_BitSize == 0
                      ? T(0)
                      : static_cast<T>(bitpacking::ReadBits(m_Data.data(), m_Data.size(), bitPosition, m_BitSize));
    }
    return true;
}
