/*
 * Holds a pass's render state and puts it on the device. Programs and values are filled in first,
 * then the referenced properties are collected, and state objects are made for each hash of their
 * values. Apply then picks the sub-programs, sends them with their parameters, finds the state set
 * by hash and sets it together with the stencil reference. The list of unsupported keyword sets is
 * shared between adopting, selecting and removing variants. The first state set made serves both
 * the caps check and as the fallback when a hash is not found.
 */
#include "Runtime/Shaders/PassState.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Containers/MurmurHash.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/Shader.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"

namespace
{
constexpr uint32_t kPropertyHashSeed = 0x9747B28Cu;
// Property values hashed in one go live on the stack up to this many bytes.
constexpr size_t kStackHashBytes = 1999;

int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return std::min(std::max(value, low), high);
}

// The device's stage for a pass-state slot (slot 0 has none).
constexpr int32_t SlotToStage(int32_t slot)
{
    return slot - 1;
}

bool IsUserProperty(int32_t name)
{
    return name != -1 && static_cast<uint32_t>(name) <= kPropertyNameIndexMask;
}

// Selection reports the same keyword set to every program of the pass, so merging their lists
// would otherwise store it once per program.
void AppendOnce(dynamic_array<ShaderKeywordSet>& list, const ShaderKeywordSet& keywords)
{
    for (const ShaderKeywordSet& entry : list)
    {
        if (entry == keywords)
            return;
    }
    list.push_back(keywords);
}

// A device that takes bound programs with their prepared parameter values, rather than a
// client that forwards sheets to a render thread.
GfxThreadableDevice* DirectThreadableDevice(GfxDevice& device)
{
    // A device that has the interface but is not initialized counts as none, and Apply then passes
    // property sheets instead.
    auto* threadable = dynamic_cast<GfxThreadableDevice*>(&device);
    return threadable != nullptr && threadable->IsInitialized() ? threadable : nullptr;
}
} // namespace

namespace Vantrel
{
PassState::PassState()
    : m_StateSets(kMemShader), m_UnsupportedKeywordSets(kMemShader), m_HasUnsupportedPrograms(false),
      m_ReferencedProperties(kMemShader), m_DependsOnUndeclared(false)
{
    for (Program*& program : m_Programs)
        program = nullptr;
    stencil[kStencilReadMask] = ShaderStateValue::Literal(255.0f);
    stencil[kStencilWriteMask] = ShaderStateValue::Literal(255.0f);
    // Sets entries 2, 6 and 10, the compare value of each group. The same 8 is what
    // IsStencilGroupDefault looks for, so the two must change together.
    for (int32_t group = 0; group < 3; ++group)
        stencil[kStencilBothCompare + group * 4] = ShaderStateValue::Literal(8.0f);
}

PassState::~PassState()
{
    for (Program*& program : m_Programs)
    {
        if (program != nullptr)
            program->Release();
        program = nullptr;
    }
}

// On failure the slot keeps the program it had. The flag raised here is never lowered again by
// this class, so one unusable program marks the whole pass.
void PassState::AdoptProgram(int32_t slot, Program* program)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    if (program == nullptr || !program->IsUsable())
    {
        m_HasUnsupportedPrograms = true;
        return;
    }
    for (const ShaderKeywordSet& keywords : program->GetUnsupportedKeywordSets())
        m_UnsupportedKeywordSets.push_back(keywords);
    // The new reference is taken before the old one is dropped, so adopting the program already in
    // the slot cannot destroy it in between.
    program->AddRef();
    if (m_Programs[slot] != nullptr)
        m_Programs[slot]->Release();
    m_Programs[slot] = program;
    program->UpdateShadowKeywordFlag();
}

void PassState::RemoveUnsupportedVariants()
{
    if (m_UnsupportedKeywordSets.empty())
        return;
    for (Program* program : m_Programs)
    {
        if (program == nullptr)
            continue;
        // Removal can take a program's last usable variant, so its usability is asked again
        // afterwards.
        program->RemoveVariants(m_UnsupportedKeywordSets);
        if (!program->IsUsable())
            m_HasUnsupportedPrograms = true;
    }
}

