// The state cache, draws and the state reset of FunctionTableGLES.
#include <algorithm>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GLES/EnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/FunctionTableGLES.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/VertexChannelBindings.h"
#include "Runtime/Graphics/VertexData.h"

namespace
{
// The device's vertex-input dirty bits that an index-buffer bind sets.
constexpr uint32_t kVertexInputDirtyBits = 0x7;

// Made on first use for the vertex-array workaround; one for the process.
uint32_t s_DummyVertexArray = 0;

// Transform feedback records whole primitives of one of three kinds.
GLenum CapturePrimitive(int32_t topology)
{
    // Strips fold into the kind of their pieces, so a line strip is recorded as lines; whatever is
    // neither a line nor a point kind counts as triangles.
    switch (topology)
    {
    case kPrimitiveLines:
    case kPrimitiveLineStrip:
        return GL_LINES;
    case kPrimitivePoints:
        return GL_POINTS;
    default:
        return GL_TRIANGLES;
    }
}

const void* BufferOffset(uint64_t offset)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}
} // namespace

// Each capability has one bit in m_EnabledCaps: index 3 is the bit of value 8. The GL call is
// skipped only when the cache is valid and the bit already agrees, so calling glEnable around this
// method would leave the mask wrong. An index outside the table is ignored.
void FunctionTableGLES::Enable(GLCapability cap)
{
    if (cap < 0 || cap >= kGLCapabilityCount)
        return;
    const uint64_t bit = uint64_t(1) << cap;
    if (m_StateCacheValid && (m_EnabledCaps & bit) != 0)
        return;
    glEnable(ConstantEnumTablesGLES::GetCapability(cap));
    m_EnabledCaps |= bit;
}

void FunctionTableGLES::Disable(GLCapability cap)
{
    if (cap < 0 || cap >= kGLCapabilityCount)
        return;
    const uint64_t bit = uint64_t(1) << cap;
    // While the cache is invalid the bit is not consulted and glDisable goes out regardless;
    // ResetState relies on this after zeroing the mask.
    if (m_StateCacheValid && (m_EnabledCaps & bit) == 0)
        return;
    glDisable(ConstantEnumTablesGLES::GetCapability(cap));
    m_EnabledCaps &= ~bit;
}

// hasTessellation is stored along with the program and read by the draw methods. Binding the
// program that is already current returns early and keeps the stored flag, so the flag has to be
// the same for every bind of one program.
void FunctionTableGLES::UseProgram(uint32_t program, bool hasTessellation)
{
    if (m_StateCacheValid && m_CurrentProgram == program)
        return;
    glUseProgram(program);
    m_CurrentProgram = program;
    m_ProgramHasTessellation = hasTessellation;
}

void FunctionTableGLES::BindFramebuffer(int32_t which, uint32_t name)
{
    // Index 1 is the read binding; every other value counts as 0, the draw binding.
    which = which == 1 ? 1 : 0;
    if (m_StateCacheValid && m_BoundFramebuffer[which] == name)
        return;
    const EnumTablesGLES& tables = *m_EnumTables;
    glBindFramebuffer(tables.GetFramebufferTarget(which), name);
    m_BoundFramebuffer[which] = name;
    // Without separate read and draw targets one binding is both.
    if (tables.GetFramebufferTarget(0) == tables.GetFramebufferTarget(1))
        m_BoundFramebuffer[1 - which] = name;
}

void FunctionTableGLES::ActivateTextureUnit(int32_t unit)
{
    if (m_StateCacheValid && m_ActiveTextureUnit == unit)
        return;
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    m_ActiveTextureUnit = unit;
}

void FunctionTableGLES::BindTexture(int32_t unit, uint32_t name, int32_t dimension)
{
    // glBindTexture acts on the active unit, so the unit has to be switched first.
    ActivateTextureUnit(unit);
    BindTextureCurrentUnit(name, dimension);
}

