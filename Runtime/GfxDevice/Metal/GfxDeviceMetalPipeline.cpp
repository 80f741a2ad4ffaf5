// The Metal device's drawing state: the engine's blend, depth, stencil and raster states,
// vertex declarations, the pipeline and depth-stencil states built from the combination in
// force at a draw (cached by the bytes of zero-filled keys), and DrawBuffers.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"

namespace
{
// Uses the raw bytes as the map key, so two states count as equal when their bytes match. The
// length is passed explicitly because a state may contain zero bytes, where a plain C string would
// end.
template <class T>
std::string StateKey(const T& state)
{
    return std::string(reinterpret_cast<const char*>(&state), sizeof(T));
}

// Engine blend factor (0 Zero, 1 One, 2 DstColor, 3 SrcColor, 4 OneMinusDstColor, 5 SrcAlpha,
// 6 OneMinusSrcColor, 7 DstAlpha, 8 OneMinusDstAlpha, 9 SrcAlphaSaturate, 10
// OneMinusSrcAlpha) to Metal's.
uint32_t MetalBlendFactor(uint8_t factor)
{
    // Indexed directly by the engine's number, so the order of the entries is the mapping and must
    // follow the list above.
    static const uint32_t kFactors[] = {
        mtl::kBlendFactorZero,
        mtl::kBlendFactorOne,
        mtl::kBlendFactorDestinationColor,
        mtl::kBlendFactorSourceColor,
        mtl::kBlendFactorOneMinusDestinationColor,
        mtl::kBlendFactorSourceAlpha,
        mtl::kBlendFactorOneMinusSourceColor,
        mtl::kBlendFactorDestinationAlpha,
        mtl::kBlendFactorOneMinusDestinationAlpha,
        mtl::kBlendFactorSourceAlphaSaturated,
        mtl::kBlendFactorOneMinusSourceAlpha,
    };
    // The table covers 0 to 10. A factor such as 11 falls back to One instead of reading past the
    // end.
    return factor < std::size(kFactors) ? kFactors[factor] : static_cast<uint32_t>(mtl::kBlendFactorOne);
}

// Operations 0 to 4 are Metal's; the engine's other 31 (logical and advanced) add.
uint32_t MetalBlendOperation(uint8_t operation)
{
    return operation <= mtl::kBlendOperationMax ? operation : static_cast<uint32_t>(mtl::kBlendOperationAdd);
}

// Engine compare function: 0 disabled (always), then Never, Less, Equal, LessEqual, Greater,
// NotEqual, GreaterEqual, Always.
uint32_t MetalCompareFunction(uint8_t function)
{
    // Slots 0 and 8 both hold Always, so a disabled test and an explicit Always give Metal the
    // same function.
    static const uint32_t kFunctions[] = {
        mtl::kCompareFunctionAlways,    mtl::kCompareFunctionNever,        mtl::kCompareFunctionLess,
        mtl::kCompareFunctionEqual,     mtl::kCompareFunctionLessEqual,    mtl::kCompareFunctionGreater,
        mtl::kCompareFunctionNotEqual,  mtl::kCompareFunctionGreaterEqual, mtl::kCompareFunctionAlways,
    };
    return function < std::size(kFunctions) ? kFunctions[function] : static_cast<uint32_t>(mtl::kCompareFunctionAlways);
}

// Keep, Zero, Replace, IncrementClamp, DecrementClamp, Invert, IncrementWrap, DecrementWrap:
// the same order in both.
uint32_t MetalStencilOperation(uint8_t operation)
{
    // A value above DecrementWrap becomes Keep, which leaves the stencil contents as they are.
    return operation <= mtl::kStencilOperationDecrementWrap ? operation : static_cast<uint32_t>(mtl::kStencilOperationKeep);
}

// 1 culls front faces and 2 culls back faces; any other value, negative ones included, turns
// culling off.
uint32_t MetalCullMode(int32_t mode)
{
    return mode == 1 ? mtl::kCullModeFront : mode == 2 ? mtl::kCullModeBack : mtl::kCullModeNone;
}

// Triangles, strips, quads (drawn as triangles: the dynamic geometry expands them), lines,
// line strips, points.
uint32_t MetalPrimitiveType(PrimitiveTopology topology)
{
    switch (topology)
    {
    case kPrimitiveTriangleStrip:
        return mtl::kPrimitiveTypeTriangleStrip;
    case kPrimitiveLines:
        return mtl::kPrimitiveTypeLine;
    case kPrimitiveLineStrip:
        return mtl::kPrimitiveTypeLineStrip;
    case kPrimitivePoints:
        return mtl::kPrimitiveTypePoint;
    // Triangles and quads both end here, as does any topology without a case of its own.
    default:
        return mtl::kPrimitiveTypeTriangle;
    }
}

// The statistics' primitives of count indices or vertices.
int32_t CountedPrimitives(PrimitiveTopology topology, int32_t count)
{
    // Clamped at zero so that a negative result is not subtracted from the running statistics.
    return std::max(GetPrimitiveCount(count, topology, true), 0);
}

// The source of an input without a channel: stream 4 (buffer 5), four floats.
constexpr ChannelInfo kDefaultInputChannel{4, 0, kVertexFormatFloat, 4};
// Stream s is bound at Metal buffer s + 1, so the mesh's streams 0 to 3 take buffers 1 to 4 and 5
// is the next index. It must stay equal to the stream of kDefaultInputChannel plus one.
constexpr uint32_t kDefaultInputIndex = 5;
constexpr int kInputCount = 16;

// The channel feeding Metal vertex input i, or null when the mesh lacks it.
const ChannelInfo* InputChannel(const VertexChannelBindings& bindings, const ChannelInfo* channels, int input)
{
    // The bindings are indexed by engine vertex component, and Metal input 0 corresponds to
    // kVertexCompAttrib0, hence the shift. A negative channel means nothing is assigned, and
    // dimension 0 means the declaration has no data for it. The result points into the caller's
    // channel array and lives only as long as that does.
    const int8_t channel = bindings.channels[input + kVertexCompAttrib0];
    if (channel < 0 || channel >= kVertexChannelCount || channels[channel].dimension == 0)
        return nullptr;
    return &channels[channel];
}

// Tells whether the bindings ask for the input, not whether the mesh supplies it. An input that is
// bound here but gets null from InputChannel is a missing one, and is fed from the default buffer.
bool InputBound(const VertexChannelBindings& bindings, int input)
{
    return (bindings.boundComponents & (1u << (input + kVertexCompAttrib0))) != 0;
}

} // namespace

