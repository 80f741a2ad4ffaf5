#pragma once

#include <cstdint>

// The fixed translations from engine enumerations to GL values. 0xBEEFBEEF marks a value
// that has no GL counterpart here (quads, logic blend operations, ...).
constexpr uint32_t kInvalidGLEnum = 0xBEEFBEEF;

// Capabilities switched with glEnable/glDisable through the state cache; the index is the
// bit in the cache's enable mask.
enum GLCapability : int32_t
{
    kGLCapBlend = 0,
    kGLCapColorLogicOp,
    kGLCapCullFace,
    kGLCapDebugOutput,
    kGLCapDebugOutputSynchronous,
    kGLCapDepthClamp,
    kGLCapDepthTest,
    kGLCapDither,
    kGLCapFramebufferSRGB,
    kGLCapLineSmooth,
    kGLCapMultisample,
    kGLCapPolygonOffsetFill,
    kGLCapPolygonOffsetLine,
    kGLCapPolygonOffsetPoint,
    kGLCapPolygonSmooth,
    kGLCapPrimitiveRestart,
    kGLCapPrimitiveRestartFixedIndex,
    kGLCapRasterizerDiscard,
    kGLCapSampleAlphaToCoverage,
    kGLCapSampleAlphaToOne,
    kGLCapSampleCoverage,
    kGLCapSampleShading,
    kGLCapSampleMask,
    kGLCapScissorTest,
    kGLCapStencilTest,
    kGLCapTextureCubeMapSeamless,
    kGLCapProgramPointSize,
    kGLCapabilityCount
};

// Buffer targets by index (the state cache keeps one binding per generic target).
enum GLBufferTarget : int32_t
{
    kGLBufferElementArray = 0,
    kGLBufferArray = 1,
    kGLBufferCopyWrite = 2,
    kGLBufferCopyRead = 3,
    kGLBufferPixelPack = 4,
    kGLBufferPixelUnpack = 5,
    kGLBufferDispatchIndirect = 6,
    kGLBufferDrawIndirect = 7,
    kGLBufferParameter = 8,
    kGLBufferQuery = 9,
    kGLBufferUniform = 10,
    kGLBufferTransformFeedback = 11,
    kGLBufferShaderStorage = 12,
    kGLBufferAtomicCounter = 13,
    kGLBufferTargetCount = 14
};

// Kinds of object a debug label names.
enum GLObjectKind : int32_t
{
    kGLObjectBuffer = 0,
    kGLObjectShader,
    kGLObjectProgram,
    kGLObjectVertexArray,
    kGLObjectQuery,
    kGLObjectProgramPipeline,
    kGLObjectTransformFeedback,
    kGLObjectSampler,
    kGLObjectTexture,
    kGLObjectRenderbuffer,
    kGLObjectFramebuffer,
    kGLObjectKindCount
};

// Vertex component types (the vertex format of a channel).
enum GLVertexType : int32_t
{
    kGLVertexFloat = 0,
    kGLVertexHalf = 1,
    kGLVertexUnsignedByte = 2,
    kGLVertexSignedByte = 3,
    kGLVertexUnsignedInt = 4,
    kGLVertexTypeCount = 5
};

// Engine-side counts of the fixed tables.
constexpr int kGLCompareFunctionCount = 9;
constexpr int kGLStencilOpCount = 8;
constexpr int kGLBlendFactorCount = 11;
constexpr int kGLBlendOpCount = 36;
constexpr int kGLBlendOpFirstAdvanced = 21;
constexpr int kGLShaderStageCount = 6;
constexpr int kGLTopologyCount = 6;
constexpr int kGLColorBufferCount = 11;
constexpr int kGLFilterCount = 3;
constexpr int kGLWrapCount = 2;
constexpr int kGLBlitMaskCount = 4;
constexpr int kGLMemoryBarrierCount = 13;
constexpr int kGLFormatCount = 73;

namespace ConstantEnumTablesGLES
{
// Each answers kInvalidGLEnum for an index outside its table.
uint32_t GetCompareFunction(int32_t function);
uint32_t GetStencilOp(int32_t op);
uint32_t GetBlendFactor(int32_t factor);
uint32_t GetBlendOp(int32_t op);
uint32_t GetShaderStage(int32_t stage);
// The stage of a GL shader type; kInvalidGLEnum for an unlisted value.
uint32_t FindShaderStage(uint32_t glShaderType);
// "vertex shader", ... for logs; empty text outside the table.
const char* GetShaderStageName(int32_t stage);
uint32_t GetTopology(int32_t topology);
uint32_t GetColorBuffer(int32_t buffer);
uint32_t GetMinFilter(int32_t filter, bool hasMips);
uint32_t GetMagFilter(int32_t filter);
uint32_t GetWrap(int32_t wrap);
uint32_t GetBlitMask(int32_t mask);
uint32_t GetCapability(int32_t capability);
uint32_t GetMemoryBarrier(int32_t barrier);
// The parts of a vertex attribute's format word: kind 0-3 in bits 0-1, component count
// 1-4 as (count - 1) << 2, component type bits (float 0, half 16, unsigned byte 48,
// signed byte 32, unsigned int 64).
uint32_t GetVertexAttribKindBits(int32_t kind);
uint32_t GetVertexAttribCountBits(int32_t componentCount);
uint32_t GetVertexAttribTypeBits(int32_t componentType);
// The sRGB form of a GL format index (the index itself when it has none).
uint32_t GetSRGBTwin(uint32_t formatIndex);
} // namespace ConstantEnumTablesGLES
