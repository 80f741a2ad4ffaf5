// The render thread's reader of the command stream. Every payload is walked by the one
// declaration (TALVO_GFX_COMMANDS); each command below only says what its items mean to
// the real device.
#include <algorithm>
#include <atomic>
#include <tuple>
#include <utility>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/AtomicWord128.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/GfxDevice/Threaded/GfxCallCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GPUSkinning.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"

namespace
{
// An item read whole: a word or a pointer (records: GfxRecordOf).
template <class T>
T Read(const uint8_t* bytes)
{
    // An item that is null reads as zero, so callers can read an absent word or pointer without a
    // test of their own. The copy also avoids relying on the alignment of the bytes in the stream.
    T value{};
    if (bytes != nullptr)
        std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <class T>
T* Pointer(const uint8_t* bytes)
{
    // Addresses travel as 64-bit words whatever the size of a pointer, and an absent item becomes
    // a null pointer.
    return reinterpret_cast<T*>(static_cast<uintptr_t>(Read<uint64_t>(bytes)));
}

// Commands name the client's proxies, while the device must be given its own buffers. Null is
// returned for a null proxy and also for one whose real slot is empty, so a result of null does
// not tell the two apart.
GfxBuffer* RealBuffer(GfxBuffer* proxy)
{
    return proxy != nullptr ? ThreadedBufferOf(proxy)->realBuffer : nullptr;
}

// Pointer items and records aligned to 8 (which hold pointers or 64-bit values).
bool CarriesPointers(const GfxCommandInfo& info)
{
    for (int32_t i = 0; i < info.itemCount; ++i)
    {
        // The answer comes from the declaration, not from the values of one command. A data item
        // with a flag counts even when that flag is clear, and a record aligned to 8 counts even
        // if it holds plain 64-bit numbers, which is why Execute has to except
        // ApplyShaderProperties by name.
        const GfxItem& item = info.items[i];
        if (item.kind == GfxItemKind::kPointer || item.kind == GfxItemKind::kStageValues ||
            (item.kind == GfxItemKind::kData && item.flag.item >= 0) ||
            ((item.kind == GfxItemKind::kRecord || item.kind == GfxItemKind::kBlock) && item.aligned8))
            return true;
    }
    return false;
}

// A name as the writer sends it, ended by its NUL inside its length; null for anything else.
const char* Name(const uint8_t* text, uint32_t size)
{
    // The search stays within the given size, so the result can be used as a C string without
    // reading past the item. The bytes "ab" and a NUL pass with size 3, but with size 2 the NUL
    // lies outside and the answer is null.
    return text != nullptr && size != 0 && std::memchr(text, 0, size) != nullptr ? reinterpret_cast<const char*>(text)
                                                                                  : nullptr;
}

} // namespace

// The reservations of one command on the worker's reader: fields in place; a block read
// in place is published first; a streamed block lands in the worker's scratch.
class GfxDeviceReplay
{
public:
    GfxDeviceReplay(GfxDeviceWorker& worker, ThreadedRingBuffer& buffer)
        : m_Worker(worker), m_Buffer(buffer), m_Reader(buffer)
    {
        // Depth is sampled when the object is built, and ExecuteDeviceCommand builds one per
        // command, so a list pushed or popped by one command is seen by the next.
        m_Reader.SetInsideList(worker.m_Depth > 0);
    }

    const void* Take(uint32_t size, uint32_t alignment)
    {
        const void* bytes = m_Reader.Take(size, alignment);
        // Fields before a data block are given back to the writer with the block's
        // publication (or the streaming's): they are kept here.
        if (bytes == nullptr || !m_CopiesFields || m_Kept + size > sizeof(m_Fields))
            return bytes;
        // Offsets advance in multiples of 8, so a kept record stays aligned for 64-bit members: 12
        // bytes move m_Kept by 16. As the array's 1024 bytes are a multiple of 8 too, the rounding
        // cannot carry m_Kept beyond its end: from 1016, a 5-byte field ends at 1021 and leaves
        // m_Kept at 1024.
        uint8_t* kept = m_Fields + m_Kept;
        std::memcpy(kept, bytes, size);
        m_Kept += (size + 7u) & ~7u;
        return kept;
    }
    const void* TakeBlock(uint32_t size)
    {
        // The fields before the block have been copied by Take, so their room can go back to the
        // writer, which may need it to go on writing the block.
        if (m_Buffer.GetMode() == ThreadedRingBuffer::kModeThreaded)
            m_Buffer.PublishReadPosition();
        return m_Reader.Take(size, 4);
    }
    bool Streams(uint32_t size) const { return m_Reader.Streams(size); }
    const void* StreamBlock(uint32_t size)
    {
        // A stream complete in memory (a list, a stream from outside) must still hold the
        // block: a size beyond the bytes left is refused before anything is allocated.
        const uint32_t end = m_Buffer.GetCurrentSize();
        // In threaded mode the block may not be written yet, so its size cannot be held against
        // the bytes present. The minimum keeps the unsigned subtraction from wrapping: with an end
        // of 100 and a cursor of 120 it gives 0 bytes left, not a huge number.
        if (m_Buffer.GetMode() != ThreadedRingBuffer::kModeThreaded &&
            size > end - std::min(m_Buffer.GetReadCursor(), end))
        {
            m_Reader.Fail();
            return nullptr;
        }
        // The scratch belongs to the worker and outlives this object. The next streamed block
        // overwrites it, so the returned pointer holds for the current command.
        dynamic_array<uint8_t>& scratch = m_Worker.m_Scratch;
        scratch.resize_uninitialized(size);
        if (!m_Reader.Stream(scratch.data(), size))
            return nullptr;
        // A block of size 0 needs an answer that is not null, because null is what this method
        // returns when the read failed.
        return size != 0 ? scratch.data() : kGfxSkippedBlock;
    }
    bool HasFailed() const { return m_Reader.HasFailed(); }
    GfxCommandReader& Reader() { return m_Reader; }

    void Execute();

private:
    // Gives the bytes read so far back to the writer. Items that still point into the stream must
    // not be used after it; in the other modes it does nothing.
    void Publish()
    {
        if (m_Buffer.GetMode() == ThreadedRingBuffer::kModeThreaded)
            m_Buffer.PublishReadPosition();
    }
    // Wakes the thread that waits for this command. Results have to be stored before the call,
    // since that thread may go on at once.
    void Reply() { m_Worker.m_ReplySemaphore.Signal(); }
    RenderSurfaceBase* Surface(const uint8_t* bytes) const { return m_Worker.RealSurfaceOf(Pointer<const void>(bytes)); }
    // A call whose command carries its arguments as they are, with the client's proxies
    // replaced by their real objects; a command that waits gets its reply.
    template <uint32_t kId, class Method>
    void ReplayCall(Method method, const GfxPayloadItems& payload)
    {
        GfxDevice& device = *m_Worker.m_Device;
        // A call without parameters expands to an empty argument list and never touches surfaceOf,
        // hence the attribute.
        [[maybe_unused]] const auto surfaceOf = [this](RenderSurfaceBase* surface) {
            return m_Worker.RealSurfaceOf(surface);
        };
        std::apply([&](auto&&... values) { (device.*method)(RealCallArgument(values, surfaceOf)...); },
                   GfxCallCommand<kId>::Wire::Read(payload.items));
        // Execute leaves publishing to this branch when a command waits. Publishing comes before
        // the reply, so the woken thread finds the read position already moved past its command.
        if constexpr (GfxCallCommand<kId>::kWaits)
        {
            Publish();
            Reply();
        }
    }

