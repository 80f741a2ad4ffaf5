// The device's ES 3.1 side: compute buffers with their counters, compute programs and
// dispatches, indirect draws, random-write targets of pixel shaders, and the barriers that
// make what shaders wrote visible to what reads it next. Without compute shaders every
// operation here does nothing.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/ComputeProgramResources.h"
#include "Runtime/Graphics/ComputeResources.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
// Runs compute kernels and orders their writes against later reads by means of a logical clock.
// Binding a resource for writing stamps it with the next clock value, and a later use compares
// that stamp with the time of the last barrier of the matching kind. If the write is newer, the
// barrier is either marked pending for the next dispatch or draw to flush, or issued at once
// through IssueBarrierNow. Resources therefore have to be bound before the dispatch that uses
// them. Counters share one atomic counter buffer while they hold a slot, and return to their own
// buffer when another takes it.
constexpr int32_t kStorageUsage = 9;
constexpr int32_t kCounterBufferUsage = 10;
constexpr int32_t kCounterBufferBytes = 1024;

bool HasCompute()
{
    return GetGraphicsCaps().hasComputeShaders != 0;
}

// False (and the warning) for an index no slot has; the unsigned compare also refuses
// negative ones.
bool IsRandomWriteIndex(int32_t index)
{
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(GLESDeviceState::kRandomWriteTargets))
        return true;
    WarningString("Random write target index out of bounds");
    return false;
}
} // namespace

void GfxDeviceGLES::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    if (!GetGraphicsCaps().hasComputeShaders || !IsRandomWriteIndex(index))
        return;
    // The highest slot used so far bounds the loops that bind and clear targets, and -1 means that
    // none is set. It does not shrink when a slot is emptied, so those loops have to cope with
    // empty slots.
    m_State.randomWriteHighest = std::max(m_State.randomWriteHighest, index);
    m_State.randomWriteTextures[index] = texture;
    // A slot holds a texture or a buffer, not both. Setting one clears the other, otherwise
    // BindRandomWriteTargets, which looks at the texture first, would keep binding a stale one.
    m_State.randomWriteBuffers[index] = 0;
}

void GfxDeviceGLES::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer)
{
    if (!GetGraphicsCaps().hasComputeShaders || !IsRandomWriteIndex(index))
        return;
    m_State.randomWriteHighest = std::max(m_State.randomWriteHighest, index);
    m_State.randomWriteBuffers[index] = buffer;
    m_State.randomWriteTextures[index] = TextureID();
}

void GfxDeviceGLES::ClearRandomWriteTargets()
{
    for (int32_t i = 0; i <= m_State.randomWriteHighest && i < GLESDeviceState::kRandomWriteTargets; ++i)
    {
        m_State.randomWriteTextures[i] = TextureID();
        m_State.randomWriteBuffers[i] = 0;
    }
    m_State.randomWriteHighest = -1;
}

bool GfxDeviceGLES::HasRandomWriteTargets() const
{
    return m_State.randomWriteHighest != -1;
}

// ---- Barriers -------------------------------------------------------------------------------

void GfxDeviceGLES::IssueBarrierNow(int32_t kind, uint64_t written)
{
    // Issues a barrier unless one of this kind already covers the write. With the clock at 6, a
    // write stamped 6 and the last barrier at 3, it issues one, records time 6 and moves the clock
    // to 7. A second call for the same write finds 6 >= 6 and returns.
    if (m_State.barrierTimes[kind] >= written || m_Functions->glMemoryBarrier == nullptr)
        return;
    m_Functions->glMemoryBarrier(ConstantEnumTablesGLES::GetMemoryBarrier(kind));
    m_State.barrierTimes[kind] = m_State.barrierClock++;
    // The barrier just issued also covers what was waiting for this kind, so the pending bit would
    // only cause a redundant one.
    m_State.pendingBarriers &= ~(1u << kind);
}

// ---- Compute buffers ------------------------------------------------------------------------

