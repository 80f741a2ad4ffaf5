/*
 * Keeps a device's frame counters, rendering time and screen memory estimate. BeginFrame and
 * EndFrame bracket a frame and add its length to the rendering time, the batch methods add to the
 * counters in between, and ResetFrame clears the counters but not the time. CopySavedFields moves
 * the counters and the time between two records for saving and restoring.
 */
#include "Runtime/Graphics/GfxDeviceStats.h"

#include <algorithm>

GfxDeviceStats::GfxDeviceStats()
    : m_FrameValues{0, 0}, m_FrameCount(0), m_Counters{}, m_Client{}, m_Screen(), m_Memory{0, 0, 0, 0},
      m_FrameStartTime(0.0), m_RenderingTime(0.0f), m_SavedValue(0), m_InsideFrame(false)
{
}

void GfxDeviceStats::SetScreenParams(int32_t width, int32_t height, int32_t backBytesPerPixel,
                                     int32_t frontBytesPerPixel, int32_t depthBytesPerPixel, int32_t samples)
{
    m_Screen.width = width;
    m_Screen.height = height;
    // A negative argument keeps the stored value, and the sum below reads the stored fields, so
    // kept values still count.
    if (backBytesPerPixel >= 0)
        m_Screen.backBytesPerPixel = backBytesPerPixel;
    if (frontBytesPerPixel >= 0)
        m_Screen.frontBytesPerPixel = frontBytesPerPixel;
    if (depthBytesPerPixel >= 0)
        m_Screen.depthBytesPerPixel = depthBytesPerPixel;
    if (samples >= 0)
        m_Screen.antiAliasing = samples;
    // Only back and depth are multiplied by the samples, and 0 samples count as 1. With 4 bytes
    // each and 4 samples a pixel takes 4 + 4 x (4 + 4) = 36 bytes, so 1920 x 1080 gives
    // 74,649,600. The casts make the products 64-bit.
    const int64_t perPixel = m_Screen.frontBytesPerPixel +
                             static_cast<int64_t>(std::max(m_Screen.antiAliasing, 1)) *
                                 (m_Screen.backBytesPerPixel + m_Screen.depthBytesPerPixel);
    m_Screen.screenBytes = static_cast<int64_t>(width) * height * perPixel;
}

void GfxDeviceStats::ResetFrame()
{
    m_FrameValues[0] = 0;
    m_FrameValues[1] = 0;
    m_FrameCount = 0;
    m_Counters = FrameCounters{};
    for (int64_t& counter : m_Memory)
        counter = 0;
    ResetClientStats();
}

void GfxDeviceStats::ResetClientStats()
{
    m_Client = ClientStats{};
}

void GfxDeviceStats::BeginFrame(double now)
{
    m_InsideFrame = true;
    m_FrameStartTime = now;
}

void GfxDeviceStats::EndFrame(double now)
{
    m_InsideFrame = false;
    // Needs the clock that BeginFrame was given. The length is added, so several frames
    // accumulate.
    m_RenderingTime += static_cast<float>(now - m_FrameStartTime);
}

void GfxDeviceStats::SubtractRenderingTime(double seconds)
{
    // May go below zero in mid-frame: from 0, taking out 0.002 gives -0.002, and a frame of 0.016
    // then ends at 0.014.
    m_RenderingTime = static_cast<float>(static_cast<double>(m_RenderingTime) - seconds);
}

void GfxDeviceStats::CopySavedFields(const GfxDeviceStats& other)
{
    // The screen parameters, the frame start time and the inside-frame flag are not copied, so a
    // restore within a frame leaves its BeginFrame and EndFrame pair intact. A new field that must
    // survive save and restore has to be added here.
    m_FrameValues[0] = other.m_FrameValues[0];
    m_FrameValues[1] = other.m_FrameValues[1];
    m_FrameCount = other.m_FrameCount;
    m_Counters = other.m_Counters;
    for (int i = 0; i < 4; ++i)
        m_Memory[i] = other.m_Memory[i];
    m_Client = other.m_Client;
    m_RenderingTime = other.m_RenderingTime;
    m_SavedValue = other.m_SavedValue;
}

namespace
{
// Counters wrap around as 32-bit values do; whatever a caller passes, the sum is defined.
void AddToCounter(int32_t& counter, int32_t value)
{
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(value));
}

void AddBatch(GfxDeviceStats::BatchStats& stats, int32_t primitives, int32_t vertices, int32_t meshes)
{
    // One call is one batch however many meshes it joins: 3 meshes add 1 here and 3 to the meshes.
    // The draw counters are not touched.
    AddToCounter(stats.batches, 1);
    AddToCounter(stats.meshes, meshes);
    AddToCounter(stats.primitives, primitives);
    AddToCounter(stats.vertices, vertices);
}
} // namespace

void GfxDeviceStats::AddStaticBatch(int32_t primitives, int32_t vertices, int32_t subMeshes)
{
    AddBatch(m_Counters.staticBatching, primitives, vertices, subMeshes);
}

void GfxDeviceStats::AddDynamicBatch(int32_t primitives, int32_t vertices, int32_t meshes)
{
    AddBatch(m_Counters.dynamicBatching, primitives, vertices, meshes);
}
