/*
 * Holds the process-wide device pointers and the installed function tables, and runs device
 * start-up and shutdown on them. The tables and the direct-creation choice have to be in place
 * before InitializeGfxDevice, which turns the shell's API into a renderer, has a device made
 * through the tables and then prepares caps, texture identifiers and render textures. Callers
 * reach the device through the current pointer. A separately registered real device has an owner
 * thread recorded beside it, which GfxDeviceThreadOwnershipScope checks before it takes the device
 * over. ShutdownGfxDevice takes all of this down again.
 */
#include "Runtime/Graphics/GfxDeviceSetup.h"

#include <atomic>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Startup/GlobalCallbacks.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Graphics/GfxDevice.h"
#include "Runtime/Graphics/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureIdMap.h"

namespace
{
std::atomic<GfxDevice*> s_CurrentDevice{nullptr};
std::atomic<GfxDevice*> s_RealDevice{nullptr};
// Has a meaning only while s_RealDevice is set: IsRealGfxDeviceThreadOwner tests that pointer
// first and skips this value when it is null.
std::atomic<ThreadID> s_RealDeviceOwner{};
std::atomic<int32_t> s_ThreadingMode{kGfxThreadingModeDirect};
GfxDeviceRenderer s_RequestedRenderer = kGfxRendererNull;
bool s_CreationDirect = true;

// Plain objects, unlike the atomics above, so they must be installed before other threads start
// reading them.
GfxDeviceBackEnds s_BackEnds;
GfxDevicePlatform s_Platform;
GfxDeviceResourceHooks s_ResourceHooks;
GfxDeviceEventCallbacks s_DeviceEventCallbacks;

// The OpenGL ES level of a renderer: ES 2.0, the ES 3 level of the shell's API, desktop.
int32_t GLESLevelForRenderer(GfxDeviceRenderer renderer)
{
    switch (renderer)
    {
    case kGfxRendererOpenGLES20:
        return 1;
    case kGfxRendererOpenGLES3x:
    {
        const int32_t api = QuerySelectedRenderingAPI();
        // APIs 2 to 5 become levels 1 to 4, so OpenGL ES 3 (API 3) gives level 2. A value outside
        // that range, such as the 0 answered without a platform entry, gives level 4.
        return api >= 2 && api <= 5 ? api - 1 : 4;
    }
    default:
        return 13;
    }
}
} // namespace

bool HasGfxDevice()
{
    return s_CurrentDevice.load() != nullptr;
}

GfxDevice& GetGfxDevice()
{
    return *s_CurrentDevice.load();
}

GfxDevice* PeekGfxDevice()
{
    return s_CurrentDevice.load();
}

void SetGfxDevice(GfxDevice* device)
{
    // The previous pointer is overwritten, not destroyed, so a caller that swaps devices must keep
    // the old one to restore or free it.
    s_CurrentDevice.store(device);
}

GfxDevice& GetRealGfxDevice()
{
    GfxDevice* real = s_RealDevice.load();
    // With no real device registered the current one stands in for it. One of the two must exist,
    // because the result is dereferenced without a check.
    return real != nullptr ? *real : *s_CurrentDevice.load();
}

bool IsRealGfxDeviceThreadOwner()
{
    return s_RealDevice.load() == nullptr || pthread_equal(s_RealDeviceOwner.load(), GetCurrentThreadID()) != 0;
}

void SetRealGfxDevice(GfxDevice* device)
{
    s_RealDevice.store(device);
    // Ownership goes to the calling thread, so registration belongs on the thread that will drive
    // the device.
    SetRealGfxDeviceThreadOwner();
}

void SetRealGfxDeviceThreadOwner()
{
    s_RealDeviceOwner.store(GetCurrentThreadID());
}

void DestroyRealGfxDevice()
{
    // The exchange takes the pointer out before the delete, so a second call finds null and
    // returns.
    GfxDevice* real = s_RealDevice.exchange(nullptr);
    if (real == nullptr)
        return;
    // Both pointers may name the same device; without this the current one would be left pointing
    // at freed memory.
    if (s_CurrentDevice.load() == real)
        s_CurrentDevice.store(nullptr);
    TALVO_DELETE(real, kMemGfxDevice);
}

void SetGfxThreadingMode(GfxThreadingMode mode)
{
    s_ThreadingMode.store(mode);
}

GfxThreadingMode GetGfxThreadingMode()
{
    return static_cast<GfxThreadingMode>(s_ThreadingMode.load());
}

GfxDeviceThreadOwnershipScope::GfxDeviceThreadOwnershipScope() : m_Device(nullptr)
{
    // On this return m_Device stays null, which tells the destructor that there is nothing to give
    // back.
    if (GetGfxThreadingMode() != kGfxThreadingModeThreaded || IsRealGfxDeviceThreadOwner())
        return;
    // The device is remembered so that the release goes to the one that was acquired, even if the
    // current pointer changes within the scope.
    m_Device = PeekGfxDevice();
    if (m_Device != nullptr)
        m_Device->AcquireDeviceThreadOwnership();
}

GfxDeviceThreadOwnershipScope::~GfxDeviceThreadOwnershipScope()
{
    if (m_Device != nullptr)
        m_Device->ReleaseDeviceThreadOwnership();
}

void SetGfxDeviceBackEnds(const GfxDeviceBackEnds& backEnds)
{
    s_BackEnds = backEnds;
}

