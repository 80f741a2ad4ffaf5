// The Metal device: creation and caps, frames and command buffers, state objects,
// transforms, programs, buffers and draws, and the final blit.
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "Platform/UIKit/Bundle.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/GenericDynamicVBO.h"

namespace
{
// The shell's hooks, copied in by SetMetalPlatform. Each hook is tested for null before it is
// called, so the shell may leave some out, but without metalDevice CreateGfxDeviceMetal returns
// null.
MetalPlatform gMetalPlatform;

// Drops one reference and clears the caller's pointer, which is taken by reference. A second call
// on the same member therefore does nothing, and teardown can run over members that were never
// filled.
template <class T>
void ReleaseObject(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

// The caps of Metal on iOS. Every field not named keeps the constructor's value.
void FillGraphicsCapsMetal(GraphicsCaps& caps, mtl::Device& device)
{
    caps.rendererString = device.Name();
    caps.vendorString = "Apple";
    caps.versionString = caps.fullVersionString = caps.driverString = "Metal";
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.shaderCaps = 30;
    caps.requiredVertexChannels = 0x86;
    // The physical size is rounded up to a power of two and a quarter of it is reported: 1000 MB
    // becomes 1024 and gives 256. A query result of zero or less gives 0 and does not reach the
    // unsigned cast.
    const int32_t physical = QueryPhysicalMemoryMB();
    caps.videoMemoryMB =
        physical > 0 ? static_cast<float>(std::bit_ceil(static_cast<uint32_t>(physical))) / 4.0f : 0.0f;
    caps.reservedInt0 = 1;
    caps.maxAnisotropy = 16;
    caps.maxTextureUnits = caps.maxTexCoords = caps.maxTextureImageUnits = 16;
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = 4096;
    caps.maxMRTs = 4;
    // A mask in which bit n stands for n samples. The starting 20 is 4 + 16, meaning 2 and 4
    // samples, and is kept when the device cannot be asked. A device that accepts 2, 4 and 8 gives
    // 4 + 16 + 256 = 276.
    int32_t samples = 20;
    if (device.RespondsToSampleCountQuery())
    {
        samples = 0;
        for (uint32_t n : {2u, 4u, 8u})
            if (device.SupportsTextureSampleCount(n))
                samples |= 1 << n;
    }
    for (int32_t& entry : caps.supportedSampleCounts)
        entry = samples;
    for (int f : {9, 10, 11, 12})
        caps.supportsTextureFormat[f] = 0;
    for (int f = 14; f <= 20; ++f)
        caps.supportsTextureFormat[f] = 1;
    for (int f = 30; f <= 33; ++f)
        caps.supportsTextureFormat[f] = 1;
    for (int f = 41; f <= 47; ++f)
        caps.supportsTextureFormat[f] = 1;
    for (int f : {0, 1, 2, 3, 4, 5, 6, 8, 11, 12, 13, 14, 15, 16, 17, 18, 19})
        caps.supportsRenderTextureFormat[f] = 1;
    caps.npotSupport = caps.npotRenderTextureSupport = 2;
    caps.hasAnisoFilter = caps.hasMipLodBias = caps.hasMipMaxLevel = 1;
    caps.hasMultisampledRenderTextures = 1;
    caps.hasBlendColorFactors = caps.hasSeparateAlphaBlend = caps.hasBlendSubtract = caps.hasBlendMinMax = 1;
    caps.has3DTextures = 1;
    caps.hasCubeRenderTextures = 1;
    caps.hasDepthTextures = 1;
    caps.hasStencilWithDepthTextures = 1; // depth cube maps
    caps.hasShadowMaps = caps.hasShadowSamplers = 1;
    caps.hasHalfVertexFormat = 1;
    caps.hasTimerQuery = 0;
    caps.hasTransformFeedback = 0;
    caps.clearHonoursViewport = 0; // partial clears are drawn
    caps.isES2 = 0;
    caps.isNotES2 = 1;
    // What every Metal device on iOS offers besides: render textures with mip maps,
    // instancing, depth-stencil textures, the camera and lighting paths, native quads off.
    caps.hasRenderTextures = 1;
    caps.hasMipMapRenderTextures = 1;
    caps.hasInstancing = 1;
    caps.hasDepthStencilTextures = 1;
    caps.cameraLightingFlags[0] = caps.cameraLightingFlags[1] = 1;
    caps.deferredLightingFlag = 1;
    caps.reservedByte5 = 1;
}
} // namespace

// Has to run before CreateGfxDeviceMetal, which reads the bundle, screen and device hooks from
// this copy. Frame code reads the same copy, so a replaced hook takes effect the next time it is
// used.
void SetMetalPlatform(const MetalPlatform& platform)
{
    gMetalPlatform = platform;
}

const MetalPlatform& GetMetalPlatform()
{
    return gMetalPlatform;
}

GfxDeviceMetal* GetMetalDeviceIfAny()
{
    // Tested first because GetRealGfxDevice returns a reference and cannot answer "none". The
    // dynamic_cast then gives null when the current device is not a Metal one.
    if (!HasGfxDevice())
        return nullptr;
    return dynamic_cast<GfxDeviceMetal*>(&GetRealGfxDevice());
}

// ---- Creation ----------------------------------------------------------------------------------

GfxDevice* CreateGfxDeviceMetal()
{
    // The descriptor classes come from the framework's bundle.
    if (gMetalPlatform.metalBundle != nullptr)
        if (auto* bundle = static_cast<uikit::Bundle*>(gMetalPlatform.metalBundle()))
            for (const char* name : mtl::kDescriptorClassNames)
                if (bundle->ClassNamed(name) == nullptr)
                    PrintConsole("Metal: descriptor class %s not found\n", name);
    if (gMetalPlatform.initMainDisplayRendering != nullptr)
        gMetalPlatform.initMainDisplayRendering();
    uint32_t width = 0, height = 0;
    if (gMetalPlatform.screenSize != nullptr)
        gMetalPlatform.screenSize(width, height);
    PrintConsole("Init: screen size %ux%u\n", width, height);
    auto* device =
        gMetalPlatform.metalDevice != nullptr ? static_cast<mtl::Device*>(gMetalPlatform.metalDevice()) : nullptr;
    // Without a device, creation stops before the global caps are touched.
    if (device == nullptr)
        return nullptr;
    PrintConsole("Initializing Metal device caps: %s\n", device->Name().c_str());
    // The caps are filled first so that they are in place when the constructor runs.
    FillGraphicsCapsMetal(GetGraphicsCaps(), *device);
    return TALVO_NEW(GfxDeviceMetal, kMemGfxDevice)(device);
}

GfxDeviceMetal::GfxDeviceMetal(mtl::Device* device)
    : m_Device(device), m_LastCompletedShared(std::make_shared<std::atomic<uint32_t>>(0)),
      m_LastCompletedFrame(*m_LastCompletedShared)
{
    // The device object belongs to the shell. This reference keeps it alive until the end of the
    // destructor.
    m_Device->Retain();
    // The map marks its unused entries with this key, so no real sampler key may have all 64 bits
    // set.
    m_Samplers.SetEmptyKey(~uint64_t(0));
    for (auto& stage : m_BoundTextures)
        for (TextureID& id : stage)
            id = TextureID(0);
    // The back-buffer records: the display's surfaces are copied into them each frame.
    m_BackBufferColor = AllocRenderSurface(true);
    m_BackBufferDepth = AllocRenderSurface(false);
    for (RenderSurfaceBase* s : {m_BackBufferColor, m_BackBufferDepth})
    {
        s->samples = 1;
        s->dimension = kTexDim2D;
        s->backBuffer = 1;
    }
    m_WorldMatrix.SetIdentity();
    m_ProjectionMatrix.SetIdentity();
    m_WorldViewMatrix.SetIdentity();
    InvalidateState();
    ResetFrameStats();
    m_GlobalDepthBias = m_GlobalSlopeDepthBias = 0.0f;
    m_Renderer = kGfxRendererMetal;
    m_DeviceOption = -1;
    m_ThirdDeviceValue = 2;
    m_DeviceInitialized = true;
    const float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_DefaultInput = NewMetalBuffer(sizeof(ones), ones);
    m_ConstantRing.SetDevice(m_Device);
    m_ConstantRing.NextFrame(m_FrameCounter.load(), GetLastCompletedFrame());
}

GfxDeviceMetal::~GfxDeviceMetal()
{
    // Metal requires an encoder to be ended before it is released, so this comes ahead of dropping
    // the command buffer and the objects the encoder may use.
    EndEncoderOnly();
    ReleaseDeviceResources();
    DestroyDynamicVBO();
    // Whatever the frame still holds is never committed now.
    ReleaseObject(m_CommandBuffer);
    ReleaseObject(m_Queue);
    // The map holds plain pointers, each with a reference of its own. Clearing it without this
    // loop would leak the samplers.
    for (auto& entry : m_Samplers)
        entry.second->Release();
    m_Samplers.clear();
    ReleaseObject(m_DefaultInput);
    ReleasePipelineStates();
    m_ConstantRing.Reset();
    for (RenderSurfaceBase* base : {m_BackBufferColor, m_BackBufferDepth})
        if (auto* s = static_cast<RenderSurfaceMetal*>(base))
        {
            ReleaseObject(s->texture);
            ReleaseObject(s->secondTexture);
        }
    // Goes last because the objects released above were made from this device. It balances the
    // Retain in the constructor.
    ReleaseObject(m_Device);
}

// ---- Frames ------------------------------------------------------------------------------------

mtl::CommandBuffer* GfxDeviceMetal::EnsureCommandBuffer()
{
    // One command buffer serves the whole frame: passes and the final blit are recorded into it in
    // call order. The member owns one reference, which EndMetalFrame passes on or the destructor
    // drops.
    if (m_CommandBuffer != nullptr)
        return m_CommandBuffer;
    // The shell's queue is preferred, and is asked for only while no queue is held.
    // BeginMetalFrame is the place where a held queue gets exchanged.
    if (m_Queue == nullptr && gMetalPlatform.mainCommandQueue != nullptr)
        if (auto* queue = static_cast<mtl::CommandQueue*>(gMetalPlatform.mainCommandQueue()))
        {
            queue->Retain();
            m_Queue = queue;
        }
    if (m_Queue == nullptr)
    {
        // No display yet: a queue of the device's own.
        uikit::Ref<mtl::CommandQueue> queue = m_Device->NewCommandQueue();
        // The local Ref gives up its own reference at the end of the block, so the member needs
        // the extra Retain. The command buffer below is handled the same way.
        m_Queue = queue.Get();
        m_Queue->Retain();
    }
    uikit::Ref<mtl::CommandBuffer> buffer = m_Queue->NewCommandBuffer();
    m_CommandBuffer = buffer.Get();
    m_CommandBuffer->Retain();
    return m_CommandBuffer;
}

void GfxDeviceMetal::BeginMetalFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The new number is taken before anything is recorded. Buffer slots written in this frame are
    // stamped with it and the completion handler reports it back, so comparing the two shows
    // whether the GPU may still be reading a slot.
    m_FrameCounter.fetch_add(1, std::memory_order_seq_cst);
    m_ConstantRing.NextFrame(m_FrameCounter.load(), GetLastCompletedFrame());
    // The queue of the main display, when the shell has one now.
    if (gMetalPlatform.mainCommandQueue != nullptr)
        if (auto* queue = static_cast<mtl::CommandQueue*>(gMetalPlatform.mainCommandQueue()); queue != m_Queue && queue)
        {
            // A null answer from the hook keeps the old queue. A command buffer that is already
            // open stays with the queue that made it, since EnsureCommandBuffer returns it
            // unchanged.
            queue->Retain();
            ReleaseObject(m_Queue);
            m_Queue = queue;
        }
    EnsureCommandBuffer();
    // Remembered even when null: BeginFrame copies from these surfaces later and skips the copy if
    // either is missing.
    m_DisplayColor = color;
    m_DisplayDepth = depth;
    if (color == nullptr || depth == nullptr)
        return;
    SetBackBufferColorDepthSurface(color, depth);
    // From here on both names mean the device's own back-buffer records and no longer the shell's
    // surfaces, so the actions set below land on the records.
    color = GetBackBufferColorSurface();
    depth = GetBackBufferDepthSurface();
    color->loadAction = kRenderBufferClear;
    depth->loadAction = kRenderBufferClear;
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    setup.mipLevel = 0;
    setup.cubeFace = -1;
    setup.colorLoadAction[0] = color->loadAction;
    setup.colorStoreAction[0] = color->storeAction;
    setup.depthLoadAction = depth->loadAction;
    setup.depthStoreAction = depth->storeAction;
    // The actions now live in the setup. Resetting them on the records makes the clear apply once,
    // so binding the back buffer again later in the frame does not inherit it.
    color->loadAction = color->storeAction = depth->loadAction = depth->storeAction = 0;
    SetRenderTargets(setup);
}

