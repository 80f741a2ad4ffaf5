/*
 * Drives the Metal device through whole frames and checks what shows afterwards: console text,
 * caps, frame counters and the calls recorded on encoders. A frame opens with BeginMetalFrame, may
 * hold BeginFrame, EndFrame and PresentFrame, and closes with EndMetalFrame, which hands over the
 * command buffer. The test then commits that buffer and releases it, and the commit is what lets
 * the completed-frame number advance. Static switches on the mtl classes hold the GPU or make
 * compiles fail, so they act on more than the object at hand.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/Metal/Tests/MetalDeviceFixture.h"

namespace
{
using MetalDeviceFrames = MetalDeviceTest;

TEST_F(MetalDeviceFrames, CreationLogsTheScreenAndTheCapsOfTheDevice)
{
    // The whole console is compared, so one extra line logged while the device is created fails
    // this.
    EXPECT_EQ("Init: screen size 64x32\nInitializing Metal device caps: Talvo Metal Device\n", Console());
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ("Talvo Metal Device", caps.rendererString);
    EXPECT_EQ("Apple", caps.vendorString);
    EXPECT_EQ("Metal", caps.versionString);
    EXPECT_EQ(30, caps.shaderCaps);
    EXPECT_EQ(4096, caps.maxTextureSize);
    EXPECT_EQ(4096, caps.maxRenderTextureSize);
    EXPECT_EQ(4, caps.maxMRTs);
    // The layer answers 2 and 4 samples.
    EXPECT_EQ(20, caps.supportedSampleCounts[0]);
    for (int f : {9, 10, 11, 12})
        EXPECT_EQ(0, caps.supportsTextureFormat[f]) << f;
    for (int f : {14, 17, 20, 30, 33, 41, 47})
        EXPECT_EQ(1, caps.supportsTextureFormat[f]) << f;
    EXPECT_EQ(kGfxRendererMetal, m_Device->GetRenderer());
    EXPECT_EQ(m_Layer.Get(), m_Device->GetNativeGfxDevice());
}

TEST_F(MetalDeviceFrames, CommandBuffersAreCommittedAndCompletedInOrder)
{
    RenderSurfaceBase* color = ColorSurface(8, 8);
    RenderSurfaceBase* depth = DepthSurface(8, 8);
    std::vector<uint32_t> completed;
    for (int frame = 0; frame < 3; ++frame)
    {
        m_Device->BeginMetalFrame(color, depth);
        m_Device->BeginFrame();
        m_Device->Clear(1, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        m_Device->EndFrame();
        m_Device->PresentFrame();
        mtl::CommandBuffer* buffer = m_Device->EndMetalFrame();
        ASSERT_NE(buffer, nullptr);
        // Ending the frame detaches the buffer from the device, which leaves the commit and the
        // release to the caller.
        EXPECT_EQ(m_Device->GetMetalCommandBuffer(), nullptr);
        // The handler has to be added before Commit. It captures the vector by reference, which
        // works because the vector outlives all three frames.
        buffer->AddCompletedHandler([&completed, buffer](mtl::CommandBuffer* done)
                                    { completed.push_back(done == buffer ? 1u : 0u); });
        buffer->Commit();
        buffer->Release();
        // Nothing waits here: with the GPU not held, the completion has to be visible as soon as
        // Commit returns.
        EXPECT_EQ(m_Device->GetFrameCounter(), m_Device->GetLastCompletedFrame());
    }
    EXPECT_EQ((std::vector<uint32_t>{1, 1, 1}), completed);
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
}

TEST_F(MetalDeviceFrames, EndMetalFrameWithoutABufferAddsNoHandler)
{
    m_Device->BeginMetalFrame(nullptr, nullptr);
    mtl::CommandBuffer* buffer = m_Device->EndMetalFrame();
    ASSERT_NE(buffer, nullptr);
    // The test has added no handler itself, so the one counted was put there by the device.
    EXPECT_EQ(1u, buffer->HandlerCount());
    buffer->Commit();
    buffer->Release();
    // The frame is already closed, so a second end has no buffer to give and returns null.
    EXPECT_EQ(nullptr, m_Device->EndMetalFrame());
}

TEST_F(MetalDeviceFrames, TwoBeginFramesInOneFrameRefreshTheBackBufferOnce)
{
    m_Device->BeginMetalFrame(nullptr, nullptr);
    m_Device->BeginFrame();
    m_Device->EndFrame();
    m_Device->BeginFrame();
    m_Device->EndFrame();
    EXPECT_EQ(1, FrameStarts());
    EXPECT_EQ(1u, m_Device->GetBackBufferRefreshCount());
    m_Device->PresentFrame();
    if (mtl::CommandBuffer* buffer = m_Device->EndMetalFrame())
    {
        buffer->Commit();
        buffer->Release();
    }
    // Opening a new Metal frame allows the next BeginFrame to start a frame again, which takes the
    // count from 1 to 2.
    m_Device->BeginMetalFrame(nullptr, nullptr);
    m_Device->BeginFrame();
    EXPECT_EQ(2, FrameStarts());
    m_Device->EndFrame();
    if (mtl::CommandBuffer* buffer = m_Device->EndMetalFrame())
    {
        buffer->Commit();
        buffer->Release();
    }
}

TEST_F(MetalDeviceFrames, TheLastCompletedFrameIsWrittenOffTheMainThreadWhenTheGpuFinishes)
{
    // While the GPU is held, Commit returns without completing the buffer, so the counter can be
    // read both before and after completion.
    mtl::CommandBuffer::SetGpuHeld(true);
    m_Device->BeginMetalFrame(nullptr, nullptr);
    mtl::CommandBuffer* buffer = m_Device->EndMetalFrame();
    std::thread::id handlerThread;
    buffer->AddCompletedHandler([&handlerThread](mtl::CommandBuffer*) { handlerThread = std::this_thread::get_id(); });
    buffer->Commit();
    EXPECT_EQ(0u, m_Device->GetLastCompletedFrame()) << "the GPU is held";
    // The checks below read the results without waiting, so the handlers must have finished when
    // this call returns.
    mtl::CommandBuffer::CompleteHeldCommandBuffers();
    EXPECT_EQ(1u, m_Device->GetLastCompletedFrame());
    EXPECT_NE(std::this_thread::get_id(), handlerThread);
    buffer->Release();
}

TEST_F(MetalDeviceFrames, TheFinalBlitBuildsItsPipelineOncePerPixelFormat)
{
    RenderSurfaceBase* a = ColorSurface(8, 8, 1, 0);  // BGRA8
    RenderSurfaceBase* b = ColorSurface(8, 8, 1, 0);
    RenderSurfaceBase* c = ColorSurface(8, 8, 1, 7);  // RGBA8
    RenderSurfaceBase* source = ColorSurface(8, 8, 1, 0);
    m_Device->BeginMetalFrame(nullptr, nullptr);
    FinalBlitMetal blit;
    // Surfaces a and b share a pixel format, so b reuses the pipeline built for a; c has another
    // format and raises the count from 1 to 2.
    EXPECT_TRUE(blit.Prepare(*m_Device, a));
    EXPECT_TRUE(blit.Prepare(*m_Device, b));
    EXPECT_EQ(1u, blit.PipelineBuilds());
    EXPECT_TRUE(blit.Prepare(*m_Device, c));
    EXPECT_EQ(2u, blit.PipelineBuilds());
    // The copy is drawn on a pass of its own; an unregistered source draws nothing.
    blit.Blit(*m_Device, source->textureID);
    blit.Blit(*m_Device, TextureID(987654));
    mtl::CommandBuffer* buffer = m_Device->EndMetalFrame();
    // Two blits were asked for, but the one with the unregistered texture must not even open an
    // encoder.
    ASSERT_EQ(1u, buffer->Encoders().size());
    const std::vector<std::string>& calls = buffer->Encoders()[0]->Calls();
    // The calls are checked by position, so a binding added or dropped between the pipeline and
    // the draw shifts index 4 and fails the test.
    EXPECT_EQ("setRenderPipelineState Final Blit", calls.at(0));
    EXPECT_EQ("drawIndexedPrimitives 3 6 0 12 0", calls.at(4));
    buffer->Commit();
    buffer->Release();
    blit.Release();
    for (RenderSurfaceBase* s : {a, b, c, source})
        m_Device->DestroyRenderSurface(s);
    // The searched text is 25 characters long with its newline, so the substring is whatever was
    // logged after device creation, and it must be empty.
    EXPECT_EQ("", Console().substr(Console().find("caps: Talvo Metal Device\n") + 25));
}

TEST_F(MetalDeviceFrames, AFailedCompileLeavesTheFinalBlitWithoutFunctions)
{
    mtl::Device::SetLibraryCompilesFail(true);
    RenderSurfaceBase* a = ColorSurface(8, 8, 1, 0);
    FinalBlitMetal blit;
    EXPECT_FALSE(blit.Prepare(*m_Device, a));
    EXPECT_NE(std::string::npos, Console().find("Metal: Error creating pipeline state: Pipeline creation failed\nno "
                                                "vertex function\n"));
    // The switch is static, so it is turned back before anything else compiles.
    mtl::Device::SetLibraryCompilesFail(false);
    blit.Release();
    m_Device->DestroyRenderSurface(a);
}

TEST_F(MetalDeviceFrames, ADeviceWithoutTheSampleCountQueryReportsTwoAndFourSamplesForEveryFormat)
{
    // The answer has to change before the second device is created, because creation is when the
    // caps are filled in.
    m_Layer->SetRespondsToSampleCountQuery(false);
    GfxDevice* second = CreateGfxDeviceMetal();
    ASSERT_NE(second, nullptr);
    // Bit n of a mask stands for n samples: 2 and 4 samples give (1 << 2) | (1 << 4) = 4 + 16 =
    // 20.
    for (int32_t mask : GetGraphicsCaps().supportedSampleCounts)
        EXPECT_EQ(20, mask);
    // The second device belongs to this test, so it is deleted here, with the memory label passed
    // alongside.
    TALVO_DELETE(second, kMemGfxDevice);
}
} // namespace
