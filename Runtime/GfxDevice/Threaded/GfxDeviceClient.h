#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_set>
#include <utility>

#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/ThreadedRingBuffer.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/Threaded/ThreadedProxies.h"
#include "Runtime/Graphics/GfxDevice.h"

class GfxDeviceWorker;
class ThreadedDisplayList;

// The device the engine talks to when a render thread (or a recording) stands between it
// and the real device. Unthreaded, each call reaches the real device on the calling thread
// at once; the client still keeps its shadow state and its own state entries, and writes
// commands into a stream while a display list is being recorded or while it serializes
// (threaded, or created without a real device).
class GfxDeviceClient : public GfxDevice
{
public:
    GfxDeviceClient(uint32_t flags);
    ~GfxDeviceClient() override;

    // Creation steps that need the real device: its values, the back buffer, the prebuilt
    // state entries, and its OnDeviceCreated.
    void AttachRealDevice(GfxDevice* realDevice);
    // The worker that replays the stream (threaded) or plays display lists (unthreaded);
    // the client owns it and ends it (quit, then its destructor) when it goes.
    void AttachWorker(GfxDeviceWorker* worker);
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    // A list called while another is recorded: the recording holds it.
    void NoteCalledList(ThreadedDisplayList* list);
    GfxDevice* GetRealDevice() const { return m_RealDevice; }
    bool IsThreaded() const { return m_Threaded != 0; }
    bool IsSerializing() const { return m_Serializing != 0; }
    uint32_t GetCreationFlags() const { return m_Flags; }
    // The buffer commands are written to now (context 0's outside a recording).
    ThreadedRingBuffer& GetCommandBuffer() { return *m_CurrentBuffer; }
    ThreadedRingBuffer& GetMainCommandBuffer() { return m_Contexts[0].buffer; }

    // Display lists: the second context records commands instead of sending them.
    // Only one level can be recorded; a nested begin answers false and changes nothing.
    bool BeginDisplayListRecording();
    // Ends the recording: the bytes and patch records as the list (null when not
    // reusable: an upload or a per-draw texture happened inside). True when reusable.
    bool EndDisplayListRecording(ThreadedDisplayList** outList, const ShaderPropertySheet* properties);
    // The patch records of the recording context (for the list and for tests).
    const GfxPatchRecords& GetRecordingPatches() const { return m_Contexts[1].patches; }
    void RestoreShaderStageFlags(const uint8_t saved[kShaderTypeCount]);

    // Whether an object is a live proxy of this client (buffers, surfaces, skin-pose
    // buffers, compute cells).
    bool IsLiveProxy(const void* proxy) const { return m_LiveProxies.count(proxy) != 0; }
    size_t GetVertexDeclarationCount() const { return m_VertexDeclarations.GetCount(); }

    // Number of ordered-map state entries made (prebuilt entries do not count).
    size_t GetMappedStateCount() const
    {
        return m_BlendStates.size() + m_DepthStates.size() + m_StencilStates.size() + m_RasterStates.size();
    }

    // GfxDevice: every call of the list but those the client leaves to GfxDevice
    // (GfxDeviceCalls.inc, column client).
#define TALVO_GFX_CALL(result, name, qualifier, implementation, devices, client, command, parameters)              \
    TALVO_GFX_CLIENT_OVERRIDES_##client(TALVO_GFX_OVERRIDE(result, name, qualifier, parameters))
#define TALVO_GFX_THREADABLE_CALL(result, name, qualifier, implementation, devices, parameters)
#include "Runtime/Graphics/GfxDeviceCalls.inc"
#undef TALVO_GFX_THREADABLE_CALL
#undef TALVO_GFX_CALL

private:
    struct DisplayListContext
    {
        ThreadedRingBuffer buffer;
        GfxPatchRecords patches;
        uint8_t notReusable = 0;
        uint8_t shadersSet = 0;
        uint8_t stageActive[kShaderTypeCount] = {};
        int32_t stencilRef = 0;
        dynamic_array<ThreadedDisplayList*> calledLists{kMemGfxDevice};
    };
    struct DescriptorLess
    {
        template <class T>
        bool operator()(const T& a, const T& b) const
        {
            return std::memcmp(&a, &b, sizeof(T)) < 0;
        }
    };

    // The writer of the current command buffer; the stream has one writing thread.
    GfxCommandWriter Writer()
    {
        AssertSingleWriter();
        return GfxCommandWriter(*m_CurrentBuffer);
    }
    void AssertSingleWriter() const;
    // Unthreaded forwarding target; null only without a real device.
    GfxDevice* Real() const { return m_RealDevice; }
    // The command of a call whose arguments travel as they are (GfxCallCommands.h), in the
    // current buffer, and the wait for the reply it asks for.
    template <uint32_t kId, class... Args>
    void SendCall(Args&&... arguments);
    // A call forwarded to the real device (when there is one) with the client's proxies
    // replaced by their real objects.
    template <class Method, class... Args>
    void ForwardCall(Method method, Args&&... arguments);