mtl::CommandBuffer* GfxDeviceMetal::EndMetalFrame()
{
    // Hands the frame's buffer to the caller uncommitted, together with the reference the member
    // held, so committing and releasing it is the caller's job. The member is cleared at once, so
    // the next EnsureCommandBuffer opens a new buffer. Null means none was open.
    mtl::CommandBuffer* buffer = m_CommandBuffer;
    m_CommandBuffer = nullptr;
    if (buffer == nullptr)
        return nullptr;
    // Metal does not allow a commit while an encoder on the buffer is still open.
    EndEncoderOnly();
    m_PassOpen = false;
    const uint32_t frame = m_FrameCounter.load();
    // The handler runs on a thread of Metal's choosing, possibly after the device is destroyed. It
    // therefore captures the shared counter and the frame number by value and not the device. It
    // has to be added before the commit, which is why it is done here.
    std::shared_ptr<std::atomic<uint32_t>> completed = m_LastCompletedShared;
    buffer->AddCompletedHandler([completed, frame](mtl::CommandBuffer*)
                                { completed->store(frame, std::memory_order_release); });
    return buffer;
}

void GfxDeviceMetal::SetMetalBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    SetBackBufferColorDepthSurface(color, depth);
}

void GfxDeviceMetal::BeginFrame()
{
    const uint32_t frame = m_FrameCounter.load();
    if (m_LastBackBufferRefresh != static_cast<int64_t>(frame))
    {
        // The first of the frame: the shell acquires the drawables, which refreshes the
        // display surfaces the back buffer points at.
        if (gMetalPlatform.startFrameRendering != nullptr)
            gMetalPlatform.startFrameRendering();
        if (m_DisplayColor != nullptr && m_DisplayDepth != nullptr)
        {
            CopyRenderSurfaceDesc(GetBackBufferColorSurface(), m_DisplayColor);
            CopyRenderSurfaceDesc(GetBackBufferDepthSurface(), m_DisplayDepth);
            // Set again after the copy, so the records stay marked as the back buffer whatever the
            // display surfaces carry in that field.
            GetBackBufferColorSurface()->backBuffer = GetBackBufferDepthSurface()->backBuffer = 1;
        }
        m_LastBackBufferRefresh = frame;
        ++m_BackBufferRefreshes;
    }
    m_InsideFrame = true;
    // Covers a BeginFrame that comes without a BeginMetalFrame before it, or after EndMetalFrame
    // has taken the buffer away.
    EnsureCommandBuffer();
}

