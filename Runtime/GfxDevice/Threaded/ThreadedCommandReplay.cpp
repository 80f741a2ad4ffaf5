// The render thread's reader of the command stream. Every payload is walked by the one
// declaration (TALVO_GFX_COMMANDS); each command below only says what its items mean to
// the real device.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/AtomicWord128.h"
#include "Runtime/Core/Strings/FormatString.h"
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
template <class T>
T Read(const uint8_t* bytes, size_t offset = 0)
{
    T value{};
    if (bytes != nullptr)
        std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

template <class T>
T* Pointer(const uint8_t* bytes, size_t offset = 0)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(Read<uint64_t>(bytes, offset)));
}

GfxBuffer* RealBuffer(GfxBuffer* proxy)
{
    return proxy != nullptr ? ThreadedBufferOf(proxy)->realBuffer : nullptr;
}

// Pointer items and records aligned to 8 (which hold pointers or 64-bit values).
bool CarriesPointers(const GfxCommandInfo& info)
{
    for (int32_t i = 0; i < info.itemCount; ++i)
    {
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
    return text != nullptr && size != 0 && std::memchr(text, 0, size) != nullptr ? reinterpret_cast<const char*>(text)
                                                                                  : nullptr;
}

Matrix4x4f ReadMatrix(const uint8_t* bytes)
{
    Matrix4x4f matrix;
    if (bytes != nullptr)
        std::memcpy(matrix.GetPtr(), bytes, 64);
    return matrix;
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
        m_Reader.SetInsideList(worker.m_Depth > 0);
    }

    const void* Take(uint32_t size, uint32_t alignment)
    {
        const void* bytes = m_Reader.Take(size, alignment);
        // Fields before a data block are given back to the writer with the block's
        // publication (or the streaming's): they are kept here.
        if (bytes == nullptr || !m_CopiesFields || m_Kept + size > sizeof(m_Fields))
            return bytes;
        uint8_t* kept = m_Fields + m_Kept;
        std::memcpy(kept, bytes, size);
        m_Kept += (size + 7u) & ~7u;
        return kept;
    }
    const void* TakeBlock(uint32_t size)
    {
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
        if (m_Buffer.GetMode() != ThreadedRingBuffer::kModeThreaded &&
            size > end - std::min(m_Buffer.GetReadCursor(), end))
        {
            m_Reader.Fail();
            return nullptr;
        }
        dynamic_array<uint8_t>& scratch = m_Worker.m_Scratch;
        scratch.resize_uninitialized(size);
        if (!m_Reader.Stream(scratch.data(), size))
            return nullptr;
        return size != 0 ? scratch.data() : kGfxSkippedBlock;
    }
    bool HasFailed() const { return m_Reader.HasFailed(); }
    GfxCommandReader& Reader() { return m_Reader; }

    void Execute();

private:
    void Publish()
    {
        if (m_Buffer.GetMode() == ThreadedRingBuffer::kModeThreaded)
            m_Buffer.PublishReadPosition();
    }
    void Reply() { m_Worker.m_ReplySemaphore.Signal(); }
    RenderSurfaceBase* Surface(const uint8_t* bytes, size_t offset = 0) const
    {
        return m_Worker.RealSurfaceOf(Pointer<const void>(bytes, offset));
    }
    // The stream can no longer be read: a list ends, any other stream stops the loop.
    void Abandon();
    void Replay(uint32_t id, const GfxPayloadItems& payload);
    void ReplayDynamicChunk();
    void ReplayDynamicDraw();
    void ReplayCallDisplayList();
    void FreeScratch()
    {
        m_Worker.m_Scratch.clear();
        m_Worker.m_Scratch.shrink_to_fit();
    }

    GfxDeviceWorker& m_Worker;
    ThreadedRingBuffer& m_Buffer;
    GfxCommandReader m_Reader;
    bool m_CopiesFields = false;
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
    if (m_Worker.m_Depth > 0 && &m_Buffer == m_Worker.m_Readers[m_Worker.m_Depth - 1])
        m_Worker.PopDisplayList();
    else
        m_Worker.m_Quit = true;
}

void GfxDeviceReplay::Execute()
{
    const uint32_t id = m_Reader.U32();
    if (m_Reader.HasFailed())
    {
        Abandon();
        return;
    }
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
        if (m_Reader.HasFailed())
            Abandon();
        return;
    }
    GfxPayloadItems payload;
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
    if (info.publishes && !info.waits)
        Publish();
}

