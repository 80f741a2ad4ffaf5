#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Graphics/VertexData.h"

// The engine's device over the Metal layer (Platform/Metal). The shell owns the Metal
// device object, the layer, the command queue and the drawables; the device opens render
// passes lazily on the frame's one command buffer, keeps textures in the shared texture
// identifier map and rotates its dynamic buffers by the last frame the GPU completed.
// Draws build (and cache) pipeline and depth-stencil states from the engine's states, write
// their constants into a ring of shared buffers and bind programs made from Metal shader
// text; the layer records them (it rasterises nothing).

// A render surface of this device: the engine's record, then the texture rendered into
// and the second texture (the resolve texture of a multisampled colour surface, the
// separate stencil texture of a depth surface).
struct RenderSurfaceMetal : RenderSurfaceBase
{
    mtl::Texture* texture;
    mtl::Texture* secondTexture;
};

// What the device needs of the shell and the platform layer; installed by the
// composition root. Missing entries answer null or 0, or do nothing.
struct MetalPlatform
{
    void* (*metalDevice)() = nullptr;    // the shell's mtl::Device
    void* (*metalBundle)() = nullptr;    // the framework bundle (uikit::Bundle)
    void (*initMainDisplayRendering)() = nullptr;
    void (*screenSize)(uint32_t& width, uint32_t& height) = nullptr;
    void* (*mainCommandQueue)() = nullptr; // the main display's mtl::CommandQueue
    // Acquires the displays' drawables for the frame.
    void (*startFrameRendering)() = nullptr;
    // The shell's start-up version check: iOS 8.1 or later (missing: later).
    bool (*isSystemAtLeast81)() = nullptr;
};
void SetMetalPlatform(const MetalPlatform& platform);
const MetalPlatform& GetMetalPlatform();

// One texture the device knows, the value of the texture identifier map.
struct MetalTextureEntry
{
    mtl::Texture* texture;
    // The sampler cache key: four bytes 0, filter, wrap, anisotropy, flags (bit 0).
    uint8_t sampler[8];
};

// The fixed-size allocator of texture entries: 4 KB blocks of 255 entries with a byte
// free list each.
class TextureEntryPool
{
public:
    TextureEntryPool() = default;
    ~TextureEntryPool();
    TextureEntryPool(const TextureEntryPool&) = delete;
    TextureEntryPool& operator=(const TextureEntryPool&) = delete;
    MetalTextureEntry* Allocate();
    void Free(MetalTextureEntry* entry);
    size_t BlockCount() const;

    static constexpr int kEntriesPerBlock = 255;

private:
    struct Block;
    Block* m_First = nullptr;
    Block* m_Allocating = nullptr;
    Block* m_Freeing = nullptr;
};
TextureEntryPool& GetTextureEntryPool();

void RegisterMetalTexture(TextureID id, mtl::Texture* texture);
void UnregisterMetalTexture(TextureID id);
// Every bind looks its entry up: inline, one probe of the identifier map in the common case.
inline MetalTextureEntry* FindMetalTexture(TextureID id)
{
    return static_cast<MetalTextureEntry*>(TextureIdMap::QueryNativeTexture(id));
}
// The pixel format of a texture format (converted: the format the data is turned into
// first, the same when none) and of a render-texture format; Invalid (0) for none.
uint32_t MetalPixelFormatForTextureFormat(TextureFormat format, bool sRGB, TextureFormat* converted);
uint32_t MetalPixelFormatForRenderTextureFormat(int32_t format, bool sRGB);

