/*
 * Recycles GL buffers between frames and keeps the constant buffers of a program in step with
 * their CPU copies. The pool numbers frames: a buffer is stamped with the current number when it
 * is drawn with, and counts as busy until the completed number reaches that stamp. Released
 * buffers go to a pending list while busy, then to a free list per usage, and are deleted after
 * long idling. UniformBufferSetGLES draws on this by swapping a busy buffer for another one
 * instead of overwriting it. AdvanceFrame has to run once per frame, or nothing pending is ever
 * freed.
 */
#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
// Indexed by usage, so its order must match the usage numbers; for example usage 3, vertex data
// written by the GPU, gives GL_STATIC_COPY.
constexpr uint32_t kDataBufferGLUsages[kDataBufferUsageCount] = {
    GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STREAM_DRAW, GL_STATIC_COPY, GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
    GL_STREAM_DRAW, GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW};

bool IsValidDataBufferUsage(int32_t usage)
{
    return usage >= 0 && usage < kDataBufferUsageCount;
}

// Owned by Get and Destroy; a Get after Destroy makes a new pool whose frame numbers start over.
BufferPoolGLES* s_BufferPool = nullptr;
} // namespace

// ---- DataBufferGLES ------------------------------------------------------------------------

DataBufferGLES::DataBufferGLES(BufferPoolGLES& pool, int32_t size, int32_t usage, bool clear)
    : m_Pool(&pool), m_Name(0), m_Size(size), m_Usage(usage), m_GLUsage(GL_DYNAMIC_DRAW), m_StorageValid(false),
      m_ReadOnlyMapping(false), m_CreationFrame(0), m_LastUpdate(0), m_LastUse(0)
{
    // The table is read only after this check. An invalid usage keeps the GL_DYNAMIC_DRAW set in
    // the initialiser list, and the buffer remains usable.
    if (IsValidDataBufferUsage(usage))
    {
        m_GLUsage = kDataBufferGLUsages[usage];
    }
    else
    {
        char message[64];
        std::snprintf(message, sizeof(message), "ERROR: Invalid DataBufferGLES usage: %d", usage);
        ErrorString(message);
    }
    // Without clear no GL object is made yet; the first upload, map, copy or clear creates it.
    if (!clear)
        return;
    RecreateStorage(size, nullptr);
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    if (gl == nullptr)
        return;
    if (GetGraphicsCaps().gles.hasClearBufferObject)
        gl->ClearBuffer(m_Name, UpdateTarget());
    else
        gl->ClearBufferSubData(m_Name, UpdateTarget(), 0, size);
}

DataBufferGLES::~DataBufferGLES()
{
    // The name is deleted only while a function table is current. ForgetName sets it to 0
    // beforehand when the context is gone, which skips the GL call.
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    if (m_Name != 0 && gl != nullptr)
        gl->DeleteBuffer(m_Name);
}

int32_t DataBufferGLES::UpdateTarget() const
{
    // Vertex and index buffers name their own kind (the table's bind picks the upload target
    // for drivers that want one); everything else goes through copy-write where it exists.
    if (m_Usage >= 0 && m_Usage <= 2)
        return kGLBufferArray;
    if (m_Usage >= 4 && m_Usage <= 6)
        return kGLBufferElementArray;
    // Other usages (and an invalid one, treated as dynamic data).
    return GetGraphicsCaps().gles.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferArray;
}

// Replaces the whole store, so earlier contents are lost. Without a current function table nothing
// changes and m_StorageValid keeps its value, so a buffer with no storage tries again at its next
// use.
void DataBufferGLES::RecreateStorage(int32_t size, const void* data)
{
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    if (gl == nullptr)
        return;
    if (m_Name == 0)
        m_Name = gl->CreateBuffer(UpdateTarget(), size, data, m_GLUsage);
    else
        gl->RecreateBuffer(m_Name, UpdateTarget(), size, data, m_GLUsage);
    m_Size = size;
    m_CreationFrame = m_Pool->GetCurrentFrame();
    m_StorageValid = true;
}

void DataBufferGLES::EnsureSize(int32_t size)
{
    // Grows but never shrinks: with 256 bytes stored, a request for 200 keeps the buffer and its
    // contents, while one for 300 makes a new, undefined store.
    if (m_StorageValid && m_Size >= size)
        return;
    RecreateStorage(size, nullptr);
}

void DataBufferGLES::Upload(int32_t offset, int32_t size, const void* data)
{
    if (!m_StorageValid)
    {
        // A full upload can hand its data to the allocation itself, which saves a second GL call.
        // A partial one first needs a store of m_Size bytes to write into.
        if (offset == 0 && size == m_Size)
        {
            RecreateStorage(size, data);
            return;
        }
        RecreateStorage(m_Size, nullptr);
    }
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    // A range past the storage would be refused by GL; keep it from reaching it.
    if (data != nullptr && gl != nullptr && offset >= 0 && size >= 0 && int64_t(offset) + size <= m_Size)
        gl->UploadBufferSubData(m_Name, UpdateTarget(), offset, size, data);
    m_LastUpdate = m_Pool->GetCurrentFrame();
}