// ---- Vertex declarations -----------------------------------------------------------------------

VertexDeclarationMetal::VertexDeclarationMetal(const ChannelInfo* channels)
{
    // Copies the whole array, so the caller must pass a full set of channels, with dimension 0 for
    // the absent ones. The declaration then no longer depends on the caller's memory.
    std::memcpy(m_Channels, channels, sizeof(m_Channels));
}

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const ChannelInfo* channels)
{
    // Allocated under the same memory label that DestroyVertexDeclaration frees with; the two must
    // stay paired.
    return TALVO_NEW(VertexDeclarationMetal, kMemGfxDevice)(channels);
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    TALVO_DELETE(declaration, kMemGfxDevice);
}

// Relies on Metal numbering the sizes of one format consecutively: a float of dimension 3 is
// kVertexFormatFloat + 2, which is Float3. A dimension outside the accepted range gives the
// invalid format.
uint32_t MetalVertexFormat(uint32_t format, uint32_t dimension)
{
    switch (format)
    {
    case kVertexFormatFloat:
        return dimension >= 1 && dimension <= 4 ? mtl::kVertexFormatFloat + (dimension - 1) : mtl::kVertexFormatInvalid;
    // Halves and bytes start at two components, so the offset is dimension - 2 and a single
    // component is invalid.
    case kVertexFormatFloat16:
        return dimension >= 2 && dimension <= 4 ? mtl::kVertexFormatHalf2 + (dimension - 2) : mtl::kVertexFormatInvalid;
    // A colour is four normalized bytes whatever dimension the channel states.
    case kVertexFormatColor:
        return mtl::kVertexFormatUChar4Normalized;
    case kVertexFormatByte:
        return dimension >= 2 && dimension <= 4 ? mtl::kVertexFormatUChar2 + (dimension - 2) : mtl::kVertexFormatInvalid;
    default:
        return mtl::kVertexFormatInvalid;
    }
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const ChannelInfo* channels)
{
    // A null channel array gives a null declaration, which DrawBuffers answers by drawing nothing.
    return channels != nullptr ? m_VertexDeclarations.GetVertexDeclaration(channels) : nullptr;
}

// ---- State objects -----------------------------------------------------------------------------

DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    // Finds the entry for these bytes or creates it, so equal states share one object and the same
    // pointer comes back each time. The pipeline key relies on that, since it stores the pointer
    // and not the factors. The map owns the object; callers must not free it.
    DeviceBlendStateMetal& s = m_BlendStates[StateKey(state)];
    s.sourceState = state;
    return &s;
}

DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    // Shared by content like the blend states, which lets SetDepthState detect a change by
    // comparing pointers.
    DeviceDepthStateMetal& s = m_DepthStates[StateKey(state)];
    s.sourceState = state;
    return &s;
}

DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    DeviceStencilStateMetal& s = m_StencilStates[StateKey(state)];
    s.sourceState = state;
    return &s;
}

DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    DeviceRasterStateMetal& s = m_RasterStates[StateKey(state)];
    s.sourceState = state;
    return &s;
}

void GfxDeviceMetal::SetBlendState(const DeviceBlendState* state)
{
    // Part of the pipeline key: nothing else to mark.
    m_Blend = state;
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    // Compared before m_Raster is overwritten. Setters only raise the flag; ApplyRasterState
    // lowers it at a draw, so several changes between two draws cost one update.
    if (state != m_Raster)
        m_RasterDirty = true;
    m_Raster = state;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state != m_Depth)
        m_DepthStencilDirty = true;
    m_Depth = state;
}

void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    // The reference value is not part of the depth-stencil object, but ApplyDepthStencilState is
    // what sends it, so a change of the reference alone must raise the flag too.
    if (state != m_Stencil || stencilRef != m_StencilRef)
        m_DepthStencilDirty = true;
    m_Stencil = state;
    m_StencilRef = stencilRef;
}

void GfxDeviceMetal::SetInvertFrontFace(bool invert)
{
    // One of the three flips that decide the winding in ApplyRasterState.
    if (invert != m_InvertFrontFace)
        m_RasterDirty = true;
    m_InvertFrontFace = invert;
}

void GfxDeviceMetal::SetForcedCullMode(int32_t cullMode)
{
    // -1 means no override, leaving the raster state's own mode in force.
    if (cullMode != m_ForcedCullMode)
        m_RasterDirty = true;
    m_ForcedCullMode = cullMode;
}

void GfxDeviceMetal::SetWireframe(bool wire)
{
    if (wire != m_Wireframe)
        m_RasterDirty = true;
    m_Wireframe = wire;
}

void GfxDeviceMetal::SetOddNegativeScale(bool negative)
{
    if (negative != m_OddNegativeScale)
        m_RasterDirty = true;
    m_OddNegativeScale = negative;
}

void GfxDeviceMetal::SetInvertProjectionMatrix(bool invert)
{
    // The base class stores the value, so the comparison has to come before the call that changes
    // it.
    if (invert == GetInvertProjectionMatrix())
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    // Both are affected: the winding depends on the projection, and so does the depth-stencil key,
    // through the exchange of stencil faces.
    m_RasterDirty = m_DepthStencilDirty = true;
}

void GfxDeviceMetal::SetGlobalDepthBias(float bias, float slopeBias)
{
    m_GlobalDepthBias = bias;
    m_GlobalSlopeDepthBias = slopeBias;
    // Raised without a comparison, so each call makes the next draw send the raster state again.
    // The two biases are added there to those of the raster state.
    m_RasterDirty = true;
}

// Drops the record of what the encoder has been given, so that the next draw sends everything
// again. A fresh Metal encoder inherits nothing from the one before; without this, the comparisons
// in DrawBuffers would skip state the new encoder never received.
void GfxDeviceMetal::ForgetEncoderState()
{
    m_LastPipeline = nullptr;
    m_RasterDirty = m_DepthStencilDirty = true;
    m_TexturesDirty = true;
    for (int i = 0; i < 4; ++i)
    {
        m_BoundVertexBuffers[i] = nullptr;
        // DrawBuffers binds only offsets of zero or more, so -1 can never match and the next bind
        // goes through.
        m_BoundVertexOffsets[i] = -1;
    }
}

// ---- Keys --------------------------------------------------------------------------------------

bool GfxDeviceMetal::HasDepthAttachment() const
{
    const auto* depth = static_cast<const RenderSurfaceMetal*>(m_Setup.depth);
    // A surface flagged as never used counts as absent even if it has a texture, so no pipeline is
    // built with its format.
    return depth != nullptr && (depth->flags & kSurfaceCreateNeverUsed) == 0 && depth->texture != nullptr &&
           depth->texture->PixelFormat() != mtl::kPixelFormatInvalid;
}

bool GfxDeviceMetal::HasStencilAttachment() const
{
    const auto* depth = static_cast<const RenderSurfaceMetal*>(m_Setup.depth);
    // Stencil is kept in the surface's second texture. A colour surface in the depth slot never
    // counts as having stencil.
    return depth != nullptr && (depth->flags & kSurfaceCreateNeverUsed) == 0 && depth->isColor == 0 &&
           depth->secondTexture != nullptr;
}