ComputeBufferGLES* GfxDeviceGLES::FindComputeBufferRecord(ComputeBufferID id)
{
    std::map<uint32_t, ComputeBufferGLES*>::iterator found = m_ComputeBuffers.find(static_cast<uint32_t>(id));
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

const ComputeBufferGLES* GfxDeviceGLES::FindComputeBuffer(ComputeBufferID id) const
{
    std::map<uint32_t, ComputeBufferGLES*>::const_iterator found = m_ComputeBuffers.find(static_cast<uint32_t>(id));
    return found != m_ComputeBuffers.end() ? found->second : nullptr;
}

// Creates a zero-filled buffer under an id chosen by the caller. Id 0 and ids already in the map
// are ignored, so an existing buffer is not replaced. A record is entered even when the pool
// returned no storage, which is why the other methods test data for null.
void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    if (!HasCompute() || id == 0 || m_ComputeBuffers.count(static_cast<uint32_t>(id)) != 0)
        return;
    // The size must fit the pool's 32-bit sizes and what the device lets a shader address.
    const uint64_t limit = static_cast<uint64_t>(std::max(m_Functions->GetLimit(GL_MAX_SHADER_STORAGE_BLOCK_SIZE), 0));
    const uint64_t bytes = static_cast<uint64_t>(count) * stride;
    // Dividing back detects a product that wrapped: 2^62 elements of 4 bytes wrap to 0, and 0 / 4
    // is not 2^62. The zero checks come first because they also protect the division. Passing this
    // test is what lets later code cast count * stride to int32_t.
    if (count == 0 || stride == 0 || bytes / stride != count || bytes > 0x7FFFFFFFull || (limit != 0 && bytes > limit))
    {
        ErrorString("Compute buffer of " + std::to_string(count) + " elements of " + std::to_string(stride) +
                    " bytes is larger than this device can hold");
        return;
    }
    ComputeBufferGLES* record = TALVO_NEW(ComputeBufferGLES, kMemGfxDevice)();
    record->data = BufferPoolGLES::Get()->AcquireBuffer(static_cast<int32_t>(bytes), kStorageUsage, false);
    if (record->data != nullptr)
    {
        // Pool buffers are reused and may hold old data, so the contents are cleared explicitly.
        // Mapping is tried first, with ClearContents as the fallback when the map fails.
        void* mapped = record->data->Map(0, static_cast<int32_t>(bytes), GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
        if (mapped != nullptr)
        {
            std::memset(mapped, 0, static_cast<size_t>(bytes));
            record->data->Unmap();
        }
        else
        {
            record->data->ClearContents();
        }
    }
    record->count = count;
    record->stride = stride;
    record->flags = flags;
    // The counter gets a 4-byte buffer of its own, starting at 0. This is where its value rests
    // while it has no slot in the shared counter buffer.
    if ((flags & ComputeBufferGLES::kCounterFlags) != 0)
    {
        record->counter = BufferPoolGLES::Get()->AcquireBuffer(4, kStorageUsage, false);
        const uint32_t zero = 0;
        if (record->counter != nullptr)
            record->counter->Upload(0, 4, &zero);
    }
    m_ComputeBuffers[static_cast<uint32_t>(id)] = record;
}

// Removes the record together with the references the device state holds to it. An unknown id is
// ignored.
void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID id)
{
    std::map<uint32_t, ComputeBufferGLES*>::iterator found = m_ComputeBuffers.find(static_cast<uint32_t>(id));
    if (found == m_ComputeBuffers.end())
        return;
    ComputeBufferGLES* record = found->second;
    if (record->data != nullptr)
        record->data->Release();
    if (record->counter != nullptr)
        record->counter->Release();
    // The slot table stores plain pointers, so the entry must go before the record does. Otherwise
    // the next BindComputeBuffer on that slot would write to freed memory while evicting its
    // holder.
    if (record->counterSlot >= 0)
        m_State.atomicCounterSlots[record->counterSlot] = nullptr;
    // Targets are compared with the map key, so this has to run before the entry is erased. The
    // same buffer may sit in several slots, hence no early exit.
    for (uint32_t& target : m_State.randomWriteBuffers)
    {
        if (target == found->first)
            target = 0;
    }
    TALVO_DELETE(record, kMemGfxDevice);
    m_ComputeBuffers.erase(found);
}

void GfxDeviceGLES::ReleaseComputeBuffers()
{
    for (std::map<uint32_t, DataBufferGLES*>::value_type& entry : m_ComputeConstantBuffers)
        entry.second->Release();
    m_ComputeConstantBuffers.clear();
    // DestroyComputeBuffer erases the entry it is given, so the loop takes the first one again
    // each time instead of holding an iterator. The shared counter buffer is released afterwards,
    // once no record occupies a slot in it.
    while (!m_ComputeBuffers.empty())
        DestroyComputeBuffer(static_cast<ComputeBufferID>(m_ComputeBuffers.begin()->first));
    if (m_State.atomicCounterBuffer != nullptr)
        m_State.atomicCounterBuffer->Release();
    m_State.atomicCounterBuffer = nullptr;
}

// Overwrites the first size bytes and preserves the rest. This may give the buffer different GL
// storage, and therefore a different GL name, so it has to be bound again before its next use.
void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    ComputeBufferGLES* record = HasCompute() ? FindComputeBufferRecord(id) : nullptr;
    if (record == nullptr || data == nullptr || size == 0)
        return;
    // The product cannot overflow, because CreateComputeBuffer refused anything above 0x7FFFFFFF
    // bytes. The casts to int32_t below rest on that too.
    if (size > record->count * record->stride)
    {
        ErrorString("SetComputeBufferData: " + std::to_string(size) + " bytes do not fit a compute buffer of " +
                    std::to_string(record->count * record->stride) + " bytes");
        return;
    }
    const int32_t bytes = static_cast<int32_t>(record->count * record->stride);
    if (record->data == nullptr || record->data->IsInUse() || record->data->GetSize() < static_cast<int32_t>(size))
    {
        // The GPU may still read the old storage: a new one takes the data, and what the
        // data does not cover is carried over on the GPU rather than lost.
        DataBufferGLES* previous = record->data;
        record->data = BufferPoolGLES::Get()->AcquireBuffer(bytes, kStorageUsage, false);
        if (record->data == nullptr)
        {
            // Without a replacement the old storage is put back, so the buffer keeps its previous
            // contents and this update is dropped.
            record->data = previous;
            return;
        }
        if (previous != nullptr && size < static_cast<size_t>(bytes))
        {
            // The copy reads what a kernel may have written, so that write must be made visible
            // first. The whole old range is copied and the upload then covers its start: for 64
            // new bytes in a 256-byte buffer, the last 192 come from the copy.
            IssueBarrierNow(kBarrierBufferUpdate, record->lastWrite);
            record->data->CopySubData(*previous, 0, 0, std::min(bytes, previous->GetSize()));
        }
        if (previous != nullptr)
            previous->Release();
    }
    else
    {
        IssueBarrierNow(kBarrierBufferUpdate, record->lastWrite);
    }
    record->data->Upload(0, static_cast<int32_t>(size), data);
    // An upload is stamped with the current clock value, not the next one as shader writes are,
    // because it happens here and not in a dispatch still to come. Shader binds that follow see it
    // as newer than the last storage barrier.
    record->lastWrite = m_State.barrierClock;
    if (m_State.barrierTimes[kBarrierBufferUpdate] < record->lastWrite)
        m_State.pendingBarriers |= 1u << kBarrierBufferUpdate;
}

