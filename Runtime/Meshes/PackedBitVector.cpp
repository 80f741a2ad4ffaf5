#include "Runtime/Meshes/PackedBitVector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace bitpacking
{
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "bit streams are read as little-endian words");

void WriteBits(uint8_t* data, size_t size, uint64_t bitPosition, uint64_t value, uint32_t bits)
{
    const uint64_t byte = bitPosition / 8;
    const uint32_t shift = uint32_t(bitPosition % 8);
    value &= MaxValue(bits);
    if (byte + 8 <= size)
    {
        // At most 32 bits shifted by at most 7 fit one 64-bit word.
        uint64_t word;
        std::memcpy(&word, data + byte, 8);
        word |= value << shift;
        std::memcpy(data + byte, &word, 8);
        return;
    }
    for (uint32_t written = 0; written < bits;)
    {
        const uint64_t at = (bitPosition + written) / 8;
        const uint32_t offset = uint32_t((bitPosition + written) % 8);
        const uint32_t take = std::min(8 - offset, bits - written);
        const uint32_t part = uint32_t((value >> written) & ((1u << take) - 1));
        data[at] = static_cast<uint8_t>(data[at] | (part << offset));
        written += take;
    }
}

uint64_t ReadBits(const uint8_t* data, size_t size, uint64_t bitPosition, uint32_t bits)
{
    const uint64_t byte = bitPosition / 8;
    const uint32_t shift = uint32_t(bitPosition % 8);
    if (byte + 8 <= size)
    {
        uint64_t word;
        std::memcpy(&word, data + byte, 8);
        return (word >> shift) & MaxValue(bits);
    }
    uint64_t value = 0;
    for (uint32_t read = 0; read < bits;)
    {
        const uint64_t at = (bitPosition + read) / 8;
        const uint32_t offset = uint32_t((bitPosition + read) % 8);
        const uint32_t take = std::min(8 - offset, bits - read);
        const uint64_t part = (uint64_t(data[at]) >> offset) & ((1u << take) - 1);
        value |= part << read;
        read += take;
    }
    return value;
}
} // namespace bitpacking

namespace
{
// The bytes hold every item, the bit size is one a value can have, and a zero-bit
// vector does not claim more items than any real data has.
bool BitVectorIsConsistent(uint32_t numItems, uint32_t bitSize, size_t dataBytes)
{
    if (bitSize > 32)
        return false;
    if (bitSize == 0)
        return numItems <= kMaxZeroBitItems;
    return uint64_t(dataBytes) >= bitpacking::ByteCount(numItems, bitSize);
}

float ReadFloatAt(const float* data, int chunkStride, int chunk, int item)
{
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(data) + int64_t(chunk) * chunkStride + int64_t(item) * 4, 4);
    return v;
}
} // namespace

// Float form ------------------------------------------------------------------------------

void PackedFloatVector::Clear()
{
    m_NumItems = 0;
    m_Range = 0.0f;
    m_Start = 0.0f;
    m_Data.clear();
    m_BitSize = 0;
}

bool PackedFloatVector::IsConsistent() const
{
    return BitVectorIsConsistent(m_NumItems, m_BitSize, m_Data.size());
}

void PackedFloatVector::PackFloats(const float* data, int itemCountInChunk, int chunkStride, int numChunks, int bitSize,
                                   bool adjustBitSize)
{
    Clear();
    if (itemCountInChunk <= 0 || numChunks <= 0)
        return;
    // The range is taken over the finite values only: an infinity would make it infinite
    // and its bit count unrepresentable. Values that are not finite pack as the start.
    float min = std::numeric_limits<float>::max();
    float max = std::numeric_limits<float>::lowest();
    for (int chunk = 0; chunk < numChunks; ++chunk)
    {
        for (int item = 0; item < itemCountInChunk; ++item)
        {
            const float v = ReadFloatAt(data, chunkStride, chunk, item);
            if (!std::isfinite(v))
                continue;
            min = std::min(min, v);
            max = std::max(max, v);
        }
    }
    if (min > max)
        min = max = 0.0f;
    // Two finite values far apart can still differ by more than a float holds.
    const float range =
        static_cast<float>(std::min(double(max) - double(min), double(std::numeric_limits<float>::max())));
    m_Range = range;
    m_Start = min;
    m_NumItems = uint32_t(itemCountInChunk) * uint32_t(numChunks);
    if (range > 0.0f && adjustBitSize)
        bitSize += static_cast<int>(std::ceil(std::log2(range)));
    // A range far below one step of the asked precision leaves no bits: every value then
    // unpacks as the start.
    bitSize = std::clamp(bitSize, 0, 32);
    if (min == max)
        bitSize = 0;
    m_BitSize = static_cast<uint8_t>(bitSize);
    m_Data.resize(size_t(bitpacking::ByteCount(m_NumItems, uint32_t(bitSize))), 0);
    if (bitSize == 0)
        return;

    const float scale = range > 0.0f ? 1.0f / range : 0.0f;
    const uint64_t maxValue = bitpacking::MaxValue(uint32_t(bitSize));
    const float maxAsFloat = static_cast<float>(maxValue);
    uint64_t bitPosition = 0;
    for (int chunk = 0; chunk < numChunks; ++chunk)
    {
        for (int item = 0; item < itemCountInChunk; ++item)
        {
            // A value that is not finite (a NaN or an infinity in the data) packs as the start.
            const float v = ReadFloatAt(data, chunkStride, chunk, item);
            const float offset = std::isfinite(v) ? (v - m_Start) * scale : 0.0f;
            const float t = offset >= 0.0f ? std::min(offset, 1.0f) : 0.0f;
            // At 32 bits the float product can round up to 2^32: kept to the largest value.
            const double scaled = static_cast<double>(maxAsFloat * t + 0.5f);
            const uint64_t q = std::min<uint64_t>(static_cast<uint64_t>(scaled), maxValue);
            bitpacking::WriteBits(m_Data.data(), m_Data.size(), bitPosition, q, uint32_t(bitSize));
            bitPosition += uint32_t(bitSize);
        }
    }
}