void FunctionTableGLES::BindTextureCurrentUnit(uint32_t name, int32_t dimension)
{
    // Units past the shadowed ones are bound without caching.
    TextureUnitShadow* shadow = m_ActiveTextureUnit >= 0 && m_ActiveTextureUnit < kMaxTextureUnits
                                    ? &m_TextureUnits[m_ActiveTextureUnit]
                                    : nullptr;
    // Only the name is compared: GL fixes a texture's target at its first bind, so one texture
    // does not come back under another dimension.
    if (m_StateCacheValid && shadow != nullptr && shadow->texture == name)
        return;
    glBindTexture(m_EnumTables->GetTextureTarget(dimension), name);
    if (shadow != nullptr)
    {
        shadow->texture = name;
        shadow->dimension = dimension;
    }
}

void FunctionTableGLES::BindSampler(int32_t unit, uint32_t sampler)
{
    const bool shadowed = unit >= 0 && unit < kMaxTextureUnits;
    if (m_StateCacheValid && shadowed && m_TextureUnits[unit].sampler == sampler)
        return;
    glBindSampler(static_cast<GLuint>(unit), sampler);
    if (shadowed)
        m_TextureUnits[unit].sampler = sampler;
}

// Answers which binding point an upload uses. Off Mali the request is overridden: with copy-buffer
// support uploads go through the copy-write target, which draws do not read from, otherwise
// through the array target. On Mali the caller's index comes back unchanged and may still be out
// of range, so BindBuffer checks it afterwards.
int32_t FunctionTableGLES::GetUpdateTargetIndex(int32_t targetIndex) const
{
    const GraphicsCapsGLES& gles = Caps().gles;
    // Uploads go through one target; Mali drivers want the buffer's own.
    if (!gles.isMali)
        return gles.hasCopyBuffer ? kGLBufferCopyWrite : kGLBufferArray;
    return targetIndex;
}

void FunctionTableGLES::BindBuffer(uint32_t name, int32_t targetIndex)
{
    targetIndex = GetUpdateTargetIndex(targetIndex);
    if (targetIndex < 0 || targetIndex >= kGLBufferTargetCount)
        return;
    if (m_StateCacheValid && m_BoundBuffers[targetIndex] == name)
        return;
    glBindBuffer(m_EnumTables->GetBufferTarget(targetIndex), name);
    m_BoundBuffers[targetIndex] = name;
}

// Takes the index literally, without BindBuffer's redirection, and calls GL even when the shadow
// already says 0. A buffer bound through BindBuffer is therefore reached only under the index
// GetUpdateTargetIndex gives.
void FunctionTableGLES::UnbindBuffer(int32_t targetIndex)
{
    if (targetIndex < 0 || targetIndex >= kGLBufferTargetCount)
        return;
    glBindBuffer(m_EnumTables->GetBufferTarget(targetIndex), 0);
    m_BoundBuffers[targetIndex] = 0;
}

void FunctionTableGLES::BindElementArrayBuffer(uint32_t name)
{
    if (!m_StateCacheValid || m_BoundBuffers[kGLBufferElementArray] != name)
    {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name);
        m_BoundBuffers[kGLBufferElementArray] = name;
    }
    // The dirty bits are set even when the bind itself was skipped.
    if (m_VertexInputDirtyBits != nullptr)
        *m_VertexInputDirtyBits |= kVertexInputDirtyBits;
}

void FunctionTableGLES::BindDrawIndirectBuffer(uint32_t name)
{
    if (m_StateCacheValid && m_BoundBuffers[kGLBufferDrawIndirect] == name)
        return;
    glBindBuffer(GL_DRAW_INDIRECT_BUFFER, name);
    m_BoundBuffers[kGLBufferDrawIndirect] = name;
}

// Shared by the four indexed binding kinds, each with its own shadow array and length. A slot past
// the shadowed range still reaches GL, but is bound again on every call because nothing remembers
// it.
void FunctionTableGLES::BindIndexedBuffer(uint32_t* shadows, int32_t count, uint32_t glTarget, int32_t slot,
                                          uint32_t name)
{
    const bool shadowed = slot >= 0 && slot < count;
    if (m_StateCacheValid && shadowed && shadows[slot] == name)
        return;
    glBindBufferBase(glTarget, static_cast<GLuint>(slot), name);
    if (shadowed)
        shadows[slot] = name;
}