void GfxDeviceMetal::FillPipelineStateKey(PipelineStateKey& key, const VertexDeclarationMetal& declaration,
                                          const VertexChannelBindings& bindings, const VertexStreamSource* streams,
                                          int32_t streamCount) const
{
    // Clears the padding between fields as well as the fields. Keys are compared by their bytes,
    // so leftover stack contents would make equal combinations look different and have them built
    // again.
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    // A stage whose program is absent or not a Metal one gives null here; DrawBuffers turns such
    // draws away before it fills a key.
    key.vertexProgram = dynamic_cast<const GpuProgramMetal*>(m_ActivePrograms[kShaderVertex]);
    key.fragmentProgram = dynamic_cast<const GpuProgramMetal*>(m_ActivePrograms[kShaderFragment]);
    key.declaration = &declaration;
    key.blend = m_Blend;
    key.bindings = bindings;
    // The key has room for four streams. Slots beyond streamCount stay zero, which
    // BuildPipelineState takes as a stream without a layout.
    for (int32_t s = 0; s < std::min(streamCount, 4) && streams != nullptr; ++s)
        key.streamStrides[s] = static_cast<uint8_t>(std::clamp(streams[s].stride, 0, 255));
    const int32_t colorCount = std::clamp(m_Setup.colorCount, 0, RenderTargetSetup::kMaxColorSurfaces);
    // Slots without a texture keep format zero, Metal's invalid format, and BuildPipelineState
    // leaves blending alone for them.
    for (int32_t i = 0; i < colorCount; ++i)
    {
        const auto* color = static_cast<const RenderSurfaceMetal*>(m_Setup.color[i]);
        if (color != nullptr && color->texture != nullptr)
            key.colorFormats[i] = color->texture->PixelFormat();
    }
    const bool hasDepth = HasDepthAttachment();
    const bool hasStencil = HasStencilAttachment();
    const auto* depth = static_cast<const RenderSurfaceMetal*>(m_Setup.depth);
    if (hasDepth)
        key.depthFormat = depth->texture->PixelFormat();
    if (hasStencil)
        key.stencilFormat = depth->secondTexture->PixelFormat();
    const auto* color0 = static_cast<const RenderSurfaceMetal*>(m_Setup.color[0]);
    // The texture's own count comes first, then the count recorded on the surface, and 1 when
    // there is no first colour surface. The result of the fallback is at least 1.
    key.sampleCount = color0 != nullptr && color0->texture != nullptr
                          ? static_cast<int32_t>(color0->texture->SampleCount())
                          : std::max(color0 != nullptr ? color0->samples : 1, 1);
    key.depthWrite = hasDepth && m_Depth != nullptr ? m_Depth->sourceState.depthWrite : 0;
    key.hasStencil = hasStencil ? 1 : 0;
    const ChannelInfo* channels = declaration.GetChannels();
    // Stops at the first missing input, since one is enough to need the default buffer. For
    // example, if input 3 is bound but its channel has dimension 0, missingInput becomes 1;
    // BuildPipelineState then adds the layout for buffer 5 and DrawBuffers binds it.
    for (int input = 0; input < kInputCount && key.missingInput == 0; ++input)
        if (InputBound(bindings, input) && InputChannel(bindings, channels, input) == nullptr)
            key.missingInput = 1;
}

void GfxDeviceMetal::FillDepthStencilKey(DepthStencilKey& key) const
{
    // Zero-filled for the same reason as the pipeline key. The depth and stencil states go in by
    // pointer, which works because equal states share one object. The stencil reference is left
    // out: it is set on the encoder and needs no separate object.
    std::memset(static_cast<void*>(&key), 0, sizeof(key));
    key.depth = m_Depth;
    key.stencil = m_Stencil;
    key.invertProjection = GetInvertProjectionMatrix() ? 1 : 0;
    key.hasDepth = HasDepthAttachment() ? 1 : 0;
    key.hasStencil = HasStencilAttachment() ? 1 : 0;
}

// ---- Building states ---------------------------------------------------------------------------