bool PackedFloatVector::UnpackFloats(float* data, int itemCountInChunk, int chunkStride, int start, int numChunks) const
{
    if (!IsConsistent() || itemCountInChunk <= 0 || start < 0)
        return false;
    if (numChunks < 0)
        numChunks = static_cast<int>(m_NumItems / uint32_t(itemCountInChunk));
    if (uint64_t(start) + uint64_t(numChunks) * uint64_t(itemCountInChunk) > m_NumItems)
        return false;
    const double scale = m_BitSize == 0 ? double(m_Range) : double(m_Range) / double(bitpacking::MaxValue(m_BitSize));
    uint64_t bitPosition = uint64_t(start) * m_BitSize;
    for (int chunk = 0; chunk < numChunks; ++chunk)
    {
        uint8_t* out = reinterpret_cast<uint8_t*>(data) + int64_t(chunk) * chunkStride;
        for (int item = 0; item < itemCountInChunk; ++item)
        {
            const uint64_t q =
                m_BitSize == 0 ? 0 : bitpacking::ReadBits(m_Data.data(), m_Data.size(), bitPosition, m_BitSize);
            bitPosition += m_BitSize;
            const float v = static_cast<float>(scale * double(q) + double(m_Start));
            std::memcpy(out + item * 4, &v, 4);
        }
    }
    return true;
}

// Integer form ---------------------------------------------------------------------------------

void PackedIntVector::Clear()
{
    m_NumItems = 0;
    m_Data.clear();
    m_BitSize = 0;
}

bool PackedIntVector::IsConsistent() const
{
    return BitVectorIsConsistent(m_NumItems, m_BitSize, m_Data.size());
}

// Quaternion form -------------------------------------------------------------------------------

void PackedQuatVector::Clear()
{
    m_NumItems = 0;
    m_Data.clear();
}

void PackedQuatVector::PackQuats(const Quaternionf* data, int count)
{
    m_NumItems = count > 0 ? uint32_t(count) : 0;
    m_Data.clear();
    m_Data.resize(size_t(m_NumItems) * 4, 0);
    uint64_t bitPosition = 0;
    for (uint32_t i = 0; i < m_NumItems; ++i)
    {
        const float q[4] = {data[i].x, data[i].y, data[i].z, data[i].w};
        int largest = 0;
        for (int k = 1; k < 4; ++k)
        {
            if (std::fabs(q[k]) > std::fabs(q[largest]))
                largest = k;
        }
        const uint32_t code = uint32_t(largest) | (q[largest] < 0.0f ? 4u : 0u);
        bitpacking::WriteBits(m_Data.data(), m_Data.size(), bitPosition, code, 3);
        bitPosition += 3;
        // The other components in index order; the one after the largest gets 9 bits.
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const uint32_t bits = k == (largest + 1) % 4 ? 9 : 10;
            const float maxValue = static_cast<float>(bitpacking::MaxValue(bits));
            const float t = std::clamp((q[k] + 1.0f) * 0.5f, 0.0f, 1.0f);
            const uint32_t stored = static_cast<uint32_t>(maxValue * t);
            bitpacking::WriteBits(m_Data.data(), m_Data.size(), bitPosition, stored, bits);
            bitPosition += bits;
        }
    }
}

bool PackedQuatVector::UnpackQuats(Quaternionf* data) const
{
    if (!IsConsistent())
        return false;
    uint64_t bitPosition = 0;
    for (uint32_t i = 0; i < m_NumItems; ++i)
    {
        const uint32_t code = uint32_t(bitpacking::ReadBits(m_Data.data(), m_Data.size(), bitPosition, 3));
        bitPosition += 3;
        const int largest = int(code & 3);
        float q[4] = {0, 0, 0, 0};
        float sum = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            if (k == largest)
                continue;
            const uint32_t bits = k == (largest + 1) % 4 ? 9 : 10;
            const uint64_t stored = bitpacking::ReadBits(m_Data.data(), m_Data.size(), bitPosition, bits);
            bitPosition += bits;
            q[k] = static_cast<float>(double(stored) / (double(bitpacking::MaxValue(bits)) * 0.5) - 1.0);
            sum += q[k] * q[k];
        }
        // Damaged data can make the other three exceed unit length: the largest then
        // becomes 0 instead of the square root of a negative number.
        q[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
        if ((code & 4) != 0)
            q[largest] = -q[largest];
        data[i] = Quaternionf(q[0], q[1], q[2], q[3]);
    }
    return true;
}
