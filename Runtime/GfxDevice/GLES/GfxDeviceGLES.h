#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GLES/BufferPoolGLES.h"
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FramebufferManagerGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/GLES/TransformFeedbackSkinningGLES.h"
#include "Runtime/Graphics/GfxDevice.h"

// State objects of the device: the engine descriptor first (what the interface hands out
// points at it), then its GL translation.
struct DeviceDepthStateGLES : DeviceDepthState
{
    uint16_t glFunction; // GL compare function (ALWAYS when the test is off)
};
struct DeviceStencilStateGLES : DeviceStencilState
{
    StencilStateGLES gl;
};
struct DeviceBlendStateGLES : DeviceBlendState
{
    BlendStateGLES gl; // requirements: bit 0 MIN or MAX, bit 1 an advanced equation
};
struct DeviceRasterStateGLES : DeviceRasterState
{
};

// Memory-barrier kinds (the memory-barrier table's index) besides the framebuffer code's
// (RenderSurfaceGLES.h).
enum MemoryBarrierKindGLES : int32_t
{
    kBarrierVertexAttribArray = 0,
    kBarrierElementArray = 1,
    kBarrierUniform = 2,
    kBarrierTextureFetch = 3,
    kBarrierShaderImageAccess = 4,
    kBarrierCommand = 5,
    kBarrierBufferUpdate = 8,
    kBarrierTransformFeedback = 10,
    kBarrierAtomicCounter = 11,
    kBarrierShaderStorage = 12,
};

// One compute buffer: its storage buffer (usage 9, zero-filled), element count and size,
// type flags (bits 1-2 give it a counter, 0x100 marks indirect arguments), the barrier clock
// of its last GPU write, and its counter: in its own four-byte buffer, or in a slot of the
// device's shared atomic-counter buffer while bound.
struct ComputeBufferGLES
{
    static constexpr uint32_t kCounterFlags = 6;
    static constexpr uint32_t kIndirectArgumentsFlag = 0x100;

    DataBufferGLES* data = nullptr;
    uint64_t count = 0;
    uint64_t stride = 0;
    uint32_t flags = 0;
    uint64_t lastWrite = 0;
    DataBufferGLES* counter = nullptr;
    int32_t counterBinding = -1;
    int32_t counterOffset = 0;
    int32_t counterSlot = -1;
    uint64_t lastCounterBind = 0;
};

// What the device believes GL holds beyond the function table's shadows, and its state
// objects. A process-wide pointer names the device's record once Init ran.
struct GLESDeviceState
{
    static constexpr int kTextureUnits = 32;
    static constexpr int kSharedSamplers = 4;
    static constexpr int kSamplerModeNone = 4;

    struct TextureUnit
    {
        int32_t texture;
        int32_t samplerMode;
        int32_t target;
    };

    FunctionTableGLES* functions = nullptr;
    Matrix4x4f worldMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f worldViewMatrix;
    uint32_t matrixDirty = 0; // bit 0 world, bit 1 view, bit 2 projection

    TextureUnit textureUnits[kTextureUnits];
    int32_t activeTextureUnit = -1;
    int32_t textureUnitCount = 0;

    uint32_t currentProgram = 0;
    uint32_t sharedSamplers[kSharedSamplers] = {};

    const DeviceDepthStateGLES* depthState = nullptr;
    const DeviceStencilStateGLES* stencilState = nullptr;
    const DeviceBlendStateGLES* blendState = nullptr;
    const DeviceRasterStateGLES* rasterState = nullptr;
    std::map<std::array<uint8_t, sizeof(GfxDepthState)>, DeviceDepthStateGLES> depthStates;
    std::map<std::array<uint8_t, sizeof(GfxStencilState)>, DeviceStencilStateGLES> stencilStates;
    std::map<std::array<uint8_t, sizeof(GfxBlendState)>, DeviceBlendStateGLES> blendStates;
    std::map<std::array<uint8_t, sizeof(GfxRasterState)>, DeviceRasterStateGLES> rasterStates;
    const DeviceDepthStateGLES* defaultDepthState = nullptr;
    const DeviceBlendStateGLES* noColorBlendState = nullptr;

