#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/ShaderKeywords.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Shaders/FastPropertyName.h"

class Shader;
class ShaderPropertySheet;
struct ShaderPassContext;
struct DeviceBlendState;
struct DeviceDepthState;
struct DeviceRasterState;
struct DeviceStencilState;

namespace Vantrel
{
class Pass;
class Program;
class SubProgram;

// One render-state number of a pass: a literal, or the current float value of a shader
// property (name not -1).
struct ShaderStateValue
{
    float value = 0.0f;
    int32_t name = -1;

    static ShaderStateValue Literal(float literal) { return ShaderStateValue{literal, -1}; }
    static ShaderStateValue Property(FastPropertyName property) { return ShaderStateValue{0.0f, property.index}; }
    bool IsProperty() const { return name != -1; }
    bool IsLiteral(float literal) const { return name == -1 && value == literal; }
};

// The device state objects made for one set of property values.
struct PassStateSet
{
    int32_t hash = 0;
    DeviceBlendState* blend = nullptr;
    DeviceDepthState* depth = nullptr;
    DeviceRasterState* raster = nullptr;
    DeviceStencilState* stencil = nullptr;
};

// The render-state block of one pass: the programs of its stages and its blend, depth,
// raster and stencil values, each literal or read from a property. Device state objects
// are made once per distinct set of the values read from properties.
class PassState
{
public:
    // Program slots. Slot 1 is the vertex stage; the device numbers stages from 0 for the
    // vertex stage, so slot s is handed to the device as stage s - 1 (slot 0 has no stage).
    enum ProgramSlot : int32_t
    {
        kSlotNone = 0,
        kSlotVertex = 1,
        kSlotFragment = 2,
        kSlotGeometry = 3,
        kSlotHull = 4,
        kSlotDomain = 5,
        kSlotCount = 6,
    };
    enum BlendValue : int32_t
    {
        kBlendSrc = 0,
        kBlendDst,
        kBlendSrcAlpha,
        kBlendDstAlpha,
        kBlendOpColor,
        kBlendOpAlpha,
        kBlendWriteMask,
        kBlendAlphaToMask,
        kBlendValueCount,
    };
    enum DepthValue : int32_t
    {
        kDepthWrite = 0,
        kDepthCompare,
        kDepthValueCount,
    };
    enum RasterValue : int32_t
    {
        kRasterCull = 0,
        kRasterDepthBias,
        kRasterSlopeDepthBias,
        kRasterValueCount,
    };
    // Read and write masks, then three groups of {compare, pass, fail, depth-fail}: both
    // faces, front faces, back faces.
    enum StencilValue : int32_t
    {
        kStencilReadMask = 0,
        kStencilWriteMask,
        kStencilBothCompare,
        kStencilBothPass,
        kStencilBothFail,
        kStencilBothDepthFail,
        kStencilFrontCompare,
        kStencilFrontPass,
        kStencilFrontFail,
        kStencilFrontDepthFail,
        kStencilBackCompare,
        kStencilBackPass,
        kStencilBackFail,
        kStencilBackDepthFail,
        kStencilValueCount,
    };
    // Groups of four stencil values.
    enum StencilGroup : int32_t
    {
        kStencilGroupBoth = 0,
        kStencilGroupFront = 1,
        kStencilGroupBack = 2,
    };
    // Attempts at choosing sub-programs before the pass draws with the error shader.
    static constexpr int kMaxSelectionAttempts = 10;

    // Every value literal 0, except the stencil block: masks 255, compare 8 (always),
    // operations 0 (keep).
    PassState();
    // Releases the programs. Device state objects belong to the device's caches.
    ~PassState();
    PassState(const PassState&) = delete;
    PassState& operator=(const PassState&) = delete;

