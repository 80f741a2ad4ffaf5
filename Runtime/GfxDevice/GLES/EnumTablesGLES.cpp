/*
 * Builds and serves the translations that depend on the driver's capabilities and the context
 * level, above all how each engine pixel format is described to GL. Init fills one set of tables
 * per device. A format lookup then takes two steps, from engine format to format index and from
 * index to descriptor, and the sRGB variant is chosen between them by moving to the neighbouring
 * index. Framebuffer targets, vertex types and debug object kinds are worked out once per process
 * and copied into later devices. Blend and stencil translation and the lookup by internal format
 * use only constant tables, so they do not depend on Init.
 */
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"

#include <cstring>

#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"

namespace
{
// Each row names the source of the red, green, blue and alpha a shader reads, in that order. The
// row {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED} turns single-channel data into alpha over black.
constexpr uint32_t kSwizzles[kGLSwizzleCount][4] = {
    {GL_ZERO, GL_ZERO, GL_ZERO, GL_ONE},     {GL_RED, GL_ZERO, GL_ZERO, GL_ONE},
    {GL_RED, GL_GREEN, GL_ZERO, GL_ONE},     {GL_RED, GL_GREEN, GL_BLUE, GL_ONE},
    {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA},   {GL_BLUE, GL_GREEN, GL_RED, GL_ONE},
    {GL_BLUE, GL_GREEN, GL_RED, GL_ALPHA},   {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED},
    {GL_ALPHA, GL_RED, GL_GREEN, GL_BLUE},
};

// TextureFormat -> GL format index (0: no GL format).
constexpr uint32_t kTextureFormatRecords[62] = {
    0,  13, 18, 1,  3,  9,  25, 15, 5,  14, 33, 35, 37, 17, 7,  19, 20, 21, 22, 23, 25, 0,
    0,  24, 0,  0,  0,  0,  0,  0,  39, 43, 41, 45, 49, 47, 48, 0,  0,  0,  0,  57, 58, 59,
    60, 51, 53, 55, 61, 63, 65, 67, 69, 71, 61, 63, 65, 67, 69, 71, 0,  0};

// RenderTextureFormat -> GL format index; 21 has no record.
constexpr uint32_t kRenderTextureFormatRecords[22] = {3,  0,  21, 0,  15, 17, 16, 0,  11, 0,  0,
                                                      25, 23, 20, 22, 19, 12, 28, 27, 26, 7,  EnumTablesGLES::kNoFormatRecord};

// 0 is no depth buffer, 1 is the 16-bit record and 2 is the 24-bit record, whose real content
// depends on what BuildFormats finds available.
constexpr uint32_t kDepthFormatRecords[3] = {0, 29, 30};

// The order must match GLBufferTarget, whose values are used directly as positions.
constexpr uint32_t kBufferTargets[kGLBufferTargetCount] = {
    GL_ELEMENT_ARRAY_BUFFER,  GL_ARRAY_BUFFER,         GL_COPY_WRITE_BUFFER,       GL_COPY_READ_BUFFER,
    GL_PIXEL_PACK_BUFFER,     GL_PIXEL_UNPACK_BUFFER,  GL_DISPATCH_INDIRECT_BUFFER, GL_DRAW_INDIRECT_BUFFER,
    GL_PARAMETER_BUFFER,      GL_QUERY_BUFFER,         GL_UNIFORM_BUFFER,          GL_TRANSFORM_FEEDBACK_BUFFER,
    GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER};

// Computed at the first Init of the process and copied into every later device's tables.
struct ProcessWideTables
{
    // Static storage starts this as false. Once it is true the arrays below are fixed, even if a
    // later device has other capabilities or another level.
    bool computed = false;
    uint32_t framebufferTargets[2];
    uint32_t vertexTypes[kGLVertexTypeCount];
    uint32_t objectKinds[kGLObjectKindCount];
};
ProcessWideTables s_ProcessWideTables;

// Internal formats made outside the engine and the records that describe them.
struct InternalFormatRecord
{
    // Matched for equality, so sized and unsized names of one format need separate entries.
    uint32_t internalFormat;
    // An index into the descriptors made by BuildFormats, which must stay in step with the numbers
    // used there.
    uint32_t record;
};
// Several internal formats may share a record: GL_ALPHA and GL_ALPHA8 both give 13, and 24-bit
// depth gives 30 with or without stencil.
constexpr InternalFormatRecord kInternalFormatRecords[] = {
    {GL_ALPHA, 13},
    {GL_ALPHA8, 13},
    {GL_ALPHA16, 14},
    {GL_RGB8, 1},
    {GL_SRGB8, 2},
    {GL_SRGB_ALPHA_EXT, 4},
    {GL_SRGB8_ALPHA8, 4},
    {GL_BGRA8_EXT, 7},
    {GL_RGB10_A2, 11},
    {GL_RGB565, 15},
    {GL_RGB5_A1, 16},
    {GL_RGBA4, 17},
    {GL_R16, 19},
    {GL_R16F, 19},
    {GL_RG16F, 20},
    {GL_RGBA16F, 21},
    {GL_R32F, 22},
    {GL_RG32F, 23},
    {GL_RGB32F, 24},
    {GL_RGBA32F, 25},
    {GL_DEPTH_COMPONENT16, 29},
    {GL_DEPTH_COMPONENT16_NONLINEAR_NV, 29},
    {GL_DEPTH_COMPONENT24, 30},
    {GL_DEPTH24_STENCIL8, 30},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 33},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 35},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 37},
    {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 34},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 36},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 38},
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 39},
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 41},
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 43},
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 45},
    {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, 40},
    {GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, 42},
    {GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, 44},
    {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 46},
    {GL_ATC_RGB_AMD, 47},
    {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 48},
    {GL_ETC1_RGB8_OES, 49},
    {GL_COMPRESSED_RGB8_ETC2, 51},
    {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 53},
    {GL_COMPRESSED_RGBA8_ETC2_EAC, 55},
    {GL_COMPRESSED_R11_EAC, 57},
    {GL_COMPRESSED_SIGNED_R11_EAC, 58},
    {GL_COMPRESSED_RG11_EAC, 59},
    {GL_COMPRESSED_SIGNED_RG11_EAC, 60},
    {GL_COMPRESSED_RGBA_ASTC_4x4, 61},
    {GL_COMPRESSED_RGBA_ASTC_5x5, 63},
    {GL_COMPRESSED_RGBA_ASTC_6x6, 65},
    {GL_COMPRESSED_RGBA_ASTC_8x8, 67},
    {GL_COMPRESSED_RGBA_ASTC_10x10, 69},
    {GL_COMPRESSED_RGBA_ASTC_12x12, 71},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4, 62},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5, 64},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6, 66},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8, 68},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10, 70},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12, 72},
};