    void MarkNotReusable() { m_CurrentContext->notReusable = 1; }
    void WriteBufferData(GfxCommandWriter& writer, const void* data, uint32_t size, bool byReference);
    // After a command that the reader answers: waits for the answer when a render thread
    // reads the main stream (a recording is answered when it is played).
    void AwaitReply();
    // Whether calls reach the render thread through the stream now (threaded and the
    // render thread owns the device).
    bool SendsToWorker() const { return m_Threaded != 0 && m_OwnershipCount == 0; }

    // Proxies. A proxy handed back after its destruction is a programming error: debug
    // builds assert, release builds ignore the call (CheckProxy answers false).
    void AddProxy(const void* proxy) { m_LiveProxies.insert(proxy); }
    void RemoveProxy(const void* proxy) { m_LiveProxies.erase(proxy); }
    bool CheckProxy(const void* proxy) const;
    GfxBuffer* RealBuffer(GfxBuffer* buffer) const;
    RenderSurfaceBase* RealSurface(RenderSurfaceBase* surface) const;
    ClientRenderSurface* NewSurfaceProxy(bool isColor);
    bool CreateSurfacePlatform(RenderSurfaceBase* surface, int32_t format, bool isColor);
    void AttachBufferProxy(GfxBuffer* buffer, ThreadedBuffer& proxy);
    void SetContentState(RenderSurfaceBase* surface, int32_t state);
    void WriteSurfacePair(GfxCommand id, RenderSurfaceBase* first, RenderSurfaceBase* second);
    void WriteObjectName(GfxCommand id, const void* object, const char* name);
    // A texture upload's record and its data block; the recording becomes not reusable.
    template <class Record>
    void WriteUpload(GfxCommand id, const Record& record, const uint8_t* data, uint32_t size, bool byReference);
    ConstantBufferCell* ConstantBufferOf(ComputeBufferID id) const;

    uint32_t m_Flags;
    GfxDeviceWorker* m_Worker = nullptr;
    ThreadID m_WriterThread;
    GfxDevice* m_RealDevice;
    uint8_t m_Threaded;
    uint8_t m_Serializing;
    int32_t m_RecordingDepth;
    ThreadedRingBuffer* m_CurrentBuffer;
    DisplayListContext m_Contexts[2];
    DisplayListContext* m_CurrentContext;

    ClientBlendState m_PrebuiltBlend[16];
    ClientDepthState m_PrebuiltDepth[18];
    ClientRasterState m_PrebuiltRaster[3];
    std::map<GfxBlendState, ClientBlendState*, DescriptorLess> m_BlendStates;
    std::map<GfxDepthState, ClientDepthState*, DescriptorLess> m_DepthStates;
    std::map<GfxStencilState, ClientStencilState*, DescriptorLess> m_StencilStates;
    std::map<GfxRasterState, ClientRasterState*, DescriptorLess> m_RasterStates;

    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    mutable Matrix4x4f m_WorldViewMatrix;
    mutable int32_t m_DirtyMask;
    RectInt m_Viewport;
    RectInt m_ScissorRect;
    int32_t m_ScissorState;
    RenderSurfaceBase* m_ActiveColor[RenderTargetSetup::kMaxColorSurfaces];
    RenderSurfaceBase* m_ActiveDepth;
    int32_t m_ActiveColorCount;
    bool m_GatheringStats;
    uint8_t m_RandomWrite;
    int32_t m_OwnershipCount;
    int32_t m_FenceCounter;
    int32_t m_PresentCounter;
    int32_t m_StateHashSeed;
    uint8_t m_PresentPending;
    uint8_t m_Wireframe;
    uint8_t m_SRGBWrite;
    dynamic_array<uint8_t> m_ParameterScratch;
    ThreadedVertexDeclarationCache m_VertexDeclarations;
    std::unordered_set<const void*> m_LiveProxies;
    // Constant buffers are named by identifiers; each names one cell.
    std::map<ComputeBufferID, ConstantBufferCell*> m_ConstantBuffers;
};

// The device-creation entry: the real device alone with flag 4, else a client (null when
// the real device cannot be made, or for flag 0x20 without flag 8, which leaves nobody to
// make the real device).
GfxDevice* CreateDeviceClient(GfxDeviceRenderer renderer, uint32_t flags);

extern const char* const kCreatingDeviceClientMessage;
extern const char* const kCpuFenceInvalidMessage;
extern const char* const kSurfaceSizeMismatchError;
extern const char* const kClientWithoutWorkerError;
extern const char* const kNestedDisplayListError;
extern const char* const kTooManyConstantBuffersError;
extern const char* const kBufferWriteOutsideError;
