#pragma once

#include <cstdint>

#include "Runtime/Core/Containers/CallbackArray.h"
#include "Runtime/Graphics/GfxDeviceTypes.h"

class GfxDevice;
class GfxThreadableDevice;

// The process-wide devices. Exactly one device is current for the main thread; when a
// client records for a render thread, the real device is registered for the thread that
// owns the GPU context.
bool HasGfxDevice();
GfxDevice& GetGfxDevice();
// The same pointer as GetGfxDevice, null before a device exists.
GfxDevice* PeekGfxDevice();
void SetGfxDevice(GfxDevice* device);
// The registered real device, else the current one.
GfxDevice& GetRealGfxDevice();
// True when no real device is registered or the calling thread owns it.
bool IsRealGfxDeviceThreadOwner();
// Registers the real device and makes the calling thread its owner.
void SetRealGfxDevice(GfxDevice* device);
void SetRealGfxDeviceThreadOwner();
// Destroys and frees the registered real device (memory label GfxDevice) and forgets it.
void DestroyRealGfxDevice();
void SetGfxThreadingMode(GfxThreadingMode mode);
GfxThreadingMode GetGfxThreadingMode();

// Work of the calling thread on the real device (or on its GL context) while a render
// thread may own it: for the scope the device is taken over through the current device
// (the client waits until the render thread has let go) and given back at the end.
// Nothing happens without a render thread or when this thread owns the device already.
class GfxDeviceThreadOwnershipScope
{
public:
    GfxDeviceThreadOwnershipScope();
    ~GfxDeviceThreadOwnershipScope();
    GfxDeviceThreadOwnershipScope(const GfxDeviceThreadOwnershipScope&) = delete;
    GfxDeviceThreadOwnershipScope& operator=(const GfxDeviceThreadOwnershipScope&) = delete;

private:
    GfxDevice* m_Device;
};

// The back ends, installed by the player's composition root. A missing entry creates
// nothing for its renderers.
struct GfxDeviceBackEnds
{
    // A new, uninitialised OpenGL ES device allocated under the GfxDevice label; the
    // caller runs Init with the level and destroys it when Init fails.
    GfxThreadableDevice* (*newDeviceGLES)() = nullptr;
    // A created and initialised Metal device, or null.
    GfxDevice* (*createDeviceMetal)() = nullptr;
    // The client that records for a render thread; only asked when creation is not
    // direct, which this platform never asks for.
    GfxDevice* (*createDeviceClient)(GfxDeviceRenderer renderer, uint32_t flags) = nullptr;
};
void SetGfxDeviceBackEnds(const GfxDeviceBackEnds& backEnds);
const GfxDeviceBackEnds& GetGfxDeviceBackEnds();
// Whether a back end that makes devices of the renderer is installed.
bool HasGfxDeviceBackEnd(GfxDeviceRenderer renderer);

// What the device needs of the platform layer: the rendering API the shell chose, the
// physical memory in MB (0 when unknown) and the native plug-ins' render-event dispatch.
// Missing entries answer 0 or do nothing.
struct GfxDevicePlatform
{
    int32_t (*selectedRenderingAPI)() = nullptr;
    int32_t (*physicalMemoryMB)() = nullptr;
    void (*runPluginRenderEvent)(int32_t eventId) = nullptr;
};
void SetGfxDevicePlatform(const GfxDevicePlatform& platform);
int32_t QuerySelectedRenderingAPI();
int32_t QueryPhysicalMemoryMB();
void RunGfxDevicePluginRenderEvent(int32_t eventId);

// The asynchronous texture upload queue as the device runs it, a choice of the program:
// installed with the texture upload services (the player installs them); without them a
// streamed texture loads its data at once.
struct GfxDeviceResourceHooks
{
    // One time slice of the asynchronous texture upload queue on the device.
    void (*asyncUploadTimeSlice)(GfxDevice& device, int32_t timeSliceMs, int32_t bufferSizeMB) = nullptr;
    // Whether the upload of a queue handle has completed.
    bool (*isAsyncUploadDone)(const void* uploadHandle) = nullptr;
};
void SetGfxDeviceResourceHooks(const GfxDeviceResourceHooks& hooks);
const GfxDeviceResourceHooks& GetGfxDeviceResourceHooks();

// The renderer that a shell API selects: 2 gives OpenGL ES 2.0, 3 OpenGL ES 3.x, 4 Metal,
// anything else the null renderer.
GfxDeviceRenderer RendererForRenderingAPI(int32_t api);

// The real device of a renderer: OpenGL ES at level 1 (renderer 8), at the selected API
// minus 1 for APIs 2 to 5 and else level 4 (renderer 11), at level 13 (renderer 17);
// Metal for 16. Null for other renderers, without a back end, or when Init fails (the
// device is then destroyed). passToBackEnd is creation flag 2.
GfxDevice* CreateRealGfxDevice(GfxDeviceRenderer renderer, uint32_t passToBackEnd);

// The engine's device start-up: runs the graphics-device creation callbacks, maps the
// selected API to a renderer and creates the device directly (the direct flag is added to
// the caller's flags unless SetGfxDeviceCreationDirect(false)); unless flag 0x20 is set it becomes the current device.
// Then: the active colour space is determined, the final caps adjustments made, the
// texture identifier map created, the render-texture registry created and the back
// buffer made the active target. Null when no device was created.
GfxDevice* InitializeGfxDevice(uint32_t flags);
// Whether InitializeGfxDevice adds the direct flag (true until changed). The player turns it
// off to run the engine through the device client (its --gfx-threading option).
void SetGfxDeviceCreationDirect(bool direct);
// The renderer InitializeGfxDevice chose last (the null renderer before).
GfxDeviceRenderer GetRequestedGfxRenderer();

// Destroys the current device (and a registered real device) and the texture identifier
// map: the player's end.
void ShutdownGfxDevice();

// Device events that text rendering and the UI listen to; nothing raises them on this
// platform.
struct GfxDeviceEventCallbacks
{
    CallbackArray lists[3];
};
GfxDeviceEventCallbacks& GetGfxDeviceEventCallbacks();
