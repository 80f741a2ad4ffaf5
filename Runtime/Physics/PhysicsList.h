#pragma once

// Intrusive doubly linked lists: each element holds its own node, so linking and
// unlinking never allocate and an element is in at most one list of a kind.
template <class T>
struct PhysicsListNode
{
    PhysicsListNode* previous = nullptr;
    PhysicsListNode* next = nullptr;
    T* owner = nullptr;
    struct PhysicsListBase* list = nullptr;

    bool IsLinked() const { return list != nullptr; }
    void Unlink();
};

struct PhysicsListBase
{
    void* first = nullptr;
};

template <class T>
class PhysicsList : public PhysicsListBase
{
public:
    using Node = PhysicsListNode<T>;

    Node* First() const { return static_cast<Node*>(first); }
    bool IsEmpty() const { return first == nullptr; }
    // Appends the node (taking it out of any list it was in).
    void PushBack(Node& node)
    {
        node.Unlink();
        node.list = this;
        if (first == nullptr)
        {
            first = &node;
            node.previous = &node; // the first node's previous is the last one
            node.next = nullptr;
            return;
        }
        Node* head = First();
        Node* last = head->previous;
        last->next = &node;
        node.previous = last;
        node.next = nullptr;
        head->previous = &node;
    }
    size_t Count() const
    {
        size_t count = 0;
        for (Node* n = First(); n != nullptr; n = n->next)
            ++count;
        return count;
    }
    void Clear()
    {
        while (first != nullptr)
            First()->Unlink();
    }
    ~PhysicsList() { Clear(); }
};

template <class T>
void PhysicsListNode<T>::Unlink()
{
    if (list == nullptr)
        return;
    auto* owningList = static_cast<PhysicsList<T>*>(list);
    PhysicsListNode* head = owningList->First();
    if (head == this)
    {
        owningList->first = next;
        if (next != nullptr)
            next->previous = previous;
    }
    else
    {
        previous->next = next;
        if (next != nullptr)
            next->previous = previous;
        else
            head->previous = previous;
    }
    previous = next = nullptr;
    list = nullptr;
}
