#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Containers/IndexHandleAllocator.h"
#include "Runtime/Core/Jobs/JobTypes.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Graphics/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/DynamicVBO.h"
#include "Runtime/Graphics/GeometryJobs.h"
#include "Runtime/Graphics/GfxBuffer.h"
#include "Runtime/Graphics/GfxDeviceStats.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Graphics/TextureID.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

struct ChannelInfo;
class GpuProgram;
class ImmediateGeometry;
class GpuProgramParameters;
class ImageReference;
class ShaderPropertySheet;
class ThreadSharedObject;
class VertexData;
struct GPUSkinningInfo;
struct GpuProgramCreateOutput;
struct ComputeConstantBufferLayout;
struct ComputeProgramResources;
struct ComputeValueParameter;
struct ComputeResources;

typedef void* ShaderSubProgram;     // the shader-language side of a sub-program
typedef void* GPUSkinPoseBuffer;    // a back end's buffer of bone matrices
typedef uintptr_t ComputeProgramHandle;
typedef uint32_t CPUFence;

// The one abstract graphics device through which every renderer, texture, mesh, camera,
// GUI and particle system talks to the GPU. Back ends derive from GfxThreadableDevice
// (the OpenGL ES and Metal devices) or from GfxDevice directly (the client that records
// for a render thread). Operations are listed in the order of the interface; abstract
// ones are implemented by every back end, the others have the base behaviour below.
//
// A device belongs to the thread that owns it (IsRealGfxDeviceThreadOwner); nothing
// here takes a lock except the identifier counters.
class GfxDevice
{
public:
    GfxDevice();
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // State --------------------------------------------------------------------------------
    // Forgets cached render state; resets the inverted front face and the forced cull mode.
    virtual void InvalidateState();
    virtual void BeginPluginRendering();
    virtual void EndPluginRendering();
    virtual int32_t GetDeviceLevel() const;
    virtual void SetDeviceOption(int32_t value);
    virtual void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) = 0;
    // Only on a change: flips the device projection's y and sets _ProjectionParams.x.
    virtual void SetInvertProjectionMatrix(bool invert);
    virtual void BlendBarrier();
    // Equal descriptors give the same state object.
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    virtual void SetBlendState(const DeviceBlendState* state) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) = 0;
    virtual void SetGlobalStencilRefBits(int32_t bits);
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetInvertFrontFace(bool invert) = 0;
    virtual void SetForcedCullMode(int32_t cullMode) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;

    // Transforms (column-major 4x4) ---------------------------------------------------------
    // SetWorldMatrix, then SetOddNegativeScale with bit 2 of the transform type.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual const Matrix4x4f& GetWorldViewMatrix() const = 0;
    virtual const Matrix4x4f& GetWorldMatrix() const = 0;
    virtual const Matrix4x4f& GetViewMatrix() const = 0;
    virtual const Matrix4x4f& GetProjectionMatrix() const = 0;
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const = 0;
    // Left alone with OpenGL conventions; else y optionally flipped and clip depth mapped
    // from [-1, 1] to [0, 1].
    virtual void CalculateDeviceProjectionMatrix(Matrix4x4f& matrix, bool usesOpenGLConventions,
                                                 bool invertY) const;
    // talvo_LODFade = (fade, fade quantised to sixteenths with 15/16 at most, 0, 0).
    virtual void SetLODFade(float fade);
    virtual void SetOddNegativeScale(bool negative) = 0;
    virtual void SetViewport(const RectInt& rect) = 0;
    virtual RectInt GetViewport() const = 0;
    virtual void SetScissorRect(const RectInt& rect) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual RectInt GetScissorRect() const = 0;

    // Textures, programs and properties ---------------------------------------------------
    virtual void SetTextures(ShaderType shaderType, int32_t count, const GfxTextureBinding* bindings) = 0;
    virtual void SetTextureParams(TextureID texture, TextureDimension dimension, int32_t filter, int32_t wrap,
                                  int32_t anisoLevel, float mipBias, bool hasMipMap, int32_t colorSpace,
                                  int32_t shadowSamplingMode) = 0;
    virtual void ApplyShaderProperties(const ShaderPropertySheet& properties) = 0;
    // For a sheet the caller may change afterwards; a recording device copies it.
    virtual void ApplyShaderPropertiesCopy(const ShaderPropertySheet& properties);
    // The program factory: the free CreateGpuProgram (GpuProgram.h).
    virtual GpuProgram* CreateGpuProgram(int32_t programType, const char* source, GpuProgramCreateOutput& output);
    virtual void SetShadersMainThread(GpuProgram* const* programs, const ShaderPropertySheet* const* properties) = 0;
    virtual bool IsShaderActive(ShaderType shaderType) const = 0;
    virtual void DestroySubProgram(ShaderSubProgram subProgram) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void SetConstantBufferInfo(int32_t nameID, int32_t size);

    // Buffers and draws ----------------------------------------------------------------
    virtual IndexBuffer* CreateIndexBuffer();
    virtual VertexBuffer* CreateVertexBuffer();
    virtual void UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, size_t size, const void* data,
                              uint32_t flags);
    virtual void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size);
    virtual void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten);
    virtual void DeleteBuffer(GfxBuffer* buffer);
    virtual VertexDeclaration* GetVertexDeclaration(const ChannelInfo* channels);
    virtual void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                             const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                             const VertexChannelBindings& bindings);
    virtual void ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int32_t count);
    virtual void ScheduleDynamicVBOGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests,
                                                int32_t count, PrimitiveTopology topology,
                                                DynamicVBOChunkHandle* chunkHandle);
    virtual void SyncAsyncJob(uint32_t handle);
    virtual void SyncAllAsyncJobs();
    // Static-batching counters += {1, subMeshes, primitives, vertices}.
    virtual void AddBatchStats(int32_t primitives, int32_t vertices, int32_t subMeshes);
    // Dynamic-batching counters += {1, meshes, primitives, vertices}.
    virtual void AddBatchingStats(int32_t primitives, int32_t vertices, int32_t meshes);
    virtual void BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t availableChannels,
                                      int32_t stride, VertexDeclaration* declaration, int32_t maxVertices,
                                      int32_t maxIndices, PrimitiveTopology topology);
    virtual void DynamicBatchMesh(const Matrix4x4f& matrix, const VertexData& vertices, int32_t firstVertex,
                                  int32_t vertexCount, const uint16_t* indices, int32_t indexCount,
                                  int32_t transformType);
    virtual void EndDynamicBatching(int32_t transformType);
    virtual void CountSetPassCall();
    // Each drops one reference of data shared with this device.
    virtual void ReleaseSharedVertexData(ThreadSharedObject* data);
    virtual void ReleaseSharedTextureData(ThreadSharedObject* data);
    virtual void ReleaseAsyncCommandHeader(ThreadSharedObject* header);
    virtual GPUSkinPoseBuffer CreateGPUSkinPoseBuffer();
    virtual void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer buffer);
    virtual void UpdateSkinPoseBuffer(GPUSkinPoseBuffer buffer, const Matrix4x4f* matrices, int32_t count);
    virtual void SkinMeshOnGPU(const GPUSkinningInfo& info, GPUSkinPoseBuffer poseBuffer);

    // Render targets --------------------------------------------------------------------
    virtual void SetRenderTargets(const RenderTargetSetup& setup) = 0;
    // Always returns the surface; a failed platform creation leaves flag 0x40 set.
    virtual RenderSurfaceBase* CreateRenderColorSurface(TextureID textureID, int32_t width, int32_t height,
                                                        int32_t samples, int32_t depth, TextureDimension dimension,
                                                        int32_t format, int32_t createFlags);
    virtual RenderSurfaceBase* CreateRenderDepthSurface(TextureID textureID, int32_t width, int32_t height,
                                                        int32_t samples, TextureDimension dimension,
                                                        int32_t depthFormat, int32_t createFlags);
    // Back-buffer surfaces are left alone; any other surface is destroyed and the caller's
    // pointer cleared.
    virtual void DestroyRenderSurface(RenderSurfaceBase*& surface);
    virtual void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) = 0;
    virtual void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    virtual void DiscardContents(RenderSurfaceBase*& surface) = 0;
    virtual void ResetActiveTargetsContentState();
    virtual void ResetSurfaceContentState(RenderSurfaceBase* surface);
    virtual RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) = 0;
    virtual RenderSurfaceBase* GetActiveRenderDepthSurface() = 0;
    virtual int32_t GetActiveRenderTargetCount() = 0;
    virtual int32_t GetActiveRenderSurfaceWidth();
    virtual int32_t GetActiveRenderSurfaceHeight();
    virtual RenderSurfaceBase* GetBackBufferColorSurface();
    virtual RenderSurfaceBase* GetBackBufferDepthSurface();
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // Bytes of the back end's surface record (at least sizeof(RenderSurfaceBase)).
    virtual size_t GetRenderSurfaceSize(bool isColor) const = 0;
    virtual RenderSurfaceBase* AllocRenderSurface(bool isColor);
    virtual void DeallocRenderSurface(RenderSurfaceBase* surface);
    virtual bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format) = 0;
    virtual bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat) = 0;
    virtual void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) = 0;
    virtual void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source);
    // Both sides at most the caps' maximum render-texture size.
    virtual bool IsRenderTargetSizeSupported(int32_t width, int32_t height) const;
    virtual void ConfigureRenderSurface(RenderSurfaceBase* surface, int32_t mode, int32_t value) = 0;

    // Textures --------------------------------------------------------------------------
    virtual TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID texture);
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture,
                                       TextureDimension dimension = kTexDim2D);
    virtual void UnregisterNativeTexture(TextureID texture);
    virtual void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                 size_t dataSize, int32_t width, int32_t height, int32_t format, int32_t mipCount,
                                 uint32_t uploadFlags, int32_t usageMode, int32_t colorSpace) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel,
                                        int32_t x, int32_t y, int32_t width, int32_t height, int32_t format,
                                        int32_t colorSpace) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize,
                                   int32_t size, int32_t format, int32_t mipCount, uint32_t uploadFlags,
                                   int32_t colorSpace) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width,
                                 int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                                 uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual SparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format,
                                                  int32_t mipCount, int32_t colorSpace);
    virtual void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip,
                                         const uint8_t* data, size_t dataSize, int32_t rowPitch);

    // Frames ----------------------------------------------------------------------------
    virtual bool IsReadyForNextFrame() = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentFrame() = 0;
    virtual void Present();
    // Tells the dynamic vertex buffer (made on first use) that a frame begins.
    virtual void AdvanceDynamicVBOFrame(uint32_t frameNumber);
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState();
    virtual void ProcessPendingWork();
    virtual void FinishRendering() = 0;
    virtual CPUFence InsertCPUFence();
    virtual CPUFence GetNextCPUFence();
    virtual void WaitOnCPUFence(CPUFence fence);
    virtual void AcquireDeviceThreadOwnership();
    virtual void ReleaseDeviceThreadOwnership();

    // Immediate geometry ----------------------------------------------------------------
    virtual void ImmediateShape(float x, float y, float z, float size, int32_t shape);
    virtual void ImmediateVertex(float x, float y, float z);
    virtual void ImmediateNormal(float x, float y, float z);
    virtual void ImmediateColor(float r, float g, float b, float a);
    virtual void ImmediateTexCoordAll(float x, float y, float z);
    virtual void ImmediateTexCoord(int32_t unit, float x, float y, float z);
    virtual void ImmediateBegin(PrimitiveTopology topology, const VertexChannelBindings* bindings);
    virtual void ImmediateEnd();

    // Read-back and copies -----------------------------------------------------------------
    virtual bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height,
                                   uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                               int32_t destX, int32_t destY) = 0;
    virtual void CopyTargetIntoRenderTexture(RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width,
                                             int32_t height) = 0;
    virtual void PrepareDrawConstants() = 0;
    virtual void EmptyHook();
    virtual void SetActiveContext(void* nativeContext);

    // Statistics ------------------------------------------------------------------------
    virtual void ResetFrameStats();
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveStats();
    virtual void RestoreStats();
    virtual void SynchronizeStats();
    virtual void SetGlobalDepthBias(float bias, float slopeBias);

    // Debug names -----------------------------------------------------------------------
    virtual void SetTextureName(TextureID texture, const char* name);
    virtual void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name);
    virtual void SetBufferName(GfxBuffer* buffer, const char* name);
    virtual void SetGpuProgramName(GpuProgram* program, const char* name);

    virtual void RecreateAfterContextLoss() = 0;
    virtual void FlushCommandStream();
    virtual int32_t GetDefaultRTFormat() const;
    virtual int32_t GetDefaultHDRRTFormat() const;
    virtual void* GetNativeGfxDevice();
    virtual void* GetNativeTexturePointer(TextureID texture);
    // Hands the event to the native plug-ins' render-event dispatch.
    virtual void RunPluginRenderEvent(int32_t eventId);
    // BeginPluginRendering, callback(eventId), EndPluginRendering.
    virtual void RunPluginRenderCallback(void (*callback)(int32_t), int32_t eventId);

    // Compute ---------------------------------------------------------------------------
    virtual ComputeBufferID CreateComputeBufferID();
    virtual void FreeComputeBufferID(ComputeBufferID id);
    virtual void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size);
    virtual void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size);
    virtual void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destOffset);
    virtual void SetRandomWriteTargetTexture(int32_t index, TextureID texture);
    virtual void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer);
    virtual void ClearRandomWriteTargets();
    virtual bool HasRandomWriteTargets() const;
    virtual ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize);
    virtual void DestroyComputeProgram(ComputeProgramHandle& program);
    // Reflects a linked program: its constant buffers, textures, storage buffers and images
    // into resources, its global values appended to values, its constant buffers' member
    // layouts into layouts (flags: kComputeResourcesUpdate, ComputeProgramResources.h).
    virtual void QueryComputeProgramResources(ComputeProgramHandle program, ComputeProgramResources& resources,
                                              std::vector<ComputeConstantBufferLayout>& layouts,
                                              std::vector<ComputeValueParameter>& values, uint32_t flags);
    virtual void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, ComputeBufferID* outIDs);
    virtual void DestroyComputeConstantBuffers(int32_t count, const ComputeBufferID* ids);
    virtual void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags);
    virtual void DestroyComputeBuffer(ComputeBufferID id);
    // Sets one global value of a program from size bytes of data, shaped by the parameter.
    virtual void SetComputeUniform(ComputeProgramHandle program, const ComputeValueParameter& parameter,
                                   const void* data, size_t size);
    virtual void UpdateComputeConstantBuffers(int32_t count, const ComputeBufferID* buffers, uint32_t dirtyMask,
                                              const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                              const int32_t* bindings);
    virtual void UpdateComputeResources(const ComputeResources& resources);
    virtual void ComputeHook(ComputeProgramHandle program);
    virtual void DispatchComputeProgram(ComputeProgramHandle program, int32_t x, int32_t y, int32_t z);
    virtual void DrawProcedural(PrimitiveTopology topology, int32_t vertexCount, int32_t instanceCount);
    virtual void DrawProceduralIndirect(PrimitiveTopology topology, ComputeBufferID bufferID, uint32_t argsOffset);

    // Stereo, VR and displays -------------------------------------------------------------
    virtual void SetStereoTarget(int32_t eye);
    virtual void NotifyVRDeviceA(int32_t value);
    virtual void NotifyVRDeviceB(int32_t value);
    virtual void NotifyVRDeviceC(int32_t value);
    virtual bool QueryVRFlag();
    virtual int32_t GetStateHashSeed(const void* object);
    virtual int32_t QueryDeviceValue();
    virtual void SetCurrentDisplay(int32_t displayIndex);

    // Uploads and the rest --------------------------------------------------------------
    // One time slice of the asynchronous upload queue, through the upload path the
    // texture code installs (GfxDeviceResourceHooks); nothing before.
    virtual void AsyncResourceUpload(int32_t timeSliceMs, int32_t bufferSizeMB);
    // Time slices of 2 ms until the upload of the handle is done; the texture is not used.
    // False when no upload path is installed.
    virtual bool SyncAsyncResourceUpload(TextureID texture, const void* uploadHandle, int32_t bufferSizeMB);
    virtual void CopyBuiltinParamValues(const GfxDevice& source);
    // Waits for the fence when it is set, then calls function(userData).
    virtual void ExecuteAsync(JobFunc function, void* userData, JobFence& fence);
    virtual DynamicVBO* CreateDynamicVBO() = 0;

    // Shared helpers of every device -------------------------------------------------------
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    void SetRenderer(GfxDeviceRenderer renderer) { m_Renderer = renderer; }
    int32_t GetDeviceOption() const { return m_DeviceOption; }
    int32_t GetThirdDeviceValue() const { return m_ThirdDeviceValue; }
    // A client takes the three device values from the real device when it attaches.
    void CopyDeviceValuesFrom(const GfxDevice& realDevice);

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    const GfxDeviceStats& GetSavedStats() const { return m_SavedStats; }

    bool IsInsideFrame() const { return m_InsideFrame; }
    void SetInsideFrame(bool inside) { m_InsideFrame = inside; }
    bool IsRecordingDisplayList() const { return m_RecordingDisplayList; }
    bool IsInitialized() const { return m_DeviceInitialized; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    bool GetInvertFrontFace() const { return m_InvertFrontFace; }
    int32_t GetForcedCullMode() const { return m_ForcedCullMode; }
    int32_t GetGlobalStencilRefBits() const { return m_GlobalStencilRefBits; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }

    // The per-stage built-in object-matrix bindings of the bound programs; each points at
    // the device's empty set until a back end binds a program.
    const BuiltinMatrixParamBindings* GetBuiltinMatrixBindings(ShaderType stage) const
    {
        return m_BuiltinMatrixBindings[stage];
    }
    void SetBuiltinMatrixBindings(ShaderType stage, const BuiltinMatrixParamBindings* bindings);
    const BuiltinMatrixParamBindings& GetEmptyBuiltinMatrixBindings() const { return m_EmptyMatrixBindings; }

    // A handle for a geometry job (GeometryJobRequest::handle); pending until synchronised.
    uint32_t CreateAsyncJobHandle() { return m_AsyncJobHandles.Allocate(); }
    bool IsAsyncJobPending(uint32_t handle) const { return m_AsyncJobHandles.IsValid(handle); }

    // The immediate-mode geometry, made on first use (the caps it reads are final by then).
    ImmediateGeometry& GetImmediateGeometry();

    // Made through CreateDynamicVBO on first use; null when the back end has none.
    DynamicVBO* GetDynamicVBO();
    bool HasDynamicVBO() const { return m_DynamicVBO != nullptr; }
    void DestroyDynamicVBO();

    // Data for vertex channels a mesh lacks: kind 0 all bits set, kind 1 white colour.
    // Entries are 8 bytes; the buffer is refilled with a power-of-two count when it holds
    // fewer than max(vertexCount, 1) entries. Null when the device makes no buffers.
    VertexBuffer* GetDefaultVertexBuffer(int32_t kind, int32_t vertexCount, int32_t& stride);

    // Back ends link every buffer they create and unlink it when it is deleted.
    void RegisterBuffer(GfxBuffer* buffer);
    void UnregisterBuffer(GfxBuffer* buffer);
    // The buffers of one kind, in creation order.
    template <class Function>
    void ForEachBuffer(GfxBufferKind kind, Function function)
    {
        GfxBufferListNode& head = *m_BufferLists[kind];
        for (GfxBufferListNode* node = head.GetNext(); node != &head;)
        {
            GfxBufferListNode* next = node->GetNext();
            function(static_cast<GfxBuffer*>(node));
            node = next;
        }
    }

    // Context-loss recovery: 4 reloads every texture, 2 reports that shaders cannot be
    // reloaded, 1 recreates every render texture.
    enum ReloadResourcesFlags : uint32_t
    {
        kReloadRenderTextures = 1,
        kReloadShaders = 2,
        kReloadTextures = 4,
    };
    void ReloadResourcesAfterContextLoss(uint32_t flags);

    // Called by every back end's destructor before it tears down its API objects; frees
    // the default vertex buffers and the immediate geometry with its buffers.
    void ReleaseDeviceResources();

    static int32_t GetMaxDynamicBatchIndices() { return 0xC000; }

protected:
    BuiltinShaderParamValues m_BuiltinParamValues;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame;
    bool m_RecordingDisplayList;
    bool m_DeviceInitialized;
    int32_t m_FrameCounterValue;
    VertexBuffer* m_DefaultVertexBuffers[2];
    int32_t m_DefaultVertexBufferEntries[2];
    const BuiltinMatrixParamBindings* m_BuiltinMatrixBindings[kShaderTypeCount];
    BuiltinMatrixParamBindings m_EmptyMatrixBindings;
    float m_GlobalDepthBias;
    float m_GlobalSlopeDepthBias;
    int32_t m_GlobalStencilRefBits;
    bool m_InvertProjectionMatrix;
    bool m_InvertFrontFace;
    int32_t m_ForcedCullMode;
    GfxDeviceRenderer m_Renderer;
    int32_t m_DeviceOption;
    int32_t m_ThirdDeviceValue;
    RenderSurfaceBase* m_BackBufferColor;
    RenderSurfaceBase* m_BackBufferDepth;
    IndexHandleAllocator m_AsyncJobHandles;
    dynamic_array<uint8_t> m_ScratchBuffer;
    GfxBufferListNode* m_BufferLists[kGfxBufferKindCount];
    DynamicVBO* m_DynamicVBO;
    ImmediateGeometry* m_ImmediateGeometry;
    GeometryJobs m_GeometryJobs;

    // Dynamic batching between a granted BeginDynamicBatching and EndDynamicBatching.
    struct DynamicBatchState
    {
        bool active = false;
        VertexChannelBindings bindings;
        uint32_t channels = 0;
        int32_t stride = 0;
        VertexDeclaration* declaration = nullptr;
        PrimitiveTopology topology = kPrimitiveTriangles;
        int32_t maxVertices = 0;
        int32_t maxIndices = 0;
        int32_t vertexCount = 0;
        int32_t indexCount = 0;
        int32_t meshCount = 0;
        uint8_t* vertexWrite = nullptr;
        uint16_t* indexWrite = nullptr;
        DynamicVBOChunkHandle chunk;
        uint64_t startTime = 0;
    };
    DynamicBatchState m_DynamicBatch;

private:
    void CompleteGeometryJob(GeometryJobRecord& record);
};

