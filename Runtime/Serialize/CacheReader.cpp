/*
 * Gives access to a stream in fixed-size blocks, through two readers over memory they do not own
 * and a writer that allocates its own blocks. In both readers a block's index times the block size
 * is its offset, and the last block is cut at the stream's size. The writer hands out full blocks
 * and learns the size only in FinishWriting, which must come before CopyTo.
 */
#include "Runtime/Serialize/CacheReader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"

const void* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

// MemoryCacherReadBlocks ----------------------------------------------------------------

MemoryCacherReadBlocks::MemoryCacherReadBlocks(char* const* blocks, uint64_t size, uint64_t blockSize)
    : m_Blocks(blocks), m_Size(size), m_BlockSize(blockSize)
{
}

void MemoryCacherReadBlocks::LockBlock(int32_t blockIndex, char*& begin, char*& end)
{
    const uint64_t offset = static_cast<uint64_t>(blockIndex) * m_BlockSize;
    if (blockIndex < 0 || offset >= m_Size || m_Blocks == nullptr)
    {
        begin = end = nullptr;
        return;
    }
    begin = m_Blocks[blockIndex];
    // With 600 bytes in blocks of 256, block 2 starts at 512 and ends after 88 bytes; block 3
    // would start at 768 and gets the null pair above.
    end = begin + std::min(m_BlockSize, m_Size - offset);
}

void MemoryCacherReadBlocks::ReadDirect(void* destination, uint64_t position, uint64_t size)
{
    char* out = static_cast<char*>(destination);
    // Comparing with the remainder avoids position + size, which could wrap; the first test keeps
    // the subtraction from going below zero.
    if (position > m_Size || size > m_Size - position)
    {
        // Only a caller's fault can ask for this; what lies outside reads as zeros.
        std::memset(out, 0, size);
        if (position >= m_Size)
            return;
        size = m_Size - position;
    }
    while (size > 0)
    {
        const int32_t block = static_cast<int32_t>(position / m_BlockSize);
        char* begin;
        char* end;
        LockBlock(block, begin, end);
        const uint64_t inBlock = position - static_cast<uint64_t>(block) * m_BlockSize;
        // Reading 500 bytes from position 300 in blocks of 256 takes 212 bytes of block 1 from
        // offset 44, then 256 of block 2 and 32 of block 3.
        const uint64_t count = std::min<uint64_t>(size, static_cast<uint64_t>(end - begin) - inBlock);
        std::memcpy(out, begin + inBlock, count);
        UnlockBlock(block);
        out += count;
        position += count;
        size -= count;
    }
}

// MemoryCacheReader ----------------------------------------------------------------------

MemoryCacheReader::MemoryCacheReader(const void* data, uint64_t size, uint64_t blockSize)
    : m_Data(static_cast<char*>(const_cast<void*>(data))), m_Size(size), m_BlockSize(blockSize)
{
}

void MemoryCacheReader::LockBlock(int32_t blockIndex, char*& begin, char*& end)
{
    const uint64_t offset = static_cast<uint64_t>(blockIndex) * m_BlockSize;
    if (blockIndex < 0 || offset >= m_Size || m_Data == nullptr)
    {
        begin = end = nullptr;
        return;
    }
    begin = m_Data + offset;
    end = begin + std::min(m_BlockSize, m_Size - offset);
}

void MemoryCacheReader::ReadDirect(void* destination, uint64_t position, uint64_t size)
{
    char* out = static_cast<char*>(destination);
    if (position > m_Size || size > m_Size - position)
    {
        // The whole destination is zeroed first and the part that exists is copied over it: 20
        // bytes asked at position 90 of 100 give 10 real bytes and 10 zeros.
        std::memset(out, 0, size);
        if (position >= m_Size)
            return;
        size = m_Size - position;
    }
    if (size > 0)
        std::memcpy(out, m_Data + position, size);
}

// BlockMemoryCacheWriter -----------------------------------------------------------------

BlockMemoryCacheWriter::BlockMemoryCacheWriter(MemoryLabel label)
    : m_Size(0), m_LockCount(0), m_Label(label), m_Blocks(label)
{
    m_Blocks.reserve(256);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    for (char* block : m_Blocks)
        TALVO_FREE(m_Label, block);
}

void BlockMemoryCacheWriter::LockBlock(int32_t blockIndex, char*& begin, char*& end)
{
    // Locking block 5 of an empty writer allocates blocks 0 to 5, uninitialized. Growth moves only
    // the list of pointers, so block addresses handed out earlier stay valid.
    while (m_Blocks.size() < static_cast<size_t>(blockIndex) + 1)
        m_Blocks.push_back(static_cast<char*>(TALVO_MALLOC_ALIGNED(m_Label, kBlockSize, 16)));
    begin = m_Blocks[blockIndex];
    end = begin + kBlockSize;
    ++m_LockCount;
}

void BlockMemoryCacheWriter::UnlockBlock(int32_t)
{
    --m_LockCount;
}

bool BlockMemoryCacheWriter::FinishWriting(uint64_t size)
{
    m_Size = size;
    // One block more than the full ones: 600 bytes keep 3 blocks, 512 also 3, and 0 keeps 1, so
    // the list is not empty afterwards.
    const size_t needed = static_cast<size_t>(size / kBlockSize + 1);
    while (m_Blocks.size() > needed)
    {
        TALVO_FREE(m_Label, m_Blocks.back());
        m_Blocks.pop_back();
    }
    while (m_Blocks.size() < needed)
        m_Blocks.push_back(static_cast<char*>(TALVO_MALLOC_ALIGNED(m_Label, kBlockSize, 16)));
    return true;
}

void BlockMemoryCacheWriter::CopyTo(dynamic_array<uint8_t>& out) const
{
    out.resize_uninitialized(static_cast<size_t>(m_Size));
    uint64_t done = 0;
    // The byte count ends the loop, so a spare last block is not read.
    for (size_t i = 0; done < m_Size; ++i)
    {
        const uint64_t count = std::min<uint64_t>(kBlockSize, m_Size - done);
        std::memcpy(out.data() + done, m_Blocks[i], count);
        done += count;
    }
}