// Copies the first size bytes back to the CPU. The barrier makes kernel writes visible to the map,
// and since the map is not unsynchronized, it can wait for the GPU to finish. On failure the
// destination is left untouched.
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    ComputeBufferGLES* record = HasCompute() ? FindComputeBufferRecord(id) : nullptr;
    if (record == nullptr || destination == nullptr || size == 0 || record->data == nullptr)
        return;
    if (size > record->count * record->stride)
    {
        ErrorString("GetComputeBufferData: " + std::to_string(size) + " bytes are more than a compute buffer of " +
                    std::to_string(record->count * record->stride) + " bytes holds");
        return;
    }
    IssueBarrierNow(kBarrierBufferUpdate, record->lastWrite);
    const void* mapped = record->data->Map(0, static_cast<int32_t>(size), GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return;
    std::memcpy(destination, mapped, size);
    record->data->Unmap();
}

// Writes the source's counter, 4 bytes, into the destination at destOffset. The source must have
// been bound with a counter before, as counterBinding is negative until then.
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destOffset)
{
    ComputeBufferGLES* from = HasCompute() ? FindComputeBufferRecord(source) : nullptr;
    ComputeBufferGLES* to = HasCompute() ? FindComputeBufferRecord(destination) : nullptr;
    if (from == nullptr || to == nullptr || from->counterBinding < 0 || m_State.atomicCounterBuffer == nullptr ||
        to->data == nullptr || static_cast<uint64_t>(destOffset) + 4 > to->count * to->stride)
        return;
    IssueBarrierNow(kBarrierBufferUpdate, from->lastWrite);
    IssueBarrierNow(kBarrierAtomicCounter, from->lastWrite);
    IssueBarrierNow(kBarrierBufferUpdate, to->lastWrite);
    // The current value is in the shared buffer while the counter holds a slot. After an eviction
    // counterSlot is -1, and the value is back in the record's own buffer.
    if (from->counterSlot >= 0)
        to->data->CopySubData(*m_State.atomicCounterBuffer, from->counterSlot * 4, static_cast<int32_t>(destOffset), 4);
    else if (from->counter != nullptr)
        to->data->CopySubData(*from->counter, 0, static_cast<int32_t>(destOffset), 4);
}