    RectInt viewport;
    RectInt scissorRect;
    bool scissorEnabled = false;
    // Triangles drawn as their edges (polygon mode where the driver has it, else lines).
    bool wireframe = false;
    int32_t stencilReference = -1;
    bool oddNegativeScale = false;

    // Memory barriers: the clock and, per barrier kind, when it was last issued; the kinds
    // (bit per kind) waiting for the next flush, and the GL barrier bits that flush may
    // issue (draws: every kind but COMMAND, PIXEL_BUFFER, TEXTURE_UPDATE and BUFFER_UPDATE).
    static constexpr uint32_t kDrawBarrierMask = 15407;
    static constexpr uint32_t kDispatchBarrierMask = 14380;
    static constexpr uint32_t kIndirectDrawBarrierMask = 15471;
    uint64_t barrierTimes[13] = {};
    uint64_t barrierClock = 1;
    uint32_t pendingBarriers = 0;
    uint32_t barrierFlushMask = kDrawBarrierMask;

    // Random-write targets of pixel shaders: per slot a texture or a compute buffer (setting
    // one clears the other), and the highest slot used (-1: none).
    static constexpr int kRandomWriteTargets = 8;
    TextureID randomWriteTextures[kRandomWriteTargets] = {};
    uint32_t randomWriteBuffers[kRandomWriteTargets] = {};
    int32_t randomWriteHighest = -1;

    // The shared atomic-counter buffer of the compute buffers' counters (1,024 bytes, made
    // on first need) and which compute buffer's counter each four-byte slot holds.
    static constexpr int kCounterSlots = 256;
    DataBufferGLES* atomicCounterBuffer = nullptr;
    ComputeBufferGLES* atomicCounterSlots[kCounterSlots] = {};
};

GLESDeviceState* GetCurrentDeviceStateGLES();

class VertexDeclarationGLES : public VertexDeclaration
{
public:
    explicit VertexDeclarationGLES(const ChannelInfo* channels);
    const ChannelInfo* GetChannels() const { return reinterpret_cast<const ChannelInfo*>(m_Layout); }

private:
    alignas(4) uint8_t m_Layout[kVertexLayoutBytes];
};

class VertexDeclarationCacheGLES : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheGLES() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const ChannelInfo* channels) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// The OpenGL ES device: the engine's GfxDevice over the GL layer (function table and state
// cache, framebuffers, textures, data buffers). Used on the thread that owns its context.
class GfxDeviceGLES : public GfxThreadableDevice, public FramebufferDeviceGLES
{
public:
    GfxDeviceGLES();
    ~GfxDeviceGLES() override;

    // Fails when no context could be made current or GL does not say its version.
    bool Init(int32_t level) override;

    // ---- State --------------------------------------------------------------------------
    void InvalidateState() override;
    void BeginPluginRendering() override;
    void EndPluginRendering() override;
    int32_t GetDeviceLevel() const override;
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
    void SetOddNegativeScale(bool negative) override;
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override;
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override;
    RectInt GetScissorRect() const override;