    // The stream can no longer be read: a list ends, any other stream stops the loop.
    void Abandon();
    void Replay(uint32_t id, const GfxPayloadItems& payload);
    void ReplayDynamicChunk();
    void ReplayDynamicDraw();
    void ReplayCallDisplayList();
    // Clearing alone would keep the capacity, so the storage is shrunk as well and a large texture
    // does not stay allocated in the worker. Call it after the device has used the data, since a
    // streamed item points into this memory.
    void FreeScratch()
    {
        m_Worker.m_Scratch.clear();
        m_Worker.m_Scratch.shrink_to_fit();
    }

    GfxDeviceWorker& m_Worker;
    ThreadedRingBuffer& m_Buffer;
    GfxCommandReader m_Reader;
    // False until Execute has looked up the command. Owned commands leave it false, so their
    // records are read in place and copied by their own methods.
    bool m_CopiesFields = false;
    // Bytes of m_Fields in use, a multiple of 8 at all times.
    uint32_t m_Kept = 0;
    alignas(16) uint8_t m_Fields[1024];
};

namespace
{
// Whether a command carries a data block or a streamed one (its fields are then kept).
bool CarriesBlocks(const GfxCommandInfo& info)
{
    for (int32_t i = 0; i < info.itemCount; ++i)
        if (info.items[i].kind == GfxItemKind::kData || info.items[i].kind == GfxItemKind::kStream)
            return true;
    return false;
}
} // namespace

void GfxDeviceReplay::Abandon()
{
    // The innermost list is the reader at m_Depth - 1; the depth is tested first because there is
    // no such entry at depth 0. If that list is the stream that failed, it alone is dropped and
    // the worker goes on; otherwise its loop is told to stop.
    if (m_Worker.m_Depth > 0 && &m_Buffer == m_Worker.m_Readers[m_Worker.m_Depth - 1])
        m_Worker.PopDisplayList();
    else
        m_Worker.m_Quit = true;
}

// Replays one command: reads the id, looks up its declaration, gathers the payload and hands it to
// Replay. Owned commands branch off to methods that read their payload themselves, because their
// data goes straight into a chunk or a list. Failing reads do not throw; the reader remembers
// them, and this method turns them into Abandon.
void GfxDeviceReplay::Execute()
{
    const uint32_t id = m_Reader.U32();
    if (m_Reader.HasFailed())
    {
        Abandon();
        return;
    }
    // Kept for the report of an unknown id, as the command before it is the likeliest clue to
    // where the stream went out of step. The global has to be read before the next line overwrites
    // it.
    const uint32_t previous = static_cast<uint32_t>(g_GfxLastCommand.load(std::memory_order_relaxed));
    g_GfxLastCommand.store(static_cast<int32_t>(id), std::memory_order_relaxed);
    const GfxCommandInfo& info = GetGfxCommandInfo(id);
    if (!info.declared)
    {
        m_Worker.HandleUnknownCommand(previous, id, m_Buffer);
        return;
    }
    if (info.owned)
    {
        if (!m_Worker.m_ReplaysPointers)
        {
            // Their payloads name objects of the writer; an untrusted stream stops here.
            Abandon();
            return;
        }
        if (id == kCmdDynamicVBOChunk)
            ReplayDynamicChunk();
        else if (id == kCmdDynamicVBODraw)
            ReplayDynamicDraw();
        else
            ReplayCallDisplayList();
        // The three methods above simply return when a read fails, so the outcome is collected
        // here.
        if (m_Reader.HasFailed())
            Abandon();
        return;
    }
    // The payload is walked before the decision to skip a command that carries pointers. Either
    // way the reader then stands on the next id, and a skipped command does not end the stream.
    GfxPayloadItems payload;
    // Fields are endangered only when a writer can reuse their room while this command is still
    // running, which takes both threaded mode and a block that publishes on the way.
    m_CopiesFields = m_Buffer.GetMode() == ThreadedRingBuffer::kModeThreaded && CarriesBlocks(info);
    if (!WalkGfxPayload(*this, info, &payload) || m_Reader.HasFailed())
    {
        // A repeated group beyond the fixed arrays, or a stream that ended inside the command.
        if (!m_Reader.HasFailed())
            ErrorString(FormatString(kReplayCountTooLargeError, static_cast<int32_t>(id),
                                     payload.items[0] != nullptr ? Read<uint32_t>(payload.items[0]) : 0u));
        Abandon();
        return;
    }
    // Streams from outside (the fuzz entry) replay only what carries no pointer; the
    // 8-byte item of ApplyShaderProperties is the size of the sheet that follows.
    if (!m_Worker.m_ReplaysPointers && id != kCmdApplyShaderProperties && CarriesPointers(info))
        return;
    Replay(id, payload);
    // A waiting command is left out because it must be published in step with its reply, as
    // ReplayCall does.
    if (info.publishes && !info.waits)
        Publish();
}

// Turns the walked items into a call on the real device. The index into the items follows the
// order of the command's declaration, so changing that order means changing the case here. In a
// command without blocks the items still point into the stream, so a case that publishes has to
// finish with them first. Proxies are replaced by real objects in local copies and the stream's
// bytes stay as written, which matters for display lists, as these can be replayed again.
void GfxDeviceReplay::Replay(uint32_t id, const GfxPayloadItems& payload)
{
    GfxDevice& device = *m_Worker.m_Device;
    const uint8_t* const* it = payload.items;
    // Items read whole: a word, a pointer, a record of the stream's own (GfxCommandRecords.h).
    auto word = [&](int i) { return Read<uint32_t>(it[i]); };
    auto signedWord = [&](int i) { return Read<int32_t>(it[i]); };
    auto wide = [&](int i) { return Read<uint64_t>(it[i]); };
    switch (id)
    {
    // The calls whose command carries their arguments as they are: from the list of calls.
#define TALVO_REPLAY_CALL_CASE(name, number, publishes, waits, form, parameters)                                   \
    case number:                                                                                                    \
        ReplayCall<number>(&GfxDevice::name, payload);                                                              \
        break;
// The included list expands to one case for each call that has a command with its plain arguments;
// the threadable calls expand to nothing. A number used twice would be a duplicate case and would
// not compile.
#define TALVO_GFX_CALL(result, name, qualifier, implementation, devices, client, command, parameters)              \
    TALVO_GFX_WHEN_COMMAND(TALVO_REPLAY_CALL_CASE, command, name, parameters)
#define TALVO_GFX_THREADABLE_CALL(result, name, qualifier, implementation, devices, parameters)
#include "Runtime/Graphics/GfxDeviceCalls.inc"
#undef TALVO_GFX_THREADABLE_CALL
#undef TALVO_GFX_CALL
#undef TALVO_REPLAY_CALL_CASE

    // The stream's own commands.
    case kCmdCreateBlendState:
    {
        // The command carries the entry's address alone, since the descriptor is in the entry
        // itself. The entry must therefore outlive the command, and its descriptor must not change
        // before the replay. The three cases below work the same way.
        ClientBlendState* entry = Pointer<ClientBlendState>(it[0]);
        entry->realState = device.CreateBlendState(entry->sourceState);
        break;
    }
    case kCmdCreateDepthState:
    {
        ClientDepthState* entry = Pointer<ClientDepthState>(it[0]);
        entry->realState = device.CreateDepthState(entry->sourceState);
        break;
    }
    case kCmdCreateStencilState:
    {
        ClientStencilState* entry = Pointer<ClientStencilState>(it[0]);
        entry->realState = device.CreateStencilState(entry->sourceState);
        break;
    }
    case kCmdCreateRasterState:
    {
        ClientRasterState* entry = Pointer<ClientRasterState>(it[0]);
        entry->realState = device.CreateRasterState(entry->sourceState);
        break;
    }
    case kCmdSetTextures:
    {
        const GfxTexturesHeader header = GfxRecordOf<GfxTexturesHeader>(it[0]);
        // A count of 0 or less gives an empty vector, and nothing is then copied from the item.
        std::vector<GfxTextureBinding> bindings(static_cast<size_t>(header.count > 0 ? header.count : 0));
        if (!bindings.empty())
            std::memcpy(bindings.data(), it[1], bindings.size() * sizeof(GfxTextureBinding));
        device.SetTextures(static_cast<ShaderType>(header.stage), header.count, bindings.data());
        break;
    }
    case kCmdApplyShaderProperties:
    {
        ShaderPropertySheet sheet(kMemTempAlloc);
        const uint64_t size = wide(0);
        // ReadFlat wants a pointer to non-const bytes, hence the cast. If the bytes are missing or
        // it refuses them, nothing is applied; the payload has been consumed already, so the
        // stream stays in step.
        if (it[1] != nullptr && sheet.ReadFlat(const_cast<uint8_t*>(it[1]), static_cast<size_t>(size)))
            device.ApplyShaderProperties(sheet);
        break;
    }
    case kCmdApplyShaderPropertiesCopy:
    {
        ShaderPropertySheet* sheet = Pointer<ShaderPropertySheet>(it[0]);
        if (sheet != nullptr)
        {
            device.ApplyShaderProperties(*sheet);
            // The reference that came with the command is dropped after the device has used the
            // sheet; the other way round, the sheet could be freed before the call.
            sheet->ThreadSharedObject::Release(kMemShader);
        }
        break;
    }
    case kCmdCreateGpuProgram:
    {
        const GfxCreateGpuProgramRecord record = GfxRecordOf<GfxCreateGpuProgramRecord>(it[0]);
        const char* source = GfxPointerOf<const char>(record.source);
        GpuProgramCreateOutput* output = GfxPointerOf<GpuProgramCreateOutput>(record.output);
        GpuProgram** slot = GfxPointerOf<GpuProgram*>(record.result);
        // One character more than the length, all zero at first, so the text ends in a NUL even if
        // the source has none: a length of 10 gives 11 characters. The source is read through a
        // pointer, so it has to stay in place until the reply.
        std::vector<char> text(static_cast<size_t>(record.length) + 1, '\0');
        if (source != nullptr && record.length != 0)
            std::memcpy(text.data(), source, record.length);
        GpuProgram* program = output != nullptr ? device.CreateGpuProgram(static_cast<int32_t>(record.programType),
                                                                          text.data(), *output)
                                                : nullptr;
        if (slot != nullptr)
            *slot = program;
        // The program pointer must be visible to the other thread before the reply wakes it. After
        // the reply that thread may go on, so output and slot must not be touched any more.
        AtomicWord::FullBarrier();
        Reply();
        Publish();
        break;
    }
    case kCmdSetShaders:
    {
        const GfxSetShadersRecord record = GfxRecordOf<GfxSetShadersRecord>(it[0]);
        GpuProgram* programs[kShaderTypeCount];
        const GpuProgramParameters* parameters[kShaderTypeCount];
        for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
        {
            programs[stage] = GfxPointerOf<GpuProgram>(record.programs[stage]);
            parameters[stage] = GfxPointerOf<const GpuProgramParameters>(record.parameters[stage]);
        }
        // SetShadersThreadable belongs to GfxThreadableDevice; for a device of another kind the
        // command has no effect. The stage values come from the payload walk, not from the record.
        if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(&device))
            threadable->SetShadersThreadable(programs, parameters, payload.stageValues);
        break;
    }
    case kCmdScheduleGeometryJobs:
    case kCmdScheduleDynamicVBOGeometryJobs:
    {
        // The requests name the client's buffers: the jobs map the real ones.
        const uint32_t count = word(1);
        std::vector<GeometryJobRequest> requests(count);
        if (count != 0)
            std::memcpy(requests.data(), it[2], count * sizeof(GeometryJobRequest));
        // Proxies are replaced in the copied requests, because the jobs run on the device's side
        // and know nothing of the client's buffers.
        for (GeometryJobRequest& request : requests)
        {
            request.vertexBuffer = RealBuffer(request.vertexBuffer);
            request.indexBuffer = RealBuffer(request.indexBuffer);
        }
        JobFunc job = Pointer<void>(it[0]) != nullptr ? reinterpret_cast<JobFunc>(wide(0)) : nullptr;
        if (id == kCmdScheduleGeometryJobs)
            device.ScheduleGeometryJobs(job, requests.data(), static_cast<int32_t>(count));
        else
        {
            // The handle is a local copy, so anything the device changes in it is gone when the
            // case ends.
            DynamicVBOChunkHandle handle = GfxRecordOf<DynamicVBOChunkHandle>(it[4]);
            device.ScheduleDynamicVBOGeometryJobs(job, requests.data(), static_cast<int32_t>(count),
                                                  static_cast<PrimitiveTopology>(signedWord(3)), &handle);
        }
        break;
    }
    case kCmdBeginDynamicBatching:
    {
        const GfxDynamicBatchRecord record = GfxRecordOf<GfxDynamicBatchRecord>(it[0]);
        // The record names the client's declaration. Its real one was filled by
        // kCmdGetVertexDeclaration, which the client writes when it first meets a layout, so that
        // command has to come earlier in the stream.
        const ThreadedVertexDeclaration* declaration = GfxPointerOf<ThreadedVertexDeclaration>(record.declaration);
        device.BeginDynamicBatching(record.bindings, record.availableChannels, record.stride,
                                    declaration != nullptr ? declaration->realDeclaration : nullptr,
                                    static_cast<int32_t>(record.maxVertices), static_cast<int32_t>(record.maxIndices),
                                    static_cast<PrimitiveTopology>(record.topology));
        break;
    }
    case kCmdDynamicBatchMesh:
    {
        const GfxDynamicBatchMeshRecord record = GfxRecordOf<GfxDynamicBatchMeshRecord>(it[0]);
        const VertexData* vertices = GfxPointerOf<const VertexData>(record.vertices);
        Matrix4x4f matrix;
        std::memcpy(matrix.GetPtr(), record.matrix, sizeof(record.matrix));
        if (vertices != nullptr)
            device.DynamicBatchMesh(matrix, *vertices, record.firstVertex, record.vertexCount,
                                    GfxPointerOf<const uint16_t>(record.indices), record.indexCount,
                                    record.transformType);
        break;
    }
    // The reference is dropped in stream order, after the commands written before this one have
    // used the data. The two cases below do the same and differ in the memory label.
    case kCmdReleaseSharedVertexData:
        if (ThreadSharedObject* data = Pointer<ThreadSharedObject>(it[0]))
            data->Release(kMemVertexData);
        break;
    case kCmdReleaseSharedTextureData:
        if (ThreadSharedObject* data = Pointer<ThreadSharedObject>(it[0]))
            data->Release(kMemTexture);
        break;
    case kCmdReleaseAsyncCommandHeader:
        if (ThreadSharedObject* data = Pointer<ThreadSharedObject>(it[0]))
            data->Release(kMemTempJobAlloc);
        break;
    case kCmdCreateGPUSkinPoseBuffer:
        if (ThreadedGPUSkinPoseBuffer* proxy = Pointer<ThreadedGPUSkinPoseBuffer>(it[0]))
            proxy->realPoseBuffer = device.CreateGPUSkinPoseBuffer();
        break;
    // The proxy is deleted here and not by the client, because commands written earlier still name
    // it and must be replayed first. The real object goes before the proxy, which holds the one
    // pointer to it. kCmdDeleteBuffer follows the same order.
    case kCmdDeleteGPUSkinPoseBuffer:
        if (ThreadedGPUSkinPoseBuffer* proxy = Pointer<ThreadedGPUSkinPoseBuffer>(it[0]))
        {
            if (proxy->realPoseBuffer != nullptr)
                device.DeleteGPUSkinPoseBuffer(proxy->realPoseBuffer);
            TALVO_DELETE(proxy, kMemGfxThread);
        }
        break;
    case kCmdUpdateSkinPoseBuffer:
    {
        ThreadedGPUSkinPoseBuffer* proxy = Pointer<ThreadedGPUSkinPoseBuffer>(it[0]);
        const int32_t count = signedWord(1);
        // TakeBlock asks for an alignment of 4 only, so the matrices are copied into a vector,
        // where they are aligned as the type needs.
        std::vector<Matrix4x4f> matrices(static_cast<size_t>(count > 0 ? count : 0));
        if (count > 0 && it[2] != nullptr)
            std::memcpy(static_cast<void*>(matrices.data()), it[2], matrices.size() * sizeof(Matrix4x4f));
        if (proxy != nullptr && proxy->realPoseBuffer != nullptr)
            device.UpdateSkinPoseBuffer(proxy->realPoseBuffer, matrices.data(), count);
        break;
    }
    case kCmdSkinMeshOnGPU:
    {
        const GfxSkinMeshRecord record = GfxRecordOf<GfxSkinMeshRecord>(it[0]);
        ThreadedGPUSkinPoseBuffer* pose = GfxPointerOf<ThreadedGPUSkinPoseBuffer>(record.pose);
        // Without a real pose buffer there is nothing to skin with, so the command is dropped
        // before any buffer is looked up.
        if (pose == nullptr || pose->realPoseBuffer == nullptr)
            break;
        GPUSkinningInfo info{};
        info.source.buffer = RealBuffer(GfxPointerOf<GfxBuffer>(record.sourceBuffer));
        info.source.stride = record.sourceStride;
        info.weightBuffer = static_cast<VertexBuffer*>(RealBuffer(GfxPointerOf<GfxBuffer>(record.weights)));
        info.destination = static_cast<VertexBuffer*>(RealBuffer(GfxPointerOf<GfxBuffer>(record.destination)));
        info.vertexCount = record.vertexCount;
        info.bonesPerVertex = record.bonesPerVertex;
        info.channelMask = record.channelMask;
        info.lastThisFrame = record.last != 0;
        device.SkinMeshOnGPU(info, pose->realPoseBuffer);
        break;
    }
    case kCmdCreateColorSurfacePlatform:
    case kCmdCreateDepthSurfacePlatform:
    {
        // The real surface must have been allocated by kCmdAllocRenderSurface earlier in the
        // stream; this step fills in its description and creates the platform part. The
        // description comes from the command, as the client may have changed the proxy since it
        // was written.
        ClientRenderSurface* proxy = Pointer<ClientRenderSurface>(it[0]);
        if (proxy == nullptr || proxy->realSurface == nullptr)
            break;
        // The description as it was when the command was written.
        std::memcpy(static_cast<void*>(proxy->realSurface), it[2], kGfxSurfaceDescriptionSize);
        const int32_t format = signedWord(1);
        const bool created = id == kCmdCreateColorSurfacePlatform
                                 ? device.CreateColorSurfacePlatform(proxy->realSurface, format)
                                 : device.CreateDepthSurfacePlatform(proxy->realSurface, format);
        if (!created)
        {
            // The client learns of a failed creation from the flags, not from a reply.
            proxy->realSurface->flags |= 0x40;
            proxy->flags |= 0x40;
        }
        break;
    }
    case kCmdDestroyRenderSurfacePlatform:
        if (RenderSurfaceBase* surface = Surface(it[0]))
            device.DestroyRenderSurfacePlatform(surface);
        break;
    case kCmdDiscardContents:
        if (RenderSurfaceBase* surface = Surface(it[0]))
            device.DiscardContents(surface);
        break;
    case kCmdSetRenderTargets:
    {
        RenderTargetSetup setup = GfxRecordOf<RenderTargetSetup>(it[0]);
        // The count is clamped to the size of the color array, so the loop stays inside it: -1
        // gives 0 and anything above kMaxColorSurfaces gives that maximum.
        const int32_t count =
            setup.colorCount < 0 ? 0 : std::min(setup.colorCount, static_cast<int32_t>(RenderTargetSetup::kMaxColorSurfaces));
        for (int32_t i = 0; i < count; ++i)
        {
            RenderSurfaceBase* real = m_Worker.RealSurfaceOf(setup.color[i]);
            // A target with no real surface stands for the device's own back buffer, and the same
            // goes for the depth surface below.
            setup.color[i] = real != nullptr ? real : device.GetBackBufferColorSurface();
        }
        RenderSurfaceBase* depth = m_Worker.RealSurfaceOf(setup.depth);
        setup.depth = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
        device.SetRenderTargets(setup);
        break;
    }
    case kCmdUploadTexture2D:
    {
        const GfxUploadTexture2DRecord r = GfxRecordOf<GfxUploadTexture2DRecord>(it[0]);
        // Bit 0 of the upload flags says what the item is: when set, it holds the address of the
        // pixels; when clear, it is the pixels themselves. The cube and 3D uploads follow the same
        // rule.
        const uint8_t* data = (r.uploadFlags & 1) != 0 ? Pointer<const uint8_t>(it[1]) : it[1];
        device.UploadTexture2D(TextureID(r.texture), static_cast<TextureDimension>(r.dimension), data, r.dataSize,
                               r.width, r.height, r.format, r.mipCount, r.uploadFlags, r.usageMode, r.colorSpace);
        // The device must be done with the data by now, since publishing lets the writer reuse the
        // stream's room and FreeScratch releases a streamed copy. The other uploads keep this
        // order.
        Publish();
        FreeScratch();
        break;
    }
    case kCmdUploadTextureSubData2D:
    {
        const GfxUploadTextureSubDataRecord r = GfxRecordOf<GfxUploadTextureSubDataRecord>(it[0]);
        device.UploadTextureSubData2D(TextureID(r.texture), it[1], r.dataSize, r.mipLevel, r.x, r.y, r.width,
                                      r.height, r.format, r.colorSpace);
        Publish();
        FreeScratch();
        break;
    }
    case kCmdUploadTextureCube:
    {
        const GfxUploadTextureCubeRecord r = GfxRecordOf<GfxUploadTextureCubeRecord>(it[0]);
        const uint8_t* data = (r.uploadFlags & 1) != 0 ? Pointer<const uint8_t>(it[1]) : it[1];
        device.UploadTextureCube(TextureID(r.texture), data, r.dataSize, r.faceDataSize, r.size, r.format,
                                 r.mipCount, r.uploadFlags, r.colorSpace);
        Publish();
        FreeScratch();
        break;
    }
    case kCmdUploadTexture3D:
    {
        const GfxUploadTexture3DRecord r = GfxRecordOf<GfxUploadTexture3DRecord>(it[0]);
        const uint8_t* data = (r.uploadFlags & 1) != 0 ? Pointer<const uint8_t>(it[1]) : it[1];
        device.UploadTexture3D(TextureID(r.texture), data, r.dataSize, r.width, r.height, r.depth, r.format,
                               r.mipCount, r.uploadFlags);
        Publish();
        FreeScratch();
        break;
    }
    case kCmdCreateSparseTexture:
    {
        const GfxSparseTextureRecord r = GfxRecordOf<GfxSparseTextureRecord>(it[0]);
        const SparseTextureInfo info =
            device.CreateSparseTexture(TextureID(r.texture), r.width, r.height, r.format, r.mipCount, r.colorSpace);
        // The slot is filled before the reply, since the waiting thread may read it as soon as it
        // wakes.
        if (SparseTextureInfo* slot = GfxPointerOf<SparseTextureInfo>(r.result))
            *slot = info;
        Publish();
        Reply();
        break;
    }
    case kCmdUploadSparseTextureTile:
    {
        const GfxSparseTileRecord r = GfxRecordOf<GfxSparseTileRecord>(it[0]);
        device.UploadSparseTextureTile(TextureID(r.texture), r.tileX, r.tileY, r.mip, it[1], r.dataSize, r.rowPitch);
        Publish();
        FreeScratch();
        break;
    }
    case kCmdPresent:
    {
        const GfxPresentHeader header = GfxRecordOf<GfxPresentHeader>(it[0]);
        device.Present();
        // The semaphore is signalled before the frame number is stored, so a thread woken by it
        // may still read the number of an earlier frame. The release store lets a thread that
        // loads the new number with acquire see what was done up to this present.
        if (header.signal != 0)
            m_Worker.m_PresentSemaphore.Signal();
        AtomicWord::FullBarrier();
        m_Worker.m_LastPresentedFrame.store(header.frame, std::memory_order_release);
        break;
    }
    case kCmdHandleInvalidState:
    {
        const bool result = device.HandleInvalidState();
        if (bool* slot = Pointer<bool>(it[0]))
            *slot = result;
        Reply();
        break;
    }
    case kCmdInsertCPUFence:
        // The counter goes up before the semaphore is signalled, so a woken thread finds its fence
        // counted. Publishing first means that the room of all commands up to the fence is free by
        // then.
        Publish();
        m_Worker.m_CompletedFence.fetch_add(1, std::memory_order_acq_rel);
        m_Worker.m_FenceSemaphore.Signal();
        break;
    case kCmdImmediateBegin:
    {
        const GfxImmediateBeginHeader header = GfxRecordOf<GfxImmediateBeginHeader>(it[0]);
        const VertexChannelBindings bindings = GfxRecordOf<VertexChannelBindings>(it[1]);
        // Absent bindings reach the device as null, not as an empty record, so it can tell the two
        // apart.
        device.ImmediateBegin(static_cast<PrimitiveTopology>(header.topology), it[1] != nullptr ? &bindings : nullptr);
        break;
    }
    case kCmdCaptureScreenshot:
    {
        const GfxScreenshotRecord r = GfxRecordOf<GfxScreenshotRecord>(it[0]);
        const bool result =
            device.CaptureScreenshot(r.left, r.bottom, r.width, r.height, GfxPointerOf<uint8_t>(r.pixels));
        if (uint8_t* slot = GfxPointerOf<uint8_t>(r.reply))
            *slot = result ? 1 : 0;
        Publish();
        Reply();
        break;
    }
    case kCmdReadbackImage:
    {
        const GfxReadbackRecord r = GfxRecordOf<GfxReadbackRecord>(it[0]);
        ImageReference* image = GfxPointerOf<ImageReference>(r.image);
        // A missing image counts as a failed readback. The reply below is still given, as the
        // waiting thread would otherwise never wake.
        const bool result = image != nullptr &&
                            device.ReadbackImage(*image, r.left, r.bottom, r.width, r.height, r.destX, r.destY);
        if (uint8_t* slot = GfxPointerOf<uint8_t>(r.reply))
            *slot = result ? 1 : 0;
        Reply();
        break;
    }
    case kCmdCopyTargetIntoRenderTexture:
    {
        const GfxCopyTargetRecord r = GfxRecordOf<GfxCopyTargetRecord>(it[0]);
        device.CopyTargetIntoRenderTexture(m_Worker.RealSurfaceOf(GfxPointerOf<const void>(r.surface)), r.x, r.y,
                                           r.width, r.height);
        break;
    }
    case kCmdBeginFrameStats:
        device.BeginFrameStats();
        // The wait time is cleared at the start of the frame, so the amount subtracted at its end
        // covers this frame alone. With 16 ms measured and 6 ms of waiting, 10 ms are left as
        // rendering.
        m_Buffer.ResetReaderWaitTime();
        break;
    case kCmdEndFrameStats:
        // Time spent waiting for the main thread's commands is not rendering.
        device.EndFrameStats();
        device.GetFrameStats().SubtractRenderingTime(m_Buffer.GetReaderWaitTime());
        break;
    case kCmdSynchronizeStats:
    {
        // The whole record is copied under the mutex, so a thread that takes the same lock cannot
        // see half of an old and half of a new one.
        Mutex::AutoLock lock(m_Worker.m_StatsMutex);
        m_Worker.m_Stats = device.GetFrameStats();
        break;
    }
    case kCmdQuit:
        m_Worker.m_Quit = true;
        Publish();
        Reply();
        break;
    case kCmdCreateIndexBuffer:
    case kCmdCreateVertexBuffer:
        // The casts give both branches of the conditional the same type, since the two creating
        // calls return different buffer classes.
        if (GfxBuffer* proxy = Pointer<GfxBuffer>(it[0]))
            ThreadedBufferOf(proxy)->realBuffer = id == kCmdCreateIndexBuffer
                                                      ? static_cast<GfxBuffer*>(device.CreateIndexBuffer())
                                                      : static_cast<GfxBuffer*>(device.CreateVertexBuffer());
        break;
    case kCmdDeleteBuffer:
        if (GfxBuffer* proxy = Pointer<GfxBuffer>(it[0]))
        {
            if (GfxBuffer* real = RealBuffer(proxy))
                device.DeleteBuffer(real);
            TALVO_DELETE(proxy, kMemGfxThread);
        }
        break;
    case kCmdUpdateBuffer:
    {
        const GfxUpdateBufferRecord r = GfxRecordOf<GfxUpdateBufferRecord>(it[0]);
        GfxBuffer* proxy = GfxPointerOf<GfxBuffer>(r.buffer);
        // There are three forms: no data at all, which passes null and just sets the size; an
        // address held in the item when bit 0 of the flags is set; or the bytes themselves.
        const void* data = r.hasData == 0 ? nullptr : (r.flags & 1) != 0 ? Pointer<const void>(it[1]) : it[1];
        if (proxy == nullptr)
            break;
        ThreadedBuffer& buffer = *ThreadedBufferOf(proxy);
        // This is the size as of this point in the stream. The client's own size may be ahead of
        // it, because later updates can still be waiting, so kCmdEndBufferWrite checks against
        // this one. It is noted even when there is no real buffer.
        buffer.replayedSize = r.size;
        if (buffer.realBuffer != nullptr)
            device.UpdateBuffer(buffer.realBuffer, static_cast<int32_t>(r.usage), static_cast<int32_t>(r.mode),
                                static_cast<size_t>(r.size), data, r.flags);
        break;
    }
    case kCmdEndBufferWrite:
    {
        const GfxEndBufferWriteRecord r = GfxRecordOf<GfxEndBufferWriteRecord>(it[0]);
        GfxBuffer* proxy = GfxPointerOf<GfxBuffer>(r.buffer);
        if (proxy == nullptr)
            break;
        ThreadedBuffer& buffer = *ThreadedBufferOf(proxy);
        const uint64_t capacity = buffer.replayedSize;
        // Offset and size are each tested alone first, so a huge value cannot slip through by
        // wrapping the sum. With a capacity of 256, offset 192 and size 64 end exactly at 256 and
        // pass, while offset 200 ends at 264 and is refused.
        if (r.offset > capacity || r.size > capacity || r.offset + r.size > capacity)
        {
            ErrorString(kIllegalBufferWriteMessage);
            break;
        }
        if (buffer.realBuffer == nullptr)
            break;
        void* memory =
            device.BeginBufferWrite(buffer.realBuffer, static_cast<size_t>(r.offset), static_cast<size_t>(r.size));
        // A write that the device did not open must not be closed either. An opened one is closed
        // below even when there are no bytes to copy.
        if (memory == nullptr)
            break;
        if (it[1] != nullptr && r.size != 0)
            std::memcpy(memory, it[1], static_cast<size_t>(r.size));
        device.EndBufferWrite(buffer.realBuffer, static_cast<size_t>(r.size));
        break;
    }
    case kCmdGetVertexDeclaration:
        if (ThreadedVertexDeclaration* declaration = Pointer<ThreadedVertexDeclaration>(it[0]))
            declaration->realDeclaration = device.GetVertexDeclaration(reinterpret_cast<const ChannelInfo*>(it[1]));
        break;
    case kCmdDrawBuffers:
    {
        const GfxDrawBuffersRecord r = GfxRecordOf<GfxDrawBuffersRecord>(it[0]);
        const ThreadedVertexDeclaration* declaration = GfxPointerOf<ThreadedVertexDeclaration>(r.declaration);
        std::vector<VertexStreamSource> streams(static_cast<size_t>(r.streamCount > 0 ? r.streamCount : 0));
        for (size_t i = 0; i < streams.size(); ++i)
        {
            // Each record names a proxy, so the sources are converted one by one, while the ranges
            // below hold nothing to translate and are copied as a block.
            const GfxDrawStreamRecord stream = GfxRecordOf<GfxDrawStreamRecord>(it[1] + i * sizeof(GfxDrawStreamRecord));
            streams[i] = VertexStreamSource{RealBuffer(GfxPointerOf<GfxBuffer>(stream.buffer)),
                                            static_cast<int32_t>(stream.stride)};
        }
        std::vector<DrawBuffersRange> ranges(static_cast<size_t>(r.rangeCount > 0 ? r.rangeCount : 0));
        if (!ranges.empty())
            std::memcpy(static_cast<void*>(ranges.data()), it[2], ranges.size() * sizeof(DrawBuffersRange));
        device.DrawBuffers(RealBuffer(GfxPointerOf<GfxBuffer>(r.indexBuffer)), streams.data(), r.streamCount,
                           ranges.data(), r.rangeCount, declaration != nullptr ? declaration->realDeclaration : nullptr,
                           r.bindings);
        break;
    }
    // This is a list's regular end. Abandon pops in the same way when a list can no longer be
    // read.
    case kCmdEndDisplayList: m_Worker.PopDisplayList(); break;
    case kCmdAllocRenderSurface:
        // Only the low byte of the word counts as the flag: 0x01 reads as true and 0x100 as false.
        if (ClientRenderSurface* proxy = Pointer<ClientRenderSurface>(it[0]))
            proxy->realSurface = device.AllocRenderSurface((word(1) & 0xFF) != 0);
        break;
    case kCmdCopyRenderSurfaceDesc:
    {
        RenderSurfaceBase* to = Surface(it[0]);
        RenderSurfaceBase* from = Surface(it[1]);
        if (to != nullptr && from != nullptr)
            device.CopyRenderSurfaceDesc(to, from);
        break;
    }
    case kCmdDeallocRenderSurface:
        if (ClientRenderSurface* proxy = Pointer<ClientRenderSurface>(it[0]))
        {
            // The platform part has its own command, kCmdDestroyRenderSurfacePlatform; this one
            // gives back the memory of both records. The proxy is freed under kMemGfxDevice and
            // not deleted like the buffer proxies, which has to match the way it was allocated.
            if (proxy->realSurface != nullptr)
                device.DeallocRenderSurface(proxy->realSurface);
            TALVO_FREE(kMemGfxDevice, proxy);
        }
        break;
    case kCmdAcquireOwnership:
        // The flag is set after the device has really changed hands, and the reply comes last, so
        // the waiting thread finds the change complete. Releasing runs in the same order.
        device.AcquireDeviceThreadOwnership();
        SetRealGfxDeviceThreadOwner();
        m_Worker.m_OwnsDevice.store(true, std::memory_order_release);
        Reply();
        break;
    case kCmdReleaseOwnership:
        device.ReleaseDeviceThreadOwnership();
        m_Worker.m_OwnsDevice.store(false, std::memory_order_release);
        Publish();
        Reply();
        break;
    case kCmdSetComputeBufferData:
        device.SetComputeBufferData(static_cast<ComputeBufferID>(word(0)), it[2], static_cast<size_t>(wide(1)));
        break;
    case kCmdGetComputeBufferData:
        // The item holds the address of the destination, not data. The device fills it before the
        // reply, so that memory must stay valid while the caller waits.
        device.GetComputeBufferData(static_cast<ComputeBufferID>(word(0)), Pointer<void>(it[2]),
                                    static_cast<size_t>(wide(1)));
        Publish();
        Reply();
        break;
    case kCmdCreateComputeProgram:
        // The client holds the cell as its handle, and later commands reach the real program
        // through it. Replay order makes sure that it is filled before they read it.
        if (ComputeProgramCell* cell = Pointer<ComputeProgramCell>(it[0]))
            cell->realProgram = device.CreateComputeProgram(it[2], static_cast<size_t>(wide(1)));
        break;
    case kCmdDestroyComputeProgram:
        if (ComputeProgramCell* cell = Pointer<ComputeProgramCell>(it[0]))
        {
            // A real program of 0 means that none was created. The cell is deleted in either case,
            // as this is the last command to use it.
            if (cell->realProgram != 0)
                device.DestroyComputeProgram(cell->realProgram);
            TALVO_DELETE(cell, kMemGfxThread);
        }
        break;
    case kCmdQueryComputeProgramResources:
    {
        const GfxQueryComputeRecord r = GfxRecordOf<GfxQueryComputeRecord>(it[0]);
        ComputeProgramCell* cell = GfxPointerOf<ComputeProgramCell>(r.cell);
        ComputeProgramResources* resources = GfxPointerOf<ComputeProgramResources>(r.resources);
        auto* layouts = GfxPointerOf<std::vector<ComputeConstantBufferLayout>>(r.layouts);
        auto* values = GfxPointerOf<std::vector<ComputeValueParameter>>(r.values);
        // The query needs all four objects. If one is missing it is left out, but the reply is
        // still sent, so the client does not wait for ever.
        if (cell != nullptr && resources != nullptr && layouts != nullptr && values != nullptr)
            device.QueryComputeProgramResources(cell->realProgram, *resources, *layouts, *values,
                                                static_cast<uint8_t>(r.flags));
        Reply();
        break;
    }
    case kCmdCreateComputeConstantBuffers:
    {
        const int32_t count = payload.repeatCount;
        // The arrays have room for kGfxMaxRepeats entries; Execute turns away a command whose
        // repeated group is larger. The sizes come from the cells and not from the stream: cells
        // of 16, 64 and 256 bytes give sizes {16, 64, 256}, and handle 1 then goes back into the
        // cell that asked for 64. A null cell asks for 0 bytes.
        uint32_t sizes[kGfxMaxRepeats] = {};
        ComputeBufferID handles[kGfxMaxRepeats] = {};
        ConstantBufferCell* cells[kGfxMaxRepeats] = {};
        for (int32_t i = 0; i < count; ++i)
        {
            cells[i] = Pointer<ConstantBufferCell>(payload.repeats[i]);
            sizes[i] = cells[i] != nullptr ? static_cast<uint32_t>(cells[i]->size) : 0u;
        }
        device.CreateComputeConstantBuffers(count, sizes, handles);
        for (int32_t i = 0; i < count; ++i)
            if (cells[i] != nullptr)
                cells[i]->realBuffer = static_cast<uint64_t>(handles[i]);
        break;
    }
    case kCmdDestroyComputeConstantBuffers:
    {
        const int32_t count = payload.repeatCount;
        ComputeBufferID handles[kGfxMaxRepeats] = {};
        for (int32_t i = 0; i < count; ++i)
        {
            // The handle is copied out before the cell is deleted, because the device gets all
            // handles in one call after the loop.
            ConstantBufferCell* cell = Pointer<ConstantBufferCell>(payload.repeats[i]);
            handles[i] = cell != nullptr ? static_cast<ComputeBufferID>(cell->realBuffer) : ComputeBufferID();
            if (cell != nullptr)
                TALVO_DELETE(cell, kMemGfxThread);
        }
        device.DestroyComputeConstantBuffers(count, handles);
        break;
    }
    case kCmdUpdateComputeConstantBuffers:
    {
        // The repeated group of each buffer: its cell, size, offset and binding.
        constexpr int32_t kCell = 0, kSize = 1, kOffset = 2, kBinding = 3, kGroup = 4;
        // The count is in items, four for each buffer, so 12 items describe 3 buffers. The group
        // of buffer 1 starts at item 4, which puts its size at item 5.
        const int32_t count = payload.repeatCount / kGroup;
        ComputeBufferID handles[kGfxMaxRepeats] = {};
        uint32_t sizes[kGfxMaxRepeats] = {};
        uint32_t offsets[kGfxMaxRepeats] = {};
        int32_t bindings[kGfxMaxRepeats] = {};
        for (int32_t i = 0; i < count; ++i)
        {
            const uint8_t* const* group = payload.repeats + i * kGroup;
            const ConstantBufferCell* cell = Pointer<const ConstantBufferCell>(group[kCell]);
            handles[i] = cell != nullptr ? static_cast<ComputeBufferID>(cell->realBuffer) : ComputeBufferID();
            sizes[i] = Read<uint32_t>(group[kSize]);
            offsets[i] = Read<uint32_t>(group[kOffset]);
            bindings[i] = Read<int32_t>(group[kBinding]);
        }
        device.UpdateComputeConstantBuffers(count, handles, word(1), it[8], sizes, offsets, bindings);
        break;
    }
    case kCmdComputeHook:
        if (const ComputeProgramCell* cell = Pointer<const ComputeProgramCell>(it[0]))
            device.ComputeHook(cell->realProgram);
        break;
    case kCmdUpdateComputeResources:
    {
        // The engine's resource record is opaque and carries no entries: the lists only keep
        // the stream in step, and the device gets an empty record.
        alignas(16) static const uint8_t kEmptyResources[64] = {};
        device.UpdateComputeResources(*reinterpret_cast<const ComputeResources*>(kEmptyResources));
        break;
    }
    case kCmdDispatchComputeProgram:
        if (const ComputeProgramCell* cell = Pointer<const ComputeProgramCell>(it[0]))
            device.DispatchComputeProgram(cell->realProgram, signedWord(1), signedWord(2), signedWord(3));
        break;
    case kCmdSwitchToBuffer:
        // Takes effect with the next command. This object keeps its reference to the old stream,
        // so the rest of the current command still works on that one.
        if (ThreadedRingBuffer* stream = Pointer<ThreadedRingBuffer>(it[0]))
            m_Worker.m_CurrentReader = stream;
        break;
    case kCmdReturnFromBuffer:
        // The stream is handed back through the worker's callback if there is one. Reading goes on
        // in the main stream in any case, even if the command named no stream.
        if (ThreadedRingBuffer* stream = Pointer<ThreadedRingBuffer>(it[0]))
            if (m_Worker.m_GiveBackStream != nullptr)
                m_Worker.m_GiveBackStream(stream, m_Worker.m_GiveBackUser);
        m_Worker.m_CurrentReader = m_Worker.m_MainStream;
        break;
    case kCmdSetTextureName:
    {
        const GfxTextureNameHeader header = GfxRecordOf<GfxTextureNameHeader>(it[0]);
        // A name that is not ended inside its length is ignored, and the texture keeps the name it
        // had.
        if (const char* name = Name(it[1], header.size))
            device.SetTextureName(TextureID(header.texture), name);
        break;
    }
    case kCmdSetRenderSurfaceName:
    {
        const GfxObjectNameRecord r = GfxRecordOf<GfxObjectNameRecord>(it[0]);
        if (const char* name = Name(it[1], r.size))
            device.SetRenderSurfaceName(m_Worker.RealSurfaceOf(GfxPointerOf<const void>(r.object)), name);
        break;
    }
    case kCmdSetBufferName:
    {
        const GfxObjectNameRecord r = GfxRecordOf<GfxObjectNameRecord>(it[0]);
        if (GfxBuffer* proxy = GfxPointerOf<GfxBuffer>(r.object))
            if (const char* name = Name(it[1], r.size))
                device.SetBufferName(RealBuffer(proxy), name);
        break;
    }
    case kCmdSetGpuProgramName:
    {
        const GfxObjectNameRecord r = GfxRecordOf<GfxObjectNameRecord>(it[0]);
        // Programs have no proxy: kCmdCreateGpuProgram stores the real pointer in the writer's
        // slot, so the pointer in the record goes to the device as it is.
        if (const char* name = Name(it[1], r.size))
            device.SetGpuProgramName(GfxPointerOf<GpuProgram>(r.object), name);
        break;
    }
    case kCmdSyncAsyncResourceUpload:
    {
        // The record is the second item; the texture and the last argument are plain words on
        // either side of it.
        const GfxSyncUploadRecord r = GfxRecordOf<GfxSyncUploadRecord>(it[1]);
        device.SyncAsyncResourceUpload(TextureID(signedWord(0)), GfxPointerOf<const void>(r.handle), signedWord(2));
        Publish();
        Reply();
        break;
    }
    // A declared command without a case does nothing. Its payload has been consumed by the walk,
    // so the next command is read correctly.
    default:
        break;
    }
}

