/*
 * Keeps the process-wide capability record, derives the last flags from it and words the message
 * for a GPU that falls short. A back end fills the record that GetGraphicsCaps hands out;
 * ApplyFinalCapsAdjustments computes from those filled fields, so it has to run after them. The
 * requirement check only reads the renderer string and the GLES block.
 */
#include "Runtime/Graphics/GraphicsCaps.h"

#include <cstring>

#include <cstdarg>
#include <cstdio>
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"

namespace
{
std::string FormatRequirement(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut off, so a very long renderer string shortens the message
// instead of overrunning the buffer.
std::string FormatRequirement(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}
} // namespace

GraphicsCaps::GraphicsCaps()
{
    // The members of the GLES block have no default values, so without this they would start out
    // indeterminate.
    std::memset(&gles, 0, sizeof(gles));
    for (int i = 0; i < kTextureFormatCount; ++i)
        supportsTextureFormat[i] = i <= 21 ? 1 : 0;
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
    {
        supportsRenderTextureFormat[i] = (i == 7 || i == 9) ? 1 : 0;
        supportsRandomWriteFormat[i] = 0;
    }
    for (int32_t& counts : supportedSampleCounts)
        counts = -1;
}

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps s_Caps;
    return s_Caps;
}

void ResetGraphicsCaps()
{
    // Assigns over the same object, so references handed out earlier stay valid and now see the
    // defaults.
    GetGraphicsCaps() = GraphicsCaps();
}

void ApplyFinalCapsAdjustments(GraphicsCaps& caps, int32_t physicalMemoryMB)
{
    // An unknown size of 0 passes; otherwise 449 fails and 450 passes.
    const bool enoughMemory = physicalMemoryMB == 0 || physicalMemoryMB >= kMinMemoryForDeferredLightingMB;
    // The constructor leaves the depth format's flag at 0, so the result stays false until a back
    // end sets it.
    caps.supportsDeferredLighting = caps.shaderCaps >= 30 && caps.hasRenderTextures &&
                                    caps.supportsRenderTextureFormat[kRTFormatDepth] &&
                                    caps.hasStencilWithDepthTextures && caps.deferredLightingFlag && enoughMemory;
    caps.supportsDeferredShading = false;
}

void ApplyFinalCapsAdjustments(GraphicsCaps& caps)
{
    ApplyFinalCapsAdjustments(caps, QueryPhysicalMemoryMB());
}

std::string GetGPURequirementMessage(const GraphicsCaps& caps, int32_t renderer)
{
    const int32_t major = caps.gles.glMajorVersion;
    const int32_t minor = caps.gles.glMinorVersion;
    // Folds the version into one number to compare: 3.1 becomes 31. This works while the minor
    // version is below 10.
    const int32_t version = major * 10 + minor;
    const char* gpu = caps.rendererString.c_str();
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
    {
        switch (caps.gles.level)
        {
        case 3:
        case 4:
            if (version > 30)
                return std::string();
            return FormatRequirement("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                                gpu, major, minor);
        case 1:
            if (version > 19)
                return std::string();
            return FormatRequirement("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                                gpu, major, minor);
        case 2:
            // With 0.0 there is no version worth printing, so this message leaves it out.
            if (major == 0 && minor == 0)
                return FormatRequirement("Your GPU (%s) or driver doesn't support OpenGL ES 3", gpu);
            if (version > 29)
                return std::string();
            return FormatRequirement("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i",
                                gpu, major, minor);
        // Level 0, the constructor's value, also ends here and counts as met.
        default:
            return std::string();
        }
    }
    if (renderer == kGfxRendererOpenGLCore)
    {
        if (version >= 32)
            return std::string();
        return FormatRequirement("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", gpu,
                            major, minor);
    }
    return std::string();
}

std::string GetGPURequirementMessage(const GraphicsCaps& caps)
{
    const GfxDevice* device = PeekGfxDevice();
    return device != nullptr ? GetGPURequirementMessage(caps, device->GetRenderer()) : std::string();
}
