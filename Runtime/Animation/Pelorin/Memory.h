#pragma once

// The two allocators the animation runtime's records are made with besides the clips'
// chained one: one over the engine allocator under a memory label, and one that hands out
// a preallocated block front to back.

#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Clips/ChainedAllocator.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

namespace pelorin
{
namespace memory
{
// The engine allocator under one label (the playables use the Animation label,
// evaluations a temporary one).
class PelorinAllocator : public Allocator
{
public:
    explicit PelorinAllocator(MemoryLabel label) : m_Label(label) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
};

// A cursor over a block its owner frees as a whole. A request that does not fit answers
// null and leaves the cursor where it was.
class InPlaceAllocator : public Allocator
{
public:
    InPlaceAllocator(void* block, size_t size) : m_Begin(static_cast<char*>(block)), m_Cursor(m_Begin), m_Size(size) {}
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void*) override {}
    size_t GetUsed() const { return static_cast<size_t>(m_Cursor - m_Begin); }

private:
    char* m_Begin;
    char* m_Cursor;
    size_t m_Size;
};
} // namespace memory
} // namespace pelorin