    // Stores a usable program in the slot with a reference of its own and takes over its
    // unsupported keyword sets; an unusable program (or a null one) marks the state as
    // having unsupported programs instead.
    void AdoptProgram(int32_t slot, Program* program);
    Program* GetProgram(int32_t slot) const { return slot >= 0 && slot < kSlotCount ? m_Programs[slot] : nullptr; }
    // Has every program drop the variants known to be unsupported.
    void RemoveUnsupportedVariants();
    // Whether the device's caps allow the blend state of the first state set (false when a
    // program of the pass has no usable variant).
    bool IsSupportedByCaps() const;
    bool HasUnsupportedPrograms() const { return m_HasUnsupportedPrograms; }
    const dynamic_array<ShaderKeywordSet>& GetUnsupportedKeywordSets() const { return m_UnsupportedKeywordSets; }

    // Lists the user properties the state values read (the stencil reference aside) and
    // notes whether any is not a float the shader declares; adds them to the shader's list.
    void CollectPropertyReferences(const ShaderPropertySheet* shaderDefaults,
                                   std::vector<FastPropertyName>& shaderReferenced);
    const dynamic_array<int32_t>& GetReferencedProperties() const { return m_ReferencedProperties; }
    bool DependsOnUndeclaredProperties() const { return m_DependsOnUndeclared; }

    // MurmurHash2A (seed 0x9747B28C) of the listed properties' float values in list
    // order; 0 for an empty list.
    static uint32_t ComputePropertyHash(const int32_t* names, size_t count, const ShaderPropertySheet& material,
                                        const ShaderPropertySheet& globals);
    static uint32_t ComputePropertyHash(const std::vector<FastPropertyName>& names,
                                        const ShaderPropertySheet& material, const ShaderPropertySheet& globals);

    // Makes the state set for this hash from the current values, unless one exists.
    void CreateDeviceStates(int32_t hash, const ShaderPropertySheet& material, const ShaderPropertySheet& globals);
    const dynamic_array<PassStateSet>& GetStateSets() const { return m_StateSets; }
    // The descriptors the values give now (exposed for the device-state tests and tools).
    void BuildDescriptors(const ShaderPropertySheet& material, const ShaderPropertySheet& globals,
                          GfxBlendState& blend, GfxDepthState& depth, GfxRasterState& raster,
                          GfxStencilState& stencil) const;

    // Picks one sub-program per slot for the context's keywords, retrying when a variant
    // proves unsupported, and falling back to the error shader's first pass. out gets
    // kSlotCount entries.
    void SelectSubPrograms(Shader* shader, Pass* pass, SubProgram** out, ShaderPassContext& context);
    // Selects, hands the programs to the device and sets the state objects; answers the
    // vertex sub-program's channel bindings, or null when none was chosen.
    const VertexChannelBindings* Apply(int32_t hash, const ShaderPropertySheet& material, ShaderPassContext& context,
                                       Shader* shader, Pass* pass);

    // The values, filled by shader construction.
    ShaderStateValue blend[kBlendValueCount];
    ShaderStateValue depth[kDepthValueCount];
    ShaderStateValue raster[kRasterValueCount];
    ShaderStateValue stencil[kStencilValueCount];
    ShaderStateValue stencilRef;
    // The pass's resolved light mode (0 to 11).
    int32_t lightMode = 0;
    int32_t gpuProgramID = -1;

private:
    bool IsStencilGroupDefault(int32_t group) const;

    dynamic_array<PassStateSet> m_StateSets;
    Program* m_Programs[kSlotCount];
    dynamic_array<ShaderKeywordSet> m_UnsupportedKeywordSets;
    bool m_HasUnsupportedPrograms;
    dynamic_array<int32_t> m_ReferencedProperties;
    bool m_DependsOnUndeclared;
};
} // namespace Vantrel

// Grab passes copy the current render target into temporary textures that live until the
// render loop releases its temporaries. Released to the pool here; forgotten (the pool
// was already emptied) at player shutdown.
void ReleaseGrabTextures();
void ResetGrabTextures();