// Judges the descriptor kept in the first state set, so it means something only after
// CreateDeviceStates has run. With no set, or one made without a device, the blend is not checked
// and the answer is true unless a program is unsupported.
bool PassState::IsSupportedByCaps() const
{
    if (m_HasUnsupportedPrograms)
        return false;
    if (m_StateSets.empty() || m_StateSets[0].blend == nullptr)
        return true;
    const GfxBlendState& state = m_StateSets[0].blend->sourceState;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((state.srcBlend == 3 || state.srcBlend == 6 || state.dstBlend == 2 || state.dstBlend == 4) &&
        !caps.hasBlendColorFactors)
        return false;
    if (!caps.hasSeparateAlphaBlend &&
        (state.srcBlendAlpha != state.srcBlend || state.dstBlendAlpha != state.dstBlend ||
         state.blendOpAlpha != state.blendOp))
        return false;
    auto operationSupported = [&caps](int32_t op)
    {
        if (op == 1 || op == 2)
            return caps.hasBlendSubtract != 0;
        if (op == 3 || op == 4)
            return caps.hasBlendMinMax != 0;
        return true;
    };
    if (!operationSupported(state.blendOp) || !operationSupported(state.blendOpAlpha))
        return false;
    if (state.blendOp >= 5 && state.blendOp <= 20 && !caps.hasBlendLogicOps)
        return false;
    // Operations 21 to 35 need the same value for colour and alpha. This line catches colour 21
    // with alpha 0, the next test alpha 21 with colour 0.
    if (state.blendOp >= 21 && state.blendOp <= 35 && (!caps.hasAdvancedBlend || state.blendOpAlpha != state.blendOp))
        return false;
    if (state.blendOpAlpha >= 21 && state.blendOpAlpha <= 35 && state.blendOpAlpha != state.blendOp)
        return false;
    return true;
}

// Rebuilds this pass's list from nothing but only adds to the shader's list, where names already
// present are kept. Property hashes are taken in list order, so the order in which values are
// visited here decides the hash.
void PassState::CollectPropertyReferences(const ShaderPropertySheet* shaderDefaults,
                                          std::vector<FastPropertyName>& shaderReferenced)
{
    m_ReferencedProperties.clear();
    m_DependsOnUndeclared = false;
    const ShaderStateValue* ordered[] = {
        &blend[kBlendSrc],         &blend[kBlendDst],     &blend[kBlendSrcAlpha],   &blend[kBlendDstAlpha],
        &blend[kBlendWriteMask],   &blend[kBlendAlphaToMask], &blend[kBlendOpColor], &blend[kBlendOpAlpha],
        &depth[kDepthWrite],       &depth[kDepthCompare], &raster[kRasterCull],     &raster[kRasterDepthBias],
        &raster[kRasterSlopeDepthBias]};
    // Without a defaults sheet, each user property counts as undeclared, which makes Apply hash
    // the values anew each time.
    auto collect = [&](const ShaderStateValue& value)
    {
        if (!IsUserProperty(value.name))
            return;
        if (std::find(m_ReferencedProperties.begin(), m_ReferencedProperties.end(), value.name) ==
            m_ReferencedProperties.end())
            m_ReferencedProperties.push_back(value.name);
        // A property the shader does not declare is a global: its value can change
        // without any material knowing.
        if (shaderDefaults == nullptr || shaderDefaults->FindFloat(FastPropertyName(value.name)) < 0)
            m_DependsOnUndeclared = true;
    };
    for (const ShaderStateValue* value : ordered)
        collect(*value);
    // The stencil reference is left out because Apply reads it fresh and hands it over beside the
    // state object, so it needs no state set of its own.
    for (const ShaderStateValue& value : stencil)
        collect(value);
    for (int32_t name : m_ReferencedProperties)
    {
        const FastPropertyName property(name);
        if (std::find(shaderReferenced.begin(), shaderReferenced.end(), property) == shaderReferenced.end())
            shaderReferenced.push_back(property);
    }
}

