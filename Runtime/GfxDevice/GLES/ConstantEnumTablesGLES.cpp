/*
 * Translates small engine-side numbers into GL values through constant arrays in which the engine
 * number is the position. Most getters share one bounds-checked lookup, so an entry marked as
 * having no GL counterpart and an index outside the table both come back as kInvalidGLEnum. The
 * arrays depend on neither the driver nor the context, so they need no setup and can be read at
 * any time. The vertex attribute helpers instead produce separate bit groups to be combined into
 * one format word, and the sRGB helper works on format indices rather than GL values.
 */
#include "Runtime/GfxDevice/GLES/ConstantEnumTablesGLES.h"

#include <cstddef>

#include "Runtime/GfxDevice/GLES/GLESHeaders.h"

namespace
{
// Index 0 and index 8 both give GL_ALWAYS, so a GL value cannot be mapped back to one index.
constexpr uint32_t kCompareFunctions[kGLCompareFunctionCount] = {
    GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};

constexpr uint32_t kStencilOps[kGLStencilOpCount] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                                     GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

// The order is the engine's, not GL's. The usual transparency pair, source alpha with one minus
// source alpha, is 5 with 10.
constexpr uint32_t kBlendFactors[kGLBlendFactorCount] = {
    GL_ZERO,      GL_ONE,           GL_DST_COLOR, GL_SRC_COLOR,         GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};

// The sixteen markers for 5-20 keep GL_MULTIPLY at 21, which is kGLBlendOpFirstAdvanced. Leaving
// one out would shift the later equations and zero-fill the end of the array instead of marking it
// invalid.
constexpr uint32_t kBlendOps[kGLBlendOpCount] = {
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    // 5-20: logic operations, not on this back end
    kInvalidGLEnum, kInvalidGLEnum, kInvalidGLEnum, kInvalidGLEnum, kInvalidGLEnum, kInvalidGLEnum, kInvalidGLEnum,
    kInvalidGLEnum, kInvalidGLEnum, kInvalidGLEnum, kInvalidGLEnum, kInvalidGLEnum, kInvalidGLEnum, kInvalidGLEnum,
    kInvalidGLEnum, kInvalidGLEnum,
    // 21-35: advanced blend equations
    GL_MULTIPLY, GL_SCREEN, GL_OVERLAY, GL_DARKEN, GL_LIGHTEN, GL_COLORDODGE, GL_COLORBURN, GL_HARDLIGHT,
    GL_SOFTLIGHT, GL_DIFFERENCE, GL_EXCLUSION, GL_HSL_HUE, GL_HSL_SATURATION, GL_HSL_COLOR, GL_HSL_LUMINOSITY};

constexpr uint32_t kShaderStages[kGLShaderStageCount] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER,
                                                         GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER,
                                                         GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};

const char* const kShaderStageNames[kGLShaderStageCount] = {
    "vertex shader",              "tessellation control shader", "tessellation evaluation shader",
    "geometry evaluation shader", "fragment evaluation shader",   "compute evaluation shader"};

constexpr uint32_t kTopologies[kGLTopologyCount] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, kInvalidGLEnum,
                                                    GL_LINES,     GL_LINE_STRIP,     GL_POINTS};

// Colour attachment n sits at n + 3, so attachment 0 is index 3 and attachment 7 is index 10.
constexpr uint32_t kColorBuffers[kGLColorBufferCount] = {
    GL_NONE,           kInvalidGLEnum,    GL_BACK,           GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1,
    GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3, GL_COLOR_ATTACHMENT4, GL_COLOR_ATTACHMENT5, GL_COLOR_ATTACHMENT6,
    GL_COLOR_ATTACHMENT7};

// The row is chosen by whether the texture has mips. Filter 2 blends between two mip levels, so it
// has no value in the row without mips.
constexpr uint32_t kMinFilters[2][kGLFilterCount] = {
    {GL_NEAREST, GL_LINEAR, kInvalidGLEnum},
    {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR}};

// Magnification never reads mip levels, so filter 2 gives the same GL_LINEAR as filter 1.
constexpr uint32_t kMagFilters[kGLFilterCount] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};

constexpr uint32_t kWraps[kGLWrapCount] = {GL_REPEAT, GL_CLAMP_TO_EDGE};

constexpr uint32_t kBlitMasks[kGLBlitMaskCount] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT,
                                                   GL_COLOR_BUFFER_BIT + GL_DEPTH_BUFFER_BIT};

// The order must match GLCapability entry by entry, because the same number is also the bit in the
// state cache's enable mask. The 27 entries fit in 32 bits.
constexpr uint32_t kCapabilities[kGLCapabilityCount] = {
    GL_BLEND,
    GL_COLOR_LOGIC_OP,
    GL_CULL_FACE,
    GL_DEBUG_OUTPUT,
    GL_DEBUG_OUTPUT_SYNCHRONOUS,
    GL_DEPTH_CLAMP,
    GL_DEPTH_TEST,
    GL_DITHER,
    GL_FRAMEBUFFER_SRGB,
    GL_LINE_SMOOTH,
    GL_MULTISAMPLE,
    GL_POLYGON_OFFSET_FILL,
    GL_POLYGON_OFFSET_LINE,
    GL_POLYGON_OFFSET_POINT,
    GL_POLYGON_SMOOTH,
    GL_PRIMITIVE_RESTART,
    GL_PRIMITIVE_RESTART_FIXED_INDEX,
    GL_RASTERIZER_DISCARD,
    GL_SAMPLE_ALPHA_TO_COVERAGE,
    GL_SAMPLE_ALPHA_TO_ONE,
    GL_SAMPLE_COVERAGE,
    GL_SAMPLE_SHADING,
    GL_SAMPLE_MASK,
    GL_SCISSOR_TEST,
    GL_STENCIL_TEST,
    GL_TEXTURE_CUBE_MAP_SEAMLESS,
    GL_PROGRAM_POINT_SIZE,
};

