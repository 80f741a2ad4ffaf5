#pragma once

#include <cstdint>

struct CapsProfileGLES;

// The display's GL objects the device renders into: a framebuffer with colour and
// depth-stencil renderbuffers of a size in pixels, and the colour's GL internal format.
struct DisplayFramebufferGLES
{
    uint32_t framebuffer = 0;
    uint32_t colorRenderbuffer = 0;
    uint32_t depthRenderbuffer = 0;
    uint32_t colorInternalFormat = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What the GL layer needs of the platform: entry points by name, the current context,
// and the capability profile to narrow the driver with. A new FunctionTableGLES copies the
// installed record; the player's composition root installs it, tests pass their own.
struct PlatformGLES
{
    // Entry point by name. Null: eglGetProcAddress first (EGL_KHR_get_all_proc_addresses
    // gives core and suffixed names alike), then dlsym on the running program.
    void* (*getProcAddress)(const char* name) = nullptr;
    // An opaque pointer naming the calling thread's current context. Null: the current
    // EGL context.
    void* (*currentContext)() = nullptr;
    // Null: the driver's own capabilities.
    const CapsProfileGLES* capsProfile = nullptr;

    // What the device asks of the platform's display. Null entries do nothing, except
    // where noted.
    // Makes the main display's context current (API 2 or 3), making sure the display has
    // its GL objects; whether a context exists. Null: whether a context is current.
    bool (*makeMainDisplayContextCurrent)(int32_t api) = nullptr;
    // The display's framebuffer; false when the display has none.
    bool (*getDisplayFramebuffer)(DisplayFramebufferGLES& out) = nullptr;
    // Shows the display's colour buffer.
    void (*presentMainDisplay)() = nullptr;
    // Deletes the GL objects kept for the display (the device is going).
    void (*releaseDisplayObjects)() = nullptr;
    // Makes the application's context current on the calling thread / none current.
    bool (*makeContextCurrent)() = nullptr;
    void (*clearCurrentContext)() = nullptr;
    // Whether the context must be re-created; false when the question fails. Null: never.
    bool (*queryContextRecreation)(bool& needed) = nullptr;
    // The device's life for native plug-ins: event 0 initialised, 1 shut down.
    void (*sendDeviceEvent)(int32_t event, int32_t renderer) = nullptr;
};

void SetPlatformGLES(const PlatformGLES& platform);
const PlatformGLES& GetPlatformGLES();

// The default lookups behind the null entries.
void* DefaultGetProcAddressGLES(const char* name);
void* DefaultCurrentContextGLES();