uint32_t PassState::ComputePropertyHash(const int32_t* names, size_t count, const ShaderPropertySheet& material,
                                        const ShaderPropertySheet& globals)
{
    if (count == 0)
        return 0;
    // 1999 / 4 gives 499 floats, so 499 names stay on the stack and 500 move to the heap.
    float onStack[kStackHashBytes / sizeof(float)];
    dynamic_array<float> onHeap(kMemTempAlloc);
    float* values = onStack;
    if (count > sizeof(onStack) / sizeof(float))
    {
        onHeap.resize_uninitialized(count);
        values = onHeap.data();
    }
    for (size_t i = 0; i < count; ++i)
    {
        uint64_t source = 0;
        values[i] = GetFloatProperty(&material, &globals, FastPropertyName(names[i]), source);
    }
    // The hash covers the raw bytes of the floats, so 0.0 and -0.0 give different hashes and
    // merely lead to two equal state sets.
    return MurmurHash2A(values, count * sizeof(float), kPropertyHashSeed);
}

uint32_t PassState::ComputePropertyHash(const std::vector<FastPropertyName>& names,
                                        const ShaderPropertySheet& material, const ShaderPropertySheet& globals)
{
    static_assert(sizeof(FastPropertyName) == sizeof(int32_t), "property names are one int32");
    return ComputePropertyHash(reinterpret_cast<const int32_t*>(names.data()), names.size(), material, globals);
}

// A value bound to a property is never default, even if the property now holds 8 or 0. Group 2
// starts at entry 2 + 2 * 4 = 10.
bool PassState::IsStencilGroupDefault(int32_t group) const
{
    const ShaderStateValue* values = &stencil[kStencilBothCompare + group * 4];
    return values[0].IsLiteral(8.0f) && values[1].IsLiteral(0.0f) && values[2].IsLiteral(0.0f) &&
           values[3].IsLiteral(0.0f);
}

