/*
 * Gives blit and framebuffer tests one object that is both the drawing device and the framebuffer
 * code's device. Viewport, scissor, raster state, texture binding and texture deletion go first to
 * the recording base class and then to GL through the function table, so a test can check either
 * side. Framebuffer requests are kept as text in deviceCalls, and pending mipmaps move from one
 * list to another without GL work.
 */
#pragma once

// A device for drawing with the blit program in tests: a recording device whose viewport,
// scissor and culling also reach GL, binding programs through the table and naming
// textures from a map.
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GLES/BlitProgramGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/GLES/SurfaceStorageGLES.h"
#include "Runtime/GfxDevice/GLES/TestSupport/RecordingGL.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"

namespace gles_test
{
class BlitTestDevice : public RecordingGfxDevice, public FramebufferDeviceGLES
{
public:
    // Only a reference to the table is kept, so the table must outlive the device.
    explicit BlitTestDevice(FunctionTableGLES& gl) : m_GL(gl) {}
    void SetViewport(const RectInt& rect) override
    {
        RecordingGfxDevice::SetViewport(rect);
        m_GL.glViewport(rect.x, rect.y, rect.width, rect.height);
    }
    void SetScissorRect(const RectInt& rect) override
    {
        RecordingGfxDevice::SetScissorRect(rect);
        m_GL.glScissor(rect.x, rect.y, rect.width, rect.height);
        // Setting a rectangle also turns the scissor test on, since GL ignores the rectangle while
        // the test is off. DisableScissor is the way back.
        m_GL.Enable(kGLCapScissorTest);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        RecordingGfxDevice::SetRasterState(state);
        // A null state is accepted and sets cull mode 0.
        m_GL.SetCullMode(state != nullptr ? state->sourceState.cullMode : 0);
    }
    void DisableScissor() override
    {
        RecordingGfxDevice::DisableScissor();
        m_GL.Disable(kGLCapScissorTest);
    }
    GfxDevice& GetGfxDevice() override { return *this; }
    void BindProgram(uint32_t program) override { m_GL.UseProgram(program, false); }
    uint32_t GetTextureName(TextureID texture) override
    {
        // The map wins over the texture's own record, so a test can name a texture that was never
        // created. With neither, the name is 0.
        auto it = textures.find(texture.m_ID);
        if (it != textures.end())
            return it->second;
        const TextureRecordGLES* record = FindTextureRecordGLES(texture);
        return record != nullptr ? record->name : 0;
    }

    // What the framebuffer code asks of the device, recorded in deviceCalls; the clear
    // reaches GL.
    void ClearMasked(uint32_t flags, const ColorRGBAf& color, float depth, int32_t stencil) override
    {
        deviceCalls.push_back(RecordingGL::Call("ClearMasked", flags, color.r, color.g, color.b, color.a, depth,
                                                stencil));
        uint32_t mask = 0;
        // The flag bits are translated one by one to GL's mask: flags 5 (1 + 4) clears colour and
        // stencil and leaves depth alone.
        mask |= (flags & 1u) != 0 ? static_cast<uint32_t>(GL_COLOR_BUFFER_BIT) : 0u;
        mask |= (flags & 2u) != 0 ? static_cast<uint32_t>(GL_DEPTH_BUFFER_BIT) : 0u;
        mask |= (flags & 4u) != 0 ? static_cast<uint32_t>(GL_STENCIL_BUFFER_BIT) : 0u;
        m_GL.Clear(mask, color, depth, stencil);
    }
    void AddPendingMipmap(RenderSurfaceBase* surface) override { pendingMipmaps.push_back(surface); }
    // Adding does not look for duplicates, but removing drops every entry for the surface.
    void RemovePendingMipmap(RenderSurfaceBase* surface) override { std::erase(pendingMipmaps, surface); }
    void GenerateMipsForPendingSurfaces() override
    {
        // Appending before clearing keeps the order of requests, and repeated calls add to what
        // earlier ones collected.
        generatedMipmaps.insert(generatedMipmaps.end(), pendingMipmaps.begin(), pendingMipmaps.end());
        pendingMipmaps.clear();
    }
    void IssuePendingBarrier(int32_t kind, TextureID texture) override
    {
        deviceCalls.push_back(RecordingGL::Call("IssuePendingBarrier", kind, texture.m_ID));
    }
    // Textures bind and delete through their GL records, as the OpenGL ES device does.
    void SetTextures(ShaderType shaderType, int32_t count, const GfxTextureBinding* bindings) override
    {
        RecordingGfxDevice::SetTextures(shaderType, count, bindings);
        for (int32_t i = 0; i < count; ++i)
        {
            const TextureRecordGLES* record = FindTextureRecordGLES(TextureID(bindings[i].textureID));
            // A texture without a record still reaches GL, as name 0 on the 2D target, which
            // unbinds that unit's 2D texture. The textures map is not consulted here.
            m_GL.BindTexture(bindings[i].unit, record != nullptr ? record->name : 0,
                             record != nullptr ? record->target : kTexDim2D);
        }
    }
    void DeleteTexture(TextureID texture) override
    {
        RecordingGfxDevice::DeleteTexture(texture);
        DeleteTextureGLES(m_GL, texture);
    }
    size_t GetRenderSurfaceSize(bool) const override { return sizeof(RenderSurfaceGLES); }

    // GL names by texture ID, filled by the test and read by GetTextureName.
    std::map<int32_t, uint32_t> textures;
    std::vector<std::string> deviceCalls;
    std::vector<RenderSurfaceBase*> pendingMipmaps;
    std::vector<RenderSurfaceBase*> generatedMipmaps;

private:
    FunctionTableGLES& m_GL;
};

} // namespace gles_test