mtl::RenderPipelineState* GfxDeviceMetal::BuildPipelineState(const PipelineStateKey& key)
{
    // The descriptor is filled from the key alone, not from the device's current state. Anything
    // new that influences a pipeline must therefore be added to the key too, or two different
    // combinations would share one cached pipeline.
    mtl::RenderPipelineDescriptor descriptor;
    descriptor.depthAttachmentPixelFormat = static_cast<uint32_t>(key.depthFormat);
    descriptor.stencilAttachmentPixelFormat = static_cast<uint32_t>(key.stencilFormat);
    descriptor.sampleCount = static_cast<uint32_t>(std::max(key.sampleCount, 1));
    const GfxBlendState* blend = key.blend != nullptr ? &key.blend->sourceState : nullptr;
    // The single blend state applies to each attachment that has a format. Without a blend state
    // the attachments keep the descriptor's defaults.
    for (int i = 0; i < 8; ++i)
    {
        mtl::RenderPipelineColorAttachment& a = descriptor.colorAttachments[i];
        a.pixelFormat = static_cast<uint32_t>(key.colorFormats[i]);
        if (blend == nullptr || a.pixelFormat == mtl::kPixelFormatInvalid)
            continue;
        // Only the opaque default with every channel written leaves blending off; a write
        // mask alone blends with One and Zero, which writes the source where it may.
        const bool opaque = blend->srcBlend == 1 && blend->dstBlend == 0 && blend->srcBlendAlpha == 1 &&
                            blend->dstBlendAlpha == 0 && blend->blendOp == 0 && blend->blendOpAlpha == 0;
        // Example: One/Zero with Add and mask 15 leaves blending off. The same factors with mask 7
        // turn it on, so that the code below runs and the mask is set.
        a.blendingEnabled = !(opaque && blend->renderTargetWriteMask == 15);
        if (!a.blendingEnabled)
            continue;
        a.rgbBlendOperation = MetalBlendOperation(blend->blendOp);
        a.alphaBlendOperation = MetalBlendOperation(blend->blendOpAlpha);
        a.sourceRGBBlendFactor = MetalBlendFactor(blend->srcBlend);
        a.destinationRGBBlendFactor = MetalBlendFactor(blend->dstBlend);
        a.sourceAlphaBlendFactor = MetalBlendFactor(blend->srcBlendAlpha);
        a.destinationAlphaBlendFactor = MetalBlendFactor(blend->dstBlendAlpha);
        a.writeMask = blend->renderTargetWriteMask;
    }
    if (key.vertexProgram != nullptr)
        descriptor.vertexFunction = key.vertexProgram->GetFunction();
    if (key.fragmentProgram != nullptr)
    {
        descriptor.fragmentFunction = key.fragmentProgram->GetFunction();
        descriptor.label = key.fragmentProgram->GetLabel();
    }

    const ChannelInfo* channels = key.declaration->GetChannels();
    // Records which mesh streams are read by some attribute, so that only those get a layout
    // below. A stream that is supplied but read by no input gets none.
    bool streamUsed[4] = {};
    for (int input = 0; input < kInputCount; ++input)
    {
        if (!InputBound(key.bindings, input))
            continue;
        const ChannelInfo* channel = InputChannel(key.bindings, channels, input);
        // The input still needs an attribute because the bindings ask for it. This one reads four
        // floats at offset 0 of buffer 5.
        if (channel == nullptr)
            channel = &kDefaultInputChannel;
        mtl::VertexAttribute& attribute = descriptor.vertexDescriptor.attributes[input];
        attribute.format = MetalVertexFormat(channel->format, channel->dimension);
        attribute.offset = channel->offset;
        // Must agree with DrawBuffers, which binds stream k at index k + 1.
        attribute.bufferIndex = channel->stream + 1u;
        // The default channel's stream is 4, outside the array, so it is not marked here; its
        // layout is added separately below.
        if (channel->stream < 4)
            streamUsed[channel->stream] = true;
    }
    for (int s = 0; s < 4; ++s)
        if (key.streamStrides[s] != 0 && streamUsed[s])
        {
            mtl::VertexBufferLayout& layout = descriptor.vertexDescriptor.layouts[s + 1];
            layout.stride = key.streamStrides[s];
            layout.stepFunction = mtl::kVertexStepFunctionPerVertex;
            layout.stepRate = 1;
        }
    if (key.missingInput != 0)
    {
        mtl::VertexBufferLayout& layout = descriptor.vertexDescriptor.layouts[kDefaultInputIndex];
        // 16 bytes are the four floats of the default channel. With the constant step function,
        // for which Metal wants a rate of 0, each vertex reads the same value.
        layout.stride = 16;
        layout.stepFunction = mtl::kVertexStepFunctionConstant;
        layout.stepRate = 0;
    }

    mtl::Error error;
    uikit::Ref<mtl::RenderPipelineState> state = m_Device->NewRenderPipelineState(descriptor, &error);
    if (!state)
    {
        // Not kept: the combination is built again at its next draw, which is skipped until
        // it builds. The error is logged once per combination.
        const bool logged = std::any_of(m_FailedPipelines.begin(), m_FailedPipelines.end(),
                                        [&](const PipelineStateKey& failed)
                                        { return std::memcmp(&failed, &key, sizeof(key)) == 0; });
        // Byte comparison is valid because the keys are zero-filled. ForgetPipelinesOf removes
        // these entries when one of their programs goes away.
        if (!logged)
        {
            m_FailedPipelines.push_back(key);
            ErrorString(std::string("Metal: Error creating pipeline state: ") + error.description + "\n" +
                        error.reason + "\n");
        }
        return nullptr;
    }
    mtl::RenderPipelineState* raw = state.Get();
    // The local reference is released when this function returns, so the map needs one of its own.
    // ReleasePipelineStates and ForgetPipelinesOf give it back. The key is expected not to be in
    // the map yet, as emplace would leave an existing entry in place.
    raw->Retain();
    const auto placed = m_Pipelines.emplace(key, raw).first;
    // The slot points at the key stored inside the map entry and replaces whatever the slot held.
    // It owns nothing, so it must be cleared before that entry is erased.
    m_PipelineSlots[PipelineSlotOf(key)] = PipelineSlot{&placed->first, raw};
    return raw;
}

