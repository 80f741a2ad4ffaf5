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

    // GfxDevice and GfxThreadableDevice: the calls of the list this device overrides (column
    // devices, G in GfxDeviceCalls.inc), in GfxDeviceGLES.cpp and its parts: buffers and draws
    // in GfxDeviceGLESBuffers.cpp, compute in GfxDeviceGLESCompute.cpp, render targets and
    // textures in GfxDeviceGLESTextures.cpp. What they do here beyond the list's words:
    // - Init fails when no context could be made current or GL does not say its version.
    // - UpdateBuffer: usage is the buffer's label; mode 0 static, 1 dynamic, 2 stream, 3 written
    //   by the GPU.
    // - Skinning on the GPU (TransformFeedbackSkinningGLES.h): no pose buffer without transform
    //   feedback, and the caller skins on the CPU.
    // - SetRandomWriteTargetTexture and SetRandomWriteTargetBuffer: index 8 or more (or
    //   negative) warns "Random write target index out of bounds" and changes nothing.
    // - CreateComputeBuffer: counts and strides whose product passes 32 bits or the
    //   storage-buffer limit make no buffer (an error); an id already in use keeps its buffer.
    //   SetComputeBufferData refuses sizes past the buffer with an error.
    // - CreateComputeProgram takes GLSL compute source; null when it does not compile or link.
    //   QueryComputeProgramResources reflects the program as a GLSL program is reflected; the
    //   update flag keeps the record's texture, buffer and image entries and moves their units
    //   and bindings. SetComputeUniform: more data than the parameter's shape warns and sets
    //   what fits; less is an error and sets nothing.
    // - Constant buffers of compute programs: a uniform buffer per id, replaced rather than
    //   waited on when an update finds the GPU may still read it. Without compute shaders the
    //   ids are 0.
    // - SetGpuProgramName labels the GLSL program's GL program (only once it exists).
#define TALVO_GFX_CALL TALVO_GFX_CALL_OVERRIDE_G
#define TALVO_GFX_THREADABLE_CALL TALVO_GFX_THREADABLE_OVERRIDE_G
#include "Runtime/Graphics/GfxDeviceCalls.inc"
#undef TALVO_GFX_THREADABLE_CALL
#undef TALVO_GFX_CALL

    // The GLSL program the last SetShadersThreadable made current; null when none.
    const GpuProgram* GetCurrentGpuProgram() const;

    TransformFeedbackSkinningGLES& GetSkinning() { return m_Skinning; }

    const DataBufferGLES* FindComputeConstantBuffer(ComputeBufferID id) const;
    const ComputeBufferGLES* FindComputeBuffer(ComputeBufferID id) const;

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