void PassState::BuildDescriptors(const ShaderPropertySheet& material, const ShaderPropertySheet& globals,
                                 GfxBlendState& blendState, GfxDepthState& depthState, GfxRasterState& rasterState,
                                 GfxStencilState& stencilState) const
{
    auto read = [&](const ShaderStateValue& value) -> float
    {
        if (!value.IsProperty())
            return value.value;
        uint64_t source = 0;
        return GetFloatProperty(&material, &globals, FastPropertyName(value.name), source);
    };
    // The conversion drops the fraction, and the enumerated values are then clamped to their
    // range: 4.9 becomes 4, and a blend factor of 12 becomes 10.
    auto readInt = [&](const ShaderStateValue& value) { return static_cast<int32_t>(read(value)); };

    blendState = GfxBlendState();
    blendState.renderTargetWriteMask = static_cast<uint32_t>(Clamp(readInt(blend[kBlendWriteMask]), 0, 15));
    blendState.srcBlend = static_cast<uint8_t>(Clamp(readInt(blend[kBlendSrc]), 0, 10));
    blendState.dstBlend = static_cast<uint8_t>(Clamp(readInt(blend[kBlendDst]), 0, 10));
    blendState.srcBlendAlpha = static_cast<uint8_t>(Clamp(readInt(blend[kBlendSrcAlpha]), 0, 10));
    blendState.dstBlendAlpha = static_cast<uint8_t>(Clamp(readInt(blend[kBlendDstAlpha]), 0, 10));
    blendState.blendOp = static_cast<uint8_t>(Clamp(readInt(blend[kBlendOpColor]), 0, 35));
    blendState.blendOpAlpha = static_cast<uint8_t>(Clamp(readInt(blend[kBlendOpAlpha]), 0, 35));
    blendState.alphaToMask = read(blend[kBlendAlphaToMask]) != 0.0f ? 1 : 0;

    depthState = GfxDepthState();
    depthState.depthWrite = read(depth[kDepthWrite]) != 0.0f ? 1 : 0;
    depthState.depthFunc = static_cast<uint8_t>(Clamp(readInt(depth[kDepthCompare]), 0, 8));

    rasterState = GfxRasterState();
    rasterState.cullMode = Clamp(readInt(raster[kRasterCull]), 0, 2);
    rasterState.depthBias = readInt(raster[kRasterDepthBias]);
    rasterState.slopeScaledDepthBias = read(raster[kRasterSlopeDepthBias]);

    stencilState = GfxStencilState();
    // Masks are not clamped; the cast keeps the low 8 bits, so 255 stays 255 and -1 also becomes
    // 255.
    stencilState.readMask = static_cast<uint8_t>(readInt(stencil[kStencilReadMask]));
    stencilState.writeMask = static_cast<uint8_t>(readInt(stencil[kStencilWriteMask]));
    // fillFace leaves a default group alone, so the compare must already hold the default 8.
    stencilState.stencilFuncFront = 8;
    stencilState.stencilFuncBack = 8;
    // The both-faces group applies to the faces that stay visible under the cull mode.
    int32_t frontGroup = kStencilGroupFront;
    int32_t backGroup = kStencilGroupBack;
    // With a both-faces group set and cull mode 2, the front reads entries 2 to 5 while the back
    // keeps its own entries 10 to 13. With cull mode 0 the front and back groups are both ignored.
    if (!IsStencilGroupDefault(kStencilGroupBoth))
    {
        if (rasterState.cullMode == 0)
        {
            frontGroup = kStencilGroupBoth;
            backGroup = kStencilGroupBoth;
        }
        else if (rasterState.cullMode == 1)
        {
            backGroup = kStencilGroupBoth;
        }
        else
        {
            frontGroup = kStencilGroupBoth;
        }
    }
    auto fillFace = [&](int32_t group, uint8_t& func, uint8_t& pass, uint8_t& fail, uint8_t& depthFail)
    {
        // Stencil testing is enabled as soon as one face has a non-default group; if both return
        // here it stays as the default descriptor has it.
        if (IsStencilGroupDefault(group))
            return;
        const ShaderStateValue* values = &stencil[kStencilBothCompare + group * 4];
        func = static_cast<uint8_t>(Clamp(readInt(values[0]), 0, 8));
        pass = static_cast<uint8_t>(Clamp(readInt(values[1]), 0, 7));
        fail = static_cast<uint8_t>(Clamp(readInt(values[2]), 0, 7));
        depthFail = static_cast<uint8_t>(Clamp(readInt(values[3]), 0, 7));
        stencilState.stencilEnable = 1;
    };
    fillFace(frontGroup, stencilState.stencilFuncFront, stencilState.stencilPassOpFront,
             stencilState.stencilFailOpFront, stencilState.stencilZFailOpFront);
    fillFace(backGroup, stencilState.stencilFuncBack, stencilState.stencilPassOpBack, stencilState.stencilFailOpBack,
             stencilState.stencilZFailOpBack);
}

void PassState::CreateDeviceStates(int32_t hash, const ShaderPropertySheet& material,
                                   const ShaderPropertySheet& globals)
{
    // The hash is the only key: values are not compared, so the hash passed in must stand for the
    // values these sheets give.
    for (const PassStateSet& set : m_StateSets)
    {
        if (set.hash == hash)
            return;
    }
    GfxBlendState blendState;
    GfxDepthState depthState;
    GfxRasterState rasterState;
    GfxStencilState stencilState;
    BuildDescriptors(material, globals, blendState, depthState, rasterState, stencilState);
    PassStateSet set;
    set.hash = hash;
    if (HasGfxDevice())
    {
        GfxDevice& device = GetGfxDevice();
        set.blend = device.CreateBlendState(blendState);
        set.depth = device.CreateDepthState(depthState);
        set.raster = device.CreateRasterState(rasterState);
        set.stencil = device.CreateStencilState(stencilState);
    }
    m_StateSets.push_back(set);
}

