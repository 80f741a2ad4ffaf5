#pragma once

#include <cstddef>

class Light;

// A node of an intrusive, circular, doubly linked list. Both links are null while the
// node is in no list.
struct ListElement
{
    ListElement() = default;
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;

    bool IsLinked() const { return previous != nullptr; }
    // Takes the node out of its list (nothing when it is in none).
    void RemoveFromList();
    // Links the node in front of position.
    void InsertBefore(ListElement& position);

    ListElement* previous = nullptr;
    ListElement* next = nullptr;
};

// Every light that is active and enabled, in the order in which the lights were last
// added: the list that cameras cull. Main thread only.
class LightManager
{
public:
    LightManager();
    // Lights still linked are let go (their links become null), so that none points at the
    // freed head.
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Unlinks the light when it is linked, then appends it at the tail.
    void AddLight(Light& light);
    // Unlinks the light when it is linked.
    void RemoveLight(Light& light);

    size_t GetLightCount() const { return m_Count; }

    class Iterator
    {
    public:
        explicit Iterator(ListElement* node) : m_Node(node) {}
        Light& operator*() const;
        Light* operator->() const { return &**this; }
        Iterator& operator++()
        {
            m_Node = m_Node->next;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return m_Node != other.m_Node; }
        bool operator==(const Iterator& other) const { return m_Node == other.m_Node; }

    private:
        ListElement* m_Node;
    };
    Iterator begin() const { return Iterator(m_Head.next); }
    Iterator end() const { return Iterator(const_cast<ListElement*>(&m_Head)); }

    // Made by the render settings' class init and deleted by their clean-up.
    static void InitializeClass();
    static void CleanupClass();

private:
    ListElement m_Head;
    size_t m_Count = 0;
};

// The light manager, or null outside the render settings' class lifetime.
LightManager* GetLightManager();
