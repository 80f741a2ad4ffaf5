#pragma once

struct CapsProfileGLES;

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
};

void SetPlatformGLES(const PlatformGLES& platform);
const PlatformGLES& GetPlatformGLES();

// The default lookups behind the null entries.
void* DefaultGetProcAddressGLES(const char* name);
void* DefaultCurrentContextGLES();
