/*
 * Puts a device in front of the real graphics device and either writes a call as a command into a
 * buffer that a worker replays, or makes the same call on the real device at once. m_Serializing
 * picks the path in the common case: it is set while threaded or while a display list is recorded,
 * and cleared while this thread owns the real device. Buffers, surfaces, states and compute
 * programs handed out are proxies whose real counterpart is filled in directly or by the reader,
 * so commands carry proxy addresses. CreateDeviceClient attaches the worker before the real
 * device. Acquiring and releasing device ownership must be paired, as must beginning and ending a
 * recording.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceClient.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/FormatString.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/GfxDevice/Threaded/GfxCallCommands.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDisplayList.h"
#include "Runtime/GfxDevice/Threaded/ThreadedDynamicVBO.h"
#include "Runtime/Graphics/GfxDeviceSetup.h"
#include "Runtime/Graphics/GPUSkinning.h"
#include "Runtime/Graphics/GpuProgram.h"
#include "Runtime/Graphics/GpuProgramParameters.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/GraphicsHelper.h"
#include "Runtime/Graphics/ShaderPassContext.h"
#include "Runtime/Graphics/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyLookups.h"

const char* const kCreatingDeviceClientMessage = "GfxDevice: creating device client; threaded=%i\n";
const char* const kCpuFenceInvalidMessage = "CPU fence is invalid or very old!";
const char* const kSurfaceSizeMismatchError = "Dimensions of color surface does not match dimensions of depth surface";
const char* const kClientWithoutWorkerError =
    "GfxDevice: a device client without a worker cannot create the real device (flag 0x20 needs flag 8)";
const char* const kNestedDisplayListError = "GfxDevice: a display list is already being recorded";
const char* const kTooManyConstantBuffersError = "GfxDevice: at most 16 constant buffers in one call";
// The three %llu fields need arguments cast to unsigned long long, as BeginBufferWrite does,
// because varargs are not converted to match the format.
const char* const kBufferWriteOutsideError = "GfxDevice: BeginBufferWrite outside the buffer (offset %llu, size %llu, buffer %llu)";

namespace
{
// This is 8 * 1024 * 1024 and is used for the main stream of a threaded client; the growable
// buffers are created with size 0 instead.
constexpr uint32_t kClientMainRingSize = 8388608;
// The constant-buffer cells one compute call may carry.
constexpr int32_t kMaxConstantBuffersPerCall = 16;
// More vertex streams than any draw of the engine binds.
constexpr int32_t kClientMaxStreams = 16;

// Metal is the single renderer that answers false, so the null renderer of a client without a
// device counts as OpenGL here. The answer shapes the device projection that SetProjectionMatrix
// computes on the client.
bool UsesOpenGLConventionsForClient(GfxDeviceRenderer renderer)
{
    return renderer != kGfxRendererMetal;
}

// Only the write mask varies, which is what lets sixteen prebuilt entries, one for each mask from
// 0 to 15, cover this whole family of states.
GfxBlendState DefaultClientBlend(uint32_t writeMask)
{
    GfxBlendState blend;
    blend.renderTargetWriteMask = writeMask;
    blend.srcBlend = 1;
    blend.dstBlend = 0;
    blend.srcBlendAlpha = 1;
    blend.dstBlendAlpha = 0;
    return blend;
}

bool IsDefaultClientBlend(const GfxBlendState& state)
{
    // CreateBlendState uses the mask as an index into a table of 16 entries once this function
    // returns true, so a mask of 16 or more has to be turned away first.
    if (state.renderTargetWriteMask > 15)
        return false;
    // The whole state is compared with a freshly built default of the same mask. A state that
    // differs goes through the map in CreateBlendState instead, so a miss here costs a lookup and
    // not a wrong result.
    const GfxBlendState prebuilt = DefaultClientBlend(state.renderTargetWriteMask);
    return std::memcmp(&prebuilt, &state, sizeof(GfxBlendState)) == 0;
}

uint32_t ClientStringSize(const char* name)
{
    // The terminating zero is counted: "abc" gives 4 and a null name gives 1. Callers write "" in
    // place of null, so the size sent and the text sent agree.
    return name != nullptr ? static_cast<uint32_t>(std::strlen(name)) + 1u : 1u;
}
} // namespace

// The calls passed on as they are -------------------------------------------------------------

template <uint32_t kId, class... Args>
void GfxDeviceClient::SendCall(Args&&... arguments)
{
    // Writes one command whose arguments need no special layout. Hand-written methods in this
    // class use it as well as the generated bodies below.
    GfxCommandWriter w = Writer();
    WriteGfxCall<kId>(w, std::forward<Args>(arguments)...);
    // kWaits is known at compile time per command, so calls that need no answer carry no waiting
    // code at all.
    if constexpr (GfxCallCommand<kId>::kWaits)
    {
        // The command is closed before the wait, because the reader cannot answer a command that
        // is still being written.
        w.EndCommand();
        AwaitReply();
    }
}

// Makes the call on the real device with each argument passed through RealCallArgument, which gets
// surfaceOf to turn a surface proxy into its real surface. Without a real device the call is
// dropped.
template <class Method, class... Args>
void GfxDeviceClient::ForwardCall(Method method, Args&&... arguments)
{
    // A call without arguments expands to an empty pack and leaves the lambda unused, hence the
    // attribute.
    [[maybe_unused]] const auto surfaceOf = [this](RenderSurfaceBase* surface) { return RealSurface(surface); };
    if (Real())
        (Real()->*method)(RealCallArgument(arguments, surfaceOf)...);
}

// The bodies of the list's Send and SendAfterBase calls (GfxDeviceCalls.inc).
#define TALVO_CLIENT_BODY_Send(name, parameters)                                                                   \
    void GfxDeviceClient::name(TALVO_GFX_DECLS parameters)                                                          \
    {                                                                                                               \
        if (m_Serializing)                                                                                          \
            SendCall<kCmd##name>(TALVO_GFX_NAMES parameters);                                                       \
        else                                                                                                        \
            ForwardCall(&GfxDevice::name TALVO_GFX_COMMA_NAMES parameters);                                         \
    }
// The base class gets the values first on both paths, so what it keeps is current on the calling
// thread even though the reader may replay the command much later.
#define TALVO_CLIENT_BODY_SendAfterBase(name, parameters)                                                          \
    void GfxDeviceClient::name(TALVO_GFX_DECLS parameters)                                                          \
    {                                                                                                               \
        GfxDevice::name(TALVO_GFX_NAMES parameters);                                                                \
        if (m_Serializing)                                                                                          \
            SendCall<kCmd##name>(TALVO_GFX_NAMES parameters);                                                       \
        else                                                                                                        \
            ForwardCall(&GfxDevice::name TALVO_GFX_COMMA_NAMES parameters);                                         \
    }
// Entries marked Own or Inherit expand to nothing, so the list generates no body for them. An Own
// call needs a definition written by hand, or the link fails.
#define TALVO_CLIENT_BODY_Own(name, parameters)
#define TALVO_CLIENT_BODY_Inherit(name, parameters)
// The client column of the list is pasted onto TALVO_CLIENT_BODY_, so an entry with Send there
// becomes TALVO_CLIENT_BODY_Send and gets the two-way body. A new word in that column needs its
// own macro.
#define TALVO_GFX_CALL(result, name, qualifier, implementation, devices, client, command, parameters)              \
    TALVO_CLIENT_BODY_##client(name, parameters)
#define TALVO_GFX_THREADABLE_CALL(result, name, qualifier, implementation, devices, parameters)
#include "Runtime/Graphics/GfxDeviceCalls.inc"
#undef TALVO_GFX_THREADABLE_CALL
#undef TALVO_GFX_CALL
#undef TALVO_CLIENT_BODY_Inherit
#undef TALVO_CLIENT_BODY_Own
#undef TALVO_CLIENT_BODY_SendAfterBase
#undef TALVO_CLIENT_BODY_Send

// Creation ------------------------------------------------------------------------------------

GfxDevice* CreateDeviceClient(GfxDeviceRenderer renderer, uint32_t flags)
{
    // The direct flag bypasses the client altogether: the caller gets the real device itself, and
    // no worker, command stream or proxies exist.
    if ((flags & kGfxCreateDirect) != 0)
        return CreateRealGfxDevice(renderer, flags & kGfxCreatePassToBackEnd);
    if ((flags & kGfxCreateDoNotSetCurrent) != 0 && (flags & kGfxCreateClientWithoutDevice) == 0)
    {
        // Nobody would be left to create the real device.
        ErrorString(kClientWithoutWorkerError);
        return nullptr;
    }
    // Kept as 0 or 1 because it is both printed and used in arithmetic: threaded gives mode 2 - 1
    // = 1, unthreaded gives mode 2 - 0 = 2.
    const int32_t threaded = (flags & kGfxCreateThreaded) != 0 ? 1 : 0;
    PrintConsole(kCreatingDeviceClientMessage, threaded);
    SetGfxThreadingMode(static_cast<GfxThreadingMode>(2 - threaded));
    // The client has to exist before the worker, since the worker is constructed with the address
    // of the client's main command buffer.
    GfxDeviceClient* client = TALVO_NEW(GfxDeviceClient, kMemGfxDevice)(flags);
    // A client made this way has neither worker nor real device and reports the null renderer.
    // Calls that check Real() then do nothing or return their fallback, until AttachRealDevice
    // supplies a device and, if needed, a worker.
    if ((flags & kGfxCreateClientWithoutDevice) != 0)
    {
        client->SetRenderer(kGfxRendererNull);
        return client;
    }
    // The worker makes the real device; threaded, its render thread takes it over.
    GfxDeviceWorker* worker =
        TALVO_NEW(GfxDeviceWorker, kMemGfxThread)(kDisplayListReaderCount, &client->GetMainCommandBuffer());
    GfxDevice* real = StartDeviceWorker(*worker, renderer, threaded != 0, flags & kGfxCreatePassToBackEnd);
    // On failure the worker goes before the client because it holds a pointer into the client's
    // buffer. It was not attached yet, so the client's destructor does not try to stop it. The
    // threading mode set above is put back to direct as well.
    if (real == nullptr)
    {
        TALVO_DELETE(worker, kMemGfxThread);
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        TALVO_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    // The worker must be attached first: AttachRealDevice would otherwise create a second one, and
    // the ownership handover it performs needs m_Worker to wait on.
    client->AttachWorker(worker);
    client->AttachRealDevice(real);
    return client;
}

// Sets up whatever can exist without a real device: the tables of common states, both command
// buffers and the back-buffer proxies. The real halves of these are filled by AttachRealDevice.
// Serializing starts out equal to threaded, the dirty mask starts with its three bits set, and a
// scissor state of -1 means that neither SetScissorRect nor DisableScissor has been called.
GfxDeviceClient::GfxDeviceClient(uint32_t flags)
    : m_Flags(flags), m_WriterThread(GetCurrentThreadID()), m_RealDevice(nullptr),
      m_Threaded((flags & kGfxCreateThreaded) != 0 ? 1 : 0), m_Serializing(m_Threaded), m_RecordingDepth(0),
      m_CurrentBuffer(nullptr), m_CurrentContext(&m_Contexts[0]), m_DirtyMask(7), m_Viewport(), m_ScissorRect(),
      m_ScissorState(-1), m_ActiveDepth(nullptr), m_ActiveColorCount(1), m_GatheringStats(false), m_RandomWrite(0),
      m_OwnershipCount(0), m_FenceCounter(0), m_PresentCounter(0), m_StateHashSeed(0), m_PresentPending(0),
      m_Wireframe(0), m_SRGBWrite(0), m_ParameterScratch(kMemGfxDevice)
{
    // The index is the write mask itself, which is how CreateBlendState finds the entry again.
    for (uint32_t mask = 0; mask < 16; ++mask)
        m_PrebuiltBlend[mask].sourceState = DefaultClientBlend(mask);
    // Two write settings times nine compare functions make 18 entries. Index 13 gives depthWrite
    // 13 / 9 = 1 and depthFunc 13 % 9 = 4, and CreateDepthState gets back to it with 1 * 9 + 4.
    for (int32_t i = 0; i < 18; ++i)
    {
        m_PrebuiltDepth[i].sourceState.depthWrite = static_cast<uint8_t>(i / 9);
        m_PrebuiltDepth[i].sourceState.depthFunc = static_cast<uint8_t>(i % 9);
    }
    for (int32_t i = 0; i < 3; ++i)
        m_PrebuiltRaster[i].sourceState.cullMode = i;
    // The threaded ring has a fixed size, so a writer can have to wait for room in it;
    // EndFrameStats accounts for that time. Unthreaded, the buffer grows instead.
    if (m_Threaded)
        m_Contexts[0].buffer.Create(ThreadedRingBuffer::kModeThreaded, kClientMainRingSize);
    else
        m_Contexts[0].buffer.Create(ThreadedRingBuffer::kModeGrowable, 0);
    // The second context is for display lists. Nothing drains it while recording is under way, and
    // EndDisplayListRecording takes its bytes as one block, so it has to be able to grow.
    m_Contexts[1].buffer.Create(ThreadedRingBuffer::kModeGrowable, 0);
    m_CurrentBuffer = &m_Contexts[0].buffer;
    for (RenderSurfaceBase*& surface : m_ActiveColor)
        surface = nullptr;
    // View, projection and their product start out consistent with one another, since identity
    // times identity is identity, and the getters have a defined answer before the first set call.
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, Matrix4x4f::identity);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatProj, Matrix4x4f::identity);
    m_BuiltinParamValues.SetMatrixParam(kShaderMatViewProj, Matrix4x4f::identity);
    // The back buffer's proxies; their real surfaces come with the real device.
    for (bool isColor : {true, false})
    {
        // A new proxy is zeroed, so these two keep a width and height of 0.
        // GetActiveRenderSurfaceWidth and GetActiveRenderSurfaceHeight take that zero as the sign
        // to ask for the real surface's size.
        ClientRenderSurface* proxy = NewSurfaceProxy(isColor);
        proxy->samples = 1;
        proxy->dimension = kTexDim2D;
        proxy->backBuffer = 1;
        (isColor ? m_BackBufferColor : m_BackBufferDepth) = proxy;
    }
}

// Setting m_Worker also turns on the waits in AwaitReply and in the ownership calls, provided the
// worker has a thread. The worker receives the addresses of the two back-buffer proxies, so those
// must not be reallocated while it lives.
void GfxDeviceClient::AttachWorker(GfxDeviceWorker* worker)
{
    m_Worker = worker;
    worker->SetBackBufferRecords(m_BackBufferColor, m_BackBufferDepth);
}

// Connects the client to its real device: makes a worker if none is attached, copies the device's
// values, and creates the real counterparts of the 3 + 18 + 16 = 37 prebuilt states.
void GfxDeviceClient::AttachRealDevice(GfxDevice* realDevice)
{
    m_RealDevice = realDevice;
    if (m_Worker == nullptr)
    {
        // Unthreaded, a worker without a thread plays display lists on the calling thread.
        GfxDeviceWorker* worker =
            TALVO_NEW(GfxDeviceWorker, kMemGfxThread)(kDisplayListReaderCount, &GetMainCommandBuffer());
        worker->AdoptDevice(realDevice);
        AttachWorker(worker);
    }
    CopyDeviceValuesFrom(*realDevice);
    // Cached so that GetStateHashSeed can answer without touching the real device; BeginFrame
    // refreshes it.
    m_StateHashSeed = realDevice->GetStateHashSeed(nullptr);
    // RealSurface asks the device for its current back buffer whenever there is one, so these
    // stored pointers serve as the fallback.
    static_cast<ClientRenderSurface*>(m_BackBufferColor)->realSurface = realDevice->GetBackBufferColorSurface();
    static_cast<ClientRenderSurface*>(m_BackBufferDepth)->realSurface = realDevice->GetBackBufferDepthSurface();
    // The state objects are created by calling the real device on this thread, so in threaded mode
    // the render thread must have let go of it first. Unthreaded, the pair returns immediately.
    AcquireDeviceThreadOwnership();
    // The create calls in this class return a pointer to a prebuilt entry without sending
    // anything, which is why the real states have to be filled in here ahead of use.
    for (int32_t i = 0; i < 3; ++i)
        m_PrebuiltRaster[i].realState = realDevice->CreateRasterState(m_PrebuiltRaster[i].sourceState);
    for (int32_t i = 0; i < 18; ++i)
        m_PrebuiltDepth[i].realState = realDevice->CreateDepthState(m_PrebuiltDepth[i].sourceState);
    for (int32_t i = 0; i < 16; ++i)
        m_PrebuiltBlend[i].realState = realDevice->CreateBlendState(m_PrebuiltBlend[i].sourceState);
    ReleaseDeviceThreadOwnership();
    AcquireDeviceThreadOwnership();
    // A device that does not implement the threadable interface is simply left without the
    // notification.
    if (GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(realDevice))
        threadable->OnDeviceCreated(false);
    ReleaseDeviceThreadOwnership();
}

// The order matters. Resources whose deletion may write commands go first, then the worker is told
// to quit and is joined, and after that the memory its commands point into is freed.
GfxDeviceClient::~GfxDeviceClient()
{
    // Deletes the default vertex buffers through DeleteBuffer: commands may still be written.
    ReleaseDeviceResources();
    // Unthreaded the dynamic buffer is the real device's; threaded it is the client's own.
    if (m_Threaded)
        DestroyDynamicVBO();
    // Cleared in both modes: unthreaded the pointer belongs to the real device, so nothing may
    // free it through the client afterwards.
    m_DynamicVBO = nullptr;
    m_VertexDeclarations.Clear();
    if (m_Worker != nullptr)
    {
        // A worker without a thread has nobody to read a quit command or to signal, so waiting for
        // it would never end.
        if (m_Worker->HasThread())
        {
            // The render thread owns the device again before it is told to end.
            while (m_OwnershipCount > 0)
            {
                // Setting the count to 1 makes a single release do the full handover however
                // deeply the acquires were nested. A count of 3 becomes 1, and the release takes
                // it to 0.
                m_OwnershipCount = 1;
                ReleaseDeviceThreadOwnership();
            }
            // Quit goes into the main stream, the one the worker was constructed with, and not
            // into whatever buffer is current.
            GfxCommandWriter writer(m_Contexts[0].buffer);
            writer.Command(kCmdQuit);
            writer.Publish();
            writer.EndCommand();
            // The answer to quit arrives after the commands ahead of it have been read, so the
            // worker is no longer busy with them when it is deleted.
            m_Worker->WaitForSignal();
        }
        // Joins the render thread and, when it made it, destroys the real device.
        TALVO_DELETE(m_Worker, kMemGfxThread);
        m_Worker = nullptr;
        // The device may have been destroyed along with the worker, so the pointer must not be
        // used from here on.
        m_RealDevice = nullptr;
    }
    m_Contexts[0].buffer.Create(ThreadedRingBuffer::kModeGrowable, 0);
    m_Contexts[1].buffer.Create(ThreadedRingBuffer::kModeGrowable, 0);
    m_CurrentBuffer = nullptr;
    m_CurrentContext = nullptr;
    // State entries are freed after the worker is gone because create commands in the stream hold
    // their addresses and the reader writes the real state into them.
    for (auto& entry : m_BlendStates)
        TALVO_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_DepthStates)
        TALVO_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_StencilStates)
        TALVO_DELETE(entry.second, kMemGfxDevice);
    for (auto& entry : m_RasterStates)
        TALVO_DELETE(entry.second, kMemGfxDevice);
    // Cells still in the map were not passed to DestroyComputeConstantBuffers, which erases an id
    // before giving its cell away, so no cell is freed twice.
    for (auto& entry : m_ConstantBuffers)
        TALVO_DELETE(entry.second, kMemGfxThread);
    // The base device frees the back-buffer proxies.
}

// Two threads writing at once would mix their commands' arguments in the stream. The check is an
// assert, so it disappears when NDEBUG is defined.
void GfxDeviceClient::AssertSingleWriter() const
{
    // Debug builds: commands come from the thread that made the client or owns the device.
    assert(pthread_equal(m_WriterThread, GetCurrentThreadID()) != 0 || IsRealGfxDeviceThreadOwner());
}

// The writer is also told whether a list is being recorded, because recorded commands can run long
// after the caller's memory is gone, which matters for data passed by reference.
void GfxDeviceClient::WriteBufferData(GfxCommandWriter& writer, const void* data, uint32_t size, bool byReference)
{
    writer.Data(data, size, byReference, m_RecordingDepth != 0);
}

// Waits for the worker's signal where one can come. While recording, commands go into the list's
// buffer that nobody is reading yet, and a worker without a thread does not signal, so in both
// cases a wait would hang. Callers must expect to return without an answer then.
void GfxDeviceClient::AwaitReply()
{
    if (m_Threaded && m_RecordingDepth == 0 && m_Worker != nullptr && m_Worker->HasThread())
        m_Worker->WaitForSignal();
}

// Holds a list that was called during a recording, so that it outlives the recording even if its
// owner releases it meanwhile. EndDisplayListRecording passes the list on to the new display list
// and drops this reference.
void GfxDeviceClient::NoteCalledList(ThreadedDisplayList* list)
{
    list->AddRef();
    m_CurrentContext->calledLists.push_back(list);
}

// Tells a live proxy from one that was already removed. Debug builds stop at the assert; with
// asserts off the caller gets false and is expected to skip the call.
bool GfxDeviceClient::CheckProxy(const void* proxy) const
{
    if (IsLiveProxy(proxy))
        return true;
    assert(!"a device proxy was handed back to the client after its destruction");
    return false;
}

// Gives null for a null or dead proxy. It is used on the direct paths; a serialized command
// carries the proxy itself, because the reader may not have made the real buffer when the command
// is written.
GfxBuffer* GfxDeviceClient::RealBuffer(GfxBuffer* buffer) const
{
    if (buffer == nullptr || !CheckProxy(buffer))
        return nullptr;
    return ThreadedBufferOf(buffer)->realBuffer;
}

// Translates a surface proxy for a direct call. The two back-buffer proxies are looked up on the
// real device each time, other proxies give the pointer stored in them, and null or dead proxies
// give null.
RenderSurfaceBase* GfxDeviceClient::RealSurface(RenderSurfaceBase* surface) const
{
    if (surface == nullptr || !CheckProxy(surface))
        return nullptr;
    // The shell may give the real device new back-buffer surfaces at any time.
    if (surface == m_BackBufferColor && Real())
        return Real()->GetBackBufferColorSurface();
    if (surface == m_BackBufferDepth && Real())
        return Real()->GetBackBufferDepthSurface();
    return static_cast<ClientRenderSurface*>(surface)->realSurface;
}

// The proxy is raw zeroed memory and not a constructed object, so it must be freed with TALVO_FREE
// under the same label, as DeallocRenderSurface does. All zero means no real surface and no size
// yet. Registering it is what makes CheckProxy accept it.
ClientRenderSurface* GfxDeviceClient::NewSurfaceProxy(bool isColor)
{
    void* memory = TALVO_MALLOC(kMemGfxDevice, sizeof(ClientRenderSurface));
    std::memset(memory, 0, sizeof(ClientRenderSurface));
    ClientRenderSurface* proxy = static_cast<ClientRenderSurface*>(memory);
    proxy->isColor = isColor ? 1 : 0;
    AddProxy(proxy);
    return proxy;
}

// Skips null and dead surfaces silently, unlike CheckProxy. The active-target slots may hold null,
// and DeallocRenderSurface does not clear them, so a proxy that is gone can turn up here in normal
// use.
void GfxDeviceClient::SetContentState(RenderSurfaceBase* surface, int32_t state)
{
    if (surface != nullptr && IsLiveProxy(surface))
        static_cast<ClientRenderSurface*>(surface)->contentState = state;
}

// Both pointers are proxies and their order is part of the command: CopyRenderSurfaceDesc writes
// the destination first and the source second.
void GfxDeviceClient::WriteSurfacePair(GfxCommand id, RenderSurfaceBase* first, RenderSurfaceBase* second)
{
    GfxCommandWriter w = Writer();
    w.Command(id);
    w.Pointer(first);
    w.Pointer(second);
}

// Common tail of the texture uploads: command, fixed record, pixel data, then publish. The size
// passed here has to equal the one inside the record, since the reader learns the length of the
// data from the stream. An upload also bars the display list being recorded from being kept for
// reuse.
template <class Record>
void GfxDeviceClient::WriteUpload(GfxCommand id, const Record& record, const uint8_t* data, uint32_t size,
                                  bool byReference)
{
    GfxCommandWriter w = Writer();
    w.Command(id);
    w.Record(&record, sizeof(Record));
    WriteBufferData(w, data, size, byReference);
    w.Publish();
    MarkNotReusable();
}

// The object is identified by its address on the client, so for surfaces and buffers this is the
// proxy. A null name travels as an empty string of size 1.
void GfxDeviceClient::WriteObjectName(GfxCommand id, const void* object, const char* name)
{
    GfxObjectNameRecord record = MakeGfxRecord<GfxObjectNameRecord>();
    record.object = GfxPointerField(object);
    record.size = ClientStringSize(name);
    GfxCommandWriter w = Writer();
    w.Command(id);
    w.Record(&record, sizeof(record), true);
    w.String(name != nullptr ? name : "", record.size);
}

// With asserts off an unknown id gives null, and the callers react differently:
// UpdateComputeConstantBuffers abandons the whole call, while DestroyComputeConstantBuffers skips
// just that id.
ConstantBufferCell* GfxDeviceClient::ConstantBufferOf(ComputeBufferID id) const
{
    auto found = m_ConstantBuffers.find(id);
    if (found != m_ConstantBuffers.end())
        return found->second;
    assert(!"a constant buffer was handed back to the client after its destruction");
    return nullptr;
}

// State ---------------------------------------------------------------------------------------

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    // All three dirty bits are set again, so the next GetWorldViewMatrix multiplies anew instead
    // of returning its stored product.
    m_DirtyMask = 7;
    if (m_Serializing)
        SendCall<kCmdInvalidateState>();
    else if (Real())
        Real()->InvalidateState();
}

// Does nothing on the client: no command is written and the real device is not called. The same
// goes for EndPluginRendering.
void GfxDeviceClient::BeginPluginRendering()
{
}

void GfxDeviceClient::EndPluginRendering()
{
}

int32_t GfxDeviceClient::GetDeviceLevel() const
{
    // Asked of the real device straight from the calling thread, without the stream, and 0 when
    // there is none.
    return Real() ? Real()->GetDeviceLevel() : 0;
}

void GfxDeviceClient::Clear(uint32_t clearFlags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (m_GatheringStats)
    {
        // Bit 1 of the flags concerns the colour targets and bits 2 and 4 the depth target. Flags
        // of 7 mark the active colour and depth targets as cleared, flags of 4 just the depth
        // target.
        if ((clearFlags & 1) != 0)
            for (int32_t i = 0; i < m_ActiveColorCount; ++i)
                SetContentState(m_ActiveColor[i], kClientSurfaceCleared);
        if ((clearFlags & 6) != 0)
            SetContentState(m_ActiveDepth, kClientSurfaceCleared);
    }
    if (m_Serializing)
        SendCall<kCmdClear>(clearFlags, color, depth, stencil);
    else if (Real())
        Real()->Clear(clearFlags, color, depth, stencil);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    // An unchanged value costs neither a command nor a call on the real device.
    if (invert == GetInvertProjectionMatrix())
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    if (m_Serializing)
        SendCall<kCmdSetInvertProjectionMatrix>(invert);
    else if (Real())
        Real()->SetInvertProjectionMatrix(invert);
}

// Looks for the state in the prebuilt table, then in the map, and makes a new entry only after
// both miss, so equal states share one pointer. The result is the client's entry behind a
// DeviceBlendState pointer, not the real state. Callers do not own it: entries stay until the
// client is destroyed.
DeviceBlendState* GfxDeviceClient::CreateBlendState(const GfxBlendState& state)
{
    // A default state with mask 15 returns the address of m_PrebuiltBlend[15] without a command or
    // an allocation.
    if (IsDefaultClientBlend(state))
        return reinterpret_cast<DeviceBlendState*>(&m_PrebuiltBlend[state.renderTargetWriteMask]);
    auto found = m_BlendStates.find(state);
    if (found != m_BlendStates.end())
        return reinterpret_cast<DeviceBlendState*>(found->second);
    ClientBlendState* entry = TALVO_NEW(ClientBlendState, kMemGfxDevice)();
    // The source state is filled in before the address is written to the stream, because the
    // command carries nothing but that address and the reader has to work from the entry.
    entry->sourceState = state;
    m_BlendStates.emplace(state, entry);
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdCreateBlendState);
        // The reader stores the real state in this entry later, so the pointer returned below is
        // usable in further commands before the real state exists.
        w.Pointer(entry);
        w.Publish();
    }
    else if (Real())
        entry->realState = Real()->CreateBlendState(state);
    return reinterpret_cast<DeviceBlendState*>(entry);
}

DeviceDepthState* GfxDeviceClient::CreateDepthState(const GfxDepthState& state)
{
    // Index is write * 9 + function, so depthWrite 1 with depthFunc 3 gives 12. Values outside 0
    // to 1 and 0 to 8 would run off the table of 18 and take the map instead.
    if (state.depthWrite <= 1 && state.depthFunc <= 8)
        return reinterpret_cast<DeviceDepthState*>(&m_PrebuiltDepth[state.depthWrite * 9 + state.depthFunc]);
    auto found = m_DepthStates.find(state);
    if (found != m_DepthStates.end())
        return reinterpret_cast<DeviceDepthState*>(found->second);
    ClientDepthState* entry = TALVO_NEW(ClientDepthState, kMemGfxDevice)();
    entry->sourceState = state;
    // Entries are kept by value of the state, so asking again for the same one finds this entry
    // and sends no second create command.
    m_DepthStates.emplace(state, entry);
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdCreateDepthState);
        w.Pointer(entry);
        w.Publish();
    }
    else if (Real())
        entry->realState = Real()->CreateDepthState(state);
    return reinterpret_cast<DeviceDepthState*>(entry);
}

// Stencil states have no prebuilt table, so each request goes through the map. Otherwise this
// works as CreateBlendState does, with the reader filling realState from the entry's address.
DeviceStencilState* GfxDeviceClient::CreateStencilState(const GfxStencilState& state)
{
    auto found = m_StencilStates.find(state);
    if (found != m_StencilStates.end())
        return reinterpret_cast<DeviceStencilState*>(found->second);
    ClientStencilState* entry = TALVO_NEW(ClientStencilState, kMemGfxDevice)();
    entry->sourceState = state;
    m_StencilStates.emplace(state, entry);
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdCreateStencilState);
        w.Pointer(entry);
        w.Publish();
    }
    else if (Real())
        entry->realState = Real()->CreateStencilState(state);
    return reinterpret_cast<DeviceStencilState*>(entry);
}

DeviceRasterState* GfxDeviceClient::CreateRasterState(const GfxRasterState& state)
{
    // Prebuilt entries exist for zero bias and cull modes 0 to 2. The range check guards the
    // index, as cullMode is signed, and a state with either bias set goes to the map.
    if (state.depthBias == 0 && state.slopeScaledDepthBias == 0.0f && state.cullMode >= 0 && state.cullMode <= 2)
        return reinterpret_cast<DeviceRasterState*>(&m_PrebuiltRaster[state.cullMode]);
    auto found = m_RasterStates.find(state);
    if (found != m_RasterStates.end())
        return reinterpret_cast<DeviceRasterState*>(found->second);
    ClientRasterState* entry = TALVO_NEW(ClientRasterState, kMemGfxDevice)();
    entry->sourceState = state;
    m_RasterStates.emplace(state, entry);
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdCreateRasterState);
        // Only the entry's address is sent, so the entry has to stay where it is; the map holds
        // pointers and not the entries themselves, so a growing map does not move them.
        w.Pointer(entry);
        w.Publish();
    }
    else if (Real())
        entry->realState = Real()->CreateRasterState(state);
    return reinterpret_cast<DeviceRasterState*>(entry);
}

void GfxDeviceClient::SetGlobalStencilRefBits(int32_t bits)
{
    GfxDevice::SetGlobalStencilRefBits(bits);
    // No command is written here. The value is kept in the current context, from which
    // EndDisplayListRecording gives it to the finished list.
    m_CurrentContext->stencilRef = bits;
}

void GfxDeviceClient::SetSRGBWrite(bool enable)
{
    // Kept on the client so that GetSRGBWrite answers with the latest value set, even if the
    // reader has not reached the command.
    m_SRGBWrite = enable ? 1 : 0;
    if (m_Serializing)
        SendCall<kCmdSetSRGBWrite>(enable);
    else if (Real())
        Real()->SetSRGBWrite(enable);
}

bool GfxDeviceClient::GetSRGBWrite()
{
    return m_SRGBWrite != 0;
}

void GfxDeviceClient::SetInvertFrontFace(bool invert)
{
    m_InvertFrontFace = invert;
    if (m_Serializing)
        SendCall<kCmdSetInvertFrontFace>(invert);
    else if (Real())
        Real()->SetInvertFrontFace(invert);
}

void GfxDeviceClient::SetForcedCullMode(int32_t cullMode)
{
    // The client's own copy is updated on both paths, before the command or the direct call.
    m_ForcedCullMode = cullMode;
    if (m_Serializing)
        SendCall<kCmdSetForcedCullMode>(cullMode);
    else if (Real())
        Real()->SetForcedCullMode(cullMode);
}

void GfxDeviceClient::SetWireframe(bool wire)
{
    m_Wireframe = wire ? 1 : 0;
    if (m_Serializing)
        SendCall<kCmdSetWireframe>(wire);
    else if (Real())
        Real()->SetWireframe(wire);
}

bool GfxDeviceClient::GetWireframe() const
{
    return m_Wireframe != 0;
}

// Transforms ----------------------------------------------------------------------------------

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_WorldMatrix = matrix;
    // Bit 1 stands for a changed world matrix. The world-view product is not computed here but on
    // demand in GetWorldViewMatrix, so setting several matrices in a row costs no multiplications.
    m_DirtyMask |= 1;
    if (m_Serializing)
        SendCall<kCmdSetWorldMatrix>(matrix);
    else if (Real())
        Real()->SetWorldMatrix(matrix);
}

// Also resets the world matrix to identity, so a caller has to set the view first and the world
// after it; the other order loses the world matrix.
void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_BuiltinParamValues.SetMatrixParam(kShaderMatView, matrix);
    // The product uses the projection already converted for the device. It is rebuilt in this
    // method and not in SetProjectionMatrix, so the projection has to be set before the view for
    // the product to contain it.
    MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatProj), matrix,
                        m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatViewProj));
    m_WorldMatrix.SetIdentity();
    // Bits 1 and 2 are both set because the world and the view have changed, and either one makes
    // the cached world-view product stale.
    m_DirtyMask |= 3;
    if (m_Serializing)
        SendCall<kCmdSetViewMatrix>(matrix);
    else if (Real())
        Real()->SetViewMatrix(matrix);
}

// Keeps two versions: the matrix as given, for GetProjectionMatrix, and one adjusted to the
// renderer's conventions and the invert flag, for GetDeviceProjectionMatrix. The matrix passed on
// to the real device is the unadjusted one.
void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    Matrix4x4f& device = m_BuiltinParamValues.GetWritableMatrixParam(kShaderMatProj);
    device = matrix;
    // Works in place on the copy made just above, so the assignment has to come first or an
    // earlier conversion would be converted again.
    CalculateDeviceProjectionMatrix(device, UsesOpenGLConventionsForClient(GetRenderer()),
                                    GetInvertProjectionMatrix());
    m_DirtyMask |= 4;
    if (m_Serializing)
        SendCall<kCmdSetProjectionMatrix>(matrix);
    else if (Real())
        Real()->SetProjectionMatrix(matrix);
}

// Recomputes the product only when the world or view bit is set. With a mask of 7 it multiplies,
// clears bits 1 and 2 and leaves 4, the projection bit. The returned reference points at the
// cache, so its contents change with a later call.
const Matrix4x4f& GfxDeviceClient::GetWorldViewMatrix() const
{
    if ((m_DirtyMask & 3) != 0)
    {
        MultiplyMatrices4x4(m_BuiltinParamValues.GetMatrixParam(kShaderMatView), m_WorldMatrix, m_WorldViewMatrix);
        m_DirtyMask &= ~3;
    }
    return m_WorldViewMatrix;
}

const Matrix4x4f& GfxDeviceClient::GetWorldMatrix() const
{
    return m_WorldMatrix;
}

const Matrix4x4f& GfxDeviceClient::GetViewMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatView);
}

const Matrix4x4f& GfxDeviceClient::GetProjectionMatrix() const
{
    return m_ProjectionMatrix;
}

const Matrix4x4f& GfxDeviceClient::GetDeviceProjectionMatrix() const
{
    return m_BuiltinParamValues.GetMatrixParam(kShaderMatProj);
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    // Remembered here so that GetViewport needs no answer from the worker.
    m_Viewport = rect;
    if (m_Serializing)
        SendCall<kCmdSetViewport>(rect);
    else if (Real())
        Real()->SetViewport(rect);
}

RectInt GfxDeviceClient::GetViewport() const
{
    return m_Viewport;
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    m_ScissorState = 1;
    if (m_Serializing)
        SendCall<kCmdSetScissorRect>(rect);
    else if (Real())
        Real()->SetScissorRect(rect);
}

void GfxDeviceClient::DisableScissor()
{
    // The rectangle itself is kept, so GetScissorRect still returns the last one set after the
    // scissor is switched off.
    m_ScissorState = 0;
    if (m_Serializing)
        SendCall<kCmdDisableScissor>();
    else if (Real())
        Real()->DisableScissor();
}

bool GfxDeviceClient::IsScissorEnabled() const
{
    // The initial state of -1 also counts as not enabled.
    return m_ScissorState == 1;
}

RectInt GfxDeviceClient::GetScissorRect() const
{
    return m_ScissorRect;
}

// Textures, programs and properties -----------------------------------------------------------

void GfxDeviceClient::SetTextures(ShaderType shaderType, int32_t count, const GfxTextureBinding* bindings)
{
    if (m_Serializing)
    {
        GfxTexturesHeader header = MakeGfxRecord<GfxTexturesHeader>();
        header.stage = static_cast<uint32_t>(shaderType);
        header.count = count;
        GfxCommandWriter w = Writer();
        w.Command(kCmdSetTextures);
        w.Record(&header, sizeof(header));
        // With a count of 0 or less the header stands alone. The test also guards the cast: a
        // count of -1 would become 4294967295 bindings.
        if (count > 0)
            w.Record(bindings, static_cast<uint32_t>(count) * sizeof(GfxTextureBinding));
    }
    else if (Real())
        Real()->SetTextures(shaderType, count, bindings);
}

void GfxDeviceClient::SetTextureParams(TextureID texture, TextureDimension dimension, int32_t filter, int32_t wrap,
                                       int32_t anisoLevel, float mipBias, bool hasMipMap, int32_t colorSpace,
                                       int32_t shadowSamplingMode)
{
    // Goes through the stream whenever the client is threaded, even while this thread owns the
    // real device. The texture uploads below use the same condition, so parameters and uploads
    // keep their order relative to one another.
    if (m_Serializing || m_Threaded)
        SendCall<kCmdSetTextureParams>(texture, dimension, filter, wrap, anisoLevel, mipBias, hasMipMap, colorSpace,
                                       shadowSamplingMode);
    else if (Real())
        Real()->SetTextureParams(texture, dimension, filter, wrap, anisoLevel, mipBias, hasMipMap, colorSpace,
                                 shadowSamplingMode);
}

void GfxDeviceClient::ApplyShaderProperties(const ShaderPropertySheet& properties)
{
    if (m_Serializing)
    {
        // The size is written ahead of the data and is the unpadded one, so the reader has to
        // apply the same rounding to 4 to find the next command.
        const size_t size = properties.GetFlatSize();
        GfxCommandWriter w = Writer();
        w.Command(kCmdApplyShaderProperties);
        w.P64(size);
        // The sheet is flattened straight into the command buffer, which saves a copy through
        // temporary memory. No room means nothing is written after the size.
        void* room = GetCommandBuffer().GetWriteDataPointer(static_cast<uint32_t>(size), 4);
        if (room != nullptr)
        {
            properties.WriteFlat(room);
            // Rounds up to a multiple of 4: a size of 10 gives 12, and the two bytes left over are
            // zeroed so that the stream holds no leftover memory contents.
            const uint32_t padded = (static_cast<uint32_t>(size) + 3u) & ~3u;
            std::memset(static_cast<uint8_t*>(room) + size, 0, padded - size);
        }
    }
    else if (Real())
        Real()->ApplyShaderProperties(properties);
}

void GfxDeviceClient::ApplyShaderPropertiesCopy(const ShaderPropertySheet& properties)
{
    // The flat form is a copy: the caller may change its sheet once this returns.
    ApplyShaderProperties(properties);
}

// Needs a result, so in threaded mode it writes a command and blocks until the render thread has
// answered. Otherwise the program is made on the calling thread, and null comes back if there is
// no real device.
GpuProgram* GfxDeviceClient::CreateGpuProgram(int32_t programType, const char* source,
                                              GpuProgramCreateOutput& output)
{
    if (!SendsToWorker() || m_Worker == nullptr || !m_Worker->HasThread())
        return Real() ? Real()->CreateGpuProgram(programType, source, output) : nullptr;
    // The render thread makes the program; the answer arrives through the reply.
    GpuProgram* program = nullptr;
    // The record holds addresses of the caller's source and output and of the local result
    // variable. They stay valid because this function does not return before the worker has
    // signalled.
    GfxCreateGpuProgramRecord record = MakeGfxRecord<GfxCreateGpuProgramRecord>();
    record.programType = static_cast<uint32_t>(programType);
    record.source = GfxPointerField(source);
    // The length leaves out the terminating zero, unlike the sizes that ClientStringSize gives for
    // names. A null source has length 0.
    record.length = source != nullptr ? static_cast<uint32_t>(std::strlen(source)) : 0u;
    record.output = GfxPointerField(&output);
    record.result = GfxPointerField(&program);
    // Written to the main stream on purpose: a command put into a list being recorded would not be
    // read now, and the wait below would not end.
    GfxCommandWriter w(GetMainCommandBuffer());
    w.Command(kCmdCreateGpuProgram);
    w.Record(&record, sizeof(record), true);
    w.Publish();
    w.EndCommand();
    m_Worker->WaitForSignal();
    return program;
}

// Takes kShaderTypeCount program slots, null where a stage is unused, and two sheets:
// properties[0] is the one to apply and properties[1] the global one. It notes the active stages
// in the current context, then either serializes programs with their parameter values or hands the
// set to the real device.
void GfxDeviceClient::SetShadersMainThread(GpuProgram* const* programs, const ShaderPropertySheet* const* properties)
{
    DisplayListContext& context = *m_CurrentContext;
    // The flags describe the new set alone, so stages of the previous programs must not survive in
    // them.
    std::memset(context.stageActive, 0, sizeof(context.stageActive));
    ShaderStageProgram stages[kShaderTypeCount];
    for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
    {
        GpuProgram* program = programs[stage];
        if (program == nullptr)
            continue;
        stages[stage].program = program;
        stages[stage].parameters = program->GetParameterLayout();
        // A layout is completed the first time it is needed, before PrepareValues reads it further
        // down.
        if (stages[stage].parameters != nullptr && !stages[stage].parameters->IsReady())
            stages[stage].parameters->Finalize();
        context.stageActive[stage] = 1;
        // A program of kind 6 stands for stages 1 and 2 as well, so IsShaderActive reports those
        // as active even when their own slots are null.
        if (program->GetProgramKind() == 6)
        {
            context.stageActive[1] = 1;
            context.stageActive[2] = 1;
        }
    }
    // Tells EndDisplayListRecording that this list sets shaders itself; BeginDisplayListRecording
    // clears it.
    context.shadersSet = 1;

    const ShaderPropertySheet& sheet = *properties[0];
    // The scope object lives to the end of the function, so the global sheet is in place while
    // parameter values are gathered on each of the paths below.
    ShaderGlobalSheetScope globals(properties[1]);
    if (m_Serializing)
    {
        // A stage goes into the record only with both a program and a layout. The loop that writes
        // the values skips by the same arrays, so the null entries in the record tell which stages
        // have no value block after it.
        GpuProgram* stagePrograms[kShaderTypeCount] = {};
        const GpuProgramParameters* stageParameters[kShaderTypeCount] = {};
        for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
        {
            if (stages[stage].program != nullptr && stages[stage].parameters != nullptr)
            {
                stagePrograms[stage] = stages[stage].program;
                stageParameters[stage] = stages[stage].parameters;
            }
        }
        GfxCommandWriter w = Writer();
        w.Command(kCmdSetShaders);
        GfxSetShadersRecord record = MakeGfxRecord<GfxSetShadersRecord>();
        for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
        {
            record.programs[stage] = GfxPointerField(stagePrograms[stage]);
            record.parameters[stage] = GfxPointerField(stageParameters[stage]);
        }
        // The pointers for the whole set come first in one record, and the value blocks follow in
        // stage order, each with its size in front.
        w.Record(&record, sizeof(record), true);
        const bool recording = m_RecordingDepth != 0;
        for (int32_t stage = 0; stage < kShaderTypeCount; ++stage)
        {
            if (stagePrograms[stage] == nullptr)
                continue;
            // The scratch buffer is emptied for each stage, so every block holds the values of one
            // program.
            m_ParameterScratch.resize_uninitialized(0);
            bool usedPerDrawTexture = false;
            // The position at which this stage's values will start: the 4 bytes are the size word
            // written before them. With the cursor at 100 the values begin at 104. Patches
            // recorded for a display list refer to such positions, so the writes below must not
            // gain anything in between.
            const int32_t base = static_cast<int32_t>(GetCommandBuffer().GetWriteCursor() + 4);
            stages[stage].parameters->PrepareValues(sheet, m_BuiltinParamValues, m_ParameterScratch,
                                                    recording ? base : 0, recording ? &context.patches : nullptr,
                                                    usedPerDrawTexture);
            // A texture that varies per draw cannot be replayed from fixed bytes, so the list is
            // played once at the end of recording and not handed out.
            if (recording && usedPerDrawTexture)
                context.notReusable = 1;
            // Size first, then the bytes. The 4 added to the cursor above depends on exactly this
            // order and width.
            w.U32(static_cast<uint32_t>(m_ParameterScratch.size()));
            w.Bytes(m_ParameterScratch.data(), static_cast<uint32_t>(m_ParameterScratch.size()));
        }
        return;
    }
    if (Real() == nullptr)
        return;
    GfxThreadableDevice* threadable = dynamic_cast<GfxThreadableDevice*>(Real());
    // An initialized threadable device takes programs, layouts and ready-made values, so the
    // values are gathered here. Other devices get the programs and sheets as they came and work
    // out the values themselves.
    if (threadable != nullptr && threadable->IsInitialized())
    {
        m_ParameterScratch.resize_uninitialized(0);
        GpuProgram* outPrograms[kShaderTypeCount];
        const GpuProgramParameters* outParameters[kShaderTypeCount];
        const uint8_t* outValues[kShaderTypeCount];
        ShaderPassContext passContext;
        PrepareShaderStageParameters(m_ParameterScratch, outPrograms, outParameters, outValues, stages, sheet,
                                     passContext);
        threadable->SetShadersThreadable(outPrograms, outParameters, outValues);
    }
    else
        Real()->SetShadersMainThread(programs, properties);
}

// Answers from the current context, so during a recording it reflects the recording. An index
// outside the stages gives false instead of reading past the array.
bool GfxDeviceClient::IsShaderActive(ShaderType shaderType) const
{
    return shaderType >= 0 && shaderType < kShaderTypeCount && m_CurrentContext->stageActive[shaderType] != 0;
}

void GfxDeviceClient::DestroySubProgram(ShaderSubProgram subProgram)
{
    if (m_Serializing)
    {
        SendCall<kCmdDestroySubProgram>(subProgram);
        // Playing the list a second time would destroy the same subprogram again, so the list must
        // not be kept.
        MarkNotReusable();
    }
    else if (Real())
        Real()->DestroySubProgram(subProgram);
}

void GfxDeviceClient::DestroyGpuProgram(GpuProgram* program)
{
    // Called directly only when unthreaded or when this thread owns the real device. Otherwise the
    // command goes to the main stream and not to the current buffer, so a destruction does not end
    // up inside a display list.
    if (Real() && (!m_Threaded || IsRealGfxDeviceThreadOwner()))
        Real()->DestroyGpuProgram(program);
    else
    {
        GfxCommandWriter w(GetMainCommandBuffer());
        WriteGfxCall<kCmdDestroyGpuProgram>(w, program);
    }
}

// Buffers and draws ---------------------------------------------------------------------------
// The client hands out its own buffers; unthreaded, each gets its real buffer at once.

IndexBuffer* GfxDeviceClient::CreateIndexBuffer()
{
    ThreadedIndexBuffer* buffer = TALVO_NEW(ThreadedIndexBuffer, kMemGfxThread)();
    // The same object is passed twice, once as the engine's buffer type and once as the proxy
    // record that holds the real buffer.
    AttachBufferProxy(buffer, *buffer);
    return buffer;
}

VertexBuffer* GfxDeviceClient::CreateVertexBuffer()
{
    ThreadedVertexBuffer* buffer = TALVO_NEW(ThreadedVertexBuffer, kMemGfxThread)();
    AttachBufferProxy(buffer, *buffer);
    return buffer;
}

// Registers the new proxy and gets its real buffer, directly or through a command. buffer and
// proxy are two views of one object, and ThreadedBufferOf leads from the first to the second.
void GfxDeviceClient::AttachBufferProxy(GfxBuffer* buffer, ThreadedBuffer& proxy)
{
    const bool index = buffer->GetKind() == kGfxBufferKindIndex;
    AddProxy(buffer);
    RegisterBuffer(buffer);
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(index ? kCmdCreateIndexBuffer : kCmdCreateVertexBuffer);
        // The caller gets the proxy at once and may use it in further commands, since the reader
        // meets this create command before them.
        w.Pointer(buffer);
        w.Publish();
    }
    else if (Real())
        proxy.realBuffer = index ? static_cast<GfxBuffer*>(Real()->CreateIndexBuffer()) : Real()->CreateVertexBuffer();
}

// Sets size, usage and contents of a buffer. A null or dead proxy is ignored. Null data is allowed
// and sends the description alone, marked by hasData being 0.
void GfxDeviceClient::UpdateBuffer(GfxBuffer* buffer, int32_t usage, int32_t mode, size_t size, const void* data,
                                   uint32_t flags)
{
    if (buffer == nullptr || !CheckProxy(buffer))
        return;
    ThreadedBuffer& proxy = *ThreadedBufferOf(buffer);
    // Stored at once and not by the reader, because BeginBufferWrite checks its range against this
    // size possibly before the reader has got here.
    proxy.usage = usage;
    proxy.mode = mode;
    proxy.size = size;
    if (m_Serializing)
    {
        GfxUpdateBufferRecord record = MakeGfxRecord<GfxUpdateBufferRecord>();
        record.buffer = GfxPointerField(buffer);
        record.usage = static_cast<uint32_t>(usage);
        record.mode = static_cast<uint32_t>(mode);
        record.size = static_cast<uint64_t>(size);
        record.flags = flags;
        record.hasData = data != nullptr ? 1u : 0u;
        GfxCommandWriter w = Writer();
        w.Command(kCmdUpdateBuffer);
        w.Record(&record, sizeof(record), true);
        if (record.hasData != 0)
        {
            // Bit 1 of the flags asks for the data to go by reference. The caller's memory then
            // has to stay valid and unchanged until the reader has used it.
            WriteBufferData(w, data, static_cast<uint32_t>(size), (flags & 1) != 0);
            w.Publish();
        }
    }
    else if (Real() && proxy.realBuffer != nullptr)
        Real()->UpdateBuffer(proxy.realBuffer, usage, mode, size, data, flags);
}

// Returns memory for the caller to fill, either the real device's own or a staging block, and null
// for a dead proxy or a range outside the buffer. The range test subtracts instead of adding so
// that it cannot overflow: in a buffer of 100 bytes, offset 80 leaves 20, and a size of 30 is
// refused. Finish with EndBufferWrite.
void* GfxDeviceClient::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr || !CheckProxy(buffer))
        return nullptr;
    ThreadedBuffer& proxy = *ThreadedBufferOf(buffer);
    // Offset 0 with size 0 stands for the whole buffer, using the size from the last UpdateBuffer.
    if (offset == 0 && size == 0)
        size = static_cast<size_t>(proxy.size);
    // A range outside the buffer would be written past its end by the device.
    if (offset > proxy.size || size > proxy.size - offset)
    {
        ErrorString(FormatString(kBufferWriteOutsideError, static_cast<unsigned long long>(offset),
                                 static_cast<unsigned long long>(size), static_cast<unsigned long long>(proxy.size)));
        return nullptr;
    }
    // The caller writes into the real buffer in place and no staging block is made. EndBufferWrite
    // recognises this case by the null staging pointer.
    if (!m_Serializing)
        return Real() && proxy.realBuffer != nullptr ? Real()->BeginBufferWrite(proxy.realBuffer, offset, size)
                                                      : nullptr;
    // A block from an earlier write that was not ended is dropped along with its contents, so just
    // one write per buffer can be open.
    if (proxy.staging != nullptr)
        TALVO_FREE(kMemGfxThread, proxy.staging);
    // At least one byte is requested, so an empty buffer still gives a non-null pointer, and null
    // keeps its meaning of failure. The block is aligned to 32 bytes.
    proxy.staging = TALVO_MALLOC_ALIGNED(kMemGfxThread, std::max<size_t>(size, 1), 32);
    proxy.stagingOffset = offset;
    proxy.stagingSize = size;
    return proxy.staging;
}

// Completes BeginBufferWrite. If there is a staging block, the written part goes into the stream
// and the block is freed; if there is none, the real device is told to finish its own write.
void GfxDeviceClient::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer == nullptr || !CheckProxy(buffer))
        return;
    ThreadedBuffer& proxy = *ThreadedBufferOf(buffer);
    if (proxy.staging == nullptr)
    {
        // Unthreaded the real buffer was written in place.
        if (!m_Serializing && Real() && proxy.realBuffer != nullptr)
            Real()->EndBufferWrite(proxy.realBuffer, bytesWritten);
        return;
    }
    // Limits the count to what was staged: 300 reported for a block of 256 sends 256. A count of 0
    // sends no command but still frees the block.
    const uint64_t written = std::min<uint64_t>(bytesWritten, proxy.stagingSize);
    if (written != 0)
    {
        GfxEndBufferWriteRecord record = MakeGfxRecord<GfxEndBufferWriteRecord>();
        record.buffer = GfxPointerField(buffer);
        record.offset = proxy.stagingOffset;
        record.size = written;
        GfxCommandWriter w = Writer();
        w.Command(kCmdEndBufferWrite);
        w.Record(&record, sizeof(record), true);
        // Must not go by reference, because the staging block is freed a few lines further on
        // while the reader may not have seen the command.
        WriteBufferData(w, proxy.staging, static_cast<uint32_t>(written), false);
        w.Publish();
    }
    TALVO_FREE(kMemGfxThread, proxy.staging);
    // Reset so that the next EndBufferWrite or DeleteBuffer does not treat the freed block as
    // still open.
    proxy.staging = nullptr;
    proxy.stagingOffset = 0;
    proxy.stagingSize = 0;
}

// Ends the life of the proxy. Serialized, ownership passes to the reader, because earlier commands
// in the stream still refer to it; otherwise the real buffer and the proxy are deleted here. An
// open staging block is discarded either way.
void GfxDeviceClient::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr || !CheckProxy(buffer))
        return;
    UnregisterBuffer(buffer);
    ThreadedBuffer& proxy = *ThreadedBufferOf(buffer);
    if (proxy.staging != nullptr)
        TALVO_FREE(kMemGfxThread, proxy.staging);
    proxy.staging = nullptr;
    // Removed from the live set now and not when the reader gets there, so that a later call with
    // this pointer is caught by CheckProxy.
    RemoveProxy(buffer);
    if (m_Serializing)
    {
        // The reader deletes the real buffer and destroys the proxy.
        GfxCommandWriter w = Writer();
        w.Command(kCmdDeleteBuffer);
        w.Pointer(buffer);
        w.Publish();
        return;
    }
    if (Real() && proxy.realBuffer != nullptr)
        Real()->DeleteBuffer(proxy.realBuffer);
    TALVO_DELETE(buffer, kMemGfxThread);
}

// Threaded, layouts are cached on the client and the proxy returned here is filled in by the
// reader. Unthreaded, the result is the real device's own declaration, which is why DrawBuffers
// can pass it on untranslated.
VertexDeclaration* GfxDeviceClient::GetVertexDeclaration(const ChannelInfo* channels)
{
    if (channels == nullptr)
        return nullptr;
    if (!m_Threaded)
        return Real() ? Real()->GetVertexDeclaration(channels) : nullptr;
    ThreadedVertexDeclaration* declaration =
        static_cast<ThreadedVertexDeclaration*>(m_VertexDeclarations.GetVertexDeclaration(channels));
    if (declaration != nullptr && declaration->created == 0)
    {
        // One command per layout: the reader fills the real declaration.
        declaration->created = 1;
        // Uses the main stream even during a recording. The declaration is marked as created from
        // now on, so its one create command must not sit in a list that may be played later or
        // dropped.
        GfxCommandWriter w(GetMainCommandBuffer());
        w.Command(kCmdGetVertexDeclaration);
        w.Pointer(declaration);
        w.Record(channels, kVertexLayoutBytes);
        w.Publish();
    }
    return declaration;
}

// Threaded, the record, the streams and the ranges go into the stream in that order, holding proxy
// addresses. Unthreaded, the proxies are replaced by real buffers and the draw happens at once.
void GfxDeviceClient::DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int32_t streamCount,
                                  const DrawBuffersRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                  const VertexChannelBindings& bindings)
{
    if (m_Threaded)
    {
        GfxDrawBuffersRecord record = MakeGfxRecord<GfxDrawBuffersRecord>();
        record.indexBuffer = GfxPointerField(indexBuffer);
        // Negative counts become 0, as both are turned into unsigned byte sizes below. The reader
        // uses these two numbers to tell how many entries follow.
        record.streamCount = std::max(streamCount, 0);
        record.rangeCount = std::max(rangeCount, 0);
        record.declaration = GfxPointerField(declaration);
        record.bindings = bindings;
        GfxCommandWriter w = Writer();
        w.Command(kCmdDrawBuffers);
        w.Record(&record, sizeof(record), true);
        if (record.streamCount > 0)
        {
            // The stream entries are built directly in the command buffer, field by field, because
            // they hold pointers in the record's own format and not VertexStreamSource structures.
            const uint32_t blockSize = static_cast<uint32_t>(record.streamCount) * sizeof(GfxDrawStreamRecord);
            auto* block = static_cast<GfxDrawStreamRecord*>(GetCommandBuffer().GetWriteDataPointer(blockSize, 8));
            for (int32_t i = 0; block != nullptr && i < record.streamCount; ++i)
            {
                block[i].buffer = GfxPointerField(streams[i].buffer);
                block[i].stride = static_cast<uint32_t>(streams[i].stride);
            }
        }
        if (record.rangeCount > 0)
            w.Record(ranges, static_cast<uint32_t>(record.rangeCount) * sizeof(DrawBuffersRange));
        w.Publish();
        return;
    }
    if (Real() == nullptr)
        return;
    VertexStreamSource realStreams[kClientMaxStreams];
    // The count is limited to the size of realStreams; streams past the sixteenth are not passed
    // on.
    const int32_t count = std::clamp(streamCount, 0, static_cast<int32_t>(kClientMaxStreams));
    for (int32_t i = 0; i < count; ++i)
        realStreams[i] = VertexStreamSource{RealBuffer(streams[i].buffer), streams[i].stride};
    // No index buffer is passed as null. The ranges, the declaration and the bindings hold nothing
    // to translate.
    Real()->DrawBuffers(indexBuffer != nullptr ? RealBuffer(indexBuffer) : nullptr, realStreams, count, ranges,
                        rangeCount, declaration, bindings);
}

// Geometry jobs run on the client: the engine takes their handles from the device it holds
// (CreateAsyncJobHandle), so the same device must complete them; the mapped buffers are the
// real device's, reached through the forwarded buffer writes.
void GfxDeviceClient::ScheduleGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests, int32_t count)
{
    GfxDevice::ScheduleGeometryJobs(jobFunction, requests, count);
}

void GfxDeviceClient::ScheduleDynamicVBOGeometryJobs(JobFunc jobFunction, const GeometryJobRequest* requests,
                                                     int32_t count, PrimitiveTopology topology,
                                                     DynamicVBOChunkHandle* chunkHandle)
{
    GfxDevice::ScheduleDynamicVBOGeometryJobs(jobFunction, requests, count, topology, chunkHandle);
}

void GfxDeviceClient::SyncAsyncJob(uint32_t handle)
{
    GfxDevice::SyncAsyncJob(handle);
}

void GfxDeviceClient::SyncAllAsyncJobs()
{
    GfxDevice::SyncAllAsyncJobs();
}

void GfxDeviceClient::AddBatchStats(int32_t primitives, int32_t vertices, int32_t subMeshes)
{
    // Tests m_Threaded where other calls test m_Serializing. A threaded client therefore writes a
    // command even while it owns the device, and an unthreaded one calls the real device even
    // during a recording.
    if (m_Threaded)
        SendCall<kCmdAddBatchStats>(primitives, vertices, subMeshes);
    else if (Real())
        Real()->AddBatchStats(primitives, vertices, subMeshes);
}

void GfxDeviceClient::AddBatchingStats(int32_t primitives, int32_t vertices, int32_t meshes)
{
    if (m_Threaded)
        SendCall<kCmdAddBatchingStats>(primitives, vertices, meshes);
    else if (Real())
        Real()->AddBatchingStats(primitives, vertices, meshes);
}

// Threaded, the base class does the batching on this side; unthreaded, the real device does.
// Begin, the mesh calls and End all decide by m_Threaded, which is set once in the constructor, so
// one batch cannot be split between the two.
void GfxDeviceClient::BeginDynamicBatching(const VertexChannelBindings& bindings, uint32_t availableChannels,
                                           int32_t stride, VertexDeclaration* declaration, int32_t maxVertices,
                                           int32_t maxIndices, PrimitiveTopology topology)
{
    if (m_Threaded)
        GfxDevice::BeginDynamicBatching(bindings, availableChannels, stride, declaration, maxVertices, maxIndices,
                                        topology);
    else if (Real())
        Real()->BeginDynamicBatching(bindings, availableChannels, stride, declaration, maxVertices, maxIndices,
                                     topology);
}

void GfxDeviceClient::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexData& vertices, int32_t firstVertex,
                                       int32_t vertexCount, const uint16_t* indices, int32_t indexCount,
                                       int32_t transformType)
{
    if (m_Threaded)
        GfxDevice::DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount, transformType);
    else if (Real())
        Real()->DynamicBatchMesh(matrix, vertices, firstVertex, vertexCount, indices, indexCount, transformType);
}

void GfxDeviceClient::EndDynamicBatching(int32_t transformType)
{
    if (m_Threaded)
        GfxDevice::EndDynamicBatching(transformType);
    else if (Real())
        Real()->EndDynamicBatching(transformType);
}

void GfxDeviceClient::CountSetPassCall()
{
    if (m_Threaded)
        SendCall<kCmdCountSetPassCall>();
    else if (Real())
        Real()->CountSetPassCall();
}

// Commands already in the stream may still read this data, so in threaded mode the release is
// queued behind them. The caller's reference goes along with the pointer and must not be dropped
// again by the caller.
void GfxDeviceClient::ReleaseSharedVertexData(ThreadSharedObject* data)
{
    if (m_Threaded)
    {
        // The reader drops the reference once it reached this point of the stream.
        GfxCommandWriter w = Writer();
        w.Command(kCmdReleaseSharedVertexData);
        w.Pointer(data);
    }
    else if (Real())
        Real()->ReleaseSharedVertexData(data);
    else
        GfxDevice::ReleaseSharedVertexData(data);
}

// Follows the same rule as ReleaseSharedVertexData: the reference travels in stream order, or goes
// to the real device, or to the base class when there is none.
void GfxDeviceClient::ReleaseSharedTextureData(ThreadSharedObject* data)
{
    if (m_Threaded)
    {
        // The reader drops the reference once it reached this point of the stream.
        GfxCommandWriter w = Writer();
        w.Command(kCmdReleaseSharedTextureData);
        w.Pointer(data);
    }
    else if (Real())
        Real()->ReleaseSharedTextureData(data);
    else
        GfxDevice::ReleaseSharedTextureData(data);
}

void GfxDeviceClient::ReleaseAsyncCommandHeader(ThreadSharedObject* header)
{
    if (m_Threaded)
    {
        // The reader drops the reference once it reached this point of the stream.
        GfxCommandWriter w = Writer();
        w.Command(kCmdReleaseAsyncCommandHeader);
        w.Pointer(header);
    }
    else if (Real())
        Real()->ReleaseAsyncCommandHeader(header);
    else
        GfxDevice::ReleaseAsyncCommandHeader(header);
}

GPUSkinPoseBuffer GfxDeviceClient::CreateGPUSkinPoseBuffer()
{
    // The proxy is what callers hold; its real pose buffer stays null until the reader or the
    // direct call below supplies it.
    ThreadedGPUSkinPoseBuffer* proxy = TALVO_NEW(ThreadedGPUSkinPoseBuffer, kMemGfxThread)();
    AddProxy(proxy);
    if (m_Threaded)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdCreateGPUSkinPoseBuffer);
        w.Pointer(proxy);
        w.Publish();
    }
    else if (Real())
        proxy->realPoseBuffer = Real()->CreateGPUSkinPoseBuffer();
    return proxy;
}

void GfxDeviceClient::DeleteGPUSkinPoseBuffer(GPUSkinPoseBuffer buffer)
{
    if (buffer == nullptr || !CheckProxy(buffer))
        return;
    ThreadedGPUSkinPoseBuffer* proxy = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    // Taken out of the live set before the command is written, so later use of the pointer is
    // refused. Threaded, the proxy's memory then belongs to the reader.
    RemoveProxy(proxy);
    if (m_Threaded)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdDeleteGPUSkinPoseBuffer);
        w.Pointer(proxy);
        w.Publish();
        return;
    }
    if (Real() && proxy->realPoseBuffer != nullptr)
        Real()->DeleteGPUSkinPoseBuffer(proxy->realPoseBuffer);
    TALVO_DELETE(proxy, kMemGfxThread);
}

void GfxDeviceClient::UpdateSkinPoseBuffer(GPUSkinPoseBuffer buffer, const Matrix4x4f* matrices, int32_t count)
{
    // A negative count is refused because it becomes unsigned in the size computation: -1 would
    // ask for 4294967295 matrices.
    if (buffer == nullptr || !CheckProxy(buffer) || count < 0)
        return;
    ThreadedGPUSkinPoseBuffer* proxy = static_cast<ThreadedGPUSkinPoseBuffer*>(buffer);
    proxy->boneCount = count;
    if (m_Threaded)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdUpdateSkinPoseBuffer);
        w.Pointer(proxy);
        w.I32(count);
        // The matrices are not passed by reference, so the caller can reuse its array after the
        // call.
        WriteBufferData(w, matrices, static_cast<uint32_t>(count) * sizeof(Matrix4x4f), false);
        w.Publish();
    }
    else if (Real() && proxy->realPoseBuffer != nullptr)
        Real()->UpdateSkinPoseBuffer(proxy->realPoseBuffer, matrices, count);
}

// Threaded, the record carries the proxies and the reader finds the real buffers. Unthreaded, a
// copy of the info gets its three buffers replaced by real ones, so the caller's structure is left
// alone.
void GfxDeviceClient::SkinMeshOnGPU(const GPUSkinningInfo& info, GPUSkinPoseBuffer poseBuffer)
{
    if (poseBuffer == nullptr || !CheckProxy(poseBuffer))
        return;
    ThreadedGPUSkinPoseBuffer* pose = static_cast<ThreadedGPUSkinPoseBuffer*>(poseBuffer);
    if (m_Threaded)
    {
        GfxSkinMeshRecord record = MakeGfxRecord<GfxSkinMeshRecord>();
        record.sourceBuffer = GfxPointerField(info.source.buffer);
        record.sourceStride = info.source.stride;
        // The pointer is converted to GfxBuffer before its address is stored. The reader sees a
        // bare address, so writer and reader must agree on the type it stands for, as a base class
        // can lie at another address than the derived object.
        record.weights = GfxPointerField(static_cast<GfxBuffer*>(info.weightBuffer));
        record.pose = GfxPointerField(pose);
        record.destination = GfxPointerField(static_cast<GfxBuffer*>(info.destination));
        record.vertexCount = info.vertexCount;
        record.bonesPerVertex = info.bonesPerVertex;
        record.channelMask = info.channelMask;
        record.last = static_cast<uint8_t>(info.lastThisFrame ? 1 : 0);
        GfxCommandWriter w = Writer();
        w.Command(kCmdSkinMeshOnGPU);
        w.Record(&record, sizeof(record), true);
        w.Publish();
        return;
    }
    if (Real() == nullptr || pose->realPoseBuffer == nullptr)
        return;
    GPUSkinningInfo real = info;
    real.source.buffer = RealBuffer(info.source.buffer);
    real.weightBuffer = static_cast<VertexBuffer*>(RealBuffer(info.weightBuffer));
    real.destination = static_cast<VertexBuffer*>(RealBuffer(info.destination));
    Real()->SkinMeshOnGPU(real, pose->realPoseBuffer);
}

// Render targets ------------------------------------------------------------------------------

void GfxDeviceClient::SetRenderTargets(const RenderTargetSetup& setup)
{
    // The count is held within the fixed number of colour slots, so the loops below cannot run
    // past them.
    const int32_t count = std::clamp(setup.colorCount, 0, static_cast<int32_t>(RenderTargetSetup::kMaxColorSurfaces));
    // This has to run before the active targets are overwritten, since it compares the old ones
    // with the new. A target that was cleared or drawn to and is now swapped out becomes replaced;
    // one that is empty stays empty.
    if (m_GatheringStats)
    {
        // A target replaced while it held something: its contents were not used up.
        for (int32_t i = 0; i < RenderTargetSetup::kMaxColorSurfaces; ++i)
        {
            RenderSurfaceBase* previous = m_ActiveColor[i];
            RenderSurfaceBase* next = i < count ? setup.color[i] : nullptr;
            if (previous != nullptr && previous != next && IsLiveProxy(previous) &&
                static_cast<ClientRenderSurface*>(previous)->contentState != kClientSurfaceEmpty)
                static_cast<ClientRenderSurface*>(previous)->contentState = kClientSurfaceReplaced;
        }
        if (m_ActiveDepth != nullptr && m_ActiveDepth != setup.depth && IsLiveProxy(m_ActiveDepth) &&
            static_cast<ClientRenderSurface*>(m_ActiveDepth)->contentState != kClientSurfaceEmpty)
            static_cast<ClientRenderSurface*>(m_ActiveDepth)->contentState = kClientSurfaceReplaced;
    }
    // Slots beyond the count are set to null, so GetActiveRenderColorSurface does not return a
    // target from an earlier, larger setup.
    for (int32_t i = 0; i < RenderTargetSetup::kMaxColorSurfaces; ++i)
        m_ActiveColor[i] = i < count ? setup.color[i] : nullptr;
    m_ActiveDepth = setup.depth;
    m_ActiveColorCount = count;
    RenderSurfaceBase* color0 = m_ActiveColor[0];
    // The back buffer is left out of the check because its proxy may carry no size. A mismatch is
    // reported and the targets are set all the same.
    if (color0 != nullptr && color0->backBuffer == 0 && m_ActiveDepth != nullptr &&
        (color0->width != m_ActiveDepth->width || color0->height != m_ActiveDepth->height))
        ErrorString(kSurfaceSizeMismatchError);
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdSetRenderTargets);
        // The setup is sent with its proxies as they are; the reader turns them into real
        // surfaces.
        w.Record(&setup, sizeof(RenderTargetSetup), true);
        w.Publish();
        return;
    }
    if (Real() == nullptr)
        return;
    RenderTargetSetup real = setup;
    // A slot that yields no real surface falls back to the device's back buffer, and the depth
    // surface below does the same. Null in a setup therefore means the back buffer and not no
    // target.
    for (int32_t i = 0; i < count; ++i)
    {
        RenderSurfaceBase* surface = RealSurface(setup.color[i]);
        real.color[i] = surface != nullptr ? surface : Real()->GetBackBufferColorSurface();
    }
    RenderSurfaceBase* depth = RealSurface(setup.depth);
    real.depth = depth != nullptr ? depth : Real()->GetBackBufferDepthSurface();
    Real()->SetRenderTargets(real);
}

void GfxDeviceClient::DiscardContents(RenderSurfaceBase*& surface)
{
    if (surface == nullptr || !CheckProxy(surface))
        return;
    // Marked empty whether or not statistics are being gathered, so replacing this target later
    // does not count as losing contents.
    static_cast<ClientRenderSurface*>(surface)->contentState = kClientSurfaceEmpty;
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdDiscardContents);
        w.Pointer(surface);
    }
    else if (Real())
    {
        RenderSurfaceBase* real = RealSurface(surface);
        if (real != nullptr)
            Real()->DiscardContents(real);
    }
}

void GfxDeviceClient::ResetActiveTargetsContentState()
{
    for (int32_t i = 0; i < m_ActiveColorCount; ++i)
        SetContentState(m_ActiveColor[i], kClientSurfaceEmpty);
    SetContentState(m_ActiveDepth, kClientSurfaceEmpty);
}

void GfxDeviceClient::ResetSurfaceContentState(RenderSurfaceBase* surface)
{
    SetContentState(surface, kClientSurfaceEmpty);
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderColorSurface(int32_t index)
{
    // Checked against the number of slots and not the active count, because the unused slots hold
    // null anyway.
    return index >= 0 && index < RenderTargetSetup::kMaxColorSurfaces ? m_ActiveColor[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceClient::GetActiveRenderDepthSurface()
{
    return m_ActiveDepth;
}

int32_t GfxDeviceClient::GetActiveRenderTargetCount()
{
    return m_ActiveColorCount;
}

// Returns the width of the first colour target, or 0 when there is none. A stored width wins, and
// the real surface is consulted only for a live proxy without one, so the answer for the back
// buffer follows the real device.
int32_t GfxDeviceClient::GetActiveRenderSurfaceWidth()
{
    RenderSurfaceBase* surface = m_ActiveColor[0];
    if (surface == nullptr)
        return 0;
    if (surface->width != 0 || !IsLiveProxy(surface))
        return surface->width;
    // The back buffer's proxy carries no size: the real surface does.
    const RenderSurfaceBase* real = RealSurface(surface);
    return real != nullptr ? real->width : 0;
}

int32_t GfxDeviceClient::GetActiveRenderSurfaceHeight()
{
    RenderSurfaceBase* surface = m_ActiveColor[0];
    if (surface == nullptr)
        return 0;
    // Same rule as for the width, applied to the height on its own.
    if (surface->height != 0 || !IsLiveProxy(surface))
        return surface->height;
    const RenderSurfaceBase* real = RealSurface(surface);
    return real != nullptr ? real->height : 0;
}

void GfxDeviceClient::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (m_Serializing)
        SendCall<kCmdSetBackBufferColorDepthSurface>(color, depth);
    else if (Real())
        Real()->SetBackBufferColorDepthSurface(RealSurface(color), RealSurface(depth));
    // The client's own back-buffer proxies take the descriptions (and stay proxies of the
    // real back buffer).
    for (RenderSurfaceBase* source : {color, depth})
    {
        if (source == nullptr)
            continue;
        // The proxy is chosen by what the surface says it is, not by which argument it came in.
        RenderSurfaceBase* own = source->isColor != 0 ? m_BackBufferColor : m_BackBufferDepth;
        // The caller may pass the client's own proxies; copying one onto itself is needless, and
        // memcpy does not allow overlapping ranges.
        if (own == source)
            continue;
        // Copies just the base part, the description. The real surface pointer and the content
        // state sit in the client's part of the proxy and stay as they were.
        std::memcpy(static_cast<void*>(own), source, sizeof(RenderSurfaceBase));
        // The copy has just overwritten this flag with the source's value. SetRenderTargets relies
        // on it to leave the back buffer out of its size check.
        own->backBuffer = 1;
    }
}

size_t GfxDeviceClient::GetRenderSurfaceSize(bool) const
{
    // Colour and depth proxies have the same layout, so the argument does not matter. The size is
    // the proxy's and not that of the real device's surface.
    return sizeof(ClientRenderSurface);
}

// The proxy is returned at once. Serialized, its real surface is filled in by the reader;
// otherwise it is allocated here.
RenderSurfaceBase* GfxDeviceClient::AllocRenderSurface(bool isColor)
{
    ClientRenderSurface* proxy = NewSurfaceProxy(isColor);
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdAllocRenderSurface);
        w.Pointer(proxy);
        w.U8W(isColor ? 1 : 0);
    }
    else if (Real())
        proxy->realSurface = Real()->AllocRenderSurface(isColor);
    return proxy;
}

// The proxy leaves the live set first, then its memory goes either to the reader or back to the
// allocator here. The surface is not taken out of the active-target slots, which is why the
// content-state code checks for live proxies.
void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr || !CheckProxy(surface))
        return;
    RemoveProxy(surface);
    ClientRenderSurface* proxy = static_cast<ClientRenderSurface*>(surface);
    if (m_Serializing)
    {
        // The reader deallocates the real surface and frees the proxy.
        GfxCommandWriter w = Writer();
        w.Command(kCmdDeallocRenderSurface);
        w.Pointer(proxy);
        return;
    }
    if (Real() && proxy->realSurface != nullptr)
        Real()->DeallocRenderSurface(proxy->realSurface);
    // Matches the raw allocation in NewSurfaceProxy; the proxy was not made with TALVO_NEW.
    TALVO_FREE(kMemGfxDevice, proxy);
}

bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurfaceBase* surface, int32_t format)
{
    return CreateSurfacePlatform(surface, format, true);
}

bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurfaceBase* surface, int32_t depthFormat)
{
    return CreateSurfacePlatform(surface, depthFormat, false);
}

// Shared by the colour and the depth variant. Serialized it returns true once the command is
// written, before anything has been created, so true there means that the request was queued. On
// the direct path the result is the real device's.
bool GfxDeviceClient::CreateSurfacePlatform(RenderSurfaceBase* surface, int32_t format, bool isColor)
{
    if (surface == nullptr || !CheckProxy(surface))
        return false;
    ClientRenderSurface* proxy = static_cast<ClientRenderSurface*>(surface);
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(isColor ? kCmdCreateColorSurfacePlatform : kCmdCreateDepthSurfacePlatform);
        w.Pointer(proxy);
        w.I32(format);
        // The description goes by value in the command, so the proxy may be changed again before
        // the reader gets here without affecting this surface.
        w.Record(static_cast<const RenderSurfaceBase*>(proxy), kGfxSurfaceDescriptionSize);
        return true;
    }
    // With nothing to create on, the call counts as successful and the proxy keeps its
    // description.
    if (Real() == nullptr || proxy->realSurface == nullptr)
        return true;
    // The real surface gets the proxy's description first, as the reader's replay does, and
    // the proxy what the real device made of it.
    std::memcpy(static_cast<void*>(proxy->realSurface), proxy, sizeof(RenderSurfaceBase));
    const bool created = isColor ? Real()->CreateColorSurfacePlatform(proxy->realSurface, format)
                                 : Real()->CreateDepthSurfacePlatform(proxy->realSurface, format);
    std::memcpy(static_cast<void*>(proxy), proxy->realSurface, sizeof(RenderSurfaceBase));
    return created;
}

void GfxDeviceClient::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr || !CheckProxy(surface))
        return;
    // The platform part goes away but the proxy stays live, so the surface can be given to a
    // create call again or deallocated.
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdDestroyRenderSurfacePlatform);
        w.Pointer(surface);
    }
    else if (Real() && static_cast<ClientRenderSurface*>(surface)->realSurface != nullptr)
        Real()->DestroyRenderSurfacePlatform(static_cast<ClientRenderSurface*>(surface)->realSurface);
}

void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    if (destination == nullptr || source == nullptr || !CheckProxy(destination) || !CheckProxy(source))
        return;
    // The description and the content state; the destination keeps its real surface.
    ClientRenderSurface* to = static_cast<ClientRenderSurface*>(destination);
    const ClientRenderSurface* from = static_cast<const ClientRenderSurface*>(source);
    std::memcpy(static_cast<void*>(to), from, sizeof(RenderSurfaceBase));
    // The content state lies outside the base part copied above and has to be carried over
    // separately.
    to->contentState = from->contentState;
    if (m_Serializing)
        WriteSurfacePair(kCmdCopyRenderSurfaceDesc, destination, const_cast<RenderSurfaceBase*>(source));
    else if (Real() && to->realSurface != nullptr && from->realSurface != nullptr)
        Real()->CopyRenderSurfaceDesc(to->realSurface, from->realSurface);
}

bool GfxDeviceClient::IsRenderTargetSizeSupported(int32_t width, int32_t height) const
{
    return Real() ? Real()->IsRenderTargetSizeSupported(width, height)
                  : GfxDevice::IsRenderTargetSizeSupported(width, height);
}

// Textures ------------------------------------------------------------------------------------

void GfxDeviceClient::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data,
                                      size_t dataSize, int32_t width, int32_t height, int32_t format,
                                      int32_t mipCount, uint32_t uploadFlags, int32_t usageMode, int32_t colorSpace)
{
    // Threaded uploads take the stream even while this thread owns the real device, in line with
    // SetTextureParams, so that a texture's commands arrive in the order they were made.
    if (m_Serializing || m_Threaded)
    {
        // Filled by position, so the order of values has to follow the record's fields; exchanging
        // two integers of the same type would compile without complaint.
        const GfxUploadTexture2DRecord record{texture.m_ID, dimension, static_cast<uint32_t>(dataSize), width, height,
                                              format, mipCount, uploadFlags, usageMode, colorSpace};
        // Bit 1 of the upload flags lets the pixels go by reference, and the caller must then keep
        // them alive until the reader is done.
        WriteUpload(kCmdUploadTexture2D, record, data, record.dataSize, (uploadFlags & 1) != 0);
    }
    else if (Real())
        Real()->UploadTexture2D(texture, dimension, data, dataSize, width, height, format, mipCount, uploadFlags,
                                usageMode, colorSpace);
}

void GfxDeviceClient::UploadTextureSubData2D(TextureID texture, const uint8_t* data, size_t dataSize,
                                             int32_t mipLevel, int32_t x, int32_t y, int32_t width, int32_t height,
                                             int32_t format, int32_t colorSpace)
{
    if (m_Serializing || m_Threaded)
    {
        const GfxUploadTextureSubDataRecord record{texture.m_ID, static_cast<uint32_t>(dataSize), mipLevel, x, y,
                                                   width, height, format, colorSpace};
        // A partial update does not offer the by-reference option, so the pixels need not outlive
        // the call.
        WriteUpload(kCmdUploadTextureSubData2D, record, data, record.dataSize, false);
    }
    else if (Real())
        Real()->UploadTextureSubData2D(texture, data, dataSize, mipLevel, x, y, width, height, format, colorSpace);
}

void GfxDeviceClient::UploadTextureCube(TextureID texture, const uint8_t* data, size_t dataSize,
                                        size_t faceDataSize, int32_t size, int32_t format, int32_t mipCount,
                                        uint32_t uploadFlags, int32_t colorSpace)
{
    if (m_Serializing || m_Threaded)
    {
        // Both sizes are carried as 32-bit values, the total and that of one face, and the total
        // is also the length of the data that follows.
        const GfxUploadTextureCubeRecord record{texture.m_ID, static_cast<uint32_t>(dataSize),
                                                static_cast<uint32_t>(faceDataSize), size, format, mipCount,
                                                uploadFlags, colorSpace};
        WriteUpload(kCmdUploadTextureCube, record, data, record.dataSize, (uploadFlags & 1) != 0);
    }
    else if (Real())
        Real()->UploadTextureCube(texture, data, dataSize, faceDataSize, size, format, mipCount, uploadFlags,
                                  colorSpace);
}

void GfxDeviceClient::UploadTexture3D(TextureID texture, const uint8_t* data, size_t dataSize, int32_t width,
                                      int32_t height, int32_t depth, int32_t format, int32_t mipCount,
                                      uint32_t uploadFlags)
{
    if (m_Serializing || m_Threaded)
    {
        const GfxUploadTexture3DRecord record{texture.m_ID, static_cast<uint32_t>(dataSize), width, height,
                                              depth, format, mipCount, uploadFlags};
        // The same scheme as for 2D textures, with the depth added to the record.
        WriteUpload(kCmdUploadTexture3D, record, data, record.dataSize, (uploadFlags & 1) != 0);
    }
    else if (Real())
        Real()->UploadTexture3D(texture, data, dataSize, width, height, depth, format, mipCount, uploadFlags);
}

SparseTextureInfo GfxDeviceClient::CreateSparseTexture(TextureID texture, int32_t width, int32_t height,
                                                       int32_t format, int32_t mipCount, int32_t colorSpace)
{
    // The caller needs the result at once, so the real device is asked directly and no command is
    // recorded. A list recorded around this call would lack that step, so it is not kept for
    // reuse.
    MarkNotReusable();
    return Real() ? Real()->CreateSparseTexture(texture, width, height, format, mipCount, colorSpace)
                  : GfxDevice::CreateSparseTexture(texture, width, height, format, mipCount, colorSpace);
}

void GfxDeviceClient::UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip,
                                              const uint8_t* data, size_t dataSize, int32_t rowPitch)
{
    if (m_Serializing)
    {
        // Null data is sent as size 0, and no data block follows the record then. The reader can
        // tell the two forms apart by this size alone.
        const GfxSparseTileRecord record{texture.m_ID, tileX, tileY, mip,
                                         data != nullptr ? static_cast<uint32_t>(dataSize) : 0u, rowPitch};
        GfxCommandWriter w = Writer();
        w.Command(kCmdUploadSparseTextureTile);
        w.Record(&record, sizeof(record));
        if (record.dataSize != 0)
        {
            WriteBufferData(w, data, record.dataSize, false);
            w.Publish();
        }
        MarkNotReusable();
    }
    else if (Real())
        Real()->UploadSparseTextureTile(texture, tileX, tileY, mip, data, dataSize, rowPitch);
}

// Frames --------------------------------------------------------------------------------------

bool GfxDeviceClient::IsReadyForNextFrame()
{
    // A threaded client does not ask the device. The waiting for the previous frame is done in
    // BeginFrame instead.
    if (m_Threaded)
        return true;
    return Real() ? Real()->IsReadyForNextFrame() : true;
}

// Starts a frame, first waiting for the previous frame's present if one is outstanding. That wait
// keeps this thread from running ahead of the render thread by more than a frame. It is left out
// during a recording and without a render thread.
void GfxDeviceClient::BeginFrame()
{
    m_InsideFrame = true;
    if (m_Serializing)
    {
        // The frame before must have been presented by the render thread.
        if (m_PresentPending != 0 && m_Threaded && m_RecordingDepth == 0 && m_Worker != nullptr &&
            m_Worker->HasThread())
            m_Worker->WaitForPresent();
        // Cleared after the wait, so the next Present asks for a signal again.
        m_PresentPending = 0;
        SendCall<kCmdBeginFrame>();
    }
    else if (Real())
        Real()->BeginFrame();
    // Taken over once per frame, so GetStateHashSeed gives one value for the length of a frame.
    if (Real())
        m_StateHashSeed = Real()->GetStateHashSeed(nullptr);
}

void GfxDeviceClient::EndFrame()
{
    // An EndFrame without a BeginFrame is ignored, which lets HandleInvalidState end the frame
    // early without a second end command following.
    if (!m_InsideFrame)
        return;
    m_InsideFrame = false;
    if (m_Serializing)
        SendCall<kCmdEndFrame>();
    else if (Real())
        Real()->EndFrame();
}

void GfxDeviceClient::PresentFrame()
{
    Present();
}

void GfxDeviceClient::Present()
{
    // Once presented, the back buffer's contents have been used, so replacing it as a target does
    // not count as losing them.
    SetContentState(m_BackBufferColor, kClientSurfaceEmpty);
    SetContentState(m_BackBufferDepth, kClientSurfaceEmpty);
    if (m_Serializing)
    {
        GfxPresentHeader header = MakeGfxRecord<GfxPresentHeader>();
        // Only the first Present since BeginFrame asks for a signal. A second one sends 0, so
        // there is one signal for the one wait in BeginFrame and none is left over for a later
        // frame.
        header.signal = m_PresentPending == 0 ? 1 : 0;
        m_PresentPending = 1;
        // Incremented before use, so the first frame presented carries number 1.
        header.frame = static_cast<uint32_t>(++m_PresentCounter);
        GfxCommandWriter w = Writer();
        w.Command(kCmdPresent);
        w.Record(&header, sizeof(header));
        w.Publish();
    }
    else if (Real())
        Real()->Present();
}

void GfxDeviceClient::AdvanceDynamicVBOFrame(uint32_t frameNumber)
{
    if (m_Threaded)
        SendCall<kCmdAdvanceDynamicVBOFrame>(frameNumber);
    else if (Real())
        Real()->AdvanceDynamicVBOFrame(frameNumber);
}

bool GfxDeviceClient::IsValidState()
{
    return Real() ? Real()->IsValidState() : true;
}

// Recovers a device that reports an invalid state. Jobs are finished and the open frame is ended
// first, then this thread takes the device over for the call. The frame is reopened only on
// success; after a failure the client stays outside a frame and false is returned.
bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    SyncAllAsyncJobs();
    // Has to be read before EndFrame, which clears the flag.
    const bool wasInside = m_InsideFrame;
    if (wasInside)
        EndFrame();
    AcquireDeviceThreadOwnership();
    const bool result = Real() ? Real()->HandleInvalidState() : true;
    ReleaseDeviceThreadOwnership();
    if (wasInside && result)
        BeginFrame();
    return result;
}

void GfxDeviceClient::ProcessPendingWork()
{
    if (Real())
        GetRealGfxDevice().ProcessPendingWork();
}

// Marks a point in the main stream and returns its number. The counter goes up by one per command,
// so the first fence is 1. Unthreaded there is nothing to wait for and the result is 0.
CPUFence GfxDeviceClient::InsertCPUFence()
{
    if (!m_Threaded)
        return 0;
    GfxCommandWriter w(GetMainCommandBuffer());
    w.Command(kCmdInsertCPUFence);
    w.Publish();
    return static_cast<CPUFence>(++m_FenceCounter);
}

CPUFence GfxDeviceClient::GetNextCPUFence()
{
    // The number that the next InsertCPUFence will return: after four fences this is 5. It holds
    // only until somebody inserts that fence.
    return m_Threaded ? static_cast<CPUFence>(m_FenceCounter + 1) : 0;
}

void GfxDeviceClient::WaitOnCPUFence(CPUFence fence)
{
    if (!m_Threaded)
        return;
    // The signed difference keeps working when the 32-bit counter wraps. With a counter of 3,
    // fence 5 gives 2 and is refused, as a fence not yet inserted would not be reached; fence
    // 4294967295 gives -4 and counts as an old one.
    if (static_cast<int32_t>(fence - static_cast<uint32_t>(m_FenceCounter)) > 0)
    {
        ErrorString(kCpuFenceInvalidMessage);
        return;
    }
    if (m_Worker != nullptr && m_Worker->HasThread())
    {
        // What has been written must be visible to the reader before the wait, or it could sleep
        // in front of the very fence this thread is waiting for.
        GetMainCommandBuffer().PublishWritePosition();
        m_Worker->WaitOnCPUFence(fence);
    }
}

// Moves the real device from the render thread to this one, so that calls can go to it directly.
// Calls nest, and only the outermost one does the handover. Each needs a matching
// ReleaseDeviceThreadOwnership. Unthreaded it does nothing, as the device is on this thread
// already.
void GfxDeviceClient::AcquireDeviceThreadOwnership()
{
    if (!m_Threaded)
        return;
    // The count goes up even when the handover is skipped, or an inner release would give the
    // device back too early.
    if (m_OwnershipCount++ != 0)
        return;
    {
        // The command names what the render thread is to do, release, which is the opposite of
        // what this thread does. It is queued in the main stream behind earlier work, so that work
        // is done when the signal comes. The block ends the writer before the wait.
        GfxCommandWriter w(GetMainCommandBuffer());
        w.Command(kCmdReleaseOwnership);
        w.Publish();
    }
    // The render thread lets go of the device (and its context) before this thread takes it.
    if (m_Worker != nullptr && m_Worker->HasThread())
        m_Worker->WaitForSignal();
    if (Real())
    {
        Real()->AcquireDeviceThreadOwnership();
        SetRealGfxDeviceThreadOwner();
    }
    // From here on calls go straight to the real device. A recording in progress still needs its
    // calls as commands, so serializing stays on in that case.
    m_Serializing = m_RecordingDepth != 0 ? 1 : 0;
}

void GfxDeviceClient::ReleaseDeviceThreadOwnership()
{
    if (!m_Threaded)
        return;
    // With a count of 2 this leaves 1, and the device stays with this thread until the outer
    // release.
    if (--m_OwnershipCount != 0)
        return;
    // This thread has to let go before the render thread is asked to take over, since the device
    // must not have two owners.
    if (Real())
        Real()->ReleaseDeviceThreadOwnership();
    // Switched back before the handover command, as direct calls on the real device are no longer
    // allowed from this thread.
    m_Serializing = 1;
    {
        GfxCommandWriter w(GetMainCommandBuffer());
        w.Command(kCmdAcquireOwnership);
        w.Publish();
    }
    // Returns after the render thread has answered, so the handover is complete for the caller.
    if (m_Worker != nullptr && m_Worker->HasThread())
        m_Worker->WaitForSignal();
}

// Immediate geometry --------------------------------------------------------------------------

void GfxDeviceClient::ImmediateBegin(PrimitiveTopology topology, const VertexChannelBindings* bindings)
{
    if (m_Serializing)
    {
        GfxImmediateBeginHeader header = MakeGfxRecord<GfxImmediateBeginHeader>();
        header.topology = topology;
        // Tells the reader whether a block of bindings follows the header, since null bindings are
        // valid and write nothing.
        header.hasBindings = bindings != nullptr ? 1 : 0;
        GfxCommandWriter w = Writer();
        w.Command(kCmdImmediateBegin);
        w.Record(&header, sizeof(header));
        if (bindings != nullptr)
            w.Record(bindings, sizeof(VertexChannelBindings));
        w.Publish();
    }
    else if (Real())
        Real()->ImmediateBegin(topology, bindings);
}

// Read-back and copies ------------------------------------------------------------------------

bool GfxDeviceClient::CaptureScreenshot(int32_t left, int32_t bottom, int32_t width, int32_t height,
                                        uint8_t* rgba32)
{
    if (m_Serializing)
    {
        // The reader writes the answer; without a render thread nobody does.
        uint8_t reply = 0;
        // The record carries the address of the caller's pixel memory and of the local reply. The
        // reader writes through both, so this function has to wait before its locals go away.
        GfxScreenshotRecord record = MakeGfxRecord<GfxScreenshotRecord>();
        record.left = left;
        record.bottom = bottom;
        record.width = width;
        record.height = height;
        record.pixels = GfxPointerField(rgba32);
        record.reply = GfxPointerField(&reply);
        GfxCommandWriter w = Writer();
        w.Command(kCmdCaptureScreenshot);
        w.Record(&record, sizeof(record), true);
        w.Publish();
        w.EndCommand();
        AwaitReply();
        // The reply starts at 0, so an answer that did not come is reported as failure.
        return reply != 0;
    }
    return Real() ? Real()->CaptureScreenshot(left, bottom, width, height, rgba32) : false;
}

bool GfxDeviceClient::ReadbackImage(ImageReference& image, int32_t left, int32_t bottom, int32_t width,
                                    int32_t height, int32_t destX, int32_t destY)
{
    if (m_Serializing)
    {
        // Same exchange as in CaptureScreenshot, with the image object itself given by address for
        // the reader to fill.
        uint8_t reply = 0;
        GfxReadbackRecord record = MakeGfxRecord<GfxReadbackRecord>();
        record.image = GfxPointerField(&image);
        record.left = left;
        record.bottom = bottom;
        record.width = width;
        record.height = height;
        record.destX = destX;
        record.destY = destY;
        record.reply = GfxPointerField(&reply);
        GfxCommandWriter w = Writer();
        w.Command(kCmdReadbackImage);
        w.Record(&record, sizeof(record), true);
        w.Publish();
        w.EndCommand();
        // The image must not be touched by others until this returns, because the render thread is
        // writing into it.
        AwaitReply();
        return reply != 0;
    }
    return Real() ? Real()->ReadbackImage(image, left, bottom, width, height, destX, destY) : false;
}

void GfxDeviceClient::CopyTargetIntoRenderTexture(RenderSurfaceBase* surface, int32_t x, int32_t y, int32_t width,
                                                  int32_t height)
{
    if (m_Serializing)
    {
        GfxCopyTargetRecord record = MakeGfxRecord<GfxCopyTargetRecord>();
        // The proxy's address is recorded here; the direct path translates it through RealSurface
        // instead.
        record.surface = GfxPointerField(surface);
        record.x = x;
        record.y = y;
        record.width = width;
        record.height = height;
        GfxCommandWriter w = Writer();
        w.Command(kCmdCopyTargetIntoRenderTexture);
        w.Record(&record, sizeof(record), true);
        w.Publish();
    }
    else if (Real())
        Real()->CopyTargetIntoRenderTexture(RealSurface(surface), x, y, width, height);
}

void GfxDeviceClient::PrepareDrawConstants()
{
    // A draw is about to happen, so the active targets now hold contents that would be lost if
    // they were replaced. No command is written for the serialized case.
    if (m_GatheringStats)
    {
        for (int32_t i = 0; i < m_ActiveColorCount; ++i)
            SetContentState(m_ActiveColor[i], kClientSurfaceDrawn);
        SetContentState(m_ActiveDepth, kClientSurfaceDrawn);
    }
    if (!m_Serializing && Real())
        Real()->PrepareDrawConstants();
}

// Statistics ----------------------------------------------------------------------------------

void GfxDeviceClient::BeginFrameStats()
{
    GfxDevice::BeginFrameStats();
    // EndFrameStats subtracts this wait time from the frame, so it has to start from zero together
    // with the frame.
    GetMainCommandBuffer().ResetWriterWaitTime();
    m_GatheringStats = true;
    // The back buffer starts each measured frame as empty, so contents from before do not count as
    // replaced.
    SetContentState(m_BackBufferColor, kClientSurfaceEmpty);
    SetContentState(m_BackBufferDepth, kClientSurfaceEmpty);
    if (m_Serializing)
        Writer().Command(kCmdBeginFrameStats);
    else if (Real())
        Real()->BeginFrameStats();
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    // Time spent waiting for room in the stream is the render thread's, not this frame's.
    m_Stats.SubtractRenderingTime(GetMainCommandBuffer().GetWriterWaitTime());
    m_GatheringStats = false;
    if (m_Serializing)
        Writer().Command(kCmdEndFrameStats);
    else if (Real())
        Real()->EndFrameStats();
}

void GfxDeviceClient::SynchronizeStats()
{
    // Without a render thread, or while this thread owns the device, the real device can be read
    // directly, so the request through the stream is used only in the remaining case.
    if (m_Threaded && m_Serializing && m_Worker != nullptr && m_Worker->HasThread())
    {
        // The figures lag by one request: the reader snapshots them when it gets here.
        m_Worker->GetLastFrameStats(m_Stats);
        Writer().Command(kCmdSynchronizeStats);
        return;
    }
    // Unthreaded, or while this thread owns the device (the render thread is idle).
    if (Real())
        m_Stats = Real()->GetFrameStats();
}

// Debug names ---------------------------------------------------------------------------------

void GfxDeviceClient::SetTextureName(TextureID texture, const char* name)
{
    if (m_Serializing)
    {
        GfxTextureNameHeader header = MakeGfxRecord<GfxTextureNameHeader>();
        header.texture = texture.m_ID;
        // The length includes the terminating zero and a null name becomes an empty one, in the
        // same way as in WriteObjectName.
        header.size = ClientStringSize(name);
        GfxCommandWriter w = Writer();
        w.Command(kCmdSetTextureName);
        w.Record(&header, sizeof(header));
        w.String(name != nullptr ? name : "", header.size);
        // Naming an object is a one-time action on it, so a list containing it is played once and
        // not kept.
        MarkNotReusable();
    }
    else if (Real())
        Real()->SetTextureName(texture, name);
}

void GfxDeviceClient::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    if (m_Serializing)
    {
        WriteObjectName(kCmdSetRenderSurfaceName, surface, name);
        MarkNotReusable();
    }
    else if (Real())
        Real()->SetRenderSurfaceName(RealSurface(surface), name);
}

void GfxDeviceClient::SetBufferName(GfxBuffer* buffer, const char* name)
{
    // The serialized form sends the proxy even when it is null, whereas the direct form skips a
    // null buffer.
    if (m_Serializing)
    {
        WriteObjectName(kCmdSetBufferName, buffer, name);
        MarkNotReusable();
    }
    else if (Real() && buffer != nullptr)
        Real()->SetBufferName(RealBuffer(buffer), name);
}

// Programs have no proxy: CreateGpuProgram returns the device's own object. The pointer is
// therefore passed on as it is, unlike surfaces and buffers.
void GfxDeviceClient::SetGpuProgramName(GpuProgram* program, const char* name)
{
    if (m_Serializing)
    {
        WriteObjectName(kCmdSetGpuProgramName, program, name);
        MarkNotReusable();
    }
    else if (Real())
        Real()->SetGpuProgramName(program, name);
}

void GfxDeviceClient::RecreateAfterContextLoss()
{
}

// Applies to the current buffer, which is the recording's own while a display list is being
// recorded.
void GfxDeviceClient::FlushCommandStream()
{
    // Wakes a sleeping reader without publishing anything new.
    if (m_Threaded)
        m_CurrentBuffer->PublishWritePosition();
}

int32_t GfxDeviceClient::GetDefaultRTFormat() const
{
    return Real() ? Real()->GetDefaultRTFormat() : GfxDevice::GetDefaultRTFormat();
}

int32_t GfxDeviceClient::GetDefaultHDRRTFormat() const
{
    return Real() ? Real()->GetDefaultHDRRTFormat() : GfxDevice::GetDefaultHDRRTFormat();
}

void* GfxDeviceClient::GetNativeGfxDevice()
{
    // Taking ownership waits until the render thread has worked through the stream, so this is an
    // expensive call in threaded mode and a poor fit for a per-draw path.
    AcquireDeviceThreadOwnership();
    void* result = Real() ? Real()->GetNativeGfxDevice() : nullptr;
    ReleaseDeviceThreadOwnership();
    return result;
}

void* GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    // The texture may have been created by a command still in the stream. The handover makes sure
    // that such commands have run before the device is asked for the pointer.
    AcquireDeviceThreadOwnership();
    void* result = Real() ? Real()->GetNativeTexturePointer(texture) : nullptr;
    ReleaseDeviceThreadOwnership();
    return result;
}

// Compute -------------------------------------------------------------------------------------
// Programs are named by the address of a cell holding the real program; constant buffers by
// identifiers of the client, each naming a cell with the real buffer.

void GfxDeviceClient::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdSetComputeBufferData);
        w.U32(static_cast<uint32_t>(id));
        // The size precedes the data as a 64-bit value, while the data itself is written with a
        // 32-bit length.
        w.P64(size);
        w.Stream(data, static_cast<uint32_t>(size));
        MarkNotReusable();
    }
    else if (Real())
        Real()->SetComputeBufferData(id, data, size);
}

void GfxDeviceClient::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdGetComputeBufferData);
        w.U32(static_cast<uint32_t>(id));
        w.P64(size);
        // The reader writes straight into the caller's memory, so destination must hold size bytes
        // and stay valid until the wait below is over.
        w.Pointer(destination);
        w.Publish();
        w.EndCommand();
        AwaitReply();
    }
    else if (Real())
        Real()->GetComputeBufferData(id, destination, size);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int32_t index, TextureID texture)
{
    // Stays set until ClearRandomWriteTargets, whatever index was bound, so the flag says that
    // something was bound and not what.
    m_RandomWrite = 1;
    if (m_Serializing)
        SendCall<kCmdSetRandomWriteTargetTexture>(index, texture);
    else if (Real())
        Real()->SetRandomWriteTargetTexture(index, texture);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int32_t index, ComputeBufferID buffer)
{
    m_RandomWrite = 1;
    if (m_Serializing)
        SendCall<kCmdSetRandomWriteTargetBuffer>(index, buffer);
    else if (Real())
        Real()->SetRandomWriteTargetBuffer(index, buffer);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWrite = 0;
    if (m_Serializing)
        SendCall<kCmdClearRandomWriteTargets>();
    else if (Real())
        Real()->ClearRandomWriteTargets();
}

bool GfxDeviceClient::HasRandomWriteTargets() const
{
    // Without compute shader support the answer is false even if a target was set.
    return GetGraphicsCaps().hasComputeShaders != 0 && m_RandomWrite != 0;
}

// Returns the address of a cell as the handle, so the caller has it before the program exists.
// Serialized, the reader puts the real program into the cell; otherwise that happens here.
ComputeProgramHandle GfxDeviceClient::CreateComputeProgram(const uint8_t* code, size_t codeSize)
{
    ComputeProgramCell* cell = TALVO_NEW(ComputeProgramCell, kMemGfxThread)();
    AddProxy(cell);
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdCreateComputeProgram);
        w.Pointer(cell);
        w.P64(codeSize);
        // The code is written into the stream after its size, so the reader needs nothing from the
        // caller's memory but what travels with the command.
        w.Stream(code, static_cast<uint32_t>(codeSize));
        MarkNotReusable();
    }
    else if (Real())
        cell->realProgram = Real()->CreateComputeProgram(code, codeSize);
    return reinterpret_cast<ComputeProgramHandle>(cell);
}

void GfxDeviceClient::DestroyComputeProgram(ComputeProgramHandle& program)
{
    ComputeProgramCell* cell = reinterpret_cast<ComputeProgramCell*>(program);
    if (cell == nullptr || !CheckProxy(cell))
        return;
    // The cell leaves the live set and the caller's handle is zeroed before any destruction, so
    // copies of the handle used later are refused by CheckProxy.
    RemoveProxy(cell);
    program = 0;
    if (m_Serializing)
    {
        // The reader destroys the real program and frees the cell.
        GfxCommandWriter w = Writer();
        w.Command(kCmdDestroyComputeProgram);
        w.Pointer(cell);
        return;
    }
    // A cell whose program was not created holds 0 and is just freed.
    if (Real() && cell->realProgram != 0)
        Real()->DestroyComputeProgram(cell->realProgram);
    TALVO_DELETE(cell, kMemGfxThread);
}

void GfxDeviceClient::QueryComputeProgramResources(ComputeProgramHandle program, ComputeProgramResources& resources,
                                                   std::vector<ComputeConstantBufferLayout>& layouts,
                                                   std::vector<ComputeValueParameter>& values, uint32_t flags)
{
    ComputeProgramCell* cell = reinterpret_cast<ComputeProgramCell*>(program);
    if (cell == nullptr || !CheckProxy(cell))
        return;
    if (m_Serializing)
    {
        // The worker fills the caller's memory while the caller waits for its reply.
        GfxQueryComputeRecord record = MakeGfxRecord<GfxQueryComputeRecord>();
        record.cell = GfxPointerField(cell);
        record.resources = GfxPointerField(&resources);
        record.layouts = GfxPointerField(&layouts);
        record.values = GfxPointerField(&values);
        // Just the low 8 bits go through the stream: flags of 0x101 arrive as 1.
        record.flags = flags & 0xFFu;
        GfxCommandWriter w = Writer();
        w.Command(kCmdQueryComputeProgramResources);
        w.Record(&record, sizeof(record), true);
        w.Publish();
        w.EndCommand();
        AwaitReply();
    }
    else if (Real())
        Real()->QueryComputeProgramResources(cell->realProgram, resources, layouts, values, flags);
}

// Makes up to 16 buffers in one call and writes their ids to outIDs. The ids belong to the client
// and lead to cells through m_ConstantBuffers; the real device's ids are kept inside the cells.
// They can be used at once, before the reader has made the real buffers.
void GfxDeviceClient::CreateComputeConstantBuffers(int32_t count, const uint32_t* sizes, ComputeBufferID* outIDs)
{
    // The local arrays hold 16 entries, so larger counts are refused as a whole; in that case
    // outIDs is left untouched.
    if (count < 0 || count > kMaxConstantBuffersPerCall)
    {
        ErrorString(kTooManyConstantBuffersError);
        return;
    }
    ConstantBufferCell* cells[kMaxConstantBuffersPerCall] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        cells[i] = TALVO_NEW(ConstantBufferCell, kMemGfxThread)();
        cells[i]->size = static_cast<int32_t>(sizes[i]);
        outIDs[i] = CreateComputeBufferID();
        m_ConstantBuffers[outIDs[i]] = cells[i];
    }
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdCreateComputeConstantBuffers);
        // The count comes first because the number of cell pointers after it varies.
        w.I32(count);
        for (int32_t i = 0; i < count; ++i)
            w.Pointer(cells[i]);
    }
    else if (Real())
    {
        // The real device hands out its own ids, which need not match the client's, so they go
        // into a separate array and then into the cells.
        ComputeBufferID real[kMaxConstantBuffersPerCall] = {};
        Real()->CreateComputeConstantBuffers(count, sizes, real);
        for (int32_t i = 0; i < count; ++i)
            cells[i]->realBuffer = static_cast<uint32_t>(real[i]);
    }
}

void GfxDeviceClient::DestroyComputeConstantBuffers(int32_t count, const ComputeBufferID* ids)
{
    if (count < 0 || count > kMaxConstantBuffersPerCall)
    {
        ErrorString(kTooManyConstantBuffersError);
        return;
    }
    ConstantBufferCell* cells[kMaxConstantBuffersPerCall] = {};
    // Counts the ids that were found and packs their cells to the front. With three ids of which
    // the second is unknown, cells[0] and cells[1] hold the first and the third, and found is 2.
    int32_t found = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (ConstantBufferCell* cell = ConstantBufferOf(ids[i]))
        {
            cells[found++] = cell;
            m_ConstantBuffers.erase(ids[i]);
            // Commands name a buffer by its cell and not by its id, so the id can be handed out
            // again even though the reader may still be working with the old cell.
            FreeComputeBufferID(ids[i]);
        }
    }
    if (m_Serializing)
    {
        // The reader destroys the real buffers and frees the cells.
        GfxCommandWriter w = Writer();
        w.Command(kCmdDestroyComputeConstantBuffers);
        // Sends the number found and not the number asked for, so the reader does not meet null
        // cells.
        w.I32(found);
        for (int32_t i = 0; i < found; ++i)
            w.Pointer(cells[i]);
        return;
    }
    ComputeBufferID real[kMaxConstantBuffersPerCall] = {};
    for (int32_t i = 0; i < found; ++i)
    {
        // The real id has to be read before the cell holding it is deleted.
        real[i] = static_cast<ComputeBufferID>(cells[i]->realBuffer);
        TALVO_DELETE(cells[i], kMemGfxThread);
    }
    if (Real() && found != 0)
        Real()->DestroyComputeConstantBuffers(found, real);
}

void GfxDeviceClient::DestroyComputeBuffer(ComputeBufferID id)
{
    // An id of 0 means no buffer, so nothing is sent for it.
    if (id == 0)
        return;
    if (m_Serializing)
        SendCall<kCmdDestroyComputeBuffer>(id);
    else if (Real())
        Real()->DestroyComputeBuffer(id);
}

// Updates several constant buffers from one block of data, with each buffer's part given by an
// offset and a size. The dirty mask is not looked at here and goes on unchanged.
void GfxDeviceClient::UpdateComputeConstantBuffers(int32_t count, const ComputeBufferID* buffers,
                                                   uint32_t dirtyMask, const uint8_t* data, const uint32_t* sizes,
                                                   const uint32_t* offsets, const int32_t* bindings)
{
    if (count < 0 || count > kMaxConstantBuffersPerCall)
    {
        ErrorString(kTooManyConstantBuffersError);
        return;
    }
    ConstantBufferCell* cells[kMaxConstantBuffersPerCall] = {};
    // Finds how much of the data block is in use: offsets 0 and 256 with sizes 64 and 32 give the
    // larger of 64 and 288, so 288 bytes travel. The sum is taken in 64 bits so that it cannot
    // wrap.
    uint64_t dataSize = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        cells[i] = ConstantBufferOf(buffers[i]);
        // One unknown id drops the whole update, and it does so before anything is written, so no
        // half command can end up in the stream.
        if (cells[i] == nullptr)
            return;
        dataSize = std::max<uint64_t>(dataSize, uint64_t(offsets[i]) + sizes[i]);
    }
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdUpdateComputeConstantBuffers);
        w.I32(count);
        w.U32(dirtyMask);
        for (int32_t i = 0; i < count; ++i)
        {
            w.Pointer(cells[i]);
            w.U32(sizes[i]);
            w.U32(offsets[i]);
            // Missing bindings are written as zeros to keep each entry the same length. The direct
            // path passes the null pointer on instead.
            w.I32(bindings != nullptr ? bindings[i] : 0);
        }
        w.P64(dataSize);
        w.Stream(data, static_cast<uint32_t>(dataSize));
        return;
    }
    if (Real() == nullptr)
        return;
    ComputeBufferID real[kMaxConstantBuffersPerCall] = {};
    for (int32_t i = 0; i < count; ++i)
        real[i] = static_cast<ComputeBufferID>(cells[i]->realBuffer);
    Real()->UpdateComputeConstantBuffers(count, real, dirtyMask, data, sizes, offsets, bindings);
}

void GfxDeviceClient::UpdateComputeResources(const ComputeResources& resources)
{
    if (m_Serializing)
    {
        // The engine's resource lists carry no entries: four empty lists.
        GfxCommandWriter w = Writer();
        w.Command(kCmdUpdateComputeResources);
        for (int32_t list = 0; list < 4; ++list)
            w.I32(0);
    }
    else if (Real())
        Real()->UpdateComputeResources(resources);
}

void GfxDeviceClient::ComputeHook(ComputeProgramHandle program)
{
    ComputeProgramCell* cell = reinterpret_cast<ComputeProgramCell*>(program);
    if (cell == nullptr || !CheckProxy(cell))
        return;
    // Serialized, the cell is sent, because its real program may not have been filled in yet; the
    // direct path can read it from the cell.
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdComputeHook);
        w.Pointer(cell);
    }
    else if (Real())
        Real()->ComputeHook(cell->realProgram);
}

void GfxDeviceClient::DispatchComputeProgram(ComputeProgramHandle program, int32_t x, int32_t y, int32_t z)
{
    ComputeProgramCell* cell = reinterpret_cast<ComputeProgramCell*>(program);
    if (cell == nullptr || !CheckProxy(cell))
        return;
    if (m_Serializing)
    {
        GfxCommandWriter w = Writer();
        w.Command(kCmdDispatchComputeProgram);
        w.Pointer(cell);
        // The three counts follow the cell in the order x, y, z, converted to unsigned for the
        // stream.
        w.U32(static_cast<uint32_t>(x));
        w.U32(static_cast<uint32_t>(y));
        w.U32(static_cast<uint32_t>(z));
    }
    else if (Real())
        Real()->DispatchComputeProgram(cell->realProgram, x, y, z);
}

// Stereo, VR and displays ---------------------------------------------------------------------

bool GfxDeviceClient::QueryVRFlag()
{
    return Real() ? Real()->QueryVRFlag() : false;
}

int32_t GfxDeviceClient::GetStateHashSeed(const void*)
{
    // Answers from the cached value and ignores the argument, so it can be called without owning
    // the device.
    return m_StateHashSeed;
}

bool GfxDeviceClient::SyncAsyncResourceUpload(TextureID texture, const void* uploadHandle, int32_t bufferSizeMB)
{
    if (m_Serializing)
    {
        // No result comes back through the stream.
        GfxSyncUploadRecord record = MakeGfxRecord<GfxSyncUploadRecord>();
        record.handle = GfxPointerField(uploadHandle);
        GfxCommandWriter w = Writer();
        w.Command(kCmdSyncAsyncResourceUpload);
        w.U32(static_cast<uint32_t>(texture.m_ID));
        w.Record(&record, sizeof(record), true);
        w.I32(bufferSizeMB);
        w.Publish();
        w.EndCommand();
        // The wait makes the call synchronous, as its direct counterpart is, even though no result
        // is read afterwards.
        AwaitReply();
        return true;
    }
    return Real() ? Real()->SyncAsyncResourceUpload(texture, uploadHandle, bufferSizeMB) : false;
}

void GfxDeviceClient::CopyBuiltinParamValues(const GfxDevice& source)
{
    GfxDevice::CopyBuiltinParamValues(source);
    // The values come from another device, whose targets are not this client's proxies, so no
    // target counts as active until the next SetRenderTargets.
    for (RenderSurfaceBase*& surface : m_ActiveColor)
        surface = nullptr;
    m_ActiveDepth = nullptr;
    m_ActiveColorCount = 0;
}

// Ownership differs by mode, and the destructor depends on it: the threaded buffer is the client's
// to destroy, the unthreaded one stays with the real device.
DynamicVBO* GfxDeviceClient::CreateDynamicVBO()
{
    // Threaded, chunks are staged here and travel through the stream.
    if (m_Threaded)
        return new ThreadedDynamicVBO(*this);
    // Chunk records are process-wide: the real device's dynamic buffer is the one buffer,
    // shared with the client (which does not own it).
    return Real() ? Real()->GetDynamicVBO() : nullptr;
}

// Display lists -------------------------------------------------------------------------------

bool GfxDeviceClient::BeginDisplayListRecording()
{
    if (m_RecordingDepth != 0)
    {
        ErrorString(kNestedDisplayListError);
        return false;
    }
    // Taken before the context is switched, because the stage flags of the outer context are
    // copied from it just below.
    DisplayListContext& previous = *m_CurrentContext;
    ++m_RecordingDepth;
    m_RecordingDisplayList = true;
    m_CurrentContext = &m_Contexts[1];
    // The recording starts with the stages that are active now, so IsShaderActive keeps its answer
    // until the recording sets shaders of its own.
    std::memcpy(m_CurrentContext->stageActive, previous.stageActive, sizeof(previous.stageActive));
    m_CurrentContext->shadersSet = 0;
    m_CurrentContext->stencilRef = 0;
    m_CurrentContext->notReusable = 0;
    m_CurrentBuffer = &m_CurrentContext->buffer;
    // Forces commands even on an unthreaded client or while this thread owns the device, where
    // calls would otherwise reach the real device and be missing from the list.
    m_Serializing = 1;
    return true;
}

// Turns the recorded bytes into a list, restores the state from before the recording and plays the
// list once. Returns true if the list can be used again, and then outList receives it; otherwise
// outList is set to null. A null outList is accepted.
bool GfxDeviceClient::EndDisplayListRecording(ThreadedDisplayList** outList, const ShaderPropertySheet* properties)
{
    if (m_RecordingDepth == 0)
    {
        // Without a recording the caller still gets a defined null instead of whatever the
        // variable held.
        if (outList != nullptr)
            *outList = nullptr;
        return false;
    }
    DisplayListContext& context = *m_CurrentContext;
    // The end marker has to be written while the recording buffer is still current, and before the
    // list takes its bytes.
    Writer().Command(kCmdEndDisplayList);
    ThreadedDisplayList* list = TALVO_NEW(ThreadedDisplayList, kMemGfxDevice)(
        context.buffer.GetBuffer(), context.buffer.GetCurrentSize(), context.patches, context.shadersSet,
        context.stageActive, context.stencilRef);
    for (ThreadedDisplayList* called : context.calledLists)
    {
        // The new list takes hold of the called one before the recording's reference from
        // NoteCalledList is dropped, so the called list does not vanish in between.
        list->AddCalledList(called);
        called->Release();
    }
    context.calledLists.clear();
    // A patch outside the bytes would be written past them by every call.
    const bool fits = list->PatchesFit();
    if (!fits)
        ErrorString(kDisplayListPatchOutsideError);
    // Settled here because the context's flag and the patches belong to the recording and not to
    // the list, and the context is reset for the next one.
    const bool reusable = context.notReusable == 0 && fits;
    // Patches, cursors and storage are reset after the list was built from them, so the next
    // recording starts at position 0.
    context.patches = GfxPatchRecords();
    context.buffer.ResetCursors();
    context.buffer.Create(ThreadedRingBuffer::kModeGrowable, 0);
    --m_RecordingDepth;
    m_RecordingDisplayList = m_RecordingDepth != 0;
    // Returns to the mode from before: a threaded client serializes again, and an unthreaded one
    // goes back to direct calls.
    m_Serializing = (m_RecordingDepth != 0 || m_Threaded) ? 1 : 0;
    // While this thread owns the device, direct calls are the rule for a threaded client too.
    // Without this correction, commands would be written although the render thread has handed the
    // device over.
    if (m_Threaded && m_OwnershipCount != 0)
        m_Serializing = m_RecordingDepth != 0 ? 1 : 0;
    // Must come before the list is called, or the call would be directed at the recording buffer
    // that has just been reset.
    m_CurrentContext = &m_Contexts[0];
    m_CurrentBuffer = &m_Contexts[0].buffer;
    // The calls made while recording have not taken effect anywhere yet, so the list is played
    // here even when it will not be kept. Just a list with a patch outside its bytes is left
    // unplayed.
    if (fits)
        list->Call(*this, properties);
    if (!reusable)
    {
        // The list was created with a reference that belongs to this function; a list that cannot
        // be reused gives it up here, after it has been played.
        list->Release();
        list = nullptr;
    }
    // A caller that asked for the list takes over that reference and has to release it.
    if (outList != nullptr)
        *outList = list;
    else if (list != nullptr)
        list->Release();
    return reusable;
}

// Writes a saved set of stage flags back into the current context. The size in the parameter is
// not enforced by the language, so the caller has to pass at least kShaderTypeCount bytes.
void GfxDeviceClient::RestoreShaderStageFlags(const uint8_t saved[kShaderTypeCount])
{
    std::memcpy(m_CurrentContext->stageActive, saved, kShaderTypeCount);
}