void GfxDeviceMetal::EndFrame()
{
    m_InsideFrame = false;
}

void GfxDeviceMetal::PresentFrame()
{
    // Only closes the pass and forgets cached state. Nothing is committed here: the command buffer
    // leaves through EndMetalFrame.
    EndRenderPass();
    InvalidateState();
}

// The device's simple answers.

void GfxDeviceMetal::SetSRGBWrite(bool enable)
{
    m_SRGBWrite = enable;
}

bool GfxDeviceMetal::GetSRGBWrite()
{
    return m_SRGBWrite;
}

bool GfxDeviceMetal::GetWireframe() const
{
    return m_Wireframe;
}

const Matrix4x4f& GfxDeviceMetal::GetWorldMatrix() const
{
    return m_WorldMatrix;
}

const Matrix4x4f& GfxDeviceMetal::GetProjectionMatrix() const
{
    return m_ProjectionMatrix;
}

RectInt GfxDeviceMetal::GetViewport() const
{
    return m_CallerViewport;
}

bool GfxDeviceMetal::IsScissorEnabled() const
{
    return false;
}

RectInt GfxDeviceMetal::GetScissorRect() const
{
    return m_CallerScissor;
}

void GfxDeviceMetal::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
}

RenderSurfaceBase* GfxDeviceMetal::GetActiveRenderDepthSurface()
{
    return m_Setup.depth;
}

