#pragma once

// A device for drawing with the blit program in tests: a recording device whose viewport,
// scissor and culling also reach GL, binding programs through the table and naming
// textures from a map.
#include <map>

#include "Runtime/GfxDevice/GLES/BlitProgramGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/Graphics/TestSupport/RecordingGfxDevice.h"

namespace gles_test
{
class BlitTestDevice : public RecordingGfxDevice, public BlitDeviceGLES
{
public:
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
        m_GL.Enable(kGLCapScissorTest);
    }
    void SetRasterState(const DeviceRasterState* state) override
    {
        RecordingGfxDevice::SetRasterState(state);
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
        auto it = textures.find(texture.m_ID);
        return it != textures.end() ? it->second : 0;
    }

    std::map<int32_t, uint32_t> textures;

private:
    FunctionTableGLES& m_GL;
};

} // namespace gles_test