// The record used for internal formats that the table above does not list.
constexpr uint32_t kRecordRGBA8 = 3;

// Compressed formats pass 0 for format and type, because compressed uploads take only the internal
// format. For uncompressed colour formats the last value is the size of a texel; for S3TC it is
// the size of a 4x4 block, 8 for DXT1 and 16 for DXT3 and DXT5.
GLFormatDesc MakeFormatDesc(uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t flags, uint32_t swizzle,
                            uint32_t bytes)
{
    return {internalFormat, format, type, flags, swizzle, bytes};
}
} // namespace

// Gives four consecutive values from static storage, so the pointer stays valid. An unknown
// swizzle falls back to the RGBA row instead of reading past the table.
const uint32_t* GetGLSwizzle(uint32_t swizzle)
{
    return kSwizzles[swizzle < kGLSwizzleCount ? swizzle : kGLSwizzleRGBA];
}

EnumTablesGLES::EnumTablesGLES()
{
    // Until Init runs, format lookups within range reach zeroed descriptors. The tables must
    // remain plain data, because they are cleared and filled bytewise.
    std::memset(&m_Tables, 0, sizeof(m_Tables));
}

// Expects capabilities that are already detected, since nearly every choice below reads them.
// Calling it again rebuilds this device's formats and texture targets but keeps the process-wide
// values.
void EnumTablesGLES::Init(const GraphicsCaps& caps, int32_t level)
{
    const GraphicsCapsGLES& gles = caps.gles;
    if (!s_ProcessWideTables.computed)
    {
        ProcessWideTables& t = s_ProcessWideTables;
        // Separate draw and read targets exist only where framebuffers can be blitted. Otherwise
        // both entries hold GL_FRAMEBUFFER, and binding through either one changes the same
        // binding.
        const bool separateReadDraw = gles.hasFramebufferBlit || gles.hasMultisampleResolveBlit;
        t.framebufferTargets[0] = separateReadDraw ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
        t.framebufferTargets[1] = separateReadDraw ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;
        t.vertexTypes[kGLVertexFloat] = GL_FLOAT;
        // The OES token for half floats has a different numeric value from the core one, so the
        // two are not interchangeable.
        t.vertexTypes[kGLVertexHalf] = level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
        t.vertexTypes[kGLVertexUnsignedByte] = GL_UNSIGNED_BYTE;
        t.vertexTypes[kGLVertexSignedByte] = GL_BYTE;
        t.vertexTypes[kGLVertexUnsignedInt] = GL_UNSIGNED_INT;
        const bool khr = gles.hasKHRDebug != 0;
        // The EXT labelling extension has its own tokens for buffers, shaders, programs, vertex
        // arrays, queries and pipelines, while KHR_debug uses the plain names.
        t.objectKinds[kGLObjectBuffer] = khr ? GL_BUFFER : GL_BUFFER_OBJECT_EXT;
        t.objectKinds[kGLObjectShader] = khr ? GL_SHADER : GL_SHADER_OBJECT_EXT;
        t.objectKinds[kGLObjectProgram] = khr ? GL_PROGRAM : GL_PROGRAM_OBJECT_EXT;
        t.objectKinds[kGLObjectVertexArray] = khr ? GL_VERTEX_ARRAY : GL_VERTEX_ARRAY_OBJECT_EXT;
        t.objectKinds[kGLObjectQuery] = khr ? GL_QUERY : GL_QUERY_OBJECT_EXT;
        t.objectKinds[kGLObjectProgramPipeline] = khr ? GL_PROGRAM_PIPELINE : GL_PROGRAM_PIPELINE_OBJECT_EXT;
        // From here on both extensions share the same token, so no choice is needed.
        t.objectKinds[kGLObjectTransformFeedback] = GL_TRANSFORM_FEEDBACK;
        t.objectKinds[kGLObjectSampler] = GL_SAMPLER;
        t.objectKinds[kGLObjectTexture] = GL_TEXTURE;
        t.objectKinds[kGLObjectRenderbuffer] = GL_RENDERBUFFER;
        t.objectKinds[kGLObjectFramebuffer] = GL_FRAMEBUFFER;
        t.computed = true;
    }
    // The sizes come from the destination arrays, so both structures must declare these arrays
    // with equal lengths.
    std::memcpy(m_Tables.framebufferTargets, s_ProcessWideTables.framebufferTargets, sizeof(m_Tables.framebufferTargets));
    std::memcpy(m_Tables.vertexTypes, s_ProcessWideTables.vertexTypes, sizeof(m_Tables.vertexTypes));
    std::memcpy(m_Tables.objectKinds, s_ProcessWideTables.objectKinds, sizeof(m_Tables.objectKinds));

    // The positions follow the engine's dimension values counted from kTexDim2D: 2D, 3D, cube.
    // GetTextureTarget relies on this order.
    m_Tables.textureTargets[0] = GL_TEXTURE_2D;
    m_Tables.textureTargets[1] = caps.has3DTextures ? GL_TEXTURE_3D : kInvalidGLEnum;
    m_Tables.textureTargets[2] = GL_TEXTURE_CUBE_MAP;
    BuildFormats(caps, level);
    // These four copies take their size from the constant source, so the member arrays must be at
    // least that long.
    std::memcpy(m_Tables.textureFormats, kTextureFormatRecords, sizeof(kTextureFormatRecords));
    std::memcpy(m_Tables.renderTextureFormats, kRenderTextureFormatRecords, sizeof(kRenderTextureFormatRecords));
    std::memcpy(m_Tables.depthFormats, kDepthFormatRecords, sizeof(kDepthFormatRecords));
    std::memcpy(m_Tables.bufferTargets, kBufferTargets, sizeof(kBufferTargets));
}

