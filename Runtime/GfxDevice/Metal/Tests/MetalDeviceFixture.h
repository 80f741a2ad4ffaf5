#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "Platform/Metal/Metal.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/TextureIdMap.h"

// A Metal device made through CreateGfxDeviceMetal over a layer device of the test's, with
// the console captured. Each test's platform answers the device, a queue and the frame
// start it counts.
class MetalDeviceTest : public ::testing::Test
{
protected:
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
        std::vsnprintf(line, sizeof(line), format, args);
        Console() += line;
        return 0;
    }

    void SetUp() override
    {
        Console().clear();
        SetConsoleCallback(&MetalDeviceTest::CaptureConsole);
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
        SetMetalPlatform(platform);
        TextureIdMap::Initialize();
        GfxDevice* device = CreateGfxDeviceMetal();
        ASSERT_NE(device, nullptr);
        SetRealGfxDevice(device);
        SetGfxDevice(device);
        m_Device = static_cast<GfxDeviceMetal*>(device);
    }

    void TearDown() override
    {
        mtl::CommandBuffer::SetGpuHeld(false);
        mtl::CommandBuffer::CompleteHeldCommandBuffers();
        ReleaseShellSurfacesMetal();
        DestroyRealGfxDevice();
        SetGfxDevice(nullptr);
        TextureIdMap::Uninitialize();
        SetMetalPlatform(MetalPlatform());
        ResetGraphicsCaps();
        LayerDevice() = nullptr;
        Queue() = nullptr;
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

    uikit::Ref<mtl::Device> m_Layer;
    uikit::Ref<mtl::CommandQueue> m_Queue;
    GfxDeviceMetal* m_Device = nullptr;
    uint64_t m_LiveBefore = 0;
};
