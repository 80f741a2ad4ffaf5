#include "Runtime/Core/Containers/MutualLinkList.h"

MutualLinkList::MutualLinkList(Object* owner, MemoryLabel label) : m_Owner(owner), m_Entries(label) {}

MutualLinkList::~MutualLinkList()
{
    // A list that goes away must not leave peers pointing at it.
    Clear(*this);
}

Object* MutualLinkList::GetPeerOwner(size_t index) const
{
    const Entry& entry = m_Entries[index];
    if (entry.backIndex < 0)
        return static_cast<MutualLink*>(entry.peer)->m_Owner;
    return static_cast<MutualLinkList*>(entry.peer)->m_Owner;
}

void MutualLinkList::Link(MutualLinkList& a, MutualLinkList& b)
{
    // Each index is taken just before its own append, which keeps the pair consistent
    // even when a list is linked with itself.
    const int32_t indexInA = int32_t(a.m_Entries.size());
    a.m_Entries.push_back(Entry{&b, -2});
    const int32_t indexInB = int32_t(b.m_Entries.size());
    b.m_Entries.push_back(Entry{&a, indexInA});
    a.m_Entries[size_t(indexInA)].backIndex = indexInB;
}

void MutualLinkList::RemoveAt(MutualLinkList& list, size_t index)
{
    const size_t size = list.m_Entries.size();
    if (index >= size)
        return;
    const size_t last = size - 1;
    if (index != last)
    {
        const Entry moved = list.m_Entries[last];
        list.m_Entries[index] = moved;
        if (moved.backIndex < 0)
            static_cast<MutualLink*>(moved.peer)->m_Index = int32_t(index);
        else
            static_cast<MutualLinkList*>(moved.peer)->m_Entries[size_t(moved.backIndex)].backIndex = int32_t(index);
    }
    list.m_Entries.pop_back();
}

void MutualLinkList::Clear(MutualLinkList& list)
{
    for (size_t i = 0; i < list.m_Entries.size(); ++i)
    {
        const Entry entry = list.m_Entries[i];
        if (entry.backIndex < 0)
        {
            MutualLink* link = static_cast<MutualLink*>(entry.peer);
            link->m_List = nullptr;
            link->m_Index = -1;
        }
        else if (entry.peer != &list)
        {
            // May move one of the peer's entries, which then rewrites a back index in this
            // list; this list is being emptied, so that is harmless.
            RemoveAt(*static_cast<MutualLinkList*>(entry.peer), size_t(entry.backIndex));
        }
    }
    list.m_Entries.clear_dealloc();
}

void MutualLink::LinkTo(MutualLinkList& list, MutualLink& link)
{
    Unlink(link);
    link.m_List = &list;
    link.m_Index = int32_t(list.m_Entries.size());
    list.m_Entries.push_back(MutualLinkList::Entry{&link, -1});
}

void MutualLink::Unlink(MutualLink& link)
{
    if (link.m_List != nullptr)
        MutualLinkList::RemoveAt(*link.m_List, size_t(link.m_Index));
    link.m_List = nullptr;
    link.m_Index = -1;
}