// Binds a buffer for a kernel or draw, marks the barriers its earlier writes call for, and places
// its counter in the shared buffer if one is asked for. The barriers are only marked here; the
// dispatch or draw that follows flushes them.
void GfxDeviceGLES::BindComputeBuffer(ComputeBufferID id, int32_t binding, uint64_t counter, bool resetCounter,
                                      bool recordUse, bool writes)
{
    ComputeBufferGLES* record = id != 0 ? FindComputeBufferRecord(id) : nullptr;
    if (record == nullptr || record->data == nullptr)
        return;
    FunctionTableGLES& gl = *m_Functions;
    // INT_MAX stands for no storage binding: the barrier marks and the counter are still handled,
    // but the buffer is not bound to a storage point.
    if (binding != INT_MAX)
    {
        gl.BindShaderStorageBuffer(binding, record->data->GetName());
        if (recordUse)
            record->data->RecordRender();
    }
    // Reads of what an earlier kernel wrote wait for the storage barrier (and indirect
    // arguments for the command barrier).
    if (record->lastWrite > m_State.barrierTimes[kBarrierShaderStorage])
        m_State.pendingBarriers |= 1u << kBarrierShaderStorage;
    if ((record->flags & ComputeBufferGLES::kIndirectArgumentsFlag) != 0 &&
        record->lastWrite > m_State.barrierTimes[kBarrierCommand])
        m_State.pendingBarriers |= 1u << kBarrierCommand;
    if (writes)
    {
        // The stamp lies one ahead because the write happens in the coming dispatch or draw. It
        // has to follow the comparisons above, which concern the earlier write; stamping first
        // would make the buffer wait for itself.
        record->lastWrite = m_State.barrierClock + 1;
        record->data->RecordUpdate();
    }

    // The low half of counter is the binding and the high half the byte offset: 0x0000000800000002
    // means binding 2 and offset 8, which is slot 2. A half with its top bit set becomes negative
    // and means that there is no counter to bind.
    const int32_t counterBinding = static_cast<int32_t>(static_cast<uint32_t>(counter & 0xFFFFFFFFu));
    const int32_t counterOffset = static_cast<int32_t>(static_cast<uint32_t>(counter >> 32));
    if (counterBinding < 0 || counterOffset < 0 || record->counter == nullptr ||
        counterOffset / 4 >= GLESDeviceState::kCounterSlots)
        return;
    record->counterBinding = counterBinding;
    record->counterOffset = counterOffset;
    if (m_State.atomicCounterBuffer == nullptr)
    {
        m_State.atomicCounterBuffer = BufferPoolGLES::Get()->AcquireBuffer(kCounterBufferBytes, kCounterBufferUsage, false);
        if (m_State.atomicCounterBuffer == nullptr)
            return;
        // The shared buffer is created on first need and cleared, since it comes from the pool. If
        // it cannot be acquired, the storage binding made above remains and just the counter is
        // left out.
        m_State.atomicCounterBuffer->ClearContents();
    }
    DataBufferGLES& shared = *m_State.atomicCounterBuffer;
    const int32_t slot = counterOffset / 4;
    ComputeBufferGLES* holder = m_State.atomicCounterSlots[slot];
    if (holder != nullptr && holder != record)
    {
        // The slot's counter goes home to its own buffer before this one moves in.
        IssueBarrierNow(kBarrierAtomicCounter, holder->lastCounterBind);
        // Kernels increment the value in the shared buffer, so the holder's own copy is out of
        // date. Without this copy the count would be lost as soon as the slot is overwritten.
        if (holder->counter != nullptr)
            holder->counter->CopySubData(shared, slot * 4, 0, 4);
        holder->counterSlot = -1;
        m_State.atomicCounterSlots[slot] = nullptr;
    }
    // The counter moves in from its previous slot if it had one, otherwise from its own buffer.
    // Going from slot 1 to slot 3 copies 4 bytes from offset 4 to offset 12.
    if (record->counterSlot != slot)
    {
        IssueBarrierNow(kBarrierAtomicCounter, record->lastCounterBind);
        if (record->counterSlot >= 0)
            shared.CopySubData(shared, record->counterSlot * 4, slot * 4, 4);
        else
            shared.CopySubData(*record->counter, 0, slot * 4, 4);
    }
    else if (record->lastCounterBind > m_State.barrierTimes[kBarrierAtomicCounter])
    {
        m_State.pendingBarriers |= 1u << kBarrierAtomicCounter;
    }
    // The reset comes after the move, so that the zero replaces the value just copied. Both copies
    // are cleared to keep them in agreement.
    if (resetCounter)
    {
        const uint32_t zero = 0;
        record->counter->Upload(0, 4, &zero);
        shared.Upload(slot * 4, 4, &zero);
    }
    record->lastCounterBind = m_State.barrierClock;
    // The old slot is given up before the new one is entered, so the table and counterSlot keep
    // pointing at each other and no record appears in two slots.
    if (record->counterSlot >= 0 && record->counterSlot != slot)
        m_State.atomicCounterSlots[record->counterSlot] = nullptr;
    record->counterSlot = slot;
    m_State.atomicCounterSlots[slot] = record;
    gl.BindAtomicCounterBuffer(counterBinding, shared.GetName());
}

// Binds mip 0 of a texture, with all of its layers, as a write-only image. Textures without a GL
// name, or with a format that does not support random writes, are refused with a warning.
void GfxDeviceGLES::BindImageTexture(TextureID texture, int32_t unit)
{
    TextureRecordGLES* record = texture.IsValid() ? FindTextureRecordGLES(texture) : nullptr;
    if (record == nullptr)
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t format = record->renderTextureFormat;
    // The range check precedes the table lookup, because the format is used as an index into
    // supportsRandomWriteFormat.
    if (format < 0 || format >= GraphicsCaps::kRenderTextureFormatCount || !caps.supportsRandomWriteFormat[format] ||
        record->name == 0)
    {
        WarningString("Bad render texture format for random writes: Not supported as GL image unit format.");
        return;
    }
    // What an earlier kernel wrote is read here only after the image barrier; what this one
    // writes is read by later work only after theirs.
    if (record->lastRandomWrite > m_State.barrierTimes[kBarrierShaderImageAccess])
        m_State.pendingBarriers |= 1u << kBarrierShaderImageAccess;
    // Stamped one ahead for the dispatch or draw about to run, and after the comparison above,
    // which must still see the earlier write.
    record->lastRandomWrite = m_State.barrierClock + 1;
    const GLFormatDesc& desc = m_Functions->GetEnumTables().GetFormatDesc(
        m_Functions->GetEnumTables().GetRenderFormatIndex(format, false));
    m_Functions->glBindImageTexture(static_cast<GLuint>(unit), record->name, 0, GL_TRUE, 0, GL_WRITE_ONLY,
                                    desc.internalFormat);
}

void GfxDeviceGLES::BindRandomWriteTargets()
{
    if (!HasCompute())
        return;
    // Runs for each draw through PrepareDrawConstants, ahead of its barrier flush. The slot number
    // doubles as the image unit or storage binding, and empty slots are skipped.
    for (int32_t slot = 0; slot <= m_State.randomWriteHighest && slot < GLESDeviceState::kRandomWriteTargets; ++slot)
    {
        if (m_State.randomWriteTextures[slot].IsValid())
            BindImageTexture(m_State.randomWriteTextures[slot], slot);
        else if (m_State.randomWriteBuffers[slot] != 0)
            BindComputeBuffer(static_cast<ComputeBufferID>(m_State.randomWriteBuffers[slot]), slot, kNoComputeCounter,
                              false, true, true);
    }
}