void* DataBufferGLES::Map(int32_t offset, int32_t size, uint32_t access)
{
    if (!m_StorageValid)
        RecreateStorage(m_Size, nullptr);
    // Remembered for Unmap, which has no access flags: a mapping that was only read must not count
    // as an update.
    m_ReadOnlyMapping = (access & GL_MAP_READ_BIT) != 0 && (access & GL_MAP_WRITE_BIT) == 0;
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    return gl != nullptr ? gl->MapBuffer(m_Name, UpdateTarget(), offset, size, access) : nullptr;
}

void DataBufferGLES::FlushMapped(int32_t offset, int32_t size)
{
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    if (gl != nullptr && GetGraphicsCaps().gles.hasMapBufferRange)
        gl->FlushBuffer(m_Name, UpdateTarget(), offset, size);
}

void DataBufferGLES::Unmap()
{
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    if (gl != nullptr)
        gl->UnmapBuffer(m_Name, UpdateTarget());
    if (!m_ReadOnlyMapping)
        m_LastUpdate = m_Pool->GetCurrentFrame();
}

void DataBufferGLES::CopySubData(const DataBufferGLES& source, int32_t srcOffset, int32_t dstOffset, int32_t size)
{
    if (!m_StorageValid)
        RecreateStorage(m_Size, nullptr);
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    if (gl != nullptr)
        gl->CopyBufferSubData(source.m_Name, m_Name, srcOffset, dstOffset, size);
    m_LastUpdate = m_Pool->GetCurrentFrame();
}

void DataBufferGLES::ClearContents()
{
    if (!m_StorageValid)
        RecreateStorage(m_Size, nullptr);
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    if (gl != nullptr)
        gl->ClearBufferSubData(m_Name, UpdateTarget(), 0, m_Size);
}

void DataBufferGLES::RecordUpdate()
{
    m_LastUpdate = m_Pool->GetCurrentFrame();
}

void DataBufferGLES::RecordRender()
{
    m_LastUse = m_Pool->GetCurrentFrame();
}

bool DataBufferGLES::IsInUse() const
{
    // With last use 7 and current frame 8, the buffer is busy while the completed frame is 5 or 6
    // and idle once it is 7. A buffer never drawn with has last use 0 and is idle from the start.
    return m_LastUse <= m_Pool->GetCurrentFrame() && m_Pool->GetCompletedFrame() < m_LastUse;
}

// The pool may delete this object during the call, so the caller must drop its pointer.
void DataBufferGLES::Release()
{
    m_Pool->ReleaseBuffer(this);
}

// ---- BufferPoolGLES -------------------------------------------------------------------------

BufferPoolGLES::~BufferPoolGLES()
{
    DeleteAll(false);
}

BufferPoolGLES* BufferPoolGLES::Get()
{
    if (s_BufferPool == nullptr)
        s_BufferPool = TALVO_NEW(BufferPoolGLES, kMemGfxDevice)();
    return s_BufferPool;
}

void BufferPoolGLES::Destroy()
{
    if (s_BufferPool != nullptr)
        TALVO_DELETE(s_BufferPool, kMemGfxDevice);
    s_BufferPool = nullptr;
}

DataBufferGLES* BufferPoolGLES::AcquireBuffer(int32_t size, int32_t usage, bool clear)
{
    if (IsValidDataBufferUsage(usage))
    {
        // lower_bound finds the smallest free buffer that is big enough. For a request of 1000
        // bytes, sizes 1000 to 1499 are accepted and 1500 is refused. The result can thus be
        // larger than asked and, without clear, still holds its former contents.
        std::multimap<int32_t, DataBufferGLES*>& free = m_Free[usage];
        auto it = free.lower_bound(size);
        // Not a buffer much larger than asked: that would keep memory from larger requests.
        if (it != free.end() && int64_t(it->first) < int64_t(size) * 3 / 2)
        {
            DataBufferGLES* buffer = it->second;
            free.erase(it);
            if (clear)
                buffer->ClearContents();
            return buffer;
        }
    }
    return TALVO_NEW(DataBufferGLES, kMemGfxDevice)(*this, size, usage, clear);
}

