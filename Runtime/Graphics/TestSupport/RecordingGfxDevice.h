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

    // GfxDevice and GfxThreadableDevice: the calls of the list this device overrides (column
    // devices, R in GfxDeviceCalls.inc).
#define TALVO_GFX_CALL TALVO_GFX_CALL_OVERRIDE_R
#define TALVO_GFX_THREADABLE_CALL TALVO_GFX_THREADABLE_OVERRIDE_R
#include "Runtime/Graphics/GfxDeviceCalls.inc"
#undef TALVO_GFX_THREADABLE_CALL
#undef TALVO_GFX_CALL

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
