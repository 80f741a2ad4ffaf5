#pragma once

#include <cstdint>

// Buffers the device makes for vertex and index data. Back ends derive their own classes
// from IndexBuffer and VertexBuffer. While alive a buffer is linked into its device's
// list of buffers of the same kind (see GfxDevice::RegisterBuffer), so the device can
// reach every buffer, e.g. to rebuild them after a context loss.
enum GfxBufferKind : int32_t
{
    kGfxBufferKindVertex = 0,
    kGfxBufferKindIndex = 1,
    kGfxBufferKindCount = 2,
};

// Link of an intrusive doubly linked list. A list head is a self-linked element.
class GfxBufferListNode
{
public:
    GfxBufferListNode() : m_Prev(this), m_Next(this) {}
    GfxBufferListNode(const GfxBufferListNode&) = delete;
    GfxBufferListNode& operator=(const GfxBufferListNode&) = delete;

    bool IsInList() const { return m_Next != this; }
    // Puts this element right before `next` (at the back of a list whose head is next);
    // an element that is already in a list leaves it first.
    void InsertBefore(GfxBufferListNode& next);
    void RemoveFromList();
    GfxBufferListNode* GetNext() const { return m_Next; }
    GfxBufferListNode* GetPrev() const { return m_Prev; }

private:
    GfxBufferListNode* m_Prev;
    GfxBufferListNode* m_Next;
};

class GfxBuffer : public GfxBufferListNode
{
public:
    virtual ~GfxBuffer() = default;
    GfxBufferKind GetKind() const { return m_Kind; }

protected:
    explicit GfxBuffer(GfxBufferKind kind) : m_Kind(kind) {}

private:
    GfxBufferKind m_Kind;
};

class IndexBuffer : public GfxBuffer
{
public:
    IndexBuffer() : GfxBuffer(kGfxBufferKindIndex) {}
};

class VertexBuffer : public GfxBuffer
{
public:
    VertexBuffer() : GfxBuffer(kGfxBufferKindVertex) {}
};