void BufferPoolGLES::ReleaseBuffer(DataBufferGLES* buffer)
{
    if (buffer == nullptr)
        return;
    // A busy buffer must not reach the free list, where AcquireBuffer could hand it out while the
    // GPU still reads it.
    if (buffer->IsInUse())
    {
        m_Pending.push_back(buffer);
        return;
    }
    if (!IsValidDataBufferUsage(buffer->GetUsage()))
    {
        TALVO_DELETE(buffer, kMemGfxDevice); // no free list to keep it in
        return;
    }
    // Filed under its present size, which RecreateStorage may have changed since it was acquired.
    m_Free[buffer->GetUsage()].emplace(buffer->GetSize(), buffer);
}

void BufferPoolGLES::AdvanceFrame()
{
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    const bool fences = gl != nullptr && GetGraphicsCaps().gles.isNotES2 && gl->glFenceSync != nullptr &&
                        gl->glClientWaitSync != nullptr && gl->glDeleteSync != nullptr;
    if (fences)
    {
        // Fences signal in the order they were issued, so the first one not yet signalled ends the
        // search. The zero timeout makes this a poll that never stalls the frame.
        while (!m_Fences.empty())
        {
            GLsync sync = static_cast<GLsync>(m_Fences.front().sync);
            if (gl->glClientWaitSync(sync, 0, 0) != GL_ALREADY_SIGNALED)
                break;
            m_CompletedFrame = m_Fences.front().frame;
            gl->glDeleteSync(sync);
            m_Fences.pop_front();
        }
        // Issued after the frame's commands and tagged with its number before the increment below,
        // so its signal means that this frame is done.
        m_Fences.push_back({gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0), m_CurrentFrame});
    }
    else
    {
        // Without fences completion is assumed after a fixed delay. The counters start at 0 and 4
        // and step together, so a buffer used in frame 4 becomes idle after four calls.
        ++m_CompletedFrame;
    }
    ++m_CurrentFrame;

    for (size_t i = 0; i < m_Pending.size();)
    {
        DataBufferGLES* buffer = m_Pending[i];
        if (buffer->IsInUse())
        {
            ++i;
            continue;
        }
        // Removes by moving the last entry into the gap, so i stays put to examine the entry moved
        // in. The buffer was just found idle, so ReleaseBuffer cannot append it to this list
        // again.
        m_Pending[i] = m_Pending.back();
        m_Pending.pop_back();
        ReleaseBuffer(buffer);
    }
    if (m_CurrentFrame % 10 == 0)
        CollectIdleBuffers();
}

