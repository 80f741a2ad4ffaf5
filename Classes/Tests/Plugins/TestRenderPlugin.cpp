// A native plug-in for the player's tests, built in several kinds (TALVO_TEST_PLUGIN_KIND):
// 1 a good one, 2 one without the entry, 3 one built for another registrar version, 4 one
// offering two render delegates, 5 one that links against the shell's exported functions
// (loaded only by talvo-player, which exports them) and calls each once graphics are ready.
// Each call it receives is appended as one line to the file named by TALVO_TEST_PLUGIN_LOG
// (nothing without it). The full render delegate halves the surface's rendering size, or sets
// the one TALVO_TEST_PLUGIN_RENDER_SIZE names (WxH), so the frame reaches the screen scaled.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "Classes/PluginBase/TalvoPluginRegistrar.h"

namespace
{
void Note(const char* format, ...) __attribute__((format(printf, 1, 2)));

void Note(const char* format, ...)
{
    const char* path = std::getenv("TALVO_TEST_PLUGIN_LOG");
    if (path == nullptr || *path == '\0')
        return;
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}

const char* Name(void* userData)
{
    return static_cast<const char*>(userData);
}

void DeviceEvent(int32_t rendererKind, int32_t eventType)
{
    Note("deviceEvent %d %d", rendererKind, eventType);
}

void RenderEvent(int32_t eventId)
{
    Note("renderEvent %d", eventId);
}

const TalvoPluginRegistrar* gRegistrar = nullptr;

void MainDisplayInited(void* userData, const TalvoPluginDisplay* display)
{
    Note("%s mainDisplayInited: %s %ux%u", Name(userData), display->surface != nullptr ? "surface" : "none",
         display->systemWidth, display->systemHeight);
}

void BeforeRecreate(void* userData, TalvoPluginSurfaceParams* params)
{
    Note("%s onBeforeMainDisplaySurfaceRecreate: %d", Name(userData), params->renderWidth);
    // Half the size the shell would render at (below 1: the display's own), so the frame
    // keeps its shape.
    // TALVO_TEST_PLUGIN_RENDER_SIZE=WxH asks for that size instead.
    if (const char* size = std::getenv("TALVO_TEST_PLUGIN_RENDER_SIZE"))
    {
        int32_t width = 0, height = 0;
        if (std::sscanf(size, "%dx%d", &width, &height) == 2 && width > 0 && height > 0)
        {
            params->renderWidth = width;
            params->renderHeight = height;
            return;
        }
    }
    uint32_t screenWidth = 0, screenHeight = 0;
    gRegistrar->mainScreenPixels(&screenWidth, &screenHeight);
    const int32_t width = params->renderWidth > 0 ? params->renderWidth : static_cast<int32_t>(screenWidth);
    const int32_t height = params->renderHeight > 0 ? params->renderHeight : static_cast<int32_t>(screenHeight);
    if (width > 1 && height > 1)
    {
        params->renderWidth = width / 2;
        params->renderHeight = height / 2;
    }
}

void AfterRecreate(void* userData)
{
    Note("%s onAfterMainDisplaySurfaceRecreate", Name(userData));
}

void FrameResolved(void* userData)
{
    Note("%s onFrameResolved", Name(userData));
}

void WillResignActive(void* userData)
{
    Note("%s willResignActive:", Name(userData));
}

#if TALVO_TEST_PLUGIN_KIND == 5
const char* Surface(const void* pointer)
{
    return pointer != nullptr ? "surface" : "none";
}

// Each of the shell's functions, called as a plug-in on the device would, and what it gave.
void CallTheShell(const char* when)
{
    Note("%s commandQueue %s colorBuffer %s depthBuffer %s", when, Surface(TalvoGetMainDisplayCommandQueue()),
         Surface(TalvoGetMainDisplayColorBuffer()), Surface(TalvoGetMainDisplayDepthBuffer()));
    const char* caches = TalvoCachesPath();
    Note("bundle %s", TalvoBundlePath() != nullptr ? TalvoBundlePath() : "(null)");
    Note("documents %s", TalvoDocumentsPath() != nullptr ? TalvoDocumentsPath() : "(null)");
    Note("library %s", TalvoLibraryPath() != nullptr ? TalvoLibraryPath() : "(null)");
    Note("caches %s", caches != nullptr ? caches : "(null)");
    Note("same pointers %d", TalvoDocumentsPath() == TalvoDocumentsPath() && TalvoCachesPath() == caches);
    const char** fonts = TalvoFontFallbackList();
    int count = 0;
    while (fonts != nullptr && fonts[count] != nullptr)
        ++count;
    Note("fonts %d first %s last %s", count, count > 0 ? fonts[0] : "-", count > 0 ? fonts[count - 1] : "-");
    Note("capture video %d audio %d other %d", TalvoCaptureAuthorization(1), TalvoCaptureAuthorization(2),
         TalvoCaptureAuthorization(3));
    // A file of the plug-in's own in the caches folder: marked, unmarked, unmarked again
    // (marking fails on a file system without user attributes; unmarking a file without
    // the mark fails).
    if (caches != nullptr)
    {
        char path[4096];
        std::snprintf(path, sizeof(path), "%s/plugin-backup-test", caches);
        if (std::FILE* file = std::fopen(path, "w"))
        {
            std::fclose(file);
            const bool marked = SetFileExcludedFromBackup(path, true);
            const bool unmarked = SetFileExcludedFromBackup(path, false);
            const bool again = SetFileExcludedFromBackup(path, false);
            Note("backup marked %d unmarked %d again %d", marked, unmarked, again);
        }
        else
            Note("backup no file %s", path);
    }
    TalvoReleaseObjectIfAny(nullptr);
    Note("release none");
}

void ServicesDisplayInited(void*, const TalvoPluginDisplay*)
{
    CallTheShell("ready");
}

// The first frame: the main display's surfaces are the engine's now.
void ServicesFrameResolved(void*)
{
    static bool s_Once = false;
    if (s_Once)
        return;
    s_Once = true;
    Note("frame commandQueue %s colorBuffer %s depthBuffer %s", Surface(TalvoGetMainDisplayCommandQueue()),
         Surface(TalvoGetMainDisplayColorBuffer()), Surface(TalvoGetMainDisplayDepthBuffer()));
}
#endif

TalvoPluginRenderDelegate MakeDelegate(const char* name, bool full)
{
    TalvoPluginRenderDelegate delegate{};
    delegate.size = sizeof(delegate);
    delegate.userData = const_cast<char*>(name);
    delegate.mainDisplayInited = &MainDisplayInited;
    delegate.onFrameResolved = &FrameResolved;
    if (full)
    {
        delegate.onBeforeMainDisplaySurfaceRecreate = &BeforeRecreate;
        delegate.onAfterMainDisplaySurfaceRecreate = &AfterRecreate;
        delegate.willResignActive = &WillResignActive;
    }
    return delegate;
}
} // namespace