constexpr uint32_t kMemoryBarriers[kGLMemoryBarrierCount] = {
    GL_VERTEX_ATTRIB_ARRAY_BARRIER_BIT, GL_ELEMENT_ARRAY_BARRIER_BIT,      GL_UNIFORM_BARRIER_BIT,
    GL_TEXTURE_FETCH_BARRIER_BIT,       GL_SHADER_IMAGE_ACCESS_BARRIER_BIT, GL_COMMAND_BARRIER_BIT,
    GL_PIXEL_BUFFER_BARRIER_BIT,        GL_TEXTURE_UPDATE_BARRIER_BIT,      GL_BUFFER_UPDATE_BARRIER_BIT,
    GL_FRAMEBUFFER_BARRIER_BIT,         GL_TRANSFORM_FEEDBACK_BARRIER_BIT,  GL_ATOMIC_COUNTER_BARRIER_BIT,
    GL_SHADER_STORAGE_BARRIER_BIT};

// Each value is a multiple of 16, which leaves the low four bits free for the kind and the
// component count. The values do not rise with the index: unsigned byte (2) is 48 and signed byte
// (3) is 32.
constexpr uint32_t kVertexTypeBits[kGLVertexTypeCount] = {0, 16, 48, 32, 64};

// GL format indices that have an sRGB form right after them.
constexpr uint8_t kFormatsWithSRGBTwin[] = {1,  3,  5,  7,  9,  33, 35, 37, 39, 41, 43,
                                            45, 49, 51, 53, 55, 61, 63, 65, 67, 69, 71};

// N is deduced from the array, so the bound follows the table when entries are added.
template <size_t N>
uint32_t LookupEnum(const uint32_t (&table)[N], int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < N ? table[index] : kInvalidGLEnum;
}
} // namespace

namespace ConstantEnumTablesGLES
{
uint32_t GetCompareFunction(int32_t function)
{
    return LookupEnum(kCompareFunctions, function);
}

uint32_t GetStencilOp(int32_t op)
{
    return LookupEnum(kStencilOps, op);
}

uint32_t GetBlendFactor(int32_t factor)
{
    return LookupEnum(kBlendFactors, factor);
}

uint32_t GetBlendOp(int32_t op)
{
    return LookupEnum(kBlendOps, op);
}

uint32_t GetShaderStage(int32_t stage)
{
    return LookupEnum(kShaderStages, stage);
}

// The reverse of GetShaderStage: GL_FRAGMENT_SHADER gives 4. The result must be compared with
// kInvalidGLEnum before it is used as an index.
uint32_t FindShaderStage(uint32_t glShaderType)
{
    for (int32_t stage = 0; stage < kGLShaderStageCount; ++stage)
    {
        if (kShaderStages[stage] == glShaderType)
            return static_cast<uint32_t>(stage);
    }
    return kInvalidGLEnum;
}

const char* GetShaderStageName(int32_t stage)
{
    return stage >= 0 && stage < kGLShaderStageCount ? kShaderStageNames[stage] : "";
}

uint32_t GetTopology(int32_t topology)
{
    return LookupEnum(kTopologies, topology);
}

uint32_t GetColorBuffer(int32_t buffer)
{
    return LookupEnum(kColorBuffers, buffer);
}

// Filter 1 gives GL_LINEAR without mips and GL_LINEAR_MIPMAP_NEAREST with them.
uint32_t GetMinFilter(int32_t filter, bool hasMips)
{
    return LookupEnum(kMinFilters[hasMips ? 1 : 0], filter);
}

uint32_t GetMagFilter(int32_t filter)
{
    return LookupEnum(kMagFilters, filter);
}

uint32_t GetWrap(int32_t wrap)
{
    return LookupEnum(kWraps, wrap);
}

uint32_t GetBlitMask(int32_t mask)
{
    return LookupEnum(kBlitMasks, mask);
}

uint32_t GetCapability(int32_t capability)
{
    return LookupEnum(kCapabilities, capability);
}

uint32_t GetMemoryBarrier(int32_t barrier)
{
    return LookupEnum(kMemoryBarriers, barrier);
}

// The value is masked, not checked, so only kinds 0-3 keep their meaning.
uint32_t GetVertexAttribKindBits(int32_t kind)
{
    return static_cast<uint32_t>(kind) & 3u;
}

// Three components give (3 - 1) << 2 = 8 and four give 12. The count is expected to be 1-4, since
// the mask keeps just two bits.
uint32_t GetVertexAttribCountBits(int32_t componentCount)
{
    return (static_cast<uint32_t>(componentCount - 1) & 3u) << 2;
}

// An unlisted type gives 0, the same bits as float, so the result cannot reveal a bad type. Kind 1
// with four half components combines to 1 + 12 + 16 = 29.
uint32_t GetVertexAttribTypeBits(int32_t componentType)
{
    return componentType >= 0 && componentType < kGLVertexTypeCount ? kVertexTypeBits[componentType] : 0;
}

// Linear index 3 becomes 4. Index 4 is not in the list and stays 4, so applying this twice does no
// harm, and formats without an sRGB form pass through unchanged.
uint32_t GetSRGBTwin(uint32_t formatIndex)
{
    for (uint8_t index : kFormatsWithSRGBTwin)
    {
        if (index == formatIndex)
            return formatIndex + 1;
    }
    return formatIndex;
}
} // namespace ConstantEnumTablesGLES
