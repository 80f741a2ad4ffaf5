#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/TextureID.h"
#include "Runtime/Graphics/VertexChannelBindings.h"

class GfxDevice;
class GpuProgram;
class GpuProgramParameters;
class ShaderPropertySheet;
struct RenderSurfaceBase;
struct ShaderPassContext;

// Small operations on top of the device that cameras, image effects, the pass code and
// the back ends share. All run on the main thread.

// The built-in clear shader ("Internal-Clear.shader") as the shader code offers it: the
// pass count of its active sub-shader and the application of one pass, which answers the
// pass's channel bindings. Installed by the code that loads built-in shaders; while it is
// missing, quad clears do nothing.
struct ClearShaderSource
{
    int32_t (*getPassCount)() = nullptr;
    VertexChannelBindings (*applyPass)(int32_t pass, ShaderPassContext& context) = nullptr;
};
void SetClearShaderSource(const ClearShaderSource& source);
const ClearShaderSource& GetClearShaderSource();
// The clear shader has one pass per combination of the colour, depth and stencil bits.
constexpr int32_t kClearShaderPassCount = 8;

// Clears the active render target of the main-thread device: with the device's own clear,
// or, when that clear would reach past a smaller viewport (or the caps always ask for
// it), by drawing the viewport with the built-in clear shader. The quad writes what the
// chosen pass writes; depth and stencil values are not used on that path.
void ClearRenderTarget(uint32_t clearFlags, const ColorRGBAf& color, float depth, int32_t stencil,
                       ShaderPassContext& passContext);
// Draws a full-viewport quad with pass (clearFlags & 7) of the built-in clear shader.
// Nothing happens while the shader is missing or has not exactly one pass per flag set.
void ClearWithShaderQuad(uint32_t clearFlags, const ColorRGBAf& color, ShaderPassContext& passContext);

// A white unit quad (z 0.1) in immediate mode with texture coordinates up to (uMax, vMax)
// on every unit; flipV swaps the v of the bottom and top edges.
void DrawUnitQuad(GfxDevice& device, const VertexChannelBindings* channels, bool flipV, float uMax, float vMax);

// Binds up to 8 colour surfaces and a depth surface. Each surface's pending load and store
// actions go into the set-up and are cleared on the surface, so this bind consumes them.
void SetRenderTargetsSimple(GfxDevice& device, int32_t colorCount, RenderSurfaceBase* const* colorSurfaces,
                            RenderSurfaceBase* depthSurface, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice);

// The program and parameter layout of one stage of a pass (null where the stage is empty).
struct ShaderStageProgram
{
    GpuProgram* program = nullptr;
    GpuProgramParameters* parameters = nullptr;
};

// For a device that records commands: appends each non-empty stage's parameter values
// (for the sheet and the device's built-in values) to buffer and answers per stage the
// program, its layout and where its values start (null for empty stages). Pointers are
// taken after every stage is written, so they stay valid while buffer is not changed.
void PrepareShaderStageParameters(dynamic_array<uint8_t>& buffer, GpuProgram* outPrograms[kShaderTypeCount],
                                  const GpuProgramParameters* outParameters[kShaderTypeCount],
                                  const uint8_t* outValuePointers[kShaderTypeCount],
                                  const ShaderStageProgram stages[kShaderTypeCount],
                                  const ShaderPropertySheet& propertySheet, const ShaderPassContext& passContext);

// Procedural draws with their checks and statistics.
void DrawProcedural(PrimitiveTopology topology, int32_t vertexCount, int32_t instanceCount);
void DrawProceduralIndirect(PrimitiveTopology topology, ComputeBufferID bufferID, uint32_t argsOffset);

extern const char* const kInstancedDrawProceduralError;
extern const char* const kIndirectDrawProceduralError;
extern const char* const kDrawProceduralInvalidBufferError;
