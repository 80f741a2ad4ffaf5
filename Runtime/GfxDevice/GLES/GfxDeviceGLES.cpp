/*
 * Implements the engine's graphics device on OpenGL ES and desktop GL. State descriptors become
 * shared, cached state objects, and applying one sends GL the differences from the object applied
 * before it. Init makes a context current, loads the function table, builds the context table and
 * then resets everything; the destructor frees GL objects first and the table last. m_State
 * mirrors what GL holds, so code that changes GL behind it must be followed by ResetDeviceState or
 * InvalidateState. A pass selects its program through SetShadersThreadable, and property sheets
 * applied later are written for that program's layout.
 */
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/GfxDevice/GLES/ConstantEnumTablesGLES.h"
#include "Runtime/GfxDevice/GLES/DebugOutputGLES.h"
#include "Runtime/GfxDevice/GLES/GLESHeaders.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GLES/SurfaceStorageGLES.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"

// The string argument is " ES " or a single space, so the line reads for example "OpenGL ES 3.1"
// or "OpenGL 4.5".
const char* const kCreatingDeviceMessageGLES = "OPENGL LOG: Creating OpenGL%s%d.%d graphics device\n";

namespace
{
// Points into the device that last got past Init's context check and owns nothing; the destructor
// clears it only while it still points at its own state.
GLESDeviceState* s_DeviceState = nullptr;
int32_t s_CurrentLevel = 0;

template <size_t N, class Desc>
std::array<uint8_t, N> KeyOf(const Desc& desc)
{
    static_assert(sizeof(Desc) == N, "state keys are the descriptor's bytes");
    std::array<uint8_t, N> key;
    std::memcpy(key.data(), &desc, N);
    return key;
}

// With an additive equation, source * 1 + destination * 0 is just the source, so these factors
// allow GL_BLEND to be switched off.
bool IsBlendOff(const BlendStateGLES& gl)
{
    return gl.srcColor == GL_ONE && gl.dstColor == GL_ZERO && gl.srcAlpha == GL_ONE && gl.dstAlpha == GL_ZERO;
}

// Falls back to the process-wide platform while there is no function table, as when thread
// ownership is taken before Init.
const PlatformGLES& Platform(const FunctionTableGLES* functions)
{
    return functions != nullptr ? functions->GetPlatform() : GetPlatformGLES();
}

// The platform's own query wins when it has one; otherwise the default query is asked.
bool IsContextCurrent(const PlatformGLES& platform)
{
    return (platform.currentContext != nullptr ? platform.currentContext() : DefaultCurrentContextGLES()) != nullptr;
}
} // namespace

// Null until an Init has found a current context, and again after that device is destroyed.
GLESDeviceState* GetCurrentDeviceStateGLES()
{
    return s_DeviceState;
}

// ---- Creation and lifetime ---------------------------------------------------------------------

GfxDeviceGLES* CreateGfxDeviceGLES(int32_t renderer)
{
    // Stays 0 for a renderer that none of the branches knows, and Init then leaves the renderer
    // unset.
    int32_t level = 0;
    if (renderer == kGfxRendererOpenGLES20)
        level = 1;
    else if (renderer == kGfxRendererOpenGLCore)
        level = 13;
    else if (renderer == kGfxRendererOpenGLES3x)
    {
        // API values 2 to 5 map to levels 1 to 4, so 3 gives 2 and 5 gives 4. Anything else, such
        // as 0 or 6, takes level 4.
        const int32_t api = QuerySelectedRenderingAPI();
        level = api >= 2 && api <= 5 ? api - 1 : 4;
    }
    GfxDeviceGLES* device = TALVO_NEW(GfxDeviceGLES, kMemGfxDevice)();
    if (device == nullptr)
        return nullptr;
    // A device whose Init failed is destroyed here, so the caller gets either a ready device or
    // null.
    if (!device->Init(level))
    {
        TALVO_DELETE(device, kMemGfxDevice);
        return nullptr;
    }
    return device;
}

// Unlike CreateGfxDeviceGLES this returns a device that is only constructed: the caller still has
// to run Init, and until then m_Functions is null.
GfxThreadableDevice* NewGfxDeviceGLES()
{
    return TALVO_NEW(GfxDeviceGLES, kMemGfxDevice)();
}

FramebufferManagerGLES& GetActiveFramebufferStateGLES(GfxDeviceGLES& device)
{
    return device.GetActiveFramebufferState();
}

GfxDeviceGLES::GfxDeviceGLES()
    : m_Functions(nullptr), m_Contexts(nullptr), m_UniformBuffers(*BufferPoolGLES::Get())
{
    for (GLESDeviceState::TextureUnit& unit : m_State.textureUnits)
        unit = {-1, GLESDeviceState::kSamplerModeNone, 0};
}

// GL objects are deleted through m_Functions, so the table has to outlive every release below, and
// the context has to be current before the first one.
GfxDeviceGLES::~GfxDeviceGLES()
{
    if (m_Functions == nullptr)
    {
        // Init never ran far enough to make GL objects.
        if (s_DeviceState == &m_State)
            s_DeviceState = nullptr;
        return;
    }
    const PlatformGLES& platform = m_Functions->GetPlatform();
    // Only a device that finished Init sent event 0, so only such a device sends the matching
    // event 1.
    if (m_Initialized)
    {
        if (platform.makeContextCurrent != nullptr)
            platform.makeContextCurrent();
        if (platform.sendDeviceEvent != nullptr)
            platform.sendDeviceEvent(1, GetRenderer());
    }
    // Code outside the device reaches GL through the process-wide pointer, which must name this
    // device's table while its objects are released.
    SetCurrentFunctionTableGLES(m_Functions);
    ReleaseSkinningPrograms();
    ReleaseComputeBuffers();
    // The base's immediate buffers go through this device's DeleteBuffer while it exists.
    ReleaseDeviceResources();
    DestroyDynamicVBO();
    // The uniform buffers were constructed on the shared pool, so they are emptied before the pool
    // is destroyed.
    m_UniformBuffers.Clear();
    BufferPoolGLES::Destroy();
    m_VertexDeclarations.Clear();
    if (GetGraphicsCaps().gles.hasSamplerObjects)
    {
        // Shared samplers are made on first use in BindTexture; 0 marks a kind that was never
        // asked for.
        for (uint32_t& sampler : m_State.sharedSamplers)
        {
            if (sampler != 0)
                m_Functions->DeleteSampler(sampler);
        }
    }
    ReleaseDisplaySurfaces();
    ClearSparseTextures();
    EraseAllTextureRecordsGLES();
    // The context table holds references to the function table and to this device, so it goes
    // before either.
    delete m_Contexts;
    m_Contexts = nullptr;
    if (platform.releaseDisplayObjects != nullptr)
        platform.releaseDisplayObjects();
    if (s_DeviceState == &m_State)
        s_DeviceState = nullptr;
    TALVO_DELETE(m_Functions, kMemGfxDevice);
    m_Functions = nullptr;
}