    // ---- Textures and programs ----------------------------------------------------------
    void SetTextures(ShaderType shaderType, int32_t count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, int32_t filter, int32_t wrap,
                          int32_t anisoLevel, float mipBias, bool hasMipMap, int32_t colorSpace,
                          int32_t shadowSamplingMode) override;
    void ApplyShaderProperties(const ShaderPropertySheet& properties) override;
    bool IsShaderActive(ShaderType shaderType) const override;
    void DestroySubProgram(ShaderSubProgram subProgram) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              const uint8_t* const* parameterBuffers) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetConstantBufferInfo(int32_t nameID, int32_t size) override;
    // The GLSL program the last SetShadersThreadable made current; null when none.
    const GpuProgram* GetCurrentGpuProgram() const;

    // ---- Buffers and draws (GfxDeviceGLESBuffers.cpp) ------------------------------------
    IndexBuffer* CreateIndexBuffer() override;
    VertexBuffer* CreateVertexBuffer() override;
    // usage is the buffer's label; mode 0 static, 1 dynamic, 2 stream, 3 written by the GPU.
    void UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    VertexDeclaration* GetVertexDeclaration(const ChannelInfo* channels) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override;
    void PrepareDrawConstants() override;
    void DrawProcedural(PrimitiveTopology topology, int32_t vertexCount, int32_t instanceCount) override;
    DynamicVBO* CreateDynamicVBO() override;
    // Skinning on the GPU (TransformFeedbackSkinningGLES.h); no pose buffer without
    // transform feedback, and the caller skins on the CPU.
    GPUSkinPoseBuffer CreateGPUSkinPoseBuffer() override;
    void DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer buffer) override;
    void UpdateSkinPoseBuffer(GPUSkinPoseBuffer buffer, const Matrix4x4f* matrices, int32_t count) override;
    void SkinMeshOnGPU(const GPUSkinningInfo& info, GPUSkinPoseBuffer poseBuffer) override;
    TransformFeedbackSkinningGLES& GetSkinning() { return m_Skinning; }

    // ---- Compute (GfxDeviceGLESCompute.cpp) ---------------------------------------------
    // Index 8 or more (or negative) warns "Random write target index out of bounds" and
    // changes nothing.
    void SetRandomWriteTargetTexture(int32_t index, TextureID texture) override;
    void SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer) override;
    void ClearRandomWriteTargets() override;
    bool HasRandomWriteTargets() const override;
    // Counts and strides whose product passes 32 bits or the storage-buffer limit make no
    // buffer (an error); an id already in use keeps its buffer.
    void CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID id) override;
    // Sizes past the buffer are refused with an error.
    void SetComputeBufferData(ComputeBufferID id, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID id, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destOffset) override;
    // GLSL compute source; null when it does not compile or link.
    ComputeProgramHandle CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    // Reflects the program as a GLSL program is reflected; the update flag keeps the
    // record's texture, buffer and image entries and moves their units and bindings.
    void QueryComputeProgramResources(ComputeProgramHandle program, ComputeProgramResources& resources,
                                      std::vector<ComputeConstantBufferLayout>& layouts,
                                      std::vector<ComputeValueParameter>& values, uint32_t flags) override;
    // More data than the parameter's shape warns and sets what fits; less is an error and
    // sets nothing.
    void SetComputeUniform(ComputeProgramHandle program, const ComputeValueParameter& parameter, const void* data,
                           size_t size) override;
    void UpdateComputeResources(const ComputeResources& resources) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int32_t x, int32_t y, int32_t z) override;
    void DrawProceduralIndirect(PrimitiveTopology topology, ComputeBufferID bufferID, uint32_t argsOffset) override;
    // Constant buffers of compute programs: a uniform buffer per id, replaced rather than
    // waited on when an update finds the GPU may still read it. Without compute shaders the
    // ids are 0.
    void CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, ComputeBufferID* outIDs) override;
    void DestroyComputeConstantBuffers(int32_t count, const ComputeBufferID* ids) override;
    void UpdateComputeConstantBuffers(int32_t count, const ComputeBufferID* buffers, uint32_t dirtyMask,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                      const int32_t* bindings) override;
    const DataBufferGLES* FindComputeConstantBuffer(ComputeBufferID id) const;
    const ComputeBufferGLES* FindComputeBuffer(ComputeBufferID id) const;

    // ---- Render targets and textures (GfxDeviceGLESTextures.cpp) --------------------------
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    void DiscardContents(RenderSurfaceBase*& surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override;
    int32_t GetActiveRenderTargetCount() override;
    void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override;
    size_t GetRenderSurfaceSize(bool isColor) const override;
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void ConfigureRenderSurface(RenderSurfaceBase* surface, int32_t mode, int32_t value) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, size_t dataSize,
                         int32_t width, int32_t height, int32_t format, int32_t mipCount, uint32_t uploadFlags,
                         int32_t usageMode, int32_t colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t mipLevel, int32_t x,
                                int32_t y, int32_t width, int32_t height, int32_t format, int32_t colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize, size_t faceDataSize, int32_t size,
                           int32_t format, int32_t mipCount, uint32_t uploadFlags, int32_t colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width, int32_t height,
                         int32_t depth, int32_t format, int32_t mipCount, uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    SparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format,
                                          int32_t mipCount, int32_t colorSpace) override;
    void UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data,
                                 size_t dataSize, int32_t rowPitch) override;
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                       int32_t destX, int32_t destY) override;
    void CopyTargetIntoRenderTexture(RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width,
                                     int32_t height) override;

    // ---- Frames and contexts ------------------------------------------------------------
    bool IsReadyForNextFrame() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    void AcquireDeviceThreadOwnership() override;
    void ReleaseDeviceThreadOwnership() override;
    void SetActiveContext(void* nativeContext) override;
    void RecreateAfterContextLoss() override;

    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    // Labels the GLSL program's GL program (only once it exists).
    void SetGpuProgramName(GpuProgram* program, const char* name) override;
    int32_t GetDefaultRTFormat() const override;
    int32_t GetDefaultHDRRTFormat() const override;
    void SetStereoTarget(int32_t eye) override;
    int32_t QueryDeviceValue() override;
    void SetCurrentDisplay(int32_t displayIndex) override;
    void OnDeviceCreated(bool callingFromRenderThread) override;
    uint32_t GetDefaultFramebuffer() override;
    void SetLineSmoothing(bool enable) override;

    // ---- The device's own operations ----------------------------------------------------
    // Clears the bound target with the device's state objects forced to write what is
    // cleared.
    void ClearBuffersWithMasks(bool color, bool depth, bool stencil, const ColorRGBAf& colorValue,
                               int32_t stencilValue, float depthValue);
    // program: a GL program name; the cache skips binding the bound one.
    void BindProgram(uint32_t program, bool hasTessellation, int32_t patchVertices);
    // samplerKind 0-3 a built-in sampler (point/bilinear, clamp/repeat), 4 the texture's own.
    void BindTexture(uint32_t name, int32_t dimension, int32_t unit, int32_t samplerKind);
    void ResetDeviceState();

    FunctionTableGLES& GetFunctions() { return *m_Functions; }
    GLESDeviceState& GetDeviceState() { return m_State; }
    ContextTableGLES& GetContextTable() { return *m_Contexts; }
    FramebufferManagerGLES& GetActiveFramebufferState() { return m_Contexts->GetFramebufferManager(); }
    UniformBufferSetGLES& GetUniformBuffers() { return m_UniformBuffers; }
    // Render-target switches asked for (equal setups are not counted).
    uint32_t GetRenderTargetChangeCount() const { return m_RenderTargetChanges; }

    // ---- BlitDeviceGLES / FramebufferDeviceGLES -------------------------------------------
    GfxDevice& GetGfxDevice() override { return *this; }
    void BindProgram(uint32_t program) override { BindProgram(program, false, 0); }
    uint32_t GetTextureName(TextureID texture) override;
    void ClearMasked(uint32_t flags, const ColorRGBAf& color, float depth, int32_t stencil) override;
    void AddPendingMipmap(RenderSurfaceBase* surface) override;
    void RemovePendingMipmap(RenderSurfaceBase* surface) override;
    void GenerateMipsForPendingSurfaces() override;
    void IssuePendingBarrier(int32_t kind, TextureID texture) override;

