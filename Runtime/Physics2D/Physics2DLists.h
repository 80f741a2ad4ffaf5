#pragma once

// Intrusive doubly linked lists of the 2D physics manager: each element holds its own
// node, so linking and unlinking never allocate, and a node unlinks itself when its owner
// goes. The list head is a node of its own (a ring), so a node leaves without its list.
template <class T>
class Physics2DListNode
{
public:
    explicit Physics2DListNode(T* owner = nullptr) : m_Owner(owner) {}
    ~Physics2DListNode() { Unlink(); }
    Physics2DListNode(const Physics2DListNode&) = delete;
    Physics2DListNode& operator=(const Physics2DListNode&) = delete;

    bool IsLinked() const { return m_Next != nullptr; }
    void Unlink()
    {
        if (m_Next == nullptr)
            return;
        m_Previous->m_Next = m_Next;
        m_Next->m_Previous = m_Previous;
        m_Previous = m_Next = nullptr;
    }
    T* GetOwner() const { return m_Owner; }
    void SetOwner(T* owner) { m_Owner = owner; }

private:
    template <class>
    friend class Physics2DList;

    Physics2DListNode* m_Previous = nullptr;
    Physics2DListNode* m_Next = nullptr;
    T* m_Owner;
};

template <class T>
class Physics2DList
{
public:
    using Node = Physics2DListNode<T>;

    Physics2DList()
    {
        m_Head.m_Previous = &m_Head;
        m_Head.m_Next = &m_Head;
    }
    // The nodes belong to their owners: they are only taken out.
    ~Physics2DList() { Clear(); }
    Physics2DList(const Physics2DList&) = delete;
    Physics2DList& operator=(const Physics2DList&) = delete;

    bool IsEmpty() const { return m_Head.m_Next == &m_Head; }
    // The node moves here from any list it was in.
    void PushFront(Node& node) { InsertAfter(m_Head, node); }
    void PushBack(Node& node) { InsertAfter(*m_Head.m_Previous, node); }
    void Clear()
    {
        while (!IsEmpty())
            m_Head.m_Next->Unlink();
    }
    size_t Count() const
    {
        size_t count = 0;
        for (const Node* node = m_Head.m_Next; node != &m_Head; node = node->m_Next)
            ++count;
        return count;
    }

    // Visits the owners front to back. The visitor may unlink the node it is given (the
    // next one is taken first); nodes it links meanwhile are visited when behind it.
    template <class Visit>
    void ForEach(Visit&& visit)
    {
        for (Node* node = m_Head.m_Next; node != &m_Head && node != nullptr;)
        {
            Node* next = node->m_Next;
            visit(*node->m_Owner);
            node = next;
        }
    }

private:
    static void InsertAfter(Node& position, Node& node)
    {
        if (&position == &node)
            return;
        node.Unlink();
        node.m_Previous = &position;
        node.m_Next = position.m_Next;
        position.m_Next->m_Previous = &node;
        position.m_Next = &node;
    }

    Node m_Head;
};