// A vertex or index buffer: static buffers are re-created on update; dynamic ones rotate
// four slots, re-creating a slot the GPU may still read.
class BufferMetalImpl
{
public:
    static constexpr int kSlotCount = 4;
    mtl::Buffer* slots[kSlotCount] = {};
    uint32_t slotFrames[kSlotCount] = {}; // the frame each slot was last written in
    int32_t current = 0;
    size_t size = 0;
    bool dynamic = false;
    int32_t mode = -1;      // the usage mode of the last update (none yet)
    int32_t value = 0;      // the value given with it
    uint32_t uploads = 0;   // uploads the buffer took
    uint32_t creations = 0; // Metal buffers made for it
    std::vector<uint8_t> staging; // what BeginBufferWrite hands out for a static buffer
    size_t writeOffset = 0;
    std::string label;
    mtl::Buffer* Current() const { return slots[current]; }
};
class VertexBufferMetal final : public VertexBuffer
{
public:
    BufferMetalImpl impl;
};
class IndexBufferMetal final : public IndexBuffer
{
public:
    BufferMetalImpl impl;
};
BufferMetalImpl* GetBufferMetalImpl(GfxBuffer* buffer);

// A new Metal buffer of the shell's device (zero-filled, or a copy of data).
mtl::Buffer* NewMetalBuffer(size_t size, const void* data);

struct DeviceBlendStateMetal : DeviceBlendState
{
};
struct DeviceDepthStateMetal : DeviceDepthState
{
};
struct DeviceStencilStateMetal : DeviceStencilState
{
};
struct DeviceRasterStateMetal : DeviceRasterState
{
};

// An ordered map keyed by the bytes of a zero-filled record (compared as 64-bit words, so
// the record's size is a multiple of 8). Equal bytes are one key: padding counts, which is
// why every key record is zero-filled before it is written.
template <class Record>
struct RecordBytesLess
{
    static_assert(sizeof(Record) % 8 == 0, "a key record is whole 64-bit words");
    static_assert(std::is_trivially_copyable_v<Record>, "a key record is compared as bytes");
    bool operator()(const Record& a, const Record& b) const
    {
        const auto* left = reinterpret_cast<const unsigned char*>(&a);
        const auto* right = reinterpret_cast<const unsigned char*>(&b);
        for (size_t at = 0; at < sizeof(Record); at += 8)
        {
            uint64_t x, y;
            std::memcpy(&x, left + at, 8);
            std::memcpy(&y, right + at, 8);
            if (x != y)
                return x < y;
        }
        return false;
    }
};
// The vertex layout of a declaration: the eight channels' stream, offset, format and
// dimension (dimension 0: the channel is absent).
class VertexDeclarationMetal final : public VertexDeclaration
{
public:
    explicit VertexDeclarationMetal(const ChannelInfo* channels);
    const ChannelInfo* GetChannels() const { return m_Channels; }

private:
    ChannelInfo m_Channels[kVertexChannelCount];
};
class VertexDeclarationCacheMetal final : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheMetal() override { Clear(); }

protected:
    VertexDeclaration* CreateVertexDeclaration(const ChannelInfo* channels) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};
// The Metal vertex format of a channel's format and dimension; Invalid for none.
uint32_t MetalVertexFormat(uint32_t format, uint32_t dimension);

class GpuProgramMetal;
class GfxDeviceMetal;

