/*
 * Passes fixed-size entries between two threads without a lock, through a linked list of rings.
 * Push writes at m_Tail and publishes each entry by advancing writePosition and then
 * m_UnreadBytes; the reader starts from that count, and FindOldest walks from m_Head, freeing
 * rings it has emptied. Peek and Consume both go through FindOldest, so an entry can be examined,
 * left in place and taken later.
 */
#include "Runtime/Serialize/Loading/IntegrationFifo.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryManager.h"

IntegrationFifo::IntegrationFifo(uint32_t entrySize, uint32_t firstChunkSize)
    : m_EntrySize(entrySize), m_FirstChunkSize(firstChunkSize), m_Head(nullptr), m_Tail(nullptr), m_Capacity(0),
      m_UnreadBytes(0)
{
}

IntegrationFifo::~IntegrationFifo()
{
    FreeChunks();
}

IntegrationFifo::Chunk* IntegrationFifo::NewChunk(uint32_t size)
{
    Chunk* chunk = TALVO_NEW(Chunk, kMemSerialization)();
    chunk->size = size;
    chunk->writePosition.store(0);
    chunk->readPosition.store(0);
    chunk->next.store(nullptr);
    chunk->data = static_cast<uint8_t*>(TALVO_MALLOC(kMemSerialization, size));
    m_Capacity.fetch_add(size, std::memory_order_release);
    return chunk;
}

void IntegrationFifo::FreeChunk(Chunk* chunk)
{
    m_Capacity.fetch_sub(chunk->size, std::memory_order_release);
    TALVO_FREE(kMemSerialization, chunk->data);
    TALVO_DELETE(chunk, kMemSerialization);
}

// Resets the queue to its just-built state: with m_Tail null again, the next Push makes a fresh
// first chunk.
void IntegrationFifo::FreeChunks()
{
    Chunk* chunk = m_Head;
    while (chunk != nullptr)
    {
        Chunk* next = chunk->next.load();
        FreeChunk(chunk);
        chunk = next;
    }
    m_Head = m_Tail = nullptr;
    m_UnreadBytes.store(0);
}

int32_t IntegrationFifo::GetChunkCount() const
{
    int32_t count = 0;
    for (Chunk* chunk = m_Head; chunk != nullptr; chunk = chunk->next.load())
        ++count;
    return count;
}

void IntegrationFifo::Push(const void* entry)
{
    if (m_Tail == nullptr)
    {
        // The first write makes the first chunk; the reader sees it through m_Head only
        // after the entry below is published through the unread count.
        m_Tail = NewChunk(m_FirstChunkSize);
        m_Head = m_Tail;
    }
    Chunk* chunk = m_Tail;
    // Positions only grow and are reduced modulo the chunk size on access, so written minus read
    // is the space in use and a full ring differs from an empty one.
    uint64_t position = chunk->writePosition.load(std::memory_order_relaxed);
    uint32_t room = chunk->size - static_cast<uint32_t>(position % chunk->size);
    // With 24-byte entries in a 32768-byte ring, position 32760 leaves 8 bytes of room; those 8
    // are skipped and the entry starts at 32768, which is offset 0.
    uint64_t skip = room < m_EntrySize ? room : 0;
    const uint64_t read = chunk->readPosition.load(std::memory_order_acquire);
    // The skipped tail counts as used space. The acquire load of readPosition ensures that the
    // reader has finished copying out any bytes reused here.
    if (position + skip + m_EntrySize - read > chunk->size)
    {
        // Largest power of two not above 2 * capacity - 1: the total capacity doubles.
        const uint64_t limit = 2 * m_Capacity.load(std::memory_order_relaxed) - 1;
        // With one full 4096-byte chunk the limit is 8191, so the new chunk gets 4096 bytes and
        // the total becomes 8192; the next one gets 8192. A single chunk stops growing at 2^30
        // bytes.
        uint64_t size = 1;
        while (size * 2 <= limit && size * 2 <= (1ull << 30))
            size *= 2;
        Chunk* next = NewChunk(static_cast<uint32_t>(size));
        chunk->next.store(next, std::memory_order_release);
        m_Tail = next;
        chunk = next;
        position = 0;
        skip = 0;
    }
    position += skip;
    std::memcpy(chunk->data + position % chunk->size, entry, m_EntrySize);
    // Skip and entry are published by one store, after the copy, so a reader that sees the
    // position move also finds a complete entry behind any skipped tail.
    chunk->writePosition.store(position + m_EntrySize, std::memory_order_release);
    m_UnreadBytes.fetch_add(m_EntrySize, std::memory_order_acq_rel);
}

bool IntegrationFifo::FindOldest(Chunk*& chunk, uint64_t& position)
{
    // This test also guards m_Head, which is null until the first Push. The count covers entries
    // only, not skipped tails.
    if (m_UnreadBytes.load(std::memory_order_acquire) == 0)
        return false;
    for (;;)
    {
        chunk = m_Head;
        position = chunk->readPosition.load(std::memory_order_relaxed);
        const uint64_t written = chunk->writePosition.load(std::memory_order_acquire);
        if (position == written)
        {
            // The writer may have added entries here between the load of the written position and
            // the linking of the next chunk. Seeing the link makes its last position visible, so
            // the second comparison keeps the chunk from being freed with entries in it.
            Chunk* next = chunk->next.load(std::memory_order_acquire);
            if (next == nullptr)
                return false;
            // The writer never returns to a chunk once it linked the next one.
            if (chunk->writePosition.load(std::memory_order_acquire) != position)
                continue;
            m_Head = next;
            FreeChunk(chunk);
            continue;
        }
        const uint32_t room = chunk->size - static_cast<uint32_t>(position % chunk->size);
        if (room < m_EntrySize)
        {
            // Mirrors the skip in Push. The tail can be given back at once because an entry is
            // known to follow it.
            position += room;
            chunk->readPosition.store(position, std::memory_order_release);
        }
        return true;
    }
}

bool IntegrationFifo::Peek(void* entry)
{
    Chunk* chunk = nullptr;
    uint64_t position = 0;
    if (!FindOldest(chunk, position))
        return false;
    std::memcpy(entry, chunk->data + position % chunk->size, m_EntrySize);
    return true;
}

void IntegrationFifo::Consume()
{
    Chunk* chunk = nullptr;
    uint64_t position = 0;
    if (!FindOldest(chunk, position))
        return;
    // Frees the entry's space for the writer, so the data must have been copied before this store.
    chunk->readPosition.store(position + m_EntrySize, std::memory_order_release);
    m_UnreadBytes.fetch_sub(m_EntrySize, std::memory_order_acq_rel);
}

bool IntegrationFifo::Pop(void* entry)
{
    if (!Peek(entry))
        return false;
    Consume();
    return true;
}

void PushIntegrationQueue(IntegrationFifo& fifo, int32_t instanceID)
{
    fifo.Push(&instanceID);
}