void FunctionTableGLES::BindUniformBuffer(int32_t slot, uint32_t name)
{
    BindIndexedBuffer(m_UniformBuffers, kMaxUniformBufferSlots, GL_UNIFORM_BUFFER, slot, name);
}

void FunctionTableGLES::BindTransformFeedbackBuffer(int32_t slot, uint32_t name)
{
    BindIndexedBuffer(m_TransformFeedbackBuffers, kMaxTransformFeedbackSlots, GL_TRANSFORM_FEEDBACK_BUFFER, slot, name);
}

void FunctionTableGLES::BindShaderStorageBuffer(int32_t slot, uint32_t name)
{
    BindIndexedBuffer(m_ShaderStorageBuffers, kMaxShaderStorageSlots, GL_SHADER_STORAGE_BUFFER, slot, name);
}

void FunctionTableGLES::BindAtomicCounterBuffer(int32_t slot, uint32_t name)
{
    BindIndexedBuffer(m_AtomicCounterBuffers, kMaxAtomicCounterSlots, GL_ATOMIC_COUNTER_BUFFER, slot, name);
}

uint32_t FunctionTableGLES::GenVertexArray()
{
    GLuint name = 0;
    glGenVertexArrays(1, &name);
    return name;
}

void FunctionTableGLES::DeleteVertexArray(uint32_t& name)
{
    if (name == 0)
        return;
    glDeleteVertexArrays(1, &name);
    // GL falls back to no vertex array when the bound one is deleted.
    if (m_BoundVertexArray == name)
        m_BoundVertexArray = 0;
    if (m_DefaultVertexArray == name)
        m_DefaultVertexArray = 0;
    name = 0;
}

void FunctionTableGLES::BindVertexArray(uint32_t name)
{
    if (m_StateCacheValid && m_BoundVertexArray == name)
        return;
    glBindVertexArray(name);
    m_BoundVertexArray = name;
}

bool FunctionTableGLES::IsVertexArray(uint32_t name)
{
    // Where the entry point was not loaded the answer is false, and ResetState then makes a fresh
    // array.
    return glIsVertexArray != nullptr && glIsVertexArray(name) == GL_TRUE;
}

// 0 turns culling off, 1 culls front faces and 2 back faces. Enable has a check of its own, so
// going from 1 to 2 sends glCullFace alone while the capability stays on.
void FunctionTableGLES::SetCullMode(int32_t mode)
{
    if (m_StateCacheValid && m_CullMode == mode)
        return;
    m_CullMode = mode;
    switch (mode)
    {
    case 0:
        Disable(kGLCapCullFace);
        break;
    case 1:
        glCullFace(GL_FRONT);
        Enable(kGLCapCullFace);
        break;
    case 2:
        glCullFace(GL_BACK);
        Enable(kGLCapCullFace);
        break;
    default:
        break;
    }
}

void FunctionTableGLES::SetPolygonMode(bool wireframe)
{
    if (!Caps().gles.hasPolygonMode || glPolygonMode == nullptr)
        return;
    if (m_StateCacheValid && m_Wireframe == wireframe)
        return;
    m_Wireframe = wireframe;
    if (wireframe)
    {
        Enable(kGLCapPolygonOffsetLine);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    }
    else
    {
        Disable(kGLCapPolygonOffsetLine);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    }
}

void FunctionTableGLES::SetPatchVertices(int32_t count)
{
    if (m_StateCacheValid && m_PatchVertices == count)
        return;
    // Returning before the shadow is written keeps m_PatchVertices to what GL was really told.
    if (glPatchParameteri == nullptr)
        return;
    glPatchParameteri(GL_PATCH_VERTICES, count);
    m_PatchVertices = count;
}