// Writes each descriptor by its fixed index. The constant tables above, the sRGB list and the
// internal format list all refer to these numbers, so a record cannot be moved without changing
// them too. The locals at the start settle each capability question once, and the records then
// combine the answers.
void EnumTablesGLES::BuildFormats(const GraphicsCaps& caps, int32_t level)
{
    const GraphicsCapsGLES& gles = caps.gles;
    const bool storage = gles.hasTextureStorage != 0;
    // Immutable texture storage accepts only sized internal formats, so unsized names are left for
    // level 1 without it.
    const bool sized = level != 1 || storage;
    // Added into the flags of the records that may use immutable storage, and 0 when the driver
    // has none. Flags are summed instead of or-ed, which works because each appears at most once
    // in a sum.
    const uint32_t st = storage ? uint32_t(kGLFormatImmutable) : 0u;
    const uint32_t half = level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const bool sRGB = gles.hasSRGB != 0;
    // Value 1 means blue-first data can be uploaded directly as GL_BGRA_EXT. Value 2 makes record
    // 13 keep alpha in a red channel.
    const bool bgraMode = gles.bgraSupport == 1;
    const bool swizzleMode = gles.bgraSupport == 2;
    const bool desktop = level >= 6 && level <= 13;
    // Some drivers offer immutable storage but not for this compression family, so the flag can be
    // withheld here alone. The ETC value below does the same for its own family.
    const uint32_t dxt = gles.noImmutableStorageS3TC ? uint32_t(kGLFormatCompressed) : kGLFormatCompressed + st;
    const uint32_t etc = gles.noImmutableStorageETC ? kGLFormatCompressed + kGLFormatETCFamily
                                                    : kGLFormatCompressed + kGLFormatETCFamily + st;
    const uint32_t compressed = kGLFormatCompressed + st;
    const bool dxtSRGB = gles.hasSRGBFormatsNV != 0;
    const bool pvrtcSRGB = gles.hasPVRTCSRGB != 0;
    const bool packed = gles.hasPackedDepthStencil != 0;
    // Stencil is flagged only when it can share a buffer with depth.
    const uint32_t stencil = packed ? uint32_t(kGLFormatStencil) : 0u;

    // Without sRGB support the sRGB records fall back to linear formats. Their indices stay
    // usable, but GL then does no colour conversion.
    const uint32_t rgbSRGBInternal = sRGB ? (sized ? GL_SRGB8 : GL_SRGB_EXT) : (sized ? GL_RGB8 : GL_RGB);
    // An unsized internal format has to be matched by the upload format, so the sRGB token is
    // repeated here. Sized formats pair with plain GL_RGB.
    const uint32_t rgbSRGBFormat = sRGB && !sized ? GL_SRGB_EXT : GL_RGB;
    const uint32_t rgbaSRGBInternal =
        sRGB ? (sized ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT) : (sized ? GL_RGBA8 : GL_RGBA);
    const uint32_t rgbaSRGBFormat = sRGB && !sized ? GL_SRGB_ALPHA_EXT : GL_RGBA;
    // With direct BGRA support there are three cases: levels 6-13 keep GL_RGBA8 and treat BGRA
    // purely as an upload order, immutable storage needs the sized GL_BGRA8_EXT, and the rest use
    // GL_BGRA_EXT.
    const uint32_t bgraInternal =
        bgraMode ? (desktop ? GL_RGBA8 : (storage ? GL_BGRA8_EXT : GL_BGRA_EXT)) : (sized ? GL_RGBA8 : GL_RGBA);
    const uint32_t bgraFormat = bgraMode ? GL_BGRA_EXT : GL_RGBA;
    // Used by record 29 and again by record 30 as its last resort.
    const uint32_t depth16 = gles.hasDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16;

    GLFormatDesc* f = m_Tables.formats;
    // The empty record stands for no GL format. Out-of-range indices are sent here too, so it must
    // stay all zero.
    f[0] = MakeFormatDesc(0, 0, 0, 0, 0, 0);
    f[1] = MakeFormatDesc(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, st, kGLSwizzleRGB, 3);
    f[2] = MakeFormatDesc(rgbSRGBInternal, rgbSRGBFormat, GL_UNSIGNED_BYTE, st, kGLSwizzleRGB, 3);
    f[3] = MakeFormatDesc(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, st, kGLSwizzleRGBA, 4);
    f[4] = MakeFormatDesc(rgbaSRGBInternal, rgbaSRGBFormat, GL_UNSIGNED_BYTE, st, kGLSwizzleRGBA, 4);
    f[5] = MakeFormatDesc(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, st, kGLSwizzleBGR, 3);
    // Records 5 and 6 are stored exactly like 1 and 2; only the swizzle differs.
    f[6] = MakeFormatDesc(rgbSRGBInternal, rgbSRGBFormat, GL_UNSIGNED_BYTE, st, kGLSwizzleBGR, 3);
    f[7] = MakeFormatDesc(bgraInternal, bgraFormat, GL_UNSIGNED_BYTE, st, kGLSwizzleBGRA, 4);
    f[8] = MakeFormatDesc(rgbaSRGBInternal, bgraFormat, GL_UNSIGNED_BYTE, st, kGLSwizzleBGRA, 4);
    f[9] = MakeFormatDesc(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, st, kGLSwizzleARGB, 4);
    f[10] = MakeFormatDesc(sized ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE, st, kGLSwizzleARGB, 4);
    f[11] = MakeFormatDesc(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, st, kGLSwizzleRGBA, 4);
    f[12] = MakeFormatDesc(GL_R8, GL_RED, GL_UNSIGNED_BYTE, st, kGLSwizzleR, 1);
    // With bgraSupport 2 the single channel is stored as red and the alpha swizzle brings it back
    // as alpha. Otherwise GL_ALPHA is used.
    f[13] = MakeFormatDesc(swizzleMode ? GL_R8 : GL_ALPHA, swizzleMode ? GL_RED : GL_ALPHA, GL_UNSIGNED_BYTE,
             level != 1 && storage && gles.bgraSupport != 0 ? uint32_t(kGLFormatImmutable) : 0u, kGLSwizzleAlpha, 1);
    // Kept in a red channel whatever the capabilities, so it depends on the alpha swizzle to be
    // read as alpha.
    f[14] = MakeFormatDesc(GL_R16, GL_RED, GL_UNSIGNED_SHORT, st, kGLSwizzleAlpha, 2);
    f[15] = MakeFormatDesc(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, st, kGLSwizzleRGB, 2);
    f[16] = MakeFormatDesc(GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, st, kGLSwizzleRGBA, 2);
    f[17] = MakeFormatDesc(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, st, kGLSwizzleRGBA, 2);
    f[18] = MakeFormatDesc(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, st, kGLSwizzleBGRA, 2);
    // The three half-float records use the level's own half token as type, in agreement with the
    // vertex type chosen in Init.
    f[19] = MakeFormatDesc(GL_R16F, GL_RED, half, st + kGLFormatHalf, kGLSwizzleR, 2);
    f[20] = MakeFormatDesc(GL_RG16F, GL_RG, half, st + kGLFormatHalf, kGLSwizzleRG, 4);
    f[21] = MakeFormatDesc(GL_RGBA16F, GL_RGBA, half, st + kGLFormatHalf, kGLSwizzleRGBA, 8);
    f[22] = MakeFormatDesc(GL_R32F, GL_RED, GL_FLOAT, st + kGLFormatFloat, kGLSwizzleR, 4);
    f[23] = MakeFormatDesc(GL_RG32F, GL_RG, GL_FLOAT, st + kGLFormatFloat, kGLSwizzleRG, 8);
    f[24] = MakeFormatDesc(GL_RGB32F, GL_RGB, GL_FLOAT, st + kGLFormatFloat, kGLSwizzleRGB, 12);
    f[25] = MakeFormatDesc(GL_RGBA32F, GL_RGBA, GL_FLOAT, st + kGLFormatFloat, kGLSwizzleRGBA, 16);
    f[26] = MakeFormatDesc(GL_R32I, GL_RED_INTEGER, GL_INT, st + kGLFormatInteger, kGLSwizzleR, 4);
    f[27] = MakeFormatDesc(GL_RG32I, GL_RG_INTEGER, GL_INT, st + kGLFormatInteger, kGLSwizzleRG, 8);
    f[28] = MakeFormatDesc(GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, st + kGLFormatInteger, kGLSwizzleRGBA, 16);
    f[29] = MakeFormatDesc(depth16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, st + kGLFormatDepth, kGLSwizzleRGBA, 2);
    // Tries packed 24-bit depth with stencil, then plain 24-bit depth, then the 16-bit format of
    // record 29. The next two arguments repeat the same tests, so the internal format, format and
    // type must be changed together.
    f[30] = MakeFormatDesc(packed ? GL_DEPTH24_STENCIL8 : (gles.hasDepth24 ? GL_DEPTH_COMPONENT24 : depth16),
             packed ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT,
             packed ? GL_UNSIGNED_INT_24_8 : (gles.hasDepth24 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT),
             st + kGLFormatDepth + stencil, kGLSwizzleRGBA, 3);
    f[31] = MakeFormatDesc(GL_STENCIL_INDEX8, 0, 0, st + stencil, kGLSwizzleRGBA, 1);
    f[32] = MakeFormatDesc(GL_COVERAGE_COMPONENT4_NV, 0, 0, st, kGLSwizzleRGBA, 0);
    // The format and type are 0 from here to the end of the array, as block-compressed data is
    // uploaded by internal format alone.
    f[33] = MakeFormatDesc(GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, dxt, kGLSwizzleRGB, 8);
    // Without the sRGB extension this holds the same format as record 33, so asking for sRGB still
    // gives a texture that loads. The PVRTC records follow the same pattern.
    f[34] = MakeFormatDesc(dxtSRGB ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, dxt, kGLSwizzleRGB, 8);
    f[35] = MakeFormatDesc(GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, dxt, kGLSwizzleRGBA, 16);
    f[36] = MakeFormatDesc(dxtSRGB ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT : GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, dxt,
             kGLSwizzleRGBA, 16);
    f[37] = MakeFormatDesc(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, dxt, kGLSwizzleRGBA, 16);
    f[38] = MakeFormatDesc(dxtSRGB ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, dxt,
             kGLSwizzleRGBA, 16);
    f[39] = MakeFormatDesc(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, compressed, kGLSwizzleRGB, 32);
    f[40] = MakeFormatDesc(pvrtcSRGB ? GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT : GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, compressed,
             kGLSwizzleRGB, 32);
    f[41] = MakeFormatDesc(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, compressed, kGLSwizzleRGB, 32);
    f[42] = MakeFormatDesc(pvrtcSRGB ? GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT : GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, compressed,
             kGLSwizzleRGB, 32);
    f[43] = MakeFormatDesc(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, compressed, kGLSwizzleRGBA, 32);
    f[44] = MakeFormatDesc(pvrtcSRGB ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT : GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0,
             compressed, kGLSwizzleRGBA, 32);
    f[45] = MakeFormatDesc(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, compressed, kGLSwizzleRGBA, 32);
    f[46] = MakeFormatDesc(pvrtcSRGB ? GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT : GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0,
             compressed, kGLSwizzleRGBA, 32);
    f[47] = MakeFormatDesc(GL_ATC_RGB_AMD, 0, 0, compressed, kGLSwizzleRGB, 8);
    f[48] = MakeFormatDesc(GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, compressed, kGLSwizzleRGBA, 16);
    // ETC2 decoders read ETC1 data unchanged, so other levels load it as GL_COMPRESSED_RGB8_ETC2.
    // Level 1 has to name ETC1 itself, for record 50 as well.
    f[49] = MakeFormatDesc(level == 1 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2, 0, 0, etc, kGLSwizzleRGB, 16);
    f[50] = MakeFormatDesc(level == 1 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_SRGB8_ETC2, 0, 0, etc, kGLSwizzleRGB, 16);
    f[51] = MakeFormatDesc(GL_COMPRESSED_RGB8_ETC2, 0, 0, etc, kGLSwizzleRGB, 8);
    f[52] = MakeFormatDesc(GL_COMPRESSED_SRGB8_ETC2, 0, 0, etc, kGLSwizzleRGB, 8);
    f[53] = MakeFormatDesc(GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, etc, kGLSwizzleRGBA, 8);
    f[54] = MakeFormatDesc(GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, etc, kGLSwizzleRGBA, 8);
    f[55] = MakeFormatDesc(GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, etc, kGLSwizzleRGBA, 16);
    f[56] = MakeFormatDesc(GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0, etc, kGLSwizzleRGBA, 16);
    f[57] = MakeFormatDesc(GL_COMPRESSED_R11_EAC, 0, 0, etc, kGLSwizzleR, 8);
    f[58] = MakeFormatDesc(GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, etc, kGLSwizzleR, 8);
    f[59] = MakeFormatDesc(GL_COMPRESSED_RG11_EAC, 0, 0, etc, kGLSwizzleRG, 16);
    f[60] = MakeFormatDesc(GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, etc, kGLSwizzleRG, 16);
    const uint32_t astcLinear[6] = {GL_COMPRESSED_RGBA_ASTC_4x4, GL_COMPRESSED_RGBA_ASTC_5x5,
                                    GL_COMPRESSED_RGBA_ASTC_6x6, GL_COMPRESSED_RGBA_ASTC_8x8,
                                    GL_COMPRESSED_RGBA_ASTC_10x10, GL_COMPRESSED_RGBA_ASTC_12x12};
    const uint32_t astcSRGB[6] = {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4,  GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5,
                                  GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6,  GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8,
                                  GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12};
    // Linear and sRGB forms alternate so that each sRGB form directly follows its linear one, as
    // GetSRGBTwin requires. With i = 2 the 6x6 pair lands on 65 and 66, and i = 5 ends at 72, the
    // last record. An ASTC block takes 16 bytes whatever its footprint.
    for (int i = 0; i < 6; ++i)
    {
        f[61 + 2 * i] = MakeFormatDesc(astcLinear[i], 0, 0, compressed, kGLSwizzleRGBA, 16);
        f[62 + 2 * i] = MakeFormatDesc(astcSRGB[i], 0, 0, compressed, kGLSwizzleRGBA, 16);
    }
}