private:
    const DeviceDepthStateGLES* FindOrCreateDepthState(const GfxDepthState& desc);
    const DeviceStencilStateGLES* FindOrCreateStencilState(const GfxStencilState& desc);
    const DeviceBlendStateGLES* FindOrCreateBlendState(const GfxBlendState& desc);
    const DeviceRasterStateGLES* FindOrCreateRasterState(const GfxRasterState& desc);
    // Steps 2-5 of SetBlendState: the state applied field by field against the current.
    void ApplyBlendState(const DeviceBlendStateGLES* state);
    void ApplyDepthState(const DeviceDepthStateGLES* state);
    void ApplyFrontFace();
    void InitDeviceState();
    // The display's GL objects as the back buffer of the active context.
    void AdoptDisplayFramebuffer();
    void ReleaseDisplaySurfaces();
    bool ActiveTargetHasDepth();
    bool ActiveColorHasNoStorage();
    void MarkBufferUse(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount);
    // A triangle range drawn as the lines of its triangles' edges (wireframe without a
    // polygon mode); false when its indices could not be read.
    bool DrawTriangleEdges(GfxBuffer* indexBuffer, const DrawBuffersRange& range, int32_t baseVertex);
    void FlushPendingBarriers();
    // A barrier kind issued now when the resource was written (at clock value written)
    // after the kind's last barrier.
    void IssueBarrierNow(int32_t kind, uint64_t written);
    ComputeBufferGLES* FindComputeBufferRecord(ComputeBufferID id);
    // counter: binding in the low 32 bits, byte offset in the high 32 bits. binding INT_MAX
    // binds no storage buffer.
    void BindComputeBuffer(ComputeBufferID id, int32_t binding, uint64_t counter, bool resetCounter, bool recordUse,
                           bool writes);
    void ReleaseComputeBuffers();
    // The texture as a written image at unit; a render format GL images cannot take warns.
    void BindImageTexture(TextureID texture, int32_t unit);
    // Every draw binds the random-write targets again: textures as images at their slot's
    // unit, buffers as written storage buffers at their slot's binding.
    void BindRandomWriteTargets();
    // The default vertex data of a kind as a GL stream (for channels a mesh lacks).
    static VertexStreamGLES DefaultStream(void* user, int32_t kind, int32_t vertexCount);

    FunctionTableGLES* m_Functions;
    ContextTableGLES* m_Contexts;
    GLESDeviceState m_State;
    UniformBufferSetGLES m_UniformBuffers;
    // The current GLSL program and its parameter layout (both null when none), and the
    // buffer property sheets are written into for it.
    class GlslGpuProgramGLES* m_CurrentProgram = nullptr;
    GpuProgramParameters* m_CurrentParameters = nullptr;
    dynamic_array<uint8_t> m_ValuesBuffer = dynamic_array<uint8_t>(kMemGfxDevice);
    void ApplyCurrentProgram(const uint8_t* values, size_t size);
    void ForgetCurrentProgram();
    VertexDeclarationCacheGLES m_VertexDeclarations;
    TransformFeedbackSkinningGLES m_Skinning{*this};
    std::map<uint32_t, ComputeBufferGLES*> m_ComputeBuffers;
    std::map<uint32_t, DataBufferGLES*> m_ComputeConstantBuffers;
    std::vector<RenderSurfaceBase*> m_PendingMipmaps;
    uint32_t m_VertexInputDirty = 0;
    uint32_t m_RenderTargetChanges = 0;
    RenderSurfaceGLES* m_DisplayColor = nullptr;
    RenderSurfaceGLES* m_DisplayDepth = nullptr;
    uint32_t m_DisplayFramebuffer = 0;
    bool m_Initialized = false;
    int32_t m_Level = 0;
};

// level from the renderer: 8 gives 1, 17 gives 13, 11 the shell's API minus 1 for APIs 2 to 5
// and else 4; other renderers 0. Null when Init fails.
GfxDeviceGLES* CreateGfxDeviceGLES(int32_t renderer);
// A new device before Init (the engine's device factory runs Init itself).
GfxThreadableDevice* NewGfxDeviceGLES();
// The framebuffer state of the device's active context.
FramebufferManagerGLES& GetActiveFramebufferStateGLES(GfxDeviceGLES& device);

// The console line Init prints: "OPENGL LOG: Creating OpenGL ES 3.0 graphics device".
extern const char* const kCreatingDeviceMessageGLES;