int32_t GfxDeviceMetal::GetActiveRenderTargetCount()
{
    return m_Setup.colorCount;
}

size_t GfxDeviceMetal::GetRenderSurfaceSize(bool isColor) const
{
    return sizeof(RenderSurfaceMetal);
}

void GfxDeviceMetal::ConfigureRenderSurface(RenderSurfaceBase* surface, int32_t mode, int32_t value)
{
}

bool GfxDeviceMetal::IsReadyForNextFrame()
{
    return true;
}

bool GfxDeviceMetal::IsValidState()
{
    return true;
}

void GfxDeviceMetal::FinishRendering()
{
}

void GfxDeviceMetal::RecreateAfterContextLoss()
{
}

void* GfxDeviceMetal::GetNativeGfxDevice()
{
    return m_Device;
}

bool GfxDeviceMetal::Init(int32_t level)
{
    return false;
}

void GfxDeviceMetal::InvalidateState()
{
    GfxDevice::InvalidateState();
    ForgetEncoderState();
    // A stencil reference is 0 to 255, so -1 equals no real value.
    m_StencilRef = -1;
}

// ---- Transforms --------------------------------------------------------------------------------

void GfxDeviceMetal::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    // Bit 0 marks a changed world matrix and bit 1 a changed view. Either one makes
    // GetWorldViewMatrix recompute.
    m_MatrixDirty |= 1;
}

