/*
 * Keeps the lights in a circular intrusive list whose head node is a member of the manager, so
 * linking and unlinking allocate nothing and need no special case at either end. AddLight and
 * RemoveLight keep the count in step with the links, which unlinking a node directly would not.
 * InitializeClass has to run before GetLightManager returns anything but null.
 */
#include "Runtime/Camera/Lights/LightManager.h"

#include "Runtime/Camera/Lights/Light.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
LightManager* g_LightManager = nullptr;
}

void ListElement::RemoveFromList()
{
    if (!IsLinked())
        return;
    previous->next = next;
    next->previous = previous;
    previous = nullptr;
    next = nullptr;
}

void ListElement::InsertBefore(ListElement& position)
{
    RemoveFromList();
    previous = position.previous;
    next = &position;
    previous->next = this;
    position.previous = this;
}

LightManager::LightManager()
{
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

LightManager::~LightManager()
{
    while (m_Head.next != &m_Head)
        m_Head.next->RemoveFromList();
    m_Head.previous = nullptr;
    m_Head.next = nullptr;
}

void LightManager::AddLight(Light& light)
{
    ListElement& node = light;
    if (node.IsLinked())
    {
        node.RemoveFromList();
        --m_Count;
    }
    node.InsertBefore(m_Head);
    ++m_Count;
}

void LightManager::RemoveLight(Light& light)
{
    ListElement& node = light;
    if (!node.IsLinked())
        return;
    node.RemoveFromList();
    --m_Count;
}

Light& LightManager::Iterator::operator*() const
{
    // AddLight links the ListElement base of a Light, so the cast holds for those nodes but not
    // for m_Head, which end() returns.
    return static_cast<Light&>(*m_Node);
}

void LightManager::InitializeClass()
{
    if (g_LightManager == nullptr)
        g_LightManager = TALVO_NEW(LightManager, kMemRenderer)();
}

void LightManager::CleanupClass()
{
    TALVO_DELETE(g_LightManager, kMemRenderer);
    g_LightManager = nullptr;
}

LightManager* GetLightManager()
{
    return g_LightManager;
}
