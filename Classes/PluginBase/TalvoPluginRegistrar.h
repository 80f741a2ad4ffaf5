#pragma once

/* What a native plug-in library given to talvo-player with --plugin sees of the player:
 * the registrar its entry is handed, and the shell's functions declared at the end. The
 * library exports
 *
 *     uint32_t TalvoPluginLoad(const TalvoPluginRegistrar* registrar);
 *
 * which the player calls once, before the application starts. Through the registrar the
 * plug-in may add a plugin record (device, render and audio-effect functions), take the
 * plug-in interface registry, and offer a render delegate. It answers the registrar version
 * it was built for: with another one, nothing it registered is kept. Plain C, so that a
 * plug-in can be written in any language with a C interface. */

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TALVO_PLUGIN_REGISTRAR_VERSION 1u

typedef void (*TalvoPluginDeviceEventFunction)(int32_t rendererKind, int32_t eventType);
typedef void (*TalvoPluginRenderEventFunction)(int32_t eventId);
/* Points *definitions at the plug-in's effect definitions and answers their count. */
typedef int32_t (*TalvoPluginAudioEffectFunction)(void*** definitions);

/* The settings the main display's surface is about to be rebuilt with; a delegate may
 * change them (a lower renderWidth renders below the display's size). */
typedef struct TalvoPluginSurfaceParams
{
    int32_t sampleCount;
    int32_t renderWidth;
    int32_t renderHeight;
    int32_t srgb;
    int32_t disableDepthAndStencil;
    int32_t useTextureCache;
} TalvoPluginSurfaceParams;

/* The main display when graphics are ready: the shell's surface record (opaque) and the
 * display's size in pixels. */
typedef struct TalvoPluginDisplay
{
    const void* surface;
    uint32_t systemWidth;
    uint32_t systemHeight;
} TalvoPluginDisplay;

/* A render delegate: callbacks the application controller makes, each optional but the
 * first. userData comes back unchanged in every call. */
typedef struct TalvoPluginRenderDelegate
{
    uint32_t size; /* sizeof(TalvoPluginRenderDelegate) */
    void* userData;
    /* Graphics are ready. */
    void (*mainDisplayInited)(void* userData, const TalvoPluginDisplay* mainDisplay);
    void (*onBeforeMainDisplaySurfaceRecreate)(void* userData, TalvoPluginSurfaceParams* params);
    void (*onAfterMainDisplaySurfaceRecreate)(void* userData);
    /* The frame is resolved and may be read, before it is scaled to the screen and presented. */
    void (*onFrameResolved)(void* userData);
    void (*didBecomeActive)(void* userData);
    void (*willResignActive)(void* userData);
    void (*didEnterBackground)(void* userData);
    void (*willEnterForeground)(void* userData);
    void (*willTerminate)(void* userData);
} TalvoPluginRenderDelegate;

typedef struct TalvoPluginRegistrar
{
    uint32_t version; /* TALVO_PLUGIN_REGISTRAR_VERSION */
    uint32_t size;    /* sizeof(TalvoPluginRegistrar) */
    /* Adds a plugin record; any function may be null. */
    void (*addPlugin)(TalvoPluginDeviceEventFunction deviceEvent, TalvoPluginRenderEventFunction renderEvent,
                      TalvoPluginAudioEffectFunction audioEffects);
    /* The plug-in interface registry's table (its find and add functions). */
    void* (*pluginInterfaces)(void);
    /* Offers a render delegate (copied; its size field tells how much of it there is). */
    void (*offerRenderDelegate)(const TalvoPluginRenderDelegate* delegate);
    /* The main screen's size in pixels as it is now (0 x 0 before there is one); may be
     * called at any time, a surface rebuild's settings give 0 for "the screen's width". */
    void (*mainScreenPixels)(uint32_t* width, uint32_t* height);
} TalvoPluginRegistrar;

typedef uint32_t (*TalvoPluginLoadFunction)(const TalvoPluginRegistrar* registrar);

/* The shell's functions a plug-in may call at any time after its entry was called, on the
 * main thread. talvo-player exports them by name (and nothing else of the program), so a
 * plug-in links against them as it would on the device: it declares them (this header
 * does) and leaves them undefined in its library.
 *
 * The main display, once graphics are ready (null before, or when there is none): */
/* Its Metal command queue; null unless the display renders with Metal. */
void* TalvoGetMainDisplayCommandQueue(void);
/* The colour and depth surfaces the engine renders the main display into (the engine's
 * render surfaces, opaque here), whatever the rendering API. */
void* TalvoGetMainDisplayColorBuffer(void);
void* TalvoGetMainDisplayDepthBuffer(void);

/* The standard folders as UTF-8 paths the shell owns, valid for the process; the same
 * pointer on every call (null while the system gives none). */
const char* TalvoBundlePath(void);
const char* TalvoDocumentsPath(void);
const char* TalvoLibraryPath(void);
const char* TalvoCachesPath(void);
/* Marks a file as excluded from the device's backup (exclude true) or removes the mark;
 * true on success. */
bool SetFileExcludedFromBackup(const char* path, bool exclude);
/* The font families the device falls back on, null-terminated, owned by the shell. */
const char** TalvoFontFallbackList(void);
/* The user's leave to capture: kind 1 video, 2 audio. 0 not yet asked, 1 allowed, 2 denied
 * or restricted (and for any other kind). */
int32_t TalvoCaptureAuthorization(int32_t kind);
/* Releases one reference of a platform object the plug-in was handed with one it owns;
 * the second form does nothing for null. */
void TalvoReleaseObject(void* object);
void TalvoReleaseObjectIfAny(void* object);

#ifdef __cplusplus
}
#endif