// Answers false when no context is current or the version string can't be read. Steps depend on
// each other: context, entry points, capabilities, default states, then the first reset.
bool GfxDeviceGLES::Init(int32_t level)
{
    s_CurrentLevel = level;
    // A device without a context would issue every GL call into nothing: refuse to start.
    const PlatformGLES& platform = GetPlatformGLES();
    // The hook is passed 2 for level 1 and 3 for every other level. Without a hook the host must
    // already have made a context current.
    const bool contextExists = platform.makeMainDisplayContextCurrent != nullptr
                                   ? platform.makeMainDisplayContextCurrent(level == 1 ? 2 : 3)
                                   : IsContextCurrent(platform);
    // Success reported by the hook is not enough: a context must really be current on this thread
    // before any GL call.
    if (!contextExists || !IsContextCurrent(platform))
    {
        ErrorString("OPENGL ERROR: GfxDeviceGLES::Init - no OpenGL ES context could be made current");
        return false;
    }
    s_DeviceState = &m_State;
    // Level 1 is ES 2.0, 2 to 4 are ES 3.x and 6 to 13 desktop GL; for 0 and 5 the renderer stays
    // as it was.
    if (level == 1)
        SetRenderer(kGfxRendererOpenGLES20);
    else if (level >= 2 && level <= 4)
        SetRenderer(kGfxRendererOpenGLES3x);
    else if (level >= 6 && level <= 13)
        SetRenderer(kGfxRendererOpenGLCore);

    m_Functions = TALVO_NEW(FunctionTableGLES, kMemGfxDevice)(platform);
    // The slots are null until Load, and the version check below needs glGetString before the full
    // Init runs detection.
    m_Functions->Load(level);
    const char* version = m_Functions->glGetString != nullptr
                              ? reinterpret_cast<const char*>(m_Functions->glGetString(GL_VERSION))
                              : nullptr;
    // An unreadable version stops the start here, before capability detection builds on it.
    if (version == nullptr || version[0] == '\0')
    {
        ErrorString("OPENGL ERROR: GfxDeviceGLES::Init - the OpenGL ES version could not be read");
        return false;
    }
    m_Contexts = new ContextTableGLES(*m_Functions, *this);
    // Keeps the level that detection settled on, which can differ from the one requested.
    m_Level = m_Functions->Init(level);
    // From here on, binding an index buffer through the table marks this device's vertex input
    // dirty.
    m_Functions->SetVertexInputDirtyBits(&m_VertexInputDirty);
    m_State.functions = m_Functions;

    // Must come before SetActiveContext, whose reset takes defaultDepthState as the state GL
    // holds.
    InitDeviceState();
    SetActiveContext(reinterpret_cast<void*>(ContextTableGLES::kMainContext));

    const GraphicsCaps& caps = GetGraphicsCaps();
    if (caps.gles.enableDebugOutput)
        m_Functions->GetDebugOutput().Insert("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    PrintConsole(kCreatingDeviceMessageGLES, m_Level >= 1 && m_Level <= 4 ? " ES " : " ", caps.gles.glMajorVersion,
                 caps.gles.glMinorVersion);

    // SetActiveContext has already reset the state objects; this adds what it leaves out, such as
    // the front face and the forgotten program.
    InvalidateState();
    m_DeviceInitialized = true;
    m_Initialized = true;
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    // No counter is in the shared buffer yet; it is made when a counter first needs a slot.
    m_State.atomicCounterBuffer = nullptr;
    for (ComputeBufferGLES*& slot : m_State.atomicCounterSlots)
        slot = nullptr;
    // Sent last, so whoever handles the event meets a fully initialised device.
    if (platform.sendDeviceEvent != nullptr)
        platform.sendDeviceEvent(0, GetRenderer());
    return true;
}

void GfxDeviceGLES::InitDeviceState()
{
    m_State.defaultDepthState = FindOrCreateDepthState(GfxDepthState());
    // Write mask 0 with factors one and zero: the single state that SetBlendState puts in place of
    // states that write no colour.
    GfxBlendState noColor;
    noColor.renderTargetWriteMask = 0;
    noColor.srcBlend = 1;
    noColor.dstBlend = 0;
    noColor.srcBlendAlpha = 1;
    noColor.dstBlendAlpha = 0;
    m_State.noColorBlendState = FindOrCreateBlendState(noColor);
    for (uint32_t& sampler : m_State.sharedSamplers)
        sampler = 0;
    for (uint64_t& time : m_State.barrierTimes)
        time = 0;
    // Starts one above the barrier times, so a time of 0 lies before the first tick.
    m_State.barrierClock = 1;
    m_State.pendingBarriers = 0;
    m_State.barrierFlushMask = GLESDeviceState::kDrawBarrierMask;
    for (int i = 0; i < GLESDeviceState::kRandomWriteTargets; ++i)
    {
        m_State.randomWriteTextures[i] = TextureID();
        m_State.randomWriteBuffers[i] = 0;
    }
    // -1 means no random-write target is set, since 0 is already a valid index.
    m_State.randomWriteHighest = -1;
}