// Looks up a sub-program per slot and starts over from slot 0 when a variant fails, so that all
// stages end up chosen under the same list of unsupported sets. If that cannot succeed, out is
// refilled from the error shader, or left all null if there is none.
void PassState::SelectSubPrograms(Shader* shader, Pass* pass, SubProgram** out, ShaderPassContext& context)
{
    const ShaderKeywordSet requested = context.keywords;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        out[slot] = nullptr;
    int attempts = 0;
    bool restarted = false;
    bool failed = false;
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
    {
        Program* program = m_Programs[slot];
        if (program == nullptr)
            continue;
        ShaderKeywordSet matched;
        int32_t status = kSubProgramFound;
        out[slot] = program->FindSubProgram(shader, pass, requested, matched, status);
        if (status != kSubProgramVariantFailed)
            continue;
        // Each program is told, not just the failing one, so that the next round does not pick the
        // failed set for another stage.
        for (Program* other : m_Programs)
        {
            if (other == nullptr)
                continue;
            other->AddUnsupportedKeywordSet(requested);
            other->AddUnsupportedKeywordSet(matched);
        }
        for (int32_t i = 0; i <= slot; ++i)
            out[i] = nullptr;
        // The first nine failures restart the loop; the tenth gives up and lets it run on through
        // the remaining slots, which bounds the work.
        if (++attempts >= kMaxSelectionAttempts)
        {
            failed = true;
            continue;
        }
        restarted = true;
        slot = -1;
    }
    if (restarted || failed)
    {
        for (Program* program : m_Programs)
        {
            if (program == nullptr)
                continue;
            for (const ShaderKeywordSet& keywords : program->GetUnsupportedKeywordSets())
                AppendOnce(m_UnsupportedKeywordSets, keywords);
        }
        RemoveUnsupportedVariants();
        if (m_HasUnsupportedPrograms)
            failed = true;
    }
    if (!failed && out[kSlotVertex] == nullptr && out[kSlotFragment] != nullptr)
    {
        // A fragment stage alone cannot draw unless its program covers the vertex stage
        // too (GLSL programs hold both).
        const GpuProgram* fragment = out[kSlotFragment]->GetGpuProgram();
        if (fragment != nullptr && fragment->GetProgramKind() == 6)
            failed = true;
    }
    if (!failed)
        return;

    // Clears a partial choice so that stages of the pass are not mixed with stages of the error
    // shader.
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        out[slot] = nullptr;
    Shader* errorShader = Shader::GetErrorShader();
    const SubShader* errorSubShader = errorShader != nullptr ? errorShader->GetActiveSubShader() : nullptr;
    if (errorSubShader != nullptr && !errorSubShader->passes.empty() && errorSubShader->passes[0] != nullptr)
    {
        const PassState& errorState = errorSubShader->passes[0]->state;
        for (int32_t slot = 0; slot < kSlotCount; ++slot)
        {
            Program* program = errorState.GetProgram(slot);
            if (program == nullptr || program->GetSubProgramCount() == 0)
                continue;
            // The first sub-program is taken whatever the keywords are. FindSubProgram is not
            // involved, so the GPU program is asked for here, before Apply reads it.
            out[slot] = program->GetSubProgram(0);
            out[slot]->EnsureGpuProgram();
        }
    }
    // Ten failures imply restarts, and so does the removal above, so the second branch is reached
    // only for a lone fragment stage with no failed variant.
    if (restarted)
        Shader::QueueForSubShaderCheck(shader);
    else
        Shader::QueueForErrorFallback(shader);
}