void GfxDeviceMetal::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    Matrix4x4f viewProjection;
    // Uses the device projection stored at this moment, so a projection has to be set before the
    // view to be part of this product.
    MultiplyMatrices4x4(GetDeviceProjectionMatrix(), matrix, viewProjection);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatViewProj, viewProjection);
    // Setting the view discards the world matrix, so the world matrix has to be set after the
    // view.
    m_WorldMatrix.SetIdentity();
    m_MatrixDirty |= 3;
}

void GfxDeviceMetal::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    // Two forms are kept: the caller's matrix, which GetProjectionMatrix returns unchanged, and
    // the device's form, which goes to the shader parameters and into the view-projection product.
    m_ProjectionMatrix = matrix;
    Matrix4x4f device = matrix;
    CalculateDeviceProjectionMatrix(device, false, GetInvertProjectionMatrix());
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, device);
}

const Matrix4x4f& GfxDeviceMetal::GetWorldViewMatrix() const
{
    // The product is worked out on demand, so several matrix changes in a row cost one
    // multiplication. The const_cast is there because this const getter fills the cached member.
    // The returned reference points at that member and changes with the next recomputation.
    if ((m_MatrixDirty & 3) != 0)
    {
        auto& self = const_cast<GfxDeviceMetal&>(*this);
        MultiplyMatrices4x4(GetViewMatrix(), m_WorldMatrix, self.m_WorldViewMatrix);
        self.m_MatrixDirty &= ~3u;
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDeviceMetal::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDeviceMetal::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

// ---- Buffers -----------------------------------------------------------------------------------

mtl::Buffer* NewMetalBuffer(size_t size, const void* data)
{
    GfxDeviceMetal* device = GetMetalDeviceIfAny();
    mtl::Device* metal = device != nullptr ? device->GetMetalDevice() : nullptr;
    // The hook serves calls made while no Metal device is registered, such as the one in the
    // device's own constructor.
    if (metal == nullptr && gMetalPlatform.metalDevice != nullptr)
        metal = static_cast<mtl::Device*>(gMetalPlatform.metalDevice());
    if (metal == nullptr)
        return nullptr;
    uikit::Ref<mtl::Buffer> buffer = data != nullptr ? metal->NewBuffer(data, size, 0) : metal->NewBuffer(size, 0);
    mtl::Buffer* raw = buffer.Get();
    // The caller receives this reference and has to release it. Null comes back when there is no
    // device or the allocation fails.
    if (raw != nullptr)
        raw->Retain();
    return raw;
}

BufferMetalImpl* GetBufferMetalImpl(GfxBuffer* buffer)
{
    // Vertex and index buffers each embed the same impl struct, and this lookup lets the buffer
    // methods below treat them alike. Null input and other buffer types give null, which those
    // methods check for.
    if (buffer == nullptr)
        return nullptr;
    if (auto* v = dynamic_cast<VertexBufferMetal*>(buffer))
        return &v->impl;
    if (auto* i = dynamic_cast<IndexBufferMetal*>(buffer))
        return &i->impl;
    return nullptr;
}

IndexBuffer* GfxDeviceMetal::CreateIndexBuffer()
{
    IndexBufferMetal* buffer = TALVO_NEW(IndexBufferMetal, kMemGfxDevice)();
    RegisterBuffer(buffer);
    return buffer;
}

VertexBuffer* GfxDeviceMetal::CreateVertexBuffer()
{
    VertexBufferMetal* buffer = TALVO_NEW(VertexBufferMetal, kMemGfxDevice)();
    RegisterBuffer(buffer);
    return buffer;
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    BufferMetalImpl* impl = GetBufferMetalImpl(buffer);
    if (impl == nullptr)
        return;
    // Has to happen before the slots are released, because releasing clears the pointers compared
    // here. A stale entry could otherwise match a later buffer that Metal places at the same
    // address.
    for (int k = 0; k < 4; ++k)
        for (mtl::Buffer* slot : impl->slots)
            if (slot != nullptr && m_BoundVertexBuffers[k] == slot)
                m_BoundVertexBuffers[k] = nullptr;
    for (mtl::Buffer*& slot : impl->slots)
        ReleaseObject(slot);
    UnregisterBuffer(buffer);
    TALVO_DELETE(buffer, kMemGfxDevice);
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, size_t size, const void* data,
                                  uint32_t)
{
    BufferMetalImpl* impl = GetBufferMetalImpl(buffer);
    // An oversized request returns before anything changes, so the buffer keeps its old size and
    // contents.
    if (impl == nullptr || size > mtl::kMaxBufferLength)
        return;
    const bool dynamic = mode != 0;
    const int slotCount = dynamic ? BufferMetalImpl::kSlotCount : 1;
    // Only modes 1 and 2 rewrite storage of the same size, and only in the mode it was made for.
    const bool rewrite = mode == impl->mode && (mode == 1 || mode == 2);
    // Every slot of a dynamic buffer receives the data, so the slot BeginBufferWrite moves to next
    // starts with the same contents.
    for (int s = 0; s < slotCount; ++s)
    {
        mtl::Buffer*& slot = impl->slots[s];
        // A mode 0 buffer gets new memory on each update, even at the same size. With size 0 the
        // old slot is released and stays null. Without data a new slot is left unfilled and a
        // reused one keeps its contents.
        if (slot == nullptr || slot->Length() != size || !rewrite)
        {
            ReleaseObject(slot);
            if (size > 0)
            {
                slot = NewMetalBuffer(size, data);
                ++impl->creations;
            }
        }
        else if (data != nullptr)
            std::memcpy(slot->Contents(), data, size);
    }
    // Frees the spare slots when a buffer that was dynamic becomes static.
    for (int s = slotCount; s < BufferMetalImpl::kSlotCount; ++s)
        ReleaseObject(impl->slots[s]);
    if (!dynamic)
        impl->current = 0;
    impl->size = size;
    impl->dynamic = dynamic;
    impl->mode = mode;
    impl->value = usage;
    if (data != nullptr)
    {
        ++impl->uploads;
    }
}

void* GfxDeviceMetal::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    BufferMetalImpl* impl = GetBufferMetalImpl(buffer);
    if (impl == nullptr)
        return nullptr;
    // Size 0 asks for the rest of the buffer: offset 40 in 100 bytes gives 60.
    if (size == 0)
        size = offset < impl->size ? impl->size - offset : 0;
    // The offset is tested before the subtraction, which would wrap around for an offset past the
    // end. Comparing with the remaining size also avoids overflow in offset + size.
    if (size == 0 || offset > impl->size || size > impl->size - offset)
        return nullptr;
    ++impl->uploads;
    const uint32_t frame = m_FrameCounter.load();
    // The first write of a frame moves on to the next slot, and later writes in that frame stay
    // there. Say frame 12 moves to a slot last stamped 9: if the GPU has completed frame 9 the
    // slot is reused, but if it has only reached 8 the slot is replaced.
    if (impl->dynamic && impl->slotFrames[impl->current] != frame)
    {
        impl->current = (impl->current + 1) % BufferMetalImpl::kSlotCount;
        mtl::Buffer*& slot = impl->slots[impl->current];
        // The GPU may still read this slot: it gets fresh memory, never a wait.
        if (slot == nullptr || impl->slotFrames[impl->current] > GetLastCompletedFrame())
        {
            mtl::Buffer* fresh = NewMetalBuffer(impl->size, slot != nullptr ? slot->Contents() : nullptr);
            ++impl->creations;
            // Command buffers retain the resources they use by default, so dropping this reference
            // does not take the memory from a frame still in flight.
            ReleaseObject(slot);
            slot = fresh;
        }
        impl->slotFrames[impl->current] = frame;
    }
    mtl::Buffer* current = impl->Current();
    if (current == nullptr)
        return nullptr;
    impl->writeOffset = offset;
    return static_cast<uint8_t*>(current->Contents()) + offset;
}

void GfxDeviceMetal::EndBufferWrite(GfxBuffer*, size_t)
{
    // The writes went straight into the buffer's memory.
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (BufferMetalImpl* impl = GetBufferMetalImpl(buffer); impl != nullptr && name != nullptr)
    {
        impl->label = name;
        for (mtl::Buffer* slot : impl->slots)
            if (slot != nullptr)
                slot->SetLabel(name);
    }
}

DynamicVBO* GfxDeviceMetal::CreateDynamicVBO()
{
    // Chunks share large buffers, written in place (mode 2).
    return new GenericDynamicVBO(*this, 2, 0, 0);
}

// ---- Final blit --------------------------------------------------------------------------------

namespace
{
// The names vprog and fshader are looked up by Prepare and must match. The sampler clamps at the
// edges and filters linearly, so the source may differ in size from the target.
const char kFinalBlitSource[] = R"(#include <metal_stdlib>
using namespace metal;
struct VertexIn { float4 position [[attribute(0)]]; };
struct VertexOut { float4 position [[position]]; float2 uv; };
vertex VertexOut vprog(VertexIn in [[stage_in]])
{
    VertexOut out;
    out.position = float4(in.position.xy, 0.0, 1.0);
    out.uv = in.position.zw;
    return out;
}
constexpr sampler blitSampler(address::clamp_to_edge, filter::linear);
fragment half4 fshader(VertexOut in [[stage_in]], texture2d<half> source [[texture(0)]])
{
    return source.sample(blitSampler, in.uv);
}
)";
} // namespace

