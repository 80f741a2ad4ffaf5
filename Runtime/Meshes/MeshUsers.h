#pragma once

#include <cstddef>

// Intrusive lists through which a mesh reaches what uses it. A user embeds one node
// per mesh it watches; the node unlinks itself when destroyed.
template <class T>
class MeshUserList;

template <class T>
class MeshUserNode
{
public:
    explicit MeshUserNode(T* owner) : m_Owner(owner) {}
    ~MeshUserNode() { Unlink(); }
    MeshUserNode(const MeshUserNode&) = delete;
    MeshUserNode& operator=(const MeshUserNode&) = delete;

    T* GetOwner() const { return m_Owner; }
    // For a node made before its owner was known; ignored while the node is linked.
    void SetOwner(T* owner)
    {
        if (m_List == nullptr)
            m_Owner = owner;
    }
    bool IsLinked() const { return m_List != nullptr; }
    void Unlink()
    {
        if (m_List != nullptr)
            m_List->Remove(*this);
    }

private:
    friend class MeshUserList<T>;

    T* m_Owner;
    MeshUserNode* m_Prev = nullptr;
    MeshUserNode* m_Next = nullptr;
    MeshUserList<T>* m_List = nullptr;
};

template <class T>
class MeshUserList
{
public:
    MeshUserList() = default;
    ~MeshUserList() { Clear(); }
    MeshUserList(const MeshUserList&) = delete;
    MeshUserList& operator=(const MeshUserList&) = delete;

    // Moves the node here from whatever list held it.
    void PushBack(MeshUserNode<T>& node)
    {
        node.Unlink();
        node.m_List = this;
        node.m_Prev = m_Tail;
        node.m_Next = nullptr;
        if (m_Tail != nullptr)
            m_Tail->m_Next = &node;
        else
            m_Head = &node;
        m_Tail = &node;
        ++m_Size;
    }
    void Remove(MeshUserNode<T>& node)
    {
        if (node.m_List != this)
            return;
        if (node.m_Prev != nullptr)
            node.m_Prev->m_Next = node.m_Next;
        else
            m_Head = node.m_Next;
        if (node.m_Next != nullptr)
            node.m_Next->m_Prev = node.m_Prev;
        else
            m_Tail = node.m_Prev;
        node.m_Prev = node.m_Next = nullptr;
        node.m_List = nullptr;
        --m_Size;
    }
    // Unlinks every node.
    void Clear()
    {
        while (m_Head != nullptr)
            Remove(*m_Head);
    }

    // Calls visit(owner) in list order. A visited user may unlink its own node.
    template <class Visit>
    void ForEach(Visit&& visit)
    {
        MeshUserNode<T>* node = m_Head;
        while (node != nullptr)
        {
            MeshUserNode<T>* next = node->m_Next;
            visit(node->GetOwner());
            node = next;
        }
    }
    // Unlinks each node, first to last, then calls visit(owner): users are told after
    // they have left the list, so they may do anything with it.
    template <class Visit>
    void TakeEach(Visit&& visit)
    {
        while (m_Head != nullptr)
        {
            T* owner = m_Head->GetOwner();
            Remove(*m_Head);
            visit(owner);
        }
    }

    bool empty() const { return m_Head == nullptr; }
    size_t size() const { return m_Size; }

private:
    MeshUserNode<T>* m_Head = nullptr;
    MeshUserNode<T>* m_Tail = nullptr;
    size_t m_Size = 0;
};