const VertexChannelBindings* PassState::Apply(int32_t hash, const ShaderPropertySheet& material,
                                              ShaderPassContext& context, Shader* shader, Pass* pass)
{
    SubProgram* chosen[kSlotCount];
    SelectSubPrograms(shader, pass, chosen, context);
    if (!HasGfxDevice())
        return chosen[kSlotVertex] != nullptr ? &chosen[kSlotVertex]->GetChannelBindings() : nullptr;
    GfxDevice& device = GetGfxDevice();

    GpuProgram* programs[kShaderTypeCount] = {};
    // Starts at 1 because slot 0 would map to stage -1.
    for (int32_t slot = 1; slot < kSlotCount; ++slot)
    {
        if (chosen[slot] != nullptr)
            programs[SlotToStage(slot)] = chosen[slot]->GetGpuProgram();
    }
    if (GfxThreadableDevice* threadable = DirectThreadableDevice(device))
    {
        const GpuProgramParameters* layouts[kShaderTypeCount] = {};
        size_t offsets[kShaderTypeCount] = {};
        dynamic_array<uint8_t> values(kMemTempAlloc);
        bool hasValues[kShaderTypeCount] = {};
        for (int32_t slot = 1; slot < kSlotCount; ++slot)
        {
            SubProgram* subProgram = chosen[slot];
            if (subProgram == nullptr)
                continue;
            const int32_t stage = SlotToStage(slot);
            layouts[stage] = &subProgram->GetParameters();
            // Offsets are kept while the buffer grows: if the vertex values take 64 bytes, stage 0
            // gets offset 0 and stage 1 offset 64. Since 0 is a valid offset, hasValues tells
            // which stages are present.
            offsets[stage] = values.size();
            hasValues[stage] = true;
            bool usedPerDrawTexture = false;
            ShaderGlobalSheetScope globalScope(&context.properties);
            subProgram->GetParameters().PrepareValues(material, device.GetBuiltinParamValues(), values,
                                                      static_cast<int32_t>(values.size()), nullptr,
                                                      usedPerDrawTexture);
        }
        // The buffer is complete before pointers into it are taken: it moves as it grows.
        const uint8_t* buffers[kShaderTypeCount] = {};
        for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
        {
            if (hasValues[stage])
                buffers[stage] = values.data() + offsets[stage];
        }
        threadable->SetShadersThreadable(programs, layouts, buffers);
    }
    else
    {
        const ShaderPropertySheet* sheets[2] = {&material, &context.properties};
        device.SetShadersMainThread(programs, sheets);
    }

    // The caller's hash may be stale when a global feeds the state, so it is replaced by one of
    // the current values. The set for it must exist before the search below, or the first set
    // would be used.
    if (m_DependsOnUndeclared)
    {
        hash = static_cast<int32_t>(
            ComputePropertyHash(m_ReferencedProperties.data(), m_ReferencedProperties.size(), material,
                                context.properties));
        CreateDeviceStates(hash, material, context.properties);
    }
    // Taken after the set may have been added, because growing the array can move its elements.
    const PassStateSet* set = nullptr;
    for (const PassStateSet& candidate : m_StateSets)
    {
        if (candidate.hash == hash)
        {
            set = &candidate;
            break;
        }
    }
    if (set == nullptr && !m_StateSets.empty())
        set = &m_StateSets[0];
    if (set != nullptr)
    {
        device.SetBlendState(set->blend);
        device.SetDepthState(set->depth);
        device.SetRasterState(set->raster);
    }
    uint64_t source = 0;
    const float reference = stencilRef.IsProperty()
                                ? GetFloatProperty(&material, &context.properties, FastPropertyName(stencilRef.name),
                                                   source)
                                : stencilRef.value;
    const int32_t stencilReference = static_cast<int32_t>(reference);
    // Without the flag, or without a state set, only the reference is sent and no stencil state
    // object is set.
    if (context.flag != 0 && set != nullptr)
        device.SetStencilState(set->stencil, stencilReference);
    else
        device.SetGlobalStencilRefBits(stencilReference);
    return chosen[kSlotVertex] != nullptr ? &chosen[kSlotVertex]->GetChannelBindings() : nullptr;
}
} // namespace Vantrel
