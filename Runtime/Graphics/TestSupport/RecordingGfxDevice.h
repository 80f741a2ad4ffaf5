#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Graphics/GfxDevice.h"

// A device without a GPU for tests: every operation appends one line to the call log,
// "Name(argument, argument, ...)", and then does what the base device does. Abstract
// operations keep just enough state to answer their getters (matrices, viewport and
// scissor, state objects, render targets, buffers with their bytes, textures). Nothing is
// drawn. Behaviour switches let tests make creation steps fail.
class RecordingGfxDevice : public GfxThreadableDevice
{
public:
    // A buffer whose contents the device keeps, so tests can read what was uploaded.
    template <class Base>
    class RecordingBuffer : public Base
    {
    public:
        std::vector<uint8_t> bytes;
        int32_t usage = -1;
        int32_t mode = -1;
        int32_t updates = 0;
    };
    typedef RecordingBuffer<VertexBuffer> RecordingVertexBuffer;
    typedef RecordingBuffer<IndexBuffer> RecordingIndexBuffer;

    // Bytes of this device's surface record: the shared fields and one word of its own.
    struct Surface
    {
        RenderSurfaceBase base;
        uint32_t platformValue;
    };

    struct UploadedTexture
    {
        int32_t dimension = 0;
        int32_t width = 0;
        int32_t height = 0;
        int32_t depth = 0;
        int32_t format = 0;
        int32_t mipCount = 0;
        uint32_t uploadFlags = 0;
        std::vector<uint8_t> bytes;
        int32_t uploads = 0;
    };

    RecordingGfxDevice();
    ~RecordingGfxDevice() override;

    // The call log.
    const std::vector<std::string>& Calls() const { return m_Calls; }
    // The calls whose name is the given one (the text before '(').
    std::vector<std::string> CallsNamed(const std::string& name) const;
    size_t CountCalls(const std::string& name) const { return CallsNamed(name).size(); }
    void ClearCalls() { m_Calls.clear(); }
    // Appends a line of the test's own to the log (to order device calls against hooks).
    void Note(const std::string& line) { m_Calls.push_back(line); }

    // Behaviour switches.
    bool initResult = true;
    bool colorSurfaceCreationResult = true;
    bool depthSurfaceCreationResult = true;
    bool validState = true;
    bool makesBuffers = true;
    // Answers CaptureScreenshot when set (the rectangle and the RGBA32 destination);
    // without it the capture fails.
    std::function<bool(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* rgba32)>
        screenshotReader;

    const std::map<int32_t, UploadedTexture>& GetTextures() const { return m_Textures; }
    int32_t GetInitLevel() const { return m_InitLevel; }

    // GfxDevice -------------------------------------------------------------------------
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
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int32_t transformType) override;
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
    void SyncAsyncJob(uint32_t handle) override;
    void SyncAllAsyncJobs() override;
    void AddBatchStats(int32_t primitives, int32_t vertices, int32_t subMeshes) override;
    void AddBatchingStats(int32_t primitives, int32_t vertices, int32_t meshes) override;
    void CountSetPassCall() override;
    void ReleaseSharedVertexData(ThreadSharedObject* data) override;
    void ReleaseSharedTextureData(ThreadSharedObject* data) override;
    void ReleaseAsyncCommandHeader(ThreadSharedObject* header) override;
    void SetRenderTargets(const RenderTargetSetup& setup) override;
    RenderSurfaceBase* CreateRenderColorSurface(TextureID textureID, int32_t width, int32_t height, int32_t samples,
                                                int32_t depth, TextureDimension dimension, int32_t format,
                                                int32_t createFlags) override;
    RenderSurfaceBase* CreateRenderDepthSurface(TextureID textureID, int32_t width, int32_t height, int32_t samples,
                                                TextureDimension dimension, int32_t depthFormat,
                                                int32_t createFlags) override;
    void DestroyRenderSurface(RenderSurfaceBase*& surface) override;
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
    bool IsRenderTargetSizeSupported(int32_t width, int32_t height) const override;
    void ConfigureRenderSurface(RenderSurfaceBase* surface, int32_t mode, int32_t value) override;
    TextureID CreateTextureID() override;
    void FreeTextureID(TextureID texture) override;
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
    bool IsReadyForNextFrame() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    void Present() override;
    void AdvanceDynamicVBOFrame(uint32_t frameNumber) override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void FinishRendering() override;
    void AcquireDeviceThreadOwnership() override;
    void ReleaseDeviceThreadOwnership() override;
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
    void SetGlobalDepthBias(float bias, float slopeBias) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void RecreateAfterContextLoss() override;
    void RunPluginRenderEvent(int32_t eventId) override;
    void DrawProcedural(PrimitiveTopology topology, int32_t vertexCount, int32_t instanceCount) override;
    void AsyncResourceUpload(int32_t timeSliceMs, int32_t bufferSizeMB) override;
    void CopyBuiltinParamValues(const GfxDevice& source) override;
    DynamicVBO* CreateDynamicVBO() override;

    // GfxThreadableDevice -----------------------------------------------------------------
    void SetShadersMainThread(GpuProgram* const* programs, const ShaderPropertySheet* const* properties) override;
    void OnDeviceCreated(bool callingFromRenderThread) override;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                              const uint8_t* const* parameterBuffers) override;
    bool Init(int32_t level) override;

private:
    template <class... Args>
    void Record(const char* name, const Args&... args)
    {
        std::ostringstream line;
        line << name << '(';
        [[maybe_unused]] const char* separator = "";
        ((line << separator << Format(args), separator = ", "), ...);
        line << ')';
        m_Calls.push_back(line.str());
    }
    static std::string Format(const char* text) { return text != nullptr ? '"' + std::string(text) + '"' : "null"; }
    static std::string Format(const std::string& text) { return '"' + text + '"'; }
    static std::string Format(bool value) { return value ? "true" : "false"; }
    static std::string Format(float value);
    static std::string Format(const void* pointer) { return pointer != nullptr ? "ptr" : "null"; }
    static std::string Format(TextureID id) { return "tex" + std::to_string(id.m_ID); }
    static std::string Format(const RectInt& r);
    template <class T>
    static std::string Format(const T& value)
    {
        if constexpr (std::is_pointer_v<T>)
            return Format(static_cast<const void*>(value));
        else
            return std::to_string(static_cast<int64_t>(value));
    }

    std::vector<std::string> m_Calls;
    int32_t m_InitLevel = 0;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    Matrix4x4f m_WorldView;
    RectInt m_Viewport;
    RectInt m_Scissor;
    bool m_ScissorEnabled = false;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    std::vector<std::unique_ptr<DeviceBlendState>> m_BlendStates;
    std::vector<std::unique_ptr<DeviceDepthState>> m_DepthStates;
    std::vector<std::unique_ptr<DeviceStencilState>> m_StencilStates;
    std::vector<std::unique_ptr<DeviceRasterState>> m_RasterStates;
    RenderTargetSetup m_ActiveTargets;
    std::map<int32_t, UploadedTexture> m_Textures;
    uint32_t m_NextSurfaceValue = 1;
};