// ---- Constant buffers -----------------------------------------------------------------------

void GfxDeviceGLES::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, ComputeBufferID* outIDs)
{
    if (outIDs == nullptr || count <= 0)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // The id is zeroed before anything can fail, so the caller can recognise a buffer that was
        // not created. Other entries are still processed.
        outIDs[i] = 0;
        if (!HasCompute() || sizes == nullptr || sizes[i] == 0 || sizes[i] > 0x7FFFFFFFu)
            continue;
        DataBufferGLES* buffer =
            BufferPoolGLES::Get()->AcquireBuffer(static_cast<int32_t>(sizes[i]), kDataBufferUsageConstant, false);
        if (buffer == nullptr)
            continue;
        outIDs[i] = CreateComputeBufferID();
        // Constant buffers draw their ids from CreateComputeBufferID but live in a map of their
        // own, so FindComputeBufferRecord does not find them there.
        m_ComputeConstantBuffers[static_cast<uint32_t>(outIDs[i])] = buffer;
    }
}

void GfxDeviceGLES::DestroyComputeConstantBuffers(int32_t count, const ComputeBufferID* ids)
{
    for (int32_t i = 0; ids != nullptr && i < count; ++i)
    {
        std::map<uint32_t, DataBufferGLES*>::iterator found = m_ComputeConstantBuffers.find(static_cast<uint32_t>(ids[i]));
        if (ids[i] == 0 || found == m_ComputeConstantBuffers.end())
            continue;
        found->second->Release();
        m_ComputeConstantBuffers.erase(found);
    }
}

const DataBufferGLES* GfxDeviceGLES::FindComputeConstantBuffer(ComputeBufferID id) const
{
    std::map<uint32_t, DataBufferGLES*>::const_iterator found = m_ComputeConstantBuffers.find(static_cast<uint32_t>(id));
    return found != m_ComputeConstantBuffers.end() ? found->second : nullptr;
}

// Uploads the buffers whose dirty bit is set and binds each known one with a binding of 0 or more.
// The arrays run in parallel, and offsets[i] is where the values of buffer i start in data.
void GfxDeviceGLES::UpdateComputeConstantBuffers(int32_t count, const ComputeBufferID* buffers, uint32_t dirtyMask,
                                                 const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                 const int32_t* bindings)
{
    if (!HasCompute() || buffers == nullptr || sizes == nullptr || offsets == nullptr || bindings == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        std::map<uint32_t, DataBufferGLES*>::iterator found = m_ComputeConstantBuffers.find(static_cast<uint32_t>(buffers[i]));
        if (bindings[i] < 0 || found == m_ComputeConstantBuffers.end())
            continue;
        // A reference into the map, so assigning a fresh buffer below also updates the stored
        // entry. With a plain copy the map would keep a pointer that has been released.
        DataBufferGLES*& buffer = found->second;
        // The mask has 32 bits and shifting by 32 or more is undefined, so the index is tested
        // first. A mask of 5 uploads buffers 0 and 2, while the others are bound with the values
        // they already have.
        if (i < 32 && (dirtyMask >> i & 1u) != 0 && data != nullptr && sizes[i] > 0 && sizes[i] <= 0x7FFFFFFFu)
        {
            const int32_t size = static_cast<int32_t>(sizes[i]);
            if (buffer->IsInUse() || buffer->GetSize() < size)
            {
                // A dispatch may still read it: the new values go to a new buffer.
                DataBufferGLES* fresh = BufferPoolGLES::Get()->AcquireBuffer(size, kDataBufferUsageConstant, false);
                // The old buffer is released only once a new one exists. If none can be had, the
                // map entry stays valid and this buffer is skipped, without being bound.
                if (fresh == nullptr)
                    continue;
                buffer->Release();
                buffer = fresh;
            }
            buffer->Upload(0, size, data + offsets[i]);
        }
        m_Functions->BindUniformBuffer(bindings[i], buffer->GetName());
        // Recorded at bind time, ahead of the dispatch, so that an update after it finds the
        // buffer in use and takes a new one.
        buffer->RecordRender();
    }
}

// ---- Programs and dispatch ------------------------------------------------------------------

ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    if (!HasCompute() || code == nullptr || codeSize == 0)
        return 0;
    // The text is shader data: it goes to the compiler as given, up to its size.
    const std::string source(reinterpret_cast<const char*>(code), codeSize);
    FunctionTableGLES& gl = *m_Functions;
    uint32_t shader = gl.CreateShader(5, source.c_str());
    if (!gl.CheckShader(shader))
        return 0;
    uint32_t program = gl.CreateProgram();
    gl.glAttachShader(program, shader);
    gl.LinkProgram(program);
    // GL keeps an attached shader alive until its program lets go of it, so it can be deleted
    // right after linking, whether or not that succeeded.
    gl.DeleteShader(shader);
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE)
    {
        ErrorString("ERROR: Unable to link compute shader!");
        gl.DeleteProgram(program);
        return 0;
    }
    uint32_t* holder = TALVO_NEW(uint32_t, kMemGfxDevice)(program);
    return reinterpret_cast<ComputeProgramHandle>(holder);
}