// Streams the vertices, then the indices, from the command directly into memory that the real
// dynamic VBO hands out, with no buffer in between. The record is copied to a local first, because
// streaming gives its bytes back to the writer.
void GfxDeviceReplay::ReplayDynamicChunk()
{
    const void* bytes = m_Reader.Record(sizeof(ThreadedDynamicVBOChunkRecord), true);
    if (bytes == nullptr)
        return;
    ThreadedDynamicVBOChunkRecord record;
    std::memcpy(&record, bytes, sizeof(record));
    GfxDevice& device = *m_Worker.m_Device;
    DynamicVBOChunkHandle handle = record.handle;
    DynamicVBO* vbo = device.IsValidState() ? device.GetDynamicVBO() : nullptr;
    const bool granted = vbo != nullptr && vbo->GetChunk(record.stride, record.vertexCount, record.indexCount,
                                                         static_cast<PrimitiveTopology>(record.topology), &handle);
    if (!granted)
    {
        // The handle started as a copy of the one in the record, so its pointers must not be
        // written through when no chunk was granted. Null tells the reader to drop the bytes.
        handle.vertexData = nullptr;
        handle.indexData = nullptr;
    }
    // The bytes are consumed whatever became of the chunk, so the stream stays in step.
    const uint64_t vertexBytes = static_cast<uint64_t>(record.stride) * record.vertexCount;
    // The product is taken in 64 bits so that it cannot wrap before the test. A stride of 64 with
    // 67,108,864 vertices makes 4,294,967,296 bytes, one more than a 32-bit length can express,
    // and is not streamed.
    if (record.vertexCount != 0 && (vertexBytes > 0xFFFFFFFFu || !m_Reader.Stream(handle.vertexData, static_cast<uint32_t>(vertexBytes))))
        return;
    // Indices are 16 bits wide, hence two bytes each.
    if (record.indexCount != 0 && !m_Reader.Stream(handle.indexData, record.indexCount * 2u))
        return;
    if (granted)
        vbo->ReleaseChunk(handle, record.vertexCount, record.indexCount);
    // The branch for owned commands in Execute returns before it reaches its own Publish, so these
    // methods do it themselves.
    Publish();
}