mtl::DepthStencilState* GfxDeviceMetal::BuildDepthStencilState(const DepthStencilKey& key)
{
    mtl::DepthStencilDescriptor descriptor;
    // Without a depth state the test is off and nothing is written.
    const GfxDepthState depth = key.depth != nullptr ? key.depth->sourceState : GfxDepthState{};
    descriptor.depthCompareFunction = MetalCompareFunction(depth.depthFunc);
    // A state that asks for depth writes gets them only when a depth attachment is present.
    descriptor.depthWriteEnabled = depth.depthWrite != 0 && key.hasDepth != 0;
    // Needs both a stencil state and an attachment; otherwise the descriptor keeps its defaults
    // for both faces.
    if (key.stencil != nullptr && key.hasStencil != 0)
    {
        const GfxStencilState& stencil = key.stencil->sourceState;
        // Fills one face. Function 0 means the face has no stencil test, so it is reported absent
        // and its description stays at the defaults. The read and write masks are shared by both
        // faces.
        auto face = [&](uint8_t function, uint8_t pass, uint8_t fail, uint8_t depthFail, bool& present,
                        mtl::StencilDescription& out)
        {
            present = function != 0;
            if (!present)
                return;
            out.stencilCompareFunction = MetalCompareFunction(function);
            out.stencilFailureOperation = MetalStencilOperation(fail);
            out.depthFailureOperation = MetalStencilOperation(depthFail);
            out.depthStencilPassOperation = MetalStencilOperation(pass);
            out.readMask = stencil.readMask;
            out.writeMask = stencil.writeMask;
        };
        bool hasFront = false, hasBack = false;
        mtl::StencilDescription front, back;
        face(stencil.stencilFuncFront, stencil.stencilPassOpFront, stencil.stencilFailOpFront,
             stencil.stencilZFailOpFront, hasFront, front);
        face(stencil.stencilFuncBack, stencil.stencilPassOpBack, stencil.stencilFailOpBack, stencil.stencilZFailOpBack,
             hasBack, back);
        // Before iOS 8.1 the faces are exchanged under an inverted projection.
        const MetalPlatform& platform = GetMetalPlatform();
        // A platform that provides no version check is treated as 8.1 or later.
        const bool facesFollowWinding = platform.isSystemAtLeast81 == nullptr || platform.isSystemAtLeast81();
        const bool exchange = key.invertProjection != 0 && !facesFollowWinding;
        // The presence flags move together with the descriptions. With only a back test, an
        // exchange gives the descriptor a front test holding the back settings and no back test.
        descriptor.hasFrontFaceStencil = exchange ? hasBack : hasFront;
        descriptor.frontFaceStencil = exchange ? back : front;
        descriptor.hasBackFaceStencil = exchange ? hasFront : hasBack;
        descriptor.backFaceStencil = exchange ? front : back;
    }
    // Numbered by how many states are already cached: the first is DepthState_#0. The count starts
    // over after ReleasePipelineStates.
    descriptor.label = "DepthState_#" + std::to_string(m_DepthStencilStates.size());
    uikit::Ref<mtl::DepthStencilState> state = m_Device->NewDepthStencilState(descriptor);
    mtl::DepthStencilState* raw = state.Get();
    // A failure is not cached, and ApplyDepthStencilState sends no state for a null result.
    if (raw == nullptr)
        return nullptr;
    // This reference belongs to the map and is released in ReleasePipelineStates.
    raw->Retain();
    m_DepthStencilStates.emplace(key, raw);
    return raw;
}

// ---- Draws -------------------------------------------------------------------------------------

void GfxDeviceMetal::ApplyDepthStencilState()
{
    // Needs a current encoder; DrawBuffers checks for one before calling.
    m_DepthStencilDirty = false;
    DepthStencilKey key;
    FillDepthStencilKey(key);
    mtl::DepthStencilState* state = GetDepthStencilState(key);
    // Without a depth attachment the state object is not sent, though the reference value below
    // still is.
    if (key.hasDepth != 0 && state != nullptr)
        m_Encoder->SetDepthStencilState(state);
    // Metal takes an unsigned value, so a negative reference such as -1 is sent as 0 and not as a
    // huge number.
    m_Encoder->SetStencilReferenceValue(static_cast<uint32_t>(std::max(m_StencilRef, 0)));
}

