/*
 * Draws a texture into the current render target with one small GLSL program, written so that the
 * same body compiles for ES 2, ES 3 and desktop GL. Create has GetSources write both shaders,
 * links them and makes the buffers and state objects; Destroy frees the GL objects and also runs
 * at the start of Create. Blit and BlitRect only work out which part of the texture to show, and
 * BlitRect also sets the viewport; both then go through Draw, which does nothing while the program
 * is not valid.
 */
#include "Runtime/GfxDevice/GLES/BlitProgramGLES.h"

#include <cstdio>

#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/Graphics/GfxDevice.h"

namespace
{
constexpr int32_t kBlitLevelES2 = 1;

// Both ends count: 6 and 13 are desktop levels. A level outside this range, other than 1, gets the
// ES 3 sources.
bool IsBlitDesktopLevel(int32_t level)
{
    return level >= 6 && level <= 13;
}

const char* BlitVersionLine(int32_t level)
{
    // Without a version line GLSL ES compiles as 1.00, the dialect of the attribute and varying
    // macros below.
    if (level == kBlitLevelES2)
        return "";
    return IsBlitDesktopLevel(level) ? "#version 150" : "#version 300 es";
}

// Maps the shared shader text to each dialect. DECLARE_FRAG_COLOR exists only in the newer block,
// because gl_FragColor is built in for ES 2; the fragment source tests for it with #ifdef.
const char* BlitMacroBlock(int32_t level)
{
    if (level == kBlitLevelES2)
        return "#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n"
               "#define FRAG_COLOR gl_FragColor\n#define SAMPLE_TEXTURE_2D texture2D\n";
    return "#define ATTRIBUTE_IN in\n#define VARYING_IN in\n#define VARYING_OUT out\n"
           "#define DECLARE_FRAG_COLOR out vec4 fragColor\n#define FRAG_COLOR fragColor\n"
           "#define SAMPLE_TEXTURE_2D texture\n";
}

// Three vertices (x, y, u, v) of one triangle that covers the target.
constexpr float kBlitTriangle[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
// The corners reach 3 in position and 2 in UV, beyond the visible range of -1 to 1. At x = 1,
// halfway along the edge, u is 1, so the visible part shows the texture exactly once.
constexpr uint16_t kBlitIndices[3] = {0, 1, 2};

// Restores the viewport and, when it was on, the scissor rectangle, however the blit ends.
class BlitViewportScope
{
public:
    // Saves the state on construction, so create it before changing the viewport or scissor.
    explicit BlitViewportScope(GfxDevice& device)
        : m_Device(device), m_Viewport(device.GetViewport()), m_ScissorEnabled(device.IsScissorEnabled()),
          m_Scissor(device.GetScissorRect())
    {
    }
    ~BlitViewportScope()
    {
        m_Device.SetViewport(m_Viewport);
        if (m_ScissorEnabled)
            m_Device.SetScissorRect(m_Scissor);
    }
    // A copy would restore the same state a second time, perhaps after later changes.
    BlitViewportScope(const BlitViewportScope&) = delete;
    BlitViewportScope& operator=(const BlitViewportScope&) = delete;

private:
    GfxDevice& m_Device;
    RectInt m_Viewport;
    bool m_ScissorEnabled;
    RectInt m_Scissor;
};
} // namespace

// Both texts are cut off at the given sizes and stay terminated, so a longer shader also needs
// larger buffers in Create.
void BlitProgramGLES::GetSources(int32_t level, int32_t alphaMode, bool linearToSRGB, char* vertex,
                                 size_t vertexSize, char* fragment, size_t fragmentSize)
{
    const char* version = BlitVersionLine(level);
    const char* macros = BlitMacroBlock(level);
    std::snprintf(vertex, vertexSize,
                  "%s\n%s\nprecision highp float;\nATTRIBUTE_IN vec4 vertex;\nuniform vec4 uvOffsetAndScale;\n"
                  "VARYING_OUT vec2 texCoord;\nvoid main()\n{\n    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                  "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n}\n",
                  version, macros);
    // The step picks the straight or the power part for each channel. For c = 1 the power part
    // gives 1.055 - 0.055 = 1, so white stays white.
    const char* conversion =
        linearToSRGB ? "vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - "
                       "vec3(0.055), step(vec3(0.003130), c));\n}\n"
                     : "";
    // Alpha mode 0 writes an opaque alpha of 1; other modes pass the texture's alpha on.
    const char* color = linearToSRGB ? (alphaMode == 0 ? "vec4(LinearToSRGB(c.rgb), 1.0)" : "vec4(LinearToSRGB(c.rgb), c.a)")
                                     : (alphaMode == 0 ? "vec4(c.rgb, 1.0)" : "c");
    std::snprintf(fragment, fragmentSize,
                  "%s\n%s\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
                  "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\n%svoid main()\n{\n"
                  "    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n    FRAG_COLOR = %s;\n}\n",
                  version, macros, conversion, color);
}

