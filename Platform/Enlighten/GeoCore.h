#pragma once

// The base layer of the real-time lighting kit: identities, the kit's allocator (every
// allocation carries a description text), releasable objects and the byte stream the
// kit's loaders pull from. The host implements the stream and may install an allocator.

#include <cstddef>
#include <cstdint>
#include <new>

namespace Geo
{
// A 128-bit identity of a system, probe set, light or environment. Ordered as two
// unsigned 64-bit words, first word first.
struct GeoGuid
{
    uint64_t A = 0;
    uint64_t B = 0;

    static GeoGuid Create(uint64_t a, uint64_t b)
    {
        GeoGuid guid;
        guid.A = a;
        guid.B = b;
        return guid;
    }
    bool IsValid() const { return (A | B) != 0; }
    friend bool operator==(const GeoGuid& x, const GeoGuid& y) { return x.A == y.A && x.B == y.B; }
    friend bool operator!=(const GeoGuid& x, const GeoGuid& y) { return !(x == y); }
    friend bool operator<(const GeoGuid& x, const GeoGuid& y) { return x.A != y.A ? x.A < y.A : x.B < y.B; }
};
static_assert(sizeof(GeoGuid) == 16, "a GeoGuid is 16 bytes");

class NonCopyable
{
public:
    NonCopyable() = default;
    NonCopyable(const NonCopyable&) = delete;
    NonCopyable& operator=(const NonCopyable&) = delete;
};

class IGeoReleasable
{
public:
    virtual void Release() = 0;

protected:
    virtual ~IGeoReleasable() = default;
};

// What the kit allocates through. The default allocator is the C library's.
class IGeoMemoryAllocator
{
public:
    virtual ~IGeoMemoryAllocator() = default;
    virtual void* Allocate(size_t size, size_t alignment, const char* description) = 0;
    virtual void Free(void* block, const char* description) = 0;
};

class AnsiAllocator : public IGeoMemoryAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* description) override;
    void Free(void* block, const char* description) override;
};

// Installs the kit's allocator (null: the built-in one). Blocks must be freed through the
// allocator that made them, so the host installs it before anything is allocated.
void SetMemoryAllocator(IGeoMemoryAllocator* allocator);
IGeoMemoryAllocator* GetMemoryAllocator();
// Aligned to at least 16 bytes; null for size 0 or when memory ran out.
void* GeoAlloc(size_t size, const char* description);
void GeoFree(void* block, const char* description);
// Blocks the kit handed out and has not freed yet (for the host's leak checks).
int64_t GetLiveAllocationCount();

template <class T, class... Args>
T* GeoNew(const char* description, Args&&... args)
{
    void* memory = GeoAlloc(sizeof(T), description);
    return memory != nullptr ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}

template <class T>
void GeoDelete(T* object, const char* description)
{
    if (object == nullptr)
        return;
    object->~T();
    GeoFree(object, description);
}

// A byte stream the kit's loaders read from (and its writers write to).
class IGeoStream
{
public:
    virtual ~IGeoStream() = default;
    // Whole elements written / read.
    virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    virtual uint64_t GetPosition() const = 0;
    virtual bool SetPosition(uint64_t position) = 0;
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
};

// Reads length bytes of a stream into a fresh block of the kit's allocator (null for 0
// bytes). The block grows with what the stream delivers, so a length the stream cannot
// back allocates no more than what was there. False when the stream ran short.
bool ReadStreamBlock(IGeoStream& stream, uint64_t length, void*& block, const char* description);
} // namespace Geo