void FunctionTableGLES::SetStencilState(const GfxStencilState* desc, int32_t reference)
{
    // Descriptors are compared by address, not content: the same pointer with the same reference
    // is skipped. A descriptor must therefore stay alive and unchanged while it is in use here;
    // new values need a new object. The reference is compared too, because it is part of the
    // stencil function calls below.
    if (desc == nullptr || (m_StateCacheValid && desc == m_StencilState && reference == m_StencilReference))
        return;
    m_StencilState = desc;
    m_StencilReference = reference;
    const StencilStateGLES state = EnumTablesGLES::TranslateStencilState(*desc);
    if (state.enable)
        Enable(kGLCapStencilTest);
    else
        Disable(kGLCapStencilTest);
    // Every OpenGL ES level has separate front and back stencil state.
    glStencilFuncSeparate(GL_FRONT, state.frontFunc, reference, state.readMask);
    glStencilOpSeparate(GL_FRONT, state.frontFail, state.frontDepthFail, state.frontPass);
    glStencilFuncSeparate(GL_BACK, state.backFunc, reference, state.readMask);
    glStencilOpSeparate(GL_BACK, state.backFail, state.backDepthFail, state.backPass);
    glStencilMask(state.writeMask);
}

void FunctionTableGLES::DrawArrays(int32_t topology, int32_t first, int32_t count, int32_t instances)
{
    // With a tessellating program GL accepts only GL_PATCHES, so the requested topology is
    // ignored.
    const GLenum mode = m_ProgramHasTessellation ? GL_PATCHES : ConstantEnumTablesGLES::GetTopology(topology);
    // One instance takes the plain call. Without instancing support a request for 4 instances also
    // draws once.
    if (instances > 1 && Caps().hasInstancing)
        glDrawArraysInstanced(mode, first, count, instances);
    else
        glDrawArrays(mode, first, count);
}

// Indices are 16-bit and come from the bound element array buffer; indexOffset counts bytes, so
// starting at index 6 means offset 12. The base vertex is added to each index after it is read:
// index 5 with base 100 fetches vertex 105. A base of 0 takes the plain calls, which give the same
// result.
void FunctionTableGLES::DrawElements(int32_t topology, uint32_t indexOffset, int32_t count, int32_t baseVertex,
                                     int32_t instances)
{
    const GLenum mode = m_ProgramHasTessellation ? GL_PATCHES : ConstantEnumTablesGLES::GetTopology(topology);
    const void* offset = BufferOffset(indexOffset);
    const bool instanced = instances > 1 && Caps().hasInstancing;
    if (baseVertex != 0 && Caps().gles.hasDrawBaseVertex)
    {
        if (instanced)
            glDrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, offset, instances, baseVertex);
        else
            glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, offset, baseVertex);
        return;
    }
    // Without base-vertex support the base vertex is not applied.
    if (instanced)
        glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, offset, instances);
    else
        glDrawElements(mode, count, GL_UNSIGNED_SHORT, offset);
}

// The program and its transform feedback buffers have to be bound beforehand, since GL refuses to
// begin capture without them. Vertices 0 to count - 1 are drawn as a single instance.
void FunctionTableGLES::DrawCapture(int32_t topology, int32_t count)
{
    glBeginTransformFeedback(CapturePrimitive(topology));
    DrawArrays(topology, 0, count, 1);
    glEndTransformFeedback();
}

void FunctionTableGLES::DrawArraysIndirect(int32_t topology, uint32_t offset)
{
    const GLenum mode = m_ProgramHasTessellation ? GL_PATCHES : ConstantEnumTablesGLES::GetTopology(topology);
    glDrawArraysIndirect(mode, BufferOffset(offset));
}

// glMask is made of GL's own buffer bits, and only the clear values of the chosen buffers are
// sent. glClear obeys the write masks and the scissor test, so after ResetState, which turns depth
// writes off, a depth clear changes nothing until the depth mask is on again.
void FunctionTableGLES::Clear(uint32_t glMask, const ColorRGBAf& color, float depth, int32_t stencil)
{
    if (glMask == 0)
        return;
    if (glMask & GL_COLOR_BUFFER_BIT)
        glClearColor(color.r, color.g, color.b, color.a);
    if (glMask & GL_DEPTH_BUFFER_BIT)
    {
        if (Caps().gles.hasClearDepthf)
            glClearDepthf(depth);
        else if (glClearDepth != nullptr)
            glClearDepth(depth);
    }
    if (glMask & GL_STENCIL_BUFFER_BIT)
        glClearStencil(stencil);
    glClear(glMask);
}

