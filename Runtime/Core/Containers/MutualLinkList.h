#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

class Object;
class MutualLink;

// Symmetric links between objects that use each other (a clip and the animators that play
// it), so that either side can drop all its links at once and one side can reach every
// user. Each entry knows where its counterpart sits in the peer: for a peer list, the
// index of the matching entry there; for a single-ended MutualLink peer, -1 (the link
// itself records its index here). Every operation keeps both sides consistent.
// One thread at a time changes a list and its peers.
class MutualLinkList
{
public:
    struct Entry
    {
        void* peer;        // MutualLinkList* when backIndex >= 0, else MutualLink*
        int32_t backIndex; // index of the matching entry in the peer list, or -1
    };

    explicit MutualLinkList(Object* owner = nullptr, MemoryLabel label = kMemDefault);
    ~MutualLinkList();

    MutualLinkList(const MutualLinkList&) = delete;
    MutualLinkList& operator=(const MutualLinkList&) = delete;

    // Appends one entry to each side; linking twice gives two entries on each side.
    static void Link(MutualLinkList& a, MutualLinkList& b);
    // Swap-removes entry index of this side only; the moved last entry's peer is told its
    // new index. Out-of-range indices are ignored.
    static void RemoveAt(MutualLinkList& list, size_t index);
    // Drops every link from both sides and frees the entry storage.
    static void Clear(MutualLinkList& list);

    // Calls visit(peer owner) for every peer from the last entry to the first. Receivers may
    // remove links (their own or others') meanwhile: the next index is
    // min(current size, previous index) - 1, so no index past the end is visited.
    template <class Visit>
    void ForEachPeerOwnerReverse(Visit&& visit);

    Object* GetOwner() const { return m_Owner; }
    void SetOwner(Object* owner) { m_Owner = owner; }
    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }
    const Entry& operator[](size_t index) const { return m_Entries[index]; }
    Object* GetPeerOwner(size_t index) const;

private:
    friend class MutualLink;

    Object* m_Owner;
    dynamic_array<Entry> m_Entries;
};

// The single-ended side of a link: one object linked into at most one list.
class MutualLink
{
public:
    explicit MutualLink(Object* owner = nullptr) : m_Owner(owner), m_List(nullptr), m_Index(-1) {}
    ~MutualLink() { Unlink(*this); }

    MutualLink(const MutualLink&) = delete;
    MutualLink& operator=(const MutualLink&) = delete;

    // Unlinks first when already linked elsewhere, then appends itself to list.
    static void LinkTo(MutualLinkList& list, MutualLink& link);
    static void Unlink(MutualLink& link);

    Object* GetOwner() const { return m_Owner; }
    MutualLinkList* GetList() const { return m_List; }
    int32_t GetIndex() const { return m_Index; }
    bool IsLinked() const { return m_List != nullptr; }

private:
    friend class MutualLinkList;

    Object* m_Owner;
    MutualLinkList* m_List;
    int32_t m_Index;
};

template <class Visit>
void MutualLinkList::ForEachPeerOwnerReverse(Visit&& visit)
{
    size_t index = m_Entries.size();
    while (index > 0)
    {
        --index;
        visit(GetPeerOwner(index));
        const size_t size = m_Entries.size();
        if (index > size)
            index = size;
    }
}