// Format 4 gives index 3, or 4 when sRGB is asked for. Format 1 gives 13 either way, because that
// record has no sRGB form. A result of 0 means there is no GL format.
uint32_t EnumTablesGLES::GetFormatIndex(int32_t textureFormat, bool sRGB) const
{
    // The bound is the length of kTextureFormatRecords and has to grow with it.
    if (textureFormat < 0 || textureFormat >= 62)
        return 0;
    const uint32_t index = m_Tables.textureFormats[textureFormat];
    return sRGB ? ConstantEnumTablesGLES::GetSRGBTwin(index) : index;
}

// An unknown format yields the empty record, not a failure. The reference points into this
// object's tables, so it lives as long as the object does.
const GLFormatDesc& EnumTablesGLES::GetFormatDesc(int32_t textureFormat, bool sRGB) const
{
    return GetFormatDesc(GetFormatIndex(textureFormat, sRGB));
}

// Unlike GetFormatIndex, a format outside the table gives kNoFormatRecord, which keeps it apart
// from a listed format whose index is 0. Format 21 is in range but holds the same marker.
uint32_t EnumTablesGLES::GetRenderFormatIndex(int32_t renderTextureFormat, bool sRGB) const
{
    if (renderTextureFormat < 0 || renderTextureFormat >= 22)
        return kNoFormatRecord;
    const uint32_t index = m_Tables.renderTextureFormats[renderTextureFormat];
    return sRGB && index != kNoFormatRecord ? ConstantEnumTablesGLES::GetSRGBTwin(index) : index;
}

