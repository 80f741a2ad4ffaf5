#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Containers/DenseHashMap.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/Image/TextureFormat.h"
#include "Runtime/Graphics/TextureIdMap.h"

// The engine's device over the Metal layer (Platform/Metal). The shell owns the Metal
// device object, the layer, the command queue and the drawables; the device opens render
// passes lazily on the frame's one command buffer, keeps textures in the shared texture
// identifier map and rotates its dynamic buffers by the last frame the GPU completed.
// Drawing state (pipelines, constants, programs) is recorded by the encoders but not yet
// built: draws bind nothing and rasterise nothing.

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

    // GfxDevice.
    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int32_t stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetInvertFrontFace(bool invert) override { m_InvertFrontFace = invert; }
    void SetForcedCullMode(int32_t cullMode) override { m_ForcedCullMode = cullMode; }
    void SetWireframe(bool wire) override { m_Wireframe = wire; }
    bool GetWireframe() const override { return m_Wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    const Matrix4x4f& GetWorldViewMatrix() const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_WorldMatrix; }
    const Matrix4x4f& GetViewMatrix() const override;
    const Matrix4x4f& GetProjectionMatrix() const override { return m_ProjectionMatrix; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override;
    void SetOddNegativeScale(bool negative) override { m_OddNegativeScale = negative; }
    void SetViewport(const RectInt& rect) override;
    RectInt GetViewport() const override { return m_CallerViewport; }
    void SetScissorRect(const RectInt& rect) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return false; }
    RectInt GetScissorRect() const override { return m_CallerScissor; }
    void SetTextures(ShaderType shaderType, int32_t count, const GfxTextureBinding* bindings) override;
    void SetTextureParams(TextureID texture, TextureDimension dimension, int32_t filter, int32_t wrap,
                          int32_t anisoLevel, float mipBias, bool hasMipMap, int32_t colorSpace,
                          int32_t shadowSamplingMode) override;
    void ApplyShaderProperties(const ShaderPropertySheet& properties) override {}
    bool IsShaderActive(ShaderType shaderType) const override;
    void DestroySubProgram(ShaderSubProgram subProgram) override {}
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              const uint8_t* const* parameterBuffers) override;
    IndexBuffer* CreateIndexBuffer() override;
    VertexBuffer* CreateVertexBuffer() override;
    void UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, size_t size, const void* data,
                      uint32_t flags) override;
    void* BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size) override;
    void EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten) override;
    void DeleteBuffer(GfxBuffer* buffer) override;
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                     const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                     const VertexChannelBindings& bindings) override;
    DynamicVBO* CreateDynamicVBO() override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override;
    void ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth) override {}
    void DiscardContents(RenderSurfaceBase*& surface) override;
    RenderSurfaceBase* GetActiveRenderColorSurface(int32_t index) override;
    RenderSurfaceBase* GetActiveRenderDepthSurface() override { return m_Setup.depth; }
    int32_t GetActiveRenderTargetCount() override { return m_Setup.colorCount; }
    size_t GetRenderSurfaceSize(bool isColor) const override { return sizeof(RenderSurfaceMetal); }
    bool CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format) override;
    bool CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat) override;
    void DestroyRenderSurfacePlatform(RenderSurfaceBase* surface) override;
    void CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source) override;
    void ConfigureRenderSurface(RenderSurfaceBase* surface, int32_t mode, int32_t value) override {}
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension) override;
    void UnregisterNativeTexture(TextureID texture) override;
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
    bool IsReadyForNextFrame() override { return true; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override {}
    bool CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width, int32_t height,
                       int32_t destX, int32_t destY) override;
    void CopyTargetIntoRenderTexture(RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width,
                                     int32_t height) override;
    void PrepareDrawConstants() override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override;
    void SetBufferName(GfxBuffer* buffer, const char* name) override;
    void RecreateAfterContextLoss() override {}
    void* GetNativeGfxDevice() override { return m_Device; }
    void* GetNativeTexturePointer(TextureID texture) override;
    bool Init(int32_t level) override { return false; }

private:
    void ApplyViewport();
    void ApplyScissor();
    void EndEncoderOnly();
    void ResetPendingLoads();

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