// Gives back one reference of a layer object and forgets it.
template <class T>
void ReleaseMetalObject(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// What a pipeline state is built from, zero-filled and compared as bytes.
struct PipelineStateKey
{
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclarationMetal* declaration;
    const DeviceBlendState* blend;
    VertexChannelBindings bindings;
    uint8_t streamStrides[4];
    uint64_t colorFormats[8];
    uint64_t depthFormat;
    uint64_t stencilFormat;
    int32_t sampleCount;
    uint8_t depthWrite;   // the depth state's write flag when there is a depth attachment
    uint8_t hasStencil;   // a stencil attachment exists
    uint8_t missingInput; // some program input has no channel: the default input is bound
    uint8_t padding;
};
static_assert(sizeof(PipelineStateKey) == 160, "the key has no hidden padding beyond its last byte");
// What a depth-stencil state is built from, zero-filled and compared as bytes.
struct DepthStencilKey
{
    const DeviceDepthState* depth;
    const DeviceStencilState* stencil;
    uint8_t invertProjection;
    uint8_t hasDepth;
    uint8_t hasStencil;
    uint8_t padding[5];
};
static_assert(sizeof(DepthStencilKey) == 24, "the key has no hidden padding");

// The shader constants of a frame: one shared Metal buffer per frame slot, handed out in
// blocks, one per draw, each stage's area 256-byte aligned. A slot whose buffer the GPU may
// still read gets a new buffer: the CPU never waits here.
class ConstantBufferRing
{
public:
    static constexpr int kSlotCount = 4;
    static constexpr int32_t kBufferSize = 524288;
    static constexpr int32_t kAlignment = 256;

    ConstantBufferRing() = default;
    ~ConstantBufferRing();
    // The device the buffers are made on (kept for the ring's life, not retained).
    void SetDevice(mtl::Device* device) { m_Device = device; }
    ConstantBufferRing(const ConstantBufferRing&) = delete;
    ConstantBufferRing& operator=(const ConstantBufferRing&) = delete;

    // frame: the frame counter; completed: the last frame the GPU completed.
    void NextFrame(uint32_t frame, uint32_t completed);
    void AcquireBuffer(uint32_t frame, uint32_t completed);
    void SkipBlock();
    void ReserveStage(int32_t stage, int32_t size);
    void CloseBlock(uint32_t frame, uint32_t completed);
    void CopyForward(uint32_t frame, uint32_t completed);
    void BindStage(int32_t stage, mtl::RenderCommandEncoder& encoder) const;
    void Reset();

    // Where a stage's area of the current block is, and how many bytes it holds; null
    // without a buffer.
    uint8_t* StageArea(int32_t stage) const;
    int32_t StageSize(int32_t stage) const { return stage >= 0 && stage < 6 ? m_StageSizes[stage] : 0; }
    int32_t StageOffset(int32_t stage) const { return stage >= 0 && stage < 6 ? m_StageOffsets[stage] : 0; }
    int32_t CurrentOffset() const { return m_CurrentOffset; }
    int32_t BlockSize() const { return m_BlockSize; }
    int32_t CurrentSlot() const { return m_Slot; }
    mtl::Buffer* CurrentBuffer() const { return m_Buffers[m_Slot]; }
    uint32_t BuffersMade() const { return m_BuffersMade; }

private:
    int32_t m_CurrentOffset = 0;
    int32_t m_StageOffsets[6] = {};
    int32_t m_StageSizes[6] = {};
    int32_t m_BlockSize = 0;
    mtl::Buffer* m_Buffers[kSlotCount] = {};
    uint8_t* m_Contents = nullptr;
    int32_t m_Slot = kSlotCount - 1;
    uint32_t m_Stamps[kSlotCount] = {};
    uint32_t m_BuffersMade = 0;
    mtl::Device* m_Device = nullptr;
};

// A GPU program made from Metal shader text: the entry function of its library, the kind
// (1 vertex, 2 fragment) and a label. A program whose compile or entry point failed, or
// whose parameter layout does not fit the constant ring, is not supported (the shader then
// draws with the error shader).
class GpuProgramMetal final : public GpuProgram
{
public:
    static constexpr const char* kEntryPoint = "xlatMtlMain";

    GpuProgramMetal();
    ~GpuProgramMetal() override;
    void ApplyBackEndState() override {}
    bool IsSupported() const override;

    bool CreateFromSource(int32_t programType, const char* text, size_t length);
    // Writes the value buffer's constants into the program's area of the ring's current
    // block and binds its textures on the device.
    void ApplyGpuProgram(GfxDeviceMetal& device, const GpuProgramParameters& parameters, const uint8_t* values) const;

    int32_t GetKind() const { return m_Kind; }
    // The engine's stage of the program.
    ShaderType GetStage() const { return m_Kind == 1 ? kShaderVertex : kShaderFragment; }
    mtl::Function* GetFunction() const { return m_Function; }
    const std::string& GetLabel() const { return m_Label; }
    void SetLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    bool HasFailed() const { return m_NotSupported != 0; }

private:
    std::string m_Label;
    mtl::Function* m_Function = nullptr;
    int32_t m_Kind = 0;
    mutable int8_t m_LayoutChecked = 0; // 1 fits, -1 does not
};
// Whether a parameter layout fits the ring: a first constant buffer of at most 524,288
// bytes that holds every value and built-in matrix the layout places in it, and texture
// units and samplers inside the 6 x 32 table. Empty when it fits, else why not.
std::string CheckMetalParameterLayout(const GpuProgramParameters& parameters);
// The program factory's entry for types 23 (vertex) and 24 (fragment).
GpuProgram* CreateGpuProgramMetal(int32_t programType, const char* source, GpuProgramCreateOutput& output);

class GfxDeviceMetal final : public GfxThreadableDevice
{
public:
    explicit GfxDeviceMetal(mtl::Device* device);
    ~GfxDeviceMetal() override;

    // Frame entries of the platform layer and the shell.
    void BeginMetalFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    mtl::CommandBuffer* EndMetalFrame(); // the caller commits and releases it
    mtl::CommandBuffer* GetMetalCommandBuffer() const { return m_CommandBuffer; }
    void SetMetalBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    // The shell forgets a display's surfaces (they are going).
    void ForgetDisplaySurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth);
    uint32_t GetFrameCounter() const { return m_FrameCounter.load(); }
    uint32_t GetLastCompletedFrame() const { return m_LastCompletedFrame.load(std::memory_order_acquire); }
    mtl::Device* GetMetalDevice() const { return m_Device; }
    mtl::RenderCommandEncoder* GetRenderEncoder() const { return m_Encoder; }
    bool IsRenderPassOpen() const { return m_PassOpen; }
    // The command buffer of the frame, made when there is none.
    mtl::CommandBuffer* EnsureCommandBuffer();

    // Render passes.
    void ApplyRenderTargetSetup(const RenderTargetSetup& setup);
    void EndRenderPass();
    void EnsureRenderPass();
    void BeginRenderPass(uint32_t clearFlags, const ColorRGBAf& color, uint32_t stencil, float depth);
    const RenderTargetSetup& GetActiveSetup() const { return m_Setup; }
    // Pixels of a surface (its resolve texture when it has one) read after the frame's work
    // completed: the region clipped to the surface (bottom-up, as the caller counts; given
    // back in read), rows top-down in an owned buffer of row bytes x read height; null for
    // a region outside the surface.
    uint8_t* ReadbackMetalSurface(RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                  TextureFormat& format, int32_t& rowBytes, RectInt& read);
    uint32_t GetBackBufferRefreshCount() const { return m_BackBufferRefreshes; }
    uint32_t GetRenderTargetChangeCount() const { return m_RenderTargetChanges; }
    bool BindMetalTexture(ShaderType stage, int32_t unit, int32_t sampler, TextureID id);
    // The cached sampler state of the settings (every bind asks). Settings as
    // SetTextureParams stores them index a flat table of the cached states, so that a hit
    // is one load; the map holds every state made.
    mtl::SamplerState* GetSamplerState(const uint8_t settings[8])
    {
        const size_t slot = SamplerSlot(settings);
        if (slot < kSamplerSlots && m_SamplerSlots[slot] != nullptr)
            return m_SamplerSlots[slot];
        // The eight bytes as they lie: the first four are always 0, so the key is never the
        // map's all-ones empty key.
        uint64_t key = 0;
        std::memcpy(&key, settings, sizeof(key));
        if (const auto found = m_Samplers.find(key); found != m_Samplers.end())
            return found->second;
        return MakeSamplerState(key, settings);
    }
    size_t GetSamplerCacheSize() const { return m_Samplers.size(); }
    TextureID GetBoundTexture(int32_t stage, int32_t unit) const { return m_BoundTextures[stage][unit]; }
    void UploadMetalTexture(TextureID id, TextureDimension dimension, TextureFormat format, const uint8_t* data,
                            size_t dataSize, size_t faceDataSize, int32_t width, int32_t height, int32_t depth,
                            int32_t mipCount, int32_t colorSpace);

    // GfxDevice and GfxThreadableDevice: the calls of the list this device overrides (column
    // devices, M in GfxDeviceCalls.inc), in GfxDeviceMetal.cpp and its parts.
#define TALVO_GFX_CALL TALVO_GFX_CALL_OVERRIDE_M
#define TALVO_GFX_THREADABLE_CALL TALVO_GFX_THREADABLE_OVERRIDE_M
#include "Runtime/Graphics/GfxDeviceCalls.inc"
#undef TALVO_GFX_THREADABLE_CALL
#undef TALVO_GFX_CALL

    // Drawing state, as tests and the benchmarks look at it.
    ConstantBufferRing& GetConstantRing() { return m_ConstantRing; }
    GpuProgram* GetActiveProgram(ShaderType stage) const
    {
        return stage >= 0 && stage < kShaderTypeCount ? m_ActivePrograms[stage] : nullptr;
    }
    size_t GetPipelineCacheSize() const { return m_Pipelines.size(); }
    size_t GetDepthStencilCacheSize() const { return m_DepthStencilStates.size(); }
    // The cached state of a key, building it on a miss (a failed build is not kept: null).
    // Every draw asks: a small table indexed by a hash of the key's words, holding the map's
    // own keys, answers most lookups with one comparison before the map is searched.
    mtl::RenderPipelineState* GetPipelineState(const PipelineStateKey& key)
    {
        PipelineSlot& slot = m_PipelineSlots[PipelineSlotOf(key)];
        if (slot.key != nullptr && RecordsEqual(*slot.key, key))
            return slot.state;
        if (const auto found = m_Pipelines.find(key); found != m_Pipelines.end())
        {
            slot = PipelineSlot{&found->first, found->second};
            return found->second;
        }
        return BuildPipelineState(key);
    }
    mtl::DepthStencilState* GetDepthStencilState(const DepthStencilKey& key)
    {
        if (const auto found = m_DepthStencilStates.find(key); found != m_DepthStencilStates.end())
            return found->second;
        return BuildDepthStencilState(key);
    }
    // Fills the key of a draw with the active programs, the declaration, the bindings and
    // the attachments in force.
    void FillPipelineStateKey(PipelineStateKey& key, const VertexDeclarationMetal& declaration,
                              const VertexChannelBindings& bindings, const VertexStreamSource* streams,
                              int32_t streamCount) const;
    void FillDepthStencilKey(DepthStencilKey& key) const;
    uint32_t GetSkippedDrawCount() const { return m_SkippedDraws; }
    // The pipeline the last draw set, and the constant default input (four floats 1.0).
    mtl::RenderPipelineState* GetLastPipeline() const { return m_LastPipeline; }
    mtl::Buffer* GetDefaultInputBuffer() const { return m_DefaultInput; }

private:
    void ApplyViewport();
    void ApplyScissor();
    void EndEncoderOnly();
    void ResetPendingLoads();
    // A new encoder knows nothing of what the last one was sent.
    void ForgetEncoderState();
    bool HasDepthAttachment() const;
    bool HasStencilAttachment() const;
    __attribute__((noinline)) mtl::RenderPipelineState* BuildPipelineState(const PipelineStateKey& key);
    __attribute__((noinline)) mtl::DepthStencilState* BuildDepthStencilState(const DepthStencilKey& key);
    void ApplyRasterState();
    void ApplyDepthStencilState();
    void ReleasePipelineStates();
    void ForgetPipelinesOf(const GpuProgram* program);
    static constexpr size_t kPipelineSlots = 256;
    struct PipelineSlot
    {
        const PipelineStateKey* key = nullptr; // the map's key: stable while the entry lives
        mtl::RenderPipelineState* state = nullptr;
    };
    static size_t PipelineSlotOf(const PipelineStateKey& key)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
        uint64_t hash = 0;
        for (size_t at = 0; at < sizeof(key); at += 8)
        {
            uint64_t word;
            std::memcpy(&word, bytes + at, 8);
            hash = (hash ^ word) * 0x9E3779B97F4A7C15ULL;
        }
        return static_cast<size_t>(hash >> 56);
    }
    template <class Record>
    static bool RecordsEqual(const Record& a, const Record& b)
    {
        return std::memcmp(&a, &b, sizeof(Record)) == 0;
    }
    PipelineSlot m_PipelineSlots[kPipelineSlots];

    mtl::Device* m_Device;
    mtl::CommandQueue* m_Queue = nullptr;
    mtl::CommandBuffer* m_CommandBuffer = nullptr;
    mtl::RenderCommandEncoder* m_Encoder = nullptr;
    bool m_PassOpen = false;
    std::atomic<uint32_t> m_FrameCounter{0};
    // Written by completion handlers on the GPU's thread.
    std::shared_ptr<std::atomic<uint32_t>> m_LastCompletedShared;
    std::atomic<uint32_t>& m_LastCompletedFrame;

    RenderTargetSetup m_Setup{};
    RectInt m_Viewport{}, m_Scissor{};
    RectInt m_CallerViewport{}, m_CallerScissor{};
    // The display's surfaces of this frame, copied into the back buffer at its first
    // BeginFrame.
    RenderSurfaceBase* m_DisplayColor = nullptr;
    RenderSurfaceBase* m_DisplayDepth = nullptr;

    Matrix4x4f m_WorldMatrix, m_ProjectionMatrix, m_WorldViewMatrix;
    mutable Matrix4x4f m_ViewMatrixCache, m_DeviceProjectionCache;
    uint32_t m_MatrixDirty = 0;
    GpuProgram* m_ActivePrograms[kShaderTypeCount] = {};
    const GpuProgramParameters* m_ActiveParameters[kShaderTypeCount] = {};
    ConstantBufferRing m_ConstantRing;
    VertexDeclarationCacheMetal m_VertexDeclarations;
    std::map<PipelineStateKey, mtl::RenderPipelineState*, RecordBytesLess<PipelineStateKey>> m_Pipelines;
    std::map<DepthStencilKey, mtl::DepthStencilState*, RecordBytesLess<DepthStencilKey>> m_DepthStencilStates;
    mtl::RenderPipelineState* m_LastPipeline = nullptr;
    // Draws skipped because their pipeline could not be built (each logged once per key).
    uint32_t m_SkippedDraws = 0;
    std::vector<PipelineStateKey> m_FailedPipelines;

    std::map<std::string, DeviceBlendStateMetal> m_BlendStates;
    std::map<std::string, DeviceDepthStateMetal> m_DepthStates;
    std::map<std::string, DeviceStencilStateMetal> m_StencilStates;
    std::map<std::string, DeviceRasterStateMetal> m_RasterStates;
    const DeviceBlendState* m_Blend = nullptr;
    const DeviceRasterState* m_Raster = nullptr;
    const DeviceDepthState* m_Depth = nullptr;
    const DeviceStencilState* m_Stencil = nullptr;
    bool m_RasterDirty = true, m_DepthStencilDirty = true;
    int32_t m_StencilRef = -1;
    int32_t m_StencilRefSent = -1;
    mtl::Buffer* m_BoundVertexBuffers[4] = {};
    int32_t m_BoundVertexOffsets[4] = {-1, -1, -1, -1};
    TextureID m_BoundTextures[6][32];
    bool m_TexturesDirty = true;
    // Keyed by the 8 settings bytes (the first four always 0, so all ones never occurs).
    struct SamplerKeyHash
    {
        size_t operator()(uint64_t key) const
        {
            key ^= key >> 33;
            key *= 0xff51afd7ed558ccdULL;
            key ^= key >> 33;
            return static_cast<size_t>(key);
        }
    };
    DenseHashMap<uint64_t, mtl::SamplerState*, SamplerKeyHash> m_Samplers;
    // The flat index of the settings SetTextureParams writes (filter 0 to 2, wrap 0 or 1,
    // flag 0 or 1, any anisotropy); kSamplerSlots for any other bytes.
    static constexpr size_t kSamplerSlots = 3 * 2 * 2 * 256;
    static size_t SamplerSlot(const uint8_t s[8])
    {
        uint32_t head = 0;
        std::memcpy(&head, s, sizeof(head));
        if (head != 0 || s[4] > 2 || s[5] > 1 || s[7] > 1)
            return kSamplerSlots;
        return s[4] + 3u * (s[5] + 2u * (s[7] + 2u * s[6]));
    }
    mtl::SamplerState* m_SamplerSlots[kSamplerSlots] = {};
    // The cache's miss: the state made and kept. Out of line, so that a hit stays a lookup.
    __attribute__((noinline)) mtl::SamplerState* MakeSamplerState(uint64_t key, const uint8_t settings[8]);
    mtl::Buffer* m_DefaultInput = nullptr;
    int64_t m_LastBackBufferRefresh = -1;
    uint32_t m_BackBufferRefreshes = 0;
    uint32_t m_RenderTargetChanges = 0;
    bool m_OddNegativeScale = false, m_Wireframe = false, m_SRGBWrite = false;
};