const GLFormatDesc& EnumTablesGLES::GetRenderFormatDesc(int32_t renderTextureFormat, bool sRGB) const
{
    return GetFormatDesc(GetRenderFormatIndex(renderTextureFormat, sRGB));
}

// 0 covers both no depth buffer and an unknown depth format.
uint32_t EnumTablesGLES::GetDepthFormatIndex(int32_t depthFormat) const
{
    return depthFormat >= 0 && depthFormat < 3 ? m_Tables.depthFormats[depthFormat] : 0;
}

// The other descriptor getters and the flag tests go through this bound, so they need no range
// check of their own on the index.
const GLFormatDesc& EnumTablesGLES::GetFormatDesc(uint32_t formatIndex) const
{
    return m_Tables.formats[formatIndex < kGLFormatCount ? formatIndex : 0];
}

// A valid 3D dimension can still give kInvalidGLEnum when the device has no 3D textures.
uint32_t EnumTablesGLES::GetTextureTarget(int32_t dimension) const
{
    return dimension >= kTexDim2D && dimension <= kTexDimCube ? m_Tables.textureTargets[dimension - kTexDim2D]
                                                              : kInvalidGLEnum;
}

// 1 selects the read target and any other value the draw target, so there is no invalid result.
uint32_t EnumTablesGLES::GetFramebufferTarget(int32_t which) const
{
    return m_Tables.framebufferTargets[which == 1 ? 1 : 0];
}

