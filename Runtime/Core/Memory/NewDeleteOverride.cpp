// Replacement of every form of the global operator new and delete, routing plain
// `new` through the memory manager under label NewDelete. Kept out of TalvoCore:
// only programs that link the TalvoNewDelete object library get it.
#include <cstddef>
#include <new>

#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
void* NewWithLabel(size_t size, size_t align, const char* text)
{
    return AllocateLabelled(size, align, kMemNewDelete, 0, text, 0);
}

// The throwing forms cannot hand null to a new-expression: after the out-of-memory
// report they raise the standard exception instead.
void* NewOrThrow(size_t size, size_t align, const char* text)
{
    // A throwing new of zero bytes asks for 4, so the request that reaches the memory manager is
    // never empty.
    void* p = NewWithLabel(size == 0 ? 4 : size, align, text);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Lifts small alignments to the 16 that the plain forms use: 8 becomes 16, while 64 stays 64.
size_t AlignOf(std::align_val_t align)
{
    size_t a = static_cast<size_t>(align);
    return a < 16 ? 16 : a;
}
}

void* operator new(size_t size)
{
    return NewOrThrow(size, 16, "Overloaded New");
}

void* operator new[](size_t size)
{
    return NewOrThrow(size, 16, "Overloaded New[]");
}

// Must not throw: the function is noexcept, so an escaping exception would end the program. The
// size goes through as given, zero included.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewWithLabel(size, 16, "Overloaded New");
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewWithLabel(size, 16, "Overloaded New[]");
}

// The compiler picks the align_val_t forms for types whose alignment exceeds the default one of
// operator new.
void* operator new(size_t size, std::align_val_t align)
{
    return NewOrThrow(size, AlignOf(align), "Overloaded New");
}

void* operator new[](size_t size, std::align_val_t align)
{
    return NewOrThrow(size, AlignOf(align), "Overloaded New[]");
}

void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return NewWithLabel(size, AlignOf(align), "Overloaded New");
}

void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    return NewWithLabel(size, AlignOf(align), "Overloaded New[]");
}

// Each delete form ends in this same call with the label used by the new forms; the two must stay
// paired. FreeLabelledNoThrow takes just the pointer and the label.
void operator delete(void* p) noexcept
{
    FreeLabelledNoThrow(p, kMemNewDelete);
}

void operator delete[](void* p) noexcept
{
    FreeLabelledNoThrow(p, kMemNewDelete);
}

// The size supplied by the compiler is not used.
void operator delete(void* p, size_t) noexcept
{
    FreeLabelledNoThrow(p, kMemNewDelete);
}

void operator delete[](void* p, size_t) noexcept
{
    FreeLabelledNoThrow(p, kMemNewDelete);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    FreeLabelledNoThrow(p, kMemNewDelete);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    FreeLabelledNoThrow(p, kMemNewDelete);
}

void operator delete(void* p, std::align_val_t) noexcept
{
    FreeLabelledNoThrow(p, kMemNewDelete);
}

void operator delete[](void* p, std::align_val_t) noexcept
{
    FreeLabelledNoThrow(p, kMemNewDelete);
}

void operator delete(void* p, size_t, std::align_val_t) noexcept
{
    FreeLabelledNoThrow(p, kMemNewDelete);
}

void operator delete[](void* p, size_t, std::align_val_t) noexcept
{
    FreeLabelledNoThrow(p, kMemNewDelete);
}

// Called by the language when a constructor throws inside the matching nothrow new-expression.
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    FreeLabelledNoThrow(p, kMemNewDelete);
}

void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept
{
    FreeLabelledNoThrow(p, kMemNewDelete);
}
