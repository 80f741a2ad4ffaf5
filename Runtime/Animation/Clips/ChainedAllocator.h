#pragma once

#include <cstddef>
#include <cstdint>

namespace pelorin
{
namespace memory
{
// The allocation interface of the animation runtime's data blobs.
class Allocator
{
public:
    virtual ~Allocator() = default;
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;
};

// Hands out memory from a chain of large blocks (Animation label) and frees only all of it
// at once: a clip's muscle constant and everything it points to live in one or a few
// blocks, so self-relative pointers inside stay valid and nothing is freed piecemeal.
class ChainedAllocator : public Allocator
{
public:
    static constexpr size_t kDefaultBlockSize = 4096;

    explicit ChainedAllocator(size_t defaultBlockSize = kDefaultBlockSize) : m_DefaultBlockSize(defaultBlockSize) {}
    ~ChainedAllocator() override { FreeAllBlocks(); }
    ChainedAllocator(const ChainedAllocator&) = delete;
    ChainedAllocator& operator=(const ChainedAllocator&) = delete;

    // Alignment a power of two up to 16; null when a block cannot be had (blocks already
    // in the chain stay valid). A request larger than the default block size gets a block
    // of its own.
    void* Allocate(size_t size, size_t alignment) override;
    // Memory comes back only with FreeAllBlocks.
    void Deallocate(void*) override {}
    // Adds one block of exactly `size` usable bytes and makes it current, so that a blob
    // of known size lands in one piece. Nothing happens for 0 or when the block cannot be
    // had.
    void Reserve(size_t size);
    void FreeAllBlocks();

    size_t GetDefaultBlockSize() const { return m_DefaultBlockSize; }
    size_t GetBlockCount() const;
    // Bytes from the current position to the end of the last block.
    size_t GetBytesLeftInBlock() const;

private:
    struct Block
    {
        Block* next;
        char* dataStart;
        size_t capacity;
    };
    Block* NewBlock(size_t capacity);
    void AppendBlock(Block* block);

    uintptr_t m_Reserved = 0;
    Block* m_First = nullptr;
    Block* m_Last = nullptr;
    char* m_Current = nullptr;
    size_t m_DefaultBlockSize;
};
} // namespace memory
} // namespace pelorin
