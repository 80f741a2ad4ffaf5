#pragma once

#include <cstdint>

// Small values that cross the graphics device interface. Numbers are kept stable:
// several of them are stored in shader and texture data or read by other threads.

// Which device is running. Read by many callers: the null renderer draws nothing, and
// code that needs a dynamic vertex buffer or a draw skips its work on it.
enum GfxDeviceRenderer : int32_t
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

// Rendering APIs the application shell chooses from.
enum ShellRenderingAPI : int32_t
{
    kShellRenderingAPINone = 0,
    kShellRenderingAPIOpenGLES2 = 2,
    kShellRenderingAPIOpenGLES3 = 3,
    kShellRenderingAPIMetal = 4,
};

// Flags of device creation.
enum GfxDeviceCreationFlags : uint32_t
{
    kGfxCreateThreaded = 0x1,
    kGfxCreatePassToBackEnd = 0x2,
    kGfxCreateDirect = 0x4,             // the real device itself, no client in front of it
    kGfxCreateClientWithoutDevice = 0x8,
    kGfxCreateWorkerWithoutThread = 0x10,
    kGfxCreateDoNotSetCurrent = 0x20,
};

// What the rest of the engine is told about threading.
enum GfxThreadingMode : int32_t
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeThreaded = 1,
    kGfxThreadingModeNonThreadedClient = 2,
};

enum PrimitiveTopology : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
    kPrimitiveTopologyCount = 6,
};

// Primitives drawn from count vertices or indices; quads count as two triangles each
// when quadsAsTriangles is set. An unknown topology counts 0.
int32_t GetPrimitiveCount(int32_t count, PrimitiveTopology topology, bool quadsAsTriangles);

enum TextureDimension : int32_t
{
    kTexDimNone = 0,
    kTexDim1D = 1,
    kTexDim2D = 2,
    kTexDim3D = 3,
    kTexDimCube = 4,
    kTexDimAny = 5,
    kTexDimCount = 6,
};

// Program stages; the device keeps one built-in matrix binding per stage.
enum ShaderType : int32_t
{
    kShaderVertex = 0,
    kShaderFragment = 1,
    kShaderGeometry = 2,
    kShaderHull = 3,
    kShaderDomain = 4,
    kShaderCompute = 5,
    kShaderTypeCount = 6,
};

// Bits of Clear's flags.
enum ClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

// Render-state descriptors, all zero unless set. Back ends compare them as raw bytes,
// so the padding bytes stay zero. Blend write mask: bit 3 red, 2 green, 1 blue, 0 alpha;
// depth function 0 disables the test; cull mode 0 off, 1 front, 2 back.
struct GfxBlendState
{
    uint32_t renderTargetWriteMask = 0;
    uint8_t srcBlend = 0;
    uint8_t dstBlend = 0;
    uint8_t srcBlendAlpha = 0;
    uint8_t dstBlendAlpha = 0;
    uint8_t blendOp = 0;
    uint8_t blendOpAlpha = 0;
    uint8_t alphaToMask = 0;
    uint8_t padding = 0;
};
static_assert(sizeof(GfxBlendState) == 12, "blend descriptor is 12 bytes");

struct GfxDepthState
{
    uint8_t depthWrite = 0;
    uint8_t depthFunc = 0;
};
static_assert(sizeof(GfxDepthState) == 2, "depth descriptor is 2 bytes");

struct GfxStencilState
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 0;
    uint8_t writeMask = 0;
    uint8_t padding = 0;
    uint8_t stencilFuncFront = 0;
    uint8_t stencilPassOpFront = 0;
    uint8_t stencilFailOpFront = 0;
    uint8_t stencilZFailOpFront = 0;
    uint8_t stencilFuncBack = 0;
    uint8_t stencilPassOpBack = 0;
    uint8_t stencilFailOpBack = 0;
    uint8_t stencilZFailOpBack = 0;
};
static_assert(sizeof(GfxStencilState) == 12, "stencil descriptor is 12 bytes");

struct GfxRasterState
{
    int32_t cullMode = 0;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
};
static_assert(sizeof(GfxRasterState) == 12, "raster descriptor is 12 bytes");

// The device's state objects begin with the descriptor they were made from; the back
// end's own fields follow in its records.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// One texture bound to a unit for drawing.
struct GfxTextureBinding
{
    int32_t unit;
    int32_t samplerType;
    int32_t textureID;
};
static_assert(sizeof(GfxTextureBinding) == 12, "texture bindings are packed into parameter buffers");

// Tile edges of a sparse texture.
struct SparseTextureInfo
{
    int32_t tileWidth = 1;
    int32_t tileHeight = 1;
};

// Render-texture formats the device answers as its defaults.
enum DefaultRenderTextureFormat : int32_t
{
    kRTFormatARGB32 = 0,
    kRTFormatARGBHalf = 2,
};