FinalBlitMetal& GetFinalBlitMetal()
{
    // Built on first use and shared by the process. Its destructor calls Release, which does
    // nothing harmful if Release has already run.
    static FinalBlitMetal blit;
    return blit;
}

FinalBlitMetal::~FinalBlitMetal()
{
    Release();
}

void FinalBlitMetal::Release()
{
    ReleaseObject(m_Vertex);
    ReleaseObject(m_Fragment);
    ReleaseObject(m_Vertices);
    ReleaseObject(m_Indices);
    ReleaseObject(m_Pipeline);
    m_Target = nullptr;
    m_TargetFormat = 0;
    // Makes the next Prepare compile the shaders and create the buffers again.
    m_Built = false;
}

bool FinalBlitMetal::Prepare(GfxDeviceMetal& device, RenderSurfaceBase* target)
{
    auto* surface = static_cast<RenderSurfaceMetal*>(target);
    if (!m_Built)
    {
        // Set before compiling, so a failed compile is logged once and not retried on every call
        // until Release clears the flag.
        m_Built = true;
        mtl::Error error;
        uikit::Ref<mtl::Library> library = device.GetMetalDevice()->NewLibrary(kFinalBlitSource, &error);
        if (!library)
            PrintConsole("Metal: Error compiling shader library: %s\n", error.description.c_str());
        else
        {
            uikit::Ref<mtl::Function> vertex = library->NewFunction("vprog");
            uikit::Ref<mtl::Function> fragment = library->NewFunction("fshader");
            m_Vertex = vertex.Get();
            m_Fragment = fragment.Get();
            if (m_Vertex != nullptr)
                m_Vertex->Retain();
            if (m_Fragment != nullptr)
                m_Fragment->Retain();
        }
        // Corners in the order top left, bottom left, bottom right, top right. Clip space has y
        // pointing up while Metal's texture origin is the top left, so (-1, 1) is paired with (0,
        // 0) and the image stays upright. The indices make two triangles that share the diagonal
        // from corner 0 to corner 2.
        const float vertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, -1, 1, 1, 1, 1, 1, 0};
        const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
        m_Vertices = NewMetalBuffer(sizeof(vertices), vertices);
        m_Indices = NewMetalBuffer(sizeof(indices), indices);
    }
    // A Metal pipeline is tied to the pixel format of its attachment. A new target of the same
    // format only replaces the stored pointer, while a different format causes a rebuild.
    const uint32_t format = surface != nullptr && surface->texture != nullptr ? surface->texture->PixelFormat() : 0;
    if (m_Pipeline == nullptr || m_Target == nullptr || m_TargetFormat != format)
    {
        // Leaves the member null if the build below fails, so the next Prepare tries again.
        ReleaseObject(m_Pipeline);
        mtl::RenderPipelineDescriptor descriptor;
        descriptor.vertexFunction = m_Vertex;
        descriptor.fragmentFunction = m_Fragment;
        descriptor.colorAttachments[0].pixelFormat = format;
        // Each vertex is one float4: position in xy, texture coordinate in zw.
        descriptor.vertexDescriptor.attributes[0].format = mtl::kVertexFormatFloat4;
        descriptor.vertexDescriptor.layouts[0].stride = 16;
        descriptor.sampleCount = 1;
        descriptor.label = "Final Blit";
        mtl::Error error;
        uikit::Ref<mtl::RenderPipelineState> pipeline = device.GetMetalDevice()->NewRenderPipelineState(descriptor, &error);
        ++m_PipelineBuilds;
        if (!pipeline)
            PrintConsole("Metal: Error creating pipeline state: %s\n%s\n", error.description.c_str(),
                         error.reason.c_str());
        else
        {
            m_Pipeline = pipeline.Get();
            m_Pipeline->Retain();
        }
    }
    // Stored without a reference, so the surface has to stay alive until Blit has used it.
    m_Target = surface;
    m_TargetFormat = format;
    return m_Vertex != nullptr;
}