// Wraps the GL objects the platform presents from in render surfaces and makes them the back
// buffer. Does nothing when the platform has no such hook or the hook answers false.
void GfxDeviceGLES::AdoptDisplayFramebuffer()
{
    const PlatformGLES& platform = m_Functions->GetPlatform();
    DisplayFramebufferGLES display;
    if (platform.getDisplayFramebuffer == nullptr || !platform.getDisplayFramebuffer(display))
        return;
    RenderSurfaceBase desc{};
    desc.width = display.width;
    desc.height = display.height;
    desc.depth = 1;
    desc.samples = 1;
    desc.backBuffer = 1;
    // The surface from an earlier adoption is handed in and replaced by the result, so calling
    // this again on a later context switch is expected.
    m_DisplayColor = CreateSurfaceFromGLObjects(
        *this, *m_Functions, m_DisplayColor, true, kTexDim2D, TextureID(), display.colorRenderbuffer,
        EnumTablesGLES::GetFormatIndexFromInternalFormat(display.colorInternalFormat), 0, desc);
    // A display without a depth renderbuffer still gets a depth surface, flagged as never used,
    // because BeginFrame writes the depth surface's load action without a null check.
    m_DisplayDepth = CreateSurfaceFromGLObjects(*this, *m_Functions, m_DisplayDepth, false, kTexDim2D, TextureID(),
                                                display.depthRenderbuffer,
                                                EnumTablesGLES::GetFormatIndexFromInternalFormat(GL_DEPTH24_STENCIL8),
                                                display.depthRenderbuffer != 0 ? 0 : kSurfaceCreateNeverUsed, desc);
    m_DisplayFramebuffer = display.framebuffer;
    // Both the framebuffer manager and the base device keep the back-buffer surfaces, so both are
    // told.
    GetActiveFramebufferState().SetBackBuffer(m_DisplayColor, m_DisplayDepth, m_DisplayFramebuffer);
    GfxDevice::SetBackBufferColorDepthSurface(m_DisplayColor, m_DisplayDepth);
    // The context's reset binds its default framebuffer, which is now the display's.
    m_Functions->BindFramebuffer(0, m_DisplayFramebuffer);
}

void GfxDeviceGLES::ReleaseDisplaySurfaces()
{
    if (m_DisplayColor != nullptr)
        DeallocRenderSurface(m_DisplayColor);
    if (m_DisplayDepth != nullptr)
        DeallocRenderSurface(m_DisplayDepth);
    // Cleared so that a second call releases nothing.
    m_DisplayColor = m_DisplayDepth = nullptr;
    // The list holds references to the two members, so assigning null in the loop clears the
    // members themselves and not copies.
    for (RenderSurfaceBase*& surface : {std::ref(m_BackBufferColor), std::ref(m_BackBufferDepth)})
    {
        if (surface != nullptr)
            DeallocRenderSurface(surface);
        surface = nullptr;
    }
}

// ---- State objects ----------------------------------------------------------------------------

const DeviceDepthStateGLES* GfxDeviceGLES::FindOrCreateDepthState(const GfxDepthState& desc)
{
    // Equal descriptors give the same entry, which lets the Apply functions compare addresses
    // instead of fields. Those addresses are kept in m_State, so the container must never move its
    // elements.
    auto [it, inserted] = m_State.depthStates.try_emplace(KeyOf<sizeof(GfxDepthState)>(desc));
    if (inserted)
    {
        it->second.sourceState = desc;
        // The GL compare function is translated once, when the entry is made, and not on each
        // change of state.
        it->second.glFunction = static_cast<uint16_t>(ConstantEnumTablesGLES::GetCompareFunction(desc.depthFunc));
    }
    return &it->second;
}

const DeviceStencilStateGLES* GfxDeviceGLES::FindOrCreateStencilState(const GfxStencilState& desc)
{
    // The function table also compares stencil descriptors by address, so the descriptor inside
    // the entry must stay where it is.
    auto [it, inserted] = m_State.stencilStates.try_emplace(KeyOf<sizeof(GfxStencilState)>(desc));
    if (inserted)
    {
        it->second.sourceState = desc;
        it->second.gl = EnumTablesGLES::TranslateStencilState(desc);
    }
    return &it->second;
}

const DeviceBlendStateGLES* GfxDeviceGLES::FindOrCreateBlendState(const GfxBlendState& desc)
{
    // Works as for depth states; the stored GL form also carries the requirement bits that
    // ApplyBlendState checks against the capabilities.
    auto [it, inserted] = m_State.blendStates.try_emplace(KeyOf<sizeof(GfxBlendState)>(desc));
    if (inserted)
    {
        it->second.sourceState = desc;
        it->second.gl = EnumTablesGLES::TranslateBlendState(desc);
    }
    return &it->second;
}

const DeviceRasterStateGLES* GfxDeviceGLES::FindOrCreateRasterState(const GfxRasterState& desc)
{
    // There is no GL form to store: SetRasterState reads the descriptor's fields directly.
    auto [it, inserted] = m_State.rasterStates.try_emplace(KeyOf<sizeof(GfxRasterState)>(desc));
    if (inserted)
        it->second.sourceState = desc;
    return &it->second;
}

DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& state)
{
    // The object belongs to the cache and is shared by all callers with an equal descriptor, so it
    // must be neither changed nor deleted through this pointer.
    return const_cast<DeviceBlendStateGLES*>(FindOrCreateBlendState(state));
}

DeviceDepthState* GfxDeviceGLES::CreateDepthState(const GfxDepthState& state)
{
    return const_cast<DeviceDepthStateGLES*>(FindOrCreateDepthState(state));
}

DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& state)
{
    return const_cast<DeviceStencilStateGLES*>(FindOrCreateStencilState(state));
}

DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& state)
{
    return const_cast<DeviceRasterStateGLES*>(FindOrCreateRasterState(state));
}

bool GfxDeviceGLES::ActiveColorHasNoStorage()
{
    // Only colour target 0 decides, and having no surface at all does not count as lacking
    // storage.
    const RenderSurfaceBase* color = GetActiveRenderColorSurface(0);
    return color != nullptr && HasNoStorage(*color);
}

bool GfxDeviceGLES::ActiveTargetHasDepth()
{
    // Here a missing surface and a surface without storage give the same answer: no depth.
    const RenderSurfaceBase* depth = GetActiveRenderDepthSurface();
    return depth != nullptr && !HasNoStorage(*depth);
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr)
        return;
    const DeviceBlendStateGLES* blend = static_cast<const DeviceBlendStateGLES*>(state);
    if (ActiveColorHasNoStorage())
    {
        // Nothing to write colour into: the same state without colour writes.
        GfxBlendState desc = blend->sourceState;
        // Works on a copy, because the cached descriptor is part of an entry's identity; the
        // variant gets an entry of its own.
        desc.renderTargetWriteMask = 0;
        blend = FindOrCreateBlendState(desc);
    }
    else if (blend->sourceState.renderTargetWriteMask == 0)
    {
        // States without colour writes collapse into one object, so changing from one to another
        // ends at the address comparison in ApplyBlendState.
        blend = m_State.noColorBlendState;
    }
    ApplyBlendState(blend);
}