void GfxDeviceMetal::ApplyRasterState()
{
    // Returns with the flag still raised, so the settings are sent at the first draw that has a
    // raster state.
    if (m_Raster == nullptr)
        return;
    m_RasterDirty = false;
    const GfxRasterState& raster = m_Raster->sourceState;
    // A forced mode of 0 is a real override that turns culling off; only -1 defers to the raster
    // state.
    const int32_t cull = m_ForcedCullMode != -1 ? m_ForcedCullMode : raster.cullMode;
    const uint32_t metalCull = MetalCullMode(cull);
    m_Encoder->SetCullMode(metalCull);
    // Culling off always winds clockwise; otherwise the three flips decide.
    const bool counterClockwise = metalCull != mtl::kCullModeNone &&
                                  ((m_OddNegativeScale == m_InvertFrontFace) == GetInvertProjectionMatrix());
    // With culling on, an odd number of flips gives counterclockwise. No flips: (false == false)
    // is true, and true == false gives clockwise. Odd negative scale alone: (true == false) is
    // false, and false == false gives counterclockwise. Adding an inverted projection to that
    // scale makes it clockwise again.
    m_Encoder->SetFrontFacingWinding(counterClockwise ? mtl::kWindingCounterClockwise : mtl::kWindingClockwise);
    m_Encoder->SetDepthBias(static_cast<float>(raster.depthBias) + m_GlobalDepthBias,
                            raster.slopeScaledDepthBias + m_GlobalSlopeDepthBias, 0.0f);
    m_Encoder->SetTriangleFillMode(m_Wireframe ? mtl::kTriangleFillModeLines : mtl::kTriangleFillModeFill);
}

void GfxDeviceMetal::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                 const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                 const VertexChannelBindings& bindings)
{
    // A null declaration also fails this cast. Calls with unusable arguments return without being
    // counted in m_SkippedDraws, unlike draws that lack a program or a pipeline.
    auto* metalDeclaration = dynamic_cast<VertexDeclarationMetal*>(declaration);
    if (metalDeclaration == nullptr || rangeCount <= 0 || ranges == nullptr || streamCount < 0 ||
        (streams == nullptr && streamCount > 0))
        return;
    // A draw needs both programs (a stage with a program but no layout has nothing to bind).
    const auto* vertex = dynamic_cast<const GpuProgramMetal*>(m_ActivePrograms[kShaderVertex]);
    const auto* fragment = dynamic_cast<const GpuProgramMetal*>(m_ActivePrograms[kShaderFragment]);
    if (vertex == nullptr || fragment == nullptr || m_ActiveParameters[kShaderVertex] == nullptr ||
        m_ActiveParameters[kShaderFragment] == nullptr)
    {
        ++m_SkippedDraws;
        return;
    }
    PipelineStateKey key;
    // The key is filled anew for each call, which is why SetBlendState needs no dirty flag.
    FillPipelineStateKey(key, *metalDeclaration, bindings, streams, streamCount);
    mtl::RenderPipelineState* pipeline = GetPipelineState(key);
    if (pipeline == nullptr)
    {
        ++m_SkippedDraws;
        return;
    }
    // Runs before the encoder is tested and before any state is compared with what was last sent.
    // If it changes the encoder or calls ForgetEncoderState, the checks below see the result.
    PrepareDrawConstants();
    if (m_Encoder == nullptr)
        return;
    // Setting the pipeline is skipped when the encoder already has it. The comparison is by
    // address, so m_LastPipeline must be cleared whenever a pipeline is released.
    if (pipeline != m_LastPipeline)
    {
        m_LastPipeline = pipeline;
        m_Encoder->SetRenderPipelineState(pipeline);
    }
    if (m_DepthStencilDirty)
        ApplyDepthStencilState();
    if (m_RasterDirty)
        ApplyRasterState();
    // Bindings forgotten by a new encoder or InvalidateState are sent again, sampler unit
    // = texture unit.
    if (m_TexturesDirty)
    {
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
            for (int unit = 0; unit < 32; ++unit)
                if (m_BoundTextures[stage][unit].IsValid())
                    BindMetalTexture(static_cast<ShaderType>(stage), unit, unit, m_BoundTextures[stage][unit]);
        m_TexturesDirty = false;
    }

    // A null result selects the non-indexed path in the loop below.
    BufferMetalImpl* indices = GetBufferMetalImpl(indexBuffer);
    const int32_t streamsBound = std::min(streamCount, 4);
    GfxDeviceStats::DrawStats& stats = m_Stats.GetWritableCounters().draws;
    // One batch for the whole call, whereas calls grows by one for each range.
    stats.batches += 1;
    for (int32_t r = 0; r < rangeCount; ++r)
    {
        const DrawBuffersRange& range = ranges[r];
        // The draw calls below take no base vertex, so it is applied by moving the buffer offsets.
        // Consecutive ranges with the same base vertex keep the bindings they have.
        if (r == 0 || range.baseVertex != ranges[r - 1].baseVertex)
            for (int32_t k = 0; k < streamsBound; ++k)
            {
                BufferMetalImpl* impl = GetBufferMetalImpl(streams[k].buffer);
                mtl::Buffer* buffer = impl != nullptr ? impl->Current() : nullptr;
                // Multiplied in 64 bits so that the range check sees the true product. Stride 32
                // with base vertex 100 gives offset 3200; with base vertex 100,000,000 it gives
                // 3,200,000,000, which is over the limit.
                const int64_t offset = static_cast<int64_t>(streams[k].stride) * range.baseVertex;
                if (buffer == nullptr || offset < 0 || offset > static_cast<int64_t>(INT32_MAX))
                    continue;
                // The record spans calls, so drawing again from the same buffer and offset sends
                // nothing. ForgetEncoderState resets it.
                if (buffer != m_BoundVertexBuffers[k] || offset != m_BoundVertexOffsets[k])
                {
                    m_BoundVertexBuffers[k] = buffer;
                    m_BoundVertexOffsets[k] = static_cast<int32_t>(offset);
                    m_Encoder->SetVertexBuffer(buffer, static_cast<size_t>(offset), static_cast<uint32_t>(k + 1));
                }
            }
        if (key.missingInput != 0)
            m_Encoder->SetVertexBuffer(m_DefaultInput, 0, kDefaultInputIndex);
        const uint32_t primitive = MetalPrimitiveType(range.topology);
        int32_t counted = range.vertexCount;
        if (indices != nullptr)
        {
            counted = range.indexCount;
            // Indices are 16-bit, and the start is a byte offset, not an index number: starting at
            // index 6 means 12.
            if (indices->Current() != nullptr && range.indexCount > 0 && range.firstIndexByte >= 0)
                m_Encoder->DrawIndexedPrimitives(primitive, static_cast<uint32_t>(range.indexCount),
                                                 mtl::kIndexTypeUInt16, indices->Current(),
                                                 static_cast<size_t>(range.firstIndexByte));
        }
        else if (range.vertexCount > 0 && range.firstVertex >= 0)
            m_Encoder->DrawPrimitives(primitive, static_cast<uint32_t>(range.firstVertex),
                                      static_cast<uint32_t>(range.vertexCount));
        const int32_t primitives = CountedPrimitives(range.topology, counted);
        stats.calls += 1;
        stats.primitives += primitives;
        stats.fifth += primitives;
        // Counts the range's vertices even when it is indexed: 6 indices over 4 vertices add 4.
        stats.vertices += range.vertexCount;
    }
}

