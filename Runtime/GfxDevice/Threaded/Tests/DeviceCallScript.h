#pragma once

// A script of device calls as frames make them, with values drawn from a generator: the
// replay tests run it directly and through the render thread, the fuzz seeds write it.
#include <functional>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace device_script
{
using ReplayCall = std::function<void(GfxDeviceClient&, std::mt19937&)>;

inline float Unit(std::mt19937& random)
{
    return static_cast<float>(random() % 1000) / 1000.0f;
}

// Device calls a frame makes, with values drawn from the generator. Most carry no pointer,
// so the entry replays them into its device; the others are walked.
inline const std::vector<ReplayCall>& ReplayCalls()
{
    static const std::vector<ReplayCall> calls = {
        [](GfxDeviceClient& c, std::mt19937& r)
        { c.Clear(r() % 8, ColorRGBAf(Unit(r), Unit(r), Unit(r), 1), Unit(r), r() % 256); },
        [](GfxDeviceClient& c, std::mt19937& r) {
            c.SetViewport(RectInt{int32_t(r() % 64), int32_t(r() % 64), int32_t(r() % 512), int32_t(r() % 512)});
        },
        [](GfxDeviceClient& c, std::mt19937& r) {
            c.SetScissorRect(RectInt{1, 2, int32_t(r() % 99), 4});
        },
        [](GfxDeviceClient& c, std::mt19937&) { c.DisableScissor(); },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            Matrix4x4f m = Matrix4x4f::identity;
            m.GetPtr()[12] = Unit(r);
            c.SetWorldMatrix(m);
            c.SetViewMatrix(m);
            c.SetProjectionMatrix(m);
        },
        [](GfxDeviceClient& c, std::mt19937& r) { c.SetLODFade(Unit(r)); },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            const GfxTextureBinding bindings[3] = {{0, 0, int32_t(r() % 9)}, {1, 1, 2}, {2, 0, 3}};
            c.SetTextures(kShaderFragment, 1 + int32_t(r() % 3), bindings);
        },
        [](GfxDeviceClient& c, std::mt19937& r)
        { c.SetTextureParams(TextureID(int32_t(r() % 9)), kTexDim2D, 1, 0, 1, Unit(r), true, 0, 0); },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            ShaderPropertySheet sheet(kMemShader);
            sheet.SetFloat(GetPropertyNameID("_ReplayFade"), Unit(r));
            sheet.SetVector(GetPropertyNameID("_ReplayTint"), Vector4f(Unit(r), 0, 1, 1));
            c.ApplyShaderProperties(sheet);
        },
        [](GfxDeviceClient& c, std::mt19937& r) { c.SetGlobalDepthBias(Unit(r), Unit(r)); },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            c.SetWireframe(r() % 2 != 0);
            c.SetSRGBWrite(r() % 2 != 0);
            c.SetInvertFrontFace(r() % 2 != 0);
            c.SetForcedCullMode(int32_t(r() % 3));
        },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            c.ImmediateBegin(kPrimitiveQuads, nullptr);
            for (uint32_t i = 0, n = 4 * (1 + r() % 3); i < n; ++i)
            {
                c.ImmediateColor(Unit(r), 0, 0, 1);
                c.ImmediateTexCoordAll(Unit(r), Unit(r), 0);
                c.ImmediateVertex(Unit(r), Unit(r), 0);
            }
            c.ImmediateEnd();
        },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            std::vector<uint8_t> pixels(4u * (1 + r() % 16), static_cast<uint8_t>(r()));
            c.UploadTextureSubData2D(TextureID(5), pixels.data(), pixels.size(), 0, 0, 0, 1,
                                     static_cast<int32_t>(pixels.size() / 4), 4, 0);
        },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            std::vector<uint8_t> pixels(64, static_cast<uint8_t>(r()));
            c.UploadTexture2D(TextureID(6), kTexDim2D, pixels.data(), pixels.size(), 4, 4, 4, 1, 0, 0, 0);
        },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            std::vector<uint8_t> data(4u * (1 + r() % 40), 7);
            c.SetComputeBufferData(ComputeBufferID(3), data.data(), data.size());
        },
        [](GfxDeviceClient& c, std::mt19937&)
        {
            c.BeginFrameStats();
            c.AddBatchStats(10, 30, 1);
            c.AddBatchingStats(4, 12, 2);
            c.CountSetPassCall();
            c.EndFrameStats();
        },
        [](GfxDeviceClient& c, std::mt19937& r) { c.SetTextureName(TextureID(int32_t(r() % 9)), "grain"); },
        [](GfxDeviceClient& c, std::mt19937&)
        {
            c.BeginFrame();
            c.EndFrame();
            c.Present();
            c.InsertCPUFence();
        },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            VertexBuffer* vertices = c.CreateVertexBuffer();
            std::vector<uint8_t> data(12u * (1 + r() % 8), 1);
            c.UpdateBuffer(vertices, 0, 0, data.size(), data.data(), 0);
            const VertexStreamSource stream{vertices, 12};
            const DrawBuffersRange range{};
            c.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, VertexChannelBindings());
            c.DeleteBuffer(vertices);
        },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            c.SetDeviceOption(int32_t(r() % 4));
            c.BlendBarrier();
            c.DeleteTexture(TextureID(int32_t(r() % 9)));
            c.InvalidateState();
        },
    };
    return calls;
}

// Runs count calls of the script chosen by the seed.
inline void RunScript(GfxDeviceClient& client, uint32_t seed, int count)
{
    std::mt19937 random(seed);
    const std::vector<ReplayCall>& calls = ReplayCalls();
    for (int i = 0; i < count; ++i)
        calls[random() % calls.size()](client, random);
}
} // namespace device_script