// Sends GL what differs from the state applied before. A null previous state means GL's values are
// unknown, so nothing is taken as already set.
void GfxDeviceGLES::ApplyBlendState(const DeviceBlendStateGLES* state)
{
    const DeviceBlendStateGLES* old = m_State.blendState;
    if (state == old)
        return;
    m_State.blendState = state;
    FunctionTableGLES& gl = *m_Functions;
    const BlendStateGLES& now = state->gl;
    const uint32_t mask = state->sourceState.renderTargetWriteMask;
    // Bit 8 is red, 4 green, 2 blue and 1 alpha: a mask of 14 writes RGB and leaves alpha alone.
    if (old == nullptr || old->sourceState.renderTargetWriteMask != mask)
        gl.glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);

    const bool wasOff = old == nullptr || IsBlendOff(old->gl);
    if (!IsBlendOff(now))
    {
        if (wasOff)
            gl.Enable(kGLCapBlend);
        // After an off state the factors are sent regardless. Going from alpha blending to off and
        // back, the old object says one and zero, but GL still holds the alpha factors, since
        // switching off only disabled the capability.
        if (wasOff || now.srcColor != old->gl.srcColor || now.dstColor != old->gl.dstColor ||
            now.srcAlpha != old->gl.srcAlpha || now.dstAlpha != old->gl.dstAlpha)
            gl.glBlendFuncSeparate(now.srcColor, now.dstColor, now.srcAlpha, now.dstAlpha);
        if (wasOff || now.colorOp != old->gl.colorOp || now.alphaOp != old->gl.alphaOp)
        {
            const GraphicsCaps& caps = GetGraphicsCaps();
            // Requirement bit 1 marks equations that need min/max support.
            if ((now.requirements & 1) != 0 && !caps.hasBlendMinMax)
            {
                // MIN and MAX need support the device lacks: keep the equation GL has.
            }
            else if ((now.requirements & 2) != 0)
            {
                // Requirement bit 2 marks advanced equations. They cover colour and alpha
                // together, and GL accepts them only through glBlendEquation, not the separate
                // form.
                if (caps.hasAdvancedBlend)
                    gl.glBlendEquation(now.colorOp);
            }
            else
            {
                gl.glBlendEquationSeparate(now.colorOp, now.alphaOp);
            }
        }
    }
    else if (!wasOff)
    {
        gl.Disable(kGLCapBlend);
    }
    // Called on every change of state; the function table's shadow drops the call when the
    // capability is already right.
    if (state->sourceState.alphaToMask != 0)
        gl.Enable(kGLCapSampleAlphaToCoverage);
    else
        gl.Disable(kGLCapSampleAlphaToCoverage);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    const DeviceDepthStateGLES* depth = static_cast<const DeviceDepthStateGLES*>(state);
    // A target without depth gets the default state whatever was asked for, and so does a null
    // state.
    if (depth == nullptr || !ActiveTargetHasDepth())
        depth = m_State.defaultDepthState;
    ApplyDepthState(depth);
}

void GfxDeviceGLES::ApplyDepthState(const DeviceDepthStateGLES* state)
{
    const DeviceDepthStateGLES* old = m_State.depthState;
    if (state == old)
        return;
    m_State.depthState = state;
    FunctionTableGLES& gl = *m_Functions;
    // 0xFF is no real compare function, so with no previous state the branch below is always
    // taken.
    const uint8_t oldFunction = old != nullptr ? old->sourceState.depthFunc : 0xFF;
    if (state->sourceState.depthFunc != oldFunction)
    {
        // Function 0 means no depth test. From 0 to 4 GL gets an enable and a glDepthFunc, from 4
        // to 2 only glDepthFunc, and back to 0 only a disable.
        if (state->sourceState.depthFunc != 0)
        {
            if (oldFunction == 0 || old == nullptr)
                gl.Enable(kGLCapDepthTest);
            gl.glDepthFunc(state->glFunction);
        }
        else
        {
            gl.Disable(kGLCapDepthTest);
        }
    }
    // Checked apart from the function, so two states that differ only in depth writes cost a
    // single call.
    if (old == nullptr || old->sourceState.depthWrite != state->sourceState.depthWrite)
        gl.glDepthMask(state->sourceState.depthWrite != 0 ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int32_t stencilRef)
{
    const DeviceStencilStateGLES* stencil = static_cast<const DeviceStencilStateGLES*>(state);
    if (stencil == nullptr)
        return;
    // The reference value is not part of the cached object, so the same state with a new reference
    // still has to go through.
    if (stencil == m_State.stencilState && stencilRef == m_State.stencilReference)
        return;
    m_State.stencilState = stencil;
    m_State.stencilReference = stencilRef;
    // Passes the address of the cached descriptor rather than of a copy, because the table
    // recognises states by address.
    m_Functions->SetStencilState(&stencil->sourceState, stencilRef);
}

// Null means the state already in force, so that changed overrides can be applied to it. Overrides
// are made on copies, each with its own cache entry.
void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    const DeviceRasterStateGLES* raster = state != nullptr ? static_cast<const DeviceRasterStateGLES*>(state)
                                                           : m_State.rasterState;
    if (raster == nullptr)
        return;
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f)
    {
        GfxRasterState desc = raster->sourceState;
        // The sum is cut to a whole number: a bias of 2 with a global bias of 1.5 gives 3.
        desc.depthBias = static_cast<int32_t>(static_cast<float>(desc.depthBias) + m_GlobalDepthBias);
        desc.slopeScaledDepthBias += m_GlobalSlopeDepthBias;
        raster = FindOrCreateRasterState(desc);
    }
    // -1 means no cull mode is forced.
    if (m_ForcedCullMode != -1)
    {
        GfxRasterState desc = raster->sourceState;
        desc.cullMode = m_ForcedCullMode;
        raster = FindOrCreateRasterState(desc);
    }
    const DeviceRasterStateGLES* old = m_State.rasterState;
    if (raster == old)
        return;
    m_State.rasterState = raster;
    const GfxRasterState& now = raster->sourceState;
    if (old == nullptr || old->sourceState.cullMode != now.cullMode)
        m_Functions->SetCullMode(now.cullMode);
    // With both bias values unchanged the polygon offset and its capability are already right,
    // whatever else differed.
    if (old != nullptr && old->sourceState.slopeScaledDepthBias == now.slopeScaledDepthBias &&
        static_cast<float>(old->sourceState.depthBias) == static_cast<float>(now.depthBias))
        return;
    // GL takes the slope factor first and the constant units second.
    m_Functions->glPolygonOffset(now.slopeScaledDepthBias, static_cast<float>(now.depthBias));
    if (now.slopeScaledDepthBias != 0.0f || now.depthBias != 0)
        m_Functions->Enable(kGLCapPolygonOffsetFill);
    else
        m_Functions->Disable(kGLCapPolygonOffsetFill);
}