// A device that may be driven from a render thread (the OpenGL ES and Metal devices).
class GfxThreadableDevice : public GfxDevice
{
public:
    // A threadable device binds its programs from the render thread: logs the error
    // "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"
    // and binds nothing.
    void SetShadersMainThread(GpuProgram* const* programs, const ShaderPropertySheet* const* properties) override;

    // Called once on the real device right after a client attached.
    virtual void OnDeviceCreated(bool callingFromRenderThread);
    virtual void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                      const uint8_t* const* parameterBuffers) = 0;
    // The back end's start-up at a feature level.
    virtual bool Init(int32_t level) = 0;
    virtual uint32_t GetDefaultFramebuffer();
    virtual void SetLineSmoothing(bool enable);
};

// How dynamic batching copies a mesh's vertices into the batch: positions (and normals
// and tangents) transformed by the matrix, the batch's channels in its interleaved
// layout. The mesh code installs it (the player's composition root); without it no mesh
// is batched. Answers the vertices written.
struct DynamicBatchCopyRoutines
{
    int32_t (*copyVertices)(uint8_t* dest, const Matrix4x4f& matrix, const VertexData& vertices, int32_t firstVertex,
                            int32_t vertexCount, uint32_t channels, int32_t transformType) = nullptr;
};
void SetDynamicBatchCopyRoutines(const DynamicBatchCopyRoutines& routines);
const DynamicBatchCopyRoutines& GetDynamicBatchCopyRoutines();

// Where the device flips for a target whose origin is at the top:
// y' = max(0, targetHeight - y - height), height' = max(0, (targetHeight - y) - y').
RectInt FlipRectVertically(const RectInt& rect, int32_t targetHeight);

extern const char* const kSetShadersMainThreadError;
extern const char* const kCannotReloadShadersMessage;