bool BlitProgramGLES::Create(BlitDeviceGLES& device, FunctionTableGLES& gl, int32_t alphaMode, bool linearToSRGB)
{
    // Frees what an earlier Create made, so calling it again does not leak the old program and
    // buffers.
    Destroy(gl);
    char vertexSource[1024];
    char fragmentSource[1024];
    GetSources(gl.GetLevel(), alphaMode, linearToSRGB, vertexSource, sizeof(vertexSource), fragmentSource,
               sizeof(fragmentSource));

    uint32_t vs = gl.CreateShader(0, vertexSource);
    uint32_t fs = gl.CreateShader(4, fragmentSource);
    uint32_t program = gl.CreateProgram(vs, 0, 0, 0, fs);
    // The binding takes effect only at link time, so it must come before LinkProgram. Draw feeds
    // attribute 0.
    gl.glBindAttribLocation(program, 0, "vertex");
    gl.LinkProgram(program);
    // A linked program no longer needs its shaders, and deleting them before the check covers the
    // failure path too.
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    if (!gl.CheckProgram(program))
    {
        m_Program = 0;
        return false;
    }
    m_Program = program;
    // Uniform locations exist only once the program has linked.
    m_TextureLocation = gl.glGetUniformLocation(program, "tex");
    m_UVOffsetAndScaleLocation = gl.glGetUniformLocation(program, "uvOffsetAndScale");

    m_VertexBuffer = gl.CreateBuffer(kGLBufferArray, sizeof(kBlitTriangle), kBlitTriangle, GL_STATIC_DRAW);
    m_IndexBuffer = gl.CreateBuffer(kGLBufferElementArray, sizeof(kBlitIndices), kBlitIndices, GL_STATIC_DRAW);

    GfxDevice& gfx = device.GetGfxDevice();
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = 0; // the test off
    m_DepthState = gfx.CreateDepthState(depth);
    GfxStencilState stencil;
    stencil.stencilEnable = 0;
    stencil.readMask = 255;
    stencil.writeMask = 255;
    stencil.stencilFuncFront = stencil.stencilFuncBack = 8; // always
    m_StencilState = gfx.CreateStencilState(stencil);
    GfxBlendState blend;
    blend.renderTargetWriteMask = 15;
    // Source times one plus target times zero: the blit replaces what was there, alpha included.
    blend.srcBlend = blend.srcBlendAlpha = 1; // one
    blend.dstBlend = blend.dstBlendAlpha = 0; // zero
    m_BlendState = gfx.CreateBlendState(blend);
    GfxRasterState raster;
    raster.cullMode = 0;
    m_RasterState = gfx.CreateRasterState(raster);
    return true;
}

void BlitProgramGLES::Destroy(FunctionTableGLES& gl)
{
    gl.DeleteProgram(m_Program);
    gl.DeleteBuffer(m_VertexBuffer);
    gl.DeleteBuffer(m_IndexBuffer);
    // Zeroed so that another Destroy does not delete names GL may have given to new objects.
    m_Program = m_VertexBuffer = m_IndexBuffer = 0;
}

void BlitProgramGLES::Blit(BlitDeviceGLES& device, FunctionTableGLES& gl, TextureID texture)
{
    // No offset and full scale: the whole texture, drawn into whatever viewport is set.
    const float uvOffsetAndScale[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    Draw(device, gl, texture, uvOffsetAndScale);
}

void BlitProgramGLES::BlitRect(BlitDeviceGLES& device, FunctionTableGLES& gl, TextureID texture, int32_t srcX,
                               int32_t srcY, int32_t srcW, int32_t srcH, int32_t srcWidth, int32_t srcHeight,
                               int32_t dstX, int32_t dstY, int32_t dstW, int32_t dstH)
{
    if (srcWidth <= 0 || srcHeight <= 0)
        return; // no texture size to scale by
    const float width = static_cast<float>(srcWidth);
    const float height = static_cast<float>(srcHeight);
    // For a 256-wide texture, srcX 64 and srcW 128 give offset 0.25 and scale 0.5, so u runs from
    // 0.25 to 0.75.
    const float uvOffsetAndScale[4] = {static_cast<float>(srcX) / width, static_cast<float>(srcY) / height,
                                       static_cast<float>(srcW) / width, static_cast<float>(srcH) / height};
    GfxDevice& gfx = device.GetGfxDevice();
    BlitViewportScope restore(gfx);
    gfx.SetViewport(RectInt(dstX, dstY, dstW, dstH));
    // A scissor rectangle left on by the caller could clip the destination.
    gfx.DisableScissor();
    Draw(device, gl, texture, uvOffsetAndScale);
}

void BlitProgramGLES::Draw(BlitDeviceGLES& device, FunctionTableGLES& gl, TextureID texture,
                           const float uvOffsetAndScale[4])
{
    if (!IsValid())
        return;
    // Must come first, since the glUniform calls below act on the program in use.
    device.BindProgram(m_Program);
    // Four floats per vertex: the shader takes xy as position and zw as UV.
    gl.EnableVertexAttrib(0, m_VertexBuffer, 0, 4, kGLVertexFloat, 0, 0);
    gl.BindElementArrayBuffer(m_IndexBuffer);
    gl.BindTexture(0, device.GetTextureName(texture), kTexDim2D);
    // The sampler reads unit 0, the one the texture was just bound to.
    gl.glUniform1i(m_TextureLocation, 0);
    gl.glUniform4fv(m_UVOffsetAndScaleLocation, 1, uvOffsetAndScale);
    GfxDevice& gfx = device.GetGfxDevice();
    // These states stay set after the draw; only BlitRect restores anything, and that is the
    // viewport and scissor. Callers must set their own before drawing on.
    gfx.SetBlendState(m_BlendState);
    gfx.SetDepthState(m_DepthState);
    gfx.SetStencilState(m_StencilState, 0);
    gfx.SetRasterState(m_RasterState);
    gl.DrawElements(0, 0, 3, 0, 1);
    gl.BindElementArrayBuffer(0);
}