// sRGB writing is not switchable on this device: the setter ignores its argument and the getter
// answers false.
void GfxDeviceGLES::SetSRGBWrite(bool)
{
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    return false;
}

void GfxDeviceGLES::ApplyFrontFace()
{
    // The two flips cancel out: with neither or both set the front is clockwise, with exactly one
    // set it is counter-clockwise.
    m_Functions->glFrontFace(m_State.oddNegativeScale == m_InvertFrontFace ? GL_CW : GL_CCW);
}

void GfxDeviceGLES::SetInvertFrontFace(bool invert)
{
    if (m_InvertFrontFace == invert)
        return;
    m_InvertFrontFace = invert;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetOddNegativeScale(bool negative)
{
    if (m_State.oddNegativeScale == negative)
        return;
    m_State.oddNegativeScale = negative;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForcedCullMode(int32_t cullMode)
{
    if (m_ForcedCullMode == cullMode)
        return;
    m_ForcedCullMode = cullMode;
    // Null makes SetRasterState start from the state in force, so a newly forced mode takes effect
    // at once.
    SetRasterState(nullptr);
}

void GfxDeviceGLES::SetWireframe(bool wire)
{
    // Recorded before the check because the flag has to be kept even when there is no table yet or
    // no polygon mode.
    m_State.wireframe = wire;
    // Without a polygon mode (OpenGL ES) the draws turn triangles into their edges.
    if (m_Functions != nullptr && GetGraphicsCaps().gles.hasPolygonMode)
        m_Functions->SetPolygonMode(wire);
}

bool GfxDeviceGLES::GetWireframe() const
{
    return m_State.wireframe;
}

// ---- Transforms ------------------------------------------------------------------------------

void GfxDeviceGLES::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_State.worldMatrix = matrix;
    // Dirty bit 1 stands for the world matrix, 2 for the view and 4 for the projection.
    m_State.matrixDirty |= 1;
}

void GfxDeviceGLES::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    // Marks world and view together, since the world matrix is reset below as well.
    m_State.matrixDirty |= 3;
    Matrix4x4f viewProjection;
    // Uses the projection stored at this moment. SetProjectionMatrix does not renew the product,
    // so the projection has to be set before the view.
    MultiplyMatrices4x4(m_State.projectionMatrix, matrix, viewProjection);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatViewProj, viewProjection);
    // Setting a view drops the world matrix, so callers must set the world matrix after the view.
    m_State.worldMatrix.SetIdentity();
}

void GfxDeviceGLES::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_State.projectionMatrix = matrix;
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, matrix);
    m_State.matrixDirty |= 4;
}

const Matrix4x4f& GfxDeviceGLES::GetWorldViewMatrix() const
{
    // The product is computed on demand inside a const getter, hence the cast: several changes
    // between two reads cost one multiplication.
    GLESDeviceState& state = const_cast<GLESDeviceState&>(m_State);
    if ((state.matrixDirty & 3) != 0)
    {
        MultiplyMatrices4x4(GetViewMatrix(), state.worldMatrix, state.worldViewMatrix);
        // Leaves bit 4 set, because this product does not involve the projection.
        state.matrixDirty &= ~3u;
    }
    return state.worldViewMatrix;
}

const Matrix4x4f& GfxDeviceGLES::GetWorldMatrix() const
{
    return m_State.worldMatrix;
}

const Matrix4x4f& GfxDeviceGLES::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDeviceGLES::GetProjectionMatrix() const
{
    return m_State.projectionMatrix;
}

const Matrix4x4f& GfxDeviceGLES::GetDeviceProjectionMatrix() const
{
    // The same matrix as GetProjectionMatrix: no device-specific correction is applied.
    return m_State.projectionMatrix;
}

void GfxDeviceGLES::SetInvertProjectionMatrix(bool)
{
}

// ---- Viewport, scissor and clears ---------------------------------------------------------------

void GfxDeviceGLES::SetViewport(const RectInt& rect)
{
    // This copy answers GetViewport; the active framebuffer state receives the rectangle to act
    // on.
    m_State.viewport = rect;
    GetActiveFramebufferState().SetViewport(FramebufferRectGLES{rect.x, rect.y, rect.width, rect.height});
}

RectInt GfxDeviceGLES::GetViewport() const
{
    return m_State.viewport;
}

void GfxDeviceGLES::SetScissorRect(const RectInt& rect)
{
    if (!m_State.scissorEnabled)
    {
        m_Functions->Enable(kGLCapScissorTest);
        m_State.scissorEnabled = true;
    }
    // The rectangle is kept when the scissor is disabled, so GetScissorRect still answers the last
    // one set.
    m_State.scissorRect = rect;
    GetActiveFramebufferState().SetScissor(FramebufferRectGLES{rect.x, rect.y, rect.width, rect.height});
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_State.scissorEnabled)
        return;
    m_Functions->Disable(kGLCapScissorTest);
    m_State.scissorEnabled = false;
}

bool GfxDeviceGLES::IsScissorEnabled() const
{
    return m_State.scissorEnabled;
}

RectInt GfxDeviceGLES::GetScissorRect() const
{
    return m_State.scissorRect;
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    // An ordinary clear goes through the framebuffer manager, while ClearMasked below reaches the
    // function table directly.
    GetActiveFramebufferState().Clear(clearFlags, color, depth, static_cast<int32_t>(stencil));
}