void GfxDeviceReplay::Replay(uint32_t id, const GfxPayloadItems& payload)
{
    GfxDevice& device = *m_Worker.m_Device;
    const uint8_t* const* it = payload.items;
    auto u = [&](int i, size_t offset = 0) { return Read<uint32_t>(it[i], offset); };
    auto s = [&](int i, size_t offset = 0) { return Read<int32_t>(it[i], offset); };
    auto f = [&](int i, size_t offset = 0) { return Read<float>(it[i], offset); };
    switch (id)
    {
    case kCmdInvalidateState: device.InvalidateState(); break;
    case kCmdSetDeviceOption: device.SetDeviceOption(s(0)); break;
    case kCmdClear:
        device.Clear(u(0), ColorRGBAf(f(0, 4), f(0, 8), f(0, 12), f(0, 16)), f(0, 20), u(0, 24));
        break;
    case kCmdSetInvertFrontFace: device.SetInvertFrontFace(u(0) != 0); break;
    case kCmdSetForcedCullMode: device.SetForcedCullMode(s(0)); break;
    case kCmdSetInvertProjectionMatrix: device.SetInvertProjectionMatrix(u(0) != 0); break;
    case kCmdBlendBarrier: device.BlendBarrier(); break;
    case kCmdCreateBlendState:
    {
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
    case kCmdSetBlendState:
        device.SetBlendState(RealStateOf<ClientBlendState>(Pointer<const DeviceBlendState>(it[0])));
        break;
    case kCmdSetDepthState:
        device.SetDepthState(RealStateOf<ClientDepthState>(Pointer<const DeviceDepthState>(it[0])));
        break;
    case kCmdSetStencilState:
        device.SetStencilState(RealStateOf<ClientStencilState>(Pointer<const DeviceStencilState>(it[0])), s(1));
        break;
    case kCmdSetRasterState:
        device.SetRasterState(RealStateOf<ClientRasterState>(Pointer<const DeviceRasterState>(it[0])));
        break;
    case kCmdSetSRGBWrite: device.SetSRGBWrite(u(0) != 0); break;
    case kCmdSetWorldMatrix: device.SetWorldMatrix(ReadMatrix(it[0])); break;
    case kCmdSetViewMatrix: device.SetViewMatrix(ReadMatrix(it[0])); break;
    case kCmdSetProjectionMatrix: device.SetProjectionMatrix(ReadMatrix(it[0])); break;
    case kCmdSetLODFade: device.SetLODFade(f(0)); break;
    case kCmdSetOddNegativeScale: device.SetOddNegativeScale((u(0) & 0xFF) != 0); break;
    case kCmdSetViewport: device.SetViewport(Read<RectInt>(it[0])); break;
    case kCmdSetScissorRect: device.SetScissorRect(Read<RectInt>(it[0])); break;
    case kCmdDisableScissor: device.DisableScissor(); break;
    case kCmdSetTextures:
    {
        const int32_t count = s(0, 4);
        std::vector<GfxTextureBinding> bindings(static_cast<size_t>(count > 0 ? count : 0));
        if (count > 0)
            std::memcpy(bindings.data(), it[1], bindings.size() * sizeof(GfxTextureBinding));
        device.SetTextures(static_cast<ShaderType>(s(0)), count, bindings.data());
        break;
    }
    case kCmdSetTextureParams:
        device.SetTextureParams(TextureID(s(0)), static_cast<TextureDimension>(s(0, 4)), s(0, 8), s(0, 12),
                                s(0, 16), f(0, 20), u(0, 24) != 0, s(0, 28), s(0, 32));
        break;
    case kCmdApplyShaderProperties:
    {
        ShaderPropertySheet sheet(kMemTempAlloc);
        const uint64_t size = Read<uint64_t>(it[0]);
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
            sheet->ThreadSharedObject::Release(kMemShader);
        }
        break;
    }
    case kCmdCreateGpuProgram:
    {
        const char* source = Pointer<const char>(it[0], 8);
        const uint32_t length = u(0, 16);
        GpuProgramCreateOutput* output = Pointer<GpuProgramCreateOutput>(it[0], 24);
        GpuProgram** slot = Pointer<GpuProgram*>(it[0], 32);
        std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
        if (source != nullptr && length != 0)
            std::memcpy(text.data(), source, length);
        GpuProgram* program = output != nullptr ? device.CreateGpuProgram(s(0), text.data(), *output) : nullptr;
        if (slot != nullptr)
            *slot = program;
        AtomicWord::FullBarrier();
        Reply();
        Publish();
        break;
    }
    case kCmdSetShaders:
    {
        GpuProgram* programs[kShaderTypeCount];
        const GpuProgramParameters* parameters[kShaderTypeCount];
        for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
        {
            programs[stage] = Pointer<GpuProgram>(it[0], stage * 8);
            parameters[stage] = Pointer<const GpuProgramParameters>(it[0], 48 + stage * 8);
        }
        if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(&device))
            threadable->SetShadersThreadable(programs, parameters, payload.stageValues);
        break;
    }
    case kCmdDestroySubProgram: device.DestroySubProgram(Pointer<void>(it[0])); break;
    case kCmdSetConstantBufferInfo: device.SetConstantBufferInfo(s(0), s(1)); break;
    case kCmdSyncAllAsyncJobs: device.SyncAllAsyncJobs(); break;
    case kCmdSyncAsyncJob: device.SyncAsyncJob(u(0)); break;
    case kCmdScheduleGeometryJobs:
    case kCmdScheduleDynamicVBOGeometryJobs:
    {
        // The requests name the client's buffers: the jobs map the real ones.
        const uint32_t count = u(1);
        std::vector<GeometryJobRequest> requests(count);
        if (count != 0)
            std::memcpy(requests.data(), it[2], count * sizeof(GeometryJobRequest));
        for (GeometryJobRequest& request : requests)
        {
            request.vertexBuffer = RealBuffer(request.vertexBuffer);
            request.indexBuffer = RealBuffer(request.indexBuffer);
        }
        JobFunc job = Pointer<void>(it[0]) != nullptr ? reinterpret_cast<JobFunc>(Read<uint64_t>(it[0])) : nullptr;
        if (id == kCmdScheduleGeometryJobs)
            device.ScheduleGeometryJobs(job, requests.data(), static_cast<int32_t>(count));
        else
        {
            DynamicVBOChunkHandle handle = Read<DynamicVBOChunkHandle>(it[4]);
            device.ScheduleDynamicVBOGeometryJobs(job, requests.data(), static_cast<int32_t>(count),
                                                  static_cast<PrimitiveTopology>(s(3)), &handle);
        }
        break;
    }
    case kCmdBeginDynamicBatching:
    {
        ThreadedVertexDeclaration* declaration = Pointer<ThreadedVertexDeclaration>(it[0], 48);
        device.BeginDynamicBatching(Read<VertexChannelBindings>(it[0]), u(0, 36), s(0, 40),
                                    declaration != nullptr ? declaration->realDeclaration : nullptr,
                                    static_cast<int32_t>(Read<uint64_t>(it[0], 56)),
                                    static_cast<int32_t>(Read<uint64_t>(it[0], 64)),
                                    static_cast<PrimitiveTopology>(s(0, 72)));
        break;
    }
    case kCmdAddBatchStats: device.AddBatchStats(s(0), s(0, 4), s(0, 8)); break;
    case kCmdDynamicBatchMesh:
    {
        const VertexData* vertices = Pointer<const VertexData>(it[0], 64);
        if (vertices != nullptr)
            device.DynamicBatchMesh(ReadMatrix(it[0]), *vertices, s(0, 160), s(0, 164),
                                    Pointer<const uint16_t>(it[0], 168), s(0, 176), s(0, 180));
        break;
    }
    case kCmdEndDynamicBatching: device.EndDynamicBatching(s(0)); break;
    case kCmdAddBatchingStats: device.AddBatchingStats(s(0), s(0, 4), s(0, 8)); break;
    case kCmdCountSetPassCall: device.CountSetPassCall(); break;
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
        const int32_t count = s(1);
        std::vector<Matrix4x4f> matrices(static_cast<size_t>(count > 0 ? count : 0));
        if (count > 0 && it[2] != nullptr)
            std::memcpy(static_cast<void*>(matrices.data()), it[2], matrices.size() * 64);
        if (proxy != nullptr && proxy->realPoseBuffer != nullptr)
            device.UpdateSkinPoseBuffer(proxy->realPoseBuffer, matrices.data(), count);
        break;
    }
    case kCmdSkinMeshOnGPU:
    {
        ThreadedGPUSkinPoseBuffer* pose = Pointer<ThreadedGPUSkinPoseBuffer>(it[0], 24);
        if (pose == nullptr || pose->realPoseBuffer == nullptr)
            break;
        GPUSkinningInfo info{};
        info.source.buffer = RealBuffer(Pointer<GfxBuffer>(it[0]));
        info.source.stride = s(0, 8);
        info.weightBuffer = static_cast<VertexBuffer*>(RealBuffer(Pointer<GfxBuffer>(it[0], 16)));
        info.destination = static_cast<VertexBuffer*>(RealBuffer(Pointer<GfxBuffer>(it[0], 32)));
        info.vertexCount = u(0, 40);
        info.bonesPerVertex = u(0, 44);
        info.channelMask = u(0, 48);
        info.lastThisFrame = Read<uint8_t>(it[0], 52) != 0;
        device.SkinMeshOnGPU(info, pose->realPoseBuffer);
        break;
    }
    case kCmdCreateColorSurfacePlatform:
    case kCmdCreateDepthSurfacePlatform:
    {
        ClientRenderSurface* proxy = Pointer<ClientRenderSurface>(it[0]);
        if (proxy == nullptr || proxy->realSurface == nullptr)
            break;
        // The description as it was when the command was written.
        std::memcpy(static_cast<void*>(proxy->realSurface), it[2], kGfxSurfaceDescriptionSize);
        const bool created = id == kCmdCreateColorSurfacePlatform
                                 ? device.CreateColorSurfacePlatform(proxy->realSurface, s(1))
                                 : device.CreateDepthSurfacePlatform(proxy->realSurface, s(1));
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
        RenderTargetSetup setup = Read<RenderTargetSetup>(it[0]);
        const int32_t count =
            setup.colorCount < 0 ? 0 : std::min(setup.colorCount, static_cast<int32_t>(RenderTargetSetup::kMaxColorSurfaces));
        for (int32_t i = 0; i < count; ++i)
        {
            RenderSurfaceBase* real = m_Worker.RealSurfaceOf(setup.color[i]);
            setup.color[i] = real != nullptr ? real : device.GetBackBufferColorSurface();
        }
        RenderSurfaceBase* depth = m_Worker.RealSurfaceOf(setup.depth);
        setup.depth = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
        device.SetRenderTargets(setup);
        break;
    }
    case kCmdResolveColorSurface: device.ResolveColorSurface(Surface(it[0]), Surface(it[1])); break;
    case kCmdResolveDepthIntoTexture: device.ResolveDepthIntoTexture(Surface(it[0]), Surface(it[0], 8)); break;
    case kCmdConfigureRenderSurface: device.ConfigureRenderSurface(Surface(it[0]), s(0, 8), s(0, 12)); break;
    case kCmdRegisterNativeTexture:
        device.RegisterNativeTexture(TextureID(s(0)), static_cast<intptr_t>(Read<uint64_t>(it[0], 8)),
                                     static_cast<TextureDimension>(s(0, 16)));
        break;
    case kCmdUnregisterNativeTexture: device.UnregisterNativeTexture(TextureID(s(0))); break;
    case kCmdUploadTexture2D:
    {
        const uint32_t flags = u(0, 28);
        const uint8_t* data = (flags & 1) != 0 ? Pointer<const uint8_t>(it[1]) : it[1];
        device.UploadTexture2D(TextureID(s(0)), static_cast<TextureDimension>(s(0, 4)), data, u(0, 8), s(0, 12),
                               s(0, 16), s(0, 20), s(0, 24), flags, s(0, 32), s(0, 36));
        Publish();
        FreeScratch();
        break;
    }
    case kCmdUploadTextureSubData2D:
        device.UploadTextureSubData2D(TextureID(s(0)), it[1], u(0, 4), s(0, 8), s(0, 12), s(0, 16), s(0, 20),
                                      s(0, 24), s(0, 28), s(0, 32));
        Publish();
        FreeScratch();
        break;
    case kCmdUploadTextureCube:
    {
        const uint32_t flags = u(0, 24);
        const uint8_t* data = (flags & 1) != 0 ? Pointer<const uint8_t>(it[1]) : it[1];
        device.UploadTextureCube(TextureID(s(0)), data, u(0, 4), u(0, 8), s(0, 12), s(0, 16), s(0, 20), flags,
                                 s(0, 28));
        Publish();
        FreeScratch();
        break;
    }
    case kCmdUploadTexture3D:
    {
        const uint32_t flags = u(0, 28);
        const uint8_t* data = (flags & 1) != 0 ? Pointer<const uint8_t>(it[1]) : it[1];
        device.UploadTexture3D(TextureID(s(0)), data, u(0, 4), s(0, 8), s(0, 12), s(0, 16), s(0, 20), s(0, 24),
                               flags);
        Publish();
        FreeScratch();
        break;
    }
    case kCmdDeleteTexture: device.DeleteTexture(TextureID(s(0))); break;
    case kCmdCreateSparseTexture:
    {
        const SparseTextureInfo info =
            device.CreateSparseTexture(TextureID(s(0)), s(0, 4), s(0, 8), s(0, 12), s(0, 16), s(0, 20));
        if (SparseTextureInfo* slot = Pointer<SparseTextureInfo>(it[0], 24))
            *slot = info;
        Publish();
        Reply();
        break;
    }
    case kCmdUploadSparseTextureTile:
        device.UploadSparseTextureTile(TextureID(s(0)), s(0, 4), s(0, 8), s(0, 12), it[1], u(0, 16), s(0, 20));
        Publish();
        FreeScratch();
        break;
    case kCmdBeginFrame: device.BeginFrame(); break;
    case kCmdEndFrame: device.EndFrame(); break;
    case kCmdPresent:
    {
        device.Present();
        if ((u(0) & 0xFF) != 0)
            m_Worker.m_PresentSemaphore.Signal();
        AtomicWord::FullBarrier();
        m_Worker.m_LastPresentedFrame.store(u(0, 4), std::memory_order_release);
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
    case kCmdFinishRendering:
        device.FinishRendering();
        Publish();
        Reply();
        break;
    case kCmdInsertCPUFence:
        Publish();
        m_Worker.m_CompletedFence.fetch_add(1, std::memory_order_acq_rel);
        m_Worker.m_FenceSemaphore.Signal();
        break;
    case kCmdImmediateVertex: device.ImmediateVertex(f(0), f(0, 4), f(0, 8)); break;
    case kCmdImmediateNormal: device.ImmediateNormal(f(0), f(0, 4), f(0, 8)); break;
    case kCmdImmediateColor: device.ImmediateColor(f(0), f(0, 4), f(0, 8), f(0, 12)); break;
    case kCmdImmediateTexCoordAll: device.ImmediateTexCoordAll(f(0), f(0, 4), f(0, 8)); break;
    case kCmdImmediateTexCoord: device.ImmediateTexCoord(s(0), f(0, 4), f(0, 8), f(0, 12)); break;
    case kCmdImmediateBegin:
    {
        const VertexChannelBindings bindings = Read<VertexChannelBindings>(it[1]);
        device.ImmediateBegin(static_cast<PrimitiveTopology>(s(0)), it[1] != nullptr ? &bindings : nullptr);
        break;
    }
    case kCmdImmediateEnd: device.ImmediateEnd(); break;
    case kCmdCaptureScreenshot:
    {
        const bool result = device.CaptureScreenshot(s(0), s(0, 4), s(0, 8), s(0, 12), Pointer<uint8_t>(it[0], 16));
        if (uint8_t* slot = Pointer<uint8_t>(it[0], 24))
            *slot = result ? 1 : 0;
        Publish();
        Reply();
        break;
    }
    case kCmdReadbackImage:
    {
        ImageReference* image = Pointer<ImageReference>(it[0]);
        const bool result =
            image != nullptr && device.ReadbackImage(*image, s(0, 8), s(0, 12), s(0, 16), s(0, 20), s(0, 24), s(0, 28));
        if (uint8_t* slot = Pointer<uint8_t>(it[0], 32))
            *slot = result ? 1 : 0;
        Reply();
        break;
    }
    case kCmdCopyTargetIntoRenderTexture:
        device.CopyTargetIntoRenderTexture(Surface(it[0]), s(0, 16), s(0, 20), s(0, 24), s(0, 28));
        break;
    case kCmdSetActiveContext:
        device.SetActiveContext(Pointer<void>(it[0]));
        Publish();
        Reply();
        break;
    case kCmdResetFrameStats: device.ResetFrameStats(); break;
    case kCmdBeginFrameStats:
        device.BeginFrameStats();
        m_Buffer.ResetReaderWaitTime();
        break;
    case kCmdEndFrameStats:
        // Time spent waiting for the main thread's commands is not rendering.
        device.EndFrameStats();
        device.GetFrameStats().SubtractRenderingTime(m_Buffer.GetReaderWaitTime());
        break;
    case kCmdSaveStats: device.SaveStats(); break;
    case kCmdRestoreStats: device.RestoreStats(); break;
    case kCmdSynchronizeStats:
    {
        Mutex::AutoLock lock(m_Worker.m_StatsMutex);
        m_Worker.m_Stats = device.GetFrameStats();
        break;
    }
    case kCmdSetGlobalDepthBias: device.SetGlobalDepthBias(f(0), f(1)); break;
    case kCmdSetWireframe: device.SetWireframe(u(0) != 0); break;
    case kCmdQuit:
        m_Worker.m_Quit = true;
        Publish();
        Reply();
        break;
    case kCmdCreateIndexBuffer:
    case kCmdCreateVertexBuffer:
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
        GfxBuffer* proxy = Pointer<GfxBuffer>(it[0]);
        const uint64_t size = Read<uint64_t>(it[0], 16);
        const uint32_t flags = u(0, 24);
        const void* data = u(0, 28) == 0 ? nullptr : (flags & 1) != 0 ? Pointer<const void>(it[1]) : it[1];
        if (proxy == nullptr)
            break;
        ThreadedBuffer& buffer = *ThreadedBufferOf(proxy);
        buffer.replayedSize = size;
        if (buffer.realBuffer != nullptr)
            device.UpdateBuffer(buffer.realBuffer, s(0, 8), s(0, 12), static_cast<size_t>(size), data, flags);
        break;
    }
    case kCmdEndBufferWrite:
    {
        GfxBuffer* proxy = Pointer<GfxBuffer>(it[0]);
        const uint64_t offset = Read<uint64_t>(it[0], 8);
        const uint64_t size = Read<uint64_t>(it[0], 16);
        if (proxy == nullptr)
            break;
        ThreadedBuffer& buffer = *ThreadedBufferOf(proxy);
        const uint64_t capacity = buffer.replayedSize;
        if (offset > capacity || size > capacity || offset + size > capacity)
        {
            ErrorString(kIllegalBufferWriteMessage);
            break;
        }
        if (buffer.realBuffer == nullptr)
            break;
        void* memory = device.BeginBufferWrite(buffer.realBuffer, static_cast<size_t>(offset), static_cast<size_t>(size));
        if (memory == nullptr)
            break;
        if (it[1] != nullptr && size != 0)
            std::memcpy(memory, it[1], static_cast<size_t>(size));
        device.EndBufferWrite(buffer.realBuffer, static_cast<size_t>(size));
        break;
    }
    case kCmdGetVertexDeclaration:
        if (ThreadedVertexDeclaration* declaration = Pointer<ThreadedVertexDeclaration>(it[0]))
            declaration->realDeclaration = device.GetVertexDeclaration(reinterpret_cast<const ChannelInfo*>(it[1]));
        break;
    case kCmdDrawBuffers:
    {
        GfxBuffer* index = Pointer<GfxBuffer>(it[0]);
        const int32_t streamCount = s(0, 8);
        const int32_t rangeCount = s(0, 12);
        ThreadedVertexDeclaration* declaration = Pointer<ThreadedVertexDeclaration>(it[0], 16);
        std::vector<VertexStreamSource> streams(static_cast<size_t>(streamCount > 0 ? streamCount : 0));
        for (size_t i = 0; i < streams.size(); ++i)
            streams[i] = VertexStreamSource{RealBuffer(Pointer<GfxBuffer>(it[1], i * 16)), Read<int32_t>(it[1], i * 16 + 8)};
        std::vector<DrawBuffersRange> ranges(static_cast<size_t>(rangeCount > 0 ? rangeCount : 0));
        if (!ranges.empty())
            std::memcpy(static_cast<void*>(ranges.data()), it[2], ranges.size() * sizeof(DrawBuffersRange));
        device.DrawBuffers(RealBuffer(index), streams.data(), streamCount, ranges.data(), rangeCount,
                           declaration != nullptr ? declaration->realDeclaration : nullptr,
                           Read<VertexChannelBindings>(it[0], 24));
        break;
    }
    case kCmdAdvanceDynamicVBOFrame: device.AdvanceDynamicVBOFrame(u(0)); break;
    case kCmdEndDisplayList: m_Worker.PopDisplayList(); break;
    case kCmdAllocRenderSurface:
        if (ClientRenderSurface* proxy = Pointer<ClientRenderSurface>(it[0]))
            proxy->realSurface = device.AllocRenderSurface((u(1) & 0xFF) != 0);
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
            if (proxy->realSurface != nullptr)
                device.DeallocRenderSurface(proxy->realSurface);
            TALVO_FREE(kMemGfxDevice, proxy);
        }
        break;
    case kCmdAcquireOwnership:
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
    case kCmdRunPluginRenderEvent: device.RunPluginRenderEvent(s(0)); break;
    case kCmdRunPluginRenderCallback:
        device.RunPluginRenderCallback(reinterpret_cast<void (*)(int32_t)>(Read<uint64_t>(it[0])), s(1));
        break;
    case kCmdSetComputeBufferData:
        device.SetComputeBufferData(static_cast<ComputeBufferID>(u(0)), it[2],
                                    static_cast<size_t>(Read<uint64_t>(it[1])));
        break;
    case kCmdGetComputeBufferData:
        device.GetComputeBufferData(static_cast<ComputeBufferID>(u(0)), Pointer<void>(it[2]),
                                    static_cast<size_t>(Read<uint64_t>(it[1])));
        Publish();
        Reply();
        break;
    case kCmdCopyComputeBufferCount:
        device.CopyComputeBufferCount(static_cast<ComputeBufferID>(u(0)), static_cast<ComputeBufferID>(u(1)), u(2));
        break;
    case kCmdSetRandomWriteTargetTexture: device.SetRandomWriteTargetTexture(s(0), TextureID(s(1))); break;
    case kCmdSetRandomWriteTargetBuffer:
        device.SetRandomWriteTargetBuffer(s(0), static_cast<ComputeBufferID>(u(1)));
        break;
    case kCmdClearRandomWriteTargets: device.ClearRandomWriteTargets(); break;
    case kCmdCreateComputeProgram:
        if (ComputeProgramCell* cell = Pointer<ComputeProgramCell>(it[0]))
            cell->realProgram = device.CreateComputeProgram(it[2], static_cast<size_t>(Read<uint64_t>(it[1])));
        break;
    case kCmdDestroyComputeProgram:
        if (ComputeProgramCell* cell = Pointer<ComputeProgramCell>(it[0]))
        {
            if (cell->realProgram != 0)
                device.DestroyComputeProgram(cell->realProgram);
            TALVO_DELETE(cell, kMemGfxThread);
        }
        break;
    case kCmdQueryComputeProgramResources:
    {
        ComputeProgramCell* cell = Pointer<ComputeProgramCell>(it[0]);
        ComputeProgramResources* resources = Pointer<ComputeProgramResources>(it[0], 8);
        std::vector<ComputeConstantBufferLayout>* layouts = Pointer<std::vector<ComputeConstantBufferLayout>>(it[0], 16);
        std::vector<ComputeValueParameter>* values = Pointer<std::vector<ComputeValueParameter>>(it[0], 24);
        if (cell != nullptr && resources != nullptr && layouts != nullptr && values != nullptr)
            device.QueryComputeProgramResources(cell->realProgram, *resources, *layouts, *values,
                                                Read<uint8_t>(it[0], 32));
        Reply();
        break;
    }
    case kCmdCreateComputeConstantBuffers:
    {
        const int32_t count = payload.repeatCount;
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
            ConstantBufferCell* cell = Pointer<ConstantBufferCell>(payload.repeats[i]);
            handles[i] = cell != nullptr ? static_cast<ComputeBufferID>(cell->realBuffer) : ComputeBufferID();
            if (cell != nullptr)
                TALVO_DELETE(cell, kMemGfxThread);
        }
        device.DestroyComputeConstantBuffers(count, handles);
        break;
    }
    case kCmdCreateComputeBuffer:
        device.CreateComputeBuffer(static_cast<ComputeBufferID>(u(0)), static_cast<size_t>(Read<uint64_t>(it[1])),
                                   static_cast<size_t>(Read<uint64_t>(it[2])), u(3));
        break;
    case kCmdDestroyComputeBuffer: device.DestroyComputeBuffer(static_cast<ComputeBufferID>(u(0))); break;
    case kCmdUpdateComputeConstantBuffers:
    {
        // Repeats: cell, size, offset, binding for each buffer.
        const int32_t count = payload.repeatCount / 4;
        ComputeBufferID handles[kGfxMaxRepeats] = {};
        uint32_t sizes[kGfxMaxRepeats] = {};
        uint32_t offsets[kGfxMaxRepeats] = {};
        int32_t bindings[kGfxMaxRepeats] = {};
        for (int32_t i = 0; i < count; ++i)
        {
            const ConstantBufferCell* cell = Pointer<const ConstantBufferCell>(payload.repeats[i * 4]);
            handles[i] = cell != nullptr ? static_cast<ComputeBufferID>(cell->realBuffer) : ComputeBufferID();
            sizes[i] = Read<uint32_t>(payload.repeats[i * 4 + 1]);
            offsets[i] = Read<uint32_t>(payload.repeats[i * 4 + 2]);
            bindings[i] = Read<int32_t>(payload.repeats[i * 4 + 3]);
        }
        device.UpdateComputeConstantBuffers(count, handles, u(1), it[8], sizes, offsets, bindings);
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
            device.DispatchComputeProgram(cell->realProgram, s(1), s(2), s(3));
        break;
    case kCmdDrawProcedural: device.DrawProcedural(static_cast<PrimitiveTopology>(s(0)), s(1), s(2)); break;
    case kCmdDrawProceduralIndirect:
        device.DrawProceduralIndirect(static_cast<PrimitiveTopology>(s(0)), static_cast<ComputeBufferID>(u(1)), u(2));
        break;
    case kCmdDestroyGpuProgram: device.DestroyGpuProgram(Pointer<GpuProgram>(it[0])); break;
    case kCmdSetStereoTarget: device.SetStereoTarget(s(0)); break;
    case kCmdNotifyVRDeviceA: device.NotifyVRDeviceA(s(0)); break;
    case kCmdNotifyVRDeviceB: device.NotifyVRDeviceB(s(0)); break;
    case kCmdNotifyVRDeviceC: device.NotifyVRDeviceC(s(0)); break;
    case kCmdSwitchToBuffer:
        if (ThreadedRingBuffer* stream = Pointer<ThreadedRingBuffer>(it[0]))
            m_Worker.m_CurrentReader = stream;
        break;
    case kCmdReturnFromBuffer:
        if (ThreadedRingBuffer* stream = Pointer<ThreadedRingBuffer>(it[0]))
            if (m_Worker.m_GiveBackStream != nullptr)
                m_Worker.m_GiveBackStream(stream, m_Worker.m_GiveBackUser);
        m_Worker.m_CurrentReader = m_Worker.m_MainStream;
        break;
    case kCmdSetTextureName:
        if (const char* name = Name(it[1], u(0, 4)))
            device.SetTextureName(TextureID(s(0)), name);
        break;
    case kCmdSetRenderSurfaceName:
        if (const char* name = Name(it[1], u(0, 8)))
            device.SetRenderSurfaceName(Surface(it[0]), name);
        break;
    case kCmdSetBufferName:
        if (GfxBuffer* proxy = Pointer<GfxBuffer>(it[0]))
            if (const char* name = Name(it[1], u(0, 8)))
                device.SetBufferName(RealBuffer(proxy), name);
        break;
    case kCmdSetGpuProgramName:
        if (const char* name = Name(it[1], u(0, 8)))
            device.SetGpuProgramName(Pointer<GpuProgram>(it[0]), name);
        break;
    case kCmdSetCurrentDisplay: device.SetCurrentDisplay(s(0)); break;
    case kCmdAsyncResourceUpload: device.AsyncResourceUpload(s(0), s(1)); break;
    case kCmdSyncAsyncResourceUpload:
        device.SyncAsyncResourceUpload(TextureID(s(0)), Pointer<const void>(it[1]), s(2));
        Publish();
        Reply();
        break;
    case kCmdSetBackBufferColorDepthSurface:
        device.SetBackBufferColorDepthSurface(Surface(it[0]), Surface(it[1]));
        break;
    default:
        break;
    }
}

