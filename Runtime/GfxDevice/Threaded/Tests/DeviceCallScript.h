/*
 * Drives a client with a repeatable random mixture of device calls. A table holds small closures,
 * each making one call or a short group that belongs together, and RunScript picks from it with
 * the same generator that the closures draw their values from. Which entry comes next therefore
 * depends on how many values the earlier ones drew. Entries that make buffers, surfaces or poses
 * give them back before they return, so they can follow one another in any order and be repeated.
 */
#pragma once

// A script of device calls as frames make them, with values drawn from a generator: the
// replay tests run it directly and through the render thread, the fuzz seeds write it.
#include <functional>
#include <random>
#include <vector>

#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/GPUSkinning.h"
#include "Runtime/Graphics/RenderSurface.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/FastPropertyName.h"

namespace device_script
{
using ReplayCall = std::function<void(GfxDeviceClient&, std::mt19937&)>;

// Draws once and gives a value from 0 to 0.999 in steps of a thousandth: a draw of 1234567 leaves
// 567, so 0.567. One itself is not reached.
inline float Unit(std::mt19937& random)
{
    return static_cast<float>(random() % 1000) / 1000.0f;
}

// Device calls a frame makes, with values drawn from the generator. Most carry no pointer,
// so the entry replays them into its device; the others are walked.
inline const std::vector<ReplayCall>& ReplayCalls()
{
    // Built on first use and shared by later runs. An entry is picked by its position modulo the
    // size of the table, so adding, removing or moving one changes the calls that existing seeds
    // stand for.
    static const std::vector<ReplayCall> calls = {
        [](GfxDeviceClient& c, std::mt19937& r)
        { c.Clear(r() % 8, ColorRGBAf(Unit(r), Unit(r), Unit(r), 1), Unit(r), r() % 256); },
        [](GfxDeviceClient& c, std::mt19937& r) {
            // The first two values stay within 0 to 63 and the last two within 0 to 511, so an
            // empty rectangle can occur as well.
            c.SetViewport(RectInt{int32_t(r() % 64), int32_t(r() % 64), int32_t(r() % 512), int32_t(r() % 512)});
        },
        [](GfxDeviceClient& c, std::mt19937& r) {
            c.SetScissorRect(RectInt{1, 2, int32_t(r() % 99), 4});
        },
        [](GfxDeviceClient& c, std::mt19937&) { c.DisableScissor(); },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            Matrix4x4f m = Matrix4x4f::identity;
            // The value is drawn once, so all three matrices set below are the same: the identity
            // with one element changed.
            m.GetPtr()[12] = Unit(r);
            c.SetWorldMatrix(m);
            c.SetViewMatrix(m);
            c.SetProjectionMatrix(m);
        },
        [](GfxDeviceClient& c, std::mt19937& r) { c.SetLODFade(Unit(r)); },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            // All three bindings are filled in, but between one and three are passed. Only the
            // first has a texture that varies.
            const GfxTextureBinding bindings[3] = {{0, 0, int32_t(r() % 9)}, {1, 1, 2}, {2, 0, 3}};
            c.SetTextures(kShaderFragment, 1 + int32_t(r() % 3), bindings);
        },
        [](GfxDeviceClient& c, std::mt19937& r)
        { c.SetTextureParams(TextureID(int32_t(r() % 9)), kTexDim2D, 1, 0, 1, Unit(r), true, 0, 0); },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            // The sheet is a local and is gone when the entry returns, before a recorded stream is
            // replayed.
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
            // The count is drawn once, in the loop's first clause, and gives 4, 8 or 12 vertices,
            // so the quads are complete. Drawing it in the condition would change the limit at
            // each step.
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
            // Between 4 and 64 bytes, all of one drawn value. The size passed on is the byte count
            // divided by 4, so 20 bytes go with 5 and the two stay in step.
            std::vector<uint8_t> pixels(4u * (1 + r() % 16), static_cast<uint8_t>(r()));
            c.UploadTextureSubData2D(TextureID(5), pixels.data(), pixels.size(), 0, 0, 0, 1,
                                     static_cast<int32_t>(pixels.size() / 4), 4, 0);
        },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            // 4 by 4 pixels of 4 bytes each make the 64 bytes.
            std::vector<uint8_t> pixels(64, static_cast<uint8_t>(r()));
            c.UploadTexture2D(TextureID(6), kTexDim2D, pixels.data(), pixels.size(), 4, 4, 4, 1, 0, 0, 0);
        },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            // Whole words only, from 4 to 160 bytes, so the block that follows the command varies
            // in length.
            std::vector<uint8_t> data(4u * (1 + r() % 40), 7);
            c.SetComputeBufferData(ComputeBufferID(3), data.data(), data.size());
        },
        [](GfxDeviceClient& c, std::mt19937&)
        {
            // The counts are added between the begin and the end of the frame's statistics. This
            // entry draws nothing, so it does not move the generator.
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
            // 12 to 96 bytes in steps of 12, which matches the 12 given with the vertex stream
            // below.
            std::vector<uint8_t> data(12u * (1 + r() % 8), 1);
            c.UpdateBuffer(vertices, 0, 0, data.size(), data.data(), 0);
            const VertexStreamSource stream{vertices, 12};
            const DrawBuffersRange range{};
            c.DrawBuffers(nullptr, &stream, 1, &range, 1, nullptr, VertexChannelBindings());
            // The buffer is deleted after the draw that uses it, and no later entry can refer to
            // it.
            c.DeleteBuffer(vertices);
        },
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            c.SetDeviceOption(int32_t(r() % 4));
            c.BlendBarrier();
            c.DeleteTexture(TextureID(int32_t(r() % 9)));
            c.InvalidateState();
        },
        // States made and set.
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            // The four states are each created and set at once. The drawn fields stay in small
            // ranges, for example 1 to 9 for srcBlend but 0 to 9 for dstBlend.
            GfxBlendState blend;
            blend.renderTargetWriteMask = 15;
            blend.srcBlend = static_cast<uint8_t>(1 + r() % 9);
            blend.dstBlend = static_cast<uint8_t>(r() % 10);
            c.SetBlendState(c.CreateBlendState(blend));
            GfxDepthState depth;
            depth.depthWrite = static_cast<uint8_t>(r() % 2);
            depth.depthFunc = static_cast<uint8_t>(r() % 9);
            c.SetDepthState(c.CreateDepthState(depth));
            GfxRasterState raster;
            raster.cullMode = static_cast<int32_t>(r() % 3);
            raster.depthBias = static_cast<int32_t>(r() % 2);
            c.SetRasterState(c.CreateRasterState(raster));
            GfxStencilState stencil;
            stencil.stencilEnable = 1;
            // The masks are full and the test is switched on, so the drawn function and the value
            // from 0 to 255 passed with the state are what vary.
            stencil.readMask = stencil.writeMask = 0xFF;
            stencil.stencilFuncFront = static_cast<uint8_t>(r() % 9);
            c.SetStencilState(c.CreateStencilState(stencil), static_cast<int32_t>(r() % 256));
        },
        // A pass into a render texture: targets made, drawn into, resolved, given back.
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            // The ids 20 to 23 are used by no other entry, so the uploads and deletions elsewhere
            // in the table do not touch this texture.
            RenderSurfaceBase* color =
                c.CreateRenderColorSurface(TextureID(20 + static_cast<int32_t>(r() % 4)), 32, 32, 1, 1, kTexDim2D, 0, 0);
            RenderSurfaceBase* depth = c.CreateRenderDepthSurface(TextureID(), 32, 32, 1, kTexDim2D, 1, 0);
            // The braces clear the fields that are not set here. Both surfaces are 32 by 32, so
            // they fit together as one target.
            RenderTargetSetup setup{};
            setup.color[0] = color;
            setup.depth = depth;
            setup.colorCount = 1;
            setup.cubeFace = -1;
            c.SetRenderTargets(setup);
            c.Clear(7, ColorRGBAf(Unit(r), 0, 0, 1), 1.0f, 0);
            c.ResolveDepthIntoTexture(color, depth);
            c.CopyTargetIntoRenderTexture(color, 0, 0, 8, 8);
            // The call is given a copy of the pointer. Whatever it does with its argument, depth
            // still holds the surface that is destroyed at the end.
            RenderSurfaceBase* discarded = depth;
            c.DiscardContents(discarded);
            c.SetRenderSurfaceName(color, "target");
            // The back buffer is made the target again before the two surfaces are destroyed, so
            // they are not still bound when they go.
            RenderTargetSetup back{};
            back.color[0] = c.GetBackBufferColorSurface();
            back.depth = c.GetBackBufferDepthSurface();
            back.colorCount = 1;
            back.cubeFace = -1;
            c.SetRenderTargets(back);
            c.DestroyRenderSurface(color);
            c.DestroyRenderSurface(depth);
        },
        // An indexed draw from buffers written in place, then named and deleted.
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            IndexBuffer* indices = c.CreateIndexBuffer();
            VertexBuffer* vertices = c.CreateVertexBuffer();
            // Two triangles that share the edge between vertices 1 and 2, so six indices need just
            // four vertices.
            const uint16_t indexData[6] = {0, 1, 2, 2, 1, 3};
            c.UpdateBuffer(indices, 0, 0, sizeof(indexData), indexData, 0);
            // No contents are given, only a size: 64 bytes for four vertices of 16. The block
            // written in place below fills 16 of them.
            c.UpdateBuffer(vertices, 1, 0, 64, nullptr, 0);
            // The 16 values are drawn only if a pointer comes back. A client that returns null
            // draws fewer, and its script goes on with different calls from here.
            if (uint8_t* bytes = static_cast<uint8_t*>(c.BeginBufferWrite(vertices, 16, 16)))
                for (int i = 0; i < 16; ++i)
                    bytes[i] = static_cast<uint8_t>(r());
            // Called whether or not a pointer was returned, with the same 16 bytes that were asked
            // for.
            c.EndBufferWrite(vertices, 16);
            c.SetBufferName(vertices, "quad");
            const VertexStreamSource stream{vertices, 16};
            DrawBuffersRange range{};
            // These agree with the index and vertex data above and have to change along with them.
            range.indexCount = 6;
            range.vertexCount = 4;
            c.DrawBuffers(indices, &stream, 1, &range, 1, nullptr, VertexChannelBindings());
            c.DeleteBuffer(indices);
            c.DeleteBuffer(vertices);
        },
        // Skinning on the device.
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            GPUSkinPoseBuffer pose = c.CreateGPUSkinPoseBuffer();
            Matrix4x4f bones[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
            // One bone differs from the identity, so the pose depends on the generator.
            bones[1].GetPtr()[12] = Unit(r);
            c.UpdateSkinPoseBuffer(pose, bones, 3);
            VertexBuffer* source = c.CreateVertexBuffer();
            VertexBuffer* destination = c.CreateVertexBuffer();
            std::vector<uint8_t> data(48, 2);
            c.UpdateBuffer(source, 0, 0, data.size(), data.data(), 0);
            // The destination gets the same 48 bytes of room as the source but no contents, since
            // skinning is what fills it. 48 is four vertices of 12 bytes, as described in the info
            // below.
            c.UpdateBuffer(destination, 1, 0, data.size(), nullptr, 0);
            GPUSkinningInfo info{};
            info.source = VertexStreamSource{source, 12};
            info.destination = destination;
            info.vertexCount = 4;
            info.bonesPerVertex = 1;
            info.channelMask = 1;
            info.lastThisFrame = true;
            c.SkinMeshOnGPU(info, pose);
            // The pose and both buffers are deleted after the skinning call that names them.
            c.DeleteGPUSkinPoseBuffer(pose);
            c.DeleteBuffer(source);
            c.DeleteBuffer(destination);
        },
        // Compute buffers and procedural draws.
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            const ComputeBufferID buffer(static_cast<uint32_t>(30 + r() % 4));
            c.CreateComputeBuffer(buffer, 16, 4, 0);
            c.SetRandomWriteTargetBuffer(1, buffer);
            c.SetRandomWriteTargetTexture(2, TextureID(5));
            // 3, 6, 9 or 12 vertices, so the triangles are complete.
            c.DrawProcedural(kPrimitiveTriangles, 3 * static_cast<int32_t>(1 + r() % 4), 1);
            // The write targets are cleared before the buffer bound to one of them is destroyed.
            c.ClearRandomWriteTargets();
            c.CopyComputeBufferCount(buffer, buffer, 4);
            c.DestroyComputeBuffer(buffer);
        },
        // Cube and volume uploads, native textures.
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            // Six faces of 16 bytes each, 2 by 2 pixels of 4 bytes, make 96 bytes; the size of one
            // face is passed separately. The volume below is 2 by 2 by 2 pixels, 32 bytes.
            std::vector<uint8_t> faces(6 * 16, static_cast<uint8_t>(r()));
            c.UploadTextureCube(TextureID(8), faces.data(), faces.size(), 16, 2, 4, 1, 0, 0);
            std::vector<uint8_t> volume(2 * 2 * 2 * 4, static_cast<uint8_t>(r()));
            c.UploadTexture3D(TextureID(9), volume.data(), volume.size(), 2, 2, 2, 4, 1, 0);
            // Registered and unregistered within the entry, so a second run of it does not meet an
            // id that is still registered.
            c.RegisterNativeTexture(TextureID(10), 77, kTexDim2D);
            c.UnregisterNativeTexture(TextureID(10));
        },
        // The rest of a frame's small calls.
        [](GfxDeviceClient& c, std::mt19937& r)
        {
            c.SetInvertProjectionMatrix(r() % 2 != 0);
            c.SetOddNegativeScale(r() % 2 != 0);
            c.ImmediateBegin(kPrimitiveTriangles, nullptr);
            for (int i = 0; i < 3; ++i)
            {
                c.ImmediateNormal(0, 0, 1);
                c.ImmediateTexCoord(1, Unit(r), Unit(r), 0);
                c.ImmediateVertex(Unit(r), Unit(r), 0);
            }
            c.ImmediateEnd();
            c.ResetFrameStats();
            // The save comes directly before the restore, so the restore has something to go back
            // to.
            c.SaveStats();
            c.RestoreStats();
            c.RunPluginRenderEvent(static_cast<int32_t>(r() % 4));
            c.SetStereoTarget(static_cast<int32_t>(r() % 2));
        },
    };
    return calls;
}

// Runs count calls of the script chosen by the seed.
inline void RunScript(GfxDeviceClient& client, uint32_t seed, int count)
{
    // The generator is local, so a run depends on its seed and count and not on earlier runs. A
    // longer run with the same seed begins with the calls of a shorter one, as long as the client
    // answers alike.
    std::mt19937 random(seed);
    const std::vector<ReplayCall>& calls = ReplayCalls();
    // One draw picks the entry, which then takes its own values from the same generator. A count
    // of zero or less makes no calls.
    for (int i = 0; i < count; ++i)
        calls[random() % calls.size()](client, random);
}
} // namespace device_script