void GfxDeviceGLES::ClearMasked(uint32_t flags, const ColorRGBAf& color, float depth, int32_t stencil)
{
    // Bit 1 is colour, 2 depth and 4 stencil, so flags of 5 clear colour and stencil but keep
    // depth.
    ClearBuffersWithMasks((flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0, color, stencil, depth);
}

void GfxDeviceGLES::ClearBuffersWithMasks(bool color, bool depth, bool stencil, const ColorRGBAf& colorValue,
                                          int32_t stencilValue, float depthValue)
{
    // glClear obeys the write masks, so each buffer to clear first gets its writes opened through
    // a variant of the current state. The variants stay in force afterwards, and m_State knows it,
    // so the next state change compares correctly.
    uint32_t mask = 0;
    // A buffer whose state is not known yet is left out of the clear, since there is no descriptor
    // to derive the variant from.
    if (color && m_State.blendState != nullptr)
    {
        GfxBlendState desc = m_State.blendState->sourceState;
        desc.renderTargetWriteMask = 15;
        // Applied directly, because SetBlendState would take the colour writes away again on a
        // target without storage.
        ApplyBlendState(FindOrCreateBlendState(desc));
        mask |= GL_COLOR_BUFFER_BIT;
        if (GetGraphicsCaps().gles.hasCoverageSample)
            mask |= 0x8000; // the NV coverage buffer
    }
    if (depth && m_State.depthState != nullptr)
    {
        GfxDepthState desc = m_State.depthState->sourceState;
        desc.depthWrite = 1;
        ApplyDepthState(FindOrCreateDepthState(desc));
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil && m_State.stencilState != nullptr)
    {
        GfxStencilState desc = m_State.stencilState->sourceState;
        desc.writeMask = 255;
        SetStencilState(FindOrCreateStencilState(desc), m_State.stencilReference);
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    // If no buffer qualified the mask is 0 and the table issues no GL call.
    m_Functions->Clear(mask, colorValue, depthValue, stencilValue);
}

// ---- Programs, texture units and resets -------------------------------------------------------

void GfxDeviceGLES::BindProgram(uint32_t program, bool hasTessellation, int32_t patchVertices)
{
    FunctionTableGLES& gl = *m_Functions;
    if (gl.GetCurrentProgram() != program)
    {
        gl.UseProgram(program, hasTessellation);
    }
    else if (GetGraphicsCaps().gles.rebindProgramWhenEqual)
    {
        // UseProgram skips a program equal to its shadow, so forcing a real rebind takes a detour
        // through program 0.
        gl.UseProgram(0, false);
        gl.UseProgram(program, hasTessellation);
    }
    if (GetGraphicsCaps().gles.hasTessellation && hasTessellation)
        gl.SetPatchVertices(patchVertices);
    m_State.currentProgram = program;
    // The new program may read other attributes, so the whole vertex input must be set up again
    // before the next draw.
    m_VertexInputDirty |= 7;
    // A program's built-in matrices are uploaded before its first draw.
    m_State.matrixDirty |= 7;
}

void GfxDeviceGLES::BindTexture(uint32_t name, int32_t dimension, int32_t unit, int32_t samplerKind)
{
    // Units beyond the shadow array are ignored without an error.
    if (unit < 0 || unit >= GLESDeviceState::kTextureUnits)
        return;
    FunctionTableGLES& gl = *m_Functions;
    GLESDeviceState::TextureUnit& shadow = m_State.textureUnits[unit];
    // The unit and the texture go through the function table's shadows, which see every bind
    // (uploads, the blit of a lower render size, mipmap generation bind through them behind
    // this device): a skip on the device's own record would sample whatever such a bind left
    // on the unit, the frame itself after a blit.
    gl.ActivateTextureUnit(unit);
    m_State.activeTextureUnit = unit;
    // Sampler objects are used only on devices with compute shaders; elsewhere the texture's own
    // parameters apply.
    if (samplerKind != shadow.samplerMode && GetGraphicsCaps().hasComputeShaders)
    {
        uint32_t sampler = 0;
        // A kind outside this range binds sampler 0, which returns the unit to the texture's own
        // parameters.
        if (samplerKind >= 0 && samplerKind < GLESDeviceState::kSharedSamplers)
        {
            uint32_t& shared = m_State.sharedSamplers[samplerKind];
            // Bit 0 of the kind is the filter, and bit 1 selects wrap 0 when set or 1 when clear:
            // kind 3 gives filter 1 and wrap 0, kind 0 gives filter 0 and wrap 1.
            if (shared == 0)
                shared = gl.CreateSampler(samplerKind & 1, (samplerKind & 2) != 0 ? 0 : 1, 0);
            sampler = shared;
        }
        gl.BindSampler(unit, sampler);
        shadow.samplerMode = samplerKind;
    }
    // One above the highest unit used since the last reset.
    if (unit >= m_State.textureUnitCount)
        m_State.textureUnitCount = unit + 1;
    // Binds on the active unit, so ActivateTextureUnit has to come first.
    gl.BindTextureCurrentUnit(name, dimension);
    shadow.texture = static_cast<int32_t>(name);
    shadow.target = dimension;
}

// Brings GL and m_State back to one agreed starting point after a context switch or after foreign
// code ran.
void GfxDeviceGLES::ResetDeviceState()
{
    for (GLESDeviceState::TextureUnit& unit : m_State.textureUnits)
        unit = {-1, GLESDeviceState::kSamplerModeNone, 0};
    m_State.activeTextureUnit = -1;
    m_State.textureUnitCount = 0;
    m_State.currentProgram = 0;
    // Differs from a real reference, so the next SetStencilState reaches the function table even
    // if it asks for the very state assigned below.
    m_State.stencilReference = -1;
    m_State.oddNegativeScale = false;
    // The defaults go in by reference because the reset writes back the vertex array it makes.
    // Without a current context GL is left untouched.
    if (ContextGLES* context = m_Contexts->GetCurrent())
        m_Functions->ResetState(context->GetDefaults());

    // GL now holds exactly these states.
    m_State.depthState = m_State.defaultDepthState;
    GfxBlendState blend;
    blend.renderTargetWriteMask = 15;
    blend.srcBlend = 1;
    blend.srcBlendAlpha = 1;
    m_State.blendState = FindOrCreateBlendState(blend);
    GfxStencilState stencil;
    stencil.readMask = 255;
    stencil.writeMask = 255;
    stencil.stencilFuncFront = 8;
    stencil.stencilFuncBack = 8;
    m_State.stencilState = FindOrCreateStencilState(stencil);
    GfxRasterState raster;
    // 2 culls back faces.
    raster.cullMode = 2;
    m_State.rasterState = FindOrCreateRasterState(raster);
    m_State.scissorEnabled = false;
}

void GfxDeviceGLES::InvalidateState()
{
    GfxDevice::InvalidateState();
    // No program is current until the next pass sets one.
    ForgetCurrentProgram();
    m_State.matrixDirty = 7;
    ResetDeviceState();
    // The reset cleared the odd-negative-scale flag but not m_InvertFrontFace, so the winding is
    // worked out again from both.
    ApplyFrontFace();
    GetActiveFramebufferState().OnInvalidateState();
}

void GfxDeviceGLES::BeginPluginRendering()
{
    // Lets the framebuffer manager finish what it has pending, so that the plugin draws into the
    // target the engine selected.
    GetActiveFramebufferState().PrepareForDraw();
}

void GfxDeviceGLES::EndPluginRendering()
{
    // A plugin may have changed GL state behind every shadow, so nothing remembered can be relied
    // on any more.
    InvalidateState();
}

int32_t GfxDeviceGLES::GetDeviceLevel() const
{
    return GetGraphicsCaps().gles.level;
}

void GfxDeviceGLES::BlendBarrier()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Coherent advanced blending orders overlapping draws by itself; only the non-coherent kind
    // needs a barrier between them.
    if (caps.hasAdvancedBlend && !caps.hasAdvancedBlendCoherent && m_Functions->glBlendBarrier != nullptr)
        m_Functions->glBlendBarrier();
}

// ---- Frames and contexts ----------------------------------------------------------------------

bool GfxDeviceGLES::IsReadyForNextFrame()
{
    return true;
}

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    FramebufferManagerGLES& framebuffers = GetActiveFramebufferState();
    // The old back-buffer contents are not needed in a new frame. The load actions are set before
    // Activate so that they are in place when it runs.
    framebuffers.GetBackBufferColor()->loadAction = kRenderBufferDontCare;
    framebuffers.GetBackBufferDepth()->loadAction = kRenderBufferDontCare;
    framebuffers.Activate(FramebufferManagerGLES::kBackBuffer, true);
}

