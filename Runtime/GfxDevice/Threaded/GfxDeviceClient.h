#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_set>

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

    // GfxDevice ------------------------------------------------------------------------------
    void InvalidateState() override;
    void BeginPluginRendering() override;
    void EndPluginRendering() override;
    int32_t GetDeviceLevel() const override;
    void SetDeviceOption(int32_t value) override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    void SetInvertProjectionMatrix(bool invert) override;
    void BlendBarrier() override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetGlobalStencilRefBits(int32_t bits) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override;
    void SetInvertFrontFace(bool invert) override;
    void SetForcedCullMode(int32_t cullMode) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override;

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override;
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override;
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetLODFade(float fade) override;
    void SetOddNegativeScale(bool negative) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectInt GetScissorRect() const override;

    void SetTextures(ShaderType shaderType, int32_t count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, int32_t filter, int32_t wrap,
                          int32_t anisoLevel, float mipBias, bool hasMipMap, int32_t colorSpace,
                          int32_t shadowSamplingMode) override;
    void ApplyShaderProperties(const ShaderPropertySheet& properties) override;
    void ApplyShaderPropertiesCopy(const ShaderPropertySheet& properties) override;
    GpuProgram* CreateGpuProgram(int32_t programType, const char* source, GpuProgramCreateOutput& output) override;
    void SetShadersMainThread(GpuProgram* const* programs, const ShaderPropertySheet* const* properties) override;
    bool IsShaderActive(ShaderType shaderType) const override;
    void DestroySubProgram(ShaderSubProgram subProgram) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetConstantBufferInfo(int32_t nameID, int32_t size) override;

    IndexBuffer* CreateIndexBuffer() override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const ChannelInfo* channels) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override;
    void ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int32_t count) override;
    void ScheduleDynamicVBOGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int32_t count,
                                        PrimitiveTopology topology, DynamicVBOChunkHandle* chunkHandle) override;
    void SyncAsyncJob(uint32_t handle) override;
    void SyncAllAsyncJobs() override;
    void AddBatchStats(int32_t primitives, int32_t vertices, int32_t subMeshes) override;
    void AddBatchingStats(int32_t primitives, int32_t vertices, int32_t meshes) override;
    void BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t availableChannels, int32_t stride,
                              VertexDeclaration* declaration, int32_t maxVertices, int32_t maxIndices,
                              PrimitiveTopology topology) override;
    void DynamicBatchMesh(const Matrix4x4f& matrix, const VertexData& vertices, int32_t firstVertex,
                          int32_t vertexCount, const uint16_t* indices, int32_t indexCount,
                          int32_t transformType) override;
    void EndDynamicBatching(int32_t transformType) override;
    void CountSetPassCall() override;
    void ReleaseSharedVertexData(ThreadSharedObject* data) override;
    void ReleaseSharedTextureData(ThreadSharedObject* data) override;
    void ReleaseAsyncCommandHeader(ThreadSharedObject* header) override;
    GPUSkinPoseBuffer CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer buffer, const Matrix4x4f* matrices, int32_t count) override;
    void SkinMeshOnGPU(const GPUSkinningInfo& info, GPUSkinPoseBuffer poseBuffer) override;

    void SetRenderTargets(const RenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void DiscardContents(RenderSurfaceBase*& surface) override;
    void ResetActiveTargetsContentState() override;
    void ResetSurfaceContentState(RenderSurfaceBase* surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    int32_t GetActiveRenderSurfaceWidth() override;
    int32_t GetActiveRenderSurfaceHeight() override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    size_t GetRenderSurfaceSize(bool isColor) const override;
    RenderSurfaceBase* AllocRenderSurface(bool isColor) override;
    void DeallocRenderSurface(RenderSurfaceBase* surface) override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    bool IsRenderTargetSizeSupported(int32_t width, int32_t height) const override;
    void ConfigureRenderSurface(RenderSurfaceBase* surface, int32_t mode, int32_t value) override;

    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, size_t dataSize,
                         int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags,
                         int32_t usageMode, int32_t colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel, int32_t x,
                                int32_t y, int32_t width, int32_t height, int32_t format,
                                int32_t colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                           int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags,
                           int32_t colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height,
                         int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format,
                                          int32_t mipCount, int32_t colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
                                 size_t dataSize, int32_t rowPitch) override;

    bool IsReadyForNextFrame() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void Present() override;
    void AdvanceDynamicVBOFrame(uint32_t frameNumber) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ProcessPendingWork() override;
    void FinishRendering() override;
    CPUFence InsertCPUFence() override;
    CPUFence GetNextCPUFence() override;
    void WaitOnCPUFence(CPUFence fence) override;
    void AcquireDeviceThreadOwnership() override;
    void ReleaseDeviceThreadOwnership() override;

    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override;
    void ImmediateBegin(PrimitiveTopology topology, const VertexChannelBindings* bindings) override;
    void ImmediateEnd() override;

    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                       int32_t destX, int32_t destY) override;
    void CopyTargetIntoRenderTexture(RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width,
                                     int32_t height) override;
    void PrepareDrawConstants() override;
    void SetActiveContext(void* nativeContext) override;

    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void SaveStats() override;
    void RestoreStats() override;
    void SynchronizeStats() override;
    void SetGlobalDepthBias(float bias, float slopeBias) override;

    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void SetGpuProgramName(GpuProgram* program, const char* name) override;

    void RecreateAfterContextLoss() override;
    void FlushCommandStream() override;
    int32_t GetDefaultRTFormat() const override;
    int32_t GetDefaultHDRRTFormat() const override;
    void* GetNativeGfxDevice() override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void RunPluginRenderEvent(int32_t eventId) override;
    void RunPluginRenderCallback(void (*callback)(int32_t), int32_t eventId) override;

    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destOffset) override;
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void QueryComputeProgramResources(ComputeProgramHandle program, ComputeProgramResources& resources,
                                      std::vector<ComputeConstantBufferLayout>& layouts,
                                      std::vector<ComputeValueParameter>& values, uint32_t flags) override;
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, ComputeBufferID* outIDs) override;
    void DestroyComputeConstantBuffers(int32_t count, const ComputeBufferID* ids) override;
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    void UpdateComputeConstantBuffers(int32_t count, const ComputeBufferID* buffers, uint32_t dirtyMask,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int32_t* bindings) override;
    void UpdateComputeResources(const ComputeResources& resources) override;
    void ComputeHook(ComputeProgramHandle program) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int32_t x, int32_t y, int32_t z) override;
    void DrawProcedural(PrimitiveTopology topology, int32_t vertexCount, int32_t instanceCount) override;
    void DrawProceduralIndirect(PrimitiveTopology topology, ComputeBufferID bufferID, uint32_t argsOffset) override;

    void SetStereoTarget(int32_t eye) override;
    void NotifyVRDeviceA(int32_t value) override;
    void NotifyVRDeviceB(int32_t value) override;
    void NotifyVRDeviceC(int32_t value) override;
    bool QueryVRFlag() override;
    int32_t GetStateHashSeed(const void* object) override;
    void SetCurrentDisplay(int32_t displayIndex) override;

    void AsyncResourceUpload(int32_t timeSliceMs, int32_t bufferSizeMB) override;
    bool SyncAsyncResourceUpload(TextureID texture, const void* uploadHandle, int32_t bufferSizeMB) override;
    void CopyBuiltinParamValues(const GfxDevice& source) override;
    DynamicVBO* CreateDynamicVBO() override;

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