uint32_t EnumTablesGLES::GetBufferTarget(int32_t targetIndex) const
{
    return targetIndex >= 0 && targetIndex < kGLBufferTargetCount ? m_Tables.bufferTargets[targetIndex] : kInvalidGLEnum;
}

uint32_t EnumTablesGLES::GetVertexType(int32_t vertexType) const
{
    return vertexType >= 0 && vertexType < kGLVertexTypeCount ? m_Tables.vertexTypes[vertexType] : kInvalidGLEnum;
}

uint32_t EnumTablesGLES::GetObjectKind(int32_t kind) const
{
    return kind >= 0 && kind < kGLObjectKindCount ? m_Tables.objectKinds[kind] : kInvalidGLEnum;
}

// Both flags are required, so the 16-bit depth record 29 gives false. Record 30 gives true only
// when packed depth and stencil is available.
bool EnumTablesGLES::IsDepthStencilFormat(uint32_t formatIndex) const
{
    const uint32_t flags = GetFormatDesc(formatIndex).flags;
    return (flags & (kGLFormatDepth | kGLFormatStencil)) == (kGLFormatDepth | kGLFormatStencil);
}

// Half and full floats are flagged separately, and either one is enough here.
bool EnumTablesGLES::IsFloatFormat(uint32_t formatIndex) const
{
    return (GetFormatDesc(formatIndex).flags & (kGLFormatFloat | kGLFormatHalf)) != 0;
}

