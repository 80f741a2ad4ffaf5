#pragma once

#include <cstdint>
#include <string>

// What the GPU and driver can do. One process-wide record: constructed with conservative
// defaults before the program starts, filled by the back end while the device
// initialises, adjusted once by ApplyFinalCapsAdjustments, read-only afterwards (from any
// thread, without locking).

// The OpenGL ES block, filled by the OpenGL ES capability detection; zero until then.
struct GraphicsCapsGLES
{
    int32_t level;
    uint8_t isClamped;
    int32_t maxVertexAttribs;
    int32_t maxAASamples;
    int32_t hasVertexTextures;
    int32_t maxUniformBufferBindings;
    int32_t maxTransformFeedbackBuffers;
    int32_t maxShaderStorageBufferBindings;
    int32_t maxAtomicCounterBufferBindings;
    int32_t maxUniformBlockSize;
    int32_t maxVertexUniformComponents;
    int32_t glesMajorFromString;
    const char* shaderApiNames[4];
    int32_t shaderApiNameCount;
    int32_t defaultRTFormat;
    int32_t bufferCopySupport;
    uint8_t isPowerVR, isMali, isAdreno, isTegra, isIntel, isAMD, isVivante, isNVIDIA;
    uint8_t adrenoFlag;
    uint8_t isPowerVROrMali;
    uint8_t hasSRGB, hasSRGBDecode, hasSRGBFormatsNV, hasPVRTCSRGB;
    uint8_t acceptsES2Programs, acceptsES3Programs, acceptsES31Programs;
    uint8_t useProgramCache;
    uint8_t hasGeometryShaders, hasTessellation, hasUniformBuffers, hasBufferStorage, useUniformBuffers;
    uint8_t hasDebugLabel;
    uint8_t hasFramebufferBlit, hasMultisampleResolveBlit;
    uint32_t drawFramebufferTarget;
    uint8_t hasSRGBWriteControl, hasBlitScaled, hasInvalidateFramebuffer, hasDrawBuffers;
    uint8_t desktopWithoutES2Compatibility;
    uint8_t hasDepth24;
    int32_t bgraSupport;
    uint8_t hasTextureStorage, isNotDesktop, hasHalfFloatLinear, hasFloatLinear, depthTexturesFilterable,
        hasTextureMultisample, isNotES2, forceDesktopContext, hasTextureStorageES2, hasSamplerObjects, hasMapBuffer,
        hasMapBufferRange, hasQueryBufferObject, hasCopyBuffer, hasIndirectParameters, hasClearBufferObject;
    uint8_t isDesktopOrES31;
    uint8_t hasDrawIndirect, hasMultiDrawIndirect, hasDrawBaseVertex, hasPackedDepthStencil, hasStencilTexturing,
        isDesktopOrES3, isDesktopOrES3Again, amdGL45Flag;
    uint8_t hasHighpFragment, hasShaderTextureLod;
    uint8_t vivanteFlag;
    uint8_t hasTextureMaxLevel, maliFlag;
    uint8_t hasPolygonMode, hasES2Compatibility, hasDisjointTimerQuery, allowsPrecisionWorkaround,
        hasInternalformatQuery2, hasDirectStateAccess, hasDepthNonlinear, hasCoverageSample;
    uint8_t finalFlag;
    int32_t glMajorVersion;
    int32_t glMinorVersion;

    // What the GL layer reads besides the detected record above. Detection sets the first
    // three from the level and extensions; it leaves the debug switches and the driver
    // workarounds off (a platform that needs one sets it after detection).
    uint8_t hasClearDepthf;                 // glClearDepthf (ES, or desktop with ES 2 compatibility)
    uint8_t hasSeamlessCubeMapSwitch;       // TEXTURE_CUBE_MAP_SEAMLESS is a capability (desktop)
    uint8_t hasVertexArrayObject;           // ES 3, desktop, or GL_OES_vertex_array_object
    uint8_t hasKHRDebug;                    // labels and debug output through the KHR/core entry points
    uint8_t enableDebugOutput;              // install the debug-output callback at start-up
    uint8_t rebindArrayBufferAfterIndexBind; // wrap glBindBuffer (see FunctionTableGLES::Init)
    uint8_t unbindBufferAfterUpdate;        // buffer uploads unbind their target afterwards
    uint8_t useDummyVertexArray;            // vertex setup binds a dummy vertex array, then 0
    uint8_t rebindProgramWhenEqual;         // binding the bound program binds 0 first
    uint8_t noImmutableStorageS3TC;         // S3TC records without glTexStorage
    uint8_t noImmutableStorageETC;          // ETC and EAC records without glTexStorage
};

struct GraphicsCaps
{
    static constexpr int kTextureFormatCount = 62;
    static constexpr int kRenderTextureFormatCount = 22;
    static constexpr int kSampleCountEntries = 47; // 22 colour formats, the same with sRGB, 3 depth formats

    GraphicsCaps();