void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program == 0)
        return;
    uint32_t* holder = reinterpret_cast<uint32_t*>(program);
    // The GL program can be deleted only while the function table exists, but the holder is freed
    // either way. Setting the caller's handle to 0 makes a second call harmless.
    if (m_Functions != nullptr && *holder != 0)
        m_Functions->DeleteProgram(*holder);
    TALVO_DELETE(holder, kMemGfxDevice);
    program = 0;
}

namespace
{
ComputeValueParameter ToComputeValue(const GpuProgramParameters::ValueParameter& value)
{
    return ComputeValueParameter{value.nameID, value.dataType, value.index, value.arraySize, value.rows, value.columns};
}

int PrintedCount(int64_t count)
{
    // The message format takes int, so a 64-bit count is clamped instead of truncated: 3000000000
    // prints as 2147483647.
    return static_cast<int>(std::clamp<int64_t>(count, INT_MIN, INT_MAX));
}

template <class Entries>
ComputeResourceBinding* FindResourceByName(Entries& entries, int32_t nameID)
{
    for (ComputeResourceBinding& entry : entries)
    {
        if (entry.nameID == nameID)
            return &entry;
    }
    return nullptr;
}

} // namespace

// Reflects a linked program into the caller's lists. Without the update flag the resource lists
// are rebuilt; with it, existing entries get new bind points and new resources are not added,
// except for constant buffers, which are rebuilt in both cases. Reflected values are appended to
// values without clearing it.
void GfxDeviceGLES::QueryComputeProgramResources(ComputeProgramHandle program, ComputeProgramResources& resources,
                                                 std::vector<ComputeConstantBufferLayout>& layouts,
                                                 std::vector<ComputeValueParameter>& values, uint32_t flags)
{
    if (!HasCompute() || program == 0 || *reinterpret_cast<const uint32_t*>(program) == 0)
        return;
    const bool update = (flags & kComputeResourcesUpdate) != 0;
    if (!update)
    {
        resources.textures.clear();
        resources.samplers.clear();
        resources.buffers.clear();
        resources.images.clear();
    }
    resources.constantBuffers.clear();

    const uint32_t name = *reinterpret_cast<const uint32_t*>(program);
    BindProgram(name, false, 0);
    GpuProgramParameters params;
    std::vector<GlslImageBindingGLES> images;
    ReflectGlslProgramParameters(*m_Functions, name, params, images);

    for (const GpuProgramParameters::ValueParameter& value : params.GetValueParams())
        values.push_back(ToComputeValue(value));

    const dynamic_array<GpuProgramParameters::ConstantBuffer>& constantBuffers = params.GetConstantBuffers();
    for (size_t i = 0; i < constantBuffers.size(); ++i)
    {
        const GpuProgramParameters::ConstantBuffer& buffer = constantBuffers[i];
        std::vector<ComputeConstantBufferLayout>::iterator layout =
            std::find_if(layouts.begin(), layouts.end(),
                         [&](const ComputeConstantBufferLayout& known) { return known.nameID == buffer.nameID; });
        // The iterator is taken from insert because growing the vector can invalidate the old one.
        // Layouts are shared by name across calls: members are filled in while the list is empty,
        // and a later program with the same block leaves them as they are.
        if (layout == layouts.end())
            layout = layouts.insert(layouts.end(), ComputeConstantBufferLayout{buffer.nameID, buffer.size, {}});
        if (layout->members.empty())
        {
            for (const GpuProgramParameters::ValueParameter& member : buffer.values)
                layout->members.push_back(ToComputeValue(member));
        }
        // Block i reads binding point i (reflection binds it so).
        resources.constantBuffers.push_back(ComputeResourceBinding{buffer.nameID, -1, static_cast<int32_t>(i)});
    }

    for (const GpuProgramParameters::BufferParameter& buffer : params.GetBufferParams())
    {
        if (buffer.binding < 0)
            continue; // a binding no block uses
        // A negative value1 means that the buffer has no counter. Both counter fields are then set
        // to -1, so a stale offset cannot survive an update.
        const bool hasCounter = buffer.value1 >= 0;
        const int32_t counterBinding = hasCounter ? buffer.value1 : -1;
        const int32_t counterOffset = hasCounter ? buffer.value2 : -1;
        if (!update)
        {
            resources.buffers.push_back(
                ComputeResourceBinding{buffer.nameID, -1, buffer.binding, counterBinding, counterOffset});
            continue;
        }
        // The caller may have filed this name under images, so that list is searched when buffers
        // has no match. A name found in neither is skipped.
        ComputeResourceBinding* entry = FindResourceByName(resources.buffers, buffer.nameID);
        if (entry == nullptr)
            entry = FindResourceByName(resources.images, buffer.nameID);
        if (entry != nullptr)
        {
            entry->bindPoint = buffer.binding;
            entry->counterBinding = counterBinding;
            entry->counterOffset = counterOffset;
        }
    }

    const dynamic_array<GpuProgramParameters::TextureParameter>& textures = params.GetTextureParams();
    if (!update)
    {
        for (const GpuProgramParameters::TextureParameter& texture : textures)
        {
            resources.textures.push_back(ComputeResourceBinding{texture.nameID, -1, texture.unit});
            // One sampler entry is added per texture, so the two lists match index by index. The
            // update path depends on this when it addresses the sampler by the texture's index.
            resources.samplers.push_back(ComputeSamplerSetting{4, 0});
        }
    }
    else
    {
        // The record is the caller's: its sampler list may be shorter than its texture list.
        for (size_t i = resources.textures.size(); i-- > 0;)
        {
            ComputeResourceBinding& entry = resources.textures[i];
            const GpuProgramParameters::TextureParameter* reflected = nullptr;
            for (const GpuProgramParameters::TextureParameter& texture : textures)
            {
                if (texture.nameID == entry.nameID)
                {
                    reflected = &texture;
                    break;
                }
            }
            if (reflected != nullptr)
            {
                // Only the low 16 bits hold the unit, and the high half is preserved: 0x00030001
                // with a new unit of 5 becomes 0x00030005.
                entry.bindPoint = static_cast<int32_t>((static_cast<uint32_t>(entry.bindPoint) & 0xFFFF0000u) |
                                                       (static_cast<uint32_t>(reflected->unit) & 0xFFFFu));
                if (i < resources.samplers.size())
                    resources.samplers[i].unit = reflected->unit;
                continue;
            }
            // The program no longer has this texture. Its sampler is erased with it, otherwise all
            // later samplers would belong to the wrong textures.
            resources.textures.erase(resources.textures.begin() + static_cast<std::ptrdiff_t>(i));
            if (i < resources.samplers.size())
                resources.samplers.erase(resources.samplers.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    for (const GlslImageBindingGLES& image : images)
    {
        if (!update)
        {
            resources.images.push_back(ComputeResourceBinding{image.nameID, -1, image.unit});
            continue;
        }
        if (ComputeResourceBinding* entry = FindResourceByName(resources.images, image.nameID))
            entry->bindPoint = image.unit;
    }
}

// Sets one uniform, or an array of them, directly on the program, without binding it. The data
// must contain at least as many 4-byte elements as the parameter describes.
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle program, const ComputeValueParameter& parameter,
                                      const void* data, size_t size)
{
    if (!HasCompute() || program == 0 || *reinterpret_cast<const uint32_t*>(program) == 0 || data == nullptr)
        return;
    // Computed in 64 bits so that large dimensions do not overflow. Two 4x4 matrices expect 32
    // elements: 100 bytes give 25 and are refused, while 130 bytes round down to 32 and pass.
    const int64_t expected = static_cast<int64_t>(parameter.columns) * parameter.rows * parameter.arraySize;
    const int64_t given = static_cast<int64_t>(size / 4);
    if (given > expected)
    {
        WarningString(FormatString("ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. "
                             "The excess data is being discarded.",
                             PrintedCount(given), PrintedCount(expected)));
    }
    else if (given < expected)
    {
        // GL would read the full expected amount, past the end of the caller's data, so a short
        // upload is refused. Excess data needs no trimming, because the count passed to GL comes
        // from the parameter.
        ErrorString(FormatString("ComputeShader: Trying to set uniform with %i elements whereas %i were expected. "
                           "Could not set uniform.",
                           PrintedCount(given), PrintedCount(expected)));
        return;
    }
    // GL has setters for 1 to 4 columns and rows; a float column of several rows has none.
    const int32_t columns = parameter.columns;
    const int32_t rows = parameter.rows;
    if (columns < 1 || columns > 4 || rows < 1 || rows > 4 || parameter.arraySize < 1)
        return;
    FunctionTableGLES& gl = *m_Functions;
    const GLuint name = *reinterpret_cast<const uint32_t*>(program);
    const GLint location = parameter.location;
    const GLsizei count = parameter.arraySize;
    const GLfloat* floats = static_cast<const GLfloat*>(data);
    const GLint* ints = static_cast<const GLint*>(data);
    const GLuint* uints = static_cast<const GLuint*>(data);
    // Entry points the driver did not supply are null, and in that case the uniform is left unset.
    auto call = [](auto setter, auto... arguments) {
        if (setter != nullptr)
            setter(arguments...);
    };
    if (parameter.dataType == 0)
    {
        if (rows == 1)
        {
            const PFNGLPROGRAMUNIFORM1FVPROC setters[4] = {gl.glProgramUniform1fv, gl.glProgramUniform2fv,
                                                           gl.glProgramUniform3fv, gl.glProgramUniform4fv};
            call(setters[columns - 1], name, location, count, floats);
            return;
        }
        if (columns == 1)
            return;
        // Indexed by rows, then columns, from 2.
        const PFNGLPROGRAMUNIFORMMATRIX2FVPROC matrices[3][3] = {
            {gl.glProgramUniformMatrix2fv, gl.glProgramUniformMatrix2x3fv, gl.glProgramUniformMatrix2x4fv},
            {gl.glProgramUniformMatrix3x2fv, gl.glProgramUniformMatrix3fv, gl.glProgramUniformMatrix3x4fv},
            {gl.glProgramUniformMatrix4x2fv, gl.glProgramUniformMatrix4x3fv, gl.glProgramUniformMatrix4fv}};
        // GL names a matrix by columns and then rows, so each row of the parameter is passed as a
        // GL column, with no transposition. Three rows and four columns select matrices[1][2], the
        // 3x4 setter.
        call(matrices[rows - 2][columns - 2], name, location, count, static_cast<GLboolean>(GL_FALSE), floats);
    }
    else if (parameter.dataType == 1)
    {
        const PFNGLPROGRAMUNIFORM1IVPROC setters[4] = {gl.glProgramUniform1iv, gl.glProgramUniform2iv,
                                                       gl.glProgramUniform3iv, gl.glProgramUniform4iv};
        call(setters[columns - 1], name, location, count, ints);
    }
    else
    {
        const PFNGLPROGRAMUNIFORM1UIVPROC setters[4] = {gl.glProgramUniform1uiv, gl.glProgramUniform2uiv,
                                                        gl.glProgramUniform3uiv, gl.glProgramUniform4uiv};
        call(setters[columns - 1], name, location, count, uints);
    }
}

// Binds what the next dispatch reads and writes. Barriers are only marked here, so this has to run
// before DispatchComputeProgram, which flushes them.
void GfxDeviceGLES::UpdateComputeResources(const ComputeResources& resources)
{
    if (!HasCompute())
        return;
    for (int32_t i = 0; i < resources.textureCount && resources.textures != nullptr; ++i)
    {
        const ComputeTextureResource& texture = resources.textures[i];
        const TextureRecordGLES* record = texture.texture.IsValid() ? FindTextureRecordGLES(texture.texture) : nullptr;
        if (record == nullptr)
            continue;
        // The texture was written as an image after the last fetch barrier, so sampling it needs a
        // new one.
        if (record->lastRandomWrite > m_State.barrierTimes[kBarrierTextureFetch])
            m_State.pendingBarriers |= 1u << kBarrierTextureFetch;
        BindTexture(record->name, texture.dimension, texture.unit, texture.samplerMode);
    }
    for (int32_t i = 0; i < resources.bufferCount && resources.buffers != nullptr; ++i)
    {
        const ComputeBufferResource& buffer = resources.buffers[i];
        BindComputeBuffer(buffer.buffer, buffer.binding, buffer.counter, false, true, false);
    }
    for (int32_t i = 0; i < resources.randomWriteCount && resources.randomWrites != nullptr; ++i)
    {
        const ComputeRandomWriteResource& target = resources.randomWrites[i];
        // The sign bit of binding tells the kinds apart: 0 or more is a storage buffer, negative
        // is an image whose unit is in the remaining 31 bits. 0x80000003 is image unit 3.
        if (target.binding >= 0)
            BindComputeBuffer(target.buffer, target.binding, target.counter, false, true, true);
        else
            BindImageTexture(target.texture, static_cast<int32_t>(static_cast<uint32_t>(target.binding) & 0x7FFFFFFFu));
    }
}

void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, int32_t x, int32_t y, int32_t z)
{
    // A program that failed to build is never dispatched.
    if (!HasCompute() || program == 0 || *reinterpret_cast<const uint32_t*>(program) == 0)
        return;
    BindProgram(*reinterpret_cast<const uint32_t*>(program), false, 0);
    // The flush mask is switched to the dispatch set for this one flush and then returned to the
    // draw set, so that draws that follow are not handled with the dispatch barriers.
    m_State.barrierFlushMask = GLESDeviceState::kDispatchBarrierMask;
    const uint64_t clock = m_State.barrierClock;
    FlushPendingBarriers();
    // The kernel's writes were marked at the next clock value: the clock moves past them
    // even when nothing was pending, so one barrier after the kernel covers them.
    if (m_State.barrierClock == clock)
        ++m_State.barrierClock;
    m_State.barrierFlushMask = GLESDeviceState::kDrawBarrierMask;
    // Negative group counts become 0, since the cast to unsigned would turn -1 into an enormous
    // dispatch.
    m_Functions->glDispatchCompute(static_cast<GLuint>(std::max(x, 0)), static_cast<GLuint>(std::max(y, 0)),
                                   static_cast<GLuint>(std::max(z, 0)));
}

void GfxDeviceGLES::DrawProceduralIndirect(PrimitiveTopology topology, ComputeBufferID bufferID, uint32_t argsOffset)
{
    ComputeBufferGLES* record = HasCompute() ? FindComputeBufferRecord(bufferID) : nullptr;
    // Four uint32 arguments must lie inside the buffer.
    if (record == nullptr || record->data == nullptr || static_cast<uint64_t>(argsOffset) + 16 > record->count * record->stride ||
        argsOffset % 4 != 0 || ConstantEnumTablesGLES::GetTopology(topology) == kInvalidGLEnum)
        return;
    // Both the pending bit and the mask must be set before PrepareDrawConstants, whose last step
    // flushes the barriers. Set any later, the draw could fetch its arguments before the kernel's
    // writes to them are visible.
    if (record->lastWrite > m_State.barrierTimes[kBarrierCommand])
        m_State.pendingBarriers |= 1u << kBarrierCommand;
    m_State.barrierFlushMask = GLESDeviceState::kIndirectDrawBarrierMask;
    PrepareDrawConstants();
    m_Functions->BindDrawIndirectBuffer(record->data->GetName());
    m_Functions->DrawArraysIndirect(topology, argsOffset);
    // Recorded so that SetComputeBufferData finds the buffer in use and leaves the arguments of
    // this draw intact.
    record->data->RecordRender();
}
