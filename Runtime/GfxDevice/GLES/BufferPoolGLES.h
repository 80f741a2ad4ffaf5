#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

class BufferPoolGLES;
class FunctionTableGLES;

// Buffer usages: 0-2 vertex buffers (static, dynamic, stream), 3 vertex buffers written by
// the GPU, 4-6 index buffers (static, dynamic, stream), 7 static data, 8 constant and
// skinning buffers, 9 and 10 dynamic data.
constexpr int32_t kDataBufferUsageCount = 11;
constexpr int32_t kDataBufferUsageConstant = 8;

// One GL buffer object of the back end. Storage is created on the first upload or map; the
// frames of creation, last update and last GPU use tell the pool when the GPU is done with
// it. GL is reached through the current function table.
class DataBufferGLES
{
public:
    // An invalid usage is reported and treated as dynamic data.
    DataBufferGLES(BufferPoolGLES& pool, int32_t size, int32_t usage, bool clear);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    void RecreateStorage(int32_t size, const void* data);
    void EnsureSize(int32_t size);
    // data may be null (storage only). A whole-buffer upload without storage creates the
    // storage with the data in one call.
    void Upload(int32_t offset, int32_t size, const void* data);
    void* Map(int32_t offset, int32_t size, uint32_t access);
    void FlushMapped(int32_t offset, int32_t size);
    void Unmap();
    void CopySubData(const DataBufferGLES& source, int32_t srcOffset, int32_t dstOffset, int32_t size);
    // Zeroes the whole buffer (creating its storage first when needed).
    void ClearContents();
    void RecordUpdate();
    void RecordRender();
    // Whether the GPU may still read it (used in a frame that has not completed).
    bool IsInUse() const;
    // Back to the pool.
    void Release();

    uint32_t GetName() const { return m_Name; }
    int32_t GetSize() const { return m_Size; }
    int32_t GetUsage() const { return m_Usage; }
    uint32_t GetGLUsage() const { return m_GLUsage; }
    bool IsStorageValid() const { return m_StorageValid; }
    uint32_t GetLastUse() const { return m_LastUse; }
    uint32_t GetLastUpdate() const { return m_LastUpdate; }
    uint32_t GetCreationFrame() const { return m_CreationFrame; }
    // After a context loss: the GL object is gone with the context.
    void ForgetName() { m_Name = 0; }

private:
    int32_t UpdateTarget() const;

    BufferPoolGLES* m_Pool;
    uint32_t m_Name;
    int32_t m_Size;
    int32_t m_Usage;
    uint32_t m_GLUsage;
    bool m_StorageValid;
    bool m_ReadOnlyMapping;
    uint32_t m_CreationFrame;
    uint32_t m_LastUpdate;
    uint32_t m_LastUse;
};

// Hands buffers out by usage and size and takes them back: a released buffer waits until
// the GPU has finished with it (fences where the context has them, else a fixed delay of
// frames), then serves a later request of at most its size and more than two thirds of it;
// buffers idle for long are freed every tenth frame. Only the rendering thread uses it.
class BufferPoolGLES
{
public:
    BufferPoolGLES() = default;
    ~BufferPoolGLES();
    BufferPoolGLES(const BufferPoolGLES&) = delete;
    BufferPoolGLES& operator=(const BufferPoolGLES&) = delete;

    // The process-wide pool (made on first use); Destroy frees it with every buffer.
    static BufferPoolGLES* Get();
    static void Destroy();

    DataBufferGLES* AcquireBuffer(int32_t size, int32_t usage, bool clear);
    void ReleaseBuffer(DataBufferGLES* buffer);
    // Once per frame, at the device's end of frame.
    void AdvanceFrame();
    // After a context loss: every pooled buffer is dropped without GL calls.
    void ForgetAll();

    uint32_t GetCurrentFrame() const { return m_CurrentFrame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    size_t GetFreeCount() const;
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    struct Fence
    {
        void* sync;
        uint32_t frame;
    };

    void DeleteAll(bool forget);
    void CollectIdleBuffers();

    uint32_t m_CurrentFrame = 4;
    std::vector<DataBufferGLES*> m_Pending;
    std::multimap<int32_t, DataBufferGLES*> m_Free[kDataBufferUsageCount];
    std::deque<Fence> m_Fences;
    uint32_t m_CompletedFrame = 0;
};

// The CPU copies of one program's constant buffers and their GL buffers; before a draw the
// changed ones are uploaded (into a fresh buffer when the GPU still reads the old one) and
// every bound one is bound to its slot.
class UniformBufferSetGLES
{
public:
    explicit UniformBufferSetGLES(BufferPoolGLES& pool) : m_Pool(pool) {}
    ~UniformBufferSetGLES() { Clear(); }
    UniformBufferSetGLES(const UniformBufferSetGLES&) = delete;
    UniformBufferSetGLES& operator=(const UniformBufferSetGLES&) = delete;

    void Clear();
    // nameIndex and size must be below 65536; others are refused.
    void Add(int32_t nameIndex, int32_t size);
    // The entry's index or -1; a bindIndex of 0 or more becomes the entry's slot.
    int32_t Find(int32_t nameIndex, int32_t bindIndex, int32_t size);
    // Ignored when the range is outside the entry.
    void SetData(int32_t index, int32_t offset, const void* src, int32_t length);
    void Update();
    void RecordRender();

    size_t GetCount() const { return m_Keys.size(); }
    DataBufferGLES* GetBuffer(size_t index) const { return m_Entries[index].buffer; }
    bool IsDirty(size_t index) const { return m_Entries[index].dirty; }

private:
    struct Entry
    {
        uint8_t* cpuCopy;
        DataBufferGLES* buffer;
        int16_t bindIndex;
        bool dirty;
    };

    BufferPoolGLES& m_Pool;
    std::vector<uint32_t> m_Keys;
    std::vector<Entry> m_Entries;
};