bool EnumTablesGLES::IsIntegerFormat(uint32_t formatIndex) const
{
    return (GetFormatDesc(formatIndex).flags & kGLFormatInteger) != 0;
}

// Counts channels from the GL upload format, so it describes the stored data and not what the
// swizzle makes of it. Record 15, GL_RGB, gives 3 colour and 0 alpha; record 27, GL_RG_INTEGER,
// gives 2 and 0. Both pointers are required, and on false neither output is written.
bool EnumTablesGLES::GetFormatChannels(uint32_t formatIndex, int32_t* colorChannels, int32_t* alphaChannels) const
{
    if (colorChannels == nullptr || alphaChannels == nullptr)
        return false;
    int32_t color = 0, alpha = 0;
    switch (GetFormatDesc(formatIndex).format)
    {
    case GL_DEPTH_COMPONENT:
    // Depth formats succeed with zero colour and zero alpha channels, which is different from
    // returning false.
    case GL_DEPTH_STENCIL:
        break;
    case GL_RGB:
    case GL_RGB_INTEGER:
        color = 3;
        break;
    case GL_RGBA:
    case GL_RGBA_INTEGER:
        color = 3;
        alpha = 1;
        break;
    case GL_RG:
    case GL_RG_INTEGER:
        color = 2;
        break;
    case GL_RED:
    case GL_RED_INTEGER:
        color = 1;
        break;
    case GL_ALPHA:
        alpha = 1;
        break;
    // Compressed records and the empty record have format 0 and end here.
    default:
        return false;
    }
    *colorChannels = color;
    *alphaChannels = alpha;
    return true;
}

