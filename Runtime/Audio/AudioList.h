/*
 * Circular intrusive lists that link audio objects without allocating a node or owning the
 * objects. An entry embeds an AudioListLink whose owner points back to it, and the head is itself
 * a link, so inserting and removing need no special case at either end. A null previous means "in
 * no list". The walks copy the owners first and then call the function on each.
 */
#pragma once

#include <cstdint>
#include <vector>

// A link of the intrusive lists that channels and sounds sit in.
template <class T>
struct AudioListLink
{
    AudioListLink* previous = nullptr;
    AudioListLink* next = nullptr;
    T* owner = nullptr;

    bool IsLinked() const { return previous != nullptr; }
    void Unlink()
    {
        // A linked entry's previous is at least the head, never null, so a second Unlink does
        // nothing.
        if (previous == nullptr)
            return;
        previous->next = next;
        next->previous = previous;
        previous = next = nullptr;
    }
};

// A list head: a circular list through the head itself. New entries go to the front;
// ForEachOldestFirst walks from the back over a snapshot, so entries may leave meanwhile.
template <class T>
struct AudioList
{
    AudioListLink<T> head;
    AudioList() { head.previous = head.next = &head; }
    ~AudioList() { Clear(); }
    // The neighbours store the address of head, so a copied head would leave them pointing at the
    // first list.
    AudioList(const AudioList&) = delete;
    AudioList& operator=(const AudioList&) = delete;

    bool IsEmpty() const { return head.next == &head; }
    void PushFront(AudioListLink<T>& link)
    {
        // Leaving the old list first makes a push a move: an entry pushed twice still appears
        // once.
        link.Unlink();
        link.next = head.next;
        link.previous = &head;
        head.next->previous = &link;
        head.next = &link;
    }
    void PushBack(AudioListLink<T>& link)
    {
        link.Unlink();
        link.previous = head.previous;
        link.next = &head;
        head.previous->next = &link;
        head.previous = &link;
    }
    T* Front() const { return IsEmpty() ? nullptr : head.next->owner; }
    void Clear()
    {
        while (!IsEmpty())
            head.next->Unlink();
    }
    template <class F>
    void ForEachOldestFirst(F&& function);
    template <class F>
    void ForEachNewestFirst(F&& function);
    int32_t Count() const
    {
        int32_t count = 0;
        for (const AudioListLink<T>* l = head.next; l != &head; l = l->next)
            ++count;
        return count;
    }
};

template <class T>
template <class F>
void AudioList<T>::ForEachOldestFirst(F&& function)
{
    std::vector<T*> items;
    for (AudioListLink<T>* l = head.previous; l != &head; l = l->previous)
        items.push_back(l->owner);
    // An entry unlinked during the walk is still visited, so its object must live until the loop
    // ends.
    for (T* item : items)
        function(item);
}

template <class T>
template <class F>
void AudioList<T>::ForEachNewestFirst(F&& function)
{
    std::vector<T*> items;
    for (AudioListLink<T>* l = head.next; l != &head; l = l->next)
        items.push_back(l->owner);
    for (T* item : items)
        function(item);
}
