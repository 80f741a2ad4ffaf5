#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/GLES/ConstantEnumTablesGLES.h"

struct GraphicsCaps;
struct GfxBlendState;
struct GfxStencilState;

// One GL format record: what texture creation and uploads pass to GL.
struct GLFormatDesc
{
    uint32_t internalFormat;
    uint32_t format;  // pixel-transfer format
    uint32_t type;    // pixel-transfer type
    uint32_t flags;   // GLFormatFlags
    uint32_t swizzle; // GLSwizzle
    uint32_t bytes;   // per pixel for plain formats, the listed constant for block formats
};

enum GLFormatFlags : uint32_t
{
    kGLFormatCompressed = 1,
    kGLFormatETCFamily = 2, // minimum mip size 4
    kGLFormatImmutable = 4, // glTexStorage*
    kGLFormatDepth = 8,
    kGLFormatStencil = 16,
    kGLFormatFloat = 32,
    kGLFormatHalf = 64,
    kGLFormatInteger = 128,
};

// Sources of red, green, blue and alpha.
enum GLSwizzle : uint32_t
{
    kGLSwizzleNone = 0,    // 0 0 0 1
    kGLSwizzleR = 1,       // R 0 0 1
    kGLSwizzleRG = 2,      // R G 0 1
    kGLSwizzleRGB = 3,     // R G B 1
    kGLSwizzleRGBA = 4,    // R G B A
    kGLSwizzleBGR = 5,     // B G R 1
    kGLSwizzleBGRA = 6,    // B G R A
    kGLSwizzleAlpha = 7,   // 0 0 0 R
    kGLSwizzleARGB = 8,    // A R G B
    kGLSwizzleCount = 9
};
// The four GL sources (GL_RED ... GL_ZERO, GL_ONE) of a swizzle; the identity outside the table.
const uint32_t* GetGLSwizzle(uint32_t swizzle);

// A blend descriptor in GL terms. requirements: 1 MIN or MAX operation, 2 advanced operation.
struct BlendStateGLES
{
    uint32_t writeMask;
    uint32_t alphaToMask;
    uint32_t srcColor, dstColor, srcAlpha, dstAlpha;
    uint32_t colorOp, alphaOp;
    uint32_t requirements;
};

// A stencil descriptor in GL terms.
struct StencilStateGLES
{
    uint8_t enable;
    uint8_t readMask;
    uint8_t writeMask;
    uint32_t frontFunc, frontFail, frontDepthFail, frontPass;
    uint32_t backFunc, backFail, backDepthFail, backPass;
};

// Every engine enumeration that reaches GL and depends on the device: framebuffer and
// texture targets, the 73 GL format records, the texture, render-texture and depth format
// maps, vertex types, buffer targets and debug-label object kinds. Built once per device
// by Init from the capabilities and the GL level. The framebuffer targets, vertex types
// and object kinds are computed at the first Init of the process and copied into every
// later device's tables.
class EnumTablesGLES
{
public:
    EnumTablesGLES();
    void Init(const GraphicsCaps& caps, int32_t level);

    // The GL format index of a TextureFormat (its sRGB twin when sRGB is asked); 0 for a
    // value outside the table.
    uint32_t GetFormatIndex(int32_t textureFormat, bool sRGB) const;
    const GLFormatDesc& GetFormatDesc(int32_t textureFormat, bool sRGB) const;
    // Render-texture formats; 21 has no record (0xFFFFFFFF), which GetFormatDesc answers
    // with the empty record 0.
    uint32_t GetRenderFormatIndex(int32_t renderTextureFormat, bool sRGB) const;
    const GLFormatDesc& GetRenderFormatDesc(int32_t renderTextureFormat, bool sRGB) const;
    // Depth-buffer format 0 none, 1 16-bit, 2 24-bit.
    uint32_t GetDepthFormatIndex(int32_t depthFormat) const;
    const GLFormatDesc& GetFormatDesc(uint32_t formatIndex) const;

    // TextureDimension 2, 3 or 4; kInvalidGLEnum for others (and for 3 without 3D textures).
    uint32_t GetTextureTarget(int32_t dimension) const;
    // 0 draw, 1 read.
    uint32_t GetFramebufferTarget(int32_t which) const;
    uint32_t GetBufferTarget(int32_t targetIndex) const;
    uint32_t GetVertexType(int32_t vertexType) const;
    uint32_t GetObjectKind(int32_t kind) const;

    bool IsDepthStencilFormat(uint32_t formatIndex) const;
    bool IsFloatFormat(uint32_t formatIndex) const;
    bool IsIntegerFormat(uint32_t formatIndex) const;
    // Colour and alpha channel counts from the record's pixel format; false for other
    // formats or a null output.
    bool GetFormatChannels(uint32_t formatIndex, int32_t* colorChannels, int32_t* alphaChannels) const;

    // The record index of an internal format made outside the engine; 3 (RGBA8) for
    // anything unlisted.
    static uint32_t GetFormatIndexFromInternalFormat(uint32_t internalFormat);

    static BlendStateGLES TranslateBlendState(const GfxBlendState& state);
    static StencilStateGLES TranslateStencilState(const GfxStencilState& state);

    static constexpr uint32_t kNoFormatRecord = 0xFFFFFFFF;
    static constexpr int kTableWords = 560;

private:
    // The one array of 560 words, laid out in order.
    struct Tables
    {
        uint32_t framebufferTargets[2];
        uint32_t textureTargets[3]; // dimensions 2, 3, 4
        GLFormatDesc formats[kGLFormatCount];
        uint32_t textureFormats[62];
        uint32_t renderTextureFormats[22];
        uint32_t depthFormats[3];
        uint32_t vertexTypes[kGLVertexTypeCount];
        uint32_t bufferTargets[kGLBufferTargetCount];
        uint32_t objectKinds[kGLObjectKindCount];
    };
    static_assert(sizeof(Tables) == kTableWords * sizeof(uint32_t), "the tables are one array of 560 words");

    void BuildFormats(const GraphicsCaps& caps, int32_t level);

    Tables m_Tables;
};