void FinalBlitMetal::Blit(GfxDeviceMetal& device, TextureID source)
{
    // A command buffer can have only one open encoder, so the current pass has to end before the
    // blit opens its own. Prepare must have set the target by then.
    device.EndRenderPass();
    MetalTextureEntry* entry = FindMetalTexture(source);
    // An unregistered source has nothing to copy.
    if (entry == nullptr || entry->texture == nullptr || m_Target == nullptr || m_Target->texture == nullptr)
        return;
    mtl::CommandBuffer* buffer = device.EnsureCommandBuffer();
    mtl::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = m_Target->texture;
    // The quad covers the whole target, so loading the old contents would be wasted work.
    pass.colorAttachments[0].loadAction = mtl::kLoadActionDontCare;
    pass.colorAttachments[0].storeAction = mtl::kStoreActionStore;
    uikit::Ref<mtl::RenderCommandEncoder> encoder = buffer->NewRenderCommandEncoder(pass);
    if (!encoder)
        return;
    encoder->SetRenderPipelineState(m_Pipeline);
    encoder->SetCullMode(0);
    encoder->SetVertexBuffer(m_Vertices, 0, 0);
    encoder->SetFragmentTexture(entry->texture, 0);
    encoder->DrawIndexedPrimitives(mtl::kPrimitiveTypeTriangle, 6, mtl::kIndexTypeUInt16, m_Indices, 0);
    // Closed here and not stored in the device, so the next pass can open its own encoder on the
    // same command buffer.
    encoder->EndEncoding();
}