// Enables the array if needed, then describes where its data lies. Kind 0 converts values to float
// as they are, 1 normalises integers (an unsigned byte of 255 becomes 1.0), and 2 passes integers
// through unconverted. Attributes from 32 up are ignored because the enabled mask has 32 bits.
void FunctionTableGLES::EnableVertexAttrib(int32_t attrib, uint32_t buffer, int32_t kind, int32_t componentCount,
                                           int32_t componentType, int32_t stride, uint64_t offset)
{
    if (attrib < 0 || attrib >= 32)
        return;
    const uint32_t bit = 1u << attrib;
    if (!m_StateCacheValid || (m_EnabledVertexAttribs & bit) == 0)
    {
        glEnableVertexAttribArray(static_cast<GLuint>(attrib));
        m_EnabledVertexAttribs |= bit;
    }
    // Kind, count and type are packed into one word beside offset, stride and buffer; comparing
    // this record with the stored one decides whether the pointer is sent again.
    const VertexAttribRecordGLES record = {
        offset, stride, buffer,
        ConstantEnumTablesGLES::GetVertexAttribKindBits(kind) | ConstantEnumTablesGLES::GetVertexAttribCountBits(componentCount) |
            ConstantEnumTablesGLES::GetVertexAttribTypeBits(componentType)};
    if (attrib < kMaxVertexAttribs)
    {
        if (m_StateCacheValid && m_VertexAttribs[attrib] == record)
            return;
        m_VertexAttribs[attrib] = record;
    }
    // glVertexAttribPointer stores whatever buffer is bound to GL_ARRAY_BUFFER at that moment, so
    // the buffer has to be bound first. The shadow is shared with BindBuffer, which can use the
    // same target for uploads where copy buffers are missing.
    if (!m_StateCacheValid || m_BoundBuffers[kGLBufferArray] != buffer)
    {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        m_BoundBuffers[kGLBufferArray] = buffer;
    }
    const GLenum glType = m_EnumTables->GetVertexType(componentType);
    if (kind == 2)
        glVertexAttribIPointer(static_cast<GLuint>(attrib), componentCount, glType, stride, BufferOffset(offset));
    else
        glVertexAttribPointer(static_cast<GLuint>(attrib), componentCount, glType, kind == 1 ? GL_TRUE : GL_FALSE,
                              stride, BufferOffset(offset));
}

void FunctionTableGLES::DisableVertexAttrib(int32_t attrib)
{
    if (attrib < 0 || attrib >= 32)
        return;
    const uint32_t bit = 1u << attrib;
    if (m_StateCacheValid && (m_EnabledVertexAttribs & bit) == 0)
        return;
    glDisableVertexAttribArray(static_cast<GLuint>(attrib));
    m_EnabledVertexAttribs &= ~bit;
}

