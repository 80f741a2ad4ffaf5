#pragma once

#include <cstdint>
#include <cstring>

// The 16-byte (pointer, tag) word under every lock-free list of the engine, and the
// 128-bit compare-exchange that changes it. The tag makes a head that was popped and
// pushed again between another thread's load and its exchange detectable.
//
// Every build of the engine compiles the same word here, ThreadSanitizer's included, so
// the sanitizer checks the loads and exchanges that ship. On x86-64 the build passes -mcx16 (top-level
// CMakeLists.txt) and the __sync builtin is an inline lock cmpxchg16b, which the
// sanitizer instruments as one 128-bit atomic; other targets fall back to the __atomic
// builtins.
struct alignas(16) AtomicWord128
{
    void* head;
    uint64_t tag;
};

static_assert(sizeof(AtomicWord128) == 16, "the (pointer, tag) word is exactly 16 bytes");

namespace AtomicWord
{
inline unsigned __int128 Pack(const AtomicWord128& w)
{
    unsigned __int128 v;
    std::memcpy(&v, &w, sizeof(v));
    return v;
}

inline AtomicWord128 Unpack(unsigned __int128 v)
{
    AtomicWord128 w;
    std::memcpy(&w, &v, sizeof(w));
    return w;
}

// Compare-exchange of the whole word with full ordering. On failure `expected` is
// updated with the value found, so callers can retry without reloading.
inline bool CompareExchange(AtomicWord128* word, AtomicWord128& expected, AtomicWord128 desired)
{
#if defined(__GCC_HAVE_SYNC_COMPARE_AND_SWAP_16)
    unsigned __int128 e = Pack(expected);
    unsigned __int128 found = __sync_val_compare_and_swap(reinterpret_cast<unsigned __int128*>(word), e, Pack(desired));
    if (found == e)
        return true;
    expected = Unpack(found);
    return false;
#elif defined(__x86_64__)
#error "the lock-free word needs -mcx16 on x86-64 (set for every target by the top-level CMakeLists.txt)"
#else
    unsigned __int128 e = Pack(expected);
    bool ok = __atomic_compare_exchange_n(reinterpret_cast<unsigned __int128*>(word), &e, Pack(desired), false,
                                          __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    if (!ok)
        expected = Unpack(e);
    return ok;
#endif
}

// Reads both halves in one atomic access (a compare-exchange that stores what it
// found), so the head and the tag always belong to the same state.
inline AtomicWord128 Load(AtomicWord128* word)
{
    AtomicWord128 seen = {nullptr, 0};
    CompareExchange(word, seen, seen);
    return seen;
}

// Cheap snapshot for retry loops whose compare-exchange validates the pair anyway:
// the two halves may come from different states, which only makes the exchange fail.
// The head is read last and at the word's own address, where the exchange synchronises:
// ThreadSanitizer keys synchronisation by address, and an acquire of the head orders the
// reader after every exchange whose tag it may have seen.
inline AtomicWord128 LoadRelaxedPair(const AtomicWord128* word)
{
    AtomicWord128 seen;
    seen.tag = __atomic_load_n(&word->tag, __ATOMIC_ACQUIRE);
    seen.head = __atomic_load_n(&word->head, __ATOMIC_ACQUIRE);
    return seen;
}

// The counterpart of LoadRelaxedPair for a word no other thread writes meanwhile: two
// release stores, the head first.
inline void StoreRelaxedPair(AtomicWord128* word, AtomicWord128 value)
{
    __atomic_store_n(&word->head, value.head, __ATOMIC_RELEASE);
    __atomic_store_n(&word->tag, value.tag, __ATOMIC_RELEASE);
}

// The tag with the head read after it (LoadRelaxedPair): a waiter that sees a group's tag
// move on is then ordered after the exchange that moved it, in the sanitizer's model as
// on the machine. The second read is of the same cache line.
inline uint64_t LoadTag(const AtomicWord128* word)
{
    return LoadRelaxedPair(word).tag;
}

inline void* LoadHead(const AtomicWord128* word)
{
    return __atomic_load_n(&word->head, __ATOMIC_ACQUIRE);
}

// Starts from a guess; a wrong guess only costs one failed exchange, and the word
// may still be uninitialised memory when it is first stored.
inline void Store(AtomicWord128* word, AtomicWord128 value)
{
    AtomicWord128 seen = {nullptr, 0};
    while (!CompareExchange(word, seen, value))
    {
    }
}

// Starts from the word as it is, so that the usual case is one exchange.
inline AtomicWord128 Exchange(AtomicWord128* word, AtomicWord128 value)
{
    AtomicWord128 seen = LoadRelaxedPair(word);
    while (!CompareExchange(word, seen, value))
    {
    }
    return seen;
}

// Full memory barrier. The one difference between the builds left here: ThreadSanitizer
// does not model fences at all (g++ refuses them under -fsanitize=thread), so there the
// sequentially consistent operations around each barrier give the ordering it checks.
inline void FullBarrier()
{
#if !defined(__SANITIZE_THREAD__)
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
#endif
}

inline void Relax()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}
} // namespace AtomicWord