void BufferPoolGLES::CollectIdleBuffers()
{
    for (std::multimap<int32_t, DataBufferGLES*>& free : m_Free)
    {
        for (auto it = free.begin(); it != free.end();)
        {
            DataBufferGLES* buffer = it->second;
            const float age = static_cast<float>(m_CurrentFrame - buffer->GetLastUse());
            // Size counts as extra age, so large buffers go sooner. At 60000 bytes the bonus is 10
            // and the buffer goes after 49 idle frames; from 300000 bytes on it is capped at 50,
            // leaving 9 frames; tiny ones wait about 59.
            const float bonus = std::min(static_cast<float>(buffer->GetSize()) / 6000.0f, 50.0f);
            if (age + bonus >= 59.0f && !buffer->IsInUse())
            {
                TALVO_DELETE(buffer, kMemGfxDevice);
                it = free.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
}

void BufferPoolGLES::ForgetAll()
{
    DeleteAll(true);
}

// Covers the pending and free buffers; those held by callers are in neither list. With forget set
// the names are zeroed first, so the destructors make no GL calls, and the fences are dropped
// without being deleted.
void BufferPoolGLES::DeleteAll(bool forget)
{
    const auto drop = [forget](DataBufferGLES* buffer) {
        if (forget)
            buffer->ForgetName();
        TALVO_DELETE(buffer, kMemGfxDevice);
    };
    for (DataBufferGLES* buffer : m_Pending)
        drop(buffer);
    m_Pending.clear();
    for (std::multimap<int32_t, DataBufferGLES*>& free : m_Free)
    {
        for (auto& entry : free)
            drop(entry.second);
        free.clear();
    }
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    for (const Fence& fence : m_Fences)
    {
        if (!forget && gl != nullptr && gl->glDeleteSync != nullptr)
            gl->glDeleteSync(static_cast<GLsync>(fence.sync));
    }
    m_Fences.clear();
}

size_t BufferPoolGLES::GetFreeCount() const
{
    size_t count = 0;
    for (const auto& free : m_Free)
        count += free.size();
    return count;
}

// ---- UniformBufferSetGLES --------------------------------------------------------------------

namespace
{
uint32_t UniformBufferKey(int32_t nameIndex, int32_t size)
{
    // Name index in the low 16 bits, size in the high 16: index 5 with size 256 gives 0x01000005.
    // SetData and Update get the size back with a shift by 16, so both parts must stay below
    // 65536.
    return static_cast<uint32_t>(nameIndex) | static_cast<uint32_t>(size) << 16;
}

bool IsValidUniformBufferKeyPart(int32_t value)
{
    return value >= 0 && value < 65536;
}
} // namespace

void UniformBufferSetGLES::Clear()
{
    for (Entry& entry : m_Entries)
    {
        TALVO_FREE(kMemGfxDevice, entry.cpuCopy);
        // The buffer may still be read by the GPU, so it goes back to the pool instead of being
        // deleted here.
        m_Pool.ReleaseBuffer(entry.buffer);
    }
    m_Entries.clear();
    m_Keys.clear();
}

void UniformBufferSetGLES::Add(int32_t nameIndex, int32_t size)
{
    if (!IsValidUniformBufferKeyPart(nameIndex) || !IsValidUniformBufferKeyPart(size))
        return;
    const uint32_t key = UniformBufferKey(nameIndex, size);
    // The same name index with another size is a separate entry; an exact repeat is ignored and
    // keeps its index.
    if (std::find(m_Keys.begin(), m_Keys.end(), key) != m_Keys.end())
        return;
    Entry entry;
    entry.cpuCopy = static_cast<uint8_t*>(TALVO_MALLOC(kMemGfxDevice, static_cast<size_t>(std::max(size, 1))));
    // The copy must start defined because SetData compares against it. Since the entry starts
    // dirty, the first Update uploads these zeros over whatever the pooled buffer held.
    std::memset(entry.cpuCopy, 0, static_cast<size_t>(std::max(size, 1)));
    entry.buffer = m_Pool.AcquireBuffer(size, kDataBufferUsageConstant, false);
    entry.bindIndex = -1;
    entry.dirty = true;
    // Both vectors grow together, so one index serves an entry and its key.
    m_Entries.push_back(entry);
    m_Keys.push_back(key);
}

int32_t UniformBufferSetGLES::Find(int32_t nameIndex, int32_t bindIndex, int32_t size)
{
    if (!IsValidUniformBufferKeyPart(nameIndex) || !IsValidUniformBufferKeyPart(size))
        return -1;
    const auto it = std::find(m_Keys.begin(), m_Keys.end(), UniformBufferKey(nameIndex, size));
    if (it == m_Keys.end())
        return -1;
    const int32_t index = static_cast<int32_t>(it - m_Keys.begin());
    // The slot is stored in 16 bits, hence the limit. A negative bindIndex leaves an earlier slot
    // as it was, so a plain lookup does not unbind the entry.
    if (bindIndex >= 0)
        m_Entries[static_cast<size_t>(index)].bindIndex = static_cast<int16_t>(std::min(bindIndex, 32767));
    return index;
}

void UniformBufferSetGLES::SetData(int32_t index, int32_t offset, const void* src, int32_t length)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Entries.size() || src == nullptr || offset < 0 || length < 0)
        return;
    Entry& entry = m_Entries[static_cast<size_t>(index)];
    // The size comes from the key and not from the GL buffer, which the pool may have chosen
    // larger than the CPU copy.
    const int32_t size = static_cast<int32_t>(m_Keys[static_cast<size_t>(index)] >> 16);
    if (int64_t(offset) + length > size)
        return; // past the CPU copy
    uint8_t* dst = entry.cpuCopy + offset;
    // Writing the same values again leaves the entry clean and saves an upload.
    if (std::memcmp(dst, src, static_cast<size_t>(length)) == 0)
        return;
    std::memcpy(dst, src, static_cast<size_t>(length));
    entry.dirty = true;
}

void UniformBufferSetGLES::Update()
{
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        Entry& entry = m_Entries[i];
        if (!entry.dirty)
            continue;
        const int32_t size = static_cast<int32_t>(m_Keys[i] >> 16);
        // Overwriting a buffer the GPU still reads could stall or disturb earlier draws. The busy
        // one goes to the pending list, so the acquire that follows cannot return it.
        if (entry.buffer->IsInUse())
        {
            entry.buffer->Release();
            entry.buffer = m_Pool.AcquireBuffer(size, kDataBufferUsageConstant, false);
        }
        entry.buffer->Upload(0, size, entry.cpuCopy);
        entry.dirty = false;
    }
    FunctionTableGLES* gl = GetCurrentFunctionTableGLES();
    if (gl == nullptr)
        return;
    // Clean entries are bound as well, since another program may have taken their slots. This
    // follows the uploads because those can replace a buffer and so change its name.
    for (const Entry& entry : m_Entries)
    {
        if (entry.bindIndex >= 0)
            gl->BindUniformBuffer(entry.bindIndex, entry.buffer->GetName());
    }
}

void UniformBufferSetGLES::RecordRender()
{
    for (const Entry& entry : m_Entries)
    {
        // Stamps the buffers Update has bound, which is what makes the next changed Update switch
        // to another one. Call it for each draw that uses the set.
        if (entry.bindIndex >= 0)
            entry.buffer->RecordRender();
    }
}