// Walks the bound vertex components, resolves each to a channel, then a stream, then an attribute,
// and hands it to EnableVertexAttrib. Components without a usable channel, stream or buffer are
// skipped. At the end unused attributes from 1 up are disabled, so arrays left from the previous
// draw are not read.
void FunctionTableGLES::SetupVertexAttributes(const VertexChannelBindings& bindings, const ChannelInfo* declaration,
                                              const VertexStreamGLES* streams, int32_t firstVertex,
                                              int32_t streamCount, int32_t defaultVertexCount,
                                              const DefaultVertexStreamGLES& defaultStream)
{
    const GraphicsCapsGLES& gles = Caps().gles;
    if (gles.useDummyVertexArray)
    {
        if (s_DummyVertexArray == 0)
            glGenVertexArrays(1, &s_DummyVertexArray);
        glBindVertexArray(s_DummyVertexArray);
        glBindVertexArray(0);
    }

    const int32_t attribCount = gles.maxVertexAttribs;
    uint32_t used = 0;
    for (int32_t component = 0; component < kVertexCompCount; ++component)
    {
        if ((bindings.boundComponents & (1u << component)) == 0)
            continue;
        const int32_t channel = bindings.channels[component];
        if (channel < 0 || channel >= kShaderChannelCount)
            continue;
        const ChannelInfo& info = declaration[channel];
        // Streams below streamCount belong to the caller, the one equal to it is the default
        // stream, and larger ones are passed over: with 2 streams, 0 and 1 are read from the
        // array, 2 asks defaultStream and 3 is skipped. A channel of dimension 0 has no data to
        // bind.
        if (info.dimension == 0 || info.stream > streamCount)
            continue;
        VertexStreamGLES stream;
        if (info.stream == streamCount)
        {
            // The extra stream is the device's default vertex data.
            if (defaultVertexCount == 0 || defaultStream.get == nullptr)
                continue;
            const int32_t kind = channel == kVertexChannelNormal || channel == kVertexChannelTangent ? 1 : 0;
            stream = defaultStream.get(defaultStream.user, kind, defaultVertexCount);
        }
        else
        {
            stream = streams[info.stream];
        }
        if (stream.buffer == 0)
            continue;

        const int32_t componentCount = info.format == kVertexFormatColor ? 4 : info.dimension;
        // The first vertex goes into the byte offset: stride 32, first vertex 10 and channel
        // offset 12 give 332. The product is computed in 64 bits, so it does not overflow for
        // large vertex buffers.
        const uint64_t offset = static_cast<uint64_t>(static_cast<int64_t>(stream.stride) * firstVertex) + info.offset;
        int32_t attrib = 0;
        int32_t kind = 0;
        if (component == kVertexCompVertex)
        {
            attrib = 0;
        }
        else if (component == kVertexCompColor)
        {
            attrib = 1;
            kind = 1;
        }
        else if (component == kVertexCompNormal)
        {
            attrib = 2;
        }
        else if (component == kVertexCompTexCoord)
        {
            PrintConsole("Warning: unspecified texcoord bound\n");
            continue;
        }
        else if (component < kVertexCompAttrib0)
        {
            attrib = component - 1;
        }
        else
        {
            // Generic components map straight on: kVertexCompAttrib0 + 5 becomes attribute 5, with
            // integer data normalised.
            attrib = component - kVertexCompAttrib0;
            kind = 1;
        }
        // Comes after the component cases so that it overrides their normalisation: 32-bit
        // unsigned values reach the shader as integers.
        if (info.format == kVertexFormatUInt32)
            kind = 2;
        if (attrib >= attribCount)
        {
            PrintConsole("Warning: Exceeds maximum vertex attributes.\n");
            continue;
        }
        EnableVertexAttrib(attrib, stream.buffer, kind, componentCount, info.format, stream.stride, offset);
        used |= 1u << attrib;
    }
    // Attribute 0 stays enabled.
    for (int32_t attrib = 1; attrib < attribCount; ++attrib)
    {
        if ((used & (1u << attrib)) == 0)
            DisableVertexAttrib(attrib);
    }
}

