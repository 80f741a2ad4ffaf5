#include "Runtime/GfxDevice/GLES/PlatformGLES.h"

#include <EGL/egl.h>
#include <dlfcn.h>

namespace
{
PlatformGLES s_PlatformGLES;

// The running program itself, opened once; thread-safe through the static's initialisation.
void* ProgramHandle()
{
    static void* const s_Handle = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL);
    return s_Handle;
}
} // namespace

void SetPlatformGLES(const PlatformGLES& platform)
{
    s_PlatformGLES = platform;
}

const PlatformGLES& GetPlatformGLES()
{
    return s_PlatformGLES;
}

void* DefaultGetProcAddressGLES(const char* name)
{
    if (name == nullptr)
        return nullptr;
    // glvnd's libGLESv2 exports only the core names, so dlsym alone would miss every
    // suffixed entry point; EGL knows them all.
    if (void* address = reinterpret_cast<void*>(eglGetProcAddress(name)))
        return address;
    void* handle = ProgramHandle();
    return handle != nullptr ? dlsym(handle, name) : nullptr;
}

void* DefaultCurrentContextGLES()
{
    EGLContext context = eglGetCurrentContext();
    return context != EGL_NO_CONTEXT ? context : nullptr;
}