void GfxDeviceGLES::EndFrame()
{
    GetActiveFramebufferState().EndFrameDiscard();
    // Advances the shared pool once per frame, after the frame's last framebuffer work.
    BufferPoolGLES::Get()->AdvanceFrame();
    m_InsideFrame = false;
}

void GfxDeviceGLES::PresentFrame()
{
    const PlatformGLES& platform = m_Functions->GetPlatform();
    if (platform.presentMainDisplay != nullptr)
        platform.presentMainDisplay();
}

bool GfxDeviceGLES::IsValidState()
{
    return true;
}

bool GfxDeviceGLES::HandleInvalidState()
{
    const PlatformGLES& platform = m_Functions->GetPlatform();
    bool needed = false;
    // A failed query means the device can't continue yet, and false is returned with all state
    // untouched.
    if (platform.queryContextRecreation != nullptr && !platform.queryContextRecreation(needed))
        return false;
    if (needed)
        RecreateAfterContextLoss();
    // Runs even when the context survived, because its state may no longer match the shadows.
    InvalidateState();
    return true;
}

void GfxDeviceGLES::RecreateAfterContextLoss()
{
    // The buffer names died with the old context. They are forgotten rather than deleted, since in
    // the new context the same numbers may name other buffers.
    BufferPoolGLES::Get()->ForgetAll();
    // The lost context took the programs with it: forget their names, generate anew.
    ReleaseSkinningPrograms(true);
    DestroyDynamicVBO();
    GetDynamicVBO();
    ReloadResourcesAfterContextLoss(kReloadTextures | kReloadShaders | kReloadRenderTextures);
    // Must precede SetActiveContext, so the main context is set up anew and not with objects of
    // the lost one.
    m_Contexts->InvalidateAll();
    SetActiveContext(reinterpret_cast<void*>(ContextTableGLES::kMainContext));
    InvalidateState();
}

void GfxDeviceGLES::FinishRendering()
{
    // Mode 1 is glFinish, which waits until GL has completed all earlier commands.
    m_Functions->Submit(1);
}

void GfxDeviceGLES::AcquireDeviceThreadOwnership()
{
    const PlatformGLES& platform = Platform(m_Functions);
    if (platform.makeContextCurrent != nullptr)
        platform.makeContextCurrent();
}

void GfxDeviceGLES::ReleaseDeviceThreadOwnership()
{
    // Mode 0 is glFlush. It has to run while the context is still current, so that queued commands
    // are submitted before the context leaves this thread.
    m_Functions->Submit(0);
    const PlatformGLES& platform = Platform(m_Functions);
    if (platform.clearCurrentContext != nullptr)
        platform.clearCurrentContext();
}

void GfxDeviceGLES::SetActiveContext(void* nativeContext)
{
    const uintptr_t handle = reinterpret_cast<uintptr_t>(nativeContext);
    // The switch comes first: the reset and the mip generation that follow act on whichever
    // context is current.
    m_Contexts->MakeCurrent(handle);
    ResetDeviceState();
    GenerateMipsForPendingSurfaces();
    RenderSurfaceGLES* color = nullptr;
    RenderSurfaceGLES* depth = nullptr;
    GetActiveFramebufferState().OnMakeCurrent(color, depth);
    // Only the main context draws to the platform's display framebuffer.
    if (m_Contexts->GetCurrent() == m_Contexts->GetMain())
        AdoptDisplayFramebuffer();
}

void GfxDeviceGLES::OnDeviceCreated(bool)
{
}

uint32_t GfxDeviceGLES::GetDefaultFramebuffer()
{
    return m_Contexts->GetDefaultFramebuffer();
}

void GfxDeviceGLES::SetLineSmoothing(bool enable)
{
    // Polygon mode stands in for desktop GL here; OpenGL ES has no line-smoothing capability to
    // enable.
    if (!GetGraphicsCaps().gles.hasPolygonMode)
        return;
    if (enable)
        m_Functions->Enable(kGLCapLineSmooth);
    else
        m_Functions->Disable(kGLCapLineSmooth);
}

// ---- Small slots --------------------------------------------------------------------------------

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (!GetGraphicsCaps().gles.hasDebugLabel || name == nullptr)
        return;
    if (const TextureRecordGLES* record = FindTextureRecordGLES(texture))
        m_Functions->ObjectLabel(kGLObjectTexture, record->name, FunctionTableGLES::kZeroTerminatedLabel, name);
}

void GfxDeviceGLES::SetGpuProgramName(GpuProgram* program, const char* name)
{
    // The kind check is what makes the cast below valid.
    if (!GetGraphicsCaps().gles.hasDebugLabel || program == nullptr || name == nullptr ||
        program->GetProgramKind() != GlslGpuProgramGLES::kProgramKind)
        return;
    const uint32_t glProgram = static_cast<GlslGpuProgramGLES*>(program)->GetGLProgram();
    if (glProgram != 0 && glProgram != 0xFFFFFFFF)
        m_Functions->ObjectLabel(kGLObjectProgram, glProgram, FunctionTableGLES::kZeroTerminatedLabel, name);
}

