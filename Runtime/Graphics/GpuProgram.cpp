/*
 * Decides whether the running device can use a program type and, if so, hands the source to the
 * factory installed for it. Creation and the skip test both start from the real device's renderer,
 * then place the type in a group: other APIs, GLSL or Metal. GLSL types are also checked against
 * the GL level in the graphics caps. The factories sit in one global table whose entries start
 * null, so SetGpuProgramBackEnds has to run before creation can return a program.
 */
#include "Runtime/Graphics/GpuProgram.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

const char* const kGpuProgramUnrecognisedError =
    "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset "
    "from an old Talvo version.";

namespace
{
GpuProgramBackEnds g_GpuProgramBackEnds;

GfxDeviceRenderer GetRealRenderer()
{
    // Without a device the answer is the null renderer, for which creation makes no program and
    // the skip test drops nothing.
    return HasGfxDevice() ? GetRealGfxDevice().GetRenderer() : kGfxRendererNull;
}

bool IsGLESRenderer(GfxDeviceRenderer renderer)
{
    return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x ||
           renderer == kGfxRendererOpenGLCore;
}

bool IsOtherAPIType(int32_t type)
{
    return type == kGpuProgramOtherAPI || (type >= kGpuProgramFirstOtherAPI && type <= kGpuProgramLastOtherAPI);
}

// The GL levels at which a GLSL type runs, [low, high].
bool GlslTypeRunsAtLevel(int32_t type, int32_t level)
{
    struct Range
    {
        int32_t low, high;
    };
    static const Range kRanges[] = {
        {4, 4},   // 2: ES 3.1 with the extension pack
        {3, 4},   // 3: ES 3.1
        {2, 4},   // 4: ES 3.0
        {1, 4},   // 5: ES 2.0
        {6, 13},  // 6: GL 3.2 core
        {9, 13},  // 7: GL 4.1
        {11, 13}, // 8: GL 4.3
    };
    // The rows start at type 2, so type 4 reads the third row, levels 2 to 4. Callers must have
    // narrowed the type to 2 to 8, as there is no bounds check here.
    const Range& range = kRanges[type - kGpuProgramGLES31AEP];
    return level >= range.low && level <= range.high;
}

// A desktop context that also accepts ES programs says so in the caps.
bool CapsAcceptGlslType(int32_t type, const GraphicsCapsGLES& gles)
{
    switch (type)
    {
    case kGpuProgramGLES31AEP:
    case kGpuProgramGLES31:
        return gles.acceptsES31Programs != 0;
    case kGpuProgramGLES3:
        return gles.acceptsES3Programs != 0;
    case kGpuProgramGLES:
        return gles.acceptsES2Programs != 0;
    default:
        // Desktop core types end here, so for them the level range alone decides.
        return false;
    }
}
} // namespace

void GpuProgramCreateOutput::Destroy()
{
    if (parameters != nullptr)
        TALVO_DELETE(parameters, kMemShader);
    if (channelBindings != nullptr)
        TALVO_DELETE(channelBindings, kMemShader);
    // Clearing the pointers makes a second Destroy harmless and lets the output be filled again.
    Reset();
}

GpuProgramParameters& GpuProgramCreateOutput::GetOrCreateParameters()
{
    if (parameters == nullptr)
        parameters = TALVO_NEW(GpuProgramParameters, kMemShader)();
    return *parameters;
}

VertexChannelBindings& GpuProgramCreateOutput::GetOrCreateChannelBindings()
{
    if (channelBindings == nullptr)
        channelBindings = TALVO_NEW(VertexChannelBindings, kMemShader)();
    return *channelBindings;
}

void SetGpuProgramBackEnds(const GpuProgramBackEnds& backEnds)
{
    g_GpuProgramBackEnds = backEnds;
}

const GpuProgramBackEnds& GetGpuProgramBackEnds()
{
    return g_GpuProgramBackEnds;
}

GpuProgram* CreateGpuProgram(int32_t programType, const char* source, GpuProgramCreateOutput& output)
{
    const GfxDeviceRenderer renderer = GetRealRenderer();
    // Known types of other APIs fail quietly; they must be caught before the error at the end,
    // which would otherwise be logged for them.
    if (IsOtherAPIType(programType))
        return nullptr;
    if (programType >= kGpuProgramGLES31AEP && programType <= kGpuProgramGLCore43)
    {
        if (!IsGLESRenderer(renderer))
            return nullptr;
        const GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
        if (!GlslTypeRunsAtLevel(programType, gles.level) && !CapsAcceptGlslType(programType, gles))
            return nullptr;
        if (g_GpuProgramBackEnds.createGlsl == nullptr)
            return nullptr;
        return g_GpuProgramBackEnds.createGlsl(programType, source, output);
    }
    if (programType == kGpuProgramMetalVS || programType == kGpuProgramMetalFS)
    {
        if (renderer != kGfxRendererMetal || g_GpuProgramBackEnds.createMetal == nullptr)
            return nullptr;
        return g_GpuProgramBackEnds.createMetal(programType, source, output);
    }
    // Reached by 0, negative types and types from 25 up.
    ErrorString(kGpuProgramUnrecognisedError);
    return nullptr;
}

bool ShouldSkipGpuProgramType(int32_t programType)
{
    const GfxDeviceRenderer renderer = GetRealRenderer();
    if (renderer == kGfxRendererNull)
        return false;
    if (programType == kGpuProgramMetalVS || programType == kGpuProgramMetalFS)
        return renderer != kGfxRendererMetal;
    if (programType <= kGpuProgramNone || programType >= kGpuProgramTypeCount)
        return false;
    if (!IsGLESRenderer(renderer))
        return true;
    // This has to precede the level test: only types 2 to 8 may remain when the range table is
    // indexed.
    if (IsOtherAPIType(programType))
        return true;
    return !GlslTypeRunsAtLevel(programType, GetGraphicsCaps().gles.level);
}