    std::string rendererString;
    std::string vendorString;
    std::string versionString;
    std::string fullVersionString;
    std::string driverString;
    int32_t vendorID = 0;
    int32_t rendererID = 0;
    int32_t shaderCaps = 20;               // shader model x 10
    uint32_t requiredVertexChannels = 4;   // VertexChannel bits every declaration provides
    float videoMemoryMB = 16.0f;
    uint8_t renderTexturesNeedNoFlip = 0;
    uint8_t reservedByte0 = 0;
    int32_t reservedInt0 = 0;              // OpenGL ES: 1
    int32_t maxAnisotropy = 1;
    int32_t maxTextureUnits = 8;
    int32_t maxTexCoords = 1;
    int32_t maxTextureImageUnits = 1;
    int32_t maxTextureSize = 256;
    int32_t maxCubeMapSize = 64;
    int32_t maxRenderTextureSize = 128;
    int32_t maxMRTs = 1;
    uint8_t isNotES2 = 0;
    uint8_t hasAnisoFilter = 0;
    uint8_t hasMipLodBias = 0;
    uint8_t hasMipMaxLevel = 0;
    uint8_t hasStereo = 0;
    uint8_t hasMultisampledRenderTextures = 0;
    uint8_t hasMultisampleAutoResolve = 0;
    uint8_t reservedByte1 = 0;
    uint8_t hasBlendColorFactors = 0;
    uint8_t hasSeparateAlphaBlend = 0;
    uint8_t hasBlendSubtract = 0;
    uint8_t hasBlendMinMax = 0;
    uint8_t hasBlendLogicOps = 0;
    uint8_t hasAdvancedBlend = 0;
    uint8_t hasAdvancedBlendCoherent = 0;
    uint8_t hasS3TC = 0;
    uint8_t reservedByte2 = 1;
    uint8_t hasTimerQuery = 0;
    uint8_t hasMipMapRenderTextures = 0;
    uint8_t supportsTextureFormat[kTextureFormatCount];             // 1 for formats 0 to 21
    uint8_t supportsRenderTextureFormat[kRenderTextureFormatCount]; // 1 for formats 7 and 9
    uint8_t supportsRandomWriteFormat[kRenderTextureFormatCount];
    int32_t supportedSampleCounts[kSampleCountEntries];             // -1: every count
    uint8_t isOpenGLES = 0;
    uint8_t hasNativeQuads = 0;
    uint8_t has3DTextures = 0;
    int32_t npotSupport = 0;               // 1 restricted, 2 full
    int32_t npotRenderTextureSupport = 0;
    uint8_t hasCompressedPOTRestriction = 0;
    uint8_t reservedByte3 = 0;             // read by the player loop and draw code
    uint8_t hasComputeShaders = 0;
    uint8_t hasInstancing = 0;
    uint8_t clearHonoursViewport = 1;
    uint8_t reservedByte4 = 0;
    uint8_t hasRenderTextures = 0;
    uint8_t hasCubeRenderTextures = 0;
    uint8_t has3DRenderTextures = 0;
    uint8_t reservedByte5 = 0;             // OpenGL ES: 1
    uint8_t hasShadowSamplers = 1;
    uint8_t reservedByte6 = 1;
    uint8_t hasStencilWithDepthTextures = 0;
    uint8_t hasDepthTextures = 0;
    uint8_t hasDepthStencilTextures = 0;
    uint8_t hasShadowMaps = 0;
    uint8_t cameraLightingFlags[2] = {0, 0}; // read by camera and lighting code; OpenGL ES: 1, 1
    uint8_t reservedByte7 = 0;
    uint8_t deferredLightingFlag = 0;      // one of the conditions of deferred lighting; OpenGL ES: 1
    uint8_t isDesktopGLAgain = 1;
    uint8_t hasTransformFeedback = 0;
    uint8_t hasHalfVertexFormat = 0;
    uint8_t furtherFlagsA[4] = {0, 0, 0, 0};
    uint8_t usesDynamicVBOForImmediate = 1;
    uint8_t usesGenericAttributesForImmediate = 0;
    uint8_t supportsDeferredLighting = 0;
    uint8_t supportsDeferredShading = 0;
    uint8_t reservedByte8 = 0;
    uint8_t hasSparseTextures = 0;
    uint8_t isES2 = 0;
    uint8_t reservedByte9 = 0;
    uint8_t forbidSampledDepthOfColorRenderTextures = 0;
    uint8_t noMipMapsOnCubeRenderTextures = 0;
    uint8_t noMipMapsOn3DRenderTextures = 0;
    uint8_t furtherFlagsB[11] = {};        // read by clear and lighting code
    // Pixel-exact orthographic set-ups shift by half a texel (a back end that samples
    // texel corners sets it; none does on this platform).
    uint8_t usesHalfTexelOffset = 0;
    // Render-target clears always draw a quad with the clear shader instead of the
    // device's own clear (no back end on this platform asks for it).
    uint8_t clearWithQuadAlways = 0;
    // Clip-space depth runs from -1 to 1 (OpenGL ES) rather than 0 to 1; constant depth
    // offsets in clip space then count twice.
    uint8_t clipDepthMinusOneToOne = 0;
    GraphicsCapsGLES gles;
};

GraphicsCaps& GetGraphicsCaps();
// Puts the global record back to its defaults (tests and device re-creation).
void ResetGraphicsCaps();

// Render-texture format that stands for depth.
constexpr int32_t kRTFormatDepth = 1;
// Physical memory below this (in MB, when known) rules out deferred lighting.
constexpr int32_t kMinMemoryForDeferredLightingMB = 450;

// The adjustment made once after the device exists. physicalMemoryMB 0 means unknown.
void ApplyFinalCapsAdjustments(GraphicsCaps& caps, int32_t physicalMemoryMB);
// The same with the platform's physical memory.
void ApplyFinalCapsAdjustments(GraphicsCaps& caps);

// Empty when the GPU meets the requirement of the renderer, else the reason. Only the
// OpenGL renderers are tested; the level and version come from the caps' GLES block.
std::string GetGPURequirementMessage(const GraphicsCaps& caps, int32_t renderer);
// The same for the current device's renderer (empty without a device).
std::string GetGPURequirementMessage(const GraphicsCaps& caps);