uint32_t EnumTablesGLES::GetFormatIndexFromInternalFormat(uint32_t internalFormat)
{
    for (const InternalFormatRecord& entry : kInternalFormatRecords)
    {
        if (entry.internalFormat == internalFormat)
            return entry.record;
    }
    // A miss looks the same as a real match. GL_RGBA8 itself is not in the table and gets its
    // correct record 3 this way.
    return kRecordRGBA8;
}

// Factors and operations outside their tables become kInvalidGLEnum without any failure being
// reported. Colour and alpha are translated independently, so they may use different factors and
// operations.
BlendStateGLES EnumTablesGLES::TranslateBlendState(const GfxBlendState& state)
{
    BlendStateGLES result;
    result.writeMask = state.renderTargetWriteMask;
    result.alphaToMask = state.alphaToMask;
    result.srcColor = ConstantEnumTablesGLES::GetBlendFactor(state.srcBlend);
    result.dstColor = ConstantEnumTablesGLES::GetBlendFactor(state.dstBlend);
    result.srcAlpha = ConstantEnumTablesGLES::GetBlendFactor(state.srcBlendAlpha);
    result.dstAlpha = ConstantEnumTablesGLES::GetBlendFactor(state.dstBlendAlpha);
    result.colorOp = ConstantEnumTablesGLES::GetBlendOp(state.blendOp);
    result.alphaOp = ConstantEnumTablesGLES::GetBlendOp(state.blendOpAlpha);
    // A bit set of the optional features this state needs, gathered from both operations. Colour
    // operation 3 with alpha operation 21 gives 1 | 2 = 3.
    result.requirements = 0;
    for (const uint8_t op : {state.blendOp, state.blendOpAlpha})
    {
        // Operations 3 and 4 are GL_MIN and GL_MAX.
        if (op == 3 || op == 4)
            result.requirements |= 1;
        // Operations 21-35 are the advanced equations. The logic operations below them set no bit
        // and are recognisable only by their kInvalidGLEnum value.
        if (op >= kGLBlendOpFirstAdvanced && op < kGLBlendOpCount)
            result.requirements |= 2;
    }
    return result;
}

// Front and back faces get their own function and operations but share one read mask and one write
// mask. A compare function of 0 becomes GL_ALWAYS, and operation 0 becomes GL_KEEP, so a state
// whose functions and operations are zero lets everything pass and changes nothing.
StencilStateGLES EnumTablesGLES::TranslateStencilState(const GfxStencilState& state)
{
    StencilStateGLES result;
    result.enable = state.stencilEnable;
    result.readMask = state.readMask;
    result.writeMask = state.writeMask;
    result.frontFunc = ConstantEnumTablesGLES::GetCompareFunction(state.stencilFuncFront);
    result.frontFail = ConstantEnumTablesGLES::GetStencilOp(state.stencilFailOpFront);
    result.frontDepthFail = ConstantEnumTablesGLES::GetStencilOp(state.stencilZFailOpFront);
    result.frontPass = ConstantEnumTablesGLES::GetStencilOp(state.stencilPassOpFront);
    result.backFunc = ConstantEnumTablesGLES::GetCompareFunction(state.stencilFuncBack);
    result.backFail = ConstantEnumTablesGLES::GetStencilOp(state.stencilFailOpBack);
    result.backDepthFail = ConstantEnumTablesGLES::GetStencilOp(state.stencilZFailOpBack);
    result.backPass = ConstantEnumTablesGLES::GetStencilOp(state.stencilPassOpBack);
    return result;
}