// Draws ranges of a chunk that an earlier kCmdDynamicVBOChunk filled. The record and its ranges
// are read before the device is asked anything, so the stream stays in step even when nothing is
// drawn.
void GfxDeviceReplay::ReplayDynamicDraw()
{
    const void* bytes = m_Reader.Record(sizeof(ThreadedDynamicVBODrawRecord), true);
    if (bytes == nullptr)
        return;
    ThreadedDynamicVBODrawRecord record;
    std::memcpy(&record, bytes, sizeof(record));
    const DynamicVBOChunkRange* ranges = nullptr;
    if (record.rangeCount != 0)
    {
        // The limit of 1,048,576 ranges keeps the byte count below from wrapping in 32 bits for
        // any range record smaller than 4096 bytes. Marking the reader as failed makes Execute
        // abandon the stream.
        if (record.rangeCount > (1u << 20))
        {
            m_Reader.Fail();
            return;
        }
        ranges = static_cast<const DynamicVBOChunkRange*>(
            m_Reader.Take(record.rangeCount * static_cast<uint32_t>(sizeof(DynamicVBOChunkRange)), 4));
        if (ranges == nullptr)
            return;
    }
    GfxDevice& device = *m_Worker.m_Device;
    if (device.IsValidState())
        if (DynamicVBO* vbo = device.GetDynamicVBO())
        {
            // The ranges were taken with an alignment of 4 and lie in the stream; the VBO gets a
            // copy of its own type.
            std::vector<DynamicVBOChunkRange> copied(record.rangeCount);
            if (record.rangeCount != 0)
                std::memcpy(copied.data(), ranges, record.rangeCount * sizeof(DynamicVBOChunkRange));
            const ThreadedVertexDeclaration* declaration =
                reinterpret_cast<const ThreadedVertexDeclaration*>(static_cast<uintptr_t>(record.declaration));
            // Without ranges the VBO gets null and a count of 0, not the address of an empty
            // vector.
            vbo->DrawChunk(record.handle, record.bindings, record.channelMask,
                           declaration != nullptr ? declaration->realDeclaration : nullptr,
                           record.rangeCount != 0 ? copied.data() : nullptr, static_cast<int32_t>(record.rangeCount));
        }
    Publish();
}

