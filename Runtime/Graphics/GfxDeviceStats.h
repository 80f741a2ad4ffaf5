#pragma once

#include <cstdint>

// What the device did in a frame, and the screen's memory estimate. Every device keeps
// the current record and a saved copy, so a nested rendering can save, run and restore
// the frame's counters. Written only by the thread that owns the device.
class GfxDeviceStats
{
public:
    struct DrawStats
    {
        int32_t calls;
        int32_t batches;
        int32_t primitives;
        int32_t vertices;
        int32_t fifth; // filled by the back ends
    };
    struct BatchStats
    {
        int32_t batches;
        int32_t meshes; // batched meshes, or sub-meshes of static batches
        int32_t primitives;
        int32_t vertices;
    };
    struct FrameCounters
    {
        DrawStats draws;
        BatchStats dynamicBatching;
        BatchStats staticBatching;
        int32_t setPassCalls;
        uint64_t dynamicBatchingTime; // platform clock units
    };
    struct ClientStats
    {
        int32_t value;
        int64_t first;
        int64_t second;
    };
    struct ScreenParams
    {
        int32_t width = 64;
        int32_t height = 64;
        int32_t frontBytesPerPixel = 4;
        int32_t backBytesPerPixel = 4;
        int32_t depthBytesPerPixel = 4;
        int32_t antiAliasing = 0;
        int64_t screenBytes = 64 * 64 * (4 + 1 * (4 + 4));
        int64_t reserved = 0;
    };

    GfxDeviceStats();
    virtual ~GfxDeviceStats() = default;
    GfxDeviceStats(const GfxDeviceStats&) = default;
    GfxDeviceStats& operator=(const GfxDeviceStats&) = default;

    // Stores width and height; the other four only when not negative. Then the screen
    // bytes are width x height x (front + max(samples, 1) x (back + depth)).
    virtual void SetScreenParams(int32_t width, int32_t height, int32_t backBytesPerPixel,
                                 int32_t frontBytesPerPixel, int32_t depthBytesPerPixel, int32_t samples);

    // Clears the frame counters, the memory counters and the client values.
    void ResetFrame();
    void ResetClientStats();
    void BeginFrame(double now);
    void EndFrame(double now);
    // Takes time spent waiting for another thread out of the frame's rendering time.
    void SubtractRenderingTime(double seconds);
    // The fields that save and restore carry, from other into this.
    void CopySavedFields(const GfxDeviceStats& other);

    void AddStaticBatch(int32_t primitives, int32_t vertices, int32_t subMeshes);
    void AddDynamicBatch(int32_t primitives, int32_t vertices, int32_t meshes);
    void AddSetPassCall() { ++m_Counters.setPassCalls; }

    const FrameCounters& GetCounters() const { return m_Counters; }
    FrameCounters& GetWritableCounters() { return m_Counters; }
    const ScreenParams& GetScreenParams() const { return m_Screen; }
    const ClientStats& GetClientStats() const { return m_Client; }
    int64_t* GetMemoryCounters() { return m_Memory; }
    double GetFrameStartTime() const { return m_FrameStartTime; }
    float GetRenderingTime() const { return m_RenderingTime; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    int64_t GetFrameValue(int index) const { return m_FrameValues[index]; }
    int32_t GetFrameCount() const { return m_FrameCount; }

private:
    int64_t m_FrameValues[2];
    int32_t m_FrameCount;
    FrameCounters m_Counters;
    ClientStats m_Client;
    ScreenParams m_Screen;
    int64_t m_Memory[4];
    double m_FrameStartTime;
    float m_RenderingTime;
    int32_t m_SavedValue;
    bool m_InsideFrame;
};
