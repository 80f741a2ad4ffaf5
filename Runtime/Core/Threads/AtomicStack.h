#pragma once

#include "Runtime/Core/Threads/AtomicWord128.h"

#include <cstdint>

// A node of the lock-free lists: the link first, then three payload words. Other
// types may be put on an AtomicStack as long as they start with the same link.
struct alignas(16) AtomicNode
{
    AtomicNode* _next;
    void* data[3];

    AtomicNode* Next() const { return __atomic_load_n(&_next, __ATOMIC_ACQUIRE); }
    void Link(AtomicNode* next) { __atomic_store_n(&_next, next, __ATOMIC_RELEASE); }

    // Payload access. A stale dequeuer may still read a node's payload after the node
    // was handed on, so the words are read and written as relaxed atomics.
    void* Data(int i) const { return __atomic_load_n(&data[i], __ATOMIC_RELAXED); }
    void SetData(int i, void* value) { __atomic_store_n(&data[i], value, __ATOMIC_RELAXED); }
};

// Last-in first-out list of nodes, lock-free for any number of producers and
// consumers. Every change bumps the tag so a recycled head cannot fool a pop (ABA).
// Nodes must stay readable while the stack is in use: recycle them through pools.
class alignas(16) AtomicStack
{
public:
    AtomicStack() { m_Word = {nullptr, 0}; }

    void Push(AtomicNode* node) { PushAll(node, node); }
    // Pushes a chain already linked from first to last in one step.
    void PushAll(AtomicNode* first, AtomicNode* last);
    AtomicNode* Pop();
    // Detaches the whole chain; null when empty (the tag still moves on).
    AtomicNode* PopAll();
    bool IsEmpty() const { return AtomicWord::LoadHead(&m_Word) == nullptr; }

    // For inspection by tests and diagnostics.
    uint64_t Tag() const { return AtomicWord::LoadTag(&m_Word); }

private:
    AtomicWord128 m_Word;
};

static_assert(sizeof(AtomicStack) == 16, "AtomicStack is one 16-byte word");

// Allocated under label Thread, 16-byte aligned. Destroying does not free the nodes
// still on the stack.
AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);

// The same (head, tag) word embedded in another object as a list head, but here the
// owner sets the tag to encode a state (the job system's groups); adding and claiming
// only succeed in the expected state.
class alignas(16) TaggedListHead
{
public:
    void Init() { AtomicWord::Store(&m_Word, {nullptr, 0}); }
    uint64_t Tag() const { return AtomicWord::LoadTag(&m_Word); }
    AtomicNode* Load() const { return static_cast<AtomicNode*>(AtomicWord::LoadHead(&m_Word)); }
    // Head and tag from the same atomic read.
    AtomicNode* Load(uint64_t& tag)
    {
        AtomicWord128 w = AtomicWord::Load(&m_Word);
        tag = w.tag;
        return static_cast<AtomicNode*>(w.head);
    }

    // Head and tag of a word that no other thread changes meanwhile (a job group its
    // creator has not handed out yet): two atomic reads, no exchange.
    AtomicNode* LoadUnshared(uint64_t& tag) const
    {
        AtomicWord128 w = AtomicWord::LoadRelaxedPair(&m_Word);
        tag = w.tag;
        return static_cast<AtomicNode*>(w.head);
    }

    // Prepends first..last while the tag equals `tag`; the tag stays as it is. On
    // failure last's link is left untouched.
    bool Add(AtomicNode* first, AtomicNode* last, uint64_t tag);
    // When the word holds exactly (head, tag), replaces it with (null, tag + 1) and
    // returns head; otherwise returns null and changes nothing.
    AtomicNode* Claim(AtomicNode* head, uint64_t tag);
    // Exchanges the word for (null, tag) and returns the previous list.
    AtomicNode* Clear(uint64_t tag)
    {
        return static_cast<AtomicNode*>(AtomicWord::Exchange(&m_Word, {nullptr, tag}).head);
    }
    // Sets the word of a list no other thread can change meanwhile (a job group its
    // creator has not handed out yet) without a locked exchange. A reader may see the
    // halves apart; readers that act on the pair validate it with an exchange, and
    // those that read only the tag see the old or the new one.
    void StoreUnshared(AtomicNode* head, uint64_t tag) { AtomicWord::StoreRelaxedPair(&m_Word, {head, tag}); }
    void Reset(AtomicNode* head, uint64_t tag)
    {
        AtomicWord128 seen = AtomicWord::LoadRelaxedPair(&m_Word);
        while (!AtomicWord::CompareExchange(&m_Word, seen, {head, tag}))
        {
        }
    }
    static void Relax() { AtomicWord::Relax(); }

private:
    AtomicWord128 m_Word;
};

static_assert(sizeof(TaggedListHead) == 16, "TaggedListHead is one 16-byte word");

inline void AtomicStack::PushAll(AtomicNode* first, AtomicNode* last)
{
    AtomicWord128 seen = AtomicWord::LoadRelaxedPair(&m_Word);
    for (;;)
    {
        last->Link(static_cast<AtomicNode*>(seen.head));
        if (AtomicWord::CompareExchange(&m_Word, seen, {first, seen.tag + 1}))
            return;
    }
}

inline AtomicNode* AtomicStack::Pop()
{
    AtomicWord128 seen = AtomicWord::LoadRelaxedPair(&m_Word);
    for (;;)
    {
        AtomicNode* head = static_cast<AtomicNode*>(seen.head);
        if (head == nullptr)
            return nullptr;
        // The node may be popped and reused by another thread meanwhile; its memory
        // stays valid (pools only) and the tag makes the exchange fail then.
        AtomicNode* next = head->Next();
        if (AtomicWord::CompareExchange(&m_Word, seen, {next, seen.tag + 1}))
            return head;
    }
}

inline AtomicNode* AtomicStack::PopAll()
{
    AtomicWord128 seen = AtomicWord::LoadRelaxedPair(&m_Word);
    while (!AtomicWord::CompareExchange(&m_Word, seen, {nullptr, seen.tag + 1}))
    {
    }
    return static_cast<AtomicNode*>(seen.head);
}

inline bool TaggedListHead::Add(AtomicNode* first, AtomicNode* last, uint64_t tag)
{
    AtomicWord128 seen = AtomicWord::LoadRelaxedPair(&m_Word);
    AtomicNode* oldLink = last->Next();
    for (;;)
    {
        if (seen.tag != tag)
        {
            last->Link(oldLink);
            return false;
        }
        last->Link(static_cast<AtomicNode*>(seen.head));
        if (AtomicWord::CompareExchange(&m_Word, seen, {first, tag}))
            return true;
    }
}

inline AtomicNode* TaggedListHead::Claim(AtomicNode* head, uint64_t tag)
{
    AtomicWord128 expected = {head, tag};
    if (AtomicWord::CompareExchange(&m_Word, expected, {nullptr, tag + 1}))
        return head;
    return nullptr;
}