const GfxDeviceBackEnds& GetGfxDeviceBackEnds()
{
    return s_BackEnds;
}

bool HasGfxDeviceBackEnd(GfxDeviceRenderer renderer)
{
    switch (renderer)
    {
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
        // The device client makes its real device through these, so it counts only with them.
        return s_BackEnds.newDeviceGLES != nullptr;
    case kGfxRendererMetal:
        return s_BackEnds.createDeviceMetal != nullptr;
    default:
        return false;
    }
}

void SetGfxDevicePlatform(const GfxDevicePlatform& platform)
{
    s_Platform = platform;
}

int32_t QuerySelectedRenderingAPI()
{
    return s_Platform.selectedRenderingAPI != nullptr ? s_Platform.selectedRenderingAPI() : kShellRenderingAPINone;
}

int32_t QueryPhysicalMemoryMB()
{
    return s_Platform.physicalMemoryMB != nullptr ? s_Platform.physicalMemoryMB() : 0;
}

void RunGfxDevicePluginRenderEvent(int32_t eventId)
{
    if (s_Platform.runPluginRenderEvent != nullptr)
        s_Platform.runPluginRenderEvent(eventId);
}

void SetGfxDeviceResourceHooks(const GfxDeviceResourceHooks& hooks)
{
    s_ResourceHooks = hooks;
}

const GfxDeviceResourceHooks& GetGfxDeviceResourceHooks()
{
    return s_ResourceHooks;
}

GfxDeviceRenderer RendererForRenderingAPI(int32_t api)
{
    switch (api)
    {
    case kShellRenderingAPIOpenGLES2:
        return kGfxRendererOpenGLES20;
    case kShellRenderingAPIOpenGLES3:
        return kGfxRendererOpenGLES3x;
    case kShellRenderingAPIMetal:
        return kGfxRendererMetal;
    default:
        return kGfxRendererNull;
    }
}

GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer, uint32_t)
{
    switch (renderer)
    {
    case kGfxRendererOpenGLES20:
    case kGfxRendererOpenGLES3x:
    case kGfxRendererOpenGLCore:
    {
        if (s_BackEnds.newDeviceGLES == nullptr)
            return nullptr;
        GfxThreadableDevice* device = s_BackEnds.newDeviceGLES();
        if (device == nullptr)
            return nullptr;
        if (!device->Init(GLESLevelForRenderer(renderer)))
        {
            // The new device still belongs to this function when Init fails, so it is freed under
            // its allocation label before null is returned.
            TALVO_DELETE(device, kMemGfxDevice);
            return nullptr;
        }
        return device;
    }
    case kGfxRendererMetal:
        return s_BackEnds.createDeviceMetal != nullptr ? s_BackEnds.createDeviceMetal() : nullptr;
    default:
        return nullptr;
    }
}

GfxDevice* InitializeGfxDevice(uint32_t flags)
{
    GetEngineEventCallbacks().gfxDeviceCreation.Invoke();
    const GfxDeviceRenderer renderer = RendererForRenderingAPI(QuerySelectedRenderingAPI());
    s_RequestedRenderer = renderer;
    // This platform creates the real device itself, on the calling thread, unless the
    // player chose the device client.
    if (s_CreationDirect)
        flags |= kGfxCreateDirect;
    GfxDevice* device = nullptr;
    // An installed client factory is asked whatever the flags say, and receives the direct flag
    // along with the rest. Without one a device is made only if the direct flag is set, so with
    // direct creation turned off and no such flag from the caller the result is null.
    if (s_BackEnds.createDeviceClient != nullptr)
        device = s_BackEnds.createDeviceClient(renderer, flags);
    else if ((flags & kGfxCreateDirect) != 0)
        device = CreateRealGfxDevice(renderer, flags & kGfxCreatePassToBackEnd);
    // On failure the creation callbacks have already run and the requested renderer stays
    // recorded, but the current pointer and the set-up below are untouched.
    if (device == nullptr)
        return nullptr;
    // A caller that passes the flag must keep the returned pointer itself. The set-up steps below
    // run either way.
    if ((flags & kGfxCreateDoNotSetCurrent) == 0)
        SetGfxDevice(device);
    GetActiveColorSpace();
    ApplyFinalCapsAdjustments(GetGraphicsCaps());
    TextureIdMap::Initialize();
    // The render textures' surface map, then the back buffer as the first target.
    RenderTexture::InitializeClass();
    RenderTexture::SetActive(nullptr, 0, -1, 0);
    return device;
}

void SetGfxDeviceCreationDirect(bool direct)
{
    s_CreationDirect = direct;
}

GfxDeviceRenderer GetRequestedGfxRenderer()
{
    return s_RequestedRenderer;
}

void ShutdownGfxDevice()
{
    GfxDevice* current = s_CurrentDevice.exchange(nullptr);
    // A current device that is also the real one is left for DestroyRealGfxDevice, otherwise it
    // would be deleted twice. A separate one, such as a client, goes first, while the real device
    // still exists.
    if (current != nullptr && current != s_RealDevice.load())
        TALVO_DELETE(current, kMemGfxDevice);
    DestroyRealGfxDevice();
    TextureIdMap::Uninitialize();
}

GfxDeviceEventCallbacks& GetGfxDeviceEventCallbacks()
{
    return s_DeviceEventCallbacks;
}