void GfxDeviceReplay::ReplayDynamicChunk()
{
    const void* bytes = m_Reader.Record(40, true);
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
        handle.vertexData = nullptr;
        handle.indexData = nullptr;
    }
    // The bytes are consumed whatever became of the chunk, so the stream stays in step.
    const uint64_t vertexBytes = static_cast<uint64_t>(record.stride) * record.vertexCount;
    if (record.vertexCount != 0 && (vertexBytes > 0xFFFFFFFFu || !m_Reader.Stream(handle.vertexData, static_cast<uint32_t>(vertexBytes))))
        return;
    if (record.indexCount != 0 && !m_Reader.Stream(handle.indexData, record.indexCount * 2u))
        return;
    if (granted)
        vbo->ReleaseChunk(handle, record.vertexCount, record.indexCount);
    Publish();
}

void GfxDeviceReplay::ReplayDynamicDraw()
{
    const void* bytes = m_Reader.Record(80, true);
    if (bytes == nullptr)
        return;
    ThreadedDynamicVBODrawRecord record;
    std::memcpy(&record, bytes, sizeof(record));
    const DynamicVBOChunkRange* ranges = nullptr;
    if (record.rangeCount != 0)
    {
        if (record.rangeCount > (1u << 20))
        {
            m_Reader.Fail();
            return;
        }
        ranges = static_cast<const DynamicVBOChunkRange*>(m_Reader.Take(record.rangeCount * 20u, 4));
        if (ranges == nullptr)
            return;
    }
    GfxDevice& device = *m_Worker.m_Device;
    if (device.IsValidState())
        if (DynamicVBO* vbo = device.GetDynamicVBO())
        {
            std::vector<DynamicVBOChunkRange> copied(record.rangeCount);
            if (record.rangeCount != 0)
                std::memcpy(copied.data(), ranges, record.rangeCount * 20u);
            const ThreadedVertexDeclaration* declaration =
                reinterpret_cast<const ThreadedVertexDeclaration*>(static_cast<uintptr_t>(record.declaration));
            vbo->DrawChunk(record.handle, record.bindings, record.channelMask,
                           declaration != nullptr ? declaration->realDeclaration : nullptr,
                           record.rangeCount != 0 ? copied.data() : nullptr, static_cast<int32_t>(record.rangeCount));
        }
    Publish();
}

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
        list->Release();
        return;
    }
    m_Worker.PushDisplayList(list);
}

void ExecuteDeviceCommand(GfxDeviceWorker& worker, ThreadedRingBuffer& reader)
{
    GfxDeviceReplay replay(worker, reader);
    replay.Execute();
}
