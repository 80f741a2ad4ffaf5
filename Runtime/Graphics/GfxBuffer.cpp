/*
 * Links and unlinks elements of a circular doubly linked list, where an element outside a list
 * points to itself.
 */
#include "Runtime/Graphics/GfxBuffer.h"

void GfxBufferListNode::InsertBefore(GfxBufferListNode& next)
{
    if (&next == this)
        return;
    RemoveFromList();
    m_Next = &next;
    m_Prev = next.m_Prev;
    m_Prev->m_Next = this;
    next.m_Prev = this;
}

void GfxBufferListNode::RemoveFromList()
{
    m_Prev->m_Next = m_Next;
    m_Next->m_Prev = m_Prev;
    m_Prev = this;
    m_Next = this;
}