// Brings GL and the shadows to one known state. The cache is marked invalid first, so the cached
// setters called from here really reach GL, and valid only at the end, once the shadows can be
// relied on again. A step that calls GL directly has to write or invalidate the matching shadow
// itself, or a later setter would skip a call that is needed.
void FunctionTableGLES::ResetState(ContextDefaultsGLES& context)
{
    const GraphicsCaps& caps = Caps();
    const GraphicsCapsGLES& gles = caps.gles;
    const bool desktop = m_Level >= 6 && m_Level <= 13;

    // 1. Nothing the shadows say holds any more.
    RecordCurrentContext();
    m_StateCacheValid = false;
    // Saved before the mask is zeroed; the loop further down needs it to find capabilities that
    // the reset does not handle by name.
    const uint64_t enabledBeforeReset = m_EnabledCaps;
    m_EnabledCaps = 0;
    // Step 3 overwrites the stencil state directly. If the old descriptor were still remembered,
    // the next SetStencilState with it could be skipped.
    m_StencilState = nullptr;

    // 2. Capabilities.
    Disable(kGLCapDepthTest);
    Disable(kGLCapBlend);
    Disable(kGLCapStencilTest);
    Disable(kGLCapPolygonOffsetFill);
    Disable(kGLCapScissorTest);
    if (gles.hasSRGBWriteControl)
        Disable(kGLCapFramebufferSRGB);
    Enable(kGLCapDither);
    if (desktop && gles.maxAASamples > 1)
        Enable(kGLCapMultisample);
    if (gles.hasSeamlessCubeMapSwitch)
        Enable(kGLCapTextureCubeMapSeamless);
    // The mask now says every other capability is off; those the cache had switched on
    // (alpha to coverage, say) are switched off, or a later Disable would be skipped while
    // GL keeps them on. Debug output stays as it was installed.
    constexpr uint64_t kSetByReset =
        (uint64_t(1) << kGLCapDepthTest) | (uint64_t(1) << kGLCapBlend) | (uint64_t(1) << kGLCapStencilTest) |
        (uint64_t(1) << kGLCapPolygonOffsetFill) | (uint64_t(1) << kGLCapScissorTest) |
        (uint64_t(1) << kGLCapFramebufferSRGB) | (uint64_t(1) << kGLCapDither) | (uint64_t(1) << kGLCapMultisample) |
        (uint64_t(1) << kGLCapTextureCubeMapSeamless) | (uint64_t(1) << kGLCapCullFace) |
        (uint64_t(1) << kGLCapPolygonOffsetLine) | (uint64_t(1) << kGLCapDebugOutput) |
        (uint64_t(1) << kGLCapDebugOutputSynchronous);
    for (int32_t cap = 0; cap < kGLCapabilityCount; ++cap)
    {
        if ((enabledBeforeReset & ~kSetByReset) >> cap & 1)
            Disable(static_cast<GLCapability>(cap));
    }

    // 3. Depth, colour, blend and stencil state.
    glDepthFunc(GL_NEVER);
    // Depth writes stay off, and with GL_NEVER an enabled depth test passes nothing, until a depth
    // state is set.
    glDepthMask(GL_FALSE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    for (GLenum face : {GLenum(GL_FRONT), GLenum(GL_BACK)})
    {
        glStencilFuncSeparate(face, GL_ALWAYS, 0, 0xFF);
        glStencilOpSeparate(face, GL_KEEP, GL_KEEP, GL_KEEP);
    }
    glStencilMask(0xFF);

    // 4. Rasterisation.
    SetCullMode(2);
    glFrontFace(GL_CW);
    if (gles.hasPolygonMode)
        SetPolygonMode(false);

    // 5. Samplers.
    const int32_t textureUnits = std::min(caps.maxTextureUnits, static_cast<int32_t>(kMaxTextureUnits));
    for (TextureUnitShadow& unit : m_TextureUnits)
        unit.sampler = kUnknownBinding;
    if (gles.hasSamplerObjects)
    {
        for (int32_t i = 0; i < textureUnits; ++i)
            glBindSampler(static_cast<GLuint>(i), 0);
    }

    // 6. The glBindBuffer workaround forgets its array buffer.
    ForgetBindBufferWorkaroundArrayBuffer();

    // 7. Buffers.
    for (uint32_t& binding : m_BoundBuffers)
        binding = kUnknownBinding;
    auto unbindGeneric = [this](int32_t targetIndex) {
        glBindBuffer(m_EnumTables->GetBufferTarget(targetIndex), 0);
        m_BoundBuffers[targetIndex] = 0;
    };
    unbindGeneric(kGLBufferArray);
    unbindGeneric(kGLBufferElementArray);
    if (gles.hasQueryBufferObject)
        unbindGeneric(kGLBufferQuery);
    if (gles.hasIndirectParameters)
        unbindGeneric(kGLBufferParameter);
    if (gles.hasDrawIndirect)
        unbindGeneric(kGLBufferDrawIndirect);
    if (gles.hasCopyBuffer)
    {
        unbindGeneric(kGLBufferCopyRead);
        unbindGeneric(kGLBufferCopyWrite);
    }
    auto unbindIndexed = [this](uint32_t* shadows, int32_t capsCount, int32_t maxCount, GLenum target) {
        const int32_t count = std::min(capsCount, maxCount);
        for (int32_t i = 0; i < count; ++i)
            glBindBufferBase(target, static_cast<GLuint>(i), 0);
        // The shadows become unknown although GL now holds 0 in the slots just cleared, so the
        // next bind of each slot reaches GL. That includes slots between count and maxCount, which
        // were not cleared.
        for (int32_t i = 0; i < maxCount; ++i)
            shadows[i] = kUnknownBinding;
    };
    if (gles.hasUniformBuffers)
        unbindIndexed(m_UniformBuffers, gles.maxUniformBufferBindings, kMaxUniformBufferSlots, GL_UNIFORM_BUFFER);
    unbindIndexed(m_TransformFeedbackBuffers, gles.maxTransformFeedbackBuffers, kMaxTransformFeedbackSlots,
                  GL_TRANSFORM_FEEDBACK_BUFFER);
    if (caps.hasComputeShaders)
    {
        unbindIndexed(m_ShaderStorageBuffers, gles.maxShaderStorageBufferBindings, kMaxShaderStorageSlots,
                      GL_SHADER_STORAGE_BUFFER);
        unbindIndexed(m_AtomicCounterBuffers, gles.maxAtomicCounterBufferBindings, kMaxAtomicCounterSlots,
                      GL_ATOMIC_COUNTER_BUFFER);
        unbindGeneric(kGLBufferDispatchIndirect);
    }

    // 8. Program.
    m_CurrentProgram = 0;
    m_ProgramHasTessellation = false;
    glUseProgram(0);

    // 9. Textures, from the last unit down so that unit 0 ends active.
    m_ActiveTextureUnit = -1;
    for (int32_t unit = textureUnits - 1; unit >= 0; --unit)
    {
        m_TextureUnits[unit].texture = 0;
        BindTexture(unit, 0, kTexDim2D);
    }

    // 10. Pixel transfer.
    if (m_Level != 1)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // An alignment of 1 means rows follow each other without padding: a row of 3 RGB byte pixels
    // takes 9 bytes, where GL's default alignment of 4 would expect 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // 11. Framebuffers: the context's own for drawing, none for reading. Where one
    // binding serves both, binding "none for reading" would take the context's
    // framebuffer away from drawing, so it is left at the context's.
    m_BoundFramebuffer[0] = m_BoundFramebuffer[1] = kUnknownBinding;
    // With a single framebuffer target this call fills both shadows; with two, the read side stays
    // unknown until the next bind.
    BindFramebuffer(0, context.defaultFramebuffer);
    if (m_EnumTables->GetFramebufferTarget(0) != m_EnumTables->GetFramebufferTarget(1))
        BindFramebuffer(1, 0);

    // 12. The context's vertex array.
    if (gles.hasVertexArrayObject)
    {
        // The context's array is reused while GL still knows it. A stale or missing name is
        // replaced and written back into context, so the next reset finds it.
        if (context.vertexArray == 0 || !IsVertexArray(context.vertexArray))
            context.vertexArray = GenVertexArray();
        m_DefaultVertexArray = context.vertexArray;
        m_BoundVertexArray = kUnknownBinding;
        BindVertexArray(m_DefaultVertexArray);
    }
    else
    {
        m_DefaultVertexArray = context.vertexArray;
    }

    // 13. Vertex attributes.
    for (int32_t attrib = 0; attrib < gles.maxVertexAttribs; ++attrib)
        glDisableVertexAttribArray(static_cast<GLuint>(attrib));
    // The loop above acts on the vertex array bound in step 12, so that step has to come first.
    // The mask and the records are then cleared to match.
    m_EnabledVertexAttribs = 0;
    std::memset(m_VertexAttribs, 0, sizeof(m_VertexAttribs));

    // 14.
    m_StateCacheValid = true;
}