// Creation: nothing (null) when the shell offers no Metal device. Logs the screen size
// and the device's caps line.
GfxDevice* CreateGfxDeviceMetal();
// The real device when it is a Metal device, else null.
GfxDeviceMetal* GetMetalDeviceIfAny();

// The shell's surfaces on this device: records over the shell's textures.
RenderSurfaceBase* CreateNoTextureSurfaceMetal(bool isColor, const int32_t description[5]);
RenderSurfaceBase* InitRenderSurfaceMetal(RenderSurfaceBase* surface, bool isColor, TextureDimension dimension,
                                          TextureID id, uint32_t pixelFormat, int32_t flags,
                                          const int32_t description[5]);
TextureID RegisterSurfaceTextureMetal(RenderSurfaceBase* surface, mtl::Texture* texture);
void RegisterTextureForID(TextureID id, mtl::Texture* texture);

// The copy of a texture over a display's own surfaces.
class FinalBlitMetal
{
public:
    ~FinalBlitMetal();
    bool Prepare(GfxDeviceMetal& device, RenderSurfaceBase* target);
    void Blit(GfxDeviceMetal& device, TextureID source);
    uint32_t PipelineBuilds() const { return m_PipelineBuilds; }
    void Release();

private:
    mtl::Function* m_Vertex = nullptr;
    mtl::Function* m_Fragment = nullptr;
    mtl::Buffer* m_Vertices = nullptr;
    mtl::Buffer* m_Indices = nullptr;
    mtl::RenderPipelineState* m_Pipeline = nullptr;
    RenderSurfaceMetal* m_Target = nullptr;
    uint32_t m_TargetFormat = 0;
    uint32_t m_PipelineBuilds = 0;
    bool m_Built = false;
};
FinalBlitMetal& GetFinalBlitMetal();

// The device's side of the shell's surface entries (as the OpenGL ES device's table) and
// its frame commit; every entry does nothing without a Metal device.
const struct ShellSurfaceDevice& GetShellSurfaceDeviceMetal();
// Gives back the surfaces the table made and the final blit's objects.
void ReleaseShellSurfacesMetal();
