/*
 * Gives each test a complete Metal device on a fresh layer device and checks at the end that no
 * layer object is left over. SetUp installs the console callback and the platform hooks, then
 * creates the device and makes it the current one; TearDown undoes this in an order that respects
 * who points at whom. The helpers in between make surfaces, programs, layouts and vertex streams,
 * bind them, and read back the calls recorded by the encoder. Programs, layouts and stream buffers
 * are kept in member lists until TearDown, while surfaces remain the test's own to destroy.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include <memory>
#include <vector>

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Graphics/TextureIdMap.h"
#include "Runtime/Graphics/VertexData.h"
#include "Runtime/Shaders/FastPropertyName.h"

// A Metal device made through CreateGfxDeviceMetal over a layer device of the test's, with
// the console captured. Each test's platform answers the device, a queue and the frame
// start it counts.
class MetalDeviceTest : public ::testing::Test
{
protected:
    // The platform hooks capture nothing, so they reach the current test's objects through statics
    // such as this one. It holds a bare pointer; m_Layer keeps the object alive.
    static mtl::Device*& LayerDevice()
    {
        static mtl::Device* s_Device = nullptr;
        return s_Device;
    }
    static mtl::CommandQueue*& Queue()
    {
        static mtl::CommandQueue* s_Queue = nullptr;
        return s_Queue;
    }
    static int& FrameStarts()
    {
        static int s_Starts = 0;
        return s_Starts;
    }
    static std::string& Console()
    {
        static std::string s_Text;
        return s_Text;
    }
    static int CaptureConsole(int, const char* format, va_list args)
    {
        char line[4096];
        // Longer messages are cut to 4095 characters, so a test should not look for text beyond
        // that in one message.
        std::vsnprintf(line, sizeof(line), format, args);
        Console() += line;
        return 0;
    }

    void SetUp() override
    {
        // Parameter layouts and property sheets name their values through the table.
        if (!IsPropertyNameTableInitialized())
            InitPropertyNameTable();
        Console().clear();
        SetConsoleCallback(&MetalDeviceTest::CaptureConsole);
        // Counted before the layer device exists, so the device and its queue have to be gone as
        // well when TearDown compares.
        m_LiveBefore = mtl::LiveObjectCount();
        FrameStarts() = 0;
        m_Layer = uikit::New<mtl::Device>();
        LayerDevice() = m_Layer.Get();
        uikit::Ref<mtl::CommandQueue> queue = m_Layer->NewCommandQueue();
        m_Queue = queue;
        Queue() = m_Queue.Get();
        MetalPlatform platform;
        platform.metalDevice = []() -> void* { return LayerDevice(); };
        platform.mainCommandQueue = []() -> void* { return Queue(); };
        platform.screenSize = [](uint32_t& w, uint32_t& h)
        {
            w = 64;
            h = 32;
        };
        platform.startFrameRendering = [] { ++FrameStarts(); };
        // The hooks have to be in place before CreateGfxDeviceMetal, which gets the layer device
        // and the queue from them.
        SetMetalPlatform(platform);
        TextureIdMap::Initialize();
        GfxDevice* device = CreateGfxDeviceMetal();
        // A failure here leaves SetUp with m_Device still null. TearDown runs even so, but its
        // first two loops then have empty lists and do not touch the pointer.
        ASSERT_NE(device, nullptr);
        SetRealGfxDevice(device);
        SetGfxDevice(device);
        m_Device = static_cast<GfxDeviceMetal*>(device);
    }

    void TearDown() override
    {
        // Programs and buffers are destroyed through the device, so they go before it. The layouts
        // follow the programs, which were given pointers to them.
        for (GpuProgram* program : m_Programs)
            m_Device->DestroyGpuProgram(program);
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        m_Buffers.clear();
        m_Programs.clear();
        m_Layouts.clear();
        // These switches are static and would carry over into the next test if one left them on.
        mtl::Device::SetLibraryCompilesFail(false);
        mtl::Device::SetPipelineBuildsFail(false);
        mtl::CommandBuffer::SetGpuHeld(false);
        // Buffers still held are completed while the device exists, so that what they keep alive
        // is gone before the count.
        mtl::CommandBuffer::CompleteHeldCommandBuffers();
        ReleaseShellSurfacesMetal();
        DestroyRealGfxDevice();
        SetGfxDevice(nullptr);
        TextureIdMap::Uninitialize();
        SetMetalPlatform(MetalPlatform());
        ResetGraphicsCaps();
        LayerDevice() = nullptr;
        Queue() = nullptr;
        // The fixture's own references are dropped last, just before the comparison, or they would
        // be counted as leaks.
        m_Queue = nullptr;
        m_Layer = nullptr;
        SetConsoleCallback(nullptr);
        EXPECT_EQ(m_LiveBefore, mtl::LiveObjectCount()) << "the device gave back every object of the layer";
    }

    // A colour surface of the device with a texture of the format (render-texture format).
    RenderSurfaceBase* ColorSurface(int32_t width, int32_t height, int32_t samples = 1, int32_t format = 7,
                                    int32_t flags = 0, TextureDimension dimension = kTexDim2D)
    {
        return m_Device->CreateRenderColorSurface(m_Device->CreateTextureID(), width, height, samples, 1, dimension,
                                                  format, flags);
    }
    RenderSurfaceBase* DepthSurface(int32_t width, int32_t height, int32_t depthFormat = 2)
    {
        return m_Device->CreateRenderDepthSurface(TextureID(), width, height, 1, kTexDim2D, depthFormat, 0);
    }
    static RenderTargetSetup Setup(RenderSurfaceBase* color, RenderSurfaceBase* depth)
    {
        RenderTargetSetup setup{};
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        setup.cubeFace = -1;
        return setup;
    }
    static mtl::Texture* TextureOf(RenderSurfaceBase* surface)
    {
        return static_cast<RenderSurfaceMetal*>(surface)->texture;
    }

    // A program of the device from Metal text (the device destroys it at tear-down).
    GpuProgramMetal* Program(int32_t type, const char* text = "vertex float4 xlatMtlMain() {}")
    {
        GpuProgramCreateOutput output;
        auto* program = static_cast<GpuProgramMetal*>(CreateGpuProgramMetal(type, text, output));
        // Recorded for TearDown, so a test must not destroy the program itself.
        m_Programs.push_back(program);
        return program;
    }
    // A parameter layout with one constant buffer of size bytes (none for size < 0).
    GpuProgramParameters& Layout(int32_t size)
    {
        // Each layout is allocated on its own, so a reference stays valid when the vector grows.
        // Calls such as UsePrograms with two Layout arguments depend on this.
        m_Layouts.push_back(std::make_unique<GpuProgramParameters>());
        GpuProgramParameters& layout = *m_Layouts.back();
        // A size of 0 still adds an empty constant buffer; only a negative size leaves the layout
        // without one.
        if (size >= 0)
            layout.AddConstantBuffer("TalvoConstants", size);
        return layout;
    }
    // The value buffer of a layout for the sheet and the device's built-in values.
    static std::vector<uint8_t> Values(GpuProgramParameters& layout, const ShaderPropertySheet& sheet)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        bool perDraw = false;
        layout.PrepareValues(sheet, GetGfxDevice().GetBuiltinParamValues(), buffer, 0, nullptr, perDraw);
        return std::vector<uint8_t>(buffer.begin(), buffer.end());
    }
    // Binds a vertex and a fragment program with their layouts and values.
    void UsePrograms(GpuProgram* vertex, GpuProgramParameters* vertexLayout, GpuProgram* fragment,
                     GpuProgramParameters* fragmentLayout, const ShaderPropertySheet* sheet = nullptr)
    {
        ShaderPropertySheet empty(kMemShader);
        const ShaderPropertySheet& values = sheet != nullptr ? *sheet : empty;
        // The values live only until this method returns, so the pointers passed to
        // SetShadersThreadable are good for that call alone.
        std::vector<uint8_t> vertexValues, fragmentValues;
        if (vertexLayout != nullptr)
        {
            vertex->SetParameterLayout(vertexLayout);
            vertexValues = Values(*vertexLayout, values);
        }
        if (fragmentLayout != nullptr)
        {
            fragment->SetParameterLayout(fragmentLayout);
            fragmentValues = Values(*fragmentLayout, values);
        }
        // The array is indexed by shader type, vertex first and fragment second; further entries
        // are null.
        GpuProgram* programs[kShaderTypeCount] = {vertex, fragment};
        const GpuProgramParameters* layouts[kShaderTypeCount] = {vertexLayout, fragmentLayout};
        const uint8_t* buffers[kShaderTypeCount] = {vertexLayout != nullptr ? vertexValues.data() : nullptr,
                                                    fragmentLayout != nullptr ? fragmentValues.data() : nullptr};
        m_Device->SetShadersThreadable(programs, layouts, buffers);
    }
    // A vertex and a fragment program with empty constant buffers, bound.
    void UseSimplePrograms()
    {
        UsePrograms(Program(kGpuProgramMetalVS), &Layout(0), Program(kGpuProgramMetalFS), &Layout(0));
    }
    // The declaration of float3 positions (and further channels) in stream 0.
    VertexDeclaration* Declaration(std::initializer_list<std::pair<int, ChannelInfo>> extra = {})
    {
        ChannelInfo channels[kVertexChannelCount] = {};
        channels[kVertexChannelPosition] = ChannelInfo{0, 0, kVertexFormatFloat, 3};
        // The extras are applied after the position, so an entry for the position channel replaces
        // the default.
        for (const auto& [channel, info] : extra)
            channels[channel] = info;
        return m_Device->GetVertexDeclaration(channels);
    }
    // A static vertex buffer of the bytes (the device deletes it at tear-down).
    VertexStreamSource Stream(int32_t stride, size_t bytes)
    {
        VertexBuffer* buffer = m_Device->CreateVertexBuffer();
        std::vector<uint8_t> zeros(bytes, 0);
        m_Device->UpdateBuffer(buffer, 0, 0, bytes, zeros.data(), 0);
        m_Buffers.push_back(buffer);
        return VertexStreamSource{buffer, stride};
    }
    // Input i of the program read from channel c, for each pair.
    static VertexChannelBindings Inputs(std::initializer_list<std::pair<int, int>> inputs)
    {
        VertexChannelBindings bindings;
        // The pair is input first, channel second, the reverse of Bind's order: {0,
        // kVertexChannelPosition} feeds attribute 0 from the positions.
        for (const auto& [input, channel] : inputs)
            bindings.Bind(channel, static_cast<VertexComponent>(kVertexCompAttrib0 + input));
        return bindings;
    }
    // The calls recorded on the open pass that begin with the text.
    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> found;
        // Without an open pass the result is empty and not an error, so read the calls before
        // EndRenderPass.
        if (mtl::RenderCommandEncoder* encoder = m_Device->GetRenderEncoder())
            for (const std::string& call : encoder->Calls())
                if (call.rfind(prefix, 0) == 0)
                    found.push_back(call);
        return found;
    }

    std::vector<GpuProgram*> m_Programs;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<std::unique_ptr<GpuProgramParameters>> m_Layouts;
    uikit::Ref<mtl::Device> m_Layer;
    uikit::Ref<mtl::CommandQueue> m_Queue;
    GfxDeviceMetal* m_Device = nullptr;
    uint64_t m_LiveBefore = 0;
};
