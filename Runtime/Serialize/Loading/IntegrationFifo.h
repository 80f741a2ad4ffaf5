#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// Hand-over of fixed-size entries from one writer thread (the loading thread) to one
// reader thread (the main thread). Linked chunks, each a power-of-two ring; when the
// last chunk is full a new one is linked, so the capacity doubles and a write never
// waits. An entry never straddles a ring's end: both sides skip the short tail. A chunk
// read empty is freed by the reader once another chunk follows it.
class IntegrationFifo
{
public:
    IntegrationFifo(uint32_t entrySize, uint32_t firstChunkSize);
    ~IntegrationFifo();
    IntegrationFifo(const IntegrationFifo&) = delete;
    IntegrationFifo& operator=(const IntegrationFifo&) = delete;

    // Writer side.
    void Push(const void* entry);
    // Reader side: copies the oldest entry without consuming it.
    bool Peek(void* entry);
    bool Pop(void* entry);
    void Consume();

    bool IsEmpty() const { return m_UnreadBytes.load(std::memory_order_acquire) == 0; }
    uint64_t GetUnreadBytes() const { return m_UnreadBytes.load(std::memory_order_acquire); }
    uint64_t GetCapacity() const { return m_Capacity.load(std::memory_order_acquire); }
    int32_t GetChunkCount() const;
    // Frees every chunk; only when neither side is active.
    void FreeChunks();

private:
    struct Chunk
    {
        uint32_t size;
        std::atomic<uint64_t> writePosition;
        std::atomic<uint64_t> readPosition;
        std::atomic<Chunk*> next;
        uint8_t* data;
    };

    Chunk* NewChunk(uint32_t size);
    void FreeChunk(Chunk* chunk);
    // The reader's chunk and position of the oldest entry; false when empty.
    bool FindOldest(Chunk*& chunk, uint64_t& position);

    uint32_t m_EntrySize;
    uint32_t m_FirstChunkSize;
    Chunk* m_Head; // reader
    Chunk* m_Tail; // writer
    std::atomic<uint64_t> m_Capacity;
    std::atomic<uint64_t> m_UnreadBytes;
};

// One 32-bit instance ID onto a FIFO of IDs.
void PushIntegrationQueue(IntegrationFifo& fifo, int32_t instanceID);