void GfxDeviceGLES::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (!GetGraphicsCaps().gles.hasDebugLabel || surface == nullptr || name == nullptr)
        return;
    // A surface lives either in a texture or in a renderbuffer; the label goes to the texture when
    // there is one.
    const TextureRecordGLES* record = FindTextureRecordGLES(surface->textureID);
    if (record != nullptr && record->name != 0)
        m_Functions->ObjectLabel(kGLObjectTexture, record->name, FunctionTableGLES::kZeroTerminatedLabel, name);
    else if (AsGLES(surface)->renderbuffer != 0)
        m_Functions->ObjectLabel(kGLObjectRenderbuffer, AsGLES(surface)->renderbuffer, FunctionTableGLES::kZeroTerminatedLabel, name);
}

int32_t GfxDeviceGLES::GetDefaultRTFormat() const
{
    return GetGraphicsCaps().gles.defaultRTFormat;
}

int32_t GfxDeviceGLES::GetDefaultHDRRTFormat() const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Half-float ARGB when the device can render to it, otherwise the ordinary default format.
    return caps.supportsRenderTextureFormat[kRTFormatARGBHalf] != 0 ? kRTFormatARGBHalf : caps.gles.defaultRTFormat;
}

void GfxDeviceGLES::SetStereoTarget(int32_t eye)
{
    // The slot is filled only where desktop GL's glDrawBuffer exists, so elsewhere the call does
    // nothing.
    if (m_Functions->glDrawBuffer == nullptr)
        return;
    // The draw buffer belongs to the bound framebuffer, so the right one must be bound first.
    GetActiveFramebufferState().PrepareForDraw();
    // GL_BACK_RIGHT and GL_BACK_LEFT (desktop stereo).
    m_Functions->glDrawBuffer(eye != 0 ? 0x0403 : 0x0402);
}

int32_t GfxDeviceGLES::QueryDeviceValue()
{
    return 0;
}

void GfxDeviceGLES::SetCurrentDisplay(int32_t)
{
}

// ---- Programs and properties ------------------------------------------------------------------
// A pass's GLSL program (the vertex slot holds the linked program of every stage) becomes
// current with its parameter layout; values reach it from the pass's prepared buffer or
// from a property sheet written for it.

const GpuProgram* GfxDeviceGLES::GetCurrentGpuProgram() const
{
    return m_CurrentProgram;
}

void GfxDeviceGLES::ForgetCurrentProgram()
{
    m_CurrentProgram = nullptr;
    m_CurrentParameters = nullptr;
    // The bindings point into the layout just dropped, so they may not outlast it. The program
    // bound in GL stays bound.
    SetBuiltinMatrixBindings(kShaderVertex, nullptr);
}

void GfxDeviceGLES::ApplyCurrentProgram(const uint8_t* values, size_t size)
{
    // A program without a GL name is not bound, and its values are not written.
    if (m_CurrentProgram == nullptr || m_CurrentProgram->GetGLProgram() == 0)
        return;
    // Binding precedes the upload, because plain uniform calls write to the program that is
    // current.
    BindProgram(m_CurrentProgram->GetGLProgram(), m_CurrentProgram->HasTessellationStage(),
                m_CurrentProgram->GetPatchVertices());
    if (values != nullptr && m_CurrentParameters != nullptr)
        m_CurrentProgram->ApplyValues(*m_CurrentParameters, values, size, this, &m_UniformBuffers);
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParameters* const* parameters,
                                         const uint8_t* const* parameterBuffers)
{
    GpuProgram* vertex = programs != nullptr ? programs[kShaderVertex] : nullptr;
    const GpuProgramParameters* layout = parameters != nullptr ? parameters[kShaderVertex] : nullptr;
    // A pass without a GLSL program and its layout leaves no program current, so later property
    // sheets are ignored.
    if (vertex == nullptr || vertex->GetProgramKind() != GlslGpuProgramGLES::kProgramKind || layout == nullptr)
    {
        ForgetCurrentProgram();
        return;
    }
    m_CurrentProgram = static_cast<GlslGpuProgramGLES*>(vertex);
    // The device writes values for the layout it was given (property sheets); the layout
    // belongs to the program's sub-program, which outlives the pass.
    m_CurrentParameters = const_cast<GpuProgramParameters*>(layout);
    SetBuiltinMatrixBindings(kShaderVertex, &layout->GetBuiltinMatrixBindings());
    // A prepared buffer ends with its end record; it is read up to there.
    ApplyCurrentProgram(parameterBuffers != nullptr ? parameterBuffers[kShaderVertex] : nullptr, SIZE_MAX);
}

void GfxDeviceGLES::ApplyShaderProperties(const ShaderPropertySheet& properties)
{
    if (m_CurrentProgram == nullptr || m_CurrentParameters == nullptr)
        return;
    // The buffer is a member reused by every call, so the previous sheet's values must go first.
    m_ValuesBuffer.clear();
    m_CurrentParameters->PrepareValuesFromSheet(properties, m_ValuesBuffer);
    // Goes through BindProgram again, which also marks the vertex input and the matrices dirty.
    ApplyCurrentProgram(m_ValuesBuffer.data(), m_ValuesBuffer.size());
}

bool GfxDeviceGLES::IsShaderActive(ShaderType shaderType) const
{
    // The program's stages count from 1 (vertex) where the engine's count from 0.
    return m_CurrentProgram != nullptr && m_CurrentProgram->HasStage(static_cast<int32_t>(shaderType) + 1);
}

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    // Forgotten before it is destroyed; otherwise the next property sheet would be written through
    // a dangling pointer.
    if (program != nullptr && program == m_CurrentProgram)
        ForgetCurrentProgram();
    GfxDevice::DestroyGpuProgram(program);
}

void GfxDeviceGLES::SetConstantBufferInfo(int32_t nameID, int32_t size)
{
    // Registers the size for this name; ApplyCurrentProgram hands the same set of buffers to the
    // program along with the values.
    m_UniformBuffers.Add(nameID, size);
}

void GfxDeviceGLES::DestroySubProgram(ShaderSubProgram)
{
}
