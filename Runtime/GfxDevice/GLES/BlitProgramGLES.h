#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Graphics/TextureID.h"

class FunctionTableGLES;
class GfxDevice;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

// What the blit asks of the OpenGL ES device: the abstract device (state objects, viewport
// and scissor), binding a GL program the way the device tracks programs, and the GL name of
// a texture in the texture-ID map (0 when it has none).
class BlitDeviceGLES
{
public:
    virtual ~BlitDeviceGLES() = default;
    virtual GfxDevice& GetGfxDevice() = 0;
    virtual void BindProgram(uint32_t program) = 0;
    virtual uint32_t GetTextureName(TextureID texture) = 0;
};

// A built-in program that copies a texture into the current render target with one
// full-screen triangle: no depth, stencil, blending or culling. alphaMode 0 writes alpha 1,
// 1 keeps the texture's alpha; linearToSRGB encodes the colour with the sRGB curve.
class BlitProgramGLES
{
public:
    BlitProgramGLES() = default;
    ~BlitProgramGLES() = default;
    BlitProgramGLES(const BlitProgramGLES&) = delete;
    BlitProgramGLES& operator=(const BlitProgramGLES&) = delete;

    // Compiles and links the program for the table's level and makes its buffers and state
    // objects; false (and no program, no buffers) when linking fails.
    bool Create(BlitDeviceGLES& device, FunctionTableGLES& gl, int32_t alphaMode, bool linearToSRGB);
    // Deletes the program and its buffers.
    void Destroy(FunctionTableGLES& gl);
    // Forgets the program and buffers without GL calls (their context is gone).
    void Forget()
    {
        m_Program = m_VertexBuffer = m_IndexBuffer = 0;
        m_TextureLocation = m_UVOffsetAndScaleLocation = -1;
    }
    bool IsValid() const { return m_Program != 0 && m_Program != 0xFFFFFFFFu; }

    // The whole texture over the current viewport.
    void Blit(BlitDeviceGLES& device, FunctionTableGLES& gl, TextureID texture);
    // The source rectangle of a srcWidth x srcHeight texture into the destination rectangle
    // of the target. The viewport and scissor are restored afterwards.
    void BlitRect(BlitDeviceGLES& device, FunctionTableGLES& gl, TextureID texture, int32_t srcX, int32_t srcY,
                  int32_t srcW, int32_t srcH, int32_t srcWidth, int32_t srcHeight, int32_t dstX, int32_t dstY,
                  int32_t dstW, int32_t dstH);

    uint32_t GetProgram() const { return m_Program; }
    uint32_t GetVertexBuffer() const { return m_VertexBuffer; }
    uint32_t GetIndexBuffer() const { return m_IndexBuffer; }

    // The sources Create compiles (for a level of the device).
    static void GetSources(int32_t level, int32_t alphaMode, bool linearToSRGB, char* vertex, size_t vertexSize,
                           char* fragment, size_t fragmentSize);

private:
    void Draw(BlitDeviceGLES& device, FunctionTableGLES& gl, TextureID texture, const float uvOffsetAndScale[4]);

    uint32_t m_Program = 0;
    uint32_t m_VertexBuffer = 0;
    uint32_t m_IndexBuffer = 0;
    int32_t m_TextureLocation = -1;
    int32_t m_UVOffsetAndScaleLocation = -1;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
};