void GfxDeviceMetal::ReleasePipelineStates()
{
    // The slots go first because they point at keys inside the map that is about to be cleared.
    std::fill(std::begin(m_PipelineSlots), std::end(m_PipelineSlots), PipelineSlot());
    for (auto& entry : m_Pipelines)
        ReleaseMetalObject(entry.second);
    m_Pipelines.clear();
    for (auto& entry : m_DepthStencilStates)
        ReleaseMetalObject(entry.second);
    m_DepthStencilStates.clear();
    // A pipeline built later could get the address of a released one and be mistaken for the one
    // already set.
    m_LastPipeline = nullptr;
}

void GfxDeviceMetal::ForgetPipelinesOf(const GpuProgram* program)
{
    // A destroyed program's address may be a new program's: its pipelines go with it.
    for (PipelineSlot& slot : m_PipelineSlots)
        if (slot.key != nullptr && (slot.key->vertexProgram == program || slot.key->fragmentProgram == program))
            slot = PipelineSlot();
    // The slots had to be cleared above, while the keys they point at still existed. Depth-stencil
    // states stay, as their keys name no program.
    for (auto it = m_Pipelines.begin(); it != m_Pipelines.end();)
    {
        if (it->first.vertexProgram == program || it->first.fragmentProgram == program)
        {
            if (m_LastPipeline == it->second)
                m_LastPipeline = nullptr;
            ReleaseMetalObject(it->second);
            // Erasing returns the next entry, so the iterator advances only in the other branch.
            it = m_Pipelines.erase(it);
        }
        else
            ++it;
    }
    // Failures go as well; otherwise a new program at the same address could match an old key and
    // its error would not be logged.
    std::erase_if(m_FailedPipelines, [&](const PipelineStateKey& key)
                  { return key.vertexProgram == program || key.fragmentProgram == program; });
}