// Without the entry: the same function under another name.
#if TALVO_TEST_PLUGIN_KIND == 2
#define TALVO_TEST_PLUGIN_ENTRY TalvoPluginStart
#else
#define TALVO_TEST_PLUGIN_ENTRY TalvoPluginLoad
#endif

extern "C" __attribute__((visibility("default"))) uint32_t TALVO_TEST_PLUGIN_ENTRY(const TalvoPluginRegistrar* registrar)
{
    Note("load version %u", registrar->version);
    gRegistrar = registrar;
#if TALVO_TEST_PLUGIN_KIND == 5
    // Before the application starts there is no display yet.
    Note("load commandQueue %s colorBuffer %s", Surface(TalvoGetMainDisplayCommandQueue()),
         Surface(TalvoGetMainDisplayColorBuffer()));
    TalvoPluginRenderDelegate services = MakeDelegate("services", false);
    services.mainDisplayInited = &ServicesDisplayInited;
    services.onFrameResolved = &ServicesFrameResolved;
    registrar->offerRenderDelegate(&services);
    return TALVO_PLUGIN_REGISTRAR_VERSION;
#endif
    registrar->addPlugin(&DeviceEvent, &RenderEvent, nullptr);
    const TalvoPluginRenderDelegate first = MakeDelegate("first", true);
    registrar->offerRenderDelegate(&first);
#if TALVO_TEST_PLUGIN_KIND == 4
    // The second answers only what every delegate must, and the resolved frame.
    const TalvoPluginRenderDelegate second = MakeDelegate("second", false);
    registrar->offerRenderDelegate(&second);
#endif
#if TALVO_TEST_PLUGIN_KIND == 3
    return TALVO_PLUGIN_REGISTRAR_VERSION + 1;
#else
    return TALVO_PLUGIN_REGISTRAR_VERSION;
#endif
}