// Starts a recorded list: finds it, settles the reference for this replay, stores the call's
// values in it and makes it the worker's current list. The values follow the address in the
// calling stream, so they must be read from there before the switch.
void GfxDeviceReplay::ReplayCallDisplayList()
{
    ThreadedDisplayList* list = reinterpret_cast<ThreadedDisplayList*>(static_cast<uintptr_t>(m_Reader.P64()));
    if (m_Reader.HasFailed() || list == nullptr)
        return;
    // A call recorded in another list took its one reference when it was recorded (the
    // outer list holds that one): each replay of it takes its own.
    if (m_Worker.m_Depth > 0 && &m_Buffer == m_Worker.m_Readers[m_Worker.m_Depth - 1])
        list->AddRef();
    // The values of this call land in the list's bytes before the list is read.
    if (!list->ReadPatchValues(m_Reader))
    {
        // The list is not pushed in this case, so the reference meant for this replay is given up
        // at once.
        list->Release();
        return;
    }
    m_Worker.PushDisplayList(list);
}

// Builds a fresh object for each command, so the kept fields start empty and the depth of the list
// stack is current. What has to last longer, such as the scratch and the readers, lives in the
// worker.
void ExecuteDeviceCommand(GfxDeviceWorker& worker, ThreadedRingBuffer& reader)
{
    GfxDeviceReplay replay(worker, reader);
    replay.Execute();
}
